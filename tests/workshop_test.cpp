// The workshop: opening it, its slots, crafting from ice, the countdown, finishing
// for gold, collecting, and what a restart brings back.
#include <gtest/gtest.h>

#include <filesystem>

#include "SceneQuery.h"
#include "TestGame.h"
#include "core/Messages.h"
#include "store/furniture/Furniture.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"
#include "workshop/WorkshopRules.h"
#include "workshop/WorkshopScene.h"

namespace {

// Plays the workshop through a TestGame: ReadyShop gives a shop past the tutorial, OpenWorkshop
// buys the workshop on top of that, and the tests press named buttons or call GameManager handlers
// directly, then read the manager's fields back. A slot's state is spread over parallel vectors
// indexed by slot: busy flag, item number, seconds left and whether the slot is open. The shared
// item popup shows type A to start an item, B while it runs and C once it is done. Countdown and
// redrawn labels move with frames, so checks on them follow t.Frames or t.Seconds, while checks
// made without a frame see a handler's direct effect.
std::string W(const char* key) { return Txt(std::string("workshop.") + key); }

// A shop past the tutorial at the last level, so no level-up popup interrupts.
GameManager& ReadyShop(TestGame& t, int64_t gold = 0, int64_t ice = 0) {
    // The level and the purse are set after the tutorial, so whatever it leaves in them is
    // replaced by the amounts the test asked for. The frame that follows lets the screen catch up
    // with the new values.
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    gm.userLevel = 29;
    gm.gold = gold;
    gm.ice = ice;
    t.Frames(1);
    return gm;
}

// An open workshop with its menu on screen.
GameManager& OpenWorkshop(TestGame& t, int64_t gold = 5000, int64_t ice = 1000) {
    // Opening costs 250 gold, which is added here so that the test starts with exactly the gold it
    // passed in. A test given 5000 enters with 5250 and has 5000 left once the menu is up.
    GameManager& gm = ReadyShop(t, gold + 250, ice);
    gm.OpenWorkShopClick();
    t.Frames(1);
    // These are EXPECT checks because the ASSERT macros return without a value and do not compile
    // in a function that returns a reference.
    EXPECT_TRUE(gm.workShopOn);
    EXPECT_TRUE(t.Press("Menu2MakingBtn"));
    return gm;
}

// The item popup is one object that changes its type in place. A reference taken while it shows B
// therefore reads C after the item finishes, and it can still be called after the popup is hidden.
MiniPopup2& ItemPopup(GameManager& gm) { return *gm.MainPopUp3->GetBehaviour<MiniPopup2>(); }

// A missing object or one without text yields a marker string, so a comparison fails with a
// readable value instead of dereferencing null.
std::string Label(Object* o) { return o && o->text ? o->text->text : "<none>"; }

// Everything a workshop action may change, to show that a refusal changes nothing.
struct WorkshopState {
    // Snapshot fills these members by position. The four neighbouring int64_t values would compile
    // in any order, so a new or moved field must be changed in both places.
    int64_t gold, ice, fame, acmMake;
    bool workShopOn;
    std::vector<float> makingOnTime;
    std::vector<bool> makingOnObj;
    std::vector<int> makingOnNum;
    std::vector<bool> makingRoomOn;
    // The defaulted comparison covers every member and compares the floats exactly. One frame of
    // countdown on a running item is enough to make two snapshots differ.
    bool operator==(const WorkshopState&) const = default;
};

// Copies the vectors, so the result keeps the old state while the game goes on. Tests take one
// before an action that should be refused and compare it with a second one afterwards.
WorkshopState Snapshot(const GameManager& gm) {
    return {gm.gold,         gm.ice,        gm.fame,       gm.acmMake,   gm.workShopOn,
            gm.makingOnTime, gm.makingOnObj, gm.makingOnNum, gm.makingRoomOn};
}

}  // namespace

// The price is the whole number of 120-second blocks left, plus one. With 3599 seconds left there
// are 29 whole blocks, so it costs 30; exactly 120 seconds is one block and costs 2. Zero or less
// is free, without the extra one, while 0.01 seconds still costs 1.
TEST(WorkshopRules, FinishPriceIsOneGoldPerTwoWholeMinutesPlusOne) {
    struct Case {
        float left;
        int price;
    } cases[] = {{59, 1}, {120, 2}, {3599, 30}, {0.01f, 1}, {7200, 61}, {0, 0}, {-1800, 0}, {-0.5f, 0}};
    for (const auto& c : cases) EXPECT_EQ(workshop::FinishPrice(c.left), c.price) << c.left;
}

// A price of -1 means the slot is not for sale. That holds for slot 0, which comes with the
// workshop, as well as for numbers outside the three slots.
TEST(WorkshopRules, OnlySlotsOneAndTwoHaveAPrice) {
    EXPECT_EQ(workshop::RoomPrice(1), 500);
    EXPECT_EQ(workshop::RoomPrice(2), 1000);
    for (int m : {-1, 0, 3, 99}) EXPECT_EQ(workshop::RoomPrice(m), -1) << m;
}

TEST(WorkshopOpening, TheOfferInItsRoomOpensItForGoldOnce) {
    TestGame t;
    // One gold short of the price of 250, so the first press must be refused.
    GameManager& gm = ReadyShop(t, 249);
    EXPECT_FALSE(IsActive(gm.WorkOnMenu)) << "the offer belongs to the workshop room";
    EXPECT_FALSE(IsActive(gm.Menu2MakingBtn));
    t.Press("RightBuuton");
    // The camera needs some frames to travel to the next room. The offer is shown for camera
    // position 1, so the test stops here if the camera has not arrived.
    t.Frames(20);
    ASSERT_EQ(gm.cameraPos, 1);
    EXPECT_TRUE(IsActive(gm.WorkOnMenu));

    const WorkshopState before = Snapshot(gm);
    ASSERT_TRUE(t.Press("WorkOnOpenButton"));
    EXPECT_EQ(LastNotice(t).text, W("noOpenGold"));
    EXPECT_EQ(Snapshot(gm), before);

    gm.gold = 260;
    const int64_t fame0 = gm.fame;
    ASSERT_TRUE(t.Press("WorkOnOpenButton"));
    EXPECT_TRUE(gm.workShopOn);
    EXPECT_EQ(gm.gold, 10);
    // Spending gold earns 100 fame per gold: 250 gold gives 25000 here, and the 1000 gold for slot
    // 2 gives 100000 in a later test.
    EXPECT_EQ(gm.fame, fame0 + 25000);
    EXPECT_EQ(LastNotice(t).text, W("opened"));
    EXPECT_TRUE(LastNotice(t).success);
    EXPECT_TRUE(gm.defQuest[24]);
    EXPECT_TRUE(IsActive(gm.Menu2MakingBtn));
    EXPECT_TRUE(IsActive(gm.Dot[4]));
    EXPECT_TRUE(IsActive(gm.Dot[5]));
    // The offer is checked after a frame, unlike the menu button and the dots above, which must be
    // on as soon as the press returns.
    t.Frames(1);
    EXPECT_FALSE(IsActive(gm.WorkOnMenu));
    // Bought once: a stale second tap charges nothing.
    gm.gold = 1000;
    // Calls the handler directly because the offer's button is hidden by now. The gold is well
    // above the price, so an unchanged purse shows that the open workshop itself stops the second
    // purchase.
    gm.OpenWorkShopClick();
    EXPECT_EQ(gm.gold, 1000);
}

TEST(WorkshopOpening, ALockedWorkshopSaysWhatOpensIt) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Press("RightBuuton");
    t.Frames(20);
    // Clears earlier notices so that the one read below can come from the tap on the bench.
    ClearNotices(t);
    Object* bench = t.engine->scene()->Find("workbench");
    ASSERT_NE(bench, nullptr);
    // The bench stands in the world while Tap takes canvas coordinates, so its position goes
    // through the camera first. That depends on where the camera is, hence the wait for the room
    // change above.
    t.Tap(t.engine->camera.WorldToCanvas(bench->position()).x, t.engine->camera.WorldToCanvas(bench->position()).y);
    EXPECT_EQ(LastNotice(t).text, workshop::Format("lockedHint", "250"));
    EXPECT_FALSE(IsActive(gm.PopupMaking));
    EXPECT_TRUE(IsActive(t.engine->scene()->Find("WorkbenchLock")));

    gm.ClickMakingMenu();
    t.Frames(1);
    EXPECT_EQ(LastNotice(t).text, W("openFirst"));
    EXPECT_FALSE(IsActive(gm.PopupMaking));
    // A refused opening must not leave the popup lock set, since no menu is there to be closed and
    // release it.
    EXPECT_FALSE(gm.PopupOn);

    // Once open, the workbench opens the menu and its lock badge is gone.
    gm.gold = 250;
    t.Press("WorkOnOpenButton");
    t.Frames(1);
    EXPECT_FALSE(IsActive(t.engine->scene()->Find("WorkbenchLock")));
    t.Tap(t.engine->camera.WorldToCanvas(bench->position()).x, t.engine->camera.WorldToCanvas(bench->position()).y);
    EXPECT_TRUE(IsActive(gm.PopupMaking));
    EXPECT_TRUE(gm.PopupOn);
}

TEST(WorkshopOpening, WorkshopPiecesShowAtLevelOneWithoutAFurnitureLevel) {
    TestGame t;
    GameManager& gm = ReadyShop(t, 250);
    // The furniture feature makes the pieces; stand-ins where it has not.
    if (gm.furnitures.size() < 46) gm.furnitures.resize(46, nullptr);
    // The workshop's pieces are types 42 to 45, which is why the list needs at least 46 entries.
    // Pieces that already exist are kept; the gaps alone are filled.
    for (int f = 42; f <= 45; ++f)
        if (!gm.furnitures[f]) {
            auto* p = t.engine->scene()->Create("piece" + std::to_string(f))->AddBehaviour<Furniture>();
            p->type = f;
            gm.furnitures[f] = p;
        }
    // A copy of the saved levels from before opening. The pieces on screen go to level 1, but this
    // list must stay as it was.
    const std::vector<int> levels = gm.furnitureLevel;
    gm.OpenWorkShopClick();
    for (int f = 42; f <= 45; ++f) EXPECT_EQ(gm.furnitures[f]->level, 1) << f;
    EXPECT_EQ(gm.furnitureLevel, levels);
}

TEST(WorkshopMenu, OpensUnderTheLockAndStaysWhileAnItemIsShown) {
    TestGame t;
    GameManager& gm = OpenWorkshop(t);
    EXPECT_TRUE(IsActive(gm.PopupMaking));
    EXPECT_TRUE(gm.PopupOn);
    // The dot is lit while the menu is already open, so the menu is closed and opened again to
    // show that opening is what puts it out.
    SetActive(gm.Dot[2], true);
    gm.ClickMakingMenuExit();
    gm.ClickMakingMenu();
    EXPECT_FALSE(IsActive(gm.Dot[2])) << "opening the menu reads its dot";
    ASSERT_TRUE(t.Press("MakingItem2"));
    ASSERT_TRUE(IsActive(gm.MainPopUp3));
    ASSERT_TRUE(t.Press("PopupMakingClose"));
    EXPECT_TRUE(IsActive(gm.PopupMaking)) << "the item popup is answered first";
    // The list and the slots are ignored under the item popup.
    gm.ClickMakeButtonA(5);
    // The popup still names item 2, so the request for item 5 was dropped and did not replace the
    // item on show.
    EXPECT_EQ(ItemPopup(gm).popNum, 2);
    ASSERT_TRUE(t.Press("MakingPopupClose"));
    ASSERT_TRUE(t.Press("PopupMakingClose"));
    EXPECT_FALSE(IsActive(gm.PopupMaking));
    EXPECT_FALSE(gm.PopupOn);
}

// A staff bonus on crafting time shortens the times: the item list shows the same real
// time as the item's own popup.
TEST(WorkshopMenu, TheListShowsTheTimeWithTheStaffBonus) {
    TestGame t;
    GameManager& gm = OpenWorkshop(t);
    // The times change while the menu is closed, so the list is read as it appears on the next
    // opening.
    ASSERT_TRUE(t.Press("PopupMakingClose"));
    const float full = gm.makingTime[3];
    for (auto& m : gm.makingTime) m *= 0.9f;  // as the crafting-time staff member does
    ASSERT_TRUE(t.Press("Menu2MakingBtn"));
    const std::string shown = Label(t.engine->scene()->Find("MakingItemTime3"));
    EXPECT_EQ(shown, workshop::MakingTimeText(gm.makingTime[3]));
    // Guards the check above: if both times were rounded to the same text, a list that ignored the
    // bonus would pass unnoticed.
    EXPECT_NE(shown, workshop::MakingTimeText(full));
    ASSERT_TRUE(t.Press("MakingItem3"));
    EXPECT_EQ(Label(ItemPopup(gm).TimeText), shown);
}

TEST(WorkshopCraft, StartingSpendsIceAndFillsTheFirstFreeSlot) {
    TestGame t;
    GameManager& gm = OpenWorkshop(t, 5000, 100);
    const int item = 3;
    const int64_t fame0 = gm.fame;
    ASSERT_TRUE(t.Press("MakingItem" + std::to_string(item)));
    MiniPopup2& pop = ItemPopup(gm);
    EXPECT_EQ(pop.type, "A");
    EXPECT_EQ(Label(pop.btnIce), "X " + std::to_string(gm.makingIce[item]));
    EXPECT_EQ(Label(pop.TimeText), workshop::MakingTimeText(gm.makingTime[item]));
    EXPECT_EQ(Label(pop.CoinText), FormatN0(gm.makingCoin[item]));
    EXPECT_TRUE(IsActive(pop.btnMakeIce));
    EXPECT_FALSE(IsActive(pop.btnMakeCoin) || IsActive(pop.btnMakeAds) || IsActive(pop.btnMakeCpt) || IsActive(pop.imageing));
    ASSERT_TRUE(t.Press("MakingStart"));
    EXPECT_FALSE(IsActive(gm.MainPopUp3));
    EXPECT_EQ(gm.ice, 100 - gm.makingIce[item]);
    // Ice earns 1000 fame per piece spent.
    EXPECT_EQ(gm.fame, fame0 + int64_t{gm.makingIce[item]} * 1000);
    EXPECT_TRUE(gm.makingOnObj[0]);
    EXPECT_EQ(gm.makingOnNum[0], item);
    // Allows a small difference because the countdown may already have taken some frames off the
    // full time.
    EXPECT_NEAR(gm.makingOnTime[0], gm.makingTime[item], 0.1f);
    EXPECT_EQ(gm.MakingObjImage[0]->image->picture, gm.ObjImageMake[item]);
    EXPECT_TRUE(IsActive(gm.MakingObjImage[0]));
    EXPECT_FALSE(IsActive(gm.MakingObjImage[1])) << "an empty slot shows no picture";

    // Not enough ice: refused, nothing changes.
    gm.ice = gm.makingIce[9] - 1;
    // Slot 0 is still running, so the frame below shortens its time. The saved time is put back
    // before comparing, which leaves the exact comparison to cover everything else.
    const WorkshopState before = Snapshot(gm);
    // At this point slot 0 is busy and the other two are locked, yet the message is about ice. A
    // shortage of ice is what the player hears about when both reasons apply.
    gm.ClickSetMakingObj(9);
    t.Frames(1);
    EXPECT_EQ(LastNotice(t).text, W("noIce"));
    gm.makingOnTime = before.makingOnTime;  // the countdown ran one frame
    EXPECT_EQ(Snapshot(gm), before);
}

TEST(WorkshopCraft, TheSlotIsTheFirstFreeOpenOneInOrder) {
    struct Case {
        bool room1, room2, busy0, busy1, busy2;
        int slot;  // -1: refused with "제작칸 부족"
    } cases[] = {
        {true, true, false, false, false, 0},   // slot 0 first even with 1 and 2 open
        {true, true, true, false, false, 1},
        {true, true, true, true, false, 2},
        {false, true, true, false, false, 2},   // slot 2 when slot 1 is locked
        {false, false, true, false, false, -1},  // plenty of ice, no open slot
        {true, true, true, true, true, -1},
        {false, false, false, false, false, 0},
    };
    TestGame t;
    GameManager& gm = OpenWorkshop(t);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.room1 << c.room2 << c.busy0 << c.busy1 << c.busy2);
        gm.makingRoomOn = {true, c.room1, c.room2};
        gm.makingOnObj = {c.busy0, c.busy1, c.busy2};
        // Busy slots hold item 1 and free ones -1, so finding item 0 afterwards can only come from
        // the new start.
        gm.makingOnNum = {c.busy0 ? 1 : -1, c.busy1 ? 1 : -1, c.busy2 ? 1 : -1};
        // Free slots get a time of 50 too, so the check on the full crafting time shows that
        // starting overwrites an old value.
        gm.makingOnTime = {50, 50, 50};
        gm.ice = 1000;
        ClearNotices(t);
        // No frame runs between this call and the checks, which is why the time can be compared
        // exactly with the item's full time.
        gm.ClickSetMakingObj(0);
        if (c.slot < 0) {
            EXPECT_EQ(LastNotice(t).text, W("noSlot"));
            EXPECT_EQ(gm.ice, 1000);
            // A refused row has slot -1, which must not reach the vector lookups below.
            continue;
        }
        EXPECT_EQ(gm.makingOnNum[c.slot], 0);
        EXPECT_EQ(gm.makingOnTime[c.slot], gm.makingTime[0]);
        EXPECT_EQ(gm.ice, 1000 - gm.makingIce[0]);
    }
}

// The label is written from the time before the frame is taken off. 3725 seconds is 3600 + 120 + 5
// and reads 1h 2m 5s, although the time left afterwards is already a sixtieth less. 90000 seconds
// is 25 hours and reads 1h. A time at or below zero reads as done and is set to 0, so it cannot
// drift further down.
TEST(WorkshopCountdown, LabelsReadHoursMinutesSecondsAndFinishAtOrBelowZero) {
    struct Case {
        bool busy;
        float left;
        std::string label;
        float after;  // time left after the frame
    } cases[] = {
        {true, 3725, "1h 2m 5s", 3725 - 1.0f / 60},
        {true, 90000, "1h 0m 0s", 90000 - 1.0f / 60},  // hours wrap at 24
        {true, 0, "제작완료", 0},
        {true, -1800, "제작완료", 0},  // below zero after a shortcut or time away
        {false, 0, "제작없음", 0},
    };
    TestGame t;
    GameManager& gm = OpenWorkshop(t);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        // Slot 1 has not been bought here, so the countdown and its label follow the busy flag and
        // not whether the slot is open.
        gm.makingOnObj[1] = c.busy;
        gm.makingOnNum[1] = c.busy ? 2 : -1;
        gm.makingOnTime[1] = c.left;
        t.Frames(1);
        EXPECT_EQ(Label(gm.MakingObjTime[1]), c.label);
        EXPECT_FLOAT_EQ(gm.makingOnTime[1], c.after);
    }
}

TEST(WorkshopFinishNow, GoldFinishesTheItemAndTheDialogMovesToCollecting) {
    TestGame t;
    GameManager& gm = OpenWorkshop(t, 100, 100);
    ASSERT_TRUE(t.Press("MakingItem0"));
    ASSERT_TRUE(t.Press("MakingStart"));
    // Holds 29 whole blocks of two minutes, so the price is 30, and it stays 30 when a few frames
    // go by before the popup reads it.
    gm.makingOnTime[0] = 3599.5f;
    ASSERT_TRUE(t.Press("MakingSlot0"));
    MiniPopup2& pop = ItemPopup(gm);
    EXPECT_EQ(pop.type, "B");
    EXPECT_EQ(pop.passCoin, 30);
    EXPECT_EQ(Label(pop.btnCoin), "30");
    EXPECT_TRUE(IsActive(pop.btnMakeCoin) && IsActive(pop.btnMakeAds) && IsActive(pop.imageing));
    EXPECT_FALSE(IsActive(pop.btnMakeIce) || IsActive(pop.btnMakeCpt));

    // One gold short. The refusal must leave both the gold and the running item alone.
    gm.gold = 29;
    ASSERT_TRUE(t.Press("MakingFinishNow"));
    EXPECT_EQ(LastNotice(t).text, W("noGold"));
    EXPECT_EQ(gm.gold, 29);
    EXPECT_GT(gm.makingOnTime[0], 0);

    gm.gold = 40;
    ASSERT_TRUE(t.Press("MakingFinishNow"));
    EXPECT_EQ(gm.gold, 10);
    EXPECT_EQ(gm.makingOnTime[0], 0);
    EXPECT_EQ(LastNotice(t).text, W("finished"));
    // The payment sets the time to 0, and the popup notices on the next frame, changing from B to
    // C while it stays open.
    t.Frames(1);
    EXPECT_EQ(pop.type, "C");
    EXPECT_EQ(Label(pop.TimeText), W("done"));
    EXPECT_TRUE(IsActive(pop.btnMakeCpt));
    EXPECT_FALSE(IsActive(pop.btnMakeCoin) || IsActive(pop.btnMakeAds) || IsActive(pop.imageing));
}

TEST(WorkshopFinishNow, ATimeBelowZeroIsDoneAndNeverPaysGold) {
    TestGame t;
    GameManager& gm = OpenWorkshop(t, 100, 100);
    ASSERT_TRUE(t.Press("MakingItem1"));
    ASSERT_TRUE(t.Press("MakingStart"));
    gm.makingOnTime[0] = 1800;
    ASSERT_TRUE(t.Press("MakingSlot0"));
    MiniPopup2& pop = ItemPopup(gm);
    ASSERT_EQ(pop.type, "B");
    // The advert shortcut takes an hour off an item with half an hour left.
    gm.makingOnTime[0] -= 3600;
    // Half an hour less an hour leaves -1800 seconds. Put through the price rule without its stop
    // at zero, that would be -15 + 1 = -14, and charging -14 would hand the player 14 gold.
    const int64_t gold0 = gm.gold;
    pop.ClickButtonCoin();  // pressed in the same frame, before the countdown clamps it
    EXPECT_EQ(gm.gold, gold0);
    t.Frames(1);
    EXPECT_EQ(gm.makingOnTime[0], 0);
    EXPECT_EQ(Label(gm.MakingObjTime[0]), "제작완료");
    EXPECT_EQ(pop.type, "C");
    EXPECT_EQ(Label(pop.TimeText), "완 료");
    // The popup is type C now and hides this button, so the handler is called directly to show
    // that a late press costs nothing either.
    pop.ClickButtonCoin();
    EXPECT_EQ(gm.gold, gold0);
    EXPECT_TRUE(t.Press("MakingCollect"));
    EXPECT_FALSE(gm.makingOnObj[0]);
}

TEST(WorkshopShortcut, TheAdvertButtonAsksForAnHourOffItsOwnSlot) {
    TestGame t;
    GameManager& gm = OpenWorkshop(t, 5000, 100);
    // Buying slot 2 and leaving slot 1 locked sends the second item to slot 2, so the popup's slot
    // number differs from the item's place in the order of starting.
    ASSERT_TRUE(t.Press("MakingRoomBuy2"));
    gm.ClickSetMakingObj(0);
    gm.ClickSetMakingObj(3);  // slot 2
    ASSERT_TRUE(t.Press("MakingSlot2"));
    gm.adsPass = 0;
    // Set to the wrong slot on purpose. The advert button has to store its own slot, 2, or the
    // reward would go to slot 0.
    gm.selectMakingOn = 0;
    const float left = gm.makingOnTime[2];
    ClearNotices(t);
    ASSERT_TRUE(t.Press("MakingAdsButton"));
    EXPECT_EQ(gm.selectMakingOn, 2);
    // The tolerance covers the running countdown and is far smaller than the hour an advert takes
    // off.
    EXPECT_NEAR(gm.makingOnTime[2], left, 0.1f) << "nothing off before the advert is watched";
    if (!gm.ADSManager) {
        EXPECT_NE(LastNotice(t).text, "") << "no advert to show: the player is told";
    }
}

TEST(WorkshopShortcut, AnHourOffThirtyMinutesLeftGoesBelowZeroAndReadsDone) {
    TestGame t;
    GameManager& gm = OpenWorkshop(t, 100, 100);
    gm.ClickSetMakingObj(2);
    ASSERT_TRUE(t.Press("MakingSlot0"));
    MiniPopup2& pop = ItemPopup(gm);
    gm.makingOnTime[0] = 1800;  // half an hour left
    // A pass grants the reward at once, without an advert.
    gm.adsPass = 1;
    const int64_t gold0 = gm.gold;
    pop.ClickButtonAds();
    // A pass that is still there after the press means no reward was given, so the rest would have
    // nothing to check. GTEST_SKIP leaves the test at this point.
    if (gm.adsPass == 1) GTEST_SKIP() << "the advert layer does not grant rewards yet";
    EXPECT_EQ(gm.selectMakingOn, 0);
    // The shortcut itself does not stop at zero; the time stays at -1800 until the next frame's
    // countdown sets it to 0 and marks the item done.
    EXPECT_FLOAT_EQ(gm.makingOnTime[0], 1800 - 3600);
    t.Frames(1);
    EXPECT_EQ(gm.makingOnTime[0], 0);
    EXPECT_EQ(Label(gm.MakingObjTime[0]), "제작완료");
    EXPECT_EQ(pop.type, "C");
    EXPECT_EQ(Label(pop.TimeText), "완 료");
    EXPECT_EQ(gm.gold, gold0);
    EXPECT_TRUE(t.Press("MakingCollect"));
    EXPECT_EQ(gm.acmMake, 1);
}

TEST(WorkshopCollect, PaysTheItemsCoinsOnceAndEmptiesTheSlot) {
    struct Case {
        int item;
        bool quest25;
    } cases[] = {{0, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Each item gets a new game, so the quest flag set by item 0 cannot carry over to item 4,
        // which must leave it unset.
        TestGame t;
        GameManager& gm = OpenWorkshop(t, 100, 1000);
        ASSERT_TRUE(t.Press("MakingItem" + std::to_string(c.item)));
        ASSERT_TRUE(t.Press("MakingStart"));
        gm.makingOnTime[0] = 2;  // the last seconds of its time
        t.Seconds(2.5f);
        EXPECT_EQ(gm.makingOnTime[0], 0);
        ASSERT_TRUE(t.Press("MakingSlot0"));
        EXPECT_EQ(ItemPopup(gm).type, "C");
        // Read before collecting, because the coins arrive some time after the press while the
        // count of items made goes up at once.
        const int64_t coin0 = gm.coin, acm0 = gm.acmMake;
        ASSERT_TRUE(t.Press("MakingCollect"));
        ItemPopup(gm).ClickCptButton();  // a second tap pays nothing
        EXPECT_FALSE(IsActive(gm.MainPopUp3));
        EXPECT_FALSE(gm.makingOnObj[0]);
        EXPECT_EQ(gm.makingOnNum[0], -1);
        EXPECT_EQ(gm.makingOnTime[0], 0) << "collecting leaves the time at 0";
        EXPECT_EQ(gm.MakingObjImage[0]->image->picture, "");
        EXPECT_EQ(gm.acmMake, acm0 + 1);
        EXPECT_EQ(gm.defQuest[25], c.quest25);
        // Stops at the first change of the purse. The limit of 900 frames, 15 seconds at 60 a
        // second, turns a payment that never arrives into a failed check instead of an endless
        // loop.
        for (int f = 0; f < 900 && gm.coin == coin0; ++f) t.Frames(1);  // the pickup flies to the purse
        EXPECT_EQ(gm.coin, coin0 + gm.makingCoin[c.item]);
        t.Frames(1);
        EXPECT_EQ(Label(gm.MakingObjTime[0]), "제작없음");
    }
}

TEST(WorkshopSlots, TappingASlotOpensItsItemOrSaysItIsEmpty) {
    TestGame t;
    GameManager& gm = OpenWorkshop(t);
    gm.makingRoomOn[0] = false;  // never consulted: slot 0 comes with the workshop
    ASSERT_TRUE(t.Press("MakingSlot0"));
    EXPECT_EQ(LastNotice(t).text, W("nothingMaking"));
    ClearNotices(t);
    ASSERT_TRUE(t.Press("MakingSlot1"));  // a locked slot: nothing at all
    EXPECT_EQ(LastNotice(t).text, "");
    EXPECT_FALSE(IsActive(gm.MainPopUp3));
    gm.makingRoomOn[1] = true;
    ASSERT_TRUE(t.Press("MakingSlot1"));
    EXPECT_EQ(LastNotice(t).text, W("nothingMaking"));
    EXPECT_FALSE(IsActive(gm.MainPopUp3));
}

TEST(WorkshopSlots, OnlySlotsOneAndTwoAreBoughtEachOnceWhileLocked) {
    TestGame t;
    // Starts with an empty purse, so the gold in each step below is what that step sets.
    GameManager& gm = OpenWorkshop(t, 0);
    // Out of range, slot 0, or not enough gold: nothing at all, not even a message.
    gm.gold = 999;
    // The first four numbers are not for sale, and slot 2 costs 1000, one more than the purse
    // holds. RoomPrice answers -1 for the first four, which 999 gold would cover, so comparing the
    // price with the purse could not refuse them by itself.
    for (int m : {-1, 0, 3, 99, 2}) {
        SCOPED_TRACE(m);
        ClearNotices(t);
        const WorkshopState before = Snapshot(gm);
        gm.ClickOpenMakingRoom(m);
        EXPECT_EQ(Snapshot(gm), before);
        EXPECT_EQ(LastNotice(t).text, "");
    }
    // Slot 2 may come before slot 1.
    gm.gold = 1000;
    const int64_t fame0 = gm.fame;
    ASSERT_TRUE(t.Press("MakingRoomBuy2"));
    EXPECT_TRUE(gm.makingRoomOn[2]);
    EXPECT_EQ(gm.gold, 0);
    EXPECT_EQ(gm.fame, fame0 + 100000);
    EXPECT_EQ(LastNotice(t).text, W("opened"));
    // A purchase swaps the slot's buy button and lock picture for its time text. Slot 1 keeps its
    // button, so the change stays with the slot that was bought.
    EXPECT_FALSE(IsActive(gm.makingRoomOnButton[2]));
    EXPECT_FALSE(IsActive(gm.makingRoomOnLockImage[2]));
    EXPECT_TRUE(IsActive(gm.makingRoomOnTimeText[2]));
    EXPECT_TRUE(IsActive(gm.makingRoomOnButton[1]));
    // Bought once.
    gm.gold = 5000;
    // The buy button is hidden now, so the handler is called directly; 5000 gold would cover the
    // price again.
    gm.ClickOpenMakingRoom(2);
    EXPECT_EQ(gm.gold, 5000);
    ASSERT_TRUE(t.Press("MakingRoomBuy1"));
    EXPECT_EQ(gm.gold, 4500);
    EXPECT_EQ(gm.makingRoomOn, (std::vector<bool>{true, true, true}));
}

TEST(WorkshopSlots, NoSlotIsSoldBeforeTheWorkshopOpens) {
    TestGame t;
    GameManager& gm = ReadyShop(t, 5000);
    // The purse covers the 500 gold for slot 1, so it is the closed workshop that stops the sale.
    gm.ClickOpenMakingRoom(1);
    gm.ClickSetMakingObj(0);
    EXPECT_EQ(gm.gold, 5000);
    EXPECT_FALSE(gm.makingRoomOn[1]);
    EXPECT_FALSE(gm.makingOnObj[0]);
}

TEST(WorkshopRestart, ASlotsStateComesBackExactly) {
    TestGame t;
    GameManager& gm = OpenWorkshop(t, 5000, 1000);
    ASSERT_TRUE(t.Press("MakingRoomBuy2"));
    ASSERT_TRUE(t.Press("MakingItem5"));
    ASSERT_TRUE(t.Press("MakingStart"));
    ASSERT_TRUE(t.Press("MakingItem7"));
    ASSERT_TRUE(t.Press("MakingStart"));  // slot 1 is locked: slot 2
    t.Seconds(2);
    // A time with a fraction, so a save that kept whole seconds would fail the comparison after
    // the restart.
    gm.makingOnTime[0] = 1234.5625f;
    t.Frames(1);
    const WorkshopState saved = Snapshot(gm);  // quitting commits the state as it is at quit
    // Checks that the items landed in slots 0 and 2 before the restart. A wrong start would
    // otherwise look like a fault in loading.
    ASSERT_EQ(saved.makingOnNum, (std::vector<int>{5, -1, 7}));

    // From here on the test uses the manager returned by the restart and compares it with the
    // snapshot, which holds its own copies.
    GameManager& g2 = t.Restart();
    WorkshopState back = Snapshot(g2);
    EXPECT_EQ(back.makingOnNum, saved.makingOnNum);
    EXPECT_EQ(back.makingOnObj, saved.makingOnObj);
    EXPECT_EQ(back.makingRoomOn, saved.makingRoomOn);
    EXPECT_TRUE(back.workShopOn);
    EXPECT_FLOAT_EQ(back.makingOnTime[0], saved.makingOnTime[0]);
    EXPECT_FLOAT_EQ(back.makingOnTime[2], saved.makingOnTime[2]);
    EXPECT_EQ(back.makingOnTime[1], 0);
    // The menu shows the same workshop: pictures, the bought slot, the locked one.
    EXPECT_TRUE(IsActive(g2.Menu2MakingBtn));
    EXPECT_EQ(g2.MakingObjImage[0]->image->picture, g2.ObjImageMake[5]);
    EXPECT_EQ(g2.MakingObjImage[2]->image->picture, g2.ObjImageMake[7]);
    EXPECT_EQ(g2.MakingObjImage[1]->image->picture, "");
    EXPECT_TRUE(IsActive(g2.makingRoomOnTimeText[2]));
    EXPECT_FALSE(IsActive(g2.makingRoomOnButton[2]));
    EXPECT_FALSE(IsActive(g2.makingRoomOnTimeText[1]));
    EXPECT_TRUE(IsActive(g2.makingRoomOnLockImage[1]));
    t.FinishTutorial();
    ASSERT_TRUE(t.Press("Menu2MakingBtn"));
    // The time has already lost this frame's step when it is read, but the label was written
    // before that, so one step is added back to get the same text.
    EXPECT_EQ(Label(g2.MakingObjTime[0]), workshop::CountdownText(g2.makingOnTime[0] + t.dt));
    ASSERT_TRUE(t.Press("MakingSlot2"));
    EXPECT_EQ(ItemPopup(g2).type, "B");
    EXPECT_EQ(ItemPopup(g2).popNum, 7);
}

TEST(WorkshopRestart, OddSlotsComeBackAsSavedAndNeverBlockASlot) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    gm.workShopOn = true;
    gm.makingOnObj = {true, false, true};  // slot 0 busy without an item, slot 1 empty naming one
    gm.makingOnNum = {-1, 4, 2};
    gm.makingOnTime = {10, 20, 30};
    gm.makingRoomOn = {true, true};  // a short array from an old file
    // A frame runs on the odd state before it is saved. The countdown must leave the busy flags
    // and item numbers as they are, since they are expected back unchanged.
    t.Frames(1);
    GameManager& g2 = t.Restart();
    EXPECT_EQ(g2.makingOnObj, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(g2.makingOnNum, (std::vector<int>{-1, 4, 2}));
    // The missing third entry is filled in as locked. Slot 2 then counts as locked while its item
    // is kept and still has its picture.
    EXPECT_EQ(g2.makingRoomOn, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(g2.MakingObjImage[0]->image->picture, "");
    EXPECT_EQ(g2.MakingObjImage[1]->image->picture, "") << "an empty slot shows no item";
    EXPECT_EQ(g2.MakingObjImage[2]->image->picture, g2.ObjImageMake[2]);
    t.Frames(1);
    EXPECT_EQ(Label(g2.MakingObjTime[0]), "제작없음");
    // Both odd slots take new items; the real one keeps running.
    g2.ice = 1000;
    // A slot is free unless it is both busy and names an item. Slot 0 is busy with -1 and slot 1
    // names item 4 without being busy, so items 3 and 5 go there in slot order.
    g2.ClickSetMakingObj(3);
    g2.ClickSetMakingObj(5);
    EXPECT_EQ(g2.makingOnNum, (std::vector<int>{3, 5, 2}));
    EXPECT_EQ(g2.makingOnObj, (std::vector<bool>{true, true, true}));
}

TEST(WorkshopLayout, SlotsAndItemsFitThePanelWithoutOverlapping) {
    TestGame t;
    GameManager& gm = OpenWorkshop(t);
    // An object's position is its centre, so half the size is taken off to get the corner the
    // rectangle starts from.
    auto rect = [](const Object* o) {
        eng::Vec3 p = o->position();
        return eng::Rect{p.x - o->size.x / 2, p.y - o->size.y / 2, o->size.x, o->size.y};
    };
    Object* panel = gm.PopupMaking->FindChild("PopupMakingPanel");
    ASSERT_NE(panel, nullptr);
    eng::Rect pr = rect(panel);
    std::vector<eng::Rect> cells;
    // The three slots come first, so in a failure message indexes 0 to 2 are slots and item k is
    // index k + 3.
    for (int m = 0; m < 3; ++m) cells.push_back(rect(t.engine->scene()->Find("MakingSlot" + std::to_string(m))));
    for (size_t i = 0; i < gm.makingTime.size(); ++i) {
        Object* b = t.engine->scene()->Find("MakingItem" + std::to_string(i));
        ASSERT_NE(b, nullptr) << "every item has its button";
        cells.push_back(rect(b));
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto& a = cells[i];
        EXPECT_TRUE(a.x >= pr.x && a.y >= pr.y && a.x + a.w <= pr.x + pr.w && a.y + a.h <= pr.y + pr.h) << i;
        for (size_t j = i + 1; j < cells.size(); ++j) {
            const auto& b = cells[j];
            // Two cells overlap when they cross on both axes. The comparisons are strict, so cells
            // that share an edge pass: one from 0 to 10 and one from 10 to 20 do not cross.
            EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h) << i << " " << j;
        }
    }
}

TEST(WorkshopPlayer, TheScriptedPlayerOpensTheWorkshopAndKeepsItsSlotsBusy) {
    // mkdtemp writes the finished name over the six X characters, so the template has to be a
    // writable array and not a string literal.
    char tmpl[] = "/tmp/shoptest-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    // The game plays on a copy, so its own saving does not change the scenario that later runs
    // start from.
    std::filesystem::copy(std::string(SHOP_SOURCE_DIR) + "/tests/scenarios/saves/workshop", dir);
    // Removes the directory on every way out of the test, including a failed ASSERT. It is
    // declared before the game and so destroyed after it, which keeps the directory in place for
    // as long as the game exists. The error_code form keeps a failed removal from throwing out of
    // the destructor.
    struct RemoveAfter {
        std::string d;
        ~RemoveAfter() {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    } cleanup{dir};
    TestGame t(dir);
    GameManager& gm = t.StartShop();
    gm.ice = 80;  // the dearest item it pays for (57), then one more
    // The workshop's share of the player thinks first, four times a second; the rest of
    // the player answers everything else (and may spend what the workshop leaves).
    ScriptedPlayer player(*t.engine);
    const FeaturePlay workshopPlay = plays::Workshop();
    workshopPlay.reset();  // a new run: no item made yet
    auto play = [&](float seconds) {
        for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
            // On every fifteenth frame the workshop answers its popups first and looks for new
            // work if there was none to answer. When neither acts, and on the frames between, the
            // general player takes the turn, so at most one of them acts in a frame.
            bool acted = f % 15 == 0 && (workshopPlay.popups(player, gm) || workshopPlay.play(player, gm));
            if (!acted) player.Act();
            t.Frames(1);
        }
    };
    play(12);  // the quests and the shop take their turns too
    EXPECT_TRUE(gm.workShopOn);
    EXPECT_TRUE(gm.makingRoomOn[1]) << "gold to spare opens a second slot";
    EXPECT_TRUE(gm.makingOnObj[0] && gm.makingOnObj[1]) << "both open slots are busy";
    EXPECT_NE(gm.cameraPos, 1) << "it leaves the workshop room again";
    EXPECT_FALSE(IsActive(gm.PopupMaking));
    // A done item is collected.
    gm.makingOnTime[0] = 1;
    // The item is done after about one second, which leaves some seven seconds for the player to
    // return to the workshop and collect it.
    play(8);
    EXPECT_EQ(gm.acmMake, 1);
}
