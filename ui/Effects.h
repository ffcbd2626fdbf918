// Small animations: two sprites that move by themselves, an effect replayed every
// second, a selector of four coloured effects, and the builders of every effect object.
// The bounce of the top-bar icons is in core/Bounce.h, the touch effects in ui/TouchManager.h.
#pragma once
#include <string>

#include "platform/Engine.h"

class GameManager;

// Walks between Left and Right at its speed, mirrored while walking right.
class UIMover : public eng::Behaviour {
public:
    eng::SpriteRenderer* spriteRenderer = nullptr;
    eng::Vec2 Left{-1, -2.3f}, Right{1, -2.3f};
    bool goLeft = true;
    float speed = 1;  // world units a second
    void Awake() override;
    void Update() override;
};

// Drifts from Right to Left at its speed, then starts again at Right.
class Move : public eng::Behaviour {
public:
    eng::SpriteRenderer* spriteRenderer = nullptr;
    eng::Vec2 Left{-9, 5}, Right{9, 5};
    bool goLeft = true;
    float speed = 2;  // world units a second
    void Awake() override;
    void Update() override;
};

// Plays its effect at creation and again every `replaySeconds` while it lives.
class Particle : public eng::Behaviour {
public:
    eng::ParticleEmitter* thisParticle = nullptr;
    float replaySeconds = 1;
    void Start() override;

private:
    void AutoPlayParticleLoop();
};

// Shows one of four coloured effects.
class ParticleManager : public eng::Behaviour {
public:
    eng::Object *redParticle = nullptr, *blueParticle = nullptr, *yellowParticle = nullptr, *greenParticle = nullptr;
    std::string colorName;
    // At creation: every effect hidden, then red shown.
    void Init();
    void ChangeColor(const std::string& color);
};

namespace effects {

// An emitter's settings from data ("colors.effects.emitters.NAME").
eng::EmitterConfig EmitterFromData(const std::string& name);

// The touch effects, the movers, the replayed twinkle and the silver glow.
void BuildWorld(eng::Scene& sc, GameManager& gm);
// The growth of the top-bar icons' bounce.
void BuildUI(eng::Scene& sc, GameManager& gm);
// The coloured sparkles of the colour menu and their four buttons, inside `panel`.
void BuildColorSparkles(eng::Scene& sc, GameManager& gm, eng::Object* panel);

}  // namespace effects
