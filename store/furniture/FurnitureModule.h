// Interior furniture: 42 bought pieces and the four workshop pieces. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace furniture {

void BuildWorld(eng::Scene& sc, GameManager& gm);
void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartNormalise(GameManager& gm);
void StartResetFitting(GameManager& gm);
void StartSpawn(GameManager& gm);
void StartPrices(GameManager& gm);

// Frame actions.
void FrameFittingRoom(GameManager& gm);

}  // namespace furniture
