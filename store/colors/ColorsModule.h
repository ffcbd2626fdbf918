// Wall and floor colours of the three rooms. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace colors {

void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartNormalise(GameManager& gm);

// Frame actions.
void FrameApply(GameManager& gm);

}  // namespace colors
