/*
 * Builds the ordered list of feature plays once, on first call, and scans that same list to tell
 * whether a game has met its totals.
 */
#include "tools/player/FeaturePlays.h"

const std::vector<FeaturePlay>& FeaturePlays() {
    // Urgent things first (offers that leave, rewards that wait), spending last.
    static const std::vector<FeaturePlay> kPlays = {
        plays::Offline(),  plays::Visitors(), plays::MiniGame(), plays::Quests(), plays::Colors(),
        plays::Adverts(),  plays::Workshop(), plays::Staff(),    plays::Furniture(), plays::Cloud(), plays::Saves(),
    };
    return kPlays;
}

bool GoalsReached(const GameManager& gm) {
    // Columns with a null `of` have no total and are skipped; 9 of 10 returns false at once, 10 of
    // 10 passes.
    for (const auto& f : FeaturePlays())
        for (const auto& c : f.columns)
            if (c.of && c.value(gm) < c.of(gm)) return false;
    return true;
}
