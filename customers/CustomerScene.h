// The scene objects of this subsystem: customer templates and walk points.
#pragma once
#include "platform/Engine.h"

class GameManager;

void BuildCustomerWorld(eng::Scene& sc, GameManager& gm);
void BuildCustomerUI(eng::Scene& sc, GameManager& gm);
