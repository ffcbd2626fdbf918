// Offline earnings and the day change. Entry points registered in core/Features.cpp.
#pragma once
#include <string>

#include "platform/Engine.h"

class GameManager;

namespace offline {

// Where this process asks for the time. The window game asks the server named in
// settings.json (`configured`); headless runs and tests use the device clock alone
// (an empty `url`) unless they name a server.
struct TimeServer {
    bool configured = false;
    std::string url;
    long timeoutMs = 0;
};
void SetTimeServer(const TimeServer& server);

void BuildUI(eng::Scene& sc, GameManager& gm);
void StartTimeRequest(GameManager& gm);

// Sets a producing piece's gold timer (the offline catch-up).
void SetFurnitureGoldTimer(GameManager& gm, int f, float seconds);

}  // namespace offline
