/*
 * Copies the game's progress between the controller and a flat record, and keeps the store
 * accounts in a JSON file in the data folder. One macro list of field names drives both copy
 * directions, so the two stay in step; the coin total, named differently on each side, is written
 * out by hand in both. A change of the account file reads the whole file, alters one entry and
 * writes everything back while holding a mutex. The account code is plain text around an id and a
 * token, and building or parsing it touches no file.
 */
#include "persistence/cloud/CloudRecord.h"

#include <cctype>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/GameManager.h"
#include "platform/CloudClient.h"
#include "platform/Files.h"

namespace cloud {

// The members whose controller field has the same name, in the record's order.
#define CLOUD_SAME_NAME(X)                                                                                       \
    X(coin) X(gold) X(ice) X(fame) X(userLevel) X(adsPass) X(tutorial) X(tutorialEnd) X(effectOn) X(bgmOn)       \
    X(totOpenGoal) X(openGoods) X(totGoods) X(stock) X(boxPrice) X(tableLevel) X(tablesPrice) X(box) X(box1)      \
    X(box2) X(box3) X(box4) X(box5) X(box6) X(box7) X(box8) X(curGoods) X(curGoods1) X(curGoods2) X(curGoods3)    \
    X(curGoods4) X(curGoods5) X(curGoods6) X(curGoods7) X(curGoods8) X(furnitureLevel) X(furniturePrice)         \
    X(furnitureGoldCurTime) X(emplOn) X(emplsSkillLevel) X(event1N) X(event1Plus) X(goldEventPer)                \
    X(iceEventPer) X(plusN) X(plusNPlus) X(empl1Act) X(emplsSkillAct) X(workShopOn) X(makingOnTime)              \
    X(makingOnObj) X(makingOnNum) X(makingRoomOn) X(defQuest) X(sellQuest) X(coinQuest) X(dayQuestDay)          \
    X(sellQuestReward) X(coinQuestReward) X(defQuestReward) X(dayQuestReward) X(acmSell) X(acmCoin) X(acmAds)    \
    X(acmMake) X(acmPur) X(todayBuy) X(todaySell) X(todayAds) X(todayGuestS) X(todayPlayTime) X(todayQuest)      \
    X(mainWallColor) X(mainFloorColor) X(selectColorMainWall) X(selectColorMainFloor) X(depotWallColor)          \
    X(depotFloorColor) X(selectColorDepotWall) X(selectColorDepotFloor) X(makeWallColor) X(makeFloorColor)       \
    X(selectColorMakeWall) X(selectColorMakeFloor)

// A field missing from CLOUD_SAME_NAME is neither backed up nor restored, and nothing reports it.
// The name is a parameter because the list holds controller fields only.
TotalData FromGame(const GameManager& gm, const std::string& userName) {
    TotalData d;
    d.userName = userName;
#define CLOUD_FROM(m) d.m = gm.m;
    CLOUD_SAME_NAME(CLOUD_FROM)
#undef CLOUD_FROM
    d.getCoin = gm.getCoinTot;
    return d;
}

void ApplyToGame(const TotalData& d, GameManager& gm) {
// Values go in exactly as the record has them, with no range check, so the record must be sound
// before it gets here.
#define CLOUD_TO(m) gm.m = d.m;
    CLOUD_SAME_NAME(CLOUD_TO)
#undef CLOUD_TO
    gm.getCoinTot = d.getCoin;
}

namespace {

// Both bounds are inclusive and either letter case passes.
bool IsHex(const std::string& s, size_t minLen, size_t maxLen) {
    if (s.size() < minLen || s.size() > maxLen) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// FNV-1a folded to 16 bits: catches a mistyped or cut code, not an attacker.
std::string Check(const std::string& id, const std::string& token) {
    // The dash is hashed too, so moving a character from the id to the token changes the input.
    // The fold XORs the two halves: 0x12345678 gives 0x5678 ^ 0x1234 = 0x444c, written "444c".
    uint32_t h = 2166136261u;
    for (char c : id + "-" + token) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", (h ^ (h >> 16)) & 0xffffu);
    return buf;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

namespace {

// The file holds one account per store ("accounts": uri -> id and token), and
// every account a code replaced ("replaced"), so no secret is ever thrown away.
// The cloud client's worker writes a new account while the game may write a code
// or a log-out: one change of the file at a time.
std::mutex gAccountsMu;

// Takes no lock itself: SaveAccount and ForgetAccount call it with gAccountsMu held, and a
// std::mutex locked twice by one thread would hang. A file that is absent, too large or not a JSON
// object reads as an empty object, so callers need no failure path.
nlohmann::json ReadAccounts(const std::string& dataDir) {
    auto text = eng::ReadFile(dataDir + "/" + kAccountFile);
    if (!text || text->size() > 256 * 1024) return nlohmann::json::object();
    auto j = nlohmann::json::parse(*text, nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

}  // namespace

std::optional<Account> LoadAccount(const std::string& dataDir, const std::string& server) {
    auto j = ReadAccounts(dataDir);
    if (!j.contains("accounts") || !j["accounts"].is_object() || !j["accounts"].contains(server)) return std::nullopt;
    const auto& e = j["accounts"][server];
    // The types are tested before get<std::string>(), which throws on anything but a string.
    if (!e.is_object() || !e.contains("id") || !e.contains("token") || !e["id"].is_string() || !e["token"].is_string())
        return std::nullopt;
    Account a{server, e["id"].get<std::string>(), e["token"].get<std::string>()};
    if (!IsValidPlayerId(a.id) || !IsHex(a.token, 16, 256)) return std::nullopt;
    return a;
}

bool SaveAccount(const std::string& dataDir, const Account& a) {
    // Held from the read to the write: two changes that both started from the same old file would
    // otherwise lose the one written first.
    std::lock_guard<std::mutex> lk(gAccountsMu);
    auto j = ReadAccounts(dataDir);
    if (!j.contains("accounts") || !j["accounts"].is_object()) j["accounts"] = nlohmann::json::object();
    // For a store seen for the first time this creates a null entry, which the is_object test
    // below passes over. The reference stays good while "replaced" is added, since the library's
    // default object is a std::map and its nodes do not move.
    auto& slot = j["accounts"][a.server];
    if (slot.is_object() && slot.value("id", "") != a.id) {
        if (!j.contains("replaced") || !j["replaced"].is_array()) j["replaced"] = nlohmann::json::array();
        nlohmann::json old = slot;
        // The array has no store keys, so the old entry has to carry its own.
        old["server"] = a.server;
        j["replaced"].push_back(old);
    }
    slot = {{"id", a.id}, {"token", a.token}};
    return eng::WriteOwnerOnlyAtomic(dataDir + "/" + kAccountFile, j.dump());
}

bool ForgetAccount(const std::string& dataDir, const std::string& server) {
    std::lock_guard<std::mutex> lk(gAccountsMu);
    auto j = ReadAccounts(dataDir);
    // Nothing to forget counts as success and leaves the file unwritten.
    if (!j.contains("accounts") || !j["accounts"].is_object() || !j["accounts"].contains(server)) return true;
    j["accounts"].erase(server);
    return eng::WriteOwnerOnlyAtomic(dataDir + "/" + kAccountFile, j.dump());
}

std::string AccountCode(const Account& a) { return a.id + "-" + a.token + "-" + Check(a.id, a.token); }

std::optional<Account> ParseAccountCode(const std::string& code, const std::string& server) {
    std::string c;
    for (char ch : code)
        if (!std::isspace(static_cast<unsigned char>(ch))) c += ch;  // spaces and line breaks from a copy
    c = Lower(c);
    // The first and last dash cut the code in three: in "ab-cd-12" they are at 2 and 5, so the
    // token is the 2 characters from 3, "cd". A further dash would land in the token and fail
    // IsHex.
    size_t a = c.find('-'), b = c.rfind('-');
    if (a == std::string::npos || b == a) return std::nullopt;
    Account acc{server, c.substr(0, a), c.substr(a + 1, b - a - 1)};
    if (!IsHex(acc.id, 8, 64) || !IsValidPlayerId(acc.id) || !IsHex(acc.token, 16, 256)) return std::nullopt;
    // With nothing after the last dash, substr returns an empty string, which cannot equal the
    // four check digits.
    if (c.substr(b + 1) != Check(acc.id, acc.token)) return std::nullopt;
    return acc;
}

}  // namespace cloud
