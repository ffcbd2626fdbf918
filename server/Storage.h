// Where the backup server keeps accounts and records. One row per player:
// the id, the SHA-256 of the player's token, and the record's JSON. Every
// write is one statement and is acknowledged only once committed, so a reader
// sees a whole record or the one before it, never a mix.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace srv {

// The database could not be reached or refused the statement.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Account {
    std::string id;
    std::string tokenHash;  // 32 raw bytes
};

struct StoredRecord {
    std::string json;
    int64_t savedAt = 0;  // Unix seconds of the write that stored it
};

class Storage {
public:
    virtual ~Storage() = default;
    // False when the id is taken. Throws StorageError on a database fault.
    virtual bool CreateAccount(const std::string& id, const std::string& tokenHash) = 0;
    virtual std::optional<Account> FindById(const std::string& id) = 0;
    virtual std::optional<Account> FindByTokenHash(const std::string& tokenHash) = 0;
    // Replaces the player's record whole, stored at `savedAt` (Unix seconds).
    // False when there is no such player.
    virtual bool PutRecord(const std::string& id, const std::string& json, int64_t savedAt) = 0;
    // The stored record; nothing when the player has none (or does not exist).
    virtual std::optional<StoredRecord> GetRecord(const std::string& id) = 0;
    // Drops the accounts created before `createdBefore` (Unix seconds) that
    // never stored a record; returns how many.
    virtual int DropUnusedAccounts(int64_t createdBefore) = 0;
    // A cheap round trip to the database.
    virtual bool Ping() = 0;
    // The database's own consistency check: "" when clean, else what it said.
    virtual std::string CheckIntegrity() = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Creates or
// migrates the schema. A new SQLite file is made owner-only (0600), and
// servers starting together on it wait for each other's schema step. Throws StorageError when it cannot open the database.
// `poolSize` is the number of connections a PostgreSQL store keeps.
std::unique_ptr<Storage> OpenStorage(const std::string& url, int poolSize = 8);

std::unique_ptr<Storage> OpenSqlite(const std::string& path);
std::unique_ptr<Storage> OpenPostgres(const std::string& url, int poolSize);

}  // namespace srv
