// The game scene and the places where each subsystem adds its objects.
#pragma once
#include "platform/Engine.h"

class GameManager;

void BuildGameScene(eng::Scene& sc);
// World objects of the subsystems (stands, boxes, furniture ...), made before the UI.
void BuildSubsystemWorld(eng::Scene& sc, GameManager& gm);
// Popup contents and other widgets of the subsystems, made after the menu shells.
void BuildSubsystemUI(eng::Scene& sc, GameManager& gm);
