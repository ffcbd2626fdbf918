// The workshop's scene objects: the offer card and the workbench tap in its room,
// the workshop menu (three slots and the item list) and the item popup.
#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"

class GameManager;

namespace workshop {

void BuildWorkshopWorld(eng::Scene& sc, GameManager& gm);
void BuildWorkshopUI(eng::Scene& sc, GameManager& gm);

}  // namespace workshop

// The item popup on MainPopUp3. Mode "A": an item offered for a free slot; "B": a slot's
// item running; "C": a slot's item done, waiting to be collected.
class MiniPopup2 : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    eng::Object* image = nullptr;
    eng::Object* imageing = nullptr;
    eng::Object *btnMakeIce = nullptr, *btnMakeCoin = nullptr, *btnMakeAds = nullptr, *btnMakeCpt = nullptr;
    eng::Object *btnIce = nullptr, *btnCoin = nullptr;
    eng::Object *ObjNameText = nullptr, *ObjScriptText = nullptr;
    eng::Object *TimeText = nullptr, *CoinText = nullptr;
    std::string type;
    int num = 0;
    int popNum = 0;
    int passCoin = 0;
    float makingTime = 0;

    // Fills the popup for item `item` (mode "A") or for slot `slot`'s item (mode "B") and shows it.
    void OpenForItem(int item);
    void OpenForSlot(int slot);
    void Update() override;
    void ClickIceButton();
    void ClickButtonCoin();
    void ClickButtonAds();
    void ClickCptButton();
    void closePopup();

private:
    void Fill(int item);
    void ShowButtons(bool ice, bool coin, bool ads, bool cpt);
};

// Keeps the workshop menu's slot pictures out of sight while a slot holds nothing.
class MakingMenuView : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    void Update() override;
};

// The workbench in the workshop room: a tap opens the workshop menu, or, while the
// workshop is closed, says what opens it.
class WorkbenchWatch : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    eng::Object* workbench = nullptr;
    eng::Object* lockBadge = nullptr;
    void Update() override;
};
