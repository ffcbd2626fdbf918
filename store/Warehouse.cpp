// Warehouse boxes (being built).
#include "core/GameManager.h"

void GameManager::ClickStockBoxPopupOpen(int) {}
void GameManager::getBoxText() {}
void GameManager::setStockCanvas(int) {}
