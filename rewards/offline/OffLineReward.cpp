// Offline earnings and the day change.
// Owns: the time request and its source, the offline check and the welcome-back popup
// (`RewardPopup`, `reCoin`), the day change (`resetQuestDay` is the quests' own), the
// catch-up of workshop slots and furniture gold timers, `setSaveTime`, `setSearchTime`,
// `checkSaveTime`, and the keys "LastTime", "QuestDay", "SaveTime", "SearchTime".
#include "rewards/offline/OffLineReward.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "core/TimeText.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "rewards/adverts/ADSManager.h"
#include "rewards/offline/OfflineModule.h"
#include "store/furniture/Furniture.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"

namespace {

using eng::Vec2;

const std::string& T(const std::string& key) { return Txt("offline." + key); }
int64_t Int(const std::string& key) { return FeatureNode("offline." + key).get<int64_t>(); }
Vec2 L(const std::string& key) {
    const auto& j = FeatureNode("offline.layout." + key);
    return {j[0].get<float>(), j[1].get<float>()};
}


// Headless runs and tests use the device clock alone unless told otherwise.
offline::TimeServer g_server;

// The local calendar day of a time, as a day number (the same test as comparing "yyyyMMdd").
int64_t LocalDay(int64_t unixSeconds) {
    int64_t local = unixSeconds + static_cast<int64_t>(eng::E().clock().UtcOffsetMinutes()) * 60;
    return local >= 0 ? local / 86400 : (local - 86399) / 86400;
}

std::string AwayText(int64_t span) {
    const int64_t days = span / 86400, hours = span / 3600 % 24, minutes = span / 60 % 60;
    if (days > 0) return Fill(T("awayDays"), std::to_string(days));
    if (hours > 0) return Fill(T("awayHours"), std::to_string(hours), std::to_string(minutes));
    return Fill(T("awayMinutes"), std::to_string(minutes));
}

}  // namespace

// ---- Time source

void OffLineReward::WebChk() {
    cntSts = false;
    if (g_server.configured) {
        const auto& u = SettingsNode("time.url");
        const auto& t = SettingsNode("time.timeoutMs");
        url = u.is_string() ? u.get<std::string>() : "";
        timeoutMs = t.is_number_integer() ? t.get<long>() : 3000;
    } else {
        url = g_server.url;
        timeoutMs = g_server.timeoutMs;
    }
    if (url.empty()) {
        eng::LogInfo("time: no time server set; the device clock is used, with its guards");
        TakeSource(Source::Device, 0);
        return;
    }
    eng::LogInfo("time: asking " + url);
    source_ = Source::Waiting;
    request_ = std::make_unique<eng::WebTimeRequest>(url, timeoutMs);
}

void OffLineReward::WaitForTime() {
    if (request_) request_->Wait();
}

void OffLineReward::TakeSource(Source s, int64_t baseTime) {
    source_ = s;
    steadyBase_ = eng::E().clock().SteadySeconds();
    if (s == Source::Device) {
        // The device clock never takes the stored time backward: a clock set back
        // starts from the last stamp instead.
        base_ = eng::E().clock().NowUnixSeconds();
        if (auto last = ReadTimeKey("LastTime"); last && *last > base_) base_ = *last;
    } else {
        base_ = baseTime;
    }
}

int64_t OffLineReward::Now() {
    if (source_ == Source::Web || source_ == Source::Device) {
        double run = eng::E().clock().SteadySeconds() - steadyBase_;
        return base_ + static_cast<int64_t>(std::floor(std::max(0.0, run)));
    }
    return eng::E().clock().NowUnixSeconds();
}

void OffLineReward::Update() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    if (source_ == Source::Waiting && request_) {
        if (auto a = request_->Poll()) {
            request_.reset();
            switch (a->kind) {
                case eng::WebTimeAnswer::Time:
                    eng::LogInfo("time: the server's time is used");
                    TakeSource(Source::Web, a->unixSeconds);
                    break;
                case eng::WebTimeAnswer::Unreachable:
                    eng::LogInfo("time: server not reached (" + a->detail + "); the device clock is used");
                    TakeSource(Source::Device, 0);
                    break;
                case eng::WebTimeAnswer::BadDate:
                    eng::LogWarning("time: " + a->detail + "; no offline check in this run");
                    source_ = Source::Abandoned;
                    CatchUp(0);
                    break;
            }
        }
    }
    if (!cntSts && (source_ == Source::Web || source_ == Source::Device)) CheckLastTime();
    if (cntSts) WriteTimeKey("LastTime", Now());
    // Closed some other way (the back key): the plain amount is paid, nothing is lost.
    if (reCoin > 0 && !IsActive(RewardPopup)) Reward(false);
    if (reCoin > 0) {
        const bool pass = gm->adsPass > 0;
        if (advertButton) {
            if (Object* l = advertButton->FindChild(advertButton->name + "Label"))
                SetText(l, pass ? T("takePass") : T("takeAdvert"));
        }
    }
}

// ---- The check

void OffLineReward::CheckLastTime() {
    auto& prefs = eng::E().prefs();
    GameManager* gm = GameManager::instance;
    ntcTime = Now();
    float away = 0;
    if (prefs.HasKey("LastTime")) {
        QuestDay = prefs.HasKey("QuestDay") ? prefs.GetString("QuestDay") : "";
        connectTime = prefs.GetString("LastTime");
        if (gm) {
            gm->QuestDay = QuestDay;
            gm->connectTime = connectTime;
        }
        if (ParseTimeText(connectTime)) {
            OpenRewardPopup(connectTime, QuestDay);
            away = getDifSecond(connectTime);
        } else {
            // An unreadable stamp is a first run: stamped now, nothing paid; the day still changes.
            eng::LogWarning("time: stored LastTime '" + connectTime.substr(0, 40) + "' is unreadable; nothing paid");
            OpenRewardPopup("", QuestDay);
        }
    } else if (!prefs.HasKey("QuestDay")) {
        setQuestDay();
    }
    CatchUp(away);
    cntSts = true;
    WriteTimeKey("LastTime", ntcTime);
}

void OffLineReward::OpenRewardPopup(const std::string& connect, const std::string& questDay) {
    GameManager* gm = GameManager::instance;
    // Day change, by the source's calendar day.
    auto q = questDay.empty() ? std::nullopt : ParseTimeText(questDay);
    if (!q || LocalDay(*q) != LocalDay(ntcTime)) {
        setQuestDay();
        ++dayChanges;
        eng::LogInfo("time: a new day; the daily quests start again");
        if (gm) gm->resetQuestDay();
    }
    // The offer.
    auto last = ParseTimeText(connect);
    awaySeconds = last ? std::max<int64_t>(0, ntcTime - *last) : 0;
    const int64_t fullDay = Int("fullDaySeconds");
    // From a full day on, the one-day amount: coming back later never pays less.
    const int64_t minutes = std::min(awaySeconds, fullDay) / 60;
    int m = 0;
    if (!minRe.empty() && gm) m = minRe[static_cast<size_t>(std::clamp(gm->userLevel, 0, static_cast<int>(minRe.size()) - 1))];
    reCoin = minutes >= 1 ? minutes * m : 0;
    if (reCoin > 0) {
        if (gm) SetActive(gm->SilverPaticle, true);
        SetText(reCoinText, "x" + FormatN0(reCoin));
        SetText(awayText, AwayText(awaySeconds));
        SetActive(RewardPopup, true);
        if (RewardPopup) RewardPopup->SetAsLastSibling();
        if (gm) gm->PopupOn = true;
    } else {
        SetActive(RewardPopup, false);
        if (gm) gm->RefreshPopupOn();
    }
}

float OffLineReward::getDifSecond(const std::string& connect) {
    auto last = ParseTimeText(connect);
    if (!last) return 0;
    const int64_t span = std::max<int64_t>(0, ntcTime - *last);
    return static_cast<float>(span / 60 * 60);  // seconds are dropped
}

void OffLineReward::CatchUp(float seconds) {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    // A device clock set forward finishes no more than a day of work.
    if (source_ == Source::Device) seconds = std::min(seconds, static_cast<float>(Int("fullDaySeconds")));
    if (seconds > 0) {
        for (auto& t : gm->makingOnTime)
            if (t > 0) t -= seconds;
    }
    // Producing furniture: the saved timer plus the time away. The pieces copy their own
    // timer into furnitureGoldCurTime every frame, so the saved values were taken at creation.
    for (int f = 0; f < furniture::PieceCount(); ++f) {
        if (!furniture::Produces(f)) continue;
        const size_t i = static_cast<size_t>(f);
        if (i >= gm->furnitureLevel.size() || i >= gm->furnitureGoldCurTime.size() || gm->furnitureLevel[i] < 1)
            continue;
        const float saved = i < savedGoldTimes.size() ? savedGoldTimes[i] : 0.0f;
        offline::SetFurnitureGoldTimer(*gm, f, saved + seconds);
    }
}

void OffLineReward::setQuestDay() {
    WriteTimeKey("QuestDay", ntcTime);
    QuestDay = eng::E().prefs().GetString("QuestDay");
    if (GameManager::instance) GameManager::instance->QuestDay = QuestDay;
}

// ---- Paying

void OffLineReward::Reward(bool AdsSts) {
    GameManager* gm = GameManager::instance;
    // Only an offer on screen pays, and only once: a late advert report finds nothing.
    if (reCoin <= 0) {
        eng::LogInfo("offline reward: nothing offered now; nothing paid");
        return;
    }
    int64_t amount = AdsSts ? reCoin * Int("advertPayNumerator") / std::max<int64_t>(1, Int("advertPayDenominator"))
                            : reCoin;
    reCoin = 0;
    amount = std::min<int64_t>(amount, INT_MAX);
    SetActive(RewardPopup, false);
    if (!gm) return;
    gm->RefreshPopupOn();
    SetActive(gm->SilverPaticle, false);
    gm->getContentText2(T("paid"));
    gm->SpawnEventCoin2(gameObject ? gameObject->position() : Vec3{}, static_cast<int>(amount));
    statPaid += amount;
}

void OffLineReward::AdsReward() {
    GameManager* gm = GameManager::instance;
    if (!gm || reCoin <= 0) return;
    gm->BtnClickSound();
    if (gm->adsPass <= 0) {
        // The popup stays open; a completed advert (kind 6) pays through Reward(true).
        if (gm->ADSManager) gm->ADSManager->ShowAds(6);
        SetActive(gm->SilverPaticle, false);
        return;
    }
    gm->adsPass -= 1;
    gm->getContentText2(Txt("adverts.adPass"));
    Reward(true);
}

// ---- Stored times of the cloud buttons

void OffLineReward::setSaveTime() { WriteTimeKey("SaveTime", Now()); }
void OffLineReward::setSearchTime() { WriteTimeKey("SearchTime", Now()); }

bool OffLineReward::checkSaveTime(const std::string& stored) {
    auto t = ParseTimeText(stored);
    const int64_t now = Now();
    // Unreadable, or later than now (a clock set back): long past, so the buttons never lock.
    if (!t || *t > now) return true;
    return now - *t >= Int("saveWaitSeconds");
}

// ---- Building

namespace offline {

void SetTimeServer(const TimeServer& s) { g_server = s; }

void SetFurnitureGoldTimer(GameManager& gm, int f, float seconds) { furniture::SetProductionTimer(gm, f, seconds); }

void BuildUI(eng::Scene& sc, GameManager& gm) {
    Object* o = sc.Create("OffLineReward");
    auto* off = o->AddBehaviour<OffLineReward>();
    gm.OffLineReward = off;
    off->minRe = JsonList<int>(FeatureNode("offline.minRe"));

    auto p = ui::Popup(sc, "RewardPopup", T("title"), L("panelSize"), nullptr);
    off->RewardPopup = p.root;
    gm.otherHoldingPopups.push_back(p.root);
    ui::Image(sc, p.panel, "RewardPopupPicture", "welcome_back", L("picture"), L("pictureSize"))->image->raycastTarget =
        false;
    off->awayText = ui::Label(sc, p.panel, "RewardPopupAway", "", L("away"), L("awaySize"), 30, ui::kInk,
                              eng::Align::Center, true);
    ui::Label(sc, p.panel, "RewardPopupEarned", T("earned"), L("earned"), L("earnedSize"), 24, ui::kInk,
              eng::Align::Center, false);
    ui::Image(sc, p.panel, "RewardPopupCoin", "icon_coin", L("coinIcon"), L("coinIconSize"))->image->raycastTarget =
        false;
    off->reCoinText = ui::Label(sc, p.panel, "RewardPopupAmount", "", L("amount"), L("amountSize"), 44, ui::kCoral,
                                eng::Align::Left, true);
    off->reCoinText->text->wrap = false;
    off->reCoinText->text->minSize = 24;
    ui::Label(sc, p.panel, "RewardPopupCap", T("capHint"), L("capHint"), L("capHintSize"), 22, ui::kInk,
              eng::Align::Center, false);
    ui::Button(sc, p.panel, "RewardPopupTake", "btn_secondary", L("plainButton"), L("buttonSize"), T("take"),
               ui::GameOp([](GameManager& g, int) {
                   g.BtnClickSound();
                   if (g.OffLineReward) g.OffLineReward->Reward(false);
               }),
               0, 30);
    off->advertButton = ui::Button(sc, p.panel, "RewardPopupAdvert", "btn_primary", L("advertButton"),
                                   L("buttonSize"), T("takeAdvert"), ui::GameOp([](GameManager& g, int) {
                                       if (g.OffLineReward) g.OffLineReward->AdsReward();
                                   }),
                                   0, 28);
}

// Creation: the furniture timers as saved, then the time request.
void StartTimeRequest(GameManager& gm) {
    if (!gm.OffLineReward) return;
    gm.OffLineReward->savedGoldTimes = gm.furnitureGoldCurTime;
    gm.OffLineReward->WebChk();
}

}  // namespace offline
