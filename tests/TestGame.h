// A headless game for tests: real game code, NullRenderer, silent audio,
// injected clock and seed, a fresh data directory per test.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/GameManager.h"
#include "app/Main.h"
#include "core/Tables.h"
#include "platform/App.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

// An engine with no window and no sound, its files and preferences in `dir`.
struct HeadlessEngine {
    std::string dir;
    std::unique_ptr<eng::Files> files;
    std::unique_ptr<eng::PrefsStore> prefs;
    eng::FakeClock clock;
    eng::NullAudio audio;
    eng::NullRenderer renderer;
    std::unique_ptr<eng::Engine> engine;

    // A new engine on the same files (the preferences are read again from disk).
    void BootEngine(uint64_t seed) {
        engine.reset();
        files = std::make_unique<eng::Files>(dir);
        prefs = std::make_unique<eng::PrefsStore>(dir + "/prefs.json", [] { return 0.0; });
        eng::EngineServices svc;
        svc.renderer = &renderer;
        svc.audio = &audio;
        svc.clock = &clock;
        svc.prefs = prefs.get();
        svc.files = files.get();
        svc.seed = seed;
        engine = std::make_unique<eng::Engine>(svc);
    }
};

struct TestGame : HeadlessEngine {
    eng::GameHooks hooks = MakeGameHooks();
    float dt = 1.0f / 60.0f;
    bool ownsDir = false;  // made by this game: removed with it

    ~TestGame() {
        engine.reset();
        if (ownsDir) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
            std::filesystem::remove_all(dir + "-cloud", ec);  // the folder store beside it
        }
    }

    // A new data directory, or `existingDir` to restart on old saves.
    explicit TestGame(const std::string& existingDir = "", uint64_t seed = 7) {
        eng::LogSetQuiet(true);
        SaveWriter::inlineBackupsEverywhere = true;  // deterministic: no worker thread
        SaveWriter::inlineCommitsEverywhere = true;  // the files on disk right after the frame
        if (!DataLoaded()) {
            std::string err = LoadGameData(std::string(SHOP_SOURCE_DIR) + "/data");
            if (!err.empty()) {
                std::fprintf(stderr, "%s\n", err.c_str());
                std::abort();
            }
        }
        if (existingDir.empty()) {
            char tmpl[] = "/tmp/shoptest-XXXXXX";
            dir = mkdtemp(tmpl);
            ownsDir = true;
        } else {
            dir = existingDir;
        }
        Boot(seed);
    }

    void Boot(uint64_t seed = 7) {
        BootEngine(seed);
        hooks.registerScenes(*engine);
    }

    // Starts straight in the shop (the title screen has its own tests).
    GameManager& StartShop() {
        engine->StartWith("Proto1");
        return gm();
    }
    // Quits (the last commit of the saves, then the preferences) and starts again on the same files.
    GameManager& Restart() {
        FlushSaves();
        prefs->Flush();
        Boot();
        return StartShop();
    }
    GameManager& gm() { return *GameManager::instance; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->RunFrame(dt);
    }
    void Seconds(float s) { Frames(static_cast<int>(s / dt + 0.5f)); }
    // Finishes the tutorial the way a player does.
    void FinishTutorial() {
        Frames(1);
        for (int i = 0; i < 10 && GameManager::instance->TutorialPopUp->activeSelf(); ++i) Press("TutorialNext");
    }
    // Presses a shown button by name and runs one frame; false when no such button is shown.
    bool Press(const std::string& name, int arg = INT32_MIN) {
        eng::Object* b = engine->FindButton(name);
        if (!b) return false;
        if (arg != INT32_MIN) b->button->arg = arg;
        engine->PressButton(b);
        Frames(1);
        return true;
    }
    void Tap(float x, float y) {
        engine->PointerDown({x, y});
        engine->PointerUp({x, y});
        Frames(1);
    }
    std::string Script(const std::string& line) { return eng::RunScriptLine(*engine, hooks, line, dt, &clock); }
    // Live objects of a name in the scene (floating texts, pickups, customers).
    int Count(const std::string& name) const {
        int n = 0;
        for (auto& o : engine->scene()->objects())
            if (o->name == name && !o->destroyed()) ++n;
        return n;
    }
};
