// Workshop crafting: buying the workshop and its slots, starting items from ice,
// the countdowns, and the start-up steps that bring a saved workshop back.
// Owns: `workShopOn`, `makingOnTime`, `makingOnObj`, `makingOnNum`, `makingRoomOn`,
// the item tables (`makingTime`, `makingCoin`, `makingIce`, names, pictures),
// `acmMake`; widgets PopupMaking, MainPopUp3, WorkOnMenu, Menu2MakingBtn,
// MakingObjImage, MakingObjTime, makingRoomOnButton/TimeText/LockImage.
#include <cmath>

#include "core/GameManager.h"
#include "core/Repair.h"
#include "core/Tables.h"
#include "platform/Log.h"
#include "store/furniture/Furniture.h"
#include "workshop/WorkshopModule.h"
#include "workshop/WorkshopRules.h"
#include "workshop/WorkshopScene.h"

namespace workshop {

namespace {

int64_t Num(const char* key) { return FeatureNode(std::string("workshop.") + key).get<int64_t>(); }

MiniPopup2* ItemPopup(GameManager& gm) { return gm.MainPopUp3 ? gm.MainPopUp3->GetBehaviour<MiniPopup2>() : nullptr; }

bool IsItem(const GameManager& gm, int item) {
    return item >= 0 && item < static_cast<int>(gm.makingTime.size()) && item < static_cast<int>(gm.makingIce.size()) &&
           item < static_cast<int>(gm.makingCoin.size());
}

Object* At(const std::vector<Object*>& v, int i) { return i >= 0 && i < static_cast<int>(v.size()) ? v[i] : nullptr; }

}  // namespace

bool HoldsItem(const GameManager& gm, int m) {
    return m >= 0 && m < kSlots && m < static_cast<int>(gm.makingOnObj.size()) &&
           m < static_cast<int>(gm.makingOnNum.size()) && gm.makingOnObj[m] && IsItem(gm, gm.makingOnNum[m]) &&
           gm.makingOnNum[m] < static_cast<int>(gm.ObjImageMake.size());
}

int FinishPrice(float secondsLeft) {
    if (SlotFinished(secondsLeft)) return 0;
    // Whole minutes, truncated; the division is on whole numbers.
    const double minutes = std::trunc(static_cast<double>(secondsLeft) / 60.0);
    const int64_t perGold = std::max<int64_t>(1, Num("finishMinutesPerGold"));
    const int64_t price = static_cast<int64_t>(minutes) / perGold + Num("finishBaseGold");
    return static_cast<int>(std::clamp<int64_t>(price, 1, INT32_MAX));
}

int64_t RoomPrice(int m) {
    if (m < 1 || m >= kSlots) return -1;
    return FeatureNode("workshop.roomPrice")[static_cast<size_t>(m)].get<int64_t>();
}

std::string CountdownText(float t) {
    return std::to_string(GameManager::GetHour(t)) + "h " + std::to_string(GameManager::GetMinute(t)) + "m " +
           std::to_string(GameManager::GetSecond(t)) + "s";
}

std::string MakingTimeText(float t) {
    return std::to_string(GameManager::GetHour(t)) + "h " + std::to_string(GameManager::GetMinute(t)) + "m ";
}

std::string Format(const std::string& key, const std::string& arg) { return Fill(Txt("workshop." + key), arg); }

}  // namespace workshop

using namespace workshop;

void GameManager::OpenWorkShopClick() {
    // Bought once: a second tap (or a stale button) never charges again.
    if (workShopOn) return;
    const int64_t price = Num("openPrice");
    if (gold < price) {
        getContentText(Txt("workshop.noOpenGold"));
        return;
    }
    gold -= price;
    AddSaturating(fame, Num("openFame"), "fame");
    getContentText2(Txt("workshop.opened"));
    OpenWorkShop();
    DefQuestStep("workshopOpened", -1);
}

void GameManager::OpenWorkShop() {
    workShopOn = true;
    SetActive(Menu2MakingBtn, true);
    SetActive(At(Dot, 4), true);
    SetActive(At(Dot, 5), true);
    SetWorkshopPieces();
    TableEmt();
}

void GameManager::SetWorkshopPieces() {
    if (!workShopOn) return;
    // The pieces are shown at level 1; their saved furniture level is not theirs to keep.
    for (const auto& f : FeatureNode("workshop.pieces")) {
        size_t i = f.get<size_t>();
        if (i < furnitures.size() && furnitures[i]) furnitures[i]->setLevel(1);
    }
}

void GameManager::ClickOpenMakingRoom(int m) {
    // Only slots 1 and 2 are for sale, each once, and only in an open workshop.
    const int64_t price = RoomPrice(m);
    if (price < 0 || !workShopOn || m >= static_cast<int>(makingRoomOn.size()) || makingRoomOn[m]) return;
    if (gold < price) return;
    gold -= price;
    AddSaturating(fame, price * Num("roomFamePerGold"), "fame");
    makingRoomOn[m] = true;
    SetActive(At(makingRoomOnButton, m), false);
    SetActive(At(makingRoomOnLockImage, m), false);
    SetActive(At(makingRoomOnTimeText, m), true);
    getContentText2(Txt("workshop.opened"));
}

void GameManager::ClickMakingMenu() {
    if (!workShopOn) {
        getContentText(Txt("workshop.openFirst"));
        return;
    }
    if (PopupOn || !PopupMaking) return;
    BtnClickSound();
    SetActive(PopupMaking, true);
    PopupOn = true;
    SetActive(At(Dot, 2), false);
}

void GameManager::ClickMakingMenuExit() {
    if (IsActive(MainPopUp3)) return;
    BtnClickSound();
    SetActive(PopupMaking, false);
    RefreshPopupOn();
}

void GameManager::ClickMakeButtonA(int item) {
    MiniPopup2* pop = ItemPopup(*this);
    if (!pop || IsActive(MainPopUp3) || !IsItem(*this, item)) return;
    pop->OpenForItem(item);
}

void GameManager::ClickMakeButtonB(int m) {
    MiniPopup2* pop = ItemPopup(*this);
    if (!pop || IsActive(MainPopUp3) || m < 0 || m >= kSlots) return;
    if (HoldsItem(*this, m)) {
        pop->OpenForSlot(m);
        return;
    }
    // Slot 0 is open whenever the workshop is; its saved entry is not consulted.
    if (m == 0 || makingRoomOn[m]) getContentText(Txt("workshop.nothingMaking"));
}

void GameManager::ClickSetMakingObj(int item) {
    if (!workShopOn || !IsItem(*this, item)) return;
    if (ice < makingIce[item]) {
        getContentText(Txt("workshop.noIce"));
        return;
    }
    int slot = -1;
    if (!HoldsItem(*this, 0))
        slot = 0;
    else if (!HoldsItem(*this, 1) && makingRoomOn[1])
        slot = 1;
    else if (!HoldsItem(*this, 2) && makingRoomOn[2])
        slot = 2;
    if (slot < 0) {
        getContentText(Txt("workshop.noSlot"));
        return;
    }
    ice -= makingIce[item];
    AddSaturating(fame, int64_t{makingIce[item]} * Num("startFamePerIce"), "fame");
    makingOnNum[slot] = item;
    makingOnObj[slot] = true;
    makingOnTime[slot] = makingTime[item];
    SetActive(MainPopUp3, false);
    SetPicture(At(MakingObjImage, slot), ObjImageMake[item]);
}

namespace workshop {

void BuildWorld(eng::Scene& sc, GameManager& gm) { BuildWorkshopWorld(sc, gm); }
void BuildUI(eng::Scene& sc, GameManager& gm) { BuildWorkshopUI(sc, gm); }

// Three entries per slot array, and item indexes that name an item or -1. The rest is
// kept exactly as saved, even a slot marked busy without an item: such a slot simply
// reads as free (HoldsItem) until something is started in it.
void StartNormalise(GameManager& gm) {
    PadTo(gm.makingOnTime, kSlots, 0.0f);
    PadTo(gm.makingOnObj, kSlots, false);
    PadTo(gm.makingOnNum, kSlots, -1);
    PadTo(gm.makingRoomOn, kSlots, false);
    for (size_t m = 0; m < kSlots; ++m) {
        int& n = gm.makingOnNum[m];
        if (n < -1 || (n >= 0 && (!IsItem(gm, n) || n >= static_cast<int>(gm.ObjImageMake.size())))) {
            eng::LogWarning("makingOnNum entry " + std::to_string(n) + " is not an item; reads as empty");
            n = -1;
        }
        if (!std::isfinite(gm.makingOnTime[m])) gm.makingOnTime[m] = 0;
    }
}

void StartMenuButton(GameManager& gm) { SetActive(gm.Menu2MakingBtn, gm.workShopOn); }

void StartOpen(GameManager& gm) {
    if (!gm.workShopOn) return;
    SetActive(gm.Menu2MakingBtn, true);
    gm.SetWorkshopPieces();
    // Only a slot that holds an item shows one; an empty slot naming an item stays blank.
    for (int m = 0; m < kSlots && m < static_cast<int>(gm.MakingObjImage.size()); ++m)
        if (HoldsItem(gm, m)) SetPicture(gm.MakingObjImage[m], gm.ObjImageMake[gm.makingOnNum[m]]);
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

// Slot countdowns; a time at or below 0 is done and held at 0.
void FrameCountdowns(GameManager& gm) {
    const float dt = eng::E().deltaTime;
    for (size_t m = 0; m < kSlots && m < gm.makingOnObj.size() && m < gm.makingOnTime.size(); ++m) {
        Object* label = m < gm.MakingObjTime.size() ? gm.MakingObjTime[m] : nullptr;
        if (HoldsItem(gm, static_cast<int>(m))) {
            float t = gm.makingOnTime[m];
            SetTextFor(label, {static_cast<int64_t>(std::trunc(t)), t < 1 ? 1 : 0}, [t] { return CountdownText(t); });
            if (SlotFinished(t)) {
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
