// The mini-game: its window, the countdown, the tapping play, the result and
// the cool-down. Owns: `miniGameOn`, `miniGameOnTime`, `miniGuest`,
// MiniGameManager and its window.
#include "coins/minigame/MiniGameManager.h"

#include <algorithm>
#include <cmath>

#include "coins/minigame/MiniGameModule.h"
#include "core/GameManager.h"
#include "core/Tables.h"
#include "ui/CameraContol.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"

using eng::E;

namespace {

// Every setting is read by its dotted path below "minigame.", so M("layout.panel") asks for
// "minigame.layout.panel". The node is handed on by reference, not copied.
const nlohmann::json& M(const std::string& key) { return FeatureNode("minigame." + key); }
float Num(const std::string& key) { return M(key).get<float>(); }
eng::Vec2 Pair(const std::string& key) {
    const auto& j = M(key);
    return {j[0].get<float>(), j[1].get<float>()};
}
// Drops the fraction towards zero for the texts: 2.9 shows as 2, and the last second of a
// countdown shows as 0.
int Trunc(float t) { return static_cast<int>(std::trunc(t)); }

}  // namespace

// Both the floor button and the event strip end here. While the cool-down runs, only a notice with
// the remaining whole seconds appears.
void GameManager::StartMiniGame() {
    if (!miniGameOn) {
        getContentText2(Txt("minigame.coolDown") + std::to_string(Trunc(miniGameOnTime)));
        return;
    }
    // A second start while the window is open must not reach GameSet, which would wipe the score
    // and the clock of the running game.
    if (!MiniGameManager || IsActive(MiniGameManager->MiniGamePop)) return;
    ClickEventMenuExit();
    // Sends the camera back towards position 0 from either side. The slide itself is carried on by
    // MiniGameManager::Update once the window is open.
    if (mainCamera) {
        if (mainCamera->pos == 1) mainCamera->LeftMove();
        else if (mainCamera->pos == -1) mainCamera->RightMove();
    }
    MiniGameManager->GameSet();
    PopupOn = true;
    if (Dot.size() > 1) SetActive(Dot[1], false);
}

// ---------------------------------------------------------------- figures

void MiniGuest::Update() {
    if (!manager) return;
    // The place is written again in each update, so the figure follows spawnPoint and not whatever
    // else moved the object.
    gameObject->localPosition = {spawnPoint.x, spawnPoint.y, 0};
    // Status 2 lasts only until the manager's next Update, which turns it into -1. Testing both
    // hides the figures whichever of the two behaviours updates first.
    if (manager->gameSts == 2 || manager->gameSts == -1) gameObject->SetActive(false);
}

void MiniGuest::Tapped() {
    // Taps count only while the game runs; the figure then leaves the field.
    if (!manager || manager->gameSts != 1 || !gameObject->activeSelf()) return;
    // GameOver sets the status to 2 at once, so a tap on another figure later in the same frame is
    // already refused by the test above.
    if (manager->IsBad(type)) manager->GameOver();
    else manager->score += 1;
    // An inactive figure fails the activeSelf test, so it can score only once per game. Update's
    // comparison of the score with GoodFigures relies on that.
    gameObject->SetActive(false);
}

// ---------------------------------------------------------------- the game

void MiniGameManager::Awake() {
    score = 0;
    // In the idle status no branch of Update matches, so an open window simply stays as it is.
    gameSts = -1;
    playTime = 0;
    startTime = Num("countdown");
    SetActive(EndButton, false);
    ranBool = false;
    cubeList.clear();
}

// A figure is an index into the "figures" list, which is also its index in guestSprite and guestS.
// The numbers in "badFigures" therefore change meaning when that list is reordered.
bool MiniGameManager::IsBad(int figure) const {
    for (const auto& b : M("badFigures"))
        if (b.get<int>() == figure) return true;
    return false;
}

// Counts the picture indices that are not bad. With 8 pictures and badFigures [2, 5] the result is
// 6, the score at which Update ends the game early.
int MiniGameManager::GoodFigures() const {
    int n = 0;
    for (int j = 0; j < static_cast<int>(guestSprite.size()); ++j)
        if (!IsBad(j)) ++n;
    return n;
}

// Clears what the last game left and starts the countdown. The window has to be active by the next
// Update, which would otherwise take status 0 with a closed window for an abandoned game.
void MiniGameManager::GameSet() {
    score = 0;
    gameSts = 0;
    playTime = Num("playTime");
    startTime = Num("countdown");
    ranBool = false;
    cubeList.clear();
    // A dropped game may leave figures active; RandumSpawn switches on the ones it places.
    for (auto* g : guestS) SetActive(g->gameObject, false);
    SetText(ResultText, "");
    SetText(ScoreText, "0");
    SetText(TimeText, std::to_string(Trunc(playTime)));
    SetActive(MiniGamePop, true);
    SetActive(EndPop, false);
}

// Shuffles the places by drawing again whenever a number is already in cubeList. With three places
// and the draws 2, 2, 0, 1 the second 2 is rejected and the list becomes 2, 0, 1: figure 0 goes to
// place 2, figure 1 to place 0 and figure 2 to place 1.
void MiniGameManager::RandumSpawn() {
    auto& rnd = E().random;
    // The smaller count keeps both indices in range, and it leaves the inner loop a free number to
    // find on each pass.
    const int places = static_cast<int>(std::min(spawnPoint.size(), guestSprite.size()));
    cubeList.clear();
    for (int j = 0; j < places; ++j) {
        int r = rnd.Range(0, places);
        while (std::find(cubeList.begin(), cubeList.end(), r) != cubeList.end()) r = rnd.Range(0, places);
        cubeList.push_back(r);
    }
    for (int j = 0; j < places; ++j) SpawnGuest(cubeList[static_cast<size_t>(j)], j);
    // Taps count from here on; during the countdown MiniGuest::Tapped refuses them.
    gameSts = 1;
}

// An index out of range is ignored. Only guestS is tested for the figure, which covers guestSprite
// too because BuildUI makes exactly one MiniGuest per picture.
void MiniGameManager::SpawnGuest(int place, int figure) {
    if (figure < 0 || figure >= static_cast<int>(guestS.size()) || place < 0 ||
        place >= static_cast<int>(spawnPoint.size()))
        return;
    MiniGuest* g = guestS[static_cast<size_t>(figure)];
    g->manager = this;
    g->type = figure;
    g->sprite = guestSprite[static_cast<size_t>(figure)];
    g->spawnPoint = spawnPoint[static_cast<size_t>(place)];
    // Set here as well as in MiniGuest::Update, so the figure is in its new place before it is
    // switched on.
    g->gameObject->localPosition = {g->spawnPoint.x, g->spawnPoint.y, 0};
    SetPicture(g->gameObject, g->sprite);
    g->gameObject->SetActive(true);
}

// Leaves the score alone: points made before the bad figure are still paid by EndGame. The result
// panel follows in Update's branch for status 2.
void MiniGameManager::GameOver() {
    gameSts = 2;
    if (gameManager) gameManager->getContentText(Txt("minigame.gameOver"));
}

void MiniGameManager::EndGame() {
    // The result is collected once: only from the result panel of a finished game.
    if (!gameManager || gameSts != -1 || !IsActive(EndPop) || !IsActive(MiniGamePop)) return;
    GameManager& gm = *gameManager;
    gm.BtnClickSound();
    // Added, not assigned, so customers still waiting for FrameCustomers are kept.
    gm.miniGuest += score;
    guestsWon += score;
    gamesPlayed += 1;
    // The cool-down starts only when a result is collected. A game dropped by closing the window
    // leaves miniGameOn true and can be started again at once.
    gm.miniGameOn = false;
    gm.miniGameOnTime = Num("coolDown");
    // Hiding the panels also makes the test at the top fail for a second click, so the score
    // cannot be paid twice.
    SetActive(EndPop, false);
    SetActive(MiniGamePop, false);
    gm.RefreshPopupOn();
    // After the window has gone, which takes its own notices with it.
    gm.getContentText2(std::to_string(score) + Txt("minigame.invited"));
}

// Drives the game through its statuses: 0 counts down, 1 plays, 2 shows the result for one pass
// and then falls back to -1, where the panel waits for EndGame.
void MiniGameManager::Update() {
    GameManager* gm = gameManager;
    if (!gm) return;
    if (!IsActive(MiniGamePop)) {
        // Closed without its result (the back key): the game is dropped, still available.
        if (gameSts != -1) {
            // If the result panel was already showing, the status is -1 before the window closes;
            // that score is not paid either, and the next GameSet clears it.
            gameSts = -1;
            cubeList.clear();
        }
        return;
    }
    // The slide to the shop floor that the start began must end even though the
    // window holds the screen (the camera only slides while no popup is open).
    if (gm->mainCamera && gm->mainCamera->sliding() && gm->PopUpSts()) {
        gm->mainCamera->MoveCamera();
        // FrameCoolDown decides on the floor button by gm.cameraPos, so the copy has to follow the
        // camera.
        gm->cameraPos = gm->mainCamera->pos;
    }
    const float dt = E().deltaTime;
    if (gameSts == 0) {
        SetActive(StartPop, true);
        if (!ranBool) {
            SetActive(EndButton, false);
            startTime -= dt;
            // With a countdown of 3 and frames of half a second the texts run 2, 2, 1, 1, 0 and
            // then empty.
            SetText(TimeStartText, std::to_string(Trunc(startTime)));
            if (startTime <= 0) {
                startTime = 0;
                SetText(TimeStartText, "");
                // Keeps the figures from being dealt twice in one game; GameSet clears it for the
                // next.
                ranBool = true;
                if (!mapSprite.empty())
                    SetPicture(mapImage, mapSprite[static_cast<size_t>(E().random.Range(0, static_cast<int>(mapSprite.size())))]);
                RandumSpawn();
            }
        }
    } else if (gameSts == 1) {
        SetActive(StartPop, false);
        playTime -= dt;
        // Tapped only changes the number; the label catches up here.
        SetText(ScoreText, std::to_string(score));
        if (playTime <= 0) {
            // Held at 0 so that a long last frame does not leave a negative time.
            playTime = 0;
            gameSts = 2;
        }
        SetText(TimeText, std::to_string(Trunc(playTime)));
        // Tested after the clock, so clearing the field in the very last frame still brings the
        // all-clear notice.
        if (score >= GoodFigures()) {
            gameSts = 2;
            gm->getContentText2(Txt("minigame.allClear"));
        }
    } else if (gameSts == 2) {
        SetActive(StartPop, false);
        SetText(ScoreText, std::to_string(score));
        SetText(ResultText, Txt("minigame.result") + std::to_string(score));
        SetActive(EndPop, true);
        // EndGame accepts the button only in status -1, with the panel showing. Leaving status 2
        // also keeps this branch from repeating.
        gameSts = -1;
        cubeList.clear();
        SetActive(EndButton, true);
    }
}

namespace minigame {

void BuildWorld(eng::Scene&, GameManager&) {}

// Builds the window once, with its parts hidden, and fills in the manager's pointers. Later games
// only switch these objects on and off and change their texts and pictures.
void BuildUI(eng::Scene& sc, GameManager& gm) {
    const std::string L = "layout.";
    auto pop = ui::Popup(sc, "MiniGamePop", Txt("minigame.title"), Pair(L + "panel"), nullptr);
    gm.otherHoldingPopups.push_back(pop.root);
    Object* ctl = sc.Create("MiniGameManager");
    auto* mg = ctl->AddBehaviour<MiniGameManager>();
    // StartMiniGame and FrameCoolDown test this pointer, so both cope with being called before the
    // window is built.
    gm.MiniGameManager = mg;
    mg->gameManager = &gm;
    mg->MiniGamePop = pop.root;
    mg->guestSprite = JsonList<std::string>(M("figures"));
    mg->mapSprite = JsonList<std::string>(M("maps"));
    for (const auto& p : M("places")) mg->spawnPoint.push_back({p[0].get<float>(), p[1].get<float>()});

    mg->mapImage = ui::Image(sc, pop.panel, "MiniGameMap", mg->mapSprite.empty() ? "" : mg->mapSprite[0],
                             Pair(L + "field.pos"), Pair(L + "field.size"));
    mg->mapImage->image->raycastTarget = false;
    const eng::Vec2 cs = Pair(L + "counterSize");
    ui::Image(sc, pop.panel, "MiniGameTimeIcon", "icon_time", Pair(L + "timeIcon"), Pair(L + "iconSize"))->image->raycastTarget =
        false;
    mg->TimeText = ui::Label(sc, pop.panel, "MiniGameTimeText", "", Pair(L + "timeText"), cs, 40, ui::kInk,
                             eng::Align::Left, true);
    ui::Image(sc, pop.panel, "MiniGameScoreIcon", "star", Pair(L + "scoreIcon"), Pair(L + "iconSize"))->image->raycastTarget =
        false;
    mg->ScoreText = ui::Label(sc, pop.panel, "MiniGameScoreText", "0", Pair(L + "scoreText"), cs, 40, ui::kInk,
                              eng::Align::Left, true);

    ui::Label(sc, pop.panel, "MiniGameHint", Txt("minigame.hint"), Pair(L + "hint"), Pair(L + "hintSize"), 28,
              ui::kInk, eng::Align::Center, true);

    // The figures: one button each, placed at the start of every game.
    const eng::Vec2 fs = Pair(L + "figureSize");
    // The loop index is picture, type and position in guestS at once. SpawnGuest and IsBad depend
    // on these staying equal.
    for (int j = 0; j < static_cast<int>(mg->guestSprite.size()); ++j) {
        Object* b = ui::Button(sc, pop.panel, "MiniGuest" + std::to_string(j), mg->guestSprite[static_cast<size_t>(j)],
                               {0, 0}, fs, "", nullptr);
        auto* g = b->AddBehaviour<MiniGuest>();
        g->manager = mg;
        g->type = j;
        b->button->onClick = [g](int) { g->Tapped(); };
        b->SetActive(false);
        mg->guestS.push_back(g);
    }

    mg->StartPop = ui::Image(sc, pop.panel, "MiniGameStartPop", "panel", Pair(L + "startPop.pos"),
                             Pair(L + "startPop.size"));
    // The countdown panel lies over the field and is hidden only in the first pass of status 1, so
    // it must not catch taps.
    mg->StartPop->image->raycastTarget = false;
    ui::Label(sc, mg->StartPop, "MiniGameReady", Txt("minigame.ready"), Pair(L + "startCaption"), Pair(L + "startCaptionSize"), 40,
              ui::kCoral, eng::Align::Center, true);
    mg->TimeStartText = ui::Label(sc, mg->StartPop, "MiniGameCountdown", "", Pair(L + "startText"),
                                  Pair(L + "startTextSize"), 130, ui::kInk, eng::Align::Center, true);
    mg->TimeStart = mg->TimeStartText;
    mg->StartPop->SetActive(false);

    mg->EndPop = ui::Image(sc, pop.panel, "MiniGameEndPop", "panel", Pair(L + "endPop.pos"), Pair(L + "endPop.size"));
    ui::Label(sc, mg->EndPop, "MiniGameEndTitle", Txt("minigame.endTitle"), Pair(L + "endTitle"), Pair(L + "endTitleSize"), 40,
              ui::kCoral, eng::Align::Center, true);
    mg->ResultText = ui::Label(sc, mg->EndPop, "MiniGameResult", "", Pair(L + "endResult"), Pair(L + "endResultSize"), 44, ui::kInk,
                               eng::Align::Center, true);
    mg->EndButton = ui::Button(sc, mg->EndPop, "MiniGameEndButton", "btn_primary", Pair(L + "endButton"),
                               Pair(L + "endButtonSize"), Txt("minigame.endButton"), [mg](int) { mg->EndGame(); }, 0,
                               32);
    mg->EndPop->SetActive(false);
    mg->EndButton->SetActive(false);

    // A way onto the game from the shop floor, on the wall above the stands.
    Object* fb = ui::Button(sc, nullptr, "MiniGameButton", "btn_round", Pair(L + "floorButton"),
                            Pair(L + "floorButtonSize"), "", ui::GameOp([](GameManager& g, int) {
                                if (!g.PopupOn) g.StartMiniGame();
                            }));
    ui::Image(sc, fb, "MiniGameButtonIcon", "menu_minigame", {0, 0}, Pair(L + "floorIconSize"))
        ->image->raycastTarget = false;
    // Both settings share one coordinate system, but plate and label are children of the button
    // and need offsets from it. A label at (300, 410) and a button at (300, 470) give (0, -60).
    const eng::Vec2 lp = Pair(L + "floorLabel"), bp = Pair(L + "floorButton");
    // A plate keeps the label readable over whoever walks behind it.
    ui::Image(sc, fb, "MiniGameButtonPlate", "", {lp.x - bp.x, lp.y - bp.y}, Pair(L + "floorLabelSize"),
              {ui::kCream.r, ui::kCream.g, ui::kCream.b, 0.85f})
        ->image->raycastTarget = false;
    Object* lab = ui::Label(sc, fb, "MiniGameButtonLabel", Txt("minigame.floorButton"), {lp.x - bp.x, lp.y - bp.y},
                            Pair(L + "floorLabelSize"), 20, ui::kInk, eng::Align::Center, true);
    lab->text->wrap = false;
    mg->floorButton = fb;  // shown on the shop floor only (kept in step by the frame action)
}

// The mini-game is offered at every start, from the event menu (whose dot is the
// mini-game's) as well as from the floor button.
void StartOffer(GameManager& gm) {
    // Set before the early return below, so the offer stands even without an event panel. The time
    // is not counted down while miniGameOn is true.
    gm.miniGameOn = true;
    gm.miniGameOnTime = Num("coolDown");
    Object* panel = gm.PopupEvent ? gm.PopupEvent->FindChild("PopupEventPanel") : nullptr;
    // The search for the strip by name keeps a repeated call from adding a second one.
    if (!panel || panel->FindChild("MiniGameEventStrip") || !gm.gameObject) return;
    eng::Scene& sc = *gm.gameObject->scene;
    const std::string L = "layout.event.";
    Object* strip = ui::Image(sc, panel, "MiniGameEventStrip", "", Pair(L + "pos"), Pair(L + "size"),
                              {1.0f, 0.86f, 0.72f, 0.6f});
    strip->image->raycastTarget = false;
    ui::Image(sc, strip, "MiniGameEventIcon", "menu_minigame", Pair(L + "icon"), Pair(L + "iconSize"))
        ->image->raycastTarget = false;
    ui::Label(sc, strip, "MiniGameEventTitle", Txt("minigame.eventTitle"), Pair(L + "title"), Pair(L + "titleSize"),
              30, ui::kInk, eng::Align::Left, true);
    // There is no PopupOn test as on the floor button, because this button itself sits in a popup;
    // StartMiniGame calls ClickEventMenuExit before opening its window.
    ui::Button(sc, strip, "MiniGameEventButton", "btn_primary", Pair(L + "button"), Pair(L + "buttonSize"),
               Txt("minigame.eventButton"), ui::GameOp([](GameManager& g, int) { g.StartMiniGame(); }), 0, 28);
}

// Mini-game customers ignore the capacity.
void FrameCustomers(GameManager& gm) {
    // Brings in the whole prize in one frame: a score of 7 means seven SpawnGuest calls. Zeroing
    // the count afterwards keeps the next frame from repeating them.
    if (gm.miniGuest >= 1) {
        for (int i = 0; i < gm.miniGuest; ++i) gm.SpawnGuest();
        gm.miniGuest = 0;
    }
}

void FrameCoolDown(GameManager& gm) {
    if (!gm.miniGameOn) gm.miniGameOnTime -= eng::E().deltaTime;
    if (gm.miniGameOnTime <= 0) {
        gm.miniGameOn = true;
        // Refilled at once, otherwise the test would hold again in each following frame.
        gm.miniGameOnTime = Num("coolDown");
    }
    // The floor button is there on the shop floor when the camera rests.
    if (gm.MiniGameManager)
        SetActive(gm.MiniGameManager->floorButton,
                  gm.cameraPos == 0 && !(gm.mainCamera && gm.mainCamera->sliding()));
}

}  // namespace minigame
