// Goods orders (being built).
#include "core/GameManager.h"

void GameManager::ClickGetMainPop1A(int) {}
void GameManager::ClickGetGoodsButtonA(int) {}
void GameManager::ClickGetGoodsButtonB(int) {}
void GameManager::ClickGetGoodsButtonC(int) {}
void GameManager::ClickGetGoodsButtonD(int) {}
void GameManager::ClickGetGoodsButtonE(int) {}
void GameManager::ClickGetGoodsButtonF(int) {}
void GameManager::ClickGetGoodsButtonG(int) {}
void GameManager::ClickGetGoodsButtonH(int) {}
void GameManager::ClickGetGoodsButtonI(int) {}
void GameManager::getStockText() {}
void GameManager::CloseMiniPopup1() {}
