// Workshop crafting. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace workshop {

void BuildWorld(eng::Scene& sc, GameManager& gm);
void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartNormalise(GameManager& gm);
void StartMenuButton(GameManager& gm);
void StartOpen(GameManager& gm);
void StartRooms(GameManager& gm);

// Frame actions.
void FrameCountdowns(GameManager& gm);
void FrameRoomControls(GameManager& gm);

}  // namespace workshop
