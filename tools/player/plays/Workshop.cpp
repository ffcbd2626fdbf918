// The scripted player's use of the workshop feature (nothing yet).
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay Workshop() {
    FeaturePlay p;
    p.name = "workshop";
    return p;
}

}  // namespace plays
