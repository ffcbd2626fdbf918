#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
    // The temporary file sits beside the target so the rename stays on one file system.
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        LogError("cannot write " + tmp + ": " + std::strerror(errno));
        return false;
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            LogError("write failed for " + tmp + ": " + std::strerror(errno));
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // No fsync: the rename alone keeps a killed process from leaving half a file,
    // and saves happen every frame, where a disk flush each time would cost battery.
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        LogError("cannot replace " + path + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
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

bool Files::WriteAtomic(const std::string& name, const std::string& bytes) {
    if (!WriteFileAtomic(Path(name), bytes)) return false;
    bytesWritten += bytes.size();
    ++filesWritten;
    return true;
}

bool Files::MoveAside(const std::string& name, const std::string& suffix) {
    std::string from = Path(name), to = Path(name + suffix);
    struct stat st {};
    if (stat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    // rename() replaces an older file by a file, but not by a directory: remove it first.
    struct stat fromSt {};
    if (stat(to.c_str(), &st) == 0 && stat(from.c_str(), &fromSt) == 0 && S_ISDIR(fromSt.st_mode)) ::unlink(to.c_str());
    if (::rename(from.c_str(), to.c_str()) != 0) {
        LogError("cannot move " + from + " aside: " + std::strerror(errno));
        return false;
    }
    return true;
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
