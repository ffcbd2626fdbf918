// An ordinary (or boost) customer: strolls among the wander points, walks to
// the stand it picked on arrival, waits, buys, and leaves, sometimes by way of
// the fitting room. Removes itself at the end of its route.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/Engine.h"

class GameManager;

class Guest : public eng::Behaviour {
public:
    eng::Object* target = nullptr;
    GameManager* gameManager = nullptr;
    std::vector<eng::Object*> emotion;  // [0] happy, [1] angry
    bool startMove = false;
    bool moving = true;
    bool purchase = false;
    int goPos = 0;
    int goalPos = 0;
    float curGoalTime = 0;
    float curTime = 0;
    float speed = 1;
    float limitCurTime = 0;
    int totOpenGoal = 0, getGoods = 0, layer = 0;
    int exit = -1;
    int fit = 0;
    int type = 0;  // 0 ordinary, 1 boost customer
    bool fitOn = false;
    bool fitGo = false;
    float fitTime = 0;
    float enjoyTime = 0;
    int ran2 = 0;
    float randomX = 0, randomY = 0;
    std::vector<eng::Vec3> posPoints, goalPoints, exitPoint, fitPoint;
    eng::SpriteRenderer* spriteRenderer = nullptr;
    float time = 0;
    float stopTime = 0;
    bool stopOn = false;
    bool emotionStart = false, emotionHappy = false, emotionAngry = false;

    // The look: the standing picture and its walking frame, and the child
    // object that carries them and the tap box (the guest object stands at the feet).
    std::string picture, pictureWalk;
    eng::Object* body = nullptr;

    void Awake() override;
    void Update() override;
    void setEmotion(bool happy);

private:
    float walkClock_ = 0;
    bool walked_ = false;
    bool gone_ = false;
    void StrollOrStand(float dt);
    void LeaveStep(float dt);
    void FitStep(float dt);
    void HandleTap();
    void StepTo(const eng::Vec3& to, float dt);
    void Face(float targetX);
    void SetTapEnabled(bool on);
    void Animate(float dt);
    int DrawOrder() const;
};

// Customer tuning from data/layout.json ("world.guest").
struct GuestTuning {
    eng::Vec2 size, tapSize, startOffset, moodSize, moodOffset;
    int speedMin = 0, speedMax = 0, strollMin = 0, fitChance = 0;
    float speedStep = 0, wanderOffsetX = 0, exitOffsetY = 0, pause = 0, standWait = 0, exitStop = 0, tapBonus = 0,
          tapSpeed = 0, tapMaxSpeed = 0, tapMaxY = 0, leaveSpeed = 0, moodTime = 0, walkFrame = 0;
    float fitSteps[3] = {0, 0, 0};
    // The stroll's next point: a draw 0 to wanderDraws - 1, then per point the
    // first [last draw, next point] entry whose last draw is not below it.
    int wanderDraws = 1;
    std::vector<std::vector<std::pair<int, int>>> wanderNext;
};
const GuestTuning& GuestTune();

// The stroll time of an ordinary customer: 40 up to trunc(guestMovingTime) - 1.
// When staff bring trunc(guestMovingTime) to 40 or below the range is empty and
// the stroll is exactly the lower end, without a draw.
float DrawStrollTime(eng::Random& rnd, float guestMovingTime);
