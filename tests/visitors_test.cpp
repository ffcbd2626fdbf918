// Special visitors (routes, taps, thieves, offers) and the mini-game.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>

#include "SceneQuery.h"
#include "TestGame.h"
#include "coins/Coin.h"
#include "coins/minigame/MiniGameManager.h"
#include "core/Messages.h"
#include "customers/visitors/GuestS.h"
#include "rewards/adverts/Adverts.h"
#include "ui/CameraContol.h"

namespace {

// Steps the game one frame at a time until the condition holds or maxSeconds of game time have
// passed. The condition is tested before each frame, so one that already holds costs no frame, and
// once more after the last, so a change made by that frame still counts.
bool RunUntil(TestGame& t, const std::function<bool()>& done, float maxSeconds) {
    for (int i = 0; i < static_cast<int>(maxSeconds / t.dt); ++i) {
        if (done()) return true;
        t.Frames(1);
    }
    return done();
}

// The match is on the whole text, so a notice with another number in it does not count.
bool Notice(TestGame& t, const std::string& text) {
    for (GetContentText* g : All<GetContentText>(t))
        if (g->getContent == text) return true;
    return false;
}

// The int64_t start value keeps the whole sum in 64 bits; a plain 0 would add up in int.
int64_t PileTotal(const GameManager& gm) { return std::accumulate(gm.getCoinTot.begin(), gm.getCoinTot.end(), int64_t{0}); }

// A shop after the tutorial where nothing arrives unless a test sends it.
struct Shop {
    TestGame t;
    // A pointer rather than a reference because Restart() has to aim it at the manager of the new
    // run. Visitors fetched before a restart belong to the old run and must be fetched again.
    GameManager* gm;
    Shop() { Start(); }
    void Start() {
        gm = &t.StartShop();
        t.FinishTutorial();
        Quiet();
    }
    // Pushes the customer interval and every visitor's interval out to 1e9 seconds and parks
    // whoever is already walking. The values live in the manager, so each new run needs this
    // again.
    void Quiet() {
        gm->spawnTime = 1e9f;
        for (auto& m : gm->guestSSpawnMaxTime) m = 1e9f;
        for (GuestS* g : gm->guestSs) g->offGuestS();
    }
    // The tutorial is not finished again here, as its end is kept across a restart.
    void Restart() {
        gm = &t.Restart();
        t.Frames(1);
        Quiet();
    }
    // Starts a visit of this kind at once, whatever its timer says. The visitor's index in guestSs
    // is its kind, and the same object serves visit after visit, so a test may keep the pointer
    // between visits of one run.
    GuestS* Send(int kind) {
        gm->EventGuestSpawn(kind);
        return gm->guestSs[static_cast<size_t>(kind)];
    }
    // Taps the visitor's picture where the player sees it; false when something else is there.
    bool Tap(GuestS* g) {
        // Projects the body's world position to the canvas, then makes sure that no widget covers
        // the point and that the pick returns this very body. On false no tap was sent, so loops
        // that wait for a clear shot must advance a frame themselves.
        eng::Vec2 p = t.engine->camera.WorldToCanvas(g->body->position());
        if (t.engine->UIHit(p) || t.engine->RayPick(p) != g->body) return false;
        t.Tap(p.x, p.y);
        return true;
    }
    // Opens a stand without the purchase dialogs, at level 1 and with stock in the first variant
    // only. The max keeps the count from dropping when a lower stand is opened after a higher one.
    void OpenStand(int k, int units) {
        gm->totOpenGoal = std::max(gm->totOpenGoal, k + 1);
        gm->openGoods[k] = true;
        gm->tableLevel[k] = 1;
        gm->DataSpawnTable(k);
        gm->CurGoodsOf(k) = {units, 0, 0};
    }
};

// The wander points a visitor walks to, in order, until it is parked again.
std::vector<int> WalkedRoute(Shop& s, int kind, float maxSeconds, float* took = nullptr) {
    GuestS* g = s.Send(kind);
    std::vector<int> points;
    float t = 0;
    while (g->getActiveSts() && t < maxSeconds) {
        // goPos is sampled every frame and stored only when it changes, so 0, 0, 0, 2, 2 becomes
        // {0, 2}. Negative values and the walk out are left out, which keeps the list to the
        // route's own points.
        if (!g->getOut && g->goPos >= 0 && (points.empty() || points.back() != g->goPos)) points.push_back(g->goPos);
        s.t.Frames(1);
        t += s.t.dt;
    }
    // Game time from sending to parking, or about maxSeconds if the visitor was still active at
    // the limit.
    if (took) *took = t;
    return points;
}

}  // namespace

// ---------------------------------------------------------------- data and start-up

TEST(Visitors, RouteTableReadsCleanly) {
    TestGame t;
    std::vector<std::string> errors;
    auto routes = ReadRoutes(&errors);
    // The streamed message is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // An ASSERT, since the lines below index route 4 and would read out of range in a shorter
    // table.
    ASSERT_EQ(routes.size(), 7u);
    for (auto& r : routes) EXPECT_EQ(r.front().point, 0);
    // The words with arguments set their numbers ("rob 1", "actTime 5" at the bird's third point).
    const RouteStep& bird = routes[4][2];
    // The set flags are checked beside the values, because a number alone does not show that the
    // step asked for the change.
    EXPECT_TRUE(bird.setRob && bird.rob == 1 && bird.setActTime && bird.actTime == 5) << bird.rob << " " << bird.actTime;
    EXPECT_TRUE(routes[4].back().setRob && routes[4].back().rob == -1 && routes[4].back().leaves);
}

TEST(Visitors, SevenParkedAtStartEachKindItsIndex) {
    TestGame t;
    GameManager& gm = t.StartShop();
    ASSERT_EQ(gm.guestSs.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        GuestS* g = gm.guestSs[static_cast<size_t>(k)];
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(g->getActiveSts());
        EXPECT_FALSE(g->gameObject->activeSelf());
        EXPECT_EQ(g->type, k);
    }
    Shop s;
    // A template made for another kind still gives the visitor of its index.
    s.gm->guestSPrefab[2] = s.gm->guestSPrefab[5];
    // Fills slot 2 anew, so the visitor is read from guestSs again afterwards instead of through
    // an earlier pointer.
    s.gm->SpawnSpecialGuest(2);
    EXPECT_EQ(s.gm->guestSs[2]->type, 2);
}

// ---------------------------------------------------------------- routes

TEST(Visitors, EachKindWalksItsRouteAndLeaves) {
    // The points are the expected goPos values in order; the speed is compared after the visit, so
    // it also shows that an untapped visitor keeps its pace.
    struct Case {
        int kind;
        std::vector<int> points;
        float speed;
    };
    const Case cases[] = {
        {0, {0, 2}, 0.8f},
        {1, {0, 1}, 0.8f},
        {2, {0, 1, 3, 5, 7, 8, 6, 4}, 1.5f},
        {3, {0, 1, 3, 5, 7, 8, 6, 4, 2}, 1.2f},
        {4, {0, 2, 4, 6, 8, 7, 5, 3, 1}, 0.8f},
        {5, {0, 1, 3, 5, 7, 8, 6, 4, 2}, 0.6f},
        {6, {0, 1, 3, 5, 7, 8, 6, 4, 2}, 1.0f},
    };
    // One shop serves all seven kinds in turn; each visit should end in parking before the next
    // visitor is sent.
    Shop s;
    for (const auto& c : cases) {
        GuestS* g = s.gm->guestSs[static_cast<size_t>(c.kind)];
        float took = 0;
        auto walked = WalkedRoute(s, c.kind, 200, &took);
        EXPECT_FLOAT_EQ(g->moveSpeed, c.speed) << c.kind;
        EXPECT_EQ(walked, c.points) << "kind " << c.kind;
        // "leaves" really ends the visit: it walks out and is parked again.
        EXPECT_FALSE(g->getActiveSts()) << "kind " << c.kind << " never left";
        // Parking also puts the visitor back at the spawn point, where the next visit begins.
        EXPECT_EQ(g->gameObject->localPosition, s.gm->spawnPoint);
        if (c.kind <= 1) {
            EXPECT_GT(took, 25.0f) << "an advert visitor stands 25 s";
        }
    }
}

TEST(Visitors, AdvertVisitorLeavesAfterStandingTwentyFiveSeconds) {
    Shop s;
    GuestS* g = s.Send(0);
    // Despite its name, moving turns true when the visitor takes up its stand, so the 25 seconds
    // are counted from here and not from its arrival in the shop.
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->moving; }, 30));
    EXPECT_TRUE(IsActive(g->Emotion));
    // 24.5 s and then 25.5 s bracket the limit with half a second on either side, so frame
    // rounding cannot tip the result.
    s.t.Seconds(24.5f);
    EXPECT_FALSE(g->getOut);
    s.t.Seconds(1.0f);
    EXPECT_TRUE(g->getOut);
    // clickSts is set although nobody tapped: leaving by itself closes the visitor to taps just as
    // an accepted offer does.
    EXPECT_TRUE(g->clickSts);
    EXPECT_FALSE(IsActive(g->Emotion));
}

// Each visitor, the pig too, comes its own time after it has gone: the pig neither stays
// for good nor fills the daily special-visitors quest by itself.
TEST(Visitors, ArrivalTimersForEveryVisitor) {
    // Read from the game's own scene table, because the shop fixture overwrites the manager's copy
    // with its huge interval.
    const float pigTime = Data().tables["scene"]["guestSSpawnMaxTime"][1].get<float>();
    ASSERT_GT(pigTime, 60.0f) << "the pig needs a real re-entry time";
    for (int kind : {1, 2}) {
        Shop s;
        // Turns one timer back on. The pig gets its real interval, while the other kind gets 3 s
        // to keep the test short.
        s.gm->guestSSpawnMaxTime[static_cast<size_t>(kind)] = kind == 1 ? pigTime : 3;
        const float limit = s.gm->guestSSpawnMaxTime[static_cast<size_t>(kind)];
        GuestS* g = s.gm->guestSs[static_cast<size_t>(kind)];
        const int before = s.gm->todayGuestS;
        // Checks just before and just after the limit: with 3 s, absent at 2.9 s and present at
        // 3.1 s.
        s.t.Seconds(limit - 0.1f);
        EXPECT_FALSE(g->getActiveSts()) << kind;
        s.t.Seconds(0.2f);
        EXPECT_TRUE(g->getActiveSts()) << kind;
        EXPECT_EQ(s.gm->todayGuestS - before, 1) << kind;
        // Half the interval later the visitor must still be away and the day's count still one
        // higher; a timer that had not started over would bring it straight back.
        g->offGuestS();  // gone again: the timer starts over
        s.t.Seconds(limit / 2);
        EXPECT_FALSE(g->getActiveSts()) << kind;
        EXPECT_EQ(s.gm->todayGuestS - before, 1) << kind;
    }
}

// ---------------------------------------------------------------- taps

TEST(Visitors, CoinVisitorPaysNineCoinsThenAGold) {
    Shop s;
    GuestS* g = s.Send(2);
    // Heading for point 1 means the entry point is behind it, and from there on this visitor pays
    // for taps.
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->goPos == 1; }, 10));
    const int64_t coin0 = s.gm->coin, gold0 = s.gm->gold;
    int taps = 0;
    // Only taps that landed are counted; a blocked try spends a frame so the visitor can walk
    // clear, and 200 tries bound the loop.
    for (int i = 0; i < 200 && taps < 11; ++i)
        if (s.Tap(g)) ++taps;
        else s.t.Frames(1);
    ASSERT_EQ(taps, 11);
    // Eleven taps: nine coins, a gold on the tenth that starts the count over, then one more coin.
    // That makes 10 coins, 1 gold and a touchCount of 1.
    EXPECT_EQ(g->coinsPaid, 10);
    EXPECT_EQ(g->goldPaid, 1);
    EXPECT_EQ(g->touchCount, 1);
    // The paid counters are already right at the tap; the purse is compared only after the
    // payments have had time to arrive.
    s.t.Seconds(3);
    EXPECT_EQ(s.gm->coin - coin0, 10);  // level 0: one coin a tap
    EXPECT_EQ(s.gm->gold - gold0, 1);
}

TEST(Visitors, TapsUnderAPopupOrOnTheWayOutDoNothing) {
    Shop s;
    GuestS* g = s.Send(2);
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->goPos == 3; }, 10));
    // Under a popup.
    s.gm->OpenSettingPopup();
    s.t.Frames(1);
    // The pointer events are sent directly because Shop::Tap would refuse a point covered by the
    // popup's backdrop.
    eng::Vec2 p = s.t.engine->camera.WorldToCanvas(g->body->position());
    s.t.engine->PointerDown(p);
    s.t.engine->PointerUp(p);
    GuestS& v = *g;
    v.Update();  // the tap of this frame, even if the popup's backdrop were not there
    s.t.Frames(1);
    EXPECT_EQ(g->taps, 0);
    s.gm->OpenSettingPopupExit();
    s.t.Frames(1);
    // The same visitor takes a tap as soon as the popup is closed, which shows that the popup was
    // what held the earlier one back.
    ASSERT_TRUE(s.Tap(g));
    EXPECT_EQ(g->taps, 1);
    // On its way out.
    g->exit = 3;
    // Set by hand to put the visitor into its leaving state while it is still in view and can be
    // hit.
    g->getOut = true;
    for (int i = 0; i < 5; ++i) s.Tap(g);
    EXPECT_EQ(g->taps, 1);
    EXPECT_EQ(g->coinsPaid, 1);
}

TEST(Visitors, BulkBuyerIgnoresTapsWithNoStandOpen) {
    Shop s;
    ASSERT_EQ(s.gm->totOpenGoal, 0);
    GuestS* g = s.Send(3);
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->goPos == 3; }, 20));
    int hits = 0;
    // A true from Tap says only that the picture was hit. More than eleven hits are wanted because
    // eleven are enough to convince this visitor when a stand is open.
    for (int i = 0; i < 15; ++i) hits += s.Tap(g);
    EXPECT_GT(hits, 11);
    EXPECT_EQ(g->touchCount, 0);
    EXPECT_FALSE(g->clickSts);
    // With no stand to choose, goalPos stays at -1.
    EXPECT_EQ(g->goalPos, -1);
    // It walks its route to the end and leaves without buying.
    ASSERT_TRUE(RunUntil(s.t, [&] { return !g->getActiveSts(); }, 60));
    EXPECT_EQ(g->bulkBuys, 0);
}

TEST(Visitors, BulkBuyerConvincedBuysOnceAndLeaves) {
    Shop s;
    s.OpenStand(0, 50);
    s.OpenStand(1, 50);
    GuestS* g = s.Send(3);
    // Before point 1 is reached the taps do not count.
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->goPos == 1; }, 20));
    // goPos names the point being walked to, so at this moment point 1 has not been reached yet.
    for (int i = 0; i < 3; ++i) s.Tap(g);
    EXPECT_EQ(g->touchCount, 0);
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->goPos == 3; }, 20));
    int taps = 0;
    for (int i = 0; i < 100 && !g->clickSts; ++i)
        if (s.Tap(g)) ++taps;
        else s.t.Frames(1);
    ASSERT_TRUE(g->clickSts);
    // Ten taps are not enough; the eleventh sets clickSts and picks the stand.
    EXPECT_EQ(taps, 11);
    ASSERT_GE(g->goalPos, 0);
    ASSERT_LT(g->goalPos, 2);
    // The stand is chosen among the open ones, so the test accepts either and calls the other 1 -
    // k.
    const int k = g->goalPos;
    const int64_t sold0 = s.gm->statSoldValue;
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->purchase; }, 30));
    // 50 - 20 = 30, all from the first variant, the only one that OpenStand stocked.
    EXPECT_EQ(s.gm->CurGoodsOf(k)[0], 30);  // 20 units of the variant
    EXPECT_EQ(s.gm->CurGoodsOf(1 - k)[0], 50);
    EXPECT_GT(s.gm->statSoldValue, sold0);
    ASSERT_TRUE(RunUntil(s.t, [&] { return !g->getActiveSts(); }, 30));
    EXPECT_EQ(g->bulkBuys, 1);
    // Read again after the visitor has left: the way out must not buy a second time.
    EXPECT_EQ(s.gm->CurGoodsOf(k)[0], 30);
}

TEST(Visitors, TappedThiefHurriesUpToItsLimit) {
    Shop s;
    GuestS* g = s.Send(5);
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->goPos == 3; }, 30));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.Tap(g));
    EXPECT_EQ(g->touchCount, 3);
    // Each tap adds 0.2, so three taps take the speed from 0.6 to 1.2.
    EXPECT_NEAR(g->moveSpeed, 0.6f + 3 * 0.2f, 1e-4);
    // The limit stops further gains rather than cutting the speed to a round value: 6.95 is still
    // below it and grows to 7.15, and the next tap adds nothing.
    g->moveSpeed = 6.95f;
    s.Tap(g);
    s.Tap(g);
    EXPECT_NEAR(g->moveSpeed, 7.15f, 1e-4);
}

// ---------------------------------------------------------------- thieves

TEST(Visitors, BeggarBirdTakesOneCoinAtPointFourAndTheValueLeavesThePile) {
    Shop s;
    for (int i = 0; i < 3; ++i) s.gm->SpawnCoin(1, 10);
    s.t.Seconds(1);
    // Three coins of 10 make the pile's total 30 before the thief sets out.
    ASSERT_EQ(s.gm->getCoinTot[1], 30);
    GuestS* g = s.Send(4);
    // The frame it reaches point 4 it robs pile 1.
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->goPos == 6; }, 60));
    // Heading for point 6 means that point 4 has just been reached, since the route runs 0, 2, 4,
    // 6. One coin of 10 is gone at that moment.
    EXPECT_EQ(g->stolen, 10);
    EXPECT_EQ(s.gm->getCoinTot[1], 20);
    ASSERT_TRUE(RunUntil(s.t, [&] { return !g->getActiveSts(); }, 120));
    // At most one coin every 4.5 s, and pile 1 only on that stretch.
    EXPECT_EQ(g->stolen, 10);
    EXPECT_EQ(s.gm->statStolen, 10);
    // Value is conserved: everything sold has been credited, stolen or is still on a pile. Here 30
    // = 0 + 10 + 20. Any new way for a coin to leave a pile must keep this sum.
    EXPECT_EQ(s.gm->statSoldValue, s.gm->statPileCredited + s.gm->statStolen + PileTotal(*s.gm));
    // The coin does not come back after a restart.
    s.Restart();
    // s.gm is now the manager of the new run, so this total comes from the save; the old visitor
    // pointer must not be used past this point.
    EXPECT_EQ(s.gm->getCoinTot[1], 20);
}

TEST(Visitors, ACoinOnItsWayToAThiefIsNotCollectedByATap) {
    Shop s;
    for (int i = 0; i < 3; ++i) s.gm->SpawnCoin(1, 10);
    s.t.Seconds(1);
    const int64_t coin0 = s.gm->coin;
    GuestS* g = s.Send(4);
    // Stops as soon as the theft is booked, while the coin is still being pulled toward the thief.
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->stolen > 0; }, 60));
    Coin* taken = nullptr;
    // moving3 marks the coin that is on its way to the thief.
    for (Coin* c : All<Coin>(s.t))
        if (c->moving3) taken = c;
    ASSERT_NE(taken, nullptr);
    // The player (or the collecting staff) taps the pile through the coin being pulled away.
    taken->ClickCoin(1);
    s.t.Seconds(5);
    EXPECT_EQ(s.gm->coin - coin0, 20);  // the two coins left on the pile, not the stolen one
    // The same balance after collecting: 30 sold = 20 credited + 10 stolen + 0 left.
    EXPECT_EQ(s.gm->statSoldValue, s.gm->statPileCredited + s.gm->statStolen + PileTotal(*s.gm));
}

TEST(Visitors, StolenValueNeverDrivesAPileBelowZero) {
    Shop s;
    s.gm->SpawnCoin(0, 10);
    s.t.Frames(2);
    // The coin is worth 10 but the total says 4, so a plain subtraction would leave -6; the total
    // has to stop at 0.
    s.gm->getCoinTot[0] = 4;  // a pile whose total lags behind its coins
    GuestS* g = s.Send(5);
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->stolen > 0; }, 60));
    EXPECT_EQ(s.gm->getCoinTot[0], 0);
}

TEST(Visitors, AngryFoxTakesFromThePurseButNeverTheLastCoins) {
    struct Case {
        int level;
        int64_t purse, left;
    };
    // The expected losses are 4, 0 and 30 coins: the first and third purses keep a remainder, and
    // the level 25 purse of 100 is not touched at all.
    for (const Case& c : {Case{3, 5, 1}, Case{25, 100, 100}, Case{12, 35, 5}}) {
        Shop s;
        s.gm->userLevel = c.level;
        s.gm->coin = c.purse;
        GuestS* g = s.Send(6);
        // The purse is read only after the whole visit, so several takings along the route are
        // added together.
        ASSERT_TRUE(RunUntil(s.t, [&] { return !g->getActiveSts(); }, 120));
        EXPECT_EQ(s.gm->coin, c.left) << c.level;
        EXPECT_EQ(g->purseTaken, c.purse - c.left);
    }
}

TEST(Visitors, DriveOffSkillTurnsAboutHalfTheThievesAway) {
    // The run without the skill is the control: there not one thief may turn back.
    for (bool skill : {false, true}) {
        Shop s;
        s.gm->DeGuestBlock = skill;
        int turned = 0;
        const int trials = 60;
        for (int i = 0; i < trials; ++i) {
            GuestS* g = s.Send(4);
            // A fast walk shortens the sixty trials.
            g->moveSpeed = 6;
            // The visitor either turns back or goes on toward point 4; with points 0 and 2 behind
            // it the decision has been made, so the trial can end.
            ASSERT_TRUE(RunUntil(s.t, [&] { return g->getOut || g->goPos == 4; }, 20));
            if (g->getOut) {
                ++turned;
                EXPECT_EQ(g->exit, 4);
                // A thief that was turned away must not keep a pile as its target.
                EXPECT_EQ(g->coinPos, -1);
            }
            // Parked by hand, so the next trial starts a new visit whichever way this one went.
            g->offGuestS();
        }
        if (skill) {
            // The outcome is random, so the bounds are wide: 16 to 44 of 60 pass. Around an even
            // chance of 30 that is nearly four standard deviations each way, so a chance failure
            // is rare.
            EXPECT_GT(turned, trials / 4);
            EXPECT_LT(turned, trials * 3 / 4);
        } else {
            EXPECT_EQ(turned, 0);
        }
    }
}

// ---------------------------------------------------------------- offers

TEST(Visitors, AdvertOfferOpensClosesAndPaysOnce) {
    Shop s;
    s.gm->userLevel = 7;  // past the first band: the offer shows what the advert pays
    // Worked out with the game's own function, so the label and the payment are both held to one
    // number.
    const int64_t offer = adverts::LevelRewardAmount(7);
    GuestS* g = s.Send(0);
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->goPos == 2; }, 30));
    ASSERT_TRUE(s.Tap(g));
    EXPECT_TRUE(IsActive(s.gm->PopupEventMenu1));
    EXPECT_TRUE(s.gm->PopupOn);
    EXPECT_EQ(s.gm->AdsGuestReText->text->text, "x" + FormatN0(offer));
    // Closing leaves the visitor there to be tapped again.
    ASSERT_TRUE(s.t.Press("PopupEventMenu1Close"));
    EXPECT_FALSE(IsActive(s.gm->PopupEventMenu1));
    EXPECT_FALSE(s.gm->PopupOn);
    // Refusing the offer is not the end of the visit, unlike accepting it below.
    EXPECT_FALSE(g->getOut);
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->moving; }, 30));
    ASSERT_TRUE(s.Tap(g));
    ASSERT_TRUE(IsActive(s.gm->PopupEventMenu1));
    // The button asks the advert layer; the watched advert comes back through the reward path.
    ASSERT_TRUE(s.t.Press("OfferAccept1"));
    // Taken after the button press, so only what AdsReward pays is measured.
    const int64_t coin0 = s.gm->coin;
    s.gm->AdsReward(1);
    // The reward is reported twice on purpose; the second report must pay nothing, or the
    // difference below would be twice the offer.
    s.gm->AdsReward(1);
    EXPECT_FALSE(IsActive(s.gm->PopupEventMenu1));
    EXPECT_FALSE(s.gm->PopupOn);
    EXPECT_TRUE(g->getOut);
    EXPECT_EQ(g->exit, 3);
    // Gives the paid coins time to reach the purse.
    s.t.Seconds(3);
    EXPECT_EQ(s.gm->coin - coin0, offer);
    // Leaving, it takes no more taps.
    EXPECT_FALSE(s.Tap(g) && IsActive(s.gm->PopupEventMenu1));
}

TEST(Visitors, EnteringAdvertVisitorTakesNoTap) {
    Shop s;
    GuestS* g = s.Send(1);
    s.t.Frames(2);
    // Still walking to its entry point, where a tap must not open the offer.
    ASSERT_EQ(g->goPos, 0);
    s.Tap(g);
    EXPECT_FALSE(IsActive(s.gm->PopupEventMenu2));
}

TEST(Visitors, SecondOfferSendsItsVisitorAway) {
    Shop s;
    GuestS* g = s.Send(1);
    ASSERT_TRUE(RunUntil(s.t, [&] { return g->moving; }, 30));
    ASSERT_TRUE(s.Tap(g));
    ASSERT_TRUE(IsActive(s.gm->PopupEventMenu2));
    // The offer says what it gives, and gives it once.
    const int64_t fame = visitors::PigFame(*s.gm), fame0 = s.gm->fame;
    // With a fame of 0 the equalities below would hold even if nothing were paid.
    ASSERT_GT(fame, 0);
    EXPECT_EQ(s.t.engine->scene()->Find("PigFameText")->text->text, "+" + FormatN0(fame));
    ASSERT_TRUE(s.t.Press("OfferAccept2"));
    EXPECT_EQ(s.gm->fame, fame0 + fame);
    EXPECT_TRUE(Notice(s.t, "광고 돼지 : 명성 +" + FormatN0(fame)));
    // Calls the payout directly, past the popup that is already closed, so the once-per-visit rule
    // has to sit in the function itself and not in the button.
    visitors::TakePigOffer(*s.gm);
    EXPECT_EQ(s.gm->fame, fame0 + fame) << "once per visit";
    EXPECT_FALSE(IsActive(s.gm->PopupEventMenu2));
    EXPECT_FALSE(s.gm->PopupOn);
    EXPECT_TRUE(g->getOut);
    EXPECT_TRUE(g->clickSts);
    ASSERT_TRUE(RunUntil(s.t, [&] { return !g->getActiveSts(); }, 30));
}

// ---------------------------------------------------------------- mini-game

namespace {

// Opens the mini-game and runs through the countdown: gameSts is 0 while it counts and 1 during
// play, the state in which figures can be pressed.
MiniGameManager& StartGame(Shop& s) {
    s.gm->StartMiniGame();
    MiniGameManager& m = *s.gm->MiniGameManager;
    RunUntil(s.t, [&] { return m.gameSts == 1; }, 5);
    return m;
}

// Presses the shown figures in `order` (figure numbers), one a frame.
int PressFigures(Shop& s, const std::vector<int>& order) {
    // Counts the presses that found their button. A figure that is no longer on show adds nothing,
    // which is how a test sees that the game ended in the middle of an order.
    int n = 0;
    for (int j : order)
        if (s.t.Press("MiniGuest" + std::to_string(j))) ++n;
    return n;
}

}  // namespace

TEST(MiniGame, CountdownShowsThreeTwoOne) {
    Shop s;
    s.gm->StartMiniGame();
    MiniGameManager& m = *s.gm->MiniGameManager;
    std::vector<std::string> shown;
    for (int i = 0; i < 400 && m.gameSts == 0; ++i) {
        s.t.Frames(1);
        const std::string now = m.TimeStartText->text->text;
        // Repeated and empty texts are skipped, so the many frames that show "3" leave one entry.
        if (!now.empty() && (shown.empty() || shown.back() != now)) shown.push_back(now);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
}

TEST(MiniGame, AllNineGoodFiguresClearTheGameAndBringNineCustomers) {
    Shop s;
    MiniGameManager& m = StartGame(s);
    ASSERT_EQ(m.gameSts, 1);
    EXPECT_TRUE(s.gm->PopupOn);
    // Figures 0 to 8 are the good ones, and each is worth a point.
    EXPECT_EQ(PressFigures(s, {0, 1, 2, 3, 4, 5, 6, 7, 8}), 9);
    s.t.Frames(2);
    EXPECT_TRUE(Notice(s.t, "All Clear!"));
    EXPECT_EQ(m.score, 9);
    ASSERT_TRUE(IsActive(m.EndPop));
    // Counted before the button is pressed, because the press is what invites the customers.
    const int guests0 = s.gm->curGuest;
    ASSERT_TRUE(s.t.Press("MiniGameEndButton"));
    EXPECT_TRUE(Notice(s.t, "9명 손님초대!"));
    s.t.Frames(1);
    EXPECT_EQ(s.gm->curGuest - guests0, 9);  // beyond the capacity
    EXPECT_GT(s.gm->curGuest, s.gm->totGuest);
    EXPECT_FALSE(s.gm->PopupOn);
    EXPECT_FALSE(s.gm->miniGameOn);
    // Pressed again, the result pays nothing more.
    m.EndGame();
    s.t.Frames(1);
    EXPECT_EQ(s.gm->curGuest - guests0, 9);
    EXPECT_EQ(m.gamesPlayed, 1);
}

TEST(MiniGame, BadFigureEndsTheGameKeepingThePoints) {
    Shop s;
    MiniGameManager& m = StartGame(s);
    // Four good figures, then figure 9, a bad one, which ends the game; figure 4 can no longer be
    // pressed, so five of the six presses count and the score stays at 4.
    EXPECT_EQ(PressFigures(s, {0, 1, 2, 3, 9, 4}), 5);  // the last press finds the game over
    s.t.Frames(2);
    EXPECT_TRUE(Notice(s.t, "Game Over!"));
    EXPECT_EQ(m.score, 4);
    const int guests0 = s.gm->curGuest;
    ASSERT_TRUE(s.t.Press("MiniGameEndButton"));
    EXPECT_TRUE(Notice(s.t, "4명 손님초대!"));
    s.t.Frames(1);
    EXPECT_EQ(s.gm->curGuest - guests0, 4);
}

TEST(MiniGame, TimeOutWithNoPointsStillCoolsDown) {
    Shop s;
    MiniGameManager& m = StartGame(s);
    // Slightly more than the play time, so the game ends by itself.
    s.t.Seconds(5.2f);
    ASSERT_TRUE(IsActive(m.EndPop));
    const int guests0 = s.gm->curGuest;
    ASSERT_TRUE(s.t.Press("MiniGameEndButton"));
    EXPECT_TRUE(Notice(s.t, "0명 손님초대!"));
    s.t.Frames(1);
    EXPECT_EQ(s.gm->curGuest, guests0);
    EXPECT_FALSE(s.gm->miniGameOn);
    // The cool-down starts at 50 s even for a score of 0; the tolerance covers the frame that has
    // already run.
    EXPECT_NEAR(s.gm->miniGameOnTime, 50.0f, 0.1f);
}

TEST(MiniGame, CoolDownNoticeAndReturn) {
    Shop s;
    MiniGameManager& m = StartGame(s);
    s.t.Seconds(5.2f);
    ASSERT_TRUE(s.t.Press("MiniGameEndButton"));
    // 50 - 12.7 leaves 37.3 s, which the notice shows as whole seconds: 37.
    s.t.Seconds(12.7f);
    s.gm->StartMiniGame();
    s.t.Frames(1);
    EXPECT_TRUE(Notice(s.t, "미니게임 쿨타임 : 37"));
    EXPECT_FALSE(IsActive(m.MiniGamePop));
    // 12.7 + 37.5 = 50.2 s, just past the cool-down. The game is offered again and the timer is
    // back at its full 50 for the next round.
    s.t.Seconds(37.5f);
    EXPECT_TRUE(s.gm->miniGameOn);
    EXPECT_FLOAT_EQ(s.gm->miniGameOnTime, 50.0f);
    s.gm->StartMiniGame();
    EXPECT_TRUE(IsActive(m.MiniGamePop));
}

TEST(MiniGame, ElevenFiguresTakeElevenPlaces) {
    Shop s;
    for (int round = 0; round < 5; ++round) {
        MiniGameManager& m = StartGame(s);
        // A set drops duplicates, so two figures sharing a place would leave fewer than 11
        // entries.
        std::set<int> places(m.cubeList.begin(), m.cubeList.end());
        EXPECT_EQ(places.size(), 11u);
        std::set<std::pair<float, float>> at;
        // The same check on the actual coordinates, since different place numbers would not help
        // if two of them stood for one spot.
        for (MiniGuest* g : m.guestS) at.insert({g->spawnPoint.x, g->spawnPoint.y});
        EXPECT_EQ(at.size(), 11u);
        s.t.Seconds(5.2f);
        s.t.Press("MiniGameEndButton");
        // Skips the cool-down so the next round can start at once.
        s.gm->miniGameOn = true;
    }
}

TEST(MiniGame, StartFromAnotherRoomSlidesToTheShopFloor) {
    for (int room : {-1, 1}) {
        Shop s;
        ASSERT_TRUE(s.t.Press(room < 0 ? "LeftBuuton" : "RightBuuton"));
        // Waits until the side room is fully reached; a slide still under way would finish first
        // and hide what the start itself does.
        ASSERT_TRUE(RunUntil(s.t, [&] { return s.gm->mainCamera->pos == room && !s.gm->mainCamera->sliding(); }, 5));
        s.gm->StartMiniGame();
        ASSERT_TRUE(s.gm->PopupOn);
        // The game holds the popup lock, which normally pauses a slide, so this shows that the
        // slide back to the shop floor runs in spite of it.
        EXPECT_TRUE(RunUntil(s.t, [&] { return !s.gm->mainCamera->sliding(); }, 3)) << room;
        EXPECT_EQ(s.gm->mainCamera->pos, 0);
        EXPECT_FLOAT_EQ(s.t.engine->camera.position.x, 0.0f);
    }
}

TEST(MiniGame, TheEventMenuStartsIt) {
    Shop s;
    ASSERT_TRUE(s.t.Press("EventMenuButton"));
    ASSERT_TRUE(IsActive(s.gm->PopupEvent));
    ASSERT_TRUE(s.t.Press("MiniGameEventButton"));
    EXPECT_FALSE(IsActive(s.gm->PopupEvent));
    EXPECT_TRUE(IsActive(s.gm->MiniGameManager->MiniGamePop));
    // The event menu has closed, but the lock has to pass to the mini-game without being left
    // open.
    EXPECT_TRUE(s.gm->PopupOn);
    // 0 means that the countdown is still running.
    EXPECT_EQ(s.gm->MiniGameManager->gameSts, 0);
}
