// Cloud backup and restore. Entry points registered in core/Features.cpp.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Engine.h"

namespace eng {
class CloudClient;
}

class GameManager;

namespace cloud {

void BuildUI(eng::Scene& sc, GameManager& gm);

// Creation steps.
void StartClient(GameManager& gm);
void StartClearReload(GameManager& gm);

// Frame actions.
void FrameReload(GameManager& gm);

// Tests: the store to use instead of the configured `uri` (nothing: the setting
// again; "": the folder store) and a request timeout; a restore that stops, as a
// crash would, once the game holds the record and before its files are written
// (any value >= 0; -1: never); the client.
void SetServerForTests(std::optional<std::string> uri, long timeoutMs = 0);
void StopRestoreAfterFilesForTests(int files);
eng::CloudClient* ClientForTests();
// A sign-in, write or read is waiting for its answer.
bool Busy();

// Outcomes since the program started, for the simulator's report.
struct CloudCounts {
    int64_t backupsStored = 0, backupFailures = 0, restores = 0, restoreFailures = 0;
};
const CloudCounts& Counts();

}  // namespace cloud
