// Files in the persistent data directory, and text codecs.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace eng {

// The default data directory: $XDG_DATA_HOME/clothes-shop, else ~/.local/share/clothes-shop.
std::string DefaultDataDir();

class Files {
public:
    explicit Files(std::string dataDir);
    const std::string& dir() const { return dir_; }
    std::string Path(const std::string& name) const;
    bool Exists(const std::string& name) const;   // a regular file of that name
    bool IsDirectory(const std::string& name) const;
    std::optional<std::string> Read(const std::string& name) const;
    // Writes through a temporary file in the same directory and a rename, so the
    // file always holds either the old or the new bytes. False (logged) on failure.
    bool WriteAtomic(const std::string& name, const std::string& bytes);

    // One commit of several files: each is written under a fresh temporary name,
    // then a journal naming them replaces any older one atomically, the files are
    // renamed into place and the journal is removed; a quick commit of one file that
    // exists needs no journal (NAME.<hex>.new, then the old file's removal and a rename).
    // A kill at any instant leaves all of a commit or none of it (Recover finishes or
    // drops it at the next start).
    // False on failure, with the cause in lastError (an errno value). `durable`
    // also flushes the files to the disk (at quit and when the window is left);
    // otherwise the kernel writes them out in its own time.
    // `bytes` null: the file is removed as part of the commit (a marker that stands
    // while the commit is not yet done).
    struct Entry {
        std::string name;
        const std::string* bytes;
    };
    bool Commit(const std::vector<Entry>& entries, bool durable = false);
    // What a journal may name, and how a file's bytes are checked before they replace
    // anything (a power cut can leave a temporary file cut short or empty).
    struct RecoverRules {
        std::vector<std::string> names;  // empty: any plain name
        std::function<bool(const std::string& name, const std::string& bytes)> valid;
    };
    // At start: a complete journal is rolled forward, an incomplete one discarded,
    // a .new file whose file is missing is put in its place, and temporary files of
    // unfinished writes are removed. Only once per folder object: a second call (another
    // module's start) finds the folder as the first one left it. A temporary file that the
    // rules find damaged never replaces a file; a damaged journal's good files are tried
    // for a record that is missing or damaged before they are dropped.
    void Recover(const RecoverRules& rules);
    void Recover() { Recover(RecoverRules{}); }
    bool recovered() const { return recovered_; }
    // The files that Recover put in place or removed.
    std::vector<std::string> recoveredNames;
    // Flushed commits: each new file's data, then the journal's, then the folder, before
    // anything is replaced; then the folder again once everything is in place (a power cut
    // leaves the old moment or the new one). Off in headless runs and the simulator, where
    // a power cut threatens nothing; `durable` commits flush only when this is on.
    bool flushToDisk = true;
    // Every commit is a flushed one (the window game: a power cut loses no more than a kill).
    bool flushAlways = false;
    // Set when the folder cannot be written: every write fails at once with this errno.
    int writesOff = 0;

    // Keeps `bytes` (a damaged file's) as NAME.bad; older copies move to NAME.bad.1,
    // NAME.bad.2 ..., the oldest file beyond `keep` is removed first. True only once
    // the copy is in place (or the newest copy already holds the same bytes).
    bool KeepBadCopy(const std::string& name, const std::string& bytes, int keep);
    // Moves a file or directory aside into NAME.bad the same way; a directory
    // holding an older copy is never removed (the move fails instead).
    bool MoveAside(const std::string& name, int keep);
    // The error of the last failed write, commit or copy (an errno value).
    // The writes may run on the save writer's worker thread as well as the frame's: one at a time.
    std::atomic<int> lastError{0};
    std::atomic<uint64_t> bytesWritten{0};
    std::atomic<uint64_t> filesWritten{0};
    std::atomic<uint64_t> fileOps{0};  // system calls made by writes and commits (open, write, close, rename, unlink)

private:
    std::string dir_;
    std::recursive_mutex mu_;
    bool recovered_ = false;
    bool journalLeft_ = false;  // a failed commit left its journal: the next one replaces it
    bool WriteTemp(const std::string& name, const std::string& bytes, std::string& tmpName, bool sync = false,
                   const char* suffix = ".tmp");
    bool ShiftBadCopies(const std::string& name, int keep);
    void Salvage(const RecoverRules& rules);
    // NAME of NAME.<hex>.tmp or NAME.<hex>.new; any other name as it is.
    static std::string BaseOfTemp(const std::string& n);
};

// The name of copy `n` of a damaged file: NAME.bad, NAME.bad.1, ...
std::string BadCopyName(const std::string& name, int n);
// The journal of an unfinished commit, in the data folder.
extern const char* const kJournalName;

// Test hook: after `n` more file operations of writes and commits (each open for
// writing, write, rename and unlink counts one), the process ends at once, as a
// kill would. Negative: off.
void SetFileOpKillAfter(int64_t n);
// Counts one such file operation for code outside Files (the backup sets).
void FileOpCheckpoint();

// An exclusive lock on a folder: the folder itself is locked (that works on a
// read-only folder or mount too), and shop.lock in it as well where it can be.
// Held until destroyed.
class FolderLock {
public:
    // False only when another process holds it (`busy`) or the folder cannot be opened
    // (`error`). True with `readOnly` set (and the errno in `error`) when the folder is
    // locked but cannot be written: the game plays with saving off. `note` names what
    // was odd about shop.lock (a directory, a link, read-only) when that did not matter.
    bool Acquire(const std::string& dir, bool& busy);
    bool readOnly = false;
    int error = 0;
    std::string note;
    ~FolderLock();

private:
    int fd_ = -1;
    int fileFd_ = -1;
};

// Makes a directory and its parents; false when it cannot.
bool MakeDirs(const std::string& path);
// Atomic write of any path: a temporary file beside it, made with a unique name,
// exclusively and without following links, then a rename.
// With `error`: no log line, the errno value of a failure is stored there instead.
bool WriteFileAtomic(const std::string& path, const std::string& bytes, int* error = nullptr);
std::optional<std::string> ReadFile(const std::string& path);

std::string Base64Encode(const std::string& bytes);
// Standard alphabet with padding; whitespace is skipped. Nothing on malformed input.
std::optional<std::string> Base64Decode(const std::string& text);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string& bytes);
// Splits UTF-8 into code points (invalid bytes become U+FFFD).
std::vector<uint32_t> Utf8Decode(const std::string& s);
std::string Utf8Encode(uint32_t cp);

}  // namespace eng
