// Kills a forked child at random moments while it writes, many times over, or
// before each of its file operations in turn: the crash-safety tests of the save
// files and the preference store.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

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

// The exit code of a child stopped by the file-operation hook (eng::SetFileOpKillAfter).
constexpr int kKilledAtFileOp = 86;

// Runs `act` in a forked child on a fresh copy of the folder `prepared`, once for
// each file operation it makes: run n is stopped just before its operation n (the
// child arms the hook itself with eng::SetFileOpKillAfter(n) once its set-up is
// done). `check` sees the folder after each run; the runs end with the first one
// that finishes unstopped. Returns how many operations the whole act makes.
inline int64_t KillAtEveryFileOp(const std::string& prepared, const std::function<void(const std::string& dir, int64_t n)>& act,
                                 const std::function<void(const std::string& dir, int64_t n, bool killed)>& check,
                                 int64_t most = 4000) {
    namespace fs = std::filesystem;
    for (int64_t n = 0; n < most; ++n) {
        const std::string dir = prepared + "-kill" + std::to_string(n);
        fs::remove_all(dir);
        fs::copy(prepared, dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid < 0) {
            ADD_FAILURE() << "fork failed";
            return -1;
        }
        if (pid == 0) {
            act(dir, n);
            _exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != kKilledAtFileOp)) {
            ADD_FAILURE() << "the child ended with status " << status << " before operation " << n;
            fs::remove_all(dir);
            return -1;
        }
        const bool killed = WEXITSTATUS(status) == kKilledAtFileOp;
        {
            SCOPED_TRACE("killed before file operation " + std::to_string(n));
            check(dir, n, killed);
        }
        fs::remove_all(dir);
        if (!killed || ::testing::Test::HasFatalFailure()) return n;
    }
    ADD_FAILURE() << "the act made more than " << most << " file operations";
    return -1;
}

inline void Report(int fd, int64_t v) {
    if (::write(fd, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) _exit(3);
}

}  // namespace killtest
