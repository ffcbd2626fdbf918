// The scripted player's use of the workshop: it opens the workshop from its room once
// the gold is there, keeps the slots busy (each new item once, then the best its ice pays for), collects
// what is done, and opens more slots when gold is plentiful.
#include <array>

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

// Items collected over the whole run, by item (a new game in the same run keeps them).
std::array<int64_t, 32> made{};

int64_t KindsMade(const GameManager& gm) {
    int64_t n = 0;
    for (size_t i = 0; i < gm.makingIce.size() && i < made.size(); ++i) n += made[i] > 0 ? 1 : 0;
    return n;
}

bool Made(int i) { return static_cast<size_t>(i) >= made.size() || made[static_cast<size_t>(i)] > 0; }

// A player tries each new item once: the dearest never-made item the ice pays for; while
// a never-made item is beyond the ice, the ice is kept for it; once every item has been
// made, the dearest the ice pays for.
int BestItem(const GameManager& gm) {
    int dearest = -1;
    bool saving = false;
    for (int i = static_cast<int>(gm.makingIce.size()) - 1; i >= 0; --i) {
        const bool affordable = gm.ice >= gm.makingIce[i];
        if (!Made(i)) {
            if (affordable) return i;
            saving = true;
        }
        if (affordable && dearest < 0) dearest = i;
    }
    return saving ? -1 : dearest;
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
        if (pop && pop->type == "C") {
            if (!p.Press("MakingCollect")) return false;
            if (pop->popNum >= 0 && static_cast<size_t>(pop->popNum) < made.size()) ++made[static_cast<size_t>(pop->popNum)];
            return true;
        }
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
    p.columns = {{"acmMake", [](const GameManager& gm) -> int64_t { return gm.acmMake; }},
                 {"workshop_items", KindsMade,
                  [](const GameManager& gm) -> int64_t { return static_cast<int64_t>(gm.makingIce.size()); }}};
    p.reset = [] { made.fill(0); };
    return p;
}

}  // namespace plays
