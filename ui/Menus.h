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
    size_t oneLineChars = 16;  // a caption up to this many characters stays on one line
    // A longer caption goes on two lines, split at the space nearest its middle, so no word is cut.
    static std::string TwoLines(const std::string& caption, size_t oneLine);
    void OnEnable() override;
    void Update() override;
    void NextPage();
};

// The shop level on the top bar: the prefix and userLevel + 1.
class ShopLevelLabel : public eng::Behaviour {
public:
    std::string prefix;
    void Update() override;
};

// Runs first in every frame's update pass; see Menus.cpp.
class PopupGuard : public eng::Behaviour {
public:
    PopupGuard() { order = -1000; }
    void Update() override;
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
    std::string onPicture, offPicture;  // the switch's face while the sound plays / is muted
    void setSound(const std::string& which);
    void Update() override;
};
