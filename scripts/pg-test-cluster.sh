#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster on a loopback port for the server tests.
#   eval "$(scripts/pg-test-cluster.sh start)"   -> exports SHOP_TEST_PG_URL, SHOP_TEST_PG_DIR
#   scripts/pg-test-cluster.sh stop "$SHOP_TEST_PG_DIR"
# The cluster runs as the postgres user (PostgreSQL refuses root) in a fresh
# temporary folder, trusts loopback connections only, and is removed on stop.
set -euo pipefail
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
run_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "${1:-}" in
  start)
    [ -x "$bin/initdb" ] || { echo "postgresql is not installed" >&2; exit 1; }
    d=$(mktemp -d /tmp/shop-pg.XXXXXX)
    [ "$(id -u)" -eq 0 ] && chown postgres "$d"
    run_pg "$bin/initdb" -D "$d/data" -A trust -U shop >/dev/null
    # A free port: ask the kernel, then hand it to the cluster (again if another took it meanwhile).
    for attempt in 1 2 3; do
      port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
      if run_pg "$bin/pg_ctl" -D "$d/data" -o "-p $port -k $d -c listen_addresses=127.0.0.1 -c max_connections=300" \
        -l "$d/log" -w start >/dev/null; then
        echo "export SHOP_TEST_PG_URL=postgresql://shop@127.0.0.1:$port/postgres SHOP_TEST_PG_DIR=$d"
        exit 0
      fi
    done
    cat "$d/log" >&2 || true
    rm -rf "$d"
    echo "could not start the test cluster" >&2
    exit 1
    ;;
  stop)
    d=${2:?folder}
    case "$d" in /tmp/shop-pg.*) ;; *) echo "not a test cluster: $d" >&2; exit 1 ;; esac
    run_pg "$bin/pg_ctl" -D "$d/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$d"
    ;;
  *) echo "usage: $0 start | stop DIR" >&2; exit 2 ;;
esac
