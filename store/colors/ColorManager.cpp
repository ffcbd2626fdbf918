// Wall and floor colours: buying a colour per surface for gold, selecting an owned one
// for free, the colour menu, and the selected tint applied every frame.
// Owns: the six owned-colour arrays and selections (ColorData.json), ColorManager, Background.
#include <algorithm>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Log.h"
#include "store/colors/ColorManager.h"
#include "store/colors/ColorsModule.h"
#include "ui/Effects.h"
#include "ui/GameOp.h"
#include "ui/Popups.h"
#include "ui/TouchManager.h"
#include "ui/Widgets.h"

// Handles six tintable surfaces through one table of member pointers, so buying, selecting and
// drawing are each written once and told which surface to work on. A buy button leads through Buy
// to coinCheck, which takes the gold and records the colour as owned and selected, after which Buy
// tints the sprite. A swatch leads to Select, which accepts owned colours only. StartNormalise
// must mend the saved lists and selections before the frame step, since FrameApply passes over a
// bad selection silently. The menu widgets follow the state held in GameManager through
// ColorManager::Update.
void Background::Awake() {
    if (gameObject && gameObject->sprite) spriteRenderer = gameObject->sprite.get();
}

void Background::changeColor(const eng::Color& c) {
    if (spriteRenderer) spriteRenderer->color = c;
}

eng::Color ColorManager::ParseHex(const std::string& hex) { return ui::ParseHex(hex); }

// The order of the rows is part of the contract. The checkColor methods pick rows 0 to 5 by
// number, kHandlers runs parallel to them, and BuildUI reads i / 2 as the room and an even i as a
// wall. The table is static, so pointers handed out by FindSurface stay valid.
const std::vector<ColorManager::Surface>& ColorManager::Surfaces() {
    static const std::vector<Surface> kSurfaces = {
        {"MainWall", &GameManager::mainWallColor, &GameManager::selectColorMainWall, &ColorManager::MainBackWall,
         &ColorManager::MainBackWallBtn, &ColorManager::MainBackWallCheck},
        {"MainFloor", &GameManager::mainFloorColor, &GameManager::selectColorMainFloor, &ColorManager::MainBackFloor,
         &ColorManager::MainBackFloorBtn, &ColorManager::MainBackFloorCheck},
        {"DepotWall", &GameManager::depotWallColor, &GameManager::selectColorDepotWall, &ColorManager::DepotBackWall,
         &ColorManager::DepotBackWallBtn, &ColorManager::DepotBackWallCheck},
        {"DepotFloor", &GameManager::depotFloorColor, &GameManager::selectColorDepotFloor,
         &ColorManager::DepotBackFloor, &ColorManager::DepotBackFloorBtn, &ColorManager::DepotBackFloorCheck},
        {"MakeWall", &GameManager::makeWallColor, &GameManager::selectColorMakeWall, &ColorManager::MakeBackWall,
         &ColorManager::MakeBackWallBtn, &ColorManager::MakeBackWallCheck},
        {"MakeFloor", &GameManager::makeFloorColor, &GameManager::selectColorMakeFloor, &ColorManager::MakeBackFloor,
         &ColorManager::MakeBackFloorBtn, &ColorManager::MakeBackFloorCheck},
    };
    return kSurfaces;
}

// Keys are matched exactly, including case; an unknown key gives null, which callers have to test
// before using the row.
const ColorManager::Surface* ColorManager::FindSurface(const std::string& key) {
    for (const auto& s : Surfaces())
        if (key == s.key) return &s;
    return nullptr;
}

namespace {

// A colour beyond the end of the list counts as not owned, so a short saved list is no error. The
// test for a negative number must come before the cast to size_t, which would turn it into a huge
// index.
bool Owned(const std::vector<bool>& owned, int c) {
    return c >= 0 && c < static_cast<int>(owned.size()) && owned[static_cast<size_t>(c)];
}

// One price serves all colours and surfaces. A value that is not a whole number, such as 250.5, is
// ignored and 100 is used instead.
int64_t Price() {
    const auto& p = FeatureNode("colors.price");
    return p.is_number_integer() ? p.get<int64_t>() : 100;
}

}  // namespace

bool ColorManager::coinCheck(const std::string& surface, int c) {
    GameManager* gm = GameManager::instance;
    if (!gm) return false;
    // Everything that could make the purchase give nothing is checked before the gold is taken.
    const Surface* s = FindSurface(surface);
    if (!s) {
        eng::LogWarning("colour purchase for unknown surface \"" + surface + "\" refused");
        return false;
    }
    if (c < 0 || c >= ColorCount()) {
        eng::LogWarning("colour purchase of colour " + std::to_string(c) + " for " + surface + " refused");
        return false;
    }
    // A reference into GameManager, so the resize and the write below change the saved list itself
    // and not a copy.
    std::vector<bool>& owned = gm->*(s->owned);
    if (Owned(owned, c)) return false;  // its buy button is disabled; a second purchase gives nothing
    int64_t price = Price();
    if (gm->gold < price) {
        gm->getContentText(Txt("colors.noGold"));
        return false;
    }
    // From here on nothing can refuse the purchase any more, so the gold is never taken without
    // the colour being granted.
    gm->gold -= price;
    gm->getContentText2(Txt("colors.bought"));
    // The list grows just far enough for the new colour: with 2 entries and c = 4 it becomes 5
    // long, and colours 2 and 3 are filled in as not owned.
    if (owned.size() <= static_cast<size_t>(c)) owned.resize(static_cast<size_t>(c) + 1, false);
    const auto& buttons = this->*(s->buttons);
    // Disabled at once instead of waiting for the next Update, which will also change its picture
    // and label.
    if (c < static_cast<int>(buttons.size())) SetInteractable(buttons[static_cast<size_t>(c)], false);
    owned[static_cast<size_t>(c)] = true;
    // Buying also selects; otherwise the per-frame re-apply would put the former colour back over
    // the new tint.
    gm->*(s->selected) = c;
    return true;
}

void ColorManager::Buy(const std::string& surface, int c) {
    if (!coinCheck(surface, c)) return;
    // Cannot be null here, because coinCheck has already refused unknown surfaces. It has also
    // checked c against the palette, so the index into color is in range.
    const Surface* s = FindSurface(surface);
    if (Background* bg = this->*(s->background)) bg->changeColor(color[static_cast<size_t>(c)]);
}

void ColorManager::setColorMainBackWall(int c) { Buy("MainWall", c); }
void ColorManager::setColorMainBackFloor(int c) { Buy("MainFloor", c); }
void ColorManager::setColorDepotBackWall(int c) { Buy("DepotWall", c); }
void ColorManager::setColorDepotBackFloor(int c) { Buy("DepotFloor", c); }
void ColorManager::setColorMakeBackWall(int c) { Buy("MakeWall", c); }
void ColorManager::setColorMakeBackFloor(int c) { Buy("MakeFloor", c); }

// Shared by the player's taps and the per-frame re-apply; quiet tells them apart. A refusal leaves
// both the selection and the tint as they were.
void ColorManager::Select(const Surface& s, int c, bool quiet) {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    // Both limits are needed: the owned list may be longer than the palette, and color is indexed
    // with c further down.
    if (!Owned(gm->*(s.owned), c) || c >= ColorCount()) {
        // The per-frame re-apply never speaks: a bad saved choice was mended at start-up.
        if (!quiet) gm->getContentText(Txt("buyColor"));
        return;
    }
    gm->*(s.selected) = c;
    if (Background* bg = this->*(s.background)) bg->changeColor(color[static_cast<size_t>(c)]);
}

void ColorManager::checkColorMainWall(int c) { Select(Surfaces()[0], c, false); }
void ColorManager::checkColorMainFloor(int c) { Select(Surfaces()[1], c, false); }
void ColorManager::checkColorDepotWall(int c) { Select(Surfaces()[2], c, false); }
void ColorManager::checkColorDepotFloor(int c) { Select(Surfaces()[3], c, false); }
void ColorManager::checkColorMakeWall(int c) { Select(Surfaces()[4], c, false); }
void ColorManager::checkColorMakeFloor(int c) { Select(Surfaces()[5], c, false); }

void ColorManager::ApplySelected() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    // Feeds each stored selection back into Select, so the selection keeps its value and only the
    // sprite's tint is written again.
    for (const auto& s : Surfaces()) Select(s, gm->*(s.selected), true);
}

void ColorManager::Update() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    // Both labels are filled on the first pass and then kept, so the texts are not looked up and
    // formatted every frame. A price changed later would not reach them.
    if (ownedLabel_.empty()) {
        ownedLabel_ = Txt("colors.owned");
        priceLabel_ = FormatN0(Price());
    }
    const auto& surfaces = Surfaces();
    // New entries start at -1, which differs from the state of any valid selection, so the first
    // pass draws every surface. Entries already there are kept.
    shown_.resize(surfaces.size(), -1);
    for (size_t i = 0; i < surfaces.size(); ++i) {
        const auto& s = surfaces[i];
        const auto& owned = gm->*(s.owned);
        int selected = gm->*(s.selected);
        // The widgets change only when what is owned or selected does.
        int state = selected;
        // Packs the selection and one owned bit per colour into a single number. With four
        // colours, selection 2 and colours 0 and 2 owned, it goes 2, 5, 10, 21, 42. Buying colour
        // 1 as well and selecting it gives 1, 3, 7, 15, 30. The palette has to stay small enough
        // for the selection and all bits to fit in an int.
        for (int c = 0; c < ColorCount(); ++c) state = state * 2 + (Owned(owned, c) ? 1 : 0);
        // An unchanged state skips the widgets altogether, so whatever else alters their look is
        // not corrected until the next purchase or selection.
        if (state == shown_[i]) continue;
        shown_[i] = state;
        const auto& buttons = this->*(s.buttons);
        const auto& checks = this->*(s.checks);
        for (int c = 0; c < ColorCount(); ++c) {
            bool have = Owned(owned, c);
            // The widget lists are empty until BuildUI has filled them, hence the size tests here
            // and for the ticks.
            if (c < static_cast<int>(buttons.size())) {
                eng::Object* b = buttons[static_cast<size_t>(c)];
                SetInteractable(b, !have);
                SetPicture(b, have ? "btn_disabled" : "btn_primary");
                if (b) {
                    // The children are found by the button's name plus a suffix, so BuildUI has to
                    // name them the same way.
                    SetText(b->FindChild(b->name + "Label"), have ? ownedLabel_ : priceLabel_);
                    SetActive(b->FindChild(b->name + "Icon"), !have);
                }
            }
            if (c < static_cast<int>(checks.size())) SetActive(checks[static_cast<size_t>(c)], c == selected);
        }
    }
}

void GameManager::ClickColorMenu() { ui::OpenPopup(*this, PopupColor); }

void GameManager::ClickColorMenuExit() { ui::ClosePopup(*this, PopupColor); }

namespace colors {

namespace {

using ui::Button;
using ui::Image;
using ui::Label;

// Anything but an array of at least two entries gives {0, 0}, so a missing position lands on the
// parent's origin and a missing size is empty.
eng::Vec2 V2(const nlohmann::json& j) {
    return j.is_array() && j.size() >= 2 ? eng::Vec2{j[0].get<float>(), j[1].get<float>()} : eng::Vec2{0, 0};
}
float F(const nlohmann::json& m, const char* key) { return m.contains(key) ? m[key].get<float>() : 0.0f; }

// The colour menu handlers: one per surface and kind of button, as the menu's buttons bind them.
using Handler = void (ColorManager::*)(int);
struct SurfaceHandlers {
    Handler buy, select;
};
// Row i belongs to row i of ColorManager::Surfaces(); changing the order of one without the other
// would make buttons act on the wrong surface.
const SurfaceHandlers kHandlers[6] = {
    {&ColorManager::setColorMainBackWall, &ColorManager::checkColorMainWall},
    {&ColorManager::setColorMainBackFloor, &ColorManager::checkColorMainFloor},
    {&ColorManager::setColorDepotBackWall, &ColorManager::checkColorDepotWall},
    {&ColorManager::setColorDepotBackFloor, &ColorManager::checkColorDepotFloor},
    {&ColorManager::setColorMakeBackWall, &ColorManager::checkColorMakeWall},
    {&ColorManager::setColorMakeBackFloor, &ColorManager::checkColorMakeFloor},
};

}  // namespace

// The opener beside the top bar and the menu: per surface a row of swatches (select),
// each with its buy button under it and a tick on the selected one.
void BuildUI(eng::Scene& sc, GameManager& gm) {
    // Without a ColorManager neither the opener nor the popup is made, as the buttons bind to it
    // and the swatches take their colours from it.
    ColorManager* cm = gm.ColorManager;
    if (!cm) return;
    const auto& m = FeatureNode("colors.menu");
    Object* open = Button(sc, nullptr, "ColorMenuButton", "btn_round", V2(m["openButton"]), V2(m["openButtonSize"]), "",
                          ui::GameOp([](GameManager& g, int) { g.ClickColorMenu(); }));
    eng::Vec2 os = V2(m["openButtonSize"]);
    Image(sc, open, "ColorMenuButtonIcon", "menu_color", {0, 0}, {os.x * 0.7f, os.y * 0.7f})->image->raycastTarget =
        false;

    auto popup = ui::Popup(sc, "PopupColor", Txt("colors.title"), V2(m["size"]),
                           ui::GameOp([](GameManager& g, int) { g.ClickColorMenuExit(); }));
    gm.PopupColor = popup.root;
    gm.otherHoldingPopups.push_back(popup.root);
    Object* panel = popup.panel;

    float y0 = F(m, "firstRowY"), dy = F(m, "rowDy");
    eng::Color plate = ColorManager::ParseHex(m["plateColor"].get<std::string>());
    eng::Vec2 plateSize = V2(m["plateSize"]);
    // Each plate is centred between its room's two rows. With y0 = 300 and dy = -100, room 1 gets
    // 300 - 100 * 2.5 = 50, midway between row 2 at 100 and row 3 at 0. The plates are made before
    // the rows and take no taps.
    for (int room = 0; room < 3; ++room)
        Image(sc, panel, "ColorRoomPlate" + std::to_string(room), "", {0, y0 + dy * (2.0f * room + 0.5f)}, plateSize,
              plate)
            ->image->raycastTarget = false;

    const auto& surfaces = ColorManager::Surfaces();
    for (size_t i = 0; i < surfaces.size(); ++i) {
        const auto& s = surfaces[i];
        float y = y0 + dy * static_cast<float>(i);
        float lx = F(m, "labelX");
        eng::Vec2 ls = V2(m["labelSize"]);
        // Rows come in pairs, wall then floor, so i / 2 gives the room: rows 4 and 5 both read
        // colors.room2.
        Label(sc, panel, std::string("ColorRoom") + s.key, Txt("colors.room" + std::to_string(i / 2)),
              {lx, y + F(m, "roomLabelDy")}, ls, 28, ui::kInk, eng::Align::Center, true);
        Label(sc, panel, std::string("ColorSurface") + s.key, Txt(i % 2 == 0 ? "colors.wall" : "colors.floor"),
              {lx, y + F(m, "surfaceLabelDy")}, ls, 24, ui::kInk, eng::Align::Center, false);
        auto& buttons = cm->*(s.buttons);
        auto& checks = cm->*(s.checks);
        // Emptied first because position c in these lists must be the widget of colour c;
        // leftovers from an earlier build would shift the numbering.
        buttons.clear();
        checks.clear();
        for (int c = 0; c < cm->ColorCount(); ++c) {
            float x = F(m, "swatchX0") + F(m, "swatchDx") * static_cast<float>(c);
            std::string tag = std::string(s.key) + std::to_string(c);
            // Copied into locals so that the lambdas can capture them by value; they run on a
            // later tap, when this loop is long over.
            Handler pick = kHandlers[i].select, buy = kHandlers[i].buy;
            Object* sw = Button(sc, panel, "ColorPick" + tag, "swatch", {x, y + F(m, "swatchDy")}, V2(m["swatchSize"]),
                                "", [cm, pick](int arg) { (cm->*pick)(arg); }, c);
            sw->image->color = cm->color[static_cast<size_t>(c)];
            eng::Vec2 to = V2(m["tickOffset"]);
            Object* tick = Image(sc, sw, "ColorTick" + tag, "icon_check", to, V2(m["tickSize"]));
            tick->image->raycastTarget = false;
            // Starts hidden; ColorManager::Update shows the tick of the selected colour.
            tick->SetActive(false);
            checks.push_back(tick);
            Object* b = Button(sc, panel, "ColorBuy" + tag, "btn_primary", {x, y + F(m, "buyDy")}, V2(m["buySize"]),
                               FormatN0(Price()),
                               [cm, buy](int arg) {
                                   GameManager* g = GameManager::instance;
                                   // The buy handlers return nothing, so success is read from the
                                   // gold: noted before the call and compared afterwards. A
                                   // refused purchase leaves it equal and shows no rain.
                                   int64_t gold = g ? g->gold : 0;
                                   (cm->*buy)(arg);
                                   // A bought colour is celebrated with the silver rain.
                                   if (g && g->gold < gold && g->touchManager) g->touchManager->ParticleShowSilverRain();
                               },
                               c, 20);
            // Room for the gold icon on the left of the price.
            if (Object* l = b->FindChild(b->name + "Label")) {
                // Shifts the price to the side opposite the icon and narrows it by the icon's
                // width. An icon at -40 puts the label at +24.
                l->localPosition.x = F(m, "buyIconDx") * -0.6f;
                l->size.x -= V2(m["buyIconSize"]).x;
            }
            Image(sc, b, b->name + "Icon", "icon_gold", {F(m, "buyIconDx"), 0}, V2(m["buyIconSize"]))
                ->image->raycastTarget = false;
            buttons.push_back(b);
        }
    }
    effects::BuildColorSparkles(sc, gm, panel);
}

// A saved colour choice that is not owned (an old or damaged save) falls back to an owned one,
// and every surface's owned list covers the whole palette.
void StartNormalise(GameManager& gm) {
    // At least 1 even with an empty palette, so every owned list has an entry 0 for the fallback
    // below.
    size_t colours = gm.ColorManager ? static_cast<size_t>(std::max(1, gm.ColorManager->ColorCount())) : 1;
    for (const auto& s : ColorManager::Surfaces()) {
        std::vector<bool>& owned = gm.*(s.owned);
        int& selected = gm.*(s.selected);
        // Lists only ever grow here; one longer than the palette keeps its extra entries, which is
        // why the selection is also tested against the palette size.
        if (owned.size() < colours) owned.resize(colours, false);
        if (Owned(owned, selected) && static_cast<size_t>(selected) < colours) continue;
        // The lowest owned colour is taken: with colours 2 and 3 owned and 1 selected, the
        // selection becomes 2.
        size_t pick = 0;
        while (pick < colours && !owned[pick]) ++pick;
        if (pick == colours) {  // none owned: every shop owns its first colour
            pick = 0;
            owned[0] = true;
        }
        eng::LogWarning(std::string("selectColor") + s.key + " " + std::to_string(selected) +
                        " is not an owned colour; using " + std::to_string(pick));
        selected = static_cast<int>(pick);
    }
}

// Every surface wears its selected colour.
void FrameApply(GameManager& gm) {
    if (gm.ColorManager) gm.ColorManager->ApplySelected();
}

}  // namespace colors
