#!/usr/bin/env bash
# Installs what is needed, builds optimised and makes the Debian packages in build-deb/
# (or BUILD_DIR): clothes-shop_VERSION_ARCH.deb, and clothes-shop-server_... when the tree has
# the server. Install with: sudo apt install ./build-deb/clothes-shop_*.deb
# Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSHOP_SANITIZE=OFF -DSHOP_TESTS=OFF -DSHOP_BENCH=OFF \
  -DSHOP_FIND_SOURCE_DATA=OFF
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)
