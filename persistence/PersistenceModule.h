// The eight save files and the preference keys. Entry points registered in core/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace persistence {


// The backups popup and its button in the settings.
void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartLoad(GameManager& gm);

// Frame actions.
void FrameSave(GameManager& gm);

}  // namespace persistence
