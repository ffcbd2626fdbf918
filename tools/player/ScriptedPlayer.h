// An attentive idle player: collects piles, restocks, orders, buys upgrades,
// takes rewards. It only taps and presses shown buttons, as a person would.
#pragma once
#include <deque>
#include <string>

#include "platform/Engine.h"

class GameManager;

// How the player plays. The attentive player knows every menu and acts a few times a
// second; the newcomer is slower to tap piles, lets stands and warehouses run empty,
// ignores adverts and visitors at first, and finds the menus one by one, led by the
// guided quest line.
enum class PlayerStyle { Attentive, Newcomer };
// The style every ScriptedPlayer made from now on plays (the simulator's --player).
void SetPlayerStyle(PlayerStyle s);
PlayerStyle CurrentPlayerStyle();
// "attentive" or "newcomer"; false for another name.
bool ParsePlayerStyle(const std::string& name, PlayerStyle& out);

class ScriptedPlayer {
public:
    explicit ScriptedPlayer(eng::Engine& e) : engine_(e), style_(CurrentPlayerStyle()) {}
    void Act();  // once per frame; thinks a few times a second
    int actions = 0;

    // The two ways a player acts: a shown button by name, or a tap on a world object.
    bool Press(const std::string& name, int arg = INT32_MIN);
    void TapWorld(const eng::Object* o);
    eng::Engine& engine() { return engine_; }
    PlayerStyle style() const { return style_; }
    // Whether this player has found a feature's menu yet (FeaturePlay::name).
    bool Knows(const GameManager& gm, const std::string& feature) const;
    // The coins kept back after a purchase: `careful` for the attentive player (the next
    // stand step, a round of orders); a newcomer keeps only one order of its first stand.
    int64_t CoinReserve(const GameManager& gm, int64_t careful) const;

private:
    eng::Engine& engine_;
    PlayerStyle style_;
    double nextThink_ = 0;
    double firstSeen_ = -1;       // the newcomer: when it saw the pile it will tap
    const eng::Object* seenPile_ = nullptr;
    bool tappedTitle_ = false;
    std::deque<std::string> plan_;  // buttons to press, one per thought

    bool HandleHoldingPopups(GameManager& gm);
    bool CollectPiles(GameManager& gm);
    bool Restock(GameManager& gm);
    bool OrderGoods(GameManager& gm);
    bool BuyUpgrade(GameManager& gm);
    bool UpgradeWarehouse(GameManager& gm);
    bool Step(GameManager& gm, const std::string& step);
};

// The open stand whose warehouse the player saves gold for, -1 when none: the
// smallest one while it holds fewer than a few orders' worth; beyond that the
// warehouses wait until every piece, skill, colour and item has been reached.
int WarehouseToEnlarge(const GameManager& gm);
