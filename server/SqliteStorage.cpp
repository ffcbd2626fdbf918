// The embedded store: one SQLite file in WAL mode with full syncs, so a write
// that has been answered survives a crash of the process or the machine.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "server/Storage.h"

namespace srv {
namespace {

// Kept in the file's user_version; Migrate refuses a file with a greater number.
constexpr int kSchemaVersion = 1;

// The file is locked by another process that is setting it up; worth a retry.
struct Busy : StorageError {
    using StorageError::StorageError;
};

// Extended result codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xff is 5, SQLITE_BUSY.
bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// Owns one prepared statement. A kept statement is used in the order bind, Step, read columns,
// Reset. It does no locking of its own and must be gone before the connection is closed.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
            throw StorageError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // Binds text (or a blob) at 1-based index.
    void Text(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string need not outlive the
    // call.
    void Blob(int i, const std::string& v) { sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void Int64(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    // SQLITE_ROW or SQLITE_DONE; anything else throws.
    int Step() {
        int rc = sqlite3_step(s_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            // The text is copied before the reset, as later calls on the connection may overwrite
            // it. The reset leaves a kept statement ready for its next use.
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_reset(s_);
            // Busy is a StorageError too, so only SetUp, which catches it by name, treats it
            // differently.
            if (IsBusy(rc)) throw Busy("sqlite: " + msg);
            throw StorageError("sqlite: " + msg);
        }
        return rc;
    }
    std::string Column(int i) {
        // Columns count from 0, while binds count from 1. The pointer is fetched before the
        // length, the order SQLite asks for, and it is null for NULL and for an empty blob.
        const void* p = sqlite3_column_blob(s_, i);
        int n = sqlite3_column_bytes(s_, i);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    int Int(int i) { return sqlite3_column_int(s_, i); }
    int64_t Int64At(int i) { return sqlite3_column_int64(s_, i); }
    bool IsNull(int i) { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
    // Resetting ends the statement's read or write, so it no longer holds a transaction open. It
    // does not drop the bound values, hence the second call.
    void Reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// One connection and six kept statements shared by all callers. Each public call holds mu_ from
// its first bind to its last read, so calls run one at a time.
class SqliteStorage : public Storage {
public:
    explicit SqliteStorage(const std::string& path) {
        // Made owner-only before SQLite sees it: the records are the players' own.
        // (Its -wal and -shm files take the same mode.)
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Closed before SQLite opens the file: closing any descriptor of a file drops the
        // process's POSIX locks on it, SQLite's included.
        if (fd >= 0) close(fd);
        // NOMUTEX turns off SQLite's own locking of the connection, which leaves mu_ as the only
        // guard between threads.
        int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            // A failed open usually still yields a handle, which carries the message and has to be
            // closed; it is null only when SQLite could not allocate one.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StorageError("cannot open sqlite database: " + msg);
        }
        try {
            // Another server process on the same file waits for the lock rather than failing.
            sqlite3_busy_timeout(db_, 5000);
            // Must come before the statements below, since preparing them fails while the players
            // table does not exist.
            SetUp();
            insert_ = std::make_unique<Stmt>(db_, "INSERT OR IGNORE INTO players(id, token_hash, created_at) "
                                                  "VALUES(?1, ?2, strftime('%s','now'))");
            byId_ = std::make_unique<Stmt>(db_, "SELECT id, token_hash FROM players WHERE id = ?1");
            byHash_ = std::make_unique<Stmt>(db_, "SELECT id, token_hash FROM players WHERE token_hash = ?1");
            put_ = std::make_unique<Stmt>(db_, "UPDATE players SET record = ?2, updated_at = ?3 WHERE id = ?1");
            get_ = std::make_unique<Stmt>(db_, "SELECT record, coalesce(updated_at, created_at) FROM players WHERE id = ?1");
            drop_ = std::make_unique<Stmt>(db_, "DELETE FROM players WHERE record IS NULL AND created_at < ?1");
        } catch (...) {
            // The destructor does not run when the constructor throws. Close copes with statements
            // that were never prepared.
            Close();
            throw;
        }
    }
    ~SqliteStorage() override { Close(); }

    bool CreateAccount(const std::string& id, const std::string& tokenHash) override {
        std::lock_guard lock(mu_);
        insert_->Text(1, id);
        insert_->Blob(2, tokenHash);
        insert_->Step();
        insert_->Reset();
        // The count belongs to the connection, not the statement, so it is read while mu_ still
        // keeps other writes out. It is 0 when OR IGNORE skipped a duplicate id or token hash.
        return sqlite3_changes(db_) == 1;
    }
    std::optional<Account> FindById(const std::string& id) override { return Find(*byId_, id, false); }
    std::optional<Account> FindByTokenHash(const std::string& h) override { return Find(*byHash_, h, true); }
    bool PutRecord(const std::string& id, const std::string& json, int64_t savedAt) override {
        std::lock_guard lock(mu_);
        put_->Text(1, id);
        put_->Text(2, json);
        put_->Int64(3, savedAt);
        put_->Step();
        put_->Reset();
        return sqlite3_changes(db_) == 1;
    }
    std::optional<StoredRecord> GetRecord(const std::string& id) override {
        std::lock_guard lock(mu_);
        get_->Text(1, id);
        std::optional<StoredRecord> out;
        // The values are copied out before Reset, which makes the column pointers invalid. No row
        // and a NULL record both leave the result empty.
        if (get_->Step() == SQLITE_ROW && !get_->IsNull(0)) out = StoredRecord{get_->Column(0), get_->Int64At(1)};
        get_->Reset();
        return out;
    }
    int DropUnusedAccounts(int64_t createdBefore) override {
        std::lock_guard lock(mu_);
        drop_->Int64(1, createdBefore);
        drop_->Step();
        drop_->Reset();
        return sqlite3_changes(db_);
    }
    bool Ping() override {
        try {
            std::lock_guard lock(mu_);
            Stmt s(db_, "SELECT 1");
            return s.Step() == SQLITE_ROW;
        } catch (const StorageError&) {
            return false;
        }
    }
    std::string CheckIntegrity() override {
        std::lock_guard lock(mu_);
        Stmt s(db_, "PRAGMA integrity_check");
        // A sound file gives the single row "ok"; otherwise there is a row per problem, joined as
        // "first; second".
        std::string all;
        while (s.Step() == SQLITE_ROW) all += (all.empty() ? "" : "; ") + s.Column(0);
        return all == "ok" ? "" : all;
    }

private:
    void Exec(const char* sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            // SQLite allocates the message, so it is copied and then freed before the throw.
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            if (IsBusy(rc)) throw Busy(std::string("sqlite: ") + msg);
            throw StorageError(std::string("sqlite: ") + msg);
        }
    }
    // Switching a new file to WAL can report "locked" at once, without
    // waiting, while another server is doing the same: the whole step is
    // tried again after a short random pause, for up to half a minute.
    void SetUp() {
        std::mt19937 rng(std::random_device{}());
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            try {
                // Repeating the whole step is harmless: both settings can be set again, and a
                // failed Migrate has rolled back.
                Exec("PRAGMA journal_mode=WAL");
                Exec("PRAGMA synchronous=FULL");
                Migrate();
                return;
            } catch (const Busy&) {
                // Checked only after a busy failure, and an attempt may itself wait for the busy
                // timeout, so the total can run past 30 seconds. Other errors leave the loop at
                // once.
                if (std::chrono::steady_clock::now() > giveUp) throw;
                // Pauses 10 to 49 ms; the random part keeps servers that started together from
                // colliding in step.
                std::this_thread::sleep_for(std::chrono::milliseconds(10 + rng() % 40));
            }
        }
    }
    int UserVersion() {
        Stmt s(db_, "PRAGMA user_version");
        s.Step();
        return s.Int(0);
    }
    // Version 1: the players table. Later versions add their steps here.
    void Migrate() {
        // IMMEDIATE takes the write lock before the version is read, so the answer cannot go
        // stale. A second server waits, then finds version 1 and skips the table.
        Exec("BEGIN IMMEDIATE");
        try {
            int v = UserVersion();
            if (v > kSchemaVersion) throw StorageError("database schema is newer than this server");
            if (v < 1)
                Exec("CREATE TABLE IF NOT EXISTS players("
                     " id TEXT PRIMARY KEY,"
                     " token_hash BLOB NOT NULL UNIQUE,"
                     " record TEXT,"
                     " created_at INTEGER NOT NULL,"
                     " updated_at INTEGER)");
            Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
            Exec("COMMIT");
        } catch (...) {
            // Called directly rather than through Exec, so a failing rollback cannot replace the
            // error being rethrown.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // Takes mu_ itself, so the caller must not hold it. The blob flag matters: SQLite never finds
    // a text value equal to a blob, so a hash bound as text would match no row.
    std::optional<Account> Find(Stmt& s, const std::string& key, bool blob) {
        std::lock_guard lock(mu_);
        if (blob) s.Blob(1, key);
        else s.Text(1, key);
        std::optional<Account> out;
        if (s.Step() == SQLITE_ROW) out = Account{s.Column(0), s.Column(1)};
        s.Reset();
        return out;
    }
    // The statements go first, because sqlite3_close refuses to close a connection that still has
    // any. Clearing db_ makes a second call harmless.
    void Close() {
        insert_.reset();
        byId_.reset();
        byHash_.reset();
        put_.reset();
        get_.reset();
        drop_.reset();
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

    std::mutex mu_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Stmt> insert_, byId_, byHash_, put_, get_, drop_;
};

}  // namespace

std::unique_ptr<Storage> OpenSqlite(const std::string& path) { return std::make_unique<SqliteStorage>(path); }

// Picks the store by the URL's prefix: "sqlite:/data/a.db" opens "/data/a.db", while a PostgreSQL
// URL is passed on whole. poolSize has no effect on SQLite.
std::unique_ptr<Storage> OpenStorage(const std::string& url, int poolSize) {
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path = url.substr(7);
        if (path.empty()) throw StorageError("sqlite: needs a file path (sqlite:PATH)");
        return OpenSqlite(path);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return OpenPostgres(url, poolSize);
    throw StorageError("database must be sqlite:PATH or postgresql://...");
}

}  // namespace srv
