// Quests and notification dots (not built yet).
#include "core/GameManager.h"

// Gives the quest and notification-dot methods empty bodies, so callers can run them freely;
// QuestPopOpen alone acts, calling NotReadyYet().
void GameManager::QuestCheck() {}
void GameManager::QuestDayCheck() {}
void GameManager::DotCheck() {}
void GameManager::DefQuestCheck() {}
void GameManager::ClickDefQuest(int) {}
void GameManager::resetQuestDay() {}
void GameManager::setPopupQuest(int) {}
void GameManager::QuestPopOpen() { NotReadyYet(); }
void GameManager::QuestPopExit() {}
