// The shop level, its rank and the income furniture pays (the level-up popup: coins/LevelPop.h).
#pragma once
#include "platform/Engine.h"

class GameManager;

// The last shop level: one past the last fame threshold (data/tables.json scene.fameUnit).
int LastLevel(const GameManager& gm);
// The rank badge and title index of a level (scene.levelsPerRank levels per rank).
int RankOf(const GameManager& gm, int level);

// Coins a second that a furniture piece pays at a level.
int IncomeFor(int piece, int level);
