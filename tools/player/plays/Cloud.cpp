// The scripted player's use of the cloud backup: every quarter hour of play it
// opens the settings and presses "클라우드 저장", then closes them; it never
// restores (that would undo its own play), and says no if a question is asked.
#include <algorithm>

#include "core/GameManager.h"
#include "persistence/cloud/CloudModule.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"

namespace plays {

namespace {

constexpr double kEvery = 900;  // game seconds between backups
double gNext = kEvery;
int gStep = 0;
double gLast = 0;

bool Popups(ScriptedPlayer& p, GameManager& gm) {
    // Both buttons sit in holding popups: while none is open, no search by name every frame.
    if (std::none_of(gm.otherHoldingPopups.begin(), gm.otherHoldingPopups.end(), [](const Object* h) { return IsActive(h); }))
        return false;
    if (p.Press("CloudConfirmNo")) return true;
    return p.Press("CloudCodePopupClose");
}

bool Play(ScriptedPlayer& p, GameManager& gm) {
    double now = p.engine().time;
    if (now < gLast) gNext = kEvery, gStep = 0;  // a new game
    gLast = now;
    switch (gStep) {
        case 0:
            if (now < gNext || gm.PopupOn || gm.cldClick1) return false;
            if (!p.Press("SettingButton")) return false;
            gStep = 1;
            return true;
        case 1:
            gStep = 2;
            if (p.Press("CloudSaveButton")) return true;
            [[fallthrough]];
        default:
            gStep = 0;
            gNext = now + kEvery;
            return p.Press("SettingPopupClose");
    }
}

}  // namespace

FeaturePlay Cloud() {
    FeaturePlay p;
    p.name = "cloud";
    p.popups = Popups;
    p.play = Play;
    p.columns = {
        {"cloudBackups", [](const GameManager&) -> int64_t { return cloud::Counts().backupsStored; }},
        {"cloudBackupFailures", [](const GameManager&) -> int64_t { return cloud::Counts().backupFailures; }},
    };
    return p;
}

}  // namespace plays
