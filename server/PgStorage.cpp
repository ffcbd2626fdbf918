// The shared store: PostgreSQL through libpq. Several server processes may use
// one database; they keep nothing of their own, so any of them can answer any
// player. Each call borrows one connection from a small pool.
#include <libpq-fe.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "server/Storage.h"

namespace srv {
namespace {

// The highest schema version this code can work with; Migrate refuses a database that records a
// greater one.
constexpr int kSchemaVersion = 1;
constexpr Oid kText = 25, kBytea = 17;
// Any fixed number: serialises schema changes between servers starting together.
constexpr const char* kMigrateLock = "SELECT pg_advisory_xact_lock(7310522)";

// Owns one libpq result and clears it on every way out, exceptions included. A null result is
// fine: libpq reports it as a fatal error, so Ok() is false, and PQclear ignores it.
struct Result {
    PGresult* r = nullptr;
    explicit Result(PGresult* p) : r(p) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool Ok() const {
        auto s = PQresultStatus(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int Rows() const { return PQntuples(r); }
    bool IsNull(int row, int col) const { return PQgetisnull(r, row, col) != 0; }
    // Copies by length rather than up to a zero byte, because a token hash is raw bytes and may
    // contain zeros.
    std::string Get(int row, int col) const {
        return std::string(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
    }
    std::string Affected() const { return PQcmdTuples(r); }
};

// Refers to the caller's string without copying it, so that string must live until Run returns.
struct Param {
    const std::string& value;
    Oid type;
};

class PgStorage : public Storage {
public:
    // A size below 1 becomes 1, since Take would otherwise wait forever. Connecting and migrating
    // here makes a bad URL or a newer schema fail at start, not at the first request.
    PgStorage(std::string url, int poolSize) : url_(std::move(url)), poolSize_(poolSize < 1 ? 1 : poolSize) {
        PGconn* c = Connect();
        try {
            Migrate(c);
        } catch (...) {
            // The destructor does not run for a constructor that throws, and the connection is not
            // in the pool yet, so it is closed by hand.
            PQfinish(c);
            throw;
        }
        GiveFirst(c);
    }
    // Closes only the connections lying idle, so no call may still be running on another thread.
    ~PgStorage() override {
        for (PGconn* c : idle_) PQfinish(c);
    }

    // The conflict clause names no column, so a duplicate id and a duplicate token hash both
    // insert nothing, which makes the count "0" and the answer false.
    bool CreateAccount(const std::string& id, const std::string& tokenHash) override {
        auto r = Run("INSERT INTO players(id, token_hash) VALUES($1, $2) ON CONFLICT DO NOTHING",
                     {{id, kText}, {tokenHash, kBytea}});
        return r->Affected() == "1";
    }
    std::optional<Account> FindById(const std::string& id) override {
        return One("SELECT id, token_hash FROM players WHERE id = $1", {id, kText});
    }
    std::optional<Account> FindByTokenHash(const std::string& h) override {
        return One("SELECT id, token_hash FROM players WHERE token_hash = $1", {h, kBytea});
    }
    bool PutRecord(const std::string& id, const std::string& json, int64_t savedAt) override {
        // One statement in its own transaction: committed (and synced) before it returns.
        std::string at = std::to_string(savedAt);
        // The time travels as decimal text and is cast in SQL, because a bigint parameter in
        // binary format would have to be sent as eight bytes in network order.
        auto r = Run("UPDATE players SET record = $2, updated_at = to_timestamp($3::text::bigint) WHERE id = $1",
                     {{id, kText}, {json, kText}, {at, kText}});
        return r->Affected() == "1";
    }
    std::optional<StoredRecord> GetRecord(const std::string& id) override {
        auto r = Run("SELECT record, extract(epoch FROM coalesce(updated_at, created_at))::bigint::text FROM players "
                     "WHERE id = $1",
                     {{id, kText}});
        // A missing player gives no row and a player without a record gives a NULL; both mean
        // there is nothing to return.
        if (r->Rows() == 0 || r->IsNull(0, 0)) return std::nullopt;
        return StoredRecord{r->Get(0, 0), std::stoll(r->Get(0, 1))};
    }
    int DropUnusedAccounts(int64_t createdBefore) override {
        std::string at = std::to_string(createdBefore);
        auto r = Run("DELETE FROM players WHERE record IS NULL AND created_at < to_timestamp($1::text::bigint)",
                     {{at, kText}});
        return std::atoi(r->Affected().c_str());
    }
    bool Ping() override {
        try {
            return Run("SELECT 1", {})->Rows() == 1;
        } catch (const StorageError&) {
            return false;
        }
    }
    std::string CheckIntegrity() override {
        // The database keeps its own pages consistent; what is ours to check is
        // that every stored record is whole JSON.
        auto r = Run("SELECT count(*)::text FROM players WHERE record IS NOT NULL AND record NOT LIKE '{%}'", {});
        // The query casts the count to text because Run asks for binary results; without the cast
        // this would be eight raw bytes and never equal "0".
        std::string bad = r->Get(0, 0);
        return bad == "0" ? "" : bad + " records are not whole JSON objects";
    }

private:
    PGconn* Connect() {
        // libpq hands back a connection object even when connecting fails. It holds the error text
        // and must still be finished, so the text is copied first.
        PGconn* c = PQconnectdb(url_.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            // The message names the host and user, never the password.
            std::string msg = PQerrorMessage(c);
            PQfinish(c);
            throw StorageError("cannot connect to postgresql: " + msg);
        }
        // Notices ("relation already exists") are not worth a log line each start.
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        return c;
    }
    void Exec(PGconn* c, const char* sql) {
        Result r(PQexec(c, sql));
        if (!r.Ok()) throw StorageError(std::string("postgresql: ") + PQerrorMessage(c));
    }
    // Version 1: the players table. Later versions add their steps here.
    void Migrate(PGconn* c) {
        Exec(c, "BEGIN");
        try {
            // Taken before anything is created or read, so a second server waits here and then
            // sees the version the first one committed. The lock ends with the transaction, on
            // commit and on rollback alike.
            Exec(c, kMigrateLock);
            Exec(c, "CREATE TABLE IF NOT EXISTS shop_schema(version integer NOT NULL)");
            Result v(PQexec(c, "SELECT max(version) FROM shop_schema"));
            if (!v.Ok()) throw StorageError(std::string("postgresql: ") + PQerrorMessage(c));
            // max() over an empty table still gives one row, holding NULL, which counts as version
            // 0. PQexec returns text, so stoi can read the number directly.
            int have = v.IsNull(0, 0) ? 0 : std::stoi(v.Get(0, 0));
            if (have > kSchemaVersion) throw StorageError("database schema is newer than this server");
            if (have < 1) {
                Exec(c, "CREATE TABLE IF NOT EXISTS players("
                        " id text PRIMARY KEY,"
                        " token_hash bytea NOT NULL UNIQUE,"
                        " record text,"
                        " created_at timestamptz NOT NULL DEFAULT now(),"
                        " updated_at timestamptz)");
                Exec(c, "INSERT INTO shop_schema(version) VALUES (1)");
            }
            Exec(c, "COMMIT");
        } catch (...) {
            // The temporary clears its result at once. The outcome is not checked, so the first
            // error is the one that reaches the caller.
            Result(PQexec(c, "ROLLBACK"));
            throw;
        }
    }

    // Borrows an idle connection, opens one if the pool has room, or waits. With poolSize_ 2 and
    // both connections out, a third caller sleeps until Give wakes it.
    PGconn* Take() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return !idle_.empty() || open_ < poolSize_; });
        if (!idle_.empty()) {
            PGconn* c = idle_.back();
            idle_.pop_back();
            return c;
        }
        // The slot is claimed before the lock is released, so threads connecting at the same time
        // cannot exceed poolSize_, and a slow connect does not hold up those returning
        // connections.
        ++open_;
        lock.unlock();
        try {
            return Connect();
        } catch (...) {
            std::lock_guard relock(mu_);
            // The claimed slot is handed back and a waiter woken; otherwise each failed connect
            // would shrink the pool for good.
            --open_;
            cv_.notify_one();
            throw;
        }
    }
    // Null means the borrowed connection was closed: its slot is freed, and a later Take may open
    // a new one in its place.
    void Give(PGconn* c) {
        std::lock_guard lock(mu_);
        if (c) idle_.push_back(c);
        else --open_;
        cv_.notify_one();
    }
    // The constructor's connection did not come through Take, so it is counted here.
    void GiveFirst(PGconn* c) {
        std::lock_guard lock(mu_);
        idle_.push_back(c);
        ++open_;
    }

    // Runs one statement with binary parameters and results. A connection the
    // database dropped is reset and the statement tried once more: every
    // statement here is safe to repeat.
    std::unique_ptr<Result> Run(const char* sql, std::initializer_list<Param> params) {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        std::vector<Oid> types;
        for (auto& p : params) {
            values.push_back(p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(1);
            types.push_back(p.type);
        }
        PGconn* c = Take();
        for (int attempt = 0;; ++attempt) {
            auto r = std::make_unique<Result>(PQexecParams(c, sql, static_cast<int>(values.size()), types.data(),
                                                           values.data(), lengths.data(), formats.data(), 1));
            if (r->Ok()) {
                Give(c);
                return r;
            }
            // Copied before PQreset, which replaces the connection's error text.
            std::string msg = PQerrorMessage(c);
            if (PQstatus(c) == CONNECTION_BAD && attempt == 0) {
                PQreset(c);
                if (PQstatus(c) == CONNECTION_OK) continue;
            }
            // A connection that is still dead is closed and its slot returned as null. After a
            // plain SQL error the connection is healthy and goes back to the pool before the
            // throw.
            if (PQstatus(c) == CONNECTION_BAD) {
                PQfinish(c);
                c = nullptr;
            }
            Give(c);
            throw StorageError("postgresql: " + msg);
        }
    }
    std::optional<Account> One(const char* sql, Param p) {
        auto r = Run(sql, {p});
        if (r->Rows() == 0) return std::nullopt;
        return Account{r->Get(0, 0), r->Get(0, 1)};
    }

    std::string url_;
    int poolSize_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<PGconn*> idle_;
    // Connections idle, borrowed or being opened, never above poolSize_; guarded by mu_ together
    // with idle_.
    int open_ = 0;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgres(const std::string& url, int poolSize) {
    return std::make_unique<PgStorage>(url, poolSize);
}

}  // namespace srv
