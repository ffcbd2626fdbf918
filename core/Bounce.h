// The bounce of a top-bar currency icon when an amount is credited (core/Messages.cpp).
#pragma once
#include "platform/Engine.h"

class Bounce : public eng::Behaviour {
public:
    float time = 0;            // seconds since the bounce began
    float _size = 0.1f;        // growth per second
    float _upSizeTime = 0.01f; // seconds of growth
    bool bounce = false;
    void Update() override;
    void resetAnim() {
        time = 0;
        bounce = true;
    }
};
