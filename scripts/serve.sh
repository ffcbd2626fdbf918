#!/usr/bin/env bash
# Installs, builds (optimised) and starts the backup server on 127.0.0.1 with
# its SQLite store in the data folder. Any flag is handed to the server, e.g.
#   scripts/serve.sh --port 9000 --db sqlite:/var/lib/shop/backup.db
#   scripts/serve.sh --db postgresql://shop@db.internal/shop --address 0.0.0.0 \
#                    --tls-cert cert.pem --tls-key key.pem
# See docs/backup-server.md for the API, a reverse proxy and a systemd unit.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOP_SANITIZE=OFF >/dev/null
cmake --build build -j"$(nproc)" --target shop-server
data="${XDG_DATA_HOME:-$HOME/.local/share}/clothes-shop-server"
mkdir -p "$data"
chmod 700 "$data"
exec build/shop-server --address 127.0.0.1 --port 8765 --db "sqlite:$data/backup.db" --tables data/tables.json "$@"
