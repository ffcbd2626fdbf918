// The controller's save and load calls of the eight records: each marks its record for the
// save writer's next commit or reads it back (the records: persistence/SaveRecords.h; the
// writer: persistence/SaveWriter.h).
#include "core/GameManager.h"
#include "persistence/PersistenceModule.h"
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

// The fourteen boost and advert timer keys of the preference store.
void GameManager::WriteTimerKeys() {
    auto& p = eng::E().prefs();
    auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
    p.SetString("event1On", b(event1On));
    p.SetString("eventGuestOn", b(eventGuestOn));
    p.SetFloat("event1Time", event1Time);
    p.SetString("event2On", b(event2On));
    p.SetFloat("event2Time", event2Time);
    p.SetInt("event2", event2);
    for (int a = 0; a < 4; ++a) p.SetString("AdsCoolTimeOn" + std::to_string(a), b(AdsCoolTimeOn[a]));
    for (int a = 0; a < 4; ++a) p.SetFloat("AdsCoolTime" + std::to_string(a), AdsCoolTime[a]);
}

// A restore, an import or a cloud load starts the game again on the files.
void GameManager::Reroad() {
    SaveNow();  // everything changed is on disk before the scene goes
    eng::E().LoadScene("Intro");
}

namespace persistence {

// The eight save files, in their order.
void StartLoad(GameManager& gm) {
    gm.LoadPlayerDataToJson();
    gm.LoadMarketDataToJson();
    gm.LoadFurnitureDataToJson();
    gm.LoadCoinDataToJson();
    gm.LoadEmplsDataToJson();
    gm.LoadMakingDataToJson();
    gm.LoadQuestDataToJson();
    gm.LoadColorDataToJson();
}

// First in the frame: changed records are committed together, at most once a game
// second (the files hold the state of the previous frame).
void FrameSave(GameManager& gm) { gm.saveWriter.Tick(gm, eng::E().deltaTime); }

}  // namespace persistence
