// The selling loop: customers, buying at the stands, coin piles and their
// collection, the level-up reward and the per-second income, across quits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "SceneQuery.h"
#include "TestGame.h"
#include "coins/Coin.h"
#include "core/Level.h"
#include "core/Messages.h"
#include "customers/Guest.h"
#include "store/Table.h"

namespace {

// Coins in flight still count as part of the pile, since the filter drops just event coins and
// coins that have arrived. An empty result therefore means the whole pile has landed, which the
// flight tests wait for.
std::vector<Coin*> PileCoins(TestGame& t, int spot) {
    std::vector<Coin*> out;
    for (Coin* c : All<Coin>(t))
        if (c->coinNumber == spot && !c->eventSts && !c->arrived()) out.push_back(c);
    return out;
}

// The condition is tested before each frame and once more after the last, so one that already
// holds costs no frame and one met on the final frame still counts. Several tests pass a callback
// that samples state every frame and returns false until the customer is gone.
bool RunUntil(TestGame& t, const std::function<bool()>& done, float maxSeconds) {
    for (int i = 0; i < static_cast<int>(maxSeconds / t.dt); ++i) {
        if (done()) return true;
        t.Frames(1);
    }
    return done();
}

// Opens stands 0..k by their saved state, as a start-up after buying them would.
void OpenStands(GameManager& gm, int upTo) {
    // Raises the goal and the levels without lowering them, so a shop that has already progressed
    // further keeps its values.
    gm.totOpenGoal = std::max(gm.totOpenGoal, upTo + 1);
    for (int k = 0; k <= upTo; ++k) {
        gm.openGoods[k] = true;
        gm.tableLevel[k] = std::max(gm.tableLevel[k], 1);
        gm.DataSpawnTable(k);
    }
}

// Taps an object where a player would see it; false when something else would take the tap.
bool TapAt(TestGame& t, Object* o) {
    // The point comes from the object's position through the camera. UI is checked before the
    // scene pick, and no tap is sent unless the object itself is the one picked, so a true result
    // means the tap was aimed at it.
    eng::Vec2 p = t.engine->camera.WorldToCanvas(o->position());
    if (t.engine->UIHit(p) || t.engine->RayPick(p) != o) return false;
    t.Tap(p.x, p.y);
    return true;
}

// Taps one coin of a pile that the pointer can reach.
bool TapPile(TestGame& t, int spot) {
    // Coins overlap, so each is tried until one is on top. One hit is enough, because a tap on any
    // coin sends the whole pile off.
    for (Coin* c : PileCoins(t, spot))
        if (TapAt(t, c->gameObject)) return true;
    return false;
}

// Counts the floating texts showing exactly this amount at this moment. A caller that may miss one
// between frames has to sample it every frame.
int FloatingAmounts(TestGame& t, int amount) {
    int n = 0;
    for (GetCoinText* g : All<GetCoinText>(t)) n += g->getCoin == amount;
    return n;
}

bool Notice(TestGame& t, const std::string& text) {
    for (GetContentText* g : All<GetContentText>(t))
        if (g->getContent == text) return true;
    return false;
}

// The int64_t start value makes the sum run in 64 bits although the counts are ints.
int64_t Units(GameManager& gm, int k) {
    const auto& v = gm.CurGoodsOf(k);
    return std::accumulate(v.begin(), v.end(), int64_t{0});
}

// A started shop with the tutorial finished. Restart replaces gm, so a GameManager& bound earlier
// must not be used afterwards; tests that restart go on through s.gm.
struct Shop {
    TestGame t;
    GameManager* gm;
    Shop() {
        gm = &t.StartShop();
        t.FinishTutorial();
    }
    void Restart() {
        gm = &t.Restart();
        t.Frames(1);
    }
};

}  // namespace

// ---------------------------------------------------------------- a whole session

TEST(SellingSession, CustomersBuyThePileIsCollectedAndLevelOnePays) {
    Shop s;
    GameManager& gm = *s.gm;
    ASSERT_TRUE(gm.tutorialEnd);
    // Open stand 0 and order two lots of its first goods, as a player does.
    ASSERT_TRUE(PressAll(s.t, {"TableMenuButton", "TableOffer0", "MiniPopupBuy", "PopupTablesClose", "GoodsMenuButton",
                               "GoodsMenu0", "GoodsBuy0", "GoodsBuy0", "GoodsOrderClose", "PopupGoodsClose"}));
    ASSERT_EQ(gm.totOpenGoal, 1);
    ASSERT_NE(gm.tables[0], nullptr);
    const int ordered = gm.box[0];
    // The stand takes ten units below, so the warehouse has to hold at least that many for the
    // exact counts to work out.
    ASSERT_GE(ordered, 10);
    // A tap on the empty stand fills it from the warehouse.
    Object* standTap = s.t.engine->scene()->Find("TableButton0");
    ASSERT_NE(standTap, nullptr);
    ASSERT_TRUE(TapAt(s.t, standTap));
    ASSERT_EQ(Units(gm, 0), 10);
    EXPECT_EQ(gm.box[0], ordered - 10);
    const int64_t coin0 = gm.coin, acm0 = gm.acmCoin;
    // Everything stocked is the first goods of stand 0, so each unit sold is worth this one price
    // and the totals can be checked by multiplication.
    const int unit = gm.priceGoods[0];

    // Customers arrive on the timer, stroll, and buy: the coins lie at the stand.
    ASSERT_TRUE(RunUntil(s.t, [&] { return gm.acmSell >= 3; }, 240));
    // A sale leaves the purse alone. Its value waits in getCoinTot until the pile is collected,
    // while acmSell and todaySell move at once.
    EXPECT_EQ(gm.coin, coin0);
    EXPECT_EQ(gm.getCoinTot[0], unit * gm.acmSell);
    EXPECT_EQ(Units(gm, 0), 10 - gm.acmSell);
    EXPECT_EQ(gm.todaySell, gm.acmSell);

    // The pile flies to the counter; the purse grows by exactly what was sold.
    s.t.Seconds(2);
    // Read right before the tap, because customers may have bought more during the two seconds in
    // which the coins settle.
    const int tapped = gm.getCoinTot[0];
    const int soldAtTap = gm.acmSell;
    ASSERT_TRUE(TapPile(s.t, 0));
    s.t.Seconds(3);
    EXPECT_EQ(gm.coin - coin0, tapped);
    EXPECT_EQ(gm.acmCoin - acm0, tapped);
    // Sales go on while the pile flies, so the spot need not be empty. With 3 units sold at the
    // tap and 4 by now, it holds one unit price.
    EXPECT_EQ(gm.getCoinTot[0], unit * (gm.acmSell - soldAtTap));

    // Level 1 at exactly its fame; the reward arrives as pickups.
    const int64_t coin1 = gm.coin, gold1 = gm.gold, ice1 = gm.ice;
    // The threshold is inclusive and indexed by the current level, while the reward is indexed by
    // the level reached: fameUnit[0] leads to level 1, which pays rewardCoin[1].
    gm.fame = gm.fameUnit[0];
    s.t.Frames(1);
    EXPECT_EQ(gm.userLevel, 1);
    EXPECT_TRUE(IsActive(gm.LevelUpPopup));
    EXPECT_TRUE(gm.PopupOn);
    ASSERT_TRUE(s.t.Press("LevelRewardButton"));
    EXPECT_EQ(gm.coin, coin1);  // nothing until they land
    EXPECT_FALSE(gm.PopupOn);
    s.t.Seconds(6);
    EXPECT_EQ(gm.coin, coin1 + gm.rewardCoin[1]);
    EXPECT_EQ(gm.gold, gold1 + gm.rewardGold[1]);
    EXPECT_EQ(gm.ice, ice1 + gm.rewardIce[1]);
    // With the pending key gone, a later start has no reward left to pay out again.
    EXPECT_FALSE(s.t.prefs->HasKey("LevelRewardPending"));
    EXPECT_EQ(rewardflight::Pending(rewardflight::kCoin), 0);
    EXPECT_EQ(rewardflight::Pending(rewardflight::kGold), 0);
}

TEST(SellingSession, QuitMidFlightNeitherLosesNorDoubles) {
    Shop s;
    OpenStands(*s.gm, 0);
    for (int i = 0; i < 5; ++i) s.gm->SpawnCoin(0, 10);
    // Gives the five coins, worth 50 in all, time to settle before the tap.
    s.t.Seconds(2);
    const int64_t coin0 = s.gm->coin;

    // Quit while the pile is half way: what landed is in the purse, the rest still on the floor.
    ASSERT_TRUE(TapPile(s.t, 0));
    ASSERT_TRUE(RunUntil(s.t, [&] { return s.gm->coin > coin0; }, 3));
    // At least one coin has landed and at least one has not. Without this the restart would not be
    // interrupting a flight.
    ASSERT_LT(s.gm->coin, coin0 + 50);
    s.Restart();
    // How many coins landed depends on the frame, so the sum is checked and not the split: with 20
    // in the purse, 30 must be back on the floor.
    EXPECT_EQ(s.gm->coin + s.gm->getCoinTot[0], coin0 + 50);
    ASSERT_TRUE(TapPile(s.t, 0));
    s.t.Seconds(3);
    EXPECT_EQ(s.gm->coin, coin0 + 50);
    EXPECT_EQ(s.gm->getCoinTot[0], 0);

    // Quit with the level-up popup open: it opens again for the same level.
    const int64_t coin1 = s.gm->coin, gold1 = s.gm->gold;
    s.gm->fame = s.gm->fameUnit[0];
    // Two frames, unlike the single one in the last part of this test, so the raised level is
    // already saved when the game quits.
    s.t.Frames(2);
    ASSERT_EQ(s.gm->userLevel, 1);
    s.Restart();
    EXPECT_EQ(s.gm->userLevel, 1);
    EXPECT_TRUE(IsActive(s.gm->LevelUpPopup));
    EXPECT_TRUE(s.gm->PopupOn);

    // Quit with the reward in flight: it lands after the restart, once.
    ASSERT_TRUE(s.t.Press("LevelRewardButton"));
    // Far less than the six seconds allowed for landing, so the restart comes while the reward is
    // on its way.
    s.t.Frames(3);
    s.Restart();
    // The reward was already claimed, so the flight is resumed and the popup stays shut. Opening
    // it again would offer the same reward twice.
    EXPECT_FALSE(IsActive(s.gm->LevelUpPopup));
    s.t.Seconds(6);
    EXPECT_EQ(s.gm->coin, coin1 + s.gm->rewardCoin[1]);
    EXPECT_EQ(s.gm->gold, gold1 + s.gm->rewardGold[1]);
    // A second restart after landing: a pending record left behind would pay the reward once more
    // here.
    s.Restart();
    s.t.Seconds(3);
    EXPECT_EQ(s.gm->coin, coin1 + s.gm->rewardCoin[1]);
    EXPECT_EQ(s.gm->gold, gold1 + s.gm->rewardGold[1]);
    EXPECT_EQ(s.gm->userLevel, 1);

    // Quit on the very frame of a level-up (before the raised level was saved): it comes again.
    s.gm->fame = s.gm->fameUnit[1];
    // Exactly one frame. A second would let the raised level be saved and turn this into the
    // earlier case.
    s.t.Frames(1);
    ASSERT_EQ(s.gm->userLevel, 2);
    s.Restart();
    EXPECT_EQ(s.gm->userLevel, 2);
    EXPECT_TRUE(IsActive(s.gm->LevelUpPopup));
    const int64_t coin2 = s.gm->coin;
    ASSERT_TRUE(s.t.Press("LevelRewardButton"));
    s.t.Seconds(6);
    EXPECT_EQ(s.gm->coin, coin2 + s.gm->rewardCoin[2]);
}

// Unlike a restart, the engine keeps running here and only the scene changes. Both kinds of flight
// are in the air at once: a pile worth 50 and a reward pickup worth 100, so 150 must arrive in the
// end.
TEST(SellingSession, ReloadMidFlightKeepsPileAndReward) {
    Shop s;
    OpenStands(*s.gm, 0);
    for (int i = 0; i < 5; ++i) s.gm->SpawnCoin(0, 10);
    s.t.Seconds(2);
    const int64_t coin0 = s.gm->coin;
    s.gm->SpawnEventCoin2({0, 0, 0}, 100);
    ASSERT_TRUE(TapPile(s.t, 0));
    ASSERT_TRUE(RunUntil(s.t, [&] { return s.gm->coin > coin0; }, 3));
    // A cloud restore reloads the game while coins are in the air.
    s.gm->reroad = true;
    s.t.Frames(1);
    ASSERT_EQ(s.t.engine->scene()->name, "Intro");
    s.t.engine->LoadScene("Proto1");
    s.t.Frames(2);
    // The reload goes past Shop::Restart, so the pointer has to be fetched again by hand before
    // anything reads it.
    s.gm = GameManager::instance;
    s.t.Seconds(4);
    // What had not landed may lie on the floor again, and then it needs another tap. Either way
    // the total below has to come out the same.
    if (s.gm->getCoinTot[0] > 0) {
        ASSERT_TRUE(TapPile(s.t, 0));
    }
    s.t.Seconds(3);
    EXPECT_EQ(s.gm->coin, coin0 + 150);
    EXPECT_EQ(s.gm->getCoinTot[0], 0);
    EXPECT_EQ(rewardflight::Pending(rewardflight::kCoin), 0);
}

// ---------------------------------------------------------------- buying

TEST(Buying, UnitsTakenPerCustomer) {
    // One purchase: the stock of stand 0 before, the chances forced one way, then the coins
    // dropped and the stock left. List coins in ascending order, because they are compared with a
    // sorted list. A customer wanting two who finds a single unit of one goods goes on to the
    // next: {1, 5, 0} gives one coin of 10 and two of 18, leaving {0, 3, 0}.
    struct Case {
        std::vector<int> goods;
        bool twoEach, doublePrice;
        std::vector<int> coins;
        std::vector<int> left;
    };
    // Kind 0 sells at 10, 18 and 30.
    const Case cases[] = {
        {{2, 5, 0}, true, false, {10, 10}, {0, 5, 0}},
        {{2, 5, 0}, false, false, {10}, {1, 5, 0}},
        {{1, 5, 0}, true, false, {10, 18, 18}, {0, 3, 0}},
        {{0, 5, 0}, false, false, {18}, {0, 4, 0}},
        {{1, 0, 0}, true, false, {10}, {0, 0, 0}},
        {{0, 0, 1}, false, true, {120}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Shop s;
        GameManager& gm = *s.gm;
        OpenStands(gm, 0);
        gm.curGoods = c.goods;
        // Values far to either side settle how many units are taken, so a row gives the same
        // result on every run.
        gm.plusN = c.twoEach ? 1000 : -200;
        // Together with event2 at 2 this multiplies the price by four: the goods at 30 drop a coin
        // of 120.
        gm.empl1Act = c.doublePrice ? 1000 : 0;
        gm.event2 = c.doublePrice ? 2 : 1;
        // Stands for the customer being served; the purchase counts it out, which brings the
        // number to 0 below.
        gm.curGuest = 1;
        const int sold0 = gm.acmSell;
        gm.GeustGetItem(0, nullptr);
        std::vector<int> got;
        // The order of coins in the scene is not part of the contract, so the values are sorted
        // before comparing.
        for (Coin* coin : PileCoins(s.t, 0)) got.push_back(coin->getCoin);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.coins);
        EXPECT_EQ(gm.curGoods, c.left);
        EXPECT_EQ(gm.acmSell - sold0, static_cast<int>(c.coins.size()));
        EXPECT_EQ(gm.getCoinTot[0], std::accumulate(c.coins.begin(), c.coins.end(), 0));
        // The stand's state has to follow the stock: 1 while any unit is left, 0 once the last is
        // sold.
        EXPECT_EQ(gm.tables[0]->getTableSts(), Units(gm, 0) > 0 ? 1 : 0);
        EXPECT_EQ(gm.curGuest, 0);
    }
}

TEST(Buying, MissingOrWrongStandsAreLeftAlone) {
    Shop s;
    GameManager& gm = *s.gm;
    OpenStands(gm, 0);
    gm.curGoods = {3, 0, 0};
    gm.box = {5, 0, 0};
    // Stand 3 exists but is not open, 9 is the spot where the fitting-room fee falls, and -1 and
    // 99 lie outside the ten spots.
    for (int k : {-1, 3, 9, 99}) {
        gm.curGuest = 1;
        gm.GeustGetItem(k, nullptr);
        // Even a purchase that cannot happen counts the customer out. Otherwise curGuest would
        // stay too high after each failed visit.
        EXPECT_EQ(gm.curGuest, 0) << k;
        gm.GeustGetItem2(k, nullptr);
        gm.tableCheck(k);
        gm.ClickGetButton2(k);
        EXPECT_FALSE(gm.CurGoodsCheck(k)) << k;
    }
    EXPECT_EQ(gm.curGoods, (std::vector<int>{3, 0, 0}));
    EXPECT_EQ(gm.box, (std::vector<int>{5, 0, 0}));
    EXPECT_TRUE(PileCoins(s.t, 0).empty());
    EXPECT_EQ(gm.acmSell, 0);
}

TEST(Buying, CustomerWithNoOpenStandLeavesEmptyHanded) {
    Shop s;
    GameManager& gm = *s.gm;
    ASSERT_EQ(gm.totOpenGoal, 0);
    gm.totGuest = 0;  // only this customer
    gm.SpawnGuest();
    auto guests = All<Guest>(s.t);
    ASSERT_EQ(guests.size(), 1u);
    Guest* g = guests[0];
    // With nothing open the customer still gets goal 0, so it walks up to a stand that is not
    // there.
    EXPECT_EQ(g->goalPos, 0);
    EXPECT_EQ(gm.curGuest, 1);
    // Ends the stroll at once, so the test does not have to wait out the drawn time.
    g->limitCurTime = 0;
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->purchase; }, 30));
    // The customer leaves the count when its purchase is decided, while its object stays in the
    // scene until it has walked out.
    EXPECT_EQ(gm.curGuest, 0);
    EXPECT_TRUE(g->emotionAngry);
    EXPECT_EQ(gm.acmSell, 0);
    for (int spot = 0; spot < 10; ++spot) EXPECT_EQ(gm.getCoinTot[spot], 0);
    // It walks out and is gone.
    ASSERT_TRUE(RunUntil(s.t, [&] { return All<Guest>(s.t).empty(); }, 60));
}

TEST(Buying, StandEmptiedWhileTheCustomerWaits) {
    Shop s;
    GameManager& gm = *s.gm;
    OpenStands(gm, 0);
    gm.curGoods = {1, 0, 0};
    gm.totGuest = 0;
    gm.SpawnGuest();
    Guest* g = All<Guest>(s.t).at(0);
    g->limitCurTime = 0;
    // A running curGoalTime means the customer is already waiting at the stand. It set out while
    // there was stock, so emptying the stand now hits the gap between arriving and buying.
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->curGoalTime > 0; }, 30));
    gm.curGoods = {0, 0, 0};  // someone else took the last one
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->purchase; }, 5));
    EXPECT_TRUE(g->emotionAngry);
    EXPECT_EQ(gm.getCoinTot[0], 0);
    EXPECT_EQ(gm.tables[0]->getTableSts(), 0);
    EXPECT_EQ(gm.curGuest, 0);
}

TEST(Buying, RestockFromTheWarehouse) {
    struct Case {
        std::vector<int> onStand, inBox;
        std::vector<int> standAfter, boxAfter;
        std::string clip;
        bool outOfStock;
    };
    // Capacity counts all goods of a stand together, and goods are moved in order. In the first
    // row 3 units leave room for 7: all 4 of the first goods go over, then 3 of the 10 of the
    // second, which fills the stand to 10 and leaves {0, 7, 0}.
    const Case cases[] = {
        {{3, 0, 0}, {4, 10, 0}, {7, 3, 0}, {0, 7, 0}, "full", false},
        {{10, 0, 0}, {4, 0, 0}, {10, 0, 0}, {4, 0, 0}, "btn2", false},  // capacity full
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "btn2", true},     // nothing in the warehouse
    };
    for (const Case& c : cases) {
        Shop s;
        GameManager& gm = *s.gm;
        OpenStands(gm, 0);
        // Fixes the capacity, so the rows do not depend on what an opened stand starts with.
        gm.totGoods[0] = 10;
        gm.curGoods = c.onStand;
        gm.box = c.inBox;
        gm.ClickGetButton2(0);
        EXPECT_EQ(gm.curGoods, c.standAfter);
        EXPECT_EQ(gm.box, c.boxAfter);
        EXPECT_EQ(s.t.audio.lastClip, c.clip);
        // A full stand and an empty warehouse both play btn2; only the empty warehouse also shows
        // the notice.
        EXPECT_EQ(Notice(s.t, Txt("outOfStock")), c.outOfStock);
        // CurGoodsCheck answers for the warehouse and not for the stand: in the second row the
        // stand is full and the result is still true, because 4 units are left in the box.
        EXPECT_EQ(gm.CurGoodsCheck(0), std::accumulate(c.boxAfter.begin(), c.boxAfter.end(), 0) > 0);
    }
}

// ---------------------------------------------------------------- coins

TEST(Coins, APileFliesAsOneAndCreditsEachCoinOnce) {
    Shop s;
    GameManager& gm = *s.gm;
    OpenStands(gm, 3);
    for (int i = 0; i < 5; ++i) gm.SpawnCoin(3, 10);
    // The total grows when a coin is spawned, not when it settles, so a quit in between loses
    // nothing.
    EXPECT_EQ(gm.getCoinTot[3], 50);
    s.t.Seconds(2);
    const int64_t coin0 = gm.coin, acm0 = gm.acmCoin;
    ASSERT_TRUE(TapPile(s.t, 3));
    for (Coin* c : PileCoins(s.t, 3)) EXPECT_TRUE(c->moving2);
    EXPECT_EQ(gm.coin, coin0);
    // A second tap during the flight gathers nothing more.
    s.t.Frames(2);
    for (Coin* c : PileCoins(s.t, 3))
        if (TapAt(s.t, c->gameObject)) break;
    // The highest number of "50" texts seen at one time. One such text shows that the five coins
    // of 10 are announced as a single sum; it is sampled every frame because the text may be gone
    // by the time the pile is.
    int shown = 0;
    ASSERT_TRUE(RunUntil(s.t, [&] {
        shown = std::max(shown, FloatingAmounts(s.t, 50));
        return PileCoins(s.t, 3).empty();
    }, 5));
    EXPECT_EQ(gm.coin, coin0 + 50);
    EXPECT_EQ(gm.acmCoin, acm0 + 50);
    EXPECT_EQ(gm.getCoinTot[3], 0);
    EXPECT_EQ(shown, 1);
}

TEST(Coins, CoinsDroppedDuringAFlightStayOnTheSpot) {
    Shop s;
    GameManager& gm = *s.gm;
    OpenStands(gm, 3);
    for (int i = 0; i < 5; ++i) gm.SpawnCoin(3, 10);
    s.t.Seconds(2);
    const int64_t coin0 = gm.coin;
    ASSERT_TRUE(TapPile(s.t, 3));
    // Dropped right after the tap. A flight takes the coins that lay there when it began, so the
    // purse gets 50 and not 57, and these 7 stay in the total.
    gm.SpawnCoin(3, 7);
    s.t.Seconds(3);
    EXPECT_EQ(gm.coin, coin0 + 50);
    EXPECT_EQ(gm.getCoinTot[3], 7);
    ASSERT_EQ(PileCoins(s.t, 3).size(), 1u);
    s.Restart();
    EXPECT_EQ(s.gm->getCoinTot[3], 7);
    // The single coin of 7 comes back as three, because a restart rebuilds a pile from its saved
    // total and not from its coins.
    EXPECT_EQ(PileCoins(s.t, 3).size(), 3u);
}

TEST(Coins, SavedPilesComeBackAsThreeCoins) {
    Shop s;
    // Only the totals are written, with no coins in the scene and no stand open, so the coins
    // found after the restart must come from the saved numbers.
    s.gm->getCoinTot[4] = 120;
    s.gm->getCoinTot[9] = 30;
    s.t.Frames(1);
    s.Restart();
    std::vector<int> values;
    for (Coin* c : PileCoins(s.t, 4)) values.push_back(c->getCoin);
    std::sort(values.begin(), values.end());
    // One coin carries the whole amount and the other two are worth nothing, so collecting all
    // three credits 120 once.
    EXPECT_EQ(values, (std::vector<int>{0, 0, 120}));
    EXPECT_EQ(PileCoins(s.t, 9).size(), 3u);
    s.t.Seconds(2);
    const int64_t coin0 = s.gm->coin;
    ASSERT_TRUE(TapPile(s.t, 4));
    ASSERT_TRUE(TapPile(s.t, 9));
    s.t.Seconds(3);
    EXPECT_EQ(s.gm->coin, coin0 + 150);
    EXPECT_EQ(s.gm->getCoinTot[4], 0);
    EXPECT_EQ(s.gm->getCoinTot[9], 0);
}

TEST(Coins, AShortSavedPileListIsPadded) {
    Shop s;
    // Three entries where the game uses ten spots. Unless loading pads the list, spot 9 below
    // would index past its end.
    s.gm->getCoinTot = {5, 0, 0};
    s.t.Frames(1);
    s.Restart();
    ASSERT_EQ(s.gm->getCoinTot.size(), 10u);
    EXPECT_EQ(s.gm->getCoinTot[0], 5);
    EXPECT_EQ(PileCoins(s.t, 0).size(), 3u);
    s.gm->SpawnFitCoin(9, 4);
    EXPECT_EQ(s.gm->getCoinTot[9], 4);
}

TEST(Coins, RewardPickupsLandOnceAndIgnoreTaps) {
    Shop s;
    GameManager& gm = *s.gm;
    const int64_t coin0 = gm.coin, gold0 = gm.gold, ice0 = gm.ice;
    gm.SpawnEventCoin2({0, 0, 0}, 100);
    gm.SpawnEventCoin3({0, 0, 0}, 20);
    gm.SpawnEventGoldCoin({0, 0, 0}, 999);  // always one gold
    gm.SpawnEventGoldCoin2({0, 0, 0}, 3);
    gm.SpawnEventIceCoin({0, 0, 0}, 0);
    // Without a tap handler a pickup cannot be collected by hand, so it is credited by its landing
    // alone.
    for (Coin* c : All<Coin>(s.t)) EXPECT_EQ(c->gameObject->tap, nullptr);
    // Pending holds 100 + 20 while the coins fly and must return to 0 once they land. Gold works
    // the same way: 1 + 3 makes the 4 checked below.
    EXPECT_EQ(rewardflight::Pending(rewardflight::kCoin), 120);
    s.t.Seconds(6);
    EXPECT_TRUE(All<Coin>(s.t).empty());
    EXPECT_EQ(gm.coin, coin0 + 120);
    EXPECT_EQ(gm.gold, gold0 + 4);
    EXPECT_EQ(gm.ice, ice0);
    EXPECT_EQ(rewardflight::Pending(rewardflight::kCoin), 0);
    EXPECT_EQ(rewardflight::Pending(rewardflight::kGold), 0);
}

TEST(Coins, VisitorCoinGrowsWithTheLevel) {
    // Pairs of level and coin value, on both sides of each step: the value grows tenfold at level
    // 10 and again at level 20.
    const std::pair<int, int> cases[] = {{9, 1}, {10, 10}, {19, 10}, {20, 100}};
    Shop s;
    for (auto [level, value] : cases) {
        s.gm->userLevel = level;
        s.gm->SpawnEventCoin({0, 0, 0}, 0);
        // No frame runs inside the loop, so the coins of earlier rounds are still there and the
        // newest one is last.
        auto coins = All<Coin>(s.t);
        ASSERT_FALSE(coins.empty());
        EXPECT_EQ(coins.back()->getCoin, value) << level;
        // 11 lies outside the ten pile spots, so the coin belongs to no stand.
        EXPECT_EQ(coins.back()->coinNumber, 11);
    }
}

// A visitor's coin is a reward: it leaves every pile's total as it was and credits once.
TEST(Coins, AVisitorCoinTouchesNoPileTotal) {
    Shop s;
    GameManager& gm = *s.gm;
    // Gives each spot its own total, 0, 7, 14 up to 63, so a change to any of them shows.
    for (size_t p = 0; p < gm.getCoinTot.size(); ++p) gm.getCoinTot[p] = static_cast<int>(p) * 7;
    const std::vector<int> piles = gm.getCoinTot;
    const int64_t coin0 = gm.coin;
    gm.SpawnEventCoin({0, 0, 0}, 0);
    // Read while the coin exists; it is gone after landing.
    const int value = All<Coin>(s.t).back()->getCoin;
    EXPECT_EQ(gm.getCoinTot, piles);
    s.t.Seconds(5);
    EXPECT_EQ(gm.getCoinTot, piles);
    EXPECT_EQ(gm.coin - coin0, value);
}

// ---------------------------------------------------------------- customers

TEST(Guests, StrollTimeStaysInItsRange) {
    eng::Random rnd(3);
    for (int i = 0; i < 50; ++i) {
        float v = DrawStrollTime(rnd, 60);
        EXPECT_GE(v, 40);
        EXPECT_LE(v, 59);
    }
    // Staff may bring the upper end to 40 or below: the stroll is then exactly 40 s.
    for (float upper : {41.9f, 41.0f, 40.5f, 40.0f, 30.0f, 0.0f}) EXPECT_EQ(DrawStrollTime(rnd, upper), 40) << upper;

    Shop s;
    s.gm->totGuest = 0;
    // Below the floor of 40 on purpose: the ordinary customer is raised to 40, while the boost
    // customer takes the 30 as it is.
    s.gm->guestMovingTime = 30;
    s.gm->SpawnGuest();
    s.gm->SpawnEventGuest();
    auto guests = All<Guest>(s.t);
    ASSERT_EQ(guests.size(), 2u);
    EXPECT_EQ(guests[0]->limitCurTime, 40);
    EXPECT_EQ(guests[1]->limitCurTime, 30);  // a boost customer strolls the full time
    EXPECT_EQ(guests[1]->type, 1);
    // Two customers are in the scene but the count is 1, so a boost customer does not use up a
    // place.
    EXPECT_EQ(s.gm->curGuest, 1);
}

TEST(Guests, RowDecidesTheWayOut) {
    // The stand and the exit points passed on the way out, in order. Stand 7 lies further in and
    // passes 2 and 1 before joining the way that stand 1 starts at 0.
    const std::pair<int, std::vector<int>> cases[] = {{7, {2, 1, 0, 3, 4}}, {1, {0, 3, 4}}};
    for (const auto& [stand, route] : cases) {
        Shop s;
        GameManager& gm = *s.gm;
        OpenStands(gm, stand);
        gm.CurGoodsOf(stand) = {3, 0, 0};
        gm.totGuest = 0;
        gm.SpawnGuest();
        Guest* g = All<Guest>(s.t).at(0);
        // Overrides the goal chosen at spawning, since any of the opened stands could have been
        // picked.
        g->goalPos = stand;
        g->limitCurTime = 0;
        std::vector<int> seen;
        ASSERT_TRUE(RunUntil(s.t, [&] {
            // Has to come before g is read: once the customer has left the scene, the pointer no
            // longer refers to a live object.
            if (All<Guest>(s.t).empty()) return true;
            // Records changes only, so many frames at one exit point give one entry. A negative
            // exit means the customer is not on its way out yet.
            if (g->exit >= 0 && (seen.empty() || seen.back() != g->exit)) seen.push_back(g->exit);
            return false;
        }, 120));
        EXPECT_EQ(seen, route) << stand;
        // One or two units may be bought, as chance decides. Starting from 3, a remainder of 2
        // means one price at the spot, otherwise two.
        EXPECT_EQ(gm.getCoinTot[stand], gm.CurGoodsOf(stand)[0] == 2 ? gm.PriceGoodsOf(stand)[0]
                                                                       : 2 * gm.PriceGoodsOf(stand)[0]);
    }
}

TEST(Guests, FittingRoomDropsOneFeeAtSpotNine) {
    struct Case {
        int ran2;
        bool boughtBefore;  // the fitting room was bought before the customer came
        bool visits;
    };
    // 19 is the last ran2 that leads to a visit and 20 the first that does not. The third row
    // would qualify by its number, but the room was bought after the customer came, so it stays
    // out.
    const Case cases[] = {{19, true, true}, {20, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        Shop s;
        GameManager& gm = *s.gm;
        OpenStands(gm, 0);
        gm.curGoods = {3, 0, 0};
        gm.fitOn = c.boughtBefore;
        gm.totGuest = 0;
        gm.SpawnGuest();
        // Switched on after spawning in all rows, so what differs is whether the room was there
        // when the customer arrived.
        gm.fitOn = true;
        Guest* g = All<Guest>(s.t).at(0);
        g->ran2 = c.ran2;
        g->limitCurTime = 0;
        s.t.Frames(1);
        int feeCoins = 0;
        float hiddenFor = 0;
        ASSERT_TRUE(RunUntil(s.t, [&] {
            if (All<Guest>(s.t).empty()) return true;
            // The highest count over the whole visit, so a second fee coin would be noticed
            // whenever it fell.
            feeCoins = std::max(feeCoins, static_cast<int>(PileCoins(s.t, 9).size()));
            // The customer is made fully transparent while in the booth, so adding up those frames
            // measures the stay.
            if (g->spriteRenderer->color.a == 0) hiddenFor += s.t.dt;
            return false;
        }, 120));
        EXPECT_EQ(feeCoins, c.visits ? 1 : 0) << c.ran2;
        // Inside the booth for 1.3 s, give or take a frame.
        EXPECT_NEAR(hiddenFor, c.visits ? 1.3f : 0.0f, 2 * s.t.dt) << c.ran2;
    }
}

TEST(Guests, StrollEndingDuringAPauseHeadsForTheStandAtOnce) {
    Shop s;
    GameManager& gm = *s.gm;
    OpenStands(gm, 0);
    gm.totGuest = 0;
    gm.SpawnGuest();
    Guest* g = All<Guest>(s.t).at(0);
    s.t.Frames(10);
    g->stopOn = true;
    g->stopTime = 0;
    // Half a frame ahead, so the stroll runs out within the next frame, while the pause set above
    // is still on.
    g->limitCurTime = g->curTime + s.t.dt / 2;
    const eng::Vec3 spot = gm.goalPoints2[0];
    const float before = (g->gameObject->localPosition - spot).Length();
    s.t.Frames(1);
    EXPECT_FALSE(g->moving);
    // The wander target is dropped. Together with the shorter distance to goalPoints2[0], this
    // shows that the walk to the stand begins in the same frame.
    EXPECT_EQ(g->goPos, -1);
    EXPECT_LT((g->gameObject->localPosition - spot).Length(), before);
}

TEST(Guests, ATapShortensTheStroll) {
    Shop s;
    s.gm->totGuest = 0;
    s.gm->SpawnGuest();
    Guest* g = All<Guest>(s.t).at(0);
    // Out on the floor, strolling toward wander point 3.
    g->gameObject->localPosition = {0.5f, -3.0f, 0};
    g->goPos = 3;
    g->speed = 1.0f;
    s.t.Frames(1);
    const float before = g->curTime;
    ASSERT_TRUE(TapAt(s.t, g->body));
    // The tap adds 5 seconds to the stroll clock, and delivering it runs one frame, hence the
    // extra dt.
    EXPECT_NEAR(g->curTime, before + 5 + s.t.dt, 1e-3);
    EXPECT_NEAR(g->speed, 1.1f, 1e-5);
    EXPECT_TRUE(g->emotionHappy);
    // Not while a popup is open.
    s.gm->PopupOn = true;
    const float t1 = g->curTime;
    eng::Vec2 p = s.t.engine->camera.WorldToCanvas(g->body->position());
    s.t.Tap(p.x, p.y);
    // Just the one frame has passed, without the 5 seconds.
    EXPECT_NEAR(g->curTime, t1 + s.t.dt, 1e-3);
}

// ---------------------------------------------------------------- level and income

TEST(Level, ThresholdsAndTheLastLevel) {
    struct Case {
        int level;
        int64_t fameOver;  // fame relative to fameUnit[level]
        int expected;
    };
    const Case cases[] = {{0, -1, 0}, {0, 0, 1}, {5, 0, 6}, {28, 0, 29}, {29, 1000000000, 29}};
    for (const Case& c : cases) {
        Shop s;
        GameManager& gm = *s.gm;
        gm.userLevel = c.level;
        // The last level has no threshold of its own, so level 29 measures from fameUnit[28] and
        // goes a billion beyond it.
        gm.fame = (c.level < 29 ? gm.fameUnit[c.level] : gm.fameUnit[28]) + c.fameOver;
        // Two frames, so a level counted twice would show as well.
        s.t.Frames(2);
        EXPECT_EQ(gm.userLevel, c.expected) << c.level;
        EXPECT_EQ(IsActive(gm.LevelUpPopup), c.expected != c.level) << c.level;
    }
    // Far above two thresholds: one level, the next only after the reward was taken.
    Shop s;
    s.gm->fame = s.gm->fameUnit[2];
    // The fame is enough for further levels, but the open popup holds them back until its reward
    // is taken.
    s.t.Frames(3);
    EXPECT_EQ(s.gm->userLevel, 1);
    ASSERT_TRUE(s.t.Press("LevelRewardButton"));
    s.t.Frames(1);
    EXPECT_EQ(s.gm->userLevel, 2);
    // A level without ice hides its line and still sends a zero ice pickup.
    EXPECT_FALSE(IsActive(s.gm->LevelUpPopup->FindChild("LevelIce")));

    // A restored level past the last one, or short reward tables, index nothing out of range.
    Shop odd;
    odd.gm->userLevel = 40;
    odd.gm->fame = INT64_MAX;
    // Leaves indices 0 to 2. Reaching level 6 then asks for an entry that is not there, which must
    // pay no gold and leave the rest working.
    odd.gm->rewardGold.resize(3);
    odd.t.Frames(2);
    EXPECT_EQ(odd.gm->userLevel, 40);
    EXPECT_FALSE(IsActive(odd.gm->LevelUpPopup));
    odd.gm->userLevel = 5;
    odd.gm->fame = odd.gm->fameUnit[5];
    const int64_t gold0 = odd.gm->gold;
    odd.t.Frames(1);
    ASSERT_TRUE(odd.t.Press("LevelRewardButton"));
    odd.t.Seconds(5);
    EXPECT_EQ(odd.gm->userLevel, 6);
    EXPECT_EQ(odd.gm->gold, gold0);
}

// The badge and title change on the rank's first level, not one before or after.
TEST(Level, RankBadgeChangesOnTheRanksFirstLevel) {
    Shop s;
    GameManager& gm = *s.gm;
    // Pairs of level and rank. A rank lasts three levels, so rank is level / 3 rounded down: 26
    // gives 8 and 27 gives 9.
    const std::pair<int, size_t> cases[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {26, 8}, {27, 9}, {29, 9}};
    for (auto [level, rank] : cases) {
        gm.userLevel = level;
        // Without fame the level set here cannot rise during the frame.
        gm.fame = 0;
        s.t.Frames(1);
        EXPECT_EQ(gm.FameText->text->text, gm.strFame[rank]) << level;
        EXPECT_EQ(gm.FameImage->image->picture, gm.fameSprite[rank]) << level;
    }
}

TEST(Level, IncomeTickAddsUpThePieces) {
    struct Case {
        std::vector<std::pair<int, int>> pieces;  // furniture, level
        int perSecond;
    };
    // The last row mixes pieces: furniture 0 at level 3 gives 5 and furniture 2 at level 4 gives
    // 10, as in their own rows, so the other five add 3 to reach 18.
    const Case cases[] = {
        {{}, 0},
        {{{0, 3}}, 5},
        {{{2, 4}}, 10},
        {{{7, 2}}, 2},  // an upgrade never pays less than the level below
        {{{0, 4}, {1, 4}}, 13},
        {{{0, 3}, {2, 4}, {6, 1}, {7, 1}, {12, 1}, {3, 1}, {13, 3}}, 18},
    };
    for (const Case& c : cases) {
        Shop s;
        GameManager& gm = *s.gm;
        for (auto [f, lv] : c.pieces) gm.furnitureLevel[f] = lv;
        const int64_t coin0 = gm.coin, acm0 = gm.acmCoin;
        // Called directly and without running frames, so no other income gets into the difference.
        gm.SecondCoin();
        EXPECT_EQ(gm.scdCoin, c.perSecond);
        EXPECT_EQ(gm.coin, coin0 + c.perSecond);
        EXPECT_EQ(gm.acmCoin, acm0 + c.perSecond);
        // An income of zero must not float a "0" over the shop.
        EXPECT_EQ(FloatingAmounts(s.t, c.perSecond), c.perSecond > 0 ? 1 : 0);
    }
}
