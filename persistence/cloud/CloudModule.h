// Cloud backup and restore. Entry points registered in app/Features.cpp; the
// popups and buttons are the UI side's (ui/CloudUi.cpp), which hands this
// feature its view.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "persistence/Sides.h"
#include "platform/Engine.h"

namespace eng {
class CloudClient;
}

class GameManager;

namespace cloud {

// Where the backups go: a backup server (`cloud.uri` in data/settings.json), or,
// with no server set, a store folder on this computer.
struct Store {
    std::string uri;  // empty: the folder store
    std::string dir;  // the store folder (folder store only)
    std::string key;  // the account's key in cloudAccount.json
    bool folder() const { return uri.empty(); }
};
Store CurrentStore(const GameManager& gm);
// The store folder: SHOP_CLOUD_DIR, else `cloud.storeDir` (a leading ~/ is the
// home), else $XDG_DATA_HOME/clothes-shop-cloud (~/.local/share/clothes-shop-cloud):
// beside the data folder, never inside it.
std::string StoreFolder();
// What the settings say of the store: "이 컴퓨터" or the server's host.
std::string StoreLabel(const GameManager& gm);

// What the feature shows; filled by the UI side.
struct View {
    // Shows the question; `answer` is called once (false also when it is closed another way).
    std::function<void(const ReplaceQuestion&, std::function<void(bool yes)> answer)> ask;
    std::function<void(const std::string& code)> showCode;
};
void SetView(View view);

// The clock of the backup and restore buttons' cool-downs: the offline feature's (its time
// source and its wait, rewards/offline/), which sets it when it is built. Unset, or with no
// offline feature in the scene, a cool-down is over and a stamp is the device's time.
struct CoolDownClock {
    bool (*over)(GameManager& gm, const std::string& stored) = nullptr;
    void (*store)(GameManager& gm, const std::string& key) = nullptr;  // "SaveTime" or "SearchTime"
};
void SetCoolDownClock(CoolDownClock clock);

// The feature's state object (no widgets).
void BuildManager(eng::Scene& sc, GameManager& gm);

// Player actions of the account popup.
void ShowCode();
void CopyCode();
// A code from another computer: true when taken (the notice says which).
bool UseCode(const std::string& code);
// Forgets the account on this computer.
void LogOut();
bool HasAccount();

// Creation steps.
void StartClient(GameManager& gm);
void StartClearReload(GameManager& gm);

// Frame actions.
void FrameReload(GameManager& gm);

// At quit: a request under way is finished (its account written down), the rest dropped.
void Finish();

// Tests: the store to use instead of the configured `uri` (nothing: the setting
// again; "": the folder store) and a request timeout; the store folder instead of
// StoreFolder()'s; a restore that stops, as a crash would, once the game holds the
// record and before its files are written (any value >= 0; -1: never); the client.
void SetServerForTests(std::optional<std::string> uri, long timeoutMs = 0);
void SetStoreFolderForTests(std::optional<std::string> dir);
void StopRestoreAfterFilesForTests(int files);
eng::CloudClient* ClientForTests();
// A sign-in, write or read is waiting for its answer.
bool Busy();

// Outcomes since the program started, for the simulator's report.
struct CloudCounts {
    int64_t backupsStored = 0, backupFailures = 0, restores = 0, restoreFailures = 0;
};
const CloudCounts& Counts();

}  // namespace cloud
