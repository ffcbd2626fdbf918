// The eight save records. Each record is a list of fields of the controller
// under their JSON member names, in the order they are written; one table
// drives save, load, repair and the state dump alike.
#pragma once
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

class GameManager;

using OrderedJson = nlohmann::ordered_json;

struct SaveField {
    const char* name;
    std::variant<int64_t GameManager::*, int GameManager::*, bool GameManager::*, float GameManager::*,
                 std::vector<int> GameManager::*, std::vector<bool> GameManager::*, std::vector<float> GameManager::*>
        member;
};

struct SaveRecordDef {
    const char* record;  // PlayerData, ...
    const char* file;    // "playerData.json", ...
    std::vector<SaveField> fields;
};

// The held copy of a record: the last bytes written or read, so an unchanged
// frame costs no disk write.
struct SaveRecordState {
    std::string lastWritten;
    std::string lastRaw;  // the raw field values behind lastWritten
};
struct PlayerData : SaveRecordState {};
struct MarketData : SaveRecordState {};
struct FurnitureData : SaveRecordState {};
struct CoinData : SaveRecordState {};
struct EmplsData : SaveRecordState {};
struct MakingData : SaveRecordState {};
struct QuestData : SaveRecordState {};
struct ColorData : SaveRecordState {};

// The eight records in their save and load order.
const std::vector<SaveRecordDef>& SaveRecordDefs();

// Record -> JSON of the controller's current values.
OrderedJson RecordToJson(const GameManager& gm, const SaveRecordDef& def);
// The record's field values as raw bytes: a cheap test for "nothing changed".
void RecordRaw(const GameManager& gm, const SaveRecordDef& def, std::string& out);
// The record as indented JSON text, written directly (saves run every frame).
void RecordToText(const GameManager& gm, const SaveRecordDef& def, std::string& out);
// The same text from the record's raw bytes (RecordRaw): the save writer's worker
// encodes a frame's copy of the values without touching the controller.
void RecordTextFromRaw(const SaveRecordDef& def, std::string_view raw, std::string& out);
// The file's text: Base64 of the UTF-8 indented JSON, one line.
std::string EncodeRecord(const OrderedJson& j);
std::string EncodeRecordText(const std::string& json);

struct LoadReport {
    bool fileMissing = false;
    bool unreadable = false;                 // not Base64, not UTF-8, not JSON, or nested too deep
    std::vector<std::string> badMembers;     // missing, of the wrong type, or an array cut to the longest allowed
    std::vector<std::string> repaired;       // values brought into their range (data/persistence.json lowest, highest)
    bool toldRepair = false;                 // a repaired value is one the player is told about (a currency)
};
// Decodes a file's text and copies each good member into the controller;
// members that are missing or wrong keep the controller's (scene) value.
// Short arrays are padded from the scene value; longer ones keep their length
// up to maxArrayLength (data/persistence.json) entries. A byte-order mark before the Base64 is
// skipped like whitespace. Values outside their range are clamped into it.
LoadReport ApplyRecordText(GameManager& gm, const SaveRecordDef& def, const std::string& text);
// Copies only the named members from a file's text (a backup copy mending a
// record's bad members); returns the names it could take, in range.
std::vector<std::string> ApplyRecordMembers(GameManager& gm, const SaveRecordDef& def, const std::string& text,
                                            const std::vector<std::string>& members);

// The highest value a saved member may hold: HighestOf (core/Tables.h).

// What stands at a save file's name, links not followed: nothing, a regular
// file, or something else (a directory, a link, a FIFO, a device).
enum class EntryKind { Missing, File, Other };
EntryKind EntryAt(const std::string& path);
