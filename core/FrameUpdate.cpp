// The controller's per-frame step: save, advance the game-wide timers, refresh
// every counter and label, and call the other subsystems' per-frame checks.
#include <algorithm>
#include <cmath>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "customers/GuestS.h"
#include "platform/Prefs.h"
#include "store/Furniture.h"
#include "store/ColorManager.h"

namespace {

// Whole seconds of a float time, dropping the fraction.
int TruncSec(float t) { return static_cast<int>(std::trunc(t)); }

int ShopAdsUnit(int level) {
    // The table is read once per level change, not copied every frame.
    static const nlohmann::json* cachedFrom = nullptr;
    static int cachedLevel = -1, cachedUnit = 0;
    const auto& scene = Data().tables["scene"];
    if (&scene == cachedFrom && level == cachedLevel) return cachedUnit;
    auto it = scene.find("shopAdsUnits");
    int band = std::max(0, level) / 3;
    int unit = 500 * (std::min(band, 9) + 1);
    if (it != scene.end() && it->is_array() && !it->empty()) {
        size_t i = std::min<size_t>(static_cast<size_t>(band), it->size() - 1);
        unit = (*it)[i].get<int>();
    }
    cachedFrom = &scene;
    cachedLevel = level;
    cachedUnit = unit;
    return unit;
}

}  // namespace

void GameManager::SaveAll() {
    SavePlayerDataToJson();
    SaveMarketDataToJson();
    SaveFurnitureDataToJson();
    SaveCoinDataToJson();
    SaveEmplsDataToJson();
    SaveMakingDataToJson();
    SaveQuestDataToJson();
    SaveColorDataToJson();
}

void GameManager::WriteTimerKeys() {
    auto& p = eng::E().prefs();
    auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
    p.SetString("event1On", b(event1On));
    p.SetString("eventGuestOn", b(eventGuestOn));
    p.SetFloat("event1Time", event1Time);
    p.SetString("event2On", b(event2On));
    p.SetFloat("event2Time", event2Time);
    p.SetInt("event2", event2);
    for (int a = 0; a < 4; ++a) p.SetString("AdsCoolTimeOn" + std::to_string(a), b(AdsCoolTimeOn[a]));
    for (int a = 0; a < 4; ++a) p.SetFloat("AdsCoolTime" + std::to_string(a), AdsCoolTime[a]);
}

void GameManager::Update() {
    const float dt = eng::E().deltaTime;

    // A damaged save was read in part: say so once, over the shop.
    if (saveDamaged && !saveNoticeShown) {
        saveNoticeShown = true;
        getContentText(Txt("saveDamaged"));
    }

    // 1. Save: changed records are committed together, at most once a game second.
    saveWriter.Tick(*this, dt);
    // 2. A cloud restore arrived: save everything now and reload when the frame ends.
    if (reroad) {
        SaveNow();
        Reroad();
    }
    // 3. Colours.
    if (auto* cm = dynamic_cast<::ColorManager*>(ColorManager)) {
        cm->checkColorMainWall(selectColorMainWall);
        cm->checkColorMainFloor(selectColorMainFloor);
        cm->checkColorDepotWall(selectColorDepotWall);
        cm->checkColorDepotFloor(selectColorDepotFloor);
        cm->checkColorMakeWall(selectColorMakeWall);
        cm->checkColorMakeFloor(selectColorMakeFloor);
    }
    // 4. Back key (the popup code closes an open popup first; see ui/).
    if (eng::E().input.backDownThisFrame && !BackClosesPopup()) EndGamePopOpen();
    // 5. Advert cool-downs.
    for (size_t a = 0; a < AdsCoolTimeOn.size() && a < AdsCoolTime.size(); ++a) {
        Object* btn = a < AdsButton.size() ? AdsButton[a] : nullptr;
        if (AdsCoolTimeOn[a]) {
            AdsCoolTime[a] -= dt;
            SetInteractable(btn, false);
            int t = TruncSec(AdsCoolTime[a]);
            auto txt = [t] { return std::to_string(t / 60) + "m " + std::to_string(t % 60) + "s"; };
            if (a == 0) SetTextFor(eventTimeText1, {t}, txt);
            if (a == 1) SetTextFor(eventTimeText2, {t}, txt);
        }
        if (AdsCoolTime[a] <= 0) {
            AdsCoolTimeOn[a] = false;
            AdsCoolTime[a] = 300;
            SetInteractable(btn, true);
            SetText(eventTimeText1, "");
            SetText(eventTimeText2, "");
        }
    }
    // 6. Income tick: a long frame still pays one tick.
    scdCoinTime += dt;
    if (scdCoinTime >= 1.0f) {
        SecondCoin();
        scdCoinTime = 0;
    }
    // 7. Quests.
    QuestCheck();
    QuestDayCheck();
    DotCheck();
    // 8.
    todayPlayTime += dt;
    // 9. Workshop countdowns.
    for (size_t m = 0; m < 3 && m < makingOnObj.size() && m < makingOnTime.size(); ++m) {
        Object* label = m < MakingObjTime.size() ? MakingObjTime[m] : nullptr;
        if (makingOnObj[m]) {
            float t = makingOnTime[m];
            SetTextFor(label, {TruncSec(t), t < 1 ? 1 : 0}, [t] {
                return std::to_string(GetHour(t)) + "h " + std::to_string(GetMinute(t)) + "m " +
                       std::to_string(GetSecond(t)) + "s";
            });
            if (makingOnTime[m] <= 0) {
                makingOnTime[m] = 0;
                SetText(label, Txt("making"));
            } else {
                makingOnTime[m] -= dt;
            }
        } else {
            SetText(label, Txt("notMaking"));
        }
    }
    // 10. Room-bound controls.
    SetActive(TableCheckButton, cameraPos == 0);
    SetActive(WorkOnMenu, cameraPos == 1 && !workShopOn);
    // 11. Fitting room.
    if (furnitures.size() > 3 && furnitures[3] && furnitures[3]->level >= 1) fitOn = true;
    // 12. Skill buttons.
    for (size_t j = 0; j < emplsSkillText.size() && j < emplsSkillLevel.size(); ++j) {
        int lv = emplsSkillLevel[j];
        Object* img = j < emplsSkillImg.size() ? emplsSkillImg[j] : nullptr;
        if (lv >= 8) {
            if (j < emplSkillBtn.size()) SetActive(emplSkillBtn[j], false);
            SetActive(img, true);
        } else if (lv >= 1) {
            SetTextFor(emplsSkillText[j], {lv}, [lv] { return std::to_string(lv * 100); });
            SetActive(img, true);
        } else {
            SetText(emplsSkillText[j], "100");
            SetActive(img, false);
        }
    }
    // 13. Warehouse labels.
    for (int k = 0; k < totOpenGoal && k < 9; ++k) {
        if (k < static_cast<int>(boxPrefab.size())) SetActive(boxPrefab[k], true);
        const auto& b = BoxOf(k);
        int64_t sum = 0;
        for (int u : b) sum += u;
        if (k < static_cast<int>(stockBoxText.size()))
            SetTextFor(stockBoxText[k], {sum, stock[k]}, [&] { return FormatN0(sum) + "/" + FormatN0(stock[k]); });
    }
    // 14. Customers, once the tutorial is done; at most one a frame.
    if (tutorialEnd) {
        if (curGuest < totGuest) guestSpawnTime += dt;
        if (curGuest < totGuest && guestSpawnTime > spawnTime) {
            SpawnGuest();
            guestSpawnTime = 0;
        }
    }
    // 15. Mini-game customers ignore the capacity.
    if (miniGuest >= 1) {
        for (int i = 0; i < miniGuest; ++i) SpawnGuest();
        miniGuest = 0;
    }
    // 16. Mini-game cool-down.
    if (!miniGameOn) miniGameOnTime -= dt;
    if (miniGameOnTime <= 0) {
        miniGameOn = true;
        miniGameOnTime = 50;
    }
    // 17. Double-price boost.
    if (event2On) {
        SetTextFor(Event2Text, {TruncSec(event2Time)}, [this] { return Txt("doubleCool") + std::to_string(TruncSec(event2Time)); });
        event2Time += dt;
        event2 = 2;
        if (eventSkillImg.size() > 1) SetActive(eventSkillImg[1], true);
        if (event2Time > 300) {
            event2On = false;
            event2Time = 0;
        }
    } else {
        event2 = 1;
        if (eventSkillImg.size() > 1) SetActive(eventSkillImg[1], false);
    }
    // 18. Customer boost.
    if (eventGuestOn) {
        event1Time += dt;
        if (event1Time <= 300) {
            if (!eventSkillImg.empty()) SetActive(eventSkillImg[0], true);
            evnetGuestSpawnTime += dt;
            if (evnetGuestSpawnTime > 2 && evnetGuestCnt < event1N) {
                SpawnEventGuest();
                evnetGuestSpawnTime = 0;
                evnetGuestCnt += 1;
            }
        } else {
            if (!eventSkillImg.empty()) SetActive(eventSkillImg[0], false);
            eventGuestOn = false;
            event1On = false;
            event1Time = 0;
        }
    }
    // 19. The fourteen timer keys are written by the save writer with each commit.
    // 20. Special visitors; visitor 1 comes by timer only when its limit is 0 or less.
    for (size_t v = 0; v < guestSPrefab.size() && v < guestSs.size() && v < guestSSpawnTime.size(); ++v) {
        if (!guestSs[v] || guestSs[v]->getActiveSts()) continue;
        guestSSpawnTime[v] += dt;
        if (guestSSpawnTime.size() > 1) guestSSpawnTime[1] = 0;
        if (v < guestSSpawnMaxTime.size() && guestSSpawnTime[v] >= guestSSpawnMaxTime[v]) {
            EventGuestSpawn(static_cast<int>(v));
            todayGuestS += 1;
            guestSSpawnTime[v] = 0;
        }
    }
    // 21. Top-bar counters.
    SetTextFor(CoinText, {coin}, [this] { return FormatN0(coin); });
    SetTextFor(GoldText, {gold}, [this] { return FormatN0(gold); });
    SetTextFor(IceText, {ice}, [this] { return FormatN0(ice); });
    // 22.
    LevelCheck();
    // 23. Rank.
    int rank = std::clamp(userLevel, 0, 29) / 3;
    if (rank < static_cast<int>(fameSprite.size())) SetPicture(FameImage, fameSprite[rank]);
    if (rank < static_cast<int>(strFame.size())) SetText(FameText, strFame[rank]);
    // 24.
    SetTextFor(AdsPassText, {adsPass}, [this] { return FormatN0(adsPass); });
    // 25. Shop advert reward label.
    SetTextFor(shopAdsText, {userLevel}, [this] {
        return "x" + std::to_string(static_cast<int64_t>(userLevel + 1) * ShopAdsUnit(userLevel));
    });
    // 26. Goods on the stands.
    for (int k = 0; k < 9; ++k) {
        const auto& cg = CurGoodsOf(k);
        int64_t total = 0;
        for (int u : cg) total += u;
        Object* label = k < static_cast<int>(curGoodsText.size()) ? curGoodsText[k] : nullptr;
        Object* btn = k < static_cast<int>(curGoodsButton.size()) ? curGoodsButton[k] : nullptr;
        int lv = k < static_cast<int>(tableLevel.size()) ? tableLevel[k] : 0;
        int ci = std::clamp(lv, 0, static_cast<int>(TextColor.size()) - 1);
        SetTextFor(label, {total, totGoods[k], lv}, [&] {
            return lv > 0 ? "<color=#" + TextColor[ci] + ">" + std::to_string(total) + "/" + std::to_string(totGoods[k]) +
                                "</color>"
                          : std::string();
        });
        SetActive(btn, lv > 0);
        if (k < static_cast<int>(StockEmt.size())) SetActive(StockEmt[k], total == 0 && openGoods[k]);
    }
    // 27.
    setGoods();
    EmplAction();
    // 28.
    for (size_t j = 0; j < emplsSkillLevel.size() && j < emplSkillBtn.size(); ++j)
        if (emplsSkillLevel[j] >= 8) SetActive(emplSkillBtn[j], false);
    // 29. Skill totals.
    if (emplsSkillTotText.size() >= 4) {
        SetTextFor(emplsSkillTotText[0], {event1Plus}, [this] { return "+" + std::to_string(event1Plus) + "명"; });
        SetTextFor(emplsSkillTotText[1], {goldEventPer}, [this] { return "+" + std::to_string(goldEventPer / 10) + "%"; });
        SetTextFor(emplsSkillTotText[2], {plusNPlus}, [this] { return "+" + std::to_string(plusNPlus / 10) + "%"; });
        SetTextFor(emplsSkillTotText[3], {iceEventPer}, [this] {
            return "+" + std::to_string(iceEventPer / 10) + "." + std::to_string(iceEventPer % 10) + "%";
        });
    }
    // 30. Making milestones.
    if (defQuest.size() > 27) {
        if (!defQuest[26] && acmMake > 4) defQuest[26] = true;
        if (!defQuest[27] && acmMake > 9) defQuest[27] = true;
    }
    // 31.
    DefQuestCheck();
    // 32. Tutorial, once per run until finished.
    if (!tutorial) {
        OpenTutorial();
        tutorial = true;
    }
    // 33.
    SetActive(arrow1, totOpenGoal < 1 && tutorialEnd);
    SetActive(arrow2, totOpenGoal < 1 && tutorialEnd);
    // 34.
    EffectOn();
    BackSoundOn();
}
