// The one writer of the eight save files. Records whose values changed are
// committed together (Files::Commit: all of them or none) at most once per
// `commitSeconds` (data/persistence.json) of game time, and at once on SaveNow (quit, reload,
// backup, export, the window losing focus). Change is found by comparing each
// record's raw field bytes with the last committed ones when a commit is due,
// so a field changed anywhere in the game is never missed; MarkDirty forces a
// record into the next commit even when its values look unchanged.
//
// It also guards the player's files: a file that exists but cannot be read, or
// a damaged one whose copy could not be kept, is never written over; a failing
// folder (read-only, full, a directory in the way) is told to the player once,
// retried slowly, and logged once with a count when it clears or at quit.
#pragma once
#include <array>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

class GameManager;
namespace eng {
class Files;
}

class SaveWriter {
public:
    static constexpr int kRecords = 8;

    // Start-up: finishes or drops an interrupted commit, then reads the eight
    // files into the controller (LoadPlayerDataToJson ... in their order).
    void Open(GameManager& gm, eng::Files& files);
    // The frame's part: commits when a commit is due.
    void Tick(GameManager& gm, float dt);
    // Commits every changed record now, flushed to the disk; true when everything changed is on disk.
    bool SaveNow(GameManager& gm);
    // The record (0..7, in SaveRecordDefs order) goes into the next commit.
    void MarkDirty(int record);
    // At quit: the last commit and the log line of a fault still open.
    void Close(GameManager& gm);

    // Per-record load step (used by the Load*ToJson operations).
    void LoadRecord(GameManager& gm, int record);

    bool open() const { return files_ != nullptr; }
    bool failing() const { return failing_; }
    int failedAttempts() const { return failedAttempts_; }
    bool blocked(int record) const { return blocked_[static_cast<size_t>(record)] != Block::None; }
    uint64_t commits = 0;
    // Tests and benchmarks: the commit pace in game seconds instead of the setting (negative: the setting).
    double commitSecondsOverride = -1;
    // Backup sets (persistence/Backups.h) at each kind's pace of play; written on a
    // worker thread, or at once when `backupsInline` (tests).
    bool backupsInline = false;
    static inline bool inlineBackupsEverywhere = false;  // the test games: every writer writes them at once
    uint64_t backupSets = 0;
    // Writes a set of `kind` now, on this thread; false when it could not be written.
    bool BackupNow(GameManager& gm, const std::string& kind);

private:
    std::vector<std::string> notices_;  // told to the player one at a time
    double sinceNotice_ = 1e9;
    enum class Block { None, Unreadable, CopyNotKept };
    eng::Files* files_ = nullptr;
    std::array<bool, kRecords> dirty_{};
    std::array<Block, kRecords> blocked_{};
    std::array<std::string, kRecords> pendingCopy_;  // damaged bytes still to be kept aside
    double sinceCommit_ = 0;
    double sinceRetry_ = 0;
    bool first_ = true;
    bool failing_ = false;
    bool toldFailing_ = false;
    int failedAttempts_ = 0;
    int failErrno_ = 0;
    std::vector<double> playedSince_;  // per backup kind: play seconds since its last set
    std::vector<std::pair<double, int>> kinds_;  // per backup kind: its pace and count (read at Open)
    std::vector<std::string> kindNames_;
    std::future<bool> backupJob_;
    bool toldBackupFailed_ = false;
    int backupKind_ = -1;  // the kind of the set being written
    void BackupDone(GameManager& gm, bool ok);
    void TickBackups(GameManager& gm, float dt);
    // A damaged record from the backup sets, newest first: the `bad` members from the
    // newest copy holding them good (every member when empty); true when any was taken.
    bool FromBackup(GameManager& gm, int record, std::vector<std::string> bad = {});
    // `durable`: flushed to the disk as well (SaveNow and the last commit).
    bool Commit(GameManager& gm, bool durable = false);
    void RetryBlocked(GameManager& gm);
    void Fail(GameManager& gm, int err, const std::string& what);
    void Tell(GameManager& gm, const std::string& message);
};

// Commits the running game's changed records now (before a cloud backup or an
// export, at quit); true when everything changed is on disk.
bool FlushSaves();

// Settings of the writer (data/persistence.json).
double SaveCommitSeconds();
double SaveRetrySeconds();
int SaveBadCopies();
