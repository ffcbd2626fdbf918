/*
 * Turns the command line into options, finds the game data, claims the data folder and then drives
 * the engine, with or without a window. RunApp is the whole path, and its early steps can end the
 * run with an exit code of their own. The order matters: log, saves and prefs are opened only once
 * the folder lock is settled. What belongs to the game itself comes in through GameHooks. Headless
 * frames, script commands and the window loop all keep one sequence: the beforeFrame hook, the
 * engine's frame, then the prefs' chance to flush.
 */
#include "platform/App.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/sdl/SdlBackend.h"

namespace eng {

#ifndef SHOP_VERSION
// Used when the build defines no version. It must be a string literal, since VersionText joins it
// to its neighbours at compile time.
#define SHOP_VERSION "unknown"
#endif
#ifndef SHOP_DATA_FROM_BIN
// Taken from the folder the program is in: for /usr/bin it leads to /usr/share/clothes-shop. An
// absolute path would replace that folder instead of extending it, as path's operator/ does.
#define SHOP_DATA_FROM_BIN "../share/clothes-shop"
#endif

namespace {

// Follows the running binary, so a renamed program shows its own name in the help; "shop" is what
// is looked up when /proc gives no answer.
std::string ProgramName() {
    std::string exe = ExecutablePath("shop");
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? exe : exe.substr(slash + 1);
}

}  // namespace

// Defaults, limits and exit codes are plain text here, so a change in ParseArgs or RunApp has to
// be repeated by hand.
std::string UsageText() {
    const std::string p = ProgramName();
    // Spaces as wide as the program's name, so continuation lines keep their column whatever the
    // name's length.
    const std::string pad(p.size(), ' ');
    return "usage: " + p + " [--data-dir DIR] [--data-root DIR] [--window-scale PERCENT]\n"
           "       " + p + " --headless [--data-dir DIR] [--seed N] [--frames N] [--dt SECONDS] [--script FILE]\n"
           "       " + pad + "            [--screenshot FILE.png] [--dump-state FILE.json]\n"
           "       " + p + " --headless --simulate HOURS [--sessions] [--player NAME]\n"
           "       " + pad + "            [--seed N | --seeds A-B [--jobs N]] [--report DIR] [--data-dir DIR]\n"
           "       " + p + " --check-data\n"
           "       " + p + " [--data-dir DIR] --export FILE | --import FILE\n"
           "       " + p + " --help | --version\n"
           "\n"
           "An idle clothes shop. Without options the game opens in a window.\n"
           "  --data-dir DIR        saves, prefs.json and shop.log (default $XDG_DATA_HOME/clothes-shop)\n"
           "  --data-root DIR       the game's tables, texts, art and sounds (default: found beside the program)\n"
           "  --window-scale PCT    window size, 100 is 720x1280 (default: fits the desktop)\n"
           "  --headless            no window: run --frames frames of --dt seconds (default 1/60) with a fixed\n"
           "                        clock and --seed, then run --script, save --screenshot and --dump-state\n"
           "  --simulate HOURS      with --headless: the scripted player, report in --report DIR (sim-report)\n"
           "  --seeds A-B           with --simulate: one run per seed, --jobs N at once, one summary\n"
           "  --sessions            with --simulate: DAYS instead of HOURS, each day played as the sessions of\n"
           "                        data/offline.json playerDay, the game closed and the clock moved between them\n"
           "  --player NAME         with --simulate: attentive (default) or newcomer, a first-time player\n"
           "  --check-data          load and check the game data; exit code 2 on a fault\n"
           "  --export FILE         write the eight saves and the timer keys of --data-dir to FILE\n"
           "  --import FILE         check FILE and, if every record is sound, replace the saves with it\n"
           "                        (the current saves are kept in DIR/backups first)\n"
           "  --verbose             also write the debug lines to the log and stderr\n"
           "  --help                print this text;  --version  print the version\n"
           "In the window: F11 or Alt+Enter toggles full screen, Escape is the back key.\n"
           "Exit codes: 0 success; 1 a simulation found a fault; 2 a bad option, a missing or unreadable\n"
           "path, or a failed run; 3 another game is already running on the same data folder.\n";
}

std::string VersionText() { return "clothes-shop " SHOP_VERSION "\n"; }

namespace {

// The whole text must be a number: "1e3" gives 1000, "1.5x" fails at the x, and "inf", "nan" or an
// overflow fails the finite test. `out` may be changed even on failure, so callers use it only
// after a true.
bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

}  // namespace

// An empty result means the program should not go on: `error` is then empty for --help and holds
// the reason for a bad option. Options are read from left to right, a repeated one overwriting the
// earlier value.
std::optional<AppOptions> ParseArgs(const std::vector<std::string>& args, std::string& error) {
    AppOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves the loop's index past it, so it is not read as an
        // option. The value is taken as it stands, even with leading dashes. `a` still names the
        // option, as it was bound before the index moved.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        double num = 0;
        if (a == "--verbose") {
            // Takes effect during parsing and has no field in AppOptions.
            LogSetVerbose(true);
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--check-data") {
            o.checkData = true;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
            if (o.dataDir.empty()) {
                error = "--data-dir needs a folder, not an empty name";
                return std::nullopt;
            }
        } else if (a == "--data-root" || a == "--assets") {  // --assets: the older spelling the tools use
            if (!value(o.assetDir)) return std::nullopt;
        } else if (a == "--script") {
            if (!value(o.script)) return std::nullopt;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return std::nullopt;
        } else if (a == "--dump-state") {
            if (!value(o.dumpState)) return std::nullopt;
        } else if (a == "--report") {
            if (!value(o.reportDir)) return std::nullopt;
        } else if (a == "--export" || a == "--import") {
            std::string& f = a == "--export" ? o.exportFile : o.importFile;
            if (!value(f)) return std::nullopt;
            if (f.empty()) {
                error = a + " needs a file name";
                return std::nullopt;
            }
        } else if (a == "--seeds") {
            if (!value(o.seeds)) return std::nullopt;
            long long lo = -1, hi = -1;
            char dash = 0, rest = 0;
            // The last %c is there to fail: "3-8" fills three fields, "3-8x" fills four and is
            // refused. `lo` is known to be non-negative and no larger than `hi` before the
            // subtraction, so that cannot overflow. The widest range allowed, such as 0-10000,
            // holds 10001 seeds.
            if (std::sscanf(o.seeds.c_str(), "%lld%c%lld%c", &lo, &dash, &hi, &rest) != 3 || dash != '-' || lo < 0 ||
                hi < lo || hi - lo > 10000) {
                error = "--seeds takes a range A-B of seeds, not '" + o.seeds + "'";
                return std::nullopt;
            }
        } else if (a == "--player") {
            if (!value(o.player)) return std::nullopt;
            if (o.player != "attentive" && o.player != "newcomer") {
                error = "--player takes attentive or newcomer, not '" + o.player + "'";
                return std::nullopt;
            }
        } else if (a == "--sessions") {
            o.sessions = true;
        } else if (a == "--jobs") {
            if (!value(v)) return std::nullopt;
            if (!ParseNumber(v, num) || num < 1 || num > 256) {
                error = "--jobs takes a number from 1 to 256, not '" + v + "'";
                return std::nullopt;
            }
            // A fraction is cut off, so 2.9 gives 2 jobs; the lower limit of 1 keeps the result
            // from becoming 0.
            o.jobs = static_cast<int>(num);
        } else if (a == "--seed" || a == "--frames" || a == "--dt" || a == "--simulate" || a == "--window-scale") {
            if (!value(v)) return std::nullopt;
            // The shared test for the five numeric options; tighter limits follow in their own
            // branches.
            if (!ParseNumber(v, num) || num < 0) {
                error = a + " takes a non-negative number, not '" + v + "'";
                return std::nullopt;
            }
            if (a == "--seed") {
                o.seed = static_cast<uint64_t>(num);
                o.seedGiven = true;
            } else if (a == "--frames") {
                // Keeps the cast below within an int, whose largest value on this platform is
                // 2147483647.
                if (num > 1e9) {
                    error = "--frames is too large";
                    return std::nullopt;
                }
                o.frames = static_cast<int>(num);
            } else if (a == "--dt") {
                // Zero is refused because the script's "seconds" command divides by this value.
                if (num <= 0 || num > 10) {
                    error = "--dt must be above 0 and at most 10 seconds";
                    return std::nullopt;
                }
                o.dt = static_cast<float>(num);
            } else if (a == "--simulate") {
                o.simulateHours = num;
            } else {
                o.windowScale = static_cast<int>(num);
            }
        } else if (a == "--help" || a == "-h") {
            // Clears the text so that the caller can tell a request for help from a mistake.
            error = "";
            return std::nullopt;
        } else if (a == "--version") {
            o.showVersion = true;
        } else {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        }
    }
    // The checks between options wait until all are read, so their order on the command line does
    // not matter. A negative simulateHours stands for "not given", which means that --simulate 0
    // counts as given.
    if (o.simulateHours >= 0 && !o.headless) {
        error = "--simulate needs --headless";
        return std::nullopt;
    }
    if (o.sessions && o.simulateHours < 0) {
        error = "--sessions needs --simulate";
        return std::nullopt;
    }
    if (!o.player.empty() && o.simulateHours < 0) {
        error = "--player needs --simulate";
        return std::nullopt;
    }
    if (!o.seeds.empty() && o.simulateHours < 0) {
        error = "--seeds needs --simulate";
        return std::nullopt;
    }
    return o;
}

std::string ExecutablePath(const std::string& argv0) {
    char buf[4096];
    // The link leads to the real file even when the program was started through a symbolic link,
    // so data beside the real file is found. readlink writes no terminating zero, hence the string
    // is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    // No /proc (a bare chroot): argv0 is a path, or a name the shell found on PATH.
    if (argv0.empty() || argv0.find('/') != std::string::npos) return argv0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH means the current folder, as it does in a shell.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + argv0;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return argv0;
}

// The order is the order of preference: the installed place, a data folder beside the program, one
// a level up, then the source tree's if the build names it. With the default macro,
// /opt/shop/build/shop gives /opt/shop/share/clothes-shop, /opt/shop/build/data and
// /opt/shop/data.
std::vector<std::string> DataRootCandidates(const std::string& exePath) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    auto add = [&](const fs::path& p) {
        // Works on the text alone, so folders that do not exist are fine. Dots and trailing
        // slashes go first, as two spellings of one folder would otherwise both be listed; the
        // size test below keeps "/" itself.
        std::string s = p.lexically_normal().string();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        for (auto& c : out)
            if (c == s) return;
        out.push_back(s);
    };
    fs::path exe(exePath);
    if (exe.has_parent_path()) {
        fs::path dir = exe.parent_path();
        add(dir / SHOP_DATA_FROM_BIN);
        add(dir / "data");
        add(dir / ".." / "data");
    }
#ifdef SHOP_SOURCE_DATA_DIR
    add(fs::path(SHOP_SOURCE_DATA_DIR));
#endif
    return out;
}

// The first folder holding tables.json wins; no other file is looked for here. An empty return
// means failure, with each place tried listed in `error`.
std::string FindDataRoot(const std::vector<std::string>& candidates, std::string& error) {
    for (auto& c : candidates) {
        // With an error code, a folder that cannot be read counts as "not here" instead of
        // throwing, and the search goes on.
        std::error_code ec;
        if (std::filesystem::is_regular_file(c + "/tables.json", ec)) return c;
    }
    error = "cannot find the game data (tables.json); looked in:";
    for (auto& c : candidates) error += "\n  " + c;
    if (candidates.empty()) error += " nowhere";
    error += "\ngive its folder with --data-root DIR";
    return "";
}

namespace {

bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) {
        error = "cannot write '" + path + "'";
        return false;
    }
    f << text;
    if (!f) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

// Whole decimal numbers only: "12" passes, "1.5" stops at the dot and fails.
bool ParseInt(const std::string& s, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return end && *end == '\0';
}

}  // namespace

// Returns an empty string on success, also for blank lines and lines starting with #, and
// otherwise the message for the log. `dt` is the length of each frame a command runs, and `clock`
// may be null when the engine's clock cannot be moved.
std::string RunScriptLine(Engine& engine, const GameHooks& hooks, const std::string& rawLine, float dt, FakeClock* clock) {
    std::istringstream ss(rawLine);
    std::string cmd;
    ss >> cmd;
    if (cmd.empty() || cmd[0] == '#') return "";
    std::vector<std::string> args;
    for (std::string a; ss >> a;) args.push_back(a);
    // The input commands end with one such frame, so the game has handled them before the next
    // line is read. "shot" and "dump" run none and show the state as it stands.
    auto frame = [&] {
        if (hooks.beforeFrame) hooks.beforeFrame(engine);
        engine.RunFrame(dt);
        engine.prefs().MaybeFlush();
    };
    auto need = [&](size_t n) -> std::string {
        if (args.size() != n) return "'" + cmd + "' takes " + std::to_string(n) + " argument(s)";
        return "";
    };
    if (cmd == "frames") {
        if (auto e = need(1); !e.empty()) return e;
        long long n;
        if (!ParseInt(args[0], n) || n < 0) return "frames takes a whole number";
        // A quit ends the wait early and still counts as success; RunHeadless then stops the
        // script.
        for (long long i = 0; i < n && !engine.quitRequested; ++i) frame();
    } else if (cmd == "seconds") {
        if (auto e = need(1); !e.empty()) return e;
        double s;
        if (!ParseNumber(args[0], s) || s < 0) return "seconds takes a non-negative number";
        // Rounds to the nearest frame, which also absorbs the inexact float: 1 second at 1/60
        // comes to about 60 and gives 60 frames. At that rate 0.01 gives 0.6 + 0.5, so 1 frame,
        // and 0.005 gives none.
        long long n = static_cast<long long>(s / dt + 0.5);
        for (long long i = 0; i < n && !engine.quitRequested; ++i) frame();
    } else if (cmd == "tap") {
        if (auto e = need(2); !e.empty()) return e;
        double x, y;
        if (!ParseNumber(args[0], x) || !ParseNumber(args[1], y)) return "tap takes two numbers";
        // Down and up arrive at the same spot before any frame runs, so the game sees a complete
        // tap within one frame.
        engine.PointerDown({static_cast<float>(x), static_cast<float>(y)});
        engine.PointerUp({static_cast<float>(x), static_cast<float>(y)});
        frame();
    } else if (cmd == "press") {
        if (args.empty() || args.size() > 2) return "press takes a button name and an optional argument";
        // Finds the button by name, not position, so such a line survives a change of layout.
        Object* b = engine.FindButton(args[0]);
        if (!b) return "no shown button named '" + args[0] + "'";
        if (args.size() == 2) {
            long long a;
            if (!ParseInt(args[1], a)) return "press: the argument must be a whole number";
            // Overwrites the button's own argument before the press, and nothing here puts the old
            // one back.
            b->button->arg = static_cast<int>(a);
        }
        engine.PressButton(b);
        frame();
    } else if (cmd == "key") {
        if (auto e = need(1); !e.empty()) return e;
        if (args[0] != "back") return "unknown key '" + args[0] + "'";
        engine.BackKey();
        frame();
    } else if (cmd == "shot") {
        if (auto e = need(1); !e.empty()) return e;
        // RunFrame does not stand in for drawing in a headless run, so the picture is rendered
        // here, just before it is saved.
        engine.Render();
        if (!engine.renderer().SavePNG(args[0])) return "cannot save screenshot '" + args[0] + "'";
    } else if (cmd == "dump") {
        if (auto e = need(1); !e.empty()) return e;
        std::string err;
        if (!hooks.dumpState) return "this game has no state dump";
        if (!WriteTextFile(args[0], hooks.dumpState(engine), err)) return err;
    } else if (cmd == "type") {
        // The rest of the line, as typed on the keyboard into the focused text field.
        size_t at = rawLine.find("type");
        // Cut from the raw line because splitting into words would lose the spacing. The first
        // "type" is the command itself, being the first word. Only one space after it is dropped,
        // so with two spaces before a word the second is typed.
        std::string rest = rawLine.substr(at + 4);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (!engine.FocusedField()) return "no text field has the focus";
        engine.TypeText(rest);
        frame();
    } else if (cmd == "clock") {
        if (auto e = need(1); !e.empty()) return e;
        double s;
        if (!ParseNumber(args[0], s)) return "clock takes +SECONDS or -SECONDS";
        // Tested here rather than at the start, so scripts without this command run on any clock.
        if (!clock) return "this run has no movable clock";
        clock->now += static_cast<int64_t>(s);
        // Time passing moves every clock the game reads (the web time runs on the steady
        // clock since its answer); a device clock set back leaves the steady one alone.
        if (s > 0) clock->steady += s;
    } else {
        return "unknown command '" + cmd + "'";
    }
    return "";
}

// Plain frames come first, then the script, then the screenshot and the dump, so both outputs show
// the final state. The first failure returns 2 and skips what would follow; a quit by the game is
// no failure, and the outputs are still written.
int RunHeadless(const AppOptions& opts, const GameHooks& hooks, Engine& engine, IRenderer& renderer) {
    (void)renderer;
    // Null when the engine runs on another kind of clock; only the "clock" command then fails.
    auto* clock = dynamic_cast<FakeClock*>(&engine.clock());
    for (int i = 0; i < opts.frames && !engine.quitRequested; ++i) {
        if (hooks.beforeFrame) hooks.beforeFrame(engine);
        engine.RunFrame(opts.dt);
        engine.prefs().MaybeFlush();
    }
    if (!opts.script.empty()) {
        auto text = ReadFile(opts.script);
        if (!text) {
            LogError("cannot read script '" + opts.script + "'");
            return 2;
        }
        std::istringstream lines(*text);
        std::string line;
        int lineNo = 0;
        while (std::getline(lines, line)) {
            // Counts blank and comment lines too, so the number in the message matches the script
            // as an editor shows it.
            ++lineNo;
            std::string err = RunScriptLine(engine, hooks, line, opts.dt, clock);
            if (!err.empty()) {
                LogError(opts.script + ":" + std::to_string(lineNo) + ": " + err);
                return 2;
            }
            if (engine.quitRequested) break;
        }
    }
    if (!opts.screenshot.empty()) {
        engine.Render();
        if (!engine.renderer().SavePNG(opts.screenshot)) {
            LogError("cannot save screenshot '" + opts.screenshot + "'");
            return 2;
        }
    }
    if (!opts.dumpState.empty()) {
        std::string err;
        // Without the hook the second half is not evaluated and `err` stays empty, which is how
        // the next line picks its message.
        if (!hooks.dumpState || !WriteTextFile(opts.dumpState, hooks.dumpState(engine), err)) {
            LogError(err.empty() ? "no state dump" : err);
            return 2;
        }
    }
    return 0;
}

namespace {

// A plain text search, so "shot" in a comment or a button name also counts. That costs a drawing
// renderer nobody needs, while a missed one would leave the command with the NullRenderer.
bool ScriptTakesShots(const std::string& path) {
    auto text = ReadFile(path);
    return text && text->find("shot") != std::string::npos;
}

}  // namespace

int RunApp(const AppOptions& optsIn, const GameHooks& hooks, const std::string& argv0) {
    AppOptions opts = optsIn;
    if (opts.showVersion) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    {
        // An explicit --data-root is the only place tried: falling back elsewhere would hide a typo.
        std::string err;
        // The folder found replaces the option's value, and the art and sounds are later opened
        // from it.
        opts.assetDir = FindDataRoot(opts.assetDir.empty() ? DataRootCandidates(ExecutablePath(argv0))
                                                           : std::vector<std::string>{opts.assetDir},
                                     err);
        if (opts.assetDir.empty()) {
            LogError(err);
            return 2;
        }
    }
    // Comes before the --check-data test, because loading is the check: by then a fault has
    // already returned 2.
    if (hooks.loadData) {
        std::string err = hooks.loadData(opts.assetDir);
        if (!err.empty()) {
            LogError(err);
            return 2;
        }
    }
    // Ends before the data folder is made or locked, so a check also works while a game is
    // running.
    if (opts.checkData) {
        LogInfo("data in " + opts.assetDir + " is complete and valid");
        return 0;
    }
    // Hands over the whole job before this process makes or locks a data folder.
    if (!opts.seeds.empty() && hooks.simulateSeeds) return hooks.simulateSeeds(opts, argv0);
    // A file-size limit must fail a write (and be told), not kill the game.
    std::signal(SIGXFSZ, SIG_IGN);
    if (opts.dataDir.empty()) opts.dataDir = DefaultDataDir();
    if (!MakeDirs(opts.dataDir)) {
        LogError("cannot use the data directory '" + opts.dataDir + "'");
        return 2;
    }
    // Tried early so that a mistyped path fails before the lock is taken and an engine is built;
    // RunHeadless reads the text again when it needs it.
    if (!opts.script.empty() && !ReadFile(opts.script)) {
        LogError("cannot read script '" + opts.script + "'");
        return 2;
    }
    // One game per data folder: a second one says so and leaves the files alone.
    FolderLock lock;
    bool busy = false;
    // Gives an empty string when the game supplies no texts; the messages below then show their
    // English part alone.
    auto said = [&](const char* key) { return hooks.text ? hooks.text(key) : std::string(); };
    // Why the folder cannot be written, in the player's words.
    auto why = [&](int e) {
        return said(e == EROFS                  ? "persistence.saveWhyReadOnly"
                    : e == EACCES || e == EPERM ? "persistence.saveWhyDenied"
                    : e == ENOSPC || e == EDQUOT ? "persistence.saveWhyFull"
                                                 : "persistence.saveWhyOther");
    };
    // A folder held by another game returns 3 and any other lock failure 2, so a calling script
    // can tell the two apart.
    if (!lock.Acquire(opts.dataDir, busy)) {
        std::string msg = busy ? said("persistence.dataInUse") : said("persistence.lockWhyOpen") + " (" + why(lock.error) + ")";
        std::fprintf(stderr, "shop: %s%s%s%s\n", busy ? "another game is using " : "cannot lock ", opts.dataDir.c_str(),
                     busy ? "" : (std::string(": ") + std::strerror(lock.error)).c_str(), msg.empty() ? "" : ("\n" + msg).c_str());
        // The fallback sentence speaks only of another game because `msg` can be empty only in
        // that case: the other text has at least its brackets. Headless runs get stderr alone, as
        // a dialog would wait for someone to close it.
        if (!opts.headless) sdl::ShowMessage(hooks.windowTitle ? hooks.windowTitle() : std::string(), msg.empty() ? "another game is using " + opts.dataDir : msg);
        return busy ? 3 : 2;
    }
    // A note is no failure: the lock is held and the run goes on.
    if (!lock.note.empty()) {
        // rfind with position 0 is a "starts with" test. The two beginnings must match the wording
        // of the lock's note; any other note gets the general text.
        std::string msg = said(lock.note.rfind("shop.lock is a directory", 0) == 0 ? "persistence.lockWhyDir"
                               : lock.note.rfind("shop.lock is a symbolic link", 0) == 0 ? "persistence.lockWhyLink"
                                                                                      : "persistence.lockWhyOpen");
        std::fprintf(stderr, "shop: %s in %s; the folder itself is locked instead%s\n", lock.note.c_str(), opts.dataDir.c_str(),
                     msg.empty() ? "" : ("\n" + msg).c_str());
    }
    // The lock succeeded but the folder takes no writes. The game still starts, and lock.error,
    // the reason shown here, is handed to the file store further down.
    if (lock.readOnly) {
        std::string msg = said("persistence.savingOff");
        std::fprintf(stderr, "shop: %s cannot be written (%s): playing with saving off\n%s%s\n", opts.dataDir.c_str(),
                     std::strerror(lock.error), msg.c_str(), msg.empty() ? "" : (" (" + why(lock.error) + ")").c_str());
    }
    // Runs under the lock, so no running game can write the saves meanwhile, and returns before an
    // engine exists. If both options are given, import wins: its file is passed and the last
    // argument is true.
    if ((!opts.exportFile.empty() || !opts.importFile.empty()) && hooks.saveTransfer) {
        LogOpen(opts.dataDir + "/shop.log");
        int c = hooks.saveTransfer(opts.dataDir, opts.importFile.empty() ? opts.exportFile : opts.importFile,
                                   !opts.importFile.empty());
        LogClose();
        return c;
    }
    LogOpen(opts.dataDir + "/shop.log");
    Files files(opts.dataDir);
    PrefsStore prefs(opts.dataDir + "/prefs.json");
    // Both stores are switched off before the engine receives them, so not even its first scene
    // tries to write.
    if (lock.readOnly) {
        files.writesOff = lock.error;
        prefs.off = true;
    }
    // A power cut threatens no headless run or simulation: their commits skip the disk flush.
    // The window's are all flushed, so a power cut loses no more than a kill.
    files.flushToDisk = !opts.headless;
    files.flushAlways = !opts.headless;
    // Holds plain pointers, so what it points to must outlive the engine. That is why the clock,
    // audio, renderer and desktop are declared before the Engine in each branch: locals are
    // destroyed in reverse order.
    EngineServices svc;
    svc.files = &files;
    svc.prefs = &prefs;
    svc.seed = opts.seed;
    svc.version = SHOP_VERSION;
    sdl::FontPaths fonts;
    int code = 0;
    if (opts.headless) {
        FakeClock clock;
        svc.clock = &clock;
        NullAudio audio;
        svc.audio = &audio;
        std::unique_ptr<IRenderer> renderer;
        // A renderer that really draws is made only when a picture is asked for, so other headless
        // runs do not depend on one being available.
        bool draws = !opts.screenshot.empty() || (!opts.script.empty() && ScriptTakesShots(opts.script));
        if (draws) {
            std::string err;
            renderer = sdl::CreateOffscreenRenderer(opts.assetDir + "/art", fonts, err);
            if (!renderer) {
                LogError("cannot draw: " + err);
                return 2;
            }
        } else {
            renderer = std::make_unique<NullRenderer>();
        }
        svc.renderer = renderer.get();
        Engine engine(svc);
        // Scenes must be registered before StartWith, which takes the name of the first one
        // returned here. This hook is called without a test, unlike the other callbacks, so it has
        // to be set.
        std::string first = hooks.registerScenes(engine);
        engine.StartWith(first);
        if (opts.simulateHours >= 0 && hooks.simulate) code = hooks.simulate(engine, opts);
        else code = RunHeadless(opts, hooks, engine, *renderer);
        // Runs while the engine is still alive and before the flush, so prefs changed at quit
        // reach the disk. A failed script or simulation passes through here too and keeps its
        // code.
        if (hooks.atQuit) hooks.atQuit(engine);
        prefs.Flush();
    } else {
        std::string err;
        // The window opens where it was left.
        sdl::WindowPlacement place;
        // The width key stands for all four numbers, which are written together at exit. On a
        // first run it is absent, and the values read below are marked as not valid.
        place.valid = prefs.HasKey("windowW");
        place.x = prefs.GetInt("windowX");
        place.y = prefs.GetInt("windowY");
        place.w = prefs.GetInt("windowW");
        place.h = prefs.GetInt("windowH");
        place.fullscreen = prefs.GetInt("windowFullscreen") != 0;
        std::string title = hooks.windowTitle ? hooks.windowTitle() : std::string();
        auto window = sdl::CreateWindow(title, opts.assetDir + "/art", fonts, opts.windowScale, place,
                                        hooks.windowIcon, err);
        if (!window) {
            LogError("cannot open the window: " + err);
            return 2;
        }
        auto audio = sdl::CreateAudio(opts.assetDir + "/sounds");
        SystemClock clock;
        svc.clock = &clock;
        svc.audio = audio.get();
        svc.renderer = &window->renderer();
        LinuxDesktop desktop(sdl::SetClipboard);
        svc.desktop = &desktop;
        Engine engine(svc);
        std::string first = hooks.registerScenes(engine);
        engine.StartWith(first);
        // No frame has been timed yet, so the first step assumes 60 per second; after that
        // WaitFrame supplies each length.
        float dt = 1.0f / 60.0f;
        while (!engine.quitRequested) {
            // Leaves before another frame is run, but still passes through the saving of the
            // placement and atQuit below.
            if (!window->PumpEvents(engine)) break;
            if (engine.input.focusLost) {
                // The player may not come back: what changed goes to disk now.
                engine.input.focusLost = false;
                if (hooks.flushSaves) hooks.flushSaves(engine);
            }
            if (hooks.beforeFrame) hooks.beforeFrame(engine);
            // The step comes before the drawing, so input pumped above shows in the same picture.
            // Prefs are written after it, and the wait comes last.
            engine.RunFrame(dt);
            engine.Render();
            prefs.MaybeFlush();
            dt = window->WaitFrame();
        }
        sdl::WindowPlacement now = window->Placement();
        // Without a valid placement the four numbers from the last run are kept; the full-screen
        // flag is stored either way.
        if (now.valid) {
            prefs.SetInt("windowX", now.x);
            prefs.SetInt("windowY", now.y);
            prefs.SetInt("windowW", now.w);
            prefs.SetInt("windowH", now.h);
        }
        prefs.SetInt("windowFullscreen", now.fullscreen ? 1 : 0);
        // As in the headless branch, the hook comes before the flush so that the prefs it sets are
        // saved along with the window's place.
        if (hooks.atQuit) hooks.atQuit(engine);
        prefs.Flush();
    }
    LogClose();
    return code;
}

}  // namespace eng
