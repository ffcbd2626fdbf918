// Rewarded adverts, timed boosts, the event menu and the shop. Entry points registered in app/Features.cpp.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace adverts {

void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartNormalise(GameManager& gm);
void StartShopDot(GameManager& gm);
void StartResetBoostImages(GameManager& gm);
void StartResetEventGuest(GameManager& gm);
void StartTimers(GameManager& gm);

// Frame actions.
void FrameCoolDowns(GameManager& gm);
void FrameDoublePrice(GameManager& gm);
void FrameCustomerBoost(GameManager& gm);
void FramePasses(GameManager& gm);
void FrameShopAdsLabel(GameManager& gm);

}  // namespace adverts
