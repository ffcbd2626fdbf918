// A short plan of steps (button names, "wait", or "tapfur:N" for a furniture
// collect button) that a feature play carries out one step per thought.
#pragma once
#include <deque>
#include <string>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "rewards/quests/QuestBook.h"
#include "store/furniture/Furniture.h"
#include "tools/player/ScriptedPlayer.h"

namespace plays {

struct Plan {
    std::deque<std::string> steps;
    const GameManager* owner = nullptr;  // a new game drops the old plan
    int64_t pickups = 0;                 // collect buttons tapped in this game

    bool Busy(const GameManager& gm) {
        if (owner != &gm) {
            steps.clear();
            owner = &gm;
            pickups = 0;
        }
        return !steps.empty();
    }
    // One step; a step that cannot be done ends the plan and closes what it opened.
    bool Run(ScriptedPlayer& p, GameManager& gm) {
        if (!Busy(gm)) return false;
        const std::string s = steps.front();
        steps.pop_front();
        bool ok = true;
        if (s == "wait") {
        } else if (s.rfind("tapfur:", 0) == 0) {
            const size_t f = static_cast<size_t>(std::stoi(s.substr(7)));
            ::Furniture* fur = f < gm.furnitures.size() ? gm.furnitures[f] : nullptr;
            ok = fur && fur->btnOn && fur->Btn && IsActive(fur->Btn);
            if (ok) {
                p.TapWorld(fur->Btn);
                ++pickups;
            }
        } else {
            ok = p.Press(s);
        }
        if (!ok) {
            steps.clear();
            for (const char* c : {"MiniPopupClose", "PopupTablesClose", "PopupEmplsClose"}) p.Press(c);
            if (gm.cameraPos == -1) p.Press("RightBuuton");
            if (gm.cameraPos == 1) p.Press("LeftBuuton");
        }
        return true;
    }
};

// What the guided quest on screen asks for by this step ("furnitureRaised", "staffHired"):
// the piece or member it names, -1 when it asks for something else or for any.
inline int GuidedIndex(const GameManager& gm, const char* step) {
    const int q = quests::CurrentGuide(gm);
    const auto& steps = quests::Book().bySteps;
    auto it = steps.find(step);
    if (q < 0 || it == steps.end()) return -1;
    for (const auto& s : it->second)
        if (s.quest == q) return s.index;
    return -1;
}

// Nothing holds the screen and the camera rests on the shop floor: a plan may start.
inline bool Idle(GameManager& gm) {
    return !gm.PopUpSts() && gm.cameraPos == 0 && eng::E().camera.position.x == 0.0f;
}

// The price of the stand step the player saves for (the next stand or the cheapest upgrade); 0 when none is left.
inline int64_t NextStandStep(const GameManager& gm) {
    int64_t best = 0;
    for (int k = 0; k < 9; ++k) {
        const bool next = k == gm.totOpenGoal;
        const bool up = k < gm.totOpenGoal && gm.tableLevel[static_cast<size_t>(k)] < 3;
        if (!next && !up) continue;
        const int64_t p = gm.tablesPrice[static_cast<size_t>(k)];
        if (best == 0 || p < best) best = p;
    }
    return best;
}

// The gold of the warehouse upgrade the player saves for; 0 when it saves for none.
inline int64_t WarehouseStep(const GameManager& gm) {
    const int k = WarehouseToEnlarge(gm);
    return k < 0 ? 0 : gm.boxPrice[static_cast<size_t>(k)];
}

// The gold the player keeps for its next big steps: the warehouse it saves for, and the
// workshop while it is closed (a room it has seen from the first minute).
inline int64_t GoldKept(const GameManager& gm) {
    return WarehouseStep(gm) + (gm.workShopOn ? 0 : FeatureNode("workshop.openPrice").get<int64_t>());
}

// The unlocked skill below its last level with the lowest level; -1 when none.
inline int LowestSkill(const GameManager& gm) {
    const int last = FeatureNode("staff.skillMaxLevel").get<int>();
    int best = -1;
    for (int s = 0; s < static_cast<int>(gm.emplsSkillLevel.size()); ++s) {
        const int L = gm.emplsSkillLevel[static_cast<size_t>(s)];
        if (L < 1 || L >= last) continue;
        if (best < 0 || L < gm.emplsSkillLevel[static_cast<size_t>(best)]) best = s;
    }
    return best;
}

// The gold of the next skill upgrade the player saves for; 0 when none is left.
inline int64_t NextSkillPrice(const GameManager& gm) {
    const int s = LowestSkill(gm);
    return s < 0 ? 0 : int64_t{gm.emplsSkillLevel[static_cast<size_t>(s)]} * FeatureNode("staff.skillPricePerLevel").get<int>();
}

}  // namespace plays
