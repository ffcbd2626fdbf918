/*
 * Reduces the running game, a cloud record or a backup set to the same few numbers, ranks one such
 * side against another, and picks the question's text from that rank. Save time and play seconds
 * are carried along but take no part in the ranking.
 */
#include "persistence/Sides.h"

#include "core/GameManager.h"
#include "core/Tables.h"
#include "persistence/SaveRecords.h"

StateSide SideOf(const GameManager& gm, int64_t now) {
    return {gm.userLevel, gm.fame, gm.coin, gm.gold, gm.ice, gm.todayPlayTime, now};
}

StateSide SideOf(const TotalData& d, int64_t savedAt) {
    return {d.userLevel, d.fame, d.coin, d.gold, d.ice, d.todayPlayTime, savedAt};
}

StateSide SideOf(const backups::Snapshot& s) {
    // The scene's values go in first, so whatever the set's records do not hold keeps its starting
    // value.
    GameManager probe;
    ApplySceneValues(probe);
    for (const auto& [file, bytes] : s.files)
        for (const auto& def : SaveRecordDefs())
            if (file == def.file) ApplyRecordText(probe, def, bytes);
    return SideOf(probe, s.time);
}

SideDifference Compare(const StateSide& now, const StateSide& in) {
    // Level and fame decide before currency: going from level 5 to 4 is LowerLevel even with more
    // coins.
    if (in.userLevel < now.userLevel || in.fame < now.fame) return SideDifference::LowerLevel;
    if (in.coin < now.coin || in.gold < now.gold || in.ice < now.ice) return SideDifference::Fewer;
    if (in.userLevel == now.userLevel && in.fame == now.fame && in.coin == now.coin && in.gold == now.gold &&
        in.ice == now.ice)
        return SideDifference::Same;
    return SideDifference::Ahead;
}

ReplaceQuestion MakeQuestion(const StateSide& now, const StateSide& incoming) {
    const char* key = "cloud.askAhead";
    switch (Compare(now, incoming)) {
        case SideDifference::LowerLevel: key = "cloud.askLower"; break;
        case SideDifference::Fewer: key = "cloud.askFewer"; break;
        case SideDifference::Same: key = "cloud.askSame"; break;
        case SideDifference::Ahead: break;
    }
    return {Txt(key), now, incoming};
}
