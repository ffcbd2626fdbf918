// The game's features and their steps (app/Features.cpp), installed into the controller's
// registry (core/Features.h). Whatever runs the game calls this once before it reads the data.
#pragma once

void UseGameFeatures();
