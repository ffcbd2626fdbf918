// --check-data names the file and key of each kind of fault in the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/Tables.h"

namespace fs = std::filesystem;

namespace {

struct Fault {
    const char* name;
    const char* file;                         // under data/
    void (*mutate)(nlohmann::json&);
    const char* expected;                     // part of the error text
};

const Fault kFaults[] = {
    {"RenamedKey", "tables.json",
     [](nlohmann::json& j) {
         auto& s = j["scene"];
         s["boxStockStepX"] = s["boxStockStep"];
         s.erase("boxStockStep");
     },
     "data/tables.json: scene.boxStockStep is missing"},
    {"UnknownKey", "tables.json", [](nlohmann::json& j) { j["scene"]["boxStokStep"] = 10; },
     "data/tables.json: scene.boxStokStep is not a known key"},
    {"DeletedKey", "layout.json", [](nlohmann::json& j) { j["ui"].erase("topbar"); },
     "data/layout.json: ui.topbar is missing"},
    {"StringForNumber", "tables.json", [](nlohmann::json& j) { j["scene"]["standStarterStock"] = "ten"; },
     "data/tables.json: scene.standStarterStock must be a whole number"},
    {"MissingTextKey", "texts.json", [](nlohmann::json& j) { j["messages"].erase("noMoney"); },
     "messages.noMoney"},
    {"FeatureFileUnknownKey", "workshop.json", [](nlohmann::json& j) { j["slotz"] = 1; },
     "data/workshop.json: slotz is not a known key"},
    {"WordOutsideItsList", "furniture.json", [](nlohmann::json& j) { j["pieces"][18]["kind"] = "capacty"; },
     "data/furniture.json: pieces[18].kind is \"capacty\", not one of"},
};

class DataCheck : public testing::TestWithParam<Fault> {};

TEST_P(DataCheck, NamesFileAndKey) {
    const Fault& f = GetParam();
    char tmpl[] = "/tmp/shopdata-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::copy(fs::path(SHOP_SOURCE_DIR) / "data", dir, fs::copy_options::recursive);
    nlohmann::json j;
    std::ifstream(dir / f.file) >> j;
    f.mutate(j);
    std::ofstream(dir / f.file) << j.dump(1);
    std::string err = LoadGameData(dir.string());
    EXPECT_NE(err.find(f.expected), std::string::npos) << err;
    // The data already loaded stays in force.
    EXPECT_TRUE(!DataLoaded() || !Data().tables.empty());
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Faults, DataCheck, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

TEST(DataCheck, TheShippedDataIsValid) {
    EXPECT_EQ(LoadGameData(std::string(SHOP_SOURCE_DIR) + "/data"), "");
}

}  // namespace
