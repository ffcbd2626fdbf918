// Rewarded adverts, the two timed boosts, the event menu and the shop.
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
#include "platform/Log.h"
#include "rewards/adverts/ADSManager.h"
#include "rewards/adverts/AdvertsModule.h"
#include "rewards/offline/OffLineReward.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"

namespace {

using eng::Vec2;

float Num(const std::string& key) { return FeatureNode("adverts." + key).get<float>(); }
const std::string& T(const std::string& key) { return Txt("adverts." + key); }

Vec2 L(const std::string& key) {
    const auto& j = FeatureNode("adverts.layout." + key);
    return {j[0].get<float>(), j[1].get<float>()};
}
Vec2 L(const std::string& key, size_t i) {
    const auto& j = FeatureNode("adverts.layout." + key)[i];
    return {j[0].get<float>(), j[1].get<float>()};
}
float LAt(const std::string& key, size_t i) { return FeatureNode("adverts.layout." + key)[i].get<float>(); }

// The numbers the frame steps read, taken from the data once a scene is built.
struct Tune {
    float coolDown = 0, boost = 0, guestEvery = 0;
    bool loaded = false;
};
Tune g_tune;

const Tune& Tuning() {
    if (!g_tune.loaded)
        g_tune = {Num("coolDownSeconds"), Num("boostSeconds"), Num("boostGuestEverySeconds"), true};
    return g_tune;
}

// Behind each card and exchange row: a warmer shade of the popup's cream.
const eng::Color kCardTint{1.0f, 0.89f, 0.77f, 1};

// "{0}" in a text replaced by a value.
std::string Fill(const std::string& text, const std::string& value) {
    std::string s = text;
    auto at = s.find("{0}");
    if (at != std::string::npos) s.replace(at, 3, value);
    return s;
}

// Whole seconds of a float time, dropping the fraction.
int TruncSec(float t) { return static_cast<int>(std::trunc(t)); }

std::string MinSec(float seconds) {
    int t = TruncSec(seconds);
    return std::to_string(t / 60) + "m " + std::to_string(t % 60) + "s";
}

bool Cooling(const GameManager& gm, size_t a) { return a < gm.AdsCoolTimeOn.size() && gm.AdsCoolTimeOn[a]; }

// The pickups of advert rewards start at the advert controller.
Vec3 RewardOrigin(const GameManager& gm) {
    return gm.ADSManager && gm.ADSManager->gameObject ? gm.ADSManager->gameObject->position() : Vec3{};
}

// Widgets of the feature that the controller has no field for.
struct Card {
    Object* root;
    Object* notice;
    Object* button;
    Object* time;
};

class AdvertsView : public eng::Behaviour {
public:
    AdvertsView() { order = 10; }
    GameManager* gm = nullptr;
    ADSManager* ads = nullptr;
    Object* guestNotice = nullptr;  // the customer boost's running notice
    Object* guestDesc = nullptr;
    Object* eventHint = nullptr;
    std::vector<Object*> giftTime;  // shop gifts' rest texts
    std::vector<Object*> shopTabs;
    Object *passOwned = nullptr, *adsToday = nullptr, *adsTotal = nullptr;
    Object* houseCard = nullptr;
    Object *houseCountdown = nullptr, *houseBar = nullptr;
    bool houseWasShown = false;

    void Update() override;
};

void SetButtonLabel(Object* button, const std::string& text) {
    if (!button) return;
    if (Object* l = button->FindChild(button->name + "Label")) SetText(l, text);
}

void AdvertsView::Update() {
    if (!gm) return;
    const std::string watch = gm->adsPass > 0 ? T("usePass") : T("watchAdvert");
    for (size_t a = 0; a < gm->AdsButton.size(); ++a) {
        bool running = (a == 0 && gm->event1On) || (a == 1 && gm->event2On);
        SetButtonLabel(gm->AdsButton[a], running ? T("boostRunning") : Cooling(*gm, a) ? T("resting") : watch);
    }
    if (gm->eventGuestOn)
        SetText(guestNotice, T("guestBoostRunning") + MinSec(std::max(0.0f, Tuning().boost - gm->event1Time)));
    else
        SetText(guestNotice, Cooling(*gm, 0) ? "" : T("boostReady"));
    if (!gm->event2On) SetText(gm->Event2Text, Cooling(*gm, 1) ? "" : T("boostReady"));
    SetText(guestDesc, Fill(T("guestBoostDesc"), std::to_string(gm->event1N)));
    SetText(eventHint, Fill(T("eventHint"), FormatN0(gm->adsPass)));
    for (size_t i = 0; i < giftTime.size(); ++i) {
        size_t a = 2 + i;
        SetText(giftTime[i], Cooling(*gm, a) && a < gm->AdsCoolTime.size()
                                 ? T("giftCoolDown") + MinSec(gm->AdsCoolTime[a])
                                 : T("giftDesc"));
    }
    SetText(passOwned, Fill(T("passOwned"), FormatN0(gm->adsPass)));
    SetText(adsToday, Fill(T("adsToday"), FormatN0(gm->todayAds)));
    SetText(adsTotal, Fill(T("adsTotal"), FormatN0(gm->acmAds)));

    eng::HouseAdService* house = ads ? ads->house() : nullptr;
    bool shown = house && house->Showing();
    if (shown && !houseWasShown && houseCard) houseCard->SetAsLastSibling();  // over every popup
    houseWasShown = shown;
    SetActive(houseCard, shown);
    if (shown) {
        SetText(houseCountdown, house->Ended()
                                    ? T("houseEnded")
                                    : Fill(T("houseCountdown"), std::to_string(static_cast<int>(
                                                                    std::ceil(house->SecondsLeft())))));
        if (houseBar && houseBar->slider)
            houseBar->slider->value = house->Seconds() > 0 ? 1 - house->SecondsLeft() / house->Seconds() : 1;
    }
}

ui::PopupParts MakeShell(eng::Scene& sc, const std::string& name, const std::string& title,
                         std::function<void(int)> close) {
    eng::Vec2 big{LayoutPoint("ui.popup.size").x, LayoutPoint("ui.popup.size").y};
    return ui::Popup(sc, name, title, big, std::move(close));
}

// One boost or gift: picture, title, description, a notice line, the advert button and its rest text.
Card MakeCard(eng::Scene& sc, Object* parent, const std::string& name, float y, const std::string& icon,
              const std::string& title, const std::string& desc, const std::string& buttonName,
              std::function<void(int)> onClick, int arg) {
    Card c{};
    c.root = ui::Image(sc, parent, name, "", {0, y}, L("cardSize"), kCardTint);
    c.root->image->raycastTarget = false;
    ui::Image(sc, c.root, name + "Icon", icon, L("cardIcon"), L("cardIconSize"))->image->raycastTarget = false;
    ui::Label(sc, c.root, name + "Title", title, L("cardTitle"), L("cardTitleSize"), 34, ui::kInk, eng::Align::Left,
              true);
    Object* d = ui::Label(sc, c.root, name + "Desc", desc, L("cardDesc"), L("cardDescSize"), 24, ui::kInk,
                          eng::Align::Left, false);
    d->text->minSize = 18;
    c.notice = ui::Label(sc, c.root, name + "Notice", "", L("cardNotice"), L("cardNoticeSize"), 26, ui::kCoral,
                         eng::Align::Left, true);
    c.notice->text->wrap = false;
    c.notice->text->minSize = 16;
    c.button = ui::Button(sc, c.root, buttonName, "btn_primary", L("cardButton"), L("cardButtonSize"),
                          T("watchAdvert"), std::move(onClick), arg, 28);
    c.time = ui::Label(sc, c.root, name + "Time", "", L("cardTime"), L("cardTimeSize"), 26, ui::kInk,
                       eng::Align::Center, true);
    c.time->text->wrap = false;
    c.time->text->minSize = 14;
    return c;
}

void BuildEventMenu(eng::Scene& sc, GameManager& gm, AdvertsView& view) {
    auto p = MakeShell(sc, "PopupEvent", Txt("titles.event"), ui::GameOp([](GameManager& g, int) { g.ClickEventMenuExit(); }));
    gm.PopupEvent = p.root;
    auto press = ui::GameOp([](GameManager& g, int a) { g.ClickEventButton(a); });
    Card guest = MakeCard(sc, p.panel, "EventGuest", LAt("boostCardY", 0), "boost_guests", T("guestBoostTitle"),
                          Fill(T("guestBoostDesc"), std::to_string(gm.event1N)), "AdsButton0", press, 1);
    Card price = MakeCard(sc, p.panel, "EventPrice", LAt("boostCardY", 1), "boost_price", T("priceBoostTitle"),
                          T("priceBoostDesc"), "AdsButton1", press, 2);
    // The description counts the boost customers the staff skill adds, so it follows them.
    view.guestDesc = guest.root->FindChild("EventGuestDesc");
    gm.eventTimeText1 = guest.time;
    gm.eventTimeText2 = price.time;
    gm.Event2Text = price.notice;
    view.guestNotice = guest.notice;
    gm.AdsButton = {guest.button, price.button};
    view.eventHint = ui::Label(sc, p.panel, "EventHint", "", L("eventHint"), L("eventHintSize"), 24, ui::kInk,
                               eng::Align::Center, false);
}

void BuildShop(eng::Scene& sc, GameManager& gm, AdvertsView& view) {
    auto p = MakeShell(sc, "ShopPopup", Txt("titles.shop"), ui::GameOp([](GameManager& g, int) { g.ShopPopupExit(); }));
    gm.ShopPopup = p.root;
    const char* tabText[4] = {"tabGifts", "tabCoins", "tabIce", "tabPass"};
    for (int t = 0; t < 4; ++t) {
        Object* b = ui::Button(sc, p.panel, "ShopTab" + std::to_string(t), t == 0 ? "btn_primary" : "btn_secondary",
                               {LAt("tabsX", static_cast<size_t>(t)), Num("layout.tabsY")}, L("tabSize"),
                               T(tabText[t]), ui::GameOp([](GameManager& g, int tab) {
                                   g.BtnClickSound();
                                   g.setPopupShop(tab);
                               }),
                               t, 24);
        view.shopTabs.push_back(b);
    }
    Object* tabs[4];
    for (int t = 0; t < 4; ++t) {
        tabs[t] = sc.Create("PopupShop" + std::to_string(t), p.panel, true);
        tabs[t]->SetActive(t == 0);
    }
    gm.PopupShop0 = tabs[0];
    gm.PopupShop1 = tabs[1];
    gm.PopupShop2 = tabs[2];
    gm.PopupShop3 = tabs[3];

    // Gifts by advert.
    auto gift = ui::GameOp([](GameManager& g, int a) { g.ShopAdsRewardButton(a); });
    Card coins = MakeCard(sc, tabs[0], "ShopGiftCoin", LAt("giftCardY", 0), "icon_coin", T("giftCoinTitle"), "", "AdsButton2", gift, 0);
    Card gold = MakeCard(sc, tabs[0], "ShopGiftGold", LAt("giftCardY", 1), "icon_gold", T("giftGoldTitle"), "", "AdsButton3", gift, 1);
    gm.AdsButton.push_back(coins.button);
    gm.AdsButton.push_back(gold.button);
    gm.shopAdsText = coins.notice;
    SetText(gold.notice, "x" + std::to_string(static_cast<int>(Num("giftGold"))));
    view.giftTime = {coins.root->FindChild("ShopGiftCoinDesc"), gold.root->FindChild("ShopGiftGoldDesc")};
    coins.time->SetActive(false);
    gold.time->SetActive(false);

    // The six exchanges: three into coins, three into ice.
    const auto& ex = FeatureNode("adverts.exchanges");
    for (size_t i = 0; i < ex.size() && i < 6; ++i) {
        Object* tab = tabs[i < 3 ? 1 : 2];
        std::string n = "Exchange" + std::to_string(i + 1);
        Object* row = ui::Image(sc, tab, n, "", {0, LAt("exchangeRowY", i % 3)}, L("exchangeRowSize"),
                                kCardTint);
        row->image->raycastTarget = false;
        Vec2 is = L("exchangeIconSize"), amtSize = L("exchangeAmountSize");
        ui::Image(sc, row, n + "GiveIcon", "icon_gold", L("exchangeGiveIcon"), is)->image->raycastTarget = false;
        ui::Label(sc, row, n + "Give", FormatN0(ex[i]["gold"].get<int64_t>()), L("exchangeGive"), amtSize, 32,
                  ui::kInk, eng::Align::Left, true);
        ui::Label(sc, row, n + "Arrow", "→", L("exchangeArrow"), L("exchangeArrowSize"), 40, ui::kCoral,
                  eng::Align::Center, true);
        bool ice = ex[i]["ice"].get<int64_t>() > 0;
        ui::Image(sc, row, n + "GetIcon", ice ? "icon_ice" : "icon_coin", L("exchangeGetIcon"), is)
            ->image->raycastTarget = false;
        Object* amt = ui::Label(sc, row, n + "Get",
                                FormatN0(ice ? ex[i]["ice"].get<int64_t>() : ex[i]["coin"].get<int64_t>()),
                                L("exchangeGet"), L("exchangeGetSize"), 32, ui::kInk, eng::Align::Left, true);
        amt->text->wrap = false;
        ui::Button(sc, row, n + "Button", "btn_secondary", L("exchangeButton"), L("exchangeButtonSize"), T("exchange"),
                   ui::GameOp([](GameManager& g, int k) { g.exchangeCoin(k); }), static_cast<int>(i + 1), 28);
    }

    // Advert passes and the advert record.
    ui::Image(sc, tabs[3], "PassIcon", "icon_adpass", L("passIcon"), L("passIconSize"))->image->raycastTarget = false;
    Object* lines[3];
    for (size_t i = 0; i < 3; ++i)
        lines[i] = ui::Label(sc, tabs[3], "PassLine" + std::to_string(i), "", {0, LAt("passLinesY", i)},
                             L("passLineSize"), 30, ui::kInk, eng::Align::Center, i == 0);
    view.passOwned = lines[0];
    view.adsToday = lines[1];
    view.adsTotal = lines[2];
    ui::Label(sc, tabs[3], "PassHint", T("passHint"), L("passHint"), L("passHintSize"), 24, ui::kInk,
              eng::Align::Center, false);
}

void BuildTopBarParts(eng::Scene& sc, GameManager& gm) {
    using Op = void (GameManager::*)();
    const Op ops[4] = {&GameManager::coinPlus, &GameManager::coinPlus2, &GameManager::coinPlus3, &GameManager::coinPlus4};
    const char* names[4] = {"CoinPlusButton", "GoldPlusButton", "IcePlusButton", "AdsPassPlusButton"};
    for (size_t i = 0; i < 4; ++i) {
        Op op = ops[i];
        ui::Button(sc, nullptr, names[i], "btn_plus", L("plusButtons", i), L("plusSize"), "",
                   ui::GameOp([op](GameManager& g, int) { (g.*op)(); }));
    }
    // Running boosts show beside the top bar.
    const char* pics[2] = {"boost_guests", "boost_price"};
    gm.eventSkillImg.clear();
    for (size_t i = 0; i < 2; ++i) {
        Object* o = ui::Image(sc, nullptr, "eventSkillImg" + std::to_string(i), pics[i], L("skillImg", i),
                              L("skillImgSize"));
        o->image->raycastTarget = false;
        o->SetActive(false);
        gm.eventSkillImg.push_back(o);
    }
}

void BuildHouseCard(eng::Scene& sc, ADSManager& ads, AdvertsView& view) {
    Object* layer = sc.Find(ui::kPopupLayer);
    Object* root = ui::Image(sc, layer ? layer : sc.canvas(), "HouseAdCard", "",
                             {eng::kCanvasW / 2.0f, eng::kCanvasH / 2.0f},
                             {static_cast<float>(eng::kCanvasW), static_cast<float>(eng::kCanvasH)},
                             {0.1f, 0.11f, 0.2f, 0.92f});
    Object* card = ui::Image(sc, root, "HouseAdPanel", "panel", L("houseCard"), L("houseCardSize"));
    Object* badge = ui::Image(sc, card, "HouseAdBadge", "", L("houseBadge"), L("houseBadgeSize"), ui::kCoral);
    ui::Label(sc, badge, "HouseAdBadgeText", T("houseBadge"), L("houseBadgeText"), L("houseBadgeSize"), 24, ui::kWhite,
              eng::Align::Center, true);
    ui::Label(sc, card, "HouseAdHeadline", T("houseHeadline"), L("houseHeadline"), L("houseHeadlineSize"), 44,
              ui::kInk, eng::Align::Center, true);
    ui::Image(sc, card, "HouseAdArt", "house_ad", L("houseArt"), L("houseArtSize"))->image->raycastTarget = false;
    for (size_t i = 0; i < 3; ++i)
        ui::Label(sc, card, "HouseAdLine" + std::to_string(i), T("houseLine" + std::to_string(i)),
                  {0, LAt("houseLinesY", i)}, L("houseLineSize"), 28, ui::kInk, eng::Align::Center, false);
    view.houseCountdown = ui::Label(sc, card, "HouseAdCountdown", "", L("houseCountdown"), L("houseCountdownSize"), 30,
                                    ui::kCoral, eng::Align::Center, true);
    Object* bar = sc.Create("HouseAdBar", card, true);
    bar->localPosition = {L("houseBar").x, L("houseBar").y, 0};
    bar->size = L("houseBarSize");
    bar->slider = std::make_unique<eng::SliderWidget>();
    bar->slider->fill = ui::kMint;
    view.houseBar = bar;
    ui::Button(sc, card, "HouseAdClose", "btn_close", L("houseClose"), L("houseCloseSize"), "",
               [&ads](int) {
                   if (auto* g = GameManager::instance) g->BtnClickSound();
                   if (auto* h = ads.house()) h->Close();
               });
    root->SetActive(false);
    view.houseCard = root;
}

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
        auto str = [&](const char* k) { return s.contains(k) && s[k].is_string() ? s[k].get<std::string>() : ""; };
        c.kind = str("kind");
        c.label = str("label");
        c.gameId = str("gameId");
        c.placement = str("placement");
        c.testMode = !test.is_boolean() || test.get<bool>();  // test adverts unless configured otherwise
        c.seconds = Num("houseAd.seconds");
        if (auto svc = eng::MakeAdService(c)) out.push_back(std::move(svc));
    }
    return out;
}

}  // namespace

// ---- The advert controller

eng::HouseAdService* ADSManager::house() const {
    for (auto& s : services_)
        if (auto* h = dynamic_cast<eng::HouseAdService*>(s.get())) return h;
    return nullptr;
}

bool ADSManager::AnyReady() const {
    for (auto& s : services_)
        if (s->IsReady()) return true;
    return false;
}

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
        eng::AdService* svc = showingService_;
        showing_ = 0;
        showingService_ = nullptr;
        switch (r.outcome) {
            case eng::AdOutcome::Completed:
                if (svc && r.placement == svc->Placement()) {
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
    if (!pick && !services_.empty()) pick = services_.back().get();
    if (!pick) {
        eng::LogInfo("광고 없음 (no advert service runs)");
        if (gm) gm->getContentText(T("noAdvert"));
        return false;
    }
    ads = kind;
    isReward = false;
    showing_ = ++nextShowId_;
    showingService_ = pick;
    eng::LogInfo(std::string(ready ? "광고 재생" : "광고 없음") + " (" + pick->Label() + ")");
    pick->Show(showing_, Listener());
    // A service with nothing to show says so at once.
    Process();
    if (showing_ == 0 && !isReward) {
        if (gm) gm->getContentText(T("noAdvert"));
        return false;
    }
    return true;
}

void ADSManager::Update() {
    const float dt = eng::E().deltaTime;
    for (auto& s : services_) s->Tick(dt);
    Process();
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    if (isReward) {
        isReward = false;
        gm->getContentText2(T("adDone"));
        ++statWatched;
        gm->AdsReward(ads);
    }
    if (gm->event1On || gm->event2On) statBoostSeconds += dt;
}

// ---- Rewards

namespace adverts {

int64_t LevelRewardAmount(int level) {
    const auto& units = FeatureNode("adverts.levelRewardUnits");
    const int per = std::max(1, static_cast<int>(Num("levelRewardBandLevels")));
    const int lv = std::max(0, level);
    size_t band = std::min(static_cast<size_t>(lv / per), units.size() - 1);
    return static_cast<int64_t>(lv + 1) * units[band].get<int64_t>();
}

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
    gm.adsPass -= 1;
    gm.getContentText2(T("adPass"));
    gm.AdsReward(kind);
}

}  // namespace adverts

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
            if (selectMakingOn >= 0 && selectMakingOn < static_cast<int>(makingOnTime.size()))
                makingOnTime[static_cast<size_t>(selectMakingOn)] -= Num("makingShortcutSeconds");
            break;
        default: break;
    }
    CountUp(todayAds, "todayAds");
    AddSaturating(acmAds, 1, "acmAds");
}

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
        if (guestSs.size() > 1 && guestSs[1]) guestSs[1]->TakeOffer();
        SetActive(PopupEventMenu2, false);
        RefreshPopupOn();
        // After the popup has gone, which takes its own notices with it.
        getContentText2(T("visitorPigBye"));
    }
}

void GameManager::MakingAdsButton(int m) {
    selectMakingOn = m;
    adverts::PassRule(*this, 7);
}

void GameManager::ShopAdsRewardButton(int input) {
    if (input != 0 && input != 1) return;
    const size_t a = input == 0 ? 2 : 3;
    if (Cooling(*this, a)) return;
    adverts::PassRule(*this, input == 0 ? 4 : 5);
    // The gift rests from the press, whether or not the advert is watched.
    if (a < AdsCoolTimeOn.size()) AdsCoolTimeOn[a] = true;
}

void GameManager::ShopPopupOpen() {
    if (PopupOn || !ShopPopup) return;
    SetActive(ShopPopup, true);
    PopupOn = true;
    if (Dot.size() > 3) SetActive(Dot[3], false);
    BtnClickSound();
}

void GameManager::ShopPopupExit() {
    SetActive(ShopPopup, false);
    RefreshPopupOn();
    BtnClickSound();
}

// The plus buttons open the shop on the tab that pays in that currency.
void GameManager::coinPlus() {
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

void GameManager::setPopupShop(int tab) {
    if (tab < 0 || tab > 3) return;
    Object* tabs[4] = {PopupShop0, PopupShop1, PopupShop2, PopupShop3};
    for (int t = 0; t < 4; ++t) SetActive(tabs[t], t == tab);
    AdvertsView* view = ADSManager && ADSManager->gameObject ? ADSManager->gameObject->GetBehaviour<AdvertsView>() : nullptr;
    if (view)
        for (size_t t = 0; t < view->shopTabs.size(); ++t)
            SetPicture(view->shopTabs[t], static_cast<int>(t) == tab ? "btn_primary" : "btn_secondary");
}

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
    getGoldText(static_cast<int>(-price));
}

void GameManager::ClickEventMenu() {
    if (PopupOn || !PopupEvent) return;
    BtnClickSound();
    SetActive(PopupEvent, true);
    PopupOn = true;
}

void GameManager::ClickEventMenuExit() {
    BtnClickSound();
    SetActive(PopupEvent, false);
    RefreshPopupOn();
}


namespace adverts {

void BuildUI(eng::Scene& sc, GameManager& gm) {
    g_tune.loaded = false;
    Object* o = sc.Create("ADSManager");
    auto* ads = o->AddBehaviour<ADSManager>();
    ads->SetServices(ServicesFromSettings());
    gm.ADSManager = ads;
    auto* view = o->AddBehaviour<AdvertsView>();
    view->gm = &gm;
    view->ads = ads;
    BuildTopBarParts(sc, gm);
    BuildEventMenu(sc, gm, *view);
    BuildShop(sc, gm, *view);
    BuildHouseCard(sc, *ads, *view);
}

void StartNormalise(GameManager& gm) {
    PadTo(gm.AdsCoolTime, 4, Num("coolDownSeconds"));
    PadTo(gm.AdsCoolTimeOn, 4, false);
}

// The shop's dot says a gift waits.
void StartShopDot(GameManager& gm) {
    if (gm.Dot.size() > 3) SetActive(gm.Dot[3], ShopClaimable(gm));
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
        // A damaged preferences file must not stop the timers ending.
        auto clampTimer = [](float& t, float lo, float hi) {
            if (!(t >= lo && t <= hi)) t = t > hi ? hi : lo;
        };
        const float boost = Num("boostSeconds"), cool = Num("coolDownSeconds");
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
        const bool was = gm.AdsCoolTimeOn[a];
        if (was) {
            gm.AdsCoolTime[a] -= dt;
            SetInteractable(btn, false);
            const int t = TruncSec(gm.AdsCoolTime[a]);
            auto txt = [&gm, a] { return MinSec(gm.AdsCoolTime[a]); };
            if (a == 0) SetTextFor(gm.eventTimeText1, {t}, txt);
            if (a == 1) SetTextFor(gm.eventTimeText2, {t}, txt);
        }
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
        const int shown = TruncSec(gm.event2Time);
        SetTextFor(gm.Event2Text, {shown}, [shown] { return Txt("doubleCool") + std::to_string(shown); });
        gm.event2Time += eng::E().deltaTime;
        gm.event2 = 2;
        if (gm.eventSkillImg.size() > 1) SetActive(gm.eventSkillImg[1], true);
        if (gm.event2Time > Tuning().boost) {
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
        if (gm.evnetGuestSpawnTime > Tuning().guestEvery && gm.evnetGuestCnt < gm.event1N) {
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
// Rebuilt only when the level changes (the reward table is not read every frame).
void FrameShopAdsLabel(GameManager& gm) {
    SetTextFor(gm.shopAdsText, {gm.userLevel}, [&gm] { return "x" + std::to_string(LevelRewardAmount(gm.userLevel)); });
}

}  // namespace adverts
