// Coins on the shop floor and the reward pickups that fly to the counters.
// A pile coin rests at its spot until tapped (or collected by staff); then the
// whole pile flies to the counter and each coin credits its own value on arrival.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Engine.h"

class GameManager;

// What the three pickups share: the flight to a counter.
class Pickup : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    eng::Vec3 pos;   // the pile centre, or where a reward came from
    eng::Vec3 pos2;  // the flight target
    int getCoin = 0;
    int coinNumber = 0;  // spot 0-9, 11 a visitor's coin, 99 any other reward
    eng::SpriteRenderer* spriteRenderer = nullptr;
    bool moving = true;   // settling onto its resting place
    bool moving2 = false; // flying to the counter
    bool moving3 = false; // pulled to a stealing visitor
    float speed = 2;
    float size = 1;
    float time = 0;
    bool coinSoundOn = false;
    float delay = 0;
    int totCoin = 0;  // shown as a floating amount on arrival
    bool eventSts = false;  // a reward: flies at once, cannot be tapped

    void Awake() override;
    bool arrived() const { return arrived_; }

protected:
    bool arrived_ = false;
    // One flight step; true on the frame it reaches pos2.
    bool Fly(float accel);
    void Remove();
};

class Coin : public Pickup {
public:
    bool click = false;
    float randomX = 0, randomY = 0;
    eng::Object* thief = nullptr;  // the visitor pulling this coin

    void Awake() override;
    void Update() override;
    // Sends every coin of `spot` that is not yet on its way to the counter.
    void ClickCoin(int spot);
    // A stealing visitor pulls this coin if it lies at `spot`.
    bool Move4(int spot, int index, eng::Object* visitor);

private:
    uint64_t thiefId_ = 0;
    void Arrive();
};

class GoldCoin : public Pickup {
public:
    void Awake() override;
    void Update() override;
};

class IceCoin : public Pickup {
public:
    void Update() override;
};

// Keeps the value of reward pickups in flight in the preference store, so a
// quit or reload mid-flight neither loses nor doubles it.
namespace rewardflight {
enum Kind { kCoin = 0, kGold = 1, kIce = 2 };
int64_t Pending(Kind k);
void Add(Kind k, int64_t amount);
void Landed(Kind k, int64_t amount);
}  // namespace rewardflight

// Sends the in-flight rewards of the last run again, on the first frame.
class RewardKeeper : public eng::Behaviour {
public:
    void Start() override;
};

// Coin tuning from data/layout.json ("world.coin").
struct CoinTuning {
    eng::Vec2 size, tapSize, pileSpread, fitSpread;
    float settleSpeed = 0, collectSpeed = 0, delayStep = 0, accelSilver = 0, accelOther = 0, rewardSpeed = 0,
          fastSpeed = 0, stealSpeed = 0, angleStep = 0;
    int angleSteps = 1, flyOrder = 0;
    int visitorCoin[3] = {0, 0, 0};
    int visitorCoinLevels[2] = {0, 0};
};
const CoinTuning& CoinTune();
