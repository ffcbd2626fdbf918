#!/usr/bin/env bash
# Before a release: builds the .deb, installs it with `apt install ./FILE.deb` on a clean
# Debian 12 made for the purpose (a chroot in its own mount and process namespace, removed
# afterwards), and starts the installed game headless there. Needs root and the Debian archive.
# Usage: scripts/check-deb.sh [BUILD_DIR]   (default build-deb; the packages are left there)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
[ "$(id -u)" -eq 0 ] || { echo "check-deb.sh: needs root (chroot, mount namespace)" >&2; exit 2; }

scripts/package.sh "$build"
command -v mmdebstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q mmdebstrap
deb=$(ls -t "$build"/clothes-shop_*.deb | head -n1)
echo "== checking $deb"

root=$(mktemp -d /tmp/check-deb-root.XXXXXX)
trap 'rm -rf --one-file-system "$root"' EXIT
# The same archive this machine installs from.
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
mmdebstrap --variant=apt --mode=root bookworm "$root" "$sources"
cp "$deb" "$root/tmp/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cat >"$root/tmp/check.sh" <<'INNER'
set -eu
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 PATH="$PATH:/usr/games"
apt-get update -q
apt install -y -q /tmp/clothes-shop_*.deb
test "$(command -v clothes-shop)" = /usr/games/clothes-shop
clothes-shop --version
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=/tmp/home
mkdir -p /tmp/home /tmp/work && cd /tmp/work
clothes-shop --check-data
clothes-shop --headless --frames 5 --data-dir /tmp/saves
printf 'frames 3\ntap 360 900\nseconds 2.2\nshot /tmp/shot.png\n' >/tmp/enter.txt
clothes-shop --headless --data-dir /tmp/saves --script /tmp/enter.txt
test -s /tmp/saves/playerData.json
test -s /tmp/shot.png
# The menu entry and metadata reached their places.
ls /usr/share/applications/*.desktop /usr/share/metainfo/*.xml /usr/share/icons/hicolor/48x48/apps/*.png
test -f /usr/share/man/man6/clothes-shop.6.gz
test -f /usr/share/doc/clothes-shop/copyright
echo "clean Debian 12: the package installed and the game ran headless"
INNER
unshare --mount --pid --fork --mount-proc="$root/proc" chroot "$root" /bin/sh /tmp/check.sh
cp "$root/tmp/shot.png" "$build/check-deb-shot.png"
echo "check-deb: passed (screenshot from the clean system: $build/check-deb-shot.png)"
