// The scripted player plays an hour from a fixed seed; the shop's books must balance.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "TestGame.h"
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
