#!/usr/bin/env bash
# Installs, builds with AddressSanitizer and UBSan, checks the data, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DSHOP_SANITIZE=ON
cmake --build build-test -j"$(nproc)"
# Leaks are checked; the suppressions name only the system libraries' own.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/platform/sdl/lsan.supp:print_suppressions=0"
python3 tools/make_tables.py --check
# The backup server's PostgreSQL tests get a throwaway cluster on a loopback
# port, stopped and removed however the run ends.
if [ -z "${SHOP_TEST_PG_URL:-}" ]; then
  eval "$(scripts/pg-test-cluster.sh start)"
  trap 'scripts/pg-test-cluster.sh stop "$SHOP_TEST_PG_DIR"' EXIT
fi
# The reverse-proxy tests start nginx themselves (on a free loopback port, in a
# folder of their own, ended with the test); here it only has to be there.
SHOP_TEST_NGINX=$(command -v nginx || echo /usr/sbin/nginx)
export SHOP_TEST_NGINX
[ -x "$SHOP_TEST_NGINX" ] || { echo "nginx is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
build-test/shop --check-data
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
# The browser build, played in headless Chromium.
tests/web/run.sh
