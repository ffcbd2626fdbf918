// The camera over the three rooms, and its slide between them.
#pragma once
#include "platform/Engine.h"

class GameManager;

class CameraContol : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    int pos = 0;            // -1 warehouse, 0 shop floor, 1 workshop
    float movingTime = 0;   // signed one-unit steps taken in the current slide
    bool leftMove = false, rightMove = false;
    float MaxDistance = 15;
    float Speed = 0.5f;
    // Shows the warehouse's order panel (-1) or hides it (1): the store's, handed over by
    // the scene builder, as the camera reaches or leaves the warehouse.
    void (*stockCanvas)(GameManager& gm, int mode) = nullptr;

    void Awake() override;
    void Update() override;
    void LeftMove();
    void RightMove();
    void MoveCamera();
    bool sliding() const { return leftMove || rightMove; }

    // Field of view and viewport for a screen of w x h pixels.
    struct Fit {
        float fov;
        eng::Rect viewport;
    };
    static Fit FitScreen(int w, int h);
};
