#include "coins/CoinScene.h"

#include "coins/Coin.h"
#include "core/GameManager.h"
#include "ui/Widgets.h"

namespace {

// A pickup template: a picture, a tap box for the silver pile coins, and its behaviour.
template <class P>
Template PickupTemplate(const std::string& name, const std::string& picture, float scale, bool tappable) {
    return [=](eng::Scene& sc) {
        const CoinTuning& tu = CoinTune();
        Object* o = ui::Sprite(sc, nullptr, name, picture, {0, 0, 0}, {tu.size.x * scale, tu.size.y * scale}, "Game", 30);
        if (tappable) {
            o->tap = std::make_unique<eng::TapTarget>();
            o->tap->size = tu.tapSize;
        }
        o->AddBehaviour<P>();
        return o;
    };
}

}  // namespace

void BuildCoinWorld(eng::Scene& sc, GameManager& gm) {
    gm.coinPrefab = PickupTemplate<Coin>("Coin", "coin", 1.0f, true);
    gm.coinPrefab2 = PickupTemplate<Coin>("Coin2", "icon_coin", 1.2f, false);
    gm.goldCoinPrefab = PickupTemplate<GoldCoin>("GoldCoin", "gold_coin", 1.0f, false);
    gm.iceCoinPrefab = PickupTemplate<IceCoin>("IceCoin", "ice_coin", 1.0f, false);
    // Pays out rewards that were still flying when the game last stopped.
    sc.Create("RewardKeeper")->AddBehaviour<RewardKeeper>();
}

void BuildCoinUI(eng::Scene&, GameManager&) {}
