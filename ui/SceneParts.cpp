// Each subsystem's share of the game scene, in building order.
#include "coins/CoinScene.h"
#include "core/GameManager.h"
#include "customers/CustomerScene.h"
#include "store/StoreScene.h"
#include "ui/SceneBuilder.h"

void BuildSubsystemWorld(eng::Scene& sc, GameManager& gm) {
    BuildStoreWorld(sc, gm);
    BuildCustomerWorld(sc, gm);
    BuildCoinWorld(sc, gm);
}

void BuildSubsystemUI(eng::Scene& sc, GameManager& gm) {
    BuildStoreUI(sc, gm);
    BuildCustomerUI(sc, gm);
    BuildCoinUI(sc, gm);
}
