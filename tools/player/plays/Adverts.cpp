// The scripted player's use of adverts: it takes both boosts and the shop's gifts
// whenever they are free (watching the house advert to its end), and turns gold the
// warehouses will not need into coins.
#include <algorithm>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "rewards/adverts/ADSManager.h"
#include "rewards/adverts/Adverts.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"
#include "tools/player/plays/Plan.h"

namespace {

bool Resting(const GameManager& gm, size_t a) { return a < gm.AdsCoolTimeOn.size() && gm.AdsCoolTimeOn[a]; }

// An advert or a pass can pay for a reward now.
bool CanPay(const GameManager& gm) { return gm.adsPass > 0 || (gm.ADSManager && gm.ADSManager->AnyReady()); }

bool BoostFree(const GameManager& gm, int b) {
    bool running = b == 0 ? gm.event1On : gm.event2On;
    return !running && !Resting(gm, static_cast<size_t>(b));
}

bool GiftFree(const GameManager& gm, int g) { return !Resting(gm, static_cast<size_t>(2 + g)); }

// Worth boosting only once customers have a stand to buy from.
bool WantsBoost(const GameManager& gm) {
    return gm.tutorialEnd && gm.totOpenGoal > 0 && (BoostFree(gm, 0) || BoostFree(gm, 1)) && CanPay(gm);
}

bool WantsGift(const GameManager& gm) { return (GiftFree(gm, 0) || GiftFree(gm, 1)) && CanPay(gm); }

// Gold is scarce and buys pieces, skills and colours; only a shop that has them all
// trades gold beyond its next warehouse upgrade for coins, the best exchange first
// (100 gold for 15,000 coins).
int ExchangeWorthIt(const GameManager& gm) {
    if (gm.totOpenGoal < 1 || !GoalsReached(gm)) return 0;
    const int64_t keep = plays::WarehouseStep(gm);
    const auto& ex = FeatureNode("adverts.exchanges");
    for (int input : {3, 2, 1}) {
        const auto& row = ex[static_cast<size_t>(input - 1)];
        if (gm.gold - row["gold"].get<int64_t>() >= keep) return input;
    }
    return 0;
}

bool Popups(ScriptedPlayer& p, GameManager& gm) {
    eng::HouseAdService* house = gm.ADSManager ? gm.ADSManager->house() : nullptr;
    if (house && house->Showing()) {
        if (house->Ended()) return p.Press("HouseAdClose");
        return true;  // watching it to the end
    }
    if (IsActive(gm.PopupEvent)) {
        if (CanPay(gm)) {
            if (BoostFree(gm, 0) && p.Press("AdsButton0")) return true;
            if (BoostFree(gm, 1) && p.Press("AdsButton1")) return true;
        }
        return p.Press("PopupEventClose");
    }
    if (IsActive(gm.ShopPopup)) {
        if (WantsGift(gm)) {
            if (!IsActive(gm.PopupShop0)) return p.Press("ShopTab0");
            if (GiftFree(gm, 0) && p.Press("AdsButton2")) return true;
            if (GiftFree(gm, 1) && p.Press("AdsButton3")) return true;
        }
        if (int input = ExchangeWorthIt(gm)) {
            if (!IsActive(gm.PopupShop1)) return p.Press("ShopTab1");
            return p.Press("Exchange" + std::to_string(input) + "Button");
        }
        return p.Press("ShopPopupClose");
    }
    return false;
}

bool Play(ScriptedPlayer& p, GameManager& gm) {
    if (gm.PopUpSts() || gm.cameraPos != 0) return false;
    if (WantsBoost(gm)) return p.Press("EventMenuButton");
    if (WantsGift(gm) || ExchangeWorthIt(gm)) return p.Press("ShopButton");
    return false;
}

}  // namespace

namespace plays {

FeaturePlay Adverts() {
    FeaturePlay p;
    p.name = "adverts";
    p.popups = Popups;
    p.play = Play;
    p.columns = {
        {"adverts_watched",
         [](const GameManager& gm) -> int64_t { return gm.ADSManager ? gm.ADSManager->statWatched : 0; }},
        {"boost_seconds",
         [](const GameManager& gm) -> int64_t {
             return gm.ADSManager ? static_cast<int64_t>(gm.ADSManager->statBoostSeconds) : 0;
         }},
    };
    return p;
}

}  // namespace plays
