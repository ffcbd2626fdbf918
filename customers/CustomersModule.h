// Ordinary customers: arrivals, walking and buying. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace customers {

void BuildWorld(eng::Scene& sc, GameManager& gm);
void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartLayer(GameManager& gm);

// Frame actions.
void FrameSpawn(GameManager& gm);

}  // namespace customers
