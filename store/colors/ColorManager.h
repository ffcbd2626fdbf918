// The wall and floor tints of the three rooms, and the colour menu that buys and selects them.
#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"

class GameManager;

// A tinted surface: a wall or a floor sprite.
class Background : public eng::Behaviour {
public:
    eng::SpriteRenderer* spriteRenderer = nullptr;
    void Awake() override;
    void changeColor(const eng::Color& c);
};

class ColorManager : public eng::Behaviour {
public:
    std::vector<std::string> colorCode;  // the palette as written in the data
    Background *MainBackWall = nullptr, *MainBackFloor = nullptr, *DepotBackWall = nullptr, *DepotBackFloor = nullptr,
               *MakeBackWall = nullptr, *MakeBackFloor = nullptr;
    // The colour menu's buy buttons, one per colour of each surface.
    std::vector<eng::Object*> MainBackWallBtn, MainBackFloorBtn, DepotBackWallBtn, DepotBackFloorBtn, MakeBackWallBtn,
        MakeBackFloorBtn;
    std::vector<eng::Color> color;  // the tints, shared by all six surfaces
    // The tick marks on the selected colour of each surface.
    std::vector<eng::Object*> MainBackWallCheck, MainBackFloorCheck, DepotBackWallCheck, DepotBackFloorCheck,
        MakeBackWallCheck, MakeBackFloorCheck;

    // Buy colour `c` for a surface (for gold) and select it.
    void setColorMainBackWall(int c);
    void setColorMainBackFloor(int c);
    void setColorDepotBackWall(int c);
    void setColorDepotBackFloor(int c);
    void setColorMakeBackWall(int c);
    void setColorMakeBackFloor(int c);
    // The payment and bookkeeping of a purchase; false (and nothing charged) when refused.
    bool coinCheck(const std::string& surface, int c);

    // Select an owned colour and tint the surface with it.
    void checkColorMainWall(int c);
    void checkColorMainFloor(int c);
    void checkColorDepotWall(int c);
    void checkColorDepotFloor(int c);
    void checkColorMakeWall(int c);
    void checkColorMakeFloor(int c);

    // Every surface wears its selected colour; quiet, for the per-frame step.
    void ApplySelected();
    // Buy buttons usable exactly for colours not owned; ticks on the selected colours.
    void Update() override;

    // "#RRGGBB" or "RRGGBB"; white when it cannot be read.
    static eng::Color ParseHex(const std::string& hex);
    int ColorCount() const { return static_cast<int>(color.size()); }

    // The six surfaces as a table: save key, controller fields, menu widgets.
    struct Surface {
        const char* key;  // "MainWall" ...
        std::vector<bool> GameManager::*owned;
        int GameManager::*selected;
        Background* ColorManager::*background;
        std::vector<eng::Object*> ColorManager::*buttons;
        std::vector<eng::Object*> ColorManager::*checks;
    };
    static const std::vector<Surface>& Surfaces();
    static const Surface* FindSurface(const std::string& key);

private:
    void Buy(const std::string& surface, int c);
    void Select(const Surface& s, int c, bool quiet);
    std::string ownedLabel_, priceLabel_;
    std::vector<int> shown_;  // per surface: the owned and selected state its widgets show
};
