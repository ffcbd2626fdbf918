// The coin, gold and ice pickups: settling, the tap that gathers a pile, the
// flight to the counter, crediting on arrival, and being pulled by a thief.
#include "coins/Coin.h"

#include <algorithm>
#include <string>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

using eng::E;
using eng::Vec3;

const CoinTuning& CoinTune() {
    static CoinTuning t;
    static bool read = false;
    if (!read && DataLoaded()) {  // never remember the zeros of tables not yet loaded
        const TuningBlock b("world.coin");
        t.size = b.Pair("size");
        t.tapSize = b.Pair("tapSize");
        t.pileSpread = b.Pair("pileSpread");
        t.fitSpread = b.Pair("fitSpread");
        t.settleSpeed = b.Num("settleSpeed");
        t.collectSpeed = b.Num("collectSpeed");
        t.delayStep = b.Num("delayStep");
        t.accelSilver = b.Num("accelSilver");
        t.accelOther = b.Num("accelOther");
        t.rewardSpeed = b.Num("rewardSpeed");
        t.fastSpeed = b.Num("fastSpeed");
        t.stealSpeed = b.Num("stealSpeed");
        t.angleStep = b.Num("angleStep");
        t.angleSteps = std::max(1, static_cast<int>(b.Num("angleSteps")));
        t.flyOrder = static_cast<int>(b.Num("flyOrder"));
        const auto& v = b.Raw("visitorCoin");
        for (size_t i = 0; i < 3; ++i) t.visitorCoin[i] = v.is_array() && v.size() > i ? static_cast<int>(JsonNum(v[i])) : 0;
        const auto& l = b.Raw("visitorCoinLevels");
        for (size_t i = 0; i < 2; ++i)
            t.visitorCoinLevels[i] = l.is_array() && l.size() > i ? static_cast<int>(JsonNum(l[i])) : 0;
        read = true;
    }
    return t;
}

// ---------------------------------------------------------------- rewards in flight

namespace rewardflight {

namespace {
const char* Key(Kind k) {
    static const char* kKeys[3] = {"RewardFlightCoin", "RewardFlightGold", "RewardFlightIce"};
    return kKeys[k];
}
void Write(Kind k, int64_t v) {
    auto& p = E().prefs();
    if (v <= 0)
        p.DeleteKey(Key(k));
    else
        p.SetString(Key(k), std::to_string(v));
}
}  // namespace

int64_t Pending(Kind k) {
    const std::string s = E().prefs().GetString(Key(k), "0");
    int64_t v = 0;
    try {
        v = std::max<int64_t>(0, std::stoll(s));
    } catch (...) {
        eng::LogWarning(std::string(Key(k)) + " is not a number; ignored");
        return 0;
    }
    // More than one pickup can carry is not a reward this game ever paid: a damaged key.
    if (v > INT32_MAX) {
        eng::LogWarning(std::string(Key(k)) + " holds " + s + ", more than any reward; capped");
        v = INT32_MAX;
    }
    return v;
}

void Add(Kind k, int64_t amount) {
    if (amount <= 0) return;
    int64_t v = Pending(k);
    AddSaturating(v, amount, Key(k));
    Write(k, v);
}

void Landed(Kind k, int64_t amount) {
    if (amount <= 0) return;
    // The purse and the pickup's end as in flight go to disk in one commit (the
    // preference file is one of the writer's files): a kill pays neither twice nor never.
    if (GameManager* gm = GameManager::instance) {
        gm->SavePlayerDataToJson();
        gm->SaveQuestDataToJson();
    }
    Write(k, std::max<int64_t>(0, Pending(k) - amount));
    E().prefs().Flush();
}

}  // namespace rewardflight

void RewardKeeper::Start() {
    if (GameManager* gm = GameManager::instance) gm->ResumeRewardsInFlight();
}

// ---------------------------------------------------------------- shared flight

void Pickup::Awake() {
    moving = true;
    moving2 = moving3 = eventSts = false;
    speed = 2;
    size = 1;
    totCoin = 0;
    spriteRenderer = gameObject->sprite.get();
}

bool Pickup::Fly(float accel) {
    const float dt = E().deltaTime;
    time += dt;
    if (time <= delay) return false;
    speed += dt + accel;
    if (spriteRenderer) {
        spriteRenderer->sortingLayer = "UI";
        spriteRenderer->sortingOrder = CoinTune().flyOrder;
    }
    Vec3 p = Vec3::MoveTowards(gameObject->localPosition, pos2, speed * dt);
    gameObject->localPosition = p;
    return p == pos2;
}

void Pickup::Remove() {
    arrived_ = true;
    moving = moving2 = moving3 = false;
    gameObject->SetActive(false);
    gameObject->scene->Destroy(gameObject);
}

// ---------------------------------------------------------------- silver coin

void Coin::Awake() {
    Pickup::Awake();
    const CoinTuning& tu = CoinTune();
    gameObject->rotation = static_cast<float>(E().random.Range(0, tu.angleSteps)) * tu.angleStep;
}

void Coin::Update() {
    if (arrived_ || !gameManager) return;
    GameManager& gm = *gameManager;
    const float dt = E().deltaTime;
    if (moving) {
        Vec3 rest{randomX, randomY, 0};
        gameObject->localPosition = Vec3::MoveTowards(gameObject->localPosition, rest, speed * dt);
        if (gameObject->localPosition == rest) moving = false;
    }
    // The tap target is there only while no menu popup is open; rewards have none.
    if (!eventSts) {
        if (gm.PopupOn && gameObject->tap) {
            gameObject->tap.reset();
        } else if (!gm.PopupOn && !gameObject->tap) {
            gameObject->tap = std::make_unique<eng::TapTarget>();
            gameObject->tap->size = CoinTune().tapSize;
        }
    }
    click = false;
    const auto& in = E().input;
    if (in.pointerDownThisFrame && gameObject->tap && E().PickIs(in.pointer, gameObject) && !E().IsPointerOverUI()) {
        click = true;
        if (!gm.PopUpSts() && !eventSts) ClickCoin(coinNumber);
    }
    if (moving2) {
        if (Fly(CoinTune().accelSilver)) Arrive();
    } else if (moving3) {
        time += dt;
        if (time > delay) {
            speed += dt + CoinTune().accelSilver;
            // The thief may have gone; the coin then ends where it was headed.
            Object* t = nullptr;
            for (auto& o : gameObject->scene->objects())
                if (thief && o->id() == thiefId_ && !o->destroyed()) t = o.get();
            if (t) pos2 = t->position();
            Vec3 p = Vec3::MoveTowards(gameObject->localPosition, pos2, speed * dt);
            gameObject->localPosition = p;
            // A stolen coin credits nothing; its value stays in getCoinTot until the pile is collected.
            if (p == pos2) Remove();
        }
    }
}

void Coin::ClickCoin(int spot) {
    const bool wasFlying = moving2;
    const CoinTuning& tu = CoinTune();
    // A coin on its way to a thief has left the pile: a tap on it does not bring it to the purse.
    if (!moving3) {
        moving = false;
        moving2 = true;
        if (!wasFlying) speed = tu.collectSpeed;
    }
    // Coins already on their way (from an earlier tap) are left alone, so a
    // second tap neither restarts nor counts them again.
    int i = 0;
    for (auto& up : gameObject->scene->objects()) {
        Object* o = up.get();
        if (o->destroyed()) continue;
        Coin* c = o->GetBehaviour<Coin>();
        if (!c || c->arrived_ || c->eventSts || c->coinNumber != spot || c->moving3) continue;
        const bool flying = c == this ? wasFlying : c->moving2;
        if (flying) continue;
        c->moving = false;
        c->moving2 = true;
        c->speed = tu.collectSpeed;
        c->time = 0;
        c->delay = static_cast<float>(i) * tu.delayStep;
        ++i;
        if (spot != 11) totCoin += c->getCoin;
    }
}

bool Coin::Move4(int spot, int index, Object* visitor) {
    // Coins already flying to the counter are on their way to the purse and stay so.
    if (coinNumber != spot || eventSts || moving2 || arrived_ || !visitor) return false;
    pos2 = visitor->position();
    thief = visitor;
    thiefId_ = visitor->id();
    moving3 = true;
    moving = moving2 = false;
    speed = CoinTune().stealSpeed;
    time = 0;
    delay = static_cast<float>(index) * CoinTune().delayStep;
    return true;
}

void Coin::Arrive() {
    GameManager& gm = *gameManager;
    moving2 = false;
    AddSaturating(gm.coin, getCoin, "coin");
    AddSaturating(gm.acmCoin, getCoin, "acmCoin");
    if (eventSts) {
        rewardflight::Landed(rewardflight::kCoin, getCoin);
    } else if (coinNumber >= 0 && coinNumber <= 9 && coinNumber < static_cast<int>(gm.getCoinTot.size())) {
        // Only this coin's value leaves the spot: coins dropped there meanwhile stay counted.
        int& tot = gm.getCoinTot[static_cast<size_t>(coinNumber)];
        tot -= std::clamp(getCoin, 0, std::max(tot, 0));
        gm.statPileCredited += getCoin;
        // The last coin of the spot also clears what thieves carried off.
        bool others = false;
        for (auto& up : gameObject->scene->objects()) {
            Object* o = up.get();
            if (o == gameObject || o->destroyed()) continue;
            Coin* c = o->GetBehaviour<Coin>();
            if (c && !c->arrived_ && !c->eventSts && c->coinNumber == coinNumber) {
                others = true;
                break;
            }
        }
        if (!others) tot = 0;
    }
    if (totCoin > 0) {
        gm.getCoinText(totCoin);
        gm.CoinSound();
    }
    Remove();
}

// ---------------------------------------------------------------- gold and ice

void GoldCoin::Awake() {
    Pickup::Awake();
    const CoinTuning& tu = CoinTune();
    gameObject->rotation = static_cast<float>(E().random.Range(0, tu.angleSteps)) * tu.angleStep;
}

void GoldCoin::Update() {
    if (arrived_ || !gameManager || !moving2) return;
    if (!Fly(CoinTune().accelOther)) return;
    GameManager& gm = *gameManager;
    gm.ClickGetGoldCoin(getCoin);
    if (eventSts) rewardflight::Landed(rewardflight::kGold, getCoin);
    if (totCoin > 0) {
        gm.getGoldText(totCoin);
        gm.TableSound();
    }
    Remove();
}

void IceCoin::Update() {
    if (arrived_ || !gameManager || !moving2) return;
    if (!Fly(CoinTune().accelOther)) return;
    GameManager& gm = *gameManager;
    gm.ClickGetIceCoin(getCoin);
    if (eventSts) rewardflight::Landed(rewardflight::kIce, getCoin);
    if (totCoin > 0) {
        gm.getIceText(totCoin);
        gm.TableSound();
    }
    Remove();
}
