// The game's data: tuning tables, Korean texts, layout and settings, loaded
// once from data/ and checked, naming the file and field of any fault.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Math.h"

class GameManager;

struct GameData {
    std::string dir;
    nlohmann::json tables;    // tables.json
    nlohmann::json texts;     // texts.json
    nlohmann::json layout;    // layout.json
    nlohmann::json settings;  // settings.json
    nlohmann::json features;  // data/NAME.json of each feature with a data file, by NAME
};

// Loads and checks everything; returns an error text (empty on success).
std::string LoadGameData(const std::string& dataDir);
const GameData& Data();
bool DataLoaded();

// Korean text under "messages" (or a dotted path such as "intro.title").
const std::string& Txt(std::string_view path);
// The one placeholder filler: every "{i}" in a text replaced by the i-th argument.
std::string FillArgs(std::string text, const std::vector<std::string>& args);
template <class... A>
std::string Fill(std::string text, const A&... args) {
    return FillArgs(std::move(text), {std::string(args)...});
}
// Layout helpers: a point [x, y] or a list of them under a dotted path.
eng::Vec3 LayoutPoint(const std::string& path);
std::vector<eng::Vec3> LayoutPoints(const std::string& path);
const nlohmann::json& LayoutNode(const std::string& path);
const nlohmann::json& SettingsNode(const std::string& path);
// The one JSON-to-list reader: the entries of a list that are of type T (whole numbers for an
// integer T, any number for a floating T, texts for std::string); anything but a list reads empty.
template <class T>
std::vector<T> JsonList(const nlohmann::json& j) {
    std::vector<T> out;
    if (!j.is_array()) return out;
    for (const auto& e : j) {
        if constexpr (std::is_same_v<T, std::string>) {
            if (e.is_string()) out.push_back(e.get<std::string>());
        } else if constexpr (std::is_floating_point_v<T>) {
            if (e.is_number()) out.push_back(e.get<T>());
        } else {
            if (e.is_number_integer()) out.push_back(e.get<T>());
        }
    }
    return out;
}

// A whole number of the tables' "scene" block (0 when absent: the data check names it).
int64_t SceneInt(const char* key);
// A feature's own data: "workshop.items" reads data/workshop.json's "items".
// The file was checked against its schema at load, so present keys have their types.
const nlohmann::json& FeatureNode(std::string_view path);
// The highest value a saved member may hold (data/persistence.json highest), or `otherwise`.
// The counters that only grow stop there; a load brings a larger value down to it.
int64_t HighestOf(const char* member, int64_t otherwise);

// A block of tuning values in layout.json (for example "world.coin"); a missing
// block is logged once and its values read as 0.
struct TuningBlock {
    explicit TuningBlock(const std::string& path);
    float Num(const char* key, float fallback = 0) const;
    eng::Vec2 Pair(const char* key) const;
    const nlohmann::json& Raw(const char* key) const;
    const nlohmann::json& node;
};
float JsonNum(const nlohmann::json& j, float fallback = 0);

// Fills the controller's fields with the starting ("scene") values of the tables.
// Errors name the field; used at start-up and by the data check.
std::vector<std::string> ApplySceneValues(GameManager& gm);
