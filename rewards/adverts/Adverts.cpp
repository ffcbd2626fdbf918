// Rewarded adverts, the two timed boosts, the event menu and the shop: the advert
// controller, the rewards and the steps (the widgets: AdvertsScene.cpp).
// Owns: `AdsCoolTime`, `AdsCoolTimeOn`, the two boosts (`event1On`, `eventGuestOn`,
// `event1Time`, `event2On`, `event2Time`, `event2`, `evnetGuestSpawnTime`,
// `evnetGuestCnt`), `adsPass` spending, `todayAds`, `acmAds`, the fourteen timer keys
// of the preference store; widgets PopupEvent, ShopPopup, PopupShop0-3,
// eventTimeText1/2, Event2Text, eventSkillImg, AdsButton, shopAdsText, Dot[3].
#include "rewards/adverts/Adverts.h"

#include <algorithm>
#include <cmath>

#include "core/GameManager.h"
#include "core/Repair.h"
#include "core/Tables.h"
#include "customers/visitors/GuestS.h"
#include "persistence/Backups.h"
#include "platform/Log.h"
#include "rewards/adverts/ADSManager.h"
#include "rewards/adverts/AdvertsModule.h"
#include "rewards/adverts/AdvertsScene.h"
#include "rewards/offline/OffLineReward.h"
#include "ui/GameOp.h"
#include "ui/Popups.h"
#include "ui/Widgets.h"

namespace {

using eng::Vec2;

// Turns a press on an advert button into a reward and runs the timers which that reward starts.
// The boost and shop gift buttons first check their cool-down, then PassRule either spends a pass
// and calls AdsReward at once or has ADSManager show an advert. The service's report waits in a
// locked queue until the frame loop drains it, and a completed advert then reaches the same
// AdsReward. Rewards set boost and cool-down flags on GameManager, which the Frame functions count
// down and clear. BuildUI creates the controller, and StartNormalise has to run before
// StartTimers.
float Num(const std::string& key) { return FeatureNode("adverts." + key).get<float>(); }
const std::string& T(const std::string& key) { return Txt("adverts." + key); }


// The numbers the frame steps read, taken from the data once a scene is built.
struct Tune {
    // All three are in seconds: the length of a cool-down, the length of a boost, and the gap
    // between two boost customers.
    float coolDown = 0, boost = 0, guestEvery = 0;
    bool loaded = false;
};
Tune g_tune;

// Reads the data on the first call and then answers from g_tune. BuildUI clears the loaded flag,
// so a rebuilt scene picks up changed numbers.
const Tune& Tuning() {
    if (!g_tune.loaded)
        g_tune = {Num("coolDownSeconds"), Num("boostSeconds"), Num("boostGuestEverySeconds"), true};
    return g_tune;
}




// The pickups of advert rewards start at the advert controller.
Vec3 RewardOrigin(const GameManager& gm) {
    return gm.ADSManager && gm.ADSManager->gameObject ? gm.ADSManager->gameObject->position() : Vec3{};
}


// Builds the services in the order the settings list them, which is also the order ShowRewarded
// asks them in. A missing list gives an empty result, and the player then gets the no-advert
// notice.
std::vector<std::unique_ptr<eng::AdService>> ServicesFromSettings() {
    std::vector<std::unique_ptr<eng::AdService>> out;
    const auto& list = SettingsNode("adverts.services");
    const auto& test = SettingsNode("adverts.testMode");
    if (!list.is_array()) {
        eng::LogWarning("settings.json: adverts.services is missing; no advert can be shown");
        return out;
    }
    for (const auto& s : list) {
        if (!s.is_object()) continue;
        eng::AdServiceConfig c;
        // A key that is absent or not a string becomes an empty string, so a badly typed entry
        // does not throw here.
        auto str = [&](const char* k) { return s.contains(k) && s[k].is_string() ? s[k].get<std::string>() : ""; };
        c.kind = str("kind");
        c.label = str("label");
        c.gameId = str("gameId");
        c.placement = str("placement");
        c.testMode = !test.is_boolean() || test.get<bool>();  // test adverts unless configured otherwise
        c.seconds = Num("houseAd.seconds");
        // A configuration that yields no service is left out, so the loops over services_ can use
        // each pointer without a null check.
        if (auto svc = eng::MakeAdService(c)) out.push_back(std::move(svc));
    }
    return out;
}

}  // namespace

namespace adverts {

// Rounds toward zero: 59.9 gives 59 and -0.5 gives 0.
int TruncSec(float t) { return static_cast<int>(std::trunc(t)); }

// For example 125.7 is cut to 125, and 125 / 60 and 125 % 60 give "2m 5s". The seconds are not
// padded to two digits.
std::string MinSec(float seconds) {
    int t = TruncSec(seconds);
    return std::to_string(t / 60) + "m " + std::to_string(t % 60) + "s";
}

// An index beyond the list counts as not resting, so this can be asked before StartNormalise has
// padded the lists.
bool Cooling(const GameManager& gm, size_t a) { return a < gm.AdsCoolTimeOn.size() && gm.AdsCoolTimeOn[a]; }

std::string BoostLeft(float elapsed) { return Fill(T("boostLeft"), MinSec(std::max(0.0f, Tuning().boost - elapsed))); }

}  // namespace adverts

using adverts::Cooling;
using adverts::MinSec;
using adverts::TruncSec;

// ---- The advert controller

eng::HouseAdService* ADSManager::house() const {
    for (auto& s : services_)
        if (auto* h = dynamic_cast<eng::HouseAdService*>(s.get())) return h;
    return nullptr;
}

// Counts just the services that are ready now. ShowRewarded goes further and tries the last
// service even when none is ready, so false here does not rule out an advert.
bool ADSManager::AnyReady() const {
    for (auto& s : services_)
        if (s->IsReady()) return true;
    return false;
}

// Forgets the advert on screen and discards queued reports, so nothing from the former services
// can pay a reward. nextShowId_ keeps counting, which stops a late report from matching an advert
// of the new list.
void ADSManager::SetServices(std::vector<std::unique_ptr<eng::AdService>> list) {
    services_ = std::move(list);
    showing_ = 0;
    showingService_ = nullptr;
    isReward = false;
    TakeReports();
    for (auto& s : services_) s->Load();
}

eng::AdListener ADSManager::Listener() {
    eng::AdListener l;
    // Runs on whatever thread the service reports on: it only records the outcome.
    l.onFinished = [this](int showId, const std::string& placement, eng::AdOutcome outcome) {
        std::lock_guard<std::mutex> lock(reportsMu_);
        reports_.push_back({showId, placement, outcome});
    };
    return l;
}

// Swaps the queue out under the lock and returns it, so the reports are handled with the mutex
// free and a callback never waits for game code.
std::vector<ADSManager::Report> ADSManager::TakeReports() {
    std::lock_guard<std::mutex> lock(reportsMu_);
    std::vector<Report> out;
    out.swap(reports_);
    return out;
}

void ADSManager::Process() {
    for (const Report& r : TakeReports()) {
        // Only the first report of the advert on screen counts: a repeat, or a late
        // report of an earlier advert, changes nothing.
        if (r.showId == 0 || r.showId != showing_) {
            eng::LogInfo("advert report for an advert no longer shown: ignored");
            continue;
        }
        // The service is kept in a local because both fields are cleared before the outcome is
        // judged. Clearing showing_ here is what makes a second report of the same advert fail the
        // id check above.
        eng::AdService* svc = showingService_;
        showing_ = 0;
        showingService_ = nullptr;
        switch (r.outcome) {
            case eng::AdOutcome::Completed:
                if (svc && r.placement == svc->Placement()) {
                    // Just a flag is raised here. Update pays the reward, so a report handled
                    // inside ShowRewarded does not run AdsReward in the middle of a button press.
                    isReward = true;
                    eng::LogInfo("advert " + svc->Label() + ": watched, reward kind " + std::to_string(ads));
                } else {
                    eng::LogInfo("advert completed on a placement that is not ours: no reward");
                }
                break;
            case eng::AdOutcome::Skipped: eng::LogInfo("advert skipped: no reward"); break;
            case eng::AdOutcome::Failed: eng::LogInfo("advert failed to show: no reward"); break;
        }
    }
}

bool ADSManager::ShowRewarded(int kind) {
    GameManager* gm = GameManager::instance;
    // A watched advert whose reward is still unpaid also blocks a new one, because `ads` holds a
    // single kind and would be overwritten before Update reads it.
    if (showing_ != 0 || isReward) {
        eng::LogInfo("advert requested while another is showing: refused");
        return false;
    }
    eng::AdService* pick = nullptr;
    for (auto& s : services_)
        if (s->IsReady()) {
            pick = s.get();
            break;
        }
    const bool ready = pick != nullptr;
    // With no service ready the last one is still asked to show, which gives the end of the
    // settings list the role of fallback.
    if (!pick && !services_.empty()) pick = services_.back().get();
    if (!pick) {
        eng::LogInfo("광고 없음 (no advert service runs)");
        if (gm) gm->getContentText(T("noAdvert"));
        return false;
    }
    ads = kind;
    isReward = false;
    // The id is set before Show, so a report made inside that call already matches. Ids start at
    // 1, which keeps 0 free to mean that no advert is on screen.
    showing_ = ++nextShowId_;
    showingService_ = pick;
    eng::LogInfo(std::string(ready ? "광고 재생" : "광고 없음") + " (" + pick->Label() + ")");
    pick->Show(showing_, Listener());
    // A service with nothing to show says so at once.
    Process();
    // Here the advert has already ended without a reward, so the player is told and the caller
    // gets false. An advert completed at once leaves isReward set and returns true.
    if (showing_ == 0 && !isReward) {
        if (gm) gm->getContentText(T("noAdvert"));
        return false;
    }
    return true;
}

void ADSManager::Update() {
    const float dt = eng::E().deltaTime;
    // Services tick before Process, so an outcome they report during this tick is paid in the same
    // frame.
    for (auto& s : services_) s->Tick(dt);
    Process();
    GameManager* gm = GameManager::instance;
    // Without a GameManager the method stops before isReward is cleared, so an earned reward stays
    // pending until one exists.
    if (!gm) return;
    if (isReward) {
        // Cleared before AdsReward runs, so one completed advert pays once.
        isReward = false;
        gm->getContentText2(T("adDone"));
        ++statWatched;
        gm->AdsReward(ads);
    }
    if (gm->event1On || gm->event2On) statBoostSeconds += dt;
}

// ---- Rewards

namespace adverts {

// The band is level / per, capped at the last unit. With 10 levels a band and three units, level
// 25 uses units[2] and pays 26 times it; level 90 would be band 9 and also uses units[2]. A
// negative level counts as 0, `per` is kept at 1 or more to avoid dividing by zero, and the unit
// list needs at least one entry.
int64_t LevelRewardAmount(int level) {
    const auto& units = FeatureNode("adverts.levelRewardUnits");
    const int per = std::max(1, static_cast<int>(Num("levelRewardBandLevels")));
    const int lv = std::max(0, level);
    size_t band = std::min(static_cast<size_t>(lv / per), units.size() - 1);
    return static_cast<int64_t>(lv + 1) * units[band].get<int64_t>();
}

// Entries 2 and 3 of the cool-down list belong to the shop's coin and gold gifts; 0 and 1 are the
// two boosts.
bool ShopClaimable(const GameManager& gm) {
    bool giftFree = !Cooling(gm, 2) || !Cooling(gm, 3);
    return giftFree && (gm.adsPass > 0 || (gm.ADSManager && gm.ADSManager->AnyReady()));
}

void PassRule(GameManager& gm, int kind) {
    if (gm.adsPass <= 0) {
        if (gm.ADSManager) gm.ADSManager->ShowRewarded(kind);
        else gm.getContentText(T("noAdvert"));
        return;
    }
    // The pass is taken first and AdsReward then runs within this same call, without going through
    // ADSManager. With no pass left, the reward comes in a later frame or not at all.
    gm.adsPass -= 1;
    gm.getContentText2(T("adPass"));
    gm.AdsReward(kind);
}

}  // namespace adverts

// Pays reward `kind`, reached from PassRule for a pass and from ADSManager::Update for a watched
// advert. Kinds 2 and 3 start a boost, 1 and 4 pay level coins, 5 pays gold, 6 settles the offline
// reward and 7 shortens a making time.
void GameManager::AdsReward(int kind) {
    switch (kind) {
        case 1:
            // The offer of a visit pays once, however many advert results come for it.
            if (guestSs.empty() || !guestSs[0] || guestSs[0]->TakeOffer())
                SpawnEventCoin2(RewardOrigin(*this), static_cast<int>(adverts::LevelRewardAmount(userLevel)));
            SetActive(PopupEventMenu1, false);
            RefreshPopupOn();
            break;
        case 2:
            // event1On marks the boost as running for the button, while eventGuestOn drives
            // FrameCustomerBoost. Both are set together, and the cool-down starts in the same
            // step, so it runs alongside the boost rather than after it.
            event1On = true;
            event1Time = 0;
            eventGuestOn = true;
            if (!AdsCoolTimeOn.empty()) AdsCoolTimeOn[0] = true;
            break;
        case 3:
            event2On = true;
            event2Time = 0;
            event2 = 2;
            if (AdsCoolTimeOn.size() > 1) AdsCoolTimeOn[1] = true;
            break;
        case 4:
            ShopPopupExit();
            SpawnEventCoin2(RewardOrigin(*this), static_cast<int>(adverts::LevelRewardAmount(userLevel)));
            break;
        case 5:
            ShopPopupExit();
            SpawnEventGoldCoin2(RewardOrigin(*this), static_cast<int>(Num("giftGold")));
            break;
        case 6:
            if (OffLineReward) OffLineReward->Reward(true);
            break;
        case 7:
            getContentText2(T("makingShortcut"));
            // The advert may finish well after the button was pressed, so the index saved by
            // MakingAdsButton is checked against the list again here.
            if (selectMakingOn >= 0 && selectMakingOn < static_cast<int>(makingOnTime.size()))
                makingOnTime[static_cast<size_t>(selectMakingOn)] -= Num("makingShortcutSeconds");
            break;
        default: break;
    }
    // Every kind reaches these tallies, so a reward paid for with a pass is counted as an advert
    // too.
    CountUp(todayAds, "todayAds");
    AddSaturating(acmAds, 1, "acmAds");
}

// Button type 1 is the customer boost (cool-down 0, reward kind 2) and type 2 the double price
// (cool-down 1, reward kind 3). A running boost answers with a notice, and one that is merely
// resting with the click sound alone.
void GameManager::ClickEventButton(int type) {
    BtnClickSound();
    if (type == 0) {
        getContentText2(T("miniGameStart"));
    } else if (type == 1) {
        if (event1On) {
            BtnClickSound2();
            getContentText2(T("guestBoostOn"));
        } else if (!Cooling(*this, 0)) {
            adverts::PassRule(*this, 2);
        }
    } else if (type == 2) {
        if (event2On) {
            BtnClickSound2();
            getContentText2(T("priceBoostOn"));
        } else if (!Cooling(*this, 1)) {
            adverts::PassRule(*this, 3);
        }
    }
}

void GameManager::ClickEventButton2(int type) {
    BtnClickSound();
    if (type == 0) {
        adverts::PassRule(*this, 1);
    } else if (type == 1) {
        visitors::TakePigOffer(*this);
    }
}

void GameManager::MakingAdsButton(int m) {
    // Stored before PassRule, because with a pass AdsReward reads the selection within that very
    // call.
    selectMakingOn = m;
    adverts::PassRule(*this, 7);
}

void GameManager::ShopAdsRewardButton(int input) {
    if (input != 0 && input != 1) return;
    // Input 0 is the coin gift with cool-down 2 and reward kind 4; input 1 is the gold gift with
    // cool-down 3 and reward kind 5.
    const size_t a = input == 0 ? 2 : 3;
    if (Cooling(*this, a)) return;
    adverts::PassRule(*this, input == 0 ? 4 : 5);
    // The gift rests from the press, whether or not the advert is watched.
    if (a < AdsCoolTimeOn.size()) AdsCoolTimeOn[a] = true;
}

void GameManager::ShopPopupOpen() {
    // The dot goes out just when the popup really opened, so a refused open leaves the hint in
    // place.
    if (ui::OpenPopup(*this, ShopPopup) && Dot.size() > 3) SetActive(Dot[3], false);
}

void GameManager::ShopPopupExit() { ui::ClosePopup(*this, ShopPopup); }

// The plus buttons open the shop on the tab that pays in that currency.
void GameManager::coinPlus() {
    // The tab is left as it is while a popup is open, so a press on a plus button does not switch
    // tabs behind the player's back.
    if (!PopupOn) setPopupShop(1);
    ShopPopupOpen();
}
void GameManager::coinPlus2() {
    if (!PopupOn) setPopupShop(0);
    ShopPopupOpen();
}
void GameManager::coinPlus3() {
    if (!PopupOn) setPopupShop(2);
    ShopPopupOpen();
}
void GameManager::coinPlus4() {
    if (!PopupOn) setPopupShop(3);
    ShopPopupOpen();
}

// `input` counts from 1, as the exchange buttons send it: button 4 reads row 3. The price is
// checked before anything changes, and gold equal to the price is enough.
void GameManager::exchangeCoin(int input) {
    const auto& ex = FeatureNode("adverts.exchanges");
    if (input < 1 || input > 6 || static_cast<size_t>(input) > ex.size()) return;
    const auto& row = ex[static_cast<size_t>(input - 1)];
    const int64_t price = row["gold"].get<int64_t>(), coins = row["coin"].get<int64_t>(),
                  ices = row["ice"].get<int64_t>();
    if (gold < price) {
        getContentText(T("noGold"));
        return;
    }
    gold -= price;
    if (coins > 0) AddSaturating(coin, coins, "coin");
    if (ices > 0) AddSaturating(ice, ices, "ice");
    getContentText2(T("exchanged"));
    if (coins > 0) getCoinText(static_cast<int>(coins));
    if (ices > 0) getIceText(static_cast<int>(ices));
    // The label gets the change and not the balance, so a price of 50 is passed as -50.
    getGoldText(static_cast<int>(-price));
}

void GameManager::ClickEventMenu() { ui::OpenPopup(*this, PopupEvent); }

void GameManager::ClickEventMenuExit() { ui::ClosePopup(*this, PopupEvent); }


namespace adverts {

void BuildUI(eng::Scene& sc, GameManager& gm) {
    // Forces the tuning numbers to be read again for the new scene.
    g_tune.loaded = false;
    Object* o = sc.Create("ADSManager");
    auto* ads = o->AddBehaviour<ADSManager>();
    ads->SetServices(ServicesFromSettings());
    gm.ADSManager = ads;
    BuildView(sc, gm, *ads);
    backups::SetTimerKeysReader(StartTimers);  // an import's timer keys reach the cool-downs
}

// Gives both lists entries for the two boosts and the two gifts. StartTimers indexes 0 to 3
// directly, so this has to come first. A new timer starts full because FrameCoolDowns counts down
// from the stored value.
void StartNormalise(GameManager& gm) {
    PadTo(gm.AdsCoolTime, 4, Num("coolDownSeconds"));
    PadTo(gm.AdsCoolTimeOn, 4, false);
}

// The shop's dot says a gift waits.
void StartShopDot(GameManager& gm) {
    if (gm.Dot.size() > 3) SetActive(gm.Dot[3], ShopClaimable(gm));
}

// FrameCustomerBoost returns early while no boost runs and then leaves its picture alone, so the
// hidden starting state has to be set here.
void StartResetBoostImages(GameManager& gm) {
    for (auto* o : gm.eventSkillImg) SetActive(o, false);
}

// Belongs before StartTimers, which restores eventGuestOn from the preferences. Run afterwards, it
// would stop a restored boost in FrameCustomerBoost, the step that also clears event1On.
void StartResetEventGuest(GameManager& gm) {
    gm.eventGuestOn = false;
    gm.evnetGuestSpawnTime = 0;
    gm.evnetGuestCnt = 0;
}

// Boost and cool-down timers from the preference store.
void StartTimers(GameManager& gm) {
    auto& prefs = eng::E().prefs();
    // This one key stands for the whole set: when it is present, the other timer keys are read as
    // well.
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
        // A damaged preferences file must not stop the timers ending.
        auto clampTimer = [](float& t, float lo, float hi) {
            // Written as a negated range test so that NaN, which fails every comparison, is caught
            // too and becomes `lo`. A value above the range becomes `hi`.
            if (!(t >= lo && t <= hi)) t = t > hi ? hi : lo;
        };
        const float boost = Num("boostSeconds"), cool = Num("coolDownSeconds");
        // The extra second lets a boost saved past its end stay past it, so the next frame step
        // finishes it.
        clampTimer(gm.event1Time, 0, boost + 1);
        clampTimer(gm.event2Time, 0, boost + 1);
        for (auto& t : gm.AdsCoolTime) clampTimer(t, 0, cool);
        if (gm.event2 != 1 && gm.event2 != 2) gm.event2 = 1;
        // The gifts' rest is known only now.
        StartShopDot(gm);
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
    const float cool = Tuning().coolDown;
    for (size_t a = 0; a < gm.AdsCoolTimeOn.size() && a < gm.AdsCoolTime.size(); ++a) {
        Object* btn = a < gm.AdsButton.size() ? gm.AdsButton[a] : nullptr;
        // Remembered because the flag may be cleared below, and the dot should react just to a
        // rest that ended in this frame.
        const bool was = gm.AdsCoolTimeOn[a];
        if (was) {
            gm.AdsCoolTime[a] -= dt;
            SetInteractable(btn, false);
            const int t = TruncSec(gm.AdsCoolTime[a]);
            auto txt = [&gm, a] { return MinSec(gm.AdsCoolTime[a]); };
            if (a == 0) SetTextFor(gm.eventTimeText1, {t}, txt);
            if (a == 1) SetTextFor(gm.eventTimeText2, {t}, txt);
        }
        // Tested for adverts at rest or not, so a timer restored as 0 while not resting is
        // refilled here before its next use.
        if (gm.AdsCoolTime[a] <= 0) {
            gm.AdsCoolTimeOn[a] = false;
            gm.AdsCoolTime[a] = cool;
            SetInteractable(btn, true);
            SetText(gm.eventTimeText1, "");
            SetText(gm.eventTimeText2, "");
            // A shop gift that rests no more is worth the dot again.
            if (was && a >= 2 && gm.Dot.size() > 3 && !IsActive(gm.ShopPopup)) SetActive(gm.Dot[3], ShopClaimable(gm));
        }
    }
}

// Double-price boost.
void FrameDoublePrice(GameManager& gm) {
    if (gm.event2On) {
        // Built only when the whole second shown moves.
        const int shown = TruncSec(std::max(0.0f, Tuning().boost - gm.event2Time));
        SetTextFor(gm.Event2Text, {shown}, [&gm] { return BoostLeft(gm.event2Time); });
        gm.event2Time += eng::E().deltaTime;
        gm.event2 = 2;
        if (gm.eventSkillImg.size() > 1) SetActive(gm.eventSkillImg[1], true);
        if (gm.event2Time > Tuning().boost) {
            // event2 still holds 2 for the rest of this frame; the next call takes the other
            // branch and sets it back to 1.
            gm.event2On = false;
            gm.event2Time = 0;
        }
    } else {
        gm.event2 = 1;
        if (gm.eventSkillImg.size() > 1) SetActive(gm.eventSkillImg[1], false);
    }
}

// Customer boost: one boost customer every few seconds up to `event1N`.
void FrameCustomerBoost(GameManager& gm) {
    if (!gm.eventGuestOn) return;
    const float dt = eng::E().deltaTime;
    gm.event1Time += dt;
    if (gm.event1Time <= Tuning().boost) {
        if (!gm.eventSkillImg.empty()) SetActive(gm.eventSkillImg[0], true);
        gm.evnetGuestSpawnTime += dt;
        // The spawn timer keeps growing while the customer limit is reached, so if the count
        // drops, a new customer can come in the very next frame.
        if (gm.evnetGuestSpawnTime > Tuning().guestEvery && gm.evnetGuestCnt < gm.event1N) {
            gm.SpawnEventGuest();
            gm.evnetGuestSpawnTime = 0;
            gm.evnetGuestCnt += 1;
        }
    } else {
        if (!gm.eventSkillImg.empty()) SetActive(gm.eventSkillImg[0], false);
        // Clearing eventGuestOn makes later frames return at the top. event1On is cleared with it,
        // so the menu button stops reporting a running boost.
        gm.eventGuestOn = false;
        gm.event1On = false;
        gm.event1Time = 0;
    }
}

void FramePasses(GameManager& gm) {
    SetTextFor(gm.AdsPassText, {gm.adsPass}, [&gm] { return FormatN0(gm.adsPass); });
}

// The shop advert's reward label.
// Rebuilt only when the level changes (the reward table is not read every frame).
void FrameShopAdsLabel(GameManager& gm) {
    SetTextFor(gm.shopAdsText, {gm.userLevel}, [&gm] { return "x" + FormatN0(LevelRewardAmount(gm.userLevel)); });
}

}  // namespace adverts
