// The store's steps: repaired indexes, the stands at start-up, and the
// warehouse and stand labels every frame.
#include <algorithm>

#include "core/GameManager.h"
#include "core/Repair.h"
#include "store/StoreModule.h"
#include "store/StoreScene.h"

namespace store {

void BuildWorld(eng::Scene& sc, GameManager& gm) { BuildStoreWorld(sc, gm); }
void BuildUI(eng::Scene& sc, GameManager& gm) { BuildStoreUI(sc, gm); }

// Values used as indexes are brought into range first.
void StartNormalise(GameManager& gm) {
    gm.totOpenGoal = ClampIndex(gm.totOpenGoal, 0, 9, "totOpenGoal");
    PadTo(gm.openGoods, 9, false);
    PadTo(gm.tableLevel, 9, 0);
    for (auto& lv : gm.tableLevel) lv = ClampIndex(lv, 0, 3, "tableLevel");
}

void StartHideEmptyMarks(GameManager& gm) {
    for (auto* o : gm.StockEmt) SetActive(o, false);
}

// The open stands; every third one adds a customer place.
void StartStands(GameManager& gm) {
    for (int k = 0; k < gm.totOpenGoal; ++k) {
        gm.openGoods[k] = true;
        gm.DataSpawnTable(k);
        if (k < static_cast<int>(gm.boxPrefab.size())) SetActive(gm.boxPrefab[k], true);
        if (k == 2 || k == 5 || k == 8) gm.totGuest += 1;
    }
}

// The stand overview button belongs to the shop floor.
void FrameRoomControls(GameManager& gm) { SetActive(gm.TableCheckButton, gm.cameraPos == 0); }

// Warehouse labels: units held / capacity.
void FrameWarehouseLabels(GameManager& gm) {
    for (int k = 0; k < gm.totOpenGoal && k < 9; ++k) {
        if (k < static_cast<int>(gm.boxPrefab.size())) SetActive(gm.boxPrefab[k], true);
        const auto& b = gm.BoxOf(k);
        int64_t sum = 0;
        for (int u : b) sum += u;
        if (k < static_cast<int>(gm.stockBoxText.size()))
            SetTextFor(gm.stockBoxText[k], {sum, gm.stock[k]}, [&] { return FormatN0(sum) + "/" + FormatN0(gm.stock[k]); });
    }
}

// Goods on the stands: units shown / the stand's capacity, coloured by level.
void FrameStandLabels(GameManager& gm) {
    for (int k = 0; k < 9; ++k) {
        const auto& cg = gm.CurGoodsOf(k);
        int64_t total = 0;
        for (int u : cg) total += u;
        Object* label = k < static_cast<int>(gm.curGoodsText.size()) ? gm.curGoodsText[k] : nullptr;
        Object* btn = k < static_cast<int>(gm.curGoodsButton.size()) ? gm.curGoodsButton[k] : nullptr;
        int lv = k < static_cast<int>(gm.tableLevel.size()) ? gm.tableLevel[k] : 0;
        SetTextFor(label, {total, gm.totGoods[k], lv}, [&] {
            if (lv <= 0) return std::string();
            int ci = std::clamp(lv, 0, static_cast<int>(gm.TextColor.size()) - 1);
            return "<color=#" + gm.TextColor[ci] + ">" + std::to_string(total) + "/" + std::to_string(gm.totGoods[k]) +
                   "</color>";
        });
        SetActive(btn, lv > 0);
        if (k < static_cast<int>(gm.StockEmt.size())) SetActive(gm.StockEmt[k], total == 0 && gm.openGoods[k]);
    }
}

void FrameSetGoods(GameManager& gm) { gm.setGoods(); }

}  // namespace store
