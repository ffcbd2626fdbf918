// The intro scene: title, version, tap to enter while the shop loads behind.
#pragma once
#include <memory>

#include "platform/Engine.h"

class LoadScene : public eng::Behaviour {
public:
    eng::Object *LoadText = nullptr, *StartText = nullptr, *LoadTextObj = nullptr, *StartTextObj = nullptr,
                *totalScene = nullptr;
    float time = 0, time2 = 0, totTime = 0;
    bool sts = false, sts2 = false;

    void StartLoad() { sts = true; }
    void Update() override;
    void LoadScenes();
    int step() const { return step_; }

private:
    int step_ = -1;
    std::shared_ptr<eng::AsyncLoad> op_;
    bool Step();  // the loading routine, advanced once a frame
};

// The sign-in controller of the intro: starts the sign-in and asks for the load.
class IntroController : public eng::Behaviour {
public:
    LoadScene* loader = nullptr;
    eng::Object* versionText = nullptr;
    void Awake() override;
};

// Alpha pulse of a text on clock t: 1 -> 0.5 -> 1 once a second.
void PulseText(eng::Object* text, float& t, float dt);

void BuildIntroScene(eng::Scene& sc);
