// The scripted player and the saves: nothing to press (commits and backup sets
// come by themselves); the report counts them.
#include "core/GameManager.h"
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay Saves() {
    FeaturePlay p;
    p.name = "saves";
    p.columns = {
        {"saveCommits", [](const GameManager& gm) { return static_cast<int64_t>(gm.saveWriter.commits); }},
        {"backupSets", [](const GameManager& gm) { return static_cast<int64_t>(gm.saveWriter.backupSets); }},
    };
    return p;
}

}  // namespace plays
