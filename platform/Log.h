// Diagnostic log: a file in the data directory and stderr, never the player's screen.
#pragma once
#include <string>

namespace eng {

// Debug lines are the chatter of play (a tap, a page turned): kept only with --verbose.
enum class LogLevel { Debug, Info, Warning, Error };

void LogOpen(const std::string& filePath);  // empty: stderr only
void LogClose();
void Log(LogLevel level, const std::string& line);
inline void LogDebug(const std::string& s) { Log(LogLevel::Debug, s); }
inline void LogInfo(const std::string& s) { Log(LogLevel::Info, s); }
inline void LogWarning(const std::string& s) { Log(LogLevel::Warning, s); }
inline void LogError(const std::string& s) { Log(LogLevel::Error, s); }
// Errors logged since start; the simulator checks it stays 0.
int LogErrorCount();
void LogSetQuiet(bool quiet);  // tests: keep Info lines off stderr
void LogSetVerbose(bool verbose);  // --verbose: write Debug lines too

}  // namespace eng
