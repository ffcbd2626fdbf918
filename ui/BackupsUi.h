// The backups popup (opened from the settings) and the settings' line that shows
// where the saves and exports are, with the button that opens that folder.
#pragma once
#include "platform/Engine.h"

class GameManager;

namespace persistence {

void BuildUI(eng::Scene& sc, GameManager& gm);

}  // namespace persistence
