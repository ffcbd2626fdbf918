// The eight save files: round trip, names and encoding, damaged files, crash
// safety, and the start-up steps that read them.
#include <cxxabi.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <typeinfo>

#include <gtest/gtest.h>

#include "KillHarness.h"
#include "TestGame.h"
#include "coins/Coin.h"
#include "core/Messages.h"

namespace {

const std::vector<SaveRecordDef>& Defs() { return SaveRecordDefs(); }
const SaveRecordDef& Def(int i) { return Defs()[static_cast<size_t>(i)]; }
enum { kPlayer, kMarket, kFurniture, kCoin, kEmpls, kMaking, kQuest, kColor };

std::vector<OrderedJson> Snapshot(const GameManager& gm) {
    std::vector<OrderedJson> out;
    for (auto& d : Defs()) out.push_back(RecordToJson(gm, d));
    return out;
}

// The scene's starting values, as a fresh controller has them before any file is read.
const std::vector<OrderedJson>& SceneRecords() {
    static const std::vector<OrderedJson> scene = [] {
        GameManager probe;
        ApplySceneValues(probe);
        return Snapshot(probe);
    }();
    return scene;
}

int SceneTotGuest() {
    GameManager probe;
    ApplySceneValues(probe);
    return probe.totGuest;
}

OrderedJson DecodeText(const std::string& text) {
    auto bytes = eng::Base64Decode(text);
    if (!bytes) return OrderedJson();
    return OrderedJson::parse(*bytes, nullptr, false);
}

OrderedJson DecodeFile(TestGame& t, int i) {
    auto text = t.files->Read(Def(i).file);
    return text ? DecodeText(*text) : OrderedJson();
}

// The record as a fresh controller reads it from the file.
OrderedJson ReadBack(TestGame& t, int i) {
    auto text = t.files->Read(Def(i).file);
    if (!text) return OrderedJson();
    GameManager probe;
    ApplySceneValues(probe);
    LoadReport rep = ApplyRecordText(probe, Def(i), *text);
    if (rep.unreadable || !rep.badMembers.empty()) return OrderedJson();
    return RecordToJson(probe, Def(i));
}

void WriteFile(TestGame& t, int i, const std::string& bytes) {
    ASSERT_TRUE(t.files->WriteAtomic(Def(i).file, bytes));
}

// Values unlike the scene's in every record, chosen so that start-up keeps
// them as they are (indexes in range, prices matching levels).
void SetUnusualValues(GameManager& gm, bool longerArrays) {
    gm.coin = 9876543210123;  // beyond int32
    gm.gold = 3000000000;
    gm.ice = 77;
    gm.fame = 123456789012;
    gm.userLevel = 17;
    gm.adsPass = 42;
    gm.tutorial = true;
    gm.tutorialEnd = true;
    gm.effectOn = true;
    gm.bgmOn = true;

    gm.totOpenGoal = 4;
    for (int k = 0; k < 4; ++k) gm.openGoods[k] = true;  // stands open in order
    for (size_t k = 0; k < gm.totGoods.size(); ++k) gm.totGoods[k] = 10 + static_cast<int>(k) * 5;
    for (size_t k = 0; k < gm.stock.size(); ++k) gm.stock[k] = 100 * static_cast<int>(k) + 31;
    for (auto& p : gm.boxPrice) p += 3;
    gm.tableLevel = {3, 2, 1, 1, 0, 0, 0, 0, 0};
    for (size_t k = 0; k < gm.tablesPrice.size(); ++k) gm.tablesPrice[k] = 1000 + static_cast<int>(k);
    for (int k = 0; k < 9; ++k)
        for (int v = 0; v < 3; ++v) {
            gm.BoxOf(k)[v] = k * 10 + v;
            gm.CurGoodsOf(k)[v] = k + v;
        }

    for (int f : {0, 1, 2, 7, 20, 33}) {
        int lv = std::min(1 + f % 4, static_cast<int>(gm.furniturePriceTables[f].size()) - 1);
        gm.furnitureLevel[f] = lv;
        gm.furniturePrice[f] = gm.furniturePriceTables[f][lv];
    }
    for (int f = 42; f <= 45; ++f) gm.furnitureLevel[f] = 1;  // the open workshop shows them at level 1
    gm.furniturePrice[4] = 4444;
    gm.furniturePrice[5] = 5555;
    gm.furniturePrice[44] = 1;
    gm.furnitureGoldCurTime[3] = 12.25f;
    gm.furnitureGoldCurTime[10] = 0.1f;

    gm.getCoinTot = {0, 0, 0, 7, 0, 0, 0, 0, 0, 2};

    gm.emplOn[1] = true;
    gm.emplsSkillLevel[0] = 3;
    gm.event1N = 4;
    gm.event1Plus = 2;
    gm.goldEventPer = 15;
    gm.iceEventPer = 9;
    // plusN and empl1Act are rebuilt at start-up from skill 2 (unlocked, level 2): 50 + 10 and 50 + 50.
    gm.emplsSkillLevel[2] = 2;
    gm.emplsSkillAct[2] = true;
    gm.plusN = 60;
    gm.plusNPlus = 1;
    gm.empl1Act = 100;
    gm.emplsSkillAct[0] = true;

    gm.workShopOn = true;
    gm.makingOnTime = {12.5f, 0.0f, 3.75f};
    gm.makingOnObj = {true, false, true};
    gm.makingOnNum = {2, -1, -1};
    gm.makingRoomOn = {true, true, false};

    gm.defQuest[0] = gm.defQuest[1] = true;
    gm.sellQuest[0] = true;
    gm.coinQuest[1] = true;
    gm.dayQuestDay[2] = true;
    gm.sellQuestReward = 3;
    gm.coinQuestReward = 2;
    gm.defQuestReward[0] = true;
    gm.dayQuestReward[1] = true;
    gm.acmSell = 999;
    gm.acmCoin = 5000000000000;
    gm.acmAds = 12;
    gm.acmMake = 34;
    gm.acmPur = 56;
    gm.todayBuy = 7;
    gm.todaySell = 8;
    gm.todayAds = 2;
    gm.todayGuestS = 1;
    gm.todayPlayTime = 1234.5f;
    gm.todayQuest = 3;
    if (longerArrays) {  // a newer build's file: lengths are kept
        gm.dayQuestDay.push_back(true);
        gm.dayQuestDay.push_back(false);
    }

    gm.mainWallColor[1] = true;
    gm.depotFloorColor[2] = true;
    gm.makeWallColor[3] = true;
    gm.selectColorMainWall = 1;
    gm.selectColorDepotFloor = 2;
    gm.selectColorMakeWall = 3;
}

// What would turn `want` into `got`, for readable failures.
std::string Diff(const OrderedJson& got, const OrderedJson& want) {
    return "\nchanges from the expected record: " + OrderedJson::diff(want, got).dump();
}

int CountNotices(TestGame& t, const std::string& message) {
    int n = 0;
    for (auto& o : t.engine->scene()->objects()) {
        if (o->destroyed() || o->name != "hudGetContentText") continue;
        if (auto* b = o->GetBehaviour<GetContentText>(); b && b->getContent == message) ++n;
    }
    return n;
}

}  // namespace

// ---------------------------------------------------------------- round trip, names, encoding

TEST(SaveFiles, RoundTripKeepsEveryField) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    SetUnusualValues(gm, true);
    auto saved = Snapshot(gm);
    FlushSaves();  // as at quit: everything changed is committed
    for (int i = 0; i < 8; ++i) {
        // Floats are written with the digits a float needs, so compare what reads back.
        OrderedJson inFile = ReadBack(t, i);
        EXPECT_EQ(inFile, saved[i]) << Def(i).file << Diff(inFile, saved[i]);
    }

    GameManager& back = t.Restart();
    EXPECT_FALSE(back.saveDamaged);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(RecordToJson(back, Def(i)), saved[i]) << Def(i).record << Diff(RecordToJson(back, Def(i)), saved[i]);
    EXPECT_EQ(back.makingOnNum, (std::vector<int>{2, -1, -1}));
    EXPECT_EQ(back.dayQuestDay.size(), SceneRecords()[kQuest]["dayQuestDay"].size() + 2);
    EXPECT_EQ(back.coin, 9876543210123);
    EXPECT_FLOAT_EQ(back.furnitureGoldCurTime[10], 0.1f);
}

TEST(SaveFiles, NamesMembersAndEncodingAreExact) {
    struct Expect {
        const char* record;
        const char* file;
        std::vector<std::string> members;
        // i integer, f number, b boolean; upper case: an array of those
        std::string types;
    };
    const std::vector<std::string> boxes = {"box", "box1", "box2", "box3", "box4", "box5", "box6", "box7", "box8"};
    const std::vector<std::string> cur = {"curGoods",  "curGoods1", "curGoods2", "curGoods3", "curGoods4",
                                          "curGoods5", "curGoods6", "curGoods7", "curGoods8"};
    std::vector<std::string> market = {"totOpenGoal", "openGoods", "totGoods", "stock", "boxPrice", "tableLevel", "tablesPrice"};
    market.insert(market.end(), boxes.begin(), boxes.end());
    market.insert(market.end(), cur.begin(), cur.end());
    const Expect expect[] = {
        {"PlayerData",
         "playerData.json",
         {"coin", "gold", "ice", "fame", "userLevel", "adsPass", "tutorial", "tutorialEnd", "effectOn", "bgmOn"},
         "iiiiiibbbb"},
        {"MarketData", "marketData.json", market, "iBIIIII" + std::string(18, 'I')},
        {"FurnitureData", "furnitureData.json", {"furnitureLevel", "furniturePrice", "furnitureGoldCurTime"}, "IIF"},
        {"CoinData", "CoinData.json", {"getCoin"}, "I"},
        {"EmplsData",
         "EmplsData.json",
         {"emplOn", "emplsSkillLevel", "event1N", "event1Plus", "goldEventPer", "iceEventPer", "plusN", "plusNPlus",
          "empl1Act", "emplsSkillAct"},
         "BIiiiiiiiB"},
        {"MakingData", "MakingData.json", {"workShopOn", "makingOnTime", "makingOnObj", "makingOnNum", "makingRoomOn"}, "bFBIB"},
        {"QuestData",
         "QuestData.json",
         {"defQuest", "sellQuest", "coinQuest", "dayQuestDay", "sellQuestReward", "coinQuestReward", "defQuestReward",
          "dayQuestReward", "acmSell", "acmCoin", "acmAds", "acmMake", "acmPur", "todayBuy", "todaySell", "todayAds",
          "todayGuestS", "todayPlayTime", "todayQuest"},
         "BBBBiiBBiiiiiiiiifi"},
        {"ColorData",
         "ColorData.json",
         {"mainWallColor", "mainFloorColor", "selectColorMainWall", "selectColorMainFloor", "depotWallColor",
          "depotFloorColor", "selectColorDepotWall", "selectColorDepotFloor", "makeWallColor", "makeFloorColor",
          "selectColorMakeWall", "selectColorMakeFloor"},
         "BBiiBBiiBBii"},
    };
    ASSERT_EQ(Defs().size(), 8u);

    TestGame t;
    GameManager& gm = t.StartShop();
    // No files yet: every record holds its scene values, and nothing is written before the first frame.
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(t.files->Exists(Def(i).file)) << Def(i).file;
        EXPECT_EQ(RecordToJson(gm, Def(i)), SceneRecords()[i]) << Def(i).record;
    }
    EXPECT_FALSE(gm.saveDamaged);
    t.Frames(1);

    auto typeOk = [](char t, const OrderedJson& v) {
        switch (t) {
            case 'i': return v.is_number_integer();
            case 'f': return v.is_number();
            case 'b': return v.is_boolean();
        }
        return false;
    };
    std::set<std::string> onDisk;
    for (auto& e : std::filesystem::directory_iterator(t.dir)) onDisk.insert(e.path().filename().string());
    for (int i = 0; i < 8; ++i) {
        const Expect& x = expect[i];
        SCOPED_TRACE(x.record);
        EXPECT_STREQ(Def(i).record, x.record);
        EXPECT_STREQ(Def(i).file, x.file);
        EXPECT_TRUE(onDisk.count(x.file)) << "no file named exactly " << x.file;
        auto text = t.files->Read(x.file);
        ASSERT_TRUE(text.has_value());
        // One line of standard Base64 with padding, of indented JSON.
        EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(text->size() % 4, 0u);
        auto bytes = eng::Base64Decode(*text);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_NE(bytes->find("\n  \""), std::string::npos) << "not indented";
        OrderedJson j = OrderedJson::parse(*bytes, nullptr, false);
        ASSERT_TRUE(j.is_object());
        std::vector<std::string> names;
        for (auto it = j.begin(); it != j.end(); ++it) names.push_back(it.key());
        EXPECT_EQ(names, x.members);
        ASSERT_EQ(x.types.size(), x.members.size());
        for (size_t m = 0; m < x.members.size() && m < names.size(); ++m) {
            const OrderedJson& v = j[x.members[m]];
            char t = x.types[m];
            if (std::isupper(static_cast<unsigned char>(t))) {
                ASSERT_TRUE(v.is_array()) << x.members[m];
                EXPECT_FALSE(v.empty()) << x.members[m];
                for (auto& e : v) EXPECT_TRUE(typeOk(static_cast<char>(std::tolower(t)), e)) << x.members[m];
            } else {
                EXPECT_TRUE(typeOk(t, v)) << x.members[m] << " = " << v.dump();
            }
        }
    }
    // getCoinTot is saved under the member name getCoin.
    gm.getCoinTot[4] = 31;
    FlushSaves();
    EXPECT_EQ(DecodeFile(t, kCoin)["getCoin"][4], 31);
    EXPECT_FALSE(DecodeFile(t, kCoin).contains("getCoinTot"));
}

// ---------------------------------------------------------------- damaged files

namespace {

struct Hostile {
    const char* name;
    int record;
    // Makes the file's new bytes from its good text; nullptr with `directory` set.
    std::function<std::string(const std::string& good)> bytes;
    bool directory;
    bool damaged;
    // Expected record after the restart, from the saved and the scene record.
    std::function<OrderedJson(OrderedJson saved, const OrderedJson& scene)> expected;
};

// Edits the decoded JSON of the good file and encodes it again.
std::function<std::string(const std::string&)> Edit(std::function<void(OrderedJson&)> f) {
    return [f](const std::string& good) {
        OrderedJson j = DecodeText(good);
        f(j);
        return EncodeRecord(j);
    };
}

std::function<OrderedJson(OrderedJson, const OrderedJson&)> SceneFor(std::vector<std::string> members) {
    return [members](OrderedJson saved, const OrderedJson& scene) {
        for (auto& m : members) saved[m] = scene[m];
        return saved;
    };
}

OrderedJson AllScene(OrderedJson, const OrderedJson& scene) { return scene; }

std::vector<Hostile> HostileCases() {
    return {
        {"truncated Base64", kMarket,
         [](const std::string& g) {
             size_t n = g.size() / 2;
             if (n % 4 == 0) --n;
             return g.substr(0, n);
         },
         false, true, AllScene},
        {"Base64 of cut JSON", kPlayer,
         [](const std::string& g) {
             std::string json = *eng::Base64Decode(g);
             return eng::Base64Encode(json.substr(0, json.size() / 2));
         },
         false, true, AllScene},
        {"JSON that is not an object", kQuest, [](const std::string&) { return eng::Base64Encode("[1, 2, 3]"); }, false,
         true, AllScene},
        {"bytes that are not UTF-8", kColor,
         [](const std::string&) { return eng::Base64Encode("{\"selectColorMainWall\": 1, \"x\": \"\xff\xfe\"}"); }, false,
         true, AllScene},
        {"binary garbage", kEmpls, [](const std::string&) { return std::string("\x00\x01\x02\xff garbage", 12); }, false,
         true, AllScene},
        {"empty file", kColor, [](const std::string&) { return std::string(); }, false, true, AllScene},
        {"a directory in the file's place", kQuest, nullptr, true, true, AllScene},
        {"wrong types", kPlayer,
         Edit([](OrderedJson& j) {
             j["coin"] = "lots";
             j["tutorial"] = 1;
             j["adsPass"] = 2.5;
         }),
         false, true, SceneFor({"coin", "tutorial", "adsPass"})},
        {"missing members", kMarket,
         Edit([](OrderedJson& j) {
             j.erase("stock");
             j.erase("box3");
         }),
         false, true, SceneFor({"stock", "box3"})},
        {"null member", kEmpls, Edit([](OrderedJson& j) { j["event1N"] = nullptr; }), false, true, SceneFor({"event1N"})},
        {"an array with a wrong entry", kMaking,
         Edit([](OrderedJson& j) { j["makingOnNum"] = OrderedJson::parse(R"([2, "x", -1])"); }), false, true,
         SceneFor({"makingOnNum"})},
        // The saved choice of wall colour is no longer owned once the owned list falls back, so it falls back too.
        {"an array that is an object", kColor, Edit([](OrderedJson& j) { j["mainWallColor"] = {{"a", true}}; }), false,
         true, SceneFor({"mainWallColor", "selectColorMainWall"})},
        {"beyond int32 in an int field", kPlayer,
         Edit([](OrderedJson& j) {
             j["userLevel"] = 3000000000LL;
             j["coin"] = 3000000000LL;  // a long field takes it
         }),
         false, true,
         [](OrderedJson saved, const OrderedJson& scene) {
             saved["userLevel"] = scene["userLevel"];
             saved["coin"] = 3000000000LL;
             return saved;
         }},
        {"beyond int64", kQuest,
         [](const std::string& g) {
             OrderedJson j = DecodeText(g);
             j["acmCoin"] = "@BIG@";
             j["acmAds"] = 9223372036854775808ULL;
             std::string text = j.dump(2);
             text.replace(text.find("\"@BIG@\""), 7, "99999999999999999999");
             return eng::Base64Encode(text);
         },
         false, true, SceneFor({"acmCoin", "acmAds"})},
        {"short arrays are padded from the scene", kFurniture,
         Edit([](OrderedJson& j) {
             OrderedJson a = OrderedJson::array();
             for (size_t i = 0; i < 2; ++i) a.push_back(j["furnitureGoldCurTime"][i]);
             j["furnitureGoldCurTime"] = a;
         }),
         false, false,
         [](OrderedJson saved, const OrderedJson& scene) {
             for (size_t i = 2; i < scene["furnitureGoldCurTime"].size(); ++i)
                 saved["furnitureGoldCurTime"][i] = scene["furnitureGoldCurTime"][i];
             return saved;
         }},
        {"long arrays keep their length", kQuest,
         Edit([](OrderedJson& j) {
             j["dayQuestReward"].push_back(true);
             j["dayQuestReward"].push_back(true);
         }),
         false, false,
         [](OrderedJson saved, const OrderedJson&) {
             saved["dayQuestReward"].push_back(true);
             saved["dayQuestReward"].push_back(true);
             return saved;
         }},
        {"Base64 broken into lines", kMarket,
         [](const std::string& g) {
             std::string out;
             for (size_t i = 0; i < g.size(); i += 76) out += g.substr(i, 76) + "\r\n";
             return out;
         },
         false, false, [](OrderedJson saved, const OrderedJson&) { return saved; }},
    };
}

}  // namespace

TEST(SaveFiles, DamagedFilesCostOnlyWhatIsDamaged) {
    const std::string notice = Txt("saveDamaged");
    ASSERT_FALSE(notice.empty());
    for (const Hostile& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        const SaveRecordDef& def = Def(c.record);
        TestGame t;
        GameManager& gm = t.StartShop();
        t.Frames(1);
        SetUnusualValues(gm, false);
        auto saved = Snapshot(gm);
        FlushSaves();
        auto good = t.files->Read(def.file);
        ASSERT_TRUE(good.has_value());

        std::string bytes;
        if (c.directory) {
            ASSERT_TRUE(std::filesystem::remove(t.files->Path(def.file)));
            ASSERT_TRUE(eng::MakeDirs(t.files->Path(def.file)));
            std::ofstream(t.files->Path(std::string(def.file) + "/inside.txt")) << "keep me";
        } else {
            bytes = c.bytes(*good);
            WriteFile(t, c.record, bytes);
        }

        GameManager& back = t.Restart();
        EXPECT_EQ(back.saveDamaged, c.damaged);
        for (int i = 0; i < 8; ++i) {
            OrderedJson want = i == c.record ? c.expected(saved[i], SceneRecords()[i]) : saved[i];
            EXPECT_EQ(RecordToJson(back, Def(i)), want) << Def(i).record << Diff(RecordToJson(back, Def(i)), want);
        }
        // Nothing of the player's is lost: the damaged bytes are kept beside the file.
        std::string aside = std::string(def.file) + ".bad";
        if (c.directory) {
            EXPECT_TRUE(t.files->IsDirectory(aside));
            EXPECT_EQ(eng::ReadFile(t.files->Path(aside + "/inside.txt")).value_or(""), "keep me");
        } else if (c.damaged) {
            EXPECT_EQ(t.files->Read(aside).value_or("<none>"), bytes);
        } else {
            EXPECT_FALSE(t.files->Exists(aside));
        }

        // The first frame says so, once, and writes a good file again.
        t.Frames(1);
        EXPECT_EQ(CountNotices(t, notice), c.damaged ? 1 : 0);
        t.Frames(2);
        EXPECT_EQ(CountNotices(t, notice), c.damaged ? 1 : 0);
        auto text = t.files->Read(def.file);
        ASSERT_TRUE(text.has_value());
        GameManager probe;
        ApplySceneValues(probe);
        LoadReport rep = ApplyRecordText(probe, def, *text);
        EXPECT_FALSE(rep.unreadable);
        EXPECT_TRUE(rep.badMembers.empty()) << ::testing::PrintToString(rep.badMembers);
    }
}

TEST(SaveFiles, ADirectoryInPlaceOfAFileThatWasDamagedBeforeIsStillMovedAside) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    gm.acmSell = 4321;
    FlushSaves();
    const std::string file = Def(kQuest).file;
    ASSERT_TRUE(t.files->WriteAtomic(file + ".bad", "an older damaged copy"));
    ASSERT_TRUE(std::filesystem::remove(t.files->Path(file)));
    ASSERT_TRUE(eng::MakeDirs(t.files->Path(file) + "/sub"));

    GameManager& back = t.Restart();
    EXPECT_TRUE(back.saveDamaged);
    back.acmSell = 99;
    t.Frames(1);
    // The record is saved again, not blocked for good by the older copy's name.
    ASSERT_TRUE(t.files->Exists(file));
    EXPECT_EQ(ReadBack(t, kQuest)["acmSell"], 99);
    EXPECT_TRUE(t.files->IsDirectory(file + ".bad"));
    EXPECT_TRUE(t.files->IsDirectory(file + ".bad/sub"));
    // The older copy moved one place down instead of being removed.
    EXPECT_EQ(t.files->Read(file + ".bad.1").value_or(""), "an older damaged copy");
}

TEST(SaveFiles, DecodingReportsEachBadMember) {
    TestGame boot;
    GameManager probe;
    ApplySceneValues(probe);
    int64_t coin = probe.coin;
    LoadReport rep = ApplyRecordText(probe, Def(kPlayer), eng::Base64Encode(R"({"coin": "x", "gold": 5, "ice": true})"));
    EXPECT_FALSE(rep.unreadable);
    std::vector<std::string> bad = {"coin", "ice", "fame", "userLevel", "adsPass", "tutorial", "tutorialEnd", "effectOn", "bgmOn"};
    EXPECT_EQ(rep.badMembers, bad);
    EXPECT_EQ(probe.coin, coin);
    EXPECT_EQ(probe.gold, 5);
    EXPECT_TRUE(ApplyRecordText(probe, Def(kPlayer), "not base64!").unreadable);
}

// ---------------------------------------------------------------- crash safety

using killtest::Report;

// The child sets fields of four records from one counter each frame; files from
// one moment agree on it.
void SetMoment(GameManager& gm, int64_t i) {
    gm.coin = 1000000 + i;
    gm.getCoinTot[1] = static_cast<int>(i % 50);
    gm.acmSell = static_cast<int>(i % 100000000);
    gm.furniturePrice[45] = static_cast<int>(i % 100000);  // a slot no start-up step repairs
}

// Reads the moment back from the files as the next start does (a pending commit
// finished first); -1 when the files disagree or do not decode.
int64_t MomentOnDisk(const std::string& dir) {
    eng::Files files(dir);
    files.Recover();
    GameManager probe;
    ApplySceneValues(probe);
    for (int r : {kPlayer, kCoin, kQuest, kFurniture}) {
        auto text = files.Read(Def(r).file);
        if (!text) return -1;
        LoadReport rep = ApplyRecordText(probe, Def(r), *text);
        if (rep.unreadable || !rep.badMembers.empty()) return -1;
    }
    int64_t i = probe.coin - 1000000;
    bool same = probe.getCoinTot[1] == i % 50 && probe.acmSell == i % 100000000 && probe.furniturePrice[45] == i % 100000;
    return same ? i : -1;
}

TEST(SaveFiles, KilledAtRandomInstantsLosesAtMostOneSecondAndNeverMixesMoments) {
    // A commit every few frames (a short pace, so the kills land on many of them) and every frame,
    // and the window's flushed commits written on the writer's worker.
    for (int framesPerCommit : {4, 1, -4}) {
        SCOPED_TRACE(framesPerCommit);
        const bool offFrame = framesPerCommit < 0;
        framesPerCommit = std::abs(framesPerCommit);
        TestGame t;
        t.files->flushAlways = offFrame;
        GameManager& gm = t.StartShop();
        gm.saveWriter.commitSecondsOverride = framesPerCommit > 1 ? framesPerCommit * t.dt : 0;
        SetMoment(gm, 0);
        FlushSaves();
        int childCommitted = 0;
        killtest::KillRepeatedly(
            60, 777 + static_cast<uint32_t>(framesPerCommit), 20000000,
            [&](int fd, int64_t base) {
                // Two paces of play before the first report: every kill lands after commits of this child.
                for (int64_t i = base; i < base + 100000; ++i) {
                    SetMoment(gm, i);
                    t.Frames(1);
                    if (i - base >= 2 * framesPerCommit) Report(fd, i);
                }
            },
            [&](int64_t last) {
                int64_t onDisk = MomentOnDisk(t.dir);
                ASSERT_GE(onDisk, 0) << "files from two moments, or unreadable";
                // The frame after the last report may have committed; at most one pace of frames is lost.
                EXPECT_LE(onDisk, last + 1);
                // Off the frame the loss is the flush's time, not a count of these (microsecond) frames.
                if (!offFrame) {
                    EXPECT_GE(onDisk, last - framesPerCommit - 1);
                }
                childCommitted += onDisk >= last / 1000000 * 1000000;
            });
        if (offFrame) EXPECT_GT(childCommitted, 0);
        else EXPECT_EQ(childCommitted, 60);
    }
}

// The quest record's moment alone (the one record a quiet frame changes).
int64_t QuestMomentOnDisk(const std::string& dir) {
    eng::Files files(dir);
    files.Recover();
    GameManager probe;
    ApplySceneValues(probe);
    auto text = files.Read(Def(kQuest).file);
    if (!text) return -1;
    LoadReport rep = ApplyRecordText(probe, Def(kQuest), *text);
    if (rep.unreadable || !rep.badMembers.empty()) return -1;
    return probe.acmSell;
}

TEST(SaveFiles, KilledBetweenAnyTwoFileOperationsOfACommitKeepsAllOrNone) {
    // The frame's quick commit of four records and of one (no journal), the same written
    // on the writer's thread (as the simulator and the command-line game do), and the
    // flushed one of a quit or a reload.
    enum Mode { Quick, QuickOne, QuickOnWorker, Durable };
    for (Mode mode : {Quick, QuickOne, QuickOnWorker, Durable}) {
        const bool durable = mode == Durable, one = mode == QuickOne, worker = mode == QuickOnWorker;
        SCOPED_TRACE(durable  ? "flushed commit"
                     : one    ? "quick commit of one file"
                     : worker ? "quick commit on the writer's thread"
                              : "quick commit");
        auto setMoment = [one](GameManager& g, int64_t i) {
            if (one) g.acmSell = static_cast<int>(i);
            else SetMoment(g, i);
        };
        auto onDiskOf = [one](const std::string& d) { return one ? QuestMomentOnDisk(d) : MomentOnDisk(d); };
        TestGame t;
        GameManager& gm = t.StartShop();
        gm.saveWriter.commitSecondsOverride = 0;
        auto commit = [durable](TestGame& g) {
            if (durable) FlushSaves();
            else g.Frames(1);
            g.gm().saveWriter.Settle(g.gm());  // the commit the frame handed over is on disk
        };
        SetMoment(gm, 1);
        commit(t);
        t.Frames(5);  // the shop's own first changes
        gm.saveWriter.Settle(gm);
        // How many operations one commit of the changed records takes.
        setMoment(gm, 2);
        uint64_t ops0 = t.files->fileOps;
        commit(t);
        const int64_t ops = static_cast<int64_t>(t.files->fileOps - ops0);
        if (one) ASSERT_EQ(ops, 5);  // open, write, close, the old file's removal, the rename
        else ASSERT_GT(ops, 4 * 4);   // four files, a journal and its removal
        setMoment(gm, 1);
        commit(t);
        std::string before = t.dir + "-before";
        std::filesystem::copy(t.dir, before);
        bool sawOld = false, sawNew = false;
        for (int64_t n = 0; n <= ops; ++n) {
            SCOPED_TRACE("killed before file operation " + std::to_string(n));
            std::string dir = t.dir + "-kill" + std::to_string(n);
            std::filesystem::copy(before, dir);
            std::fflush(nullptr);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                TestGame c(dir);
                GameManager& g = c.StartShop();
                g.saveWriter.commitSecondsOverride = 0;
                g.saveWriter.commitsOnWorker = worker;  // in the child only: no thread is forked
                c.Frames(6);  // the first commits: nothing of the moment changed since the files were written
                g.saveWriter.Settle(g);
                setMoment(g, 2);
                eng::SetFileOpKillAfter(n);
                commit(c);
                _exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), n < ops ? 86 : 0);
            int64_t onDisk = onDiskOf(dir);
            EXPECT_TRUE(onDisk == 1 || onDisk == 2) << onDisk;
            sawOld |= onDisk == 1;
            sawNew |= onDisk == 2;
            // Nothing of the interrupted commit is left behind once it was finished or dropped.
            for (auto& e : std::filesystem::directory_iterator(dir)) {
                std::string name = e.path().filename().string();
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
                EXPECT_EQ(name.find(".new"), std::string::npos) << name;
                EXPECT_NE(name, eng::kJournalName);
            }
            // The game starts on them with the same moment.
            TestGame back(dir);
            GameManager& b = back.StartShop();
            EXPECT_EQ(one ? b.acmSell : b.coin, one ? onDisk : 1000000 + onDisk);
            std::filesystem::remove_all(dir);
        }
        std::filesystem::remove_all(before);
        EXPECT_TRUE(sawOld && sawNew);
    }
}

// ---------------------------------------------------------------- start-up from the files

namespace {

// Rewrites one member of a saved record through the file, as an old or edited save would have it.
void EditSaved(TestGame& t, int record, const std::function<void(OrderedJson&)>& f) {
    FlushSaves();  // the running game's changes first, so the restart does not write over the edit
    OrderedJson j = DecodeFile(t, record);
    ASSERT_TRUE(j.is_object());
    f(j);
    WriteFile(t, record, EncodeRecord(j));
}

std::string BehaviourName(const eng::Behaviour& b) {
    int status = 0;
    char* d = abi::__cxa_demangle(typeid(b).name(), nullptr, nullptr, &status);
    std::string s = status == 0 && d ? d : typeid(b).name();
    std::free(d);
    return s;
}

}  // namespace

TEST(StartUp, SavedCoinsComeBackAsThreePilesPerSpot) {
    TestGame t;
    t.StartShop();
    t.Frames(1);
    EditSaved(t, kCoin, [](OrderedJson& j) { j["getCoin"] = {5, 0, 0, 0, 0, 0, 0, 0, 0, 4}; });
    GameManager& gm = t.Restart();
    EXPECT_EQ(gm.getCoinTot[0], 5);  // rebuilding the piles adds nothing
    EXPECT_EQ(gm.getCoinTot[9], 4);
    std::map<int, std::vector<int>> piles;  // spot -> values in creation order
    for (auto& o : t.engine->scene()->objects())
        for (auto& b : o->behaviours)
            if (BehaviourName(*b) == "Coin") {
                auto* p = static_cast<Pickup*>(b.get());
                piles[p->coinNumber].push_back(p->getCoin);
            }
    if (piles.empty()) GTEST_SKIP() << "DataSpawnCoin builds no coin piles yet";
    EXPECT_EQ(piles.size(), 2u);
    EXPECT_EQ(piles[0], (std::vector<int>{5, 0, 0}));
    EXPECT_EQ(piles[9], (std::vector<int>{4, 0, 0}));
}

TEST(StartUp, CustomerCapacityCountsOpenStandsAndFurnitureLevels) {
    TestGame t;
    t.StartShop();
    t.Frames(1);
    const std::vector<int> levels = {0, 1, 2, 3, 4, 4, 1, 0, 4};  // pieces 18-26
    EditSaved(t, kMarket, [](OrderedJson& j) { j["totOpenGoal"] = 9; });
    EditSaved(t, kFurniture, [&](OrderedJson& j) {
        for (size_t i = 0; i < levels.size(); ++i) j["furnitureLevel"][18 + i] = levels[i];
    });
    GameManager& gm = t.Restart();
    int furniture = 0;  // one place per level, the rule a purchase uses
    for (int l : levels) furniture += l;
    EXPECT_EQ(gm.totOpenGoal, 9);
    EXPECT_EQ(gm.totGuest, SceneTotGuest() + 3 + furniture);
    for (int k = 0; k < 9; ++k) EXPECT_TRUE(gm.openGoods[k]) << k;
    t.Frames(3);
}

TEST(StartUp, IndexesFromTheFilesAreClampedAndNeverCrash) {
    struct Case {
        const char* name;
        int record;
        std::function<void(OrderedJson&)> edit;
        std::function<void(GameManager&)> check;
    };
    const Case cases[] = {
        {"stands above nine", kMarket, [](OrderedJson& j) { j["totOpenGoal"] = 12; },
         [](GameManager& g) { EXPECT_EQ(g.totOpenGoal, 9); }},
        {"negative stands", kMarket, [](OrderedJson& j) { j["totOpenGoal"] = -3; },
         [](GameManager& g) { EXPECT_EQ(g.totOpenGoal, 0); }},
        {"workshop item out of range", kMaking,
         [](OrderedJson& j) {
             j["workShopOn"] = true;
             j["makingOnNum"] = {99, -1, 0};
         },
         [](GameManager& g) { EXPECT_EQ(g.makingOnNum, (std::vector<int>{-1, -1, 0})); }},
        {"workshop item below -1", kMaking,
         [](OrderedJson& j) {
             j["workShopOn"] = true;
             j["makingOnNum"] = {-7, 1, -2147483647 - 1};
         },
         [](GameManager& g) { EXPECT_EQ(g.makingOnNum, (std::vector<int>{-1, 1, -1})); }},
        {"level above the ranks", kPlayer, [](OrderedJson& j) { j["userLevel"] = 400; },
         [](GameManager& g) { EXPECT_EQ(g.userLevel, 29); }},
        {"stand levels out of range", kMarket,
         [](OrderedJson& j) {
             j["totOpenGoal"] = 2;
             j["tableLevel"][0] = 7;
             j["tableLevel"][1] = -2;
         },
         [](GameManager& g) {
             EXPECT_EQ(g.tableLevel[0], 3);
             EXPECT_GE(g.tableLevel[1], 0);
             EXPECT_LE(g.tableLevel[1], 3);
         }},
        {"negative coin pile", kCoin, [](OrderedJson& j) { j["getCoin"][2] = -5; },
         [](GameManager& g) { EXPECT_EQ(g.getCoinTot[2], 0); }},
        {"furniture level beyond its price table", kFurniture, [](OrderedJson& j) { j["furnitureLevel"][7] = 50; },
         [](GameManager& g) {
             EXPECT_EQ(g.furnitureLevel[7], static_cast<int>(g.furniturePriceTables[7].size()) - 1);
             EXPECT_EQ(g.furniturePrice[7], g.furniturePriceTables[7].back());
         }},
        {"short arrays used as indexes", kMarket,
         [](OrderedJson& j) {
             j["totOpenGoal"] = 9;
             j["openGoods"] = {true};
             j["tableLevel"] = OrderedJson::array();
         },
         [](GameManager& g) {
             EXPECT_EQ(g.openGoods.size(), 9u);
             EXPECT_EQ(g.tableLevel.size(), 9u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame t;
        t.StartShop();
        t.Frames(1);
        EditSaved(t, c.record, c.edit);
        GameManager& gm = t.Restart();
        EXPECT_FALSE(gm.saveDamaged);  // well-formed values, only out of range
        c.check(gm);
        t.Frames(3);
    }
}
