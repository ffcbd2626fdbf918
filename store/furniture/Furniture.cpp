// Interior furniture (not built yet: the three furniture tabs are empty).
// Owns: `furnitureLevel`, `furniturePrice`, `furniturePriceTables`,
// `furnitureGoldCurTime` (FurnitureData.json), `furnitures`, `furPrefab`, `fitOn`;
// the furniture tabs PopupTables1-3 of the stands-and-furniture popup.
#include <algorithm>

#include "core/GameManager.h"
#include "core/Repair.h"
#include "store/furniture/Furniture.h"
#include "store/furniture/FurnitureModule.h"

void GameManager::ClickGetMainPop2FR(int) {}
void GameManager::ClickFurnitureButton() {}
void GameManager::SpawnFurniture(int) {}
void Furniture::setPosition() {}
void Furniture::setLevel(int lv) { level = lv; }
void Furniture::Update() {}

namespace furniture {

void BuildWorld(eng::Scene&, GameManager&) {}
void BuildUI(eng::Scene&, GameManager&) {}

void StartNormalise(GameManager& gm) {
    PadTo(gm.furnitureLevel, 46, 0);
    PadTo(gm.furniturePrice, 46, 0);
    PadTo(gm.furnitureGoldCurTime, 46, 0.0f);
}

void StartResetFitting(GameManager& gm) { gm.fitOn = false; }

// The pieces; pieces 18-26 add up to 3 customer places each.
void StartSpawn(GameManager& gm) {
    for (size_t f = 0; f < gm.furPrefab.size(); ++f) gm.SpawnFurniture(static_cast<int>(f));
    for (int f = 18; f <= 26 && f < static_cast<int>(gm.furnitureLevel.size()); ++f)
        gm.totGuest += std::clamp(gm.furnitureLevel[f], 0, 3);
}

// Each bought piece's price of its next level, from its table.
void StartPrices(GameManager& gm) {
    for (int f = 0; f <= 41 && f < static_cast<int>(gm.furniturePriceTables.size()); ++f) {
        if (f == 4 || f == 5) continue;
        const auto& t = gm.furniturePriceTables[f];
        if (t.empty()) continue;
        int lv = ClampIndex(gm.furnitureLevel[f], 0, static_cast<int>(t.size()) - 1, "furniture level");
        gm.furnitureLevel[f] = lv;
        gm.furniturePrice[f] = t[lv];
    }
}

// The fitting room opens with piece 3.
void FrameFittingRoom(GameManager& gm) {
    if (gm.furnitures.size() > 3 && gm.furnitures[3] && gm.furnitures[3]->level >= 1) gm.fitOn = true;
}

}  // namespace furniture
