// Special visitors (not built yet: they stay away).
// Owns: `guestSPrefab`, `guestSs`, `guestSSpawnTime`, `guestSSpawnMaxTime`,
// `todayGuestS`; the offer popups PopupEventMenu1 and PopupEventMenu2.
#include "core/GameManager.h"
#include "customers/visitors/GuestS.h"
#include "customers/visitors/VisitorsModule.h"
#include "core/Tables.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"


void GameManager::SpawnSpecialGuest(int) {}
void GameManager::EventGuestSpawn(int) {}
void GuestS::onGuestS() { activeSts = true; }
void GuestS::offGuestS() { activeSts = false; }

namespace visitors {

void BuildWorld(eng::Scene&, GameManager&) {}
// The two offer popups' shells; their contents come with the visitors.
void BuildUI(eng::Scene& sc, GameManager& gm) {
    eng::Vec2 small{LayoutPoint("ui.smallPopup.size").x, LayoutPoint("ui.smallPopup.size").y};
    gm.PopupEventMenu1 = ui::Popup(sc, "PopupEventMenu1", "", small, nullptr).root;
    gm.PopupEventMenu2 = ui::Popup(sc, "PopupEventMenu2", "", small, nullptr).root;
}

void StartSpawn(GameManager& gm) {
    for (size_t v = 0; v < gm.guestSPrefab.size(); ++v) gm.SpawnSpecialGuest(static_cast<int>(v));
}

// Arrival timers; visitor 1 comes by timer only when its limit is 0 or less.
void FrameArrivals(GameManager& gm) {
    const float dt = eng::E().deltaTime;
    for (size_t v = 0; v < gm.guestSPrefab.size() && v < gm.guestSs.size() && v < gm.guestSSpawnTime.size(); ++v) {
        if (!gm.guestSs[v] || gm.guestSs[v]->getActiveSts()) continue;
        gm.guestSSpawnTime[v] += dt;
        if (gm.guestSSpawnTime.size() > 1) gm.guestSSpawnTime[1] = 0;
        if (v < gm.guestSSpawnMaxTime.size() && gm.guestSSpawnTime[v] >= gm.guestSSpawnMaxTime[v]) {
            gm.EventGuestSpawn(static_cast<int>(v));
            gm.todayGuestS += 1;
            gm.guestSSpawnTime[v] = 0;
        }
    }
}

}  // namespace visitors
