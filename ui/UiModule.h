// Rooms, menus, popups and the tutorial. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace ui {


// Creation steps.
void StartTutorial(GameManager& gm);

// Frame actions.
void FrameBackKey(GameManager& gm);
void FrameTutorial(GameManager& gm);
void FrameArrows(GameManager& gm);
// While the data folder cannot be written, a lasting notice says that progress is not saved and why.
void FrameSavingOff(GameManager& gm);

}  // namespace ui
