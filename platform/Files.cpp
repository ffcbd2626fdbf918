#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/Log.h"

namespace eng {

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/clothes-shop";
}

bool MakeDirs(const std::string& path) {
    if (path.empty()) return false;
    std::string cur;
    std::stringstream ss(path);
    std::string part;
    if (path[0] == '/') cur = "/";
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        cur += part;
        if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
        cur += "/";
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> ReadFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

namespace {

std::atomic<int64_t> g_killAfter{-1};  // counted down on the save writer's thread too

// Every mutating file operation passes here first, so a test can stop the
// process between any two of them.
void BeforeOp() {
    if (g_killAfter.load() < 0) return;
    if (g_killAfter.fetch_sub(1) == 0) _exit(86);
}

std::string RandomHex12() {
    // Seeded again in a forked child: it must not try its parent's names, which a child
    // killed mid-write may have left behind.
    static std::mt19937_64 rng;
    static pid_t seededFor = 0;
    if (const pid_t pid = ::getpid(); pid != seededFor) {
        std::random_device rd;
        rng.seed((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(pid));
        seededFor = pid;
    }
    static const char kHex[] = "0123456789abcdef";
    uint64_t v = rng();
    std::string out(12, '0');
    for (char& c : out) {
        c = kHex[v & 15];
        v >>= 4;
    }
    return out;
}

// NAME.<12 hex>.tmp: the names the game gives its temporary files; NAME.<12 hex>.new:
// a quick commit's one new file, complete before the old one is removed.
bool IsTempName(const std::string& n, std::string* base = nullptr, const char* suffix = ".tmp") {
    if (n.size() < 18 || n.compare(n.size() - 4, 4, suffix) != 0) return false;
    size_t dot = n.size() - 17;
    if (n[dot] != '.') return false;
    for (size_t i = dot + 1; i < dot + 13; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(n[i])) || std::isupper(static_cast<unsigned char>(n[i]))) return false;
    if (base) *base = n.substr(0, dot);
    return dot > 0;
}

// A plain file name inside the data folder: no separators, no dot-dot, not hidden.
bool IsPlainName(const std::string& n) {
    return !n.empty() && n.size() < 200 && n.find('/') == std::string::npos && n[0] != '.' &&
           n.find('\0') == std::string::npos;
}

bool WriteAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        BeforeOp();
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Creates dir/base.<random>.tmp exclusively (never through a link, never over
// anything), writes the bytes and closes it. Sets `tmp` to the full path.
bool WriteUniqueTemp(const std::string& dirPath, const std::string& base, const std::string& bytes, std::string& tmp,
                     int& err, uint64_t* ops, bool sync = false, const char* suffix = ".tmp") {
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tmp = dirPath + "/" + base + "." + RandomHex12() + suffix;
        BeforeOp();
        if (ops) ++*ops;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        err = errno;
        return false;
    }
    if (ops) ++*ops;
    bool ok = WriteAll(fd, bytes);
    if (!ok) err = errno;
    // Usually no flush: the rename alone keeps a killed process from leaving half a
    // file, and a disk flush per save would cost battery and time.
    if (ok && sync && ::fdatasync(fd) != 0) {
        ok = false;
        err = errno;
    }
    BeforeOp();
    if (ops) ++*ops;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        BeforeOp();
        ::unlink(tmp.c_str());
    }
    return ok;
}

std::string DirOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renames without replacing anything already at `to`.
int RenameNoReplace(const std::string& from, const std::string& to) {
    BeforeOp();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: check first (the data folder is locked to us).
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

const char kJournalHeader[] = "clothes-shop save journal 1";

}  // namespace

const char* const kJournalName = "saves.journal";

void SetFileOpKillAfter(int64_t n) { g_killAfter = n; }
void FileOpCheckpoint() { BeforeOp(); }

std::string BadCopyName(const std::string& name, int n) {
    return n == 0 ? name + ".bad" : name + ".bad." + std::to_string(n);
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, int* error) {
    // The temporary file sits beside the target so the rename stays on one file system.
    std::string tmp;
    int err = 0;
    if (!WriteUniqueTemp(DirOf(path), BaseOf(path), bytes, tmp, err, nullptr)) {
        if (error) *error = err;
        else LogError("cannot write beside " + path + ": " + std::strerror(err));
        return false;
    }
    BeforeOp();
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        if (error) *error = e;
        else LogError("cannot replace " + path + ": " + std::strerror(e));
        ::unlink(tmp.c_str());
        errno = e;
        return false;
    }
    return true;
}

Files::Files(std::string dataDir) : dir_(std::move(dataDir)) {
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

std::string Files::Path(const std::string& name) const { return dir_ + "/" + name; }

bool Files::Exists(const std::string& name) const {
    struct stat st {};
    return stat(Path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Files::IsDirectory(const std::string& name) const {
    struct stat st {};
    return stat(Path(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> Files::Read(const std::string& name) const { return ReadFile(Path(name)); }

bool Files::WriteTemp(const std::string& name, const std::string& bytes, std::string& tmpName, bool sync,
                      const char* suffix) {
    std::string tmp;
    int err = 0;
    uint64_t ops = 0;
    const bool ok = WriteUniqueTemp(dir_, name, bytes, tmp, err, &ops, sync, suffix);
    fileOps += ops;
    if (!ok) {
        lastError = err;
        return false;
    }
    tmpName = BaseOf(tmp);
    bytesWritten += bytes.size();
    return true;
}

bool Files::WriteAtomic(const std::string& name, const std::string& bytes) {
    std::lock_guard<std::recursive_mutex> hold(mu_);
    std::vector<Entry> one{{name, &bytes}};
    if (!Commit(one)) {
        LogError("cannot write " + Path(name) + ": " + std::strerror(lastError.load()));
        return false;
    }
    return true;
}

namespace {

// The folder's own entry list reaches the disk (after a create, a rename, an unlink).
void SyncFolder(const std::string& dir) {
    if (int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}

}  // namespace

bool Files::Commit(const std::vector<Entry>& entries, bool durable) {
    std::lock_guard<std::recursive_mutex> hold(mu_);
    if (entries.empty()) return true;
    if (writesOff) {
        lastError = writesOff;
        return false;
    }
    const bool sync = (durable || flushAlways) && flushToDisk;
    bool removes = false;
    for (auto& e : entries) removes |= e.bytes == nullptr;
    if (entries.size() == 1 && !removes && !sync && !journalLeft_ && Exists(entries[0].name)) {
        // One file needs no journal: its new bytes go to NAME.<hex>.new, complete before
        // the old file is removed, so at the next start a .new without its file is the
        // commit to finish, and one beside its file was cut short. The old file is
        // removed rather than renamed over, which would make ext4 write it out at once.
        const std::string& name = entries[0].name;
        std::string fresh;
        if (!WriteTemp(name, *entries[0].bytes, fresh, false, ".new")) return false;
        BeforeOp();
        ++fileOps;
        ::unlink(Path(name).c_str());
        BeforeOp();
        ++fileOps;
        if (::rename(Path(fresh).c_str(), Path(name).c_str()) != 0) {
            lastError = errno;
            return false;  // the next start (or the next commit of this record) finishes it
        }
        ++filesWritten;
        return true;
    }
    std::vector<std::string> temps;
    auto dropTemps = [&] {
        for (auto& t : temps) {
            if (t.empty()) continue;
            BeforeOp();
            ++fileOps;
            ::unlink(Path(t).c_str());
        }
    };
    for (auto& e : entries) {
        std::string t;
        if (e.bytes && !WriteTemp(e.name, *e.bytes, t, sync)) {
            dropTemps();
            return false;
        }
        temps.push_back(t);
    }
    // Renaming over an existing file makes ext4 write the new file out at once
    // (milliseconds of waiting for each): a quick commit removes the old file first
    // instead, which leaves a moment without it, so it always has a journal. A
    // flushed one has flushed its files already and renames over them.
    bool journal = entries.size() > 1 || !sync || removes;
    if (journal) {
        // Something other than a file at the journal's name (a directory) is moved aside like a damaged record.
        struct stat st {};
        if (::lstat(Path(kJournalName).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            LogError(std::string(kJournalName) + " is not a file; moved aside as " + BadCopyName(kJournalName, 0));
            if (!MoveAside(kJournalName, 3)) {
                dropTemps();
                return false;
            }
        }
        std::string j = std::string(kJournalHeader) + "\n";
        for (size_t i = 0; i < entries.size(); ++i) j += entries[i].name + " " + (entries[i].bytes ? temps[i] : "-") + "\n";
        j += "end " + std::to_string(entries.size()) + "\n";
        std::string jt;
        if (!WriteTemp(kJournalName, j, jt, sync)) {
            dropTemps();
            return false;
        }
        BeforeOp();
        ++fileOps;
        if (::rename(Path(jt).c_str(), Path(kJournalName).c_str()) != 0) {
            lastError = errno;
            temps.push_back(jt);
            dropTemps();
            return false;
        }
        // The journal and the new files' names are on the disk before any old file goes.
        if (sync) SyncFolder(dir_);
    }
    // From here the commit holds: a kill is finished by Recover at the next start.
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string fin = Path(entries[i].name);
        if (!entries[i].bytes) {
            BeforeOp();
            ++fileOps;
            ::unlink(fin.c_str());
            continue;
        }
        if (!sync) {
            BeforeOp();
            ++fileOps;
            ::unlink(fin.c_str());  // a directory stays (and fails the rename below)
        }
        BeforeOp();
        ++fileOps;
        if (::rename(Path(temps[i]).c_str(), fin.c_str()) != 0) {
            lastError = errno;
            journalLeft_ = journal;
            // The journal and the rest stay: the next start finishes this commit,
            // unless a later one (which holds these records again) replaces it first.
            return false;
        }
        ++filesWritten;
    }
    // The renames themselves reach the disk before the journal goes.
    if (sync) SyncFolder(dir_);
    if (journal) {
        BeforeOp();
        ++fileOps;
        ::unlink(Path(kJournalName).c_str());
        journalLeft_ = false;
    }
    return true;
}

void Files::Recover(const RecoverRules& rules) {
    std::lock_guard<std::recursive_mutex> hold(mu_);
    if (recovered_) return;
    recovered_ = true;
    auto allowed = [&](const std::string& n) {
        return IsPlainName(n) && (rules.names.empty() || std::find(rules.names.begin(), rules.names.end(), n) != rules.names.end());
    };
    // A file's bytes as the rules judge them; nothing: absent, not a file, or damaged.
    auto good = [&](const std::string& n) -> bool {
        struct stat st {};
        if (::lstat(Path(n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        auto b = ReadFile(Path(n));
        return b && (!rules.valid || rules.valid(BaseOfTemp(n), *b));
    };
    struct stat jst {};
    const bool journalThere = ::lstat(Path(kJournalName).c_str(), &jst) == 0;
    if (journalThere && !S_ISREG(jst.st_mode)) {
        // A directory or a link in the journal's place is never followed: kept aside.
        LogWarning(std::string(kJournalName) + " is not a file; moved aside");
        MoveAside(kJournalName, 3);
    } else if (journalThere) {
        auto text = ReadFile(Path(kJournalName));
        // Complete: the header, entries of allowed names and their temporary files (or "-",
        // a removal), and the count.
        std::istringstream in(text ? *text : std::string());
        std::string line;
        std::vector<std::pair<std::string, std::string>> moves;
        bool complete = false, bad = !std::getline(in, line) || line != kJournalHeader;
        while (!bad && std::getline(in, line)) {
            if (line.rfind("end ", 0) == 0) {
                complete = line == "end " + std::to_string(moves.size()) && !std::getline(in, line);
                break;
            }
            size_t sp = line.find(' ');
            std::string fin = line.substr(0, sp), tmp = sp == std::string::npos ? "" : line.substr(sp + 1);
            std::string base;
            if (!allowed(fin) || (tmp != "-" && (!IsTempName(tmp, &base) || base != fin))) {
                bad = true;
                break;
            }
            moves.emplace_back(fin, tmp);
        }
        if (complete && !bad) {
            for (auto& [fin, tmp] : moves) {
                if (tmp == "-") {
                    BeforeOp();
                    ::unlink(Path(fin).c_str());
                    recoveredNames.push_back(fin);
                    continue;
                }
                struct stat st {};
                if (::lstat(Path(tmp).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // already in place
                if (!good(tmp)) {
                    // Cut short by a power cut: the old file stays rather than a broken one.
                    LogError("the last save of " + fin + " is damaged; the file before it is kept");
                    continue;
                }
                if (IsDirectory(fin) && !rules.names.empty()) MoveAside(fin, 3);
                BeforeOp();
                if (::rename(Path(tmp).c_str(), Path(fin).c_str()) != 0)
                    LogError("cannot finish the last save of " + fin + ": " + std::strerror(errno));
                else
                    recoveredNames.push_back(fin);
            }
            LogInfo("finished the save that was interrupted (" + std::to_string(moves.size()) + " files)");
        } else {
            LogWarning(text && !text->empty() ? "dropped an unfinished save journal" : "dropped an empty save journal");
            // A damaged journal cannot say which commit it held: a record that is missing or
            // damaged now takes the newest temporary file of its name that reads well.
            if (rules.valid) Salvage(rules);
        }
        BeforeOp();
        ::unlink(Path(kJournalName).c_str());
    }
    // Temporary files of writes that never finished, and quick commits cut short.
    if (DIR* d = ::opendir(dir_.c_str())) {
        std::vector<std::string> stray, fresh;
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            struct stat st {};
            if (::lstat(Path(n).c_str(), &st) != 0) continue;
            if (IsTempName(n) && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) stray.push_back(n);
            else if (IsTempName(n, nullptr, ".new") && S_ISREG(st.st_mode)) fresh.push_back(n);
            else if (IsTempName(n, nullptr, ".new") && S_ISLNK(st.st_mode)) stray.push_back(n);
        }
        ::closedir(d);
        for (auto& n : fresh) {
            std::string base;
            IsTempName(n, &base, ".new");
            struct stat st {};
            const bool missing = ::lstat(Path(base).c_str(), &st) != 0 && errno == ENOENT;
            // A .new beside a damaged file of its name (a power cut after the old one's removal
            // reached the disk but not the rename) replaces it too, if it reads well itself.
            const bool damaged = !missing && rules.valid && S_ISREG(st.st_mode) && !good(base);
            if (IsPlainName(base) && (missing || damaged) && good(n)) {
                BeforeOp();
                if (::rename(Path(n).c_str(), Path(base).c_str()) == 0) {
                    LogInfo("finished the save of " + base + " that was interrupted");
                    recoveredNames.push_back(base);
                    continue;
                }
            }
            stray.push_back(n);
        }
        for (auto& n : stray) {
            BeforeOp();
            ::unlink(Path(n).c_str());
        }
    }
}

std::string Files::BaseOfTemp(const std::string& n) {
    std::string base;
    if (IsTempName(n, &base) || IsTempName(n, &base, ".new")) return base;
    return n;
}

void Files::Salvage(const RecoverRules& rules) {
    std::vector<std::pair<std::string, timespec>> temps;
    if (DIR* d = ::opendir(dir_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name, base;
            struct stat st {};
            if (!IsTempName(n, &base) || ::lstat(Path(n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (!rules.names.empty() && std::find(rules.names.begin(), rules.names.end(), base) == rules.names.end()) continue;
            temps.emplace_back(n, st.st_mtim);
        }
        ::closedir(d);
    }
    // Newest first.
    std::sort(temps.begin(), temps.end(), [](auto& a, auto& b) {
        return a.second.tv_sec != b.second.tv_sec ? a.second.tv_sec > b.second.tv_sec : a.second.tv_nsec > b.second.tv_nsec;
    });
    std::vector<std::string> done;
    for (auto& [n, t] : temps) {
        const std::string base = BaseOfTemp(n);
        if (std::find(done.begin(), done.end(), base) != done.end()) continue;
        struct stat st {};
        bool current = false;
        if (::lstat(Path(base).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            if (auto b = ReadFile(Path(base))) current = rules.valid(base, *b);
        if (current) {
            done.push_back(base);
            continue;
        }
        auto b = ReadFile(Path(n));
        if (!b || !rules.valid(base, *b)) continue;
        if (::lstat(Path(base).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) continue;  // the record's own checks handle it
        BeforeOp();
        if (::rename(Path(n).c_str(), Path(base).c_str()) == 0) {
            recoveredNames.push_back(base);
            LogWarning("took " + base + " from the save the damaged journal held");
            done.push_back(base);
        }
    }
}

bool Files::ShiftBadCopies(const std::string& name, int keep) {
    keep = std::max(keep, 1);
    struct stat st {};
    std::string oldest = Path(BadCopyName(name, keep - 1));
    if (::lstat(oldest.c_str(), &st) == 0) {
        // The oldest copy goes first; a directory there is the player's and stays.
        if (S_ISDIR(st.st_mode)) {
            lastError = EEXIST;
            return false;
        }
        BeforeOp();
        ++fileOps;
        if (::unlink(oldest.c_str()) != 0) {
            lastError = errno;
            return false;
        }
    }
    for (int n = keep - 2; n >= 0; --n) {
        std::string from = Path(BadCopyName(name, n));
        if (::lstat(from.c_str(), &st) != 0) continue;
        ++fileOps;
        if (int e = RenameNoReplace(from, Path(BadCopyName(name, n + 1))); e != 0) {
            lastError = e;
            return false;
        }
    }
    return true;
}

bool Files::KeepBadCopy(const std::string& name, const std::string& bytes, int keep) {
    std::lock_guard<std::recursive_mutex> hold(mu_);
    struct stat st {};
    std::string newest = Path(BadCopyName(name, 0));
    if (::lstat(newest.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        auto old = ReadFile(newest);
        if (old && *old == bytes) return true;  // kept before (a restart before the rewrite)
    }
    std::string tmp;
    if (!WriteTemp(BadCopyName(name, 0), bytes, tmp)) return false;
    bool ok = ShiftBadCopies(name, keep);
    if (ok) {
        ++fileOps;
        int e = RenameNoReplace(Path(tmp), newest);
        ok = e == 0;
        if (!ok) lastError = e;
    }
    if (!ok) {
        BeforeOp();
        ::unlink(Path(tmp).c_str());
    }
    return ok;
}

bool Files::MoveAside(const std::string& name, int keep) {
    std::lock_guard<std::recursive_mutex> hold(mu_);
    if (!ShiftBadCopies(name, keep)) {
        LogError("cannot move " + Path(name) + " aside: " + std::strerror(lastError.load()));
        return false;
    }
    ++fileOps;
    if (int e = RenameNoReplace(Path(name), Path(BadCopyName(name, 0))); e != 0) {
        lastError = e;
        LogError("cannot move " + Path(name) + " aside: " + std::strerror(e));
        return false;
    }
    return true;
}

bool FolderLock::Acquire(const std::string& dir, bool& busy) {
    busy = false;
    readOnly = false;
    error = 0;
    note.clear();
    // The folder itself: a lock that needs no file, so a read-only folder or mount, or
    // something odd at shop.lock, cannot keep the player out.
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error = errno;
        return false;
    }
    auto fail = [&](int e) {
        busy = e == EWOULDBLOCK;
        error = e;
        ::close(fd_);
        fd_ = -1;
        if (fileFd_ >= 0) ::close(fileFd_);
        fileFd_ = -1;
        return false;
    };
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return fail(errno);
    // shop.lock as well, which is all that older builds lock; never through a link.
    const std::string lockFile = dir + "/shop.lock";
    struct stat st {};
    if (::lstat(lockFile.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        note = "shop.lock is a symbolic link (not followed)";
    } else if (::lstat(lockFile.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        note = "shop.lock is a directory";
    } else {
        fileFd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        // A read-only lock file still takes a lock.
        if (fileFd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
            fileFd_ = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fileFd_ >= 0) {
            if (::flock(fileFd_, LOCK_EX | LOCK_NB) != 0) return fail(errno);
        } else if (errno != ENOENT) {
            note = std::string("shop.lock cannot be opened: ") + std::strerror(errno);
        }
    }
    // Can the folder be written? A file made and removed at once tells (permissions,
    // a read-only mount, a full disk).
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string probe = dir + "/.shop-write-check." + RandomHex12();
        int p = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (p < 0 && errno == EEXIST) continue;
        if (p < 0) {
            readOnly = true;
            error = errno;
        } else {
            ::close(p);
            ::unlink(probe.c_str());
        }
        break;
    }
    return true;
}

FolderLock::~FolderLock() {
    if (fileFd_ >= 0) ::close(fileFd_);
    if (fd_ >= 0) ::close(fd_);
}

// ---------------------------------------------------------------- Base64, UTF-8

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(const std::string& bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    char* o = out.data();
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        *o++ = kB64[(v >> 18) & 63];
        *o++ = kB64[(v >> 12) & 63];
        *o++ = kB64[(v >> 6) & 63];
        *o++ = kB64[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest >= 1) {
        unsigned v = (b[i] << 16) | (rest == 2 ? (b[i + 1] << 8) : 0);
        *o++ = kB64[(v >> 18) & 63];
        *o++ = kB64[(v >> 12) & 63];
        if (rest == 2) *o++ = kB64[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> Base64Decode(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean += c;
    if (clean.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (size_t i = 0; i < clean.size(); i += 4) {
        int pad = 0;
        int v[4];
        for (int j = 0; j < 4; ++j) {
            char c = clean[i + j];
            if (c == '=') {
                // Padding only in the last group, and only at its end.
                if (i + 4 != clean.size() || j < 2) return std::nullopt;
                v[j] = 0;
                ++pad;
            } else {
                if (pad) return std::nullopt;
                v[j] = val(c);
                if (v[j] < 0) return std::nullopt;
            }
        }
        unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>((n >> 16) & 255);
        if (pad < 2) out += static_cast<char>((n >> 8) & 255);
        if (pad < 1) out += static_cast<char>(n & 255);
    }
    return out;
}

std::vector<uint32_t> Utf8Decode(const std::string& s) {
    std::vector<uint32_t> out;
    size_t i = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    while (i < s.size()) {
        unsigned c = b[i];
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 31) : len == 3 ? (c & 15) : (c & 7);
        bool ok = true;
        for (int j = 1; j < len; ++j) {
            if ((b[i + j] >> 6) != 2) ok = false;
            cp = (cp << 6) | (b[i + j] & 63);
        }
        // Reject overlong forms, surrogates and out-of-range values.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

bool IsValidUtf8(const std::string& bytes) {
    auto cps = Utf8Decode(bytes);
    std::string back;
    for (auto cp : cps) back += Utf8Encode(cp);
    return back == bytes;
}

std::string Utf8Encode(uint32_t cp) {
    std::string o;
    if (cp < 0x80) {
        o += static_cast<char>(cp);
    } else if (cp < 0x800) {
        o += static_cast<char>(0xC0 | (cp >> 6));
        o += static_cast<char>(0x80 | (cp & 63));
    } else if (cp < 0x10000) {
        o += static_cast<char>(0xE0 | (cp >> 12));
        o += static_cast<char>(0x80 | ((cp >> 6) & 63));
        o += static_cast<char>(0x80 | (cp & 63));
    } else {
        o += static_cast<char>(0xF0 | (cp >> 18));
        o += static_cast<char>(0x80 | ((cp >> 12) & 63));
        o += static_cast<char>(0x80 | ((cp >> 6) & 63));
        o += static_cast<char>(0x80 | (cp & 63));
    }
    return o;
}

}  // namespace eng
