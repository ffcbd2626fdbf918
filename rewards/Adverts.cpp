// Rewarded adverts, boosts and exchanges (not built yet).
#include "core/GameManager.h"

// Gives the advert, shop and event-menu methods of GameManager bodies that return at once, so
// calls to them link and change no game state here. Opening the shop or the event menu differs:
// both call NotReadyYet(), while their exit methods stay empty.
void GameManager::AdsReward(int) {}
void GameManager::ClickEventButton(int) {}
void GameManager::ClickEventButton2(int) {}
void GameManager::MakingAdsButton(int) {}
void GameManager::ShopAdsRewardButton(int) {}
void GameManager::ShopPopupOpen() { NotReadyYet(); }
void GameManager::ShopPopupExit() {}
void GameManager::coinPlus() {}
void GameManager::coinPlus2() {}
void GameManager::coinPlus3() {}
void GameManager::coinPlus4() {}
void GameManager::setPopupShop(int) {}
void GameManager::exchangeCoin(int) {}
void GameManager::ClickEventMenu() { NotReadyYet(); }
void GameManager::ClickEventMenuExit() {}
void GameManager::ClickPopupEventMenu1() {}
void GameManager::ClickPopupEventMenu1Exit() {}
void GameManager::ClickPopupEventMenu2() {}
void GameManager::ClickPopupEventMenu2Exit() {}
