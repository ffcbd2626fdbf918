// Interior furniture (not built yet).
#include "core/GameManager.h"
#include "store/Furniture.h"

void GameManager::ClickGetMainPop2FR(int) {}
void GameManager::ClickFurnitureButton() {}
void GameManager::SpawnFurniture(int) {}
void Furniture::setPosition() {}
// Stores lv as given, without a range check or a change of picture.
void Furniture::setLevel(int lv) { level = lv; }
void Furniture::Update() {}
