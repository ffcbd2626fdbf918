// Offline earnings and the day change (not built yet).
// Owns: the time request, the offline check and its reward popup, the day change
// (`resetQuestDay`), the catch-up of workshop slots and furniture gold timers,
// `setSaveTime`, `setSearchTime`, `checkSaveTime`, the "LastTime" key.
#include "core/GameManager.h"
#include "rewards/offline/OffLineReward.h"
#include "rewards/offline/OfflineModule.h"

// The offer itself comes with offline earnings.
void OffLineReward::Reward(bool) {}

namespace offline {

void BuildUI(eng::Scene&, GameManager&) {}

}  // namespace offline
