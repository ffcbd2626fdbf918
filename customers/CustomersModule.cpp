// Ordinary customers' steps.
#include "core/GameManager.h"
#include "customers/CustomerScene.h"
#include "customers/CustomersModule.h"

namespace customers {

void BuildWorld(eng::Scene& sc, GameManager& gm) { BuildCustomerWorld(sc, gm); }
void BuildUI(eng::Scene& sc, GameManager& gm) { BuildCustomerUI(sc, gm); }

void StartLayer(GameManager& gm) { gm.layerGuest = 0; }

// Customers come once the tutorial is done; at most one a frame.
void FrameSpawn(GameManager& gm) {
    if (!gm.tutorialEnd) return;
    if (gm.curGuest < gm.totGuest) gm.guestSpawnTime += eng::E().deltaTime;
    if (gm.curGuest < gm.totGuest && gm.guestSpawnTime > gm.spawnTime) {
        gm.SpawnGuest();
        gm.guestSpawnTime = 0;
    }
}

}  // namespace customers
