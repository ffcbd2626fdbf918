// Buying at the stands, restocking a stand from the warehouse, and the
// warehouse count labels.
#include <algorithm>
#include <cstdint>
#include <numeric>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "customers/Guest.h"
#include "store/Table.h"

using eng::E;

namespace {

bool IsKind(int k) { return k >= 0 && k < 9; }

// Stand k is open and its object exists (tables[k] stays empty for closed stands).
Table* StandAt(GameManager& gm, int k) {
    if (!IsKind(k) || k >= static_cast<int>(gm.tables.size())) return nullptr;
    return gm.tables[static_cast<size_t>(k)];
}

// The int64_t start value makes the whole addition 64-bit, so large int counts don't overflow.
int64_t Sum(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), int64_t{0}); }

// A variant without a price entry sells for 0 instead of reading past the list.
int Price(const std::vector<int>& prices, size_t v) { return v < prices.size() ? prices[v] : 0; }

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// One customer's purchase. Variants are tried from the lowest, and the search ends once one of
// them supplies the c-th unit. Each unit sold makes its own coin. The happy or angry mood depends
// on whether anything was taken.
void GameManager::GeustGetItem(int k, Object* guest) {
    auto& rnd = E().random;
    const int c = rnd.Range(1, 1000) < int64_t{plusN} + SceneInt("doubleBuyBase") ? 2 : 1;  // units per variant (wide: plusN is saved)
    const int m = rnd.Range(1, 1000) < empl1Act ? 2 : 1;     // price factor
    Guest* g = guest ? guest->GetBehaviour<Guest>() : nullptr;
    Table* stand = StandAt(*this, k);
    if (!stand) {
        // The stand picked on arrival is not there (none was open): nothing to buy.
        if (g) g->setEmotion(false);
    } else {
        auto& goods = CurGoodsOf(k);
        const auto& prices = PriceGoodsOf(k);
        int taken = 0;
        bool done = false;
        for (size_t v = 0; v < goods.size() && !done; ++v) {
            for (int a = 1; a <= c; ++a) {
                if (goods[v] > 0) {
                    goods[v] -= 1;
                    if (g) g->setEmotion(true);
                    // Saturate rather than wrap, however long the shop has run.
                    CountUp(acmSell, "acmSell");
                    CountUp(todaySell, "todaySell");
                    // The product is formed in 64 bits and then clamped: a price of 1500000000
                    // with m = 2 and event2 = 1 gives 2147483647, not a negative coin.
                    SpawnCoin(k, ClampInt(int64_t{Price(prices, v)} * m * event2));
                    ++taken;
                    if (a == c) {
                        done = true;
                        break;
                    }
                } else {
                    stand->tableEmpty();
                }
            }
        }
        // tableEmpty above was called for a single variant that had run out. This check looks at
        // the sum of all variants, so it has to come last to leave the stand in the right state.
        tableCheck(k);
        if (taken > 0) {
            // Counts the visit once, however many units were taken.
            ++statGuestsServed;
            // Without a customer object the bonus coins start at the stand's spot, or at the
            // origin if the stand has none.
            Vec3 from = guest ? guest->position() : goalPoints2.size() > static_cast<size_t>(k) ? goalPoints2[k] : Vec3{};
            if (rnd.Range(1, 1000) < goldEventPer) SpawnEventGoldCoin3(from, 1);
            if (rnd.Range(1, 1000) < iceEventPer) SpawnEventIceCoin(from, 1);
        } else if (g) {
            g->setEmotion(false);
        }
    }
    // The customer is counted out whatever it found.
    if (g && g->type == 1)
        evnetGuestCnt = std::max(0, evnetGuestCnt - 1);
    else
        curGuest = std::max(0, curGuest - 1);
}

// Bulk purchase: takes up to perVariant units of every variant at the plain price, without the
// price factors, sale counters or customer counts of GeustGetItem. With perVariant = 3 and goods
// {5, 1}, four units leave.
void GameManager::GeustGetItem2(int k, Object*) {
    Table* stand = StandAt(*this, k);
    if (!stand) return;
    auto& goods = CurGoodsOf(k);
    const auto& prices = PriceGoodsOf(k);
    const int perVariant = FeatureNode("visitors.bulkPerVariant").get<int>();
    for (size_t v = 0; v < goods.size(); ++v) {
        for (int n = 0; n < perVariant && goods[v] > 0; ++n) {
            goods[v] -= 1;
            SpawnCoin(k, Price(prices, v));
        }
        if (goods[v] <= 0) stand->tableEmpty();
    }
    tableCheck(k);
}

// Sets the stand's look from its total stock; one unit of any variant is enough for it to count as
// full.
void GameManager::tableCheck(int k) {
    Table* stand = StandAt(*this, k);
    if (!stand) return;
    if (Sum(CurGoodsOf(k)) > 0)
        stand->tableFull();
    else
        stand->tableEmpty();
}

// Refills stand k up to its capacity, which is shared by all variants: a capacity of 20 with goods
// {5, 8} asks for 7. A call by staff makes no refusal sound.
void GameManager::ClickGetButton2(int k, bool byStaff) {
    if (!StandAt(*this, k) || k >= static_cast<int>(totGoods.size())) return;
    const int64_t space = totGoods[static_cast<size_t>(k)] - Sum(CurGoodsOf(k));
    if (space < 1) {
        if (!byStaff) BtnClickSound2();
        return;
    }
    stockCheck(k, ClampInt(space), byStaff);
}

// Moves up to n units from the warehouse boxes to the stand. With n = 7 and boxes {3, 10} the
// goods gain 3 and 4, leaving boxes {0, 6}. n must not be negative, because the split branch would
// then take goods off the stand.
void GameManager::stockCheck(int k, int n, bool quiet) {
    auto refuse = [&] {
        if (quiet) return;
        BtnClickSound2();
        getContentText(Txt("outOfStock"));
    };
    if (!IsKind(k)) {
        refuse();
        return;
    }
    auto& boxes = BoxOf(k);
    auto& goods = CurGoodsOf(k);
    // goods is indexed by the box variants below, so it must be at least as long as boxes.
    if (goods.size() < boxes.size()) goods.resize(boxes.size(), 0);
    int moved = 0;
    bool found = false;
    for (size_t v = 0; v < boxes.size(); ++v) {
        const int w = boxes[v];
        if (w <= 0) continue;
        found = true;
        // Lower variants go first; one that fits only partly is split.
        if (n < w) {
            goods[v] += n;
            boxes[v] -= n;
            moved += n;
            // With n at 0 the later variants still come through this branch, but move nothing.
            n = 0;
        } else {
            goods[v] += w;
            boxes[v] = 0;
            moved += w;
            n -= w;
        }
    }
    if (!found) {
        refuse();
        return;
    }
    if (!quiet) TableFull();
    if (Table* stand = StandAt(*this, k)) stand->tableFull();
    getStockText(k, moved);
}

// Tells whether the warehouse holds any of kind k; what lies on the stand is not looked at.
bool GameManager::CurGoodsCheck(int k) {
    if (!IsKind(k)) return false;
    return Sum(BoxOf(k)) > 0;
}

void GameManager::setGoods() {
    // Every frame: formatted only when a count moves.
    for (size_t i = 0; i < GoodsCntText.size() && i < 9; ++i) {
        const int64_t n = Sum(BoxOf(static_cast<int>(i)));
        SetTextFor(GoodsCntText[i], {n, 0, 0}, [n] { return FormatN0(n); });
    }
}
