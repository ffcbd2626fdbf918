// Fame raises the shop level: the level-up popup, its reward paid as pickups, and the
// reward of a level left open at quit.
#include "coins/LevelPop.h"

#include <algorithm>

#include "core/GameManager.h"
#include "core/Level.h"
#include "core/Tables.h"
#include "platform/Prefs.h"
#include "ui/TouchManager.h"

namespace {

// An entry of a reward table, 0 past its end.
int RewardAt(const std::vector<int>& table, int level) {
    return level >= 0 && level < static_cast<int>(table.size()) ? table[static_cast<size_t>(level)] : 0;
}

// The level-up popup holds the screen: the menus close beneath it.
void OpenLevelPopup(GameManager& gm) {
    SetActive(gm.LevelUpPopup, true);
    SetActive(gm.LevelUpPaticle, true);
    for (Object* p : {gm.PopupGoods, gm.PopupEmpls, gm.PopupTables, gm.PopupEvent, gm.PopupEventMenu1,
                      gm.PopupEventMenu2, gm.MainPopUp1, gm.MainPopUp2, gm.MainPopUp4, gm.BoxPopUp})
        SetActive(p, false);
    gm.PopupOn = true;
    if (gm.touchManager) gm.touchManager->ParticleShowStar();
}

}  // namespace

void GameManager::LevelCheck() {
    // A level reached in an earlier run whose reward was not taken opens its popup again.
    if (!levelPendingChecked) {
        levelPendingChecked = true;
        if (LevelPop::ReopenPending(*this)) return;
    }
    // One level-up pending at a time; the last level has no fame threshold.
    if (IsActive(LevelUpPopup)) return;
    if (userLevel < 0 || userLevel >= LastLevel(*this)) return;
    if (fame < fameUnit[static_cast<size_t>(userLevel)]) return;
    CountUp(userLevel, "userLevel");
    OpenLevelPopup(*this);
    LevelPop::RememberPending(*this);
}

// ---------------------------------------------------------------- the level-up popup

void LevelPop::Update() {
    GameManager* gm = gameManager;
    if (!gm) return;
    const int L = std::clamp(gm->userLevel, 0, LastLevel(*gm));
    SetText(CoinText, FormatN0(RewardAt(gm->rewardCoin, L)));
    SetText(GoldText, FormatN0(RewardAt(gm->rewardGold, L)));
    const int rank = RankOf(*gm, L);
    if (rank < static_cast<int>(gm->strFame.size())) SetText(FameText, gm->strFame[static_cast<size_t>(rank)]);
    if (FameImage && gm->FameImage && gm->FameImage->image && FameImage->image)
        FameImage->image->picture = gm->FameImage->image->picture;
    const int ice = RewardAt(gm->rewardIce, L);
    if (ice <= 0) {
        SetActive(Ice, false);
    } else {
        SetActive(Ice, true);
        SetText(IceText, FormatN0(ice));
    }
}

void LevelPop::GetReward() {
    GameManager* gm = gameManager;
    if (!gm || !IsActive(gameObject)) return;  // a second tap in the same frame pays nothing
    const int L = std::clamp(gm->userLevel, 0, LastLevel(*gm));
    const float spacing = LayoutNode("world.roomSpacing").get<float>();
    const Vec3 pos{static_cast<float>(gm->cameraPos) * spacing, 0, 0};
    // The pickups record themselves as in flight before the pending level is
    // dropped, so a quit at any moment keeps the reward exactly once.
    gm->SpawnEventCoin2(pos, RewardAt(gm->rewardCoin, L));
    gm->SpawnEventGoldCoin3(pos, RewardAt(gm->rewardGold, L));
    gm->SpawnEventIceCoin(pos, RewardAt(gm->rewardIce, L));
    SetActive(gm->LevelUpPaticle, false);
    SetActive(gameObject, false);
    gm->RefreshPopupOn();  // another popup under this one still holds the screen
    ClearPending();
}

// A level whose reward was not yet taken survives a quit: the popup opens again at start.
// The key goes to disk at once, before the raised level reaches the save file.
void LevelPop::RememberPending(GameManager& gm) {
    eng::E().prefs().SetInt("LevelRewardPending", gm.userLevel);
    eng::E().prefs().Flush();
}

void LevelPop::ClearPending() {
    eng::E().prefs().DeleteKey("LevelRewardPending");
    eng::E().prefs().Flush();
}

bool LevelPop::ReopenPending(GameManager& gm) {
    auto& prefs = eng::E().prefs();
    if (!prefs.HasKey("LevelRewardPending")) return false;
    // A pending level that the save does not hold was never saved as reached
    // (the game stopped first); the level check reaches it again.
    if (prefs.GetInt("LevelRewardPending") != gm.userLevel || gm.userLevel < 1) {
        ClearPending();
        return false;
    }
    OpenLevelPopup(gm);
    return true;
}

namespace coins {

void FrameLevel(GameManager& gm) { gm.LevelCheck(); }

}  // namespace coins
