// Frame-loop costs. Run: SDL_VIDEODRIVER=dummy build/shop_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "core/GameManager.h"
#include "core/Main.h"
#include "core/Tables.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/sdl/SdlBackend.h"
#include "ui/TouchManager.h"

namespace {

struct Rig {
    std::string dir;
    std::unique_ptr<eng::Files> files;
    std::unique_ptr<eng::PrefsStore> prefs;
    eng::FakeClock clock;
    eng::NullAudio audio;
    std::unique_ptr<eng::IRenderer> renderer;
    std::unique_ptr<eng::Engine> engine;

    explicit Rig(bool draw) {
        eng::LogSetQuiet(true);
        static bool loaded = false;
        if (!loaded) {
            std::string err = LoadGameData(std::string(SHOP_SOURCE_DIR) + "/data");
            if (!err.empty()) std::abort();
            loaded = true;
        }
        char tmpl[] = "/tmp/shopbench-XXXXXX";
        dir = mkdtemp(tmpl);
        files = std::make_unique<eng::Files>(dir);
        prefs = std::make_unique<eng::PrefsStore>(dir + "/prefs.json");
        if (draw) {
            std::string err;
            renderer = eng::sdl::CreateOffscreenRenderer(std::string(SHOP_SOURCE_DIR) + "/data/art", {}, err);
        }
        if (!renderer) renderer = std::make_unique<eng::NullRenderer>();
        eng::EngineServices svc{renderer.get(), &audio, &clock, prefs.get(), files.get(), 1, "Linux", "1.0.0"};
        engine = std::make_unique<eng::Engine>(svc);
    }
};

// One full step of the shop: all stands open and stocked, 30 customers, the eight saves.
void BM_ShopFrame(benchmark::State& st, bool changeCounter) {
    Rig rig(false);
    MakeGameHooks().registerScenes(*rig.engine);
    rig.engine->StartWith("Proto1");
    GameManager& gm = *GameManager::instance;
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
    gm.spawnTime = 0;  // a customer leaving is replaced on the next frame, so 30 stay in the shop
    for (int i = 0; i < 30; ++i) gm.SpawnGuest();
    for (int i = 0; i < 10; ++i) rig.engine->RunFrame(1.0f / 60);
    uint64_t bytes0 = rig.files->bytesWritten;
    uint64_t frames = 0;
    for (auto _ : st) {
        if (changeCounter) gm.acmPur += 1;  // a persisted counter changes every frame
        rig.engine->RunFrame(1.0f / 60);
        ++frames;
    }
    st.counters["bytes_per_frame"] = static_cast<double>(rig.files->bytesWritten - bytes0) / static_cast<double>(frames);
    st.counters["guests"] = gm.curGuest;
}
BENCHMARK_CAPTURE(BM_ShopFrame, unchanged, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShopFrame, counter_changes, true)->Unit(benchmark::kMicrosecond);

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

BENCHMARK_MAIN();
