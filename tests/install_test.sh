#!/usr/bin/env bash
# Installs the build into a temporary prefix and plays the installed game from another folder:
# the install layout, the data found beside the installed program, --help/--version, the
# desktop entry and the AppStream file.
# Usage: install_test.sh BUILD_DIR APP_ID VERSION SOURCE_FALLBACK(ON|OFF)
set -euo pipefail
build=$1 appid=$2 version=$3 source_fallback=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }

game=$prefix/games/clothes-shop
share=$prefix/share
for f in "$game" "$share/clothes-shop/tables.json" "$share/clothes-shop/art/coin.svg" \
         "$share/clothes-shop/sounds/coin.wav" "$share/applications/$appid.desktop" \
         "$share/metainfo/$appid.metainfo.xml" "$share/icons/hicolor/scalable/apps/$appid.svg" \
         "$share/man/man6/clothes-shop.6.gz" "$share/doc/clothes-shop/copyright" "$share/doc/clothes-shop/changelog.gz"; do
  [ -e "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ -x "$game" ] || fail "the installed game is not executable"
[ ! -e "$share/clothes-shop/README.md" ] || fail "the data notes were installed with the data"
for size in 16 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x$size/apps/$appid.png
  [ -s "$png" ] || fail "no ${size}px icon"
  # Bytes 16-23 of a PNG are its width and height, big-endian.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x$size" ] || fail "the ${size}px icon is $dims"
done

# Another working folder with no data/ in reach, and the install dir renamed so no path
# compiled at build time can be what finds the data.
moved=$tmp/moved-prefix
mv "$prefix" "$moved"
game=$moved/games/clothes-shop
mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"

out=$("$game" --version) || fail "--version exited $?"
[ "$out" = "clothes-shop $version" ] || fail "--version printed '$out'"
"$game" --help >"$tmp/help.txt" || fail "--help exited non-zero"
grep -q -- "--data-root" "$tmp/help.txt" || fail "--help does not name --data-root"
grep -q "^usage: clothes-shop " "$tmp/help.txt" || fail "--help does not name the installed program"

"$game" --check-data 2>"$tmp/check.txt" || { cat "$tmp/check.txt"; fail "--check-data"; }
grep -qF "data in $moved/share/clothes-shop " "$tmp/check.txt" || { cat "$tmp/check.txt"; fail "did not use the installed data"; }

saves=$tmp/saves
printf 'frames 3\ntap 360 900\nseconds 2.2\n' >"$tmp/enter.txt"  # through the title into the shop
"$game" --headless --frames 5 --data-dir "$saves" --script "$tmp/enter.txt" --screenshot "$tmp/shot.png" 2>"$tmp/run.txt" \
  || { cat "$tmp/run.txt"; fail "the installed game did not run headless"; }
[ -s "$saves/playerData.json" ] || fail "the headless run wrote no save"
[ -s "$tmp/shot.png" ] || fail "the headless run drew no picture"
[ -z "$(ls -A "$tmp/elsewhere")" ] || fail "the game wrote into its working folder: $(ls -A "$tmp/elsewhere")"

# A wrong --data-root is an error naming it, not a silent fall back to another copy.
if "$game" --check-data --data-root "$tmp/nowhere" 2>"$tmp/bad.txt"; then fail "--data-root to nowhere passed"; fi
grep -qF "$tmp/nowhere" "$tmp/bad.txt" || { cat "$tmp/bad.txt"; fail "the error does not name the folder"; }

# A build folder's program copied out of the tree finds the source tree's data, or, in a build
# without that fall back, fails naming every folder it tried.
mkdir "$tmp/copied"
cp "$build/shop" "$tmp/copied/shop"
if [ "$source_fallback" = ON ]; then
  "$tmp/copied/shop" --check-data 2>"$tmp/src.txt" || { cat "$tmp/src.txt"; fail "a copied build program found no data"; }
else
  if "$tmp/copied/shop" --check-data 2>"$tmp/src.txt"; then fail "a copied program found data it should not"; fi
  for d in "$tmp/share/clothes-shop" "$tmp/copied/data" "$tmp/data"; do
    grep -qxF "  $d" "$tmp/src.txt" || { cat "$tmp/src.txt"; fail "the error does not name $d"; }
  done
fi

# The manual reads back from its compressed form.
zcat "$moved/share/man/man6/clothes-shop.6.gz" | grep -q -- '\\-\\-export' || fail "the installed manual lacks --export"
desktop-file-validate "$moved/share/applications/$appid.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$moved/share/metainfo/$appid.metainfo.xml" || fail "appstreamcli validate"
echo "install test passed"
