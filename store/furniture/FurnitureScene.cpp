// The three furniture tabs of the stands-and-furniture popup: one cell per piece
// with its picture, level and the price of its next level.
#include <algorithm>
#include <functional>
#include <memory>

#include "core/GameManager.h"
#include "ui/GameOp.h"
#include "core/Tables.h"
#include "store/StoreScene.h"
#include "store/furniture/Furniture.h"
#include "store/furniture/FurnitureModule.h"
#include "ui/Widgets.h"

using eng::Vec2;
using namespace ui;

namespace {

// Tint for a piece at level 0: its picture is drawn at 45% opacity.
const eng::Color kUnowned{1, 1, 1, 0.45f};

// One piece's cell, refreshed while its tab is shown.
class FurnitureOfferRow : public eng::Behaviour {
public:
    // The piece index, set by BuildUI after the behaviour is added.
    int num = 0;
    Object *cell = nullptr, *image = nullptr, *levelText = nullptr, *priceText = nullptr, *icon = nullptr;
    // Reads level and price from the controller's arrays on every update, so a purchase needs no
    // call to refresh the cell.
    void Update() override {
        GameManager* gm = GameManager::instance;
        if (!gm || !furniture::ValidPiece(num) || num >= static_cast<int>(gm->furnitureLevel.size())) return;
        const auto& def = furniture::Pieces()[static_cast<size_t>(num)];
        const int lv = gm->furnitureLevel[static_cast<size_t>(num)];
        const bool maxed = lv >= def.lastLevel();
        // Level n uses picture n - 1, and level 0 borrows the first. With four pictures, level 0
        // gives index 0 and level 3 gives index 2.
        const int shown = std::clamp(lv, 1, def.lastLevel());
        SetPicture(image, def.pictures[static_cast<size_t>(shown - 1)]);
        if (image && image->image) image->image->color = lv > 0 ? eng::Color{1, 1, 1, 1} : kUnowned;
        SetText(levelText, lv > 0 ? Fill(Txt("furniture.level"), std::to_string(lv)) + " / " + std::to_string(def.lastLevel())
                                  : Txt("furniture.notOwned"));
        // At the last level there is nothing left to pay, so the coin goes and the price becomes
        // the "max" text.
        SetActive(icon, !maxed);
        SetText(priceText, maxed ? Txt("furniture.max") : FormatN0(gm->furniturePrice[static_cast<size_t>(num)]));
        if (cell && cell->image) cell->image->color = maxed ? kCellDone : kCell;
    }
};

// A missing column or row position counts as 0, so a grid list that is too short puts cells on top
// of each other instead of reading past its end.
float At(const nlohmann::json& j, size_t i) { return j.is_array() && i < j.size() ? j[i].get<float>() : 0.0f; }

}  // namespace

namespace furniture {

void BuildUI(eng::Scene& sc, GameManager& gm) {
    // Indexed by the row's tab number. Entry 0 is a placeholder here, as tabs below 1 are skipped.
    Object* pages[4] = {gm.PopupTables0, gm.PopupTables1, gm.PopupTables2, gm.PopupTables3};
    const auto& grid = FeatureNode("furniture.tabGrid");
    const int cols = grid["cols"].get<int>();
    const Vec2 cell{grid["cell"][0].get<float>(), grid["cell"][1].get<float>()};
    int slot[4] = {0, 0, 0, 0};
    for (int f = 0; f < PieceCount(); ++f) {
        const auto& def = Pieces()[static_cast<size_t>(f)];
        if (def.tab < 1 || def.tab > 3 || !pages[def.tab]) continue;
        // Each tab counts its own cells, so pieces of different tabs may be mixed in the data.
        // With 3 columns, the fifth piece of a tab has s = 4 and lands in column 1, row 1.
        const int s = slot[def.tab]++;
        const std::string n = std::to_string(f);
        const Vec2 at{At(grid["x"], static_cast<size_t>(s % cols)), At(grid["y"], static_cast<size_t>(s / cols))};
        // The callback keeps only the index and looks the controller up when tapped, so it holds
        // no pointer that could go stale.
        Object* b = Button(sc, pages[def.tab], "FurnitureOffer" + n, "", at, cell, "", OncePerFrame([f](int) {
                               if (GameManager* g = GameManager::instance) {
                                   g->BtnClickSound();
                                   g->ClickGetMainPop2FR(f);
                               }
                           }));
        b->image->color = kCell;
        auto* row = b->AddBehaviour<FurnitureOfferRow>();
        row->num = f;
        row->cell = b;
        // Vertical offsets are measured from the cell's top edge, with y growing downwards.
        const float top = -cell.y / 2;
        const float picH = cell.y * 0.42f;
        const float aspect = def.size.x / def.size.y;
        Vec2 pic{picH * aspect, picH};
        // A wide picture is fitted by width instead, keeping its proportions. In a 200 by 200 cell
        // the height is 84; an aspect of 3 would need a width of 252, so it becomes 176 by about
        // 59.
        if (pic.x > cell.x - 24) pic = {cell.x - 24, (cell.x - 24) / aspect};
        row->image = NoRays(Image(sc, b, "FurnitureOfferImage" + n, def.pictures.front(), {0, top + 8 + picH / 2}, pic));
        Object* name = Label(sc, b, "FurnitureOfferName" + n, def.name, {0, top + picH + 30}, {cell.x - 8, 28}, 19, kInk,
                             eng::Align::Center, true);
        name->text->wrap = false;
        name->text->minSize = 13;
        row->levelText = Label(sc, b, "FurnitureOfferLevel" + n, "", {0, top + picH + 58}, {cell.x - 8, 26}, 18, kInk);
        row->icon = NoRays(Image(sc, b, "FurnitureOfferCoin" + n, PaidInGold(f) ? "icon_gold" : "icon_coin",
                                 {-cell.x / 2 + 26, top + picH + 88}, {28, 28}));
        row->priceText = Label(sc, b, "FurnitureOfferPrice" + n, "", {14, top + picH + 88}, {cell.x - 44, 28}, 19, kInk,
                               eng::Align::Center, true);
        // Long prices stay on one line, with 12 set as the smallest text size.
        row->priceText->text->wrap = false;
        row->priceText->text->minSize = 12;
    }
}

}  // namespace furniture
