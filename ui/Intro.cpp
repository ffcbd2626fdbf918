/*
 * Runs the title screen and the passage into the game, and holds the quit popup's operations.
 * BuildIntroScene creates the pictures, a LoadScene and an IntroController. The controller's Awake
 * sets the loader's sts flag, and the loader's next Update starts a coroutine. That coroutine
 * requests the game scene, holds back its activation until the player has tapped and two seconds
 * have passed, then lets it take over.
 */
#include "ui/Intro.h"

#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Log.h"
#include "ui/Widgets.h"

// Fades the text from full to half opacity and back over one second: t = 0 gives 1, 0.5 gives 0.5,
// 1 gives 1. The caller owns t, so each text keeps its own phase. The cap handles the last frame,
// where t may pass 1 before it restarts.
void PulseText(eng::Object* text, float& t, float dt) {
    t += dt;
    float a;
    if (t < 0.5f) {
        a = 1 - t;
    } else {
        a = t;
        if (t > 1) t = 0;
    }
    if (text && text->text) text->text->color.a = std::min(1.0f, a);
}

void LoadScene::Update() {
    // A request to start, cleared at once so that loading begins only once per request.
    if (sts) {
        SetActive(totalScene, true);
        LoadScenes();
        sts = false;
    }
}

void LoadScene::LoadScenes() {
    step_ = 0;
    StartCoroutine([this] { return Step(); });
}

// One coroutine step per call: true asks for another call, false ends it. step_ goes from 0 to 1
// to 2, and -1 marks the end.
bool LoadScene::Step() {
    auto& e = eng::E();
    float dt = e.deltaTime;
    if (step_ == 0) {
        step_ = 1;
        return true;  // yields one frame
    }
    if (step_ == 1) {
        op_ = e.LoadSceneAsync("Proto1");
        // Keeps the loaded scene from taking over before the tap.
        op_->allowSceneActivation = false;
        if (op_->isDone) {
            step_ = -1;
            return false;
        }
        step_ = 2;
        return true;
    }
    // Step 2, every frame: wait for the tap, then at least 2 s.
    if (!sts2) {
        SetActive(LoadTextObj, false);
        SetActive(StartTextObj, true);
        PulseText(StartText, time2, dt);
        if (e.input.pointerDownThisFrame) sts2 = true;
    } else {
        SetActive(LoadTextObj, true);
        SetActive(StartTextObj, false);
        // totTime grows only after the tap, and is tested before the frame is added: at 0.5 s a
        // frame, four frames fill it and the fifth switches scenes.
        if (totTime >= 2) {
            e.UnloadSceneAsync("Intro");
            op_->allowSceneActivation = true;
            SetActive(totalScene, false);
            step_ = -1;
            return false;  // the game scene takes over when this frame ends
        }
        totTime += dt;
        PulseText(LoadText, time, dt);
    }
    // The game scene counts as done only once it is active, so this never ends before the tap.
    if (op_->isDone) {
        step_ = -1;
        return false;
    }
    return true;
}

void IntroController::Awake() {
    // Sign-in would start here; loading does not wait for it.
    if (loader) loader->sts = true;
    SetText(versionText, Txt("intro.versionPrefix") + eng::E().version());
}

void BuildIntroScene(eng::Scene& sc) {
    using namespace ui;
    auto P = [](const char* key) {
        Vec3 p = LayoutPoint(std::string("ui.intro.") + key);
        return eng::Vec2{p.x, p.y};
    };
    Image(sc, nullptr, "intro_bg", "intro_bg", P("bgPos"), P("bgSize"))->image->raycastTarget = false;
    Image(sc, nullptr, "title_logo", "title_logo", P("logoPos"), P("logoSize"))->image->raycastTarget = false;
    Label(sc, nullptr, "Title", Txt("intro.title"), P("titlePos"), P("titleSize"), 76, kInk, eng::Align::Center, true);
    Object* version = Label(sc, nullptr, "Version", "", P("versionPos"), P("versionSize"), 24, kInk, eng::Align::Right);

    Object* holder = sc.Create("LoadScene", nullptr);
    auto* ls = holder->AddBehaviour<LoadScene>();
    ls->totalScene = sc.Create("totalScene", sc.canvas(), true);
    ls->totalScene->SetActive(false);
    // The invitation sits on a plate of its own over the street, clear of the busy shop fronts.
    eng::Vec2 plate = P("plateSize");
    float edge = LayoutNode("ui.intro.plateEdge").get<float>();
    // The edge is a larger dark plate: an edge of 4 makes a 400 x 100 plate 408 x 108.
    Image(sc, ls->totalScene, "StartPlateEdge", "", P("platePos"), {plate.x + 2 * edge, plate.y + 2 * edge}, kInk)
        ->image->raycastTarget = false;
    Image(sc, ls->totalScene, "StartPlate", "", P("platePos"), plate, kCream)->image->raycastTarget = false;
    // Both texts use the same position and size, so Step shows one and hides the other.
    ls->StartTextObj = sc.Create("StartTextObj", ls->totalScene, true);
    ls->StartText = Label(sc, ls->StartTextObj, "StartText", Txt("intro.start"), P("textPos"), P("textSize"), 40,
                          kCoral, eng::Align::Center, true);
    ls->LoadTextObj = sc.Create("LoadTextObj", ls->totalScene, true);
    ls->LoadText = Label(sc, ls->LoadTextObj, "LoadText", Txt("intro.loading"), P("textPos"), P("textSize"), 36, kInk,
                         eng::Align::Center, true);
    ls->LoadTextObj->SetActive(false);

    Object* ctl = sc.Create("IntroController", nullptr);
    // The fields are filled before the controller is attached, because Awake uses them. Ownership
    // passes to the object with AttachBehaviour.
    auto* ic = std::make_unique<IntroController>().release();
    ic->loader = ls;
    ic->versionText = version;
    ctl->AttachBehaviour(std::unique_ptr<eng::Behaviour>(ic));
}

// ---------------------------------------------------------------- quit

void GameManager::EndGamePopOpen() { SetActive(EndGamePopup, true); }

void GameManager::EndGamePopExit() { SetActive(EndGamePopup, false); }

// Quits without asking; the question is the popup's part.
void GameManager::EndGame() { eng::E().Quit(); }
