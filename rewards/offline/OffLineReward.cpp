// Offline earnings and the day change.
// Owns: the time request and its source, the offline check and the welcome-back popup
// (`RewardPopup`, `reCoin`), the day change (`resetQuestDay` is the quests' own), the
// catch-up of workshop slots and furniture gold timers, `setSaveTime`, `setSearchTime`,
// `checkSaveTime`, and the keys "LastTime", "PaidTime", "QuestDay", "SaveTime",
// "SearchTime" and the kept offer "OfflineOffer", "OfflineOfferKind", "OfflineOfferAway".
#include "rewards/offline/OffLineReward.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "core/TimeText.h"
#include "persistence/cloud/CloudModule.h"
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
int64_t g_earliest = -1;

// Keys of the welcome-back offer still on screen: it survives a quit until taken.
const char* const kOfferKey = "OfflineOffer";
const char* const kOfferKindKey = "OfflineOfferKind";
const char* const kOfferAwayKey = "OfflineOfferAway";
// The moment up to which time away has been paid (or offered).
const char* const kPaidKey = "PaidTime";

// The day this build was made (the compiler's "Mmm dd yyyy"): no true time is earlier.
int64_t BuildDate() {
    static const int64_t date = [] {
        const std::string d = __DATE__;
        const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const auto m = months.find(d.substr(0, 3)) / 3 + 1;
        char iso[32];
        std::snprintf(iso, sizeof iso, "%s-%02u-%02dT00:00:00Z", d.substr(7, 4).c_str(), static_cast<unsigned>(m),
                      std::atoi(d.substr(4, 2).c_str()));
        return ParseTimeText(iso).value_or(0);
    }();
    return date;
}
int64_t EarliestTime() { return g_earliest >= 0 ? g_earliest : BuildDate(); }

// Minutes east of UTC that a stored time text was written in.
std::optional<int> ZoneOf(const std::string& t) {
    if (!ParseTimeText(t)) return std::nullopt;
    if (t.size() == 20) return 0;
    const int m = ((t[20] - '0') * 10 + (t[21] - '0')) * 60 + (t[23] - '0') * 10 + (t[24] - '0');
    return t[19] == '-' ? -m : m;
}

// The calendar day of a time in a zone, as a day number (the same test as comparing "yyyyMMdd").
int64_t DayIn(int64_t unixSeconds, int zoneMinutes) {
    const int64_t local = unixSeconds + static_cast<int64_t>(zoneMinutes) * 60;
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
    ahead_ = false;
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

void OffLineReward::TakeAnswer(const eng::WebTimeAnswer& a) {
    switch (a.kind) {
        case eng::WebTimeAnswer::Unreachable:
            eng::LogInfo("time: server not reached (" + a.detail + "); the device clock is used");
            TakeSource(Source::Device, 0);
            return;
        case eng::WebTimeAnswer::BadDate:
            eng::LogWarning("time: " + a.detail + "; no offline check in this run");
            source_ = Source::Abandoned;
            CatchUp(0);
            return;
        case eng::WebTimeAnswer::Time:
            break;
    }
    const int64_t t = a.unixSeconds;
    const auto stamp = ReadTimeKey("LastTime");
    const int64_t device = eng::E().clock().NowUnixSeconds();
    const std::string said = t <= offline::kLatestTime ? FormatTimeText(t, 0) : "a time past the year 9999";
    if (t < EarliestTime() || t > offline::kLatestTime) {
        eng::LogWarning("time: the server says " + said + ", outside the years this build believes; the device clock is used");
        TakeSource(Source::Device, 0);
    } else if (stamp && t < *stamp - Int("serverBehindSeconds")) {
        // Believing it would pay the same time again once the stamp is reached.
        eng::LogWarning("time: the server says " + said + ", before the stored stamp; the device clock is used");
        TakeSource(Source::Device, 0);
    } else if (t > device + Int("serverAheadSeconds")) {
        // One of the two clocks is far off: at most the one-day amount, once (the paid moment
        // moves to the server's time), and the run goes on the device clock.
        eng::LogWarning("time: the server says " + said + ", far ahead of the device clock; at most one day is paid");
        TakeSource(Source::Device, 0);
        ahead_ = true;
        aheadBase_ = t;
    } else {
        eng::LogInfo("time: the server's time is used");
        TakeSource(Source::Web, t);
    }
}

void OffLineReward::TakeSource(Source s, int64_t baseTime) {
    source_ = s;
    steadyBase_ = eng::E().clock().SteadySeconds();
    base_ = s == Source::Device ? eng::E().clock().NowUnixSeconds() : baseTime;
    // Whichever source answered, the stored stamp never moves backward: a clock behind it
    // stamps from the stamp on, and pays nothing until the source's own time passes it.
    floor_ = ReadTimeKey("LastTime").value_or(INT64_MIN);
    if (base_ > offline::kLatestTime) {
        eng::LogWarning("time: the clock is past the years a stamp can hold; no offline check in this run");
        source_ = Source::Abandoned;
        CatchUp(0);
    }
}

int64_t OffLineReward::Elapsed() {
    return static_cast<int64_t>(std::floor(std::max(0.0, eng::E().clock().SteadySeconds() - steadyBase_)));
}

int64_t OffLineReward::SourceNow() {
    if (source_ == Source::Web || source_ == Source::Device) return base_ + Elapsed();
    return eng::E().clock().NowUnixSeconds();
}

int64_t OffLineReward::Now() {
    if (source_ == Source::Web || source_ == Source::Device) return std::max(base_, floor_) + Elapsed();
    return eng::E().clock().NowUnixSeconds();
}

void OffLineReward::Update() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    if (source_ == Source::Waiting && request_) {
        if (auto a = request_->Poll()) {
            request_.reset();
            TakeAnswer(*a);
        }
    }
    if (!cntSts && (source_ == Source::Web || source_ == Source::Device)) CheckLastTime();
    if (cntSts) {
        const int zone = eng::E().clock().UtcOffsetMinutes();
        if (zone != writtenZone_) writtenStamp_ = writtenPaid_ = INT64_MIN;
        writtenZone_ = zone;
        WriteStamp("LastTime", Now(), writtenStamp_);
        // The far-ahead server's clock is the paid one: play time is not paid as time away.
        if (ahead_) WriteStamp(kPaidKey, aheadBase_ + Elapsed(), writtenPaid_);
    }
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
    const int64_t payNow = ahead_ ? aheadBase_ + Elapsed() : ntcTime;
    const bool firstRun = !prefs.HasKey("LastTime");
    connectTime = prefs.GetString("LastTime");
    QuestDay = prefs.GetString("QuestDay");
    if (gm) {
        gm->QuestDay = QuestDay;
        gm->connectTime = connectTime;
    }
    DayChange(firstRun);
    // The span runs from the later of the stamp and the last paid moment.
    const auto stamp = ParseTimeText(connectTime);
    auto paid = ReadTimeKey(kPaidKey);
    if (paid && source_ == Source::Web && *paid > payNow + Int("serverAheadSeconds")) {
        // Paid up to a moment only a far-ahead server ever said, and now the server and the
        // device agree: that moment is forgotten, or nothing would be paid for years.
        eng::LogWarning("time: the paid moment " + FormatTimeText(*paid, 0) + " is far ahead of the agreeing clocks; forgotten");
        paid.reset();
    }
    std::optional<int64_t> from = stamp;
    if (paid && (!from || *paid > *from)) from = paid;
    int64_t span = from ? std::max<int64_t>(0, payNow - *from) : 0;
    if (!firstRun && !from)
        eng::LogWarning("time: stored LastTime '" + connectTime.substr(0, 40) + "' is unreadable; nothing paid");
    if (ahead_ && span > 0) eng::LogWarning("time: " + std::to_string(span) + " s away by the far-ahead server");
    Offer(span);
    // A clock that may be wound finishes no more than a day of work.
    const int64_t work = ahead_ || source_ == Source::Device ? std::min(span, Int("fullDaySeconds")) : span;
    CatchUp(static_cast<float>(work / 60 * 60));
    WriteTimeKey(kPaidKey, std::max(payNow, paid.value_or(payNow)));
    cntSts = true;
    WriteTimeKey("LastTime", ntcTime);
    writtenStamp_ = writtenPaid_ = INT64_MIN;  // written here, not by the frame step
}

void OffLineReward::WriteStamp(const std::string& key, int64_t t, int64_t& written) {
    if (t == written) return;
    WriteTimeKey(key, t);
    written = t;
}

void OffLineReward::DayChange(bool firstRun) {
    GameManager* gm = GameManager::instance;
    // The day is counted in the zone the stored day was written in, so moving the
    // device to another zone neither starts a day early nor twice; the stored day
    // never goes back, so a clock set back and forth gives no day again.
    const int64_t now = SourceNow();
    const auto q = ParseTimeText(QuestDay);
    const int zone = q ? *ZoneOf(QuestDay) : eng::E().clock().UtcOffsetMinutes();
    if (q && DayIn(now, zone) <= DayIn(*q, zone)) return;
    eng::E().prefs().SetString("QuestDay", FormatTimeText(now, zone));
    QuestDay = eng::E().prefs().GetString("QuestDay");
    if (gm) gm->QuestDay = QuestDay;
    if (firstRun && !q) return;  // the first day: nothing to reset
    ++dayChanges;
    eng::LogInfo("time: a new day; the daily quests start again");
    if (gm) gm->resetQuestDay();
}

void OffLineReward::Offer(int64_t span) {
    GameManager* gm = GameManager::instance;
    auto& prefs = eng::E().prefs();
    const int64_t fullDay = Int("fullDaySeconds");
    // From a full day on, the one-day amount: coming back later never pays less.
    const int64_t minutes = std::min(span, fullDay) / 60;
    int m = 0;
    if (!minRe.empty() && gm) m = minRe[static_cast<size_t>(std::clamp(gm->userLevel, 0, static_cast<int>(minRe.size()) - 1))];
    reCoin = minutes >= 1 ? minutes * m : 0;
    awaySeconds = span;
    offerKind = ahead_ ? "ahead" : "away";
    // An offer left open when the game closed comes back with the new one.
    if (const int kept = prefs.GetInt(kOfferKey); kept > 0) {
        eng::LogInfo("offline reward: the offer left open last time (" + std::to_string(kept) + ") is offered again");
        reCoin += kept;
        awaySeconds += std::max(0, prefs.GetInt(kOfferAwayKey));
        if (prefs.GetString(kOfferKindKey) == "ahead") offerKind = "ahead";
    }
    if (reCoin > 0) {
        KeepOffer();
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

void OffLineReward::KeepOffer() {
    auto& prefs = eng::E().prefs();
    prefs.SetInt(kOfferKey, static_cast<int>(std::min<int64_t>(reCoin, INT_MAX)));
    prefs.SetString(kOfferKindKey, offerKind);
    prefs.SetInt(kOfferAwayKey, static_cast<int>(std::min<int64_t>(awaySeconds, INT_MAX)));
}

void OffLineReward::CatchUp(float seconds) {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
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
    auto& prefs = eng::E().prefs();
    for (const char* k : {kOfferKey, kOfferKindKey, kOfferAwayKey}) prefs.DeleteKey(k);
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
void SetEarliestTime(int64_t unixSeconds) { g_earliest = unixSeconds; }

void SetFurnitureGoldTimer(GameManager& gm, int f, float seconds) { furniture::SetProductionTimer(gm, f, seconds); }

void BuildUI(eng::Scene& sc, GameManager& gm) {
    Object* o = sc.Create("OffLineReward");
    auto* off = o->AddBehaviour<OffLineReward>();
    gm.OffLineReward = off;
    // The cloud buttons' cool-downs run on this feature's clock.
    cloud::SetCoolDownClock({[](GameManager& g, const std::string& stored) { return g.OffLineReward->checkSaveTime(stored); },
                             [](GameManager& g, const std::string& key) {
                                 if (key == "SaveTime") g.OffLineReward->setSaveTime();
                                 else g.OffLineReward->setSearchTime();
                             }});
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
