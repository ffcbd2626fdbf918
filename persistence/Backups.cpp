/*
 * Stores the save records and preferences as backup directories, and carries them between folders
 * as one checksummed text. A Snapshot comes from the running game (ValuesOf, then Encode) or from
 * a folder's files (SnapshotOfFolder); WriteSet puts it under backups/ and ExportText turns it
 * into an export. On the way back, ParseExport or ReadFromSet delivers the bytes, and FileDecodes
 * and CheckRecord must pass before ApplyToFolder or ApplyIntoGame replaces anything. Both of those
 * paths first keep the present state as a set, so the order check, keep, replace must hold.
 */
#include "persistence/Backups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "persistence/SaveRecords.h"
#include "platform/Files.h"
#include "platform/JsonLimit.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

namespace backups {

namespace {

const char kManifest[] = "set.json";
// The leading dot makes IsSetName refuse such a directory, so a set still being written is not
// listed. CleanUp finds leftovers by this same prefix.
const char kIncoming[] = ".incoming-";
// First line of an export. The number at its end is the format version: ParseExport compares the
// whole line, and answers another number after the same words with the version message.
const char kExportHeader[] = "clothes-shop save export 1";
const char kPrefsFile[] = "prefs.json";

// The fourteen boost and advert timer keys an import carries over.
const std::vector<std::string>& TimerKeys() {
    // Built once, on the first call: six fixed names, then AdsCoolTimeOn0 to 3 and AdsCoolTime0 to
    // 3, which makes 6 + 4 + 4 = 14.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k = {"event1On", "eventGuestOn", "event1Time", "event2On", "event2Time", "event2"};
        for (int a = 0; a < 4; ++a) k.push_back("AdsCoolTimeOn" + std::to_string(a));
        for (int a = 0; a < 4; ++a) k.push_back("AdsCoolTime" + std::to_string(a));
        return k;
    }();
    return keys;
}

// The timer keys of a backed-up preference file, written into `prefs`.
void ApplyTimerKeys(const nlohmann::json& j, eng::PrefsStore& prefs) {
    // Walks the fixed key list, not the file's own keys, so other preferences in `j` are ignored
    // and a timer key absent from `j` keeps its present value in `prefs`. `j` must have passed
    // PrefsTextValid, since the values are read here without a type check.
    for (auto& k : TimerKeys()) {
        if (!j.contains(k)) continue;
        const auto& v = j[k];
        if (v.contains("s")) prefs.SetString(k, v["s"].get<std::string>());
        else if (v.contains("f")) prefs.SetFloat(k, v["f"].get<float>());
        else if (v.contains("i")) prefs.SetInt(k, v["i"].get<int>());
    }
}

// The names a complete snapshot must hold: the records in table order, then the preference file.
// ParseExport wants each of them exactly once, and RestoreIntoGame reads each from the set.
std::vector<std::string> FileNames() {
    std::vector<std::string> names;
    for (auto& def : SaveRecordDefs()) names.push_back(def.file);
    names.push_back(kPrefsFile);
    return names;
}

// A set's own name: letters, digits and dashes, never hidden.
bool IsSetName(const std::string& n) {
    // With no slash and no dot allowed, a name that passes stays directly inside the backups
    // folder. Names built by WriteSet, such as beforeImport-19700101-000000-2, fit the pattern.
    if (n.empty() || n.size() > 80 || n[0] == '.' || n[0] == '-') return false;
    return std::all_of(n.begin(), n.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

// Time as a name part in UTC, so the names of one kind sort by time whatever the player's zone: 0
// gives 19700101-000000.
std::string UtcStamp(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Writes a new file exclusively (no link followed), flushed to the disk.
bool WriteNewFile(const std::string& path, const std::string& bytes, int& err) {
    eng::FileOpCheckpoint();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        err = errno;
        return false;
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped, and an
    // interrupted call is simply repeated. After a failure the partial file stays; WriteSet
    // removes the whole directory around it.
    while (ok && left > 0) {
        eng::FileOpCheckpoint();
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            err = errno;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    eng::FileOpCheckpoint();
    if (ok && ::fdatasync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // Closing can report a late write error, so it counts as a failure too, but it does not
    // overwrite the error of an earlier step.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    return ok;
}

// Flushes the directory itself, because syncing a file does not secure its name or a rename. This
// is best effort: a failure is not reported.
void SyncDir(const std::string& dir) {
    if (int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}

// A folder of the data folder (backups, exports, import) as a real directory, made
// when missing: a link or a file at its name is never followed, so nothing outside
// the data folder is written, listed or removed through it.
bool RealFolder(const std::string& path, bool make, int* err = nullptr) {
    // lstat looks at the name itself, not at what a link points to; stat would report a linked
    // directory as a real one.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        if (err) *err = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        return false;
    }
    if (errno != ENOENT || !make) {
        if (err) *err = errno;
        return false;
    }
    eng::FileOpCheckpoint();
    // EEXIST means something else created the name since the lstat above. It is looked at again
    // with `make` off, so a link that appeared meanwhile is still refused and the recursion ends
    // after one step.
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return RealFolder(path, false, err);
    if (err) *err = errno;
    return false;
}

// A damaged record's own bytes, kept in a set beside the record as the load mends it.
const char kDamagedSuffix[] = ".bad";
bool IsDamagedCopy(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, kDamagedSuffix) == 0;
}

std::string RandomHex() {
    // Called from the worker thread and the game's: one shared counter, stepped atomically.
    static std::atomic<uint64_t> seq{static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                                     static_cast<uint64_t>(std::time(nullptr))};
    // An odd multiplier and a constant added, modulo 2^64, map different counter values to
    // different results, so names do not repeat within one run. The process id and start time in
    // the seed set runs apart.
    uint64_t n = (seq.fetch_add(1) + 1) * 6364136223846793005ull + 1442695040888963407ull;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(n));
    return buf;
}

// Gives nothing when the manifest is missing or malformed, or when a file it lists is gone, is a
// link or is not a regular file. Such a directory is then not listed and does not count towards
// the number kept. File contents are not examined here; RestoreIntoGame does that.
std::optional<SetInfo> ReadManifest(const std::string& setDir, const std::string& name) {
    auto text = eng::ReadFile(setDir + "/" + kManifest);
    if (!text) return std::nullopt;
    nlohmann::json j = eng::ParseJsonBounded(*text);
    if (!j.is_object() || !j.contains("files") || !j["files"].is_array()) return std::nullopt;
    for (auto& f : j["files"]) {
        struct stat st {};
        if (!f.is_string() || f.get<std::string>().find('/') != std::string::npos ||
            ::lstat((setDir + "/" + f.get<std::string>()).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
    }
    SetInfo info;
    info.name = name;
    info.kind = j.value("kind", std::string());
    info.time = j.value("time", int64_t{0});
    info.level = j.value("level", 0);
    info.coin = j.value("coin", int64_t{0});
    return info;
}

// The common reflected CRC-32, as used by zip and PNG: "123456789" gives cbf43926 and an empty
// string gives 0. Changing it would make existing exports fail their checksum.
uint32_t Crc32(const std::string& s) {
    static uint32_t table[256] = {};
    // Entry 1 doubles as the mark that the table is filled. Entry 0 could not serve, as it is 0 in
    // the finished table too.
    if (table[1] == 0)
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) c = table[(c ^ ch) & 255] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Null for a name that is not a record. Callers rely on this to tell records from the preference
// file.
const SaveRecordDef* DefOf(const std::string& file) {
    for (auto& def : SaveRecordDefs())
        if (file == def.file) return &def;
    return nullptr;
}

// The loader's rules, strictly: every member present, of its type and in range.
std::string CheckRecord(const SaveRecordDef& def, const std::string& text) {
    // The text is loaded into a throwaway GameManager, so the running game is not touched. A value
    // the loader would quietly mend also counts as a problem here. The result names the first
    // problem found and is empty when there is none.
    GameManager probe;
    ApplySceneValues(probe);
    LoadReport rep = ApplyRecordText(probe, def, text);
    if (rep.unreadable) return std::string(def.file) + ": " + Txt("persistence.importUnreadable");
    if (!rep.badMembers.empty()) return std::string(def.file) + ": " + Txt("persistence.importBadMember") + " " + rep.badMembers[0];
    if (!rep.repaired.empty()) return std::string(def.file) + ": " + Txt("persistence.importBadMember") + " " + rep.repaired[0];
    return "";
}

// Preferences as the store writes them: {"key": {"s"|"f"|"i": value}}.
bool PrefsTextValid(const std::string& text) {
    nlohmann::json j = eng::ParseJsonBounded(text);
    if (!j.is_object()) return false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto& v = it.value();
        if (!v.is_object() || v.size() != 1) return false;
        // The single member must be "s" with a string, "f" with a number or "i" with an integer;
        // another name falls through to `true` and is refused. So {"i": 1.5} fails while {"f": 2}
        // passes. An empty object is valid and means no preferences.
        if (v.contains("s") ? !v["s"].is_string() : v.contains("f") ? !v["f"].is_number() : v.contains("i") ? !v["i"].is_number_integer() : true)
            return false;
    }
    return true;
}

size_t ImportMaxBytes() {
    const auto& n = FeatureNode("persistence.importMaxBytes");
    // Without a usable setting the limit is 4 * 2^20 = 4194304 bytes.
    return n.is_number_unsigned() ? n.get<size_t>() : size_t{4} << 20;
}

// An import file's bytes, its size checked before anything is read (a huge file or
// a device is refused, never read whole); `why` is the player's reason otherwise.
std::optional<std::string> ReadImportFile(const std::string& path, bool followLink, std::string& why) {
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the regular-file
    // test below then refuses the pipe. Links are followed for a path typed on the command line,
    // but not for files taken from the import folder.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        why = Txt("persistence.importNoFile");
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> out;
    // The test is made on the open descriptor, not on the path, so the file examined is the very
    // one read afterwards.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = Txt("persistence.importNotExport");
    } else if (static_cast<uint64_t>(st.st_size) > ImportMaxBytes()) {
        why = Txt("persistence.importTooBig");
    } else {
        // Read at most one byte past the limit: a file that grew meanwhile is still refused.
        std::string bytes(ImportMaxBytes() + 1, '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        // The buffer holds the limit plus one byte, so a file of exactly the limit passes and one
        // more byte shows up as too big.
        if (got > ImportMaxBytes()) why = Txt("persistence.importTooBig");
        else out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

}  // namespace

std::string Folder(const std::string& dataDir) { return dataDir + "/backups"; }

std::string FormatTime(int64_t t) {
    // Local time for display: the zone offset is added to the seconds and the sum is formatted as
    // if it were UTC. With an offset of 120 minutes, 0 shows as 1970-01-01 02:00. Without a
    // running engine the offset is 0.
    const int offset = eng::Engine::current ? eng::E().clock().UtcOffsetMinutes() : 0;
    std::time_t tt = static_cast<std::time_t>(t + int64_t{offset} * 60);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}
std::string ExportFolder(const std::string& dataDir) { return dataDir + "/exports"; }
std::string ImportFolder(const std::string& dataDir) { return dataDir + "/import"; }

// A test of form only: a record must be Base64 around a JSON object, while the preference file is
// plain JSON. Whether the members are complete and in range is left to CheckRecord.
bool FileDecodes(const std::string& name, const std::string& text) {
    if (name == kPrefsFile) return PrefsTextValid(text);
    auto json = eng::Base64Decode(text);
    if (!json) return false;
    return eng::ParseJsonBounded<OrderedJson>(*json).is_object();
}

// A missing or malformed setting gives an empty list, and entries that are not objects are
// skipped. BackupKeep then falls back to its own default.
std::vector<Kind> Kinds() {
    std::vector<Kind> out;
    const auto& list = FeatureNode("persistence.backups.kinds");
    if (!list.is_array()) return out;
    for (auto& k : list)
        if (k.is_object()) out.push_back({k.value("name", std::string()), k.value("everySeconds", 0.0), k.value("keep", 0)});
    return out;
}

// Builds the set in a hidden directory, reads it back, and gives it its final name by a rename, so
// a set is visible either whole or not at all. Older sets are removed after that, so a failed
// write costs no existing backup.
bool WriteSet(const std::string& dataDir, const Snapshot& s, int keep, std::string* nameOut, int* errorOut) {
    int err = 0;
    // Holds `err` by reference, so it reports the value set just before the call. The empty string
    // is passed while there is no temporary directory to remove.
    auto fail = [&](const std::string& tmp) {
        if (errorOut) *errorOut = err;
        if (!tmp.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(tmp, ec);
        }
        return false;
    };
    const std::string folder = Folder(dataDir);
    if (!eng::MakeDirs(dataDir) || !RealFolder(folder, true, &err)) {
        if (!err) err = errno;
        return fail("");
    }
    const std::string tmp = folder + "/" + kIncoming + RandomHex();
    eng::FileOpCheckpoint();
    if (::mkdir(tmp.c_str(), 0755) != 0) {
        err = errno;
        return fail("");
    }
    nlohmann::json files = nlohmann::json::array();
    for (auto& [file, bytes] : s.files) {
        if (file.find('/') != std::string::npos || !WriteNewFile(tmp + "/" + file, bytes, err)) return fail(tmp);
        files.push_back(file);
    }
    // Read back: a set counts only once every file holds its bytes and decodes.
    for (auto& [file, bytes] : s.files) {
        auto back = eng::ReadFile(tmp + "/" + file);
        // Damaged copies need only match byte for byte. They are in the set because they failed
        // the checks, so asking them to decode would make the whole set fail.
        if (!back || *back != bytes || (!IsDamagedCopy(file) && !FileDecodes(file, *back))) {
            err = EIO;
            return fail(tmp);
        }
    }
    nlohmann::json manifest = {{"kind", s.kind}, {"time", s.time}, {"level", s.level}, {"coin", s.coin}, {"files", files}};
    // The manifest is written after the files it lists, and List ignores a directory without one.
    if (!WriteNewFile(tmp + "/" + kManifest, manifest.dump(1) + "\n", err)) return fail(tmp);
    // The file names must reach the disk before the rename does; otherwise a power cut could leave
    // a finished set name over missing files.
    SyncDir(tmp);
    std::string name = s.kind + "-" + UtcStamp(s.time);
    std::string fin = folder + "/" + name;
    // Two sets of one kind within the same second would get the same name, so the later ones take
    // -2, -3 and so on.
    for (int n = 2; std::filesystem::exists(fin); ++n) fin = folder + "/" + name + "-" + std::to_string(n);
    eng::FileOpCheckpoint();
    if (::rename(tmp.c_str(), fin.c_str()) != 0) {
        err = errno;
        return fail(tmp);
    }
    // Makes the new name durable before older sets are deleted below.
    SyncDir(folder);
    if (nameOut) *nameOut = fin.substr(folder.size() + 1);
    // Only now the oldest of this kind go.
    std::vector<SetInfo> same;
    for (auto& i : List(dataDir))
        if (i.kind == s.kind) same.push_back(i);
    // List gives the newest first, so with `keep` 3 and five sets, indexes 3 and 4 go. A `keep` of
    // 0 or less is treated as 1, so the pruning cannot empty the kind. A set that cannot be
    // removed is left without an error.
    for (size_t i = static_cast<size_t>(std::max(keep, 1)); i < same.size(); ++i) {
        eng::FileOpCheckpoint();
        std::error_code ec;
        std::filesystem::remove_all(folder + "/" + same[i].name, ec);
    }
    return true;
}

std::vector<SetInfo> List(const std::string& dataDir) {
    std::vector<SetInfo> out;
    const std::string folder = Folder(dataDir);
    if (!RealFolder(folder, false)) return out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        struct stat st {};
        // Skips hidden working directories, links and plain files before a manifest is opened.
        if (!IsSetName(n) || ::lstat((folder + "/" + n).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (auto info = ReadManifest(folder + "/" + n, n)) out.push_back(*info);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const SetInfo& a, const SetInfo& b) {
        // Newest first. Within one second the greater name comes first, so "...-2" precedes the
        // set without a suffix. readdir gives no useful order, and the pruning in WriteSet depends
        // on this one.
        return a.time != b.time ? a.time > b.time : a.name > b.name;
    });
    return out;
}

std::optional<std::string> ReadFromSet(const std::string& dataDir, const std::string& name, const std::string& file) {
    // Both names are checked before the path is built, so they cannot point outside the set. The
    // manifest is not consulted, and a refused name gives the same empty result as a missing file.
    if (!IsSetName(name) || file.find('/') != std::string::npos || !RealFolder(Folder(dataDir), false)) return std::nullopt;
    return eng::ReadFile(Folder(dataDir) + "/" + name + "/" + file);
}

// Must not run while a set is being written, because the directory in progress carries the same
// prefix as a leftover.
void CleanUp(const std::string& dataDir) {
    const std::string folder = Folder(dataDir);
    if (!RealFolder(folder, false)) {
        struct stat st {};
        // A missing folder is normal before the first backup and passes silently; the warning is
        // for a name that exists but is not a real directory.
        if (::lstat(folder.c_str(), &st) == 0) eng::LogWarning(folder + " is not a folder of its own (a link?); it is not used");
        return;
    }
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n.rfind(kIncoming, 0) == 0) stale.push_back(n);
    }
    ::closedir(d);
    // Removal waits until the listing is closed, since deleting entries during readdir leaves open
    // what it returns next.
    for (auto& n : stale) {
        std::error_code ec;
        std::filesystem::remove_all(folder + "/" + n, ec);
        eng::LogInfo("removed a backup set whose writing was cut short (" + n + ")");
    }
}

// ---------------------------------------------------------------- export and import

std::string ExportText(const Snapshot& s) {
    // Header, time, one line per file, then the checksum over everything before its own line,
    // including the last line end. Records are Base64 already and are encoded once more, so
    // records and preferences share one line format.
    std::string body = std::string(kExportHeader) + "\n";
    body += "time " + std::to_string(s.time) + "\n";
    for (auto& [file, bytes] : s.files) body += file + " " + eng::Base64Encode(bytes) + "\n";
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08x", Crc32(body));
    return body + "checksum " + sum + "\n";
}

// Returns the player's reason for a refusal, or an empty string. `out` is assigned at the very
// end, so a refused text leaves it as it was.
std::string ParseExport(const std::string& textIn, Snapshot& out) {
    if (textIn.size() > ImportMaxBytes()) return Txt("persistence.importTooBig");
    // An editor or a mail program may have turned the line ends into CRLF; the checksum is over LF.
    std::string text;
    text.reserve(textIn.size());
    for (size_t i = 0; i < textIn.size(); ++i)
        if (!(textIn[i] == '\r' && i + 1 < textIn.size() && textIn[i + 1] == '\n')) text += textIn[i];
    // The last occurrence is taken, and it must start a line. File values cannot contain it,
    // because Base64 has no spaces.
    size_t sumAt = text.rfind("checksum ");
    size_t headEnd = text.find('\n');
    if (headEnd == std::string::npos) return Txt("persistence.importNotExport");
    const std::string head = text.substr(0, headEnd);
    const std::string prefix = "clothes-shop save export ";
    // The general prefix is tested before the full header, so an export of another version is told
    // apart from a file that is no export.
    if (head.rfind(prefix, 0) != 0) return Txt("persistence.importNotExport");
    if (head != kExportHeader) return Txt("persistence.importVersion");
    if (sumAt == std::string::npos || (sumAt > 0 && text[sumAt - 1] != '\n')) return Txt("persistence.importChecksum");
    std::string sumLine = text.substr(sumAt + 9);
    while (!sumLine.empty() && (sumLine.back() == '\n' || sumLine.back() == '\r')) sumLine.pop_back();
    char want[16];
    std::snprintf(want, sizeof want, "%08x", Crc32(text.substr(0, sumAt)));
    if (sumLine != want) return Txt("persistence.importChecksum");
    Snapshot s;
    // The lines between header and checksum. The length cannot go below zero: the header matched
    // exactly and does not contain "checksum ", so `sumAt` lies after `headEnd`.
    std::istringstream in(text.substr(headEnd + 1, sumAt - headEnd - 1));
    std::string line;
    const std::vector<std::string> names = FileNames();
    while (std::getline(in, line)) {
        size_t sp = line.find(' ');
        if (sp == std::string::npos) return Txt("persistence.importNotExport");
        std::string key = line.substr(0, sp), value = line.substr(sp + 1);
        if (key == "time") {
            try {
                s.time = std::stoll(value);
            } catch (...) {
                return Txt("persistence.importNotExport");
            }
            continue;
        }
        // These keys become file names in ApplyToFolder, so a name outside the list is refused.
        // That also keeps ".bad" copies out of an import.
        if (std::find(names.begin(), names.end(), key) == names.end()) return Txt("persistence.importNotExport");
        for (auto& [f, b] : s.files)
            if (f == key) return Txt("persistence.importNotExport");
        auto bytes = eng::Base64Decode(value);
        if (!bytes || !FileDecodes(key, *bytes)) return key + ": " + Txt("persistence.importUnreadable");
        s.files.emplace_back(key, *bytes);
    }
    for (auto& n : names) {
        bool found = false;
        for (auto& [f, b] : s.files) found |= f == n;
        if (!found) return n + ": " + Txt("persistence.importMissing");
    }
    // Comes last, when the form is known to be good, since each record check sets up a whole
    // GameManager. The checks are per record; values are not compared between records.
    for (auto& [f, b] : s.files)
        if (const SaveRecordDef* def = DefOf(f))
            if (std::string why = CheckRecord(*def, b); !why.empty()) return why;
    // Kind, level and coin are not filled in, as the text does not carry them.
    out = std::move(s);
    return "";
}

// Copies the values without encoding them. Encode afterwards needs nothing from the GameManager,
// so it can run apart from the game.
ValuesSnapshot ValuesOf(GameManager& gm, const std::string& kind, int64_t now) {
    ValuesSnapshot v;
    v.head.kind = kind;
    v.head.time = now;
    v.head.level = gm.userLevel;
    v.head.coin = gm.coin;
    // One raw entry per record, in table order; Encode pairs them with the definitions by index,
    // so the two orders must stay the same.
    for (auto& def : SaveRecordDefs()) RecordRaw(gm, def, v.raw.emplace_back());
    v.prefs = eng::E().prefs().values();
    return v;
}

Snapshot Encode(ValuesSnapshot values) {
    Snapshot s = std::move(values.head);
    std::string json;
    for (size_t i = 0; i < SaveRecordDefs().size() && i < values.raw.size(); ++i) {
        RecordTextFromRaw(SaveRecordDefs()[i], values.raw[i], json);
        s.files.emplace_back(SaveRecordDefs()[i].file, EncodeRecordText(json));
    }
    s.files.emplace_back(kPrefsFile, eng::PrefsStore::TextOf(values.prefs));
    return s;
}

Snapshot SnapshotOf(GameManager& gm, const std::string& kind, int64_t now) { return Encode(ValuesOf(gm, kind, now)); }

std::optional<Snapshot> SnapshotOfFolder(const std::string& dataDir, const std::string& kind, int64_t now,
                                         std::string& error, std::vector<std::string>* damaged) {
    eng::Files files(dataDir);
    // Comes before the reads, so that they see the files as recovery leaves them.
    files.Recover(SaveRecoverRules());
    Snapshot s;
    s.kind = kind;
    s.time = now;
    GameManager probe;
    ApplySceneValues(probe);
    std::vector<std::pair<std::string, std::string>> badCopies;
    for (auto& def : SaveRecordDefs()) {
        const EntryKind at = EntryAt(files.Path(def.file));
        std::optional<std::string> text;
        if (at == EntryKind::File) {
            text = files.Read(def.file);
            if (!text) {
                error = std::string(def.file) + ": " + std::strerror(errno);
                return std::nullopt;
            }
        }
        // Three cases: a file is checked, something else at that name counts as unreadable, and a
        // missing record is no problem because it was simply not saved yet.
        std::string why = text ? CheckRecord(def, *text) : at == EntryKind::Other ? std::string(def.file) + ": " + Txt("persistence.importUnreadable") : "";
        // Without a `damaged` list the first problem ends the snapshot, as ExportCommand wants it.
        // ImportCommand passes a list and goes on, so damaged saves do not block an import.
        if (!why.empty() && !damaged) {
            error = why;
            return std::nullopt;
        }
        if (!why.empty() || !text) {
            // Never saved (or damaged): the values a start would load from it.
            if (text) {
                ApplyRecordText(probe, def, *text);
                badCopies.emplace_back(std::string(def.file) + kDamagedSuffix, *text);
            }
            if (!why.empty()) damaged->push_back(why);
            // `probe` now holds the mended values, or the scene values when there was no file, and
            // the record is written anew from them. The set therefore holds a usable record either
            // way.
            std::string json;
            RecordToText(probe, def, json);
            s.files.emplace_back(def.file, EncodeRecordText(json));
            continue;
        }
        ApplyRecordText(probe, def, *text);
        s.files.emplace_back(def.file, *text);
    }
    auto prefs = EntryAt(files.Path(kPrefsFile)) == EntryKind::File ? files.Read(kPrefsFile) : std::nullopt;
    // Missing or invalid preferences become an empty object, which still passes FileDecodes in
    // WriteSet. This replacement is not reported in `damaged`.
    s.files.emplace_back(kPrefsFile, prefs && PrefsTextValid(*prefs) ? *prefs : std::string("{}"));
    for (auto& c : badCopies) s.files.push_back(std::move(c));
    // `probe` has taken in the records one after another, so these are the values a load of this
    // folder would show.
    s.level = probe.userLevel;
    s.coin = probe.coin;
    return s;
}

namespace {

// Writes an imported snapshot's records and its timer keys (merged into the folder's
// preference file) into the folder as one flushed commit: a kill leaves all or none.
bool ApplyToFolder(const std::string& dataDir, const Snapshot& s, std::string& error) {
    eng::Files files(dataDir);
    std::vector<eng::Files::Entry> entries;
    // Declared outside the loop because the entry keeps a pointer to it until Commit. The record
    // entries likewise point into `s`.
    std::string prefsMerged;
    for (auto& [f, b] : s.files) {
        if (f != kPrefsFile) {
            entries.push_back({f, &b});
            continue;
        }
        // Starts from the folder's own preferences and lays the timer keys over them, so the
        // player's other settings survive the import.
        eng::PrefsStore prefs(dataDir + "/" + kPrefsFile);
        ApplyTimerKeys(eng::ParseJsonBounded(b), prefs);
        prefsMerged = prefs.Text();
        entries.push_back({kPrefsFile, &prefsMerged});
    }
    if (!files.Commit(entries, true)) {
        error = std::strerror(files.lastError);
        return false;
    }
    return true;
}

int BackupKeep(const std::string& kind) {
    for (auto& k : Kinds())
        if (k.name == kind) return k.keep;
    return 3;
}

}  // namespace

namespace {

// True when `path` is `folder` or lies inside it, links resolved.
bool Inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Compares whole path parts, so /a/data2 is not inside /a/data, as a plain text prefix would
    // have it. A trailing slash yields an empty last part, where the comparison stops.
    auto p = path.begin(), f = folder.begin();
    for (; f != folder.end() && !f->empty(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

}  // namespace

int ExportCommand(const std::string& dataDir, const std::string& file, int64_t now) {
    // Onto the saves (or anything else the game keeps) an export would replace progress:
    // inside the data folder only exports/ takes one.
    std::error_code ec;
    // The weak form also resolves a path whose last parts do not exist yet, which is usual for a
    // new export. A link leading into the data folder is resolved before the test.
    const auto target = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
    const auto data = std::filesystem::weakly_canonical(std::filesystem::absolute(dataDir, ec), ec);
    // Inside the data folder the file must lie directly in exports/, not in a folder below it, and
    // exports/ must be a real directory; it is made here when missing.
    if (Inside(target, data) && !(target.parent_path() == data / "exports" && RealFolder(ExportFolder(dataDir), true))) {
        std::fprintf(stderr, "shop: cannot export onto %s: it is inside the data folder; use %s/ or a file outside it\n",
                     file.c_str(), ExportFolder(dataDir).c_str());
        return 2;
    }
    std::string why;
    auto s = SnapshotOfFolder(dataDir, "export", now, why);
    if (!s) {
        std::fprintf(stderr, "shop: cannot export %s: %s\n", dataDir.c_str(), why.c_str());
        return 2;
    }
    int err = 0;
    if (!eng::WriteFileAtomic(file, ExportText(*s), &err)) {
        std::fprintf(stderr, "shop: cannot write %s: %s\n", file.c_str(), std::strerror(err));
        return 2;
    }
    std::fprintf(stderr, "shop: exported the saves of %s to %s\n", dataDir.c_str(), file.c_str());
    return 0;
}

int ImportCommand(const std::string& dataDir, const std::string& file, int64_t now) {
    std::string unread;
    auto text = ReadImportFile(file, true, unread);
    if (!text) {
        std::fprintf(stderr, "shop: %s is refused, nothing changed: %s\n", file.c_str(), unread.c_str());
        return 2;
    }
    Snapshot in;
    if (std::string why = ParseExport(*text, in); !why.empty()) {
        std::fprintf(stderr, "shop: %s is refused, nothing changed: %s\n", file.c_str(), why.c_str());
        return 2;
    }
    // The current state is kept first: an import can be undone from the backups. A damaged
    // record goes into that set as a load would mend it, with its own bytes beside it.
    std::string why;
    std::vector<std::string> damaged;
    auto current = SnapshotOfFolder(dataDir, "beforeImport", now, why, &damaged);
    if (!current) {
        std::fprintf(stderr, "shop: %s is refused, nothing changed: the current saves cannot be kept (%s)\n", file.c_str(),
                     why.c_str());
        return 2;
    }
    int err = 0;
    std::string setName;
    if (!WriteSet(dataDir, *current, BackupKeep("beforeImport"), &setName, &err)) {
        std::fprintf(stderr, "shop: cannot keep a backup of the current saves (%s), nothing changed\n", std::strerror(err));
        return 2;
    }
    for (auto& d : damaged) {
        // Each entry of `damaged` starts with the record's file name and a colon, so the text
        // before the colon plus the suffix is the name of its copy. No copy exists when a
        // directory or the like stood in the record's place.
        const std::string copy = d.substr(0, d.find(':')) + kDamagedSuffix;
        bool kept = false;
        for (auto& [f, b] : current->files) kept |= f == copy;
        std::fprintf(stderr, "shop: the current %s; the backup set %s holds it as a load mends it%s\n", d.c_str(),
                     setName.c_str(), kept ? (", and its own bytes as " + copy).c_str() : " (it was not a file: nothing to keep)");
    }
    if (!ApplyToFolder(dataDir, in, why)) {
        std::fprintf(stderr, "shop: cannot write the imported saves: %s\n", why.c_str());
        return 2;
    }
    std::fprintf(stderr, "shop: imported %s into %s\n", file.c_str(), dataDir.c_str());
    return 0;
}

std::string ExportFromGame(GameManager& gm, std::string* path) {
    FlushSaves();
    eng::E().prefs().Flush();
    const std::string dataDir = eng::E().files().dir();
    const int64_t now = eng::E().clock().NowUnixSeconds();
    // Taken from the running game's values, not read back from the files. SnapshotOfFolder is the
    // counterpart for when no game runs.
    Snapshot s = SnapshotOf(gm, "export", now);
    const std::string folder = ExportFolder(dataDir);
    std::string file = folder + "/export-" + UtcStamp(now) + ".txt";
    int err = 0;
    if (!RealFolder(folder, true, &err) || !eng::WriteFileAtomic(file, ExportText(s), &err)) {
        eng::LogError("cannot export to " + file + ": " + std::strerror(err ? err : errno));
        return Txt("persistence.exportFailed");
    }
    if (path) *path = file;
    eng::LogInfo("exported the saves to " + file);
    return Fill(Txt("persistence.exported"), file);
}

namespace {

void (*gTimerKeysReader)(GameManager&) = nullptr;

}  // namespace

// May stay unset; ApplyIntoGame tests for null. The function is called once the imported timer
// keys are in the preferences, so that the game can take them over from there.
void SetTimerKeysReader(void (*read)(GameManager& gm)) { gTimerKeysReader = read; }

namespace {

// Puts a checked snapshot into the running game (the state before it kept as a set
// first), saves it and reloads the game on it.
std::string ApplyIntoGame(GameManager& gm, const Snapshot& in, const std::string& from, const char* doneKey,
                          const char* keptAs = "beforeImport") {
    FlushSaves();
    // Through the writer, after any set its worker is writing.
    if (!gm.saveWriter.BackupNow(gm, keptAs)) {
        // Without a kept copy the replacement could not be undone, so it stops here, before a
        // value has changed.
        eng::LogError("the current state could not be kept as a backup set; nothing replaced");
        return Txt("persistence.importRefused") + " " + Txt("persistence.importNoBackup");
    }
    // Into the running game, so the reload's save writes the imported values.
    for (auto& [f, b] : in.files) {
        // `in` must already be checked: the load report of ApplyRecordText is not looked at, so a
        // bad value would go unnoticed here.
        if (const SaveRecordDef* def = DefOf(f)) {
            ApplyRecordText(gm, *def, b);
        } else if (f == kPrefsFile) {
            nlohmann::json j = eng::ParseJsonBounded(b);
            auto& prefs = eng::E().prefs();
            ApplyTimerKeys(j, prefs);
            if (gTimerKeysReader) gTimerKeysReader(gm);
        }
    }
    // The values were put in directly, so each record is marked by hand. This has to come before
    // the reload, which saves what is marked.
    for (int r = 0; r < SaveWriter::kRecords; ++r) gm.saveWriter.MarkDirty(r);
    eng::LogInfo("replaced the saves with " + from);
    gm.Reroad();
    return Txt(doneKey);
}

}  // namespace

std::string ImportIntoGame(GameManager& gm, const std::string& file) {
    std::string unread;
    auto text = ReadImportFile(file, false, unread);
    // A missing file gets its own message as it stands; the other reasons are put after the words
    // for a refused import.
    if (!text) return unread == Txt("persistence.importNoFile") ? unread : Txt("persistence.importRefused") + " " + unread;
    Snapshot in;
    if (std::string why = ParseExport(*text, in); !why.empty()) {
        eng::LogWarning("import of " + file + " refused: " + why);
        return Txt("persistence.importRefused") + " " + why;
    }
    return ApplyIntoGame(gm, in, file, "persistence.imported");
}

std::string RestoreIntoGame(GameManager& gm, const std::string& setName) {
    const std::string dataDir = eng::E().files().dir();
    Snapshot in;
    // Reads and checks the whole set before anything is applied, so one bad or missing file leaves
    // the game as it was. Holding the bytes in memory also matters because keeping the present
    // state may prune old sets, possibly this one. Damaged copies are not in the name list and are
    // not restored.
    for (const auto& name : FileNames()) {
        auto bytes = ReadFromSet(dataDir, setName, name);
        if (!bytes || !FileDecodes(name, *bytes)) return Txt("persistence.importRefused") + " " + name + ": " + Txt("persistence.importUnreadable");
        if (const SaveRecordDef* def = DefOf(name))
            if (std::string why = CheckRecord(*def, *bytes); !why.empty()) return Txt("persistence.importRefused") + " " + why;
        in.files.emplace_back(name, *bytes);
    }
    // Kept under a kind of its own, so restoring does not push out the sets made before imports.
    return ApplyIntoGame(gm, in, "the backup set " + setName, "persistence.restored", "beforeRestore");
}

std::string NewestImportFile(const std::string& dataDir) {
    std::string best;
    std::error_code ec;
    std::filesystem::file_time_type bestTime{};
    if (!RealFolder(ImportFolder(dataDir), false)) return best;
    for (auto& e : std::filesystem::directory_iterator(ImportFolder(dataDir), ec)) {
        // symlink_status looks at the entry itself, so links are passed over, in line with
        // ReadImportFile refusing them. The extension must be lower-case ".txt".
        if (!std::filesystem::is_regular_file(e.symlink_status(ec)) || e.path().extension() != ".txt") continue;
        auto t = e.last_write_time(ec);
        // On equal times the file met first stays. The result is empty when nothing fits.
        if (best.empty() || t > bestTime) {
            best = e.path().string();
            bestTime = t;
        }
    }
    return best;
}

std::string ParseImportFile(const std::string& file, Snapshot& out) {
    // As the import itself reads it: the size checked first, a link in import/ not followed.
    std::string why;
    auto text = ReadImportFile(file, false, why);
    // Changes nothing in the game or on disk. The result is empty when the file could be imported,
    // and otherwise the reason, with `out` left as it was.
    return text ? ParseExport(*text, out) : why;
}

}  // namespace backups
