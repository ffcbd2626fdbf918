#include "tools/player/ScriptedPlayer.h"

#include <climits>

#include "coins/Coin.h"
#include "core/GameManager.h"
#include "rewards/quests/QuestBook.h"
#include "store/Table.h"
#include "tools/player/FeaturePlays.h"

namespace {

PlayerStyle g_style = PlayerStyle::Attentive;

// The newcomer, as watched in first sessions: it looks at the screen about once a second,
// taps a pile some seconds after it appears, and learns a menu when the guided quest names
// it or, failing that, after some minutes of play.
constexpr double kNewcomerThinkSeconds = 1.0;
constexpr double kNewcomerPileNoticeSeconds = 6.0;
struct Discovery {
    const char* feature;
    int guideQuest;   // the guided quest that sends the player there (-1: none)
    double minutes;   // found by then all the same
};
constexpr Discovery kNewcomerFinds[] = {
    {"quests", -1, 0},      {"offline", -1, 0},   {"cloud", -1, 0},       {"saves", -1, 0},
    {"warehouse", 5, 10},   {"furniture", 2, 5},  {"staff", 3, 8},        {"minigame", -1, 10},
    {"adverts", -1, 15},    {"visitors", -1, 15}, {"colors", -1, 20},     {"workshop", 24, 30},
};

}  // namespace

void SetPlayerStyle(PlayerStyle s) { g_style = s; }
PlayerStyle CurrentPlayerStyle() { return g_style; }
bool ParsePlayerStyle(const std::string& name, PlayerStyle& out) {
    if (name == "attentive") out = PlayerStyle::Attentive;
    else if (name == "newcomer") out = PlayerStyle::Newcomer;
    else return false;
    return true;
}

int64_t ScriptedPlayer::CoinReserve(const GameManager& gm, int64_t careful) const {
    if (style_ == PlayerStyle::Attentive || gm.totOpenGoal < 1) return careful;
    constexpr int64_t kSmallestOrder = 10;  // units of the goods menu's first order button
    return gm.stockPrice.empty() ? 0 : int64_t{gm.stockPrice[0]} * kSmallestOrder;
}

bool ScriptedPlayer::Knows(const GameManager& gm, const std::string& feature) const {
    if (style_ == PlayerStyle::Attentive) return true;
    for (const Discovery& d : kNewcomerFinds) {
        if (feature != d.feature) continue;
        if (d.guideQuest >= 0 && quests::CurrentGuide(gm) >= d.guideQuest) return true;
        return engine_.time >= d.minutes * 60;
    }
    return false;
}

bool ScriptedPlayer::Press(const std::string& name, int arg) {
    eng::Object* b = engine_.FindButton(name);
    if (!b || !b->button->interactable) return false;
    if (arg != INT32_MIN) b->button->arg = arg;
    engine_.PressButton(b);
    ++actions;
    return true;
}

void ScriptedPlayer::TapWorld(const eng::Object* o) {
    eng::Vec2 p = engine_.camera.WorldToCanvas(o->position());
    engine_.PointerDown(p);
    engine_.PointerUp(p);
    ++actions;
}

bool ScriptedPlayer::HandleHoldingPopups(GameManager& gm) {
    if (IsActive(gm.TutorialPopUp)) return Press("TutorialNext");
    if (IsActive(gm.LevelUpPopup)) return Press("LevelRewardButton");
    if (IsActive(gm.EndGamePopup)) return Press("EndGameNo");
    for (const auto& f : FeaturePlays())
        if (f.popups && f.popups(*this, gm)) return true;
    return false;
}

bool ScriptedPlayer::CollectPiles(GameManager& gm) {
    if (gm.PopUpSts() || gm.cameraPos != 0) return false;
    // A tap on one resting coin of a pile sends the whole pile.
    for (auto& up : engine_.scene()->objects()) {
        const eng::Object* o = up.get();
        if (!o->tap || o->ui || !o->activeInHierarchy()) continue;
        const Coin* c = o->GetBehaviour<Coin>();
        if (!c || c->moving2 || c->eventSts || c->arrived()) continue;
        eng::Vec2 at = engine_.camera.WorldToCanvas(o->position());
        if (engine_.RayPick(at) != o || engine_.UIHit(at)) continue;
        if (style_ == PlayerStyle::Newcomer) {
            // It notices a pile a while after it appears, one pile at a time.
            if (seenPile_ != o) {
                seenPile_ = o;
                firstSeen_ = engine_.time;
                return false;
            }
            if (engine_.time - firstSeen_ < kNewcomerPileNoticeSeconds) return false;
            seenPile_ = nullptr;
        }
        TapWorld(o);
        return true;
    }
    seenPile_ = nullptr;
    return false;
}

namespace {

int64_t Sum(const std::vector<int>& v) {
    int64_t s = 0;
    for (int x : v) s += x;
    return s;
}

}  // namespace

bool ScriptedPlayer::Restock(GameManager& gm) {
    if (gm.PopUpSts() || gm.cameraPos != 0) return false;
    for (int k = 0; k < gm.totOpenGoal && k < static_cast<int>(gm.tables.size()); ++k) {
        Table* t = gm.tables[static_cast<size_t>(k)];
        if (!t || Sum(gm.BoxOf(k)) == 0) continue;
        const int64_t left = Sum(gm.CurGoodsOf(k));
        if (left * 3 > gm.totGoods[static_cast<size_t>(k)]) continue;  // still a third full
        if (style_ == PlayerStyle::Newcomer && left > 0) continue;     // the newcomer waits for an empty stand
        // Tap the stand's tap box, where a finger would go.
        for (const eng::Object* c : t->gameObject->children) {
            if (!c->tap || !c->activeInHierarchy()) continue;
            eng::Vec2 at = engine_.camera.WorldToCanvas(c->position());
            if (engine_.RayPick(at) != c || engine_.UIHit(at)) continue;
            TapWorld(c);
            return true;
        }
    }
    return false;
}

bool ScriptedPlayer::OrderGoods(GameManager& gm) {
    if (gm.PopUpSts()) return false;
    for (int k = 0; k < gm.totOpenGoal && k < 9; ++k) {
        const int cap = gm.stock[static_cast<size_t>(k)];
        int64_t have = Sum(gm.BoxOf(k));
        if (have * 2 > cap) continue;
        if (style_ == PlayerStyle::Newcomer && have > 0) continue;  // orders once the warehouse is empty
        // The best variant the stand offers that the purse covers, ten at a time.
        int level = gm.tableLevel[static_cast<size_t>(k)];
        const auto& prices = gm.StockPriceOf(k);
        for (int v = std::min(level, 3) - 1; v >= 0; --v) {
            int64_t cost = int64_t{prices[static_cast<size_t>(v)]} * 10;
            int presses = static_cast<int>(std::min<int64_t>((cap - have) / 10, gm.coin / std::max<int64_t>(1, cost)));
            if (presses < 1) continue;
            plan_ = {"GoodsMenuButton", "GoodsMenu" + std::to_string(k)};
            for (int i = 0; i < presses; ++i) plan_.push_back("GoodsBuy" + std::to_string(v));
            plan_.push_back("GoodsOrderClose");
            plan_.push_back("PopupGoodsClose");
            return true;
        }
    }
    return false;
}

bool ScriptedPlayer::BuyUpgrade(GameManager& gm) {
    if (gm.PopUpSts()) return false;
    // The cheapest stand step: the next stand, or an upgrade of an open one.
    int best = -1;
    int64_t bestPrice = INT64_MAX;
    for (int k = 0; k < 9; ++k) {
        bool next = k == gm.totOpenGoal;
        bool up = k < gm.totOpenGoal && gm.tableLevel[static_cast<size_t>(k)] < 3;
        if (!next && !up) continue;
        int64_t p = gm.tablesPrice[static_cast<size_t>(k)];
        if (p < bestPrice) {
            bestPrice = p;
            best = k;
        }
    }
    // Keep enough for a round of orders after buying.
    if (best < 0 || gm.coin < bestPrice + CoinReserve(gm, bestPrice / 2)) return false;
    plan_ = {"TableMenuButton", "TablesTab0", "TableOffer" + std::to_string(best), "MiniPopupBuy", "PopupTablesClose"};
    return true;
}

bool ScriptedPlayer::UpgradeWarehouse(GameManager& gm) {
    if (gm.PopUpSts() || gm.cameraPos != 0) return false;
    if (!Knows(gm, "warehouse")) return false;
    const int k = WarehouseToEnlarge(gm);
    if (k < 0 || gm.gold < gm.boxPrice[static_cast<size_t>(k)]) return false;
    plan_ = {"LeftBuuton", "wait", "tapbox:" + std::to_string(k), "BoxUpgrade", "BoxPopUpClose", "RightBuuton", "wait"};
    return true;
}

int WarehouseToEnlarge(const GameManager& gm) {
    // Three upgrades over the starting 30 units: a few orders' worth, enough for a player who
    // restocks whenever a warehouse is half empty.
    constexpr int kRoomyWarehouse = 60;
    int best = -1;
    for (int k = 0; k < gm.totOpenGoal && k < static_cast<int>(gm.boxPrefab.size()) && k < static_cast<int>(gm.stock.size()); ++k)
        if (best < 0 || gm.stock[static_cast<size_t>(k)] < gm.stock[static_cast<size_t>(best)]) best = k;
    if (best < 0) return -1;
    // With every warehouse one upgrade up, the gold goes to opening the workshop first.
    constexpr int kWarehouseBeforeWorkshop = 40;
    if (!gm.workShopOn && gm.stock[static_cast<size_t>(best)] >= kWarehouseBeforeWorkshop) return -1;
    return gm.stock[static_cast<size_t>(best)] < kRoomyWarehouse || GoalsReached(gm) ? best : -1;
}

// One step of a plan: a button name, "wait", or a tap on a warehouse box.
bool ScriptedPlayer::Step(GameManager& gm, const std::string& step) {
    if (step == "wait") return true;
    if (step.rfind("tapbox:", 0) == 0) {
        int k = std::stoi(step.substr(7));
        if (gm.cameraPos != -1 || k >= static_cast<int>(gm.boxPrefab.size()) || !gm.boxPrefab[k]) return false;
        TapWorld(gm.boxPrefab[static_cast<size_t>(k)]);
        return true;
    }
    return Press(step);
}

void ScriptedPlayer::Act() {
    if (engine_.time < nextThink_) return;
    nextThink_ = engine_.time + (style_ == PlayerStyle::Newcomer ? kNewcomerThinkSeconds : 0.25);
    eng::Scene* sc = engine_.scene();
    if (!sc) return;
    if (sc->name == "Intro") {
        // Tapped again while the title stays: a tap before it is ready to start is lost.
        if (engine_.frameCount > 3) {
            engine_.PointerDown({360, 900});
            engine_.PointerUp({360, 900});
            tappedTitle_ = true;
        }
        return;
    }
    tappedTitle_ = false;
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    if (HandleHoldingPopups(*gm)) return;
    if (!plan_.empty()) {
        std::string next = plan_.front();
        plan_.pop_front();
        // A button that is not there ends the plan: the game said no.
        if (!Step(*gm, next)) {
            plan_.clear();
            for (const char* c : {"MiniPopupClose", "GoodsOrderClose", "PopupGoodsClose", "PopupTablesClose", "BoxPopUpClose"})
                Press(c);
            if (gm->cameraPos == -1) Press("RightBuuton");
        }
        return;
    }
    if (CollectPiles(*gm)) return;
    if (Restock(*gm)) return;
    if (gm->cameraPos == -1) {  // wandered off: back to the shop floor
        Press("RightBuuton");
        return;
    }
    for (const auto& f : FeaturePlays())
        if (f.play && Knows(*gm, f.name) && f.play(*this, *gm)) return;
    if (OrderGoods(*gm)) return;
    if (UpgradeWarehouse(*gm)) return;
    BuyUpgrade(*gm);
}
