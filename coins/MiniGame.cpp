// The mini-game (not built yet).
#include "core/GameManager.h"

void GameManager::StartMiniGame() {}
