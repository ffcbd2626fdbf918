// Kills a forked child at random moments while it writes, many times over:
// the crash-safety tests of the save files and the preference store.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace killtest {

// One progress value from the child; false at its end, or if it hangs (a guard, not a timing check).
inline bool ReadProgress(int fd, int64_t& v) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return false;
    return ::read(fd, &v, sizeof v) == static_cast<ssize_t>(sizeof v);
}

// Runs `child` in a forked process again and again and kills it at a random
// moment each time, once it has reported some progress (int64 values written
// to the pipe). `check` gets the last value the child reported.
inline void KillRepeatedly(int kills, uint32_t seed, uint64_t maxSpin, const std::function<void(int fd, int64_t base)>& child,
                    const std::function<void(int64_t lastReported)>& check) {
    std::mt19937 rng(seed);
    for (int k = 0; k < kills; ++k) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        const int64_t base = static_cast<int64_t>(k + 1) * 1000000;
        if (pid == 0) {
            ::close(fds[0]);
            child(fds[1], base);
            _exit(0);
        }
        ::close(fds[1]);
        int64_t last = -1, v = 0;
        int want = 1 + static_cast<int>(rng() % 4);
        for (int got = 0; got < want && ReadProgress(fds[0], v); ++got) last = v;
        // A random short busy wait, so the kill lands anywhere in the child's loop.
        volatile uint64_t spin = 0;
        for (uint64_t n = rng() % maxSpin; n > 0; --n) spin = spin + 1;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        while (::read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) last = v;
        ::close(fds[0]);
        ASSERT_GE(last, base) << "the child reported no progress (kill " << k << ")";
        check(last);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

inline void Report(int fd, int64_t v) {
    if (::write(fd, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) _exit(3);
}

}  // namespace killtest
