// Workshop crafting (not built yet).
#include "core/GameManager.h"

void GameManager::OpenWorkShopClick() {}
void GameManager::OpenWorkShop() {}
void GameManager::ClickMakeButtonA(int) {}
void GameManager::ClickMakeButtonB(int) {}
void GameManager::ClickSetMakingObj(int) {}
void GameManager::ClickOpenMakingRoom(int) {}
void GameManager::ClickMakingMenu() { NotReadyYet(); }
void GameManager::ClickMakingMenuExit() {}
void GameManager::SetWorkshopPieces() {}
