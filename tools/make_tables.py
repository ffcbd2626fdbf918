#!/usr/bin/env python3
"""Writes data/tables.json, the shop's economy, from a few growth rules.

Edit the constants below and run `python3 tools/make_tables.py`; then check the
result with `build/shop --headless --simulate 24 --report out` (see README).
"""
import json
import sys, math, os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "tables.json")

KINDS = "ABCDEFGHI"
# Sale price of variant 0 of each kind grows by SALE_GROWTH per kind.
SALE_BASE, SALE_GROWTH = 10, 1.55
VARIANT_MULT = [1.0, 1.8, 3.0]
ORDER_SHARE = 0.5          # order price = this share of the sale price
# Stand opening prices grow geometrically, rounded to two significant digits.
STAND_OPEN_BASE, STAND_OPEN_GROWTH = 100, 2.8
STAND_UP2, STAND_UP3 = 3, 8  # upgrade prices as multiples of the opening price
# Warehouse upgrades: first gold price per kind grows geometrically; each upgrade
# adds BOX_STOCK_STEP units and BOX_PRICE_STEP gold to the next price.
BOX_PRICE_BASE, BOX_PRICE_GROWTH = 80, 1.35
BOX_STOCK_STEP, BOX_PRICE_STEP = 10, 10  # the upgrade rule: +10 units, +10 gold on the next price
# Fame needed for each level, fitted to the session model by tools/fit_fame.py (which
# rewrites this line): on the median of 8 seeds the played time between levels grows
# level by level, level 29 after about 40 hours of play. Fame comes from spending and
# single purchases bring much of it at once, so the steps are uneven; see data/README.md.
# A level not listed would be spaced geometrically between its neighbours.
FAME_ANCHORS = {1: 300, 2: 966, 3: 13400, 4: 23800, 5: 29200, 6: 44100, 7: 120000, 8: 174000, 9: 193000,
                10: 253000, 11: 292000, 12: 350000, 13: 509000, 14: 619000, 15: 842000, 16: 1210000,
                17: 1540000, 18: 2090000, 19: 2610000, 20: 3890000, 21: 4950000, 22: 7170000, 23: 8900000,
                24: 10400000, 25: 12300000, 26: 14700000, 27: 17800000, 28: 22100000, 29: 27100000}
# Level rewards: coins grow slower than the fame steps, so a reward never buys the next level.
REWARD_COIN_BASE, REWARD_COIN_GROWTH = 150, 1.32
LEVELS = 30

def r(x):
    return int(round(x))

def two_digits(x):
    """Rounds to two significant digits, so prices read as round numbers."""
    if x < 100:
        return r(x)
    e = 10 ** (len(str(r(x))) - 2)
    return r(x / e) * e

STAND_OPEN = [two_digits(STAND_OPEN_BASE * STAND_OPEN_GROWTH ** k) for k in range(9)]

def sale(k, v):
    return max(1, r(SALE_BASE * SALE_GROWTH ** k * VARIANT_MULT[v]))

scene = {}
scene["coin"] = 700           # opens stand A (100) and pays a first order with room to spare
scene["gold"] = 10            # gold is worth 100 fame when spent on the warehouse: kept scarce
scene["ice"] = 0
scene["fame"] = 0
scene["userLevel"] = 0
scene["adsPass"] = 0
def fame_unit(level):
    """Fame to reach `level` (1..29): an anchor as it is, log-linear between the anchors."""
    if level in FAME_ANCHORS:
        return FAME_ANCHORS[level]
    keys = sorted(FAME_ANCHORS)
    for a, b in zip(keys, keys[1:]):
        if a <= level <= b:
            fa, fb = FAME_ANCHORS[a], FAME_ANCHORS[b]
            return two_digits(fa * (fb / fa) ** ((level - a) / (b - a)))
    raise ValueError(level)

scene["fameUnit"] = [fame_unit(L) for L in range(1, LEVELS)]
scene["rewardCoin"] = [0] + [r(REWARD_COIN_BASE * REWARD_COIN_GROWTH ** L) for L in range(1, LEVELS)]
scene["rewardGold"] = [0] + [2 + 2 * L for L in range(1, LEVELS)]
scene["rewardIce"] = [0] + [(10 + 2 * L) if L % 3 == 0 else 0 for L in range(1, LEVELS)]
scene["strFame"] = ["동네 가게", "작은 옷가게", "단골 옷가게", "골목 명소", "패션 부티크",
                    "인기 부티크", "트렌드 세터", "패션 하우스", "명품 브랜드", "전설의 옷가게"]
scene["fameSprite"] = ["rank_%d" % i for i in range(10)]
scene["TextColor"] = ["FFFFFF", "FFFFFF", "8FE8FF", "FFD84A"]
scene["totOpenGoal"] = 0
scene["openGoods"] = [False] * 9
scene["tableLevel"] = [0] * 9
scene["tablesPrice"] = STAND_OPEN
scene["tablesPrice1"] = [r(p * STAND_UP2) for p in STAND_OPEN]
scene["tablesPrice2"] = [p * STAND_UP3 for p in STAND_OPEN]
scene["totGoods"] = [10] * 9
scene["stock"] = [30] * 9
scene["boxPrice"] = [r(BOX_PRICE_BASE * BOX_PRICE_GROWTH ** k) for k in range(9)]
scene["boxStockStep"] = BOX_STOCK_STEP
scene["boxPriceStep"] = BOX_PRICE_STEP
scene["standUpgradeCapacity"] = 5   # stand capacity added by each upgrade
scene["standStarterStock"] = 10     # units of variant 0 put in the warehouse when a stand opens
scene["orderCounts"] = [10, 50, 100]  # units per order button
# Fame a purchase adds: coins spent on stands and coin-paid furniture earn one fame per this many
# coins; gold spent on furniture and on warehouse room earns this many fame per gold.
scene["coinsPerFame"] = 10
scene["furnitureFamePerGold"] = 10
scene["warehouseFamePerGold"] = 100
# The chance (per 1000) that a customer takes two units, before the staff's bonus.
scene["doubleBuyBase"] = 100
# The rank badge and title change every this many levels.
scene["levelsPerRank"] = 3
for k in range(9):
    suf = "" if k == 0 else str(k)
    scene["curGoods" + suf] = [0, 0, 0]
    scene["box" + suf] = [0, 0, 0]
    scene["priceGoods" + suf] = [sale(k, v) for v in range(3)]
    scene["stockPrice" + suf] = [max(1, r(sale(k, v) * ORDER_SHARE)) for v in range(3)]

# Furniture: 46 pieces. Income pieces pay per second by level (fixed by the game);
# capacity pieces add a customer per level; gold and ice pieces produce on a timer.
# A piece's last level is the number of its pictures in data/furniture.json, so each
# price row has one entry per level (entry L buys level L + 1; the last one is only shown).
with open(os.path.join(HERE, "..", "data", "furniture.json"), encoding="utf-8") as f:
    FUR_LEVELS = [len(p["pictures"]) for p in json.load(f)["pieces"]]

def fprices(base, levels, growth=3.0):
    return [r(base * growth ** i) for i in range(levels)] + [0]

fur = []
for f in range(46):
    n = FUR_LEVELS[f]
    if f in (0, 1):
        # The shelf and the entrance sign (the first piece the guided quests ask for): their
        # cheap levels are what a new player can buy between the first stands.
        fur.append(fprices(300, n, 2.0))
    elif f in (2, 6):
        fur.append(fprices(300 * (1 + f), n))
    elif 7 <= f <= 12:
        fur.append(fprices(800 * (f - 5), n))
    elif f == 3:
        fur.append(fprices(1500, n))
    elif f in (4, 5):
        fur.append(fprices(2000 * f, n))
    elif f in (13, 14, 15):
        fur.append(fprices(5000 * (f - 12), n))
    elif f in (16, 17):
        fur.append(fprices(30 * (f - 15), n, 2.0))   # gold
    elif 18 <= f <= 26:
        fur.append(fprices(1000 * 1.6 ** (f - 18), n))
    elif 27 <= f <= 31:
        fur.append(fprices(20000 * (f - 26), n))
    elif 32 <= f <= 41:
        fur.append(fprices(20 * (f - 31), n, 2.0))    # gold
    else:
        fur.append([0, 0])                             # workshop pieces: set by the workshop
scene["furniturePriceTables"] = fur[:42]
scene["furnitureLevel"] = [0] * 46
scene["furniturePrice"] = [t[0] for t in fur[:42]] + [0, 0, 0, 0]
scene["furnitureGoldCurTime"] = [0.0] * 46

# Coins a second paid by income furniture, indexed by level (level 0 pays nothing).
# Each bought level pays at least what the level below it paid: an upgrade never costs income.
scene["incomePerSecond"] = {"0": [0, 1, 2, 5, 8], "1": [0, 1, 2, 3, 5], "2": [0, 1, 2, 3, 10], "6": [0, 1, 2, 3, 10],
                            "7": [0, 1, 2], "8": [0, 1, 2], "9": [0, 1, 2], "10": [0, 1, 2], "11": [0, 1, 2], "12": [0, 1, 2]}
scene["incomeOrder"] = [0, 1, 2, 6, 7, 8, 9, 10, 11, 12]
scene["getCoinTot"] = [0] * 10
scene["totGuest"] = 3
scene["spawnTime"] = 6.0
scene["guestMovingTime"] = 60.0
scene["guestSSpawnMaxTime"] = [240.0, 330.0, 300.0, 420.0, 360.0, 480.0, 600.0]
scene["guestSSpawnTime"] = [0.0] * 7

with open(os.path.join(HERE, "..", "data", "staff.json"), encoding="utf-8") as f:
    STAFF_COUNT = len(json.load(f)["members"])
scene["emplOn"] = [False] * STAFF_COUNT
scene["emplsSkillLevel"] = [0, 0, 0, 0]
scene["emplsSkillAct"] = [False] * 4
scene["event1N"] = 5
scene["event1Plus"] = 0
scene["goldEventPer"] = 0
scene["iceEventPer"] = 0
scene["plusN"] = 0
scene["plusNPlus"] = 0
scene["empl1Act"] = 0

scene["AdsCoolTime"] = [300.0] * 4
scene["AdsCoolTimeOn"] = [False] * 4

scene["workShopOn"] = False
scene["makingOnTime"] = [0.0] * 3
scene["makingOnObj"] = [False] * 3
scene["makingOnNum"] = [-1] * 3
scene["makingRoomOn"] = [True, False, False]
scene["makingTime"] = [r(300 * 1.6 ** i) for i in range(10)]
scene["makingIce"] = [r(5 * 1.5 ** i) for i in range(10)]
scene["makingCoin"] = [r(600 * 1.9 ** i) for i in range(10)]

scene["defQuest"] = [False] * 30
scene["defQuestReward"] = [False] * 30
scene["sellQuest"] = [False] * 8
scene["coinQuest"] = [False] * 4
scene["dayQuestDay"] = [False] * 6
scene["dayQuestReward"] = [False] * 6
for name in ["sellQuestReward", "coinQuestReward", "acmSell", "acmCoin", "acmAds", "acmMake", "acmPur",
             "todayBuy", "todaySell", "todayAds", "todayGuestS", "todayQuest"]:
    scene[name] = 0
scene["todayPlayTime"] = 0.0

NCOLORS = 8
for s in ["mainWallColor", "mainFloorColor", "depotWallColor", "depotFloorColor", "makeWallColor", "makeFloorColor"]:
    scene[s] = [True] + [False] * (NCOLORS - 1)
for s in ["selectColorMainWall", "selectColorMainFloor", "selectColorDepotWall", "selectColorDepotFloor",
          "selectColorMakeWall", "selectColorMakeFloor"]:
    scene[s] = 0

scene["tutorial"] = False
scene["tutorialEnd"] = False
scene["effectOn"] = False
scene["bgmOn"] = False

doc = {
    "_about": "Starting values and tuning tables of the shop. Made by tools/make_tables.py; see data/README.md.",
    "scene": scene,
}
text = json.dumps(doc, ensure_ascii=False, indent=1) + "\n"
if "--check" in sys.argv[1:]:
    # CI: the committed tables must be what this generator makes.
    with open(OUT, encoding="utf-8") as f:
        if f.read() != text:
            sys.exit("data/tables.json differs from tools/make_tables.py: run the generator and commit both")
    print("data/tables.json matches its generator")
    sys.exit(0)
with open(OUT, "w", encoding="utf-8") as f:
    f.write(text)
print("wrote", OUT)
