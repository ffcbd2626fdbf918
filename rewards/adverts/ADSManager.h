// The rewarded-advert controller.
#pragma once
#include "platform/Engine.h"

class ADSManager : public eng::Behaviour {
public:
    // Shows a rewarded advert for reward `kind` (1-7). When the player watches it to
    // the end, the frame loop calls GameManager::AdsReward(kind) once. False, with a
    // notice to the player, when no advert can be shown now.
    bool ShowRewarded(int kind);
};
