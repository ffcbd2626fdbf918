// Command line and the two ways to run the game: a window, or headless.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Engine.h"

namespace eng {

struct AppOptions {
    bool headless = false;
    std::string dataDir;         // empty: DefaultDataDir()
    uint64_t seed = 1;
    bool seedGiven = false;
    int frames = 0;
    float dt = 1.0f / 60.0f;
    std::string script;
    std::string screenshot;
    std::string dumpState;
    double simulateHours = -1;   // < 0: no simulation
    std::string reportDir;
    bool checkData = false;
    std::string assetDir;        // --data-root: folder holding art/, sounds/ and the tables; found by FindDataRoot if empty
    bool showVersion = false;
    int windowScale = 0;         // 0: fit the desktop
    std::string exportFile;      // --export FILE: the saves of --data-dir written to FILE, then exit
    std::string importFile;      // --import FILE: FILE checked and read into --data-dir, then exit
    std::string seeds;           // --seeds A-B: one simulation per seed
    int jobs = 0;                // --jobs N: simulations run at once (0: the number of cores)
    bool sessions = false;       // --sessions: --simulate counts days played as a day's sessions
    std::string player;          // --player NAME: the scripted player's style (empty: attentive)
};

// Parses argv. On error returns nullopt and sets `error` (exit code 2); for --help returns
// nullopt with `error` empty.
std::optional<AppOptions> ParseArgs(const std::vector<std::string>& args, std::string& error);
std::string UsageText();
std::string VersionText();

// What the game gives the platform.
struct GameHooks {
    // Registers the scenes and returns the name of the first one.
    std::function<std::string(Engine&)> registerScenes;
    // Plain JSON of the game state, for --dump-state and `dump`.
    std::function<std::string(Engine&)> dumpState;
    // Loads and checks the game's data tables; returns an error text or empty.
    std::function<std::string(const std::string& assetDir)> loadData;
    // --simulate: runs the scripted player; returns the exit code.
    std::function<int(Engine&, const AppOptions&)> simulate;
    // Called once a frame before RunFrame by the headless runner and the window loop.
    std::function<void(Engine&)> beforeFrame;
    // At quit: last chances to persist.
    std::function<void(Engine&)> atQuit;
    // --export / --import on the locked data folder; returns the exit code.
    std::function<int(const std::string& dataDir, const std::string& file, bool import)> saveTransfer;
    // Everything changed goes to disk now (the window lost focus or was minimised).
    std::function<void(Engine&)> flushSaves;
    // A player-facing text by key (messages shown before the game runs).
    std::function<std::string(const std::string& key)> text;
    // --simulate with --seeds: runs one simulation per seed in parallel processes; returns the exit code.
    std::function<int(const AppOptions&, const std::string& argv0)> simulateSeeds;
    // The window's title (read once the data is loaded) and its icon picture.
    std::function<std::string()> windowTitle;
    std::string windowIcon;
};

// The folders that may hold the game data, in the order they are tried, for a program at
// `exePath`: the installed place beside it (../share/clothes-shop), a data/ folder beside it or
// one level up (a build folder inside the source tree), then the source tree it was configured
// from (a build folder anywhere else).
std::vector<std::string> DataRootCandidates(const std::string& exePath);
// The first candidate holding tables.json; empty when none does, with `error` naming every
// folder tried.
std::string FindDataRoot(const std::vector<std::string>& candidates, std::string& error);
// The running program's path (/proc/self/exe, else argv0).
std::string ExecutablePath(const std::string& argv0);

int RunApp(const AppOptions& opts, const GameHooks& hooks, const std::string& argv0);
// The headless runner: frames, script, screenshot, dump. Used by RunApp and tests.
int RunHeadless(const AppOptions& opts, const GameHooks& hooks, Engine& engine, IRenderer& renderer);
// Runs one script line; returns "" or an error text. `frames` advances with dt.
std::string RunScriptLine(Engine& engine, const GameHooks& hooks, const std::string& line, float dt,
                          class FakeClock* clock);

}  // namespace eng
