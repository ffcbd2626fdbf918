// The scripted player's use of the adverts feature (nothing yet).
#include "tools/player/FeaturePlays.h"

namespace plays {

FeaturePlay Adverts() {
    FeaturePlay p;
    p.name = "adverts";
    return p;
}

}  // namespace plays
