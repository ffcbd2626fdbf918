// Cloud backup and restore (not built yet: the two buttons say so).
// Owns: the backup record, sign-in, the "SaveTime"/"SearchTime" cool-downs,
// `cldClick1`, `cldClick2`, `reroad`; buttons CloudSaveButton, CloudLoadButton.
#include "core/GameManager.h"
#include "persistence/cloud/CloudModule.h"
#include "platform/Log.h"

void GameManager::InsertData() { NotReadyYet(); }
void GameManager::SaveCloudData() {}
void GameManager::SearchData() { NotReadyYet(); }

namespace cloud {

void BuildUI(eng::Scene&, GameManager&) {}

// The backup client takes its address.
void StartClient(GameManager& gm) { eng::LogInfo("cloud database: " + gm.uri); }

void StartClearReload(GameManager& gm) { gm.reroad = false; }

// A restore arrived: save again and reload when the frame ends.
void FrameReload(GameManager& gm) {
    if (gm.reroad) {
        gm.SaveNow();
        gm.Reroad();
    }
}

}  // namespace cloud
