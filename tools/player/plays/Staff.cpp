// The scripted player's use of the staff feature (nothing yet).
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay Staff() {
    FeaturePlay p;
    p.name = "staff";
    return p;
}

}  // namespace plays
