// The scripted player plays an hour from a fixed seed; the shop's books must balance.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "TestGame.h"
#include "core/Tables.h"
#include "store/colors/ColorManager.h"
#include "store/furniture/Furniture.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"
#include "tools/player/Simulate.h"

namespace {

std::string FastDir() {
    struct stat st {};
    // Saves are written every frame: memory-backed storage keeps this test quick.
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/shopsim-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    return mkdtemp(buf.data());
}

}  // namespace

TEST(Simulation, AnHourOfPlayKeepsEveryInvariant) {
    TestGame t(FastDir(), 42);
    t.engine->StartWith("Intro");
    SimResult r = RunSimulation(*t.engine, t.hooks, 1.0, false, true);
    for (auto& v : r.violations) ADD_FAILURE() << v;
    ASSERT_EQ(r.rows.size(), 60u);  // one row a game minute once the shop is open
    const SimRow& last = r.rows.back();
    EXPECT_GE(last.userLevel, 3) << "the first levels come within the first hour";
    EXPECT_GE(last.openStands, 2);
    EXPECT_GT(last.served, 50);
    EXPECT_GT(r.levelReachedAt[1], 0);
    EXPECT_LT(r.levelReachedAt[1], 6 * 60) << "level 1 within a few minutes";
    // The special visitors come and are tapped, and the mini-game is played, within the hour.
    for (const char* col : {"visitorsCame", "visitorTaps", "visitorCoinsPaid", "miniGames", "miniGuests"}) {
        auto it = std::find(r.featureColumns.begin(), r.featureColumns.end(), col);
        ASSERT_NE(it, r.featureColumns.end()) << col;
        EXPECT_GE(r.featureFirstAt[static_cast<size_t>(it - r.featureColumns.begin())], 0) << col << " stays 0";
    }
    std::string err;
    EXPECT_TRUE(WriteSimReport(r, t.dir + "/report", err)) << err;
    EXPECT_TRUE(t.files->Exists("report/sim.csv"));
    EXPECT_TRUE(t.files->Exists("report/sim.svg"));
    EXPECT_TRUE(t.files->Exists("report/summary.txt"));
}

// The goal counters: each names how many there are; a new shop has reached none of
// them, a shop with every piece, member, skill level and colour still lacks the items.
TEST(SimulationGoals, GoalCountersCountTowardTheirTotals) {
    TestGame t;
    GameManager& gm = t.StartShop();
    std::vector<const SimColumn*> goals;
    for (const auto& f : FeaturePlays()) {
        if (f.reset) f.reset();
        for (const auto& c : f.columns)
            if (c.of) goals.push_back(&c);
    }
    std::vector<std::string> names;
    for (const SimColumn* c : goals) names.push_back(c->name);
    for (const char* want : {"furniture_owned", "furniture_levels", "staff_hired", "skill_upgrades", "colors_bought",
                             "workshop_items"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    for (const SimColumn* c : goals) {
        EXPECT_GT(c->of(gm), 0) << c->name;
        EXPECT_LT(c->value(gm), c->of(gm)) << c->name << " is full in a new shop";
    }
    EXPECT_FALSE(GoalsReached(gm));

    for (int f = 0; f < furniture::PieceCount(); ++f)
        if (furniture::Pieces()[static_cast<size_t>(f)].tab > 0)
            gm.furnitureLevel[static_cast<size_t>(f)] = furniture::Pieces()[static_cast<size_t>(f)].lastLevel();
    std::fill(gm.emplOn.begin(), gm.emplOn.end(), true);
    std::fill(gm.emplsSkillLevel.begin(), gm.emplsSkillLevel.end(), FeatureNode("staff.skillMaxLevel").get<int>());
    for (const auto& s : ColorManager::Surfaces()) {
        auto& owned = gm.*(s.owned);
        std::fill(owned.begin(), owned.end(), true);
    }
    for (const SimColumn* c : goals)
        EXPECT_EQ(c->value(gm) >= c->of(gm), c->name != "workshop_items") << c->name;
    EXPECT_FALSE(GoalsReached(gm)) << "no item has been made";
}

// Gold for warehouses: the smallest open one while it is small, none once all are roomy
// and something is left to reach.
TEST(SimulationGoals, TheWarehouseSavedForIsTheSmallestWhileItIsSmall) {
    TestGame t;
    GameManager& gm = t.StartShop();
    struct Case {
        int open;
        std::vector<int> stock;
        int want;
    };
    const Case cases[] = {
        {0, {30, 30, 30}, -1},  // no stand open
        {1, {30, 30, 30}, 0},
        {3, {40, 30, 50}, 1},
        {3, {60, 30, 30}, 1},   // the first smallest
        {2, {60, 70, 30}, -1},  // the unopened third does not count
        {3, {60, 70, 30}, 2},
    };
    for (const auto& c : cases) {
        gm.totOpenGoal = c.open;
        for (size_t k = 0; k < c.stock.size(); ++k) gm.stock[k] = c.stock[k];
        EXPECT_EQ(WarehouseToEnlarge(gm), c.want) << ::testing::PrintToString(c.stock) << " open " << c.open;
    }
}

// The two players of the simulator: in the first minutes the newcomer watches no advert
// and taps no visitor while the attentive player does both, and both still open a stand
// and reach the first level.
TEST(PlayerStyles, TheNewcomerFindsAdvertsAndVisitorsOnlyLater) {
    struct Case {
        PlayerStyle style;
        bool usesAdvertsAndVisitors;
    };
    for (const Case& c : {Case{PlayerStyle::Attentive, true}, Case{PlayerStyle::Newcomer, false}}) {
        SetPlayerStyle(c.style);
        TestGame t(FastDir(), 42);
        t.engine->StartWith("Intro");
        SimResult r = RunSimulation(*t.engine, t.hooks, 6.0 / 60.0, false, false);
        SetPlayerStyle(PlayerStyle::Attentive);
        auto last = [&](const char* col) -> int64_t {
            auto it = std::find(r.featureColumns.begin(), r.featureColumns.end(), col);
            EXPECT_NE(it, r.featureColumns.end()) << col;
            return it == r.featureColumns.end() || r.rows.empty()
                       ? -1
                       : r.rows.back().features[static_cast<size_t>(it - r.featureColumns.begin())];
        };
        const bool newcomer = c.style == PlayerStyle::Newcomer;
        EXPECT_EQ(last("adverts_watched") > 0, c.usesAdvertsAndVisitors) << "newcomer " << newcomer;
        EXPECT_EQ(last("visitorTaps") > 0, c.usesAdvertsAndVisitors) << "newcomer " << newcomer;
        EXPECT_GE(r.standOpenedAt[0], 0) << "newcomer " << newcomer;
        EXPECT_GE(r.levelReachedAt[1], 0) << "newcomer " << newcomer;
    }
    PlayerStyle s{};
    EXPECT_TRUE(ParsePlayerStyle("newcomer", s));
    EXPECT_EQ(s, PlayerStyle::Newcomer);
    EXPECT_FALSE(ParsePlayerStyle("expert", s));
}

// Before a save writer holds the preference file, the simulator writes it at most once a
// game second, as the window does once a second of its clock (a whole game hour passes in
// a few wall seconds here, so a wall-clock pace would write it once or not at all).
TEST(Simulation, PreferencesAreWrittenOnceAGameSecond) {
    TestGame t;
    t.engine->RegisterScene("Bare", [](eng::Scene&) {});
    t.engine->StartWith("Bare");
    eng::GameHooks hooks = t.hooks;
    int frame = 0;
    hooks.beforeFrame = [&](eng::Engine& e) { e.prefs().SetInt("frame", ++frame); };
    RunSimulation(*t.engine, hooks, 630.0 / 60 / 3600, false, false);
    ASSERT_EQ(frame, 630);
    EXPECT_EQ(t.prefs->writes, 11) << "at frames 1, 61, ..., 601";
    EXPECT_EQ(eng::PrefsStore(t.dir + "/prefs.json").GetInt("frame"), 601);
}
