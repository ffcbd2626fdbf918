/*
 * Drives one progress bar of the quest popup and pays its claim. Each frame Update reads the
 * manager's counters, builds a View by bar type and copies it to the widgets, so the bar keeps no
 * quest progress of its own. A tap goes to getRewardSell for the ladders and the adverts, or to
 * getRewardDay for a daily quest. Both repeat the claimable test before paying, then mark the
 * claim and end with Commit.
 */
#include "rewards/quests/SliderController.h"

#include <algorithm>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "rewards/quests/QuestBook.h"

using namespace quests;

namespace {

std::string Digits(int64_t v, bool separators) { return separators ? FormatN0(v) : std::to_string(v); }


// A reward with several parts shows one icon, the first of coin, gold and ice that it pays; ice is
// also the fallback.
const char* IconOf(const Reward& r) { return r.coin > 0 ? "icon_coin" : r.gold > 0 ? "icon_gold" : "icon_ice"; }

// What a bar shows this frame.
struct View {
    std::string title, count, reward;
    const char* icon = "icon_coin";
    double value = 0, max = 1;
    bool claimable = false, claimed = false;
};

// Text and bar move in whole bar units, rounded down: with a unit of 1000, a goal of 5000 and a
// counter of 2999, the bar stands at 2 of 5 and the text counts 2000. The claimable answer comes
// from the caller, which tests the exact counter. The ladder needs at least one rung and a unit
// above 0.
View LadderView(const Ladder& l, int next, int64_t counter, bool claimable, bool separators) {
    View v;
    const int r = std::clamp(next, 0, static_cast<int>(l.rungs.size()) - 1);
    const Rung& rung = l.rungs[static_cast<size_t>(r)];
    const int64_t value = counter / l.barUnit, max = rung.goal / l.barUnit;
    v.title = l.label + Fill(Txt("quests.rungSuffix"), std::to_string(r + 1));
    v.count = "[" + Digits(value * l.barUnit, separators) + " / " + Digits(max * l.barUnit, separators) + "]";
    v.reward = rung.rewardText;
    v.icon = IconOf(rung.reward);
    v.value = static_cast<double>(value);
    v.max = static_cast<double>(max);
    v.claimable = claimable;
    return v;
}

}  // namespace

void SliderController::Update() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    const QuestBook& b = Book();
    View v;
    switch (type) {
        case kSales:
            level = gm->sellQuestReward;
            v = LadderView(b.sales, level, gm->acmSell, SalesClaimable(*gm), false);
            break;
        case kCoins:
            level = gm->coinQuestReward;
            v = LadderView(b.coins, level, gm->acmCoin, CoinsClaimable(*gm), true);
            break;
        case kDay: {
            // A bar without a row in the data leaves its widgets untouched.
            if (level < 0 || level >= static_cast<int>(b.daily.size())) return;
            const DailyQuest& q = b.daily[static_cast<size_t>(level)];
            const int64_t max = q.goal / q.barUnit;
            const bool done = !gm->dayQuestDay.empty() && level < static_cast<int>(gm->dayQuestDay.size()) &&
                              gm->dayQuestDay[static_cast<size_t>(level)];
            v.claimed = done && level < static_cast<int>(gm->dayQuestReward.size()) &&
                        gm->dayQuestReward[static_cast<size_t>(level)];
            v.claimable = DayClaimable(*gm, level);
            // A claimed quest shows full whatever its counter says. Otherwise fractions drop out:
            // 754.8 seconds with a unit of 60 give 12.
            const int64_t value =
                v.claimed ? max : static_cast<int64_t>(std::max(0.0, DayCounter(*gm, level))) / q.barUnit;
            v.title = q.label;
            v.count = "[" + FormatN0(value) + " / " + FormatN0(max) + "]";
            v.reward = q.rewardText;
            v.icon = IconOf(q.reward);
            v.value = static_cast<double>(value);
            v.max = static_cast<double>(max);
            break;
        }
        case kAdvert:
            v.title = b.advert.label;
            v.claimable = AdvertClaimable(*gm);
            v.count = "[" + FormatN0(gm->acmAds) + " / " + FormatN0(b.advert.adverts) + "]";
            v.reward = b.advert.rewardText;
            v.icon = "icon_adpass";
            v.value = static_cast<double>(gm->acmAds);
            v.max = static_cast<double>(b.advert.adverts);
            break;
        default:
            return;
    }
    SetText(titleText, v.title);
    SetText(countText, v.count);
    SetText(rewardText, v.reward);
    SetPicture(rewardIcon, v.icon);
    if (bar && bar->slider) {
        bar->slider->maxValue = static_cast<float>(std::max(1.0, v.max));
        bar->slider->value = static_cast<float>(std::min(v.value, v.max));  // above the maximum shows full
    }
    SetActive(btnObj, v.claimable);
    SetInteractable(btn, v.claimable);
    SetActive(checkImg, v.claimed);
}

namespace {

// The bar lies on the canvas while the pickups start in the world, so its position is converted
// through the camera.
eng::Vec3 WorldOf(const eng::Object* o) {
    if (!o) return {};
    eng::Vec3 p = o->position();
    return eng::E().camera.CanvasToWorld({p.x, p.y});
}

}  // namespace

void SliderController::getRewardSell(int input) {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    const QuestBook& b = Book();
    const eng::Vec3 from = WorldOf(bar ? bar : gameObject);
    if (input == kSales || input == kCoins) {
        const bool sales = input == kSales;
        if (!(sales ? SalesClaimable(*gm) : CoinsClaimable(*gm))) return;
        const Ladder& l = sales ? b.sales : b.coins;
        int& next = sales ? gm->sellQuestReward : gm->coinQuestReward;
        std::vector<bool>& reached = sales ? gm->sellQuest : gm->coinQuest;
        const size_t r = static_cast<size_t>(next);
        gm->getContentText2(Txt("quests.claimed"));
        Pay(*gm, from, l.rungs[r].reward, &GameManager::SpawnEventCoin3);
        if (r + 1 == l.rungs.size()) {
            // The top rung repeats, counting from zero.
            reached[r] = false;
            if (sales) gm->acmSell = 0;
            else gm->acmCoin = 0;
        } else {
            // The counter is kept, so progress carries on toward the next rung, which may be
            // claimable at once.
            next += 1;
        }
        Commit(*gm);
    } else if (input == kAdvert) {
        if (!AdvertClaimable(*gm)) return;
        gm->getContentText2(Txt("quests.claimed"));
        gm->acmAds -= b.advert.adverts;
        gm->statQuestPasses += b.advert.passes;
        // Added in 64 bits and capped, so a pass count near INT32_MAX cannot wrap to a negative.
        gm->adsPass = static_cast<int>(std::min<int64_t>(int64_t{gm->adsPass} + b.advert.passes, INT32_MAX));
        Commit(*gm);
    }
}

void SliderController::getRewardDay(int input) {
    GameManager* gm = GameManager::instance;
    if (!gm || !DayClaimable(*gm, input)) return;
    // DayClaimable reads a missing slot as unpaid, so the slot has to exist before it is set
    // below.
    if (gm->dayQuestReward.size() <= static_cast<size_t>(input)) gm->dayQuestReward.resize(static_cast<size_t>(input) + 1, false);
    Pay(*gm, WorldOf(bar ? bar : gameObject), Book().daily[static_cast<size_t>(input)].reward, &GameManager::SpawnEventCoin3);
    // Set before Commit so that the save holds the claim; from here on DayClaimable refuses this
    // quest until resetQuestDay clears the flag.
    gm->dayQuestReward[static_cast<size_t>(input)] = true;
    Commit(*gm);
}
