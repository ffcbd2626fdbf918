// The parts of the backup client that need no transport: the folder store, what a
// server's answers mean, and the small file and text helpers. The desktop (curl)
// and the browser (fetch) both build this file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/CloudClient.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace eng {

namespace {

// An ETag's value without its quotes (and without a weak mark).
std::string Unquote(std::string tag) {
    // W/"AB12" becomes ab12. Lower case is needed because the result is compared with Sha256Hex,
    // which writes lower-case digits.
    if (tag.rfind("W/", 0) == 0) tag = tag.substr(2);
    if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
    for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tag;
}

// Ids the folder store hands out are hex; nothing else may name one of its files.
bool IsStoreId(const std::string& id) {
    // The id becomes part of a file name, so "../x" fails on its first character. Ids made here
    // have 32 characters, well under the limit.
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Compares without stopping at the first difference.
bool SameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    // Each differing bit is gathered into d, which stays 0 only when all bytes are equal.
    for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

}  // namespace

bool MakeOwnerOnly(const std::string& path) { return chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0; }

bool WriteOwnerOnlyAtomic(const std::string& path, const std::string& bytes) {
    // The temporary file sits beside the target, so the rename stays within one file system and
    // replaces the old file in a single step. Until then `path` keeps its former content.
    std::string tmp = path + ".tmp" + RandomHex(4);
    // O_EXCL refuses a name that already exists, so an old file or link is never reused and the
    // mode given here applies from creation.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        LogWarning("cannot write " + path);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from where it stopped.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    ok = ok && fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even after an
    // earlier failure.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(tmp.c_str());
        LogWarning("cannot write " + path);
    }
    return ok;
}

int64_t ParseUtcStamp(const std::string& t) {
    // 2026-12-25T21:40:00Z
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z')
        return -1;
    // Once every digit position is checked, std::stoi below cannot throw.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (t[i] < '0' || t[i] > '9') return -1;
    auto num = [&](size_t at, size_t n) { return std::stoi(t.substr(at, n)); };
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(5, 2) - 1;
    tm.tm_mday = num(8, 2);
    tm.tm_hour = num(11, 2);
    tm.tm_min = num(14, 2);
    tm.tm_sec = num(17, 2);
    // Second 60 is let through for leap seconds.
    if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
        return -1;
    // timegm reads the fields as UTC, whatever the machine's time zone.
    return static_cast<int64_t>(timegm(&tm));
}

std::string RandomHex(size_t bytes) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string raw(bytes, '\0');
    size_t got = 0;
    while (got < bytes) {
        ssize_t n = read(fd, raw.data() + got, bytes - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    // A short read gives an empty text rather than a weaker value; callers test for empty. A full
    // read of 16 bytes gives 32 characters.
    if (got != bytes) return "";
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Only the end of `base` is trimmed: "a//" and "/v1" give "a/v1". `path` has to bring its own
// leading slash.
std::string CloudJoinUrl(const std::string& base, const std::string& path) {
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + path;
}

// The ticket 0 is a placeholder that Queue replaces, here and in Put and Get.
uint64_t CloudClient::CreateAccount(std::function<bool(const CloudResult&)> keep) {
    return Queue({0, CloudOp::CreateAccount, "", "", "", -1, std::move(keep)});
}
uint64_t CloudClient::Put(const std::string& id, const std::string& token, const std::string& json, int64_t savedAt) {
    return Queue({0, CloudOp::Put, id, token, json, savedAt, {}});
}
uint64_t CloudClient::Get(const std::string& id, const std::string& token) {
    return Queue({0, CloudOp::Get, id, token, "", -1, {}});
}

void CloudClient::Keep(const Job& job, CloudResult& r) {
    // The order of the tests matters: `keep` is called only for an account that was really made,
    // and an account without a `keep` stays Ok.
    if (job.op == CloudOp::CreateAccount && r.status == CloudResult::Ok && job.keep && !job.keep(r)) {
        r.status = CloudResult::NotKept;
        r.error = "the account could not be written down";
    }
}

// A server's answer (`status` > 0) to `job`; `etag` is null when the answer had none,
// `lastModified` -1 when it had none or it could not be read.
CloudResult CloudClient::Interpret(const Job& job, long status, std::string body, const std::string* etag,
                                   int64_t lastModified) {
    CloudResult r;
    r.httpStatus = status;
    if (job.op == CloudOp::CreateAccount) {
        if (status != 201 && status != 200) {
            // 429 and 5xx share the status of a server that could not be reached, while others
            // such as 403 mean the request itself was turned down.
            r.status = status == 429 || status >= 500 ? CloudResult::Unreachable : CloudResult::Refused;
            r.error = "account refused, status " + std::to_string(status);
            return r;
        }
        // With exceptions switched off, broken JSON gives a discarded value, which fails
        // is_object() and ends as BadAnswer.
        auto j = nlohmann::json::parse(body, nullptr, false);
        if (!j.is_object() || !j.contains("id") || !j.contains("token") || !j["id"].is_string() ||
            !j["token"].is_string()) {
            r.status = CloudResult::BadAnswer;
            r.error = "account answer is not an id and a token";
            return r;
        }
        r.id = j["id"].get<std::string>();
        r.token = j["token"].get<std::string>();
        r.status = CloudResult::Ok;
        return r;
    }
    // Only a read can find nothing stored; a 404 to a write falls through to Refused below.
    if (status == 404 && job.op == CloudOp::Get) {
        r.status = CloudResult::NotFound;
        return r;
    }
    if (status != 200) {
        r.status = status == 429 || status >= 500 ? CloudResult::Unreachable : CloudResult::Refused;
        r.error = "status " + std::to_string(status);
        return r;
    }
    if (job.op == CloudOp::Put) return ConfirmPut(job, body);
    // A read: the tag, when given, must be the hash of the body that arrived.
    if (etag && Unquote(*etag) != Sha256Hex(body)) {
        r.status = CloudResult::BadAnswer;
        r.error = "the record does not match its tag";
        return r;
    }
    // Stays -1 when the server gave no usable date; the record is still accepted.
    r.savedAt = lastModified;
    r.status = CloudResult::Ok;
    r.body = std::move(body);
    return r;
}

// A write counts only when the answer says it stored exactly the bytes sent:
// {"stored":true,"sha256":"<hash of the body>","savedAt":"YYYY-MM-DDTHH:MM:SSZ"}.
// Any other 200 (a proxy's page, an older server) is not a stored backup.
CloudResult CloudClient::ConfirmPut(const Job& job, const std::string& answer) {
    CloudResult r;
    r.httpStatus = 200;
    // Failure is the starting value, so each early return below reports BadAnswer and only the
    // last lines make it Ok.
    r.status = CloudResult::BadAnswer;
    auto j = nlohmann::json::parse(answer, nullptr, false);
    if (!j.is_object() || !j.contains("stored") || !j["stored"].is_boolean() || !j.contains("sha256") ||
        !j["sha256"].is_string() || !j.contains("savedAt") || !j["savedAt"].is_string()) {
        r.error = "the answer to a write is not a confirmation";
        return r;
    }
    // Hashed afresh from the bytes sent, so the server's hash is checked against the job and not
    // taken on its word.
    const std::string want = Sha256Hex(job.json);
    if (!j["stored"].get<bool>() || j["sha256"].get<std::string>() != want) {
        r.error = "the store did not confirm the bytes sent";
        return r;
    }
    int64_t at = ParseUtcStamp(j["savedAt"].get<std::string>());
    if (at < 0) {
        r.error = "the confirmation has no time";
        return r;
    }
    r.status = CloudResult::Ok;
    r.sha256 = want;
    r.savedAt = at;
    return r;
}

// Checks the folder, then the id, the account file and the token before it touches a record. The
// result starts as Unreachable, so a return that sets only `error` reports that status. One file
// per account holds the token and, after the first Put, the record and its time.
CloudResult CloudClient::ServeFolder(const Job& job) {
    CloudResult r;
    // A link at the store's name is never followed: nothing outside the data folder is made owner-only or written.
    struct stat st {};
    // lstat looks at the link itself, not its target. When nothing exists yet it fails, and the
    // folder is made below.
    if (::lstat(dir_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        r.error = "the backup folder is a link or not a folder; it is not used";
        return r;
    }
    if (!MakeDirs(dir_) || chmod(dir_.c_str(), S_IRWXU) != 0) {
        r.error = "cannot make the backup folder";
        return r;
    }
    if (job.op == CloudOp::CreateAccount) {
        r.id = RandomHex(16);
        r.token = RandomHex(32);
        if (r.id.empty() || r.token.empty()) {
            r.error = "no random source";
            return r;
        }
        std::string path = dir_ + "/" + r.id + ".json";
        // The new file holds only the token, which is why a Get before the first Put ends as
        // NotFound.
        if (!WriteOwnerOnlyAtomic(path, nlohmann::json{{"token", r.token}}.dump())) {
            r.error = "cannot write the account";
            return r;
        }
        r.status = CloudResult::Ok;
        return r;
    }
    // Must come before the path is built from the id.
    if (!IsStoreId(job.id)) {
        r.status = CloudResult::Refused;
        r.error = "not an id of this store";
        return r;
    }
    std::string path = dir_ + "/" + job.id + ".json";
    auto text = ReadFile(path);
    if (!text) {
        r.status = CloudResult::Refused;
        r.error = "unknown account";
        return r;
    }
    // A file above 262400 bytes is not parsed; it becomes a null value and is reported as damaged,
    // like broken JSON.
    auto j = text->size() <= kMaxRecordBytes + 256 ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!j.is_object() || !j.contains("token") || !j["token"].is_string()) {
        r.status = CloudResult::BadAnswer;
        r.error = "damaged account file";
        return r;
    }
    if (!SameSecret(j["token"].get<std::string>(), job.token)) {
        r.status = CloudResult::Refused;
        r.error = "wrong token";
        return r;
    }
    if (job.op == CloudOp::Put) {
        // j still holds the token read above, so rewriting the whole file keeps the account
        // usable. The record is stored as a string, not as nested JSON, so a Get returns the same
        // text, spacing and key order included.
        j["record"] = job.json;
        j["savedAt"] = job.savedAt;
        // Read back: stored only when the file holds what was sent.
        auto back = WriteOwnerOnlyAtomic(path, j.dump()) ? ReadFile(path) : std::nullopt;
        // A failed write or read leaves `back` empty, which gives a null value and so the error
        // below.
        auto k = back ? nlohmann::json::parse(*back, nullptr, false) : nlohmann::json();
        if (!k.is_object() || !k.contains("record") || !k["record"].is_string() ||
            k["record"].get<std::string>() != job.json) {
            r.status = CloudResult::Unreachable;
            r.error = "cannot write the record";
            return r;
        }
        r.status = CloudResult::Ok;
        r.sha256 = Sha256Hex(job.json);
        r.savedAt = job.savedAt;
        return r;
    }
    if (!j.contains("record") || !j["record"].is_string()) {
        r.status = CloudResult::NotFound;
        return r;
    }
    r.body = j["record"].get<std::string>();
    // A missing or non-integer time leaves savedAt at -1 and does not spoil the read.
    if (j.contains("savedAt") && j["savedAt"].is_number_integer()) r.savedAt = j["savedAt"].get<int64_t>();
    r.status = CloudResult::Ok;
    return r;
}

}  // namespace eng
