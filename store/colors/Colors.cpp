// Wall and floor colours: the selected tint of each surface is applied every frame.
// Owns: the six owned-colour arrays and selections (ColorData.json), ColorManager, Background.
#include "core/GameManager.h"
#include "core/Tables.h"
#include "store/colors/ColorManager.h"
#include "store/colors/ColorsModule.h"
#include "platform/Log.h"

// Keeps each wall and floor sprite in the colour stored for it in GameManager. The checkColor
// methods pair a surface's owned list and selection with its sprite and hand them to Select, which
// records the choice and tints the sprite. FrameApply sends the stored selections down the same
// path as a player's choice. StartNormalise therefore has to run first: a selection that is not
// owned would bring up the buyColor message on every frame.
void Background::Awake() {
    if (gameObject && gameObject->sprite) spriteRenderer = gameObject->sprite.get();
}

void Background::changeColor(const eng::Color& c) {
    if (spriteRenderer) spriteRenderer->color = c;
}

// The result of FromHex decides, so a partly filled c is dropped in favour of white when the text
// cannot be read.
eng::Color ColorManager::ParseHex(const std::string& hex) {
    eng::Color c;
    return eng::Color::FromHex(hex, c) ? c : eng::Color{1, 1, 1, 1};
}

// The list and the selection are references to GameManager's fields, so the choice is stored
// directly in the saved state. A refusal changes neither selection nor tint.
void ColorManager::Select(std::vector<bool>& owned, int& selected, Background* surface, int c) {
    GameManager* gm = GameManager::instance;
    if (c < 0 || c >= static_cast<int>(owned.size()) || !owned[static_cast<size_t>(c)]) {
        if (gm) gm->getContentText(Txt("buyColor"));
        return;
    }
    selected = c;
    // The palette has its own length and the sprite may be absent, so both are tested apart from
    // ownership.
    if (surface && c < static_cast<int>(color.size())) surface->changeColor(color[static_cast<size_t>(c)]);
}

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

namespace colors {

// The colour menu is not built yet.
void BuildUI(eng::Scene&, GameManager&) {}

// A saved colour choice that is not owned (an old or damaged save) falls back to an owned one.
void StartNormalise(GameManager& gm) {
    // Mends one surface in place; what is only the name used in the log. With an empty list and
    // selection 3, the list becomes one owned colour and the selection 0.
    auto fixColor = [](std::vector<bool>& owned, int& selected, const char* what) {
        // A valid selection is left alone and logs nothing. The lower bound comes first, as a
        // negative number must not reach the cast.
        if (selected >= 0 && selected < static_cast<int>(owned.size()) && owned[static_cast<size_t>(selected)]) return;
        if (owned.empty()) owned.push_back(true);
        size_t pick = 0;
        while (pick < owned.size() && !owned[pick]) ++pick;
        // Reaching the end means that no entry was true; the list has at least one entry by now,
        // so entry 0 can be written.
        if (pick == owned.size()) {  // none owned: every shop owns its first colour
            pick = 0;
            owned[0] = true;
        }
        eng::LogWarning(std::string(what) + " " + std::to_string(selected) + " is not an owned colour; using " +
                        std::to_string(pick));
        selected = static_cast<int>(pick);
    };
    fixColor(gm.mainWallColor, gm.selectColorMainWall, "selectColorMainWall");
    fixColor(gm.mainFloorColor, gm.selectColorMainFloor, "selectColorMainFloor");
    fixColor(gm.depotWallColor, gm.selectColorDepotWall, "selectColorDepotWall");
    fixColor(gm.depotFloorColor, gm.selectColorDepotFloor, "selectColorDepotFloor");
    fixColor(gm.makeWallColor, gm.selectColorMakeWall, "selectColorMakeWall");
    fixColor(gm.makeFloorColor, gm.selectColorMakeFloor, "selectColorMakeFloor");
}

// Every surface wears its selected colour.
void FrameApply(GameManager& gm) {
    // Passing each selection back in stores the same number again; the effect is the renewed tint.
    if (auto* cm = gm.ColorManager) {
        cm->checkColorMainWall(gm.selectColorMainWall);
        cm->checkColorMainFloor(gm.selectColorMainFloor);
        cm->checkColorDepotWall(gm.selectColorDepotWall);
        cm->checkColorDepotFloor(gm.selectColorDepotFloor);
        cm->checkColorMakeWall(gm.selectColorMakeWall);
        cm->checkColorMakeFloor(gm.selectColorMakeFloor);
    }
}

}  // namespace colors
