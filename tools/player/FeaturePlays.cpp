#include "tools/player/FeaturePlays.h"

const std::vector<FeaturePlay>& FeaturePlays() {
    // Urgent things first (offers that leave, rewards that wait), spending last.
    static const std::vector<FeaturePlay> kPlays = {
        plays::Offline(),  plays::Visitors(), plays::MiniGame(), plays::Quests(), plays::Colors(),
        plays::Adverts(),  plays::Workshop(), plays::Staff(),    plays::Furniture(), plays::Cloud(), plays::Saves(),
    };
    return kPlays;
}
