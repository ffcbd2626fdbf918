// The scripted player and the mini-game: starts it whenever it is ready, taps
// the good figures one a thought and collects the customers.
#include "coins/minigame/MiniGameManager.h"
#include "core/GameManager.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"

namespace plays {

namespace {

bool Popups(ScriptedPlayer& p, GameManager& gm) {
    MiniGameManager* m = gm.MiniGameManager;
    if (!m || !IsActive(m->MiniGamePop)) return false;
    if (IsActive(m->EndButton)) return p.Press("MiniGameEndButton");
    if (m->gameSts == 1)
        for (MiniGuest* g : m->guestS)
            if (!m->IsBad(g->type) && g->gameObject->activeSelf()) return p.Press(g->gameObject->name);
    return true;  // the countdown: wait
}

bool Play(ScriptedPlayer& p, GameManager& gm) {
    if (!gm.miniGameOn || gm.PopUpSts() || gm.cameraPos != 0) return false;
    return p.Press("MiniGameButton");
}

}  // namespace

FeaturePlay MiniGame() {
    FeaturePlay p;
    p.name = "minigame";
    p.popups = Popups;
    p.play = Play;
    p.columns = {
        {"miniGames", [](const GameManager& gm) { return gm.MiniGameManager ? gm.MiniGameManager->gamesPlayed : 0; }},
        {"miniGuests", [](const GameManager& gm) { return gm.MiniGameManager ? gm.MiniGameManager->guestsWon : 0; }},
    };
    return p;
}

}  // namespace plays
