// The quests' goals and rewards as read from data/quests.json, and the rules
// that say whether a quest is earned, claimable and claimed. The claim handlers,
// the bars, the guided-quest line and the quest dot all ask these same rules, so
// a button can never offer what a claim would refuse, nor the reverse.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Math.h"

class GameManager;

namespace quests {

struct Reward {
    int coin = 0, gold = 0, ice = 0;
};

struct GuideQuest {
    std::string text;
    Reward reward;
};

struct Milestone {
    int quest = 0;
    int64_t count = 0;
};

// A step of the player (stand `index` opened, ...) that completes guided quest `quest`; index -1 is any.
struct StepQuest {
    int index = -1;
    int quest = 0;
};

struct Rung {
    int64_t goal = 0;
    std::string rewardText;
    Reward reward;
};

struct Ladder {
    std::string label;
    int64_t barUnit = 1;
    std::vector<Rung> rungs;
};

struct DailyQuest {
    std::string label;
    int64_t goal = 0;
    int64_t barUnit = 1;
    bool countsToday = false;
    std::string rewardText;
    Reward reward;
};

struct AdvertQuest {
    std::string label;
    int64_t adverts = 10;
    int passes = 1;
    std::string rewardText;
};

struct QuestBook {
    std::vector<GuideQuest> guide;
    std::vector<Milestone> byOrders, byMaking;
    std::map<std::string, std::vector<StepQuest>> bySteps;
    Ladder sales, coins;
    std::vector<DailyQuest> daily;
    AdvertQuest advert;
};

// The daily quests by index, in the order of data/quests.json "daily".
enum Daily { kDayBuy = 0, kDaySell, kDayAds, kDayGuestS, kDayPlayTime, kDayQuests, kDailyCount };

const QuestBook& Book();

// The first guided quest not yet rewarded, or -1 when all are.
int CurrentGuide(const GameManager& gm);
// Today's value of daily quest `d`'s counter (seconds for play time).
double DayCounter(const GameManager& gm, int d);

// Claimable: earned and not yet paid. These are the claims' own tests.
bool GuideClaimable(const GameManager& gm, int q);
bool SalesClaimable(const GameManager& gm);
bool CoinsClaimable(const GameManager& gm);
bool DayClaimable(const GameManager& gm, int d);
bool AdvertClaimable(const GameManager& gm);
// Whether anything in the quest popup can be claimed now (the quest button's dot).
bool AnyClaimable(const GameManager& gm);

// Pays a reward as pickups flying from `from` (coins with `coinSpawner`), and counts it as quest income.
void Pay(GameManager& gm, eng::Vec3 from, const Reward& r, void (GameManager::*coinSpawner)(eng::Vec3, int));
// A claim is written at once: the quest file before the in-flight pickups, so a
// crash in between can lose a reward's flight but never pays a claim twice.
void Commit(GameManager& gm);

}  // namespace quests
