// The controller's coin operations: sale and fitting coins at the piles, the
// rebuilt piles at start-up, and the reward pickups.
#include <algorithm>
#include <cmath>

#include "coins/Coin.h"
#include "core/GameManager.h"
#include "core/Tables.h"
#include "store/furniture/Furniture.h"

using eng::E;

namespace {

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void AddToSpot(GameManager& gm, int spot, int amount) {
    if (gm.getCoinTot.size() < 10) gm.getCoinTot.resize(10, 0);
    int& tot = gm.getCoinTot[static_cast<size_t>(spot)];
    int before = tot;
    tot = ClampInt(int64_t{tot} + amount);
    gm.statSoldValue += tot - before;
}

// A coin of a pile: it starts at `start` and settles at a random place around `centre`.
Coin* PileCoin(GameManager& gm, int spot, int amount, Vec3 centre, eng::Vec2 spread, Vec3 start) {
    auto& rnd = E().random;
    const float rx = rnd.Range(centre.x - spread.x, centre.x + spread.x);
    const float ry = rnd.Range(centre.y - spread.y, centre.y + spread.y);
    Object* o = gm.gameObject->scene->Instantiate(gm.coinPrefab);
    Coin* c = o ? o->GetBehaviour<Coin>() : nullptr;
    if (!c) return nullptr;
    o->localPosition = start;
    c->gameManager = &gm;
    c->getCoin = amount;
    c->coinNumber = spot;
    c->pos = centre;
    c->pos2 = gm.coinExitPoints;
    c->randomX = rx;
    c->randomY = ry;
    c->speed = CoinTune().settleSpeed;
    // Piles lie on the floor in front of their stand, drawn by depth like the customers.
    if (c->spriteRenderer)
        c->spriteRenderer->sortingOrder = std::abs(static_cast<int>(std::trunc(10.0f * ry)) - 50);
    return c;
}

Vec3 StandSpotCentre(GameManager& gm, int spot) {
    return spot < static_cast<int>(gm.coinPoints.size()) ? gm.coinPoints[static_cast<size_t>(spot)] : Vec3{};
}

Vec3 FittingRoomPos(GameManager& gm) {
    if (gm.furnitures.size() > 3 && gm.furnitures[3] && gm.furnitures[3]->gameObject)
        return gm.furnitures[3]->gameObject->position();
    return gm.coinFitPoints;
}

// A reward pickup: flies at once from `from` to `target` and credits on arrival.
template <class P>
P* Reward(GameManager& gm, const Template& t, Vec3 from, int value, int spot, Vec3 target, float speed,
          rewardflight::Kind kind) {
    value = std::max(0, value);
    Object* o = gm.gameObject->scene->Instantiate(t);
    P* p = o ? o->template GetBehaviour<P>() : nullptr;
    if (!p) return nullptr;
    o->tap.reset();  // rewards cannot be tapped
    o->localPosition = from;
    p->gameManager = &gm;
    p->getCoin = value;
    p->coinNumber = spot;
    p->pos = from;
    p->pos2 = target;
    p->eventSts = true;
    p->moving = false;
    p->moving2 = true;
    p->delay = 0;
    p->speed = speed;
    p->totCoin = value;
    if (p->spriteRenderer) {
        p->spriteRenderer->sortingLayer = "UI";
        p->spriteRenderer->sortingOrder = CoinTune().flyOrder;
    }
    rewardflight::Add(kind, value);
    gm.CoinSound();
    return p;
}

}  // namespace

void GameManager::SpawnCoin(int spot, int value) {
    if (spot < 0 || spot > 8) return;
    Vec3 centre = StandSpotCentre(*this, spot);
    Vec3 start = spot < static_cast<int>(goalPoints.size()) ? goalPoints[static_cast<size_t>(spot)] : centre;
    PileCoin(*this, spot, value, centre, CoinTune().pileSpread, start);
    AddToSpot(*this, spot, value);
    CoinSound();
}

void GameManager::SpawnFitCoin(int spot, int value) {
    if (spot < 0 || spot > 9) return;
    PileCoin(*this, spot, value, coinFitPoints, CoinTune().fitSpread, FittingRoomPos(*this));
    AddToSpot(*this, spot, value);
    CoinSound();
}

void GameManager::DataSpawnCoin(int spot, int value) {
    if (spot < 0 || spot > 8) return;
    Vec3 centre = StandSpotCentre(*this, spot);
    PileCoin(*this, spot, value, centre, CoinTune().pileSpread, centre);
}

void GameManager::DataSpawnFitCoin(int spot, int value) {
    if (spot < 0 || spot > 9) return;
    PileCoin(*this, spot, value, coinFitPoints, CoinTune().fitSpread, coinFitPoints);
}

// A tapped visitor's coin: its value grows with the shop level (the amount argument is not used).
void GameManager::SpawnEventCoin(Vec3 pos, int) {
    const CoinTuning& tu = CoinTune();
    int value = userLevel < tu.visitorCoinLevels[0]   ? tu.visitorCoin[0]
                : userLevel < tu.visitorCoinLevels[1] ? tu.visitorCoin[1]
                                                      : tu.visitorCoin[2];
    Reward<Coin>(*this, coinPrefab, pos, value, 11, coinExitPoints, tu.fastSpeed, rewardflight::kCoin);
}

void GameManager::SpawnEventCoin2(Vec3 pos, int amount) {
    Reward<Coin>(*this, coinPrefab, pos, amount, 99, coinExitPoints, CoinTune().rewardSpeed, rewardflight::kCoin);
}

void GameManager::SpawnEventCoin3(Vec3 pos, int amount) {
    Reward<Coin>(*this, coinPrefab2, pos, amount, 99, coinExitPoints, CoinTune().rewardSpeed, rewardflight::kCoin);
}

// One gold from the visitor's tenth tap (the amount argument is not used).
void GameManager::SpawnEventGoldCoin(Vec3 pos, int) {
    Reward<GoldCoin>(*this, goldCoinPrefab, pos, 1, 99, goldCoinExitPoints, CoinTune().fastSpeed, rewardflight::kGold);
}

void GameManager::SpawnEventGoldCoin2(Vec3 pos, int amount) {
    Reward<GoldCoin>(*this, goldCoinPrefab, pos, amount, 99, goldCoinExitPoints2, CoinTune().fastSpeed,
                     rewardflight::kGold);
}

void GameManager::SpawnEventGoldCoin3(Vec3 pos, int amount) {
    Reward<GoldCoin>(*this, goldCoinPrefab, pos, amount, 99, goldCoinExitPoints, CoinTune().rewardSpeed,
                     rewardflight::kGold);
}

void GameManager::SpawnEventIceCoin(Vec3 pos, int amount) {
    Reward<IceCoin>(*this, iceCoinPrefab, pos, amount, 99, iceCoinExitPoints, CoinTune().rewardSpeed, rewardflight::kIce);
}

void GameManager::ClickGetGoldCoin(int amount) { AddSaturating(gold, amount, "gold"); }

void GameManager::ClickGetIceCoin(int amount) { AddSaturating(ice, amount, "ice"); }

void GameManager::ResumeRewardsInFlight() {
    // The pickups are made again from the middle of the room shown; each adds
    // its value back to the in-flight record until it lands.
    const Vec3 from{static_cast<float>(cameraPos) * LayoutNode("world.roomSpacing").get<float>(), 0, 0};
    struct Resume {
        rewardflight::Kind kind;
        void (GameManager::*spawn)(Vec3, int);
    };
    const Resume all[3] = {{rewardflight::kCoin, &GameManager::SpawnEventCoin2},
                           {rewardflight::kGold, &GameManager::SpawnEventGoldCoin3},
                           {rewardflight::kIce, &GameManager::SpawnEventIceCoin}};
    for (const auto& r : all) {
        int64_t left = rewardflight::Pending(r.kind);
        if (left <= 0) continue;
        rewardflight::Landed(r.kind, left);  // cleared here, added back by the new pickups
        (this->*r.spawn)(from, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
    }
}
