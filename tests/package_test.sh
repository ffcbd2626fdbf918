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
for f in ./usr/games/clothes-shop ./usr/share/clothes-shop/tables.json ./usr/share/clothes-shop/art/coin.svg \
         "./usr/share/applications/$appid.desktop" "./usr/share/metainfo/$appid.metainfo.xml" \
         "./usr/share/icons/hicolor/scalable/apps/$appid.svg" "./usr/share/icons/hicolor/48x48/apps/$appid.png" \
         ./usr/share/man/man6/clothes-shop.6.gz ./usr/share/doc/clothes-shop/copyright \
         ./usr/share/doc/clothes-shop/changelog.gz; do
  grep -qxF "$f" "$tmp/files.txt" || fail "the package lacks $f"
done
# The server goes in a package of its own, never in the game's.
if grep -q "shop-server" "$tmp/files.txt"; then fail "the game package holds the server"; fi
# The server's package: the program, its manual, its own tables, a disabled systemd unit and the
# maintainer script that makes its system user.
sdeb=$(ls "$tmp"/clothes-shop-server_"$version"_*.deb 2>/dev/null | head -n1)
if [ -n "$sdeb" ]; then
  dpkg-deb -c "$sdeb" | awk '{print $6}' >"$tmp/server-files.txt"
  for f in ./usr/sbin/shop-server ./usr/share/man/man8/shop-server.8.gz ./usr/share/clothes-shop-server/tables.json \
           ./usr/lib/systemd/system/shop-server.service ./usr/share/doc/clothes-shop-server/copyright \
           ./usr/share/doc/clothes-shop-server/changelog.gz; do
    grep -qxF "$f" "$tmp/server-files.txt" || fail "the server package lacks $f"
  done
  dpkg-deb --ctrl-tarfile "$sdeb" | tar -x -O ./postinst | grep -q "adduser --system" || fail "no system user made"
  if dpkg-deb --ctrl-tarfile "$sdeb" | tar -x -O ./postinst | grep -q "systemctl enable"; then
    fail "the service is enabled at install"
  fi
  dpkg-deb --fsys-tarfile "$sdeb" | tar -x -O ./usr/lib/systemd/system/shop-server.service | grep -q "^ExecStart=/usr/sbin/shop-server " \
    || fail "the unit does not start the packaged program"
  debs=("$deb" "$sdeb")
else
  debs=("$deb")
fi

# A distribution's checker finds nothing to say, errors and warnings alike (notes are left).
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "${debs[@]}" >"$tmp/lintian.txt" 2>&1 \
    || { cat "$tmp/lintian.txt"; fail "lintian"; }
  if grep -E '^[EW]: ' "$tmp/lintian.txt"; then fail "lintian reported the lines above"; fi
fi
echo "package test passed"
