// The two sides of a question before something replaces the running game (a
// cloud restore, a backup set, an import): what the player reads of each.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "persistence/Backups.h"
#include "persistence/TotalData.h"

class GameManager;

struct StateSide {
    int userLevel = 0;  // as stored (the top bar shows one more)
    int64_t fame = 0, coin = 0, gold = 0, ice = 0;
    float playSeconds = 0;  // today's play time
    int64_t time = -1;      // when it was saved; -1: the store does not say
};

StateSide SideOf(const GameManager& gm, int64_t now);
StateSide SideOf(const TotalData& d, int64_t savedAt);
// The values a snapshot's records hold (decoded as a start would load them).
StateSide SideOf(const backups::Snapshot& s);

// How the incoming side stands against the present one.
enum class SideDifference {
    LowerLevel,  // a lower level or less fame: progress would go back
    Fewer,       // the same level and fame, but fewer coins, gold or ice
    Same,        // the same level, fame and currencies
    Ahead,       // nothing lower
};
SideDifference Compare(const StateSide& now, const StateSide& incoming);

// The question: its text for the difference, and both sides.
struct ReplaceQuestion {
    std::string question;
    StateSide now, incoming;
};
// The question's text (data/cloud.json texts ask*) for the two sides.
ReplaceQuestion MakeQuestion(const StateSide& now, const StateSide& incoming);
