// The level-up popup.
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

// The last shop level: one past the last fame threshold (data/tables.json scene.fameUnit).
int LastLevel(const GameManager& gm);
// The rank badge and title index of a level (scene.levelsPerRank levels per rank).
int RankOf(const GameManager& gm, int level);

// Coins a second that a furniture piece pays at a level.
int IncomeFor(int piece, int level);
