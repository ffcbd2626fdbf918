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
};

struct FeaturePlay {
    const char* name = "";
    // Answers a popup of this feature that holds the screen; true when it acted.
    bool (*popups)(ScriptedPlayer&, GameManager&) = nullptr;
    // One action when it is worth doing now (the player thinks a few times a second); true when it acted.
    bool (*play)(ScriptedPlayer&, GameManager&) = nullptr;
    std::vector<SimColumn> columns;
};

const std::vector<FeaturePlay>& FeaturePlays();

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
