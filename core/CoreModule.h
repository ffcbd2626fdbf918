// The controller's own steps: publishing it, income, counters, rank and sound. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace core {


// Creation steps.
void StartPublish(GameManager& gm);
void StartNormalise(GameManager& gm);
void StartSound(GameManager& gm);
void StartDebugLines(GameManager& gm);

// Frame actions.
void FrameSaveNotice(GameManager& gm);
void FrameIncome(GameManager& gm);
void FrameCounters(GameManager& gm);
void FrameRank(GameManager& gm);
void FrameSound(GameManager& gm);

}  // namespace core
