// Building blocks for the screen canvas and the world, so the scene is built
// from a few calls that read like the screen they make.
#pragma once
#include <functional>
#include <string>

#include "platform/Engine.h"

namespace ui {

using eng::Object;
using eng::Scene;

// Canvas colours of the game's look.
extern const eng::Color kInk, kCream, kCoral, kMint, kDim, kWhite;
// A menu row's cell, and the cell of a row that is done (owned, hired, at its last level).
extern const eng::Color kCell, kCellDone;
// The dark plate under a label that must read on any background.
extern const eng::Color kNavyPlate;
// A data colour "RRGGBB" or "RRGGBBAA"; white when it is not one.
eng::Color ParseHex(const std::string& hex);

Object* Image(Scene& sc, Object* parent, const std::string& name, const std::string& picture, eng::Vec2 pos,
              eng::Vec2 size, eng::Color color = {1, 1, 1, 1});
Object* Label(Scene& sc, Object* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
              eng::Vec2 size, int fontSize, eng::Color color = kInk, eng::Align align = eng::Align::Center,
              bool bold = false);
// A button with a picture and an optional label; `onClick` gets `arg`.
Object* Button(Scene& sc, Object* parent, const std::string& name, const std::string& picture, eng::Vec2 pos,
               eng::Vec2 size, const std::string& label, std::function<void(int)> onClick, int arg = 0,
               int fontSize = 30);
// The canvas object that holds every popup, so popups cover the rest of the screen.
inline constexpr const char* kPopupLayer = "PopupLayer";

// A popup: a dimming full-screen backdrop (which also swallows taps) with a
// panel, a title and, if `onClose` is set, a close button. Hidden at first.
struct PopupParts {
    Object* root;
    Object* panel;
    Object* title;
    Object* close;
};
PopupParts Popup(Scene& sc, const std::string& name, const std::string& title, eng::Vec2 panelSize,
                 std::function<void(int)> onClose);

Object* Sprite(Scene& sc, Object* parent, const std::string& name, const std::string& picture, eng::Vec3 pos,
               eng::Vec2 size, const std::string& layer = "Default", int order = 0);
// A world label (text in world units box).
Object* WorldLabel(Scene& sc, Object* parent, const std::string& name, const std::string& text, eng::Vec3 pos,
                   eng::Vec2 size, int fontSize, eng::Color color, const std::string& layer, int order);

}  // namespace ui
