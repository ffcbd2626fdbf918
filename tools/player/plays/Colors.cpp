// The scripted player's use of the colors feature (nothing yet).
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay Colors() {
    FeaturePlay p;
    p.name = "colors";
    return p;
}

}  // namespace plays
