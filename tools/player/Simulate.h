// Plays the game headless for hours of game time: the scripted player acts
// through the same taps and buttons a person uses, the frame update runs as
// usual (saves included), and a report records the economy.
#pragma once
#include <string>
#include <vector>

#include "platform/App.h"
#include "tools/player/Sessions.h"

struct SimRow {
    int minute = 0;          // game minutes played
    int64_t realMinute = 0;  // real minutes since the first start (sessions: gaps included)
    int64_t coin = 0, gold = 0, ice = 0, fame = 0;
    int userLevel = 0, openStands = 0;
    int64_t served = 0, onPiles = 0;
    std::vector<int64_t> features;  // the features' columns, in FeaturePlays() order
};

// How often the fame trace samples, in played seconds.
inline constexpr double kFameTraceSeconds = 5;

struct SimResult {
    std::vector<SimRow> rows;
    std::vector<double> levelReachedAt;   // game seconds played, -1 if never
    std::vector<double> levelReachedReal; // real seconds (sessions: closed gaps included), -1 if never
    std::vector<double> standOpenedAt;    // game seconds, -1 if never
    std::vector<std::string> featureColumns;  // names of SimRow::features
    std::vector<double> featureFirstAt;       // when each went above 0, -1 if never
    // Counters with a total to reach: name, and the real time each run reached all of them (-1 never).
    std::vector<std::string> goalColumns;
    std::vector<double> goalReachedAt;
    double allGoalsAt = -1;             // real time every goal counter was full, -1 never
    std::vector<int64_t> fameTrace;     // fame every kFameTraceSeconds played (fitting the fame table)
    std::vector<std::string> violations;  // invariant faults, with the game time
    double gameSeconds = 0;  // played
    double realSeconds = 0;  // played and closed
    bool sessions = false;
    int sessionsPlayed = 1;
    int64_t coinIncome = 0;   // every rise of the coin purse, offline pay included
    int64_t offlinePaid = 0;  // coins of the welcome-back offers
    // The longest stretch of the first played hour without a purchase, and its start.
    double longestIdleFirstHour = 0, longestIdleStartsAt = 0;
    // The same over the first half hour: what a newcomer waits between purchases.
    double longestIdleFirstHalfHour = 0;
    double wallSeconds = 0;
};

// Runs `hours` of game time from the current scene (the title is passed through).
SimResult RunSimulation(eng::Engine& engine, const eng::GameHooks& hooks, double hours, bool progress,
                        bool checkSaves);
// Plays `days` days of `plan`: each session from the title, the game closed
// between them (saves flushed, the injected clocks moved by the gap), the
// welcome-back reward taken as a player would; stops early once the top level
// and every goal counter are reached when `stopAtTop`.
SimResult RunSessions(eng::Engine& engine, const eng::GameHooks& hooks, const SessionPlan& plan, double days,
                      bool progress, bool checkSaves, bool stopAtTop);
// Checks the invariants once; appends faults.
void CheckInvariants(eng::Engine& engine, double gameTime, bool checkSaves, std::vector<std::string>& out);
// Writes sim.csv, sim.svg and summary.txt into `dir`; false on a write error.
bool WriteSimReport(const SimResult& r, const std::string& dir, std::string& error);
// The hook behind --simulate.
int SimulateMain(eng::Engine& engine, const eng::AppOptions& opts);
// The hook behind --simulate with --seeds A-B [--jobs N]: one process per seed, at
// most N at once, each with its own data folder and report under the report
// folder (REPORT/seed-S/, data in REPORT/seed-S/data or DATA-DIR/seed-S), then
// one summary with the 10th, 50th and 90th percentile time to each level.
int SimulateSeedsMain(const eng::AppOptions& opts, const std::string& argv0);
// The purse of all currencies (coin, gold, ice), saturating at the 64-bit limit
// instead of wrapping when a purse is near it.
int64_t CurrencySum(int64_t coin, int64_t gold, int64_t ice);
// Nearest-rank percentile of `values` (p in 0..100); a negative value means
// "never" and sorts last. Returns -1 when the rank falls on a "never".
double Percentile(std::vector<double> values, double p);
// Levels 2.. whose time since the level before is not longer than that level's own
// gap (`at[l]` is the time level l came, -1 never; level 0 is the start).
std::vector<int> ShrinkingGaps(const std::vector<double>& at);
// The many-seed summary's level table; `days` writes real days instead of hours.
std::string SeedLevelTable(const std::vector<LevelBand>& bands, bool days);
