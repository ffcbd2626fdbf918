// Each feature's share of the scripted player and of the simulator's report.
// A feature fills its own FeaturePlay in tools/player/plays/NAME.cpp; the list
// in FeaturePlays.cpp gives the order the player considers them in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class GameManager;
class ScriptedPlayer;

// One CSV column of the simulator (sampled once a game minute); the summary
// also says when it first went above 0.
struct SimColumn {
    std::string name;
    int64_t (*value)(const GameManager&);
    // For a counter of things to reach (pieces, skill levels, colours, items): how
    // many there are. The report says when each run reached all of them, and a run
    // that stops at the top level plays on until they are reached.
    int64_t (*of)(const GameManager&) = nullptr;
};

struct FeaturePlay {
    const char* name = "";
    // Answers a popup of this feature that holds the screen; true when it acted.
    bool (*popups)(ScriptedPlayer&, GameManager&) = nullptr;
    // One action when it is worth doing now (the player thinks a few times a second); true when it acted.
    bool (*play)(ScriptedPlayer&, GameManager&) = nullptr;
    std::vector<SimColumn> columns;
    // Forgets what the play counted over a whole run (a new run starts).
    void (*reset)() = nullptr;
};

const std::vector<FeaturePlay>& FeaturePlays();
// Every counter with a total to reach has reached it.
bool GoalsReached(const GameManager& gm);

namespace plays {
FeaturePlay Furniture();
FeaturePlay Staff();
FeaturePlay Colors();
FeaturePlay Visitors();
FeaturePlay MiniGame();
FeaturePlay Workshop();
FeaturePlay Adverts();
FeaturePlay Quests();
FeaturePlay Offline();
FeaturePlay Cloud();
FeaturePlay Saves();
}  // namespace plays
