// Offline earnings and the day change. Entry points registered in app/Features.cpp.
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
// The earliest server time believed (seconds since 1970); below 0, the build's own date.
void SetEarliestTime(int64_t unixSeconds);
// The latest time whose stored text keeps a four-digit year in every zone.
constexpr int64_t kLatestTime = 253402300799 - 14 * 3600;

void BuildUI(eng::Scene& sc, GameManager& gm);
void StartTimeRequest(GameManager& gm);

// Sets a producing piece's gold timer (the offline catch-up).
void SetFurnitureGoldTimer(GameManager& gm, int f, float seconds);

}  // namespace offline
