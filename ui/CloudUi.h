// The cloud backup's buttons and popups (the feature itself: persistence/cloud).
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace cloud {

// The store line and the account button in the settings, the restore question
// (CloudConfirm*), the account popup (CloudCode*) and the log-out question (CloudLogOut*).
void BuildUI(eng::Scene& sc, GameManager& gm);

}  // namespace cloud
