// The wall and floor tints of the three rooms.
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
    std::vector<eng::Color> color;  // the tints, shared by all six surfaces

    // Select an owned colour and tint the surface with it.
    void checkColorMainWall(int c);
    void checkColorMainFloor(int c);
    void checkColorDepotWall(int c);
    void checkColorDepotFloor(int c);
    void checkColorMakeWall(int c);
    void checkColorMakeFloor(int c);

    // "#RRGGBB" or "RRGGBB"; white when it cannot be read.
    static eng::Color ParseHex(const std::string& hex);

private:
    void Select(std::vector<bool>& owned, int& selected, Background* surface, int c);
};
