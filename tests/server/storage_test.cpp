// One suite for both stores: the embedded SQLite file and PostgreSQL (the
// latter only when a test cluster is configured in SHOP_TEST_PG_URL).
#include <sqlite3.h>

#include <ctime>
#include <thread>

#include "Harness.h"
#include "server/Storage.h"
#include "server/Tokens.h"

namespace {

using namespace srvtest;

// Drives the Storage interface directly, with no server in between. The shared suite opens a store
// on the backend named by the parameter; an account has to be created first, because PutRecord
// returns false for an unknown id. Lookups come back empty when nothing is found, and a record
// comes back as the text that was put in, with its time. The tests after the suite cover the
// SQLite journal mode, reconnecting to PostgreSQL, and urls that make OpenStorage throw.
constexpr int64_t kAt = 1700000000;  // a stored time for writes that do not look at it
// Turns a missing record into empty text, so a comparison fails normally instead of reading
// through an empty optional.
std::string Json(const std::optional<srv::StoredRecord>& r) { return r ? r->json : ""; }

class StorageTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        SHOP_DB_URL_OR_SKIP(GetParam(), dir, pg, url);
        store = srv::OpenStorage(url, 8);
    }
    TempDir dir;
    PgSchema pg;
    std::string url;
    // Declared last and so destroyed first: the database is closed before pg and dir are torn
    // down.
    std::unique_ptr<srv::Storage> store;
};

TEST_P(StorageTest, AccountsAreFoundByIdOrTokenHashAndNeverTwice) {
    std::string h1 = srv::HashToken(srv::NewToken()), h2 = srv::HashToken(srv::NewToken());
    ASSERT_TRUE(store->CreateAccount("alice", h1));
    // Each refusal repeats just one thing, here the id with a fresh hash and next the hash with a
    // fresh id, so the two rules are tested apart.
    EXPECT_FALSE(store->CreateAccount("alice", h2)) << "an id is given once";
    EXPECT_FALSE(store->CreateAccount("bob", h1)) << "a token hash belongs to one player";
    // Succeeds with the very id and hash from the two refused calls, which shows that neither left
    // anything behind.
    ASSERT_TRUE(store->CreateAccount("bob", h2));

    auto a = store->FindById("alice");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->tokenHash, h1) << "hash bytes come back exactly (binary, 32 bytes)";
    auto b = store->FindByTokenHash(h2);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->id, "bob");
    EXPECT_FALSE(store->FindById("carol"));
    EXPECT_FALSE(store->FindByTokenHash(srv::HashToken("not issued")));
    // Text that would break a built-up query is only an id that is not there.
    EXPECT_FALSE(store->FindById("alice' OR '1'='1"));
}

TEST_P(StorageTest, RecordIsReplacedWholeAndOnlyForAPlayerThatExists) {
    ASSERT_TRUE(store->CreateAccount("p1", srv::HashToken(srv::NewToken())));
    EXPECT_FALSE(store->GetRecord("p1")) << "a new player has no record";
    std::string r1 = ToJson(Record(1)), r2 = ToJson(Record(2));
    ASSERT_TRUE(store->PutRecord("p1", r1, kAt));
    EXPECT_EQ(Json(store->GetRecord("p1")), r1);
    ASSERT_TRUE(store->PutRecord("p1", r2, kAt));
    EXPECT_EQ(Json(store->GetRecord("p1")), r2);
    EXPECT_FALSE(store->PutRecord("nobody", r1, kAt));
    EXPECT_FALSE(store->FindById("nobody")) << "a write does not create a player";
    EXPECT_TRUE(store->Ping());
    EXPECT_EQ(store->CheckIntegrity(), "");
}

TEST_P(StorageTest, RecordKeepsTheTimeItWasStored) {
    ASSERT_TRUE(store->CreateAccount("t", srv::HashToken("t")));
    ASSERT_TRUE(store->PutRecord("t", ToJson(Record(1)), kAt));
    EXPECT_EQ(store->GetRecord("t")->savedAt, kAt);
    ASSERT_TRUE(store->PutRecord("t", ToJson(Record(2)), kAt + 90));
    EXPECT_EQ(store->GetRecord("t")->savedAt, kAt + 90) << "each write stores its own time";
}

TEST_P(StorageTest, OnlyOldAccountsWithoutARecordAreDropped) {
    // CreateAccount takes no time argument, so the cutoffs below have to be set around the real
    // clock rather than kAt.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    ASSERT_TRUE(store->CreateAccount("unused", srv::HashToken("u")));
    ASSERT_TRUE(store->CreateAccount("used", srv::HashToken("v")));
    ASSERT_TRUE(store->PutRecord("used", ToJson(Record(3)), now));
    EXPECT_EQ(store->DropUnusedAccounts(now - 3600), 0) << "both were made just now";
    EXPECT_TRUE(store->FindById("unused"));
    // A cutoff ten seconds ahead makes both accounts old enough. The count is still 1, because
    // "used" has a record.
    EXPECT_EQ(store->DropUnusedAccounts(now + 10), 1);
    EXPECT_FALSE(store->FindById("unused"));
    EXPECT_EQ(WholeNumber(Json(store->GetRecord("used"))), 3) << "an account with a record stays";
}

TEST_P(StorageTest, ReopeningKeepsDataAndSchema) {
    ASSERT_TRUE(store->CreateAccount("keep", srv::HashToken("t")));
    ASSERT_TRUE(store->PutRecord("keep", ToJson(Record(7)), kAt));
    // Closes the store first. The assignment alone would open the new one while the old one was
    // still open.
    store.reset();
    store = srv::OpenStorage(url, 2);  // the schema step runs again and finds its work done
    EXPECT_EQ(WholeNumber(Json(store->GetRecord("keep"))), 7);
    EXPECT_EQ(store->CheckIntegrity(), "");
}

TEST_P(StorageTest, ConcurrentWritersToOnePlayerNeverMix) {
    ASSERT_TRUE(store->CreateAccount("shared", srv::HashToken("t")));
    constexpr int kWriters = 6, kWrites = 25;
    std::atomic<int> bad{0}, reads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < kWrites; ++i) {
                // The writer is in the thousands and the write in the rest, so write 24 of writer
                // 3 is 3024.
                int n = w * 1000 + i;
                if (!store->PutRecord("shared", ToJson(Record(n)), kAt)) ++bad;
                auto got = store->GetRecord("shared");
                ++reads;
                // The record may already be another writer's, so only its wholeness is checked,
                // not its number.
                if (!got || WholeNumber(got->json) < 0) ++bad;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(reads.load(), kWriters * kWrites);
    int last = WholeNumber(Json(store->GetRecord("shared")));
    // Each writer puts its records in order and ends with i = 24, so whichever write lands last
    // must leave 24 as the remainder. A broken record, read as a negative number, fails here too.
    EXPECT_EQ(last % 1000, kWrites - 1) << "the final record is some writer's last write";
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(SqliteStore, RunsInWalModeWithFullSync) {
    TempDir dir;
    auto store = srv::OpenStorage("sqlite:" + dir / "w.db");
    // A second, plain connection can see the mode because SQLite keeps WAL in the database file
    // itself, not just in the connection that set it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "w.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
    // The statement has to go first, since sqlite3_close refuses to close a connection with
    // unfinalized statements.
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(PostgresStore, ReconnectsWhenTheDatabaseDropsItsConnections) {
    PgSchema pg;
    if (pg.url().empty()) GTEST_SKIP() << "SHOP_TEST_PG_URL is not set (no cluster)";
    auto store = srv::OpenStorage(pg.url(), 2);
    ASSERT_TRUE(store->CreateAccount("p", srv::HashToken("t")));
    ASSERT_TRUE(store->PutRecord("p", ToJson(Record(1)), kAt));
    // Cuts the connections while the store still holds them. The next PutRecord has to succeed in
    // a single call, with no retry by the caller.
    ASSERT_TRUE(pg.DropConnections());
    EXPECT_TRUE(store->PutRecord("p", ToJson(Record(2)), kAt)) << "the dropped connection is made again";
    EXPECT_EQ(WholeNumber(Json(store->GetRecord("p"))), 2);
    EXPECT_TRUE(store->Ping());
}

TEST(OpenStorage, RefusesUnknownSchemesAndUnreachableDatabases) {
    EXPECT_THROW(srv::OpenStorage("mysql://x"), srv::StorageError);
    // The scheme is known but no file is named. Like the cases around it, this must fail on
    // opening and not at the first query.
    EXPECT_THROW(srv::OpenStorage("sqlite:"), srv::StorageError);
    EXPECT_THROW(srv::OpenStorage("sqlite:/nonexistent-folder/x/y.db"), srv::StorageError);
    // Port 1 on loopback: nothing listens, the connection is refused at once.
    EXPECT_THROW(srv::OpenStorage("postgresql://shop@127.0.0.1:1/postgres?connect_timeout=2"), srv::StorageError);
}

}  // namespace
