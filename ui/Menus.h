// The tutorial's pages, the close button that hides an object, and the sound toggles.
#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"

class GameManager;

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

// The fame toward the next level, as a thin bar under the level badge; a tap on the
// badge tells the numbers.
class FameBar : public eng::Behaviour {
public:
    eng::Object* bar = nullptr;
    // The fame at which the shop's present level began and the next one begins; to == 0 at the last level.
    static void Span(const GameManager& gm, int64_t& from, int64_t& to);
    void Update() override;
    void Tell();
};

// A picture that follows a level. Type "STAR": tier star `num` (1 to 3) of the present rank,
// sprite[0] (empty) while (userLevel mod 3) < num, else sprite[1] (earned).
class ImageChange : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    eng::Object* image = nullptr;
    std::vector<std::string> sprite;
    std::string type;
    int num = 0;
    eng::Object* ComImage = nullptr;
    void Update() override;
};

// The lasting mark on the top bar while saving fails: shown from the first failed save
// until one works again; a tap tells what it means.
class NotSavedMark : public eng::Behaviour {
public:
    eng::Object* mark = nullptr;
    void Update() override;
};

// A hint arrow bobbing over what it points at.
class HintBob : public eng::Behaviour {
public:
    eng::Vec3 base{};
    float amplitude = 0, period = 1, time = 0;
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

// A menu that the back key closes through its own closer, so the menu's rules hold.
struct MenuCloser {
    eng::Object* GameManager::*popup;
    void (GameManager::*close)();
};
// The features' menus: their closers are the features' own operations, so the layer above
// them (the scene builder) hands the list over.
void SetFeatureMenuClosers(std::vector<MenuCloser> closers);
