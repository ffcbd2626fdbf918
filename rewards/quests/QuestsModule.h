// Quests and notification dots. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace quests {

void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartNormalise(GameManager& gm);

// Frame actions.
void FrameCheck(GameManager& gm);
void FramePlayTime(GameManager& gm);
void FrameMakingMilestones(GameManager& gm);
void FrameDefQuest(GameManager& gm);

}  // namespace quests
