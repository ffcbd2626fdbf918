// The game scene and the places where each subsystem adds its objects.
#pragma once
#include "platform/Engine.h"

class GameManager;

void BuildGameScene(eng::Scene& sc);
