// Rewarded adverts, passes, boosts, the shop's gifts and exchanges, and the house advert.
#include <gtest/gtest.h>

#include <thread>

#include "TestGame.h"
#include "customers/visitors/GuestS.h"
#include "rewards/adverts/ADSManager.h"
#include "rewards/adverts/Adverts.h"
#include "rewards/offline/OffLineReward.h"

namespace {

// An advert service a test drives by hand: it shows when asked and reports what the test says.
class ScriptedAds : public eng::AdService {
public:
    bool ready = true;
    // Makes Show report a failure from inside itself, so the failure arrives before the
    // ShowRewarded call that caused it has returned.
    bool failOnShow = false;
    int shows = 0;
    int lastId = 0;
    // Kept after Show returns and never cleared, so a test can report later, twice, or from
    // another thread.
    eng::AdListener listener;
    std::string label = "scripted", placement = "scripted-placement";

    const std::string& Label() const override { return label; }
    const std::string& Placement() const override { return placement; }
    void Load() override {}
    bool IsReady() const override { return ready; }
    // The id and the listener are stored before the failure is reported, because Report reads
    // both.
    void Show(int showId, const eng::AdListener& l) override {
        ++shows;
        lastId = showId;
        listener = l;
        if (failOnShow) Report(eng::AdOutcome::Failed);
    }
    // Uses the id of the latest Show, so calling it again repeats the same id. That is how the
    // tests make duplicate reports. It needs a Show first, since the listener comes from there.
    void Report(eng::AdOutcome o) { listener.onFinished(lastId, placement, o); }
};

// A shop past its tutorial with two hand-driven advert services. `t` must stay declared before
// `gm`, because members are built in order and `gm` is bound to what t.StartShop() returns. The
// services belong to the ADSManager after SetServices; `first` and `second` only point at them.
struct AdvertGame {
    TestGame t;
    GameManager& gm;
    ScriptedAds* first = nullptr;
    ScriptedAds* second = nullptr;

    AdvertGame() : gm(t.StartShop()) {
        t.FinishTutorial();
        auto a = std::make_unique<ScriptedAds>();
        auto b = std::make_unique<ScriptedAds>();
        // Taken before the moves below. Moving a unique_ptr leaves the object where it is, so the
        // pointers stay good.
        first = a.get();
        second = b.get();
        second->ready = false;
        second->failOnShow = true;  // the network behind has nothing
        std::vector<std::unique_ptr<eng::AdService>> list;
        list.push_back(std::move(a));
        list.push_back(std::move(b));
        gm.ADSManager->SetServices(std::move(list));
    }
    // Shows an advert for `kind`, reports it watched and lets the frame loop hand it over.
    void Watch(int kind) {
        ASSERT_TRUE(gm.ADSManager->ShowRewarded(kind));
        first->Report(eng::AdOutcome::Completed);
        t.Frames(1);
    }
};

}  // namespace

// Each expected amount is (level + 1) times a step that grows with the level: level 2 gives 3 *
// 500 = 1500, level 3 gives 4 * 1000 = 4000, level 26 gives 27 * 4500 = 121500 and level 27 gives
// 28 * 5000 = 140000. The neighbouring levels 2 and 3, 5 and 6, 26 and 27 sit on either side of a
// step change.
TEST(Adverts, LevelRewardAmountTable) {
    TestGame t;
    t.StartShop();
    const std::pair<int, int64_t> cases[] = {{0, 500},     {2, 1500},   {3, 4000},   {5, 6000},  {6, 10500},
                                             {20, 73500}, {26, 121500}, {27, 140000}, {29, 150000}};
    for (auto [level, amount] : cases) EXPECT_EQ(adverts::LevelRewardAmount(level), amount) << "level " << level;
}

// Runs each kind twice, once through an advert and once through a pass, and expects the same
// effect and the same count from both. The checks shared by all kinds are in the loop; what is
// particular to one kind is in its row.
TEST(Adverts, EveryRewardKindDoesItsRowAndCountsOneAdvert) {
    struct Case {
        int kind;
        // Sets up the screen or state the reward acts on; null when the kind needs none.
        std::function<void(GameManager&)> before;
        // Runs after the reward was handed over, so it can test flags at once but must let time
        // pass for coins and gold.
        std::function<void(AdvertGame&)> check;
    };
    const Case cases[] = {
        {1, [](GameManager& gm) { gm.PopupEventMenu1->SetActive(true), gm.PopupOn = true; },
         [](AdvertGame& g) {
             EXPECT_FALSE(g.gm.PopupEventMenu1->activeSelf());
             EXPECT_FALSE(g.gm.PopupOn);
             // Read after the hand-over, so the full amount has to arrive during the next 4
             // seconds (240 frames).
             int64_t c = g.gm.coin;
             g.t.Seconds(4);
             EXPECT_EQ(g.gm.coin - c, adverts::LevelRewardAmount(g.gm.userLevel));
         }},
        {2, nullptr,
         [](AdvertGame& g) {
             EXPECT_TRUE(g.gm.event1On);
             EXPECT_TRUE(g.gm.eventGuestOn);
             // Kind 2 rests slot 0 and kind 3 rests slot 1; each row also checks that the other
             // slot stays free.
             EXPECT_TRUE(g.gm.AdsCoolTimeOn[0]);
             EXPECT_FALSE(g.gm.AdsCoolTimeOn[1]);
         }},
        {3, nullptr,
         [](AdvertGame& g) {
             EXPECT_TRUE(g.gm.event2On);
             EXPECT_EQ(g.gm.event2, 2);
             EXPECT_TRUE(g.gm.AdsCoolTimeOn[1]);
             EXPECT_FALSE(g.gm.AdsCoolTimeOn[0]);
         }},
        {4, [](GameManager& gm) { gm.ShopPopupOpen(); },
         [](AdvertGame& g) {
             EXPECT_FALSE(g.gm.ShopPopup->activeSelf());
             int64_t c = g.gm.coin;
             g.t.Seconds(4);
             EXPECT_EQ(g.gm.coin - c, adverts::LevelRewardAmount(g.gm.userLevel));
         }},
        {5, [](GameManager& gm) { gm.ShopPopupOpen(); },
         [](AdvertGame& g) {
             EXPECT_FALSE(g.gm.ShopPopup->activeSelf());
             int64_t gold = g.gm.gold;
             g.t.Seconds(4);
             EXPECT_EQ(g.gm.gold - gold, 10);
         }},
        {6,
         [](GameManager& gm) {
             gm.OffLineReward->reCoin = 100;  // the welcome-back offer on screen
             gm.OffLineReward->RewardPopup->SetActive(true);
         },
         [](AdvertGame& g) {
             EXPECT_FALSE(g.gm.OffLineReward->RewardPopup->activeSelf());
             int64_t c = g.gm.coin;
             g.t.Seconds(4);
             // Two and a half times the offer: 100 * 2.5 = 250.
             EXPECT_EQ(g.gm.coin - c, 250);
         }},
        {7, [](GameManager& gm) { gm.selectMakingOn = 1, gm.makingOnTime[1] = 5000; },
         [](AdvertGame& g) { EXPECT_NEAR(g.gm.makingOnTime[1], 1400, 1); }},
    };
    for (const auto& c : cases) {
        for (bool pass : {false, true}) {
            SCOPED_TRACE("kind " + std::to_string(c.kind) + (pass ? " by a pass" : " by an advert"));
            // A new game for each run, so that no cool-down, boost or count carries over from the
            // run before.
            AdvertGame g;
            // The game is given plain pointers to these locals. They are destroyed before `g`, so
            // the list is emptied at the end of the run, before the game is torn down.
            GuestS visitor0, visitor1;
            g.gm.guestSs = {&visitor0, &visitor1};
            if (c.before) c.before(g.gm);
            const int today = g.gm.todayAds;
            const int64_t acm = g.gm.acmAds;
            if (pass) {
                g.gm.adsPass = 1;
                // The pass path needs no frame: the pass is spent and the advert counted by the
                // time the call returns.
                adverts::PassRule(g.gm, c.kind);
                EXPECT_EQ(g.gm.adsPass, 0);
                EXPECT_EQ(g.first->shows, 0);
            } else {
                // A skipped advert first: nothing at all.
                ASSERT_TRUE(g.gm.ADSManager->ShowRewarded(c.kind));
                // Besides paying nothing, the skip has to end the showing, or the next
                // ShowRewarded would be refused.
                g.first->Report(eng::AdOutcome::Skipped);
                g.t.Frames(1);
                EXPECT_EQ(g.gm.acmAds, acm);
                // Then one watched to the end, reported twice before the frame hands it over.
                ASSERT_TRUE(g.gm.ADSManager->ShowRewarded(c.kind));
                g.first->Report(eng::AdOutcome::Completed);
                g.first->Report(eng::AdOutcome::Completed);
                g.t.Frames(1);
                EXPECT_EQ(g.gm.ADSManager->statWatched, 1);
            }
            EXPECT_EQ(g.gm.todayAds, today + 1);
            EXPECT_EQ(g.gm.acmAds, acm + 1);
            // Only kind 1 sends a visitor away, and only visitor 0; for the other kinds the right
            // side is false.
            EXPECT_EQ(visitor0.getOut, c.kind == 1);
            if (c.kind == 1) {
                EXPECT_EQ(visitor0.exit, 3);
                EXPECT_TRUE(visitor0.clickSts);
            }
            EXPECT_FALSE(visitor1.getOut);
            c.check(g);
            g.gm.guestSs.clear();
        }
    }
}

// Button 1 of the second event menu is the free way out: visitor 1 leaves with the same marks that
// kind 1 leaves on visitor 0, but no advert is asked for.
TEST(Adverts, SendingVisitorOneAwayShowsNoAdvertAndCountsNothing) {
    AdvertGame g;
    GuestS visitor0, visitor1;
    g.gm.guestSs = {&visitor0, &visitor1};
    g.gm.PopupEventMenu2->SetActive(true);
    g.gm.PopupOn = true;
    g.gm.ClickEventButton2(1);
    EXPECT_TRUE(visitor1.getOut);
    EXPECT_TRUE(visitor1.clickSts);
    EXPECT_EQ(visitor1.exit, 3);
    EXPECT_FALSE(visitor0.getOut);
    EXPECT_FALSE(g.gm.PopupEventMenu2->activeSelf());
    EXPECT_FALSE(g.gm.PopupOn);
    EXPECT_EQ(g.first->shows, 0);
    EXPECT_EQ(g.gm.acmAds, 0);
    g.gm.guestSs.clear();
}

// Kind 2 is used throughout because its boost and cool-down are plain flags, so a reward can be
// seen there as well as in the advert count.
TEST(Adverts, OnlyACompletedAdvertPaysAndOnlyOnce) {
    struct Case {
        const char* what;
        // When false, the request goes on to the second service, which fails as soon as it is
        // shown.
        bool firstReady;
        std::function<void(AdvertGame&)> run;
        int rewards;
        bool shown;  // ShowRewarded said yes
    };
    using O = eng::AdOutcome;
    const Case cases[] = {
        {"completed", true, [](AdvertGame& g) { g.first->Report(O::Completed); }, 1, true},
        {"reported twice before the hand-over", true,
         [](AdvertGame& g) {
             g.first->Report(O::Completed);
             g.first->Report(O::Completed);
         },
         1, true},
        {"reported again after the hand-over", true,
         [](AdvertGame& g) {
             g.first->Report(O::Completed);
             g.t.Frames(1);
             g.first->Report(O::Completed);
         },
         1, true},
        {"reported from two threads", true,
         [](AdvertGame& g) {
             // The threads race only with each other. Both are joined before the next frame, so
             // the hand-over itself still happens on the test's thread.
             std::thread a([&] { g.first->Report(O::Completed); });
             std::thread b([&] { g.first->Report(O::Completed); });
             a.join();
             b.join();
         },
         1, true},
        {"skipped", true, [](AdvertGame& g) { g.first->Report(O::Skipped); }, 0, true},
        {"skipped, then completed", true,
         [](AdvertGame& g) {
             // The first outcome stands: a completion after a skip must not turn it into a reward.
             g.first->Report(O::Skipped);
             g.first->Report(O::Completed);
         },
         0, true},
        {"fails while showing", true, [](AdvertGame& g) { g.first->Report(O::Failed); }, 0, true},
        {"first not ready, the second fails to show", false, [](AdvertGame&) {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AdvertGame g;
        g.first->ready = c.firstReady;
        const int64_t acm = g.gm.acmAds;
        // True means only that an advert began. The row that fails while showing still gets true;
        // the last row gets false because its failure comes back during the call.
        EXPECT_EQ(g.gm.ADSManager->ShowRewarded(2), c.shown);
        EXPECT_EQ(g.first->shows, c.firstReady ? 1 : 0);
        EXPECT_EQ(g.second->shows, c.firstReady ? 0 : 1);
        c.run(g);
        // One frame hands over the reward; the second would reveal a duplicate payment.
        g.t.Frames(2);
        EXPECT_EQ(g.gm.acmAds - acm, c.rewards);
        // The boost and its cool-down come only with the reward.
        EXPECT_EQ(g.gm.event1On, c.rewards == 1);
        EXPECT_EQ(g.gm.AdsCoolTimeOn[0], c.rewards == 1);
        EXPECT_FALSE(g.gm.ADSManager->Showing());
    }
}

TEST(Adverts, AnAdvertRequestedWhileAnotherShowsIsRefused) {
    AdvertGame g;
    // Kind 4 pays coins and kind 5 pays gold, so the balances tell which of the two requests was
    // honoured.
    ASSERT_TRUE(g.gm.ADSManager->ShowRewarded(4));
    EXPECT_FALSE(g.gm.ADSManager->ShowRewarded(5));
    EXPECT_EQ(g.first->shows, 1);
    g.first->Report(eng::AdOutcome::Completed);
    // The report is in but no frame has run yet, so nothing has been paid when these are read.
    int64_t gold = g.gm.gold, coin = g.gm.coin;
    g.t.Seconds(4);
    EXPECT_EQ(g.gm.gold, gold);  // the refused kind 5 paid nothing
    EXPECT_EQ(g.gm.coin - coin, adverts::LevelRewardAmount(g.gm.userLevel));
    EXPECT_TRUE(g.gm.ADSManager->ShowRewarded(5));  // free again once the first is over
}

TEST(Adverts, APassStandsInForTheAdvert) {
    AdvertGame g;
    g.gm.adsPass = 1;
    // No frame runs before the checks below: a pass pays inside the click, while an advert's
    // reward waits for the frame loop.
    g.gm.ClickEventButton(1);
    EXPECT_EQ(g.first->shows, 0);
    EXPECT_EQ(g.gm.adsPass, 0);
    EXPECT_TRUE(g.gm.event1On);
    EXPECT_TRUE(g.gm.AdsCoolTimeOn[0]);
    EXPECT_EQ(g.gm.todayAds, 1);
    EXPECT_EQ(g.gm.acmAds, 1);
    EXPECT_GE(g.t.Count("hudGetContent2Text"), 1);
    // Without a pass the next button shows an advert.
    g.gm.ClickEventButton(2);
    EXPECT_EQ(g.first->shows, 1);
    // The advert is only on screen; without a report there is no boost.
    EXPECT_FALSE(g.gm.event2On);
}

TEST(Adverts, BoostButtonsWhileRunningOrResting) {
    AdvertGame g;
    // Resting without a boost: nothing at all, not even a notice.
    g.gm.AdsCoolTimeOn[0] = true;
    // Both kinds of floating text are counted, so a notice of either kind would show as a
    // difference.
    int notices = g.t.Count("hudGetContentText") + g.t.Count("hudGetContent2Text");
    g.gm.ClickEventButton(1);
    EXPECT_EQ(g.first->shows, 0);
    EXPECT_EQ(g.t.Count("hudGetContentText") + g.t.Count("hudGetContent2Text"), notices);
    // Running: a notice and no advert.
    g.gm.event2On = true;
    // Slot 1 is not resting here, so it is the running boost alone that stops the advert.
    g.gm.ClickEventButton(2);
    EXPECT_EQ(g.first->shows, 0);
    EXPECT_GT(g.t.Count("hudGetContent2Text"), 0);
}

TEST(Adverts, ShopGiftRestsFromThePressEvenWithNoAdvert) {
    AdvertGame g;
    // With the first service not ready and the second failing on show, no advert can be completed.
    g.first->ready = false;
    g.gm.ShopPopupOpen();
    int64_t coin = g.gm.coin;
    g.gm.ShopAdsRewardButton(0);
    g.t.Seconds(3);
    EXPECT_TRUE(g.gm.AdsCoolTimeOn[2]);
    // The rest starts at 300 seconds when the button is pressed, and 3 seconds have passed: 300 -
    // 3 = 297.
    EXPECT_NEAR(g.gm.AdsCoolTime[2], 297, 0.1);
    EXPECT_EQ(g.gm.coin, coin);
    EXPECT_EQ(g.gm.acmAds, 0);
    // A second press while it rests asks for nothing.
    g.gm.ShopAdsRewardButton(0);
    // Still the one request from the first press.
    EXPECT_EQ(g.second->shows, 1);
}

// Inputs 1 to 3 buy coins and 4 to 6 buy ice. No frame runs between a call and its checks, so the
// credit must be there when exchangeCoin returns.
TEST(Adverts, ExchangesPayGoldAndCreditAtOnce) {
    struct Case {
        int input;
        int64_t gold, coin, ice;
    };
    const Case cases[] = {{1, 10, 1000, 0}, {2, 50, 6000, 0}, {3, 100, 15000, 0},
                          {4, 45, 0, 1},    {5, 199, 0, 5},   {6, 777, 0, 25}};
    TestGame t;
    GameManager& gm = t.StartShop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        gm.gold = c.gold;  // exactly the price
        // Read once for both calls, so the checks after the refused one still expect exactly one
        // credit.
        int64_t coin = gm.coin, ice = gm.ice;
        gm.exchangeCoin(c.input);
        EXPECT_EQ(gm.gold, 0);
        EXPECT_EQ(gm.coin - coin, c.coin);
        EXPECT_EQ(gm.ice - ice, c.ice);
        gm.gold = c.gold - 1;  // one short: refused, nothing changes
        gm.exchangeCoin(c.input);
        EXPECT_EQ(gm.gold, c.gold - 1);
        EXPECT_EQ(gm.coin - coin, c.coin);
        EXPECT_EQ(gm.ice - ice, c.ice);
    }
    // Plenty of gold, so an unknown input can't be refused merely for lack of it.
    gm.gold = 10000;
    for (int bad : {0, 7, -1}) gm.exchangeCoin(bad);
    EXPECT_EQ(gm.gold, 10000);
}

TEST(Adverts, RestartDuringABoostKeepsItsTimeLeft) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    gm.AdsReward(3);
    gm.AdsReward(2);
    t.Seconds(10);
    // The restart replaces the engine and its scene, so the test goes on with the new manager and
    // leaves `gm` alone.
    GameManager& again = t.Restart();
    t.Frames(1);
    EXPECT_TRUE(again.event2On);
    EXPECT_TRUE(again.eventGuestOn);
    EXPECT_EQ(again.event2, 2);
    // Boost times count up from 0 and cool-downs count down from 300, so 10 seconds of play give
    // 10 here and 290 below.
    EXPECT_NEAR(again.event2Time, 10, 0.1);
    EXPECT_NEAR(again.event1Time, 10, 0.1);
    EXPECT_NEAR(again.AdsCoolTime[1], 290, 0.1);
    EXPECT_TRUE(again.AdsCoolTimeOn[1]);
    // Near their end they still end, and the button is free again.
    again.event1Time = again.event2Time = 299;
    again.AdsCoolTime[1] = 1;
    t.Seconds(2);
    EXPECT_FALSE(again.event2On);
    EXPECT_FALSE(again.event1On);
    // Back from 2 to its normal value of 1.
    EXPECT_EQ(again.event2, 1);
    EXPECT_FALSE(again.AdsCoolTimeOn[1]);
}

TEST(Adverts, HouseAdvertCountsGameTimeAndPaysOnlyWhenWatchedToTheEnd) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    // Read from the game data, so the test follows the configured length.
    const float seconds = FeatureNode("adverts.houseAd.seconds").get<float>();
    // Closed early: a skip, no boost, no cool-down, and the next advert is ready.
    ASSERT_TRUE(t.Press("EventMenuButton"));
    ASSERT_TRUE(t.Press("AdsButton0"));
    ASSERT_NE(t.engine->FindButton("HouseAdClose"), nullptr);
    t.Seconds(seconds / 2);
    ASSERT_TRUE(t.Press("HouseAdClose"));
    t.Frames(1);
    EXPECT_FALSE(gm.event1On);
    EXPECT_FALSE(gm.AdsCoolTimeOn[0]);
    EXPECT_EQ(gm.acmAds, 0);
    EXPECT_EQ(t.engine->FindButton("HouseAdClose"), nullptr);
    // Watched to the end, then closed: the reward.
    ASSERT_TRUE(t.Press("AdsButton0"));
    // The extra tenth of a second, 6 frames, keeps rounding from leaving the advert just short of
    // its end.
    t.Seconds(seconds + 0.1f);
    EXPECT_FALSE(gm.event1On);  // nothing before the close
    ASSERT_TRUE(t.Press("HouseAdClose"));
    // Press runs a frame after the click, and that frame hands over the reward.
    EXPECT_TRUE(gm.event1On);
    EXPECT_TRUE(gm.AdsCoolTimeOn[0]);
    EXPECT_EQ(gm.acmAds, 1);
    // The boost button rests from the next frame on.
    t.Frames(1);
    EXPECT_FALSE(t.engine->FindButton("AdsButton0")->button->interactable);
}

TEST(Adverts, ShopDotShowsOnlyWhileAGiftCanBeClaimed) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    EXPECT_TRUE(gm.Dot[3]->activeSelf());  // the house advert is ready and both gifts are free
    gm.ShopPopupOpen();
    // Opening the popup hides the dot by itself: no gift has been claimed and no frame has run.
    EXPECT_FALSE(gm.Dot[3]->activeSelf());
    gm.ShopAdsRewardButton(0);  // house advert on screen; the coin gift rests
    t.Frames(1);
    // Closed after a frame or so, which is a skip. The gift rests all the same, because its
    // cool-down starts with the press.
    ASSERT_TRUE(t.Press("HouseAdClose"));
    gm.ShopAdsRewardButton(1);
    t.Frames(1);
    ASSERT_TRUE(t.Press("HouseAdClose"));
    gm.ShopPopupExit();
    t.Frames(1);
    GameManager& again = t.Restart();
    t.Frames(1);
    EXPECT_FALSE(again.Dot[3]->activeSelf());  // both gifts rest: nothing to claim
    // Less than one frame of 1/60 s (about 0.017), so the rest runs out in the first frame and the
    // second leaves time for the dot to follow.
    again.AdsCoolTime[2] = 0.01f;
    t.Frames(2);
    EXPECT_TRUE(again.Dot[3]->activeSelf());  // the coin gift is free again
}
