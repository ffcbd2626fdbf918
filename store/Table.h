// A display stand on the shop floor.
#pragma once
#include "platform/Engine.h"

class GameManager;

class Table : public eng::Behaviour {
public:
    int index = 0;
    int level = 0;
    GameManager* gameManager = nullptr;
    void setLevel(int lv);
    void Update() override;
};
