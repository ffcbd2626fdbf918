// --check-data names the file and key of each kind of fault in the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/Tables.h"

namespace fs = std::filesystem;

namespace {

// One row describes one broken data folder: which file to damage, how to damage it, and what the
// loader must then say about it.
struct Fault {
    // Becomes the last part of the test's name, so it must be unique within the table and made of
    // letters and digits only.
    const char* name;
    const char* file;                         // under data/
    // Edits the parsed file in place. A plain function pointer is enough because the lambdas in
    // the table capture nothing. Mind the path when adding one: operator[] on a mutable JSON
    // object creates a missing key rather than failing, so a mistyped path adds an entry instead
    // of changing the intended one.
    void (*mutate)(nlohmann::json&);
    // It has to open with the file, a colon and a space, then the key followed by a space, since
    // the test cuts the key out of this text to count its reports.
    const char* expected;                     // part of the error text
};

// Every row is applied to its own fresh copy of the shipped data, so rows never add up and their
// order is free. Many depend on the present size of a table: staff.members has 10 entries, so
// index 10 is the first one past the end, and hiring an eleventh member in the data would make
// that row's value valid. Revisit the rows when the tables grow or a limit moves.
const Fault kFaults[] = {
    {"RenamedKey", "tables.json",
     [](nlohmann::json& j) {
         // A reference, so the edits below land in j itself and not in a copy.
         auto& s = j["scene"];
         // The value is copied before the old key goes. The renamed key is a second fault, an
         // unknown one, and its name begins with the missing key's name; the counting in the test
         // has to tell the two apart.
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
     "data/texts.json: messages.noMoney is missing"},
    {"FeatureFileUnknownKey", "workshop.json", [](nlohmann::json& j) { j["slotz"] = 1; },
     "data/workshop.json: slotz is not a known key"},
    {"WordOutsideItsList", "furniture.json", [](nlohmann::json& j) { j["pieces"][18]["kind"] = "capacty"; },
     "data/furniture.json: pieces[18].kind is \"capacty\", not one of"},
    // Pictures: a listed one, a single one, one in the shared texts.
    {"PiecePictureMissing", "furniture.json", [](nlohmann::json& j) { j["pieces"][5]["pictures"][0] = "no_such_art"; },
     "data/furniture.json: pieces[5].pictures[0] names the picture \"no_such_art\", which data/art does not have"},
    {"MemberPictureMissing", "staff.json", [](nlohmann::json& j) { j["members"][2]["picture"] = "staff_nobody"; },
     "data/staff.json: members[2].picture names the picture"},
    {"RankPictureMissing", "tables.json", [](nlohmann::json& j) { j["scene"]["fameSprite"][4] = "rank_x"; },
     "data/tables.json: scene.fameSprite[4] names the picture"},
    {"FittingRoomWithoutItsOpenTwin", "furniture.json", [](nlohmann::json& j) { j["pieces"][3]["pictures"][0] = "coin"; },
     "data/furniture.json: pieces[3].pictures has no open twin coin_open in data/art"},
    // Indexes into another table.
    {"GuideStepQuestPastTheBook", "quests.json", [](nlohmann::json& j) { j["guideBySteps"]["staffHired"][0]["quest"] = 30; },
     "data/quests.json: guideBySteps.staffHired[0].quest is 30, past the end of quests.guide"},
    {"GuideStepPiecePastTheFurniture", "quests.json",
     [](nlohmann::json& j) { j["guideBySteps"]["furnitureRaised"][0]["index"] = 46; },
     "data/quests.json: guideBySteps.furnitureRaised[0].index is 46, past the end of furniture.pieces"},
    {"GuideStepMemberPastTheStaff", "quests.json", [](nlohmann::json& j) { j["guideBySteps"]["staffHired"][1]["index"] = 10; },
     "data/quests.json: guideBySteps.staffHired[1].index is 10, past the end of staff.members"},
    {"OrderMilestoneQuestPastTheBook", "quests.json", [](nlohmann::json& j) { j["guideByOrders"][0]["quest"] = 40; },
     "data/quests.json: guideByOrders[0].quest is 40, past the end of quests.guide"},
    {"WorkshopPiecePastTheFurniture", "workshop.json", [](nlohmann::json& j) { j["pieces"][0] = 46; },
     "data/workshop.json: pieces[0] is 46, past the end of furniture.pieces"},
    {"RoleOutsideTheRoles", "staff.json", [](nlohmann::json& j) { j["members"][3]["role"] = 10; },
     "data/staff.json: members[3].role is 10, above its maximum 9"},
    // Special visitors' routes: the words the route reader takes, their arguments, the points they name.
    {"RouteWordUnknown", "visitors.json", [](nlohmann::json& j) { j["routes"][4][2]["actions"][0] = "robb 1"; },
     "data/visitors.json: routes[4][2].actions[0] is \"robb 1\", whose word \"robb\" is none of stand, bubble"},
    {"RouteWordWithoutItsArgument", "visitors.json", [](nlohmann::json& j) { j["routes"][4][3]["actions"][0] = "rob"; },
     "data/visitors.json: routes[4][3].actions[0] is \"rob\": \"rob\" takes 1 argument, not 0"},
    {"RouteWordWithAnArgumentItTakesNot", "visitors.json",
     [](nlohmann::json& j) { j["routes"][2][0]["actions"][0] = "bubble 2"; },
     "data/visitors.json: routes[2][0].actions[0] is \"bubble 2\": \"bubble\" takes no argument, not 1"},
    {"RouteActionNotAText", "visitors.json", [](nlohmann::json& j) { j["routes"][0][1]["actions"][0] = 1; },
     "data/visitors.json: routes[0][1].actions[0] must be a text"},
    {"RouteWaitNotANumber", "visitors.json", [](nlohmann::json& j) { j["routes"][5][2]["actions"][1] = "actTime soon"; },
     "data/visitors.json: routes[5][2].actions[1] (\"actTime soon\") argument 1 must be a number"},
    {"RouteWaitNegative", "visitors.json", [](nlohmann::json& j) { j["routes"][4][2]["actions"][1] = "actTime -1"; },
     "data/visitors.json: routes[4][2].actions[1] (\"actTime -1\") argument 1 is -1, below its minimum 0"},
    {"RouteCoinSpotNotWhole", "visitors.json", [](nlohmann::json& j) { j["routes"][5][3]["actions"][0] = "rob 1.5"; },
     "data/visitors.json: routes[5][3].actions[0] (\"rob 1.5\") argument 1 must be a whole number"},
    {"RouteCoinSpotPastTheSpots", "visitors.json", [](nlohmann::json& j) { j["routes"][4][4]["actions"][0] = "rob 9"; },
     "data/visitors.json: routes[4][4].actions[0] (\"rob 9\") argument 1 is 9, past the end of layout.world.coinPoints"},
    {"RouteCoinSpotBelowNone", "visitors.json", [](nlohmann::json& j) { j["routes"][5][8]["actions"][1] = "rob -2"; },
     "data/visitors.json: routes[5][8].actions[1] (\"rob -2\") argument 1 is -2, below its minimum -1"},
    {"RoutePointPastTheWanderPoints", "visitors.json", [](nlohmann::json& j) { j["routes"][3][4]["point"] = 9; },
     "data/visitors.json: routes[3][4].point is 9, past the end of layout.world.posPoints (9 entries)"},
    {"RouteWordTwiceAtOnePoint", "visitors.json",
     [](nlohmann::json& j) { j["routes"][4][3]["actions"].push_back("rob 5"); },
     "data/visitors.json: routes[4][3].actions[1] is \"rob 5\", a second \"rob\" in the same list"},
    {"RouteLeavingWordWhereItStays", "visitors.json",
     [](nlohmann::json& j) { j["routes"][6][1]["actions"].push_back("actOff"); },
     "data/visitors.json: routes[6][1].actions[3] is \"actOff\", which does nothing without \"leaves\" in the same list"},
    // Levels and counts within their tables.
    {"StartLevelPastTheLast", "tables.json", [](nlohmann::json& j) { j["scene"]["userLevel"] = 30; },
     "data/tables.json: scene.userLevel is 30, above tables.scene.fameUnit (29)"},
    {"SkillUnlockPastTheStaff", "staff.json", [](nlohmann::json& j) { j["skills"][3]["unlockAt"] = 11; },
     "data/staff.json: skills[3].unlockAt is 11, above staff.members (10)"},
    {"VisitorLevelPastTheLast", "visitors.json", [](nlohmann::json& j) { j["purseTakeLevels"][1] = 31; },
     "data/visitors.json: purseTakeLevels[1] is 31, above tables.scene.fameUnit (29)"},
    {"StandLevelPastTheLast", "tables.json", [](nlohmann::json& j) { j["scene"]["tableLevel"][2] = 4; },
     "data/tables.json: scene.tableLevel[2] is 4, above its maximum 3"},
    {"SavedSkillLimitDisagrees", "persistence.json", [](nlohmann::json& j) { j["highest"]["emplsSkillLevel"] = 6; },
     "data/persistence.json: highest.emplsSkillLevel is 6, not staff.skillMaxLevel (8)"},
    {"SavedLevelLimitDisagrees", "persistence.json", [](nlohmann::json& j) { j["highest"]["userLevel"] = 28; },
     "data/persistence.json: highest.userLevel is 28, not the last level (29"},
    {"RanksShortOfTheLastLevel", "tables.json", [](nlohmann::json& j) { j["scene"]["levelsPerRank"] = 2; },
     "data/tables.json: scene.fameSprite has 10 ranks, the last level needs 15"},
    // Rates that would flood the game.
    {"CustomersWithoutAGap", "tables.json", [](nlohmann::json& j) { j["scene"]["spawnTime"] = 0; },
     "data/tables.json: scene.spawnTime is 0, below its minimum"},
    {"StaffBonusEatsTheGap", "staff.json", [](nlohmann::json& j) { j["roleBonus"]["spawnTime"] = -6.0; },
     "data/staff.json: roleBonus.spawnTime is -6.0"},
    {"SavingEveryFrame", "persistence.json", [](nlohmann::json& j) { j["commitSeconds"] = 0; },
     "data/persistence.json: commitSeconds is 0, below its minimum"},
};

// Empty on purpose: it only ties the Fault parameter to the test body.
class DataCheck : public testing::TestWithParam<Fault> {};

TEST_P(DataCheck, NamesFileAndKey) {
    const Fault& f = GetParam();
    // mkdtemp overwrites the six X characters with a unique suffix, so this must be a writable
    // array and not a pointer to a literal. The unique folder keeps cases running side by side
    // from damaging each other's files.
    char tmpl[] = "/tmp/shopdata-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    // The target already exists, so the contents of data land directly in dir, which then plays
    // the part of the data folder itself. The shipped files are only read.
    fs::copy(fs::path(SHOP_SOURCE_DIR) / "data", dir, fs::copy_options::recursive);
    nlohmann::json j;
    // The stream is a temporary and closes at the end of this statement, before the same file is
    // opened for writing below.
    std::ifstream(dir / f.file) >> j;
    f.mutate(j);
    // Here too the temporary matters: its destructor flushes and closes the file, so the loader
    // reads the complete damaged text. A named stream would still be open during the load.
    std::ofstream(dir / f.file) << j.dump(1);
    // The folder has a temporary name, yet the expected texts begin with "data/": messages name
    // files that way wherever the folder lies.
    std::string err = LoadGameData(dir.string());
    // A search and not an equality, because the text may hold further lines and the rows give only
    // the part that matters.
    const size_t at = err.find(f.expected);
    EXPECT_NE(at, std::string::npos) << err;
    // Reported once: no other check names the same file and key again.
    const std::string expected = f.expected;
    // Keeps the file and key, dropping the explanation. For "data/staff.json: members[3].role is
    // 10, above its maximum 9" the colon is at 15, the key starts at 17 and the next space is at
    // 32, which leaves "data/staff.json: members[3].role".
    const std::string key = expected.substr(0, expected.find(' ', expected.find(": ") + 2));
    size_t lines = 0;
    // Each report is looked for as a line of its own, indented by two spaces, so a mention of the
    // key inside another message does not count.
    for (size_t p = err.find("\n  " + key); p != std::string::npos; p = err.find("\n  " + key, p + 1)) {
        // The 3 is the length of the newline and two spaces before the key. A key that ends the
        // whole text is treated as followed by a space, which avoids reading past the end.
        const char next = p + 3 + key.size() < err.size() ? err[p + 3 + key.size()] : ' ';
        // A space means the key itself, a dot or bracket something inside it; both count as
        // repeats. Any other character belongs to a longer name: for scene.boxStockStep, a line
        // about scene.boxStockStepX has X here and adds nothing.
        lines += next == ' ' || next == '.' || next == '[' ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u) << err;
    // The data already loaded stays in force.
    EXPECT_TRUE(!DataLoaded() || !Data().tables.empty());
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this line and the
    // temporary folder is removed.
    fs::remove_all(dir);
}

// The generator turns each row's name into the test's suffix, giving
// Faults/DataCheck.NamesFileAndKey/RenamedKey instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Faults, DataCheck, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

// The baseline for the cases above: an empty text means the load succeeded, so the faults they
// report come from their own edits and not from the shipped files.
TEST(DataCheck, TheShippedDataIsValid) {
    EXPECT_EQ(LoadGameData(std::string(SHOP_SOURCE_DIR) + "/data"), "");
}

}  // namespace
