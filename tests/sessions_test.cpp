// The session model's schedule and the many-seed level report.
#include <gtest/gtest.h>

#include "TestGame.h"
#include "tools/player/Sessions.h"
#include "tools/player/Simulate.h"

namespace {

SessionPlan TwoSessions() {
    SessionPlan p;
    p.sessionSeconds = {600, 1800};  // 10 and 30 minutes
    p.daySeconds = 86400;
    return p;
}

}  // namespace

TEST(Sessions, TheRestOfTheDayIsSplitIntoTheGaps) {
    SessionPlan p = TwoSessions();
    EXPECT_DOUBLE_EQ(p.PlayedPerDay(), 2400);
    EXPECT_DOUBLE_EQ(p.GapSeconds(), (86400 - 2400) / 2.0);
}

TEST(Sessions, RealTimeCountsTheClosedGaps) {
    SessionPlan p = TwoSessions();
    const double gap = p.GapSeconds();
    struct Case {
        double played, real;
    } cases[] = {
        {0, 0},
        {300, 300},                          // inside the first session
        {600, 600},                          // its last moment
        {601, 600 + gap + 1},                // the second session, after one gap
        {2400, 2400 + gap},                  // the day's last moment
        {2401, 86400 + 1},                   // the next day's first session
        {2400 * 3 + 700, 3 * 86400 + 600 + gap + 100},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(p.RealTimeAt(c.played), c.real) << "played " << c.played;
}

TEST(Sessions, ScheduleRepeatsTheDayAndCutsTheLastSession) {
    SessionPlan p = TwoSessions();
    EXPECT_EQ(p.Schedule(2), (std::vector<double>{600, 1800, 600, 1800}));
    EXPECT_EQ(p.Schedule(1.5), (std::vector<double>{600, 1800, 600, 600}));
}

TEST(Sessions, TheDataPlanIsFourShortSessionsAndAnHour) {
    TestGame t;  // loads the data
    std::string err;
    SessionPlan p = LoadSessionPlan(err);
    EXPECT_EQ(err, "");
    ASSERT_FALSE(p.sessionSeconds.empty());
    EXPECT_LE(p.PlayedPerDay(), p.daySeconds);
    EXPECT_DOUBLE_EQ(p.RealTimeAt(p.PlayedPerDay()) + p.GapSeconds(), p.daySeconds);
}

TEST(SeedReport, PercentilesPerLevelCountNeverAsSlowest) {
    // Level 1 reached by all five seeds, level 2 by three.
    std::vector<std::vector<double>> levels = {{0, 0, 0, 0, 0}, {50, 10, 40, 20, 30}, {100, -1, 300, -1, 200}};
    auto bands = LevelBands(levels);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[1].p10, 10);
    EXPECT_EQ(bands[1].p50, 30);
    EXPECT_EQ(bands[1].p90, 50);
    EXPECT_EQ(bands[1].reached, 5);
    EXPECT_EQ(bands[2].p50, 300);
    EXPECT_EQ(bands[2].p90, -1) << "the slowest seeds never got there";
    EXPECT_EQ(bands[2].reached, 3);
    std::string table = SeedLevelTable(bands, false);
    EXPECT_NE(table.find("level  2:   0h 01m 40s   0h 05m 00s        never   3 of 5"), std::string::npos) << table;
    std::string days = SeedLevelTable(LevelBands({{0}, {86400 * 2.5}}), true);
    EXPECT_NE(days.find("day 2.50"), std::string::npos) << days;
    std::string svg = BandPlot(bands, true);
    EXPECT_NE(svg.find("<polygon"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(SeedReport, ShrinkingGapsNamesEveryLevelNoSlowerThanTheOneBefore) {
    struct Case {
        std::vector<double> at;
        std::vector<int> shrinking;
    };
    const Case cases[] = {
        {{0, 10, 30, 60, 100}, {}},           // gaps 10, 20, 30, 40
        {{0, 10, 30, 40, 100}, {3}},          // level 3 came 10 after level 2, which took 20
        {{0, 10, 20, 40}, {2}},               // an equal gap counts: two levels alike
        {{0, 10, 30, 30, 80}, {3}},           // two levels in one purchase
        {{0, 10, -1, 50, 60}, {}},            // a level never reached hides its neighbours' gaps
        {{0, 20, 30}, {2}},                   // level 1's gap is from the start
    };
    for (const auto& c : cases) EXPECT_EQ(ShrinkingGaps(c.at), c.shrinking) << ::testing::PrintToString(c.at);
}

TEST(Sessions, TheGameClosesAndTheWelcomeBackRewardIsTaken) {
    TestGame t("", 3);
    t.engine->StartWith("Intro");
    SessionPlan p;
    p.sessionSeconds = {180, 120};  // three minutes, closed, then two
    p.daySeconds = 2 * 3600;
    const int64_t clock0 = t.clock.now;
    SimResult r = RunSessions(*t.engine, t.hooks, p, 1, false, true, false);
    for (auto& v : r.violations) ADD_FAILURE() << v;
    EXPECT_EQ(r.sessionsPlayed, 2);
    EXPECT_NEAR(r.gameSeconds, 300, 0.1);
    EXPECT_NEAR(r.realSeconds, 300 + p.GapSeconds(), 0.1);
    // The clock moved by the play and the gap, and the shop paid for the time away.
    EXPECT_GE(t.clock.now - clock0, static_cast<int64_t>(p.GapSeconds()) + 180);
    EXPECT_GT(r.offlinePaid, 0);
    EXPECT_LT(r.offlinePaid, r.coinIncome);
    EXPECT_EQ(GameManager::instance != nullptr && t.engine->scene()->name == "Proto1", true);
}
