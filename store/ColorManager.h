// Applies the selected wall and floor colours of the three rooms.
#pragma once
#include <vector>

#include "platform/Engine.h"

class ColorManager : public eng::Behaviour {
public:
    // The six surfaces: shop wall, shop floor, warehouse wall and floor, workshop wall and floor.
    eng::Object *mainWall = nullptr, *mainFloor = nullptr, *depotWall = nullptr, *depotFloor = nullptr,
                *makeWall = nullptr, *makeFloor = nullptr;
    std::vector<eng::Color> colors;  // colour c of the palette
    void checkColorMainWall(int c);
    void checkColorMainFloor(int c);
    void checkColorDepotWall(int c);
    void checkColorDepotFloor(int c);
    void checkColorMakeWall(int c);
    void checkColorMakeFloor(int c);
};
