// Local backup sets of the eight save files and the preference file, in the
// data folder's backups/ subfolder, and the export file holding them all.
//
// A set is written into a hidden folder (backups/.incoming-<hex>), each file
// flushed and read back, a manifest last, and only then renamed to its own name
// (<kind>-<UTC time>), so a set is either complete or absent; a kill leaves
// only the hidden folder, removed at the next start. The oldest sets of a kind
// beyond its keep count are removed only after a new one is in place.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Prefs.h"

class GameManager;

namespace backups {

// What a set holds: file name -> bytes, and what the list shows of it.
struct Snapshot {
    std::string kind;
    int64_t time = 0;  // unix seconds
    int level = 0;
    int64_t coin = 0;
    std::vector<std::pair<std::string, std::string>> files;
};

struct SetInfo {
    std::string name;  // the folder's name in backups/
    std::string kind;
    int64_t time = 0;
    int level = 0;
    int64_t coin = 0;
};

std::string Folder(const std::string& dataDir);
// A set's time as the player reads it: local "YYYY-MM-DD HH:MM".
std::string FormatTime(int64_t unixSeconds);
// True when `text` is a save file's form: Base64 of a JSON object (or, for the
// preference file, a JSON object), nested no deeper than the loader allows.
bool FileDecodes(const std::string& name, const std::string& text);

// Writes the snapshot as a new set, then removes the oldest sets of its kind
// beyond `keep`. False (and nothing removed) when the set could not be written
// completely; `error` then holds an errno value.
bool WriteSet(const std::string& dataDir, const Snapshot& s, int keep, std::string* name = nullptr, int* error = nullptr);
// Complete sets (a manifest naming files that are all present), newest first.
std::vector<SetInfo> List(const std::string& dataDir);
// The bytes of `file` in set `name`; nothing when missing or unreadable.
std::optional<std::string> ReadFromSet(const std::string& dataDir, const std::string& name, const std::string& file);
// Removes the hidden folders of sets whose writing was cut short.
void CleanUp(const std::string& dataDir);

// The backup kinds and their pace (data/persistence.json backups).
struct Kind {
    std::string name;
    double everySeconds = 0;
    int keep = 0;
};
std::vector<Kind> Kinds();

// ---------------------------------------------------------------- export and import

// The export text: a version line, one line per file ("NAME BASE64-OF-ITS-BYTES"),
// and a checksum line over everything before it.
std::string ExportText(const Snapshot& s);
// Parses and checks an export text (version, checksum, every file present once
// and decoding, every record passing the loader's rules with nothing to repair).
// On success fills `out`; otherwise returns the reason, for the player.
std::string ParseExport(const std::string& text, Snapshot& out);

// The eight records as saved now and the preference file's text, from the running game.
Snapshot SnapshotOf(GameManager& gm, const std::string& kind, int64_t now);
// The same in two steps: the values copied on the frame (cheap), the texts made on the
// thread that writes the set.
struct ValuesSnapshot {
    Snapshot head;                 // kind, time, level, coin; no files yet
    std::vector<std::string> raw;  // each record's raw field values, in SaveRecordDefs order
    eng::PrefsStore::Values prefs;
};
ValuesSnapshot ValuesOf(GameManager& gm, const std::string& kind, int64_t now);
Snapshot Encode(ValuesSnapshot values);
// The same from the files of a data folder (the game not running).
// With `damaged`, a record that is damaged or out of range does not stop it: the set
// holds the record as a load mends it and its own bytes as NAME.bad, and `damaged`
// names it; only a file that exists but cannot be read still fails.
std::optional<Snapshot> SnapshotOfFolder(const std::string& dataDir, const std::string& kind, int64_t now,
                                         std::string& error, std::vector<std::string>* damaged = nullptr);

// Command line: --export FILE and --import FILE on a data folder (the game not
// running, the folder locked). Return the exit code; messages go to stderr. An
// export is refused onto a file of the data folder other than one in exports/.
int ExportCommand(const std::string& dataDir, const std::string& file, int64_t now);
int ImportCommand(const std::string& dataDir, const std::string& file, int64_t now);

// The game running: export to the exports folder, import a file (the current
// state kept as a set first, then the game reloads). Return the message for the player.
std::string ExportFromGame(GameManager& gm, std::string* path = nullptr);
std::string ImportIntoGame(GameManager& gm, const std::string& file);
// An import that brings timer keys (prefs.json) hands them to the feature that holds them
// in memory, so the reload's save writes the imported values: the adverts feature sets
// this when it is built (rewards/adverts/).
void SetTimerKeysReader(void (*read)(GameManager& gm));
// Replaces the running game's state with backup set `name` (checked first, the
// current state kept as a set), then reloads. Returns the message for the player.
std::string RestoreIntoGame(GameManager& gm, const std::string& name);
// The folders the settings buttons use: the export button writes
// DATA/exports/export-<UTC time>.txt; the import button reads the newest .txt
// file put in DATA/import.
std::string ExportFolder(const std::string& dataDir);
std::string ImportFolder(const std::string& dataDir);
// The newest .txt file in the import folder; empty when there is none.
std::string NewestImportFile(const std::string& dataDir);
// ParseExport of a file, its size checked before it is read; the reason when refused.
std::string ParseImportFile(const std::string& file, Snapshot& out);

}  // namespace backups
