// A furniture piece on the shop floor (or a workshop piece).
#pragma once
#include "platform/Engine.h"

class GameManager;

class Furniture : public eng::Behaviour {
public:
    int index = 0;
    int level = 0;  // mirrors furnitureLevel[index]
    GameManager* gameManager = nullptr;
    void setPosition();
    void setLevel(int lv);
    void Update() override;
};
