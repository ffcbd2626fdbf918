/*
 * Reads the quest data once into a shared table and answers, from that table and the manager's
 * counters and flags, what is earned and claimable now. The tests change nothing; raising flags
 * and marking a quest paid is left to the callers. A claim runs the matching test, calls Pay for a
 * coin, gold or ice reward, records the claim in the manager and ends with Commit, which saves
 * that record.
 */
#include "rewards/quests/QuestBook.h"

#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Prefs.h"

namespace quests {

namespace {

Reward ReadReward(const nlohmann::json& j) { return {j["coin"].get<int>(), j["gold"].get<int>(), j["ice"].get<int>()}; }

Ladder ReadLadder(const nlohmann::json& j) {
    Ladder l;
    l.label = j["label"].get<std::string>();
    l.barUnit = j["barUnit"].get<int64_t>();
    for (const auto& r : j["rungs"]) l.rungs.push_back({r["goal"].get<int64_t>(), r["rewardText"].get<std::string>(), ReadReward(r)});
    return l;
}

// The threshold sits under a different key in each table, "units" for orders and "items" for
// making, so the caller names it.
std::vector<Milestone> ReadMilestones(const nlohmann::json& j, const char* countKey) {
    std::vector<Milestone> out;
    for (const auto& m : j) out.push_back({m["quest"].get<int>(), m[countKey].get<int64_t>()});
    return out;
}

QuestBook Read() {
    QuestBook b;
    for (const auto& g : FeatureNode("quests.guide")) b.guide.push_back({g["text"].get<std::string>(), ReadReward(g)});
    for (const auto& [step, rows] : FeatureNode("quests.guideBySteps").items())
        for (const auto& r : rows) b.bySteps[step].push_back({r["index"].get<int>(), r["quest"].get<int>()});
    b.byOrders = ReadMilestones(FeatureNode("quests.guideByOrders"), "units");
    b.byMaking = ReadMilestones(FeatureNode("quests.guideByMaking"), "items");
    b.sales = ReadLadder(FeatureNode("quests.sales"));
    b.coins = ReadLadder(FeatureNode("quests.coins"));
    for (const auto& d : FeatureNode("quests.daily"))
        b.daily.push_back({d["label"].get<std::string>(), d["goal"].get<int64_t>(), d["barUnit"].get<int64_t>(),
                           d["countsToday"].get<bool>(), d["rewardText"].get<std::string>(), ReadReward(d)});
    const auto& a = FeatureNode("quests.advert");
    b.advert = {a["label"].get<std::string>(), a["adverts"].get<int64_t>(), a["passes"].get<int>(),
                a["rewardText"].get<std::string>()};
    return b;
}

// An index outside the array reads as a flag not raised, so -1 and saves with shorter arrays need
// no check by the caller.
bool Flag(const std::vector<bool>& v, int i) { return i >= 0 && i < static_cast<int>(v.size()) && v[static_cast<size_t>(i)]; }

// A rung is claimable when it is the next one to claim, its flag was raised and
// the counter still shows it (the top rung's claim sets the counter back).
bool RungClaimable(const Ladder& l, const std::vector<bool>& reached, int next, int64_t counter) {
    if (next < 0 || next >= static_cast<int>(l.rungs.size())) return false;
    return Flag(reached, next) && counter >= l.rungs[static_cast<size_t>(next)].goal;
}

}  // namespace

// The table is built on the first call and kept for the rest of the run, so references into it
// stay valid.
const QuestBook& Book() {
    static const QuestBook book = Read();
    return book;
}

int CurrentGuide(const GameManager& gm) {
    const int n = static_cast<int>(Book().guide.size());
    for (int q = 0; q < n; ++q)
        if (!Flag(gm.defQuestReward, q)) return q;
    return -1;
}

double DayCounter(const GameManager& gm, int d) {
    switch (d) {
        case kDayBuy: return gm.todayBuy;
        case kDaySell: return gm.todaySell;
        case kDayAds: return gm.todayAds;
        case kDayGuestS: return gm.todayGuestS;
        case kDayPlayTime: return gm.todayPlayTime;
        case kDayQuests: return gm.todayQuest;
        default: return 0;
    }
}

// A later quest may already be earned, but it waits until the ones before it are paid; the -1 of
// CurrentGuide is refused here.
bool GuideClaimable(const GameManager& gm, int q) {
    return q >= 0 && q == CurrentGuide(gm) && Flag(gm.defQuest, q);
}

bool SalesClaimable(const GameManager& gm) {
    return RungClaimable(Book().sales, gm.sellQuest, gm.sellQuestReward, gm.acmSell);
}

bool CoinsClaimable(const GameManager& gm) {
    return RungClaimable(Book().coins, gm.coinQuest, gm.coinQuestReward, gm.acmCoin);
}

bool DayClaimable(const GameManager& gm, int d) {
    if (d < 0 || d >= static_cast<int>(Book().daily.size())) return false;
    // The counter is tested again besides the raised flag, so a flag left standing beside a
    // counter below the goal pays nothing.
    return Flag(gm.dayQuestDay, d) && !Flag(gm.dayQuestReward, d) &&
           DayCounter(gm, d) >= static_cast<double>(Book().daily[static_cast<size_t>(d)].goal);
}

// A claim subtracts one goal instead of clearing the counter: with a goal of 10, 23 adverts allow
// two claims and leave 3.
bool AdvertClaimable(const GameManager& gm) { return gm.acmAds >= Book().advert.adverts; }

bool AnyClaimable(const GameManager& gm) {
    if (GuideClaimable(gm, CurrentGuide(gm)) || SalesClaimable(gm) || CoinsClaimable(gm) || AdvertClaimable(gm)) return true;
    for (int d = 0; d < static_cast<int>(Book().daily.size()); ++d)
        if (DayClaimable(gm, d)) return true;
    return false;
}

// Only coins take the caller's spawner; gold and ice have fixed ones. An amount of 0 or less
// spawns nothing and counts nothing.
void Pay(GameManager& gm, eng::Vec3 from, const Reward& r, void (GameManager::*coinSpawner)(eng::Vec3, int)) {
    if (r.coin > 0) {
        (gm.*coinSpawner)(from, r.coin);
        gm.statQuestCoin += r.coin;
    }
    if (r.gold > 0) {
        gm.SpawnEventGoldCoin3(from, r.gold);
        gm.statQuestGold += r.gold;
    }
    if (r.ice > 0) {
        gm.SpawnEventIceCoin(from, r.ice);
        gm.statQuestIce += r.ice;
    }
}

// Record the claim in the manager before calling this, or the saved state would still show it as
// unpaid.
void Commit(GameManager& gm) {
    gm.SaveQuestDataToJson();
    gm.SavePlayerDataToJson();
    eng::E().prefs().Flush();
}

}  // namespace quests
