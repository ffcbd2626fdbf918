// The scripted player's use of the colours: once gold is plentiful it opens the colour
// menu and buys a colour for the surface with the fewest, then closes the menu. It comes
// before the gold exchange in the player's order, so surplus gold decorates first.
#include <algorithm>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "store/colors/ColorManager.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"
#include "tools/player/plays/Plan.h"

namespace plays {

namespace {

int64_t Price() {
    const auto& p = FeatureNode("colors.price");
    return p.is_number_integer() ? p.get<int64_t>() : 100;
}

// Rich: after a colour the gold would still pay the warehouse upgrade the player saves
// for, or every stand is open and the colour is affordable: a finished shop decorates
// before it enlarges warehouses further.
bool Rich(const GameManager& gm) {
    if (gm.totOpenGoal <= 0 || gm.gold < Price()) return false;
    if (gm.totOpenGoal >= static_cast<int>(gm.openGoods.size())) return true;
    return gm.gold >= Price() + GoldKept(gm);
}

int OwnedCount(const GameManager& gm) {
    int n = 0;
    for (const auto& s : ColorManager::Surfaces())
        for (bool b : gm.*(s.owned)) n += b ? 1 : 0;
    return n;
}

// The buy button of the first colour not owned on the surface that owns the fewest; "" when all are owned.
std::string NextPurchase(const GameManager& gm) {
    if (!gm.ColorManager) return "";
    int colours = gm.ColorManager->ColorCount();
    const ColorManager::Surface* best = nullptr;
    int bestOwned = colours, bestColour = -1;
    for (const auto& s : ColorManager::Surfaces()) {
        const auto& owned = gm.*(s.owned);
        int have = 0, first = -1;
        for (int c = 0; c < colours; ++c) {
            bool o = c < static_cast<int>(owned.size()) && owned[static_cast<size_t>(c)];
            have += o ? 1 : 0;
            if (!o && first < 0) first = c;
        }
        if (first >= 0 && have < bestOwned) {
            best = &s;
            bestOwned = have;
            bestColour = first;
        }
    }
    return best ? std::string("ColorBuy") + best->key + std::to_string(bestColour) : "";
}

bool AnswerMenu(ScriptedPlayer& p, GameManager& gm) {
    if (!IsActive(gm.PopupColor)) return false;
    std::string buy = Rich(gm) ? NextPurchase(gm) : "";
    if (!buy.empty() && p.Press(buy)) return true;
    return p.Press("PopupColorClose");
}

bool OpenMenu(ScriptedPlayer& p, GameManager& gm) {
    if (gm.PopupOn || !Rich(gm) || NextPurchase(gm).empty()) return false;
    return p.Press("ColorMenuButton");
}

}  // namespace

FeaturePlay Colors() {
    FeaturePlay p;
    p.name = "colors";
    p.popups = AnswerMenu;
    p.play = OpenMenu;
    p.columns = {{"colors_bought", [](const GameManager& gm) -> int64_t {
                      // Beyond the one colour every surface starts with.
                      return OwnedCount(gm) - static_cast<int64_t>(ColorManager::Surfaces().size());
                  },
                  [](const GameManager& gm) -> int64_t {
                      const auto surfaces = static_cast<int64_t>(ColorManager::Surfaces().size());
                      return gm.ColorManager ? surfaces * (gm.ColorManager->ColorCount() - 1) : 0;
                  }}};
    return p;
}

}  // namespace plays
