// Rewarded adverts, boosts and exchanges (not built yet: the event and shop
// buttons say so). Owns: `AdsCoolTime`, `AdsCoolTimeOn`, the two boosts
// (`event1On`, `eventGuestOn`, `event1Time`, `event2On`, `event2Time`, `event2`,
// `evnetGuestSpawnTime`, `evnetGuestCnt`), `adsPass`, `todayAds`, `acmAds`, the
// fourteen timer keys of the preference store; widgets PopupEvent, ShopPopup,
// PopupShop0-3, eventTimeText1/2, Event2Text, eventSkillImg, AdsButton, shopAdsText.
#include <algorithm>
#include <cmath>

#include "core/GameManager.h"
#include "core/Repair.h"
#include "core/Tables.h"
#include "rewards/adverts/ADSManager.h"
#include "rewards/adverts/AdvertsModule.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"


void GameManager::AdsReward(int) {}

// No advert service yet: nothing can be shown.
bool ADSManager::ShowRewarded(int) {
    if (auto* gm = GameManager::instance) gm->NotReadyYet();
    return false;
}
void GameManager::ClickEventButton(int) {}
void GameManager::ClickEventButton2(int) {}
void GameManager::MakingAdsButton(int) {}
void GameManager::ShopAdsRewardButton(int) {}
void GameManager::ShopPopupOpen() { NotReadyYet(); }
void GameManager::ShopPopupExit() {}
void GameManager::coinPlus() {}
void GameManager::coinPlus2() {}
void GameManager::coinPlus3() {}
void GameManager::coinPlus4() {}
void GameManager::setPopupShop(int) {}
void GameManager::exchangeCoin(int) {}
void GameManager::ClickEventMenu() { NotReadyYet(); }
void GameManager::ClickEventMenuExit() {}
void GameManager::ClickPopupEventMenu1() {}
void GameManager::ClickPopupEventMenu1Exit() {}
void GameManager::ClickPopupEventMenu2() {}
void GameManager::ClickPopupEventMenu2Exit() {}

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

namespace adverts {

// The event menu's and the shop's shells; their contents come with adverts.
void BuildUI(eng::Scene& sc, GameManager& gm) {
    eng::Vec2 big{LayoutPoint("ui.popup.size").x, LayoutPoint("ui.popup.size").y};
    gm.PopupEvent = ui::Popup(sc, "PopupEvent", Txt("titles.event"), big,
                              ui::GameOp([](GameManager& g, int) { g.ClickEventMenuExit(); }))
                        .root;
    gm.ShopPopup =
        ui::Popup(sc, "ShopPopup", Txt("titles.shop"), big, ui::GameOp([](GameManager& g, int) { g.ShopPopupExit(); }))
            .root;
}

void StartNormalise(GameManager& gm) {
    PadTo(gm.AdsCoolTime, 4, 300.0f);
    PadTo(gm.AdsCoolTimeOn, 4, false);
}

// The dot on the shop button.
void StartShopDot(GameManager& gm) {
    if (gm.Dot.size() > 3) SetActive(gm.Dot[3], true);
}

void StartResetBoostImages(GameManager& gm) {
    for (auto* o : gm.eventSkillImg) SetActive(o, false);
}

void StartResetEventGuest(GameManager& gm) {
    gm.eventGuestOn = false;
    gm.evnetGuestSpawnTime = 0;
    gm.evnetGuestCnt = 0;
}

// Boost and cool-down timers from the preference store.
void StartTimers(GameManager& gm) {
    auto& prefs = eng::E().prefs();
    if (prefs.HasKey("event1On")) {
        gm.event1On = prefs.GetString("event1On") == "true";
        gm.eventGuestOn = prefs.GetString("eventGuestOn") == "true";
        gm.event1Time = prefs.GetFloat("event1Time");
        gm.event2On = prefs.GetString("event2On") == "true";
        gm.event2Time = prefs.GetFloat("event2Time");
        gm.event2 = prefs.GetInt("event2");
        for (int a = 0; a < 4; ++a) {
            gm.AdsCoolTimeOn[a] = prefs.GetString("AdsCoolTimeOn" + std::to_string(a)) == "true";
            gm.AdsCoolTime[a] = prefs.GetFloat("AdsCoolTime" + std::to_string(a));
        }
        // The timers run 0 to 300 s; a damaged preferences file must not stop them ending.
        auto clampTimer = [](float& t, float lo, float hi) {
            if (!(t >= lo && t <= hi)) t = t > hi ? hi : lo;
        };
        clampTimer(gm.event1Time, 0, 301);
        clampTimer(gm.event2Time, 0, 301);
        for (auto& t : gm.AdsCoolTime) clampTimer(t, 0, 300);
        if (gm.event2 != 1 && gm.event2 != 2) gm.event2 = 1;
    } else {
        gm.event1Time = 0;
        gm.event2Time = 0;
        gm.event2On = false;
        gm.event2 = 1;
    }
}

// Advert cool-downs.
void FrameCoolDowns(GameManager& gm) {
    const float dt = eng::E().deltaTime;
    for (size_t a = 0; a < gm.AdsCoolTimeOn.size() && a < gm.AdsCoolTime.size(); ++a) {
        Object* btn = a < gm.AdsButton.size() ? gm.AdsButton[a] : nullptr;
        if (gm.AdsCoolTimeOn[a]) {
            gm.AdsCoolTime[a] -= dt;
            SetInteractable(btn, false);
            int t = TruncSec(gm.AdsCoolTime[a]);
            auto txt = [t] { return std::to_string(t / 60) + "m " + std::to_string(t % 60) + "s"; };
            if (a == 0) SetTextFor(gm.eventTimeText1, {t}, txt);
            if (a == 1) SetTextFor(gm.eventTimeText2, {t}, txt);
        }
        if (gm.AdsCoolTime[a] <= 0) {
            gm.AdsCoolTimeOn[a] = false;
            gm.AdsCoolTime[a] = 300;
            SetInteractable(btn, true);
            SetText(gm.eventTimeText1, "");
            SetText(gm.eventTimeText2, "");
        }
    }
}

// Double-price boost.
void FrameDoublePrice(GameManager& gm) {
    if (gm.event2On) {
        const int shown = TruncSec(gm.event2Time);
        SetTextFor(gm.Event2Text, {shown}, [shown] { return Txt("doubleCool") + std::to_string(shown); });
        gm.event2Time += eng::E().deltaTime;
        gm.event2 = 2;
        if (gm.eventSkillImg.size() > 1) SetActive(gm.eventSkillImg[1], true);
        if (gm.event2Time > 300) {
            gm.event2On = false;
            gm.event2Time = 0;
        }
    } else {
        gm.event2 = 1;
        if (gm.eventSkillImg.size() > 1) SetActive(gm.eventSkillImg[1], false);
    }
}

// Customer boost: one boost customer every 2 s up to `event1N`.
void FrameCustomerBoost(GameManager& gm) {
    if (!gm.eventGuestOn) return;
    const float dt = eng::E().deltaTime;
    gm.event1Time += dt;
    if (gm.event1Time <= 300) {
        if (!gm.eventSkillImg.empty()) SetActive(gm.eventSkillImg[0], true);
        gm.evnetGuestSpawnTime += dt;
        if (gm.evnetGuestSpawnTime > 2 && gm.evnetGuestCnt < gm.event1N) {
            gm.SpawnEventGuest();
            gm.evnetGuestSpawnTime = 0;
            gm.evnetGuestCnt += 1;
        }
    } else {
        if (!gm.eventSkillImg.empty()) SetActive(gm.eventSkillImg[0], false);
        gm.eventGuestOn = false;
        gm.event1On = false;
        gm.event1Time = 0;
    }
}

void FramePasses(GameManager& gm) {
    SetTextFor(gm.AdsPassText, {gm.adsPass}, [&gm] { return FormatN0(gm.adsPass); });
}

// The shop advert's reward label.
void FrameShopAdsLabel(GameManager& gm) {
    SetTextFor(gm.shopAdsText, {gm.userLevel}, [&gm] {
        return "x" + std::to_string(static_cast<int64_t>(gm.userLevel + 1) * ShopAdsUnit(gm.userLevel));
    });
}

}  // namespace adverts
