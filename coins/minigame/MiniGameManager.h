// The mini-game's controller (not built yet).
#pragma once
#include "platform/Engine.h"

class MiniGameManager : public eng::Behaviour {};
