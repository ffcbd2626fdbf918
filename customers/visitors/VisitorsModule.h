// Special visitors. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace visitors {

void BuildWorld(eng::Scene& sc, GameManager& gm);
void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartSpawn(GameManager& gm);

// Frame actions.
void FrameArrivals(GameManager& gm);

}  // namespace visitors
