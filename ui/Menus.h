// The tutorial's pages, the close button that hides an object, and the sound toggles.
#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"

class TutorialPopup : public eng::Behaviour {
public:
    eng::Object* NextText = nullptr;
    std::vector<std::string> TipSprite;  // the pages
    eng::Object* TipImage = nullptr;
    eng::Object* PageText = nullptr;     // the caption under each page
    std::vector<std::string> captions;
    int setPage = 0;
    void OnEnable() override;
    void Update() override;
    void NextPage();
};

class CloseButton : public eng::Behaviour {
public:
    eng::Object* tutorialObg = nullptr;
    void CloseObj();
};

// A settings switch: "B" the music, "E" the sound effects.
class BgmButton : public eng::Behaviour {
public:
    eng::Object* OnText = nullptr;
    eng::Object* OffText = nullptr;
    std::string type;
    void setSound(const std::string& which);
    void Update() override;
};
