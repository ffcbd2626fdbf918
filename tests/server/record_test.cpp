// The backup record: its JSON form, the validation both the game and the
// server apply, padding of short arrays, and the player id rule.
#include <functional>

#include "Harness.h"

namespace {

using namespace srvtest;

// Follows a record from text to struct and back. ToJson writes a TotalData, ParseTotalData checks
// and reads it, and ValidateTotalData runs the checks alone on parsed JSON. Both checkers answer
// with a string, empty for success and otherwise the reason for refusal. Passing GameLimits() adds
// the bounds of the game's tables, and leaving it out keeps looser ones. PadShortArrays is a
// separate step after parsing, and the player id rule needs no record at all.
TEST(TotalDataJson, IsCompactInDeclaredOrderAndRoundTrips) {
    TotalData d = Record(5);
    std::string text = ToJson(d);
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << "compact: no spaces or newlines";
    auto j = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, TotalDataMemberNames());
    // The comparison above sets two lists side by side that could change together, so the fixed
    // count is what makes an added or dropped field fail here.
    ASSERT_EQ(keys.size(), 86u) << "userName and the 85 fields of the eight save records";
    EXPECT_EQ(keys.front(), "userName");
    EXPECT_EQ(keys[1], "coin");
    EXPECT_EQ(keys.back(), "selectColorMakeFloor");

    TotalData back;
    ASSERT_EQ(ParseTotalData(text, back, GameLimits()), "");
    EXPECT_EQ(back, d);
}

TEST(TotalDataJson, NonFiniteFloatsAreWrittenAsZero) {
    TotalData d = Record(1);
    // JSON has no number for infinity or NaN, so the writer has to put something else there for
    // the text to parse again. One plain field and one array entry cover both places a float can
    // sit.
    d.todayPlayTime = std::numeric_limits<float>::infinity();
    d.makingOnTime[0] = std::numeric_limits<float>::quiet_NaN();
    TotalData back;
    ASSERT_EQ(ParseTotalData(ToJson(d), back), "");
    EXPECT_EQ(back.todayPlayTime, 0.0f);
    EXPECT_EQ(back.makingOnTime[0], 0.0f);
}

// Each damage on an otherwise good record, and the word its reason must hold.
struct Damage {
    const char* name;
    // Gets the whole document by reference, so a case can replace the root itself, as "not an
    // object" does.
    std::function<void(nlohmann::json&)> apply;
    // Looked up with find, so it need only be a part of the reason returned.
    const char* reason;
};

TEST(TotalDataValidate, RefusesEachKindOfDamageWithItsReason) {
    // Several cases sit one step past the limit to pin it exactly: 2147483648 is one more than the
    // largest 32-bit int, level 30 follows 29, and the name has 121 bytes against 120.
    const std::vector<Damage> cases = {
        {"missing member", [](auto& j) { j.erase("gold"); }, "\"gold\" is missing"},
        {"unknown member", [](auto& j) { j["cheat"] = 1; }, "unknown member \"cheat\""},
        {"text for a long", [](auto& j) { j["coin"] = "100"; }, "\"coin\" must be a long"},
        {"float for an int", [](auto& j) { j["userLevel"] = 1.5; }, "\"userLevel\" must be an int"},
        {"int beyond 32 bits", [](auto& j) { j["todayBuy"] = 2147483648LL; }, "\"todayBuy\" is outside an int"},
        {"long beyond 64 bits", [](auto& j) { j["coin"] = 18446744073709551615ULL; }, "\"coin\" is too large"},
        {"huge float", [](auto& j) { j["todayPlayTime"] = 1e300; }, "\"todayPlayTime\" is outside float"},
        {"negative coins", [](auto& j) { j["coin"] = -1; }, "\"coin\" must not be negative"},
        {"level past the table", [](auto& j) { j["userLevel"] = 30; }, "\"userLevel\" must be at most 29"},
        {"stand level past upgrades", [](auto& j) { j["tableLevel"][2] = 4; }, "\"tableLevel\" entry 2 must be at most 3"},
        {"item below none", [](auto& j) { j["makingOnNum"][0] = -2; }, "\"makingOnNum\" entry 0 must be -1"},
        {"item past the list", [](auto& j) { j["makingOnNum"][1] = 10; }, "\"makingOnNum\" entry 1 must be at most 9"},
        {"array too long", [](auto& j) { j["stock"].push_back(1); }, "\"stock\" has 10 entries, at most 9"},
        {"number in a bool array", [](auto& j) { j["openGoods"][0] = 1; }, "\"openGoods\" entry 0 must be true"},
        {"object for an array", [](auto& j) { j["box"] = nlohmann::json::object(); }, "\"box\" must be an array"},
        {"null bool", [](auto& j) { j["tutorial"] = nullptr; }, "\"tutorial\" must be true or false"},
        {"control character in the name", [](auto& j) { j["userName"] = "a\nb"; }, "control character"},
        {"name too long", [](auto& j) { j["userName"] = std::string(121, 'x'); }, "longer than 120 bytes"},
        {"not an object", [](auto& j) { j = nlohmann::json::array({1, 2}); }, "must be a JSON object"},
    };
    for (auto& c : cases) {
        // Parsed anew for each case, so one damage can't carry over into the next.
        nlohmann::json j = nlohmann::json::parse(ToJson(Record(3)));
        c.apply(j);
        std::string r = ValidateTotalData(j, GameLimits());
        EXPECT_NE(r.find(c.reason), std::string::npos) << c.name << ": got \"" << r << "\"";
        // Starts as Record(9) while the damaged text comes from Record(3), so even a few good
        // fields copied before the refusal would show as a difference.
        TotalData untouched = Record(9), out = untouched;
        EXPECT_NE(ParseTotalData(j.dump(), out, GameLimits()), "") << c.name;
        EXPECT_EQ(out, untouched) << c.name << ": a refused record changes nothing";
    }
}

TEST(TotalDataValidate, WithoutTheTablesOnlyTypesSignsAndAGenerousBoundApply) {
    nlohmann::json j = nlohmann::json::parse(ToJson(Record(3)));
    j["userLevel"] = 500;
    j["stock"] = std::vector<int>(200, 1);
    EXPECT_EQ(ValidateTotalData(j), "");
    // 200 entries pass and 257 don't, although the tables allow only 9 for this array.
    j["stock"] = std::vector<int>(257, 1);
    EXPECT_NE(ValidateTotalData(j), "");
}

TEST(TotalDataParse, RefusesTextThatIsNotJsonOrNestsTooDeep) {
    TotalData out;
    EXPECT_EQ(ParseTotalData("{\"userName\":", out), "the record is not JSON");
    // The brackets balance, so this is well-formed JSON refused for its depth alone, with the same
    // reason as broken text.
    EXPECT_EQ(ParseTotalData(std::string(100, '[') + std::string(100, ']'), out), "the record is not JSON");
    EXPECT_EQ(ParseTotalData("", out), "the record is not JSON");
}

TEST(TotalDataPad, ShortArraysTakeTheGameTailAndLongerOnesKeepTheirLength) {
    nlohmann::json j = nlohmann::json::parse(ToJson(Record(4)));
    j["stock"] = {7, 8};        // an older build's shorter list
    j["openGoods"] = nlohmann::json::array();
    TotalData rec;
    ASSERT_EQ(ParseTotalData(j.dump(), rec, GameLimits()), "") << "shorter arrays are accepted";
    TotalData game = Record(1);
    game.stock = {1, 2, 3, 4};
    game.openGoods = {true, false, true};
    rec.box = {5, 5, 5, 5};  // longer than the game's three
    PadShortArrays(rec, game);
    // Entries 0 and 1 stay as the record had them, and entries 2 and 3 come from the same places
    // in the game's list. The empty openGoods is the extreme case and takes the whole list.
    EXPECT_EQ(rec.stock, (std::vector<int>{7, 8, 3, 4}));
    EXPECT_EQ(rec.openGoods, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(rec.box, (std::vector<int>{5, 5, 5, 5}));
}

TEST(PlayerId, RefusesEmptyAndNodeBreakingIds) {
    for (const char* good : {"a", "0123456789abcdef0123456789abcdef", "player_1-x", "가게", "\xf0\x9f\x91\x95"})
        EXPECT_TRUE(IsValidPlayerId(good)) << good;
    // The explicit length 3 keeps the zero byte inside the string instead of ending it there.
    // Splitting off "b" stops the compiler from reading it as one more hex digit of \xaf. The
    // entries with high bytes are not valid UTF-8; \xea\xb0, for one, begins a three-byte
    // character and stops after two.
    for (const std::string& bad : std::vector<std::string>{"", "a/b", "a.b", "a#b", "a$b", "a[b", "a]b", "..", "a\nb", "a\x7f", std::string(129, 'a'),
                            std::string("a\0b", 3), "\xff\xfe", "a\xc0\xaf" "b", "\xed\xa0\x80", "\xea\xb0", "\xf4\x90\x80\x80"})
        EXPECT_FALSE(IsValidPlayerId(bad)) << bad;
}

}  // namespace
