// The eight save files and the preference keys. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace persistence {

// Creation steps.
void StartLoad(GameManager& gm);

// Frame actions.
void FrameSave(GameManager& gm);

}  // namespace persistence
