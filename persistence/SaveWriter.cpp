#include "persistence/SaveWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "core/GameManager.h"
#include "core/Tables.h"
#include "persistence/Backups.h"
#include "platform/Files.h"
#include "platform/JsonLimit.h"
#include "platform/Log.h"

namespace {

const SaveRecordDef& Def(int i) { return SaveRecordDefs()[static_cast<size_t>(i)]; }

SaveRecordState& Held(GameManager& gm, int i) {
    SaveRecordState* held[SaveWriter::kRecords] = {&gm.playerData, &gm.marketData, &gm.furnitureData, &gm.coinData,
                                                   &gm.emplsData,  &gm.makingData, &gm.questData,     &gm.colorData};
    return *held[i];
}

double SettingNum(const char* key) {
    const auto& n = FeatureNode(std::string("persistence.") + key);
    return n.is_number() ? n.get<double>() : 0;
}

// Why a write failed, in the player's words.
const std::string& Reason(int err) {
    switch (err) {
        case EROFS: return Txt("persistence.saveWhyReadOnly");
        case ENOSPC:
        case EDQUOT: return Txt("persistence.saveWhyFull");
        case EFBIG: return Txt("persistence.saveWhyTooBig");
        case EISDIR:
        case ENOTDIR:
        case EEXIST:
        case ENOTEMPTY: return Txt("persistence.saveWhyInTheWay");
        case EACCES:
        case EPERM: return Txt("persistence.saveWhyDenied");
        default: return Txt("persistence.saveWhyOther");
    }
}

constexpr const char* kPrefsName = "prefs.json";
constexpr const char* kRestoreMarkerName = "cloudRestore.pending";

}  // namespace

const eng::Files::RecoverRules& SaveRecoverRules() {
    static const eng::Files::RecoverRules rules = [] {
        eng::Files::RecoverRules r;
        for (auto& def : SaveRecordDefs()) r.names.push_back(def.file);
        r.names.push_back(kPrefsName);
        r.names.push_back(kRestoreMarkerName);
        r.valid = [](const std::string& name, const std::string& bytes) {
            if (name == kPrefsName) {
                auto j = eng::ParseJsonBounded(bytes);
                return !j.is_discarded() && j.is_object();
            }
            for (auto& def : SaveRecordDefs())
                if (name == def.file) {
                    GameManager probe;
                    ApplySceneValues(probe);
                    LoadReport rep = ApplyRecordText(probe, def, bytes);
                    return !rep.unreadable && rep.badMembers.empty();
                }
            return true;
        };
        return r;
    }();
    return rules;
}

double SaveCommitSeconds() { return SettingNum("commitSeconds"); }
double SaveRetrySeconds() { return SettingNum("retrySeconds"); }
int SaveBadCopies() { return std::max(1, static_cast<int>(SettingNum("badCopies"))); }

// The writer's thread: one commit at a time, handed over and back under the lock. After a
// commit it looks for the next one, every 50 µs for 50 ms (a simulator's commits come that
// fast), then every millisecond for two seconds (a commit each game second), before it
// sleeps, so a frame that hands one over while it looks costs no wake-up (in a virtual
// machine a wake-up of a sleeping thread takes tens of microseconds of the frame).
struct SaveWriter::Worker {
    static constexpr auto kLook = std::chrono::microseconds(50);
    static constexpr int kLooks = 1000;
    static constexpr auto kSlowLook = std::chrono::milliseconds(1);
    static constexpr int kSlowLooks = 2000;
    std::mutex mu;
    std::condition_variable cv;
    bool queued = false, done = false, stop = false, sleeping = false;
    eng::Files* files = nullptr;
    Batch* batch = nullptr;
    std::thread thread;

    void Run() {
#ifdef __linux__
        prctl(PR_SET_TIMERSLACK, 1000UL);  // its looks as short as they are asked for
#endif
        std::unique_lock<std::mutex> lock(mu);
        for (;;) {
            for (int look = 0; look < kLooks + kSlowLooks && !queued && !stop; ++look) {
                lock.unlock();
                std::this_thread::sleep_for(look < kLooks ? std::chrono::microseconds(kLook) : kSlowLook);
                lock.lock();
            }
            sleeping = true;
            cv.wait(lock, [this] { return queued || stop; });
            sleeping = false;
            if (!queued) return;
            queued = false;
            eng::Files* f = files;
            Batch* b = batch;
            lock.unlock();
            Write(*f, *b);
            lock.lock();
            done = true;
            cv.notify_all();
        }
    }
};

void SaveWriter::StopWorker() { worker_.reset(); }

void SaveWriter::Send() {
    if (!worker_) {
        worker_ = {new Worker, [](Worker* w) {
                       {
                           // A commit handed over is written first, never cut short.
                           std::lock_guard<std::mutex> lock(w->mu);
                           w->stop = true;
                       }
                       w->cv.notify_all();
                       w->thread.join();
                       delete w;
                   }};
        worker_->thread = std::thread([w = worker_.get()] { w->Run(); });
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(worker_->mu);
        worker_->files = files_;
        worker_->batch = &batch_;
        worker_->done = false;
        worker_->queued = true;
        wake = worker_->sleeping;
    }
    if (wake) worker_->cv.notify_one();
    inFlight_ = true;
}

bool SaveWriter::Done() const {
    std::lock_guard<std::mutex> lock(worker_->mu);
    return worker_->done;
}

void SaveWriter::Tell(GameManager& gm, const std::string& message) {
    (void)gm;
    // Shown from the next frame on; start-up has no floor to show it on yet.
    notices_.push_back(message);
}

void SaveWriter::Open(GameManager& gm, eng::Files& files) {
    if (files_) return;
    files_ = &files;
    gm.closeSaves = [](GameManager& g) { g.saveWriter.Close(g); };
    // Whichever module starts first finishes or drops the last commit, before anything reads the files.
    files_->Recover(SaveRecoverRules());
    // Each record without its ticking timers: the cheap test for a change worth a commit.
    const auto& tickNode = FeatureNode("persistence.tickingFields");
    for (int i = 0; i < kRecords; ++i) {
        const SaveRecordDef& def = Def(i);
        SaveRecordDef settled{def.record, def.file, {}};
        ticking_[static_cast<size_t>(i)].clear();
        for (auto& f : def.fields) {
            const bool floats = std::holds_alternative<float GameManager::*>(f.member) ||
                                std::holds_alternative<std::vector<float> GameManager::*>(f.member);
            if (floats && tickNode.is_object() && tickNode.contains(f.name) && tickNode[f.name].is_number())
                ticking_[static_cast<size_t>(i)].push_back({f, tickNode[f.name].get<int>() < 0 ? -1 : 1});
            else
                settled.fields.push_back(f);
        }
        settledDefs_[static_cast<size_t>(i)] = std::move(settled);
    }
    if (files.writesOff) savingOff_ = Reason(files.writesOff);
    offFrame_ = files.flushAlways && files.flushToDisk;
    commitSeconds_ = SaveCommitSeconds();
    windowCommitSeconds_ = SettingNum("windowCommitSeconds");
    timerCommitSeconds_ = SettingNum("timerCommitSeconds");
    retrySeconds_ = SaveRetrySeconds();
    noticeGapSeconds_ = SettingNum("noticeGapSeconds");
    badCopies_ = SaveBadCopies();
    // The preference file joins the records' commits.
    if (eng::Engine::current) {
        auto& prefs = eng::E().prefs();
        if (!prefs.path().empty() && prefs.path() == files.Path(kPrefsName)) {
            std::vector<std::string> keys;
            const auto& k = FeatureNode("persistence.tickingKeys");
            if (k.is_array())
                for (auto& v : k) keys.push_back(v.get<std::string>());
            prefs.SetTickingKeys(std::move(keys));
            // Read before the folder was recovered: the finished commit's timer keys are the ones.
            if (std::find(files.recoveredNames.begin(), files.recoveredNames.end(), kPrefsName) != files.recoveredNames.end())
                prefs.Reload();
            prefs.AttachWriter(this, [this, &gm] { return SaveNow(gm); });
            prefsAttached_ = true;
        }
        if (files.writesOff) prefs.off = true;
    }
    backups::CleanUp(files.dir());
    // Each kind's pace runs on from its newest set (by the clock), so short sessions still get sets.
    const auto sets = backups::List(files.dir());
    const int64_t now = eng::Engine::current ? eng::E().clock().NowUnixSeconds() : 0;
    playedSince_.clear();
    kinds_.clear();
    kindNames_.clear();
    for (const auto& k : backups::Kinds()) {
        kinds_.emplace_back(k.everySeconds, k.keep);
        kindNames_.push_back(k.name);
        double since = 0;
        for (const auto& s : sets)
            if (s.kind == k.name) {
                since = std::clamp(static_cast<double>(now - s.time), 0.0, k.everySeconds);
                break;
            }
        playedSince_.push_back(since);
    }
}

bool SaveWriter::FromBackup(GameManager& gm, int i, std::vector<std::string> bad) {
    const SaveRecordDef& def = Def(i);
    const bool whole = bad.empty();  // unreadable or missing: every member
    if (whole)
        for (auto& f : def.fields) bad.push_back(f.name);
    int64_t from = -1;
    std::string fromSet;
    for (const auto& set : backups::List(files_->dir())) {
        if (bad.empty()) break;
        auto copy = backups::ReadFromSet(files_->dir(), set.name, def.file);
        if (!copy) continue;
        GameManager probe;
        ApplySceneValues(probe);
        LoadReport r = ApplyRecordText(probe, def, *copy);
        if (r.unreadable || (whole && !r.badMembers.empty())) continue;
        // Only the copy's own good members mend the record; the good ones it has are kept.
        std::vector<std::string> want;
        for (auto& m : bad)
            if (std::find(r.badMembers.begin(), r.badMembers.end(), m) == r.badMembers.end()) want.push_back(m);
        const auto taken = ApplyRecordMembers(gm, def, *copy, want);
        for (auto& m : taken) bad.erase(std::find(bad.begin(), bad.end(), m));
        if (from < 0 && !taken.empty()) {
            from = set.time;
            fromSet = set.name;
        }
    }
    if (from < 0) return false;
    dirty_[static_cast<size_t>(i)] = true;
    eng::LogWarning(std::string(def.file) + (whole ? " was taken from the backup set " : "'s bad members were taken from the backup set ") +
                    fromSet + (bad.empty() ? "" : "; starting values for the rest"));
    Tell(gm, Fill(Txt("persistence.restoredFromBackup"), backups::FormatTime(from)));
    return true;
}

void SaveWriter::LoadRecord(GameManager& gm, int i) {
    if (!files_) Open(gm, eng::E().files());
    FinishJob(gm);  // the held texts are the worker's to read while a commit is out
    const SaveRecordDef& def = Def(i);
    eng::Files& files = *files_;
    const size_t r = static_cast<size_t>(i);
    const EntryKind at = EntryAt(files.Path(def.file));
    std::optional<std::string> linked;
    if (at == EntryKind::Other) {
        // A directory, a link, a FIFO or a device in a record's place is never written
        // through: it is moved aside. A link to a save file elsewhere is read once, so its
        // progress stays (saved next as a file of its own); anything else is a damaged
        // record, mended from the backups first.
        linked = files.Read(def.file);  // regular files only: a FIFO or device is not opened
        if (!files.MoveAside(def.file, SaveBadCopies())) {
            // Left where it is: saving this record waits until it can be moved.
            blocked_[r] = Block::CopyNotKept;
            Tell(gm, Txt("persistence.saveCopyFailed"));
            return;
        }
        eng::LogError(std::string(def.file) + " is not a regular file; moved aside as " + eng::BadCopyName(def.file, 0));
        if (!linked) {
            if (!FromBackup(gm, i)) gm.saveDamaged = true;
            return;
        }
        dirty_[r] = true;
    }
    if (at == EntryKind::Missing) {
        // A new player has neither records nor backup sets; a record gone while sets hold
        // progress is lost, not new.
        if (backups::List(files.dir()).empty()) return;
        eng::LogError(std::string(def.file) + " is missing while backup sets exist");
        if (!FromBackup(gm, i)) gm.saveDamaged = true;
        return;
    }
    auto text = linked ? linked : files.Read(def.file);
    if (!text) {
        // There but unreadable (permissions): the player's bytes must never be replaced by the scene's.
        eng::LogError(std::string("cannot read ") + files.Path(def.file) + ": " + std::strerror(errno) +
                      "; it is not saved over until it can be read");
        blocked_[r] = Block::Unreadable;
        Tell(gm, Txt("persistence.saveUnreadable"));
        return;
    }
    LoadReport rep = ApplyRecordText(gm, def, *text);
    if (!rep.repaired.empty()) {
        std::string why;
        for (auto& m : rep.repaired) why += " " + m;
        eng::LogWarning(std::string(def.file) + ": values out of range were repaired:" + why);
        if (rep.toldRepair) Tell(gm, Txt("persistence.saveRepaired"));
    }
    bool damaged = rep.unreadable || !rep.badMembers.empty();
    if (damaged || !rep.repaired.empty()) {
        // Keep the player's bytes before anything may replace them.
        bool kept = files.KeepBadCopy(def.file, *text, SaveBadCopies());
        std::string why = rep.unreadable ? "is not valid Base64 JSON" : damaged ? "has bad members:" : "was repaired";
        for (auto& m : rep.badMembers) why += " " + m;
        if (kept) {
            if (damaged) eng::LogError(std::string(def.file) + " " + why + "; a copy is kept as " + eng::BadCopyName(def.file, 0));
        } else {
            eng::LogError(std::string(def.file) + " " + why + "; no copy could be kept (" + std::strerror(files.lastError) +
                          "), so it is not saved over");
            blocked_[r] = Block::CopyNotKept;
            pendingCopy_[r] = *text;
            Tell(gm, Txt("persistence.saveCopyFailed"));
        }
        // The newest good copy from the backups, before the scene's values.
        // A record of the right shape keeps its good members; only the bad ones are mended.
        if (damaged && !FromBackup(gm, i, rep.unreadable ? std::vector<std::string>{} : rep.badMembers)) gm.saveDamaged = true;
        return;
    }
    // Only a file already in the form a save writes counts as written; an older or
    // hand-made one (short arrays, other spacing) is rewritten by the first save.
    std::string json;
    RecordToText(gm, def, json);
    if (EncodeRecordText(json) == *text) {
        Held(gm, i).lastWritten = *text;
        RecordRaw(gm, def, Held(gm, i).lastRaw);
        Written(gm, i);
    }
}

void SaveWriter::MarkDirty(int record) {
    if (record >= 0 && record < kRecords) dirty_[static_cast<size_t>(record)] = true;
}

void SaveWriter::Tick(GameManager& gm, float dt) {
    if (!files_) return;
    // One notice at a time, so they do not cover each other (the damaged-save notice comes first).
    if (first_ && gm.saveDamaged) sinceNotice_ = 0;
    sinceNotice_ += dt;
    if (!notices_.empty() && sinceNotice_ >= noticeGapSeconds_) {
        sinceNotice_ = 0;
        gm.getContentText(notices_.front());
        notices_.erase(notices_.begin());
    }
    sinceCommit_ += dt;
    sinceTimerCommit_ += dt;
    for (auto& w : sinceWritten_) w += dt;
    if (!savingOff_.empty()) return;  // the lasting notice is the UI's (ui.savingOff)
    bool anyBlocked = false;
    for (auto b : blocked_) anyBlocked |= b != Block::None;
    if (anyBlocked) {
        sinceRetry_ += dt;
        if (sinceRetry_ >= retrySeconds_) {
            sinceRetry_ = 0;
            RetryBlocked(gm);
        }
    }
    // A failing folder is tried again only slowly.
    double due = failing_                     ? retrySeconds_
                 : commitSecondsOverride >= 0 ? commitSecondsOverride
                 : offFrame_                  ? windowCommitSeconds_
                                              : commitSeconds_;
    // The window takes a finished commit up at once and starts none while one is out;
    // headless runs take it up when the next commit is due (the same frame in every run).
    if (inFlight_ && offFrame_ && Done()) FinishJob(gm);
    if ((first_ || sinceCommit_ + 1e-9 >= due) && !(inFlight_ && offFrame_)) {
        first_ = false;
        sinceCommit_ = 0;
        const auto t0 = std::chrono::steady_clock::now();
        gm.WriteTimerKeys();
        const bool timersDue = sinceTimerCommit_ + 1e-9 >= timerCommitSeconds_;
        if (Commit(gm, false, timersDue) && timersDue) sinceTimerCommit_ = 0;
        frameCommitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    TickBackups(gm, dt);
}

void SaveWriter::TickBackups(GameManager& gm, float dt) {
    if (backupJob_.valid()) {
        if (backupJob_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        BackupDone(gm, backupJob_.get());
    }
    bool anyBlocked = false;
    for (auto b : blocked_) anyBlocked |= b != Block::None;
    for (size_t k = 0; k < kinds_.size(); ++k) {
        playedSince_[k] += dt;
        // Never a set holding scene values in place of a file that could not be read.
        if (kinds_[k].first <= 0 || playedSince_[k] < kinds_[k].first || anyBlocked || backupJob_.valid()) continue;
        playedSince_[k] = 0;
        backups::ValuesSnapshot v = backups::ValuesOf(gm, kindNames_[k], eng::E().clock().NowUnixSeconds());
        const std::string dir = files_->dir();
        const int keep = kinds_[k].second;
        backupKind_ = static_cast<int>(k);
        if (backupsInline || inlineBackupsEverywhere) {
            BackupDone(gm, backups::WriteSet(dir, backups::Encode(std::move(v)), keep));
        } else {
            // Off the frame: the texts are made and the set's files flushed to the disk one by one.
            backupJob_ = std::async(std::launch::async,
                                    [dir, v = std::move(v), keep]() mutable { return backups::WriteSet(dir, backups::Encode(std::move(v)), keep); });
        }
    }
}

void SaveWriter::BackupDone(GameManager& gm, bool ok) {
    if (ok) {
        ++backupSets;
        if (toldBackupFailed_) eng::LogInfo("backup sets are written again");
        toldBackupFailed_ = false;
        return;
    }
    // Told once, then tried again at the pace of a failing save folder instead of the kind's own.
    if (backupKind_ >= 0 && static_cast<size_t>(backupKind_) < kinds_.size())
        playedSince_[static_cast<size_t>(backupKind_)] = std::max(0.0, kinds_[static_cast<size_t>(backupKind_)].first - SaveRetrySeconds());
    if (toldBackupFailed_) return;
    toldBackupFailed_ = true;
    eng::LogError("a backup set could not be written; the older sets are kept, trying again every " +
                  std::to_string(static_cast<int>(SaveRetrySeconds())) + " s");
    Tell(gm, Txt("persistence.backupFailed"));
}

bool SaveWriter::BackupNow(GameManager& gm, const std::string& kind) {
    if (!files_) return false;
    if (backupJob_.valid()) backupJob_.wait();
    int keep = 3;
    for (const auto& k : backups::Kinds())
        if (k.name == kind) keep = k.keep;
    bool ok = backups::WriteSet(files_->dir(), backups::SnapshotOf(gm, kind, eng::E().clock().NowUnixSeconds()), keep);
    backupSets += ok ? 1 : 0;
    return ok;
}

bool SaveWriter::SaveNow(GameManager& gm, const std::vector<std::string>& remove) {
    if (!files_) return false;
    sinceCommit_ = 0;
    first_ = false;
    if (eng::Engine::current) gm.WriteTimerKeys();
    if (!Commit(gm, true, true, remove)) return false;
    sinceTimerCommit_ = 0;
    return true;
}

void SaveWriter::Close(GameManager& gm) {
    if (!files_) return;
    // No timer keys here: the engine may be gone; the preferences go with this commit if it is not.
    FinishJob(gm);
    Commit(gm, true, true);
    StopWorker();
    if (prefsAttached_ && eng::Engine::current) eng::E().prefs().DetachWriter(this);
    prefsAttached_ = false;
    if (backupJob_.valid()) backupJob_.wait();  // a set being written is finished, not cut short
    if (failing_)
        eng::LogError("saving was still failing at quit after " + std::to_string(failedAttempts_) +
                      " attempts: " + std::strerror(failErrno_));
    for (int i = 0; i < kRecords; ++i)
        if (blocked(i)) eng::LogWarning(std::string(Def(i).file) + " was not saved in this run (it could not be read or kept)");
    files_ = nullptr;
}

void SaveWriter::Ticks(const GameManager& gm, int i, std::vector<float>& out) const {
    out.clear();
    for (auto& t : ticking_[static_cast<size_t>(i)]) {
        if (auto* f = std::get_if<float GameManager::*>(&t.field.member)) out.push_back(gm.*(*f));
        else if (auto* v = std::get_if<std::vector<float> GameManager::*>(&t.field.member))
            out.insert(out.end(), (gm.*(*v)).begin(), (gm.*(*v)).end());
        out.push_back(static_cast<float>(t.direction) * 1e30f);  // marks where the next field starts
    }
}

bool SaveWriter::TicksOnly(int i, const std::string& settled, const std::vector<float>& now) const {
    const size_t r = static_cast<size_t>(i);
    if (settled != lastSettled_[r]) return false;
    const std::vector<float>& before = lastTicks_[r];
    if (now.size() != before.size()) return false;
    // Each timer moved its own way by no more than the time since the last write: ticking.
    int direction = 0;
    for (size_t n = now.size(); n-- > 0;) {
        if (std::abs(now[n]) >= 1e29f) {
            direction = now[n] > 0 ? 1 : -1;
            continue;
        }
        const double moved = (static_cast<double>(now[n]) - before[n]) * direction;
        if (moved < -1e-3 || moved > sinceWritten_[r] + 1.0) return false;
    }
    return true;
}

void SaveWriter::Written(const GameManager& gm, int i) {
    const size_t r = static_cast<size_t>(i);
    RecordRaw(gm, settledDefs_[r], lastSettled_[r]);
    Ticks(gm, i, lastTicks_[r]);
    sinceWritten_[r] = 0;
}

bool SaveWriter::Gather(GameManager& gm, bool durable, bool timers, const std::vector<std::string>& remove) {
    Batch& b = batch_;
    b.durable = durable;
    b.remove = remove;
    b.badCopies = badCopies_;
    b.ok = b.wrote = b.prefsWritten = false;
    b.error = b.prefsError = 0;
    bool any = false;
    for (int i = 0; i < kRecords; ++i) {
        const size_t r = static_cast<size_t>(i);
        Slot& s = b.slots[r];
        s.in = s.same = false;
        if (blocked_[r] != Block::None) continue;
        const SaveRecordState& held = Held(gm, i);
        RecordRaw(gm, Def(i), s.raw);
        if (!dirty_[r] && !held.lastWritten.empty() && s.raw == held.lastRaw) continue;
        RecordRaw(gm, settledDefs_[r], s.settled);
        Ticks(gm, i, s.ticks);
        // Timers alone wait for a real change or the timers' turn.
        if (!timers && !dirty_[r] && !held.lastWritten.empty() && TicksOnly(i, s.settled, s.ticks)) continue;
        s.in = true;
        s.wasDirty = dirty_[r];
        dirty_[r] = false;  // a mark from now on goes into the next commit
        s.since = sinceWritten_[r];
        s.last = &held.lastWritten;
        any = true;
    }
    // The preference file: its real changes at once, its ticking keys with the timers.
    eng::PrefsStore* prefs = prefsAttached_ && eng::Engine::current ? &eng::E().prefs() : nullptr;
    b.withPrefs = prefs && !prefs->path().empty() && prefs->dirty() && (timers || prefs->settledDirty());
    if (b.withPrefs) {
        b.prefsValues = prefs->values();
        b.prefsVersion = prefs->version();
    }
    return any || b.withPrefs || !b.remove.empty();
}

void SaveWriter::Write(eng::Files& files, Batch& b) {
    thread_local std::string json;
    std::vector<eng::Files::Entry> entries;
    for (int i = 0; i < kRecords; ++i) {
        Slot& s = b.slots[static_cast<size_t>(i)];
        if (!s.in) continue;
        RecordTextFromRaw(Def(i), s.raw, json);
        s.text = EncodeRecordText(json);
        // Values that differ in their bytes alone (a NaN written as 0) leave the file as it is.
        s.same = s.text == *s.last && files.Exists(Def(i).file);
        if (!s.same) entries.push_back({Def(i).file, &s.text});
    }
    if (b.withPrefs) {
        b.prefsText = eng::PrefsStore::TextOf(b.prefsValues);
        entries.push_back({kPrefsName, &b.prefsText});
    }
    for (auto& name : b.remove) entries.push_back({name, nullptr});
    if (entries.empty()) {
        b.ok = true;
        return;
    }
    b.wrote = true;
    const bool records = entries.front().name != kPrefsName && entries.front().bytes;
    b.ok = files.Commit(entries, b.durable);
    if (!b.ok) {
        // Something else took a file's place: keep it aside, then try once more.
        bool moved = false;
        for (auto& e : entries)
            if (e.bytes && files.IsDirectory(e.name) && files.MoveAside(e.name, b.badCopies)) {
                eng::LogError(e.name + " is a directory; moved aside as " + eng::BadCopyName(e.name, 0));
                moved = true;
            }
        if (moved) b.ok = files.Commit(entries, b.durable);
    }
    b.prefsWritten = b.withPrefs && b.ok;
    if (!b.ok && b.withPrefs && records) {
        // The preference file alone in the way must not stop the records: they go without it.
        b.prefsError = files.lastError;
        entries.erase(std::remove_if(entries.begin(), entries.end(), [](auto& e) { return e.name == kPrefsName; }),
                      entries.end());
        b.ok = files.Commit(entries, b.durable);
    }
    b.error = files.lastError;
}

bool SaveWriter::Apply(GameManager& gm, Batch& b) {
    if (b.prefsError && b.ok && !toldPrefs_) {
        // Told once; tried again with every commit.
        toldPrefs_ = true;
        eng::LogError(std::string("cannot save ") + kPrefsName + ": " + std::strerror(b.prefsError) +
                      "; the timers are tried again with every save");
        Tell(gm, Txt("persistence.saveNotSaved") + " (" + kPrefsName + ": " + Reason(b.prefsError) + ")");
    }
    const char* failedFile = kPrefsName;
    for (int i = 0; i < kRecords; ++i) {
        const size_t r = static_cast<size_t>(i);
        Slot& s = b.slots[r];
        if (!s.in) continue;
        s.in = false;
        if (!b.ok && !s.same) {
            // Not on disk: the record goes into the next commit again.
            dirty_[r] = dirty_[r] || s.wasDirty;
            if (failedFile == kPrefsName) failedFile = Def(i).file;
            continue;
        }
        // The written copy becomes the held one; the old buffers are kept for the next commit.
        SaveRecordState& held = Held(gm, i);
        held.lastWritten.swap(s.text);
        held.lastRaw.swap(s.raw);
        lastSettled_[r].swap(s.settled);
        lastTicks_[r].swap(s.ticks);
        sinceWritten_[r] -= s.since;  // the time since the values were copied
    }
    if (!b.ok) {
        Fail(gm, b.error, failedFile);
        return false;
    }
    if (b.wrote) ++commits;
    eng::PrefsStore* prefs = prefsAttached_ && eng::Engine::current ? &eng::E().prefs() : nullptr;
    if (b.prefsWritten && prefs) {
        // Only what was written counts as written: a key set meanwhile keeps the file dirty.
        if (prefs->version() == b.prefsVersion) prefs->Written();
        if (toldPrefs_) eng::LogInfo(std::string(kPrefsName) + " is saved again");
        toldPrefs_ = false;
    }
    if (!b.withPrefs || b.prefsWritten) gm.saveFailing = false;
    if (failing_ && (b.prefsWritten || !b.withPrefs)) {
        eng::LogInfo("saving works again, after " + std::to_string(failedAttempts_) + " failed attempts (" +
                     std::strerror(failErrno_) + ")");
        failing_ = false;
        toldFailing_ = false;
        failedAttempts_ = 0;
    }
    return !b.withPrefs || b.prefsWritten;
}

void SaveWriter::FinishJob(GameManager& gm) {
    if (!inFlight_) return;
    {
        std::unique_lock<std::mutex> lock(worker_->mu);
        commitWaits += worker_->done ? 0 : 1;
        worker_->cv.wait(lock, [this] { return worker_->done; });
    }
    inFlight_ = false;
    Apply(gm, batch_);
}

void SaveWriter::Settle(GameManager& gm) { FinishJob(gm); }

bool SaveWriter::Commit(GameManager& gm, bool durable, bool timers, const std::vector<std::string>& remove) {
    if (!savingOff_.empty()) return false;
    FinishJob(gm);  // commits reach the disk one at a time, in order
    if (!Gather(gm, durable, timers, remove)) return !failing_;
    ++commitsStarted;
    if (OnWorker() && !durable) {
        // Encoding and writing (flushed in the window: milliseconds) on the writer's thread;
        // the frame goes on. The result is taken up by a later frame.
        Send();
        return !failing_;
    }
    Write(*files_, batch_);
    return Apply(gm, batch_);
}

void SaveWriter::Fail(GameManager& gm, int err, const std::string& what) {
    ++failedAttempts_;
    failErrno_ = err;
    gm.saveFailing = true;
    if (!failing_) {
        failing_ = true;
        eng::LogError("cannot save (" + what + "): " + std::strerror(err) + "; trying again every " +
                      std::to_string(static_cast<int>(SaveRetrySeconds())) + " s");
    }
    if (!toldFailing_ && eng::Engine::current) {
        toldFailing_ = true;
        Tell(gm, Txt("persistence.saveNotSaved") + " (" + Reason(err) + ")");
    }
}

void SaveWriter::RetryBlocked(GameManager& gm) {
    (void)gm;
    for (int i = 0; i < kRecords; ++i) {
        const size_t r = static_cast<size_t>(i);
        if (blocked_[r] == Block::None) continue;
        const char* file = Def(i).file;
        bool freed = false;
        if (blocked_[r] == Block::Unreadable) {
            // Readable again: keep what it held, then this run's values may replace it.
            if (auto text = files_->Read(file)) freed = files_->KeepBadCopy(file, *text, SaveBadCopies());
            else freed = !files_->Exists(file) && !files_->IsDirectory(file);
        } else if (!pendingCopy_[r].empty()) {
            freed = files_->KeepBadCopy(file, pendingCopy_[r], SaveBadCopies());
        } else {
            freed = !files_->IsDirectory(file) || files_->MoveAside(file, SaveBadCopies());
        }
        if (freed) {
            eng::LogInfo(std::string(file) + " can be saved again; the earlier bytes are kept as " + eng::BadCopyName(file, 0));
            blocked_[r] = Block::None;
            pendingCopy_[r].clear();
            dirty_[r] = true;
        }
    }
}

bool FlushSaves() {
    GameManager* gm = GameManager::instance;
    return gm ? gm->saveWriter.SaveNow(*gm) : false;
}
