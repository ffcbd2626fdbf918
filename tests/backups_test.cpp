// Local backup sets, the last good copy at load, and save export and import.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "TestGame.h"
#include "core/Messages.h"
#include "persistence/Backups.h"

namespace fs = std::filesystem;

namespace {

enum { kPlayer, kMarket, kFurniture, kCoin, kEmpls, kMaking, kQuest, kColor };
const SaveRecordDef& Def(int i) { return SaveRecordDefs()[static_cast<size_t>(i)]; }

std::vector<OrderedJson> Records(const GameManager& gm) {
    std::vector<OrderedJson> out;
    for (auto& d : SaveRecordDefs()) out.push_back(RecordToJson(gm, d));
    return out;
}

std::string Slurp(const std::string& path) {
    auto b = eng::ReadFile(path);
    return b ? *b : std::string();
}

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Every file of the folder (not the log) with its bytes, sub-folders included.
std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        std::string rel = fs::relative(e.path(), dir).string();
        if (rel == "shop.log" || rel == "shop.lock") continue;
        out[rel] = e.is_regular_file() ? Slurp(e.path().string()) : "(dir)";
    }
    return out;
}

// A game whose state differs from the scene's in every record.
void Play(TestGame& t, int64_t coin) {
    GameManager& gm = t.gm();
    gm.coin = coin;
    gm.userLevel = 6;
    gm.tutorial = gm.tutorialEnd = true;  // past the tutorial, so a start leaves them as they are
    gm.stock[2] = 77;
    gm.furniturePrice[45] = 321;
    gm.getCoinTot[1] = 9;
    gm.emplsSkillLevel[0] = 3;  // a learned skill, raised twice
    gm.emplsSkillAct[0] = true;
    gm.makingOnTime[0] = 12.5f;
    gm.acmSell = 4444;
    gm.event2On = true;
    gm.event2Time = 42;
    t.Frames(2);
    FlushSaves();
    t.prefs->Flush();
}

backups::Snapshot Fake(const std::string& kind, int64_t time, int64_t coin) {
    GameManager probe;
    ApplySceneValues(probe);
    probe.coin = coin;
    backups::Snapshot s;
    s.kind = kind;
    s.time = time;
    s.coin = coin;
    for (auto& def : SaveRecordDefs()) {
        std::string json;
        RecordToText(probe, def, json);
        s.files.emplace_back(def.file, EncodeRecordText(json));
    }
    s.files.emplace_back("prefs.json", "{}");
    return s;
}

std::string TempDir() {
    char tmpl[] = "/tmp/shopbackup-XXXXXX";
    return mkdtemp(tmpl);
}

}  // namespace

TEST(Backups, SetsRotateAndTheOldGoOnlyAfterAGoodNewOne) {
    const std::string dir = TempDir();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(backups::WriteSet(dir, Fake("minutes", 1000 + i * 600, 10 + i), 2));
    ASSERT_TRUE(backups::WriteSet(dir, Fake("hourly", 1000, 99), 2));
    auto sets = backups::List(dir);
    ASSERT_EQ(sets.size(), 3u);  // the two newest of ten minutes, the hourly one untouched
    EXPECT_EQ(sets[0].coin, 13);
    EXPECT_EQ(sets[1].coin, 12);
    EXPECT_EQ(sets[2].kind, "hourly");
    // A set that does not decode is not kept, and nothing older goes for it.
    backups::Snapshot bad = Fake("minutes", 9000, 14);
    bad.files[kMarket].second = "not a save";
    EXPECT_FALSE(backups::WriteSet(dir, bad, 2));
    auto after = backups::List(dir);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].coin, 13);
    for (auto& s : after)
        for (auto& def : SaveRecordDefs()) {
            auto copy = backups::ReadFromSet(dir, s.name, def.file);
            ASSERT_TRUE(copy) << s.name << " " << def.file;
            EXPECT_TRUE(backups::FileDecodes(def.file, *copy));
        }
    EXPECT_EQ(std::distance(fs::directory_iterator(backups::Folder(dir)), fs::directory_iterator()), 3);
    fs::remove_all(dir);
}

TEST(Backups, PlayWritesASetAtEachKindsPaceAndTheNewestAreKept) {
    TestGame t;
    GameManager& gm = t.StartShop();
    gm.saveWriter.backupsInline = true;
    t.dt = 1.0f;  // whole game seconds a frame
    for (int round = 1; round <= 5; ++round) {
        gm.coin = 1000 * round;
        t.clock.now += 600;
        t.Frames(600);
    }
    std::map<std::string, int> kinds;
    for (auto& s : backups::List(t.dir)) ++kinds[s.kind];
    EXPECT_EQ(kinds["minutes"], 3);  // five written, the three newest kept
    EXPECT_EQ(kinds["hourly"], 0);
    auto newest = backups::List(t.dir).front();
    EXPECT_NEAR(newest.coin, 5000, 500);  // from the last round (the shop earns and spends a little)
    // The set holds the saved state of that moment.
    GameManager probe;
    ApplySceneValues(probe);
    ApplyRecordText(probe, Def(kPlayer), *backups::ReadFromSet(t.dir, newest.name, Def(kPlayer).file));
    EXPECT_EQ(probe.coin, newest.coin);
}

TEST(Backups, ADamagedSaveAtStartLoadsFromTheNewestGoodSet) {
    TestGame t;
    t.StartShop();
    t.gm().saveWriter.backupsInline = true;
    Play(t, 5000);
    const auto atBackup = Records(t.gm());
    ASSERT_TRUE(t.gm().saveWriter.BackupNow(t.gm(), "minutes"));
    // A newer set whose market copy is itself damaged is passed over.
    t.clock.now += 600;
    t.gm().stock[2] = 88;
    ASSERT_TRUE(t.gm().saveWriter.BackupNow(t.gm(), "minutes"));
    const std::string newest = backups::List(t.dir).front().name;
    Put(backups::Folder(t.dir) + "/" + newest + "/" + Def(kMarket).file, "damaged");
    t.gm().stock[2] = 99;
    FlushSaves();
    const std::string damaged = "eyJzdG9jayI6IFsx";  // cut short mid-file
    Put(t.dir + "/" + Def(kMarket).file, damaged);

    GameManager& back = t.Restart();
    EXPECT_EQ(RecordToJson(back, Def(kMarket)), atBackup[kMarket]);
    EXPECT_EQ(back.stock[2], 77);
    EXPECT_EQ(back.coin, 5000);  // the other records as they were
    EXPECT_EQ(Slurp(t.dir + "/" + Def(kMarket).file + ".bad"), damaged);  // the damaged bytes kept aside
    const std::string told = Txt("persistence.restoredFromBackup");
    bool found = false;
    for (int i = 0; i < 400 && !found; ++i) {
        t.Frames(1);
        for (auto& o : t.engine->scene()->objects())
            if (auto* b = o->GetBehaviour<GetContentText>(); b && !o->destroyed())
                found |= b->getContent.rfind(told.substr(0, told.find("{0}")), 0) == 0;
    }
    EXPECT_TRUE(found) << "the player was not told";
    EXPECT_FALSE(back.saveDamaged);  // not the notice of a partly read save
    FlushSaves();
    EXPECT_NE(Slurp(t.dir + "/" + Def(kMarket).file), damaged);  // written again from the backup
}

TEST(Backups, ExportThenImportOnAFreshFolderGivesBackEveryField) {
    std::string file;
    std::vector<OrderedJson> exported;
    {
        TestGame a;
        a.StartShop();
        Play(a, 123456);
        std::string msg = backups::ExportFromGame(a.gm(), &file);
        ASSERT_FALSE(file.empty()) << msg;
        std::string copy = "/tmp/shopbackup-export-" + std::to_string(::getpid()) + ".txt";
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        file = copy;
    }
    // From the command line, the game not running.
    const std::string fresh = TempDir();
    ASSERT_EQ(backups::ImportCommand(fresh, file, 1798416000), 0);
    {
        backups::Snapshot in;
        ASSERT_EQ(backups::ParseExport(Slurp(file), in), "");
        GameManager probe;
        ApplySceneValues(probe);
        for (auto& def : SaveRecordDefs()) ApplyRecordText(probe, def, Slurp(fresh + "/" + def.file));
        exported = Records(probe);
        ASSERT_EQ(exported[kPlayer]["coin"], 123456);
        ASSERT_EQ(exported[kMarket]["stock"][2], 77);
        ASSERT_EQ(exported[kQuest]["acmSell"], 4444);
        for (auto& [f, bytes] : in.files) {
            if (f == "prefs.json") continue;
            EXPECT_EQ(Slurp(fresh + "/" + f), bytes) << f;
        }
    }
    {
        TestGame b(fresh);
        b.ownsDir = false;
        GameManager& gm = b.StartShop();
        auto got = Records(gm);
        for (int r : {kPlayer, kMarket, kFurniture, kEmpls}) {
            EXPECT_EQ(got[r], exported[r]) << Def(r).file;
        }
        EXPECT_EQ(gm.acmSell, 4444);
        EXPECT_TRUE(gm.event2On);
        EXPECT_NEAR(gm.event2Time, 42, 0.5);
    }
    // From the settings, into a running game: it reloads on the imported state.
    {
        TestGame c;
        c.StartShop();
        c.Frames(2);
        std::string msg = backups::ImportIntoGame(c.gm(), file);
        EXPECT_EQ(msg, Txt("persistence.imported"));
        c.Frames(3);  // the reload: the title waits for a tap
        ASSERT_EQ(c.Script("tap 360 900"), "");
        c.Seconds(3);
        ASSERT_NE(GameManager::instance, nullptr);
        auto got = Records(*GameManager::instance);
        for (int r : {kPlayer, kMarket, kFurniture, kEmpls}) {
            EXPECT_EQ(got[r], exported[r]) << Def(r).file;
        }
        EXPECT_EQ(backups::List(c.dir).front().kind, "beforeImport");  // what it held before is kept
    }
    fs::remove_all(fresh);
    fs::remove(file);
}

TEST(Backups, DamagedImportFilesChangeNothing) {
    TestGame src;
    src.StartShop();
    Play(src, 777);
    backups::Snapshot good = backups::SnapshotOf(src.gm(), "export", 1798416000);
    const std::string goodText = backups::ExportText(good);
    auto withRecord = [&](int record, const std::function<void(OrderedJson&)>& edit) {
        backups::Snapshot s = good;
        OrderedJson j = OrderedJson::parse(*eng::Base64Decode(s.files[static_cast<size_t>(record)].second));
        edit(j);
        s.files[static_cast<size_t>(record)].second = EncodeRecordText(j.dump(2));
        return backups::ExportText(s);  // a correct checksum over a bad member
    };
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string t = goodText;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    backups::Snapshot missing = good;
    missing.files.erase(missing.files.begin() + kQuest);
    backups::Snapshot twice = good;
    twice.files.push_back(good.files[kCoin]);
    backups::Snapshot badPrefs = good;
    badPrefs.files.back().second = "[1, 2]";
    std::string deep(200, '[');
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"an empty file", ""},
        {"not an export", "hello\nworld\n"},
        {"a newer version", replace("save export 1", "save export 2")},
        {"an older version", replace("save export 1", "save export 0")},
        {"a wrong checksum", goodText.substr(0, goodText.size() - 3) + "00\n"},
        {"cut in half", goodText.substr(0, goodText.size() / 2)},
        {"one byte changed", replace("playerData.json ", "playerData.json Q")},
        {"a record missing", backups::ExportText(missing)},
        {"a record twice", backups::ExportText(twice)},
        {"a member of the wrong type", withRecord(kPlayer, [](OrderedJson& j) { j["coin"] = "many"; })},
        {"a member missing", withRecord(kMarket, [](OrderedJson& j) { j.erase("stock"); })},
        {"negative coins", withRecord(kPlayer, [](OrderedJson& j) { j["coin"] = -5; })},
        {"a member nested too deep", withRecord(kCoin, [&](OrderedJson& j) { j["getCoin"] = OrderedJson::parse(deep + std::string(200, ']'), nullptr, false, true); })},
        {"preferences that are not an object", backups::ExportText(badPrefs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame t;
        t.StartShop();
        Play(t, 555);
        const auto before = Contents(t.dir);
        const auto recordsBefore = Records(t.gm());
        const std::string file = t.dir + "-import.txt";
        Put(file, c.text);
        backups::Snapshot parsed;
        EXPECT_FALSE(backups::ParseExport(c.text, parsed).empty());
        // In the running game: refused with a reason, nothing replaced, no reload.
        std::string msg = backups::ImportIntoGame(t.gm(), file);
        EXPECT_EQ(msg.rfind(Txt("persistence.importRefused"), 0), 0u) << msg;
        EXPECT_GT(msg.size(), Txt("persistence.importRefused").size() + 1) << "no reason given";
        EXPECT_EQ(Records(t.gm()), recordsBefore);
        // From the command line.
        EXPECT_EQ(backups::ImportCommand(t.dir, file, 1798416000), 2);
        EXPECT_EQ(Contents(t.dir), before);
        fs::remove(file);
    }
}

TEST(Backups, AKillWhileASetIsWrittenLeavesTheOlderSetsReadable) {
    const std::string dir = TempDir();
    ASSERT_TRUE(backups::WriteSet(dir, Fake("minutes", 1000, 1), 2));
    ASSERT_TRUE(backups::WriteSet(dir, Fake("minutes", 1600, 2), 2));
    const auto before = Contents(dir);
    int64_t ops = 0;
    // Killed before each file operation of one set written over a full rotation (one older set removed).
    {
        int64_t n = 0;
        for (;; ++n) {
            const std::string d = dir + "-count";
            fs::remove_all(d);
            fs::copy(dir, d, fs::copy_options::recursive);
            pid_t pid = fork();
            if (pid == 0) {
                eng::SetFileOpKillAfter(n);
                backups::WriteSet(d, Fake("minutes", 2200, 3), 2);
                _exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            const bool killed = WEXITSTATUS(status) == 86;
            auto sets = backups::List(d);
            backups::CleanUp(d);
            // Never fewer than the two older sets' worth of good copies, and every listed set reads whole.
            ASSERT_GE(sets.size(), 2u) << "killed before operation " << n;
            for (auto& s : sets)
                for (auto& def : SaveRecordDefs()) {
                    auto copy = backups::ReadFromSet(d, s.name, def.file);
                    ASSERT_TRUE(copy && backups::FileDecodes(def.file, *copy)) << s.name << " after a kill at " << n;
                }
            for (auto& e : fs::directory_iterator(backups::Folder(d)))
                EXPECT_NE(e.path().filename().string().rfind(".incoming", 0), 0u) << "left after the clean-up";
            if (killed && n < 3) {
                EXPECT_EQ(Contents(d), before);  // nothing visible yet
            }
            fs::remove_all(d);
            if (!killed) break;
            ASSERT_LT(n, 500) << "the set never finished";
        }
        ops = n;
    }
    EXPECT_GT(ops, 9 * 3);  // each of the nine files opened, written and flushed
    fs::remove_all(dir);
}

TEST(Backups, TheListInTheSettingsRestoresASetOnlyAfterAsking) {
    TestGame t;
    GameManager& gm = t.StartShop();
    Play(t, 5000);
    ASSERT_TRUE(gm.saveWriter.BackupNow(gm, "minutes"));
    gm.coin = 9999;
    t.Frames(2);
    for (const char* step : {"press SettingButton", "frames 2", "press BackupsButton", "frames 2"}) ASSERT_EQ(t.Script(step), "") << step;
    const Object* row = t.engine->scene()->Find("BackupRow0");
    ASSERT_TRUE(row && row->activeInHierarchy());
    EXPECT_NE(row->text->text.find("5,000"), std::string::npos) << row->text->text;
    EXPECT_FALSE(t.engine->scene()->Find("BackupRow1")->activeInHierarchy());
    // Asked first; saying no changes nothing.
    ASSERT_EQ(t.Script("press BackupRestore0"), "");
    ASSERT_EQ(t.Script("press BackupsConfirmNo"), "");
    t.Frames(2);
    EXPECT_EQ(t.gm().coin, 9999);
    ASSERT_EQ(t.Script("press BackupRestore0"), "");
    ASSERT_EQ(t.Script("press BackupsConfirmYes"), "");
    t.Frames(3);  // the reload: the title waits for a tap
    ASSERT_EQ(t.Script("tap 360 900"), "");
    t.Seconds(3);
    ASSERT_NE(GameManager::instance, nullptr);
    EXPECT_EQ(GameManager::instance->coin, 5000);
    // The state it replaced is a set of its own.
    bool kept = false;
    for (auto& s : backups::List(t.dir)) kept |= s.kind == "beforeRestore" && s.coin == 9999;
    EXPECT_TRUE(kept);
}
