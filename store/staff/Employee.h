// A staff member.
#pragma once
#include "platform/Engine.h"

class GameManager;

class Employee : public eng::Behaviour {
public:
    int index = 0;
    GameManager* gameManager = nullptr;
};
