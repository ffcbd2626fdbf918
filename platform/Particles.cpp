/*
 * Runs a fixed pool of sparks. Play releases the burst, while Step ages and moves the live sparks
 * and then emits what the rate owes; both claim slots through Spawn. live_ must equal the number
 * of slots marked alive, so code that changes an alive flag has to adjust it too.
 */
#include "platform/Particles.h"

#include <algorithm>
#include <cmath>

namespace eng {

ParticleEmitter::ParticleEmitter(const EmitterConfig& c, uint64_t seed) : config(c), random_(seed) {
    pool_.resize(static_cast<size_t>(std::max(0, config.maxParticles)));
    // A looping emitter emits from its first Step without Play, but its burst comes only with
    // Play.
    emitting_ = config.loop;
}

// Sparks of an earlier play are left to finish; only the emission clock and the owed fraction
// start over.
void ParticleEmitter::Play() {
    ++plays_;
    emitting_ = true;
    emitTime_ = 0;
    carry_ = 0;
    for (int i = 0; i < config.burst; ++i) Spawn();
}

void ParticleEmitter::Stop() { emitting_ = false; }

void ParticleEmitter::Clear() {
    for (auto& s : pool_) s.alive = false;
    live_ = 0;
}

bool ParticleEmitter::IsAlive() const { return emitting_ || live_ > 0; }
int ParticleEmitter::LiveCount() const { return live_; }

void ParticleEmitter::Spawn() {
    // A full pool reuses the oldest spark, so a replay always shows.
    Spark* slot = nullptr;
    for (auto& s : pool_)
        if (!s.alive) {
            slot = &s;
            break;
        }
    if (!slot) {
        if (pool_.empty()) return;
        slot = &*std::max_element(pool_.begin(), pool_.end(),
                                  [](const Spark& a, const Spark& b) { return a.age < b.age; });
        // The reused spark was still counted, so this balances the increment at the end.
        --live_;
    }
    const float kDeg = 3.14159265f / 180.0f;
    // The spread is centred on the angle: 90 with a spread of 60 launches between 60 and 120
    // degrees. The order of the random draws from here on decides what a seed replays.
    float dir = (config.angle + random_.Range(-0.5f, 0.5f) * config.spread) * kDeg;
    float speed = random_.Range(config.speedMin, config.speedMax);
    slot->pos = {config.offset.x + random_.Range(-config.area.x, config.area.x),
                 config.offset.y + random_.Range(-config.area.y, config.area.y)};
    slot->vel = {std::cos(dir) * speed, std::sin(dir) * speed};
    // The floor keeps age / life in SizeOf and ColorOf from dividing by zero.
    slot->life = std::max(0.01f, random_.Range(config.lifeMin, config.lifeMax));
    slot->age = 0;
    // Turned sparks cost a rotated copy each when drawn; sparks that do not spin stay upright.
    bool spins = config.spinMin != 0 || config.spinMax != 0;
    slot->rotation = spins ? random_.Range(0.0f, 360.0f) : 0;
    slot->spin = spins ? random_.Range(config.spinMin, config.spinMax) : 0;
    slot->alive = true;
    ++live_;
}

void ParticleEmitter::Step(float dt) {
    if (live_ > 0) {
        for (auto& s : pool_) {
            if (!s.alive) continue;
            s.age += dt;
            if (s.age >= s.life) {
                s.alive = false;
                --live_;
                continue;
            }
            s.vel.x += config.gravity.x * dt;
            s.vel.y += config.gravity.y * dt;
            s.pos.x += s.vel.x * dt;
            s.pos.y += s.vel.y * dt;
            s.rotation += s.spin * dt;
        }
    }
    if (!emitting_) return;
    emitTime_ += dt;
    if (config.rate > 0) {
        carry_ += config.rate * dt;
        // At most a pool's worth in one long frame.
        int n = std::min(static_cast<int>(carry_), config.maxParticles);
        // The whole part is taken off even when n was capped, so a long frame's surplus is
        // dropped, not released later. A rate of 20 over 0.125 s owes 2.5: two sparks now, 0.5
        // carried.
        carry_ -= static_cast<float>(static_cast<int>(carry_));
        for (int i = 0; i < n; ++i) Spawn();
    }
    // Tested after emitting, so the step that reaches the duration still emits.
    if (!config.loop && emitTime_ >= config.duration) emitting_ = false;
}

float ParticleEmitter::SizeOf(const Spark& s) const {
    return Lerp(config.sizeStart, config.sizeEnd, std::clamp(s.age / s.life, 0.0f, 1.0f));
}

Color ParticleEmitter::ColorOf(const Spark& s) const {
    float t = std::clamp(s.age / s.life, 0.0f, 1.0f);
    const Color &a = config.colorStart, &b = config.colorEnd;
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

}  // namespace eng
