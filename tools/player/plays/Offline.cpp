// The scripted player's use of the offline feature (nothing yet).
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay Offline() {
    FeaturePlay p;
    p.name = "offline";
    return p;
}

}  // namespace plays
