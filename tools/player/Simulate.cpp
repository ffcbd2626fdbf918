/*
 * Plays the game at a fixed 60 frames a second, as fast as the machine allows, and reports how the
 * shop grew. SimulateMain picks a straight run or a run in sessions; both go through PlayFrames,
 * where the scripted player acts, the engine runs a frame and the Recorder reads
 * GameManager::instance into a SimResult, which WriteSimReport turns into files. SimulateSeedsMain
 * starts this same program once per seed as child processes and builds a joint summary from their
 * result.json files. The coin check relies on g_startPiles and the game's counters being reset
 * together at a session's first shop frame.
 */
#include "tools/player/Simulate.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "coins/minigame/MiniGameManager.h"
#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"
#include "persistence/SaveWriter.h"
#include "rewards/offline/OffLineReward.h"

namespace {

// Summed in 64 bits, so piles that each fit an int do not overflow together.
int64_t PileTotal(const GameManager& gm) {
    int64_t s = 0;
    for (int v : gm.getCoinTot) s += v;
    return s;
}

// A steady clock: its value means nothing by itself, but differences stay right when the system
// time is changed during a run.
double WallNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Pile value at the start of the run, so conservation holds across a loaded save.
int64_t g_startPiles = 0;

}  // namespace

// Appends a line to `out` for each broken rule and changes nothing in the running shop. The coin
// rule holds only after the Recorder has zeroed the counters and noted the starting piles, so a
// caller must do that first for each loaded save.
void CheckInvariants(eng::Engine& engine, double gameTime, bool checkSaves, std::vector<std::string>& out) {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    // Capped at 50 entries, because a lasting fault would otherwise add a line every game minute.
    // A reported count of 50 can therefore stand for more.
    auto fault = [&](const std::string& what) {
        if (out.size() < 50) out.push_back("t=" + std::to_string(static_cast<int64_t>(gameTime)) + "s: " + what);
    };
    if (gm->coin < 0 || gm->gold < 0 || gm->ice < 0 || gm->fame < 0) fault("a currency is negative");
    for (int v : gm->getCoinTot)
        if (v < 0) fault("a coin pile holds a negative value");
    // Mini-game customers come beyond the capacity; those of the last two games may still be in the shop.
    const int miniAllowance = gm->MiniGameManager ? 2 * gm->MiniGameManager->GoodFigures() : 0;
    // One guest above totGuest is tolerated besides the mini-game's. With totGuest 10 and
    // GoodFigures() at 3, up to 10 + 1 + 6 = 17 guests pass.
    if (gm->curGuest > gm->totGuest + 1 + miniAllowance)
        fault("curGuest " + std::to_string(gm->curGuest) + " above totGuest");
    // Each coin sold must be credited, stolen or still lying on a pile. Starting with 40 on the
    // piles and selling 100 gives 140; 90 credited, 10 stolen and 40 on the piles add up to the
    // same. Any new way for coins to enter or leave a pile needs a term here.
    int64_t sold = gm->statSoldValue + g_startPiles;
    int64_t accounted = gm->statPileCredited + gm->statStolen + PileTotal(*gm);
    if (sold != accounted)
        fault("coins not conserved: sold " + std::to_string(sold) + " vs credited+stolen+piles " + std::to_string(accounted));
    // The Recorder's level tables have 30 entries, indexed by userLevel 0 to 29.
    if (gm->userLevel < 0 || gm->userLevel > 29) fault("userLevel out of range");
    if (checkSaves) {
        for (auto& def : SaveRecordDefs()) {
            auto text = engine.files().Read(def.file);
            // Each record file must exist by the first check, so a run with checkSaves on needs a
            // game that has written all its records within the first game minute it reports.
            if (!text) {
                fault(std::string(def.file) + " is missing");
                continue;
            }
            // The text is decoded into a separate GameManager that starts from the scene's values,
            // so what the file holds does not overwrite the shop being played.
            GameManager probe;
            ApplySceneValues(probe);
            LoadReport rep = ApplyRecordText(probe, def, *text);
            if (rep.unreadable || !rep.badMembers.empty()) fault(std::string(def.file) + " does not decode");
        }
    }
}

namespace {

// One run's bookkeeping across its sessions: the frame loop adds to it.
struct Recorder {
    // Filled in place; RunSimulation and RunSessions own the result, so it must outlive the
    // Recorder.
    SimResult& r;
    // These pointers reach into the list FeaturePlays() returns, so that list must stay in place
    // and unchanged while a Recorder lives.
    std::vector<const SimColumn*> columns;
    std::vector<const SimColumn*> goals;  // the columns with a total to reach
    int64_t frames = 0;         // frames played over all sessions
    double played = 0;          // game seconds played over all sessions (frames at 60 a second)
    const SessionPlan* plan = nullptr;  // sessions: real time from played time
    int64_t lastSpend = -1;     // coin+gold+ice at the last frame, for the idle stretch
    double lastSpendAt = 0;
    // Cleared by RunSessions after each restart, so that AfterFrame takes new baselines from the
    // loaded save.
    bool startedThisSession = false;
    int64_t offlineBefore = 0;  // offline pay of the finished sessions
    int64_t lastCoin = -1;
    // The last minute that got a report row. It runs on across sessions, as `played` does.
    int64_t shownMinute = 0;
    // The preference file's own pace (while no save writer holds it), in game seconds.
    double sincePrefsFlush = 1e9;
    // The store's write count when last looked at, -1 before the first look; a difference tells
    // that someone else wrote the file.
    int prefsWrites = -1;

    // Sets every time to -1, meaning not reached, except level 0, which a run starts on. The name
    // lists are filled in step with the pointer lists: columns[i], featureColumns[i] and
    // featureFirstAt[i] belong together, and so do goals[i], goalColumns[i] and goalReachedAt[i].
    // The features' own resets run here, so a Recorder must be made before the first frame of its
    // run.
    explicit Recorder(SimResult& res) : r(res) {
        r.levelReachedAt.assign(30, -1);
        r.levelReachedReal.assign(30, -1);
        r.standOpenedAt.assign(9, -1);
        r.levelReachedAt[0] = r.levelReachedReal[0] = 0;
        for (const auto& f : FeaturePlays()) {
            if (f.reset) f.reset();
            for (const auto& c : f.columns) {
                columns.push_back(&c);
                r.featureColumns.push_back(c.name);
                if (c.of) {
                    goals.push_back(&c);
                    r.goalColumns.push_back(c.name);
                }
            }
        }
        r.featureFirstAt.assign(columns.size(), -1);
        r.goalReachedAt.assign(goals.size(), -1);
    }
    // The top level came and every goal counter is full: a run may end.
    bool Done() const { return r.levelReachedAt[29] >= 0 && r.allGoalsAt >= 0; }
    // Without a plan the game never closes, so real time and played time are the same.
    double Real() const { return plan ? plan->RealTimeAt(played) : played; }

    // After a frame of `dt` seconds.
    void AfterFrame(eng::Engine& engine, bool checkSaves) {
        // Derived from the frame count instead of adding up dt, so no rounding error builds up
        // over millions of frames: 216000 frames are 3600 s.
        played = static_cast<double>(++frames) / 60.0;
        GameManager* gm = GameManager::instance;
        // Frames in other scenes still count as played time, but nothing else is recorded from
        // them.
        bool inShop = gm && engine.scene() && engine.scene()->name == "Proto1";
        if (!inShop) return;
        // The first shop frame of a session sets the baselines. Piles already in the loaded save
        // were not sold in this session, so they go into g_startPiles while the three counters go
        // to zero; doing one without the other would break the coin rule. lastCoin takes the
        // loaded purse and lastSpend is unset, so the change over the closed time reads neither as
        // income nor as a purchase.
        if (!startedThisSession) {
            startedThisSession = true;
            g_startPiles = PileTotal(*gm);
            gm->statSoldValue = gm->statPileCredited = gm->statStolen = 0;
            lastCoin = gm->coin;
            lastSpend = -1;
        }
        const double t = played;
        int lv = std::clamp(gm->userLevel, 0, 29);
        // Fills every level up to the current one, so a jump from 3 to 5 within one frame gives
        // levels 4 and 5 the same time and leaves no hole.
        for (int l = 0; l <= lv; ++l)
            if (r.levelReachedAt[l] < 0) {
                r.levelReachedAt[l] = t;
                r.levelReachedReal[l] = Real();
            }
        // totOpenGoal is a count and k an index: a count of 3 marks stands 0, 1 and 2 as open.
        for (int k = 0; k < gm->totOpenGoal && k < 9; ++k)
            if (r.standOpenedAt[k] < 0) r.standOpenedAt[k] = t;
        // Income: every rise of the purse (sales, rewards, offline pay).
        if (gm->coin > lastCoin && lastCoin >= 0) AddSaturating(r.coinIncome, gm->coin - lastCoin, "coin income");
        // Compared once a frame, so a sale and a purchase in the same frame count by their net
        // change.
        lastCoin = gm->coin;
        // Spending: the purse of any currency falls, that is, the player bought something.
        const int64_t purse = CurrencySum(gm->coin, gm->gold, gm->ice);
        // The three currencies are compared as one sum. Spending 50 in a frame that also earns 60
        // raises it by 10 and is not seen as a purchase, and an exchange counts only when it
        // lowers the sum.
        if (lastSpend >= 0 && purse < lastSpend) {
            // A stretch is measured when the purchase that ends it comes, and is cut at the hour:
            // one from 3500 s to 4000 s counts as 100 s. Since lastSpendAt starts at 0, the first
            // stretch runs from the start of play.
            if (lastSpendAt < 3600) {
                const double gap = std::min(t, 3600.0) - lastSpendAt;
                if (gap > r.longestIdleFirstHour) {
                    r.longestIdleFirstHour = gap;
                    r.longestIdleStartsAt = lastSpendAt;
                }
            }
            // The same measure cut at 1800 s, without keeping where the stretch began.
            if (lastSpendAt < 1800) r.longestIdleFirstHalfHour = std::max(r.longestIdleFirstHalfHour, std::min(t, 1800.0) - lastSpendAt);
            lastSpendAt = t;
        }
        lastSpend = purse;
        // Entry i belongs to i * kFameTraceSeconds of play, taken at the first shop frame from
        // then on. The vector's own size is the cursor, so at most one sample is added in a frame.
        if (t >= static_cast<double>(r.fameTrace.size()) * kFameTraceSeconds) r.fameTrace.push_back(gm->fame);
        // Once a game minute: a report row and the invariant check.
        const int64_t minute = static_cast<int64_t>(std::floor(t / 60.0 + 1e-6));
        // Minute 0 gets no row, since shownMinute starts there. Minutes spent wholly outside the
        // shop get none either, so rows can skip numbers and must be placed by their minute, not
        // by their index.
        if (minute > shownMinute) {
            shownMinute = minute;
            SimRow row;
            row.minute = static_cast<int>(minute);
            row.realMinute = static_cast<int64_t>(Real() / 60);
            row.coin = gm->coin;
            row.gold = gm->gold;
            row.ice = gm->ice;
            row.fame = gm->fame;
            row.userLevel = gm->userLevel;
            row.openStands = gm->totOpenGoal;
            row.served = gm->statGuestsServed;
            row.onPiles = PileTotal(*gm);
            // The values are pushed in the order of featureColumns, which the CSV header relies
            // on. They are read once a minute, so featureFirstAt is exact only to the minute.
            for (size_t c = 0; c < columns.size(); ++c) {
                row.features.push_back(columns[c]->value(*gm));
                if (row.features.back() > 0 && r.featureFirstAt[c] < 0) r.featureFirstAt[c] = t;
            }
            r.rows.push_back(row);
            CheckInvariants(engine, t, checkSaves, r.violations);
            // Starts true, so a run without goals has allGoalsAt set at its first row, and Done()
            // then waits for the top level alone.
            bool all = true;
            for (size_t g = 0; g < goals.size(); ++g) {
                // The target is asked for again each minute, as it is computed from the game's
                // state. Once noted, a goal stays reached even if its counter falls later.
                if (r.goalReachedAt[g] < 0 && goals[g]->value(*gm) >= goals[g]->of(*gm)) r.goalReachedAt[g] = Real();
                all = all && r.goalReachedAt[g] >= 0;
            }
            if (all && r.allGoalsAt < 0) r.allGoalsAt = Real();
        }
    }
    // The window writes a changed preference file at most once a second of its clock, which
    // is the game's time there; here a game second passes in well under a millisecond, so the
    // pace follows the game's time, not the wall clock. While the save writer holds the file
    // its commits set the pace (and reset this one).
    void FlushPrefsByGameTime(eng::PrefsStore& prefs, float dt) {
        // A write made by someone else since the last call restarts the waiting time, so the file
        // is not written again right after it.
        if (prefsWrites >= 0 && prefs.writes != prefsWrites) sincePrefsFlush = 0;  // written meanwhile
        prefsWrites = prefs.writes;
        sincePrefsFlush += dt;
        // The tiny addend lets a sum of frame steps that lands just under minInterval pass,
        // instead of waiting one more frame. The large starting value of sincePrefsFlush lets the
        // first change go out at once.
        if (prefs.attached() || !prefs.dirty() || sincePrefsFlush + 1e-9 < prefs.minInterval) return;
        prefs.Flush();
        prefsWrites = prefs.writes;
        sincePrefsFlush = 0;
    }
    // statPaid covers the session now open. RunSessions therefore has to store this total in
    // offlineBefore before StartWith replaces the game, or the finished sessions' pay would be
    // lost.
    int64_t OfflineNow() const {
        GameManager* gm = GameManager::instance;
        return offlineBefore + (gm && gm->OffLineReward ? gm->OffLineReward->statPaid : 0);
    }
};

// Plays `frames` frames; false when the game asked to quit or the top level came.
bool PlayFrames(eng::Engine& engine, const eng::GameHooks& hooks, ScriptedPlayer& player, Recorder& rec,
                int64_t frames, bool progress, bool checkSaves, double totalHours, double wall0, double& lastProgress,
                bool stopAtTop) {
    const float dt = 1.0f / 60.0f;
    // Null when the engine runs on another kind of clock; the play then goes on without this code
    // moving the time.
    auto* clock = dynamic_cast<eng::FakeClock*>(&engine.clock());
    for (int64_t f = 0; f < frames; ++f) {
        if (engine.quitRequested) return false;
        if (hooks.beforeFrame) hooks.beforeFrame(engine);
        // The player acts on what the last frame left, the engine then works through it, and the
        // bookkeeping reads the outcome. Recording before RunFrame would put each event one frame
        // late.
        player.Act();
        engine.RunFrame(dt);
        rec.FlushPrefsByGameTime(engine.prefs(), dt);
        rec.AfterFrame(engine, checkSaves);
        // Sessions: the clocks run with the play, so the game's own stamps stay true.
        if (rec.plan && clock) {
            // `now` holds whole seconds, so it steps once in 60 frames, while `steady` moves with
            // each frame. A run without a plan leaves both alone.
            clock->steady += dt;
            if ((f + 1) % 60 == 0) clock->now += 1;
        }
        if (stopAtTop && rec.Done()) return false;
        // The wall clock is read once in 1024 frames, about 17 game seconds, and the line is
        // printed at most once a second, so showing progress costs next to nothing.
        if (progress && (f & 1023) == 0) {
            double now = WallNow();
            if (now - lastProgress > 1.0) {
                lastProgress = now;
                std::fprintf(stderr, "\rsimulated %.2f of %.2f game hours (%.0fx real time)   ", rec.played / 3600,
                             totalHours, rec.played / std::max(1e-9, now - wall0));
            }
        }
    }
    return true;
}

}  // namespace

// One unbroken stretch of play with one ScriptedPlayer. No plan is given to the Recorder, so
// PlayFrames does not move the clocks and times in the result carry no gaps.
SimResult RunSimulation(eng::Engine& engine, const eng::GameHooks& hooks, double hours, bool progress, bool checkSaves) {
    SimResult r;
    Recorder rec(r);
    ScriptedPlayer player(engine);
    double wall0 = WallNow(), lastProgress = wall0;
    // Errors logged before the run are not held against it; just a rise of the count adds a
    // violation.
    int errors0 = eng::LogErrorCount();
    // Rounded to the nearest frame: 2 hours are 432000 frames.
    const int64_t frames = static_cast<int64_t>(hours * 3600.0 * 60.0 + 0.5);
    PlayFrames(engine, hooks, player, rec, frames, progress, checkSaves, hours, wall0, lastProgress, false);
    if (progress) std::fprintf(stderr, "\n");
    r.gameSeconds = static_cast<double>(frames) / 60.0;
    r.realSeconds = r.gameSeconds;
    r.offlinePaid = rec.OfflineNow();
    r.wallSeconds = WallNow() - wall0;
    if (eng::LogErrorCount() > errors0) r.violations.push_back("errors were logged (see shop.log)");
    return r;
}

// Plays the scheduled sessions one after another, restarting the game between them. One Recorder
// spans them all, so levels, income and rows run on, while each session gets a new ScriptedPlayer
// that has forgotten its planned presses and the pile it was watching.
SimResult RunSessions(eng::Engine& engine, const eng::GameHooks& hooks, const SessionPlan& plan, double days,
                      bool progress, bool checkSaves, bool stopAtTop) {
    SimResult r;
    r.sessions = true;
    Recorder rec(r);
    rec.plan = &plan;
    auto* clock = dynamic_cast<eng::FakeClock*>(&engine.clock());
    double wall0 = WallNow(), lastProgress = wall0;
    int errors0 = eng::LogErrorCount();
    // Each later session opens with the scene the run began in, so the name is kept before play
    // moves on to others.
    const std::string first = engine.scene() ? engine.scene()->name : "Intro";
    const auto schedule = plan.Schedule(days);
    const double gap = plan.GapSeconds();
    for (size_t i = 0; i < schedule.size(); ++i) {
        if (i > 0) {
            // The game closes (its last saves written), the clocks move on, and it opens again.
            rec.offlineBefore = rec.OfflineNow();
            // Everything is written while the clocks still stand at closing time. Moving them
            // first would let the gap pass before the game had closed.
            FlushSaves();
            engine.prefs().Flush();
            if (clock) {
                // `now` takes the whole seconds of the gap and `steady` all of it: 42300.5 s moves
                // them by 42300 and 42300.5.
                clock->now += static_cast<int64_t>(gap);
                clock->steady += gap;
            }
            engine.StartWith(first);
            rec.startedThisSession = false;
            ++r.sessionsPlayed;
        }
        ScriptedPlayer player(engine);
        const int64_t frames = static_cast<int64_t>(schedule[i] * 60.0 + 0.5);
        // False ends the whole run, not just this session: the game asked to quit, or stopAtTop is
        // set and the Recorder is done.
        if (!PlayFrames(engine, hooks, player, rec, frames, progress, checkSaves, days * plan.PlayedPerDay() / 3600,
                        wall0, lastProgress, stopAtTop))
            break;
    }
    if (progress) std::fprintf(stderr, "\n");
    // Taken from the frames really played, since stopAtTop can end the run well before the
    // schedule does.
    r.gameSeconds = rec.played;
    r.realSeconds = rec.Real();
    r.offlinePaid = rec.OfflineNow();
    r.wallSeconds = WallNow() - wall0;
    if (eng::LogErrorCount() > errors0) r.violations.push_back("errors were logged (see shop.log)");
    return r;
}

namespace {

// Cuts fractions of a second off: 3725.9 reads "1h 02m 05s". A negative time is the mark for not
// reached.
std::string Hms(double s) {
    if (s < 0) return "never";
    int64_t t = static_cast<int64_t>(s);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lldh %02lldm %02llds", static_cast<long long>(t / 3600),
                  static_cast<long long>(t / 60 % 60), static_cast<long long>(t % 60));
    return buf;
}

// "day 2.50": real days, for the session model's reports.
std::string Day(double s) {
    if (s < 0) return "never";
    char buf[32];
    // Counts from zero, so a level reached on the first day reads "day 0.xx".
    std::snprintf(buf, sizeof buf, "day %.2f", s / 86400);
    return buf;
}

// A small SVG chart: level on the left axis, currencies (log scale) on the right.
std::string Plot(const SimResult& r) {
    const double W = 900, H = 500, L = 60, R = 60, T = 40, B = 50;
    // At least 1, so an empty run or a very short one does not divide by zero in X.
    double maxMin = r.rows.empty() ? 1 : std::max(1, r.rows.back().minute);
    auto X = [&](double m) { return L + (W - L - R) * m / maxMin; };
    auto YL = [&](double lv) { return H - B - (H - T - B) * lv / 29.0; };
    // Starting at 1 makes the right axis span at least 1 to 10, which also keeps YR from dividing
    // by zero.
    double maxLog = 1;
    for (auto& row : r.rows)
        for (double v : {static_cast<double>(row.coin), static_cast<double>(row.gold), static_cast<double>(row.fame)})
            maxLog = std::max(maxLog, std::log10(std::max(1.0, v)));
    // Amounts below 1 are lifted to 1, whose logarithm is 0, so an empty purse lies on the bottom
    // line. With maxLog at 6, an amount of 1000 sits halfway up.
    auto YR = [&](double v) { return H - B - (H - T - B) * std::log10(std::max(1.0, v)) / maxLog; };
    std::ostringstream s;
    s << "<svg xmlns='http://www.w3.org/2000/svg' width='" << W << "' height='" << H << "' font-family='sans-serif' font-size='12'>\n"
      << "<rect width='100%' height='100%' fill='#FFF8EC'/>\n"
      << "<text x='" << L << "' y='24' font-size='16'>Shop level and currencies over game time</text>\n"
      << "<line x1='" << L << "' y1='" << H - B << "' x2='" << W - R << "' y2='" << H - B << "' stroke='#333'/>\n"
      << "<line x1='" << L << "' y1='" << T << "' x2='" << L << "' y2='" << H - B << "' stroke='#333'/>\n";
    for (int lv = 0; lv <= 29; lv += 5)
        s << "<text x='" << L - 8 << "' y='" << YL(lv) + 4 << "' text-anchor='end'>" << lv << "</text>\n";
    for (int e = 0; e <= static_cast<int>(maxLog); ++e)
        s << "<text x='" << W - R + 6 << "' y='" << YR(std::pow(10, e)) + 4 << "'>1e" << e << "</text>\n";
    int hours = static_cast<int>(maxMin / 60);
    // Keeps the hour labels few: 50 hours give a step of 4, anything under 24 hours a step of 1.
    int step = std::max(1, hours / 12);
    for (int h = 0; h <= hours; h += step)
        s << "<text x='" << X(h * 60) << "' y='" << H - B + 18 << "' text-anchor='middle'>" << h << "h</text>\n";
    // Draws one field of the rows as a line; `left` chooses the linear level axis, otherwise the
    // logarithmic one is used.
    auto line = [&](const char* color, auto value, bool left) {
        s << "<polyline fill='none' stroke='" << color << "' stroke-width='2' points='";
        for (auto& row : r.rows) s << X(row.minute) << "," << (left ? YL(value(row)) : YR(value(row))) << " ";
        s << "'/>\n";
    };
    line("#3A3F58", [](const SimRow& x) { return static_cast<double>(x.userLevel); }, true);
    line("#7EC8E3", [](const SimRow& x) { return static_cast<double>(x.coin); }, false);
    line("#F5C542", [](const SimRow& x) { return static_cast<double>(x.gold); }, false);
    line("#F2705E", [](const SimRow& x) { return static_cast<double>(x.fame); }, false);
    const char* names[] = {"userLevel (left; screen shows Lv. one higher)", "coin (right, log)", "gold (right, log)", "fame (right, log)"};
    const char* colors[] = {"#3A3F58", "#7EC8E3", "#F5C542", "#F2705E"};
    for (int i = 0; i < 4; ++i)
        s << "<rect x='" << L + 10 + i * 190 << "' y='" << T << "' width='14' height='4' fill='" << colors[i] << "'/>"
          << "<text x='" << L + 28 + i * 190 << "' y='" << T + 6 << "'>" << names[i] << "</text>\n";
    s << "</svg>\n";
    return s.str();
}

}  // namespace

// Builds the four files in memory, then writes them one by one. The first failure sets the error
// and returns false, leaving files already written in the folder.
bool WriteSimReport(const SimResult& r, const std::string& dir, std::string& error) {
    if (!eng::MakeDirs(dir)) {
        error = "cannot make the report folder '" + dir + "'";
        return false;
    }
    // The fixed names in the header must keep the order in which the row loop prints the fields;
    // the feature columns follow in the order the Recorder gave them.
    std::ostringstream csv;
    csv << "minute,coin,gold,ice,fame,userLevel,openStands,served,onPiles";
    for (auto& c : r.featureColumns) csv << ',' << c;
    csv << '\n';
    for (auto& x : r.rows) {
        csv << x.minute << ',' << x.coin << ',' << x.gold << ',' << x.ice << ',' << x.fame << ',' << x.userLevel << ','
            << x.openStands << ',' << x.served << ',' << x.onPiles;
        for (int64_t v : x.features) csv << ',' << v;
        csv << '\n';
    }
    std::ostringstream sum;
    sum << "Simulated " << Hms(r.gameSeconds) << " of game time in " << r.wallSeconds << " s ("
        << static_cast<int64_t>(r.gameSeconds / std::max(1e-9, r.wallSeconds)) << "x real time).\n\n";
    // Levels read as the screen shows them: Lv.1 is userLevel 0.
    sum << "Time to each shop level (as shown on screen, Lv.N is userLevel N-1):\n";
    // These end up holding the highest level reached and its time, which decide whether a
    // projection is made below.
    double lastT = 0;
    int lastL = 0;
    for (int l = 1; l < 30; ++l) {
        sum << "  Lv." << l + 1 << ": " << Hms(r.levelReachedAt[l]) << "\n";
        if (r.levelReachedAt[l] >= 0) {
            lastT = r.levelReachedAt[l];
            lastL = l;
        }
    }
    sum << "\nFirst purchase of each stand:\n";
    for (int k = 0; k < 9; ++k) sum << "  stand " << k << ": " << Hms(r.standOpenedAt[k]) << "\n";
    if (lastL < 29 && lastL > 0) {
        // Later levels need fame growing by the table's ratio; project at the last observed pace.
        const auto& fu = Data().tables["scene"]["fameUnit"];
        // The average over the whole run: 1200 fame after 600 s is 2 a second, so a further need
        // of 6000 adds 3000 s.
        double rate = r.rows.empty() || lastT <= 0 ? 0 : static_cast<double>(r.rows.back().fame) / r.gameSeconds;
        // Entry 28 is read as the fame Lv.30 needs, hence the size test. Without fame or without a
        // usable table the projection is left out and the rest of the report still comes.
        if (rate > 0 && fu.is_array() && fu.size() >= 29) {
            double need = fu[28].get<double>() - static_cast<double>(r.rows.back().fame);
            sum << "\nProjected time of Lv.30 at the final fame rate: " << Hms(r.gameSeconds + need / rate)
                << " (the rate grows with the shop, so this is an upper bound).\n";
        }
    }
    if (!r.featureColumns.empty()) {
        sum << "\nFirst time each feature counter went above 0:\n";
        for (size_t c = 0; c < r.featureColumns.size(); ++c)
            sum << "  " << r.featureColumns[c] << ": " << Hms(r.featureFirstAt[c]) << "\n";
    }
    if (!r.goalColumns.empty()) {
        sum << "\nEvery one reached (real time):\n";
        for (size_t g = 0; g < r.goalColumns.size(); ++g)
            sum << "  " << r.goalColumns[g] << ": " << Hms(r.goalReachedAt[g]) << "\n";
        sum << "  all of them: " << Hms(r.allGoalsAt) << "\n";
    }
    sum << "\nNever reached:";
    bool any = false;
    // Naming the first gap is enough: the Recorder fills levels from below, so everything above a
    // missing level is missing too. The same holds for the stands in the next loop.
    for (int l = 1; l < 30; ++l)
        if (r.levelReachedAt[l] < 0) {
            sum << " Lv." << l + 1;
            any = true;
            break;
        }
    for (int k = 0; k < 9; ++k)
        if (r.standOpenedAt[k] < 0) {
            sum << (any ? "," : "") << " stand " << k << " and later";
            any = true;
            break;
        }
    sum << (any ? "\n" : " nothing\n");
    if (r.sessions) {
        sum << "\nSessions model: " << r.sessionsPlayed << " sessions, " << Hms(r.gameSeconds) << " played over "
            << r.realSeconds / 86400 << " real days. Real days to each level:\n";
        for (int l = 1; l < 30; ++l) sum << "  Lv." << l + 1 << ": " << Day(r.levelReachedReal[l]) << "\n";
    }
    sum << "\nLongest stretch of the first hour without a purchase: " << Hms(r.longestIdleFirstHour) << " (from "
        << Hms(r.longestIdleStartsAt) << "); of the first half hour: " << Hms(r.longestIdleFirstHalfHour) << "\n";
    // A run without income shows 0 % and avoids dividing by zero.
    sum << "Coin income " << r.coinIncome << ", of it offline pay " << r.offlinePaid << " ("
        << (r.coinIncome > 0 ? 100.0 * static_cast<double>(r.offlinePaid) / static_cast<double>(r.coinIncome) : 0.0)
        << "%)\n";
    sum << "\nInvariant faults: " << r.violations.size() << "\n";
    for (auto& v : r.violations) sum << "  " << v << "\n";
    // The numbers behind the summary, for the many-seed summary.
    nlohmann::json res = {{"gameSeconds", r.gameSeconds},
                          {"wallSeconds", r.wallSeconds},
                          {"levelReachedAt", r.levelReachedAt},
                          {"standOpenedAt", r.standOpenedAt},
                          {"faults", r.violations.size()},
                          {"sessions", r.sessions},
                          {"realSeconds", r.realSeconds},
                          {"levelReachedReal", r.levelReachedReal},
                          {"longestIdleFirstHour", r.longestIdleFirstHour},
                          {"longestIdleFirstHalfHour", r.longestIdleFirstHalfHour},
                          {"coinIncome", r.coinIncome},
                          {"offlinePaid", r.offlinePaid},
                          {"featureColumns", r.featureColumns},
                          {"featureFirstAt", r.featureFirstAt},
                          {"featureLast", r.rows.empty() ? std::vector<int64_t>() : r.rows.back().features},
                          {"goalColumns", r.goalColumns},
                          {"goalReachedAt", r.goalReachedAt},
                          {"allGoalsAt", r.allGoalsAt},
                          {"fameTraceSeconds", kFameTraceSeconds},
                          {"fameTrace", r.fameTrace}};
    // result.json comes last. SimulateSeedsMain reads it back by its key names, so renaming a key
    // there without changing the reader would silently drop those numbers from the joint summary.
    for (auto [name, text] : {std::pair<const char*, std::string>{"sim.csv", csv.str()},
                              {"sim.svg", Plot(r)},
                              {"summary.txt", sum.str()},
                              {"result.json", res.dump(1) + "\n"}}) {
        if (!eng::WriteFileAtomic(dir + "/" + name, text)) {
            error = "cannot write " + dir + "/" + name;
            return false;
        }
    }
    return true;
}

// Exit codes: 0 for a run without violations, 1 when some were found, 2 when the session plan
// could not be loaded or the report not written. SimulateSeedsMain counts both 1 and 2 as failed
// runs.
int SimulateMain(eng::Engine& engine, const eng::AppOptions& opts) {
    eng::LogSetQuiet(true);  // the progress line stays readable; the log file keeps everything
    PlayerStyle style = PlayerStyle::Attentive;
    if (!opts.player.empty()) ParsePlayerStyle(opts.player, style);
    // Has to come before the run, because a ScriptedPlayer copies the current style when it is
    // made.
    SetPlayerStyle(style);
    eng::GameHooks none;
    SimResult r;
    if (opts.sessions) {
        std::string err;
        SessionPlan plan = LoadSessionPlan(err);
        if (!err.empty()) {
            eng::LogError(err);
            return 2;
        }
        // In this mode simulateHours is passed as a number of days, not hours.
        r = RunSessions(engine, none, plan, opts.simulateHours, true, true, true);
    } else {
        r = RunSimulation(engine, none, opts.simulateHours, true, true);
    }
    std::string dir = opts.reportDir.empty() ? "sim-report" : opts.reportDir;
    std::string err;
    if (!WriteSimReport(r, dir, err)) {
        eng::LogError(err);
        return 2;
    }
    // Adds 1 to userLevel, as the screen does; without a game it shows Lv.1.
    std::fprintf(stderr, "report written to %s (Lv.%d reached, %zu invariant faults)\n", dir.c_str(),
                 GameManager::instance ? GameManager::instance->userLevel + 1 : 1, r.violations.size());
    return r.violations.empty() ? 0 : 1;
}

// Stops at the limits instead of wrapping. An overflow can go only in the direction of the value
// being added, so its sign picks the limit: INT64_MAX coins and 5 gold stay at INT64_MAX. A
// wrapped sum would look to AfterFrame like a huge purchase.
int64_t CurrencySum(int64_t coin, int64_t gold, int64_t ice) {
    int64_t sum = 0;
    for (int64_t v : {coin, gold, ice})
        if (__builtin_add_overflow(sum, v, &sum)) sum = v > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// Nearest-rank percentile, so the result is one of the given times, never a mix of two. Times not
// reached become infinite and sort last. For 100, -1, 300, 200 the 50th is rank 2, that is 200;
// the 90th is rank ceil(3.6) = 4, which is infinite and comes back as -1. The values come by copy,
// since they are changed and sorted here.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    for (double& v : values)
        if (v < 0) v = std::numeric_limits<double>::infinity();
    std::sort(values.begin(), values.end());
    size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    // A percentile of 0 would give rank 0 and index before the first value.
    rank = std::clamp<size_t>(rank, 1, values.size());
    double v = values[rank - 1];
    return std::isinf(v) ? -1 : v;
}

// The number printed is userLevel itself, so "level 1" here is the Lv.2 of a single run's summary.
std::string SeedLevelTable(const std::vector<LevelBand>& bands, bool days) {
    std::ostringstream out;
    out << "Time to each shop level (10th / 50th / 90th percentile over the seeds" << (days ? ", real days" : "")
        << "; reached by):\n";
    auto cell = [&](double v) { return !days || v < 86400 ? Hms(v) : Day(v); };  // the first day reads in hours
    for (size_t l = 1; l < bands.size(); ++l) {
        char line[160];
        std::snprintf(line, sizeof line, "  level %2zu: %12s %12s %12s   %d of %d\n", l, cell(bands[l].p10).c_str(),
                      cell(bands[l].p50).c_str(), cell(bands[l].p90).c_str(), bands[l].reached, bands[l].runs);
        out << line;
    }
    return out.str();
}

// Lists the levels whose wait was no longer than the wait before. Times 0, 100, 250, 400 have gaps
// 100, 150, 150, so level 3 is listed: equal gaps count as well. A level is passed over when its
// own time or either of the two before it is missing.
std::vector<int> ShrinkingGaps(const std::vector<double>& at) {
    std::vector<int> out;
    for (size_t l = 2; l < at.size(); ++l) {
        if (at[l] < 0 || at[l - 1] < 0 || at[l - 2] < 0) continue;
        if (at[l] - at[l - 1] <= at[l - 1] - at[l - 2]) out.push_back(static_cast<int>(l));
    }
    return out;
}

// Prepares a folder for each seed, keeps up to `jobs` children running until the last has ended,
// then reads their results. Returns 0 when no run failed and no fault was found, 1 when some did,
// and 2 when a folder, a fork or the summary itself could not be managed.
int SimulateSeedsMain(const eng::AppOptions& opts, const std::string& argv0) {
    long long lo = 0, hi = 0;
    // Both ends are included: "3-7" runs five seeds.
    std::sscanf(opts.seeds.c_str(), "%lld-%lld", &lo, &hi);
    const std::string report = opts.reportDir.empty() ? "sim-report" : opts.reportDir;
    // sysconf answers -1 when it cannot tell the number of processors; the lower bound of 1 keeps
    // the loop below able to start something.
    int jobs = opts.jobs > 0 ? opts.jobs : std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    char self[4096];
    // readlink adds no closing zero, so the string is built from the returned length. Where the
    // link cannot be read, argv0 has to do.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv0;

    // status stays -1 until the child has been waited for, so a run that was never collected
    // counts as failed.
    struct Run {
        long long seed;
        std::string reportDir, dataDir;
        int status = -1;
    };
    std::vector<Run> runs;
    // All folders are checked and made before the first child starts, so a refused one stops the
    // command before any time is spent on playing.
    for (long long s = lo; s <= hi; ++s) {
        Run r;
        r.seed = s;
        r.reportDir = report + "/seed-" + std::to_string(s);
        // Each seed gets its own save folder in either case, since children running side by side
        // would overwrite each other's saves.
        r.dataDir = opts.dataDir.empty() ? r.reportDir + "/data" : opts.dataDir + "/seed-" + std::to_string(s);
        // Each seed starts from a new shop; an earlier run's saves are the player's to remove.
        if (eng::ReadFile(r.dataDir + "/playerData.json")) {
            std::fprintf(stderr, "shop: %s already holds saves; remove it or choose another --report\n", r.dataDir.c_str());
            return 2;
        }
        // The report folder holds the child's stderr, and a --data-dir parent leaves it apart from the saves.
        for (const std::string& dir : {r.reportDir, r.dataDir}) {
            if (!eng::MakeDirs(dir)) {
                std::fprintf(stderr, "shop: cannot make %s\n", dir.c_str());
                return 2;
            }
        }
        runs.push_back(r);
    }
    const std::string hours = std::to_string(opts.simulateHours);
    // From a child's process id to its index in `runs`, as children end in any order.
    std::map<pid_t, size_t> running;
    size_t next = 0, done = 0;
    double wall0 = WallNow();
    while (done < runs.size()) {
        while (next < runs.size() && static_cast<int>(running.size()) < jobs) {
            Run& r = runs[next];
            // The child gets this command's options with its own seed and folders. An option that
            // changes play has to be passed on here too, or the children would run without it.
            std::vector<std::string> args = {exe, "--headless", "--simulate", hours, "--seed", std::to_string(r.seed),
                                             "--report", r.reportDir, "--data-dir", r.dataDir};
            if (opts.sessions) args.push_back("--sessions");
            if (!opts.player.empty()) {
                args.push_back("--player");
                args.push_back(opts.player);
            }
            if (!opts.assetDir.empty()) {
                args.push_back("--assets");
                args.push_back(opts.assetDir);
            }
            std::string errPath = r.reportDir + "/stderr.txt";
            // fork copies unwritten buffers into the child, where the same text could come out a
            // second time.
            std::fflush(nullptr);
            pid_t pid = ::fork();
            if (pid < 0) {
                std::perror("shop: fork");
                return 2;
            }
            if (pid == 0) {
                // The child's progress line goes to its own file, so the summary stays readable.
                if (FILE* f = std::freopen(errPath.c_str(), "w", stderr); !f) _exit(2);
                // execv wants a list of writable pointers closed by a null. They point into
                // `args`, which lives on until the new program takes over.
                std::vector<char*> argv;
                for (auto& a : args) argv.push_back(a.data());
                argv.push_back(nullptr);
                ::execv(exe.c_str(), argv.data());
                // Reached only when execv fails. _exit skips the exit handlers and buffers copied
                // from the parent; 127 is the shell's usual code for a command that could not be
                // run.
                _exit(127);
            }
            running[pid] = next++;
        }
        int status = 0;
        pid_t pid = ::wait(&status);
        // When wait fails, the loop ends and the children not yet collected keep status -1.
        if (pid < 0) break;
        auto it = running.find(pid);
        if (it == running.end()) continue;
        // A child that exits with 1 gives 1; one killed by signal 9 gives 128 + 9 = 137.
        runs[it->second].status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        running.erase(it);
        ++done;
        std::fprintf(stderr, "\r%zu of %zu seeds done (%.0f s)   ", done, runs.size(), WallNow() - wall0);
    }
    std::fprintf(stderr, "\n");

    // One summary over the seeds.
    std::vector<std::vector<double>> levels(30), playedLevels(30);
    std::vector<double> speeds, idle, idleHalf, offShare, allGoals;
    std::map<std::string, std::vector<double>> featureLast, goalsAt;
    // Keeps the goals in the order the runs list them, as the map beside it sorts by name.
    std::vector<std::string> goalOrder;
    std::ostringstream sum;
    int failed = 0;
    int64_t faults = 0;
    for (auto& r : runs) {
        auto text = eng::ReadFile(r.reportDir + "/result.json");
        // Parsing with exceptions off turns broken text into a discarded value, which fails the
        // is_object test below just as a missing file does.
        auto j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
        // A run that ended with invariant faults exits with 1 and counts as failed, yet its
        // numbers still enter the summary if its result can be read.
        if (r.status != 0) ++failed;
        // On an object, looking up an absent key gives null, so a missing list fails the array
        // test and does not throw.
        if (!j.is_object() || !j["levelReachedAt"].is_array() || j["levelReachedAt"].size() < 30) {
            sum << "  seed " << r.seed << ": no result (exit " << r.status << ", see " << r.reportDir << "/stderr.txt)\n";
            // A run without a result still adds one entry per level. This keeps playedLevels[l][s]
            // lined up with runs[s], which the per-seed list further down needs, and makes the run
            // count as not having reached the level.
            for (int l = 0; l < 30; ++l) {
                levels[l].push_back(-1);
                playedLevels[l].push_back(-1);
            }
            continue;
        }
        // In sessions mode the bands show real time, closed hours included; playedLevels keeps
        // played time in both modes.
        const char* key = opts.sessions && j["levelReachedReal"].is_array() ? "levelReachedReal" : "levelReachedAt";
        for (int l = 0; l < 30; ++l) {
            levels[l].push_back(j[key][l].get<double>());
            playedLevels[l].push_back(j["levelReachedAt"][l].get<double>());
        }
        if (j["goalColumns"].is_array() && j["goalReachedAt"].is_array()) {
            for (size_t g = 0; g < j["goalColumns"].size() && g < j["goalReachedAt"].size(); ++g) {
                const std::string name = j["goalColumns"][g].get<std::string>();
                if (!goalsAt.count(name)) goalOrder.push_back(name);
                goalsAt[name].push_back(j["goalReachedAt"][g].get<double>());
            }
            allGoals.push_back(j.value("allGoalsAt", -1.0));
        }
        idle.push_back(j.value("longestIdleFirstHour", 0.0));
        idleHalf.push_back(j.value("longestIdleFirstHalfHour", 0.0));
        const double income = j.value("coinIncome", 0.0);
        // The share is worked out for each run first and the percentiles are taken over the
        // shares, so a run with a large income weighs no more than another.
        offShare.push_back(income > 0 ? 100.0 * j.value("offlinePaid", 0.0) / income : 0.0);
        if (j["featureColumns"].is_array() && j["featureLast"].is_array())
            for (size_t c = 0; c < j["featureColumns"].size() && c < j["featureLast"].size(); ++c)
                featureLast[j["featureColumns"][c].get<std::string>()].push_back(j["featureLast"][c].get<double>());
        double wall = j.value("wallSeconds", 0.0);
        if (wall > 0) speeds.push_back(j.value("gameSeconds", 0.0) / wall);
        faults += j.value("faults", 0);
    }
    std::ostringstream head;
    if (opts.sessions) head << "Simulated " << opts.simulateHours << " days of sessions (at most; a run ends once the top level and every goal are reached)";
    else head << "Simulated " << Hms(opts.simulateHours * 3600) << " of game time";
    head << " for each of " << runs.size() << " seeds ("
         << lo << "-" << hi << "), " << jobs << " at once, in " << static_cast<int64_t>(WallNow() - wall0) << " s.\n";
    if (!speeds.empty())
        head << "Speed per process: " << static_cast<int64_t>(Percentile(speeds, 10)) << "x / "
             << static_cast<int64_t>(Percentile(speeds, 50)) << "x / " << static_cast<int64_t>(Percentile(speeds, 90))
             << "x real time (10th / 50th / 90th percentile).\n";
    head << "Runs that failed: " << failed << "; invariant faults over all runs: " << faults << "\n\n";
    head << SeedLevelTable(LevelBands(levels), opts.sessions);
    if (!idle.empty()) {
        char line[300];
        std::snprintf(line, sizeof line,
                      "\nLongest stretch of the first hour without a purchase: %s / %s / %s\n"
                      "Longest stretch of the first half hour without a purchase: %s / %s / %s\n"
                      "Offline pay as a share of coin income: %.1f%% / %.1f%% / %.1f%%\n",
                      Hms(Percentile(idle, 10)).c_str(), Hms(Percentile(idle, 50)).c_str(), Hms(Percentile(idle, 90)).c_str(),
                      Hms(Percentile(idleHalf, 10)).c_str(), Hms(Percentile(idleHalf, 50)).c_str(),
                      Hms(Percentile(idleHalf, 90)).c_str(),
                      Percentile(offShare, 10), Percentile(offShare, 50), Percentile(offShare, 90));
        head << line;
    }
    {
        // Played time, the measure of "each level takes longer than the one before".
        std::vector<double> median(30);
        // A median is -1 when the middle run did not reach the level; the row then shows a dash
        // for it and for the level after it.
        for (int l = 0; l < 30; ++l) median[l] = Percentile(playedLevels[l], 50);
        head << "\nPlayed minutes between levels (median over the seeds), level 1..29:\n ";
        for (int l = 1; l < 30; ++l) {
            char b[32];
            if (median[l] < 0 || median[l - 1] < 0) std::snprintf(b, sizeof b, " -");
            else std::snprintf(b, sizeof b, " %.1f", (median[l] - median[l - 1]) / 60);
            head << b;
        }
        head << "\nLevels that came no later after the level before than that one did:";
        auto shrink = ShrinkingGaps(median);
        for (int l : shrink) head << " " << l;
        head << (shrink.empty() ? " none\n" : "\n");
        // Medians of different levels can come from different seeds, so each run is also tested by
        // itself.
        head << "The same in each seed's own run:";
        for (size_t s = 0; s < runs.size() && s < playedLevels[0].size(); ++s) {
            std::vector<double> own(30);
            // Picks one seed's entry from every level, which gives that run's own timeline.
            for (int l = 0; l < 30; ++l) own[l] = playedLevels[l][s];
            auto mine = ShrinkingGaps(own);
            head << (s ? ";" : "") << " seed " << runs[s].seed << ":";
            for (int l : mine) head << " " << l;
            if (mine.empty()) head << " none";
        }
        head << "\n";
    }
    if (!goalOrder.empty()) {
        head << "\nEvery one reached (10th / 50th / 90th percentile, real days; reached by):\n";
        // The count is out of the runs that delivered this goal, so it can be lower than the
        // number of seeds when some runs left no result.
        auto line = [&](const std::string& name, const std::vector<double>& v) {
            int n = 0;
            for (double x : v) n += x >= 0 ? 1 : 0;
            char b[200];
            std::snprintf(b, sizeof b, "  %-22s %10s %10s %10s   %d of %zu\n", name.c_str(), Day(Percentile(v, 10)).c_str(),
                          Day(Percentile(v, 50)).c_str(), Day(Percentile(v, 90)).c_str(), n, v.size());
            head << b;
        };
        for (const auto& name : goalOrder) line(name, goalsAt[name]);
        line("all of them", allGoals);
    }
    if (!featureLast.empty()) {
        head << "\nFeature counters at the end (10th / 50th / 90th percentile):\n";
        for (auto& [name, v] : featureLast)
            head << "  " << name << ": " << Percentile(v, 10) << " / " << Percentile(v, 50) << " / " << Percentile(v, 90) << "\n";
    }
    // Runs without a result are listed last, and the heading is left out when there are none.
    std::string all = head.str() + (sum.str().empty() ? "" : "\nRuns without a result:\n" + sum.str());
    if (!eng::MakeDirs(report) || !eng::WriteFileAtomic(report + "/summary.txt", all) ||
        !eng::WriteFileAtomic(report + "/band.svg", BandPlot(LevelBands(levels), opts.sessions))) {
        std::fprintf(stderr, "shop: cannot write %s/summary.txt\n", report.c_str());
        return 2;
    }
    // The summary goes to standard output and the progress line to standard error, so the summary
    // can be redirected by itself.
    std::fputs(all.c_str(), stdout);
    return failed == 0 && faults == 0 ? 0 : 1;
}
