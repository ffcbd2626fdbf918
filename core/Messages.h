// Floating texts: a notice that rises and fades, and a gained amount.
#pragma once
#include <string>

#include "platform/Engine.h"

class GetContentText : public eng::Behaviour {
public:
    float movespeed = 0.15f;   // world units per second upward
    float alphaSpeed = 1.6f;   // fade rate per second
    float destroyTime = 1.6f;  // seconds until it removes itself
    eng::Color alpha;
    std::string getContent;
    float baseY = 0;   // its row in the notice strip (world y)
    float risen = 0;   // how far it has risen from there
    void Start() override;
    void Update() override;
};

class GetCoinText : public eng::Behaviour {
public:
    float movespeed = 0.9f;
    float alphaSpeed = 1.8f;
    float destroyTime = 1.2f;
    eng::Color alpha;
    int getCoin = 0;
    void Start() override;
    void Update() override;
    static std::string AmountText(int amount);  // "+N" above 0, else the plain number
};

// Templates of the floating texts, with their look from data/layout.json.
eng::Template NoticeTemplate(bool success);
eng::Template AmountTemplate(const std::string& kind);  // "coin", "gold", "ice"

class GameManager;
// The popup on top of the screen, which the notices keep clear of. The popup stack is the
// UI's (ui/Popups.h): the scene builder sets this; without it notices use the floor's strip.
void SetTopPopupFinder(eng::Object* (*find)(GameManager&));
