// The line the backup server prints once it accepts connections ("listening on URL"), and
// how a parent that started it (tests, the load tool) reads the port it chose from that line.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace srv {

inline constexpr char kListeningPrefix[] = "listening on ";

// Reads the child's first output line from `fd`, waiting at most `wait`; the loopback port the
// line names, or 0 when no such line came.
inline int ReadListeningPort(int fd, std::chrono::seconds wait) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    const std::string kMark = "://127.0.0.1:";
    const auto at = got.find(kMark);
    if (got.rfind(kListeningPrefix, 0) != 0 || at == std::string::npos) return 0;
    return std::atoi(got.c_str() + at + kMark.size());
}

}  // namespace srv
