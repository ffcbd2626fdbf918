// Coin piles and reward pickups. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace coins {

void BuildWorld(eng::Scene& sc, GameManager& gm);
void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartNormalise(GameManager& gm);
void StartPiles(GameManager& gm);

}  // namespace coins
