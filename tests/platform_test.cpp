// The engine layer: frame order, delayed calls and routines, picking, clicks,
// the preference store, text codecs, the script runner and text layout.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "KillHarness.h"
#include "TestGame.h"
#include "platform/Engine.h"
#include "platform/TextLayout.h"

namespace {

// mkdtemp fills in the X characters in place, so the template has to be a writable array and not a
// string literal. The returned pointer refers to that local array, and building the std::string
// copies the name before the array goes away. An empty string stands for failure.
std::string MakeTempDir() {
    char tmpl[] = "/tmp/shopeng-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

// A bare engine with an empty scene, for tests of the engine alone.
struct Rig : HeadlessEngine {
    // The scene has to be registered before StartWith names it. Its setup callback is empty, so a
    // test holds just the objects it creates, and those can be created as soon as the constructor
    // returns, before any frame has run.
    Rig() {
        eng::LogSetQuiet(true);
        dir = MakeTempDir();
        BootEngine(1);
        engine->RegisterScene("Test", [](eng::Scene&) {});
        engine->StartWith("Test");
    }
    // The engine is torn down first, so nothing in it still uses the folder when the folder is
    // deleted. The error_code overload is used because a failed removal should be dropped here,
    // not thrown out of a destructor.
    ~Rig() {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    eng::Scene& sc() { return *engine->scene(); }
    // The default step of 0.25 s is exact in binary floating point, so sums such as 3 frames =
    // 0.75 s and 4 frames = 1.0 s carry no rounding. The tests that check a delay right at its due
    // frame depend on this.
    void Frames(int n, float dt = 0.25f) {
        for (int i = 0; i < n; ++i) engine->RunFrame(dt);
    }
};

// Writes every step it receives into a shared log as "tag.Step".
struct Probe : eng::Behaviour {
    // Borrowed from the test; several probes share one log, which is what makes their relative
    // order visible. Null makes Note do nothing.
    std::vector<std::string>* log = nullptr;
    std::string tag;
    // Runs after the probe has logged its own "Update", so whatever the hook causes shows up later
    // in the log than the Update that caused it.
    std::function<void()> onUpdate;
    void Note(const char* what) {
        if (log) log->push_back(tag + "." + what);
    }
    void Awake() override { Note("Awake"); }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate();
    }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
};

// The log, tag and order are set before attaching because attaching to an active object calls
// Awake and OnEnable at once, and Note reads the first two. The object takes ownership; the raw
// pointer is taken before the move and is valid only as long as the object keeps the behaviour.
Probe* AddProbe(eng::Object* o, const std::string& tag, std::vector<std::string>& log, int order = 0) {
    auto p = std::make_unique<Probe>();
    p->log = &log;
    p->tag = tag;
    p->order = order;
    Probe* raw = p.get();
    o->AttachBehaviour(std::move(p));
    return raw;
}

using Log = std::vector<std::string>;

}  // namespace

// ---------------------------------------------------------------- frame order

TEST(EngineFrame, AwakeAtAddStartBeforeUpdateAndUpdateByOrderThenCreation) {
    Rig r;
    Log log;
    Probe* a = AddProbe(r.sc().Create("a"), "a", log, 0);
    EXPECT_EQ(log, (Log{"a.Awake", "a.OnEnable"}));  // at once, before any frame
    // Created after a but with the lower order value, so b has to update before a. This separates
    // sorting by order from plain creation order.
    AddProbe(r.sc().Create("b"), "b", log, -5);
    AddProbe(r.sc().Create("c"), "c", log, 0);
    Probe* off = AddProbe(r.sc().Create("off"), "off", log, 0);
    // Switched off only after attaching, so it has already been woken; the flag holds back Start
    // and Update alone. The log is cleared next to drop these wake-up entries.
    off->enabled = false;
    log.clear();

    bool made = false;
    // The hook stays installed for later frames, so the made flag keeps it from adding another d
    // each time a updates.
    a->onUpdate = [&] {
        if (made) return;
        made = true;
        AddProbe(r.sc().Create("d"), "d", log, -10);  // made during Update: wakes now, runs next frame
    };
    r.Frames(1);
    // Three Starts, three Updates, and the two wake-up steps of d make eight. It has to be an
    // ASSERT, since the iterator arithmetic below reads past the third entry.
    ASSERT_EQ(log.size(), 8u) << ::testing::PrintToString(log);
    // All the Starts come before the first Update. They are compared as a set because the position
    // of b.Start among them is left open; only a before c, which share an order value, is checked.
    std::set<std::string> starts(log.begin(), log.begin() + 3);
    EXPECT_EQ(starts, (std::set<std::string>{"a.Start", "b.Start", "c.Start"}));
    // Same order value: creation order.
    EXPECT_LT(std::find(log.begin(), log.end(), "a.Start"), std::find(log.begin(), log.end(), "c.Start"));
    // With order -10, d would sort ahead of everything, yet it has no Start or Update here because
    // the pass was already running when it was added. Its wake-up steps sit between a.Update and
    // c.Update, exactly where the hook ran.
    EXPECT_EQ(Log(log.begin() + 3, log.end()), (Log{"b.Update", "a.Update", "d.Awake", "d.OnEnable", "c.Update"}));

    log.clear();
    r.Frames(1);
    // Now d takes part in full: its Start comes before any Update, and the updates then run by
    // order -10, -5, 0, 0.
    EXPECT_EQ(log, (Log{"d.Start", "d.Update", "b.Update", "a.Update", "c.Update"}));

    // A disabled behaviour neither starts nor updates until it is enabled.
    log.clear();
    // Setting the flag directly logs no OnEnable, only the Start that was held back. Since off has
    // order 0 and was created after a and c, its Update comes last.
    off->enabled = true;
    r.Frames(1);
    EXPECT_EQ(log, (Log{"off.Start", "d.Update", "b.Update", "a.Update", "c.Update", "off.Update"}));
}

// Whether a behaviour is awake depends on the whole parent chain, not just on its own object.
// Awake happens once, at the first showing; later showings give only OnEnable.
TEST(EngineFrame, ObjectsCreatedInactiveWakeWhenFirstShown) {
    Rig r;
    Log log;
    eng::Object* o = r.sc().Create("hidden");
    // Hidden before the probe is attached; the other way round, attaching would wake the probe at
    // once.
    o->SetActive(false);
    AddProbe(o, "p", log);
    // kid is active in its own right and sleeps only because its parent is hidden.
    eng::Object* kid = r.sc().Create("kid", o);
    AddProbe(kid, "k", log);
    r.Frames(3);
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);

    o->SetActive(true);
    // The wake-up runs inside SetActive, not in the next frame, and goes parent first. Each object
    // finishes both Awake and OnEnable before its child begins.
    EXPECT_EQ(log, (Log{"p.Awake", "p.OnEnable", "k.Awake", "k.OnEnable"}));
    log.clear();
    r.Frames(1);
    EXPECT_EQ(log, (Log{"p.Start", "k.Start", "p.Update", "k.Update"}));

    log.clear();
    o->SetActive(false);
    r.Frames(2);
    o->SetActive(true);  // shown again: enabled, not woken a second time
    // The two hidden frames left no Update in the log, and no second Start appears either.
    EXPECT_EQ(log, (Log{"p.OnDisable", "k.OnDisable", "p.OnEnable", "k.OnEnable"}));

    // A child hidden on its own stays asleep when its parent is shown.
    log.clear();
    o->SetActive(false);
    eng::Object* kid2 = r.sc().Create("kid2", o);
    kid2->SetActive(false);
    AddProbe(kid2, "k2", log);
    o->SetActive(true);
    EXPECT_EQ(std::count(log.begin(), log.end(), "k2.Awake"), 0);
    kid2->SetActive(true);
    // The count covers everything since the last clear, so 1 means that showing the parent did not
    // wake k2 and that its own SetActive woke it once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "k2.Awake"), 1);
}

// ---------------------------------------------------------------- delayed calls and routines

TEST(EngineDelayed, InvokeFiresAfterItsDelayAndCancelStopsIt) {
    Rig r;
    Log log;
    Probe* p = AddProbe(r.sc().Create("o"), "p", log);
    int fired = 0, cancelled = 0;
    // Due at 1.0 s, which is the fourth 0.25 s frame: at 0.75 s it is still pending, at 1.0 s it
    // fires. Reaching the delay exactly is enough.
    p->Invoke("ping", 1.0f, [&] { ++fired; });
    p->Invoke("nope", 0.5f, [&] { ++cancelled; });
    EXPECT_TRUE(p->IsInvoking("ping"));
    EXPECT_TRUE(p->IsInvoking("nope"));
    EXPECT_FALSE(p->IsInvoking("other"));
    p->CancelInvoke("nope");
    EXPECT_FALSE(p->IsInvoking("nope"));

    r.Frames(3);  // 0.75 s
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(p->IsInvoking("ping"));
    r.Frames(1);  // 1.0 s
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(p->IsInvoking("ping"));
    // Two more seconds, long enough to show that the call does not repeat and that the cancelled
    // one, due at 0.5 s, stays silent.
    r.Frames(8);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelled, 0);
}

TEST(EngineDelayed, DueCallsRunByDueTimeThenByWhenTheyWereMade) {
    Rig r;
    Log log;
    Probe* p = AddProbe(r.sc().Create("o"), "p", log);
    std::string order;
    p->Invoke("x", 0.5f, [&] { order += "x"; });
    p->Invoke("y", 0.5f, [&] { order += "y"; });
    p->Invoke("z", 0.25f, [&] { order += "z"; });
    // A single long frame makes all three calls due together. z goes first with its due time of
    // 0.25 s although it was made last; x and y tie at 0.5 s and keep the order in which they were
    // made.
    r.Frames(1, 1.0f);
    EXPECT_EQ(order, "zxy");
}

TEST(EngineDelayed, CallsOfRemovedObjectsNeverFire) {
    Rig r;
    Log log;
    int fired = 0;
    // Removed a frame before the call is due.
    eng::Object* early = r.sc().Create("early");
    Probe* pe = AddProbe(early, "e", log);
    pe->Invoke("late", 0.5f, [&] { ++fired; });
    // Removed during the Update of the very frame in which its call is due.
    eng::Object* same = r.sc().Create("same");
    Probe* ps = AddProbe(same, "s", log);
    // A delay of one frame makes the call due in the first frame. It must still be dropped when
    // the owner goes during that frame's Update, so being already due does not protect a call.
    ps->Invoke("due", 0.25f, [&] { ++fired; });
    Probe* killer = AddProbe(r.sc().Create("killer"), "k", log);
    killer->onUpdate = [&] {
        // The frame check limits Destroy to one frame. The hook keeps running for all six, and
        // same must not be used once its object has been removed.
        if (r.engine->frameCount == 1) r.sc().Destroy(same);
    };
    r.sc().Destroy(early);
    r.Frames(6);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(r.sc().Find("early"), nullptr);
    EXPECT_EQ(r.sc().Find("same"), nullptr);
}

TEST(EngineDelayed, RoutinesAdvanceOncePerFrameUntilTheyEnd) {
    Rig r;
    Log log;
    Probe* p = AddProbe(r.sc().Create("o"), "p", log);
    int a = 0, inner = 0;
    // The return value steers a routine: true asks for another step on the next frame, false ends
    // it. This one returns true at a = 1 and a = 2 and false at a = 3.
    p->StartCoroutine([&] {
        if (a == 0)  // a routine started from a routine steps from the next frame
            p->StartCoroutine([&] { return ++inner < 100; });
        return ++a < 3;
    });
    eng::Object* doomed = r.sc().Create("doomed");
    Probe* pd = AddProbe(doomed, "d", log);
    int d = 0;
    // Would go on for 99 more steps if left alone, so a count that stops at 1 can only come from
    // the removal of its owner.
    pd->StartCoroutine([&] { return ++d < 100; });

    r.Frames(1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(d, 1);
    r.sc().Destroy(doomed);
    r.Frames(1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(d, 1);  // its owner went: the routine stops
    r.Frames(5);
    EXPECT_EQ(a, 3);  // returned false on its third step
    // Seven frames have run in all. The inner routine was started during the first and stepped in
    // each of the other six.
    EXPECT_EQ(inner, 6);
}

// ---------------------------------------------------------------- picking and clicks

namespace {

// Makes a tap box of 2 by 2 world units at the origin, so targets that are not moved lie on top of
// each other and only the drawing order tells them apart. A null layer leaves the object without a
// sprite and therefore without a layer or order of its own.
eng::Object* WorldTarget(eng::Scene& sc, const std::string& name, const char* layer, int order, eng::Object* parent = nullptr) {
    eng::Object* o = sc.Create(name, parent);
    o->tap = std::make_unique<eng::TapTarget>();
    o->tap->size = {2, 2};
    if (layer) {
        o->sprite = std::make_unique<eng::SpriteRenderer>();
        o->sprite->sortingLayer = layer;
        o->sprite->sortingOrder = order;
    }
    return o;
}

// Position is the centre of the box in canvas pixels, and without a parent the box hangs directly
// on the canvas. The image catches rays by default, which is what makes such a box block or
// receive taps.
eng::Object* UIBox(eng::Scene& sc, const std::string& name, eng::Vec2 centre, eng::Vec2 size, eng::Object* parent = nullptr) {
    eng::Object* o = sc.Create(name, parent ? parent : sc.canvas(), true);
    o->localPosition = {centre.x, centre.y, 0};
    o->size = size;
    o->image = std::make_unique<eng::ImageWidget>();
    return o;
}

}  // namespace

// Targets are added one at a time on the same spot, so each check shows one rule deciding: first
// the sorting layer, then the order inside the layer, then creation order. Hiding and removing
// them afterwards walks back down the same stack.
TEST(EnginePick, RayPickTakesTheTopMostTargetAndSkipsHiddenOnes) {
    Rig r;
    auto& sc = r.sc();
    const eng::Vec2 centre{eng::kCanvasW / 2.0f, eng::kCanvasH / 2.0f};  // world origin with the default camera
    EXPECT_EQ(r.engine->RayPick(centre), nullptr);
    eng::Object* back = WorldTarget(sc, "back", "Background", 50);
    EXPECT_EQ(r.engine->RayPick(centre), back);
    eng::Object* front = WorldTarget(sc, "front", "Front", 0);
    // Order 100 in Default still loses to order 0 in Front, since order values are compared only
    // inside one layer.
    WorldTarget(sc, "defaultHigh", "Default", 100);  // later and higher order, but a lower layer
    EXPECT_EQ(r.engine->RayPick(centre), front);
    eng::Object* holder = sc.Create("holder");
    eng::Object* front5 = WorldTarget(sc, "front5", "Front", 5, holder);
    EXPECT_EQ(r.engine->RayPick(centre), front5);
    eng::Object* later = WorldTarget(sc, "later", "Front", 5);  // a tie: the later object is drawn on top
    EXPECT_EQ(r.engine->RayPick(centre), later);

    later->SetActive(false);
    EXPECT_EQ(r.engine->RayPick(centre), front5);
    holder->SetActive(false);  // hidden through its parent
    EXPECT_EQ(r.engine->RayPick(centre), front);
    sc.Destroy(front);
    // Only the address of the removed object is compared; nothing is read through it.
    EXPECT_NE(r.engine->RayPick(centre), front);

    // Outside every box: nothing; the offset moves the box, not the object.
    EXPECT_EQ(r.engine->RayPick({10, 10}), nullptr);
    eng::Object* shifted = WorldTarget(sc, "shifted", "UI", 0);
    shifted->localPosition = {6, 0, 0};
    // Position +6 and offset -6 cancel, so the box is centred on the world origin while the object
    // stands 6 units to the right. Picking has to use the box centre, not the position.
    shifted->tap->offset = {-6, 0};
    EXPECT_EQ(r.engine->RayPick(centre), shifted);
}

// Small targets answer a finger-sized tap around them; an exact hit on a neighbour
// still goes to the neighbour, and between two grown boxes the nearer centre wins.
TEST(EnginePick, SmallTargetsAnswerAFingerSizedTap) {
    Rig r;
    auto& sc = r.sc();
    // Boxes with a side below 48 canvas pixels are widened to 48 for picking, which reaches 24
    // pixels each way from the centre. A 10 pixel coin therefore answers taps up to 24 pixels off,
    // while the 60 pixel box is left as it is.
    r.engine->minTapCanvas = 48;
    const eng::Camera& cam = r.engine->camera;
    auto at = [&](eng::Vec2 c) { return cam.CanvasToWorld(c); };
    const eng::Vec2 c{eng::kCanvasW / 2.0f, eng::kCanvasH / 2.0f};
    // Measured from the camera by mapping two points one pixel apart, so the test does not repeat
    // the camera's scale. It lets the cases below be written in canvas pixels.
    const float px = std::abs(at({c.x + 1, c.y}).x - at(c).x);  // world units per canvas pixel
    // All targets share one layer and order, so drawing order can decide only by creation, which
    // would favour the later one. A win for the earlier coin over other therefore has to come from
    // distance.
    auto place = [&](const std::string& name, eng::Vec2 canvas, float sidePx) {
        eng::Object* o = WorldTarget(sc, name, "Game", 0);
        eng::Vec3 w = at(canvas);
        o->localPosition = {w.x, w.y, 0};
        o->tap->size = {sidePx * px, sidePx * px};
        return o;
    };
    eng::Object* coin = place("coin", c, 10);                  // drawn 10 px wide
    eng::Object* big = place("big", {c.x + 60, c.y}, 60);      // its box reaches to c.x + 30
    eng::Object* other = place("other", {c.x, c.y + 40}, 10);  // another small one below
    struct Case {
        eng::Vec2 tap;
        eng::Object* want;
    } cases[] = {
        {c, coin},                      // on the coin itself
        {{c.x - 20, c.y}, coin},        // a finger's width off: still the coin
        {{c.x, c.y - 23}, coin},
        {{c.x + 30, c.y}, big},         // on the neighbour's own box: the neighbour
        {{c.x + 22, c.y}, coin},        // outside both drawn boxes, in the coin's grown box
        {{c.x, c.y + 19}, coin},        // in both grown boxes: the nearer centre
        {{c.x, c.y + 21}, other},
        {{c.x - 26, c.y}, nullptr},     // beyond a finger's box
    };
    // Where the grown boxes of coin and other overlap, distance decides: a tap 19 below c is 19
    // from coin and 21 from other, and at 21 below the numbers swap. At 22 to the right only the
    // coin's 24 pixel reach applies, because big starts at 30. At 26 to the left nothing reaches.
    for (const Case& k : cases)
        EXPECT_EQ(r.engine->RayPick(k.tap), k.want) << k.tap.x - c.x << ", " << k.tap.y - c.y;
    // With no finger size the drawn boxes alone count.
    r.engine->minTapCanvas = 0;
    EXPECT_EQ(r.engine->RayPick({c.x - 20, c.y}), nullptr);
}

TEST(EnginePick, PointerOverUIBlocksWorldTaps) {
    Rig r;
    auto& sc = r.sc();
    const eng::Vec2 centre{eng::kCanvasW / 2.0f, eng::kCanvasH / 2.0f};
    eng::Object* target = WorldTarget(sc, "stand", "Game", 0);
    // The way game code takes world taps: a press not over the UI that picks the object.
    int taps = 0;
    Log log;
    Probe* watcher = AddProbe(sc.Create("watcher"), "w", log);
    // Reads the input during Update, as a behaviour in the game would. All three conditions are
    // needed: RayPick looks at world targets only and would still find the stand underneath an
    // open popup.
    watcher->onUpdate = [&] {
        auto& e = *r.engine;
        if (e.input.pointerDownThisFrame && !e.IsPointerOverUI() && e.RayPick(e.input.pointer) == target) ++taps;
    };
    // Press and release both arrive before the frame runs. The watcher still has to see the press,
    // so pointerDownThisFrame must survive a release that comes before the next frame.
    auto tap = [&](eng::Vec2 p) {
        r.engine->PointerDown(p);
        r.engine->PointerUp(p);
        r.Frames(1);
    };
    tap(centre);
    EXPECT_EQ(taps, 1);

    eng::Object* popup = sc.Create("Popup", sc.canvas(), true);
    // The popup object has no picture of its own; the full-canvas backdrop below it is what stops
    // the tap.
    eng::Object* backdrop = UIBox(sc, "Backdrop", centre, {eng::kCanvasW, eng::kCanvasH}, popup);
    r.engine->PointerMove(centre);
    EXPECT_TRUE(r.engine->IsPointerOverUI());
    EXPECT_EQ(r.engine->UIHit(centre), backdrop);
    tap(centre);
    EXPECT_EQ(taps, 1);

    popup->SetActive(false);
    // The pointer has not moved since the last tap, so the answer has to follow the current scene
    // and not a result kept from the last pointer event.
    EXPECT_FALSE(r.engine->IsPointerOverUI());
    tap(centre);
    EXPECT_EQ(taps, 2);

    // Pictures and labels that do not catch rays let the tap through.
    eng::Object* deco = UIBox(sc, "Deco", centre, {200, 200});
    deco->image->raycastTarget = false;
    eng::Object* label = sc.Create("Label", sc.canvas(), true);
    label->localPosition = {centre.x, centre.y, 0};
    label->size = {200, 200};
    // Nothing is switched off on the label, unlike the picture above: a text widget lets rays
    // through by default.
    label->text = std::make_unique<eng::TextWidget>();
    EXPECT_FALSE(r.engine->IsPointerOverUI());
    tap(centre);
    EXPECT_EQ(taps, 3);
}

TEST(EnginePick, AnOpenGamePopupCoversTheWholeScreen) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    ASSERT_TRUE(t.Press("SettingButton"));
    ASSERT_TRUE(IsActive(gm.SettingPopup));
    // Climbs the parent chain, because UIHit returns the deepest thing hit, such as a button or
    // backdrop, and not the popup itself. A null hit skips the loop and counts as outside.
    auto inPopup = [&](const eng::Object* o) {
        for (; o; o = o->parent)
            if (o == gm.SettingPopup) return true;
        return false;
    };
    // The centre, two points 5 pixels in from opposite corners, and one near the left edge. The
    // corner points would fail if the popup blocked taps only behind its own panel.
    for (eng::Vec2 p : {eng::Vec2{360, 640}, eng::Vec2{5, 5}, eng::Vec2{715, 1275}, eng::Vec2{40, 900}}) {
        t.engine->PointerMove(p);
        EXPECT_TRUE(t.engine->IsPointerOverUI()) << p.x << "," << p.y;
        EXPECT_TRUE(inPopup(t.engine->UIHit(p))) << p.x << "," << p.y;
    }
}

TEST(EngineClick, PressAndReleaseOverTheSameButtonClicksIt) {
    struct Case {
        const char* name;
        eng::Vec2 down, up;
        bool upNextFrame;
        bool interactable;
        bool covered;
        bool hidden;
        int calls;
    };
    // The button is centred at (200, 300) and is 100 by 60, so it covers x 150 to 250 and y 270 to
    // 330. The point edge is 5 pixels inside the corner at (250, 330), and off is well outside.
    const eng::Vec2 on{200, 300}, off{600, 1000}, edge{245, 325};
    const Case cases[] = {
        {"down and up on it", on, on, false, true, false, false, 1},
        {"inside near the corner", edge, edge, false, true, false, false, 1},
        // The window backend hands a press and a release to the engine in separate frames.
        {"released elsewhere", on, off, true, true, false, false, 0},
        {"pressed elsewhere", off, on, true, true, false, false, 0},
        {"released on a later frame", on, on, true, true, false, false, 1},
        {"not interactable", on, on, false, false, false, false, 0},
        {"covered by a backdrop", on, on, false, true, true, false, 0},
        {"hidden", on, on, false, true, false, true, 0},
    };
    // Each case gets a fresh Rig, so no press, hidden state or backdrop carries over into the next
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        int calls = 0, got = -1;
        eng::Object* btn = UIBox(r.sc(), "Buy", {200, 300}, {100, 60});
        btn->button = std::make_unique<eng::ButtonWidget>();
        btn->button->arg = 7;
        btn->button->interactable = c.interactable;
        btn->button->onClick = [&](int a) {
            ++calls;
            got = a;
        };
        // Created after the button under the same canvas, so it lies on top of it and takes the
        // press.
        if (c.covered) UIBox(r.sc(), "Backdrop", {360, 640}, {720, 1280});
        if (c.hidden) btn->SetActive(false);
        r.engine->PointerDown(c.down);
        // The extra frame makes the engine remember what was pressed across a frame boundary;
        // without it, press and release are handled in the same click step.
        if (c.upNextFrame) r.Frames(1);
        r.engine->PointerUp(c.up);
        r.Frames(1);
        EXPECT_EQ(calls, c.calls);
        if (c.calls) {
            EXPECT_EQ(got, 7);
        }
    }
}

// A press by name goes through a queue instead of the pointer, so the button is called during a
// frame and not inside PressButton. FindButton returns null for an unknown name as well as for a
// hidden button.
TEST(EngineClick, PressQueuedByNameCallsTheShownButton) {
    Rig r;
    int got = -1, calls = 0;
    eng::Object* btn = UIBox(r.sc(), "Buy", {200, 300}, {100, 60});
    btn->button = std::make_unique<eng::ButtonWidget>();
    btn->button->arg = 3;
    btn->button->onClick = [&](int a) {
        ++calls;
        got = a;
    };
    ASSERT_EQ(r.engine->FindButton("Buy"), btn);
    EXPECT_EQ(r.engine->FindButton("Sell"), nullptr);
    r.engine->PressButton(r.engine->FindButton("Buy"));
    EXPECT_EQ(calls, 0);  // queued for the click step of the next frame
    r.Frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, 3);
    r.Frames(1);
    EXPECT_EQ(calls, 1);
    btn->SetActive(false);
    EXPECT_EQ(r.engine->FindButton("Buy"), nullptr);

    // A button removed by an earlier click of the same frame is not called.
    btn->SetActive(true);
    eng::Object* other = UIBox(r.sc(), "Close", {500, 300}, {100, 60});
    other->button = std::make_unique<eng::ButtonWidget>();
    other->button->onClick = [&](int) { r.sc().Destroy(btn); };
    // Both presses are queued while btn still exists and are handled in order. The first one
    // destroys btn, so the engine has to notice that the second entry's button is gone before
    // calling it.
    r.engine->PressButton(other);
    r.engine->PressButton(btn);
    r.Frames(1);
    EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------- preferences

TEST(Prefs, RoundTripKeepsValuesAndTheirTypes) {
    std::string dir = MakeTempDir();
    std::string path = dir + "/prefs.json";
    {
        // The second argument is the clock in seconds used to space out writes. A constant is
        // enough here because Flush does not wait for it. The inner scope ends this store before q
        // reads the file.
        eng::PrefsStore p(path, [] { return 0.0; });
        p.SetString("name", "옷가게 \"주인\"\n");
        p.SetString("empty", "");
        p.SetFloat("f", 125.375f);
        // JSON has no NaN. The value comes back as 0, not as the caller's default of 9, so the key
        // is stored as a real float entry and the rest of the file stays parseable.
        p.SetFloat("nan", std::nanf(""));
        // The smallest int, written as a subtraction because 2147483648 does not fit an int and
        // the minus sign is applied only afterwards.
        p.SetInt("i", -2147483647 - 1);
        p.SetInt("gone", 5);
        p.DeleteKey("gone");
        p.Flush();
    }
    eng::PrefsStore q(path, [] { return 0.0; });
    EXPECT_EQ(q.GetString("name"), "옷가게 \"주인\"\n");
    EXPECT_TRUE(q.HasKey("empty"));
    EXPECT_EQ(q.GetString("empty", "x"), "");
    EXPECT_EQ(q.GetFloat("f"), 125.375f);
    EXPECT_EQ(q.GetFloat("nan", 9), 0.0f);  // kept readable
    EXPECT_EQ(q.GetInt("i"), -2147483647 - 1);
    EXPECT_FALSE(q.HasKey("gone"));
    // Types are kept: a key read as another type gives the default.
    EXPECT_EQ(q.GetInt("f", -1), -1);
    EXPECT_EQ(q.GetFloat("i", -1), -1);
    EXPECT_EQ(q.GetString("i", "d"), "d");
    EXPECT_EQ(q.GetString("missing", "d"), "d");
    std::filesystem::remove_all(dir);
}

TEST(Prefs, BytesThatAreNotUtf8DoNotBreakTheWrite) {
    std::string dir = MakeTempDir();
    std::string path = dir + "/prefs.json";
    {
        eng::PrefsStore p(path, [] { return 0.0; });
        p.SetInt("keep", 4);
        // The first two bytes of a three-byte sequence. The JSON library by default throws when
        // asked to write invalid UTF-8, which would lose the other keys too. Only the key's
        // presence is checked later, not what its text became.
        p.SetString("cut", std::string("\xEC\x98", 2));  // a Korean syllable cut short
        EXPECT_NO_THROW(p.Flush());
    }
    eng::PrefsStore q(path, [] { return 0.0; });
    EXPECT_EQ(q.GetInt("keep"), 4);
    EXPECT_TRUE(q.HasKey("cut"));
    std::filesystem::remove_all(dir);
}

// The clock is a variable that the test moves by hand. MaybeFlush writes only if something changed
// and at least one second has passed since the last write; Flush skips the wait.
TEST(Prefs, WrittenAtMostOncePerIntervalAndAtQuit) {
    std::string dir = MakeTempDir();
    std::string path = dir + "/prefs.json";
    double now = 100;
    eng::PrefsStore p(path, [&] { return now; });
    // Opens a second store on the same path, so the value comes from the file and not from the
    // memory of p. The default of -1 would show a missing key.
    auto onDisk = [&] { return eng::PrefsStore(path, [] { return 0.0; }).GetInt("n", -1); };

    p.MaybeFlush();
    EXPECT_EQ(p.writes, 0);  // nothing changed yet
    p.SetInt("n", 1);
    p.MaybeFlush();
    EXPECT_EQ(p.writes, 1);
    EXPECT_EQ(onDisk(), 1);
    // Eighteen changes at 0.05 s steps bring the clock to about 100.9, still under a second after
    // the write at 100. Memory holds 19 while the file still holds 1.
    for (int i = 2; i < 20; ++i) {  // many changes within the second
        now += 0.05;
        p.SetInt("n", i);
        p.MaybeFlush();
    }
    EXPECT_EQ(p.writes, 1);
    EXPECT_EQ(onDisk(), 1);
    // Assigned and not added to, so the rounding of eighteen small steps cannot leave the clock
    // just below the one second mark.
    now = 101.0;
    p.MaybeFlush();
    EXPECT_EQ(p.writes, 2);
    EXPECT_EQ(onDisk(), 19);
    now = 105;
    p.MaybeFlush();
    EXPECT_EQ(p.writes, 2);  // unchanged: no write
    p.SetInt("n", 19);
    EXPECT_FALSE(p.dirty());  // the same value is no change
    p.SetInt("n", 20);
    p.MaybeFlush();
    EXPECT_EQ(p.writes, 3);
    p.SetInt("n", 21);
    // Only 0.2 s after the third write, which happened at 105, so 21 waits in memory until the
    // explicit Flush.
    now = 105.2;
    p.MaybeFlush();
    EXPECT_EQ(onDisk(), 20);
    p.Flush();  // at quit
    EXPECT_EQ(p.writes, 4);
    EXPECT_EQ(onDisk(), 21);
    std::filesystem::remove_all(dir);
}

TEST(Prefs, UnreadableFileStartsEmptyAndKeepsACopy) {
    std::string dir = MakeTempDir();
    std::string path = dir + "/prefs.json";
    { std::ofstream(path) << "{\"a\": {\"i\": 1"; }
    eng::PrefsStore p(path, [] { return 0.0; });
    EXPECT_FALSE(p.HasKey("a"));
    // The cut-off text is kept byte for byte under a ".bad" name, so the next write of the store
    // does not destroy what might still be recovered by hand.
    EXPECT_EQ(eng::ReadFile(path + ".bad").value_or(""), "{\"a\": {\"i\": 1");
    std::filesystem::remove_all(dir);
}

TEST(Prefs, OutOfRangeValuesInTheFileAreDropped) {
    std::string dir = MakeTempDir();
    std::string path = dir + "/prefs.json";
    {
        // Each entry breaks one rule: 1e300 is beyond float, the two values of five thousand
        // million are beyond a 32-bit int on either side, and 18446744073709551615 would turn into
        // -1 if cast to a signed type unchecked. "odd" has text where a number belongs, and "flat"
        // has no type object. Only "ok" and "n" remain.
        std::ofstream(path) << R"({"big": {"f": 1e300}, "ok": {"f": 2.5}, "wide": {"i": 5000000000},
            "neg": {"i": -5000000000}, "huge": {"i": 18446744073709551615}, "n": {"i": -12},
            "odd": {"i": "7"}, "flat": 3})";
    }
    eng::PrefsStore p(path, [] { return 0.0; });
    EXPECT_FALSE(p.HasKey("big"));
    EXPECT_EQ(p.GetFloat("ok"), 2.5f);
    EXPECT_FALSE(p.HasKey("wide"));
    EXPECT_FALSE(p.HasKey("neg"));
    EXPECT_FALSE(p.HasKey("huge"));
    EXPECT_EQ(p.GetInt("n"), -12);
    EXPECT_FALSE(p.HasKey("odd"));
    EXPECT_FALSE(p.HasKey("flat"));
    std::filesystem::remove_all(dir);
}

namespace {

using killtest::KillRepeatedly;
using killtest::Report;

// The text can be rebuilt from the number alone, and its length changes from one write to the
// next: 1000 gives "xxx#1000", 1001 gives four x. A file cut short or mixed from two writes
// therefore cannot match.
std::string Payload(int64_t i) { return std::string(static_cast<size_t>(i % 997), 'x') + "#" + std::to_string(i); }

}  // namespace

// One callback writes numbered versions of two files until it is killed; the other checks what is
// left on disk. Everything in a file derives from its number, so the check needs only the last
// number reported.
TEST(Prefs, KilledMidWriteLeavesTheOldOrTheNewFile) {
    std::string dir = MakeTempDir();
    const std::string prefsPath = dir + "/prefs.json", atomicPath = dir + "/atomic.txt";
    KillRepeatedly(
        200, 12345, 300000,
        [&](int fd, int64_t base) {
            eng::LogSetQuiet(true);
            eng::PrefsStore p(prefsPath, [] { return 0.0; });
            for (int64_t i = base; i < base + 100000; ++i) {
                p.SetInt("n", static_cast<int>(i));
                p.SetString("s", Payload(i));
                p.SetFloat("f", static_cast<float>(i % 4096) * 0.5f);
                p.Flush();
                // _exit leaves at once without running destructors or exit handlers, so a failed
                // write ends the writer without any further clean-up touching the files.
                if (!eng::WriteFileAtomic(atomicPath, Payload(i) + "|" + std::to_string(i))) _exit(4);
                // Sent only after both files for i are complete. The kill can fall between a
                // finished write and its report, which is why the check accepts last + 1 as well
                // as last.
                Report(fd, i);
            }
        },
        [&](int64_t last) {
            // The next start finishes a write cut short between the old file's removal and the rename.
            { eng::PrefsStore next(prefsPath, [] { return 0.0; }); }
            auto text = eng::ReadFile(prefsPath);
            ASSERT_TRUE(text.has_value());
            // With exceptions turned off, damaged text gives a discarded value, which fails the
            // is_object check and prints the file's content instead of throwing.
            auto j = nlohmann::json::parse(*text, nullptr, false);
            ASSERT_TRUE(j.is_object()) << *text;
            int64_t n = j["n"]["i"].get<int64_t>();
            EXPECT_TRUE(n == last || n == last + 1) << n << " vs " << last;
            // All three keys must belong to the same n. A file holding the new number beside the
            // old text would be a torn write even though it parses.
            EXPECT_EQ(j["s"]["s"].get<std::string>(), Payload(n));
            EXPECT_EQ(j["f"]["f"].get<float>(), static_cast<float>(n % 4096) * 0.5f);

            auto a = eng::ReadFile(atomicPath);
            ASSERT_TRUE(a.has_value());
            size_t bar = a->rfind('|');
            ASSERT_NE(bar, std::string::npos) << *a;
            // The number after the bar says which version this is. It is checked apart from n
            // because the two files are written one after the other: after a kill between them,
            // prefs may hold last + 1 and this file last.
            int64_t m = std::stoll(a->substr(bar + 1));
            EXPECT_TRUE(m == last || m == last + 1) << m << " vs " << last;
            EXPECT_EQ(a->substr(0, bar), Payload(m));
        });
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- Base64 and UTF-8

TEST(Codecs, Base64KnownVectorsAndKoreanRoundTrip) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"가", "6rCA"},
    };
    for (auto& [plain, coded] : vectors) {
        EXPECT_EQ(eng::Base64Encode(plain), coded);
        EXPECT_EQ(eng::Base64Decode(coded), std::optional<std::string>(plain));
    }
    std::string all;
    // Includes the zero byte, so encoder and decoder have to go by length and not stop at a
    // terminator.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(eng::Base64Decode(eng::Base64Encode(all)), std::optional<std::string>(all));
    const std::string korean = "{\"name\": \"옷가게 사장님\", \"memo\": \"오늘도 화이팅! 🎉\"}";
    std::string coded = eng::Base64Encode(korean);
    EXPECT_EQ(coded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(eng::Base64Decode(coded), std::optional<std::string>(korean));
    // Line breaks and spaces in the text are skipped.
    EXPECT_EQ(eng::Base64Decode("Zm9v\nYmFy\r\n"), std::optional<std::string>("foobar"));
    EXPECT_EQ(eng::Base64Decode(" Zm 9v "), std::optional<std::string>("foo"));
}

TEST(Codecs, Base64RejectsMalformedInput) {
    const char* bad[] = {
        "Zg",        // wrong length
        "Zm9vY",     // wrong length
        "Zg=",       // wrong length
        "Zm9v!A==",  // a character outside the alphabet
        "Zm9v-_==",  // the URL alphabet is not ours
        "Z===",      // too much padding
        "====",      // padding only
        "Zg=A",      // data after padding
        "Zg==Zm9v",  // padding before the end
        "=Zm9",      // padding first
        "Zm\xC3\xA9",  // non-ASCII bytes
    };
    // From the fourth entry on, the length is a multiple of four, so a length check alone would
    // let them through. The result must be nullopt as a whole, not the part decoded before the bad
    // character.
    for (const char* b : bad) EXPECT_EQ(eng::Base64Decode(b), std::nullopt) << b;
}

TEST(Codecs, Utf8DecodeRejectsOverlongSurrogatesAndCutSequences) {
    using V = std::vector<uint32_t>;
    EXPECT_EQ(eng::Utf8Decode("a가🎉"), (V{'a', 0xAC00, 0x1F389}));
    // The replacement character U+FFFD is valid when it is really in the text. A validity check
    // that just looked for it in the decoded output would wrongly fail here.
    EXPECT_TRUE(eng::IsValidUtf8("옷가게 \xEF\xBF\xBD"));
    const char* bad[] = {
        "\xC0\xAF",          // overlong '/'
        "\xE0\x80\xAF",      // overlong '/' in three bytes
        "\xF0\x80\x80\xAF",  // overlong '/' in four bytes
        "\xC1\xBF",          // overlong
        "\xED\xA0\x80",      // surrogate U+D800
        "\xED\xBF\xBF",      // surrogate U+DFFF
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xEA\xB0",          // cut short
        "\x80",              // a lone continuation byte
        "\xFF",
    };
    for (const char* b : bad) {
        SCOPED_TRACE(::testing::PrintToString(std::string(b)));
        // None of the samples contains a zero byte, so passing them as C strings loses nothing.
        V cps = eng::Utf8Decode(b);
        ASSERT_FALSE(cps.empty());
        for (uint32_t cp : cps) {
            EXPECT_NE(cp, static_cast<uint32_t>('/'));
            EXPECT_FALSE(cp >= 0xD800 && cp <= 0xDFFF);
            EXPECT_LE(cp, 0x10FFFFu);
        }
        // Malformed bytes become U+FFFD and are not dropped, so the reader can see that something
        // was there. Together with the loop above, this shows that no overlong form ever comes out
        // as a slash.
        EXPECT_EQ(cps[0], 0xFFFDu);
        EXPECT_FALSE(eng::IsValidUtf8(b));
    }
    // A bad byte costs only itself.
    EXPECT_EQ(eng::Utf8Decode("가\xFF나"), (V{0xAC00, 0xFFFD, 0xB098}));
}

// ---------------------------------------------------------------- script runner and command line

TEST(Script, LinesReportTheirErrors) {
    TestGame t;
    t.StartShop();
    struct Case {
        const char* line;
        const char* errorHas;  // nullptr: must succeed
    };
    const Case cases[] = {
        {"", nullptr},
        {"# a comment", nullptr},
        {"frames 2", nullptr},
        {"dance 3", "dance"},
        {"frames", "takes 1"},
        {"frames 1 2", "takes 1"},
        {"frames -1", "frames"},
        {"frames abc", "frames"},
        {"seconds x", "seconds"},
        {"tap 100", "takes 2"},
        {"tap a b", "tap"},
        {"press", "press"},
        {"press NoSuchButton", "NoSuchButton"},
        {"key up", "up"},
        {"shot", "takes 1"},
        {"clock", "takes 1"},
        {"clock soon", "clock"},
    };
    // One game serves all the lines, so the valid ones really advance it. Script returns an empty
    // string on success; a failure has to name the offending word or the expected argument count.
    for (const Case& c : cases) {
        std::string err = t.Script(c.line);
        if (!c.errorHas) {
            EXPECT_EQ(err, "") << c.line;
        } else {
            EXPECT_NE(err.find(c.errorHas), std::string::npos) << c.line << " -> " << err;
        }
    }
}

TEST(Script, FramesSecondsAndClockMoveTime) {
    TestGame t;
    t.StartShop();
    uint64_t f0 = t.engine->frameCount;
    EXPECT_EQ(t.Script("frames 3"), "");
    EXPECT_EQ(t.engine->frameCount, f0 + 3);
    EXPECT_EQ(t.Script("seconds 0.5"), "");
    // The 3 frames from before plus 30 for half a second, so a script second is 60 frames.
    EXPECT_EQ(t.engine->frameCount, f0 + 33);
    int64_t now = t.clock.now;
    const double steady = t.clock.steady;
    EXPECT_EQ(t.Script("clock +60"), "");
    EXPECT_EQ(t.clock.now, now + 60);
    EXPECT_EQ(t.clock.steady, steady + 60);  // time passed: the steady clock too
    EXPECT_EQ(t.Script("clock -3600"), "");
    EXPECT_EQ(t.clock.now, now + 60 - 3600);
    EXPECT_EQ(t.clock.steady, steady + 60);  // a device clock set back is not time passing
    EXPECT_EQ(t.engine->frameCount, f0 + 33);  // the clock alone runs no frame
}

TEST(Script, RunHeadlessStopsAtTheFirstBadLine) {
    TestGame t;
    t.StartShop();
    eng::AppOptions opts;
    opts.headless = true;
    opts.script = t.dir + "/missing.txt";
    // A missing script is reported through the same exit code, 2, as a bad line.
    EXPECT_EQ(eng::RunHeadless(opts, t.hooks, *t.engine, t.renderer), 2);

    opts.script = t.dir + "/bad.txt";
    { std::ofstream(opts.script) << "frames 2\n# fine\n\nfly away\nframes 50\n"; }
    uint64_t f0 = t.engine->frameCount;
    EXPECT_EQ(eng::RunHeadless(opts, t.hooks, *t.engine, t.renderer), 2);
    // The comment and the blank line are skipped, "frames 2" runs, and the fourth line stops the
    // script, so the 50 frames after it never happen. Work done before the bad line is not undone.
    EXPECT_EQ(t.engine->frameCount, f0 + 2);

    opts.script = t.dir + "/good.txt";
    { std::ofstream(opts.script) << "frames 2\n# fine\n\nclock +5\n"; }
    opts.frames = 3;
    f0 = t.engine->frameCount;
    EXPECT_EQ(eng::RunHeadless(opts, t.hooks, *t.engine, t.renderer), 0);
    // Two frames from the script plus the three in opts.frames: the option adds to the script and
    // does not replace it.
    EXPECT_EQ(t.engine->frameCount, f0 + 5);
}

TEST(CommandLine, ParseArgsRejectsBadOptions) {
    struct Case {
        std::vector<std::string> args;
        const char* errorHas;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--headless", "--frames", "abc"}, "abc"},
        {{"--frames", "12x"}, "12x"},
        {{"--frames", "-4"}, "--frames"},
        {{"--frames", "nan"}, "--frames"},
        {{"--data-dir"}, "--data-dir"},
        {{"--headless", "--script"}, "needs a value"},
        {{"--dt", "0"}, "--dt"},
        {{"--simulate", "2"}, "--headless"},
        {{"headless"}, "headless"},
    };
    // A failed parse returns no options and puts the reason in err, naming the option or the value
    // at fault. "12x" and "nan" matter because common number parsers accept a leading number and
    // the word nan.
    for (const Case& c : cases) {
        std::string err;
        auto o = eng::ParseArgs(c.args, err);
        EXPECT_FALSE(o.has_value()) << ::testing::PrintToString(c.args);
        EXPECT_NE(err.find(c.errorHas), std::string::npos) << ::testing::PrintToString(c.args) << " -> " << err;
    }
    std::string err;
    auto o = eng::ParseArgs({"--headless", "--frames", "10", "--seed", "5", "--dt", "0.5", "--data-dir", "/tmp/x",
                             "--assets", "/a", "--script", "s.txt", "--screenshot", "p.png", "--dump-state", "d.json"},
                            err);
    ASSERT_TRUE(o.has_value()) << err;
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->frames, 10);
    EXPECT_EQ(o->seed, 5u);
    // Tells a seed chosen by the user from a default one, which the seed value alone cannot show.
    EXPECT_TRUE(o->seedGiven);
    EXPECT_EQ(o->dt, 0.5f);
    EXPECT_EQ(o->dataDir, "/tmp/x");
    EXPECT_EQ(o->assetDir, "/a");
    EXPECT_EQ(o->script, "s.txt");
    EXPECT_EQ(o->screenshot, "p.png");
    EXPECT_EQ(o->dumpState, "d.json");
}

namespace {

struct RunResult {
    // Stays -1 when the command could not be started or did not exit normally, so it cannot be
    // mistaken for one of the program's own exit codes.
    int code = -1;
    std::string output;
};

// Runs the built program through the shell. The dummy SDL drivers remove the need for a screen or
// sound device, and 2>&1 puts error messages into the captured output. Paths are wrapped in single
// quotes, so dataDir must not contain one; extra is passed as it is, so callers quote their own
// paths.
RunResult RunShop(const std::string& dataDir, const std::string& extra) {
    std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" SHOP_BINARY
                      "' --headless --assets '" SHOP_SOURCE_DIR "/data' --data-dir '" +
                      dataDir + "' " + extra + " 2>&1";
    RunResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(CommandLine, TheBinaryExitsWithTwoOnBadRuns) {
    std::string dir = MakeTempDir();
    // A good run first, with the same folder and assets, so that the exits with 2 below come from
    // the option being tested and not from the setup.
    RunResult ok = RunShop(dir, "--frames 2");
    EXPECT_EQ(ok.code, 0) << ok.output;

    RunResult missing = RunShop(dir, "--script '" + dir + "/nope.txt'");
    EXPECT_EQ(missing.code, 2) << missing.output;
    EXPECT_NE(missing.output.find("nope.txt"), std::string::npos) << missing.output;

    RunResult shot = RunShop(dir, "--frames 1 --screenshot /nonexistent-shop-dir/shot.png");
    EXPECT_EQ(shot.code, 2) << shot.output;
    EXPECT_NE(shot.output.find("shot.png"), std::string::npos) << shot.output;

    std::string script = dir + "/script.txt";
    { std::ofstream(script) << "frames 1\nfly away\nframes 1\n"; }
    RunResult unknown = RunShop(dir, "--script '" + script + "'");
    EXPECT_EQ(unknown.code, 2) << unknown.output;
    // The message gives file and line as "name:line", counted from 1, so the bad second line reads
    // as script.txt:2.
    EXPECT_NE(unknown.output.find("script.txt:2"), std::string::npos) << unknown.output;
    EXPECT_NE(unknown.output.find("fly"), std::string::npos) << unknown.output;

    RunResult option = RunShop(dir, "--frames abc");
    EXPECT_EQ(option.code, 2) << option.output;
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, AHeadlessRunWritesItsScreenshotAndState) {
    std::string dir = MakeTempDir();
    RunResult r = RunShop(dir + "/data", "--frames 120 --screenshot '" + dir + "/x.png' --dump-state '" + dir + "/s.json'");
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream png(dir + "/x.png", std::ios::binary);
    // A PNG begins with an 8-byte signature and the length and type of its first chunk, 4 bytes
    // each. Width then starts at byte 16 and height at byte 20. If the file is missing, the buffer
    // stays zero and the check for "PNG" fails.
    std::string head(24, '\0');
    png.read(head.data(), 24);
    ASSERT_EQ(head.substr(1, 3), "PNG");
    // Bytes go through unsigned char first, because a plain char may be signed and would spread
    // its sign bit over the result. For the width the bytes are 00 00 02 D0: 2 * 256 + 208 = 720.
    auto be32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(head[at])) << 24) |
               (static_cast<uint32_t>(static_cast<unsigned char>(head[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(head[at + 2])) << 8) |
               static_cast<uint32_t>(static_cast<unsigned char>(head[at + 3]));
    };
    EXPECT_EQ(be32(16), 720u);   // the portrait canvas
    EXPECT_EQ(be32(20), 1280u);
    std::ifstream state(dir + "/s.json");
    auto j = nlohmann::json::parse(state, nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["scene"], "Intro");  // 120 frames and no tap: still on the title
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- text layout

namespace {

// Groups runs into lines by comparing y exactly, which works because runs of one line carry the
// same y and follow each other. The pointers lead into res.runs, so the result has to stay alive
// and unchanged while the lines are used.
std::vector<std::vector<const eng::TextRun*>> LinesOf(const eng::TextLayoutResult& res) {
    std::vector<std::vector<const eng::TextRun*>> lines;
    float lastY = -1e9f;
    for (auto& run : res.runs) {
        if (lines.empty() || run.y != lastY) lines.emplace_back();
        lines.back().push_back(&run);
        lastY = run.y;
    }
    return lines;
}

}  // namespace

TEST(TextLayout, LongKoreanLabelShrinksWrapsAndStaysInItsBox) {
    eng::NullRenderer r;
    struct Case {
        const char* name;
        eng::Rect box;
        bool fits;
    };
    const Case cases[] = {
        {"small box", {100, 200, 220, 90}, true},
        {"tiny box", {0, 0, 70, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::TextWidget w;
        w.text = "오늘의 특별 할인 상품을 지금 바로 확인하고 마음에 드는 옷을 골라 보세요";
        w.fontSize = 40;
        w.minSize = 12;
        eng::TextLayoutResult res = eng::LayoutText(r, w, c.box);
        EXPECT_LT(res.fontSize, 40);
        EXPECT_GE(res.fontSize, 12);
        EXPECT_EQ(res.fits, c.fits);
        float lineH = r.MeasureText("가", res.fontSize, false).y;
        auto lines = LinesOf(res);
        ASSERT_FALSE(lines.empty());
        // The number of whole lines the box can hold, but at least one, since the first line is
        // shown even when the box is lower than a line. The half unit absorbs rounding.
        size_t room = std::max<size_t>(1, static_cast<size_t>((c.box.h + 0.5f) / lineH));
        EXPECT_LE(lines.size(), room);
        EXPECT_LE(res.height, std::max(c.box.h, lineH) + 0.5f);
        if (c.fits) {
            EXPECT_GE(lines.size(), 2u);
        }
        std::string shown;
        for (auto& line : lines) {
            float left = line.front()->x;
            float width = 0;
            for (auto* run : line) {
                EXPECT_TRUE(eng::IsValidUtf8(run->text)) << run->text;  // never cut inside a syllable
                // Runs of one line are measured one by one and added up, because a change of style
                // splits a line and bold text may have a different width.
                width += r.MeasureText(run->text, res.fontSize, run->bold).x;
                shown += run->text;
            }
            EXPECT_GE(left, c.box.x - 0.5f);
            EXPECT_LE(left + width, c.box.x + c.box.w + 0.5f);
        }
        // What is shown is the start of the label, without the spaces at line breaks.
        std::string plain;
        for (char ch : std::string(w.text))
            if (ch != ' ') plain += ch;
        std::string shownPlain;
        for (char ch : shown)
            if (ch != ' ') shownPlain += ch;
        // Spaces are left out on both sides because the layout drops them where it breaks a line.
        // The shown text has to be a prefix of the label, so when it does not fit, the end is cut
        // and nothing in the middle is lost.
        EXPECT_EQ(plain.compare(0, shownPlain.size(), shownPlain), 0);
        if (c.fits) {
            EXPECT_EQ(shownPlain, plain);
        }
    }

    // A label that fits keeps its size and stays one run.
    eng::TextWidget w;
    w.text = "가방";
    w.fontSize = 28;
    auto res = eng::LayoutText(r, w, {0, 0, 300, 60});
    EXPECT_EQ(res.fontSize, 28);
    EXPECT_TRUE(res.fits);
    ASSERT_EQ(res.runs.size(), 1u);
    EXPECT_EQ(res.runs[0].text, "가방");
}

TEST(TextLayout, AWordWithoutBreaksIsCutBetweenGlyphsAndColourCarriesOver) {
    eng::NullRenderer r;
    eng::TextWidget w;
    w.text = "<color=#ff0000>ABCDEFGHIJKLMNOPQRSTUVWXYZ</color>";
    w.fontSize = 20;
    w.minSize = 20;  // no shrinking: it has to wrap
    eng::Rect box{0, 0, 100, 400};
    auto res = eng::LayoutText(r, w, box);
    auto lines = LinesOf(res);
    // At least three lines are needed so that one line lies entirely between the opening and the
    // closing tag, with the colour carried over from the line before.
    ASSERT_GE(lines.size(), 3u);
    std::string all;
    for (auto& line : lines)
        for (auto* run : line) {
            EXPECT_EQ(run->color, (eng::Color{1, 0, 0, 1}));
            EXPECT_LE(run->x + r.MeasureText(run->text, res.fontSize, false).x, box.x + box.w + 0.5f);
            all += run->text;
        }
    // Joined together, the pieces give back the whole word: no letter is lost or doubled at a
    // break, and no hyphen is added.
    EXPECT_EQ(all, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST(TextLayout, ColourTagsGiveColouredRuns) {
    eng::NullRenderer r;
    eng::TextWidget w;
    w.text = "<color=#ff0000>x</color>y<b>굵게<i></b>";
    w.color = {0, 0, 0, 1};
    w.align = eng::Align::Left;
    auto res = eng::LayoutText(r, w, {0, 0, 400, 60});
    // The closing colour tag and the opening bold tag each start a new run, while the unknown <i>
    // does not split the bold one.
    ASSERT_EQ(res.runs.size(), 3u) << res.runs.size();
    EXPECT_EQ(res.runs[0].text, "x");
    EXPECT_EQ(res.runs[0].color, (eng::Color{1, 0, 0, 1}));
    EXPECT_FALSE(res.runs[0].bold);
    EXPECT_EQ(res.runs[1].text, "y");
    EXPECT_EQ(res.runs[1].color, (eng::Color{0, 0, 0, 1}));
    EXPECT_GT(res.runs[1].x, res.runs[0].x);
    EXPECT_EQ(res.runs[2].text, "굵게<i>");  // unknown tags are shown as written
    EXPECT_TRUE(res.runs[2].bold);
    EXPECT_EQ(eng::StripRichText("<color=#00ff00>12/30</color>"), "12/30");
    // A tag with a bad colour value stays in the text as written, but the closing tag after it is
    // still removed.
    EXPECT_EQ(eng::StripRichText("<color=#zz0000>a</color>"), "<color=#zz0000>a");
}

// Many seeds with a --data-dir: the folder is the parent of each seed's saves, and every seed
// reports a result (it used to exit 2 for each seed, with no message, as its report folder was
// never made).
TEST(CommandLine, SeedsWithADataDirKeepEachSeedsSavesBelowIt) {
    std::string dir = MakeTempDir();
    // The range 3-4 means both seeds are run. Neither the saves folder nor the report folder
    // exists beforehand, so the program has to create both, with one subfolder for each seed.
    RunResult r = RunShop(dir + "/saves", "--simulate 0.02 --seeds 3-4 --jobs 2 --report '" + dir + "/report'");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find("no result"), std::string::npos) << r.output;
    for (const char* seed : {"seed-3", "seed-4"}) {
        EXPECT_TRUE(std::filesystem::exists(dir + "/saves/" + seed + "/playerData.json")) << seed;
        EXPECT_TRUE(std::filesystem::exists(dir + "/report/" + seed + "/summary.txt")) << seed;
    }
    std::filesystem::remove_all(dir);
}

// --help names every exit code the game uses, 3 (a game already running) included.
TEST(CommandLine, HelpNamesEveryExitCode) {
    std::string dir = MakeTempDir();
    // RunShop adds --headless, --assets and --data-dir as well, so --help has to take precedence
    // over the other options and still exit with 0.
    RunResult r = RunShop(dir, "--help");
    EXPECT_EQ(r.code, 0) << r.output;
    for (const char* code : {"0 success", "1 a simulation", "2 a bad option", "3 another game"})
        EXPECT_NE(r.output.find(code), std::string::npos) << code << "\n" << r.output;
    std::filesystem::remove_all(dir);
}
