// Key-value preference store (strings, floats, ints). Kept in memory; written to
// its file atomically when something changed, at most about once a second
// (MaybeFlush) and at quit (Flush), so setting a key costs no disk write.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace eng {

class PrefsStore {
public:
    // `path` empty: memory only. `nowSeconds` is the monotonic time used for throttling.
    explicit PrefsStore(std::string path = "", std::function<double()> nowSeconds = nullptr);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    std::string GetString(const std::string& key, const std::string& def = "") const;
    float GetFloat(const std::string& key, float def = 0) const;
    int GetInt(const std::string& key, int def = 0) const;
    void SetString(const std::string& key, const std::string& v);
    void SetFloat(const std::string& key, float v);
    void SetInt(const std::string& key, int v);

    bool dirty() const { return dirty_; }
    void MaybeFlush();  // writes if changed and a second has passed since the last write
    void Flush();       // writes now if changed
    std::string Text() const;  // the file's bytes for the values held now
    int writes = 0;
    double minInterval = 1.0;

private:
    using Value = std::variant<std::string, float, int>;
    std::map<std::string, Value> values_;
    std::string path_;
    std::function<double()> now_;
    double lastWrite_ = -1e9;
    bool dirty_ = false;
    int failedWrites_ = 0;
    void Load();
    void Set(const std::string& key, Value v);
};

}  // namespace eng
