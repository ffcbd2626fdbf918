// Key-value preference store (strings, floats, ints). Kept in memory; written to
// its file atomically when something changed, at most about once a second
// (MaybeFlush) and at quit (Flush), so setting a key costs no disk write.
// In the game the save writer takes the file into its own commits (AttachWriter):
// the timer keys and the records reach the disk together, all or none.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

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
    // Changed in more than its ticking keys (timers that move every frame): worth a commit of its own.
    bool settledDirty() const { return settledDirty_; }
    void SetTickingKeys(std::vector<std::string> keys) { ticking_ = std::move(keys); }
    void MaybeFlush();  // writes if changed and a second has passed since the last write
    void Flush();       // writes now if changed
    // The save writer commits the file from now on: Flush asks it to commit at once,
    // MaybeFlush leaves it to the writer's own pace. `commit` is true when on disk.
    void AttachWriter(const void* owner, std::function<bool()> commit) {
        writerOwner_ = owner;
        writer_ = std::move(commit);
    }
    void DetachWriter(const void* owner) {
        if (owner != writerOwner_) return;  // a newer writer took over already
        writerOwner_ = nullptr;
        writer_ = nullptr;
    }
    bool attached() const { return writer_ != nullptr; }
    // The file's path; empty when it is not written in this run (it could not be read).
    const std::string& path() const { return path_; }
    // Reads the file again (the save writer finished an interrupted commit that held it).
    void Reload();
    // The writer committed Text() as it is now.
    void Written();
    // The folder cannot be written: nothing is written (saving is off).
    bool off = false;
    std::string Text() const;  // the file's bytes for the values held now
    // The values as they are now, and the file's bytes of such a copy (the save writer
    // copies them on the frame and writes the text on its worker).
    using Value = std::variant<std::string, float, int>;
    using Values = std::map<std::string, Value>;
    const Values& values() const { return values_; }
    static std::string TextOf(const Values& values);
    // Counts the changes of values: equal counts, equal values.
    uint64_t version() const { return version_; }
    int writes = 0;
    double minInterval = 1.0;

private:
    Values values_;
    uint64_t version_ = 0;
    std::string path_;
    std::function<double()> now_;
    double lastWrite_ = -1e9;
    bool dirty_ = false;
    bool settledDirty_ = false;
    std::vector<std::string> ticking_;
    std::function<bool()> writer_;
    const void* writerOwner_ = nullptr;
    int failedWrites_ = 0;
    void Load();
    void FinishCutShortWrite();
    void Set(const std::string& key, Value v);
};

}  // namespace eng
