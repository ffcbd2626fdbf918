// Special visitors. Entry points registered in app/Features.cpp.
#pragma once
#include <vector>

#include "core/DataSchema.h"
#include "platform/Engine.h"

class GameManager;

namespace visitors {

void BuildWorld(eng::Scene& sc, GameManager& gm);
void BuildUI(eng::Scene& sc, GameManager& gm);
// The words of a route step's actions, as the route reader takes them.
const std::vector<PhraseWord>& RouteWords();

// Creation steps.
void StartSpawn(GameManager& gm);

// Frame actions.
void FrameArrivals(GameManager& gm);

}  // namespace visitors
