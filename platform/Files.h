// Files in the persistent data directory, and text codecs.
#pragma once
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
    // Moves a file aside to `name` + suffix, replacing an older one; false on failure.
    bool MoveAside(const std::string& name, const std::string& suffix);
    uint64_t bytesWritten = 0;
    uint64_t filesWritten = 0;

private:
    std::string dir_;
};

// Makes a directory and its parents; false when it cannot.
bool MakeDirs(const std::string& path);
// Atomic write of any path (temporary file beside it, fsync, rename).
bool WriteFileAtomic(const std::string& path, const std::string& bytes);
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
