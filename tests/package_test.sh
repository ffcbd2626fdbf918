#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks its control fields and layout:
# the library dependencies found by shlibdeps, the font read at run time, and the files.
# Usage: package_test.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build=$1 appid=$2 version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$tmp"/clothes-shop_"$version"_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { ls "$tmp"; fail "no clothes-shop_${version}_ARCH.deb"; }

[ "$(dpkg-deb -f "$deb" Package)" = clothes-shop ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in fonts-nanum libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libc6 libstdc++6; do
  [[ ", $depends," == *", $dep "* || ", $depends," == *", $dep,"* ]] || fail "Depends lacks $dep: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/files.txt"
for f in ./usr/bin/clothes-shop ./usr/share/clothes-shop/tables.json ./usr/share/clothes-shop/art/coin.svg \
         "./usr/share/applications/$appid.desktop" "./usr/share/metainfo/$appid.metainfo.xml" \
         "./usr/share/icons/hicolor/scalable/apps/$appid.svg" "./usr/share/icons/hicolor/48x48/apps/$appid.png" \
         ./usr/share/man/man6/clothes-shop.6; do
  grep -qxF "$f" "$tmp/files.txt" || fail "the package lacks $f"
done
# The server goes in a package of its own, never in the game's.
if grep -q "shop-server" "$tmp/files.txt"; then fail "the game package holds the server"; fi
echo "package test passed"
