// The scripted player's use of the workshop: it opens the workshop from its room once
// the gold is there, keeps the slots busy with the best item its ice pays for, collects
// what is done, and opens more slots when gold is plentiful.
#include "core/GameManager.h"
#include "core/Tables.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"
#include "workshop/WorkshopRules.h"
#include "workshop/WorkshopScene.h"

namespace {

int FinishedSlot(const GameManager& gm) {
    for (int m = 0; m < workshop::kSlots; ++m)
        if (workshop::HoldsItem(gm, m) && workshop::SlotFinished(gm.makingOnTime[m])) return m;
    return -1;
}

bool FreeSlot(const GameManager& gm) {
    return !workshop::HoldsItem(gm, 0) || (!workshop::HoldsItem(gm, 1) && gm.makingRoomOn[1]) ||
           (!workshop::HoldsItem(gm, 2) && gm.makingRoomOn[2]);
}

// The dearest item the ice pays for.
int BestItem(const GameManager& gm) {
    for (int i = static_cast<int>(gm.makingIce.size()) - 1; i >= 0; --i)
        if (gm.ice >= gm.makingIce[i]) return i;
    return -1;
}

// A locked slot whose price leaves half of it again in the purse.
int SlotToBuy(const GameManager& gm) {
    for (int m = 1; m < workshop::kSlots; ++m) {
        if (gm.makingRoomOn[m]) continue;
        int64_t p = workshop::RoomPrice(m);
        if (gm.gold >= p + p / 2) return m;
    }
    return -1;
}

bool WorthAVisit(const GameManager& gm) {
    return FinishedSlot(gm) >= 0 || (FreeSlot(gm) && BestItem(gm) >= 0) || SlotToBuy(gm) >= 0;
}

bool Popups(ScriptedPlayer& p, GameManager& gm) {
    if (IsActive(gm.MainPopUp3)) {
        const MiniPopup2* pop = gm.MainPopUp3->GetBehaviour<MiniPopup2>();
        if (pop && pop->type == "C") return p.Press("MakingCollect");
        if (pop && pop->type == "A" && FreeSlot(gm) && gm.ice >= gm.makingIce[pop->popNum]) return p.Press("MakingStart");
        return p.Press("MakingPopupClose");
    }
    if (!IsActive(gm.PopupMaking)) return false;
    if (int m = FinishedSlot(gm); m >= 0) return p.Press("MakingSlot" + std::to_string(m));
    if (int i = BestItem(gm); i >= 0 && FreeSlot(gm)) return p.Press("MakingItem" + std::to_string(i));
    if (int m = SlotToBuy(gm); m >= 0) return p.Press("MakingRoomBuy" + std::to_string(m));
    return p.Press("PopupMakingClose");
}

bool Play(ScriptedPlayer& p, GameManager& gm) {
    if (gm.PopUpSts()) return false;
    if (!gm.workShopOn) {
        if (gm.gold < FeatureNode("workshop.openPrice").get<int64_t>()) {
            return gm.cameraPos == 1 && p.Press("LeftBuuton");
        }
        // The offer is in the workshop room.
        return gm.cameraPos == 1 ? p.Press("WorkOnOpenButton") : p.Press("RightBuuton");
    }
    if (gm.cameraPos == 1) return p.Press("LeftBuuton");  // back to the shop floor
    return WorthAVisit(gm) && p.Press("Menu2MakingBtn");
}

}  // namespace

namespace plays {

FeaturePlay Workshop() {
    FeaturePlay p;
    p.name = "workshop";
    p.popups = Popups;
    p.play = Play;
    p.columns = {{"acmMake", [](const GameManager& gm) -> int64_t { return gm.acmMake; }}};
    return p;
}

}  // namespace plays
