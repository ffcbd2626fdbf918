#!/usr/bin/env bash
# Screenshots of what a player sees, taken by the headless game:
# the title, the tutorial, the three rooms (warehouse, shop floor, workshop),
# the menus and popups, a well-off shop (long numbers, a level-up), the same
# shop furnished and staffed (furniture tabs, offers, staff pages, rooms), the
# special visitors with their offers, and the mini-game.
#
# Usage: tools/screenshots.sh [--build-dir DIR] [--out DIR] [--no-build]
#   --build-dir DIR  build tree to use (default: build); built first unless --no-build
#   --out DIR        where the PNG files go (default: out/screens)
#   --no-build       use the shop binary already in the build tree
#
# Every file is named after what it shows; look at each one.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
out="$root/out/screens"
do_build=1
while [[ $# -gt 0 ]]; do
    case "$1" in
        --build-dir) build="$2"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        --no-build) do_build=0; shift ;;
        -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done

if [[ $do_build -eq 1 ]]; then
    cmake -S "$root" -B "$build" -DSHOP_BENCH=OFF >/dev/null
    cmake --build "$build" --target shop -j"$(nproc)" >/dev/null
fi
shop="$build/shop"
[[ -x "$shop" ]] || { echo "no game binary at $shop" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # run DATA_DIR SCRIPT_TEXT
    printf '%s\n' "$2" >"$work/script.txt"
    SDL_VIDEODRIVER=dummy "$shop" --headless --assets "$root/data" --data-dir "$1" --script "$work/script.txt" \
        >"$work/log.txt" 2>&1 && return 0
    cat "$work/log.txt" >&2
    return 1
}

# A new player: title, tutorial, then each room and each menu of the shop.
fresh="$work/fresh"
mkdir -p "$fresh"
run "$fresh" "
frames 3
shot $out/00_title.png
tap 360 900
frames 30
shot $out/01_title_loading.png
seconds 2.2
frames 2
shot $out/02_tutorial_page1.png
press TutorialNext
press TutorialNext
press TutorialNext
frames 1
shot $out/03_tutorial_last_page.png
press TutorialNext
frames 2
shot $out/10_room_shop_floor.png
press LeftBuuton
frames 20
shot $out/11_room_warehouse.png
press RightBuuton
frames 15
press RightBuuton
frames 20
shot $out/12_room_workshop.png
" || exit 1
cp -r "$fresh" "$work/cloud-fresh"  # the new player's saves, for the cloud shots

# Each popup on its own run from the same saves, so one popup's state never leaks into the next.
enter="frames 3
tap 360 900
seconds 2.2
frames 2"
popup() {  # popup FILE LINES...
    local file="$1"; shift
    rm -rf "$work/one"; cp -r "$fresh" "$work/one"
    # A popup whose button is not in the game yet is reported and skipped.
    run "$work/one" "$enter
$(printf '%s\n' "$@")
frames 2
shot $out/$file.png" || echo "skipped $file" >&2
}
popup 20_popup_goods "press GoodsMenuButton"
popup 21_popup_staff "press EmplsMenuButton"
popup 22_popup_stands_furniture "press TableMenuButton"
popup 23_popup_event "press EventMenuButton"
popup 24_popup_shop "press ShopButton"
popup 25_popup_quest "press QuestButton"
popup 26_popup_settings "press SettingButton"
popup 27_popup_settings_music_off "press SettingButton" "press BgmButtonB"
popup 28_popup_quit "key back"
popup 29_popup_table_check "press TableCheckButton"

# Back after 2 hours 5 minutes (the device clock moved before the shop opens): the welcome-back offer.
rm -rf "$work/one"; cp -r "$fresh" "$work/one"
run "$work/one" "clock +7500
$enter
frames 2
shot $out/48_welcome_back.png
seconds 1.5
shot $out/49_welcome_back_silver_glow.png" || echo "skipped 48_welcome_back" >&2

# A well-off shop on the same saves: big numbers on the top bar, a higher rank,
# the workshop open, and one level-up waiting.
"$root/tools/edit_save.py" "$fresh/playerData.json" coin=123456789012 gold=98765432 ice=1234567 \
    'fame=fameUnit[13]' userLevel=13 adsPass=12345
"$root/tools/edit_save.py" "$fresh/MakingData.json" workShopOn=true
enter="frames 3
tap 360 900
seconds 2.2
frames 1"
popup 30_popup_level_up
popup 31_top_bar_long_numbers "press LevelRewardButton"
popup 32_popup_workshop "press LevelRewardButton" "press RightBuuton" "frames 20" "press Menu2MakingBtn"
# Colours: the menu with a few colours bought (ticks move, buy buttons turn to "owned"),
# then each room in a bought colour; the effects mid-play.
popup 34_popup_colors "press LevelRewardButton" "press ColorMenuButton" "press ColorBuyMainWall2" \
    "press ColorBuyMainFloor3" "press ColorBuyDepotWall1" "press ColorBuyMakeFloor4" "press ColorSparkleButtonBlue" \
    "seconds 1.5"
popup 35_colors_refused_not_owned "press LevelRewardButton" "press ColorMenuButton" "press ColorPickMainWall1" "frames 10"
popup 36_room_shop_colored "press LevelRewardButton" "press ColorMenuButton" "press ColorBuyMainWall2" \
    "press ColorBuyMainFloor3" "press PopupColorClose" "seconds 1"
popup 37_room_warehouse_colored "press LevelRewardButton" "press ColorMenuButton" "press ColorBuyDepotWall4" \
    "press ColorBuyDepotFloor1" "press PopupColorClose" "press LeftBuuton" "frames 20" "seconds 3"
popup 38_room_workshop_colored "press LevelRewardButton" "press ColorMenuButton" "press ColorBuyMakeWall3" \
    "press ColorBuyMakeFloor2" "press PopupColorClose" "press RightBuuton" "frames 20" "seconds 2"

# The star burst over the level-up popup and the silver rain of a colour bought, as frames
# (64_, 65_) and, when ImageMagick is there, one short GIF of both.
rm -rf "$work/fx"; cp -r "$fresh" "$work/fx"
run "$work/fx" "$enter
frames 1
shot $out/64_star_burst_01.png
frames 5
shot $out/64_star_burst_06.png
frames 8
shot $out/64_star_burst_14.png
frames 16
shot $out/64_star_burst_30.png
frames 20
shot $out/64_star_burst_50.png
press LevelRewardButton
seconds 2
press ColorMenuButton
press ColorBuyMainFloor2
frames 10
shot $out/65_silver_rain_10.png
frames 30
shot $out/65_silver_rain_40.png
frames 40
shot $out/65_silver_rain_80.png
frames 60
shot $out/65_silver_rain_140.png" || echo "skipped the effect frames" >&2
if command -v convert >/dev/null; then
    convert -delay 12 -loop 0 "$out"/64_star_burst_*.png "$out"/65_silver_rain_*.png -resize 50% "$out/effects.gif" ||
        echo "no effects.gif" >&2
fi

# A furnished shop on the well-off saves: most pieces bought (some at their last level,
# a few not yet), every stand open, seven staff hired, three skills learned (the fourth
# needs eight), gold and ice ready to collect.
# The unfurnished saves come back afterwards for the shop at work.
rm -rf "$work/unfurnished"; cp -r "$fresh" "$work/unfurnished"
furnished_levels="$(python3 -c "
import json
rows = json.load(open('$root/data/furniture.json', encoding='utf-8'))['pieces']
skip = {5, 12, 26, 31, 41}  # left unbought, to show how a tab offers a first level
print(json.dumps([0 if f in skip or r['tab'] == 0 else (len(r['pictures']) if f % 3 else max(1, len(r['pictures']) - 1)) for f, r in enumerate(rows)]))")"
"$root/tools/edit_save.py" "$fresh/furnitureData.json" "furnitureLevel=$furnished_levels" \
    "furnitureGoldCurTime=$(python3 -c 'print([100000.0] * 46)')"
"$root/tools/edit_save.py" "$fresh/EmplsData.json" 'emplOn=[true,true,true,true,true,true,true,false,false,false]' \
    'emplsSkillLevel=[8,3,1,0]' 'emplsSkillAct=[true,true,true,false]' event1Plus=12 goldEventPer=70 plusNPlus=50
"$root/tools/edit_save.py" "$fresh/marketData.json" totOpenGoal=9 "openGoods=$(python3 -c 'print([True] * 9)' | tr A-Z a-z)" \
    "tableLevel=[3,3,2,3,2,1,2,1,1]"
popup 100_furniture_tab1 "press LevelRewardButton" "seconds 2" "press TableMenuButton" "press TablesTab1"
popup 101_furniture_tab2 "press LevelRewardButton" "seconds 2" "press TableMenuButton" "press TablesTab2"
popup 102_furniture_tab3 "press LevelRewardButton" "seconds 2" "press TableMenuButton" "press TablesTab3"
popup 103_popup_furniture_offer_gold "press LevelRewardButton" "seconds 2" "press TableMenuButton" "press TablesTab3" "press FurnitureOffer33"
popup 104_popup_furniture_offer_last_level "press LevelRewardButton" "seconds 2" "press TableMenuButton" "press TablesTab1" "press FurnitureOffer1"
popup 105_popup_staff_hired "press LevelRewardButton" "seconds 2" "press EmplsMenuButton"
popup 106_popup_staff_skills "press LevelRewardButton" "seconds 2" "press EmplsMenuButton" "press EmplsTab1"
popup 107_popup_staff_offer "press LevelRewardButton" "seconds 2" "press EmplsMenuButton" "press EmplOffer8"
popup 110_furnished_shop_floor "press LevelRewardButton" "seconds 12"
popup 111_furnished_warehouse "press LevelRewardButton" "seconds 2" "press LeftBuuton" "seconds 1"
popup 112_furnished_workshop "press LevelRewardButton" "seconds 2" "press RightBuuton" "seconds 1"
rm -rf "$fresh"; mv "$work/unfurnished" "$fresh"

# A shop at work: three stands opened, stocked and restocked by taps, then the warehouse;
# and a refused purchase, whose notice rises over the popup.
rm -rf "$work/busy"; mkdir -p "$work/busy"
cp "$fresh"/*.json "$work/busy/"
# Far from the next level, so no level-up popup closes the menus midway.
"$root/tools/edit_save.py" "$work/busy/playerData.json" coin=5000 'fame=fameUnit[9]' userLevel=10
run "$work/busy" "$enter
press TableMenuButton
press TableOffer0
press MiniPopupBuy
press TableOffer1
press MiniPopupBuy
press TableOffer1
press MiniPopupBuy
press TableOffer2
press MiniPopupBuy
press PopupTablesClose
press GoodsMenuButton
press GoodsMenu0
press GoodsBuy0
press GoodsBuy0
press GoodsOrderClose
press GoodsMenu1
press GoodsBuy0
press GoodsOrderClose
press GoodsMenu2
press GoodsBuy0
press GoodsOrderClose
press PopupGoodsClose
tap 137 446
tap 360 446
tap 583 446
seconds 25
shot $out/13_shop_three_stands.png
press LeftBuuton
frames 20
shot $out/14_warehouse_boxes.png
press RightBuuton
frames 20
press TableMenuButton
press TableOffer5
press MiniPopupBuy
frames 15
shot $out/33_notice_refused.png" || echo "skipped the busy shop" >&2

# Things a new player noticed: the wall between rooms mid-slide, stacked notices.
comfort="$work/comfort"
mkdir -p "$comfort"
run "$comfort" "
frames 3
tap 360 900
seconds 2.2
key back
frames 2
press LeftBuuton
frames 7
shot $out/18_slide_between_rooms.png
frames 20
press RightBuuton
frames 20
press TableMenuButton
press TableOffer3
press MiniPopupBuy
press MiniPopupBuy
frames 10
shot $out/19_notices_stacked.png" || echo "skipped the comfort shots" >&2

# The special visitors on the floor of the busy shop, each when its timer brings it
# (the pig comes and goes all the time), the two offers, and the mini-game.
rm -rf "$work/visitors"; cp -r "$work/busy" "$work/visitors"
run "$work/visitors" "$enter
seconds 252
shot $out/70_visitor_advert_and_pig.png
tap 252 936
frames 2
shot $out/71_offer_advert_coins.png
press PopupEventMenu1Close
tap 468 936
frames 2
shot $out/72_offer_pig.png
press OfferAccept2
seconds 52
shot $out/73_visitor_coin.png
tap 468 760
tap 468 760
tap 468 760
frames 4
shot $out/74_visitor_coin_tapped.png
seconds 70
shot $out/75_visitor_bird.png
seconds 50
tap 468 800
tap 468 800
tap 468 800
tap 468 800
tap 468 800
tap 468 800
tap 468 800
tap 468 800
tap 468 800
tap 468 800
tap 468 800
frames 30
shot $out/76_visitor_bulk_buyer_convinced.png
seconds 60
shot $out/77_visitor_rat.png
seconds 121
shot $out/78_visitor_fox.png" || echo "skipped the visitors" >&2

minigame="$work/minigame"
rm -rf "$minigame"; cp -r "$work/busy" "$minigame"
run "$minigame" "$enter
press MiniGameButton
frames 40
shot $out/80_minigame_countdown.png
seconds 2.5
press MiniGuest0
press MiniGuest1
press MiniGuest2
frames 2
shot $out/81_minigame_play.png
press MiniGuest9
frames 3
shot $out/82_minigame_result.png
press MiniGameEndButton
frames 30
shot $out/83_minigame_customers.png
press MiniGameButton
frames 5
shot $out/84_minigame_cool_down.png" || echo "skipped the mini-game" >&2

# The workshop: closed (its room's offer and the workbench's hint), then opened with a slot
# bought and two items counting down, an item's offer, a running item's dialog, the same
# item finished for gold, and its coins flying off once collected.
rm -rf "$work/make"; mkdir -p "$work/make"
cp "$fresh"/*.json "$work/make/"
"$root/tools/edit_save.py" "$work/make/MakingData.json" workShopOn=false
"$root/tools/edit_save.py" "$work/make/playerData.json" gold=2000 ice=300 'fame=fameUnit[19]' userLevel=20
run "$work/make" "$enter
press RightBuuton
frames 20
tap 360 610
frames 6
shot $out/50_workshop_locked.png
press WorkOnOpenButton
press Menu2MakingBtn
seconds 2.5
shot $out/51_workshop_open.png
press MakingItem9
frames 2
shot $out/54_workshop_item_offer.png
press MakingPopupClose
press MakingRoomBuy2
press MakingItem6
press MakingStart
press MakingItem2
press MakingStart
seconds 4
shot $out/52_workshop_counting_down.png
press MakingSlot0
frames 2
shot $out/53_workshop_item_running.png
press MakingFinishNow
frames 2
shot $out/55_workshop_item_done.png
press MakingCollect
press PopupMakingClose
frames 20
shot $out/56_workshop_collected.png" || echo "skipped the workshop" >&2

# Quests: the guided-quest line under the top bar (a new player's first goal, then
# its claim button), and both tabs of the quest popup with claims waiting, a claimed
# daily quest and bars part-way.
rm -rf "$work/quest"; mkdir -p "$work/quest"
run "$work/quest" "frames 3
tap 360 900
seconds 2.2
frames 2
press TutorialNext
press TutorialNext
press TutorialNext
press TutorialNext
frames 2
shot $out/90_quest_line_first_goal.png
press TableMenuButton
press TableOffer0
press MiniPopupBuy
press PopupTablesClose
press GoodsMenuButton
press GoodsMenu0
press GoodsBuy0
press GoodsOrderClose
press PopupGoodsClose
seconds 2
shot $out/91_quest_line_claim.png" || echo "skipped the quest line" >&2
"$root/tools/edit_save.py" "$work/quest/QuestData.json" acmSell=15 acmCoin=12345 acmAds=4 todayBuy=100 todaySell=37 \
    todayAds=1 todayPlayTime=750 'dayQuestDay=[false,false,true,false,false,false]' \
    'dayQuestReward=[false,false,true,false,false,false]' todayQuest=1
run "$work/quest" "frames 3
tap 360 900
seconds 2.2
frames 2
press QuestButton
frames 2
shot $out/92_popup_quest_challenge.png
press QuestTab1
frames 2
shot $out/93_popup_quest_daily.png" || echo "skipped the quest popup" >&2

# What a new player noticed, mended: the order dialog over the goods menu (plain counts,
# a locked variant under its lock with a grey button), the chosen tab of the stands menu,
# the fame numbers told by a tap on the level badge, and the locked workshop telling how it opens.
rm -rf "$work/newplayer"; mkdir -p "$work/newplayer"
run "$work/newplayer" "frames 3
tap 360 900
seconds 2.2
key back
frames 2
press TableMenuButton
press TableOffer0
press MiniPopupBuy
press TableOffer0
press MiniPopupBuy
press TablesTab1
frames 2
shot $out/60_stands_menu_tab_chosen.png
press TablesTab0
press PopupTablesClose
press GoodsMenuButton
press GoodsMenu0
frames 3
shot $out/61_order_dialog_locked_variant.png
press GoodsOrderClose
press PopupGoodsClose
frames 30
press FameBarButton
frames 3
shot $out/62_fame_told_by_the_badge.png
seconds 3
press RightBuuton
seconds 1
tap 360 610
frames 3
shot $out/63_workshop_locked_tap.png" || echo "skipped the new-player shots" >&2

# Backups: a set from ten minutes of play and two kept before imports, the question
# before a restore, and a damaged file refused by the import button.
saves="$work/saves"
mkdir -p "$saves"
cp "$fresh"/*.json "$saves/"
# Far from the next level, so no level-up popup holds the screen.
"$root/tools/edit_save.py" "$saves/playerData.json" coin=48200 'fame=fameUnit[5]' userLevel=6
run "$saves" "frames 3
tap 360 900
seconds 2.2
seconds 610" || echo "skipped the backups play" >&2
SDL_VIDEODRIVER=dummy "$shop" --assets "$root/data" --data-dir "$saves" --export "$work/export.txt" >/dev/null 2>&1 &&
    SDL_VIDEODRIVER=dummy "$shop" --assets "$root/data" --data-dir "$saves" --import "$work/export.txt" >/dev/null 2>&1 ||
    echo "the export or import failed" >&2
mkdir -p "$saves/import"
head -c 400 "$work/export.txt" >"$saves/import/from-my-phone.txt"
enter_saves="frames 3
tap 360 900
seconds 2.2
frames 2
press SettingButton
frames 2
press BackupsButton
frames 2"
rm -rf "$work/one"; cp -r "$saves" "$work/one"
run "$work/one" "$enter_saves
shot $out/96_popup_backups.png
press BackupRestore1
frames 2
shot $out/97_backups_restore_ask.png" || echo "skipped the backups list" >&2
rm -rf "$work/one"; cp -r "$saves" "$work/one"
run "$work/one" "$enter_saves
press ImportButton
frames 10
shot $out/98_import_refused.png" || echo "skipped the import refusal" >&2

# The cloud backup: the settings popup, every notice of a backup and a restore,
# the account code, and the question before a restore lowers progress. The
# game's data is copied with no server configured, so the folder store serves.
cloudData="$work/cloud-data"
cp -r "$root/data" "$cloudData"
with_uri() {  # with_uri DATA_DIR URI: the copy's settings send the backups to URI ("" : the store folder)
    python3 - "$1/settings.json" "$2" <<'PY'
import json, sys
p = sys.argv[1]
s = json.load(open(p, encoding="utf-8"))
s["cloud"]["uri"] = sys.argv[2]
json.dump(s, open(p, "w", encoding="utf-8"), ensure_ascii=False, indent=1)
PY
}
with_uri "$cloudData" ""
cloudrun() {  # cloudrun ASSETS SCRIPT_TEXT: a fresh shop from the tutorial's saves
    rm -rf "$work/cloud" "$work/cloud-cloud"; cp -r "$work/cloud-fresh" "$work/cloud"
    printf '%s\n' "$enter" "$2" >"$work/script.txt"
    SDL_VIDEODRIVER=dummy "$shop" --headless --assets "$1" --data-dir "$work/cloud" --script "$work/script.txt" \
        >"$work/log.txt" 2>&1 && return 0
    cat "$work/log.txt" >&2
    return 1
}
cloudrun "$cloudData" "
press SettingButton
frames 2
shot $out/57_cloud_settings.png
press CloudSaveButton
frames 20
shot $out/58_cloud_saved.png
seconds 2
press CloudSaveButton
frames 20
shot $out/59_cloud_wait.png
press CloudAccountButton
frames 2
shot $out/66_cloud_code_asked.png
press CloudCodeShow
frames 20
shot $out/67_cloud_code_shown.png
press CloudCodeField
type 0123abcd-not-a-code
frames 2
shot $out/68_cloud_code_typed.png
press CloudCodeApply
frames 10
shot $out/69_cloud_code_refused.png" || echo "skipped the cloud backup shots" >&2
cloudrun "$cloudData" "
press SettingButton
press CloudLoadButton
frames 20
shot $out/85_cloud_load_failed.png" || echo "skipped the failed restore shot" >&2
lower="press SettingButton
press CloudSaveButton
frames 20
press SettingPopupClose
press TableMenuButton
press TableOffer0
press MiniPopupBuy
frames 5
press PopupTablesClose
seconds 2
clock +7500
press SettingButton
press CloudLoadButton
frames 30"
cloudrun "$cloudData" "$lower
shot $out/86_cloud_confirm_lower_progress.png
press CloudConfirmNo
frames 10
shot $out/87_cloud_restore_cancelled.png" || echo "skipped the restore question shots" >&2
cloudrun "$cloudData" "$lower
press CloudConfirmYes
frames 3
tap 360 900
seconds 2.2
frames 10
shot $out/88_cloud_restored.png" || echo "skipped the restored shot" >&2
# A backup server that is set (nothing listens on port 9; the shot sends nothing):
# the settings name its host.
serverData="$work/server-data"
cp -r "$root/data" "$serverData"
with_uri "$serverData" "http://127.0.0.1:9/"
cloudrun "$serverData" "
press SettingButton
frames 2
shot $out/89_cloud_settings_server.png" || echo "skipped the server settings shot" >&2

ls "$out"/*.png | wc -l | xargs echo "screenshots written to $out:"

# Adverts on the well-off shop: the shop's four tabs (passes owned), then without passes
# the event menu, the house advert counting down and at its end, and a boost running.
popup 40_shop_gifts "press LevelRewardButton" "seconds 3" "press ShopButton"
popup 41_shop_coin_exchanges "press LevelRewardButton" "seconds 3" "press ShopButton" "press ShopTab1"
popup 42_shop_ice_exchanges "press LevelRewardButton" "seconds 3" "press ShopButton" "press ShopTab2"
popup 43_shop_passes "press LevelRewardButton" "seconds 3" "press ShopButton" "press ShopTab3"
"$root/tools/edit_save.py" "$fresh/playerData.json" adsPass=0
popup 44_popup_event_ready "press LevelRewardButton" "seconds 3" "press EventMenuButton"
popup 45_house_advert_counting "press LevelRewardButton" "press EventMenuButton" "press AdsButton0" "seconds 2"
popup 46_house_advert_end "press LevelRewardButton" "press EventMenuButton" "press AdsButton0" "seconds 5.5"
popup 47_popup_event_boost_running "press LevelRewardButton" "press EventMenuButton" "press AdsButton0" \
    "seconds 5.5" "press HouseAdClose" "press AdsButton1" "seconds 5.5" "press HouseAdClose" "seconds 3"
