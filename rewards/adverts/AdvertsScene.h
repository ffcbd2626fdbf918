// The adverts feature's widgets, built once the advert controller exists.
#pragma once
#include "platform/Engine.h"

class ADSManager;
class GameManager;

namespace adverts {

void BuildView(eng::Scene& sc, GameManager& gm, ADSManager& ads);

}  // namespace adverts
