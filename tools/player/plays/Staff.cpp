// The scripted player's use of staff: it hires the cheapest member it can afford
// with the next stand step kept in the purse, and upgrades the lowest unlocked
// skill when it is the cheaper use of gold than the next warehouse upgrade.
#include <climits>

#include "core/Tables.h"
#include "store/staff/Employee.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/plays/Plan.h"

namespace plays {

namespace {

Plan plan;

bool Hire(const ScriptedPlayer& player, GameManager& gm) {
    const int64_t stand = NextStandStep(gm);
    int best = -1;
    int64_t bestPrice = INT64_MAX;
    // A newcomer hires the member the guided quest names, when it names one.
    const int guided = player.style() == PlayerStyle::Newcomer ? GuidedIndex(gm, "staffHired") : -1;
    for (int j = 0; j < staff::MemberCount() && j < static_cast<int>(gm.emplOn.size()); ++j) {
        if (gm.emplOn[static_cast<size_t>(j)] || (guided >= 0 && j != guided)) continue;
        const int64_t p = staff::Members()[static_cast<size_t>(j)].price;
        if (p < bestPrice) {
            bestPrice = p;
            best = j;
        }
    }
    if (best < 0 || gm.coin < bestPrice + player.CoinReserve(gm, bestPrice + stand)) return false;
    plan.steps = {"EmplsMenuButton", "EmplsTab0", "EmplOffer" + std::to_string(best), "MiniPopupBuy", "PopupEmplsClose"};
    return true;
}

// Gold goes to a skill first while the skill is the cheaper step (the warehouse
// upgrade comes later in the player's turn); a dearer skill waits until the purse
// covers both.
bool Upgrade(GameManager& gm) {
    const int s = LowestSkill(gm);
    if (s < 0) return false;
    const int64_t price = NextSkillPrice(gm), box = GoldKept(gm);
    if (gm.gold < (price <= box ? price : price + box)) return false;
    plan.steps = {"EmplsMenuButton", "EmplsTab1", "EmplsSkillBtn" + std::to_string(s), "PopupEmplsClose"};
    return true;
}

}  // namespace

FeaturePlay Staff() {
    FeaturePlay p;
    p.name = "staff";
    p.popups = [](ScriptedPlayer& pl, GameManager& gm) { return plan.Run(pl, gm); };
    p.play = [](ScriptedPlayer& pl, GameManager& gm) {
        if (plan.Busy(gm) || !Idle(gm)) return false;
        if (!Upgrade(gm) && !Hire(pl, gm)) return false;
        return plan.Run(pl, gm);
    };
    p.columns = {
        {"staff_hired", [](const GameManager& gm) -> int64_t { return staff::HiredCount(gm); },
         [](const GameManager&) -> int64_t { return staff::MemberCount(); }},
        {"skills_unlocked", [](const GameManager& gm) -> int64_t {
             int64_t n = 0;
             for (int l : gm.emplsSkillLevel) n += l > 0 ? 1 : 0;
             return n;
         },
         [](const GameManager& gm) -> int64_t { return static_cast<int64_t>(gm.emplsSkillLevel.size()); }},
        // Upgrades bought: every level above the first of an unlocked skill.
        {"skill_upgrades", [](const GameManager& gm) -> int64_t {
             int64_t n = 0;
             for (int l : gm.emplsSkillLevel) n += l > 1 ? l - 1 : 0;
             return n;
         },
         [](const GameManager& gm) -> int64_t {
             return static_cast<int64_t>(gm.emplsSkillLevel.size()) * (FeatureNode("staff.skillMaxLevel").get<int>() - 1);
         }},
    };
    return p;
}

}  // namespace plays
