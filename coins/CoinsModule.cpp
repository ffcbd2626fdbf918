// Coin piles' steps.
#include <algorithm>

#include "coins/CoinScene.h"
#include "coins/CoinsModule.h"
#include "core/GameManager.h"
#include "core/Repair.h"

namespace coins {

void BuildWorld(eng::Scene& sc, GameManager& gm) { BuildCoinWorld(sc, gm); }
void BuildUI(eng::Scene& sc, GameManager& gm) { BuildCoinUI(sc, gm); }

void StartNormalise(GameManager& gm) {
    PadTo(gm.getCoinTot, 10, 0);
    for (auto& c : gm.getCoinTot) c = std::max(c, 0);
}

// Uncollected coins: three piles per occupied spot, the first with the whole value.
void StartPiles(GameManager& gm) {
    for (int s = 0; s < 9; ++s) {
        if (gm.getCoinTot[s] >= 1) {
            gm.DataSpawnCoin(s, gm.getCoinTot[s]);
            gm.DataSpawnCoin(s, 0);
            gm.DataSpawnCoin(s, 0);
        }
    }
    if (gm.getCoinTot[9] >= 1) {
        gm.DataSpawnFitCoin(9, gm.getCoinTot[9]);
        gm.DataSpawnFitCoin(9, 0);
        gm.DataSpawnFitCoin(9, 0);
    }
}

}  // namespace coins
