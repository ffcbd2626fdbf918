// Frame-loop and simulator costs. Run: SDL_VIDEODRIVER=dummy build-bench/shop_bench
// Every game case runs with its data folder on the disk (/tmp here) and on
// memory-backed storage (/dev/shm); the folders are removed afterwards.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>

#include "coins/Coin.h"
#include "core/GameManager.h"
#include "app/Features.h"
#include "app/Main.h"
#include "core/Tables.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/sdl/SdlBackend.h"
#include "ui/TouchManager.h"
#include "tools/player/Simulate.h"

namespace {

// Bytes the process wrote (all files, the log included), from the kernel's count.
uint64_t ProcWrittenBytes() {
    std::ifstream f("/proc/self/io");
    std::string key;
    uint64_t v = 0;
    while (f >> key >> v)
        if (key == "wchar:") return v;
    return 0;
}

struct Rig {
    std::string dir;
    std::unique_ptr<eng::Files> files;
    std::unique_ptr<eng::PrefsStore> prefs;
    eng::FakeClock clock;
    eng::NullAudio audio;
    std::unique_ptr<eng::IRenderer> renderer;
    std::unique_ptr<eng::Engine> engine;

    explicit Rig(bool draw, const std::string& base = "/tmp", const std::string& copyFrom = "") {
        eng::LogSetQuiet(true);
        static bool loaded = false;
        if (!loaded) {
            UseGameFeatures();
            std::string err = LoadGameData(std::string(SHOP_SOURCE_DIR) + "/data");
            if (!err.empty()) std::abort();
            loaded = true;
        }
        std::string tmpl = base + "/shopbench-XXXXXX";
        dir = mkdtemp(tmpl.data());
        if (!copyFrom.empty())
            std::filesystem::copy(copyFrom, dir,
                                  std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        files = std::make_unique<eng::Files>(dir);
        // Preferences flush at most once a game second, as the window's once a second.
        prefs = std::make_unique<eng::PrefsStore>(dir + "/prefs.json", [this] { return engine ? engine->time : 0.0; });
        if (draw) {
            std::string err;
            renderer = eng::sdl::CreateOffscreenRenderer(std::string(SHOP_SOURCE_DIR) + "/data/art", {}, err);
        }
        if (!renderer) renderer = std::make_unique<eng::NullRenderer>();
        eng::EngineServices svc{renderer.get(), &audio, &clock, prefs.get(), files.get(), 1, "Linux", "1.0.0"};
        engine = std::make_unique<eng::Engine>(svc);
    }
    ~Rig() {
        engine.reset();  // the last commit
        std::filesystem::remove_all(dir);
    }
};

// Taps one resting coin pile, as a player collecting them does.
void CollectOnePile(eng::Engine& e) {
    for (auto& up : e.scene()->objects()) {
        const eng::Object* o = up.get();
        if (!o->tap || o->ui || o->destroyed() || !o->activeInHierarchy()) continue;
        const Coin* c = o->GetBehaviour<Coin>();
        if (!c || c->moving2 || c->eventSts || c->arrived()) continue;
        eng::Vec2 at = e.camera.WorldToCanvas(o->position());
        if (e.RayPick(at) != o) continue;
        e.PointerDown(at);
        e.PointerUp(at);
        return;
    }
}

enum class Shop { Steady, Counter, NoCommit };

// A busy shop: all nine stands open at their top level and stocked for hours,
// 30 customers (one leaving is replaced on the next frame), the piles they leave
// collected, so the object count stays flat.
void BusyShop(GameManager& gm) {
    gm.tutorialEnd = true;
    gm.tutorial = true;
    gm.PopupOn = false;
    SetActive(gm.TutorialPopUp, false);
    gm.totOpenGoal = 9;
    for (int k = 0; k < 9; ++k) {
        gm.openGoods[k] = true;
        gm.tableLevel[k] = 3;
        gm.totGoods[k] = 1000000;
        gm.CurGoodsOf(k) = {300000, 300000, 300000};
        gm.SpawnTable(k);
    }
    gm.totGuest = 30;
    gm.spawnTime = 0;
    for (int i = 0; i < 30; ++i) gm.SpawnGuest();
}

void BM_ShopFrame(benchmark::State& st, Shop mode, const char* base) {
    Rig rig(false, base);
    MakeGameHooks().registerScenes(*rig.engine);
    rig.engine->StartWith("Proto1");
    GameManager& gm = *GameManager::instance;
    BusyShop(gm);
    auto frame = [&](int64_t n) {
        if (n % 4 == 0) CollectOnePile(*rig.engine);
        rig.engine->RunFrame(1.0f / 60);
        rig.prefs->MaybeFlush();
    };
    // Warm up until customers buy and piles are being collected.
    for (int i = 0; i < 1200; ++i) frame(i);
    if (mode == Shop::NoCommit) gm.saveWriter.commitSecondsOverride = 1e12;  // the step alone
    const size_t objects0 = rig.engine->scene()->liveObjectCount();
    const uint64_t bytes0 = ProcWrittenBytes(), ops0 = rig.files->fileOps, commits0 = gm.saveWriter.commits;
    int64_t frames = 0;
    for (auto _ : st) {
        // The counter case changes a record no frame changes otherwise (the furniture record).
        if (mode == Shop::Counter) gm.furniturePrice[45] += 1;
        frame(frames++);
    }
    const double n = static_cast<double>(std::max<int64_t>(frames, 1));
    st.counters["bytes_per_frame"] = static_cast<double>(ProcWrittenBytes() - bytes0) / n;
    st.counters["file_syscalls_per_frame"] = static_cast<double>(rig.files->fileOps - ops0) / n;
    st.counters["commits_per_frame"] = static_cast<double>(gm.saveWriter.commits - commits0) / n;
    st.counters["guests"] = gm.curGuest;
    st.counters["objects_start"] = static_cast<double>(objects0);
    st.counters["objects_end"] = static_cast<double>(rig.engine->scene()->liveObjectCount());
}
BENCHMARK_CAPTURE(BM_ShopFrame, steady_disk, Shop::Steady, "/tmp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShopFrame, steady_shm, Shop::Steady, "/dev/shm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShopFrame, counter_disk, Shop::Counter, "/tmp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShopFrame, counter_shm, Shop::Counter, "/dev/shm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShopFrame, no_commit, Shop::NoCommit, "/tmp")->Unit(benchmark::kMicrosecond);

std::string LateGameSave();
double Percentile(std::vector<double> v, double q);

// The frames that commit, one by one: the busy shop above (or the late shop built by
// playing, below), each frame timed alone; median, 99th percentile and maximum of the
// frames that started a commit, of the others and of all of them; the frame thread's own
// time on the commit (save_*: copying the values, handing them over, waiting when the
// last commit is not on disk yet); what a commit writes. "quick" is the headless commit
// (the simulator, the command-line game) for three game minutes as fast as they run, so
// a game second takes well under a millisecond and a slow write makes the next commit
// wait; "paced" the same for one game minute at 60 frames a second, as a game sees it;
// "flushed" the window's commits (every new file and the folder flushed to the disk in
// the power-cut order, every 15 s), paced. All are written on the writer's thread.
void BM_CommitFrame(benchmark::State& st, bool flushed, bool paced, bool late) {
    Rig rig(false, "/tmp", late ? LateGameSave() : "");
    rig.files->flushAlways = flushed;  // and so written on the writer's worker, as in the window
    MakeGameHooks().registerScenes(*rig.engine);
    rig.engine->StartWith("Proto1");
    GameManager& gm = *GameManager::instance;
    if (!late) BusyShop(gm);
    int64_t n = 0;
    auto frame = [&] {
        if (n++ % 4 == 0) CollectOnePile(*rig.engine);
        rig.engine->RunFrame(1.0f / 60);
    };
    for (int i = 0; i < 1200; ++i) frame();
    std::vector<double> commitUs, otherUs, saveUs;
    const uint64_t bytes0 = rig.files->bytesWritten, files0 = rig.files->filesWritten, commits0 = gm.saveWriter.commits;
    const uint64_t waits0 = gm.saveWriter.commitWaits;
    for (auto _ : st) {
        const int frames = paced ? 60 * 60 : 60 * 60 * 3;
        auto next = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            const uint64_t c = gm.saveWriter.commitsStarted;
            double saved = 0;
            saved = gm.saveWriter.frameCommitSeconds;
            auto t0 = std::chrono::steady_clock::now();
            frame();
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            const bool committed = gm.saveWriter.commitsStarted != c;
            (committed ? commitUs : otherUs).push_back(us);
            saved = gm.saveWriter.frameCommitSeconds - saved;
            if (committed) saveUs.push_back(saved * 1e6);
            if (paced) {
                next += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(next);
            }
        }
    }
    // Commits that found the last one still being written (a game second in under a millisecond).
    st.counters["waits_per_commit"] = static_cast<double>(gm.saveWriter.commitWaits - waits0) / static_cast<double>(std::max<size_t>(1, commitUs.size()));
    gm.saveWriter.Settle(gm);  // the last commit counted
    std::vector<double> all = commitUs;
    all.insert(all.end(), otherUs.begin(), otherUs.end());
    const double commits = static_cast<double>(std::max<uint64_t>(1, gm.saveWriter.commits - commits0));
    auto percentiles = [&st](const std::string& name, const std::vector<double>& v) {
        st.counters[name + "_p50_us"] = Percentile(v, 0.5);
        st.counters[name + "_p99_us"] = Percentile(v, 0.99);
        st.counters[name + "_max_us"] = Percentile(v, 1.0);
    };
    percentiles("commit", commitUs);
    percentiles("save", saveUs);
    percentiles("other", otherUs);
    percentiles("frame", all);
    st.counters["commit_frames"] = static_cast<double>(commitUs.size());
    st.counters["files_per_commit"] = static_cast<double>(rig.files->filesWritten - files0) / commits;
    st.counters["bytes_per_commit"] = static_cast<double>(rig.files->bytesWritten - bytes0) / commits;
    FlushSaves();
    const double gameHours = static_cast<double>(all.size()) / 60 / 3600;
    st.counters["save_MB_per_hour"] = static_cast<double>(rig.files->bytesWritten - bytes0) / 1e6 / gameHours;
}
BENCHMARK_CAPTURE(BM_CommitFrame, quick_disk, false, false, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CommitFrame, late_quick_disk, false, false, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CommitFrame, late_paced_disk, false, true, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CommitFrame, flushed_disk, true, true, false)->Unit(benchmark::kMillisecond)->Iterations(1);

// A shop nobody visits (no stand open, no special visitor due): ten game minutes of
// timers ticking; what reaches the save files, per hour.
void BM_QuietShop(benchmark::State& st) {
    Rig rig(false, "/tmp");
    MakeGameHooks().registerScenes(*rig.engine);
    rig.engine->StartWith("Proto1");
    GameManager& gm = *GameManager::instance;
    gm.tutorialEnd = gm.tutorial = true;
    gm.PopupOn = false;
    SetActive(gm.TutorialPopUp, false);
    for (auto& m : gm.guestSSpawnMaxTime) m = 1e9f;
    for (int i = 0; i < 600; ++i) rig.engine->RunFrame(1.0f / 60);
    FlushSaves();
    const uint64_t bytes0 = rig.files->bytesWritten, files0 = rig.files->filesWritten;
    int64_t frames = 0;
    for (auto _ : st)
        for (int f = 0; f < 60 * 600; ++f, ++frames) rig.engine->RunFrame(1.0f / 60);
    const double hours = static_cast<double>(frames) / 60 / 3600;
    st.counters["save_bytes_per_hour"] = static_cast<double>(rig.files->bytesWritten - bytes0) / hours;
    st.counters["save_files_per_hour"] = static_cast<double>(rig.files->filesWritten - files0) / hours;
}
BENCHMARK(BM_QuietShop)->Unit(benchmark::kMillisecond)->Iterations(1);

// A late shop built by playing: a new game played by the scripted player (it hires
// staff, opens the workshop, buys furniture and stands) for SHOP_BENCH_LATE_HOURS game
// hours (default 8), kept in a folder of its own for the run.
std::string g_lateDir;  // removed at exit
std::string LateGameSave() {
    static std::string dir = [] {
        const char* h = std::getenv("SHOP_BENCH_LATE_HOURS");
        const double hours = h ? std::max(0.1, std::atof(h)) : 8.0;
        Rig rig(false);
        MakeGameHooks().registerScenes(*rig.engine);
        rig.engine->StartWith("Intro");
        eng::GameHooks none;
        RunSimulation(*rig.engine, none, hours, false, false);
        FlushSaves();
        rig.prefs->Flush();
        std::string tmpl = "/tmp/shopbench-late-XXXXXX";
        std::string keep = mkdtemp(tmpl.data());
        g_lateDir = keep;
        std::filesystem::copy(rig.dir, keep, std::filesystem::copy_options::recursive |
                                                 std::filesystem::copy_options::overwrite_existing);
        return keep;
    }();
    return dir;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// The simulator: game seconds per wall second through the normal frame update, each run
// timed by the wall clock (setup and removal not counted); the rate is the median run's.
// Every frame is timed too (the commit frames among them): median, 99th percentile, maximum.
void BM_Simulate(benchmark::State& st, bool late, const char* base) {
    const double hours = late ? 0.25 : 1.0;
    std::vector<double> rates, frameUs;
    for (auto _ : st) {
        auto rig = std::make_unique<Rig>(false, base, late ? LateGameSave() : "");
        MakeGameHooks().registerScenes(*rig->engine);
        rig->engine->StartWith("Intro");
        eng::GameHooks timing;
        auto last = std::chrono::steady_clock::now();
        bool first = true;
        timing.beforeFrame = [&](eng::Engine&) {
            const auto now = std::chrono::steady_clock::now();
            if (!first) frameUs.push_back(std::chrono::duration<double, std::micro>(now - last).count());
            first = false;
            last = now;
        };
        const auto t0 = std::chrono::steady_clock::now();
        SimResult r = RunSimulation(*rig->engine, timing, hours, false, false);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        st.SetIterationTime(wall);
        rates.push_back(hours * 3600 / std::max(1e-9, wall));
        if (!r.violations.empty()) st.SkipWithError(r.violations.front().c_str());
        GameManager* gm = GameManager::instance;
        st.counters["level"] = gm ? gm->userLevel : -1;
        st.counters["guests"] = gm ? gm->curGuest : -1;
        st.counters["staff"] = gm ? static_cast<double>(std::count(gm->emplOn.begin(), gm->emplOn.end(), true)) : -1;
        st.counters["workshop"] = gm ? gm->workShopOn : -1;
        rig.reset();
    }
    st.counters["x_real_time"] = Percentile(rates, 0.5);
    st.counters["frame_p50_us"] = Percentile(frameUs, 0.5);
    st.counters["frame_p99_us"] = Percentile(frameUs, 0.99);
    st.counters["frame_max_us"] = Percentile(frameUs, 1.0);
}
BENCHMARK_CAPTURE(BM_Simulate, first_hour_disk, false, "/tmp")->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_Simulate, first_hour_shm, false, "/dev/shm")->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_Simulate, late_game_disk, true, "/tmp")->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_Simulate, late_game_shm, true, "/dev/shm")->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

// The shop with every effect going at once (star burst and silver rain replayed each second,
// gold, silver and ice bursts, snow and the silver glow shown): the frame step alone, and
// with the frame drawn by the software renderer offscreen; "idle" is the same shop with no effect shown.
void BM_EffectsFrame(benchmark::State& st, bool draw, bool effects) {
    Rig rig(draw);
    MakeGameHooks().registerScenes(*rig.engine);
    rig.engine->StartWith("Proto1");
    GameManager& gm = *GameManager::instance;
    gm.tutorialEnd = true;
    gm.tutorial = true;
    gm.PopupOn = false;
    SetActive(gm.TutorialPopUp, false);
    SetActive(gm.SnowPaticle, effects);
    SetActive(gm.SilverPaticle, effects);
    for (int i = 0; i < 10; ++i) rig.engine->RunFrame(1.0f / 60);
    TouchManager& tm = *gm.touchManager;
    uint64_t frames = 0, sparks = 0;
    for (auto _ : st) {
        if (effects && frames % 60 == 0) {
            tm.ParticleShowStar();
            tm.ParticleShowSilverRain();
            tm.ParticleShowGold({-2, 0});
            tm.ParticleShowSilver({0, 0});
            tm.ParticleShowIce({2, 0});
        }
        rig.engine->RunFrame(1.0f / 60);
        if (draw) rig.engine->Render();
        for (auto& o : rig.engine->scene()->objects())
            if (o->particles && o->activeInHierarchy()) sparks += static_cast<uint64_t>(o->particles->LiveCount());
        ++frames;
    }
    st.counters["sparks"] = static_cast<double>(sparks) / static_cast<double>(frames);
}
BENCHMARK_CAPTURE(BM_EffectsFrame, step_idle, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EffectsFrame, step, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EffectsFrame, draw_idle, true, false)->Unit(benchmark::kMicrosecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_EffectsFrame, step_and_draw, true, true)->Unit(benchmark::kMicrosecond)->MinTime(3);

// The engine alone: an empty scene, and 300 sprites with 50 labels drawn offscreen.
void BM_EngineFrame(benchmark::State& st, int sprites, int labels) {
    Rig rig(sprites > 0);
    rig.engine->RegisterScene("bench", [sprites, labels](eng::Scene& sc) {
        const char* pics[] = {"coin", "goods_A0", "guest_0", "stand_1", "fur_plant"};
        for (int i = 0; i < sprites; ++i) {
            auto* o = sc.Create("s" + std::to_string(i));
            o->localPosition = {static_cast<float>(i % 20) * 0.5f - 5, static_cast<float>(i / 20) - 7, 0};
            o->size = {1, 1};
            o->sprite = std::make_unique<eng::SpriteRenderer>();
            o->sprite->picture = pics[i % 5];
            o->sprite->sortingOrder = i % 7;
        }
        for (int i = 0; i < labels; ++i) {
            auto* o = sc.Create("t" + std::to_string(i), sc.canvas(), true);
            o->localPosition = {100.0f + (i % 5) * 120.0f, 100.0f + (i / 5) * 100.0f, 0};
            o->size = {110, 40};
            o->text = std::make_unique<eng::TextWidget>();
            o->text->text = "빙어 " + std::to_string(i * 1234);
        }
    });
    rig.engine->StartWith("bench");
    for (auto _ : st) {
        rig.engine->RunFrame(1.0f / 60);
        rig.engine->Render();
    }
}
BENCHMARK_CAPTURE(BM_EngineFrame, empty, 0, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EngineFrame, sprites300_labels50, 300, 50)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_lateDir.empty()) std::filesystem::remove_all(g_lateDir);
    return 0;
}
