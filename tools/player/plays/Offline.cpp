// The scripted player's answer to the welcome-back offer: the advert amount when an
// advert or a pass can pay for it, else the plain amount.
#include "core/GameManager.h"
#include "rewards/adverts/ADSManager.h"
#include "rewards/offline/OffLineReward.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"

namespace {

bool Popups(ScriptedPlayer& p, GameManager& gm) {
    OffLineReward* off = gm.OffLineReward;
    if (!off || !off->Offering() || !IsActive(off->RewardPopup)) return false;
    // The advert on screen is the adverts' play to finish.
    if (gm.ADSManager && gm.ADSManager->Showing()) return false;
    const bool canPay = gm.adsPass > 0 || (gm.ADSManager && gm.ADSManager->AnyReady());
    return p.Press(canPay ? "RewardPopupAdvert" : "RewardPopupTake");
}

}  // namespace

namespace plays {

FeaturePlay Offline() {
    FeaturePlay p;
    p.name = "offline";
    p.popups = Popups;
    p.columns = {
        {"offline_paid", [](const GameManager& gm) -> int64_t { return gm.OffLineReward ? gm.OffLineReward->statPaid : 0; }},
    };
    return p;
}

}  // namespace plays
