// The eight save files: one line of Base64 of indented UTF-8 JSON each, written
// by the save writer (persistence/SaveWriter.h) in one commit when changed, and
// read back member by member so a damaged file costs only what is damaged.
#include "core/GameManager.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace {

void Save(GameManager& gm, int i) { gm.saveWriter.MarkDirty(i); }

void Load(GameManager& gm, int i) { gm.saveWriter.LoadRecord(gm, i); }

}  // namespace

void GameManager::SavePlayerDataToJson() { Save(*this, 0); }
void GameManager::LoadPlayerDataToJson() { Load(*this, 0); }
void GameManager::SaveMarketDataToJson() { Save(*this, 1); }
void GameManager::LoadMarketDataToJson() { Load(*this, 1); }
void GameManager::SaveFurnitureDataToJson() { Save(*this, 2); }
void GameManager::LoadFurnitureDataToJson() { Load(*this, 2); }
void GameManager::SaveCoinDataToJson() { Save(*this, 3); }
void GameManager::LoadCoinDataToJson() { Load(*this, 3); }
void GameManager::SaveEmplsDataToJson() { Save(*this, 4); }
void GameManager::LoadEmplsDataToJson() { Load(*this, 4); }
void GameManager::SaveMakingDataToJson() { Save(*this, 5); }
void GameManager::LoadMakingDataToJson() { Load(*this, 5); }
void GameManager::SaveQuestDataToJson() { Save(*this, 6); }
void GameManager::LoadQuestDataToJson() { Load(*this, 6); }
void GameManager::SaveColorDataToJson() { Save(*this, 7); }
void GameManager::LoadColorDataToJson() { Load(*this, 7); }

void GameManager::SaveNow() { saveWriter.SaveNow(*this); }
void GameManager::MarkDirty(int record) { saveWriter.MarkDirty(record); }
