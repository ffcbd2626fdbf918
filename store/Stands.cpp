// Display stands (being built).
#include "core/GameManager.h"
#include "store/Table.h"

void GameManager::ClickGetMainPop2T(int) {}
void GameManager::ClickTableButton() {}
void GameManager::SpawnTable(int) {}
void GameManager::DataSpawnTable(int) {}
void GameManager::setPopupTables(int) {}
void GameManager::TableCheckPopupOpen() {}
void GameManager::TableCheckPopupExit() {}
void Table::setLevel(int lv) { level = lv; }
void Table::Update() {}
