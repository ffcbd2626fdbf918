// The mini-game (not built yet).
// Owns: `miniGameOn`, `miniGameOnTime`, `miniGuest`, MiniGameManager and its panel.
#include "coins/minigame/MiniGameManager.h"
#include "coins/minigame/MiniGameModule.h"
#include "core/GameManager.h"

void GameManager::StartMiniGame() {}

namespace minigame {

void BuildWorld(eng::Scene&, GameManager&) {}
void BuildUI(eng::Scene&, GameManager&) {}

// The mini-game is offered at every start.
void StartOffer(GameManager& gm) {
    gm.miniGameOn = true;
    gm.miniGameOnTime = 50;
}

// Mini-game customers ignore the capacity.
void FrameCustomers(GameManager& gm) {
    if (gm.miniGuest >= 1) {
        for (int i = 0; i < gm.miniGuest; ++i) gm.SpawnGuest();
        gm.miniGuest = 0;
    }
}

void FrameCoolDown(GameManager& gm) {
    if (!gm.miniGameOn) gm.miniGameOnTime -= eng::E().deltaTime;
    if (gm.miniGameOnTime <= 0) {
        gm.miniGameOn = true;
        gm.miniGameOnTime = 50;
    }
}

}  // namespace minigame
