// A special visitor: made once at start-up, parked hidden, sent out by its
// arrival timer, and parked again when it has left.
#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"

class GameManager;

// What a visitor does on reaching a point of its route (read from data/visitors.json).
struct RouteStep {
    int point = 0;
    bool stand = false;      // an advert visitor stands here with its offer
    bool bubble = false;     // show the bubble
    bool leaves = false;     // walk out (exit 3)
    bool noTaps = false;     // taps no longer count
    bool routeDone = false;  // goPos -1
    bool bought = false;     // the bulk buyer leaves without buying
    bool driveOff = false;   // the staff skill may turn a thief away here
    bool actOn = false, actOff = false;
    bool setRob = false;
    int rob = -1;            // coin spot robbed on the next stretch
    bool setActTime = false;
    float actTime = 0;
};

// Reads the route table; faults (an action it does not know) go to `errors`.
std::vector<std::vector<RouteStep>> ReadRoutes(std::vector<std::string>* errors);

class GuestS : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    eng::Object* Emotion = nullptr;  // the bubble
    eng::SpriteRenderer* spriteRenderer = nullptr;
    eng::Object* body = nullptr;     // carries the picture and the tap box
    int type = 0;                    // kind 0-6
    float moveSpeed = 1;
    int goPos = 0;                   // wander point walked to; -1 once the coin visitor's route is over
    int goalPos = -1;                // stand of the bulk buyer; -1 none
    int exit = -1;                   // -1 before leaving; 3 or 4 the leaving point walked to
    bool clickSts = false;           // taps no longer count
    int coinPos = -1;                // pile robbed on this stretch
    std::vector<eng::Vec3> posPoints, exitPoints, goalPoints;
    eng::Vec3 spawnPoints;
    float curTime = 0;
    bool getOut = false;
    bool moving = false;             // an advert visitor has reached its place
    int touchCount = 0;
    float curGoalTime = 0;
    bool purchase = false;
    float actTime = 0;
    bool actOn = false;
    float time = 0;

    // Whole-run tallies for the simulator (never saved, not reset by a new visit).
    int64_t visits = 0, taps = 0, stolen = 0, purseTaken = 0, coinsPaid = 0, goldPaid = 0, bulkBuys = 0;

    void Update() override;
    bool getActiveSts() const { return activeSts_; }
    void onGuestS();
    void offGuestS();
    void setEmotion(bool) {}
    // The offer of an advert visitor was taken: it walks out and takes no more taps.
    // True only the first time in a visit, so its reward is paid once.
    bool TakeOffer();
    int routeStep() const { return routeStep_; }
    bool offerTaken() const { return offerTaken_; }

private:
    bool activeSts_ = false;
    bool offerTaken_ = false;
    int routeStep_ = 0;  // index into the route of this kind
    void SetBubble(bool on);
    void SetTapEnabled(bool on);
    void Face(float targetX);
    bool StepTo(const eng::Vec3& to, float dt);  // true once exactly there
    void Leave();
    void HandleTap(float dt, bool& tapped);
    void RouteStepMove(float dt);
    void ApplyPoint(const RouteStep& s);
    void BulkBuyerStep(float dt, bool tapped);
    void ThiefAction(float dt);
    void LeavingStep(float dt);
    int DrawOrder() const;
};

