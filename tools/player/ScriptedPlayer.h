// An attentive idle player: collects piles, restocks, orders, buys upgrades,
// takes rewards. It only taps and presses shown buttons, as a person would.
#pragma once
#include <deque>
#include <string>

#include "platform/Engine.h"

class GameManager;

class ScriptedPlayer {
public:
    explicit ScriptedPlayer(eng::Engine& e) : engine_(e) {}
    void Act();  // once per frame; thinks a few times a second
    int actions = 0;

    // The two ways a player acts: a shown button by name, or a tap on a world object.
    bool Press(const std::string& name, int arg = INT32_MIN);
    void TapWorld(const eng::Object* o);
    eng::Engine& engine() { return engine_; }

private:
    eng::Engine& engine_;
    double nextThink_ = 0;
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
