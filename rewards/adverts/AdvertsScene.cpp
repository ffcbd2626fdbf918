// The adverts feature's widgets: the event menu, the shop with its gift, pass and exchange
// tabs, the top bar's advert parts and the house advert card, and the view that keeps their
// labels current.
#include "rewards/adverts/AdvertsScene.h"

#include "core/GameManager.h"
#include "core/Tables.h"
#include "rewards/adverts/ADSManager.h"
#include "rewards/adverts/Adverts.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"

namespace {

using adverts::Cooling;
using adverts::MinSec;
using adverts::TruncSec;
using eng::Vec2;

// Builds the feature's widgets and keeps their texts in step with the game state. BuildView
// attaches an AdvertsView to the advert controller's object, then creates the top bar parts, the
// event menu, the shop and the house advert card. Widgets that game code updates are stored in
// GameManager fields, the rest in the view. Presses go back to GameManager methods, and
// AdvertsView::Update reads the resulting flags and timers in each frame. The event menu has to be
// built before the shop, because both fill the same AdsButton list.
float Num(const std::string& key) { return FeatureNode("adverts." + key).get<float>(); }
const std::string& T(const std::string& key) { return Txt("adverts." + key); }

// Reads an [x, y] pair from the layout data, used for positions and sizes alike. The overload with
// an index takes the i-th pair of a list, and LAt takes a single number from one.
Vec2 L(const std::string& key) {
    const auto& j = FeatureNode("adverts.layout." + key);
    return {j[0].get<float>(), j[1].get<float>()};
}
Vec2 L(const std::string& key, size_t i) {
    const auto& j = FeatureNode("adverts.layout." + key)[i];
    return {j[0].get<float>(), j[1].get<float>()};
}
float LAt(const std::string& key, size_t i) { return FeatureNode("adverts.layout." + key)[i].get<float>(); }

// Behind each card and exchange row: a warmer shade of the popup's cream.
const eng::Color kCardTint{1.0f, 0.89f, 0.77f, 1};

// Widgets of the feature that the controller has no field for.
struct Card {
    Object* root;
    Object* notice;
    Object* button;
    Object* time;
};

// Refreshes labels from GameManager and shows or hides the house advert card. It lives on the same
// object as ADSManager, where setPopupShop looks it up.
class AdvertsView : public eng::Behaviour {
public:
    // A later order than the controller's -50, so the labels show rewards and timers already
    // settled in this frame.
    AdvertsView() { order = 10; }
    GameManager* gm = nullptr;
    ADSManager* ads = nullptr;
    Object* guestNotice = nullptr;  // the customer boost's running notice
    Object* guestDesc = nullptr;
    Object* eventHint = nullptr;
    // Entry 0 goes with cool-down 2 and entry 1 with cool-down 3, since the first two cool-downs
    // belong to the boosts.
    std::vector<Object*> giftTime;  // shop gifts' rest texts
    std::vector<Object*> shopTabs;
    Object *passOwned = nullptr, *adsToday = nullptr, *adsTotal = nullptr;
    Object* houseCard = nullptr;
    Object *houseCountdown = nullptr, *houseBar = nullptr;
    // The state in the previous frame, kept to notice the moment the card appears.
    bool houseWasShown = false;

    void Update() override;
};

// Finds the text by name, the button's own name followed by "Label", so renaming one without the
// other leaves the label unchanged. A missing button or label is skipped.
void SetButtonLabel(Object* button, const std::string& text) {
    if (!button) return;
    if (Object* l = button->FindChild(button->name + "Label")) SetText(l, text);
}

// Texts of closed popups are left alone: a popup's texts are brought up to date in each frame it shows.
bool Shown(const Object* o) { return o && o->activeInHierarchy(); }

// Writes the texts that depend on flags and timers, skipping widgets that are not visible. The
// countdowns beside the boost buttons are written by FrameCoolDowns instead.
void AdvertsView::Update() {
    if (!gm) return;
    for (size_t a = 0; a < gm->AdsButton.size(); ++a) {
        if (!Shown(gm->AdsButton[a])) continue;
        bool running = (a == 0 && gm->event1On) || (a == 1 && gm->event2On);
        // The order of the tests matters: a boost and its cool-down start together, so the running
        // state has to win over resting. A pass is offered just when neither applies.
        SetButtonLabel(gm->AdsButton[a], running        ? T("boostRunning")
                                         : Cooling(*gm, a) ? T("resting")
                                         : gm->adsPass > 0 ? T("usePass")
                                                           : T("watchAdvert"));
    }
    if (!Shown(guestNotice)) {
    } else if (gm->eventGuestOn)
        SetText(guestNotice, T("guestBoostRunning") + MinSec(std::max(0.0f, Num("boostSeconds") - gm->event1Time)));
    else
        SetText(guestNotice, Cooling(*gm, 0) ? "" : T("boostReady"));
    // FrameDoublePrice owns this text while the boost runs, so it is written here just when the
    // boost is off.
    if (!gm->event2On && Shown(gm->Event2Text)) SetText(gm->Event2Text, Cooling(*gm, 1) ? "" : T("boostReady"));
    if (Shown(guestDesc)) SetText(guestDesc, Fill(T("guestBoostDesc"), std::to_string(gm->event1N)));
    if (Shown(eventHint)) SetText(eventHint, Fill(T("eventHint"), FormatN0(gm->adsPass)));
    for (size_t i = 0; i < giftTime.size(); ++i) {
        // Shifts from the gift's place in the shop to its cool-down entry: gift 1 reads entry 3.
        size_t a = 2 + i;
        if (!Shown(giftTime[i])) continue;
        // The description line doubles as the rest timer, so it returns to the plain description
        // once the gift can be claimed.
        SetText(giftTime[i], Cooling(*gm, a) && a < gm->AdsCoolTime.size()
                                 ? T("giftCoolDown") + MinSec(gm->AdsCoolTime[a])
                                 : T("giftDesc"));
    }
    if (Shown(passOwned)) SetText(passOwned, Fill(T("passOwned"), FormatN0(gm->adsPass)));
    if (Shown(adsToday)) SetText(adsToday, Fill(T("adsToday"), FormatN0(gm->todayAds)));
    if (Shown(adsTotal)) SetText(adsTotal, Fill(T("adsTotal"), FormatN0(gm->acmAds)));

    eng::HouseAdService* house = ads ? ads->house() : nullptr;
    bool shown = house && house->Showing();
    // Raised just when the card appears. This puts it over popups opened earlier without
    // reordering the layer in each frame.
    if (shown && !houseWasShown && houseCard) houseCard->SetAsLastSibling();  // over every popup
    houseWasShown = shown;
    // Follows the service's own state, so the card disappears in the first update after the advert
    // stops showing, however it ended.
    SetActive(houseCard, shown);
    if (shown) {
        // Rounded up, so 4.2 seconds left reads as 5 and the count does not show 0 while time
        // remains.
        SetText(houseCountdown, house->Ended()
                                    ? T("houseEnded")
                                    : Fill(T("houseCountdown"), std::to_string(static_cast<int>(
                                                                    std::ceil(house->SecondsLeft())))));
        // The bar fills as time passes: with 30 seconds in total and 7.5 left it stands at 0.75.
        // An advert of zero length counts as full, which avoids a division by zero.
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
    // The card's background and picture take no pointer presses, so the button on the card is the
    // part that reacts.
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

// Creates the popup with the two boost cards and hands their changing parts to GameManager and the
// view.
void BuildEventMenu(eng::Scene& sc, GameManager& gm, AdvertsView& view) {
    auto p = MakeShell(sc, "PopupEvent", Txt("titles.event"), ui::GameOp([](GameManager& g, int) { g.ClickEventMenuExit(); }));
    gm.PopupEvent = p.root;
    // Both cards share this handler; the last argument of MakeCard, 1 for customers and 2 for
    // prices, tells ClickEventButton which boost is meant.
    auto press = ui::GameOp([](GameManager& g, int a) { g.ClickEventButton(a); });
    Card guest = MakeCard(sc, p.panel, "EventGuest", LAt("boostCardY", 0), "boost_guests", T("guestBoostTitle"),
                          Fill(T("guestBoostDesc"), std::to_string(gm.event1N)), "AdsButton0", press, 1);
    Card price = MakeCard(sc, p.panel, "EventPrice", LAt("boostCardY", 1), "boost_price", T("priceBoostTitle"),
                          T("priceBoostDesc"), "AdsButton1", press, 2);
    // The description counts the boost customers the staff skill adds, so it follows them.
    view.guestDesc = guest.root->FindChild("EventGuestDesc");
    gm.eventTimeText1 = guest.time;
    gm.eventTimeText2 = price.time;
    // The price card's notice is a GameManager field because FrameDoublePrice writes its countdown
    // there, whereas the view writes the customer card's notice.
    gm.Event2Text = price.notice;
    view.guestNotice = guest.notice;
    // Assigned rather than appended, so a rebuilt scene drops its old buttons. Positions 0 and 1
    // have to match the boosts' cool-down entries, because FrameCoolDowns uses one index for both
    // lists.
    gm.AdsButton = {guest.button, price.button};
    view.eventHint = ui::Label(sc, p.panel, "EventHint", "", L("eventHint"), L("eventHintSize"), 24, ui::kInk,
                               eng::Align::Center, false);
}

// Creates the shop with a row of tab buttons and four tab pages, numbered alike: 0 gifts, 1 coins,
// 2 ice, 3 passes. setPopupShop and the plus buttons rely on these numbers.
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
        // Starts on the gifts page, in agreement with the first tab button, which is the one drawn
        // as selected above.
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
    // Appended after the two boost buttons, so the gifts land at positions 2 and 3, the same as
    // their cool-down entries. Built in another order, the timers would disable the wrong buttons.
    gm.AdsButton.push_back(coins.button);
    gm.AdsButton.push_back(gold.button);
    gm.shopAdsText = coins.notice;
    // The gold gift is a fixed amount and is written once. The coin gift grows with the level, so
    // FrameShopAdsLabel keeps its label current.
    SetText(gold.notice, "x" + std::to_string(static_cast<int>(Num("giftGold"))));
    view.giftTime = {coins.root->FindChild("ShopGiftCoinDesc"), gold.root->FindChild("ShopGiftGoldDesc")};
    // The gift cards show their rest time in the description line, so the separate time texts are
    // hidden.
    coins.time->SetActive(false);
    gold.time->SetActive(false);

    // The six exchanges: three into coins, three into ice.
    const auto& ex = FeatureNode("adverts.exchanges");
    // Rows beyond the sixth are not drawn, which is also the highest number exchangeCoin accepts.
    for (size_t i = 0; i < ex.size() && i < 6; ++i) {
        // The place in the data decides the page and the line: i = 4 goes to the ice page, second
        // line, and its button sends 5.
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
        // An ice amount above zero makes this an ice row; otherwise the coin picture and amount
        // are shown.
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
    // The three lines start empty and are filled by AdvertsView::Update while the pass page is
    // visible.
    view.passOwned = lines[0];
    view.adsToday = lines[1];
    view.adsTotal = lines[2];
    ui::Label(sc, tabs[3], "PassHint", T("passHint"), L("passHint"), L("passHintSize"), 24, ui::kInk,
              eng::Align::Center, false);
}

void BuildTopBarParts(eng::Scene& sc, GameManager& gm) {
    using Op = void (GameManager::*)();
    // The methods, the names and the layout positions share one index, so a new plus button needs
    // an entry in each of them.
    const Op ops[4] = {&GameManager::coinPlus, &GameManager::coinPlus2, &GameManager::coinPlus3, &GameManager::coinPlus4};
    const char* names[4] = {"CoinPlusButton", "GoldPlusButton", "IcePlusButton", "AdsPassPlusButton"};
    for (size_t i = 0; i < 4; ++i) {
        // Copied into a local so that the handler holds the method pointer by value; the ops array
        // is gone by the time the button is pressed.
        Op op = ops[i];
        ui::Button(sc, nullptr, names[i], "btn_plus", L("plusButtons", i), L("plusSize"), "",
                   ui::GameOp([op](GameManager& g, int) { (g.*op)(); }));
    }
    // Running boosts show beside the top bar.
    const char* pics[2] = {"boost_guests", "boost_price"};
    // Emptied first because the pictures are appended below. The customer boost has to stay at 0
    // and the double price at 1, as the frame steps address them by position.
    gm.eventSkillImg.clear();
    for (size_t i = 0; i < 2; ++i) {
        Object* o = ui::Image(sc, nullptr, "eventSkillImg" + std::to_string(i), pics[i], L("skillImg", i),
                              L("skillImgSize"));
        o->image->raycastTarget = false;
        o->SetActive(false);
        gm.eventSkillImg.push_back(o);
    }
}

// Builds the card once, hidden, for AdvertsView::Update to show while the house service runs an
// advert. It works without such a service too; the card then stays hidden.
void BuildHouseCard(eng::Scene& sc, ADSManager& ads, AdvertsView& view) {
    Object* layer = sc.Find(ui::kPopupLayer);
    // Placed on the popup layer, or straight on the canvas if that layer is not found. The dark
    // background covers the whole canvas.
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
    // Made by hand from a plain object and a slider: the view moves its value between 0 and 1, and
    // nothing here lets the player drag it.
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
}  // namespace

// Shows one page, hides the others and recolours the tab buttons to match. A number outside 0 to 3
// is ignored, so the current page stays.
void GameManager::setPopupShop(int tab) {
    if (tab < 0 || tab > 3) return;
    Object* tabs[4] = {PopupShop0, PopupShop1, PopupShop2, PopupShop3};
    for (int t = 0; t < 4; ++t) SetActive(tabs[t], t == tab);
    // The view sits on the controller's object. Before BuildView has attached it, the pages still
    // switch and just the button colours are left alone.
    AdvertsView* view = ADSManager && ADSManager->gameObject ? ADSManager->gameObject->GetBehaviour<AdvertsView>() : nullptr;
    if (view)
        for (size_t t = 0; t < view->shopTabs.size(); ++t)
            SetPicture(view->shopTabs[t], static_cast<int>(t) == tab ? "btn_primary" : "btn_secondary");
}

namespace adverts {

void BuildView(eng::Scene& sc, GameManager& gm, ADSManager& ads) {
    // Attached before the builders run, because they store their widgets in it; gm and ads are set
    // first so that its Update has its sources.
    auto* view = ads.gameObject->AddBehaviour<AdvertsView>();
    view->gm = &gm;
    view->ads = &ads;
    BuildTopBarParts(sc, gm);
    BuildEventMenu(sc, gm, *view);
    BuildShop(sc, gm, *view);
    BuildHouseCard(sc, ads, *view);
}

}  // namespace adverts
