/*
 * Sends each line to stderr and, while a log file is open, to that file as well. One mutex keeps
 * lines from different threads whole and guards the file handle and the error count.
 */
#include "platform/Log.h"

#include <cstdio>
#include <mutex>

namespace eng {

namespace {
std::mutex g_mu;  // the sign-in and network callbacks may log from other threads
FILE* g_file = nullptr;
int g_errors = 0;
bool g_quiet = false;
bool g_verbose = false;
}  // namespace

void LogOpen(const std::string& filePath) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_file) std::fclose(g_file);
    // Append mode keeps the lines of earlier runs; if the open fails the handle is null and
    // logging goes on to stderr alone.
    g_file = filePath.empty() ? nullptr : std::fopen(filePath.c_str(), "a");
}

void LogClose() {
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

void Log(LogLevel level, const std::string& line) {
    if (level == LogLevel::Debug && !g_verbose) return;
    std::lock_guard<std::mutex> lk(g_mu);
    const char* tag = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    if (level == LogLevel::Error) ++g_errors;
    // Quiet holds back only Debug and Info, and only on stderr; the file still gets them.
    if (!g_quiet || level > LogLevel::Info) std::fprintf(stderr, "%s%s\n", tag, line.c_str());
    if (g_file) {
        std::fprintf(g_file, "%s%s\n", tag, line.c_str());
        // Flushed line by line, so the last lines before a crash are in the file.
        std::fflush(g_file);
    }
}

int LogErrorCount() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_errors;
}

void LogSetQuiet(bool quiet) { g_quiet = quiet; }
void LogSetVerbose(bool verbose) { g_verbose = verbose; }

}  // namespace eng
