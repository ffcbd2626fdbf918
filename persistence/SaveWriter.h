// The one writer of the eight save files. Records whose values changed are
// committed together (Files::Commit: all of them or none) at most once per
// `commitSeconds` (data/persistence.json) of game time, and at once on SaveNow (quit, reload,
// backup, export, the window losing focus). Change is found by comparing each
// record's raw field bytes with the last committed ones when a commit is due,
// so a field changed anywhere in the game is never missed; MarkDirty forces a
// record into the next commit even when its values look unchanged.
//
// A record that changed only because a timer ticks in it (play time, furniture
// gold timers, workshop slots; `tickingFields`) is no reason for a commit: it goes
// with the next real change, after `timerCommitSeconds`, or at quit. A timer that
// jumps (a reset, a new craft) is a real change. The preference file is one more
// file of the same commits (its ticking keys likewise), so timer keys and records
// reach the disk together.
//
// The frame that commits only copies the changed records' raw field values (and the
// preference values); one persistent writer thread encodes them and writes the commit,
// one at a time and in order. In the window its result is taken up by the first frame
// that finds it done; headless runs (the simulator, the command-line game) take it up at
// the next commit, which waits for it, so every run makes the same commits in the same
// order. SaveNow and the last commit at quit are written on the frame, flushed.
//
// It also guards the player's files: a file that exists but cannot be read, or
// a damaged one whose copy could not be kept, is never written over; a failing
// folder (read-only, full, a directory in the way) is told to the player once,
// retried slowly, and logged once with a count when it clears or at quit.
#pragma once
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "persistence/SaveRecords.h"
#include "platform/Files.h"
#include "platform/Prefs.h"

class GameManager;
namespace eng {
class Object;
}

class SaveWriter {
public:
    static constexpr int kRecords = 8;
    SaveWriter() = default;
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Start-up: finishes or drops an interrupted commit, then reads the eight
    // files into the controller (LoadPlayerDataToJson ... in their order).
    void Open(GameManager& gm, eng::Files& files);
    // The frame's part: commits when a commit is due.
    void Tick(GameManager& gm, float dt);
    // Commits every changed record now, flushed to the disk; true when everything changed is on disk.
    // `remove`: files of the data folder removed in the same commit (a marker that stands until it holds).
    bool SaveNow(GameManager& gm, const std::vector<std::string>& remove = {});
    // The record (0..7, in SaveRecordDefs order) goes into the next commit.
    void MarkDirty(int record);
    // At quit: the last commit and the log line of a fault still open.
    void Close(GameManager& gm);

    // Per-record load step (used by the Load*ToJson operations).
    void LoadRecord(GameManager& gm, int record);

    bool open() const { return files_ != nullptr; }
    bool failing() const { return failing_; }
    // Saving is off for the run (the folder cannot be written); the reason in the player's words.
    const std::string& savingOff() const { return savingOff_; }
    int failedAttempts() const { return failedAttempts_; }
    bool blocked(int record) const { return blocked_[static_cast<size_t>(record)] != Block::None; }
    uint64_t commits = 0;
    uint64_t commitsStarted = 0;  // commits begun (on the worker: before they are on disk)
    uint64_t commitWaits = 0;     // times the frame waited for the worker to finish the last commit
    double frameCommitSeconds = 0;  // time the frame thread spent on commits due at their pace (benchmarks)
    // Tests and benchmarks: the commit pace in game seconds instead of the setting (negative: the setting).
    double commitSecondsOverride = -1;
    // Headless commits written on the frame thread instead of the writer's (the test games:
    // files on disk right after the frame). `commitsOnWorker` keeps one writer on its thread.
    static inline bool inlineCommitsEverywhere = false;
    bool commitsOnWorker = false;
    // Waits for the commit being written and takes up its result.
    void Settle(GameManager& gm);
    // Backup sets (persistence/Backups.h) at each kind's pace of play; written on a
    // worker thread, or at once when `backupsInline` (tests).
    bool backupsInline = false;
    static inline bool inlineBackupsEverywhere = false;  // the test games: every writer writes them at once
    uint64_t backupSets = 0;
    // Writes a set of `kind` now, on this thread; false when it could not be written.
    bool BackupNow(GameManager& gm, const std::string& kind);

private:
    struct Ticking {
        SaveField field;
        int direction;  // +1 counts up, -1 down
    };
    std::array<SaveRecordDef, kRecords> settledDefs_;  // each record without its ticking fields
    std::array<std::vector<Ticking>, kRecords> ticking_;
    std::array<std::string, kRecords> lastSettled_;
    std::array<std::vector<float>, kRecords> lastTicks_;
    std::array<double, kRecords> sinceWritten_{};
    double sinceTimerCommit_ = 0;
    std::string savingOff_;
    bool prefsAttached_ = false;
    // One commit, gathered on the frame thread: per record a copy of its raw field values
    // (the buffers are kept from commit to commit and swapped with the held copies, so a
    // commit allocates nothing on the frame), encoded and written on the frame or the worker.
    struct Slot {
        bool in = false;        // part of this commit
        bool wasDirty = false;  // marked dirty when gathered: marked again when the commit fails
        bool same = false;      // its text is what the file holds already: nothing to write
        double since = 0;       // sinceWritten_ when gathered
        std::string raw, settled, text;
        std::vector<float> ticks;
        const std::string* last = nullptr;  // the held text (unchanged while the commit is out)
    };
    struct Batch {
        std::array<Slot, kRecords> slots;
        bool withPrefs = false, durable = false;
        eng::PrefsStore::Values prefsValues;
        uint64_t prefsVersion = 0;
        std::string prefsText;
        std::vector<std::string> remove;
        int badCopies = 1;
        bool ok = false, wrote = false, prefsWritten = false;
        int error = 0, prefsError = 0;
    };
    Batch batch_;
    struct Worker;
    // Its deleter (set where the thread starts) finishes a commit being written and joins it.
    std::unique_ptr<Worker, void (*)(Worker*)> worker_{nullptr, nullptr};
    bool inFlight_ = false;  // batch_ is the worker's until its result is taken up
    bool offFrame_ = false;  // the window: flushed commits on the worker, taken up when done
#ifdef __EMSCRIPTEN__
    bool OnWorker() const { return false; }  // the page has one thread; its files are in memory
#else
    bool OnWorker() const { return offFrame_ || commitsOnWorker || !inlineCommitsEverywhere; }
#endif
    void Send();
    bool Done() const;
    void StopWorker();
    // Settings read once at Open.
    double commitSeconds_ = 1, windowCommitSeconds_ = 15, timerCommitSeconds_ = 60, retrySeconds_ = 10,
           noticeGapSeconds_ = 3;
    int badCopies_ = 1;
    bool Gather(GameManager& gm, bool durable, bool timers, const std::vector<std::string>& remove);
    static void Write(eng::Files& files, Batch& b);
    bool Apply(GameManager& gm, Batch& b);
    void FinishJob(GameManager& gm);
    bool toldPrefs_ = false;
    void Ticks(const GameManager& gm, int record, std::vector<float>& out) const;
    // Only ticking timers moved since the record was last written.
    bool TicksOnly(int record, const std::string& settled, const std::vector<float>& ticks) const;
    void Written(const GameManager& gm, int record);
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
    // `durable`: flushed to the disk as well (SaveNow and the last commit). `timers`: changes
    // of ticking timers alone are written too.
    bool Commit(GameManager& gm, bool durable = false, bool timers = false, const std::vector<std::string>& remove = {});
    void RetryBlocked(GameManager& gm);
    void Fail(GameManager& gm, int err, const std::string& what);
    void Tell(GameManager& gm, const std::string& message);
};

// Commits the running game's changed records now (before a cloud backup or an
// export, at quit); true when everything changed is on disk.
bool FlushSaves();

// What the save journal may name and how a file is checked before it replaces another
// (the eight records, prefs.json, the cloud restore's marker).
const eng::Files::RecoverRules& SaveRecoverRules();

// Settings of the writer (data/persistence.json).
double SaveCommitSeconds();
double SaveRetrySeconds();
int SaveBadCopies();
