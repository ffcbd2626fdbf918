// The store's scene objects: stands, their labels and spots on the shop floor,
// the warehouse shelves, and the contents of the goods, stand and box popups.
#include "store/StoreScene.h"

#include <algorithm>
#include <memory>

#include "core/GameManager.h"
#include "ui/GameOp.h"
#include "core/Messages.h"
#include "core/Tables.h"
#include "store/Table.h"
#include "ui/Widgets.h"

using eng::Vec2;
using namespace ui;


namespace {

// One letter for each stand index 0 to 8. BuildGoodsMenu uses it for the picture name and for the
// item type, so the order of the letters must match the stand numbers. Index 9 is the string's
// terminator, so loops over it must stop at 9.
const char kKinds[] = "ABCDEFGHI";
const eng::Color kCellLocked{0.88f, 0.88f, 0.9f, 1};

// Takes the first two numbers of a JSON array as x and y and ignores further entries. The fallback
// is taken as a whole: if either number is missing or is not a number, both come from the
// fallback, so [3, "a"] does not keep the 3.
Vec2 V2(const nlohmann::json& j, Vec2 fallback = {0, 0}) {
    if (j.is_array() && j.size() >= 2 && j[0].is_number() && j[1].is_number()) return {j[0].get<float>(), j[1].get<float>()};
    return fallback;
}
float F(const nlohmann::json& j, float fallback) { return j.is_number() ? j.get<float>() : fallback; }
// The bound is tested before indexing because reading past the end of a const JSON array is
// undefined. A missing or non-numeric entry yields the fallback, which is why a short layout list
// puts items at 0 instead of failing.
float At(const nlohmann::json& j, size_t i, float fallback) { return j.is_array() && i < j.size() ? F(j[i], fallback) : fallback; }

// Returns an empty string when the name list is missing or shorter than k + 1. Only the upper
// bound is tested, so k must not be negative.
std::string KindName(int k) {
    const auto& kinds = Data().texts["stands"]["kindNames"];
    return kinds.is_array() && k < static_cast<int>(kinds.size()) ? kinds[static_cast<size_t>(k)].get<std::string>() : "";
}

// Relies on the naming rule that a popup called X has a child called XPanel. Renaming either one
// makes this return null, and the builders then leave that popup without contents.
Object* PanelOf(Object* root) { return root ? root->FindChild(root->name + "Panel") : nullptr; }

// Gives a shell popup's panel a new size, keeping its header band, title and close
// button on the top edge.
Object* ResizePanel(Object* root, Vec2 size) {
    // Positions count from the panel's centre with y growing downwards, so a new height shifts the
    // top edge by half the difference. Going from 400 to 600 tall gives dy 100: a child at y -170
    // moves to -270 and stays 30 below the top edge, which moves from -200 to -300. Callers resize
    // before they add their own widgets, so only the children already there are shifted.
    Object* panel = PanelOf(root);
    if (!panel) return nullptr;
    Vec2 old = panel->size;
    float dy = (size.y - old.y) / 2, dx = (size.x - old.x) / 2;
    for (Object* c : panel->children) {
        // Only children whose centre lies within 100 of the old top edge, or above it, count as
        // part of the header; anything lower stays where it is.
        if (c->localPosition.y < -old.y / 2 + 100) c->localPosition.y -= dy;
        // A button near the right edge follows that edge. This test does not look at height, so a
        // button low on the right would move sideways too.
        if (c->button && c->localPosition.x > old.x / 2 - 100) c->localPosition.x += dx;
        // Keeps the header's total side margin: a 580 wide header on a 600 wide panel becomes 540
        // wide on a 560 wide one.
        if (c->name == root->name + "Header") c->size.x = size.x - (old.x - c->size.x);
    }
    panel->size = size;
    return panel;
}

// Places the button from the panel's current size, so it must be called after ResizePanel. On a
// 560 by 440 panel the centre lands at x 234, y -180, in the top right corner.
Object* CloseButton(Scene& sc, Object* panel, const std::string& name, std::function<void(int)> fn) {
    return Button(sc, panel, name, "btn_close", {panel->size.x / 2 - 46, -panel->size.y / 2 + 40}, {64, 64}, "",
                  OncePerFrame(std::move(fn)));
}

// The floating stock number at a stand or a box belongs to the world, under the popups.
class StockAmountText : public GetCoinText {
public:
    // The base Start runs first, so the layer and order set here are the ones that remain if it
    // sets its own.
    void Start() override {
        GetCoinText::Start();
        if (gameObject->text) {
            gameObject->text->sortingLayer = "Front";
            gameObject->text->sortingOrder = 10;
        }
    }
};

// Returns a recipe, not an object: each call of the lambda creates a fresh one. The text widget is
// added before the behaviour because StockAmountText::Start works on gameObject->text.
Template StockAmountTemplate() {
    return [](eng::Scene& sc) {
        Object* o = sc.Create("hudGet_box");
        o->size = {3.0f, 0.7f};
        o->text = std::make_unique<eng::TextWidget>();
        o->text->fontSize = 34;
        o->text->bold = true;
        o->text->color = {0.16f, 0.36f, 0.62f, 1};
        o->AddBehaviour<StockAmountText>();
        return o;
    };
}

// ---------------------------------------------------------------- the stand template

Template StandTemplate() {
    // The layout is read once, when the template is made, and the values are copied into the
    // lambda. The lambda can therefore outlive this function, and stands spawned later all use the
    // same measurements.
    const Vec2 size = V2(LayoutNode("world.standSize"), {2.5f, 2.08f});
    const auto& goods = LayoutNode("world.standGoods");
    const float goodsY = F(goods["y"], 0.3f), goodsDx = F(goods["dx"], 0.62f);
    const Vec2 goodsSize = V2(goods["size"], {0.8f, 0.8f});
    const Vec2 markPos = V2(LayoutNode("world.standRestockMark.pos"), {0, 0.35f});
    const Vec2 markSize = V2(LayoutNode("world.standRestockMark.size"), {0.62f, 0.62f});
    return [=](eng::Scene& sc) {
        // On the Floor layer the stand is drawn at 6, its goods at 7 and the mark at 8, so each
        // covers the one before. The closed spot at the same place uses 4 and is covered by the
        // stand.
        Object* o = Sprite(sc, nullptr, "Table", "stand_1", {0, 0, 0}, size, "Floor", 6);
        // The tap area is a child of its own with the stand's full size. TableButton sits on it
        // and reaches the Table behaviour through the pointer set at the end.
        Object* tap = sc.Create("TableButton", o);
        tap->tap = std::make_unique<eng::TapTarget>();
        tap->tap->size = size;
        std::vector<Object*> slots;
        for (int i = 0; i < 3; ++i) {
            // The three slots start hidden and at the same place, x 0. Table receives them
            // together with goodsDx, so the spacing is not applied here.
            Object* g = Sprite(sc, o, "Goods" + std::to_string(i), "", {0, goodsY, 0}, goodsSize, "Floor", 7);
            g->SetActive(false);
            slots.push_back(g);
        }
        Object* mark = Sprite(sc, o, "Btn", "icon_box", {markPos.x, markPos.y, 0}, markSize, "Floor", 8);
        auto t = std::make_unique<Table>();
        // Four pictures, as many as the levels 0 to 3 that StartNormalise allows; the first two
        // are the same. A further level would need an entry here as well as a wider clamp.
        t->spriteE = {"stand_1", "stand_1", "stand_2", "stand_3"};
        t->spriteF = t->spriteE;
        t->Btn = mark;
        t->goodsSlots = slots;
        t->goodsDx = goodsDx;
        // The raw pointer is taken before the move, since t is empty afterwards. The stand object
        // then owns the Table; moving the unique_ptr does not change the Table's address, so the
        // pointer stays good.
        Table* table = t.get();
        o->AttachBehaviour(std::move(t));
        tap->AddBehaviour<TableButton>()->table = table;
        return o;
    };
}

}  // namespace

// ---------------------------------------------------------------- the stand spots and boxes

void StoreWatch::Start() {
    // BuildStoreWorld assigns gameManager only after the behaviour has been added. Without a
    // manager, both this step and Update do nothing.
    if (gameManager) gameManager->NormaliseStoreState();
}

void StoreWatch::Update() {
    GameManager* gm = gameManager;
    // tables is indexed below without a further check, so the frame is skipped until it has nine
    // entries. The other lists are checked one by one at their use.
    if (!gm || gm->tables.size() < 9 || gm->tableLevel.size() < 9) return;
    // totOpenGoal divides the nine stands into three groups. With 4, stands 0 to 3 are open, spot
    // 4 is offered for sale, and 5 to 8 show no spot; shelves 4 to 8 are locked. With 9 all are
    // open and no spot is shown.
    for (int k = 0; k < 9; ++k) {
        size_t i = static_cast<size_t>(k);
        bool open = k < gm->totOpenGoal;
        // An open stand whose object went missing is built again from the saved level.
        if (open && !gm->tables[i]) gm->DataSpawnTable(k);
        if (i < standSpots.size()) {
            Object* spot = standSpots[i];
            SetActive(spot, k == gm->totOpenGoal);
            // The next spot to buy opens the stands menu.
            if (IsActive(spot) && gm->WorldTapped(spot)) {
                gm->ClickTableMenu();
                // The first page is chosen only if the click really left the popup active, so a
                // refused click does not touch the pages.
                if (IsActive(gm->PopupTables)) gm->setPopupTables(0);
            }
        }
        // The locked picture and the box share one place, and exactly one of them should be seen.
        // This step only hides the box; showing it for an open kind is done by StartStands and
        // FrameWarehouseLabels.
        if (i < lockedBoxes.size()) SetActive(lockedBoxes[i], !open);
        if (!open && i < gm->boxPrefab.size()) SetActive(gm->boxPrefab[i], false);
    }
}

// Index k means the same stand in every list filled here, and the frame steps depend on that. The
// lists are appended to, not cleared, so they must be empty on entry: a second call would add nine
// more entries that the loops up to 9 never reach.
void BuildStoreWorld(eng::Scene& sc, GameManager& gm) {
    gm.tablePrefab = StandTemplate();
    gm.hudGetBoxText = StockAmountTemplate();
    // Nine null entries mean that no stand has been built yet. StartStands calls DataSpawnTable
    // for the open ones, and StoreWatch::Update does so again for an open stand whose entry is
    // still null.
    gm.tables.assign(9, nullptr);

    const Vec2 standSize = V2(LayoutNode("world.standSize"), {2.5f, 2.08f});
    const Vec2 labelOffset = V2(LayoutNode("world.standLabelOffset"), {0, 1.25f});
    const Vec2 labelSize = V2(LayoutNode("world.standLabelSize"), {1.5f, 0.5f});
    const Vec2 dotAt = V2(LayoutNode("world.standEmptyDot"), {0.72f, 0.2f});
    const auto boxes = LayoutPoints("world.boxes");
    const Vec2 boxSize = V2(LayoutNode("world.boxSize"), {2.1f, 1.82f});
    // In the world y grows upwards, unlike in the popups, so the negative offset puts this label
    // below the shelf while the stand's positive one puts its label above.
    const Vec2 boxLabelOffset = V2(LayoutNode("world.boxLabelOffset"), {0, -1.3f});
    const Vec2 boxLabelSize = V2(LayoutNode("world.boxLabelSize"), {2.0f, 0.76f});

    Object* holder = sc.Create("StoreWorld");
    auto* watch = holder->AddBehaviour<StoreWatch>();
    watch->gameManager = &gm;

    for (int k = 0; k < 9; ++k) {
        std::string n = std::to_string(k);
        Vec3 at = k < static_cast<int>(gm.goalPoints.size()) ? gm.goalPoints[static_cast<size_t>(k)] : Vec3{};
        // The dashed spot where the next stand can be bought.
        Object* spot = Sprite(sc, nullptr, "StandSpot" + n, "stand_closed", at, standSize, "Floor", 4);
        // The tap area covers the whole spot. It has no handler of its own: StoreWatch::Update
        // asks for the tap each frame while the spot is active.
        spot->tap = std::make_unique<eng::TapTarget>();
        spot->tap->size = standSize;
        // Its "+" also sits above the customers, so one walking past never hides it.
        Sprite(sc, spot, "StandSpotPlus" + n, "spot_plus", LayoutPoint("world.standSpotPlus.offset"),
               V2(LayoutNode("world.standSpotPlus.size"), {0.97f, 0.97f}), "Front", 0);
        // Hidden until StoreWatch::Update finds that this is the next stand to buy.
        spot->SetActive(false);
        watch->standSpots.push_back(spot);

        // Goods count above the stand; the per-frame update writes and shows it.
        Object* plate = Sprite(sc, nullptr, "curGoodsButton" + n, "", {at.x + labelOffset.x, at.y + labelOffset.y, 0},
                               labelSize, "Front", 1);
        plate->sprite->color = kNavyPlate;
        // FrameStandLabels shows the plate once the stand's level is above 0.
        plate->SetActive(false);
        gm.curGoodsButton.push_back(plate);
        gm.curGoodsText.push_back(
            WorldLabel(sc, plate, "curGoodsText" + n, "", {0, 0, 0}, labelSize, 24, kWhite, "Front", 2));
        // The dot is a child of the plate, so its position is an offset from the plate's centre
        // and not a world position. FrameStandLabels shows it when an open stand has no goods
        // left.
        Object* dot = Sprite(sc, plate, "StockEmt" + n, "dot", {dotAt.x, dotAt.y, 0}, {0.32f, 0.32f}, "Front", 3);
        dot->SetActive(false);
        gm.StockEmt.push_back(dot);

        // The warehouse shelf of the kind, hidden until its stand opens.
        Vec3 b = k < static_cast<int>(boxes.size()) ? boxes[static_cast<size_t>(k)] : Vec3{-15, 0, 0};
        // Drawn at order 4, below the box at 5 in the same place.
        Object* locked = Sprite(sc, nullptr, "BoxLocked" + n, "box_locked", b, boxSize, "Floor", 4);
        watch->lockedBoxes.push_back(locked);
        Object* box = Sprite(sc, nullptr, "boxPrefab" + n, "box", b, boxSize, "Floor", 5);
        box->tap = std::make_unique<eng::TapTarget>();
        box->tap->size = boxSize;
        auto* sb = box->AddBehaviour<StockBox>();
        sb->gameManager = &gm;
        // The box carries the same number as its stand, so stand k and shelf k hold the same kind.
        sb->type = k;
        box->SetActive(false);
        gm.boxPrefab.push_back(box);

        Object* canvas = Sprite(sc, nullptr, "stockCanvas" + n, "", {b.x + boxLabelOffset.x, b.y + boxLabelOffset.y, 0},
                                boxLabelSize, "Front", 1);
        canvas->sprite->color = kNavyPlate;
        // The name takes the upper part of the plate and the count the lower. Both scale with the
        // plate: at a height of 0.76 the name is centred about 0.17 above the middle and the count
        // about 0.15 below it.
        WorldLabel(sc, canvas, "stockKind" + n, KindName(k), {0, boxLabelSize.y * 0.22f, 0},
                   {boxLabelSize.x, boxLabelSize.y * 0.45f}, 18, kCream, "Front", 2);
        gm.stockBoxText.push_back(WorldLabel(sc, canvas, "stockBoxText" + n, "", {0, -boxLabelSize.y * 0.2f, 0},
                                             {boxLabelSize.x, boxLabelSize.y * 0.5f}, 24, kWhite, "Front", 2));
        canvas->SetActive(false);
        gm.stockCanvas.push_back(canvas);
    }
}

// ---------------------------------------------------------------- popups

namespace {

void BuildGoodsMenu(Scene& sc, GameManager& gm) {
    Object* panel = PanelOf(gm.PopupGoods);
    if (!panel) return;
    const auto& grid = LayoutNode("ui.store.grid");
    Vec2 cell = V2(grid["cell"], {196, 240});
    for (int k = 0; k < 9; ++k) {
        std::string n = std::to_string(k);
        // Fills the grid row by row, three to a row: k 5 gives column 2, row 1. The layout
        // supplies the column and row positions, and a missing one becomes 0.
        Vec2 at{At(grid["x"], static_cast<size_t>(k % 3), 0), At(grid["y"], static_cast<size_t>(k / 3), 0)};
        // k is captured by value, so each button keeps its own kind after the loop has moved on.
        // The manager arrives as an argument at the click and is not held by the lambda.
        Object* b = Button(sc, panel, "GoodsMenu" + n, "", at, cell, "",
                           PurchaseOp([k](GameManager& g, int) { g.ClickGetMainPop1A(k); }));
        b->image->color = kCell;
        // The name is built from the kind's letter, so k 2 asks for goods_C0.
        Object* pic = NoRays(Image(sc, b, "GoodsMenuImage" + n, std::string("goods_") + kKinds[k] + "0", {0, -52}, {112, 112}));
        auto* item = b->AddBehaviour<ItemImage>();
        item->image = pic;
        item->type = std::string(1, kKinds[k]);
        Label(sc, b, "GoodsMenuName" + n, KindName(k), {0, 24}, {cell.x - 12, 36}, 26, kInk, eng::Align::Center, true);
        NoRays(Image(sc, b, "GoodsMenuBoxIcon" + n, "icon_box", {-50, 70}, {36, 36}));
        gm.GoodsCntText.push_back(Label(sc, b, "GoodsCntText" + n, "0", {24, 70}, {100, 36}, 26, kInk, eng::Align::Left, true));
    }
}

void BuildOrderDialog(Scene& sc, GameManager& gm) {
    // A null popup also gives a null panel here, so the early return protects the later uses of
    // gm.MainPopUp1.
    Object* panel = ResizePanel(gm.MainPopUp1, V2(LayoutNode("ui.store.orderPanel"), {640, 800}));
    if (!panel) return;
    auto* pop = gm.MainPopUp1->AddBehaviour<MiniPopup4>();
    if (Object* title = panel->FindChild(gm.MainPopUp1->name + "Title")) SetText(title, Txt("titles.goods"));
    // The manager is looked up at the click, and here it does the closing itself. Without a
    // manager the button has no effect.
    CloseButton(sc, panel, "GoodsOrderClose", [](int) {
        if (GameManager* g = GameManager::instance) {
            g->BtnClickSound();
            g->CloseMiniPopup1();
        }
    });
    const auto& rowsY = LayoutNode("ui.store.orderRowY");
    Vec2 rowSize = V2(LayoutNode("ui.store.orderRowSize"), {600, 200});
    // Each pass adds exactly one entry to every list of pop, so entry i of each list belongs to
    // row i. A widget added for only some rows would shift the rest of its list.
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i);
        Object* row = NoRays(Image(sc, panel, "GoodsRow" + n, "", {0, At(rowsY, static_cast<size_t>(i), 0)}, rowSize, kCell));
        // Positions in a row count from its centre. At a width of 600, left is -300 and the
        // picture is centred at -220, covering -282 to -158. Only the picture, the lock and the
        // buy button follow the row width; the texts have fixed places and must be moved by hand
        // if the width changes.
        float left = -rowSize.x / 2;
        pop->image.push_back(NoRays(Image(sc, row, "GoodsRowImage" + n, "", {left + 80, 0}, {124, 124})));
        // The lock sits on the picture it locks, clear of the texts beside it.
        pop->lockImage.push_back(NoRays(Image(sc, row, "GoodsRowLock" + n, "icon_lock", {left + 80, 0}, {56, 56})));
        pop->ObjNameText.push_back(
            Label(sc, row, "GoodsRowName" + n, "", {-30, -66}, {250, 38}, 28, kInk, eng::Align::Left, true));
        pop->ObjScriptText.push_back(
            Label(sc, row, "GoodsRowDesc" + n, "", {-30, -28}, {250, 34}, 20, kInk, eng::Align::Left, false));
        // Keeps the description on one line, with the font allowed to shrink from 20 to 14.
        pop->ObjScriptText.back()->text->wrap = false;
        pop->ObjScriptText.back()->text->minSize = 14;
        Label(sc, row, "GoodsRowSellCap" + n, Txt("store.sell"), {-110, 12}, {90, 32}, 20, kInk, eng::Align::Left, false);
        pop->SellText.push_back(Label(sc, row, "GoodsRowSell" + n, "", {-30, 12}, {70, 32}, 22, kInk, eng::Align::Left, true));
        Label(sc, row, "GoodsRowPurCap" + n, Txt("store.purchase"), {40, 12}, {90, 32}, 20, kInk, eng::Align::Left, false);
        pop->PurText.push_back(Label(sc, row, "GoodsRowPur" + n, "", {110, 12}, {70, 32}, 22, kInk, eng::Align::Left, true));
        Label(sc, row, "GoodsRowCountCap" + n, Txt("store.inStock"), {-110, 56}, {90, 34}, 20, kInk, eng::Align::Left, false);
        pop->CountText.push_back(
            Label(sc, row, "GoodsRowCount" + n, "", {-30, 56}, {170, 34}, 22, kInk, eng::Align::Left, true));
        // Passes the row number 0 to 2, not a kind, so it is up to MiniPopup4 to know which goods
        // the row shows.
        Object* buy = Button(sc, row, "GoodsBuy" + n, "btn_primary", {rowSize.x / 2 - 92, 0}, {160, 120}, "",
                             OncePerFrame([pop, i](int) { pop->getButton10(i); }));
        pop->buyButton.push_back(buy);
        Label(sc, buy, "GoodsBuyLabel" + n, Txt("store.order10"), {0, -24}, {150, 36}, 24, kWhite, eng::Align::Center, true);
        NoRays(Image(sc, buy, "GoodsBuyCoin" + n, "icon_coin", {-46, 22}, {34, 34}));
        pop->PriceText.push_back(Label(sc, buy, "GoodsBuyPrice" + n, "", {22, 22}, {96, 34}, 24, kWhite, eng::Align::Left, true));
    }
}

void BuildOfferPopup(Scene& sc, GameManager& gm) {
    Object* panel = ResizePanel(gm.MainPopUp2, V2(LayoutNode("ui.store.offerPanel"), {560, 440}));
    if (!panel) return;
    auto* pop = gm.MainPopUp2->AddBehaviour<MiniPopup>();
    pop->gameManager = &gm;
    pop->coinSprite = {"icon_coin", "icon_gold"};
    // Only the click sound needs the manager; the popup closes through its own behaviour either
    // way.
    CloseButton(sc, panel, "MiniPopupClose", [pop](int) {
        if (GameManager* g = GameManager::instance) g->BtnClickSound();
        pop->closePopup();
    });
    // Heights below are counted from the top edge, so the contents keep their distance from the
    // header when the panel height changes. At 440 tall, top is -220 and the buy button covers 120
    // to 200, ending 20 above the bottom edge. The button ends 420 below the top, so the panel
    // must be at least that tall.
    float top = -panel->size.y / 2;
    pop->image = NoRays(Image(sc, panel, "MiniPopupImage", "", {-170, top + 200}, {150, 125}));
    pop->ObjNameText = Label(sc, panel, "MiniPopupName", "", {70, top + 125}, {320, 44}, 30, kInk, eng::Align::Left, true);
    pop->ObjScriptText = Label(sc, panel, "MiniPopupDesc", "", {80, top + 180}, {340, 40}, 22, kInk, eng::Align::Left, false);
    // One line that shrinks to fit reads better than a word broken over two.
    pop->ObjScriptText->text->wrap = false;
    pop->ObjScriptText->text->minSize = 15;
    pop->PurText = Label(sc, panel, "MiniPopupInfo", "", {70, top + 232}, {320, 36}, 22, kInk, eng::Align::Left, false);
    pop->coinImage = NoRays(Image(sc, panel, "MiniPopupCoin", "icon_coin", {-70, top + 300}, {48, 48}));
    pop->SellText = Label(sc, panel, "MiniPopupPrice", "", {52, top + 300}, {200, 48}, 32, kInk, eng::Align::Left, true);
    pop->btn = Button(sc, panel, "MiniPopupBuy", "btn_primary", {0, top + 380}, {240, 80}, "",
                      OncePerFrame([pop](int) { pop->getButtonTable(); }));
    pop->btnText = Label(sc, pop->btn, "MiniPopupBuyLabel", Txt("store.buy"), {0, 0}, {220, 60}, 30, kWhite,
                         eng::Align::Center, true);
}

void BuildTablesMenu(Scene& sc, GameManager& gm) {
    Object* panel = PanelOf(gm.PopupTables);
    if (!panel) return;
    const auto& tabs = LayoutNode("ui.store.tabs");
    const auto& labels = Data().texts["store"]["tabs"];
    // Pointers to the manager's fields, not copies of their values, so that the loop can fill in a
    // page that is still null.
    Object** pages[4] = {&gm.PopupTables0, &gm.PopupTables1, &gm.PopupTables2, &gm.PopupTables3};
    for (int p = 0; p < 4; ++p) {
        std::string n = std::to_string(p);
        // A tab without a text in the table shows its number, counted from 0.
        std::string label = labels.is_array() && p < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(p)].get<std::string>() : n;
        Button(sc, panel, "TablesTab" + n, p == 0 ? "btn_primary" : "btn_secondary", {At(tabs["x"], static_cast<size_t>(p), 0), F(tabs["y"], -330)},
               V2(tabs["size"], {144, 60}), label, PurchaseOp([p](GameManager& g, int) {
                   g.BtnClickSound();
                   g.setPopupTables(p);
               }),
               0, 24);
        // A page that already exists is kept as it is, including whether it is shown. Only a page
        // made here is set up with page 0 visible and the others hidden.
        if (!*pages[p]) {
            Object* page = sc.Create("PopupTables" + n, panel, true);
            page->SetActive(p == 0);
            *pages[p] = page;
        }
    }
    const auto& grid = LayoutNode("ui.store.tablesGrid");
    Vec2 cell = V2(grid["cell"], {196, 232});
    for (int k = 0; k < 9; ++k) {
        std::string n = std::to_string(k);
        Vec2 at{At(grid["x"], static_cast<size_t>(k % 3), 0), At(grid["y"], static_cast<size_t>(k / 3), 0)};
        // The offers belong to page 0 alone, so this loop must come after the one above, which
        // makes sure that PopupTables0 exists.
        Object* b = Button(sc, gm.PopupTables0, "TableOffer" + n, "", at, cell, "",
                           PurchaseOp([k](GameManager& g, int) { g.ClickGetMainPop2T(k); }));
        b->image->color = kCell;
        auto* row = b->AddBehaviour<TableOfferRow>();
        row->num = k;
        row->button = b;
        row->image = NoRays(Image(sc, b, "TableOfferImage" + n, "stand_closed", {0, -58}, {132, 110}));
        // Stands count from 0 in the code and from 1 on screen, so k 0 is shown as number 1.
        Label(sc, b, "TableOfferName" + n, Fill(Txt("store.standName"), std::to_string(k + 1), KindName(k)),
              {0, 14}, {cell.x - 10, 34}, 22, kInk, eng::Align::Center, true);
        row->levelText = Label(sc, b, "TableOfferLevel" + n, "", {0, 46}, {cell.x - 10, 30}, 22, kInk, eng::Align::Center, false);
        NoRays(Image(sc, b, "TableOfferCoin" + n, "icon_coin", {-58, 82}, {32, 32}));
        row->priceText = Label(sc, b, "TableOfferPrice" + n, "", {22, 82}, {116, 32}, 22, kInk, eng::Align::Left, true);
    }
}

void BuildBoxPopup(Scene& sc, GameManager& gm) {
    Object* panel = ResizePanel(gm.BoxPopUp, V2(LayoutNode("ui.store.boxPanel"), {560, 440}));
    if (!panel) return;
    auto* pop = gm.BoxPopUp->AddBehaviour<BoxPopup>();
    CloseButton(sc, panel, "BoxPopUpClose", [pop](int) {
        if (GameManager* g = GameManager::instance) g->BtnClickSound();
        pop->closePopup();
    });
    float top = -panel->size.y / 2;
    // The shelf is created before the goods picture so that it lies behind it. The 70 by 70
    // picture falls wholly inside the 150 by 130 shelf.
    NoRays(Image(sc, panel, "BoxPopupShelf", "box", {-170, top + 205}, {150, 130}));
    pop->kindImage = NoRays(Image(sc, panel, "BoxPopupGoods", "", {-170, top + 195}, {70, 70}));
    pop->kindText = Label(sc, panel, "BoxPopupKind", "", {70, top + 130}, {320, 44}, 30, kInk, eng::Align::Left, true);
    pop->sizeText = Label(sc, panel, "BoxPopupSize", "", {70, top + 180}, {320, 36}, 24, kInk, eng::Align::Left, false);
    pop->stepText = Label(sc, panel, "BoxPopupStep", "", {70, top + 225}, {320, 36}, 24, kInk, eng::Align::Left, false);
    NoRays(Image(sc, panel, "BoxPopupGold", "icon_gold", {-70, top + 295}, {48, 48}));
    pop->coinText = Label(sc, panel, "BoxPopupPrice", "", {52, top + 295}, {200, 48}, 32, kInk, eng::Align::Left, true);
    Button(sc, panel, "BoxUpgrade", "btn_primary", {0, top + 375}, {240, 80}, Txt("store.upgrade"),
           OncePerFrame([pop](int) { pop->ClickStockBoxUpgrade(); }));
}

void BuildTableCheck(Scene& sc, GameManager& gm) {
    Object* panel = PanelOf(gm.TableCheckPopup);
    if (!panel) return;
    CloseButton(sc, panel, "TableCheckClose", [](int) {
        if (GameManager* g = GameManager::instance) g->TableCheckPopupExit();
    });
    auto* view = gm.TableCheckPopup->AddBehaviour<TableCheckView>();
    const auto& ov = LayoutNode("ui.store.overview");
    // y0 is the header line and row k lies k + 1 steps below it. With the fallbacks -300 and 76,
    // the first row is at -224 and the ninth at 384.
    float y0 = F(ov["y0"], -300), dy = F(ov["dy"], 76);
    const auto& head = Data().texts["store"]["overviewHeader"];
    // The widths are fixed here while the column positions come from the layout, so a change to
    // one may need a change to the other. Together they take 570 of the 590 wide row.
    float colW[4] = {230, 100, 120, 120};
    for (int c = 0; c < 4; ++c) {
        std::string h = head.is_array() && c < static_cast<int>(head.size()) ? head[static_cast<size_t>(c)].get<std::string>() : "";
        Label(sc, panel, "TableCheckHead" + std::to_string(c), h, {At(ov["x"], static_cast<size_t>(c), 0), y0}, {colW[c], 40},
              24, kCoral, eng::Align::Center, true);
    }
    for (int k = 0; k < 9; ++k) {
        std::string n = std::to_string(k);
        float y = y0 + dy * static_cast<float>(k + 1);
        // The two colours only alternate by row for easier reading; kCellLocked says nothing here
        // about whether the stand is open. The height dy - 8 leaves a gap of 8 between rows.
        NoRays(Image(sc, panel, "TableCheckRow" + n, "", {0, y}, {590, dy - 8}, k % 2 ? kCellLocked : kCell));
        view->nameText.push_back(Label(sc, panel, "TableCheckName" + n,
                                       Fill(Txt("store.standName"), std::to_string(k + 1), KindName(k)),
                                       {At(ov["x"], 0, 0), y}, {colW[0], 40}, 24, kInk, eng::Align::Center, true));
        view->levelText.push_back(Label(sc, panel, "TableCheckLevel" + n, "", {At(ov["x"], 1, 0), y}, {colW[1], 40}, 24, kInk));
        view->goodsText.push_back(Label(sc, panel, "TableCheckGoods" + n, "", {At(ov["x"], 2, 0), y}, {colW[2], 40}, 24, kInk));
        view->stockText.push_back(Label(sc, panel, "TableCheckStock" + n, "", {At(ov["x"], 3, 0), y}, {colW[3], 40}, 24, kInk));
    }
    // The button is made only when the manager has none yet, so an existing one keeps its place.
    if (!gm.TableCheckButton) {
        Object* b = Button(sc, nullptr, "TableCheckButton", "btn_round", V2(LayoutNode("ui.store.tableCheckButton"), {664, 180}),
                           V2(LayoutNode("ui.store.tableCheckButtonSize"), {76, 76}), "",
                           PurchaseOp([](GameManager& g, int) { g.TableCheckPopupOpen(); }));
        NoRays(Image(sc, b, "TableCheckButtonIcon", "icon_check", {0, 0}, {44, 44}));
        // A shop-floor control: drawn under every popup, so it goes before the first of them.
        Object* popups = gm.PopupGoods;
        while (popups && popups->parent && popups->parent != sc.canvas()) popups = popups->parent;
        // The loop above has climbed from the goods popup to its ancestor directly under the
        // canvas, the only level where the drawing order can be compared. If there is no such
        // ancestor, the search below finds nothing and the button stays last.
        auto& kids = sc.canvas()->children;
        auto self = std::find(kids.begin(), kids.end(), b);
        auto first = std::find(kids.begin(), kids.end(), popups);
        // Moves the button only if it comes after the popup. With children A, P, Q, B, where P
        // holds the goods popup and B is the button, the result is A, B, P, Q.
        if (self != kids.end() && first != kids.end() && first < self) {
            kids.erase(self);
            // The popup's position is looked up again because erasing has changed the list.
            kids.insert(std::find(kids.begin(), kids.end(), popups), b);
        }
        gm.TableCheckButton = b;
    }
}

}  // namespace

// The popup roots and their panels must already exist, because each builder returns early when its
// panel is missing and leaves the others to run. BuildTableCheck also needs gm.PopupGoods in place
// to order its button. Call this once: the builders add behaviours and append to lists without
// clearing them.
void BuildStoreUI(eng::Scene& sc, GameManager& gm) {
    BuildGoodsMenu(sc, gm);
    BuildOrderDialog(sc, gm);
    BuildOfferPopup(sc, gm);
    BuildTablesMenu(sc, gm);
    BuildBoxPopup(sc, gm);
    BuildTableCheck(sc, gm);
}
