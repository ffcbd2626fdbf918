// Goods orders, stands and the warehouse. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace store {

void BuildWorld(eng::Scene& sc, GameManager& gm);
void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartNormalise(GameManager& gm);
void StartHideEmptyMarks(GameManager& gm);
void StartStands(GameManager& gm);

// Frame actions.
void FrameRoomControls(GameManager& gm);
void FrameWarehouseLabels(GameManager& gm);
void FrameStandLabels(GameManager& gm);
void FrameSetGoods(GameManager& gm);

}  // namespace store
