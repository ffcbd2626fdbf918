// Wall and floor colours: the selected tint of each surface is applied every frame.
#include "core/GameManager.h"
#include "core/Tables.h"
#include "store/ColorManager.h"

void Background::Awake() {
    // Keeps a raw pointer to a sprite the game object owns. Without a sprite changeColor has
    // nothing to tint and does nothing.
    if (gameObject && gameObject->sprite) spriteRenderer = gameObject->sprite.get();
}

void Background::changeColor(const eng::Color& c) {
    if (spriteRenderer) spriteRenderer->color = c;
}

eng::Color ColorManager::ParseHex(const std::string& hex) {
    eng::Color c;
    // Text that is not a colour gives opaque white.
    return eng::Color::FromHex(hex, c) ? c : eng::Color{1, 1, 1, 1};
}

void ColorManager::Select(std::vector<bool>& owned, int& selected, Background* surface, int c) {
    GameManager* gm = GameManager::instance;
    // The range tests come before the lookup, so a negative or too large c counts as not owned.
    // The player is told to buy it and the selection stays as it was.
    if (c < 0 || c >= static_cast<int>(owned.size()) || !owned[static_cast<size_t>(c)]) {
        if (gm) gm->getContentText(Txt("buyColor"));
        return;
    }
    // The choice is stored even if the surface is missing or the palette has no entry c.
    selected = c;
    if (surface && c < static_cast<int>(color.size())) surface->changeColor(color[static_cast<size_t>(c)]);
}

// The six handlers differ just in the owned list, selection and surface they pass. The selection
// goes by reference, so Select writes straight into GameManager.
void ColorManager::checkColorMainWall(int c) {
    if (auto* gm = GameManager::instance) Select(gm->mainWallColor, gm->selectColorMainWall, MainBackWall, c);
}
void ColorManager::checkColorMainFloor(int c) {
    if (auto* gm = GameManager::instance) Select(gm->mainFloorColor, gm->selectColorMainFloor, MainBackFloor, c);
}
void ColorManager::checkColorDepotWall(int c) {
    if (auto* gm = GameManager::instance) Select(gm->depotWallColor, gm->selectColorDepotWall, DepotBackWall, c);
}
void ColorManager::checkColorDepotFloor(int c) {
    if (auto* gm = GameManager::instance) Select(gm->depotFloorColor, gm->selectColorDepotFloor, DepotBackFloor, c);
}
void ColorManager::checkColorMakeWall(int c) {
    if (auto* gm = GameManager::instance) Select(gm->makeWallColor, gm->selectColorMakeWall, MakeBackWall, c);
}
void ColorManager::checkColorMakeFloor(int c) {
    if (auto* gm = GameManager::instance) Select(gm->makeFloorColor, gm->selectColorMakeFloor, MakeBackFloor, c);
}
