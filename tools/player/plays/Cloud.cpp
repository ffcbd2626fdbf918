// The scripted player's use of the cloud feature (nothing yet).
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay Cloud() {
    FeaturePlay p;
    p.name = "cloud";
    return p;
}

}  // namespace plays
