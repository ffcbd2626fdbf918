// Staff and skills (not built yet).
#include "core/GameManager.h"

void GameManager::ClickGetMainPop2EP(int) {}
void GameManager::ClickGetEmplsButton() {}
void GameManager::EmplsSkillUpgrade(int) {}
void GameManager::EmplAction() {}
void GameManager::setPopupEmpl(int) {}
void GameManager::SpawnStaff() {}
