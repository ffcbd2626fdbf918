// Special visitors: the seven who walk fixed routes through the shop, their
// arrival timers, their reactions to taps and the two offer popups.
// Owns: `guestSPrefab`, `guestSs`, `guestSSpawnTime`, `guestSSpawnMaxTime`,
// `todayGuestS`; the offer popups PopupEventMenu1 and PopupEventMenu2.
#include "customers/visitors/GuestS.h"

#include <algorithm>
#include <cmath>

#include "coins/Coin.h"
#include "core/GameManager.h"
#include "core/Tables.h"
#include "customers/visitors/VisitorsModule.h"
#include "platform/Log.h"
#include "rewards/adverts/ADSManager.h"
#include "rewards/adverts/Adverts.h"
#include "ui/GameOp.h"
#include "ui/Popups.h"
#include "ui/Widgets.h"

using eng::E;
using eng::Vec3;

namespace {

// The key is a dotted path below "visitors", so "look.tapSize" reaches a nested node. The helpers
// below convert what this returns without a fallback, so the keys they are given have to exist
// with the expected type.
const nlohmann::json& V(const std::string& key) { return FeatureNode("visitors." + key); }
float Num(const std::string& key) { return V(key).get<float>(); }
int Int(const std::string& key) { return V(key).get<int>(); }
eng::Vec2 Pair(const std::string& key) {
    const auto& j = V(key);
    return {j[0].get<float>(), j[1].get<float>()};
}
// An entry of a per-kind table; kinds outside it read `fallback`.
float PerKind(const std::string& key, int kind, float fallback) {
    // Both ends are tested before the cast to size_t, because a negative kind would otherwise turn
    // into a huge index.
    const auto& a = V(key);
    return kind >= 0 && kind < static_cast<int>(a.size()) ? a[static_cast<size_t>(kind)].get<float>() : fallback;
}

// Visitors ask for their route every frame while they walk, so the parsed steps are kept in a
// static. The address of the "routes" node marks which load they came from, and it starts null so
// that the first call parses.
const std::vector<std::vector<RouteStep>>& Routes() {
    static std::vector<std::vector<RouteStep>> routes;
    static const void* readFrom = nullptr;
    // Read again when the data were loaded again (tests load once; the check tool too).
    if (readFrom != &V("routes")) {
        // With no list to collect them, the faults found in the route data go to the log.
        routes = ReadRoutes(nullptr);
        readFrom = &V("routes");
    }
    return routes;
}

// Coins the angry fox takes (and a thief's level bands).
int PurseTake(int userLevel) {
    // A level equal to a limit belongs to the band above it. If the limits were 10 and 20, level 9
    // would give the first amount, 10 to 19 the second, and 20 or more the third.
    const auto& amounts = V("purseTake");
    const auto& levels = V("purseTakeLevels");
    if (userLevel < levels[0].get<int>()) return amounts[0].get<int>();
    if (userLevel < levels[1].get<int>()) return amounts[1].get<int>();
    return amounts[2].get<int>();
}

}  // namespace

namespace {

// The words of a route step's actions and what each sets on the step: the reader below takes
// these and the data check holds the routes to them (visitors::RouteWords), so a word is added
// here only. noTaps, routeDone, bought and actOff act only where the visitor leaves (ApplyPoint).
using Args = std::vector<nlohmann::json>;
// Ties a word to the function that writes it into a step. The setters are plain function pointers,
// so the lambdas in the table must not capture anything.
struct RouteAction {
    PhraseWord phrase;
    void (*set)(RouteStep&, const Args&);
};

nlohmann::json Arg(const char* schema) { return nlohmann::json::parse(schema); }

// The single table behind both checking and reading. The words that list "leaves" in their third
// brace are the ones ApplyPoint reads only inside its leaving branch.
const std::vector<RouteAction>& RouteActions() {
    static const std::vector<RouteAction> kActions = {
        {{"stand", {}, {}}, [](RouteStep& s, const Args&) { s.stand = true; }},
        {{"bubble", {}, {}}, [](RouteStep& s, const Args&) { s.bubble = true; }},
        {{"leaves", {}, {}}, [](RouteStep& s, const Args&) { s.leaves = true; }},
        {{"noTaps", {}, {"leaves"}}, [](RouteStep& s, const Args&) { s.noTaps = true; }},
        {{"routeDone", {}, {"leaves"}}, [](RouteStep& s, const Args&) { s.routeDone = true; }},
        {{"bought", {}, {"leaves"}}, [](RouteStep& s, const Args&) { s.bought = true; }},
        {{"driveOff", {}, {}}, [](RouteStep& s, const Args&) { s.driveOff = true; }},
        {{"actOn", {}, {}}, [](RouteStep& s, const Args&) { s.actOn = true; }},
        {{"actOff", {}, {"leaves"}}, [](RouteStep& s, const Args&) { s.actOff = true; }},
        // The coin spot robbed on the next stretch (-1: none).
        {{"rob", {Arg(R"({"type": "int", "min": -1, "indexOf": "layout.world.coinPoints"})")}, {}},
         [](RouteStep& s, const Args& a) {
             // The value alone cannot show whether the word was present, since -1 is a valid
             // argument meaning no spot. The separate flag lets ApplyPoint tell "stop robbing"
             // from "leave the spot as it was".
             s.rob = a[0].get<int>();
             s.setRob = true;
         }},
        // The thief's steal timer, in seconds, from here on.
        {{"actTime", {Arg(R"({"type": "number", "min": 0, "unit": "s"})")}, {}},
         [](RouteStep& s, const Args& a) {
             // Zero is a valid time, so a flag again marks that the step sets the timer at all.
             s.actTime = a[0].get<float>();
             s.setActTime = true;
         }},
    };
    return kActions;
}

}  // namespace

// Copies the phrases out of RouteActions once, so the checker and the reader cannot drift apart.
const std::vector<PhraseWord>& visitors::RouteWords() {
    static const std::vector<PhraseWord> kWords = [] {
        std::vector<PhraseWord> w;
        for (const auto& a : RouteActions()) w.push_back(a.phrase);
        return w;
    }();
    return kWords;
}

// The outer index is the visitor kind and the inner one the step order. If "routes" is not an
// array the result is empty, and RouteStepMove then sends any walking visitor straight to the
// exit.
std::vector<std::vector<RouteStep>> ReadRoutes(std::vector<std::string>* errors) {
    std::vector<std::vector<RouteStep>> out;
    const auto& all = V("routes");
    if (!all.is_array()) return out;
    for (size_t k = 0; k < all.size(); ++k) {
        std::vector<RouteStep> route;
        for (size_t i = 0; i < all[k].size(); ++i) {
            const auto& js = all[k][i];
            RouteStep s;
            s.point = js["point"].get<int>();
            for (size_t a = 0; a < js["actions"].size(); ++a) {
                const auto& ja = js["actions"][a];
                // Gives the place in the data for fault messages, for example
                // routes[2][0].actions[1] for the second action of the first step of kind 2.
                const std::string at = "routes[" + std::to_string(k) + "][" + std::to_string(i) + "].actions[" +
                                       std::to_string(a) + "]";
                const auto faults = CheckPhrase(ja, visitors::RouteWords(), "data/visitors.json", at);
                for (const auto& e : faults) {
                    if (errors) errors->push_back(e);
                    else eng::LogError(e);
                }
                // Only the faulty action is dropped. The step itself is still added with its
                // point, so the path walked stays complete.
                if (!faults.empty()) continue;
                const Phrase p = SplitPhrase(ja.get<std::string>());
                for (const auto& action : RouteActions())
                    if (action.phrase.word == p.word) action.set(s, p.args);
            }
            route.push_back(s);
        }
        out.push_back(std::move(route));
    }
    return out;
}

// ---------------------------------------------------------------- controller operations

void GameManager::SpawnSpecialGuest(int kind) {
    // Builds the one lasting object of a kind and hands it the shop's points. Later visits reuse
    // that object through EventGuestSpawn, so nothing is instantiated again on arrival.
    if (kind < 0 || kind >= static_cast<int>(guestSPrefab.size()) || !gameObject) return;
    Object* o = gameObject->scene->Instantiate(guestSPrefab[static_cast<size_t>(kind)]);
    GuestS* g = o ? o->GetBehaviour<GuestS>() : nullptr;
    if (!g) return;
    o->localPosition = spawnPoint;
    g->gameManager = this;
    g->posPoints = posPoints;
    g->exitPoints = exitPoint;
    g->spawnPoints = spawnPoint;
    g->goalPoints = goalPoints2;
    g->goPos = 0;
    // The behaviour follows the kind and everything else addresses visitors by index: one value for both.
    g->type = kind;
    // Sized for all kinds at once and filled with null, so that the index equals the kind whatever
    // the order of spawning. Readers therefore have to test an entry for null.
    if (guestSs.size() < guestSPrefab.size()) guestSs.resize(guestSPrefab.size(), nullptr);
    guestSs[static_cast<size_t>(kind)] = g;
}

// Starts a new visit with the object SpawnSpecialGuest made. A kind that was never spawned is
// ignored.
void GameManager::EventGuestSpawn(int kind) {
    if (kind < 0 || kind >= static_cast<int>(guestSs.size()) || !guestSs[static_cast<size_t>(kind)]) return;
    GuestS* g = guestSs[static_cast<size_t>(kind)];
    if (!g->gameObject) return;  // a visitor that is not in the scene cannot come
    g->gameObject->localPosition = spawnPoint;
    g->gameManager = this;
    g->posPoints = posPoints;
    g->exitPoints = exitPoint;
    g->goPos = 0;
    g->onGuestS();
    // Set anew on each visit, because taps raise moveSpeed and onGuestS does not reset it. Kinds
    // beyond the end of the "speeds" table get the default.
    g->moveSpeed = PerKind("speeds", kind, Num("defaultSpeed"));
}

void GameManager::ClickPopupEventMenu1() {
    // The reward is written only once the popup has opened, so it reflects the user level of that
    // moment.
    if (!ui::OpenPopup(*this, PopupEventMenu1)) return;
    SetText(AdsGuestReText, "x" + FormatN0(adverts::LevelRewardAmount(userLevel)));
}

void GameManager::ClickPopupEventMenu1Exit() { ui::ClosePopup(*this, PopupEventMenu1); }

void GameManager::ClickPopupEventMenu2() {
    if (ui::OpenPopup(*this, PopupEventMenu2))
        SetText(gameObject->scene->Find("PigFameText"), "+" + FormatN0(visitors::PigFame(*this)));
}

void GameManager::ClickPopupEventMenu2Exit() { ui::ClosePopup(*this, PopupEventMenu2); }

// ---------------------------------------------------------------- the visitor

void GuestS::onGuestS() {
    // Puts the visitor at the spawn point and clears what the last visit left behind. Any new
    // field that describes a single visit needs its reset here, since the object is reused.
    if (!gameObject) return;
    gameObject->SetActive(true);
    // Update does nothing until this is set, and offGuestS clears it again.
    activeSts_ = true;
    SetBubble(false);
    gameObject->localPosition = spawnPoints;
    getOut = moving = clickSts = purchase = actOn = false;
    curTime = actTime = curGoalTime = time = 0;
    touchCount = 0;
    exit = -1;
    coinPos = -1;
    goalPos = -1;  // no stand chosen until the bulk buyer is convinced
    routeStep_ = 0;
    offerTaken_ = false;
    if (spriteRenderer) spriteRenderer->color.a = 0;  // fades in on its first frame
    visits += 1;
}

void GuestS::offGuestS() {
    // Cleared before the object test, so the visitor counts as gone even when it has no object.
    // FrameArrivals counts towards the next visit only while the visitor is not active.
    activeSts_ = false;
    if (!gameObject) return;
    gameObject->localPosition = spawnPoints;
    gameObject->SetActive(false);
}

// Sends the visitor off and tells the caller whether to pay: true the first time in a visit, false
// after that. A visitor whose standing time ran out while its popup was open keeps its way out,
// but the first acceptance still returns true.
bool GuestS::TakeOffer() {
    if (!getOut) {
        exit = 3;
        getOut = true;
        SetBubble(false);
    }
    clickSts = true;
    if (offerTaken_) return false;
    offerTaken_ = true;
    return true;
}

void GuestS::SetBubble(bool on) { SetActive(Emotion, on); }

// HandleTap ignores a body without a tap box, so removing the box is what switches taps off.
// Update calls this every frame, hence the box is made or dropped only when the state changes.
void GuestS::SetTapEnabled(bool on) {
    if (!body) return;
    if (on && !body->tap) {
        body->tap = std::make_unique<eng::TapTarget>();
        body->tap->size = Pair("look.tapSize");
        body->tap->offset = {0, 0};
    } else if (!on && body->tap) {
        body->tap.reset();
    }
}

void GuestS::Face(float targetX) {
    // The pictures face left; mirrored they face right.
    if (spriteRenderer) spriteRenderer->flipX = !(gameObject->localPosition.x > targetX);
}

// Returns true on arrival. The exact comparison relies on MoveTowards ending on the target itself
// instead of passing it.
bool GuestS::StepTo(const Vec3& to, float dt) {
    gameObject->localPosition = Vec3::MoveTowards(gameObject->localPosition, to, moveSpeed * dt);
    return gameObject->localPosition == to;
}

int GuestS::DrawOrder() const {
    const auto& d = V("drawOrders");
    // The tests run in order, so exit 4 puts the visitor in front whatever point it was heading
    // for. Beyond these cases the order follows the height.
    if (goPos == 0 || exit == 4) return d["front"].get<int>();
    if (goPos == 1 || goPos == 2 || exit == 3) return d["middle"].get<int>();
    // If perUnit were 10 and centreY 100, a y of 2.57 would give 25.7, cut to 25, and an order of
    // 75.
    return std::abs(static_cast<int>(std::trunc(d["perUnit"].get<float>() * gameObject->localPosition.y)) -
                    d["centreY"].get<int>());
}

// Only marks the visitor as leaving. The walk starts when Update next reaches LeavingStep, first
// to exit point 3 and then to point 4.
void GuestS::Leave() {
    exit = 3;
    getOut = true;
    SetBubble(false);
}

void GuestS::Update() {
    GameManager* gm = gameManager;
    if (!gm || !activeSts_) return;
    const float dt = E().deltaTime;
    if (spriteRenderer) {
        // Undoes the zero alpha from onGuestS. The draw order is set in the same frame, so the
        // visitor is not shown with the order of its last visit.
        spriteRenderer->color.a = 1;
        spriteRenderer->sortingOrder = DrawOrder();
    }
    SetTapEnabled(!gm->PopupOn);
    bool tapped = false;
    HandleTap(dt, tapped);
    if (!activeSts_) return;
    // Leaving outranks everything else, then comes a convinced bulk buyer, then the route. A
    // visitor therefore never follows its route and its exit in the same frame.
    if (getOut) {
        LeavingStep(dt);
    } else if (type == 3 && clickSts) {
        // On the frame of the tap that convinces the buyer, tapped is true and the walk to the
        // stand waits for the next frame.
        if (!tapped) BulkBuyerStep(dt, tapped);
    } else {
        RouteStepMove(dt);
        // Tested again because the step just made may have ended the route. Kinds 4 to 6 steal
        // only while they are still on their way.
        if (!getOut && type >= 4 && type <= 6) ThiefAction(dt);
    }
}

void GuestS::HandleTap(float dt, bool& tapped) {
    GameManager& gm = *gameManager;
    const auto& in = E().input;
    if (!in.pointerDownThisFrame || !body || !body->tap) return;
    // A visitor on its way out, or one under a popup, takes no taps.
    if (getOut || gm.PopupOn || gm.PopUpSts()) return;
    // The press has to hit this visitor's own body and must not lie over the interface, so a
    // button drawn above a visitor does not also count as a tap on it.
    if (!E().PickIs(in.pointer, body) || E().IsPointerOverUI()) return;
    const Vec3 at = gameObject->position();
    auto hurry = [&] {
        // The limit is tested before adding, so the speed can end up to one step above it. With a
        // limit of 3 and a step of 0.5, a speed of 2.9 becomes 3.4 and then stays.
        if (moveSpeed < Num("tapMaxSpeed")) moveSpeed += Num("tapSpeedUp");
    };
    switch (type) {
        case 0:
        case 1:
            // While heading for point 0 the visitor is still arriving and its offer cannot be
            // opened yet.
            if (clickSts || goPos == 0) return;
            taps += 1;
            if (type == 0) gm.ClickPopupEventMenu1();
            else gm.ClickPopupEventMenu2();
            return;
        case 2:
            if (clickSts || goPos == 0) return;
            taps += 1;
            touchCount += 1;
            // Every tap pays, and the one that reaches the threshold pays gold and restarts the
            // count. With a threshold of 5, four taps give ordinary coins and the fifth gives
            // gold.
            if (touchCount >= Int("coinVisitorGoldTap")) {
                touchCount = 0;
                gm.SpawnEventGoldCoin(at, 1);
                goldPaid += 1;
            } else {
                gm.SpawnEventCoin(at, 0);
                coinsPaid += 1;
            }
            return;
        case 3:
            // With no stand open there is nothing to buy: the taps do not count.
            if (clickSts || goPos < Int("bulkMinGoPos") || gm.totOpenGoal <= 0) return;
            taps += 1;
            tapped = true;
            touchCount += 1;
            time += dt;
            SetBubble(time < Num("bulkBubbleTime"));
            // The count has to exceed the setting: with 10 it is the eleventh tap that convinces
            // the buyer.
            if (touchCount > Int("bulkTapsNeeded")) {
                time = 0;
                clickSts = true;
                // The draw is limited by the open stands, by 9 and by the points at hand.
                // BulkBuyerStep checks the index again and sends the buyer away if it does not
                // fit.
                const int open = std::min({gm.totOpenGoal, 9, static_cast<int>(goalPoints.size())});
                goalPos = E().random.Range(0, open);
                SetBubble(false);
            }
            return;
        case 4:
        case 5:
            if (clickSts || goPos < Int("thiefMinGoPos")) return;
            taps += 1;
            touchCount += 1;
            eng::LogInfo(Txt(type == 4 ? "visitors.logTapBird" : "visitors.logTapRat") + std::to_string(touchCount));
            hurry();
            return;
        case 6:
            if (clickSts || goPos < Int("thiefMinGoPos")) return;
            taps += 1;
            eng::LogInfo(Txt("visitors.logTapFox") + std::to_string(touchCount));
            hurry();
            return;
        default:
            return;
    }
}

// Walks towards the current step's point and applies its actions on arrival. A missing route, too
// few points or a used-up route all end in Leave, so the visitor cannot get stuck in the shop.
void GuestS::RouteStepMove(float dt) {
    const auto& routes = Routes();
    if (type < 0 || type >= static_cast<int>(routes.size()) || posPoints.size() < 9) {
        Leave();
        return;
    }
    const auto& route = routes[static_cast<size_t>(type)];
    if (routeStep_ >= static_cast<int>(route.size())) {
        Leave();
        return;
    }
    const RouteStep& s = route[static_cast<size_t>(routeStep_)];
    // An advert visitor stands at its place with its offer until it gives up.
    if (moving) {
        SetBubble(!clickSts);
        curTime += dt;
        if (curTime > Num("adStandTime")) {
            Leave();
            // Set after leaving because time ran out, so that the visitor counts as dealt with.
            clickSts = true;
        }
        return;
    }
    // goPos names the point being walked to, not the last one reached. The tap limits and
    // DrawOrder therefore change as soon as a stretch begins.
    goPos = s.point;
    const Vec3 to = posPoints[static_cast<size_t>(s.point)];
    Face(to.x);
    if (!StepTo(to, dt)) return;
    ApplyPoint(s);
    // A visitor that stands or leaves keeps its step index. Otherwise the index moves on and goPos
    // already names the next point for the rest of this frame.
    if (getOut || moving) return;
    routeStep_ += 1;
    if (routeStep_ < static_cast<int>(route.size())) goPos = route[static_cast<size_t>(routeStep_)].point;
    else Leave();  // a route that does not say how it ends still ends
}

// Runs once, on arrival at the step's point. Robbing spot and timer change only if the step names
// them, so a thief carries them over several stretches.
void GuestS::ApplyPoint(const RouteStep& s) {
    GameManager& gm = *gameManager;
    if (s.actOn) actOn = true;
    if (s.bubble) SetBubble(true);
    if (s.setRob) coinPos = s.rob;
    if (s.setActTime) actTime = s.actTime;
    if (s.stand) {
        moving = true;
        SetBubble(true);
    }
    if (s.leaves) {
        Leave();
        if (s.noTaps) clickSts = true;
        if (s.routeDone) goPos = -1;
        if (s.bought) purchase = true;
        if (s.actOff) actOn = false;
    }
    // Comes after the leaving branch so that its exit 4 wins over exit 3. The draw is made only if
    // the step allows it and DeGuestBlock is set; a draw of driveOffFrom or more turns the visitor
    // away.
    if (s.driveOff && gm.DeGuestBlock && E().random.Range(0, Int("driveOffRoll")) >= Int("driveOffFrom")) {
        // Turned away by the staff: straight to the last leaving point.
        exit = 4;
        // Clears the robbing spot so that no pile stays assigned to a visitor who was turned away.
        coinPos = -1;
        getOut = true;
        SetBubble(false);
    }
}

void GuestS::BulkBuyerStep(float dt, bool) {
    GameManager& gm = *gameManager;
    if (purchase) return;
    // Covers a stand index that no longer fits the points. The buyer then leaves with the purchase
    // marked as done, and GeustGetItem2 is not called.
    if (goalPos < 0 || goalPos >= static_cast<int>(goalPoints.size())) {
        Leave();
        purchase = true;
        return;
    }
    const Vec3 spot = goalPoints[static_cast<size_t>(goalPos)];
    if (!(gameObject->localPosition == spot)) {
        Face(spot.x);
        StepTo(spot, dt);
        return;
    }
    // The wait is counted only while the buyer is at the stand, so the time spent walking there is
    // not part of it.
    curGoalTime += dt;
    if (curGoalTime > Num("bulkWaitTime")) {
        purchase = true;  // first: the purchase is made once
        gm.GeustGetItem2(goalPos, gameObject);
        bulkBuys += 1;
        exit = 3;
        getOut = true;
    }
}

// Kind 6 takes from the player's purse, the other two pick single coins from the pile their route
// assigns. Both use actTime as their clock.
void GuestS::ThiefAction(float dt) {
    GameManager& gm = *gameManager;
    if (type == 6) {
        if (goPos <= 0 || !actOn) return;
        actTime += dt;
        if (actTime > PerKind("stealEvery", type, 1)) {
            const int amount = PurseTake(gm.userLevel);
            // The purse must keep at least one coin. With a take of 300, a purse of 300 loses
            // nothing and one of 301 is left with 1. The timer restarts either way, so the next
            // try comes a full interval later.
            if (gm.coin - amount > 0) {
                gm.coin -= amount;
                purseTaken += amount;
                gm.getCoinText(-amount);
            }
            actTime = 0;
        }
        return;
    }
    actTime += dt;
    // The clock runs on even with no pile to rob. A thief that reaches its robbing stretch late
    // can therefore take a coin at once, unless the step sets the timer with actTime.
    if (actTime <= PerKind("stealEvery", type, 1) || coinPos == -1) return;
    int index = 0;
    for (auto& up : gameObject->scene->objects()) {
        Object* o = up.get();
        if (o->destroyed()) continue;
        Coin* c = o->GetBehaviour<Coin>();
        // A coin already on its way to a thief is taken once.
        if (!c || c->moving3) continue;
        // The index grows with each coin offered, whether it is accepted or not. The search ends
        // at the first coin Move4 accepts, so at most one is taken per interval.
        if (c->Move4(coinPos, index++, gameObject)) {
            // The coin is gone from its pile: it leaves the pile's value now, so a
            // restart does not bring it back.
            const int value = std::max(c->getCoin, 0);
            if (coinPos < static_cast<int>(gm.getCoinTot.size())) {
                int& tot = gm.getCoinTot[static_cast<size_t>(coinPos)];
                // Takes off no more than the pile holds: a coin worth 50 from a pile of 30 leaves
                // 0. A total already below zero is not changed.
                tot -= std::min(value, std::max(tot, 0));
            }
            gm.statStolen += value;
            stolen += value;
            eng::LogInfo(Txt(type == 4 ? "visitors.logStealBird" : "visitors.logStealRat") + std::to_string(coinPos) +
                         " " + std::to_string(value));
            // Reset only after a coin was taken. If none was found, the thief tries again on the
            // next frame.
            actTime = 0;
            break;
        }
    }
}

void GuestS::LeavingStep(float dt) {
    SetBubble(false);
    // onGuestS starts a visit with exit at -1, so anything but 3 or 4 is brought to the start of
    // the way out.
    if (exit < 3 || exit > 4) exit = 3;
    // Point 4 has to exist for the walk out. Without it the visitor is switched off on the spot.
    if (exitPoints.size() < 5) {
        offGuestS();
        return;
    }
    const Vec3 to = exitPoints[static_cast<size_t>(exit)];
    Face(to.x);
    if (!StepTo(to, dt)) return;
    // Point 3 leads on to point 4, and reaching point 4 ends the visit. A visitor the staff turned
    // away starts with 4 and so skips the first leg.
    if (exit == 3) exit = 4;
    else offGuestS();
}

// ---------------------------------------------------------------- the scene

namespace visitors {

// Gives a share of the step between two neighbouring entries of fameUnit, at least 1. With entries
// 100 and 250, level 1 and a share of 0.1, the span is 150 and the result 15. Levels past the
// table use its last entry.
int64_t PigFame(const GameManager& gm) {
    const auto& fu = gm.fameUnit;
    if (fu.empty()) return 0;
    const size_t L = static_cast<size_t>(std::clamp(gm.userLevel, 0, static_cast<int>(fu.size()) - 1));
    const int64_t span = fu[L] - (L > 0 ? fu[L - 1] : 0);
    return std::max<int64_t>(1, std::llround(static_cast<double>(span) * Num("pigFameShare")));
}

void TakePigOffer(GameManager& gm) {
    // TakeOffer decides whether fame is paid, so pressing the button twice pays once. The popup is
    // closed in either case.
    const bool first = gm.guestSs.size() > 1 && gm.guestSs[1] && gm.guestSs[1]->TakeOffer();
    SetActive(gm.PopupEventMenu2, false);
    gm.RefreshPopupOn();
    if (!first) return;
    const int64_t fame = PigFame(gm);
    AddSaturating(gm.fame, fame, "fame");
    gm.getContentText2(FillArgs(Txt("visitors.pigThanks"), {FormatN0(fame)}));
}

namespace {

// Returns a builder that SpawnSpecialGuest runs through Instantiate. The kind is captured by value
// because the builder is called long after this function has returned.
Template VisitorTemplate(int kind) {
    return [kind](eng::Scene& sc) {
        const auto& look = V("look");
        auto pair = [&](const char* key) { return eng::Vec2{look[key][0].get<float>(), look[key][1].get<float>()}; };
        const eng::Vec2 size = pair("size"), bsize = pair("bubbleSize"), boff = pair("bubbleOffset"),
                        isize = pair("bubbleIconSize"), ioff = pair("bubbleIconOffset");
        const std::string pic = look["pictures"][static_cast<size_t>(kind)].get<std::string>();
        Object* root = sc.Create("GuestS" + std::to_string(kind));
        // The object stands at the feet; the picture is lifted by half its height.
        Object* body = ui::Sprite(sc, root, "GuestSBody", pic, {0, size.y / 2, 0}, size, "Game", 0);
        body->sprite->color.a = 0;
        body->tap = std::make_unique<eng::TapTarget>();
        body->tap->size = pair("tapSize");
        Object* bubble = ui::Sprite(sc, root, "GuestSBubble", look["bubble"].get<std::string>(), {boff.x, boff.y, 0},
                                    bsize, "Game", 200);
        ui::Sprite(sc, bubble, "GuestSBubbleIcon", look["bubbleIcons"][static_cast<size_t>(kind)].get<std::string>(),
                   {ioff.x, ioff.y, 0}, isize, "Game", 201);
        bubble->SetActive(false);
        auto* g = root->AddBehaviour<GuestS>();
        g->body = body;
        g->spriteRenderer = body->sprite.get();
        // These links are what SetBubble, Face and the tap code work on. The icon is a child of
        // the bubble, so switching this one object handles both.
        g->Emotion = bubble;
        g->type = kind;
        return root;
    };
}

eng::Vec2 OfferPair(const char* key) {
    const auto& j = V(std::string("offers.") + key);
    return {j[0].get<float>(), j[1].get<float>()};
}

// An offer popup: the visitor's picture, its words, and the accept button.
Object* OfferPopup(eng::Scene& sc, GameManager& gm, int type) {
    // Names and text keys count from 1 while kinds count from 0: type 0 yields PopupEventMenu1 and
    // visitors.offer1Title.
    const std::string n = std::to_string(type + 1);
    eng::Vec2 small{LayoutPoint("ui.smallPopup.size").x, LayoutPoint("ui.smallPopup.size").y};
    auto parts = ui::Popup(sc, "PopupEventMenu" + n, Txt("visitors.offer" + n + "Title"), small,
                           ui::GameOp([type](GameManager& g, int) {
                               if (type == 0) g.ClickPopupEventMenu1Exit();
                               else g.ClickPopupEventMenu2Exit();
                           }));
    const std::string pic = V("look.pictures")[static_cast<size_t>(type)].get<std::string>();
    ui::Image(sc, parts.panel, "OfferPicture" + n, pic, OfferPair("picturePos"), OfferPair("pictureSize"))
        ->image->raycastTarget = false;
    ui::Label(sc, parts.panel, "OfferText" + n, Txt("visitors.offer" + n + "Text"), OfferPair("textPos"),
              OfferPair("textSize"), 30, ui::kInk, eng::Align::Center, true);
    // Each offer shows what it gives: visitor 0 coins, the pig fame.
    ui::Image(sc, parts.panel, "OfferRewardIcon" + n, type == 0 ? "icon_coin" : "icon_fame", OfferPair("rewardIconPos"),
              OfferPair("rewardIconSize"))
        ->image->raycastTarget = false;
    // ClickPopupEventMenu2 finds the fame label by the name "PigFameText", so the two have to stay
    // the same. The coin label is reached through gm.AdsGuestReText instead.
    Object* reward = ui::Label(sc, parts.panel, type == 0 ? "AdsGuestReText" : "PigFameText", "", OfferPair("rewardPos"),
                               OfferPair("rewardSize"), 34, ui::kInk, eng::Align::Center, true);
    if (type == 0) gm.AdsGuestReText = reward;
    ui::Button(sc, parts.panel, "OfferAccept" + n, type == 0 ? "btn_primary" : "btn_secondary",
               OfferPair("buttonPos"), OfferPair("buttonSize"), Txt("visitors.offer" + n + "Button"),
               ui::GameOp([](GameManager& g, int t) { g.ClickEventButton2(t); }), type, 30);
    return parts.root;
}

}  // namespace

void BuildWorld(eng::Scene&, GameManager& gm) {
    // Cleared first so that building again does not append a second set. The position in the list
    // is the kind, which is why the templates are added in order. StartSpawn relies on this list
    // being filled.
    gm.guestSPrefab.clear();
    for (int k = 0; k < static_cast<int>(V("look.pictures").size()); ++k) gm.guestSPrefab.push_back(VisitorTemplate(k));
}

void BuildUI(eng::Scene& sc, GameManager& gm) {
    gm.PopupEventMenu1 = OfferPopup(sc, gm, 0);
    gm.PopupEventMenu2 = OfferPopup(sc, gm, 1);
}

// Creates all visitors ahead of time and switches them off at once, so that their first visit also
// waits for the arrival timer.
void StartSpawn(GameManager& gm) {
    for (size_t v = 0; v < gm.guestSPrefab.size(); ++v) {
        gm.SpawnSpecialGuest(static_cast<int>(v));
        if (v < gm.guestSs.size() && gm.guestSs[v]) gm.guestSs[v]->offGuestS();
    }
}

// Arrival timers: each visitor comes again its own time after it has gone.
void FrameArrivals(GameManager& gm) {
    const float dt = eng::E().deltaTime;
    for (size_t v = 0; v < gm.guestSPrefab.size() && v < gm.guestSs.size() && v < gm.guestSSpawnTime.size(); ++v) {
        // Only visitors in the scene come (nor are they counted otherwise).
        if (!gm.guestSs[v] || !gm.guestSs[v]->gameObject || gm.guestSs[v]->getActiveSts()) continue;
        gm.guestSSpawnTime[v] += dt;
        // A visitor without an entry in guestSSpawnMaxTime keeps counting but does not arrive.
        if (v < gm.guestSSpawnMaxTime.size() && gm.guestSSpawnTime[v] >= gm.guestSSpawnMaxTime[v]) {
            gm.EventGuestSpawn(static_cast<int>(v));
            CountUp(gm.todayGuestS, "todayGuestS");
            gm.guestSSpawnTime[v] = 0;
        }
    }
}

}  // namespace visitors
