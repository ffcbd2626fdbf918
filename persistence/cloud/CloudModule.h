// Cloud backup and restore. Entry points registered in core/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace cloud {

void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartClient(GameManager& gm);
void StartClearReload(GameManager& gm);

// Frame actions.
void FrameReload(GameManager& gm);

}  // namespace cloud
