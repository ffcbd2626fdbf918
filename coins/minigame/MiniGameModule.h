// The mini-game. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace minigame {

void BuildWorld(eng::Scene& sc, GameManager& gm);
void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartOffer(GameManager& gm);

// Frame actions.
void FrameCustomers(GameManager& gm);
void FrameCoolDown(GameManager& gm);

}  // namespace minigame
