#!/usr/bin/env bash
# Installs, builds (optimised) and opens the game in a window.
# Usage: scripts/play.sh [GAME OPTIONS...]
#        scripts/play.sh --build-only [BUILD_DIR]   (build only, into build/ or BUILD_DIR)
# It builds everything that `cmake --install build` lays out (the game, the backup server,
# icons, manuals), so installing after it works.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
build_only=0
if [ "${1:-}" = --build-only ]; then
  build_only=1
  build=${2:-build}
fi
scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOP_SANITIZE=OFF -DSHOP_TESTS=OFF -DSHOP_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
[ "$build_only" -eq 1 ] && exit 0
exec "$build/shop" "$@"
