// The launcher of the five touch effects: gold, silver and ice at a point, the star
// burst and the silver rain at the centre of the screen. The effects are made once
// with the scene (ui/Effects.cpp) and replayed; nothing is made per tap.
#pragma once
#include "platform/Engine.h"

class TouchManager : public eng::Behaviour {
public:
    eng::Object* particle_transformGold = nullptr;
    eng::ParticleEmitter* particle_particleGold = nullptr;
    eng::Object* particle_transformSilver = nullptr;
    eng::ParticleEmitter* particle_particleSilver = nullptr;
    eng::Object* particle_transformIce = nullptr;
    eng::ParticleEmitter* particle_particleIce = nullptr;
    eng::Object* particle_transformStar = nullptr;
    eng::ParticleEmitter* particle_particleStar = nullptr;
    eng::Object* particle_transformSilverRain = nullptr;
    eng::ParticleEmitter* particle_particleSilverRain = nullptr;
    bool dragPlayMode = false;  // kept for the scene's wiring; nothing reads it
    eng::Vec3 pos_particle;     // the last point used by the gold, star and silver-rain effects

    // At a 2D point (relative to the effect's parent), played once.
    void ParticleShowGold(eng::Vec2 pos);
    void ParticleShowSilver(eng::Vec2 pos);
    void ParticleShowIce(eng::Vec2 pos);
    // At the centre of the screen.
    void ParticleShowStar();
    void ParticleShowSilverRain();

private:
    void ScreenCentre(eng::Object* at, eng::ParticleEmitter* effect);
};
