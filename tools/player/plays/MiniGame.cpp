// The scripted player's use of the minigame feature (nothing yet).
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay MiniGame() {
    FeaturePlay p;
    p.name = "minigame";
    return p;
}

}  // namespace plays
