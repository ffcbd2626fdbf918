// Quests and notification dots: every quest kind through its life (not yet
// earned, earned, claimed, claimed again, after a restart, after a day change),
// the bars' texts, the guided-quest line on the shop floor and the dots' rules.
#include <gtest/gtest.h>

#include <functional>

#include "SceneQuery.h"
#include "TestGame.h"
#include "coins/Coin.h"
#include "rewards/quests/QuestBook.h"
#include "rewards/quests/SliderController.h"

namespace {

// What a claim may pay.
struct Purse {
    int64_t coin = 0, gold = 0, ice = 0, passes = 0;
    bool operator==(const Purse&) const = default;
};

Purse PurseOf(const GameManager& gm) { return {gm.coin, gm.gold, gm.ice, gm.adsPass}; }
Purse operator-(const Purse& a, const Purse& b) { return {a.coin - b.coin, a.gold - b.gold, a.ice - b.ice, a.passes - b.passes}; }

std::ostream& operator<<(std::ostream& os, const Purse& p) {
    return os << "{coin " << p.coin << ", gold " << p.gold << ", ice " << p.ice << ", passes " << p.passes << "}";
}

// Runs until every reward pickup has landed.
void Settle(TestGame& t) {
    for (int i = 0; i < 60 * 30; ++i) {
        if (rewardflight::Pending(rewardflight::kCoin) == 0 && rewardflight::Pending(rewardflight::kGold) == 0 &&
            rewardflight::Pending(rewardflight::kIce) == 0)
            return;
        t.Frames(1);
    }
    ADD_FAILURE() << "reward pickups still in flight after 30 s";
}

// A shop past the tutorial with no stand open: no customer comes, so only quests pay.
GameManager& ReadyShop(TestGame& t) {
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    t.Frames(1);
    return gm;
}

SliderController* BarOf(TestGame& t, const std::string& row) {
    eng::Object* o = t.engine->scene()->Find(row);
    return o ? o->GetBehaviour<SliderController>() : nullptr;
}

void OpenQuests(TestGame& t, int tab) {
    ASSERT_TRUE(t.Press("QuestButton"));
    ASSERT_TRUE(t.gm().QuestPopup->activeSelf());
    t.gm().setPopupQuest(tab);
    t.Frames(1);
}

bool Shown(TestGame& t, const std::string& name) {
    eng::Object* o = t.engine->scene()->Find(name);
    return o && o->activeInHierarchy();
}

struct QuestCase {
    const char* name;
    std::function<void(GameManager&)> before;  // the earlier quests it waits behind
    std::function<void(GameManager&)> earn;    // what the player did to earn it
    int tab;
    const char* button;                         // its claim button in the quest popup
    std::function<void(TestGame&)> tapAnyway;   // the claim handler itself, as a stale button would call it
    Purse pays;
    std::function<bool(const GameManager&)> claimed;
    bool daily;
};

void Guides(GameManager& gm, int upTo) {
    for (int q = 0; q < upTo; ++q) gm.defQuest[static_cast<size_t>(q)] = gm.defQuestReward[static_cast<size_t>(q)] = true;
}

std::vector<QuestCase> Cases() {
    auto none = [](GameManager&) {};
    auto guide = [](int q) { return [q](TestGame& t) { t.gm().ClickDefQuest(q); }; };
    auto sell = [](const char* row, int input) {
        return [row, input](TestGame& t) { BarOf(t, row)->getRewardSell(input); };
    };
    auto day = [](int d) {
        return [d](TestGame& t) { BarOf(t, "QuestDay" + std::to_string(d))->getRewardDay(d); };
    };
    auto dayDone = [](int d) { return [d](const GameManager& gm) { return bool(gm.dayQuestReward[static_cast<size_t>(d)]); }; };
    std::vector<QuestCase> c = {
        {"guide 0 (coins)", none, [](GameManager& gm) { gm.defQuest[0] = true; }, 0, "QuestGuideClaim", guide(0),
         {100, 0, 0, 0}, [](const GameManager& gm) { return bool(gm.defQuestReward[0]); }, false},
        {"guide 6 (units ordered)", [](GameManager& gm) { Guides(gm, 6); }, [](GameManager& gm) { gm.acmPur = 100; }, 0,
         "QuestGuideClaim", guide(6), {500, 0, 0, 0}, [](const GameManager& gm) { return bool(gm.defQuestReward[6]); }, false},
        {"guide 16 (gold)", [](GameManager& gm) { Guides(gm, 16); }, [](GameManager& gm) { gm.defQuest[16] = true; }, 0,
         "QuestGuideClaim", guide(16), {0, 50, 0, 0}, [](const GameManager& gm) { return bool(gm.defQuestReward[16]); }, false},
        {"guide 26 (items made, ice)", [](GameManager& gm) { Guides(gm, 26); }, [](GameManager& gm) { gm.acmMake = 5; }, 0,
         "QuestGuideClaim", guide(26), {0, 0, 1, 0}, [](const GameManager& gm) { return bool(gm.defQuestReward[26]); }, false},
        {"sales rung 0", none, [](GameManager& gm) { gm.acmSell = 10; }, 0, "QuestSalesClaim", sell("QuestSales", 0),
         {150, 0, 0, 0}, [](const GameManager& gm) { return gm.sellQuestReward == 1; }, false},
        {"sales top rung repeats",
         [](GameManager& gm) {
             gm.sellQuestReward = 7;
             for (int r = 0; r < 7; ++r) gm.sellQuest[static_cast<size_t>(r)] = true;
             gm.acmSell = 200000;
         },
         [](GameManager& gm) { gm.acmSell = 1000000; }, 0, "QuestSalesClaim", sell("QuestSales", 0), {500000, 0, 0, 0},
         [](const GameManager& gm) { return gm.sellQuestReward == 7 && !gm.sellQuest[7] && gm.acmSell == 0; }, false},
        {"coin rung 0", none, [](GameManager& gm) { gm.acmCoin = 10000; }, 0, "QuestCoinsClaim", sell("QuestCoins", 1),
         {0, 100, 0, 0}, [](const GameManager& gm) { return gm.coinQuestReward == 1; }, false},
        {"coin top rung repeats",
         [](GameManager& gm) {
             gm.coinQuestReward = 3;
             for (int r = 0; r < 3; ++r) gm.coinQuest[static_cast<size_t>(r)] = true;
             gm.acmCoin = 2000000;
         },
         [](GameManager& gm) { gm.acmCoin = 10000000; }, 0, "QuestCoinsClaim", sell("QuestCoins", 1), {0, 500, 0, 0},
         [](const GameManager& gm) { return gm.coinQuestReward == 3 && !gm.coinQuest[3] && gm.acmCoin == 0; }, false},
        {"advert quest", [](GameManager& gm) { gm.acmAds = 9; }, [](GameManager& gm) { gm.acmAds = 12; }, 0,
         "QuestAdvertClaim", sell("QuestAdvert", 3), {0, 0, 0, 1}, [](const GameManager& gm) { return gm.acmAds == 2; },
         false},
        {"daily 0 units ordered", none, [](GameManager& gm) { gm.todayBuy = 100; }, 1, "QuestDay0Claim", day(0),
         {0, 5, 0, 0}, dayDone(0), true},
        {"daily 1 items sold", none, [](GameManager& gm) { gm.todaySell = 100; }, 1, "QuestDay1Claim", day(1),
         {0, 5, 0, 0}, dayDone(1), true},
        {"daily 2 advert", none, [](GameManager& gm) { gm.todayAds = 1; }, 1, "QuestDay2Claim", day(2), {0, 5, 0, 0},
         dayDone(2), true},
        {"daily 3 visitors", none, [](GameManager& gm) { gm.todayGuestS = 10; }, 1, "QuestDay3Claim", day(3),
         {0, 5, 0, 0}, dayDone(3), true},
        {"daily 4 play time", none, [](GameManager& gm) { gm.todayPlayTime = 1800; }, 1, "QuestDay4Claim", day(4),
         {0, 5, 0, 0}, dayDone(4), true},
        {"daily 5 five dailies", none, [](GameManager& gm) { gm.todayQuest = 5; }, 1, "QuestDay5Claim", day(5),
         {0, 10, 0, 0}, dayDone(5), true},
    };
    return c;
}

class QuestKinds : public ::testing::TestWithParam<size_t> {};

TEST_P(QuestKinds, PaysOnceWhenEarnedAndNeverOtherwise) {
    const QuestCase qc = Cases()[GetParam()];
    SCOPED_TRACE(qc.name);
    TestGame t;
    GameManager* gm = &ReadyShop(t);
    qc.before(*gm);
    t.Frames(2);
    OpenQuests(t, qc.tab);

    // Not yet earned: no button, no dot, and the handler itself pays nothing.
    EXPECT_FALSE(Shown(t, qc.button));
    EXPECT_FALSE(gm->Dot[0]->activeSelf());
    Purse start = PurseOf(*gm);
    qc.tapAnyway(t);
    Settle(t);
    EXPECT_EQ(PurseOf(*gm) - start, Purse{});
    EXPECT_FALSE(qc.claimed(*gm));

    // Earned: the button and the quest dot appear; one press pays once, and the dot goes.
    qc.earn(*gm);
    t.Frames(2);
    EXPECT_TRUE(Shown(t, qc.button));
    EXPECT_TRUE(gm->Dot[0]->activeSelf());
    const Purse stats0{gm->statQuestCoin, gm->statQuestGold, gm->statQuestIce, gm->statQuestPasses};
    ASSERT_TRUE(t.Press(qc.button));
    EXPECT_TRUE(qc.claimed(*gm));
    EXPECT_FALSE(Shown(t, qc.button));
    EXPECT_FALSE(gm->Dot[0]->activeSelf());
    const Purse stats1{gm->statQuestCoin, gm->statQuestGold, gm->statQuestIce, gm->statQuestPasses};
    EXPECT_EQ(stats1 - stats0, qc.pays);

    // A restart while the pickups still fly: they land once, and the claim stays made.
    gm = &t.Restart();
    Settle(t);
    EXPECT_EQ(PurseOf(*gm) - start, qc.pays);
    EXPECT_TRUE(qc.claimed(*gm));

    // Claimed again (a stale button, a second tap): nothing, though a guided or daily
    // quest's counters still show its goal.
    const Purse paid = PurseOf(*gm);
    t.Frames(2);
    OpenQuests(t, qc.tab);
    qc.tapAnyway(t);
    qc.tapAnyway(t);
    Settle(t);
    EXPECT_EQ(PurseOf(*gm) - paid, Purse{});

    // A day change: a daily quest opens again and must be earned anew; the rest keep their state.
    gm->resetQuestDay();
    t.Frames(2);
    qc.tapAnyway(t);
    Settle(t);
    EXPECT_EQ(PurseOf(*gm) - paid, Purse{});
    if (qc.daily) {
        EXPECT_FALSE(qc.claimed(*gm));
        qc.earn(*gm);
        t.Frames(2);
        ASSERT_TRUE(t.Press(qc.button));
        Settle(t);
        EXPECT_EQ(PurseOf(*gm) - paid, qc.pays);
    } else {
        EXPECT_TRUE(qc.claimed(*gm));
    }
}

INSTANTIATE_TEST_SUITE_P(Quests, QuestKinds, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             std::string n = Cases()[i.param].name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// A repeated tap in one frame pays the quest once: the second finds it paid (guide:
// its button still names the quest it showed; sales: the next rung is not reached).
TEST(Quests, ARepeatedTapInOneFramePaysOnce) {
    struct Tap {
        const char* name;
        std::function<void(GameManager&)> earn;
        const char* button;
        int tab;
        Purse pays;
    };
    const Tap taps[] = {
        {"guide, the next one done too", [](GameManager& gm) { gm.defQuest[0] = gm.defQuest[1] = true; }, "defQuestBtn", 0,
         {100, 0, 0, 0}},
        {"guide from the popup", [](GameManager& gm) { gm.defQuest[0] = gm.defQuest[1] = true; }, "QuestGuideClaim", 0,
         {100, 0, 0, 0}},
        {"sales rung", [](GameManager& gm) { gm.acmSell = 150; }, "QuestSalesClaim", 0, {150, 0, 0, 0}},
        {"advert quest, 15 adverts", [](GameManager& gm) { gm.acmAds = 15; }, "QuestAdvertClaim", 0, {0, 0, 0, 1}},
        {"daily quest", [](GameManager& gm) { gm.todayBuy = 120; }, "QuestDay0Claim", 1, {0, 5, 0, 0}},
    };
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.name);
        TestGame t;
        GameManager& gm = ReadyShop(t);
        tap.earn(gm);
        t.Frames(2);
        if (std::string(tap.button) != "defQuestBtn") OpenQuests(t, tap.tab);
        const Purse start = PurseOf(gm);
        eng::Object* b = t.engine->FindButton(tap.button);
        ASSERT_NE(b, nullptr);
        t.engine->PressButton(b);
        t.engine->PressButton(b);
        t.Frames(1);
        Settle(t);
        EXPECT_EQ(PurseOf(gm) - start, tap.pays);
    }
}

// The bars' progress texts, values and maxima.
TEST(Quests, BarsShowProgressAsTheirRungOrDay) {
    struct Row {
        const char* name;
        std::function<void(GameManager&)> set;
        const char* bar;
        int tab;
        const char* count;
        const char* reward;
        float value, max;
    };
    const Row rows[] = {
        {"sales rung 0", [](GameManager& gm) { gm.acmSell = 7; }, "QuestSales", 0, "[7 / 10]", "150", 7, 10},
        {"sales after the top rung", [](GameManager& gm) { gm.sellQuestReward = 7; gm.acmSell = 0; }, "QuestSales", 0,
         "[0 / 1000000]", "500,000", 0, 1000000},
        {"coin rung 1 in thousands", [](GameManager& gm) { gm.coinQuestReward = 1; gm.acmCoin = 12345; }, "QuestCoins", 0,
         "[12,000 / 100,000]", "200", 12, 100},
        {"coins above the goal show full", [](GameManager& gm) { gm.acmCoin = 25000; }, "QuestCoins", 0,
         "[25,000 / 10,000]", "100", 10, 10},
        {"advert quest", [](GameManager& gm) { gm.acmAds = 4; }, "QuestAdvert", 0, "[4 / 10]", "1", 4, 10},
        {"play time in whole minutes", [](GameManager& gm) { gm.todayPlayTime = 12 * 60 + 59; }, "QuestDay4", 1,
         "[12 / 30]", "5", 12, 30},
        {"daily claimed shows full",
         [](GameManager& gm) {
             gm.todaySell = 100;
             gm.dayQuestDay[1] = gm.dayQuestReward[1] = true;
         },
         "QuestDay1", 1, "[100 / 100]", "5", 100, 100},
        {"five dailies", [](GameManager& gm) { gm.todayQuest = 3; }, "QuestDay5", 1, "[3 / 5]", "10", 3, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestGame t;
        GameManager& gm = ReadyShop(t);
        r.set(gm);
        OpenQuests(t, r.tab);
        SliderController* s = BarOf(t, r.bar);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->countText->text->text, r.count);
        EXPECT_EQ(s->rewardText->text->text, r.reward);
        EXPECT_FLOAT_EQ(s->bar->slider->value, r.value);
        EXPECT_FLOAT_EQ(s->bar->slider->maxValue, r.max);
    }
}

TEST(Quests, DailyQuestsCountTowardTheFifthAndPlayTimeAccumulates) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    gm.todayBuy = 100;
    gm.todaySell = 100;
    gm.todayAds = 1;
    gm.todayGuestS = 10;
    gm.todayPlayTime = 1799.5f;
    t.Frames(1);
    EXPECT_EQ(gm.todayQuest, 4);  // the play time is one frame short
    EXPECT_FALSE(gm.dayQuestDay[5]);
    t.Seconds(1);
    EXPECT_TRUE(gm.dayQuestDay[4]);
    EXPECT_EQ(gm.todayQuest, 5);
    t.Frames(1);
    EXPECT_TRUE(gm.dayQuestDay[5]);
    EXPECT_EQ(gm.todayQuest, 5);  // the fifth does not count itself
    gm.resetQuestDay();
    for (size_t d = 0; d < 6; ++d) EXPECT_FALSE(gm.dayQuestDay[d] || gm.dayQuestReward[d]);
    EXPECT_EQ(gm.todayBuy + gm.todaySell + gm.todayAds + gm.todayGuestS + gm.todayQuest, 0);
    EXPECT_FLOAT_EQ(gm.todayPlayTime, 0);
}

// The new player's next goal under the top bar.
TEST(Quests, TheGuidedQuestLineLeadsTheNewPlayer) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(2);
    EXPECT_FALSE(gm.defQuestObj->activeSelf());  // not over the tutorial
    t.FinishTutorial();
    t.Frames(1);
    ASSERT_TRUE(gm.defQuestObj->activeSelf());
    EXPECT_EQ(gm.defQuestText->text->text, "[상품] 티셔츠 10개 주문\n(빙어 100 지급)");
    EXPECT_FALSE(gm.defQuestBtn->activeSelf());

    // A real first order of goods A completes it.
    gm.coin = 10000;
    ASSERT_TRUE(PressAll(t, {"TableMenuButton", "TableOffer0", "MiniPopupBuy", "PopupTablesClose", "GoodsMenuButton",
                             "GoodsMenu0", "GoodsBuy0", "GoodsOrderClose", "PopupGoodsClose"}));
    EXPECT_TRUE(gm.defQuestBtn->activeSelf());
    ASSERT_TRUE(t.Press("defQuestBtn"));
    EXPECT_TRUE(gm.defQuestReward[0]);
    EXPECT_EQ(gm.defQuestText->text->text, "[매대] 2번 매대 오픈\n(빙어 150 지급)");

    // A tap on the line opens the quest popup on its first tab, with the same quest.
    gm.setPopupQuest(1);
    ASSERT_TRUE(t.Press("defQuestObj"));
    EXPECT_TRUE(gm.QuestPopup->activeSelf());
    EXPECT_TRUE(gm.PopupQuest0->activeSelf());
    EXPECT_FALSE(gm.PopupQuest1->activeSelf());
    EXPECT_EQ(t.engine->scene()->Find("QuestGuideText")->text->text, gm.defQuestText->text->text);
    EXPECT_EQ(t.engine->scene()->Find("QuestGuideTitle")->text->text, "가이드 퀘스트 2 / 30");
    ASSERT_TRUE(t.Press("QuestPopupClose"));
    EXPECT_FALSE(gm.PopupOn);

    // Only on the shop floor.
    ASSERT_TRUE(t.Press("LeftBuuton"));
    t.Seconds(1);
    EXPECT_FALSE(gm.defQuestObj->activeSelf());
    ASSERT_TRUE(t.Press("RightBuuton"));
    t.Seconds(1);
    EXPECT_TRUE(gm.defQuestObj->activeSelf());
}

TEST(Quests, AQuestDoneEarlyShowsItsButtonWhenItsTurnComes) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    for (int q = 0; q < 18; ++q) gm.defQuest[static_cast<size_t>(q)] = gm.defQuestReward[static_cast<size_t>(q)] = true;
    gm.defQuest[19] = true;  // staff member 3 hired before quest 18's stand
    t.Frames(1);
    EXPECT_FALSE(gm.defQuestBtn->activeSelf());
    EXPECT_EQ(gm.defQuestBtn->button->arg, 18);
    gm.defQuest[18] = true;
    t.Frames(1);
    ASSERT_TRUE(t.Press("defQuestBtn"));
    EXPECT_TRUE(gm.defQuestBtn->activeSelf());
    EXPECT_EQ(gm.defQuestBtn->button->arg, 19);
    // After the thirtieth the line stays hidden.
    for (size_t q = 0; q < 30; ++q) gm.defQuest[q] = gm.defQuestReward[q] = true;
    t.Frames(2);
    EXPECT_FALSE(gm.defQuestObj->activeSelf());
    gm.ClickDefQuest(29);
    Settle(t);
    EXPECT_EQ(gm.statQuestCoin, 2000);  // quest 18 only: the last claim found every quest paid
}

// Each dot follows its rule, and the dots of features not in the game stay hidden.
TEST(Quests, DotsFollowTheirRules) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Frames(1);
    // The shop's dot (3) is the adverts' own rule, tested with them: free gifts raise it at once.
    for (size_t d : {0, 2, 4, 5}) EXPECT_FALSE(gm.Dot[d]->activeSelf()) << "dot " << d;

    // Mini-game: shown while it can be started, hidden while it cools down.
    EXPECT_TRUE(gm.miniGameOn);
    EXPECT_TRUE(gm.Dot[1]->activeSelf());
    gm.miniGameOn = false;
    t.Frames(1);
    EXPECT_FALSE(gm.Dot[1]->activeSelf());

    // Workshop: a finished item raises it; collecting does not lower it; only the menu does.
    gm.workShopOn = true;
    gm.makingOnObj[0] = true;
    gm.makingOnTime[0] = 5;
    t.Frames(1);
    EXPECT_FALSE(gm.Dot[2]->activeSelf());
    gm.makingOnTime[0] = 0;
    t.Frames(1);
    EXPECT_TRUE(gm.Dot[2]->activeSelf());
    gm.makingOnObj[0] = false;
    t.Frames(1);
    EXPECT_TRUE(gm.Dot[2]->activeSelf());
    gm.Dot[2]->SetActive(false);
    t.Frames(1);
    EXPECT_FALSE(gm.Dot[2]->activeSelf());

    // New workshop furniture: only while the workshop is open.
    gm.Dot[4]->SetActive(true);
    gm.Dot[5]->SetActive(true);
    t.Frames(1);
    EXPECT_TRUE(gm.Dot[4]->activeSelf() && gm.Dot[5]->activeSelf());
    gm.workShopOn = false;
    t.Frames(1);
    EXPECT_FALSE(gm.Dot[4]->activeSelf() || gm.Dot[5]->activeSelf());
}

// Saved quest values out of range are repaired at start-up instead of used as indexes.
TEST(Quests, DamagedQuestValuesAreRepairedAtStart) {
    TestGame t;
    GameManager* gm = &ReadyShop(t);
    gm->sellQuestReward = 99;
    gm->coinQuestReward = -4;
    gm->dayQuestReward.resize(2);
    gm->sellQuest.resize(3);
    gm->acmAds = -30;
    gm->todayPlayTime = -5;
    OpenQuests(t, 0);
    t.Frames(2);  // the frame still runs, and saves what it has
    gm = &t.Restart();
    t.Frames(1);
    EXPECT_EQ(gm->sellQuestReward, 7);
    EXPECT_EQ(gm->coinQuestReward, 0);
    EXPECT_EQ(gm->dayQuestReward.size(), 6u);
    EXPECT_EQ(gm->sellQuest.size(), 8u);
    EXPECT_EQ(gm->acmAds, 0);
    EXPECT_GE(gm->todayPlayTime, 0);
}

// Each player's step raises the guided quest its row names, and only that one.
TEST(Quests, PlayerStepsRaiseTheirGuidedQuests) {
    struct Step {
        const char* step;
        int index;
        int quest;  // -1: none
    };
    const Step steps[] = {{"goodsOrdered", 0, 0},     {"goodsOrdered", 1, -1},     {"standOpened", 1, 1},
                          {"standOpened", 3, 5},      {"standOpened", 8, 20},      {"standOpened", 0, -1},
                          {"warehouseUpgraded", 7, 5}, {"furnitureRaised", 27, 14}, {"furnitureRaised", 15, 29},
                          {"furnitureRaised", 4, -1}, {"staffHired", 3, 19},       {"skillUpgraded", 2, 16},
                          {"workshopOpened", -1, 24}, {"itemCollected", 0, 25},    {"itemCollected", 1, -1},
                          {"noSuchStep", 1, -1}};
    TestGame t;
    GameManager& gm = ReadyShop(t);
    for (const Step& s : steps) {
        std::fill(gm.defQuest.begin(), gm.defQuest.end(), false);
        gm.DefQuestStep(s.step, s.index);
        for (int q = 0; q < static_cast<int>(gm.defQuest.size()); ++q)
            EXPECT_EQ(bool(gm.defQuest[static_cast<size_t>(q)]), q == s.quest) << s.step << " " << s.index << " quest " << q;
    }
    // Through the game: ordering kind A and opening the second stand.
    std::fill(gm.defQuest.begin(), gm.defQuest.end(), false);
    gm.coin = 100000;
    gm.ClickTableButton(0);
    gm.ClickGetGoodsButtonA(0, 10);
    gm.ClickTableButton(1);
    EXPECT_TRUE(gm.defQuest[0]);
    EXPECT_TRUE(gm.defQuest[1]);
}

// Every guided quest can be done: some step, order count or making count in data raises it.
TEST(Quests, EveryGuidedQuestHasAWayToBeDone) {
    TestGame t;
    ReadyShop(t);
    const quests::QuestBook& b = quests::Book();
    std::vector<int> ways(b.guide.size(), 0);
    auto count = [&](int q) {
        ASSERT_GE(q, 0);
        ASSERT_LT(q, static_cast<int>(ways.size()));
        ways[static_cast<size_t>(q)] += 1;
    };
    for (const auto& [step, rows] : b.bySteps)
        for (const auto& r : rows) count(r.quest);
    for (const auto& m : b.byOrders) count(m.quest);
    for (const auto& m : b.byMaking) count(m.quest);
    for (size_t q = 0; q < ways.size(); ++q) EXPECT_GE(ways[q], 1) << "guided quest " << q;
}

// The line and the popup's rows keep clear of each other and of their neighbours.
TEST(Quests, TheLineAndTheRowsFitTheirPlaces) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    auto rect = [&](const std::string& name) {
        eng::Object* o = t.engine->scene()->Find(name);
        EXPECT_NE(o, nullptr) << name;
        eng::Vec3 p = o ? o->position() : eng::Vec3{};
        eng::Vec2 sz = o ? o->size : eng::Vec2{};
        return eng::Rect{p.x - sz.x / 2, p.y - sz.y / 2, sz.x, sz.y};
    };
    auto overlap = [](eng::Rect a, eng::Rect b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    auto inside = [](eng::Rect in, eng::Rect out) {
        return in.x >= out.x && in.y >= out.y && in.x + in.w <= out.x + out.w && in.y + in.h <= out.y + out.h;
    };
    ASSERT_TRUE(gm.defQuestObj->activeSelf());
    for (const char* other : {"topbar", "LeftBuuton", "RightBuuton", "TableCheckButton"})
        EXPECT_FALSE(overlap(rect("defQuestObj"), rect(other))) << other;
    EXPECT_TRUE(inside(rect("defQuestText"), rect("defQuestObj")));
    EXPECT_TRUE(inside(rect("defQuestBtn"), rect("defQuestObj")));
    EXPECT_FALSE(overlap(rect("defQuestText"), rect("defQuestBtn")));

    OpenQuests(t, 0);
    const eng::Rect panel = rect("QuestPopupPanel");
    std::vector<std::vector<std::string>> tabs = {{"QuestTab0", "QuestTab1", "QuestGuide", "QuestSales", "QuestCoins", "QuestAdvert"},
                                                  {"QuestTab0", "QuestTab1"}};
    for (int d = 0; d < 6; ++d) tabs[1].push_back("QuestDay" + std::to_string(d));
    for (const auto& names : tabs)
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(inside(rect(names[i]), panel)) << names[i];
            for (size_t j = i + 1; j < names.size(); ++j)
                EXPECT_FALSE(overlap(rect(names[i]), rect(names[j]))) << names[i] << " / " << names[j];
            // Inside a bar row: the name, the bar, the reward and the button each have their own place.
            if (names[i].rfind("QuestTab", 0) == 0 || names[i] == "QuestGuide") continue;
            const std::vector<std::string> parts = {names[i] + "Title", names[i] + "Bar", names[i] + "Reward",
                                                    names[i] + "Claim"};
            for (size_t a = 0; a < parts.size(); ++a) {
                EXPECT_TRUE(inside(rect(parts[a]), rect(names[i]))) << parts[a];
                for (size_t b = a + 1; b < parts.size(); ++b)
                    EXPECT_FALSE(overlap(rect(parts[a]), rect(parts[b]))) << parts[a] << " / " << parts[b];
            }
        }
}

}  // namespace
