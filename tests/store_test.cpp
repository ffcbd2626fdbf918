// Stands, goods orders and warehouse boxes: purchases, their refusals, the
// stand and box objects, and what a restart rebuilds from the save files.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "SceneQuery.h"
#include "TestGame.h"
#include "core/Messages.h"
#include "store/StoreScene.h"
#include "store/Table.h"

namespace {

// The total is 64-bit because single counts come close to INT_MAX in these tests; two boxes of
// 2,000,000,000 would already overflow an int.
int64_t Sum(const std::vector<int>& v) {
    int64_t s = 0;
    for (int x : v) s += x;
    return s;
}

// Everything a store purchase may change, to show that a refusal changes nothing.
struct StoreState {
    // The defaulted comparison covers exactly the members listed here. A new value that a purchase
    // can change goes unnoticed on a refusal until it is added both here and in Snapshot.
    int64_t coin, gold, fame, acmPur;
    int totOpenGoal, todayBuy, totGuest;
    std::vector<int> tableLevel, tablesPrice, totGoods, stock, boxPrice, box0, box1;
    bool operator==(const StoreState&) const = default;
};

// The values fill StoreState by position, so their order must follow its declaration; two swapped
// fields of the same type would still compile. The vectors are copied, so later purchases do not
// alter a snapshot.
StoreState Snapshot(GameManager& gm) {
    return {gm.coin,     gm.gold,        gm.fame,     gm.acmPur, gm.totOpenGoal, gm.todayBuy, gm.totGuest,
            gm.tableLevel, gm.tablesPrice, gm.totGoods, gm.stock, gm.boxPrice,   gm.box,      gm.box1};
}

// A shop past the tutorial, so world taps and popups behave as for a player.
GameManager& ReadyShop(TestGame& t) {
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    gm.userLevel = 29;  // the last level: no level-up popup closes the store's popups mid-test
    t.Frames(1);
    return gm;
}

// Expects a shop with no stand open: it buys stands 0 to n-1 in the order the shop demands, and
// the same click on an open stand would buy an upgrade instead. Each price is added just before it
// is spent, so the caller's coins are not used up.
void OpenStands(TestGame& t, int n) {
    GameManager& gm = t.gm();
    for (int k = 0; k < n; ++k) {
        gm.coin += gm.tablesPrice[k];
        gm.ClickTableButton(k);
        t.Frames(1);
    }
}

// The result holds only for the camera's present position, so work it out after the view has
// moved, not before.
eng::Vec2 CanvasOf(TestGame& t, Vec3 world) { return t.engine->camera.WorldToCanvas(world); }

}  // namespace

TEST(Store, FirstStartOpensStandZeroAndPaysAFirstOrder) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    // A precondition, not the behaviour under test: if the starting coins could not pay for both
    // purchases, the checks below would fail for the wrong reason.
    ASSERT_GE(gm.coin, gm.tablesPrice[0] + 10LL * gm.stockPrice[0]);
    gm.ClickTableButton(0);
    t.Frames(1);
    gm.ClickGetGoodsButtonA(0, 10);
    t.Frames(1);
    EXPECT_EQ(gm.totOpenGoal, 1);
    EXPECT_EQ(gm.box[0], 20);  // 10 starter units and the order
    EXPECT_TRUE(gm.defQuest[0]);
}

TEST(Store, StandsOpenOnlyInIndexOrder) {
    struct Step {
        int stand;
        bool opens;
        std::string notice;
    };
    // The steps share one shop and build on each other: stand 2 is refused in the second step and
    // accepted in the last, once stand 1 is open. No stand is tried again after it opens, so one
    // flag can tell both what the click does and whether the stand is open afterwards.
    const Step steps[] = {
        {0, true, "구매 성공 !"},
        {2, false, "2번 매대 오픈 필수"},  // names the stand before, counted from 1
        {8, false, "8번 매대 오픈 필수"},
        {1, true, "구매 성공 !"},
        {2, true, "구매 성공 !"},
    };
    TestGame t;
    GameManager& gm = ReadyShop(t);
    gm.coin = 1'000'000'000;
    int open = 0;
    int guests = gm.totGuest;
    for (const auto& s : steps) {
        int64_t coin = gm.coin;
        gm.ClickTableButton(s.stand);
        t.Frames(1);
        if (s.opens) ++open;
        SCOPED_TRACE(s.stand);
        EXPECT_EQ(gm.totOpenGoal, open);
        EXPECT_EQ(gm.openGoods[s.stand], s.opens);
        EXPECT_EQ(gm.tables[s.stand] != nullptr, s.opens);
        EXPECT_EQ(gm.tableLevel[s.stand], s.opens ? 1 : 0);
        // The price comes from the scene table because the shop's own tablesPrice entry has moved
        // on to the first upgrade's price once the stand is open.
        EXPECT_EQ(gm.coin, s.opens ? coin - Data().tables["scene"]["tablesPrice"][s.stand].get<int>() : coin);
        EXPECT_EQ(LastNotice(t).text, s.notice);
        if (s.opens) {
            EXPECT_EQ(gm.BoxOf(s.stand)[0], 10);
        }
    }
    EXPECT_EQ(gm.totGuest, guests + 1);  // stand 2 brings one more customer
}

TEST(Store, StandUpgradesToThreeAndNoFurther) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    OpenStands(t, 1);
    const int baseGoods = gm.totGoods[0];
    const int price1 = gm.tablesPrice1[0], price2 = gm.tablesPrice2[0];
    // Opening has already put the first upgrade's price in tablesPrice, which is the price the
    // next click charges.
    ASSERT_EQ(gm.tablesPrice[0], price1);
    const struct {
        // The price to expect after the upgrade. Reaching level 2 moves it to the second step's
        // price, and reaching level 3 leaves it there, as no further step exists.
        int level, goods, nextPrice;
        std::string picture;
    } expect[] = {{2, baseGoods + 5, price2, "stand_2"}, {3, baseGoods + 10, price2, "stand_3"}};
    for (const auto& e : expect) {
        gm.coin = gm.tablesPrice[0];  // exactly the price
        gm.ClickTableButton(0);
        t.Frames(1);
        EXPECT_EQ(gm.coin, 0);
        EXPECT_EQ(gm.tableLevel[0], e.level);
        EXPECT_EQ(gm.tables[0]->level, e.level);
        EXPECT_EQ(gm.tables[0]->gameObject->sprite->picture, e.picture);
        EXPECT_EQ(gm.totGoods[0], e.goods);
        EXPECT_EQ(gm.tablesPrice[0], e.nextPrice);
    }
    // With coins to spare, the stand's level is the only reason left for a refusal.
    gm.coin = 1'000'000;
    auto before = Snapshot(gm);
    gm.ClickTableButton(0);
    t.Frames(1);
    EXPECT_EQ(Snapshot(gm), before);
    EXPECT_EQ(LastNotice(t).text, "현재 테이블 레벨 최대");
    EXPECT_EQ(t.audio.lastClip, gm.btnSfx2);
    // The offer of a full stand shows its last title and cannot be pressed.
    gm.ClickGetMainPop2T(0);
    t.Frames(1);
    auto* pop = gm.MainPopUp2->GetBehaviour<MiniPopup>();
    EXPECT_EQ(pop->level, 2);
    EXPECT_FALSE(pop->btn->button->interactable);
}

// Each kind of purchase with exactly its price, one less, and plenty.
TEST(Store, PurchasesCompareThePriceBeforeTheySubtract) {
    // One row describes a purchase from start to finish: setup brings the shop to where it can be
    // made, price and purse say what it costs and from which currency, and buy makes it. To cover
    // another purchase, add a row.
    struct Kind {
        const char* name;
        std::function<void(TestGame&)> setup;
        std::function<int64_t(GameManager&)> price;
        std::function<int64_t&(GameManager&)> purse;
        std::function<void(TestGame&)> buy;
        // The rate differs by purchase: a stand gives a tenth of its price, an order the full
        // price and a warehouse upgrade a hundred times its gold. A stand priced at 500 would give
        // 50 fame.
        std::function<int64_t(int64_t)> fame;  // fame gained for a price paid
        const char* refusal;
    };
    // The written return type keeps this a reference. Left to deduction, the lambda would return a
    // copy, and setting the purse through it would not reach the shop.
    auto coin = [](GameManager& g) -> int64_t& { return g.coin; };
    auto gold = [](GameManager& g) -> int64_t& { return g.gold; };
    const Kind kinds[] = {
        {"open stand", [](TestGame&) {}, [](GameManager& g) -> int64_t { return g.tablesPrice[0]; }, coin,
         [](TestGame& t) { t.gm().ClickTableButton(0); }, [](int64_t p) { return p / 10; }, "잔액 부족"},
        {"upgrade stand", [](TestGame& t) { OpenStands(t, 1); }, [](GameManager& g) -> int64_t { return g.tablesPrice[0]; },
         coin, [](TestGame& t) { t.gm().ClickTableButton(0); }, [](int64_t p) { return p / 10; }, "잔액 부족"},
        {"order goods", [](TestGame& t) { OpenStands(t, 1); },
         [](GameManager& g) -> int64_t { return 10LL * g.stockPrice[0]; }, coin,
         [](TestGame& t) { t.gm().ClickGetGoodsButtonA(0, 10); }, [](int64_t p) { return p; }, "잔액 부족"},
        {"warehouse upgrade",
         [](TestGame& t) {
             OpenStands(t, 1);
             t.gm().ClickStockBoxPopupOpen(0);
             t.Frames(1);
         },
         [](GameManager& g) -> int64_t { return g.boxPrice[0]; }, gold,
         [](TestGame& t) { t.gm().BoxPopUp->GetBehaviour<BoxPopup>()->ClickStockBoxUpgrade(); },
         [](int64_t p) { return p * 100; }, "업그레이드 금액 부족"},
    };
    // The extra is added to the price to fill the purse. At a price of 500 the three purses hold
    // 500, 499 and 1,000,500.
    const struct {
        const char* name;
        int64_t extra;
    } purses[] = {{"exact", 0}, {"one short", -1}, {"plenty", 1'000'000}};
    for (const auto& k : kinds)
        for (const auto& m : purses) {
            SCOPED_TRACE(std::string(k.name) + ", " + m.name);
            // Each pairing gets its own game, so the levels, fame and notices of one purchase
            // cannot leak into the next.
            TestGame t;
            GameManager& gm = ReadyShop(t);
            k.setup(t);
            // The setup's purchases raise notices of their own; clearing them makes the last
            // notice the tested purchase's.
            ClearNotices(t);
            // Read only after the setup, because opening a stand changes what its next purchase
            // costs.
            const int64_t p = k.price(gm);
            k.purse(gm) = p + m.extra;
            auto before = Snapshot(gm);
            k.buy(t);
            // One coin short must leave everything as it was. Code that subtracted first and
            // looked afterwards would leave the purse at -1 and fail the snapshot.
            if (m.extra < 0) {
                EXPECT_EQ(Snapshot(gm), before);
                EXPECT_EQ(t.audio.lastClip, gm.btnSfx2);
                EXPECT_EQ(LastNotice(t).text, k.refusal);
                EXPECT_FALSE(LastNotice(t).success);
            } else {
                // What remains is exactly the extra: 0 after the exact purse, which also shows
                // that a purse equal to the price is enough, and 1,000,000 after the plentiful
                // one.
                EXPECT_EQ(k.purse(gm), m.extra);
                EXPECT_EQ(gm.fame, before.fame + k.fame(p));
                EXPECT_TRUE(LastNotice(t).success);
            }
        }
}

TEST(Store, OrdersStopAtWarehouseCapacityAndFollowTheRefusalOrder) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    // A closed stand with no coins and a full warehouse names the stand first.
    gm.coin = 0;
    gm.box = {30, 0, 0};
    gm.ClickGetGoodsButtonA(0, 10);
    EXPECT_EQ(LastNotice(t).text, "매대를 오픈하세요");
    // Opening leaves 10 units in the warehouse whatever was put there before, so the 30 set above
    // is gone and the first order below finds a total of 10.
    OpenStands(t, 1);
    // Coins are plentiful from here on, so each refusal below comes from the stand's level or the
    // room left, not from the price.
    gm.coin = 1'000'000;
    const struct {
        int variant, count;
        std::string notice;
        int64_t boxAfter;
    } orders[] = {
        {1, 10, "매대를 업그레이드 하세요", 10},  // level 1 offers variant 0 only
        {0, 10, "구매 성공 !", 20},
        {0, 11, "창고 부족", 20},    // one unit past the room left
        {0, 10, "구매 성공 !", 30},  // exactly full
        {0, 10, "창고 부족", 30},
        {0, 0, "", 30},  // nothing to order
        {0, -10, "", 30},
    };
    // Taken after the stand is opened, so the difference below counts the orders alone.
    int64_t acm = gm.acmPur;
    for (const auto& o : orders) {
        SCOPED_TRACE(o.notice + " " + std::to_string(o.count));
        // Without this, the orders of 0 and -10 would seem to raise the previous order's notice,
        // when they should raise none.
        ClearNotices(t);
        gm.ClickGetGoodsButtonA(o.variant, o.count);
        t.Frames(1);
        EXPECT_EQ(LastNotice(t).text, o.notice);
        EXPECT_EQ(Sum(gm.box), o.boxAfter);
    }
    // Two of the seven orders go through, at 10 units each. The refused and empty ones must not
    // count toward either total.
    EXPECT_EQ(gm.acmPur, acm + 20);
    EXPECT_EQ(gm.todayBuy, 20);
}

TEST(Store, LargeOrdersAreReckonedIn64Bits) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    OpenStands(t, 1);
    // 2,000,000,000 units at 5 coins is 10,000,000,000: past any 32-bit price.
    gm.stock[0] = INT_MAX;
    // An empty warehouse leaves room for INT_MAX units, 2,147,483,647, so the order of
    // 2,000,000,000 fits and only its price can stop it.
    gm.box = {0, 0, 0};
    const int64_t cost = 2'000'000'000LL * gm.stockPrice[0];
    // One coin short, yet far above the wrapped price: 10,000,000,000 cut to 32 bits is
    // 1,410,065,408, which this purse could pay. A refusal therefore shows that the full price was
    // compared.
    gm.coin = cost - 1;
    gm.ClickGetGoodsButtonA(0, 2'000'000'000);
    EXPECT_EQ(gm.box[0], 0);
    EXPECT_EQ(gm.coin, cost - 1);
    t.Frames(1);
    gm.coin = cost;
    int64_t fame = gm.fame;
    gm.ClickGetGoodsButtonA(0, 2'000'000'000);
    EXPECT_EQ(gm.box[0], 2'000'000'000);
    EXPECT_EQ(gm.coin, 0);
    EXPECT_EQ(gm.fame, fame + cost);
}

TEST(Store, WarehouseUpgradesGrowLinearlyAndStopBeforeTheCountWraps) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    OpenStands(t, 1);
    gm.ClickStockBoxPopupOpen(0);
    t.Frames(1);
    auto* pop = gm.BoxPopUp->GetBehaviour<BoxPopup>();
    // The starting price and capacity are read from the shop, so the test checks the steps between
    // upgrades and not particular opening values.
    const int p0 = gm.boxPrice[0], s0 = gm.stock[0];
    const int priceStep = 10, stockStep = 10;  // each upgrade: +10 units, +10 gold on the next price
    gm.gold = 1'000'000;
    // Upgrade i costs p0 + 10 * i, so the four take 4 * p0 + 60 gold in all. Price and capacity
    // are checked before each click, gold and fame straight after it.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gm.boxPrice[0], p0 + priceStep * i);
        EXPECT_EQ(gm.stock[0], s0 + stockStep * i);
        int64_t gold = gm.gold, fame = gm.fame;
        pop->ClickStockBoxUpgrade();
        EXPECT_EQ(gm.gold, gold - (p0 + priceStep * i));
        EXPECT_EQ(gm.fame, fame + 100LL * (p0 + priceStep * i));
        t.Frames(1);
    }
    EXPECT_TRUE(gm.defQuest[5]);
    // The labels read the new capacity with separators.
    gm.stock[0] = 1234;
    t.Frames(1);
    EXPECT_EQ(pop->sizeText->text->text, "(현재 용량 : 1,234)");
    EXPECT_EQ(gm.stockBoxText[0]->text->text, FormatN0(Sum(gm.box)) + "/1,234");
    // At the top of the count the upgrade is refused, not wrapped.
    gm.stock[0] = INT_MAX - 5;
    // Five units are left below INT_MAX and an upgrade adds ten, so the new capacity would not fit
    // an int.
    auto before = Snapshot(gm);
    pop->ClickStockBoxUpgrade();
    EXPECT_EQ(Snapshot(gm), before);
    EXPECT_EQ(t.audio.lastClip, gm.btnSfx2);
}

TEST(Store, BoxPopupOpensOnlyWithoutAnotherPopup) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    OpenStands(t, 1);
    t.Press("LeftBuuton");
    // The tap point below is worked out through the camera, so the view gets twenty frames to move
    // before it is taken.
    t.Frames(20);
    ASSERT_EQ(gm.cameraPos, -1);
    EXPECT_TRUE(gm.stockCanvas[0]->activeSelf());
    EXPECT_FALSE(gm.stockCanvas[1]->activeSelf());
    EXPECT_TRUE(gm.boxPrefab[0]->activeSelf());
    EXPECT_FALSE(gm.boxPrefab[1]->activeSelf());
    eng::Vec2 at = CanvasOf(t, gm.boxPrefab[0]->position());
    gm.PopupOn = true;  // the lock is held, whichever popup holds it
    t.Tap(at.x, at.y);
    EXPECT_FALSE(gm.BoxPopUp->activeSelf());
    gm.PopupOn = false;
    // The same point is tapped as before and only the lock has changed, so the lock alone explains
    // why the first tap did nothing.
    t.Tap(at.x, at.y);
    EXPECT_TRUE(gm.BoxPopUp->activeSelf());
    EXPECT_TRUE(gm.PopupOn);
    ASSERT_TRUE(t.Press("BoxPopUpClose"));
    EXPECT_FALSE(gm.BoxPopUp->activeSelf());
    EXPECT_FALSE(gm.PopupOn);
}

TEST(Store, StandTapRestocksOnlyWhenNoPopupBlocksTheWorld) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    OpenStands(t, 1);
    eng::Vec2 at = CanvasOf(t, gm.goalPoints[0]);
    gm.PopupOn = true;  // a popup holding the lock, whatever shows it
    t.Tap(at.x, at.y);
    // The stand has only just been opened and its starter units lie in the warehouse, so a total
    // of 0 means the blocked tap moved nothing.
    EXPECT_EQ(Sum(gm.curGoods), 0);
    gm.PopupOn = false;
    t.Tap(at.x, at.y);
    EXPECT_GT(Sum(gm.curGoods), 0);
    t.Frames(1);
    // The stand shows what lies on it.
    EXPECT_TRUE(gm.tables[0]->goodsSlots[0]->activeSelf());
    EXPECT_EQ(gm.tables[0]->goodsSlots[0]->sprite->picture, "goods_A0");
    // The stand's Btn object goes once goods lie on it. The frame run above is needed first, as
    // the stand's look follows the counts on a frame.
    EXPECT_FALSE(gm.tables[0]->Btn->activeSelf());
}

TEST(Store, DoubleTapsInOneFrameBuyAndOpenOnce) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    OpenStands(t, 1);
    gm.coin = 1'000'000;
    gm.ClickGoodsMenu();
    ASSERT_TRUE(t.Press("GoodsMenu0"));
    ASSERT_TRUE(gm.MainPopUp1->activeSelf());
    Object* buy = t.engine->FindButton("GoodsBuy0");
    ASSERT_NE(buy, nullptr);
    int before = gm.box[0];
    // No frame runs between these two presses, so they stand for a double tap. Only one order of
    // 10 may reach the box.
    t.engine->PressButton(buy);
    t.engine->PressButton(buy);
    t.Frames(1);
    EXPECT_EQ(gm.box[0], before + 10);
    t.Press("GoodsBuy0");
    EXPECT_EQ(gm.box[0], before + 20);  // the next frame's tap counts again
    // The goods menu stays while its order dialog is shown.
    t.Press("PopupGoodsClose");
    EXPECT_TRUE(gm.PopupGoods->activeSelf());
    // The order matters: the dialog has to close first, because the menu beneath refuses to close
    // while it is shown.
    ASSERT_TRUE(t.Press("GoodsOrderClose"));
    ASSERT_TRUE(t.Press("PopupGoodsClose"));
    EXPECT_FALSE(gm.PopupGoods->activeSelf());

    // Two offers tapped in one frame open one popup, for the first.
    gm.ClickTableMenu();
    t.Frames(1);
    t.engine->PressButton(t.engine->FindButton("TableOffer1"));
    t.engine->PressButton(t.engine->FindButton("TableOffer2"));
    t.Frames(1);
    EXPECT_TRUE(gm.MainPopUp2->activeSelf());
    EXPECT_EQ(gm.MainPopUp2->GetBehaviour<MiniPopup>()->num, 1);
    Object* open = t.engine->FindButton("MiniPopupBuy");
    t.engine->PressButton(open);
    t.engine->PressButton(open);
    t.Frames(1);
    // Stand 0 was opened at the start, so a total of 2 means that the popup's double press opened
    // stand 1 and nothing beyond it.
    EXPECT_EQ(gm.totOpenGoal, 2);
}

TEST(Store, OrderDialogOpensOnlyForOpenStands) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    gm.ClickGetMainPop1A(0);
    EXPECT_FALSE(gm.MainPopUp1->activeSelf());
    EXPECT_EQ(LastNotice(t).text, "매대를 오픈하세요");
    OpenStands(t, 1);
    gm.ClickGetMainPop1A(0);
    t.Frames(1);
    auto* pop = gm.MainPopUp1->GetBehaviour<MiniPopup4>();
    EXPECT_EQ(pop->type, "A");
    // The two labels differ: PriceText gives the cost of an order of 10, PurText the price of one
    // unit.
    EXPECT_EQ(pop->PriceText[2]->text->text, FormatN0(10LL * gm.stockPrice[2]));
    EXPECT_EQ(pop->PurText[2]->text->text, std::to_string(gm.stockPrice[2]));
    // A level 1 stand offers variant 0 only, so the lock is off the first variant and on the
    // second.
    EXPECT_FALSE(pop->lockImage[0]->activeSelf());
    EXPECT_TRUE(pop->lockImage[1]->activeSelf());
    gm.stockPrice[0] = 150;  // a price of one order past a thousand shows separators
    t.Frames(1);
    EXPECT_EQ(pop->PriceText[0]->text->text, "1,500");
    gm.ClickGetMainPop1A(1);  // already shown: stays on kind A
    EXPECT_EQ(pop->type, "A");
}

// After each kind of purchase a restart builds the same shop from the save files.
TEST(Store, RestartRebuildsStandsLabelsAndBoxes) {
    const struct {
        const char* name;
        std::function<void(TestGame&)> buy;
    } purchases[] = {
        {"open", [](TestGame& t) { OpenStands(t, 3); }},
        {"upgrade",
         [](TestGame& t) {
             OpenStands(t, 2);
             // Opening has set this price to the first upgrade's, so the coins cover exactly one
             // step.
             t.gm().coin = t.gm().tablesPrice[1];
             t.gm().ClickTableButton(1);
         }},
        {"order",
         [](TestGame& t) {
             OpenStands(t, 1);
             t.gm().ClickGetGoodsButtonA(0, 10);
         }},
        {"restock",
         [](TestGame& t) {
             OpenStands(t, 2);
             t.gm().ClickGetButton2(1);
         }},
        {"warehouse",
         [](TestGame& t) {
             OpenStands(t, 1);
             t.gm().ClickStockBoxPopupOpen(0);
             t.Frames(1);
             t.gm().BoxPopUp->GetBehaviour<BoxPopup>()->ClickStockBoxUpgrade();
         }},
    };
    // Holds both the saved numbers and what the player sees, so a restart that loads the right
    // counts but draws the wrong picture or label still fails.
    struct Look {
        int totOpenGoal;
        std::vector<int> tableLevel, totGoods, stock, boxPrice, box0, cur1;
        std::vector<std::string> pictures, labels, boxLabels;
        std::vector<bool> boxesShown, marksShown;
        bool operator==(const Look&) const = default;
    };
    auto look = [](GameManager& gm) {
        // Filled by position: the five empty lists at the end are pictures, labels, boxLabels,
        // boxesShown and marksShown, which the loop below fills. A member added to Look needs its
        // place here too.
        Look l{gm.totOpenGoal, gm.tableLevel, gm.totGoods, gm.stock, gm.boxPrice, gm.box, gm.curGoods1, {}, {}, {}, {}, {}};
        for (int k = 0; k < 9; ++k) {
            // A closed stand has no Table object, so the pointer must be tested before use. Such a
            // stand is recorded with an empty picture and no mark.
            Table* tb = gm.tables[k];
            l.pictures.push_back(tb ? tb->gameObject->sprite->picture : "");
            l.marksShown.push_back(tb && tb->Btn->activeSelf());
            l.labels.push_back(gm.curGoodsText[k]->text->text);
            l.boxLabels.push_back(gm.stockBoxText[k]->text->text);
            l.boxesShown.push_back(gm.boxPrefab[k]->activeSelf());
        }
        return l;
    };
    for (const auto& p : purchases) {
        SCOPED_TRACE(p.name);
        TestGame t;
        GameManager& gm = ReadyShop(t);
        gm.coin = 1'000'000;
        gm.gold = 1'000;
        p.buy(t);
        // Saves are written as frames run, so the purchase must be followed by a frame before the
        // restart or it would not be in the files.
        t.Frames(2);
        Look before = look(gm);
        GameManager& again = t.Restart();
        t.Frames(1);
        EXPECT_EQ(look(again), before);
    }
}

TEST(Store, DamagedSavedValuesAreBroughtBackIntoRange) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    OpenStands(t, 2);
    t.Frames(1);
    // A tampered save: stand levels beyond the pictures, more stands than exist,
    // a negative price and warehouse count, short arrays.
    gm.tableLevel = {7, -2, 5, 0, 0, 0, 0, 0, 0};
    // More than the nine stands that exist. Capped at nine, it opens every stand, which is why the
    // levels saved as 0 must also come back as at least 1.
    gm.totOpenGoal = 12;
    gm.tablesPrice[0] = -500;
    gm.box = {-40, 5};
    gm.stock.resize(4);
    // This frame writes the damaged values to the save files, from which the restart reads them.
    t.Frames(1);
    GameManager& again = t.Restart();
    t.Frames(2);
    EXPECT_EQ(again.totOpenGoal, 9);
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        // Levels are pulled to the nearer end of 1 to 3: the saved 7 and 5 become 3, while -2 and
        // the zeros become 1. The stand object and its picture must agree with the corrected
        // level.
        EXPECT_GE(again.tableLevel[k], 1);
        EXPECT_LE(again.tableLevel[k], 3);
        ASSERT_NE(again.tables[k], nullptr);
        EXPECT_EQ(again.tables[k]->level, again.tableLevel[k]);
        EXPECT_EQ(again.tables[k]->gameObject->sprite->picture, "stand_" + std::to_string(again.tableLevel[k]));
        EXPECT_TRUE(again.boxPrefab[k]->activeSelf());
    }
    EXPECT_EQ(again.tablesPrice[0], again.tablesPrice2[0]);  // level 3: the price of the last step
    // The negative count becomes 0, the valid 5 is kept and the missing third entry is filled with
    // 0.
    EXPECT_EQ(again.box, (std::vector<int>{0, 5, 0}));
    EXPECT_EQ(again.stock.size(), 9u);
    EXPECT_NE(again.curGoodsText[0]->text->text.find("<color=#" + again.TextColor[3] + ">"), std::string::npos);
}

TEST(Store, AMissingStandObjectIsRebuiltNotRead) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    OpenStands(t, 2);
    // The object goes; the controller forgets it and upgrades from the saved level.
    t.engine->scene()->Destroy(gm.tables[1]->gameObject);
    // Runs a frame after Destroy, so that the object is gone before the pointer to it is cleared.
    t.engine->RunFrame(0);
    gm.tables[1] = nullptr;
    gm.coin = gm.tablesPrice[1];
    gm.ClickTableButton(1);
    // The level rises from the saved 1 to 2 although no object was there to upgrade, and the stand
    // built in its place must start at 2.
    EXPECT_EQ(gm.tableLevel[1], 2);
    ASSERT_NE(gm.tables[1], nullptr);
    EXPECT_EQ(gm.tables[1]->level, 2);
    // A stand removed between frames is built again on the next one.
    t.engine->scene()->Destroy(gm.tables[0]->gameObject);
    t.Frames(1);
    // The frame in which the stand goes ends with a null pointer, and the next one builds it
    // again. Code that uses tables[k] must therefore allow for null even when the stand is open.
    EXPECT_EQ(gm.tables[0], nullptr);
    t.Frames(1);
    ASSERT_NE(gm.tables[0], nullptr);
    EXPECT_EQ(gm.tables[0]->level, gm.tableLevel[0]);
}

TEST(Store, FameGrowsOnlyBySpending) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    // Both purses are emptied, so neither a coin purchase nor a gold one can go through.
    gm.coin = 0;
    gm.gold = 0;
    int64_t fame = gm.fame;
    // Refused purchases of every kind.
    gm.ClickTableButton(0);
    gm.ClickGetGoodsButtonA(0, 10);
    gm.ClickStockBoxPopupOpen(0);
    t.Frames(1);
    gm.BoxPopUp->GetBehaviour<BoxPopup>()->ClickStockBoxUpgrade();
    EXPECT_EQ(gm.fame, fame);
    // Restocking and selling move goods, not fame.
    OpenStands(t, 1);
    // Read again because opening the stand was itself a purchase and raised the fame.
    fame = gm.fame;
    gm.ClickGetButton2(0);
    t.Frames(5);
    EXPECT_EQ(gm.fame, fame);
}

TEST(Store, StandsMenuPagesShowOneAtATime) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    Object* pages[4] = {gm.PopupTables0, gm.PopupTables1, gm.PopupTables2, gm.PopupTables3};
    // Lit by hand, so finding it dark at the end shows that changing pages puts it out.
    gm.Dot[4]->SetActive(true);
    for (int p : {2, 3, 9, 0}) {
        gm.setPopupTables(p);
        // The unknown page 9 comes right after page 3 in the list, so page 3 must still be
        // showing. Reordering the list would make this expectation wrong.
        int shown = p == 9 ? 3 : p;  // an unknown page changes nothing
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pages[i]->activeSelf(), i == shown) << p << " " << i;
    }
    EXPECT_FALSE(gm.Dot[4]->activeSelf());
}

TEST(Store, StandOverviewTogglesWithTheLock) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    gm.TableCheckPopupOpen();
    EXPECT_TRUE(gm.TableCheckPopup->activeSelf());
    EXPECT_TRUE(gm.PopupOn);
    // The second call finds its own popup open and closes it, releasing the lock. Further down,
    // the goods menu holds the lock instead, and the same call must leave the overview shut.
    gm.TableCheckPopupOpen();
    EXPECT_FALSE(gm.TableCheckPopup->activeSelf());
    EXPECT_FALSE(gm.PopupOn);
    gm.ClickGoodsMenu();
    gm.TableCheckPopupOpen();  // another popup holds the screen
    EXPECT_FALSE(gm.TableCheckPopup->activeSelf());
}

TEST(Store, PurchasePopupInGoodsModeOrdersItsCounts) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    OpenStands(t, 2);
    gm.coin = 1'000'000;
    // The presses below order 10 + 50 + 100 + 50 = 210 units, so a capacity of 1000 keeps the
    // warehouse limit out of the test.
    gm.stock[1] = 1000;
    gm.box1 = {0, 0, 0};
    SetActive(gm.MainPopUp2, true);
    auto* pop = gm.MainPopUp2->GetBehaviour<MiniPopup>();
    // The letter picks the goods and with them the stand: "B" orders into box1, the warehouse of
    // stand 1, which is why two stands are opened first.
    pop->type = "B";
    pop->num = 0;
    t.Frames(1);
    EXPECT_EQ(pop->btnText->text->text, "50개");
    EXPECT_TRUE(pop->btn->button->interactable);
    const struct {
        void (MiniPopup::*press)();
        int units;
    } buttons[] = {{&MiniPopup::getButton10, 10}, {&MiniPopup::getButton50, 50}, {&MiniPopup::getButton100, 100},
                   {&MiniPopup::getButtonTable, 50}};
    int64_t expect = 0;
    for (const auto& b : buttons) {
        (pop->*b.press)();
        // The expected total is carried from one press to the next, so a button that orders the
        // wrong count fails at its own step.
        expect += b.units;
        EXPECT_EQ(Sum(gm.box1), expect);
    }
    // A goods letter past "I" is no mode: nothing is ordered.
    pop->type = "Z";
    pop->getButton50();
    EXPECT_EQ(Sum(gm.box1), expect);
}

TEST(Store, GoodsMenuPictureFollowsTheStandLevel) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    Object* pic = t.engine->scene()->Find("GoodsMenuImage0");
    ASSERT_NE(pic, nullptr);
    gm.ClickGoodsMenu();
    // Levels 0 and 1 both show goods_A0, level 2 shows goods_A1 and level 3 goods_A2. The lower
    // bound of 0 keeps a closed stand from asking for a picture numbered -1.
    for (int level : {0, 1, 2, 3}) {
        gm.tableLevel[0] = level;
        t.Frames(1);
        EXPECT_EQ(pic->image->picture, "goods_A" + std::to_string(std::max(0, level - 1))) << level;
    }
}
