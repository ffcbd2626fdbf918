// Particle effects launcher.
#pragma once
#include "platform/Engine.h"

class TouchManager : public eng::Behaviour {
public:
    eng::Object* particle_particleStar = nullptr;
    eng::Vec3 pos_particle;
    void ParticleShowStar();
};
