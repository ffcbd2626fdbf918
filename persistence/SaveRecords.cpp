/*
 * Moves the saved members of GameManager to and from their JSON records. One table pairs each JSON
 * key with a member pointer, and small visitors, picked by the member's type through std::visit,
 * write, read or clamp the value. Saving builds a JSON object, or copies raw bytes first and makes
 * the text from them later without touching the game. Loading undoes the Base64, checks the text,
 * takes each member on its own, then brings integers into range and reports what was wrong. The
 * raw bytes carry no names, so both raw steps must walk the table in the same order.
 */
#include "persistence/SaveRecords.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <algorithm>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Files.h"
#include "platform/JsonLimit.h"
#include "platform/Log.h"

using GM = GameManager;

// The position in this list is the record's number: the controller's save and load calls use 0 for
// PlayerData up to 7 for ColorData, so entries must not be reordered. Each field name is the key
// in the file and in the limit tables; renaming one makes existing saves report that member as
// missing. Key and member may differ, as with getCoin and getCoinTot.
const std::vector<SaveRecordDef>& SaveRecordDefs() {
    // Built once, at the first call, and shared by reference afterwards.
    static const std::vector<SaveRecordDef> defs = {
        {"PlayerData",
         "playerData.json",
         {{"coin", &GM::coin},
          {"gold", &GM::gold},
          {"ice", &GM::ice},
          {"fame", &GM::fame},
          {"userLevel", &GM::userLevel},
          {"adsPass", &GM::adsPass},
          {"tutorial", &GM::tutorial},
          {"tutorialEnd", &GM::tutorialEnd},
          {"effectOn", &GM::effectOn},
          {"bgmOn", &GM::bgmOn}}},
        {"MarketData",
         "marketData.json",
         {{"totOpenGoal", &GM::totOpenGoal}, {"openGoods", &GM::openGoods},   {"totGoods", &GM::totGoods},
          {"stock", &GM::stock},             {"boxPrice", &GM::boxPrice},     {"tableLevel", &GM::tableLevel},
          {"tablesPrice", &GM::tablesPrice}, {"box", &GM::box},               {"box1", &GM::box1},
          {"box2", &GM::box2},               {"box3", &GM::box3},             {"box4", &GM::box4},
          {"box5", &GM::box5},               {"box6", &GM::box6},             {"box7", &GM::box7},
          {"box8", &GM::box8},               {"curGoods", &GM::curGoods},     {"curGoods1", &GM::curGoods1},
          {"curGoods2", &GM::curGoods2},     {"curGoods3", &GM::curGoods3},   {"curGoods4", &GM::curGoods4},
          {"curGoods5", &GM::curGoods5},     {"curGoods6", &GM::curGoods6},   {"curGoods7", &GM::curGoods7},
          {"curGoods8", &GM::curGoods8}}},
        {"FurnitureData",
         "furnitureData.json",
         {{"furnitureLevel", &GM::furnitureLevel},
          {"furniturePrice", &GM::furniturePrice},
          {"furnitureGoldCurTime", &GM::furnitureGoldCurTime}}},
        {"CoinData", "CoinData.json", {{"getCoin", &GM::getCoinTot}}},
        {"EmplsData",
         "EmplsData.json",
         {{"emplOn", &GM::emplOn},
          {"emplsSkillLevel", &GM::emplsSkillLevel},
          {"event1N", &GM::event1N},
          {"event1Plus", &GM::event1Plus},
          {"goldEventPer", &GM::goldEventPer},
          {"iceEventPer", &GM::iceEventPer},
          {"plusN", &GM::plusN},
          {"plusNPlus", &GM::plusNPlus},
          {"empl1Act", &GM::empl1Act},
          {"emplsSkillAct", &GM::emplsSkillAct}}},
        {"MakingData",
         "MakingData.json",
         {{"workShopOn", &GM::workShopOn},
          {"makingOnTime", &GM::makingOnTime},
          {"makingOnObj", &GM::makingOnObj},
          {"makingOnNum", &GM::makingOnNum},
          {"makingRoomOn", &GM::makingRoomOn}}},
        {"QuestData",
         "QuestData.json",
         {{"defQuest", &GM::defQuest},
          {"sellQuest", &GM::sellQuest},
          {"coinQuest", &GM::coinQuest},
          {"dayQuestDay", &GM::dayQuestDay},
          {"sellQuestReward", &GM::sellQuestReward},
          {"coinQuestReward", &GM::coinQuestReward},
          {"defQuestReward", &GM::defQuestReward},
          {"dayQuestReward", &GM::dayQuestReward},
          {"acmSell", &GM::acmSell},
          {"acmCoin", &GM::acmCoin},
          {"acmAds", &GM::acmAds},
          {"acmMake", &GM::acmMake},
          {"acmPur", &GM::acmPur},
          {"todayBuy", &GM::todayBuy},
          {"todaySell", &GM::todaySell},
          {"todayAds", &GM::todayAds},
          {"todayGuestS", &GM::todayGuestS},
          {"todayPlayTime", &GM::todayPlayTime},
          {"todayQuest", &GM::todayQuest}}},
        {"ColorData",
         "ColorData.json",
         {{"mainWallColor", &GM::mainWallColor},
          {"mainFloorColor", &GM::mainFloorColor},
          {"selectColorMainWall", &GM::selectColorMainWall},
          {"selectColorMainFloor", &GM::selectColorMainFloor},
          {"depotWallColor", &GM::depotWallColor},
          {"depotFloorColor", &GM::depotFloorColor},
          {"selectColorDepotWall", &GM::selectColorDepotWall},
          {"selectColorDepotFloor", &GM::selectColorDepotFloor},
          {"makeWallColor", &GM::makeWallColor},
          {"makeFloorColor", &GM::makeFloorColor},
          {"selectColorMakeWall", &GM::selectColorMakeWall},
          {"selectColorMakeFloor", &GM::selectColorMakeFloor}}},
    };
    return defs;
}

namespace {

// Turns one member into a JSON value. A field type new to the table needs an overload here and in
// FromJson, or std::visit does not compile.
struct ToJson {
    const GameManager& gm;
    OrderedJson operator()(int64_t GM::*m) const { return gm.*m; }
    OrderedJson operator()(int GM::*m) const { return gm.*m; }
    OrderedJson operator()(bool GM::*m) const { return gm.*m; }
    // JSON has no NaN or infinity: they would be written as null, which ToFloat refuses at the
    // next load, so 0 is stored instead.
    OrderedJson operator()(float GM::*m) const { return std::isfinite(gm.*m) ? gm.*m : 0.0f; }
    OrderedJson operator()(std::vector<int> GM::*m) const { return gm.*m; }
    OrderedJson operator()(std::vector<bool> GM::*m) const {
        OrderedJson a = OrderedJson::array();
        // Entries of a vector<bool> are proxy objects; copying each into a bool gives the array
        // real JSON booleans.
        for (bool b : gm.*m) a.push_back(b);
        return a;
    }
    OrderedJson operator()(std::vector<float> GM::*m) const {
        OrderedJson a = OrderedJson::array();
        for (float f : gm.*m) a.push_back(std::isfinite(f) ? f : 0.0f);
        return a;
    }
};

// Accepts whole numbers only: 3.0 is a float to the parser and is refused. On failure out keeps
// its value, and so the game member behind it does too.
bool ToInt64(const OrderedJson& v, int64_t& out) {
    if (v.is_number_integer()) {
        // The parser holds non-negative numbers as unsigned, so 9223372036854775808 arrives intact
        // and would turn negative in the conversion below.
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        out = v.get<int64_t>();
        return true;
    }
    return false;
}

// Goes through 64 bits so that 2147483648 is refused instead of wrapping to a negative int.
bool ToInt32(const OrderedJson& v, int& out) {
    int64_t w;
    if (!ToInt64(v, w)) return false;
    if (w < std::numeric_limits<int>::min() || w > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(w);
    return true;
}

// Takes whole numbers too, so a float saved as 5 loads.
bool ToFloat(const OrderedJson& v, float& out) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    // Checked as a double before narrowing: 1e39 is finite here but beyond the largest float,
    // about 3.4e38.
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

// Longest array a load accepts; 1000 when the setting is absent or not a non-negative whole
// number.
size_t MaxArrayLength() {
    const auto& n = FeatureNode("persistence.maxArrayLength");
    return n.is_number_unsigned() ? n.get<size_t>() : 1000;
}

// Copies an array member; all entries must be of the right type. A shorter
// saved array is padded from the scene value so indexes stay valid; a longer
// one is cut at the longest length a save can sensibly hold (`capped`).
template <class T, class Conv>
bool LoadArray(const OrderedJson& v, std::vector<T>& field, Conv conv, bool& capped) {
    if (!v.is_array()) return false;
    // Entries gather in a local vector, so a bad one halfway through leaves the field untouched.
    std::vector<T> out;
    const size_t n = std::min(v.size(), MaxArrayLength());
    // A cut array still loads and returns true; the caller learns of the cut only through this
    // flag.
    capped = v.size() > n;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        T x{};
        if (!conv(v[i], x)) return false;
        out.push_back(x);
    }
    // A saved [5, 6] loaded over a field of {1, 2, 3, 4} becomes 5, 6, 3, 4.
    for (size_t i = out.size(); i < field.size(); ++i) out.push_back(field[i]);
    field = std::move(out);
    return true;
}

// Reads one JSON value into the member the visitor is given. False means the type or range did not
// fit and the member keeps its value.
struct FromJson {
    GameManager& gm;
    const OrderedJson& v;
    bool& capped;
    bool operator()(int64_t GM::*m) const { return ToInt64(v, gm.*m); }
    bool operator()(int GM::*m) const { return ToInt32(v, gm.*m); }
    bool operator()(bool GM::*m) const {
        if (!v.is_boolean()) return false;
        gm.*m = v.get<bool>();
        return true;
    }
    bool operator()(float GM::*m) const { return ToFloat(v, gm.*m); }
    bool operator()(std::vector<int> GM::*m) const { return LoadArray(v, gm.*m, ToInt32, capped); }
    // Same rules as LoadArray, written out because vector<bool> has no bool& to hand to a
    // converter.
    bool operator()(std::vector<bool> GM::*m) const {
        std::vector<bool>& f = gm.*m;
        if (!v.is_array()) return false;
        std::vector<bool> out;
        const size_t n = std::min(v.size(), MaxArrayLength());
        capped = v.size() > n;
        for (size_t i = 0; i < n; ++i) {
            if (!v[i].is_boolean()) return false;
            out.push_back(v[i].get<bool>());
        }
        for (size_t i = out.size(); i < f.size(); ++i) out.push_back(f[i]);
        f = std::move(out);
        return true;
    }
    bool operator()(std::vector<float> GM::*m) const { return LoadArray(v, gm.*m, ToFloat, capped); }
};

// Clamps an integer field (or each entry of an integer array) into [lo, hi];
// true when something had to change. Other types have no range.
struct Clamp {
    GameManager& gm;
    int64_t lo, hi;
    bool toLowest;  // an index outside its range names nothing: it reads as the lowest value
    template <class T>
    bool One(T& x, int64_t l, int64_t h) const {
        // Compared in 64 bits, so one body serves both int and int64_t members.
        int64_t w = static_cast<int64_t>(x);
        if (w >= l && w <= h) return false;
        // With a range of 0 to 8, a value of 12 becomes 8 by clamping, but 0 when toLowest is set.
        x = static_cast<T>(toLowest ? l : std::clamp(w, l, h));
        return true;
    }
    bool operator()(int64_t GM::*m) const { return One(gm.*m, lo, hi); }
    bool operator()(int GM::*m) const {
        // An absent bound arrives as the 64-bit limit; narrowing it to int's own range keeps the
        // cast in One from losing bits.
        return One(gm.*m, std::max<int64_t>(lo, INT32_MIN), std::min<int64_t>(hi, INT32_MAX));
    }
    bool operator()(std::vector<int> GM::*m) const {
        bool any = false;
        // The |= calls One for each entry even after the first change, so the whole array is
        // brought into range.
        for (int& x : gm.*m) any |= One(x, std::max<int64_t>(lo, INT32_MIN), std::min<int64_t>(hi, INT32_MAX));
        return any;
    }
    // Catches the remaining member types, such as bool and float, which are left as they are.
    template <class T>
    bool operator()(T) const {
        return false;
    }
};

// data/persistence.json lowest / highest: {"member": bound}; a member in neither has
// no range. Clamps one field; true when it had to change.
bool LimitField(GameManager& gm, const SaveField& f) {
    const auto& lowest = FeatureNode("persistence.lowest");
    const auto& highest = FeatureNode("persistence.highest");
    if (!lowest.is_object() || !highest.is_object()) return false;
    auto l = lowest.find(f.name), h = highest.find(f.name);
    if (l == lowest.end() && h == highest.end()) return false;
    // A bound given on one side only leaves the other open: with just a lowest of 0, -5 becomes 0
    // and no large value is touched.
    int64_t lo = l != lowest.end() && l->is_number_integer() ? l->get<int64_t>() : INT64_MIN;
    int64_t hi = h != highest.end() && h->is_number_integer() ? h->get<int64_t>() : INT64_MAX;
    bool toLowest = false;
    if (const auto& empty = FeatureNode("persistence.lowestWhenOutside"); empty.is_array())
        for (auto& e : empty) toLowest |= e.is_string() && e.get<std::string>() == f.name;
    return std::visit(Clamp{gm, lo, hi, toLowest}, f.member);
}

// toldWhenRepaired names the members whose repair the player is told about.
void ApplyLimits(GameManager& gm, const SaveRecordDef& def, LoadReport& rep) {
    // Runs after the members are read. Each changed member goes into repaired, and toldRepair is
    // set if at least one of them is on the told list.
    const auto& told = FeatureNode("persistence.toldWhenRepaired");
    for (auto& f : def.fields) {
        // A member already reported as bad is not reported a second time as repaired.
        if (std::find(rep.badMembers.begin(), rep.badMembers.end(), f.name) != rep.badMembers.end()) continue;
        if (!LimitField(gm, f)) continue;
        rep.repaired.push_back(f.name);
        if (told.is_array())
            for (auto& t : told)
                if (t.is_string() && t.get<std::string>() == f.name) rep.toldRepair = true;
    }
}

// A file's text as a JSON object; discarded when it is not one.
OrderedJson DecodeRecordText(const std::string& textIn) {
    // A byte-order mark (an editor's) is no part of the Base64: skip it as whitespace is.
    std::string_view text = textIn;
    // Whitespace before the mark goes with it: for two spaces and then the mark, lead is 2 and
    // five bytes are removed. Without a mark the text is passed on whole.
    size_t lead = text.find_first_not_of(" \t\r\n");
    if (lead != std::string_view::npos && text.substr(lead, 3) == "\xEF\xBB\xBF") text.remove_prefix(lead + 3);
    auto bytes = eng::Base64Decode(std::string(text));
    // The bytes are checked as UTF-8 before the parser sees them; a failure here gives the same
    // discarded value as bad JSON.
    if (!bytes || !eng::IsValidUtf8(*bytes)) return OrderedJson(OrderedJson::value_t::discarded);
    OrderedJson j = eng::ParseJsonBounded<OrderedJson>(*bytes);
    // Valid JSON of another kind, such as an array, is refused too, because the callers look
    // members up by name.
    return j.is_object() ? j : OrderedJson(OrderedJson::value_t::discarded);
}

}  // namespace

namespace {

// Appends a member's bytes as they lie in memory, with no conversion. The result is for FromRaw in
// the same program, not for a file.
struct ToRaw {
    const GameManager& gm;
    std::string& out;
    template <class T>
    void Put(const T& v) const {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    template <class T>
    void operator()(T GM::*m) const {
        Put(gm.*m);
    }
    // More specialised than the template above, so arrays come here instead of having the vector
    // object itself copied.
    template <class T>
    void operator()(std::vector<T> GM::*m) const {
        const auto& v = gm.*m;
        // The count goes first so the reader knows where the array ends: with an 8-byte size_t,
        // three ints take 8 + 12 = 20 bytes.
        Put(v.size());
        // The cast turns vector<bool>'s proxy into a plain bool, which has bytes of its own to
        // copy.
        for (auto x : v) Put(static_cast<T>(x));
    }
};

}  // namespace

// Replaces what out held. This is the only step of the raw route that reads the game, and it
// formats nothing, which keeps it cheap.
void RecordRaw(const GameManager& gm, const SaveRecordDef& def, std::string& out) {
    out.clear();
    for (auto& f : def.fields) std::visit(ToRaw{gm, out}, f.member);
}

// Keys keep the table's order, as the object type is an ordered one.
OrderedJson RecordToJson(const GameManager& gm, const SaveRecordDef& def) {
    OrderedJson j = OrderedJson::object();
    for (auto& f : def.fields) j[f.name] = std::visit(ToJson{gm}, f.member);
    return j;
}

// Indents by two spaces, the layout RecordTextFromRaw writes by hand.
std::string EncodeRecord(const OrderedJson& j) { return eng::Base64Encode(j.dump(2)); }

// For text that is already JSON, such as that of RecordTextFromRaw; it is encoded as given.
std::string EncodeRecordText(const std::string& json) { return eng::Base64Encode(json); }

namespace {

// Reads the fields back out of RecordRaw's bytes, in the same order and sizes.
struct FromRaw {
    // A reference, because each field is read by a new visitor: what one takes off the front must
    // be gone for the next.
    std::string_view& raw;
    std::string& out;
    template <class T>
    T Take() const {
        T v{};
        // When too few bytes are left the value is zero and nothing is consumed, so there is no
        // read past the end.
        if (raw.size() >= sizeof v) {
            std::memcpy(&v, raw.data(), sizeof v);
            raw.remove_prefix(sizeof v);
        }
        return v;
    }
    void Num(int64_t v) const {
        // Room for the longest int64_t, which is 20 characters with its sign.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }
    void Num(float v) const {
        // The raw copy keeps NaN and infinity as they were, so they become 0 here, as in ToJson.
        if (!std::isfinite(v)) v = 0;
        char buf[32];
        // Nine significant digits read back to the same float.
        int n = std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
        out.append(buf, static_cast<size_t>(n));
        // A whole float such as 3 prints as "3" and becomes "3.0", so it still reads as a float;
        // "1e+10" already shows that it is one.
        if (std::strpbrk(buf, ".eE") == nullptr) out += ".0";
    }
    void Num(bool v) const { out += v ? "true" : "false"; }
    template <class T>
    void Scalar() const {
        const T v = Take<T>();
        // The cast is needed: a plain int converts equally well to int64_t, float or bool, and the
        // call to Num would be ambiguous.
        if constexpr (std::is_same_v<T, float> || std::is_same_v<T, bool>) Num(v);
        else Num(static_cast<int64_t>(v));
    }
    // The member pointer has no name because only its type matters; the value comes from the
    // bytes.
    template <class T>
    void operator()(T GM::*) const {
        Scalar<T>();
    }
    template <class T>
    void operator()(std::vector<T> GM::*) const {
        const size_t n = std::min(Take<size_t>(), raw.size() / sizeof(T));
        // An empty array is written as [] without line breaks, as the JSON library's indented
        // output has it.
        if (n == 0) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (size_t i = 0; i < n; ++i) {
            out += "    ";
            Scalar<T>();
            out += i + 1 < n ? ",\n" : "\n";
        }
        out += "  ]";
    }
};

}  // namespace

// Needs bytes that RecordRaw made with the same def. The view is a copy, so the caller's own does
// not move while the fields are taken off it. Names are written without escaping, so a field name
// must hold no quote or backslash.
void RecordTextFromRaw(const SaveRecordDef& def, std::string_view raw, std::string& out) {
    out.clear();
    out += "{\n";
    for (size_t i = 0; i < def.fields.size(); ++i) {
        out += "  \"";
        out += def.fields[i].name;
        out += "\": ";
        std::visit(FromRaw{raw, out}, def.fields[i].member);
        // No comma after the last member, which JSON would not allow.
        out += i + 1 < def.fields.size() ? ",\n" : "\n";
    }
    out += "}";
}

void RecordToText(const GameManager& gm, const SaveRecordDef& def, std::string& out) {
    // Kept between calls so its storage can be reused, one per thread so that calls on different
    // threads do not share it.
    thread_local std::string raw;
    RecordRaw(gm, def, raw);
    RecordTextFromRaw(def, raw, out);
}

// Loads what it can: a member that is missing or does not fit keeps its present value and is named
// in badMembers, while the others are taken.
LoadReport ApplyRecordText(GameManager& gm, const SaveRecordDef& def, const std::string& text) {
    LoadReport rep;
    OrderedJson j = DecodeRecordText(text);
    // Nothing has been written to the game yet, so an unreadable text leaves it unchanged.
    if (j.is_discarded()) {
        rep.unreadable = true;
        return rep;
    }
    for (auto& f : def.fields) {
        auto it = j.find(f.name);
        bool capped = false;
        // The missing case is tested first, as the iterator may not be dereferenced then. An array
        // cut to the length limit is stored but still counts as bad.
        if (it == j.end() || !std::visit(FromJson{gm, *it, capped}, f.member) || capped) rep.badMembers.push_back(f.name);
    }
    ApplyLimits(gm, def, rep);
    return rep;
}

// Takes only the named members from another text of the same record and returns those read in
// full. An unreadable text returns an empty list and changes nothing.
std::vector<std::string> ApplyRecordMembers(GameManager& gm, const SaveRecordDef& def, const std::string& text,
                                            const std::vector<std::string>& members) {
    std::vector<std::string> taken;
    OrderedJson j = DecodeRecordText(text);
    if (j.is_discarded()) return taken;
    for (auto& f : def.fields) {
        if (std::find(members.begin(), members.end(), f.name) == members.end()) continue;
        auto it = j.find(f.name);
        bool capped = false;
        // A member that is missing or does not fit here keeps the value it has, and its name is
        // left out of the result.
        if (it == j.end() || !std::visit(FromJson{gm, *it, capped}, f.member)) continue;
        LimitField(gm, f);  // a copy's value out of range is brought into it, as at a load
        // A cut array stays in the game but is not reported as taken, matching its place in
        // badMembers at a load.
        if (!capped) taken.push_back(f.name);
    }
    return taken;
}

EntryKind EntryAt(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link is Other even when it points to a regular
    // file. Only ENOENT counts as Missing; after another error, such as denied access, the entry
    // may well exist.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? EntryKind::Missing : EntryKind::Other;
    return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}
