#!/usr/bin/env bash
# Installs, builds (optimised) and opens the game in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOP_SANITIZE=OFF
cmake --build build -j"$(nproc)" --target shop
exec build/shop "$@"
