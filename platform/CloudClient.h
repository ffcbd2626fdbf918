// The backup store's client: an account, and one record per player, either on
// a backup server (HTTP, bearer token) or, with no server configured, in a
// folder of the data directory. Every server request runs on the client's own
// worker thread (the folder store's few local files are served at once); answers
// wait in a queue that the frame loop empties (TakeResults), so game code never
// runs off the main thread and never waits for the network.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng {

enum class CloudOp { CreateAccount, Put, Get };

struct CloudResult {
    uint64_t ticket = 0;
    CloudOp op = CloudOp::Get;
    // Outcome: Ok, or why not. NotFound: no record stored yet. NotKept: a new
    // account whose `keep` could not write it down.
    enum Status { Ok, NotFound, Refused, Unreachable, TimedOut, BadAnswer, NotKept } status = Unreachable;
    long httpStatus = 0;  // 0 for the folder store and when no answer came
    std::string id, token;  // CreateAccount
    std::string body;       // Get: the record's text
    // Put and Get: when the store wrote the record (Unix seconds), -1 when it does not say.
    int64_t savedAt = -1;
    std::string sha256;     // Put: the hash of what was sent, as the store confirmed it
    std::string error;      // for the log; never holds a token or a record
};

class CloudClient {
public:
    // `baseUri` empty: the folder store in `storeDir` (made owner-only). `timeoutMs`
    // bounds each request, connection included.
    CloudClient(std::string baseUri, std::string storeDir, long timeoutMs);
    ~CloudClient();  // finishes the request under way (bounded by the timeout), drops the rest
    CloudClient(const CloudClient&) = delete;
    CloudClient& operator=(const CloudClient&) = delete;

    // `keep` runs as soon as the account's answer arrives, on the worker thread,
    // before the answer is queued: the account is written down even when the game
    // ends before its next frame. Its false turns the answer into a failure.
    uint64_t CreateAccount(std::function<bool(const CloudResult&)> keep = {});
    // `savedAt`: the game's clock, kept with the record by the folder store.
    uint64_t Put(const std::string& id, const std::string& token, const std::string& json, int64_t savedAt);
    uint64_t Get(const std::string& id, const std::string& token);

    // Answers that arrived since the last call (main thread).
    std::vector<CloudResult> TakeResults();
    // Waits until an answer is queued or `ms` have passed (tests and tools only).
    bool WaitForResult(long ms);

    const std::string& baseUri() const { return base_; }
    const std::string& storeDir() const { return dir_; }
    long timeoutMs() const { return timeoutMs_; }
    bool folderStore() const { return base_.empty(); }

    // Largest record text taken from a store (a record is about 3 KB).
    static constexpr size_t kMaxRecordBytes = 256 * 1024;

private:
    struct Job {
        uint64_t ticket;
        CloudOp op;
        std::string id, token, json;
        int64_t savedAt = -1;
        std::function<bool(const CloudResult&)> keep;
    };
    std::string base_, dir_;
    long timeoutMs_;
    std::mutex mu_;
    std::condition_variable wake_, answered_;
    std::deque<Job> jobs_;
    std::vector<CloudResult> results_;
    uint64_t nextTicket_ = 1;
    bool stop_ = false;
    int owner_ = 0;  // the process that made the client (a forked child must not join)
    std::thread worker_;

    uint64_t Queue(Job job);
    void Run();
    CloudResult Serve(const Job& job);
    CloudResult ServeHttp(const Job& job);
    CloudResult ServeFolder(const Job& job);
    static CloudResult ConfirmPut(const Job& job, const std::string& answer);
    static CloudResult Interpret(const Job& job, long status, std::string body, const std::string* etag,
                                 int64_t lastModified);
    static void Keep(const Job& job, CloudResult& r);
};

// Owner-only permissions (0600) on a file; false when they cannot be set.
bool MakeOwnerOnly(const std::string& path);
// Atomic write (temporary file, fsync, rename) of a file that is owner-only from
// its first byte, for secrets.
bool WriteOwnerOnlyAtomic(const std::string& path, const std::string& bytes);

// Lower-case hex SHA-256 of `bytes`.
std::string Sha256Hex(const std::string& bytes);
// Unix seconds of "YYYY-MM-DDTHH:MM:SSZ"; -1 for anything else.
int64_t ParseUtcStamp(const std::string& text);

// `base` without its trailing slashes, then `path`.
std::string CloudJoinUrl(const std::string& base, const std::string& path);

// A random hex text of `bytes` bytes from the system's random source; empty when none.
std::string RandomHex(size_t bytes);

}  // namespace eng
