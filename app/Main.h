// The game's hooks for the platform runner; tests use them to drive the game.
#pragma once
#include <string>

#include "platform/App.h"

eng::GameHooks MakeGameHooks();
std::string DumpGameState(eng::Engine& engine);
