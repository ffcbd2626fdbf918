/*
 * Builds canvas widgets and world objects by creating a named scene object, placing it, and
 * attaching the image, text, button or sprite component it needs. Larger pieces are made from
 * smaller ones: a button is an image with an optional label child, and a popup is a tree of
 * images, a label and perhaps a button. The returned pointers let callers adjust or show the
 * result later.
 */
#include "ui/Widgets.h"

#include "core/Tables.h"

namespace ui {

const eng::Color kInk{0.23f, 0.25f, 0.35f, 1};
const eng::Color kCream{1.0f, 0.96f, 0.88f, 1};
const eng::Color kCoral{0.95f, 0.44f, 0.37f, 1};
const eng::Color kMint{0.5f, 0.82f, 0.68f, 1};
const eng::Color kDim{0.05f, 0.05f, 0.1f, 0.55f};
const eng::Color kWhite{1, 1, 1, 1};

eng::Color ParseHex(const std::string& hex) {
    eng::Color c;
    // The parse result decides which colour is used, so whatever a failed parse left in `c` is
    // dropped for opaque white.
    return eng::Color::FromHex(hex, c) ? c : eng::Color{1, 1, 1, 1};
}
const eng::Color kCell{1.0f, 0.91f, 0.80f, 1};
const eng::Color kCellDone{0.86f, 0.95f, 0.90f, 1};
const eng::Color kNavyPlate{0.23f, 0.25f, 0.35f, 0.88f};

Object* Image(Scene& sc, Object* parent, const std::string& name, const std::string& picture, eng::Vec2 pos,
              eng::Vec2 size, eng::Color color) {
    // A null parent means the canvas itself; the world builders below pass their parent on
    // unchanged instead.
    Object* o = sc.Create(name, parent ? parent : sc.canvas(), true);
    o->localPosition = {pos.x, pos.y, 0};
    o->size = size;
    o->image = std::make_unique<eng::ImageWidget>();
    o->image->picture = picture;
    o->image->color = color;
    return o;
}

Object* Label(Scene& sc, Object* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
              eng::Vec2 size, int fontSize, eng::Color color, eng::Align align, bool bold) {
    Object* o = sc.Create(name, parent ? parent : sc.canvas(), true);
    o->localPosition = {pos.x, pos.y, 0};
    o->size = size;
    o->text = std::make_unique<eng::TextWidget>();
    o->text->text = text;
    o->text->fontSize = fontSize;
    o->text->color = color;
    o->text->align = align;
    o->text->bold = bold;
    return o;
}

Object* Button(Scene& sc, Object* parent, const std::string& name, const std::string& picture, eng::Vec2 pos,
               eng::Vec2 size, const std::string& label, std::function<void(int)> onClick, int arg, int fontSize) {
    Object* o = Image(sc, parent, name, picture, pos, size);
    o->button = std::make_unique<eng::ButtonWidget>();
    o->button->onClick = std::move(onClick);
    o->button->arg = arg;
    // An empty label creates no child at all, which is how the popup's picture-only close button
    // is made. Otherwise the text box is inset: a 200 by 60 button gets a 184 by 50 box.
    if (!label.empty()) {
        Object* t = Label(sc, o, name + "Label", label, {0, 0}, {size.x - 16, size.y - 10}, fontSize, kWhite,
                          eng::Align::Center, true);
        t->text->minSize = 14;
    }
    return o;
}

PopupParts Popup(Scene& sc, const std::string& name, const std::string& title, eng::Vec2 panelSize,
                 std::function<void(int)> onClose) {
    // Zeroed first, so `close` stays null when no `onClose` is given; callers must allow for that.
    PopupParts p{};
    // Popups live in one layer drawn over every other widget of the screen.
    Object* layer = sc.Find(kPopupLayer);
    // The backdrop covers the whole canvas.
    p.root = Image(sc, layer ? layer : sc.canvas(), name, "", {eng::kCanvasW / 2.0f, eng::kCanvasH / 2.0f},
                   {static_cast<float>(eng::kCanvasW), static_cast<float>(eng::kCanvasH)},
                   kDim);
    p.panel = Image(sc, p.root, name + "Panel", "panel", {0, 20}, panelSize);
    Image(sc, p.panel, name + "Header", "panel_header", {0, -panelSize.y / 2 + 40}, {panelSize.x - 20, 80});
    // The title is kept narrow enough to miss the close button. On a panel 600 wide it spans -215
    // to 215, while the button, centred at 254 and 64 wide, starts at 222.
    p.title = Label(sc, p.panel, name + "Title", title, {0, -panelSize.y / 2 + 38}, {panelSize.x - 170, 60}, 36, kWhite,
                    eng::Align::Center, true);
    if (onClose)
        p.close = Button(sc, p.panel, name + "Close", "btn_close", {panelSize.x / 2 - 46, -panelSize.y / 2 + 40},
                         {64, 64}, "", std::move(onClose));
    // Hiding the root is enough to hide the whole popup, since the panel and its contents are its
    // descendants. Show it again through `root`, not `panel`.
    p.root->SetActive(false);
    return p;
}

Object* Sprite(Scene& sc, Object* parent, const std::string& name, const std::string& picture, eng::Vec3 pos,
               eng::Vec2 size, const std::string& layer, int order) {
    Object* o = sc.Create(name, parent, false);
    o->localPosition = pos;
    o->size = size;
    o->sprite = std::make_unique<eng::SpriteRenderer>();
    o->sprite->picture = picture;
    o->sprite->sortingLayer = layer;
    o->sprite->sortingOrder = order;
    return o;
}

Object* WorldLabel(Scene& sc, Object* parent, const std::string& name, const std::string& text, eng::Vec3 pos,
                   eng::Vec2 size, int fontSize, eng::Color color, const std::string& layer, int order) {
    // False here, where the canvas builders pass true, makes this a world object, so the text also
    // needs its own sorting layer and order.
    Object* o = sc.Create(name, parent, false);
    o->localPosition = pos;
    o->size = size;
    o->text = std::make_unique<eng::TextWidget>();
    o->text->text = text;
    o->text->fontSize = fontSize;
    o->text->color = color;
    o->text->sortingLayer = layer;
    o->text->sortingOrder = order;
    o->text->bold = true;
    return o;
}

}  // namespace ui
