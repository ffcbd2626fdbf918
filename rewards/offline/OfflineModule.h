// Offline earnings and the day change. Entry points registered in core/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace offline {

void BuildUI(eng::Scene& sc, GameManager& gm);

}  // namespace offline
