// The scene objects of this subsystem: coin and pickup templates.
#pragma once
#include "platform/Engine.h"

class GameManager;

void BuildCoinWorld(eng::Scene& sc, GameManager& gm);
void BuildCoinUI(eng::Scene& sc, GameManager& gm);
