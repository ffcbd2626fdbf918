/*
 * Turns a TotalData record into JSON and back, driven by one table that pairs each JSON name with
 * a member pointer and its rules. Writing, checking, reading and padding are small visitors run
 * over that table, so a row added there takes part in all four. Parsing goes through a bounded
 * parser, then a full check, then a copy into a temporary, so the caller's record changes only
 * when every member is good. Array lengths and table bounds are taken from the scene's JSON. A
 * separate check at the end accepts or refuses player ids.
 */
#include "persistence/TotalData.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>

#include "platform/JsonLimit.h"

using TD = TotalData;

namespace {

// What an integer member may hold beyond its type's range.
enum class Sign { kAny, kNonNegative, kItemOrNone };  // kItemOrNone: -1 or an index
// Which of the limits' table bounds applies (none for most members).
enum class Bound { kNone, kUserLevel, kTotOpenGoal, kTableLevel, kMakingItem };

// The variant's alternative carries the member's C++ type, and std::visit uses it to pick the
// overload in Write, Check, Read and Pad. A new type needs an alternative here and its own
// overload in Check, which has no generic one.
struct Member {
    const char* name;
    std::variant<std::string TD::*, int64_t TD::*, int TD::*, bool TD::*, float TD::*, std::vector<int> TD::*,
                 std::vector<bool> TD::*, std::vector<float> TD::*>
        field;
    Sign sign = Sign::kAny;
    Bound bound = Bound::kNone;
    const char* sceneKey = nullptr;  // the game's starting value, when its name differs
};

constexpr Sign N = Sign::kNonNegative;

// Row order is the key order of the written JSON, since ordered_json keeps insertion order, and
// also the order in which validation meets faults. Renaming a key makes records written under the
// old name fail as missing.
const std::vector<Member>& Members() {
    static const std::vector<Member> m = {
        {"userName", &TD::userName},
        {"coin", &TD::coin, N},
        {"gold", &TD::gold, N},
        {"ice", &TD::ice, N},
        {"fame", &TD::fame, N},
        {"userLevel", &TD::userLevel, N, Bound::kUserLevel},
        {"adsPass", &TD::adsPass, N},
        {"tutorial", &TD::tutorial},
        {"tutorialEnd", &TD::tutorialEnd},
        {"effectOn", &TD::effectOn},
        {"bgmOn", &TD::bgmOn},
        {"totOpenGoal", &TD::totOpenGoal, N, Bound::kTotOpenGoal},
        {"openGoods", &TD::openGoods},
        {"totGoods", &TD::totGoods, N},
        {"stock", &TD::stock, N},
        {"boxPrice", &TD::boxPrice, N},
        {"tableLevel", &TD::tableLevel, N, Bound::kTableLevel},
        {"tablesPrice", &TD::tablesPrice, N},
        {"box", &TD::box, N},
        {"box1", &TD::box1, N},
        {"box2", &TD::box2, N},
        {"box3", &TD::box3, N},
        {"box4", &TD::box4, N},
        {"box5", &TD::box5, N},
        {"box6", &TD::box6, N},
        {"box7", &TD::box7, N},
        {"box8", &TD::box8, N},
        {"curGoods", &TD::curGoods, N},
        {"curGoods1", &TD::curGoods1, N},
        {"curGoods2", &TD::curGoods2, N},
        {"curGoods3", &TD::curGoods3, N},
        {"curGoods4", &TD::curGoods4, N},
        {"curGoods5", &TD::curGoods5, N},
        {"curGoods6", &TD::curGoods6, N},
        {"curGoods7", &TD::curGoods7, N},
        {"curGoods8", &TD::curGoods8, N},
        {"furnitureLevel", &TD::furnitureLevel, N},
        {"furniturePrice", &TD::furniturePrice, N},
        {"furnitureGoldCurTime", &TD::furnitureGoldCurTime},
        {"getCoin", &TD::getCoin, N, Bound::kNone, "getCoinTot"},
        {"emplOn", &TD::emplOn},
        {"emplsSkillLevel", &TD::emplsSkillLevel, N},
        {"event1N", &TD::event1N},
        {"event1Plus", &TD::event1Plus},
        {"goldEventPer", &TD::goldEventPer},
        {"iceEventPer", &TD::iceEventPer},
        {"plusN", &TD::plusN},
        {"plusNPlus", &TD::plusNPlus},
        {"empl1Act", &TD::empl1Act},
        {"emplsSkillAct", &TD::emplsSkillAct},
        {"workShopOn", &TD::workShopOn},
        {"makingOnTime", &TD::makingOnTime},
        {"makingOnObj", &TD::makingOnObj},
        {"makingOnNum", &TD::makingOnNum, Sign::kItemOrNone, Bound::kMakingItem},
        {"makingRoomOn", &TD::makingRoomOn},
        {"defQuest", &TD::defQuest},
        {"sellQuest", &TD::sellQuest},
        {"coinQuest", &TD::coinQuest},
        {"dayQuestDay", &TD::dayQuestDay},
        {"sellQuestReward", &TD::sellQuestReward},
        {"coinQuestReward", &TD::coinQuestReward},
        {"defQuestReward", &TD::defQuestReward},
        {"dayQuestReward", &TD::dayQuestReward},
        {"acmSell", &TD::acmSell, N},
        {"acmCoin", &TD::acmCoin, N},
        {"acmAds", &TD::acmAds, N},
        {"acmMake", &TD::acmMake, N},
        {"acmPur", &TD::acmPur, N},
        {"todayBuy", &TD::todayBuy, N},
        {"todaySell", &TD::todaySell, N},
        {"todayAds", &TD::todayAds, N},
        {"todayGuestS", &TD::todayGuestS, N},
        {"todayPlayTime", &TD::todayPlayTime},
        {"todayQuest", &TD::todayQuest, N},
        {"mainWallColor", &TD::mainWallColor},
        {"mainFloorColor", &TD::mainFloorColor},
        {"selectColorMainWall", &TD::selectColorMainWall, N},
        {"selectColorMainFloor", &TD::selectColorMainFloor, N},
        {"depotWallColor", &TD::depotWallColor},
        {"depotFloorColor", &TD::depotFloorColor},
        {"selectColorDepotWall", &TD::selectColorDepotWall, N},
        {"selectColorDepotFloor", &TD::selectColorDepotFloor, N},
        {"makeWallColor", &TD::makeWallColor},
        {"makeFloorColor", &TD::makeFloorColor},
        {"selectColorMakeWall", &TD::selectColorMakeWall, N},
        {"selectColorMakeFloor", &TD::selectColorMakeFloor, N},
    };
    return m;
}

// JSON has no NaN or infinity. The library would write null, which Check refuses as not a number,
// so zero keeps the record loadable.
float Finite(float f) { return std::isfinite(f) ? f : 0.0f; }

struct Write {
    const TD& d;
    nlohmann::ordered_json operator()(std::string TD::*m) const { return d.*m; }
    // On an exact match a plain overload is preferred to the template, so single floats pass
    // through Finite here.
    nlohmann::ordered_json operator()(float TD::*m) const { return Finite(d.*m); }
    template <class T>
    nlohmann::ordered_json operator()(T TD::*m) const {
        if constexpr (std::is_same_v<T, std::vector<float>>) {
            auto a = nlohmann::ordered_json::array();
            for (float f : d.*m) a.push_back(Finite(f));
            return a;
        } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
            auto a = nlohmann::ordered_json::array();
            // Iterating a vector<bool> yields proxies; the bool loop variable turns each into a
            // plain value before it becomes JSON.
            for (bool b : d.*m) a.push_back(b);
            return a;
        } else {
            return d.*m;
        }
    }
};

// One value's check: the reason it is refused, or "" when it is good.
struct Check {
    const Member& mem;
    const TotalDataLimits& lim;

    // An empty result makes Integer skip the table bound, leaving the type's range and the sign
    // rule.
    std::optional<int> BoundValue() const {
        switch (mem.bound) {
            case Bound::kUserLevel: return lim.maxUserLevel;
            case Bound::kTotOpenGoal: return lim.maxTotOpenGoal;
            case Bound::kTableLevel: return lim.maxTableLevel;
            case Bound::kMakingItem: return lim.maxMakingItem;
            case Bound::kNone: break;
        }
        return std::nullopt;
    }

    std::string Integer(const nlohmann::json& v, int64_t lo, int64_t hi, const char* type) const {
        // A value written as 3.0 is a floating number to the parser and is refused here.
        if (!v.is_number_integer()) return std::string("must be ") + type;
        // Must come before the signed read below, which would wrap: 9223372036854775808 would turn
        // into the lowest int64_t and pass the range test of a long.
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::string("is too large for ") + type;
        int64_t x = v.get<int64_t>();
        if (x < lo || x > hi) return std::string("is outside ") + type;
        if (mem.sign == Sign::kNonNegative && x < 0) return "must not be negative";
        if (mem.sign == Sign::kItemOrNone && x < -1) return "must be -1 or an item";
        // The bound is inclusive: with a limit of 3, level 3 passes and 4 is refused. For an array
        // member it applies to each entry.
        if (auto b = BoundValue(); b && x > *b) return "must be at most " + std::to_string(*b);
        return "";
    }
    std::string Float(const nlohmann::json& v) const {
        if (!v.is_number()) return "must be a number";
        double x = v.get<double>();
        // Tested as a double, before Read narrows it: 1e39 is a finite double but lies beyond
        // float's largest value of about 3.4e38, and that cast would be undefined.
        if (!std::isfinite(x) || std::abs(x) > std::numeric_limits<float>::max()) return "is outside float";
        return "";
    }
    std::string Bool(const nlohmann::json& v) const { return v.is_boolean() ? "" : "must be true or false"; }

    template <class Elem>
    std::string Array(const nlohmann::json& v, Elem elem) const {
        if (!v.is_array()) return "must be an array";
        size_t maxLen = lim.maxArrayLength;
        // A length known for this member replaces the general cap. Only longer arrays are refused;
        // shorter ones pass and can be completed by PadShortArrays.
        if (auto it = lim.arrayLength.find(mem.name); it != lim.arrayLength.end()) maxLen = it->second;
        if (v.size() > maxLen)
            return "has " + std::to_string(v.size()) + " entries, at most " + std::to_string(maxLen) + " allowed";
        // Stops at the first bad entry. The index counts from 0, so a bad third value is reported
        // as entry 2.
        for (size_t i = 0; i < v.size(); ++i)
            if (std::string r = elem(v[i]); !r.empty()) return "entry " + std::to_string(i) + " " + r;
        return "";
    }

    // Declared after mem and lim, so Check{m, limits, *it} fills the three in that order. All are
    // references, so a Check must not outlive the JSON it looks at.
    const nlohmann::json& v;
    std::string operator()(std::string TD::*) const {
        if (!v.is_string()) return "must be text";
        const auto& s = v.get_ref<const std::string&>();
        if (s.size() > lim.maxNameBytes) return "is longer than " + std::to_string(lim.maxNameBytes) + " bytes";
        // Unsigned, because where char is signed the bytes of multi-byte UTF-8 would be negative
        // and be taken for control characters.
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7f) return "holds a control character";
        return "";  // the parser has already refused malformed UTF-8
    }
    std::string operator()(int64_t TD::*) const {
        return Integer(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), "a long");
    }
    std::string operator()(int TD::*) const {
        return Integer(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "an int");
    }
    std::string operator()(bool TD::*) const { return Bool(v); }
    std::string operator()(float TD::*) const { return Float(v); }
    std::string operator()(std::vector<int> TD::*) const {
        return Array(v, [this](const nlohmann::json& e) {
            return Integer(e, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "an int");
        });
    }
    std::string operator()(std::vector<bool> TD::*) const {
        return Array(v, [this](const nlohmann::json& e) { return Bool(e); });
    }
    std::string operator()(std::vector<float> TD::*) const {
        return Array(v, [this](const nlohmann::json& e) { return Float(e); });
    }
};

// Copies a validated value into the record.
struct Read {
    // Does no checking of its own: get throws on a value of the wrong type, so validation has to
    // run first.
    TD& d;
    const nlohmann::json& v;
    template <class T>
    void operator()(T TD::*m) const {
        if constexpr (std::is_same_v<T, std::vector<bool>> || std::is_same_v<T, std::vector<int>>) {
            (d.*m).clear();
            for (auto& e : v) (d.*m).push_back(e.template get<typename T::value_type>());
        } else if constexpr (std::is_same_v<T, std::vector<float>>) {
            (d.*m).clear();
            for (auto& e : v) (d.*m).push_back(static_cast<float>(e.template get<double>()));
        } else if constexpr (std::is_same_v<T, float>) {
            // Takes the same route through double that Float checked, so a whole number such as 5
            // is also good for a float member.
            d.*m = static_cast<float>(v.get<double>());
        } else {
            d.*m = v.get<T>();
        }
    }
};

// Acts on vectors only. A std::string also has resize and value_type, so it is excluded by name;
// otherwise a short text would gain the tail of the other one.
struct Pad {
    TD& d;
    const TD& cur;
    template <class T>
    void operator()(T TD::*m) const {
        if constexpr (requires(T t) { t.resize(0); typename T::value_type; } && !std::is_same_v<T, std::string>) {
            T& mine = d.*m;
            const T& theirs = cur.*m;
            // Entries already present stay and only the missing tail is copied: {4, 5} against {1,
            // 2, 3} becomes {4, 5, 3}. A longer array is not cut.
            for (size_t i = mine.size(); i < theirs.size(); ++i) mine.push_back(theirs[i]);
        }
    }
};

}  // namespace

const std::vector<std::string>& TotalDataMemberNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (auto& m : Members()) n.push_back(m.name);
        return n;
    }();
    return names;
}

nlohmann::ordered_json ToJsonObject(const TotalData& d) {
    auto j = nlohmann::ordered_json::object();
    for (auto& m : Members()) j[m.name] = std::visit(Write{d}, m.field);
    return j;
}

std::string ToJson(const TotalData& d) {
    // A display name from the platform may hold broken UTF-8: write it repaired
    // rather than fail the whole backup.
    return ToJsonObject(d).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A key that is absent or not an array leaves its limit at the TotalDataLimits default, and a
// scene that is not an object leaves them all there.
TotalDataLimits TotalDataLimitsFromScene(const nlohmann::json& scene) {
    TotalDataLimits lim;
    if (!scene.is_object()) return lim;
    auto size = [&](const char* key) -> std::optional<size_t> {
        auto it = scene.find(key);
        if (it == scene.end() || !it->is_array()) return std::nullopt;
        return it->size();
    };
    for (auto& m : Members()) {
        // Text is limited by bytes, not by a number of entries.
        if (std::holds_alternative<std::string TD::*>(m.field)) continue;
        // Looked up under the scene's name but stored under the record's, which is the one Array
        // searches for: getCoin takes its length from getCoinTot.
        if (auto n = size(m.sceneKey ? m.sceneKey : m.name)) lim.arrayLength[m.name] = *n;
    }
    // The level indexes the fame thresholds; the open-goods goal counts the goods.
    if (auto n = size("fameUnit")) lim.maxUserLevel = static_cast<int>(*n);
    if (auto n = size("openGoods")) lim.maxTotOpenGoal = static_cast<int>(*n);
    // A stand's level counts its bought upgrades, one price list each.
    int upgrades = 0;
    // Counts the lists that are present, whatever their length: all three allow levels 0 to 3.
    // With none, the default stands instead of a bound of 0.
    for (const char* k : {"tablesPrice", "tablesPrice1", "tablesPrice2"})
        if (size(k)) ++upgrades;
    if (upgrades > 0) lim.maxTableLevel = upgrades;
    // Items are indexed from 0, so ten making times allow 0 to 9, while -1 is let through by
    // kItemOrNone. An empty list is skipped, as it would give a highest item of -1.
    if (auto n = size("makingTime"); n && *n > 0) lim.maxMakingItem = static_cast<int>(*n) - 1;
    return lim;
}

// Returns the first fault in table order, or an empty string when the record is good. No member is
// optional.
std::string ValidateTotalData(const nlohmann::json& j, const TotalDataLimits& limits) {
    if (!j.is_object()) return "the record must be a JSON object";
    for (auto& m : Members()) {
        auto it = j.find(m.name);
        if (it == j.end()) return std::string("member \"") + m.name + "\" is missing";
        std::string r = std::visit(Check{m, limits, *it}, m.field);
        if (!r.empty()) return std::string("member \"") + m.name + "\" " + r;
    }
    // Every table name has been found by now and object keys are unique, so equal counts rule out
    // strangers. The slower search runs only to name one.
    if (j.size() != Members().size()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (auto& m : Members()) known = known || it.key() == m.name;
            if (!known) return "unknown member \"" + it.key().substr(0, 40) + "\"";
        }
    }
    return "";
}

std::string ParseTotalData(const std::string& text, TotalData& out, const TotalDataLimits& limits) {
    nlohmann::json j = eng::ParseJsonBounded(text);
    if (j.is_discarded()) return "the record is not JSON";
    std::string r = ValidateTotalData(j, limits);
    if (!r.empty()) return r;
    // Filled apart and moved out last, so `out` keeps its old content on each refusal above.
    TotalData d;
    for (auto& m : Members()) std::visit(Read{d, j.at(m.name)}, m.field);
    out = std::move(d);
    return "";
}

// Belongs after a successful parse, which lets short arrays through; `current` supplies the
// entries the record lacks.
void PadShortArrays(TotalData& d, const TotalData& current) {
    for (auto& m : Members()) std::visit(Pad{d, current}, m.field);
}

namespace {

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes announced by the lead byte. 9 marks a byte that
        // cannot lead, such as 0x80 or 0xff.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : 9;
        if (n == 9) return false;
        // The mask drops the lead byte's length bits. For 0xE2 0x82 0xAC, n is 2 and the mask
        // 0x0f, so cp starts at 2, grows to 0x82 and ends at 0x20AC.
        uint32_t cp = n == 0 ? c : c & (0x3f >> n);
        for (size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // kMin[n] is the smallest code point that needs n continuation bytes, so anything below it
        // is overlong: 0xC0 0x80 decodes to 0, under 0x80, and is refused.
        if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

bool IsValidPlayerId(const std::string& id) {
    // The 128 counts bytes, so an id of three-byte characters may hold 42 of them.
    if (id.empty() || id.size() > 128 || !IsUtf8(id)) return false;
    for (unsigned char c : id) {
        if (c < 0x20 || c == 0x7f) return false;
        // Testing single bytes is enough: in well-formed UTF-8 each byte of a multi-byte character
        // is 0x80 or above, so none can be mistaken for these ASCII characters.
        switch (c) {
            case '/': case '.': case '#': case '$': case '[': case ']': return false;
            default: break;
        }
    }
    return true;
}
