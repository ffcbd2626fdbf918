// Particle effects: an emitter belongs to one scene object, is made once with the
// scene and replayed (Play) as often as wanted; its particles live in a pool sized
// at creation, so playing never allocates.
//
// Units follow the object: world units (y up) on world objects, canvas pixels on
// UI objects (the config is still written y up; the drawing flips it). Each
// emitter draws from its own random stream, seeded from the engine's seed and the
// object's id, so effects never disturb the game's random numbers and a seed
// replays the same sparks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Random.h"

namespace eng {

struct EmitterConfig {
    std::string picture;        // file stem under data/art
    int maxParticles = 16;      // pool size: live particles at most
    int burst = 0;              // particles released at once by Play
    float rate = 0;             // particles a second while emitting
    float duration = 0;         // seconds of emission after Play (rate only)
    bool loop = false;          // emits for as long as the object is shown, from creation
    float lifeMin = 1, lifeMax = 1;      // seconds
    float speedMin = 0, speedMax = 0;    // units a second
    float angle = 90, spread = 360;      // launch direction and its full spread, degrees (0 right, 90 up)
    Vec2 gravity{0, 0};                  // units a second squared
    Vec2 offset{0, 0};                   // centre of the box particles start in
    Vec2 area{0, 0};                     // half-size of that box
    float sizeStart = 1, sizeEnd = 1;    // units
    float spinMin = 0, spinMax = 0;      // degrees a second; both 0: drawn upright (cheaper)
    Color colorStart{1, 1, 1, 1}, colorEnd{1, 1, 1, 0};
};

class ParticleEmitter {
public:
    ParticleEmitter(const EmitterConfig& config, uint64_t seed);

    EmitterConfig config;
    std::string sortingLayer = "Default";  // world emitters; UI emitters draw in hierarchy order
    int sortingOrder = 0;

    // Starts the effect again from its first spark (a burst, then `duration` of emission).
    void Play();
    // No new particles; the live ones finish their lives.
    void Stop();
    // Removes every particle at once.
    void Clear();
    // Emitting, or particles still alive.
    bool IsAlive() const;
    int LiveCount() const;
    uint64_t PlayCount() const { return plays_; }

    // Advanced by the engine once a frame while the object is shown.
    void Step(float dt);

    struct Spark {
        Vec2 pos, vel;  // relative to the emitter
        float age = 0, life = 0, rotation = 0, spin = 0;
        bool alive = false;
    };
    const std::vector<Spark>& sparks() const { return pool_; }
    // Size and colour of a spark now.
    float SizeOf(const Spark& s) const;
    Color ColorOf(const Spark& s) const;

private:
    std::vector<Spark> pool_;
    Random random_;
    bool emitting_ = false;
    float emitTime_ = 0;   // seconds since Play
    float carry_ = 0;      // fraction of a particle owed by the rate
    int live_ = 0;
    uint64_t plays_ = 0;
    void Spawn();
};

}  // namespace eng
