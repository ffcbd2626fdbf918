// The game binary: registers the two scenes and hands the platform its hooks.
#include <ctime>

#include "core/GameManager.h"
#include "ui/Intro.h"
#include "app/Features.h"
#include "app/Main.h"
#include "core/Tables.h"
#include "persistence/Backups.h"
#include "persistence/cloud/CloudModule.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "tools/player/Simulate.h"
#include "app/SceneBuilder.h"

// Returns the state as indented JSON text. Outside Proto1, or while no controller exists, it holds
// just the scene name and the frame count, so a reader must not count on the save records or the
// run block.
std::string DumpGameState(eng::Engine& engine) {
    OrderedJson j = OrderedJson::object();
    j["scene"] = engine.scene() ? engine.scene()->name : "";
    j["frame"] = engine.frameCount;
    GameManager* gm = GameManager::instance;
    if (gm && engine.scene() && engine.scene()->name == "Proto1") {
        // Each save record goes in under its own record name, so a new definition appears here
        // without a change. A record must not be called scene, frame or run, because the keys
        // would collide.
        for (auto& def : SaveRecordDefs()) j[def.record] = RecordToJson(*gm, def);
        j["run"] = {{"curGuest", gm->curGuest},       {"totGuest", gm->totGuest},   {"PopupOn", gm->PopupOn},
                    {"cameraPos", gm->cameraPos},     {"event2", gm->event2},       {"miniGameOn", gm->miniGameOn},
                    {"miniGameOnTime", gm->miniGameOnTime}, {"fitOn", gm->fitOn}, {"uri", gm->uri},
                    {"saveDamaged", gm->saveDamaged}};
    }
    return j.dump(2) + "\n";
}

eng::GameHooks MakeGameHooks() {
    // Installed before the hooks exist, because the data loading and scene building they start
    // come later.
    UseGameFeatures();
    eng::GameHooks h;
    h.loadData = [](const std::string& dir) { return LoadGameData(dir); };
    h.registerScenes = [](eng::Engine& e) {
        e.RegisterScene("Intro", BuildIntroScene);
        e.RegisterScene("Proto1", BuildGameScene);
        return std::string("Intro");
    };
    h.dumpState = DumpGameState;
    h.windowTitle = [] { return Txt("intro.title"); };
    h.windowIcon = "app_icon";
    h.simulate = SimulateMain;
    h.simulateSeeds = SimulateSeedsMain;
    h.atQuit = [](eng::Engine&) {
        FlushSaves();
        cloud::Finish();  // an account that is on its way is still written down
    };
    h.flushSaves = [](eng::Engine&) { FlushSaves(); };
    h.text = [](const std::string& key) { return Txt(key); };
    h.saveTransfer = [](const std::string& dir, const std::string& file, bool import) {
        // One clock reading, in whole seconds, serves whichever command the import flag picks.
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        return import ? backups::ImportCommand(dir, file, now) : backups::ExportCommand(dir, file, now);
    };
    return h;
}

