// The save writer's commits: what reaches the disk together, what waits, and
// what a kill or a damaged journal at any moment leaves for the next start.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "KillHarness.h"
#include "TestGame.h"
#include "coins/Coin.h"
#include "core/Messages.h"
#include "persistence/cloud/CloudModule.h"
#include "platform/CloudClient.h"
#include "platform/JsonLimit.h"

namespace fs = std::filesystem;

namespace {

const SaveRecordDef& Def(int i) { return SaveRecordDefs()[static_cast<size_t>(i)]; }
// These are positions in SaveRecordDefs(), so their order has to follow that table. Def casts the
// number and does no range check of its own.
enum { kPlayer, kMarket, kFurniture, kCoin, kEmpls, kMaking, kQuest, kColor };

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}
// A file that cannot be read comes back as a fixed placeholder text, so a missing file shows up as
// a readable mismatch instead of an exception.
std::string Slurp(const std::string& path) { return eng::ReadFile(path).value_or("<none>"); }

// A shop past the tutorial with no stand open and no special visitor due: no one
// comes, nothing but timers moves.
GameManager& QuietShop(TestGame& t) {
    // The spawn limits go up before the three seconds run, so no special visitor falls due in
    // them. The flush comes last, so what the start and the tutorial changed is on disk before a
    // test takes its baseline.
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    for (auto& m : gm.guestSSpawnMaxTime) m = 1e9f;
    t.Seconds(3);
    FlushSaves();
    return gm;
}

// The folder as the next start reads it: the last commit finished or dropped first.
struct OnDisk {
    // The probe is a second GameManager that only receives the values; the game under test is not
    // touched. The folder is another matter: Recover works on the real files, so building an
    // OnDisk can finish or drop a commit there.
    GameManager probe;
    nlohmann::json prefs;
    bool ok = true;
    explicit OnDisk(const std::string& dir) {
        eng::Files files(dir);
        // This has to come before the first Read, or the records could be taken from halfway
        // through a commit.
        files.Recover(SaveRecoverRules());
        // Scene values go in first, so a record with no file keeps its defaults, as in a fresh
        // game. A missing file is skipped below and does not clear ok.
        ApplySceneValues(probe);
        for (auto& def : SaveRecordDefs()) {
            auto text = files.Read(def.file);
            if (!text) continue;
            LoadReport r = ApplyRecordText(probe, def, *text);
            // Once false, ok stays false: one unreadable record or one bad member anywhere marks
            // the whole folder.
            ok = ok && !r.unreadable && r.badMembers.empty();
        }
        auto p = files.Read("prefs.json");
        prefs = p ? eng::ParseJsonBounded(*p) : nlohmann::json::object();
    }
    // A string preference is stored as an object with its text under "s". A missing key, a value
    // without "s" and a preference file that is no object all give an empty string.
    std::string Key(const std::string& k) const {
        return prefs.is_object() && prefs.contains(k) && prefs[k].contains("s") ? prefs[k]["s"].get<std::string>() : "";
    }
};

// Frames until the cloud store has answered every request (each wait bounded).
void SettleCloud(TestGame& t) {
    // Waiting alone is not enough: the frame after it lets the game take the answer, and Busy is
    // asked again in case that led to another request. After 50 rounds the loop gives up without
    // failing, and the caller's own checks have to notice.
    for (int i = 0; i < 50 && cloud::Busy(); ++i) {
        if (auto* c = cloud::ClientForTests()) c->WaitForResult(10000);
        t.Frames(1);
    }
}

// The exact text a record file would hold for this game, so the journal cases can plant files and
// compare them byte for byte.
std::string RecordText(const GameManager& gm, int record) {
    std::string json;
    RecordToText(gm, Def(record), json);
    return EncodeRecordText(json);
}

}  // namespace

// ---------------------------------------------------------------- a quiet second writes nothing

TEST(SaveCommits, TimersTickingAloneWaitForTheirTurnAndQuitWritesThem) {
    TestGame t;
    GameManager& gm = QuietShop(t);
    const uint64_t files0 = t.files->filesWritten;
    const float play0 = OnDisk(t.dir).probe.todayPlayTime;
    const double timers = FeatureNode("persistence.timerCommitSeconds").get<double>();
    // The two steps straddle the turn wherever the setting puts it. With a turn of 30, the first
    // stops at 28 seconds with nothing written and the next three reach 31, past the turn.
    t.Seconds(static_cast<float>(timers) - 2);
    EXPECT_EQ(t.files->filesWritten, files0) << "a quiet second wrote a file";
    EXPECT_EQ(OnDisk(t.dir).probe.todayPlayTime, play0);
    t.Seconds(3);  // the timers' turn
    EXPECT_GT(t.files->filesWritten, files0);
    // The commit may fall anywhere in the last three seconds, so only the play time from before
    // them is certain to be in it.
    EXPECT_GE(OnDisk(t.dir).probe.todayPlayTime, play0 + timers - 2);
    t.Seconds(5);
    FlushSaves();  // quit
    EXPECT_FLOAT_EQ(OnDisk(t.dir).probe.todayPlayTime, gm.todayPlayTime);
}

TEST(SaveCommits, AKillLosesAtMostTheTimersTurnOfTicking) {
    TestGame t;
    QuietShop(t);
    const double timers = FeatureNode("persistence.timerCommitSeconds").get<double>();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Two and a half turns put the kill between commits, with ticking that is not yet saved.
        // With a turn of 30 the child plays 75 seconds, and about 15 of them have not had their
        // turn.
        t.Seconds(static_cast<float>(2.5 * timers));
        float played = t.gm().todayPlayTime;
        if (::write(fds[1], &played, sizeof played) != sizeof played) _exit(3);
        // _exit runs no destructors, so the child neither saves on the way out nor cleans up the
        // folder the parent is about to read.
        _exit(0);  // killed: no quit
    }
    ::close(fds[1]);
    float played = 0;
    // The parent has closed its own write end, so a child that dies early makes this read return 0
    // and fail the test instead of waiting forever.
    ASSERT_EQ(::read(fds[0], &played, sizeof played), static_cast<ssize_t>(sizeof played));
    ::close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    OnDisk disk(t.dir);
    EXPECT_LE(disk.probe.todayPlayTime, played);
    // The extra second leaves room for the frame on which the commit really falls.
    EXPECT_GE(disk.probe.todayPlayTime, played - timers - 1) << "more than the stated bound lost";
}

// Which changes start a commit of their own, and which wait (each judged by the
// frame's commit right after it).
TEST(SaveCommits, OnlyRealChangesCommitAtOnce) {
    struct Case {
        const char* name;
        std::function<void(GameManager&)> change;
        bool commitsAtOnce;
    };
    // The same field can be on either side, because the step decides and not the name.
    // makingOnTime falling by 0.5 is ticking and waits, while falling by 300 or jumping up
    // commits; todayPlayTime rising by 0.5 waits, while going back to 0 commits.
    const Case cases[] = {
        {"play time ticks", [](GameManager& gm) { gm.todayPlayTime += 0.5f; }, false},
        {"a gold timer ticks", [](GameManager& gm) { gm.furnitureGoldCurTime[5] += 0.5f; }, false},
        {"a workshop slot counts down", [](GameManager& gm) { gm.makingOnTime[0] -= 0.5f; }, false},
        {"the last-played stamp", [](GameManager&) { eng::E().prefs().SetString("LastTime", "2030-01-01T00:00:00+09:00"); },
         false},
        {"a workshop slot starts a craft (its timer jumps up)", [](GameManager& gm) { gm.makingOnTime[1] = 1000; }, true},
        {"a workshop slot skipped ahead", [](GameManager& gm) { gm.makingOnTime[0] -= 300; }, true},
        {"play time starts a new day", [](GameManager& gm) { gm.todayPlayTime = 0; }, true},
        {"a coin", [](GameManager& gm) { gm.coin += 1; }, true},
        {"a reward in flight", [](GameManager&) { rewardflight::Add(rewardflight::kCoin, 5); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new game for each case, so a change left waiting by one case cannot be counted in the
        // next.
        TestGame t;
        GameManager& gm = QuietShop(t);
        // High enough that the slot is still counting after the ten seconds below and can lose
        // another 300 without reaching zero.
        gm.makingOnTime[0] = 1000;
        t.Seconds(10);  // play time well above 0
        FlushSaves();
        // Takes away the pause between commits, so the next frame's commit depends on the change
        // alone. One frame runs before the count is read, to let anything already due go first.
        gm.saveWriter.commitSecondsOverride = 0;
        t.Frames(1);
        const uint64_t commits0 = gm.saveWriter.commits;
        c.change(gm);
        t.Frames(1);
        // Comparing with the flag checks both directions: a change that should wait fails the test
        // if it commits.
        EXPECT_EQ(gm.saveWriter.commits > commits0, c.commitsAtOnce);
    }
}

// The simulator and the command-line game write their commits on the writer's thread, the
// test games on the frame: the same commits are started on the same frames and leave the
// same bytes.
TEST(SaveCommits, TheWritersThreadWritesWhatTheFrameWouldHave) {
    struct Run {
        std::vector<uint64_t> started;  // commits started, second by second
        uint64_t commits = 0;
        std::vector<std::string> files;
    };
    // Plays one fixed script and differs only in which thread writes, so any difference in the
    // results comes from the thread.
    auto play = [](bool worker) {
        Run run;
        TestGame t;
        GameManager& gm = t.StartShop();
        gm.saveWriter.commitsOnWorker = worker;
        t.FinishTutorial();
        for (int s = 0; s < 75; ++s) {  // past a timers' turn
            // Over 75 seconds this changes the coin 25 times and the price 8 times, sometimes both
            // in one second, so commits of one record and of several are both covered.
            if (s % 3 == 0) gm.coin += 7;
            if (s % 10 == 0) gm.furniturePrice[3] += 1;
            if (s == 20) rewardflight::Add(rewardflight::kCoin, 5);
            t.Seconds(1);
            // Starts are compared second by second, not finished commits: when a commit finishes
            // on the worker depends on thread timing, but the frame it starts on must not.
            run.started.push_back(gm.saveWriter.commitsStarted);
        }
        gm.saveWriter.Settle(gm);  // the last commit on disk, as the frame would have left it
        run.commits = gm.saveWriter.commits;
        for (auto& def : SaveRecordDefs()) run.files.push_back(Slurp(t.dir + "/" + def.file));
        run.files.push_back(Slurp(t.dir + "/prefs.json"));
        return run;
    };
    const Run onFrame = play(false), onWorker = play(true);
    EXPECT_EQ(onWorker.started, onFrame.started);
    EXPECT_EQ(onWorker.commits, onFrame.commits);
    // Two runs that committed next to nothing would also agree, so the script has to have caused
    // real work.
    EXPECT_GT(onFrame.commits, 10u);
    // Compared one by one so a failure names the file; the numbers follow SaveRecordDefs(), with
    // the preferences last.
    for (size_t i = 0; i < onFrame.files.size(); ++i) EXPECT_EQ(onWorker.files[i], onFrame.files[i]) << "file " << i;
}

// ---------------------------------------------------------------- kills at every file operation

TEST(SaveCommits, AKillAnywhereInARewardsLandingPaysItOnce) {
    // It must also fit an int, because SpawnEventCoin2 is given it as one.
    constexpr int64_t kReward = 100000000;  // far above what the shop earns meanwhile
    TestGame t;
    GameManager& gm = QuietShop(t);
    const int64_t coin0 = gm.coin;
    t.Restart();
    FlushSaves();
    bool sawBefore = false, sawAfter = false;
    // The first function plays on a copy of the folder with a kill set at file operation n; the
    // second judges what that copy holds afterwards.
    killtest::KillAtEveryFileOp(
        t.dir,
        [&](const std::string& dir, int64_t n) {
            TestGame c(dir);
            GameManager& g = c.StartShop();
            c.Frames(2);
            g.SpawnEventCoin2({0, 0, 0}, static_cast<int>(kReward));
            FlushSaves();  // the reward is in flight on disk
            // Set only after the flush, so the reward is on disk before the first possible kill. A
            // kill before that could lose it without breaking the rule tested here.
            eng::SetFileOpKillAfter(n);
            for (int i = 0; i < 600 && rewardflight::Pending(rewardflight::kCoin) > 0; ++i) c.Frames(1);
            // The landing still has to be committed, and those file operations must fall inside
            // the counted stretch too.
            c.Seconds(2);
            // A run that got through must not be killed later, while its game is being torn down.
            eng::SetFileOpKillAfter(-1);
            c.ownsDir = false;
        },
        [&](const std::string& dir, int64_t, bool) {
            OnDisk disk(dir);
            ASSERT_TRUE(disk.ok);
            const std::string k = disk.Key("RewardFlightCoin");
            const int64_t inFlight = k.empty() ? 0 : std::stoll(k);
            // The next start sends what is in flight again: paid once, whatever the moment.
            const int64_t total = disk.probe.coin + inFlight;
            // Coins on disk and the amount in flight are added up. Before the landing that is
            // coin0 plus 100000000 in flight, after it the same sum with nothing in flight. A lost
            // reward falls below the lower bound, and one paid twice reaches the upper.
            EXPECT_GE(total, coin0 + kReward);
            EXPECT_LT(total, coin0 + 2 * kReward);
            sawBefore |= inFlight == kReward;
            sawAfter |= inFlight == 0 && disk.probe.coin >= coin0 + kReward;
        });
    // Without both sides seen, the kills might all have fallen before or all after the landing,
    // and the bounds would prove little.
    EXPECT_TRUE(sawBefore && sawAfter);
}

TEST(SaveCommits, AKillAnywhereInACloudRestoreLeavesTheOldOrTheRestoredMomentAndSaysWhich) {
    cloud::SetServerForTests("");
    TestGame t;
    // One store folder for every copy of the data folder the kills make.
    const std::string store = t.dir + "-store";
    ::setenv("SHOP_CLOUD_DIR", store.c_str(), 1);
    GameManager& gm = QuietShop(t);
    // The backup: moment A.
    gm.coin = 5000;
    // coin and acmSell are saved in different records, so each moment is a pair: 5000 with 111,
    // and 7000 with 222. A restore that got only halfway would show up as 5000 with 222 or the
    // reverse.
    gm.acmSell = 111;
    gm.fame = 50;
    t.Frames(2);
    gm.InsertData();
    SettleCloud(t);
    // The present: moment B; the restore asks, and the player says yes.
    gm.coin = 7000;
    gm.acmSell = 222;
    t.Frames(2);
    FlushSaves();
    bool sawOld = false, sawRestored = false, sawUndone = false;
    // Taken once here, to be matched against the messages the next start shows.
    const std::string undone = Txt("cloud.loadFailed");
    killtest::KillAtEveryFileOp(
        t.dir,
        [&](const std::string& dir, int64_t n) {
            TestGame c(dir);
            GameManager& g = c.StartShop();
            c.Frames(2);
            // Set before the search, so the kills cover the answer from the store, the player's
            // yes and the restore itself.
            eng::SetFileOpKillAfter(n);
            g.SearchData();
            SettleCloud(c);
            c.Press("CloudConfirmYes");
            c.Frames(3);
            eng::SetFileOpKillAfter(-1);
            c.ownsDir = false;
        },
        [&](const std::string& dir, int64_t, bool) {
            // The next start, with every module in its place.
            TestGame back(dir);
            back.ownsDir = false;
            GameManager& b = back.StartShop();
            back.Frames(2);
            bool told = false;
            // The notice is looked for among the live message objects after two frames; destroyed
            // ones may still be listed and do not count.
            for (auto& o : back.engine->scene()->objects())
                if (auto* m = o->GetBehaviour<GetContentText>(); m && !o->destroyed()) told |= m->getContent == undone;
            const bool old = b.coin == 7000 && b.acmSell == 222, restored = b.coin == 5000 && b.acmSell == 111;
            EXPECT_TRUE(old || restored) << "a mix: coin " << b.coin << ", acmSell " << b.acmSell;
            // This holds one way only. A kill before the restore began also leaves the old moment,
            // and then there is nothing to tell.
            if (told) {
                EXPECT_TRUE(old) << "told the restore was undone, but it was not";
            }
            sawOld |= old;
            sawRestored |= restored;
            sawUndone |= told;
            // The next start has to clear the marker whichever way it went, or a later start would
            // act on a restore that is already settled.
            EXPECT_FALSE(back.files->Exists("cloudRestore.pending"));
        });
    EXPECT_TRUE(sawOld && sawRestored && sawUndone) << "old " << sawOld << ", restored " << sawRestored
                                                    << ", told undone " << sawUndone;
    ::unsetenv("SHOP_CLOUD_DIR");
    // The store lies beside the data folder, so TestGame's own cleanup does not cover it. The
    // variable and the server setting belong to the process and would otherwise carry over into
    // later tests.
    std::filesystem::remove_all(store);
    cloud::SetServerForTests(std::nullopt);
}

// ---------------------------------------------------------------- damaged journals and odd names

TEST(SaveCommits, TheNextStartTriesEveryGoodFileAndNeverTakesABrokenOne) {
    GameManager probe;
    ApplySceneValues(probe);
    // Old and new differ only in the coin, 1 against 2, which is enough to make the two texts
    // different.
    probe.coin = 1;
    const std::string oldPlayer = RecordText(probe, kPlayer);
    probe.coin = 2;
    const std::string newPlayer = RecordText(probe, kPlayer);
    const std::string header = "clothes-shop save journal 1\n";
    const std::string tmp = "playerData.json.0123456789ab.tmp";
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> arrange;
        std::function<void(const std::string& dir)> expect;
    };
    const Case cases[] = {
        {"an empty journal, the old file already removed: the new file is taken",
         [&](const std::string& d) {
             Put(d + "/saves.journal", "");
             Put(d + "/" + tmp, newPlayer);
         },
         [&](const std::string& d) { EXPECT_EQ(Slurp(d + "/playerData.json"), newPlayer); }},
        {"a journal cut short, the old file there: the old file stays",
         [&](const std::string& d) {
             Put(d + "/playerData.json", oldPlayer);
             // The first 20 characters of the name are "playerData.json.0123", so the entry breaks
             // off inside the temporary name and the end line is missing.
             Put(d + "/saves.journal", header + "playerData.json " + tmp.substr(0, 20));
             Put(d + "/" + tmp, newPlayer);
         },
         [&](const std::string& d) { EXPECT_EQ(Slurp(d + "/playerData.json"), oldPlayer); }},
        {"a complete journal whose new file was cut short (a power cut): the old file stays",
         [&](const std::string& d) {
             Put(d + "/playerData.json", oldPlayer);
             Put(d + "/saves.journal", header + "playerData.json " + tmp + "\nend 1\n");
             // The journal itself is whole here, so only the contents of the new file can show
             // that it must not be used.
             Put(d + "/" + tmp, newPlayer.substr(0, 10));
         },
         [&](const std::string& d) { EXPECT_EQ(Slurp(d + "/playerData.json"), oldPlayer); }},
        {"an empty new file beside the old one's place after a quick commit: never put in",
         [&](const std::string& d) { Put(d + "/playerData.json.0123456789ab.new", ""); },
         [&](const std::string& d) { EXPECT_FALSE(fs::exists(d + "/playerData.json")); }},
        {"a journal naming a folder that is no record: left alone",
         [&](const std::string& d) {
             fs::create_directory(d + "/backups");
             Put(d + "/backups/set", "a set");
             Put(d + "/backups.0123456789ab.tmp", "x");
             Put(d + "/saves.journal", header + "backups backups.0123456789ab.tmp\nend 1\n");
         },
         [&](const std::string& d) {
             EXPECT_EQ(Slurp(d + "/backups/set"), "a set");
             EXPECT_FALSE(fs::exists(d + "/backups.bad"));
         }},
        {"a directory at the journal's name: moved aside",
         [&](const std::string& d) {
             fs::create_directory(d + "/saves.journal");
             Put(d + "/saves.journal/inside", "keep");
         },
         [&](const std::string& d) {
             EXPECT_EQ(Slurp(d + "/saves.journal.bad/inside"), "keep");
             EXPECT_FALSE(fs::exists(d + "/saves.journal"));
         }},
        {"a link at the journal's name: not followed",
         [&](const std::string& d) {
             // The link leads to a complete, valid journal that would put the new file in. The old
             // player file staying is therefore the proof that the link was not followed.
             Put(d + "-victim", header + "playerData.json " + tmp + "\nend 1\n");
             Put(d + "/playerData.json", oldPlayer);
             Put(d + "/" + tmp, newPlayer);
             fs::create_symlink(d + "-victim", d + "/saves.journal");
         },
         [&](const std::string& d) {
             EXPECT_EQ(Slurp(d + "/playerData.json"), oldPlayer);
             EXPECT_EQ(Slurp(d + "-victim"), header + "playerData.json " + tmp + "\nend 1\n");
             fs::remove(d + "-victim");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char tmpl[] = "/tmp/shopjournal-XXXXXX";
        // mkdtemp writes the finished name into its argument, so the template has to be a writable
        // array.
        const std::string dir = mkdtemp(tmpl);
        c.arrange(dir);
        eng::Files files(dir);
        files.Recover(SaveRecoverRules());
        c.expect(dir);
        // Every case must also end tidy, the refused ones too: backups stays where it is, but the
        // temporary file named beside it is gone.
        for (auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            EXPECT_EQ(n.find(".tmp"), std::string::npos) << n << " left behind";
            EXPECT_EQ(n.find(".new"), std::string::npos) << n << " left behind";
        }
        fs::remove_all(dir);
    }
}

TEST(SaveCommits, ADirectoryAtTheJournalOrThePreferencesIsMovedAsideAndSavingGoesOn) {
    for (const char* name : {"saves.journal", "prefs.json"}) {
        SCOPED_TRACE(name);
        TestGame t;
        GameManager& gm = QuietShop(t);
        const std::string p = t.dir + "/" + name;
        fs::remove(p);
        fs::create_directory(p);
        // The file inside shows later that the directory was moved whole and not emptied or
        // replaced.
        Put(p + "/inside", "keep");
        // Two records and a real timer key change together: a commit with a journal and the preference file.
        gm.coin += 3;
        gm.acmSell += 1;
        rewardflight::Add(rewardflight::kCoin, 9);
        // There is no FlushSaves here: the commit has to come from play alone, past the directory
        // in its way.
        t.Seconds(1.2f);
        EXPECT_EQ(Slurp(p + ".bad/inside"), "keep");
        OnDisk disk(t.dir);
        EXPECT_EQ(disk.probe.coin, gm.coin);
        EXPECT_EQ(disk.Key("RewardFlightCoin"), "9");
        EXPECT_FALSE(gm.saveWriter.failing());
    }
}

// ---------------------------------------------------------------- saving off

TEST(SaveCommits, AFolderThatCannotBeWrittenPlaysWithALastingNoticeAndWritesNothing) {
    TestGame t;
    // Both switches are set before the shop starts, so the start already runs with saving off.
    // Records and preferences are stopped separately, so each needs its own.
    t.files->writesOff = EROFS;  // as the start finds a read-only mount
    t.prefs->off = true;
    GameManager& gm = t.StartShop();
    const auto before = std::distance(fs::directory_iterator(t.dir), fs::directory_iterator());
    gm.coin += 100;
    t.Seconds(30);
    // The quit is included on purpose, since a flush must not get around the switch either.
    FlushSaves();
    t.prefs->Flush();
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), before);
    eng::Object* notice = t.engine->scene()->Find("SavingOffText");
    ASSERT_TRUE(notice && notice->activeInHierarchy()) << "no lasting notice after 30 s";
    // The notice has to give the reason as well as the fact, so both texts are looked for inside
    // it.
    EXPECT_NE(notice->text->text.find(Txt("persistence.savingOff")), std::string::npos);
    EXPECT_NE(notice->text->text.find(Txt("persistence.saveWhyReadOnly")), std::string::npos);
    // The top bar's not-saved mark stays too.
    eng::Object* mark = t.engine->scene()->Find("NotSavedMark");
    EXPECT_TRUE(mark && mark->activeInHierarchy());
}
