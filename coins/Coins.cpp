// Coin piles and reward pickups (being built).
#include "core/GameManager.h"

void GameManager::SpawnCoin(int, int) {}
void GameManager::SpawnFitCoin(int, int) {}
void GameManager::DataSpawnCoin(int, int) {}
void GameManager::DataSpawnFitCoin(int, int) {}
void GameManager::SpawnEventCoin(Vec3, int) {}
void GameManager::SpawnEventCoin2(Vec3, int) {}
void GameManager::SpawnEventCoin3(Vec3, int) {}
void GameManager::SpawnEventGoldCoin(Vec3, int) {}
void GameManager::SpawnEventGoldCoin2(Vec3, int) {}
void GameManager::SpawnEventGoldCoin3(Vec3, int) {}
void GameManager::SpawnEventIceCoin(Vec3, int) {}
void GameManager::ClickGetGoldCoin(int) {}
void GameManager::ClickGetIceCoin(int) {}
