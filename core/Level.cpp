// Fame raises the shop level; income furniture pays once a second.
#include <algorithm>
#include <cmath>

#include "core/GameManager.h"
#include "core/Level.h"
#include "core/Tables.h"
#include "ui/TouchManager.h"

void GameManager::LevelCheck() {
    // One level-up pending at a time; 29 is the last level.
    if (IsActive(LevelUpPopup)) return;
    if (userLevel > 28) return;
    if (userLevel < 0 || userLevel >= static_cast<int>(fameUnit.size())) return;
    if (fame < fameUnit[userLevel]) return;
    SetActive(LevelUpPopup, true);
    userLevel += 1;
    SetActive(LevelUpPaticle, true);
    for (Object* p : {PopupGoods, PopupEmpls, PopupTables, PopupEvent, PopupEventMenu1, PopupEventMenu2, MainPopUp1,
                      MainPopUp2, MainPopUp4, BoxPopUp})
        SetActive(p, false);
    PopupOn = true;
    if (touchManager) touchManager->ParticleShowStar();
    LevelPop::RememberPending(*this);
}

int IncomeFor(int piece, int level) {
    const auto& t = Data().tables["scene"]["incomePerSecond"];
    std::string key = std::to_string(piece);
    if (!t.is_object() || !t.contains(key)) return 0;
    const auto& row = t[key];
    if (level < 0 || level >= static_cast<int>(row.size())) return 0;
    return row[static_cast<size_t>(level)].get<int>();
}

void GameManager::SecondCoin() {
    scdCoin = 0;
    int total = 0;
    const auto& orderList = Data().tables["scene"]["incomeOrder"];
    for (const auto& e : orderList) {
        int f = e.get<int>();
        int lv = f < static_cast<int>(furnitureLevel.size()) ? furnitureLevel[f] : 0;
        total += IncomeFor(f, lv);
        scdCoin = total;
    }
    if (total >= 1) {
        coin += total;
        acmCoin += total;
        getCoinText2(total);
    }
}

int GameManager::GetHour(float t) { return static_cast<int>(std::trunc(std::fmod(t / 3600.0f, 24.0f))); }
int GameManager::GetMinute(float t) { return static_cast<int>(std::trunc(std::fmod(t / 60.0f, 60.0f))); }
int GameManager::GetSecond(float t) { return static_cast<int>(std::trunc(std::fmod(t, 60.0f))); }

// ---------------------------------------------------------------- the level-up popup

void LevelPop::Update() {
    GameManager* gm = gameManager;
    if (!gm) return;
    int L = std::clamp(gm->userLevel, 0, static_cast<int>(gm->rewardCoin.size()) - 1);
    SetText(CoinText, FormatN0(gm->rewardCoin[L]));
    SetText(GoldText, FormatN0(gm->rewardGold[L]));
    int rank = std::clamp(gm->userLevel, 0, 29) / 3;
    if (rank < static_cast<int>(gm->strFame.size())) SetText(FameText, gm->strFame[rank]);
    if (FameImage && gm->FameImage && gm->FameImage->image && FameImage->image)
        FameImage->image->picture = gm->FameImage->image->picture;
    if (gm->rewardIce[L] <= 0) {
        SetActive(Ice, false);
    } else {
        SetActive(Ice, true);
        SetText(IceText, FormatN0(gm->rewardIce[L]));
    }
}

void LevelPop::GetReward() {
    GameManager* gm = gameManager;
    if (!gm || !IsActive(gameObject)) return;  // a second tap in the same frame pays nothing
    int L = std::clamp(gm->userLevel, 0, static_cast<int>(gm->rewardCoin.size()) - 1);
    Vec3 pos = gm->mainCamera ? Vec3{static_cast<float>(gm->cameraPos) * 15, 0, 0} : Vec3{};
    gm->SpawnEventCoin2(pos, gm->rewardCoin[L]);
    gm->SpawnEventGoldCoin3(pos, gm->rewardGold[L]);
    gm->SpawnEventIceCoin(pos, gm->rewardIce[L]);
    gm->PopupOn = false;
    SetActive(gm->LevelUpPaticle, false);
    SetActive(gameObject, false);
    ClearPending();
}

// A level whose reward was not yet taken survives a quit: the popup opens again at start.
void LevelPop::RememberPending(GameManager& gm) { eng::E().prefs().SetInt("LevelRewardPending", gm.userLevel); }

void LevelPop::ClearPending() { eng::E().prefs().DeleteKey("LevelRewardPending"); }
