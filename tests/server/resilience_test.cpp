// The server under failure and sharing: killed with SIGKILL in the middle of
// writes (nothing acknowledged is lost, the database checks clean on restart),
// and two server processes on one database writing to one player (every read
// is one whole record).
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "Harness.h"
#include "server/Storage.h"

namespace {

using namespace srvtest;

// Starts real server processes on one database and judges them by what clients read back. In both
// tests, threads put Record(n) with a known n, noting n under a mutex before the request and again
// once it is acknowledged. WholeNumber recovers n from a body that was read, and the two notes
// tell whether that n was possible. The fixture supplies the url, which the two processes of a
// test share, either one after the other or side by side.
const std::vector<std::string> kOpenLimits = {"--create-rate", "0", "--write-rate", "0", "--address-rate", "0",
                                              "--quiet"};

// Two calls with the same url give two servers the same database and tables. The rates are 0 so
// that hundreds of quick writes from one address aren't turned away.
std::vector<std::string> Args(const std::string& db) {
    std::vector<std::string> a = {"--db", db, "--tables", TablesPath()};
    a.insert(a.end(), kOpenLimits.begin(), kOpenLimits.end());
    return a;
}

class ResilienceTest : public ::testing::TestWithParam<std::string> {
protected:
    // Done in SetUp so that a skipped backend never reaches the test body.
    void SetUp() override { SHOP_DB_URL_OR_SKIP(GetParam(), dir, pg, url); }
    TempDir dir;
    PgSchema pg;
    std::string url;
};

TEST_P(ResilienceTest, KillDuringWritesLosesNothingAcknowledged) {
    // Up to 1600 writes are on offer and the kill follows the 80th acknowledgement, so it should
    // land while the writers are busy.
    constexpr int kPlayers = 4, kMaxWrites = 400, kKillAfter = 80;
    std::vector<NewAccount> players;
    auto server = std::make_unique<ServerProcess>(Args(url), dir / "log1");
    ASSERT_TRUE(server->ok()) << server->Log();
    {
        auto c = server->Client();
        for (int p = 0; p < kPlayers; ++p) players.push_back(CreateAccount(c));
    }
    std::vector<int> acked(kPlayers, 0), tried(kPlayers, 0);
    std::mutex mu;
    std::condition_variable cv;
    int totalAcked = 0;
    std::vector<std::thread> writers;
    for (int p = 0; p < kPlayers; ++p)
        writers.emplace_back([&, p] {
            auto c = server->Client();
            for (int i = 1; i <= kMaxWrites; ++i) {
                {
                    // Noted before sending, because the server may store a write and die before
                    // answering. That write is allowed to be found later.
                    std::lock_guard lock(mu);
                    tried[p] = i;
                }
                auto r = c.Put(("/v1/records/" + players[p].id).c_str(), Bearer(players[p].token),
                               ToJson(Record(i)), "application/json");
                // The writer stops here with tried[p] one ahead of acked[p].
                if (!r || r->status != 200) break;  // the server is gone
                std::lock_guard lock(mu);
                acked[p] = i;
                ++totalAcked;
                cv.notify_all();
            }
        });
    bool going;
    {
        std::unique_lock lock(mu);
        // Returns false after a minute instead of hanging when too few writes succeed.
        going = cv.wait_for(lock, std::chrono::seconds(60), [&] { return totalAcked >= kKillAfter; });
    }
    server->Kill9();
    // Joined before the assertion on going, since a failed ASSERT returns at once and destroying a
    // thread that is still joinable ends the whole program.
    for (auto& t : writers) t.join();
    ASSERT_TRUE(going) << "writes did not get going";
    EXPECT_LT(*std::min_element(acked.begin(), acked.end()), kMaxWrites) << "the kill came after the writes ended";

    // The file is opened directly, before a new server touches it, and the inner scope closes it
    // again. PostgreSQL runs as a process of its own, which this kill doesn't hit.
    if (GetParam() == "sqlite") {
        auto store = srv::OpenStorage(url);
        EXPECT_EQ(store->CheckIntegrity(), "") << "PRAGMA integrity_check after the kill";
    }
    ServerProcess again(Args(url), dir / "log2");
    ASSERT_TRUE(again.ok()) << again.Log();
    EXPECT_NE(again.Log().find("checked clean"), std::string::npos);
    auto c = again.Client();
    for (int p = 0; p < kPlayers; ++p) {
        auto r = c.Get(("/v1/records/" + players[p].id).c_str(), Bearer(players[p].token));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << "player " << p << " had " << acked[p] << " acknowledged writes";
        // With 20 acknowledged and 21 tried, both 20 and 21 are right; 19 means a lost write and
        // 22 one that was never sent.
        int n = WholeNumber(r->body);
        EXPECT_GE(n, acked[p]) << "player " << p << ": an acknowledged write was lost";
        EXPECT_LE(n, tried[p]) << "player " << p;
    }
}

TEST_P(ResilienceTest, TwoServersOnOneDatabaseNeverServeAMixedRecord) {
    ServerProcess s1(Args(url), dir / "log1"), s2(Args(url), dir / "log2");
    ASSERT_TRUE(s1.ok()) << s1.Log();
    ASSERT_TRUE(s2.ok()) << s2.Log();
    NewAccount a;
    {
        auto c = s1.Client();
        a = CreateAccount(c);
    }
    ASSERT_FALSE(a.id.empty());
    const std::string path = "/v1/records/" + a.id;
    constexpr int kWriters = 6, kWrites = 30;
    std::mutex mu;
    std::set<int> tried, acked;
    std::atomic<int> mixed{0}, strange{0}, readsSeen{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            // Even writers put through s1 and read through s2, odd ones the reverse, so each read
            // crosses to the other server.
            auto mine = (w % 2 ? s2 : s1).Client(), other = (w % 2 ? s1 : s2).Client();
            for (int i = 0; i < kWrites; ++i) {
                // Unique per write, as i stays below 100: writer 2's write 5 is 205.
                int n = w * 100 + i;
                {
                    std::lock_guard lock(mu);
                    tried.insert(n);
                }
                auto r = mine.Put(path.c_str(), Bearer(a.token), ToJson(Record(n)), "application/json");
                if (r && r->status == 200) {
                    std::lock_guard lock(mu);
                    acked.insert(n);
                } else {
                    ++strange;
                }
                auto g = other.Get(path.c_str(), Bearer(a.token));
                if (!g || g->status != 200) {
                    ++strange;
                    continue;
                }
                ++readsSeen;
                int got = WholeNumber(g->body);
                std::lock_guard lock(mu);
                // Another writer may have replaced the record in between, so any n already tried
                // is accepted, not just this thread's own.
                if (got < 0 || !tried.count(got)) ++mixed;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(strange.load(), 0);
    EXPECT_EQ(readsSeen.load(), kWriters * kWrites);
    EXPECT_EQ(acked.size(), static_cast<size_t>(kWriters * kWrites));
    auto c1 = s1.Client(), c2 = s2.Client();
    // The writers are joined by now, so nothing can change the row between these two reads.
    auto f1 = c1.Get(path.c_str(), Bearer(a.token)), f2 = c2.Get(path.c_str(), Bearer(a.token));
    ASSERT_TRUE(f1 && f2);
    EXPECT_EQ(f1->body, f2->body) << "both servers read the one shared row";
    EXPECT_TRUE(acked.count(WholeNumber(f1->body)));
}

INSTANTIATE_TEST_SUITE_P(Backends, ResilienceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
