// Customers: arrival, walking and buying (being built).
#include "core/GameManager.h"

void GameManager::SpawnGuest() {}
void GameManager::SpawnEventGuest() {}
int GameManager::getCurGuestCnt() { return curGuest; }
void GameManager::GeustGetItem(int, Object*) {}
void GameManager::GeustGetItem2(int, Object*) {}
void GameManager::tableCheck(int) {}
void GameManager::ClickGetButton2(int) {}
void GameManager::stockCheck() {}
void GameManager::CurGoodsCheck() {}
void GameManager::setGoods() {}
