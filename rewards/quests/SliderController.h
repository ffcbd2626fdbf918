// One progress bar of the quest popup: a ladder, a daily quest or the advert
// quest, with its progress text, reward and claim button.
#pragma once
#include "platform/Engine.h"

class SliderController : public eng::Behaviour {
public:
    enum Type { kSales = 0, kCoins = 1, kDay = 2, kAdvert = 3 };

    int type = kSales;
    int level = 0;  // the rung shown (ladders, set every frame) or the daily quest (configured)
    eng::Object* btn = nullptr;     // the claim button
    eng::Object* btnObj = nullptr;  // shown only while claimable
    eng::Object* checkImg = nullptr;
    eng::Object* countText = nullptr;
    eng::Object* rewardText = nullptr;
    eng::Object* bar = nullptr;
    eng::Object* titleText = nullptr;  // the quest's name (with the rung for ladders)
    eng::Object* rewardIcon = nullptr;

    void Update() override;
    // Claim buttons of the ladders (0 sales, 1 coins) and the advert quest (3).
    void getRewardSell(int input);
    // Claim button of daily quest `input`.
    void getRewardDay(int input);
};
