// The shop level and its rank; income furniture pays once a second. The level-up popup and
// its reward are coins/LevelPop.cpp.
#include <algorithm>
#include <cmath>

#include "core/GameManager.h"
#include "core/Level.h"
#include "core/Tables.h"
#include "platform/Prefs.h"

int LastLevel(const GameManager& gm) { return static_cast<int>(gm.fameUnit.size()); }

// The level is clamped before the division, so a negative level gives rank 0. With levelsPerRank
// 3, level 7 gives 7 / 3 = rank 2. SceneInt answers 0 for a missing key, and the max with 1 keeps
// that from dividing by zero.
int RankOf(const GameManager& gm, int level) {
    return std::clamp(level, 0, LastLevel(gm)) / static_cast<int>(std::max<int64_t>(1, SceneInt("levelsPerRank")));
}

// A piece without a row, or a level outside its row, pays 0.
int IncomeFor(int piece, int level) {
    const auto& t = Data().tables["scene"]["incomePerSecond"];
    std::string key = std::to_string(piece);
    if (!t.is_object() || !t.contains(key)) return 0;
    const auto& row = t[key];
    if (level < 0 || level >= static_cast<int>(row.size())) return 0;
    return row[static_cast<size_t>(level)].get<int>();
}

void GameManager::SecondCoin() {
    // Ends as this second's total, and stays 0 when the order list is empty.
    scdCoin = 0;
    int total = 0;
    const auto& orderList = Data().tables["scene"]["incomeOrder"];
    for (const auto& e : orderList) {
        int f = e.get<int>();
        int lv = f < static_cast<int>(furnitureLevel.size()) ? furnitureLevel[f] : 0;
        total += IncomeFor(f, lv);
        scdCoin = total;
    }
    if (total >= 1) {
        AddSaturating(coin, total, "coin");
        AddSaturating(acmCoin, total, "acmCoin");
        getCoinText2(total);
    }
}

// The three wrap: 90061 seconds is hour 1, minute 1, second 1, the full day dropped.
int GameManager::GetHour(float t) { return static_cast<int>(std::trunc(std::fmod(t / 3600.0f, 24.0f))); }
int GameManager::GetMinute(float t) { return static_cast<int>(std::trunc(std::fmod(t / 60.0f, 60.0f))); }
int GameManager::GetSecond(float t) { return static_cast<int>(std::trunc(std::fmod(t, 60.0f))); }
