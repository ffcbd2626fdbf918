// Staff and their skills. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace staff {

void BuildWorld(eng::Scene& sc, GameManager& gm);
void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartHideSkillImages(GameManager& gm);
void StartSkillLocks(GameManager& gm);
void StartResetBonus(GameManager& gm);
void StartSpawn(GameManager& gm);

// Frame actions.
void FrameSkillButtons(GameManager& gm);
void FrameWork(GameManager& gm);
void FrameMaxedSkills(GameManager& gm);
void FrameSkillTotals(GameManager& gm);

}  // namespace staff
