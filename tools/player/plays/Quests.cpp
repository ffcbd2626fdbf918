// The scripted player's use of the quests feature (nothing yet).
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay Quests() {
    FeaturePlay p;
    p.name = "quests";
    return p;
}

}  // namespace plays
