#!/usr/bin/env bash
# Installs every Debian package the game, its tests and tools use. Safe to run again.
set -euo pipefail
PKGS=(build-essential cmake pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev fonts-nanum
      nlohmann-json3-dev libcurl4-openssl-dev libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
      xvfb imagemagick python3 librsvg2-bin desktop-file-utils appstream
      libsqlite3-dev libpq-dev libssl-dev openssl postgresql lintian libmicrohttpd-dev nginx
      emscripten chromium)
# The browser tests' driver comes from npm: Debian's Node and npm only where none is installed.
command -v npm >/dev/null 2>&1 || PKGS+=(nodejs npm)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
