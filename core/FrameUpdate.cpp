// The controller's per-frame step: the registered frame actions in their order
// (app/Features.cpp), and the controller's own actions among them.
#include <algorithm>

#include "core/CoreModule.h"
#include "core/Features.h"
#include "core/GameManager.h"
#include "core/Level.h"
#include "core/Tables.h"

void GameManager::Update() {
    // A step that reloads the game (a restore, an import) ends the frame there.
    for (const auto& step : FrameSteps()) {
        if (eng::E().SceneChangePending()) break;
        step.run(*this);
    }
}

namespace core {

// A damaged save was read in part: say so once, over the shop.
void FrameSaveNotice(GameManager& gm) {
    if (gm.saveDamaged && !gm.saveNoticeShown) {
        gm.saveNoticeShown = true;
        gm.getContentText(Txt("saveDamaged"));
    }
}

// Income tick: a long frame still pays one tick.
void FrameIncome(GameManager& gm) {
    gm.scdCoinTime += eng::E().deltaTime;
    if (gm.scdCoinTime >= 1.0f) {
        gm.SecondCoin();
        gm.scdCoinTime = 0;
    }
}

// Top-bar counters.
void FrameCounters(GameManager& gm) {
    SetTextFor(gm.CoinText, {gm.coin}, [&gm] { return FormatN0(gm.coin); });
    SetTextFor(gm.GoldText, {gm.gold}, [&gm] { return FormatN0(gm.gold); });
    SetTextFor(gm.IceText, {gm.ice}, [&gm] { return FormatN0(gm.ice); });
}

// The rank badge and title.
void FrameRank(GameManager& gm) {
    const size_t rank = static_cast<size_t>(RankOf(gm, gm.userLevel));
    if (rank < gm.fameSprite.size()) SetPicture(gm.FameImage, gm.fameSprite[rank]);
    if (rank < gm.strFame.size()) SetText(gm.FameText, gm.strFame[rank]);
}

void FrameSound(GameManager& gm) {
    gm.EffectOn();
    gm.BackSoundOn();
}

}  // namespace core
