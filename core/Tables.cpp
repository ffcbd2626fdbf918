/*
 * Reads the game's JSON files into one global data set, checks them, and answers lookups by dotted
 * path. LoadGameData builds a new set on the side, holds it to the schemas and the cross-file
 * rules, then swaps it in and tries the starting values on a throwaway controller; a fault found
 * there puts the previous set back. ApplySceneValues and the lookup functions read the global set,
 * so a load must come first, and the feature modules must be installed before that. Txt and
 * FeatureNode cache their answers, and both caches are emptied whenever the set is swapped.
 */
#include "core/Tables.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "core/DataSchema.h"
#include "core/TextKeys.h"
#include "core/Features.h"
#include "core/GameManager.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace {

// The lookups hand out references into this set. A load that succeeds destroys the set it
// replaces, so such a reference must not be kept across a load.
GameData g_data;
// Already true while a new set is on trial; a refused load puts the earlier value back.
bool g_loaded = false;

// Returns an empty string on success, else a message that starts with or names the path. The
// output may already be overwritten when the top level turns out not to be an object, so pass a
// node that can be thrown away.
std::string ReadJson(const std::string& path, nlohmann::json& out) {
    auto text = eng::ReadFile(path);
    if (!text) return "cannot read " + path;
    try {
        out = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::parse_error& e) {
        return path + ": not valid JSON: " + e.what();
    }
    if (!out.is_object()) return path + ": the top level must be an object";
    return "";
}

// Follows one object key per dotted part: "goods.A" finds "goods" in the root, then "A" in that. A
// missing key, or a step into something that is not an object, gives a shared static null, so the
// reference is valid either way and callers test its type. Array entries cannot be reached by a
// path.
const nlohmann::json& Walk(const nlohmann::json& root, const std::string& path) {
    static const nlohmann::json kNull;
    const nlohmann::json* cur = &root;
    size_t start = 0;
    while (start <= path.size()) {
        size_t dot = path.find('.', start);
        std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!cur->is_object()) return kNull;
        auto it = cur->find(part);
        if (it == cur->end()) return kNull;
        cur = &*it;
        // Without this stop after the last part, npos + 1 would wrap to 0 and the path would be
        // walked again from the node just found.
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return *cur;
}

// Looked up by the caller's own characters: a path written in the code makes no string.
struct PathHash {
    using is_transparent = void;
    // Stored strings and looked-up views both arrive here as a string_view, so equal characters
    // give equal hashes; std::equal_to<> then compares the two without a conversion.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Texts are read every frame by some labels: remember each once looked up.
std::unordered_map<std::string, std::string, PathHash, std::equal_to<>> g_textCache;
// Feature numbers too are read every frame (every furniture piece, the advert labels): each
// path is walked once per loaded data set.
std::unordered_map<std::string, const nlohmann::json*, PathHash, std::equal_to<>> g_nodeCache;

// Takes the first two numbers as x and y, with z at 0; further entries are ignored. Anything else
// gives a default point and no fault.
eng::Vec3 ToPoint(const nlohmann::json& j) {
    if (j.is_array() && j.size() >= 2 && j[0].is_number() && j[1].is_number())
        return {j[0].get<float>(), j[1].get<float>(), 0};
    return {};
}

// Reads the "scene" table into controller fields, collecting faults.
struct SceneReader {
    // Held by reference: the table must outlive the reader.
    const nlohmann::json& scene;
    std::vector<std::string> errors;

    // Records the missing key itself, so callers just return on null and the fault is listed once.
    const nlohmann::json* Find(const std::string& name) {
        auto it = scene.find(name);
        if (it == scene.end()) {
            errors.push_back("data/tables.json: scene." + name + " is missing");
            return nullptr;
        }
        return &*it;
    }
    // The file, a colon and a space, the key, then a space: NamedAlready cuts the key out of a
    // fault by this shape, so keep it when changing the wording.
    void Bad(const std::string& name, const std::string& why) {
        errors.push_back("data/tables.json: scene." + name + " " + why);
    }
    // Tests the JSON type before converting, so a mismatch leaves the output untouched. A
    // floating-point field accepts 3 as well as 3.5; an integer field refuses 3.0, and neither
    // takes true or false.
    template <class T>
    bool Conv(const nlohmann::json& v, T& out) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!v.is_boolean()) return false;
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!v.is_string()) return false;
        } else if constexpr (std::is_floating_point_v<T>) {
            if (!v.is_number()) return false;
        } else {
            if (!v.is_number_integer()) return false;
        }
        out = v.get<T>();
        return true;
    }
    // On a fault the field keeps the value it had and reading goes on, so one pass can report
    // several faults.
    template <class T>
    void Get(const std::string& name, T& out) {
        if (auto* v = Find(name))
            if (!Conv(*v, out)) Bad(name, "has the wrong type");
    }
    // Entries are gathered in a temporary list, and the field is replaced only when each one
    // converts and there are enough. With a minimum of 9, a list of 8 is a fault and leaves the
    // field alone, while a list of 12 is taken whole.
    template <class T>
    void Get(const std::string& name, std::vector<T>& out, size_t minLen) {
        auto* v = Find(name);
        if (!v) return;
        if (!v->is_array()) return Bad(name, "must be an array");
        std::vector<T> tmp;
        for (auto& e : *v) {
            T x{};
            if (!Conv(e, x)) return Bad(name, "has an entry of the wrong type");
            tmp.push_back(x);
        }
        if (tmp.size() < minLen)
            return Bad(name, "needs at least " + std::to_string(minLen) + " entries, has " + std::to_string(tmp.size()));
        out = std::move(tmp);
    }
};


// A fault of the starting values' reader that a schema fault already names (same file and key).
bool NamedAlready(const std::vector<std::string>& named, const std::string& fault) {
    // From "data/tables.json: scene.coin has the wrong type" this cuts the key "data/tables.json:
    // scene.coin". The character after the key in the other fault must be a space, a dot or a
    // bracket, so a fault about scene.coinQuest does not count as one about scene.coin.
    const size_t colon = fault.find(": ");
    const size_t end = colon == std::string::npos ? std::string::npos : fault.find(' ', colon + 2);
    // A fault without this shape has no key to compare, so it counts as new and is kept.
    if (end == std::string::npos) return false;
    const std::string key = fault.substr(0, end);
    for (const auto& n : named)
        if (n.size() > key.size() && n.compare(0, key.size(), key) == 0 &&
            (n[key.size()] == ' ' || n[key.size()] == '.' || n[key.size()] == '['))
            return true;
    return false;
}

// The error_code overloads make a missing folder or an unreadable path answer false instead of
// throwing.
bool HasPicture(const std::string& artDir, const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(artDir + "/" + name + ".svg", ec) ||
           std::filesystem::is_regular_file(artDir + "/" + name + ".png", ec);
}

// Rules that tie two files together, beyond what one schema node can say.
std::vector<std::string> CrossChecks(const SchemaWorld& w) {
    std::vector<std::string> out;
    // An absent or non-integer value gives nullopt, and the rules below then skip their
    // comparison.
    auto num = [&w](const char* ref) -> std::optional<int64_t> {
        const nlohmann::json* n = w.find(ref);
        if (!n || !n->is_number_integer()) return std::nullopt;
        return n->get<int64_t>();
    };
    // Gives -1 for anything that is not an array, to tell it from an empty array's 0; rules that
    // need the list test for 0 or more first.
    auto size = [&w](const char* ref) -> int64_t {
        const nlohmann::json* n = w.find(ref);
        return n && n->is_array() ? static_cast<int64_t>(n->size()) : -1;
    };
    // Loaded skill levels are clamped to the save's highest: below the skills' last level, a
    // level reached in play would drop at the next start.
    if (auto hi = num("persistence.highest.emplsSkillLevel"), last = num("staff.skillMaxLevel"); hi && last && *hi != *last)
        out.push_back("data/persistence.json: highest.emplsSkillLevel is " + std::to_string(*hi) +
                      ", not staff.skillMaxLevel (" + std::to_string(*last) + ")");
    // A loaded shop level is clamped to the save's highest: it must be the last level.
    if (auto hi = num("persistence.highest.userLevel"); hi && size("tables.scene.fameUnit") >= 0 && *hi != size("tables.scene.fameUnit"))
        out.push_back("data/persistence.json: highest.userLevel is " + std::to_string(*hi) + ", not the last level (" +
                      std::to_string(size("tables.scene.fameUnit")) + ", the fame thresholds of tables.scene.fameUnit)");
    // The arrivals' staff bonus shortens the gap between customers; it must stay a gap.
    const nlohmann::json* gap = w.find("tables.scene.spawnTime");
    // The bonus is added to the gap, so a negative one shortens it: a gap of 3 with a bonus of
    // -2.6 leaves 0.4 and is refused, while -2.5 leaves 0.5 and passes.
    const nlohmann::json* faster = w.find("staff.roleBonus.spawnTime");
    if (gap && faster && gap->is_number() && faster->is_number() && gap->get<double>() + faster->get<double>() < 0.5)
        out.push_back("data/staff.json: roleBonus.spawnTime is " + faster->dump() + ", leaving less than half a second of tables.scene.spawnTime " + gap->dump());
    // Each guided quest has its flags in the save's starting values.
    if (const int64_t guide = size("quests.guide"); guide >= 0)
        for (const char* key : {"defQuest", "defQuestReward"})
            if (const int64_t have = size((std::string("tables.scene.") + key).c_str()); have >= 0 && have < guide)
                out.push_back(std::string("data/tables.json: scene.") + key + " has " + std::to_string(have) +
                              " flags for " + std::to_string(guide) + " guided quests");
    // Every rank up to the last level has its badge and title.
    const int64_t lastLevel = size("tables.scene.fameUnit");
    // Ranks count from 0 to lastLevel / per, the same division as RankOf, so the lists need one
    // entry more than the quotient. With 29 thresholds and 3 levels per rank, 29 / 3 = 9 and 10
    // entries are needed. The test for above 0 also guards the division.
    if (auto per = num("tables.scene.levelsPerRank"); per && *per > 0 && lastLevel >= 0)
        for (const char* key : {"fameSprite", "strFame"})
            if (const int64_t have = size((std::string("tables.scene.") + key).c_str()); have >= 0 && have <= lastLevel / *per)
                out.push_back(std::string("data/tables.json: scene.") + key + " has " + std::to_string(have) +
                              " ranks, the last level needs " + std::to_string(lastLevel / *per + 1));
    // A fitting room's pictures have an open-curtain twin, named in the code.
    if (const nlohmann::json* pieces = w.find("furniture.pieces"); pieces && pieces->is_array())
        for (size_t f = 0; f < pieces->size(); ++f)
            if ((*pieces)[f].value("kind", "") == "fitting")
                for (const auto& pic : JsonList<std::string>((*pieces)[f]["pictures"]))
                    if (!HasPicture(w.artDir, pic + "_open"))
                        out.push_back("data/furniture.json: pieces[" + std::to_string(f) + "].pictures has no open twin " +
                                      pic + "_open in data/art");
    // The goods' pictures are named by kind and variant, not listed.
    for (char k : std::string("ABCDEFGHI"))
        for (int v = 0; v < 3; ++v) {
            // Must match the names ApplySceneValues builds for the goods, such as goods_A0 for the
            // first variant of kind A.
            const std::string name = std::string("goods_") + k + std::to_string(v);
            if (!HasPicture(w.artDir, name))
                out.push_back("data/texts.json: goods." + std::string(1, k) + "[" + std::to_string(v) +
                              "] has no picture " + name + " in data/art");
        }
    return out;
}

}  // namespace

// Copies the starting values from the loaded set into the controller and returns the faults found,
// carrying on after each. LoadGameData runs it on a probe just to collect them. The values may be
// partly applied when the result is not empty.
std::vector<std::string> ApplySceneValues(GameManager& gm) {
    static const nlohmann::json kEmpty = nlohmann::json::object();
    // Without a scene table the reader gets an empty object, so each key read from it is reported
    // as missing.
    const auto& scene = g_data.tables.contains("scene") ? g_data.tables["scene"] : kEmpty;
    SceneReader r{scene, {}};
    r.Get("coin", gm.coin);
    r.Get("gold", gm.gold);
    r.Get("ice", gm.ice);
    r.Get("fame", gm.fame);
    r.Get("userLevel", gm.userLevel);
    r.Get("adsPass", gm.adsPass);
    // 29 thresholds make 29 the last level, so a table with an entry for each level from 0 to 29
    // needs the 30 asked for below.
    r.Get("fameUnit", gm.fameUnit, 29);
    r.Get("rewardCoin", gm.rewardCoin, 30);
    r.Get("rewardGold", gm.rewardGold, 30);
    r.Get("rewardIce", gm.rewardIce, 30);
    r.Get("strFame", gm.strFame, 10);
    r.Get("fameSprite", gm.fameSprite, 10);
    r.Get("TextColor", gm.TextColor, 4);
    r.Get("totOpenGoal", gm.totOpenGoal);
    r.Get("openGoods", gm.openGoods, 9);
    r.Get("tableLevel", gm.tableLevel, 9);
    r.Get("tablesPrice", gm.tablesPrice, 9);
    r.Get("tablesPrice1", gm.tablesPrice1, 9);
    r.Get("tablesPrice2", gm.tablesPrice2, 9);
    r.Get("totGoods", gm.totGoods, 9);
    r.Get("stock", gm.stock, 9);
    r.Get("boxPrice", gm.boxPrice, 9);
    // The first kind's keys carry no number: kind 0 reads curGoods, kind 1 curGoods1, and so on to
    // curGoods8.
    static const char* kSuffix[9] = {"", "1", "2", "3", "4", "5", "6", "7", "8"};
    for (int k = 0; k < 9; ++k) {
        r.Get(std::string("curGoods") + kSuffix[k], gm.CurGoodsOf(k), 3);
        r.Get(std::string("box") + kSuffix[k], gm.BoxOf(k), 3);
        r.Get(std::string("priceGoods") + kSuffix[k], gm.PriceGoodsOf(k), 3);
        r.Get(std::string("stockPrice") + kSuffix[k], gm.StockPriceOf(k), 3);
    }
    // Furniture price tables: one per bought piece.
    if (auto* v = r.Find("furniturePriceTables")) {
        if (!v->is_array() || v->size() < 42) {
            r.Bad("furniturePriceTables", "needs 42 price tables");
        } else {
            // Emptied before the rows are checked, so here, unlike in Get, a faulty row does not
            // bring the old tables back.
            gm.furniturePriceTables.clear();
            for (size_t f = 0; f < v->size(); ++f) {
                std::vector<int> t;
                const auto& row = (*v)[f];
                bool ok = row.is_array() && !row.empty();
                if (ok)
                    for (auto& e : row) {
                        // The loop runs on after a bad entry, and the fault is added once for the
                        // row, not for each bad price in it.
                        if (!e.is_number_integer()) ok = false;
                        else t.push_back(e.get<int>());
                    }
                if (!ok) r.Bad("furniturePriceTables", "entry " + std::to_string(f) + " must be a non-empty list of prices");
                // A faulty row is pushed too, with the prices that could be read, so that the rows
                // after it keep their piece's index.
                gm.furniturePriceTables.push_back(t);
            }
        }
    }
    r.Get("furnitureLevel", gm.furnitureLevel, 46);
    r.Get("furniturePrice", gm.furniturePrice, 42);
    r.Get("furnitureGoldCurTime", gm.furnitureGoldCurTime, 46);
    r.Get("getCoinTot", gm.getCoinTot, 10);
    r.Get("totGuest", gm.totGuest);
    r.Get("spawnTime", gm.spawnTime);
    r.Get("guestMovingTime", gm.guestMovingTime);
    r.Get("guestSSpawnMaxTime", gm.guestSSpawnMaxTime, 7);
    r.Get("guestSSpawnTime", gm.guestSSpawnTime, 7);
    r.Get("emplOn", gm.emplOn, 1);
    r.Get("emplsSkillLevel", gm.emplsSkillLevel, 4);
    r.Get("emplsSkillAct", gm.emplsSkillAct, 4);
    r.Get("event1N", gm.event1N);
    r.Get("event1Plus", gm.event1Plus);
    r.Get("goldEventPer", gm.goldEventPer);
    r.Get("iceEventPer", gm.iceEventPer);
    r.Get("plusN", gm.plusN);
    r.Get("plusNPlus", gm.plusNPlus);
    r.Get("empl1Act", gm.empl1Act);
    r.Get("AdsCoolTime", gm.AdsCoolTime, 4);
    r.Get("AdsCoolTimeOn", gm.AdsCoolTimeOn, 4);
    r.Get("workShopOn", gm.workShopOn);
    r.Get("makingOnTime", gm.makingOnTime, 3);
    r.Get("makingOnObj", gm.makingOnObj, 3);
    r.Get("makingOnNum", gm.makingOnNum, 3);
    r.Get("makingRoomOn", gm.makingRoomOn, 3);
    // Read before the lists that follow it: its length is the least length asked of makingIce and
    // makingCoin here, and of the making texts at the end.
    r.Get("makingTime", gm.makingTime, 1);
    r.Get("makingIce", gm.makingIce, gm.makingTime.size());
    r.Get("makingCoin", gm.makingCoin, gm.makingTime.size());
    r.Get("defQuest", gm.defQuest, 30);
    r.Get("defQuestReward", gm.defQuestReward, 30);
    r.Get("sellQuest", gm.sellQuest, 8);
    r.Get("coinQuest", gm.coinQuest, 4);
    r.Get("dayQuestDay", gm.dayQuestDay, 6);
    r.Get("dayQuestReward", gm.dayQuestReward, 6);
    r.Get("sellQuestReward", gm.sellQuestReward);
    r.Get("coinQuestReward", gm.coinQuestReward);
    r.Get("acmSell", gm.acmSell);
    r.Get("acmCoin", gm.acmCoin);
    r.Get("acmAds", gm.acmAds);
    r.Get("acmMake", gm.acmMake);
    r.Get("acmPur", gm.acmPur);
    r.Get("todayBuy", gm.todayBuy);
    r.Get("todaySell", gm.todaySell);
    r.Get("todayAds", gm.todayAds);
    r.Get("todayGuestS", gm.todayGuestS);
    r.Get("todayQuest", gm.todayQuest);
    r.Get("todayPlayTime", gm.todayPlayTime);
    r.Get("mainWallColor", gm.mainWallColor, 1);
    r.Get("mainFloorColor", gm.mainFloorColor, 1);
    r.Get("depotWallColor", gm.depotWallColor, 1);
    r.Get("depotFloorColor", gm.depotFloorColor, 1);
    r.Get("makeWallColor", gm.makeWallColor, 1);
    r.Get("makeFloorColor", gm.makeFloorColor, 1);
    r.Get("selectColorMainWall", gm.selectColorMainWall);
    r.Get("selectColorMainFloor", gm.selectColorMainFloor);
    r.Get("selectColorDepotWall", gm.selectColorDepotWall);
    r.Get("selectColorDepotFloor", gm.selectColorDepotFloor);
    r.Get("selectColorMakeWall", gm.selectColorMakeWall);
    r.Get("selectColorMakeFloor", gm.selectColorMakeFloor);
    r.Get("tutorial", gm.tutorial);
    r.Get("tutorialEnd", gm.tutorialEnd);
    r.Get("effectOn", gm.effectOn);
    r.Get("bgmOn", gm.bgmOn);

    // Names, descriptions and pictures of the 27 goods variants.
    static const char kKinds[] = "ABCDEFGHI";
    // Kind 0 is A and kind 8 is I; the same number picks the controller's lists and the letter in
    // texts.json.
    for (int k = 0; k < 9; ++k) {
        std::string key(1, kKinds[k]);
        const auto& g = Walk(g_data.texts, "goods." + key);
        auto& names = gm.ObjNameOf(k);
        auto& descs = gm.ObjScripOf(k);
        auto& pics = gm.ObjImageOf(k);
        // Emptied first because the variants are appended: applying the values twice to one
        // controller must not double the lists.
        names.clear();
        descs.clear();
        pics.clear();
        if (!g.is_array() || g.size() < 3) {
            r.errors.push_back("data/texts.json: goods." + key + " needs 3 variants of [name, description]");
            continue;
        }
        for (int v = 0; v < 3; ++v) {
            const auto& e = g[static_cast<size_t>(v)];
            if (!e.is_array() || e.size() < 2 || !e[0].is_string() || !e[1].is_string()) {
                r.errors.push_back("data/texts.json: goods." + key + "[" + std::to_string(v) + "] must be [name, description]");
                continue;
            }
            // The three lists grow together and a bad variant is skipped in all of them, so one
            // index means the same variant in each. Kind 2, variant 1 gets the picture goods_C1.
            names.push_back(e[0].get<std::string>());
            descs.push_back(e[1].get<std::string>());
            pics.push_back("goods_" + key + std::to_string(v));
        }
    }
    // Stores the list it read even when that is too short, unlike the reader's Get; the fault is
    // recorded all the same.
    auto strings = [&](const char* path, std::vector<std::string>& out, size_t minLen) {
        out = JsonList<std::string>(Walk(g_data.texts, path));
        if (out.size() < minLen)
            r.errors.push_back(std::string("data/texts.json: ") + path + " needs at least " + std::to_string(minLen) +
                               " texts");
    };
    strings("stands.names", gm.strObjNameT, 3);
    strings("stands.descs", gm.strObjScripT, 3);
    strings("stands.pictures", gm.ObjImageT, 3);
    // Copies of the list just read, so these two lines must stay after the read of
    // stands.pictures.
    gm.ObjImageT1 = gm.ObjImageT;
    gm.ObjImageT2 = gm.ObjImageT;
    strings("making.names", gm.strObjNameMake, gm.makingTime.size());
    strings("making.descs", gm.strObjScripMake, gm.makingTime.size());
    strings("making.pictures", gm.ObjImageMake, gm.makingTime.size());
    return r.errors;
}

// Returns an empty string on success, else the message to show. A file that cannot be read or
// parsed ends the load at once, before the global set is touched. Faults in the content are
// gathered instead, so one run lists them together.
std::string LoadGameData(const std::string& dataDir) {
    GameData d;
    d.dir = dataDir;
    for (auto [name, target] : {std::pair<const char*, nlohmann::json*>{"tables.json", &d.tables},
                                {"texts.json", &d.texts},
                                {"layout.json", &d.layout},
                                {"settings.json", &d.settings}}) {
        std::string err = ReadJson(dataDir + "/" + name, *target);
        if (!err.empty()) return err;
    }
    // Each feature's data file; its texts join texts.json under its name.
    d.features = nlohmann::json::object();
    // Each file read gets an entry here, with its schema still null; the schemas are read in a
    // loop of their own below.
    std::vector<std::pair<std::string, nlohmann::json>> schemas;  // by file name without ".json"
    for (const char* name : {"tables", "texts", "layout", "settings"}) schemas.push_back({name, {}});
    // The game installs its features first (app/Features.h); without them no feature file is read.
    if (FeatureModules().empty()) return "no features installed before the data was read";
    for (const auto& m : FeatureModules()) {
        if (!m.hasDataFile) continue;
        nlohmann::json file;
        std::string err = ReadJson(dataDir + "/" + m.name + ".json", file);
        if (!err.empty()) return err;
        // Stored under the module's name, which makes that name the first part of a path:
        // "staff.skillMaxLevel" is skillMaxLevel in staff.json.
        d.features[m.name] = std::move(file);
        schemas.push_back({m.name, {}});
    }
    for (auto& [name, schema] : schemas) {
        std::string err = ReadJson(dataDir + "/schema/" + name + ".json", schema);
        if (!err.empty()) return err;
    }
    // The four core names are tried before the features. The pointers lead into the local set, so
    // they are good only until it is moved into the global one.
    auto fileNode = [&d](const std::string& name) -> nlohmann::json* {
        if (name == "tables") return &d.tables;
        if (name == "texts") return &d.texts;
        if (name == "layout") return &d.layout;
        if (name == "settings") return &d.settings;
        auto it = d.features.find(name);
        return it == d.features.end() ? nullptr : &*it;
    };
    // Every file is held to its schema once the whole set is read, so an index into another
    // file and a picture name are checked against what is really there.
    SchemaWorld world;
    world.artDir = dataDir + "/art";
    // The first part of a reference names the file and the rest is walked inside it:
    // "tables.scene.fameUnit" looks up scene.fameUnit in tables.json. A reference without a dot is
    // the whole file. A JSON null counts as not found.
    world.find = [&fileNode](const std::string& ref) -> const nlohmann::json* {
        const size_t dot = ref.find('.');
        const nlohmann::json* root = fileNode(ref.substr(0, dot));
        if (!root || dot == std::string::npos) return root;
        const nlohmann::json& n = Walk(*root, ref.substr(dot + 1));
        return n.is_null() ? nullptr : &n;
    };
    // Null for a feature that is not installed or that has no word list.
    world.words = [](const std::string& feature) -> const std::vector<PhraseWord>* {
        for (const auto& m : FeatureModules())
            if (m.words && feature == m.name) return &m.words();
        return nullptr;
    };
    std::vector<std::string> featureErrors;
    // The pointer is never null here: each schema's name is one of the four core files or a
    // feature stored above.
    for (const auto& [name, schema] : schemas)
        for (auto& e : CheckAgainstSchema(*fileNode(name), schema, "data/" + name + ".json", world))
            featureErrors.push_back(e);
    // Runs after the schema checks and on the same view of the files, before any of them is moved
    // or merged.
    for (auto& e : CrossChecks(world)) featureErrors.push_back(e);
    // Lets Txt find a feature's texts under the feature's name. They replace a section of that
    // name in texts.json, and the merge waits until the checks are done, so each file is checked
    // as it was written.
    for (auto& [name, file] : d.features.items())
        if (file.contains("texts") && file["texts"].is_object()) d.texts[name] = file["texts"];
    // A faulty folder must not replace data already loaded (the check of a second folder, in tests).
    GameData previous = std::move(g_data);
    // Kept with the previous set, so that a refused load restores both.
    bool wasLoaded = g_loaded;
    // Has to come before the trial below, because ApplySceneValues and the text check read the
    // global set. From here on the local set is moved from, and the finders above must not be
    // used.
    g_data = std::move(d);
    g_textCache.clear();
    // This cache holds pointers into the old set, which would dangle once that set is destroyed.
    g_nodeCache.clear();
    g_loaded = true;
    // Takes the starting values only to bring out their faults and is then dropped; the real
    // controller still needs its own ApplySceneValues call.
    GameManager probe;
    auto errors = featureErrors;
    // The starting values' reader names its own faults; one the schema named already is not repeated.
    for (auto& e : ApplySceneValues(probe))
        if (!NamedAlready(featureErrors, e)) errors.push_back(e);
    // Every text key the code names (collected from the sources at build time).
    for (const char* key : UsedTextKeys()) {
        // The same rule as in Txt: a key without a dot belongs to the messages section.
        std::string path = std::string(key).find('.') == std::string::npos ? std::string("messages.") + key : key;
        const std::string fault = "data/texts.json: " + path + " is missing (the code shows it)";
        // Walks the set directly, since Txt answers a missing text with its key and would hide the
        // gap.
        if (!Walk(g_data.texts, path).is_string() && !NamedAlready(errors, fault)) errors.push_back(fault);
    }
    // A single fault refuses the whole set. The set, the flag and both caches go back together, so
    // no lookup can mix the two sets.
    if (!errors.empty()) {
        g_data = std::move(previous);
        g_loaded = wasLoaded;
        // Emptied a second time, as lookups made during the trial may have remembered texts or
        // nodes of the refused set.
        g_textCache.clear();
        g_nodeCache.clear();
        std::string all = "the game data is incomplete:";
        for (auto& e : errors) all += "\n  " + e;
        return all;
    }
    return "";
}

const GameData& Data() { return g_data; }
bool DataLoaded() { return g_loaded; }

// A missing text comes back as its own key, so a label shows the key, not a blank. The answer is
// cached under the path as the caller wrote it, before "messages." is put in front. The reference
// survives later insertions, because unordered_map does not move its elements, but ends with the
// next load.
const std::string& Txt(std::string_view path) {
    auto it = g_textCache.find(path);
    if (it != g_textCache.end()) return it->second;
    const std::string key(path);
    const auto& n = Walk(g_data.texts, key.find('.') == std::string::npos ? "messages." + key : key);
    return g_textCache.emplace(key, n.is_string() ? n.get<std::string>() : key).first->second;
}

// A missing block is only logged; its lookups then give the callers' fallbacks.
TuningBlock::TuningBlock(const std::string& path) : node(Walk(g_data.layout, path)) {
    if (!node.is_object()) eng::LogWarning("data/layout.json: " + path + " is missing");
}

// The key is tested first because operator[] on a const JSON object requires it to exist. The null
// is static, so the returned reference stays valid.
const nlohmann::json& TuningBlock::Raw(const char* key) const {
    static const nlohmann::json kNull;
    return node.is_object() && node.contains(key) ? node[key] : kNull;
}

float JsonNum(const nlohmann::json& j, float fallback) { return j.is_number() ? j.get<float>() : fallback; }

float TuningBlock::Num(const char* key, float fallback) const { return JsonNum(Raw(key), fallback); }

// Each half falls back by itself when it is not a number; a missing or too short array gives 0, 0.
eng::Vec2 TuningBlock::Pair(const char* key) const {
    const auto& j = Raw(key);
    if (j.is_array() && j.size() >= 2) return {JsonNum(j[0]), JsonNum(j[1])};
    return {0, 0};
}

eng::Vec3 LayoutPoint(const std::string& path) { return ToPoint(Walk(g_data.layout, path)); }

// A malformed entry still adds a default point, so indexes match those of the array in the file. A
// path that holds no array gives an empty list.
std::vector<eng::Vec3> LayoutPoints(const std::string& path) {
    std::vector<eng::Vec3> out;
    const auto& a = Walk(g_data.layout, path);
    if (a.is_array())
        for (auto& e : a) out.push_back(ToPoint(e));
    return out;
}

const nlohmann::json& LayoutNode(const std::string& path) { return Walk(g_data.layout, path); }
const nlohmann::json& SettingsNode(const std::string& path) { return Walk(g_data.settings, path); }
// A path that leads nowhere is cached too: it points at Walk's static null, so a missing number is
// also searched for just once per load. The first part of the path is the feature's name.
const nlohmann::json& FeatureNode(std::string_view path) {
    auto it = g_nodeCache.find(path);
    if (it != g_nodeCache.end()) return *it->second;
    const std::string key(path);
    return *g_nodeCache.emplace(key, &Walk(g_data.features, key)).first->second;
}

// The stored limit can only lower the caller's: with otherwise at 100, a stored 29 gives 29 and a
// stored 500 gives 100. A missing or non-integer entry leaves the caller's value.
int64_t HighestOf(const char* member, int64_t otherwise) {
    const auto& highest = FeatureNode("persistence.highest");
    if (!highest.is_object()) return otherwise;
    auto h = highest.find(member);
    return h != highest.end() && h->is_number_integer() ? std::min(h->get<int64_t>(), otherwise) : otherwise;
}

// Gives 0 for a missing or non-integer key, the same as a stored 0, so a caller that divides by
// the result must guard it as RankOf does.
int64_t SceneInt(const char* key) {
    const auto& scene = Data().tables.contains("scene") ? Data().tables["scene"] : Data().tables;
    auto it = scene.find(key);
    return it != scene.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// Replaces each occurrence of a numbered slot: "{0} of {1}" with 3 and 9 becomes "3 of 9". A slot
// without an argument stays in the text.
std::string FillArgs(std::string text, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string key = "{" + std::to_string(i) + "}";
        // The search resumes behind the inserted argument; starting at its beginning would loop
        // forever on an argument that contains its own slot.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + args[i].size()))
            text.replace(at, key.size(), args[i]);
    }
    return text;
}
