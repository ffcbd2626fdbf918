// The one popup stack: every popup lives in the popup layer, and the layer's order of
// children is the order the popups were opened in, so the last opened is drawn on top
// and is the first the back key closes.
#pragma once
#include <functional>

#include "platform/Engine.h"

class GameManager;

namespace ui {

// Opens `popup` unless another popup holds the screen (silently then); puts it on top
// of the stack and takes the lock. True when it opened.
bool OpenPopup(GameManager& gm, eng::Object* popup);
// Closes `popup` unless its sub-dialog is shown (silently then); the lock stays only
// while another holding popup is shown. True when it closed.
bool ClosePopup(GameManager& gm, eng::Object* popup, eng::Object* subDialog = nullptr);

// What the back key does on a popup other than closing it plainly (the advert card
// closes as its close button does). Put on the popup's root object.
class BackAction : public eng::Behaviour {
public:
    std::function<void()> onBack;
};
void OnBack(eng::Object* popup, std::function<void()> onBack);

// Brings each popup that came up since the last call to the top of the stack, whatever
// opened it; popups that went are dropped from it.
void SyncPopupStack(GameManager& gm);
// The popup the back key goes to now, or nullptr when none is shown.
eng::Object* TopPopup(GameManager& gm);

}  // namespace ui
