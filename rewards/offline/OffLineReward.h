// Offline earnings' controller (not built yet).
#pragma once
#include "platform/Engine.h"

class OffLineReward : public eng::Behaviour {
public:
    // Pays the offer; `AdsSts` applies the advert multiplier (the advert reward calls it).
    void Reward(bool AdsSts);
};
