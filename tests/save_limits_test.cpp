// The load limits and the odd folders a save lives in: counters that stop at their
// bound, imports held to the load's limits and read with their size checked first,
// records gone or replaced by something else, a record mended member by member, and
// links in the data folder that are never followed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "TestGame.h"
#include "core/Messages.h"
#include "persistence/Backups.h"
#include "platform/JsonLimit.h"
#include "platform/CloudClient.h"
#include "store/colors/ColorManager.h"
#include "tools/player/Simulate.h"

namespace fs = std::filesystem;

namespace {

// The values are positions in SaveRecordDefs(), so the order here must follow that table. A record
// inserted in the middle there would make every later name point at the wrong file.
enum { kPlayer, kMarket, kFurniture, kCoin, kEmpls, kMaking, kQuest, kColor };
const SaveRecordDef& Def(int i) { return SaveRecordDefs()[static_cast<size_t>(i)]; }

// A file that can't be read gives the same empty string as an empty file, so tests that care about
// the difference check existence separately.
std::string Slurp(const std::string& path) { return eng::ReadFile(path).value_or(""); }
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }

// Never throws: text that isn't base64 gives a null value and bytes that aren't JSON give a
// discarded one. Neither is an object, which is what callers test with is_object().
OrderedJson Decode(const std::string& text) {
    auto b = eng::Base64Decode(text);
    return b ? OrderedJson::parse(*b, nullptr, false) : OrderedJson();
}

// Works on the file, not on the running game, so pending saves must be flushed before it and the
// game restarted after it. The record is encoded again after the edit, so a load gets past the
// decoding and meets the changed members themselves. The ASSERT leaves only this helper; the
// calling test carries on.
void EditRecord(const std::string& dir, int record, const std::function<void(OrderedJson&)>& edit) {
    const std::string path = dir + "/" + Def(record).file;
    OrderedJson j = Decode(Slurp(path));
    ASSERT_TRUE(j.is_object()) << path;
    edit(j);
    Put(path, EncodeRecord(j));
}

// The floating messages shown over `frames` frames.
std::set<std::string> Notices(TestGame& t, int frames) {
    // The scene is looked at after each single frame because a message may come and go within the
    // span. The set merges repeats, so it tells whether a text was shown but not how often. The
    // game really runs during these frames, so its timers move on.
    std::set<std::string> out;
    for (int i = 0; i < frames; ++i) {
        t.Frames(1);
        for (auto& o : t.engine->scene()->objects())
            if (auto* b = o->GetBehaviour<GetContentText>(); b && !o->destroyed()) out.insert(b->getContent);
    }
    return out;
}

// Compares only the part before the first {0}, since the filled-in value is not known here.
// "Restored {0} files" would match any notice starting with "Restored ". A text with no
// placeholder makes find return npos, and then the whole text is the prefix.
bool Told(const std::set<std::string>& notices, const std::string& text) {
    const std::string head = text.substr(0, text.find("{0}"));
    for (auto& n : notices)
        if (n.rfind(head, 0) == 0) return true;
    return false;
}

// A played shop with a backup set; its coin and stock say which moment a record is from.
void PlayedWithBackup(TestGame& t, int64_t coin) {
    GameManager& gm = t.StartShop();
    // The value of BackupNow is asserted below, and tests read the set straight after this
    // function returns.
    gm.saveWriter.backupsInline = true;
    gm.coin = coin;
    gm.userLevel = 6;
    gm.tutorial = gm.tutorialEnd = true;
    // Marks of this moment: later tests expect stock 77 and acmSell 4444 when a record came from
    // the backup, and MomentOf uses 4444 to tell the played shop from an imported one. Change them
    // here and those tests must change too.
    gm.stock[2] = 77;
    gm.acmSell = 4444;
    t.Frames(2);
    // Records and preferences are flushed by separate calls, and both come before the backup so
    // that the folder and the set show the same moment.
    FlushSaves();
    t.prefs->Flush();
    ASSERT_TRUE(gm.saveWriter.BackupNow(gm, "minutes"));
}

// The same as a folder the command line works on: no game holds it.
std::string PlayedFolder(TestGame& t) {
    t.ownsDir = true;
    PlayedWithBackup(t, 5000);
    // The backup needs the running game, so the engine goes only after it. From here on, t stands
    // for the folder alone.
    t.engine.reset();
    return t.dir;
}

// mkdtemp fills in the X characters in place, so the template has to be a writable array. The
// caller removes the folder.
std::string TempDir() {
    char tmpl[] = "/tmp/shoplimits-XXXXXX";
    return mkdtemp(tmpl);
}

// An export of a played shop whose record `record` is edited after the fact (the checksum still right).
// `prefsText` replaces its preference file when given.
std::string ExportWith(int record, const std::function<void(OrderedJson&)>& edit, const std::string& prefsText = "") {
    // A game of its own, gone when the function returns. Only the text survives, so the export
    // shares no folder with the test that imports it.
    TestGame src;
    src.StartShop();
    src.Frames(2);
    backups::Snapshot s = backups::SnapshotOf(src.gm(), "export", 1798416000);
    if (!prefsText.empty())
        for (auto& [f, b] : s.files)
            if (f == "prefs.json") b = prefsText;
    if (edit) {
        // The record's index is used as its place in s.files, which holds only while a snapshot
        // lists the records first and in the order of SaveRecordDefs(). The preference file is
        // found by name instead.
        OrderedJson j = OrderedJson::parse(*eng::Base64Decode(s.files[static_cast<size_t>(record)].second));
        edit(j);
        s.files[static_cast<size_t>(record)].second = EncodeRecordText(j.dump(2));
    }
    // The text is built after the edits, so a later refusal is due to the edited member and not to
    // a checksum that no longer fits.
    return backups::ExportText(s);
}

// The command's own messages, from stderr.
int Captured(const std::function<int()>& run, std::string& out) {
    // Anything already buffered must go to the real stderr first, or it would end up in the
    // captured text.
    std::fflush(stderr);
    char tmpl[] = "/tmp/shoplimits-err-XXXXXX";
    int fd = mkstemp(tmpl);
    // A second descriptor for the real stderr, kept because dup2 closes what descriptor 2 referred
    // to.
    int saved = dup(2);
    dup2(fd, 2);
    int code = run();
    // Flushed while descriptor 2 still points at the temporary file; after the switch back,
    // buffered messages would go to the real stderr and be missing from out.
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    ::close(fd);
    // Replaces what out held, so one string can serve several runs in a row.
    out = Slurp(tmpl);
    fs::remove(tmpl);
    return code;
}

}  // namespace

// ---------------------------------------------------------------- counters that only grow

TEST(SaveLimits, EveryCounterThatOnlyGrowsStopsAtItsBound) {
    TestGame t;
    t.ownsDir = true;
    GameManager& first = t.StartShop();
    first.tutorial = first.tutorialEnd = true;
    t.Frames(2);
    FlushSaves();
    // Each counter saved at the largest value its type holds, as a long game (or an edit) leaves it.
    const std::vector<std::string> ints = {"acmSell", "todayBuy", "todaySell", "todayAds", "todayGuestS", "todayQuest"};
    const std::vector<std::string> longs = {"acmCoin", "acmAds", "acmMake", "acmPur"};
    EditRecord(t.dir, kQuest, [&](OrderedJson& j) {
        for (auto& m : ints) j[m] = INT32_MAX;
        for (auto& m : longs) j[m] = INT64_MAX;
        // The flags keep their number and are all cleared, so the daily quest step below finds
        // none already set.
        j["dayQuestDay"] = std::vector<bool>(j["dayQuestDay"].size(), false);
    });
    EditRecord(t.dir, kMarket, [](OrderedJson& j) { j["totOpenGoal"] = INT32_MAX; });
    GameManager& gm = t.Restart();
    // Reads a counter by name from the live game by way of the record's JSON, widened to 64 bits
    // so that both lists can share it. It works only for members of the quest record, which is why
    // totOpenGoal is read from its field below.
    auto value = [&](const std::string& m) -> int64_t {
        return RecordToJson(gm, Def(kQuest))[m].get<int64_t>();
    };
    for (auto& m : ints) EXPECT_EQ(value(m), HighestOf(m.c_str(), INT64_MAX)) << m << " is loaded at its bound";
    for (auto& m : longs) EXPECT_EQ(value(m), HighestOf(m.c_str(), INT64_MAX)) << m;
    // Gives the checks above their meaning: if HighestOf merely handed back INT64_MAX for acmCoin,
    // a counter saved at INT64_MAX would equal it with no bound at work at all.
    EXPECT_LT(HighestOf("todayGuestS", INT64_MAX), INT32_MAX) << "every counter has a stated bound";
    EXPECT_LT(HighestOf("acmCoin", INT64_MAX), INT64_MAX);

    // Every place that counts: a special visitor's arrival, an advert, an order, a sale, a daily quest, income.
    gm.coin = 1000000000;
    // The steps run in this order on one game and build on each other: the stand is opened before
    // goods are ordered for it and sold from it.
    struct Step {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"a special visitor arrives",
         [&] {
             // Each timer is set to its own maximum so that the visitor is due in the next frame
             // instead of after a long wait. The loop stops at the shorter of the two arrays.
             for (size_t v = 0; v < gm.guestSSpawnTime.size() && v < gm.guestSSpawnMaxTime.size(); ++v)
                 gm.guestSSpawnTime[v] = gm.guestSSpawnMaxTime[v];
             t.Frames(1);
         }},
        {"an advert is watched", [&] { gm.AdsReward(0); }},
        {"the first stand opens",
         [&] {
             gm.ClickTableButton(0);
             t.Frames(1);
             // The steps check their own effect where they can. An action the game turned down
             // would leave the counters at their bounds and pass without having counted anything.
             EXPECT_TRUE(gm.openGoods[0]);
         }},
        {"goods are ordered",
         [&] {
             gm.stock[0] = 1000;
             const int before = gm.box[0];
             gm.OrderGoods(0, 0, 10);
             EXPECT_EQ(gm.box[0], before + 10) << "the order went through";
         }},
        {"a customer buys",
         [&] {
             gm.curGoods[0] = 50;
             gm.GeustGetItem(0, nullptr);
             EXPECT_LT(gm.curGoods[0], 50) << "the sale went through";
         }},
        {"the daily quests are checked", [&] { gm.QuestDayCheck(); }},
        {"a second of income", [&] { gm.SecondCoin(); }},
        {"a play minute", [&] { t.Seconds(60); }},
    };
    // Equality catches both kinds of failure after every step: a counter that moved past its bound
    // and one that wrapped round or fell back.
    for (auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.run();
        for (auto& m : ints) EXPECT_EQ(value(m), HighestOf(m.c_str(), INT64_MAX)) << m;
        for (auto& m : longs) EXPECT_EQ(value(m), HighestOf(m.c_str(), INT64_MAX)) << m;
        EXPECT_LE(gm.totOpenGoal, HighestOf("totOpenGoal", INT64_MAX));
    }
    // What is saved at the bound loads with nothing to repair.
    FlushSaves();
    // A second GameManager, apart from the running one, takes in the flushed record. An empty
    // report shows that the bound itself counts as in range; a load that accepted only smaller
    // values would list every counter here as repaired.
    GameManager probe;
    ApplySceneValues(probe);
    LoadReport rep = ApplyRecordText(probe, Def(kQuest), Slurp(t.dir + "/" + Def(kQuest).file));
    EXPECT_TRUE(rep.repaired.empty() && rep.badMembers.empty()) << ::testing::PrintToString(rep.repaired);
}

TEST(SaveLimits, IndexBoundsMatchTheGameData) {
    TestGame t;
    t.ownsDir = true;
    GameManager& gm = t.StartShop();
    ASSERT_NE(gm.ColorManager, nullptr);
    // Goes through every field with the prefix instead of a fixed list, so a palette index added
    // later is checked too. The bound is the last index: with 20 colours it must be 19.
    for (auto& def : SaveRecordDefs())
        for (auto& f : def.fields)
            if (std::string(f.name).rfind("selectColor", 0) == 0) {  // an index into the palette
                EXPECT_EQ(HighestOf(f.name, INT64_MAX), gm.ColorManager->ColorCount() - 1) << f.name;
            }
    EXPECT_EQ(HighestOf("makingOnNum", INT64_MAX), static_cast<int64_t>(gm.ObjImageMake.size()) - 1);
    // Here the bound is the size itself, not one less: with 10 fame steps the highest level is 10,
    // because the last level has no step to a next one.
    EXPECT_EQ(HighestOf("userLevel", INT64_MAX), static_cast<int64_t>(gm.fameUnit.size())) << "the last level has no fame step";
}

TEST(SaveLimits, TheSimulatorsPurseSaturatesNearTheLimit) {
    // Starts 5 below the maximum, so adding the first 10 already passes it. Plain signed addition
    // would overflow there, which C++ leaves undefined; the sum has to stop at INT64_MAX instead.
    EXPECT_EQ(CurrencySum(INT64_MAX - 5, 10, 10), INT64_MAX);
    EXPECT_EQ(CurrencySum(INT64_MAX, INT64_MAX, INT64_MAX), INT64_MAX);
    EXPECT_EQ(CurrencySum(1, 2, 3), 6);
}

// ---------------------------------------------------------------- imports held to the load's limits

TEST(SaveLimits, AnImportHoldingWhatALoadWouldRepairIsRefusedNamingTheMember) {
    // member must belong to record, since it is the name the refusal has to contain. Most values
    // are of the right type but out of range; the stock case is wrong by its length of 200, with
    // ordinary numbers inside.
    struct Case {
        const char* member;
        int record;
        std::function<void(OrderedJson&)> edit;
    } cases[] = {
        {"userLevel", kPlayer, [](OrderedJson& j) { j["userLevel"] = INT32_MAX; }},
        {"tableLevel", kMarket, [](OrderedJson& j) { j["tableLevel"][0] = 999; }},
        {"totOpenGoal", kMarket, [](OrderedJson& j) { j["totOpenGoal"] = 50; }},
        {"makingOnNum", kMaking, [](OrderedJson& j) { j["makingOnNum"][0] = 999; }},
        {"selectColorMainWall", kColor, [](OrderedJson& j) { j["selectColorMainWall"] = 99; }},
        {"todayGuestS", kQuest, [](OrderedJson& j) { j["todayGuestS"] = INT32_MAX; }},
        {"stock", kMarket, [](OrderedJson& j) { j["stock"] = std::vector<int>(200, 5); }},
    };
    const std::string dir = TempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const std::string text = ExportWith(c.record, c.edit);
        backups::Snapshot s;
        // The same text goes through the parser and then through the whole command, so the test
        // shows both that the reason names the member and that the command acts on it.
        const std::string why = backups::ParseExport(text, s);
        EXPECT_NE(why.find(Txt("persistence.importBadMember")), std::string::npos) << why;
        EXPECT_NE(why.find(c.member), std::string::npos) << why;
        const std::string file = dir + "/in.txt";
        Put(file, text);
        std::string err;
        EXPECT_EQ(Captured([&] { return backups::ImportCommand(dir + "/data", file, 1798416000); }, err), 2);
        EXPECT_NE(err.find(c.member), std::string::npos) << err;
        // The data folder starts out without any record, so a file here could only have been
        // written by the refused import.
        EXPECT_FALSE(fs::exists(dir + "/data/" + Def(c.record).file));
    }
    fs::remove_all(dir);
}

TEST(SaveLimits, AnExportWithCrlfLineEndsIsAccepted) {
    const std::string text = ExportWith(kPlayer, [](OrderedJson& j) { j["coin"] = 4242; });
    std::string crlf;
    // Each line grows by one byte, so the bytes differ from those the export was written with and
    // the checksum must still be accepted.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    backups::Snapshot s;
    // An empty string from ParseExport means accepted; anything else is the reason for refusing.
    ASSERT_EQ(backups::ParseExport(crlf, s), "");
    const std::string dir = TempDir();
    Put(dir + "/in.txt", crlf);
    std::string err;
    ASSERT_EQ(Captured([&] { return backups::ImportCommand(dir + "/data", dir + "/in.txt", 1798416000); }, err), 0) << err;
    EXPECT_EQ(Decode(Slurp(dir + "/data/" + Def(kPlayer).file))["coin"], 4242);
    fs::remove_all(dir);
}

TEST(SaveLimits, AHugeImportIsRefusedWithoutBeingRead) {
    const std::string dir = TempDir();
    const std::string file = dir + "/huge.txt";
    {
        std::ofstream(file) << "clothes-shop save export 1\n";
    }
    ASSERT_EQ(::truncate(file.c_str(), int64_t{1} << 30), 0);  // a gigabyte, sparse: nothing on the disk
    // In a child, whose peak memory tells whether the file was read.
    rusage before{};
    // The parent's peak so far is the baseline, because a forked child starts with the parent's
    // memory and would otherwise be blamed for it.
    getrusage(RUSAGE_SELF, &before);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open("/dev/null", O_WRONLY);
        dup2(fd, 2);
        // _exit ends the child without running exit handlers or flushing stdio buffers copied from
        // the parent, so the test program's own ending happens once.
        _exit(backups::ImportCommand(dir + "/data", file, 1798416000));
    }
    int status = 0;
    // Filled by wait4 with the usage of this one child; RUSAGE_CHILDREN would mix in other
    // children already waited for.
    rusage child{};
    ::wait4(pid, &status, 0, &child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // Linux gives ru_maxrss in kilobytes, so the allowance is 256 MiB. Reading the gigabyte whole
    // would pass it about four times over, while ordinary growth stays well below.
    EXPECT_LT(child.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes: the file was read whole";
    std::string err;
    // Run again in this process because the child's messages went to /dev/null.
    Captured([&] { return backups::ImportCommand(dir + "/data", file, 1798416000); }, err);
    EXPECT_NE(err.find(Txt("persistence.importTooBig")), std::string::npos) << err;
    // Nor is a device read (it never ends).
    Captured([&] { return backups::ImportCommand(dir + "/data", "/dev/zero", 1798416000); }, err);
    // A device such as /dev/zero reports a size of 0, so a size limit alone would let it through;
    // the refusal has to come from another check and carries another message.
    EXPECT_NE(err.find(Txt("persistence.importNotExport")), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir + "/data/" + Def(kPlayer).file));
    fs::remove_all(dir);
}

// ---------------------------------------------------------------- records gone or replaced

TEST(SaveLimits, ARecordGoneOrReplacedIsTakenFromTheBackups) {
    const std::string market = Def(kMarket).file;
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& dir)> arrange;
    } cases[] = {
        {"missing", [](const std::string& p, const std::string&) { fs::remove(p); }},
        {"a FIFO", [](const std::string& p, const std::string&) { fs::remove(p); ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a dangling link", [](const std::string& p, const std::string& d) { fs::remove(p); fs::create_symlink(d + "/nowhere", p); }},
        {"a looping link", [](const std::string& p, const std::string&) { fs::remove(p); fs::create_symlink(p, p); }},
        {"a device",
         [](const std::string& p, const std::string&) {
             fs::remove(p);
             // Making a device node needs privileges a test run often lacks. The fallback is a
             // link to /dev/null, which is the same device (1, 3) reached by another way.
             if (::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) fs::create_symlink("/dev/null", p);
         }},
        {"a directory", [](const std::string& p, const std::string&) { fs::remove(p); fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame t;
        t.ownsDir = true;
        PlayedWithBackup(t, 5000);
        t.gm().stock[2] = 99;  // after the backup: what the record held is lost with it
        FlushSaves();
        // Done after the flush, since a later save would put a regular file back in its place.
        c.arrange(t.dir + "/" + market, t.dir);
        GameManager& back = t.Restart();
        EXPECT_EQ(back.stock[2], 77) << "from the backup set";
        EXPECT_EQ(back.coin, 5000);
        EXPECT_TRUE(Told(Notices(t, 300), Txt("persistence.restoredFromBackup")));
        FlushSaves();
        // symlink_status looks at the path itself. Plain status would follow a link and could call
        // it a regular file when the link was still there.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.dir + "/" + market))) << "written again as a file";
        EXPECT_EQ(Decode(Slurp(t.dir + "/" + market))["stock"][2], 77);
    }
}

TEST(SaveLimits, ARecordLinkedToAFileElsewhereIsReadButNeverWrittenThrough) {
    TestGame t;
    t.ownsDir = true;
    PlayedWithBackup(t, 5000);
    t.gm().stock[2] = 99;
    FlushSaves();
    // The outside file sits next to the data folder, not in it, so the test has to remove it
    // itself.
    const std::string market = t.dir + "/" + Def(kMarket).file, outside = t.dir + "-outside";
    fs::rename(market, outside);
    fs::create_symlink(outside, market);
    const std::string before = Slurp(outside);
    GameManager& back = t.Restart();
    // The backup set holds 77, so 99 can only have come through the link.
    EXPECT_EQ(back.stock[2], 99) << "the linked file's progress, not an older backup";
    back.stock[2] = 100;
    FlushSaves();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(market))) << "saved as a file of its own";
    EXPECT_EQ(Decode(Slurp(market))["stock"][2], 100);
    EXPECT_EQ(Slurp(outside), before) << "nothing written through the link";
    fs::remove(outside);
}

// The counterpart of the restore tests: a new folder lacks its records too, but with no backups
// and no earlier play that must not be taken for damage.
TEST(SaveLimits, ANewPlayerStartsFreshWithNoMessage) {
    TestGame t;
    t.ownsDir = true;
    GameManager& gm = t.StartShop();
    const auto notices = Notices(t, 300);
    EXPECT_FALSE(gm.saveDamaged);
    EXPECT_FALSE(Told(notices, Txt("persistence.restoredFromBackup")));
    EXPECT_FALSE(Told(notices, Txt("saveDamaged")));
}

TEST(SaveLimits, ARecordWithSomeBadMembersKeepsItsGoodOnes) {
    TestGame t;
    t.ownsDir = true;
    PlayedWithBackup(t, 5000);
    // After the backup: progress in the good members of the quest record.
    t.gm().acmSell = 6000;
    t.gm().todaySell = 12;
    FlushSaves();
    EditRecord(t.dir, kQuest, [](OrderedJson& j) {
        j["todaySell"] = "twelve";  // of the wrong type
        j.erase("acmAds");          // missing
    });
    GameManager& back = t.Restart();
    // The backup holds 4444 here, so 6000 shows that the record was mended member by member and
    // not swapped as a whole.
    EXPECT_EQ(back.acmSell, 6000) << "a good member is kept, not replaced by the older copy";
    // PlayedWithBackup never sets todaySell, so the older copy holds 0 and the 12 sold since is
    // lost with the bad member.
    EXPECT_EQ(back.todaySell, 0) << "a bad member from the backup copy";
    EXPECT_TRUE(Told(Notices(t, 300), Txt("persistence.restoredFromBackup")));
    EXPECT_TRUE(fs::exists(t.dir + "/" + Def(kQuest).file + ".bad"));
    // A whole record that is not JSON still comes whole from the backups.
    t.gm().acmSell = 7000;
    FlushSaves();
    Put(t.dir + "/" + Def(kQuest).file, "not base64!");
    // With nothing readable left there is no member to keep, so the 7000 just saved gives way to
    // the backup's 4444.
    EXPECT_EQ(t.Restart().acmSell, 4444);
}

// ---------------------------------------------------------------- links and targets in the data folder

TEST(SaveLimits, LinksInTheDataFolderAreNeverFollowed) {
    // A null edit leaves the export as it was. It has to be a valid one, so that the import
    // folder's link is the reason it isn't picked up.
    const std::string exported = ExportWith(kPlayer, nullptr);
    TestGame t;
    t.ownsDir = true;
    PlayedWithBackup(t, 5000);
    GameManager& gm = t.gm();
    const std::string outside = t.dir + "-outside";
    // The outside folder is dressed up as a backups folder, with an old set and an unfinished one,
    // so code that followed a link would find something to list, rotate out or clean up and so
    // leave a trace.
    fs::create_directories(outside + "/minutes-20000101-000000");
    Put(outside + "/victim", "outside the data folder");
    Put(outside + "/.incoming-0000", "looks like a cut-short set");
    Put(outside + "/minutes-20000101-000000/set.json", "{\"kind\":\"minutes\",\"time\":1,\"files\":[]}");
    // backups, exports and import as links to the outside folder.
    fs::remove_all(backups::Folder(t.dir));
    for (const std::string& f : {backups::Folder(t.dir), backups::ExportFolder(t.dir), backups::ImportFolder(t.dir)})
        fs::create_symlink(outside, f);
    Put(outside + "/in.txt", exported);
    // A map from path to content, taken once all the bait is in place. Comparing it with the same
    // map at the end shows added, removed and changed files alike; folders count by their path
    // only.
    const auto before = [&] {
        std::map<std::string, std::string> m;
        for (auto& e : fs::recursive_directory_iterator(outside)) m[e.path().string()] = e.is_regular_file() ? Slurp(e.path().string()) : "";
        return m;
    }();
    backups::CleanUp(t.dir);
    EXPECT_TRUE(backups::List(t.dir).empty());
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(gm.saveWriter.BackupNow(gm, "minutes"));  // rotation would remove the oldest
    std::string path;
    backups::ExportFromGame(gm, &path);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(backups::NewestImportFile(t.dir), "");
    // The cloud's folder store as a link too: no account is written through it, its mode stays.
    const auto modeBefore = fs::status(outside).permissions();
    fs::create_symlink(outside, t.dir + "/cloudStore");
    {
        // The scope ends the store before the permissions and the contents of the outside folder
        // are compared, so nothing it does while closing is missed.
        eng::CloudClient store("", t.dir + "/cloudStore", 2000);
        store.CreateAccount();
        ASSERT_TRUE(store.WaitForResult(10000));
        auto results = store.TakeResults();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_NE(results[0].status, eng::CloudResult::Ok);
    }
    EXPECT_EQ(fs::status(outside).permissions(), modeBefore);
    // Starting the game is one more chance to follow the links, so it happens before the final
    // comparison.
    GameManager& back = t.Restart();
    t.Frames(5);
    (void)back;
    std::map<std::string, std::string> after;
    for (auto& e : fs::recursive_directory_iterator(outside)) after[e.path().string()] = e.is_regular_file() ? Slurp(e.path().string()) : "";
    EXPECT_EQ(after, before);
    fs::remove_all(outside);
}

TEST(SaveLimits, AnExportOntoAFileOfTheDataFolderIsRefused) {
    TestGame t;
    const std::string dir = PlayedFolder(t);  // the command line runs on a folder no game holds
    const std::string player = Slurp(dir + "/" + Def(kPlayer).file);
    // An existing record, the preferences, a new name, a path under backups, and a path that
    // passes through exports and out again. The last one names the player record only once its
    // dots are resolved, so comparing the text of the paths would not be enough.
    for (const std::string& target : {dir + "/" + Def(kPlayer).file, dir + "/prefs.json", dir + "/new.txt",
                                      dir + "/backups/x.txt", dir + "/./exports/../" + Def(kPlayer).file}) {
        SCOPED_TRACE(target);
        std::string err;
        EXPECT_EQ(Captured([&] { return backups::ExportCommand(dir, target, 1798416000); }, err), 2);
        EXPECT_NE(err.find("inside the data folder"), std::string::npos) << err;
    }
    EXPECT_EQ(Slurp(dir + "/" + Def(kPlayer).file), player);
    EXPECT_FALSE(fs::exists(dir + "/new.txt"));
    std::string err;
    EXPECT_EQ(Captured([&] { return backups::ExportCommand(dir, dir + "/exports/mine.txt", 1798416000); }, err), 0) << err;
    // This file lies beside the data folder, yet its path begins with the same characters. A plain
    // prefix comparison would take it for a file inside and refuse it.
    EXPECT_EQ(Captured([&] { return backups::ExportCommand(dir, dir + "-mine.txt", 1798416000); }, err), 0) << err;
    backups::Snapshot s;
    EXPECT_EQ(backups::ParseExport(Slurp(dir + "-mine.txt"), s), "");
    fs::remove(dir + "-mine.txt");
}

// ---------------------------------------------------------------- an import into a damaged folder

TEST(SaveLimits, AnImportIntoAFolderWithADamagedRecordKeepsItsBytesInTheSet) {
    TestGame t;
    const std::string dir = PlayedFolder(t);
    // Clears the set made by PlayedFolder, so the single set expected below is the one the import
    // makes.
    fs::remove_all(backups::Folder(dir));
    const std::string damaged = "eyJjb2luIjogNTAwMCwgImdvbGQiOiA";  // cut short
    Put(dir + "/" + Def(kPlayer).file, damaged);
    const std::string market = Slurp(dir + "/" + Def(kMarket).file);
    const std::string file = dir + "-in.txt";
    Put(file, ExportWith(kPlayer, [](OrderedJson& j) { j["coin"] = 31; }));
    std::string err;
    ASSERT_EQ(Captured([&] { return backups::ImportCommand(dir, file, 1798416000); }, err), 0) << err;
    fs::remove(file);
    // The import succeeds with code 0 and still has to name the damaged record in its messages.
    EXPECT_NE(err.find(Def(kPlayer).file), std::string::npos) << "the player is told: " << err;
    auto sets = backups::List(dir);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].kind, "beforeImport");
    // The set holds the damaged record twice: its exact bytes under the name with .bad, and under
    // its usual name a version that decodes, so that restoring the set works.
    EXPECT_EQ(backups::ReadFromSet(dir, sets[0].name, std::string(Def(kPlayer).file) + ".bad"), damaged);
    EXPECT_EQ(backups::ReadFromSet(dir, sets[0].name, Def(kMarket).file), market) << "the sound records as they were";
    auto mended = backups::ReadFromSet(dir, sets[0].name, Def(kPlayer).file);
    ASSERT_TRUE(mended);
    EXPECT_TRUE(backups::FileDecodes(Def(kPlayer).file, *mended)) << "the set restores like any other";
    EXPECT_EQ(Decode(Slurp(dir + "/" + Def(kPlayer).file))["coin"], 31);
}

// ---------------------------------------------------------------- an unwritable backups folder

TEST(SaveLimits, AnUnwritableBackupsFolderIsToldOnceAndRetried) {
    TestGame t;
    t.ownsDir = true;
    GameManager& gm = t.StartShop();
    gm.saveWriter.backupsInline = true;
    // One frame is one second of game time, and the loop moves the clock by the same second, so
    // the two stay in step.
    t.dt = 1.0f;
    fs::remove_all(backups::Folder(t.dir));
    // A regular file where the folder belongs stops the backup even when the tests run as root,
    // which permission bits would not.
    Put(backups::Folder(t.dir), "a file in the way");
    // Only the difference is compared later, so errors logged before this point don't matter.
    const int errors0 = eng::LogErrorCount();
    bool shown = false;
    // 700 seconds pass the first try at 600 and leave about 100 for retries, which is what makes
    // the check for a single log entry worth something.
    for (int i = 0; i < 700; ++i) {  // the first try at ten minutes, then one every retry pace
        t.clock.now += 1;
        // Notices also advances the frame. The |= evaluates it every time, where a
        // short-circuiting || would stop the game once the message had been seen.
        shown |= Notices(t, 1).count(Txt("persistence.backupFailed")) > 0;
    }
    EXPECT_TRUE(shown) << "the player is told";
    EXPECT_EQ(eng::LogErrorCount() - errors0, 1) << "logged once, not at every try";
    // Cleared: the next try (at the retry pace, not ten minutes on) writes the set.
    fs::remove(backups::Folder(t.dir));
    t.clock.now += 30;
    t.Frames(static_cast<int>(SaveRetrySeconds()) + 2);
    EXPECT_EQ(backups::List(t.dir).size(), 1u);
}

// ---------------------------------------------------------------- an import killed at every file operation

namespace {

// The import's timer key, which the folder's own preference file does not hold.
constexpr int kImportedTimer = 31;

// The records' and timer keys' moment: the import's (coin 31) or the one before (coin 5000), never a mix.
int64_t MomentOf(const std::string& dir) {
    // Recover comes before any reading, because a killed import may have left its work half done
    // on the disk. The result is 5000 or 31 when everything agrees, -1 when a record doesn't
    // decode and -2 when the moments are mixed.
    eng::Files files(dir);
    files.Recover();
    std::set<int64_t> moments;
    for (int r = 0; r < 8; ++r) {
        OrderedJson j = Decode(files.Read(Def(r).file).value_or(""));
        if (!j.is_object()) return -1;
        if (r == kPlayer) moments.insert(j["coin"].get<int64_t>());
        // Only 4444 marks the played shop; any other value counts as the import's, whose source
        // shop never had its acmSell set.
        if (r == kQuest) moments.insert(j["acmSell"].get<int64_t>() == 4444 ? 5000 : 31);
    }
    // A missing preference file reads as an empty object, so it has no imported timer and counts
    // as the earlier moment.
    const nlohmann::json prefs = eng::ParseJsonBounded(files.Read("prefs.json").value_or("{}"));
    const bool timerIn = prefs.is_object() && prefs.contains("event2Time") && prefs["event2Time"].value("i", 0) == kImportedTimer;
    moments.insert(timerIn ? 31 : 5000);
    return moments.size() == 1 ? *moments.begin() : -2;
}

}  // namespace

TEST(SaveLimits, AnImportKilledAtAnyFileOperationLeavesOneWholeMoment) {
    TestGame t;
    const std::string dir = PlayedFolder(t);
    const std::string file = dir + "-in.txt";
    Put(file, ExportWith(kPlayer, [](OrderedJson& j) { j["coin"] = 31; },
                         R"({"event2Time": {"i": )" + std::to_string(kImportedTimer) + "}}"));
    const std::string start = dir + "-start";
    // An untouched copy that every round starts from, since each killed import leaves the folder
    // in a different state.
    fs::copy(dir, start, fs::copy_options::recursive);
    bool sawOld = false, sawNew = false;
    // Round n lets the import get one file operation further than the round before. The loop ends
    // with the first round in which it finishes without being killed, so every stopping point has
    // been tried.
    for (int64_t n = 0;; ++n) {
        SCOPED_TRACE("killed before file operation " + std::to_string(n));
        ASSERT_LT(n, 400) << "the import never finished";
        fs::remove_all(dir);
        fs::copy(start, dir, fs::copy_options::recursive);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int fd = ::open("/dev/null", O_WRONLY);
            dup2(fd, 2);
            // Set in the child only, so the file operations of the test itself are not counted or
            // cut off.
            eng::SetFileOpKillAfter(n);
            // Any failure becomes 1, so an import that gives up by itself can't be mistaken for a
            // killed one, which ends with 86.
            _exit(backups::ImportCommand(dir, file, 1798416000) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const bool killed = WEXITSTATUS(status) == 86;
        ASSERT_TRUE(killed || WEXITSTATUS(status) == 0);
        const int64_t moment = MomentOf(dir);
        ASSERT_TRUE(moment == 5000 || moment == 31) << moment;
        // Both moments have to turn up over the rounds. If only one did, the kills would all have
        // fallen on one side of the switch and the test would have shown little.
        sawOld |= moment == 5000;
        sawNew |= moment == 31;
        if (moment == 31) {
            // Once the import is in, the state before it is a set of its own.
            bool kept = false;
            for (auto& s : backups::List(dir)) kept |= s.kind == "beforeImport" && s.coin == 5000;
            EXPECT_TRUE(kept);
        }
        // The game starts on what is left with that moment.
        {
            // The scope closes this game before the next round deletes the folder under it.
            TestGame back(dir);
            EXPECT_EQ(back.StartShop().coin, moment);
        }
        if (!killed) break;
    }
    EXPECT_TRUE(sawOld && sawNew);
    fs::remove_all(start);
    fs::remove(file);
}
