// Every way a save folder can turn hostile: the game must not crash, touch
// nothing outside its folder, never replace good data or bytes it could not
// read, keep damaged bytes, and tell the player.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "TestGame.h"
#include "core/Messages.h"

namespace fs = std::filesystem;

namespace {

const SaveRecordDef& Def(int i) { return SaveRecordDefs()[static_cast<size_t>(i)]; }
enum { kPlayer, kMarket, kFurniture, kCoin, kEmpls, kMaking, kQuest, kColor };

std::string Slurp(const std::string& path) { return eng::ReadFile(path).value_or("<none>"); }

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Parsing runs without exceptions: text that is not Base64 gives a null value and broken JSON a
// discarded one, so a bad file fails an expectation instead of throwing.
OrderedJson Decode(const std::string& text) {
    auto b = eng::Base64Decode(text);
    return b ? OrderedJson::parse(*b, nullptr, false) : OrderedJson();
}

// Nested(3) is "[[[]]]". It is well-formed JSON at any depth, so only the depth is wrong with it.
std::string Nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

// What the restarted game reported from inside its (child) process.
struct Outcome {
    std::set<std::string> notices;  // every floating message shown
    int errorsLogged = 0;
    OrderedJson player;             // PlayerData as the game held it at the end
    int plusN = 0;
    // Starts false and is set only from the child's exit status, so a child that reported nothing
    // counts as a crash.
    bool exited = false;
};

// Faults() fills this by position, so a new field belongs at the end and reordering would silently
// move values of like types. RunChild uses unprivileged and fileSizeLimit; the remaining fields
// are judged by the test after the child has ended.
struct Fault {
    const char* name;
    // Damages the folder of a good save; `outside` is a folder the game must never touch.
    std::function<void(const std::string& dir)> arrange;
    bool unprivileged = false;  // permission cases: run the game as a user the modes apply to
    rlim_t fileSizeLimit = RLIM_INFINITY;
    std::string told;           // a notice the player must see (a prefix); empty: none required
    // Bytes that must survive somewhere in the folder (in place or as a copy); empty: none.
    std::function<std::string(const std::string& dir)> keptBytes;
    // A file that must be exactly as arranged afterwards (never saved over); empty: none.
    std::string untouched;
    std::function<void(const std::string& dir, const Outcome&)> expect;
};

// Runs the game on `dir` in a child process for `seconds` of game time and a quit.
Outcome RunChild(const std::string& dir, const Fault& f, float seconds) {
    int fds[2];
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // an Outcome.
    EXPECT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Root passes the permission checks these cases rely on. The group is dropped first,
        // because after setuid the process no longer has the right to change it. Exit code 5 makes
        // a failed drop count as not exited properly.
        if (f.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(5);
        if (f.fileSizeLimit != RLIM_INFINITY) {
            // The signal's default action ends the process; ignored, a write past the limit fails
            // with an error the game can handle.
            std::signal(SIGXFSZ, SIG_IGN);  // as the game's start-up does
            rlimit rl{f.fileSizeLimit, f.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        // The child inherits the parent's count at the fork, so only the difference belongs to
        // this run.
        int errors0 = eng::LogErrorCount();
        OrderedJson out;
        std::set<std::string> notices;
        {
            // The game lives in an inner block so that it is gone before the errors are counted,
            // and what it logs while closing is included.
            TestGame t(dir);
            GameManager& gm = t.StartShop();
            for (int i = 0; i < static_cast<int>(seconds / t.dt); ++i) {
                // The change comes a while after the start, so the damaged folder has been loaded
                // by then and a save over it is really attempted. Expectations on the coin
                // therefore add 7.
                if (i == 30) gm.coin += 7;  // a change to save
                t.Frames(1);
                // Looked at on every frame, since a message that floats away between two looks
                // would be missed. The set keeps one copy of each text however long it stays.
                for (auto& o : t.engine->scene()->objects())
                    if (auto* b = o->GetBehaviour<GetContentText>(); b && !o->destroyed()) notices.insert(b->getContent);
            }
            out["player"] = RecordToJson(gm, Def(kPlayer));
            out["plusN"] = gm.plusN;
            FlushSaves();  // quit
            t.prefs->Flush();
        }
        out["notices"] = notices;
        out["errors"] = eng::LogErrorCount() - errors0;
        std::string s = out.dump();
        ssize_t w = ::write(fds[1], s.data(), s.size());
        (void)w;
        _exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    // Reads to the end before waitpid: a report larger than the pipe's buffer blocks the child
    // until it is read, and waiting for its exit first would never end.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome o;
    o.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A child that crashed leaves empty or cut text, which parses to no object, so the Outcome
    // keeps its defaults.
    auto j = OrderedJson::parse(got, nullptr, false);
    if (j.is_object()) {
        for (auto& n : j["notices"]) o.notices.insert(n.get<std::string>());
        o.errorsLogged = j["errors"].get<int>();
        o.player = j["player"];
        o.plusN = j["plusN"].get<int>();
    }
    return o;
}

void ChownTree(const std::string& dir) {
    // Without root the files already belong to the user the child runs as, so there is nothing to
    // hand over.
    if (geteuid() != 0) return;
    ::lchown(dir.c_str(), 65534, 65534);
    // lchown changes a link itself and not what it points at, so the planted links do not pass the
    // new owner on to the file outside the folder.
    for (auto& e : fs::recursive_directory_iterator(dir)) ::lchown(e.path().c_str(), 65534, 65534);
}

// A record's file edited through its JSON.
void EditRecord(const std::string& dir, int record, const std::function<void(OrderedJson&)>& edit) {
    std::string path = dir + "/" + Def(record).file;
    OrderedJson j = Decode(Slurp(path));
    edit(j);
    Put(path, EncodeRecord(j));
}

std::vector<Fault> Faults() {
    const std::string player = Def(kPlayer).file;
    // The cases capture by value because they are run after this function has returned and its
    // locals are gone.
    auto file = [](const std::string& dir, const std::string& name) { return dir + "/" + name; };
    return {
        {"a deeply nested member in a save",
         [=](const std::string& d) { Put(file(d, player), eng::Base64Encode("{\"coin\": " + Nested(200000) + "}")); },
         false, RLIM_INFINITY, Txt("saveDamaged"),
         [=](const std::string&) { return eng::Base64Encode("{\"coin\": " + Nested(200000) + "}"); }, "",
         [](const std::string&, const Outcome& o) { EXPECT_EQ(o.player["coin"], SceneInt("coin") + 7); }},  // the scene value, then the change
        {"a deeply nested preferences file", [=](const std::string& d) { Put(file(d, "prefs.json"), Nested(200000)); },
         false, RLIM_INFINITY, "", [](const std::string&) { return Nested(200000); }, "", nullptr},
        {"a save that cannot be read",
         [=](const std::string& d) { ::chmod(file(d, player).c_str(), 0); }, true, RLIM_INFINITY, Txt("persistence.saveUnreadable"),
         nullptr, player, nullptr},
        {"a huge plusN",
         [](const std::string& d) {
             // The largest int, so the count cannot even be raised by one without overflowing.
             EditRecord(d, kEmpls, [](OrderedJson& j) { j["plusN"] = 2147483647; });
             EditRecord(d, kPlayer, [](OrderedJson& j) { j["tutorialEnd"] = true; });
         },
         false, RLIM_INFINITY, "", nullptr, "",
         [](const std::string& d, const Outcome& o) {
             // The value in play is cut down, while the number as it was found survives in the
             // copy.
             EXPECT_LE(o.plusN, 1000);
             EXPECT_EQ(Decode(Slurp(d + "/EmplsData.json.bad"))["plusN"], 2147483647);
         }},
        {"negative currencies",
         [](const std::string& d) {
             EditRecord(d, kPlayer, [](OrderedJson& j) {
                 j["coin"] = -500;
                 j["gold"] = -1;
             });
         },
         false, RLIM_INFINITY, Txt("persistence.saveRepaired"), nullptr, "",
         [=](const std::string& d, const Outcome& o) {
             // Traced: -500 is raised to 0, and the change at frame 30 makes it 7. Gold goes from
             // -1 to 0 and nothing is added.
             EXPECT_EQ(o.player["coin"], 7);  // repaired to 0, then the change
             EXPECT_EQ(o.player["gold"], 0);
             EXPECT_EQ(Decode(Slurp(file(d, player + ".bad")))["coin"], -500);
         }},
        {"no place for a copy of a damaged save (every copy slot taken, the oldest a folder)",
         [=](const std::string& d) {
             // The exclamation mark is outside the Base64 alphabet, so the text already fails at
             // decoding.
             Put(file(d, player), "damaged!");
             Put(file(d, player + ".bad"), "copy 0");
             Put(file(d, player + ".bad.1"), "copy 1");
             fs::create_directory(file(d, player + ".bad.2"));
             // With something inside, the folder cannot be removed or replaced like a file, so the
             // oldest slot cannot be freed. With no copy possible, the damaged save has to stay as
             // it is.
             Put(file(d, player + ".bad.2/inside"), "copy 2");
         },
         false, RLIM_INFINITY, Txt("persistence.saveCopyFailed"), nullptr, player,
         [=](const std::string& d, const Outcome&) {
             EXPECT_EQ(Slurp(file(d, player + ".bad")), "copy 0");
             EXPECT_EQ(Slurp(file(d, player + ".bad.1")), "copy 1");
             EXPECT_EQ(Slurp(file(d, player + ".bad.2/inside")), "copy 2");
         }},
        {"no room for a copy of a damaged save (a file-size limit, as a full disk)",
         [=](const std::string& d) { Put(file(d, player), std::string(300, 'A') + "!"); }, false, 64,
         Txt("persistence.saveCopyFailed"), nullptr, player, nullptr},
        {"a second damage keeps the first copy",
         [=](const std::string& d) {
             Put(file(d, player + ".bad"), "the first damage");
             Put(file(d, player), "the second damage");
         },
         false, RLIM_INFINITY, Txt("saveDamaged"), [](const std::string&) { return std::string("the second damage"); }, "",
         [=](const std::string& d, const Outcome&) {
             // The newest damage takes the plain .bad name and the older copy moves on to .bad.1,
             // so neither is lost.
             EXPECT_EQ(Slurp(file(d, player + ".bad")), "the second damage");
             EXPECT_EQ(Slurp(file(d, player + ".bad.1")), "the first damage");
         }},
        {"a folder in a save's place, beside an older copy",
         [=](const std::string& d) {
             std::string q = file(d, Def(kQuest).file);
             fs::remove(q);
             fs::create_directory(q);
             Put(q + "/inside", "keep me");
             Put(q + ".bad", "an older copy");
         },
         false, RLIM_INFINITY, Txt("saveDamaged"), nullptr, "",
         [=](const std::string& d, const Outcome&) {
             std::string q = file(d, Def(kQuest).file);
             EXPECT_EQ(Slurp(q + ".bad/inside"), "keep me");
             EXPECT_EQ(Slurp(q + ".bad.1"), "an older copy");
             // With the folder out of the way, the quit must have written an ordinary record file
             // in its place.
             EXPECT_TRUE(fs::is_regular_file(q));
         }},
        {"a read-only data folder",
         [](const std::string& d) { ::chmod(d.c_str(), 0555); }, true, RLIM_INFINITY, Txt("persistence.saveNotSaved"), nullptr,
         player,
         [](const std::string& d, const Outcome& o) {
             ::chmod(d.c_str(), 0755);
             // Told once and logged once in twenty seconds of failing saves, not once a frame.
             EXPECT_LE(o.errorsLogged, 3) << "the first save failure, the first preferences failure, the count at quit";
             bool why = false;
             // Searched for anywhere in the message, because the reason is only a part of the
             // notice.
             for (auto& n : o.notices) why |= n.find(Txt("persistence.saveWhyDenied")) != std::string::npos;
             EXPECT_TRUE(why);
         }},
        {"a file-size limit while saving (as a full disk)",
         [](const std::string&) {}, false, 100, Txt("persistence.saveNotSaved"), nullptr, player,
         [](const std::string&, const Outcome& o) {
             bool why = false;
             for (auto& n : o.notices) why |= n.find(Txt("persistence.saveWhyTooBig")) != std::string::npos;
             EXPECT_TRUE(why);
         }},
        {"arrays of ten thousand entries",
         [](const std::string& d) {
             EditRecord(d, kQuest, [](OrderedJson& j) { j["dayQuestDay"] = std::vector<bool>(10000, true); });
         },
         false, RLIM_INFINITY, Txt("saveDamaged"), nullptr, "",
         [](const std::string& d, const Outcome&) {
             // The long array survives in full in the copy, while the record saved afterwards
             // keeps to the configured limit.
             EXPECT_EQ(Decode(Slurp(d + "/QuestData.json.bad"))["dayQuestDay"].size(), 10000u);
             EXPECT_LE(Decode(Slurp(d + "/QuestData.json"))["dayQuestDay"].size(),
                       FeatureNode("persistence.maxArrayLength").get<size_t>());
         }},
        {"a byte-order mark before the Base64",
         [=](const std::string& d) {
             EditRecord(d, kPlayer, [](OrderedJson& j) { j["coin"] = 4321; });
             Put(file(d, player), "\xEF\xBB\xBF" + Slurp(file(d, player)));
         },
         false, RLIM_INFINITY, "", nullptr, "",
         [=](const std::string& d, const Outcome& o) {
             // The record is read in spite of the three bytes in front: 4321 plus the change of 7
             // is 4328. The file counts as undamaged, so there is no copy and no notice.
             EXPECT_EQ(o.player["coin"], 4328);
             EXPECT_FALSE(fs::exists(file(d, player + ".bad")));
             EXPECT_FALSE(o.notices.count(Txt("saveDamaged")));
         }},
    };
}

}  // namespace

TEST(SaveFaults, EveryHostileFolderIsSurvivedToldAndKept) {
    for (const Fault& f : Faults()) {
        SCOPED_TRACE(f.name);
        std::string dir, outside;
        {
            // A real game makes the starting folder, so each fault is set against a complete,
            // valid save and not a handmade one.
            TestGame t;
            t.StartShop();
            t.Frames(2);
            FlushSaves();
            t.prefs->Flush();
            // TestGame would otherwise remove the folder at the end of this block.
            t.ownsDir = false;  // the fault is arranged in this folder next
            dir = t.dir;
            outside = t.dir + "-outside";
        }
        // Links planted at the names an older build used for its temporary files, and at a journal.
        fs::create_directory(outside);
        Put(outside + "/victim", "outside the data folder");
        // Each link leads to the victim file, so a write that followed one of these names would
        // change its text, which is checked after the run.
        for (const char* n : {"playerData.json.tmp", "QuestData.json.tmp", "prefs.json.tmp", "saves.journal"})
            fs::create_symlink(outside + "/victim", dir + "/" + n);
        f.arrange(dir);
        // Read after the fault is in place, so the comparison later is with the damaged bytes and
        // not with the good save.
        std::string arranged = f.untouched.empty() ? "" : Slurp(dir + "/" + f.untouched);
        std::string keep = f.keptBytes ? f.keptBytes(dir) : "";
        if (f.unprivileged) ChownTree(dir);

        Outcome o = RunChild(dir, f, 20);
        ::chmod(dir.c_str(), 0755);
        // The case may have taken the read right away, and the comparison below needs it.
        if (!f.untouched.empty()) ::chmod((dir + "/" + f.untouched).c_str(), 0644);

        EXPECT_TRUE(o.exited) << "the game crashed or stopped";
        EXPECT_EQ(Slurp(outside + "/victim"), "outside the data folder");
        // One entry means the victim alone: nothing new was created beside it either.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
        if (!f.told.empty()) {
            bool told = false;
            // Finding the text at position 0 makes this a prefix test, so a notice may go on with
            // a file name or a reason.
            for (auto& n : o.notices) told |= n.rfind(f.told, 0) == 0;
            EXPECT_TRUE(told) << "not told: " << f.told << "; shown: " << ::testing::PrintToString(o.notices);
        }
        if (!f.untouched.empty()) {
            EXPECT_EQ(Slurp(dir + "/" + f.untouched), arranged) << f.untouched << " was saved over";
        }
        if (!keep.empty()) {
            bool found = false;
            // Looked for by content in every regular file, since the bytes may lie in place or
            // under any of the copy names.
            for (auto& e : fs::directory_iterator(dir))
                if (e.is_regular_file() && Slurp(e.path().string()) == keep) found = true;
            EXPECT_TRUE(found) << "the damaged bytes were not kept";
        }
        if (f.expect) f.expect(dir, o);
        fs::remove_all(dir);
        fs::remove_all(outside);
    }
}

// ---------------------------------------------------------------- the binary: lock, arguments, file-size limit

namespace {

struct ShopRun {
    int code = -1;
    std::string output;
};

// The prefix goes before the variable assignments, so it may be a shell command ending in a
// semicolon or a launcher ending in env, which accepts the assignments itself.
ShopRun Shop(const std::string& prefix, const std::string& args) {
    std::string cmd = prefix + " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" SHOP_BINARY
                      "' --headless --assets '" SHOP_SOURCE_DIR "/data' " + args + " 2>&1";
    ShopRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    // If the shell could not be started the code stays -1, which none of the expected exit codes
    // match.
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    int status = ::pclose(p);
    // Death by a signal is reported the way shells do it, as 128 plus the signal number: signal 11
    // gives 139.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string Listing(const std::string& dir) {
    std::string out;
    // The set puts the names in order, because a directory is listed in no fixed order and two
    // listings have to compare as text.
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    for (auto& n : names) {
        struct stat st {};
        ::lstat((dir + "/" + n).c_str(), &st);
        // The nanoseconds of the change time are included, so a file rewritten with the same bytes
        // still makes the listing differ. lstat describes a link itself and not its target.
        out += n + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
    return out;
}

}  // namespace

TEST(SaveFaults, ASecondGameOnTheSameFolderSaysSoAndTouchesNothing) {
    TestGame t;
    t.StartShop();
    t.Frames(1);
    FlushSaves();
    eng::FolderLock held;  // the first game
    bool busy = true;
    ASSERT_TRUE(held.Acquire(t.dir, busy));
    // Taken after the lock is held, so whatever taking it leaves in the folder is already in the
    // listing.
    const std::string before = Listing(t.dir);
    ShopRun second = Shop("", "--data-dir '" + t.dir + "' --frames 30");
    EXPECT_EQ(second.code, 3) << second.output;
    EXPECT_NE(second.output.find("another game is using"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find(Txt("persistence.dataInUse")), std::string::npos) << second.output;
    // Names, sizes and times all match, so the refused game did not even write a log into the
    // folder.
    EXPECT_EQ(Listing(t.dir), before);
}

TEST(SaveFaults, AnEmptyDataFolderNameIsRefused) {
    ShopRun r = Shop("", "--data-dir '' --frames 1");
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find("--data-dir"), std::string::npos) << r.output;
}

TEST(SaveFaults, AFileSizeLimitFailsTheWritesInsteadOfEndingTheGame) {
    TestGame t;
    // 1 KB: the log and the first records fit, most commits do not.
    const std::string script = t.dir + "-enter.txt";
    // The script lies beside the data folder, not in it, so the game finds only its own files
    // there.
    Put(script, "frames 3\ntap 360 900\nseconds 2.2\nseconds 5\n");
    ShopRun r = Shop("ulimit -f 1;", "--data-dir '" + t.dir + "' --script '" + script + "'");
    fs::remove(script);
    // Exit code 0 shows that the limit's signal did not end the game; the line below shows that a
    // write really hit the limit.
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(Slurp(t.dir + "/shop.log").find("File too large"), std::string::npos);
}

// Whatever is odd about the lock or the folder, the game plays: saving on where the
// folder can be written, off (and said, with the reason) where it cannot.
TEST(SaveFaults, AnOddLockFileOrAFolderThatCannotBeWrittenStillPlays) {
    const bool root = geteuid() == 0;
    // Under root the game is started as an ordinary user, so that the file modes apply. The
    // trailing env is needed because setpriv starts a program and would take the assignments that
    // follow for its name.
    const std::string asNobody = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups env" : "";
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> arrange;
        bool unprivileged;
        bool saves;                // the saves are written
        std::vector<std::string> said;  // on stderr
    };
    const Case cases[] = {
        {"shop.lock is a directory", [](const std::string& d) { fs::create_directory(d + "/shop.lock"); }, false, true,
         {"shop.lock is a directory", Txt("persistence.lockWhyDir")}},
        {"shop.lock is a link",
         [](const std::string& d) {
             // The target lies outside the folder with known text, so a lock written through the
             // link would be noticed.
             Put(d + "-victim", "outside");
             fs::create_symlink(d + "-victim", d + "/shop.lock");
         },
         false, true, {"symbolic link", Txt("persistence.lockWhyLink")}},
        {"shop.lock is read-only",
         [](const std::string& d) {
             // The folder itself can still be written here, so a lock file that cannot be opened
             // for writing must not turn saving off.
             Put(d + "/shop.lock", "");
             ::chmod((d + "/shop.lock").c_str(), 0444);
         },
         true, true, {}},
        {"the folder is read-only", [](const std::string& d) { ::chmod(d.c_str(), 0555); }, true, false,
         {"playing with saving off", Txt("persistence.savingOff"), Txt("persistence.saveWhyDenied")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char tmpl[] = "/tmp/shoplock-XXXXXX";
        const std::string dir = mkdtemp(tmpl);
        c.arrange(dir);
        if (c.unprivileged) ChownTree(dir);
        // Taken after the owner and modes are set and before the script is written beside the
        // folder, so any difference comes from the game.
        const std::string before = Listing(dir);
        // Into the shop and a few seconds of play.
        const std::string script = dir + "-enter.txt";
        Put(script, "frames 3\ntap 360 900\nseconds 3\n");
        ShopRun r = Shop(c.unprivileged ? asNobody : "", "--data-dir '" + dir + "' --script '" + script + "'");
        fs::remove(script);
        EXPECT_EQ(r.code, 0) << r.output;
        for (auto& s : c.said) EXPECT_NE(r.output.find(s), std::string::npos) << s << " not said in:\n" << r.output;
        // The folder starts without any saves, so the player file exists afterwards exactly when
        // saving was on.
        EXPECT_EQ(fs::exists(dir + "/playerData.json"), c.saves) << r.output;
        if (!c.saves) {
            // With saving off nothing at all may change, the log included.
            EXPECT_EQ(Listing(dir), before);
        }
        if (fs::exists(dir + "-victim")) {
            EXPECT_EQ(Slurp(dir + "-victim"), "outside");
        }
        ::chmod(dir.c_str(), 0755);
        // The write right given back just above is needed first: without it an ordinary user could
        // not delete what is inside.
        fs::remove_all(dir);
        fs::remove(dir + "-victim");
    }
}
