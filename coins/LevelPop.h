// The level-up popup: opened when fame reaches the next level, it pays the level's reward as
// pickups. Its frame step is the controller's level check (registered as "core.level").
#pragma once
#include "platform/Engine.h"

class GameManager;

class LevelPop : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    eng::Object *FameImage = nullptr, *FameText = nullptr, *CoinText = nullptr, *GoldText = nullptr,
                *IceText = nullptr, *Ice = nullptr;
    void Update() override;
    void GetReward();  // bound to the popup's button
    static void RememberPending(GameManager& gm);
    static void ClearPending();
    // Opens the popup again for a level reached in an earlier run and not yet rewarded.
    static bool ReopenPending(GameManager& gm);
};

namespace coins {

void FrameLevel(GameManager& gm);

}  // namespace coins
