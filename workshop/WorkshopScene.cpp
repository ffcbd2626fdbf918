/*
 * Builds the workshop's scene objects from layout numbers in the feature config and drives them
 * afterwards through three small per-frame behaviours. The build functions store the objects they
 * create in GameManager's fields and vectors, or in the behaviours themselves, and later code
 * reaches them by slot index. Buttons forward taps to GameManager or to MiniPopup2, and the
 * behaviours read GameManager's slot data every frame, so the view follows the data without being
 * notified. MiniPopup2 is a small state machine on an existing dialog: "A" offers an item, "B"
 * follows a running slot, and "C" collects a done one. MainPopUp3 and the room's workbench have to
 * exist before the build functions run, or the parts that depend on them are skipped.
 */
#include "workshop/WorkshopScene.h"

#include <cstdint>
#include <memory>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Log.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"
#include "workshop/WorkshopRules.h"

using eng::Vec2;
using namespace ui;

namespace {

const nlohmann::json& L(const std::string& path) { return FeatureNode("workshop.layout." + path); }
float F(const std::string& path) { return L(path).get<float>(); }
// The node must be an array of at least two numbers, x then y, because indexing a const json array
// does not check the range.
Vec2 P(const std::string& path) {
    const auto& j = L(path);
    return {j[0].get<float>(), j[1].get<float>()};
}
float At(const std::string& path, size_t i) { return L(path)[i].get<float>(); }
std::string T(const char* key) { return Txt(std::string("workshop.") + key); }

// Takes a decoration out of tap hit-testing so that the button under it receives the tap. It
// returns its argument, null included, so it can wrap a creation call.
Object* NoRays(Object* o) {
    if (o && o->image) o->image->raycastTarget = false;
    return o;
}

// Purchases and starts: a second tap on the same button within one frame is dropped.
template <class Fn>
std::function<void(int)> Op(Fn f) {
    // std::function copies its callable, so the last frame lives behind a shared pointer and all
    // copies of one handler see the same value. Each Op call makes its own, so two different
    // buttons can both act in one frame. Starting at UINT64_MAX lets a tap in frame 0 through.
    auto last = std::make_shared<uint64_t>(UINT64_MAX);
    return [f, last](int arg) {
        uint64_t frame = eng::E().frameCount;
        if (*last == frame) return;
        *last = frame;
        // The manager is looked up when the tap comes, not captured when the button is built.
        if (GameManager* gm = GameManager::instance) f(*gm, arg);
    };
}

// Holds a raw pointer to the popup, so the popup must live at least as long as the button. The
// buttons built with it sit on that popup's own panel.
template <class Fn>
std::function<void(int)> PopupOp(MiniPopup2* pop, Fn f) {
    return Op([pop, f](GameManager&, int) { f(*pop); });
}

void BuildOffer(Scene& sc, GameManager& gm) {
    Object* card = Image(sc, nullptr, "WorkOnMenu", "panel", P("offer.pos"), P("offer.size"));
    Vec2 size = P("offer.size");
    Label(sc, card, "WorkOnTitle", T("offerTitle"), {0, F("offer.titleY")}, {size.x - 60, 56}, 34, kInk,
          eng::Align::Center, true);
    Label(sc, card, "WorkOnText", T("offerText"), {0, F("offer.textY")}, P("offer.textSize"), 26, kInk,
          eng::Align::Center, false);
    // Positions inside the button count from its centre, so -bs.x / 2 is the left edge. With a
    // width of 300 the gold icon lands at -150 + 44 = -106.
    Vec2 bs = P("offer.buttonSize");
    Object* btn = Button(sc, card, "WorkOnOpenButton", "btn_primary", {0, F("offer.buttonY")}, bs, "",
                         Op([](GameManager& g, int) { g.OpenWorkShopClick(); }));
    NoRays(Image(sc, btn, "WorkOnGoldIcon", "icon_gold", {-bs.x / 2 + 44, -2}, {46, 46}));
    Label(sc, btn, "WorkOnPrice", FormatN0(FeatureNode("workshop.openPrice").get<int64_t>()), {-bs.x / 2 + 112, -2},
          {90, 50}, 30, kWhite, eng::Align::Left, true);
    Label(sc, btn, "WorkOnOpenLabel", T("offerButton"), {bs.x / 2 - 60, -2}, {100, 50}, 32, kWhite, eng::Align::Center,
          true);
    // The card starts hidden; whoever shows it reaches it through gm.WorkOnMenu.
    card->SetActive(false);
    gm.WorkOnMenu = card;
}

// Appends one entry per slot to five parallel vectors of GameManager, which are indexed by slot
// number. It must therefore run once, on empty vectors, and "slots.x" needs an entry for each of
// the kSlots slots.
void BuildSlots(Scene& sc, GameManager& gm, Object* panel) {
    Label(sc, panel, "MakingSlotsHeader", T("slotsHeader"), {0, F("slots.headerY")}, {panel->size.x - 60, 40}, 28, kInk,
          eng::Align::Center, true);
    Vec2 cell = P("slots.cell"), timeSize = P("slots.timeSize"), buySize = P("slots.buySize");
    for (int m = 0; m < workshop::kSlots; ++m) {
        std::string n = std::to_string(m);
        Object* b = Button(sc, panel, "MakingSlot" + n, "", {At("slots.x", static_cast<size_t>(m)), F("slots.y")}, cell, "",
                           Op([m](GameManager& g, int) { g.ClickMakeButtonB(m); }));
        b->image->color = kCell;
        gm.MakingObjImage.push_back(NoRays(Image(sc, b, "MakingObjImage" + n, "", {0, F("slots.imageY")}, P("slots.imageSize"))));
        Object* holder = NoRays(Image(sc, b, "makingRoomOnTimeText" + n, "", {0, F("slots.timeY")}, timeSize, kNavyPlate));
        Object* time = Label(sc, holder, "MakingObjTime" + n, Txt("notMaking"), {0, 0}, {timeSize.x - 12, timeSize.y - 6}, 24,
                             kWhite, eng::Align::Center, true);
        time->text->wrap = false;
        time->text->minSize = 16;
        gm.MakingObjTime.push_back(time);
        gm.makingRoomOnTimeText.push_back(holder);
        // Slot 0 comes free and has neither lock nor buy button. The null entries keep the indices
        // of the later slots right: without them slot 1's lock would sit at index 0.
        if (m == 0) {
            gm.makingRoomOnLockImage.push_back(nullptr);
            gm.makingRoomOnButton.push_back(nullptr);
            continue;
        }
        gm.makingRoomOnLockImage.push_back(
            NoRays(Image(sc, b, "makingRoomOnLockImage" + n, "icon_lock", {0, F("slots.imageY")}, {84, 84})));
        Object* buy = Button(sc, b, "MakingRoomBuy" + n, "btn_primary", {0, F("slots.buyY")}, buySize, "",
                             Op([m](GameManager& g, int) { g.ClickOpenMakingRoom(m); }));
        NoRays(Image(sc, buy, "MakingRoomBuyGold" + n, "icon_gold", {-buySize.x / 2 + 30, -2}, {36, 36}));
        Label(sc, buy, "MakingRoomBuyPrice" + n, FormatN0(workshop::RoomPrice(m)), {18, -2}, {buySize.x - 70, 44}, 26,
              kWhite, eng::Align::Center, true);
        gm.makingRoomOnButton.push_back(buy);
        // A slot that must be bought starts with its lock and buy button on view and its time
        // plate hidden.
        holder->SetActive(false);
    }
}

// Lays the items out row by row: with 2 columns, item 3 goes to column 3 % 2 = 1 and row 3 / 2 =
// 1. The length of makingTime sets the number of items, so the picture, name and ice tables must
// be at least as long.
void BuildItemList(Scene& sc, GameManager& gm, Object* panel) {
    Label(sc, panel, "MakingItemsHeader", T("itemsHeader"), {0, F("items.headerY")}, {panel->size.x - 60, 40}, 28, kInk,
          eng::Align::Center, true);
    Vec2 cell = P("items.cell");
    const size_t cols = L("items.x").size(), rows = L("items.y").size();
    const size_t items = gm.makingTime.size();
    if (items > cols * rows) eng::LogWarning("the workshop list has room for " + std::to_string(cols * rows) + " items");
    // Items beyond the grid get no button, only the warning above. An empty column list makes the
    // bound 0, so the modulo and division by cols are never reached.
    for (size_t i = 0; i < items && i < cols * rows; ++i) {
        std::string n = std::to_string(i);
        int item = static_cast<int>(i);
        Object* b = Button(sc, panel, "MakingItem" + n, "", {At("items.x", i % cols), At("items.y", i / cols)}, cell, "",
                           Op([item](GameManager& g, int) { g.ClickMakeButtonA(item); }));
        b->image->color = kCell;
        float left = -cell.x / 2;
        NoRays(Image(sc, b, "MakingItemImage" + n, gm.ObjImageMake[i], {left + 50, 0}, {80, 80}));
        Object* name = Label(sc, b, "MakingItemName" + n, gm.strObjNameMake[i], {left + 195, -22}, {190, 34}, 24, kInk,
                             eng::Align::Left, true);
        name->text->wrap = false;
        name->text->minSize = 16;
        NoRays(Image(sc, b, "MakingItemIce" + n, "icon_ice", {left + 112, 22}, {28, 28}));
        Label(sc, b, "MakingItemCost" + n, "X " + std::to_string(gm.makingIce[i]), {left + 164, 22}, {70, 30}, 21, kInk,
              eng::Align::Left, true);
        NoRays(Image(sc, b, "MakingItemClock" + n, "icon_time", {left + 212, 22}, {28, 28}));
        Object* time = Label(sc, b, "MakingItemTime" + n, workshop::MakingTimeText(gm.makingTime[i]), {left + 258, 22},
                             {68, 30}, 21, kInk, eng::Align::Left, false);
        time->text->wrap = false;
        time->text->minSize = 14;
    }
}

// Turns the existing MainPopUp3 dialog into the item popup. The panel and title are found by names
// derived from the root's name, so renaming them breaks the link; without the panel nothing is
// added.
void BuildItemPopup(Scene& sc, GameManager& gm) {
    Object* root = gm.MainPopUp3;
    Object* panel = root ? root->FindChild(root->name + "Panel") : nullptr;
    if (!panel) return;
    // The shell is a small dialog; the item popup needs a taller panel.
    Vec2 old = panel->size, size = P("itemPopup.size");
    // Keeps the old children at the same distance from the top edge, as y grows downwards. If the
    // height goes from 400 to 600, the top moves from -200 to -300 and a child at -180 moves to
    // -280, still 20 below it. The header keeps its side margins. This has to run before new
    // children are added, since those are already placed for the new size.
    for (Object* c : panel->children) {
        c->localPosition.y -= (size.y - old.y) / 2;
        if (c->name == root->name + "Header") c->size.x = size.x - (old.x - c->size.x);
    }
    panel->size = size;
    auto* pop = root->AddBehaviour<MiniPopup2>();
    pop->gameManager = &gm;
    pop->ObjNameText = panel->FindChild(root->name + "Title");
    float top = -size.y / 2;
    Button(sc, panel, "MakingPopupClose", "btn_close", {size.x / 2 - 46, top + 40}, {64, 64}, "",
           PopupOp(pop, [](MiniPopup2& p) { p.closePopup(); }));
    Vec2 imageAt = P("itemPopup.imageAt"), imageSize = P("itemPopup.imageSize");
    pop->image = NoRays(Image(sc, panel, "MakingPopupImage", "", imageAt, imageSize));
    // The working badge is centred 14 units inside the picture's top right corner; ShowButtons
    // shows it only while the item runs.
    pop->imageing = NoRays(Image(sc, panel, "MakingPopupWorking", "make_working",
                                 {imageAt.x + imageSize.x / 2 - 14, imageAt.y - imageSize.y / 2 + 14}, {64, 64}));
    const float x = F("itemPopup.textX");
    Vec2 ts = P("itemPopup.textSize");
    pop->ObjScriptText = Label(sc, panel, "MakingPopupDesc", "", {x, F("itemPopup.descY")}, ts, 24, kInk,
                               eng::Align::Left, false);
    pop->ObjScriptText->text->wrap = false;
    pop->ObjScriptText->text->minSize = 15;
    // Adds an icon and an empty label on one line and returns the label, whose text is written
    // later by Fill or Update.
    auto row = [&](const char* name, const char* icon, float y) {
        NoRays(Image(sc, panel, std::string(name) + "Icon", icon, {x - ts.x / 2 + 20, y}, {40, 40}));
        Object* t = Label(sc, panel, name, "", {x + 30, y}, {ts.x - 60, ts.y}, 30, kInk, eng::Align::Left, true);
        t->text->wrap = false;
        return t;
    };
    pop->CoinText = row("MakingPopupCoin", "icon_coin", F("itemPopup.coinY"));
    pop->TimeText = row("MakingPopupTime", "icon_time", F("itemPopup.timeY"));

    // Each button reads on one line under its shine: icon and amount on the left, what it
    // does on the right, as on the workshop's offer.
    Vec2 bs = P("itemPopup.buttonSize");
    const float by = F("itemPopup.buttonY"), bx = F("itemPopup.buttonX");
    // Returns the amount label, not the caption, because only the amount changes after building.
    auto face = [&](Object* b, const std::string& name, const char* icon, const std::string& caption) {
        NoRays(Image(sc, b, name + "Icon", icon, {-bs.x / 2 + 36, -4}, {38, 38}));
        Object* amount = Label(sc, b, name + "Amount", "", {-bs.x / 2 + 96, -4}, {76, 40}, 26, kWhite, eng::Align::Center, true);
        amount->text->wrap = false;
        amount->text->minSize = 16;
        Object* t = Label(sc, b, name + "Label", caption, {bs.x / 2 - 62, -4}, {108, 40}, 26, kWhite, eng::Align::Center, true);
        t->text->wrap = false;
        t->text->minSize = 16;
        return amount;
    };
    // Start and collect share the same centre position, while finish-now and the advert button sit
    // to either side of it. They can overlap because ShowButtons never shows the buttons of two
    // modes together.
    pop->btnMakeIce = Button(sc, panel, "MakingStart", "btn_primary", {0, by}, bs, "",
                             PopupOp(pop, [](MiniPopup2& p) { p.ClickIceButton(); }));
    pop->btnIce = face(pop->btnMakeIce, "MakingStart", "icon_ice", T("make"));

    pop->btnMakeCoin = Button(sc, panel, "MakingFinishNow", "btn_primary", {-bx, by}, bs, "",
                              PopupOp(pop, [](MiniPopup2& p) { p.ClickButtonCoin(); }));
    pop->btnCoin = face(pop->btnMakeCoin, "MakingFinishNow", "icon_gold", T("finishNow"));

    pop->btnMakeAds = Button(sc, panel, "MakingAdsButton", "btn_secondary", {bx, by}, bs, "",
                             PopupOp(pop, [](MiniPopup2& p) { p.ClickButtonAds(); }));
    NoRays(Image(sc, pop->btnMakeAds, "MakingAdsIcon", "icon_adpass", {-bs.x / 2 + 38, -4}, {44, 44}));
    Object* ads = Label(sc, pop->btnMakeAds, "MakingAdsLabel", T("adShortcut"), {24, -4}, {bs.x - 84, 40}, 24, kWhite,
                        eng::Align::Center, true);
    ads->text->wrap = false;
    ads->text->minSize = 15;

    pop->btnMakeCpt = Button(sc, panel, "MakingCollect", "btn_primary", {0, by}, bs, "",
                             PopupOp(pop, [](MiniPopup2& p) { p.ClickCptButton(); }));
    Object* collect = Label(sc, pop->btnMakeCpt, "MakingCollectLabel", T("collect"), {0, -4}, {bs.x - 16, 40}, 32, kWhite,
                            eng::Align::Center, true);
    collect->text->wrap = false;
}

}  // namespace

namespace workshop {

// The bench is looked up by name, so the room must be furnished first. Without it the watch is
// still created, but its workbench and badge stay null.
void BuildWorkshopWorld(eng::Scene& sc, GameManager& gm) {
    Object* holder = sc.Create("WorkshopWorld");
    auto* watch = holder->AddBehaviour<WorkbenchWatch>();
    watch->gameManager = &gm;
    // The workbench belongs to the room's furnishing; the workshop makes it tappable.
    Object* bench = sc.Find("workbench");
    if (!bench) return;
    bench->tap = std::make_unique<eng::TapTarget>();
    bench->tap->size = bench->size;
    watch->workbench = bench;
    // The badge is placed once from the bench's position at build time and has no parent, so it
    // does not follow a bench that moves later.
    Vec2 off = P("workbenchLock.offset");
    watch->lockBadge = Sprite(sc, nullptr, "WorkbenchLock", "icon_lock",
                              {bench->localPosition.x + off.x, bench->localPosition.y + off.y, 0},
                              P("workbenchLock.size"), "Floor", 6);
}

// The slots and the item list share the menu's panel, while the item popup is built on its own
// dialog.
void BuildWorkshopUI(eng::Scene& sc, GameManager& gm) {
    BuildOffer(sc, gm);
    auto parts = ui::Popup(sc, "PopupMaking", Txt("titles.making"), {LayoutPoint("ui.popup.size").x, LayoutPoint("ui.popup.size").y},
                           ui::GameOp([](GameManager& g, int) { g.ClickMakingMenuExit(); }));
    gm.PopupMaking = parts.root;
    parts.root->AddBehaviour<MakingMenuView>()->gameManager = &gm;
    BuildSlots(sc, gm, parts.panel);
    BuildItemList(sc, gm, parts.panel);
    BuildItemPopup(sc, gm);
    // The item popup opens over the workshop menu.
    if (gm.MainPopUp3) gm.MainPopUp3->SetAsLastSibling();
}

}  // namespace workshop

// ---------------------------------------------------------------- behaviours

void MakingMenuView::Update() {
    GameManager* gm = gameManager;
    if (!gm) return;
    // An empty picture name is the sign of an empty slot. ClickCptButton clears the name, and this
    // loop then hides the image.
    for (Object* img : gm->MakingObjImage)
        if (img && img->image) SetActive(img, !img->image->picture.empty());
}

void WorkbenchWatch::Update() {
    GameManager* gm = gameManager;
    if (!gm) return;
    // Set every frame, so the badge goes away as soon as workShopOn turns true, with no call from
    // the code that opens the workshop.
    SetActive(lockBadge, !gm->workShopOn);
    if (!gm->WorldTapped(workbench)) return;
    if (gm->workShopOn) {
        gm->ClickMakingMenu();
        return;
    }
    gm->BtnClickSound2();
    // The price comes from the same config node as the one on the offer card, so the two agree.
    gm->getContentText(workshop::Format("lockedHint", FormatN0(FeatureNode("workshop.openPrice").get<int64_t>())));
}

// The item number indexes the item tables unchecked, so callers must pass a valid one, and
// gameManager must be set. popNum keeps it for the later clicks.
void MiniPopup2::Fill(int item) {
    GameManager& gm = *gameManager;
    popNum = item;
    SetText(CoinText, FormatN0(gm.makingCoin[item]));
    SetText(ObjNameText, gm.strObjNameMake[item]);
    SetText(ObjScriptText, gm.strObjScripMake[item]);
    SetPicture(image, gm.ObjImageMake[item]);
}

void MiniPopup2::OpenForItem(int item) {
    if (!gameManager) return;
    Fill(item);
    // A making time on offer does not count down, so one copy is enough; the slot number in num is
    // not used in mode "A".
    makingTime = gameManager->makingTime[item];
    SetText(btnIce, "X " + std::to_string(gameManager->makingIce[item]));
    type = "A";
    SetActive(gameObject, true);
    Update();
}

// The slot must hold an item: a collected slot has -1 in makingOnNum, which is no valid index for
// Fill.
void MiniPopup2::OpenForSlot(int slot) {
    if (!gameManager) return;
    num = slot;
    Fill(gameManager->makingOnNum[slot]);
    // A starting value only. For a running item Update replaces it with the finish price; for a
    // done one it stays, and ends up on the label of the hidden finish-now button.
    passCoin = gameManager->makingCoin[popNum];
    type = "B";
    SetActive(gameObject, true);
    // The finish-now price is worked out at once, so it is never the item's coin value.
    Update();
}

void MiniPopup2::ShowButtons(bool ice, bool coin, bool ads, bool cpt) {
    SetActive(btnMakeIce, ice);
    SetActive(btnMakeCoin, coin);
    SetActive(btnMakeAds, ads);
    SetActive(imageing, coin);
    SetActive(btnMakeCpt, cpt);
}

// Runs each frame and also straight after opening, so buttons and texts left from the previous
// item are replaced at once. Mode "B" can turn into "C" here, but the way back is only through
// opening the popup again.
void MiniPopup2::Update() {
    GameManager* gm = gameManager;
    if (!gm) return;
    if (type == "A") {
        ShowButtons(true, false, false, false);
        SetText(TimeText, workshop::MakingTimeText(makingTime));
        return;
    }
    if (num < 0 || num >= workshop::kSlots) return;
    if (type == "B") {
        if (!workshop::HoldsItem(*gm, num)) {  // the slot was emptied under the popup
            SetActive(gameObject, false);
            return;
        }
        if (workshop::SlotFinished(gm->makingOnTime[num])) {
            // There is no return here, so the block for "C" below runs in the same frame and the
            // collect button appears without delay.
            type = "C";
        } else {
            ShowButtons(false, true, true, false);
            // Worked out again every frame, so the price shown falls as the time runs down.
            passCoin = workshop::FinishPrice(gm->makingOnTime[num]);
            SetText(btnCoin, FormatN0(passCoin));
            SetText(TimeText, workshop::CountdownText(gm->makingOnTime[num]));
            return;
        }
    }
    if (type == "C") {
        ShowButtons(false, false, false, true);
        SetText(TimeText, Txt("workshop.done"));
        SetText(btnCoin, FormatN0(passCoin));
    }
}

void MiniPopup2::ClickIceButton() {
    // Only passes the item on; the popup itself does not check or take any ice.
    if (gameManager && type == "A") gameManager->ClickSetMakingObj(popNum);
}

void MiniPopup2::ClickButtonCoin() {
    GameManager* gm = gameManager;
    if (!gm || type != "B" || !workshop::HoldsItem(*gm, num)) return;
    const float t = gm->makingOnTime[num];
    // A done item costs nothing and pays nothing: the popup moves on to collecting.
    if (workshop::SlotFinished(t)) return;
    // Priced afresh from the time left at the tap, not from what the last Update showed. A running
    // item costs at least 1, and gold equal to the price is enough: 5 gold pays a price of 5 and
    // leaves 0.
    passCoin = workshop::FinishPrice(t);
    if (gm->gold < passCoin) {
        gm->getContentText(Txt("workshop.noGold"));
        return;
    }
    gm->gold -= passCoin;
    // A time of 0 counts as done, so the next Update moves the popup to "C". The item stays in the
    // slot until it is collected.
    gm->makingOnTime[num] = 0;
    gm->getContentText2(Txt("workshop.finished"));
}

void MiniPopup2::ClickButtonAds() {
    if (gameManager && type == "B") gameManager->MakingAdsButton(num);
}

void MiniPopup2::ClickCptButton() {
    GameManager* gm = gameManager;
    // The last test compares the slot's present item with the one the popup was filled for, so a
    // slot that has since taken another item is not paid out under the old one.
    if (!gm || num < 0 || num >= workshop::kSlots) return;
    // Only a done item of this slot is paid, and only once.
    if (!workshop::HoldsItem(*gm, num) || !workshop::SlotFinished(gm->makingOnTime[num]) || gm->makingOnNum[num] != popNum) return;
    Vec3 at = gameObject->position();
    // The coins start from the panel when it is found, otherwise from the popup's root, with the
    // canvas point converted to world space.
    if (Object* panel = gameObject->FindChild(gameObject->name + "Panel")) at = panel->position();
    gm->SpawnEventCoin3(eng::E().camera.CanvasToWorld({at.x, at.y}), gm->makingCoin[popNum]);
    // Emptying the slot is what makes the payment happen once: a second tap stops at the checks
    // above.
    gm->makingOnObj[num] = false;
    gm->makingOnNum[num] = -1;
    if (num < static_cast<int>(gm->MakingObjImage.size())) SetPicture(gm->MakingObjImage[num], "");
    AddSaturating(gm->acmMake, 1, "acmMake");
    // Uses popNum because the slot's own item number has just been set to -1.
    gm->DefQuestStep("itemCollected", popNum);
    SetActive(gameObject, false);
}

void MiniPopup2::closePopup() {
    if (gameManager) gameManager->BtnClickSound();
    // Only hides the popup. The slot's data is left alone, so a running item goes on, and the next
    // opening sets the mode again.
    SetActive(gameObject, false);
}
