// Each subsystem's share of the game scene, in building order.
#include "core/GameManager.h"
#include "ui/SceneBuilder.h"

void BuildSubsystemWorld(eng::Scene&, GameManager&) {}

void BuildSubsystemUI(eng::Scene&, GameManager&) {}
