// Workshop crafting (not built yet: the workshop popup says so).
// Owns: `workShopOn`, `makingOnTime`, `makingOnObj`, `makingOnNum`, `makingRoomOn`,
// the item tables (`makingTime`, `makingCoin`, `makingIce`, names, pictures),
// `acmMake`; widgets PopupMaking, WorkOnMenu, Menu2MakingBtn, MakingObjImage,
// MakingObjTime, makingRoomOnButton/TimeText/LockImage.
#include <cmath>

#include "core/GameManager.h"
#include "core/Level.h"
#include "platform/Log.h"
#include "core/Tables.h"
#include "workshop/WorkshopModule.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"


void GameManager::OpenWorkShopClick() {}
void GameManager::OpenWorkShop() {}
void GameManager::ClickMakeButtonA(int) {}
void GameManager::ClickMakeButtonB(int) {}
void GameManager::ClickSetMakingObj(int) {}
void GameManager::ClickOpenMakingRoom(int) {}
void GameManager::ClickMakingMenu() { NotReadyYet(); }
void GameManager::ClickMakingMenuExit() {}
void GameManager::SetWorkshopPieces() {}

namespace workshop {

void BuildWorld(eng::Scene&, GameManager&) {}
// The workshop popup's shell; its contents come with crafting.
void BuildUI(eng::Scene& sc, GameManager& gm) {
    gm.PopupMaking = ui::Popup(sc, "PopupMaking", Txt("titles.making"), {LayoutPoint("ui.popup.size").x, LayoutPoint("ui.popup.size").y},
                               ui::GameOp([](GameManager& g, int) { g.ClickMakingMenuExit(); }))
                         .root;
}

void StartNormalise(GameManager& gm) {
    for (auto& m : gm.makingOnNum)
        if (m < -1 || m >= static_cast<int>(gm.ObjImageMake.size())) {
            eng::LogWarning("makingOnNum entry " + std::to_string(m) + " is not an item; reads as empty");
            m = -1;
        }
}

void StartMenuButton(GameManager& gm) { SetActive(gm.Menu2MakingBtn, gm.workShopOn); }

void StartOpen(GameManager& gm) {
    if (!gm.workShopOn) return;
    SetActive(gm.Menu2MakingBtn, true);
    gm.SetWorkshopPieces();
    for (size_t m = 0; m < gm.makingOnNum.size() && m < gm.MakingObjImage.size(); ++m)
        if (gm.makingOnNum[m] != -1) SetPicture(gm.MakingObjImage[m], gm.ObjImageMake[gm.makingOnNum[m]]);
}

// Bought slots show their time instead of their lock.
void StartRooms(GameManager& gm) {
    for (size_t m = 1; m < gm.makingRoomOn.size(); ++m) {
        if (!gm.makingRoomOn[m]) continue;
        if (m < gm.makingRoomOnButton.size()) SetActive(gm.makingRoomOnButton[m], false);
        if (m < gm.makingRoomOnLockImage.size()) SetActive(gm.makingRoomOnLockImage[m], false);
        if (m < gm.makingRoomOnTimeText.size()) SetActive(gm.makingRoomOnTimeText[m], true);
    }
}

// Slot countdowns.
void FrameCountdowns(GameManager& gm) {
    const float dt = eng::E().deltaTime;
    for (size_t m = 0; m < 3 && m < gm.makingOnObj.size() && m < gm.makingOnTime.size(); ++m) {
        Object* label = m < gm.MakingObjTime.size() ? gm.MakingObjTime[m] : nullptr;
        if (gm.makingOnObj[m]) {
            float t = gm.makingOnTime[m];
            SetTextFor(label, {static_cast<int64_t>(std::trunc(t)), t < 1 ? 1 : 0}, [t] {
                return std::to_string(GameManager::GetHour(t)) + "h " + std::to_string(GameManager::GetMinute(t)) + "m " +
                       std::to_string(GameManager::GetSecond(t)) + "s";
            });
            if (gm.makingOnTime[m] <= 0) {
                gm.makingOnTime[m] = 0;
                SetText(label, Txt("making"));
            } else {
                gm.makingOnTime[m] -= dt;
            }
        } else {
            SetText(label, Txt("notMaking"));
        }
    }
}

// The workshop's offer panel shows in the workshop room until it is opened.
void FrameRoomControls(GameManager& gm) { SetActive(gm.WorkOnMenu, gm.cameraPos == 1 && !gm.workShopOn); }

}  // namespace workshop
