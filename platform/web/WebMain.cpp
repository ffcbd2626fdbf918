// The browser runner (app/WebShopMain.cpp is the entry point): the page has mounted the save storage and loaded the
// pictures and fonts before this runs; the game then advances one frame per
// animation callback. The frame is the same as the desktop window's: input, the
// game's frame, drawing, the prefs' timed flush; after it the page copies what
// changed in the save folder to IndexedDB in one transaction.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <tuple>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/web/WebBackend.h"

namespace eng::web {

namespace {

constexpr const char* kDataRoot = "/data";
constexpr const char* kSaveDir = "/save";  // IndexedDB behind it (mounted by the page)
constexpr float kMaxDt = 0.25f;            // seconds; longer gaps (a hidden tab) count as this
constexpr float kTestDt = 1.0f / 60.0f;

EM_JS(int, js_test_mode, (), { return SHOP.config.test ? 1 : 0; });
// The browser's clipboard; false where the page may not write it (no secure context).
EM_JS(int, js_copy_text, (const char* text), {
    if (!navigator.clipboard || !window.isSecureContext) return 0;
    navigator.clipboard.writeText(UTF8ToString(text)).catch(function() {});
    return 1;
});
EM_JS(double, js_seed, (), { return SHOP.config.seed; });
// Events since the last frame, as (kind, x, y) triples in canvas pixels.
EM_JS(int, js_take_events, (float* out, int max), { return SHOP.takeEvents(out, max); });
// What was typed since the last call (malloc'd UTF-8).
EM_JS(char*, js_take_text, (), {
    const t = SHOP.takeText(), n = lengthBytesUTF8(t) + 1, p = _malloc(n);
    stringToUTF8(t, p, n);
    return p;
});
EM_JS(void, js_after_frame, (), { SHOP.afterFrame(); });
EM_JS(void, js_ready, (), { SHOP.ready(); });
// Milliseconds a frame took (game and drawing), kept while the page measures.
EM_JS(void, js_frame_cost, (double ms), { if (SHOP.frameCosts) SHOP.frameCosts.push(ms); });
// A text of the page's config.json (malloc'd), or null when it does not set `key`.
EM_JS(char*, js_setting, (const char* key), {
    const v = SHOP.setting(UTF8ToString(key));
    if (v === null) return 0;
    const n = lengthBytesUTF8(v) + 1, p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
});
EM_JS(void, js_log, (const char* text), { console.log(UTF8ToString(text)); });
EM_JS(void, js_fail, (const char* why), { SHOP.fail(UTF8ToString(why)); });

// The kinds js_take_events reports. (A page being hidden is handled by the page at once, through
// shop_flush_saves: no frame may come while it is hidden.)
enum Kind { kDown = 0, kUp = 1, kMove = 2, kBack = 3, kShown = 5, kMouseOut = 6, kWheel = 7, kRedraw = 8, kHover = 9, kBackspace = 10, kText = 11 };

// The servers config.json names replace the build's, in the settings the game reads.
void ApplyPageConfig() {
    const std::string path = std::string(kDataRoot) + "/settings.json";
    auto text = ReadFile(path);
    if (!text) return;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) return;
    for (auto [key, section, field] : {std::tuple{"cloudUri", "cloud", "uri"}, std::tuple{"timeUrl", "time", "url"}}) {
        if (char* v = js_setting(key)) {
            j[section][field] = std::string(v);
            std::free(v);
        }
    }
    WriteFileAtomic(path, j.dump());
    std::string uri = j["cloud"]["uri"].is_string() ? j["cloud"]["uri"].get<std::string>() : "";
    js_log((uri.empty() ? std::string("cloud backup: no server is set, backups stay in this browser's storage")
                        : "cloud backup server: " + uri).c_str());
}

// The page's desktop: the clipboard is the browser's, and a page has no folder to show, so
// opening one says it failed rather than pretending.
class PageDesktop : public IDesktop {
public:
    bool SetClipboardText(const std::string& utf8) override { return js_copy_text(utf8.c_str()) != 0; }
    bool OpenFolder(const std::string&) override { return false; }
};

struct Game {
    GameHooks hooks;
    Files files{kSaveDir};
    PrefsStore prefs{std::string(kSaveDir) + "/prefs.json"};
    SystemClock systemClock;
    FakeClock fakeClock;
    WebAudio audio;
    CanvasRenderer renderer;
    PageDesktop desktop;
    std::unique_ptr<Engine> engine;
    bool test = false;
    bool stopped = false;  // saves were replaced by an import: nothing more is written
    double lastFrame = 0;
    // Pointer edges held back for a later frame: one press and one release a frame.
    std::vector<float> backlog;
};

Game* g_game = nullptr;

// One press and one release reach the game per frame, in the order they came; a
// second tap inside one frame waits for the next. Returns false for an edge to hold back.
bool Deliver(Engine& e, int kind, float x, float y, bool& down, bool& up) {
    if (kind == kDown) {
        if (down || up) return false;  // a press after this frame's release starts a new tap
        down = true;
        e.PointerDown({x, y});
    } else if (kind == kUp) {
        if (up) return false;
        up = true;
        e.PointerUp({x, y});
    } else {
        // A mouse over the page lights the button under it, as on the desktop; a finger does not.
        if (kind == kHover) e.input.hoverEnabled = true;
        e.PointerMove({x, y});
    }
    return true;
}

void PumpEvents(Game& g) {
    Engine& e = *g.engine;
    float buf[3 * 64];
    std::vector<float> events;
    events.swap(g.backlog);
    int n = js_take_events(buf, 64);
    events.insert(events.end(), buf, buf + 3 * n);
    bool down = false, up = false;
    for (size_t i = 0; i + 2 < events.size(); i += 3) {
        int kind = static_cast<int>(events[i]);
        float x = events[i + 1], y = events[i + 2];
        // Once one edge waits, everything after it waits too, so the order holds.
        if (!g.backlog.empty() && (kind == kDown || kind == kUp || kind == kMove || kind == kHover)) {
            g.backlog.insert(g.backlog.end(), {events[i], x, y});
            continue;
        }
        switch (kind) {
            case kDown:
            case kUp:
            case kMove:
            case kHover:
                if (!Deliver(e, kind, x, y, down, up)) g.backlog.insert(g.backlog.end(), {events[i], x, y});
                break;
            case kBack:
                e.BackKey();
                break;
            case kShown:
                g.renderer.ForceRedraw();
                break;
            case kMouseOut:
                e.input.hoverEnabled = false;
                break;
            case kWheel:
                e.input.wheel = x > 0 ? 1 : -1;
                break;
            case kRedraw:
                g.renderer.ForceRedraw();
                break;
            case kBackspace:
                e.Backspace();
                break;
            case kText:
                if (char* t = js_take_text()) {
                    e.TypeText(t);
                    std::free(t);
                }
                break;
            default:
                break;
        }
    }
}

void Frame(Game& g, float dt) {
    Engine& e = *g.engine;
    PumpEvents(g);
    if (e.input.focusLost) {
        e.input.focusLost = false;
        if (g.hooks.flushSaves) g.hooks.flushSaves(e);
        g.prefs.Flush();
    }
    if (g.hooks.beforeFrame) g.hooks.beforeFrame(e);
    e.RunFrame(dt);
    if (!g.test) e.Render();
    g.prefs.MaybeFlush();
    js_after_frame();
}

void AnimationFrame(void* arg) {
    Game& g = *static_cast<Game*>(arg);
    double now = emscripten_get_now();
    float dt = static_cast<float>((now - g.lastFrame) / 1000.0);
    g.lastFrame = now;
    // A hidden tab gets no animation callbacks: its clock stands still, and the first
    // frame back counts as a short one.
    if (!(dt > 0)) dt = kTestDt;
    if (dt > kMaxDt) dt = kMaxDt;
    Frame(g, dt);
    js_frame_cost(emscripten_get_now() - now);
}

}  // namespace

}  // namespace eng::web

using eng::web::g_game;

#ifdef SHOP_WEB_DEBUG_HOOK
// The test page's hook: frames at a fixed step on the test clock, the state dump,
// and where a shown button or object is on the canvas. Left out of release builds.
extern "C" {
EMSCRIPTEN_KEEPALIVE void shop_debug_frames(int n) {
    for (int i = 0; i < n && g_game && !g_game->engine->quitRequested; ++i) eng::web::Frame(*g_game, eng::web::kTestDt);
    if (g_game) g_game->engine->Render();
}
EMSCRIPTEN_KEEPALIVE char* shop_debug_dump() {
    std::string s = g_game && g_game->hooks.dumpState ? g_game->hooks.dumpState(*g_game->engine) : "{}";
    return strdup(s.c_str());
}
// "x y" of the centre of a shown button (canvas pixels), or of a world object; "" when none.
EMSCRIPTEN_KEEPALIVE char* shop_debug_where(const char* name) {
    std::string out;
    eng::Engine& e = *g_game->engine;
    if (eng::Object* b = e.FindButton(name)) {
        eng::Vec3 p = b->position();
        out = std::to_string(p.x) + " " + std::to_string(p.y);
    } else if (e.scene()) {
        eng::Object* o = e.scene()->Find(name);
        if (o && o->activeInHierarchy()) {
            eng::Vec2 c = o->ui ? eng::Vec2{o->position().x, o->position().y} : e.camera.WorldToCanvas(o->position());
            out = std::to_string(c.x) + " " + std::to_string(c.y);
        }
    }
    return strdup(out.c_str());
}
// The world objects a tap can pick now, one "name x y" a line (canvas pixels), front first.
EMSCRIPTEN_KEEPALIVE char* shop_debug_tap_targets() {
    std::string out;
    eng::Engine& e = *g_game->engine;
    if (e.scene())
        for (auto& up : e.scene()->objects()) {
            const eng::Object* o = up.get();
            if (!o->tap || o->ui || !o->activeInHierarchy()) continue;
            eng::Vec2 at = e.camera.WorldToCanvas(o->position());
            if (e.RayPick(at) != o || e.UIHit(at)) continue;
            out += o->name + " " + std::to_string(at.x) + " " + std::to_string(at.y) + "\n";
        }
    return strdup(out.c_str());
}
// For the kill test: eight files committed together, each holding `n`, in a folder of
// the save storage; shop_debug_check_read gives back what the eight hold, one a line.
constexpr const char* kCheckDir = "/save/killcheck";
EMSCRIPTEN_KEEPALIVE int shop_debug_check_commit(int n) {
    eng::MakeDirs(kCheckDir);
    eng::Files f(kCheckDir);
    std::string body = std::to_string(n) + "\n" + std::string(4096, 'x');
    std::vector<eng::Files::Entry> entries;
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) names.push_back("record" + std::to_string(i) + ".json");
    for (auto& name : names) entries.push_back({name, &body});
    bool ok = f.Commit(entries);
    eng::web::js_after_frame();
    return ok ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE char* shop_debug_check_read() {
    eng::Files f(kCheckDir);
    f.Recover();
    std::string out;
    for (int i = 0; i < 8; ++i) {
        auto text = f.Read("record" + std::to_string(i) + ".json");
        out += text ? text->substr(0, text->find('\n')) : "-";
        out += "\n";
    }
    return strdup(out.c_str());
}
EMSCRIPTEN_KEEPALIVE void shop_debug_flush() {
    if (g_game->hooks.flushSaves) g_game->hooks.flushSaves(*g_game->engine);
    g_game->prefs.Flush();
    eng::web::js_after_frame();
}
EMSCRIPTEN_KEEPALIVE double shop_debug_frames_drawn() { return static_cast<double>(g_game->renderer.framesDrawn()); }
}
#endif

extern "C" EMSCRIPTEN_KEEPALIVE void shop_flush_saves() {
    if (!g_game || g_game->stopped) return;
    if (g_game->hooks.flushSaves) g_game->hooks.flushSaves(*g_game->engine);
    g_game->prefs.Flush();
    eng::web::js_after_frame();
}

// The saves as one file (export), or a file checked and put in their place (import);
// after an import the game stops writing and the page starts again on the new saves.
extern "C" EMSCRIPTEN_KEEPALIVE int shop_export(const char* path) {
    if (!g_game || !g_game->hooks.saveTransfer) return 2;
    return g_game->hooks.saveTransfer(eng::web::kSaveDir, path, false);
}
extern "C" EMSCRIPTEN_KEEPALIVE int shop_import(const char* path) {
    if (!g_game || !g_game->hooks.saveTransfer) return 2;
    shop_flush_saves();
    int code = g_game->hooks.saveTransfer(eng::web::kSaveDir, path, true);
    if (code == 0) {
        g_game->stopped = true;
        emscripten_cancel_main_loop();
    }
    return code;
}

int eng::web::RunPage(const GameHooks& hooks, const std::function<void(bool test)>& beforeEngine) {
    using namespace eng::web;
    auto* g = new Game();  // lives as long as the page
    g->hooks = hooks;
    ApplyPageConfig();
    std::string err = g->hooks.loadData(kDataRoot);
    if (!err.empty()) {
        eng::LogError(err);
        js_fail(err.c_str());
        return 2;
    }
    g->test = js_test_mode() != 0;
    eng::EngineServices svc;
    svc.files = &g->files;
    svc.prefs = &g->prefs;
    svc.renderer = &g->renderer;
    svc.audio = &g->audio;
    if (!g->test) svc.desktop = &g->desktop;  // tests keep the engine's recording stand-in
    svc.clock = g->test ? static_cast<eng::IClock*>(&g->fakeClock) : &g->systemClock;
    svc.seed = g->test ? static_cast<uint64_t>(js_seed()) : static_cast<uint64_t>(std::time(nullptr));
    svc.platform = "Web";
    svc.version = SHOP_VERSION;
    if (beforeEngine) beforeEngine(g->test);
    g->engine = std::make_unique<eng::Engine>(svc);
    std::string first = g->hooks.registerScenes(*g->engine);
    g->engine->StartWith(first);
    g_game = g;
    js_ready();
    if (!g->test) {
        g->lastFrame = emscripten_get_now();
        emscripten_set_main_loop_arg(AnimationFrame, g, 0, 0);
    }
    return 0;
}
