// The backup record: the whole game state in one JSON object, shared by the
// game (backup and restore) and the backup server (which validates before it
// stores). Plain C++ and JSON only, so the server links it without the engine.
//
//   TotalData                the record, members in their written order
//   ToJson / FromJson        compact JSON text <-> record
//   ValidateTotalData        every member, type, range and array length
//   PadShortArrays           short arrays take the missing tail from the game
//   IsValidPlayerId          the id rule for a player's node
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct TotalData {
    std::string userName;
    // PlayerData
    int64_t coin = 0, gold = 0, ice = 0, fame = 0;
    int userLevel = 0, adsPass = 0;
    bool tutorial = false, tutorialEnd = false, effectOn = false, bgmOn = false;
    // MarketData
    int totOpenGoal = 0;
    std::vector<bool> openGoods;
    std::vector<int> totGoods, stock, boxPrice, tableLevel, tablesPrice;
    std::vector<int> box, box1, box2, box3, box4, box5, box6, box7, box8;
    std::vector<int> curGoods, curGoods1, curGoods2, curGoods3, curGoods4, curGoods5, curGoods6, curGoods7, curGoods8;
    // FurnitureData
    std::vector<int> furnitureLevel, furniturePrice;
    std::vector<float> furnitureGoldCurTime;
    // CoinData (the game's getCoinTot)
    std::vector<int> getCoin;
    // EmplsData
    std::vector<bool> emplOn;
    std::vector<int> emplsSkillLevel;
    int event1N = 0, event1Plus = 0, goldEventPer = 0, iceEventPer = 0, plusN = 0, plusNPlus = 0, empl1Act = 0;
    std::vector<bool> emplsSkillAct;
    // MakingData
    bool workShopOn = false;
    std::vector<float> makingOnTime;
    std::vector<bool> makingOnObj;
    std::vector<int> makingOnNum;
    std::vector<bool> makingRoomOn;
    // QuestData
    std::vector<bool> defQuest, sellQuest, coinQuest, dayQuestDay;
    int sellQuestReward = 0, coinQuestReward = 0;
    std::vector<bool> defQuestReward, dayQuestReward;
    int acmSell = 0;
    int64_t acmCoin = 0, acmAds = 0, acmMake = 0, acmPur = 0;
    int todayBuy = 0, todaySell = 0, todayAds = 0, todayGuestS = 0;
    float todayPlayTime = 0;
    int todayQuest = 0;
    // ColorData
    std::vector<bool> mainWallColor, mainFloorColor;
    int selectColorMainWall = 0, selectColorMainFloor = 0;
    std::vector<bool> depotWallColor, depotFloorColor;
    int selectColorDepotWall = 0, selectColorDepotFloor = 0;
    std::vector<bool> makeWallColor, makeFloorColor;
    int selectColorMakeWall = 0, selectColorMakeFloor = 0;

    bool operator==(const TotalData&) const = default;
};

// Member names in declared order (the JSON object's order).
const std::vector<std::string>& TotalDataMemberNames();

// The record as a JSON object, members in declared order; non-finite floats
// are written as 0 (JSON has no NaN).
nlohmann::ordered_json ToJsonObject(const TotalData& d);
// Compact JSON text (no spaces, no newlines).
std::string ToJson(const TotalData& d);

// Bounds a record is checked against. Without the game's tables only the
// type ranges, signs and a generous array bound apply; with them
// (TotalDataLimitsFromScene) each array may be no longer than the game's own
// and the level-like values must index the game's tables.
struct TotalDataLimits {
    size_t maxArrayLength = 256;                 // any array without its own bound
    std::map<std::string, size_t> arrayLength;   // member -> longest allowed
    size_t maxNameBytes = 120;                   // userName, UTF-8 bytes
    std::optional<int> maxUserLevel, maxTotOpenGoal, maxTableLevel, maxMakingItem;
};
// Limits from the game's starting values (the "scene" object of tables.json).
TotalDataLimits TotalDataLimitsFromScene(const nlohmann::json& scene);

// Checks that `j` is a whole, well-typed record within `limits`: an object
// with every member and no other, each of its type, integers within their
// type, floats finite, counts and amounts not negative, arrays no longer than
// allowed. Shorter arrays are accepted (PadShortArrays fills them), as the
// save files are. Returns the empty text when good, else the first reason.
std::string ValidateTotalData(const nlohmann::json& j, const TotalDataLimits& limits = {});

// Parses and validates outside text (bounded nesting). On success fills `out`
// and returns ""; otherwise returns the reason and leaves `out` alone.
std::string ParseTotalData(const std::string& text, TotalData& out, const TotalDataLimits& limits = {});

// A shorter array in `d` takes its missing tail from the same member of
// `current` (the game's values now), as the save-file loader pads; longer
// arrays keep their length.
void PadShortArrays(TotalData& d, const TotalData& current);

// A player id names one node: refuse the empty id, one longer than 128 bytes,
// one that is not well-formed UTF-8, and one holding / . # $ [ ] or a
// control character.
bool IsValidPlayerId(const std::string& id);
