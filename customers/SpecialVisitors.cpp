// Special visitors (not built yet: they stay away).
#include "core/GameManager.h"
#include "customers/GuestS.h"

void GameManager::SpawnSpecialGuest(int) {}
void GameManager::EventGuestSpawn(int) {}
void GuestS::onGuestS() { activeSts = true; }
void GuestS::offGuestS() { activeSts = false; }
