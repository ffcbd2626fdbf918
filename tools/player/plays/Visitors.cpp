// The scripted player's use of the visitors feature (nothing yet).
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay Visitors() {
    FeaturePlay p;
    p.name = "visitors";
    return p;
}

}  // namespace plays
