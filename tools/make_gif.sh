#!/usr/bin/env bash
# Records a short headless session of the selling loop (a stand opened and
# filled, customers walking in and buying, the coin pile tapped and flying to
# the counter) as screenshots and joins them into a GIF.
#
#   tools/make_gif.sh [BUILD_DIR] [OUT.gif]
#
# BUILD_DIR holds the `shop` binary (default: build); OUT defaults to selling.gif.
# Needs ImageMagick's `convert`. The frames stay in a temporary folder, printed at the end.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
out="${2:-selling.gif}"
shop="$build/shop"
[ -x "$shop" ] || { echo "no shop binary in $build" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick's convert is needed" >&2; exit 1; }

work="$(mktemp -d)"
data="$work/data"
shots="$work/shots"
mkdir -p "$data" "$shots"
script="$work/session.txt"
n=0
shot() { printf 'shot %s/%04d.png\n' "$shots" "$n" >>"$script"; n=$((n + 1)); }
every() {  # every FRAMES COUNT: a shot every FRAMES frames, COUNT times
    for _ in $(seq "$2"); do
        echo "frames $1" >>"$script"
        shot
    done
}

# Canvas points (720x1280) of the things tapped: stand 0 and its coin pile.
stand_x=137 stand_y=446
pile_y=525

{
    echo "frames 3"
    echo "tap 360 900"
    echo "seconds 2.2"
    for _ in 1 2 3 4; do echo "press TutorialNext"; done
    echo "frames 10"
    # Open stand 0 and order two lots of its first goods.
    echo "press TableMenuButton"
    echo "press TableOffer0"
    echo "press MiniPopupBuy"
    echo "frames 20"
    echo "press PopupTablesClose"
    echo "press GoodsMenuButton"
    echo "press GoodsMenu0"
    for _ in 1 2; do echo "press GoodsBuy0"; done
    echo "press GoodsOrderClose"
    echo "press PopupGoodsClose"
    echo "frames 10"
    # A tap on the empty stand fills it from the warehouse.
    echo "tap $stand_x $stand_y"
} >"$script"
shot
every 30 4
# Customers stroll for 40 s or more before they head for the stand.
echo "seconds 36" >>"$script"
every 30 60
# Tap along the pile until one coin takes it; the whole pile flies.
for x in 130 160 190 220 250 280 310; do echo "tap $x $pile_y" >>"$script"; done
every 4 24
every 30 12

"$shop" --headless --assets "$here/data" --data-dir "$data" --script "$script" >"$work/log.txt" 2>&1 || {
    echo "the session failed; see $work/log.txt" >&2
    exit 1
}
convert -delay 12 -loop 0 "$shots"/*.png -resize 360x640 -layers Optimize "$out"
echo "wrote $out from $n frames (frames in $shots)"
