// The scripted player's use of the furniture feature (nothing yet).
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay Furniture() {
    FeaturePlay p;
    p.name = "furniture";
    return p;
}

}  // namespace plays
