// Offline earnings' controller (not built yet).
#pragma once
#include "platform/Engine.h"

class OffLineReward : public eng::Behaviour {};
