// The rewarded-advert controller (not built yet).
#pragma once
#include "platform/Engine.h"

class ADSManager : public eng::Behaviour {};
