// Cloud backup and restore (not built yet: these do nothing).
#include "core/GameManager.h"

void GameManager::InsertData() { NotReadyYet(); }
void GameManager::SaveCloudData() {}
void GameManager::SearchData() { NotReadyYet(); }
