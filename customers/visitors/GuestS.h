// A special visitor: made once at start-up, hidden while away.
#pragma once
#include "platform/Engine.h"

class GameManager;

class GuestS : public eng::Behaviour {
public:
    int kind = 0;
    GameManager* gameManager = nullptr;
    bool activeSts = false;
    bool getActiveSts() const { return activeSts; }
    void onGuestS();
    void offGuestS();
    // Leaving state that an accepted advert offer sets (the visitor walks out by exit 3).
    int exit = -1;
    bool getOut = false;
    bool clickSts = false;
};
