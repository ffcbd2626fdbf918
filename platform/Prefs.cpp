#include "platform/Prefs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/JsonLimit.h"
#include "platform/Log.h"

namespace eng {

namespace {
double SteadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

PrefsStore::PrefsStore(std::string path, std::function<double()> nowSeconds)
    : path_(std::move(path)), now_(nowSeconds ? std::move(nowSeconds) : SteadyNow) {
    Load();
}

void PrefsStore::FinishCutShortWrite() {
    // A write cut short between the old file's removal and the rename left only its
    // complete new file (NAME.<hex>.new): that is the file.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 || errno != ENOENT) return;
    size_t slash = path_.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::string best;
    timespec bestTime{};
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n.size() != name.size() + 17 || n.compare(0, name.size() + 1, name + ".") != 0 ||
                n.compare(n.size() - 4, 4, ".new") != 0)
                continue;
            struct stat fs {};
            if (::lstat((dir + "/" + n).c_str(), &fs) != 0 || !S_ISREG(fs.st_mode)) continue;
            auto b = ReadFile(dir + "/" + n);
            auto j = b ? ParseJsonBounded(*b) : nlohmann::json();
            if (j.is_discarded() || !j.is_object()) continue;
            if (best.empty() || fs.st_mtim.tv_sec > bestTime.tv_sec ||
                (fs.st_mtim.tv_sec == bestTime.tv_sec && fs.st_mtim.tv_nsec > bestTime.tv_nsec)) {
                best = n;
                bestTime = fs.st_mtim;
            }
        }
        ::closedir(d);
    }
    if (!best.empty() && ::rename((dir + "/" + best).c_str(), path_.c_str()) == 0)
        LogInfo("finished the write of " + path_ + " that was interrupted");
}

void PrefsStore::Reload() {
    values_.clear();
    dirty_ = settledDirty_ = false;
    ++version_;
    Load();
}

void PrefsStore::Load() {
    if (path_.empty()) return;
    FinishCutShortWrite();
    auto text = ReadFile(path_);
    if (!text) {
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // In the way, not the player's timers: moved aside by the first write.
            LogError("the preferences file " + path_ + " is a directory; it is moved aside when the timers are saved");
        } else if (::lstat(path_.c_str(), &st) == 0) {
            // There but unreadable: the player's timers are not replaced by defaults on disk.
            LogError("cannot read the preferences file " + path_ + "; it is not written over in this run");
            path_.clear();
        }
        return;
    }
    // Stored as {"key": {"s": "..."}|{"f": 1.5}|{"i": 3}} so types survive a round trip.
    auto j = ParseJsonBounded(*text);
    if (j.is_discarded() || !j.is_object()) {
        // Keep the bytes aside before the next flush may replace them; if that fails, never write over them.
        size_t slash = path_.find_last_of('/');
        Files dir(slash == std::string::npos ? "." : path_.substr(0, slash));
        std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        if (dir.KeepBadCopy(name, *text, 3)) {
            LogWarning("preferences file " + path_ + " is unreadable; starting with defaults (a copy is kept as " +
                       BadCopyName(name, 0) + ")");
        } else {
            LogError("preferences file " + path_ + " is unreadable and no copy could be kept; it is not written over");
            path_.clear();
        }
        return;
    }
    for (auto& [k, v] : j.items()) {
        if (!v.is_object()) continue;
        if (v.contains("s") && v["s"].is_string()) values_[k] = v["s"].get<std::string>();
        else if (v.contains("f") && v["f"].is_number()) {
            // Out-of-range numbers (a hand-edited file) are dropped rather than cast.
            double d = v["f"].get<double>();
            if (std::isfinite(d) && std::abs(d) <= std::numeric_limits<float>::max()) values_[k] = static_cast<float>(d);
        } else if (v.contains("i") && v["i"].is_number_integer()) {
            if (v["i"].is_number_unsigned() ? v["i"].get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                                            : (v["i"].get<int64_t>() >= std::numeric_limits<int>::min() &&
                                               v["i"].get<int64_t>() <= std::numeric_limits<int>::max()))
                values_[k] = static_cast<int>(v["i"].get<int64_t>());
        }
    }
}

bool PrefsStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }

void PrefsStore::DeleteKey(const std::string& key) {
    if (values_.erase(key)) {
        dirty_ = settledDirty_ = true;
        ++version_;
    }
}

std::string PrefsStore::GetString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return def;
}

float PrefsStore::GetFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return def;
}

int PrefsStore::GetInt(const std::string& key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return def;
}

void PrefsStore::Set(const std::string& key, Value v) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == v) return;
    const bool ticks = std::find(ticking_.begin(), ticking_.end(), key) != ticking_.end();
    // A ticking key that appears for the first time is a change of its own.
    if (!ticks || it == values_.end()) settledDirty_ = true;
    values_[key] = std::move(v);
    dirty_ = true;
    ++version_;
}

void PrefsStore::SetString(const std::string& key, const std::string& v) { Set(key, v); }
void PrefsStore::SetFloat(const std::string& key, float v) {
    if (!std::isfinite(v)) v = 0;  // JSON has no NaN; keep the file readable
    Set(key, v);
}
void PrefsStore::SetInt(const std::string& key, int v) { Set(key, v); }

void PrefsStore::MaybeFlush() {
    if (!dirty_ || writer_) return;
    if (now_() - lastWrite_ < minInterval) return;
    Flush();
}

void PrefsStore::Written() {
    dirty_ = settledDirty_ = false;
    lastWrite_ = now_();
    ++writes;
    if (failedWrites_ > 0) LogInfo("preferences are written again, after " + std::to_string(failedWrites_) + " failed writes");
    failedWrites_ = 0;
}

std::string PrefsStore::Text() const { return TextOf(values_); }

std::string PrefsStore::TextOf(const Values& values) {
    nlohmann::json j = nlohmann::json::object();
    for (auto& [k, v] : values) {
        if (auto* s = std::get_if<std::string>(&v)) j[k] = {{"s", *s}};
        else if (auto* f = std::get_if<float>(&v)) j[k] = {{"f", *f}};
        else j[k] = {{"i", std::get<int>(v)}};
    }
    // Bytes that are not UTF-8 would make the JSON writer throw; they are written as U+FFFD.
    return j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PrefsStore::Flush() {
    if (!dirty_ || off) return;
    if (writer_) {
        writer_();
        return;
    }
    lastWrite_ = now_();
    if (path_.empty()) return;
    // The same commit as the save files': a new file complete before the old one goes.
    size_t slash = path_.find_last_of('/');
    Files dir(slash == std::string::npos ? "." : path_.substr(0, slash));
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    const std::string text = Text();
    bool ok = dir.Commit({{name, &text}});
    if (!ok && dir.IsDirectory(name) && dir.MoveAside(name, 3)) {
        LogError("the preferences file " + path_ + " was a directory; moved aside as " + BadCopyName(name, 0));
        ok = dir.Commit({{name, &text}});
    }
    if (ok) {
        Written();
    } else {
        // Tried again at the next flush; logged once, not at every try.
        if (failedWrites_++ == 0) LogError("cannot write the preferences file " + path_ + ": " + std::strerror(dir.lastError));
    }
}

}  // namespace eng
