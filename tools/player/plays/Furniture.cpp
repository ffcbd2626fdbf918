// The scripted player's use of furniture: it takes ready gold and ice from the
// pieces' collect buttons, and buys the cheapest next level it can afford while
// keeping enough for the next stand step and a round of orders.
#include <climits>

#include "tools/player/FeaturePlays.h"
#include "tools/player/plays/Plan.h"

namespace plays {

namespace {

Plan plan;

int RoomOf(int f) {
    const auto& room = furniture::Pieces()[static_cast<size_t>(f)].room;
    return room == "depot" ? -1 : room == "make" ? 1 : 0;
}

// The arrow presses from the shop floor to a room and back.
void Visit(int room, const std::string& action) {
    if (room == -1) plan.steps = {"LeftBuuton", "wait", "wait", action, "RightBuuton", "wait"};
    else if (room == 1) plan.steps = {"RightBuuton", "wait", "wait", action, "LeftBuuton", "wait"};
    else plan.steps = {action};
}

int64_t OwnedPaidIn(const GameManager& gm, bool gold) {
    int64_t n = 0;
    for (int f = 0; f < furniture::PieceCount() && f < static_cast<int>(gm.furnitureLevel.size()); ++f)
        if (furniture::Pieces()[static_cast<size_t>(f)].tab > 0 && furniture::PaidInGold(f) == gold &&
            gm.furnitureLevel[static_cast<size_t>(f)] > 0)
            ++n;
    return n;
}

// A sum over the pieces the menus sell.
int64_t ForSale(int64_t (*each)(const furniture::PieceDef&)) {
    int64_t n = 0;
    for (const auto& def : furniture::Pieces()) n += def.tab > 0 ? each(def) : 0;
    return n;
}

bool Collect(GameManager& gm) {
    for (int f = 0; f < furniture::PieceCount() && f < static_cast<int>(gm.furnitures.size()); ++f) {
        ::Furniture* fur = gm.furnitures[static_cast<size_t>(f)];
        if (!fur || !fur->btnOn) continue;
        Visit(RoomOf(f), "tapfur:" + std::to_string(f));
        return true;
    }
    return false;
}

bool Buy(const ScriptedPlayer& player, GameManager& gm) {
    const int64_t stand = NextStandStep(gm);
    int best = -1;
    int64_t bestPrice = INT64_MAX;
    // A newcomer buys the piece the guided quest names, when it names one.
    const int guided = player.style() == PlayerStyle::Newcomer ? GuidedIndex(gm, "furnitureRaised") : -1;
    for (int f = 0; f < furniture::PieceCount() && f < static_cast<int>(gm.furniturePrice.size()); ++f) {
        if (guided >= 0 && f != guided) continue;
        const auto& def = furniture::Pieces()[static_cast<size_t>(f)];
        if (def.tab < 1 || gm.furnitureLevel[static_cast<size_t>(f)] >= def.lastLevel()) continue;
        const int64_t p = gm.furniturePrice[static_cast<size_t>(f)];
        if (p <= 0) continue;
        const bool gold = furniture::PaidInGold(f);
        // Coins: the stand step and half of it for orders stay in the purse. Gold: the next skill upgrade stays.
        const bool affordable =
            gold ? gm.gold >= p + NextSkillPrice(gm) + GoldKept(gm) : gm.coin >= p + player.CoinReserve(gm, p + stand + stand / 2);
        if (!affordable) continue;
        const int64_t weight = gold ? p * 100 : p;  // a gold is worth about a hundred coins to this player
        if (weight < bestPrice) {
            bestPrice = weight;
            best = f;
        }
    }
    if (best < 0) return false;
    const auto& def = furniture::Pieces()[static_cast<size_t>(best)];
    plan.steps = {"TableMenuButton", "TablesTab" + std::to_string(def.tab), "FurnitureOffer" + std::to_string(best),
                  "MiniPopupBuy", "PopupTablesClose"};
    return true;
}

}  // namespace

FeaturePlay Furniture() {
    FeaturePlay p;
    p.name = "furniture";
    p.popups = [](ScriptedPlayer& pl, GameManager& gm) { return plan.Run(pl, gm); };
    p.play = [](ScriptedPlayer& pl, GameManager& gm) {
        if (plan.Busy(gm) || !Idle(gm)) return false;
        if (!Collect(gm) && !Buy(pl, gm)) return false;
        return plan.Run(pl, gm);
    };
    p.columns = {
        {"furniture_owned", [](const GameManager& gm) -> int64_t { return furniture::PiecesOwned(gm); },
         [](const GameManager&) { return ForSale([](const furniture::PieceDef&) -> int64_t { return 1; }); }},
        {"furniture_levels", [](const GameManager& gm) -> int64_t {
             int64_t n = 0;
             for (int f = 0; f < furniture::PieceCount() && f < static_cast<int>(gm.furnitureLevel.size()); ++f)
                 if (furniture::Pieces()[static_cast<size_t>(f)].tab > 0) n += gm.furnitureLevel[static_cast<size_t>(f)];
             return n;
         },
         [](const GameManager&) { return ForSale([](const furniture::PieceDef& d) -> int64_t { return d.lastLevel(); }); }},
        {"gold_pieces", [](const GameManager& gm) -> int64_t { return OwnedPaidIn(gm, true); }},
        {"furniture_pickups", [](const GameManager&) -> int64_t { return plan.pickups; }},
        {"capacity_from_pieces", [](const GameManager& gm) -> int64_t { return furniture::CapacityFromPieces(gm); }},
    };
    return p;
}

}  // namespace plays
