// The line the backup server prints once it accepts connections ("listening on URL"), and
// how a parent that started it (tests, the load tool) reads the port it chose from that line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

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

// A server started as a child: its pid (-1 when it could not start) and the read end of its
// standard output, for ReadListeningPort (the caller closes it).
struct Spawned {
    pid_t pid = -1;
    int out = -1;
};

// Starts `args` (args[0] the program) with its stderr appended to `errPath` (owner-only;
// "/dev/null" drops it).
inline Spawned SpawnServer(std::vector<std::string> args, const std::string& errPath) {
    Spawned s;
    int out[2];
    if (pipe(out) != 0) return s;
    s.pid = fork();
    if (s.pid == 0) {
        dup2(out[1], 1);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) dup2(err, 2);
        close(out[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    if (s.pid < 0) {
        close(out[0]);
        return s;
    }
    s.out = out[0];
    return s;
}

}  // namespace srv
