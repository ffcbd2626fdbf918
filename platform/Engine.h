// The small 2D engine the game runs in: scene objects, behaviours, widgets,
// input, camera, delayed calls and routines, scene loading.
//
// Frame order (Engine::RunFrame), the same in every backend:
//   1. time advances by the injected dt; the pointer/back-key edges of this frame are set
//   2. button clicks: a pointer release over the button that took the press, and
//      queued presses (scripts), call the button's handler
//   3. Start() of every active behaviour that has not started yet, by `order` then creation order
//   4. Update() of every active, enabled behaviour, by `order` then creation order
//   5. delayed calls that are due (by due time, then by when they were made), then
//      each routine is advanced once
//   6. particle emitters of shown objects advance by dt (platform/Particles.h)
//   7. objects marked for removal are removed (with their children)
//   8. a pending scene change takes effect
// Drawing (Engine::Render) is separate, so tools can skip it.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Particles.h"
#include "platform/Random.h"
#include "platform/Renderer.h"

namespace eng {

class Object;
class Scene;
class Engine;

enum class Align { Left, Center, Right };
struct TextLayoutResult;

// Sorting layers from back to front; world sprites are drawn in this order, then
// the screen canvas but its popup layer, then world objects on layer "UI" (coins
// flying to the counters), then the popup layer, then world objects on "Top"
// (notices, which must show over the popup that refused something).
int SortingLayerIndex(const std::string& layer);

struct SpriteRenderer {
    std::string picture;
    Color color;
    bool flipX = false;
    std::string sortingLayer = "Default";
    int sortingOrder = 0;
};

struct TextWidget {
    std::string text;  // UTF-8; understands <color=#RRGGBB>..</color> and <b>..</b>
    int fontSize = 28;
    Color color{0.15f, 0.13f, 0.12f, 1};
    Align align = Align::Center;
    bool bold = false;
    bool wrap = true;
    int minSize = 12;  // shrinks down to this size to fit its box, then wraps/cuts at a glyph
    bool raycastTarget = false;
    // Sorting for world texts (floating messages).
    std::string sortingLayer = "Default";
    int sortingOrder = 0;
    // The values a per-frame label was last built from (SetTextFor), and what it built.
    std::array<int64_t, 3> builtFrom{};
    std::string built;
    bool builtValid = false;
    // Layout of the last drawn text, reused while text and box stay the same.
    std::string cacheKey;
    std::shared_ptr<TextLayoutResult> cache;
};

struct ImageWidget {
    std::string picture;  // empty: a plain rectangle of `color`
    Color color;
    bool raycastTarget = true;
};

struct ButtonWidget {
    std::function<void(int)> onClick;
    int arg = 0;
    bool interactable = true;
};

struct SliderWidget {
    float value = 0, minValue = 0, maxValue = 1;
    Color fill{0.95f, 0.6f, 0.2f, 1};
    Color back{0.3f, 0.3f, 0.3f, 0.6f};
};

// A one-line text field; the keyboard's text goes to the focused field
// (Engine::FocusField), which a tap on it (its button) gives.
struct TextFieldWidget {
    std::string value;  // UTF-8, no control characters
    std::string hint;   // shown while empty
    size_t maxBytes = 256;
};

// A box in world units that the 2D ray pick can hit.
struct TapTarget {
    Vec2 size{1, 1};
    Vec2 offset{0, 0};
};

// Behaviour: game logic attached to an object. Awake runs when it is added to an
// active object (or when the object is first shown), Start before its first Update.
class Behaviour {
public:
    virtual ~Behaviour() = default;
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}

    Object* gameObject = nullptr;
    bool enabled = true;
    int order = 0;  // lower runs earlier in the Update pass; set it before the behaviour is added

    // Delayed calls by name, cancelled when the object is removed.
    void Invoke(const std::string& name, float delaySeconds, std::function<void()> fn);
    void CancelInvoke(const std::string& name);
    bool IsInvoking(const std::string& name) const;
    // A routine is a step called once per frame after Update until it returns false.
    void StartCoroutine(std::function<bool()> step);

private:
    friend class Scene;
    friend class Engine;
    friend class Object;
    bool awoken_ = false;
    bool started_ = false;
    uint64_t seq_ = 0;
};

class Object {
public:
    std::string name;
    Vec3 localPosition;
    Vec3 localScale{1, 1, 1};
    float rotation = 0;   // degrees, clockwise on screen
    Vec2 size{0, 0};      // canvas pixels for UI objects, world units for world objects
    bool ui = false;      // lives on the screen canvas (position in canvas pixels, y down)

private:
    // Beside `parent`: the frame's walk up the parents reads these together.
    friend class Scene;
    bool active_ = true;
    bool destroyed_ = false;
    mutable bool activeCached_ = false;  // activeInHierarchy as of the scene's activity count below
    mutable uint64_t activeSeen_ = 0;

public:
    Object* parent = nullptr;
    std::vector<Object*> children;
    Scene* scene = nullptr;

    std::unique_ptr<SpriteRenderer> sprite;
    std::unique_ptr<TextWidget> text;
    std::unique_ptr<ImageWidget> image;
    std::unique_ptr<ButtonWidget> button;
    std::unique_ptr<SliderWidget> slider;
    std::unique_ptr<TextFieldWidget> field;
    std::unique_ptr<TapTarget> tap;
    std::unique_ptr<ParticleEmitter> particles;
    std::vector<std::unique_ptr<Behaviour>> behaviours;

    // Gives the object its particle effect (made once; Play replays it).
    ParticleEmitter* AddParticles(const EmitterConfig& config);

    void SetActive(bool on);
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    bool destroyed() const { return destroyed_; }

    // World position (world objects) or canvas position of the centre (UI objects).
    Vec3 position() const;
    void SetPosition(const Vec3& p);
    Vec3 lossyScale() const;

    void SetParent(Object* p);
    void SetAsLastSibling();
    Object* FindChild(const std::string& childName) const;  // depth-first, by name

    template <class T>
    T* GetBehaviour() const {
        for (auto& b : behaviours)
            if (auto* t = dynamic_cast<T*>(b.get())) return t;
        return nullptr;
    }
    template <class T, class... A>
    T* AddBehaviour(A&&... args) {
        auto b = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = b.get();
        AttachBehaviour(std::move(b));
        return raw;
    }
    void AttachBehaviour(std::unique_ptr<Behaviour> b);

    uint64_t id() const { return id_; }

private:
    uint64_t id_ = 0;
    void NotifyActivation(bool nowActive);
};

// A template creates a fresh object (with its behaviours) in a scene.
using Template = std::function<Object*(Scene&)>;

class Scene {
public:
    explicit Scene(std::string sceneName, Engine& engine);
    ~Scene();
    std::string name;
    Engine& engine;

    Object* Create(const std::string& objName, Object* parent = nullptr, bool ui = false);
    Object* Instantiate(const Template& t);
    // Marks an object (and its children) for removal at the end of the frame.
    void Destroy(Object* o);
    void Destroy(Object* o, float delaySeconds);
    Object* Find(const std::string& objName) const;  // the first live object of that name
    // Root of the screen canvas; UI objects hang below it.
    Object* canvas() const { return canvas_; }
    // The canvas child that holds the popups (drawn over world objects on "UI").
    Object* popupLayer = nullptr;

    const std::vector<std::unique_ptr<Object>>& objects() const { return objects_; }
    size_t liveObjectCount() const;

private:
    friend class Engine;
    friend class Object;
    friend class Behaviour;
    std::vector<std::unique_ptr<Object>> objects_;
    Object* canvas_ = nullptr;
    uint64_t behaviourVersion_ = 0;  // changes whenever behaviours come or go
    // Changes whenever an object is shown, hidden, removed or moved to another parent: until
    // then each object's activeInHierarchy stays what it was (a few changes a second against
    // hundreds of reads a frame).
    uint64_t activity_ = 1;
    // Behaviours added since the engine last took them into its update list, with their objects.
    std::vector<std::pair<Behaviour*, Object*>> attached_;
    std::vector<Object*> emitters_;  // objects with particles, advanced each frame
    uint64_t nextId_ = 1;
    bool anyDestroyed_ = false;  // an object was marked since the last removal pass
    void RemoveDestroyed();
};

struct Camera {
    Vec3 position{0, 0, -10};
    float fieldOfView = 103;     // degrees; wider shows more world
    Rect viewport{0, 0, 1, 1};   // normalised part of the canvas the world is drawn into
    float pixelsPerUnit = 72;    // at the reference field of view
    float referenceFov = 103;

    float Scale() const;  // canvas pixels per world unit now
    Vec2 WorldToCanvas(const Vec3& w) const;
    Vec3 CanvasToWorld(Vec2 c) const;
};

struct Input {
    Vec2 pointer;                 // canvas pixels
    bool pointerHeld = false;
    bool pointerDownThisFrame = false;
    bool pointerUpThisFrame = false;
    bool backDownThisFrame = false;  // Escape or the Android back key
    bool backHeld = false;
    int wheel = 0;                // +1 / -1 this frame
    bool leftKeyDown = false, rightKeyDown = false;
    bool focusLost = false;       // the window lost focus or was minimised; cleared by the loop once saved
    bool hoverEnabled = false;  // a mouse is over the window: the button under `pointer` is drawn lit
};

// A scene load started with its activation held back.
struct AsyncLoad {
    std::string sceneName;
    float progress = 0;            // 0.9 once loaded and waiting to be activated
    bool allowSceneActivation = false;
    bool isDone = false;           // only once the scene is active
};

// The device and web clocks the game may read; tests move them.
class IClock {
public:
    virtual ~IClock() = default;
    virtual int64_t NowUnixSeconds() = 0;   // device clock
    virtual int UtcOffsetMinutes() = 0;      // local time zone of the device
    // Seconds of a clock that only runs forward, whatever the device clock is set to.
    virtual double SteadySeconds() = 0;
};

class SystemClock : public IClock {
public:
    int64_t NowUnixSeconds() override;
    int UtcOffsetMinutes() override;
    double SteadySeconds() override;
};

class FakeClock : public IClock {
public:
    int64_t now = 1798416000;  // 2026-12-28T00:00:00Z
    int offsetMinutes = 540;   // Korea
    int64_t NowUnixSeconds() override { return now; }
    int UtcOffsetMinutes() override { return offsetMinutes; }
    double steady = 0;  // moved by tests only
    double SteadySeconds() override { return steady; }
};

class PrefsStore;
class Files;

// The desktop around the game: the clipboard and the file manager.
class IDesktop {
public:
    virtual ~IDesktop() = default;
    virtual bool SetClipboardText(const std::string& utf8) = 0;
    // Shows an existing folder (an absolute path) in the desktop's file manager.
    virtual bool OpenFolder(const std::string& path) = 0;
};

// Headless runs and tests: each request is remembered and nothing else happens.
class RecordingDesktop : public IDesktop {
public:
    std::vector<std::string> copied, opened;
    bool SetClipboardText(const std::string& utf8) override {
        copied.push_back(utf8);
        return true;
    }
    bool OpenFolder(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
};

// The window game on a Linux desktop: the folder opens through xdg-open (started
// directly, no shell; the path is one argument). The clipboard is the window
// backend's, given as `copy`.
class LinuxDesktop : public IDesktop {
public:
    explicit LinuxDesktop(std::function<bool(const std::string&)> copy) : copy_(std::move(copy)) {}
    bool SetClipboardText(const std::string& utf8) override { return copy_ && copy_(utf8); }
    bool OpenFolder(const std::string& path) override;

private:
    std::function<bool(const std::string&)> copy_;
};

struct EngineServices {
    IRenderer* renderer = nullptr;  // may be a NullRenderer
    IAudio* audio = nullptr;
    IClock* clock = nullptr;
    PrefsStore* prefs = nullptr;
    Files* files = nullptr;
    uint64_t seed = 1;
    std::string platform = "Linux";
    std::string version = "1.0.0";
    IDesktop* desktop = nullptr;  // nullptr: a RecordingDesktop of the engine's own
};

class Engine {
public:
    explicit Engine(const EngineServices& services);
    ~Engine();
    // The engine that runs the game now; set by the constructor.
    static Engine* current;

    // Scenes are built by registered builders.
    void RegisterScene(const std::string& sceneName, std::function<void(Scene&)> builder);
    void LoadScene(const std::string& sceneName);  // takes effect at the end of this frame
    // A LoadScene is waiting for the end of the frame: the rest of the frame does not run.
    bool SceneChangePending() const { return !pendingScene_.empty(); }
    std::shared_ptr<AsyncLoad> LoadSceneAsync(const std::string& sceneName);
    void UnloadSceneAsync(const std::string&) {}  // one scene at a time: the switch replaces it
    Scene* scene() const { return scene_.get(); }
    // Builds the first scene at once (before any frame).
    void StartWith(const std::string& sceneName);

    void RunFrame(float dt);
    void Render();

    // Input fed by a backend before RunFrame.
    Input input;
    void PointerDown(Vec2 p);
    void PointerUp(Vec2 p);
    void PointerMove(Vec2 p);
    void BackKey();
    void PressButton(Object* buttonObject);  // queued for the next click step
    // Keyboard text: appended to the focused, shown text field (control characters
    // and bytes past its limit are dropped); Backspace removes its last character.
    void FocusField(Object* fieldObject);
    Object* FocusedField() const;
    void TypeText(const std::string& utf8);
    void Backspace();

    // The primary pointer is over a UI element that catches rays.
    bool IsPointerOverUI() const;
    Object* UIHit(Vec2 p) const;
    // Top-most world tap target under a canvas point, or nullptr. A point that hits no
    // box exactly takes the target with the nearest centre whose box, grown to at
    // least minTapCanvas canvas pixels a side, holds it: small targets get a finger's
    // size without taking taps that land on a neighbour's own box.
    Object* RayPick(Vec2 canvasPoint) const;
    // RayPick(canvasPoint) == target, cheaply false for a target the point is nowhere near.
    bool PickIs(Vec2 canvasPoint, const Object* target) const;
    float minTapCanvas = 0;
    // Finds an active button by object name.
    Object* FindButton(const std::string& objName) const;

    float deltaTime = 0;
    double time = 0;
    uint64_t frameCount = 0;
    Camera camera;
    Random random;
    IRenderer& renderer() { return *services_.renderer; }
    IAudio& audio() { return *services_.audio; }
    IClock& clock() { return *services_.clock; }
    PrefsStore& prefs() { return *services_.prefs; }
    Files& files() { return *services_.files; }
    IDesktop& desktop() { return services_.desktop ? *services_.desktop : ownDesktop_; }
    const std::string& platform() const { return services_.platform; }
    const std::string& version() const { return services_.version; }

    void Quit() { quitRequested = true; }
    bool quitRequested = false;

private:
    friend class Behaviour;
    friend class Object;
    EngineServices services_;
    RecordingDesktop ownDesktop_;
    std::map<std::string, std::function<void(Scene&)>> builders_;
    std::unique_ptr<Scene> scene_;
    std::string pendingScene_;
    std::shared_ptr<AsyncLoad> pendingAsync_;
    std::vector<Object*> pressQueue_;
    Object* pressedButton_ = nullptr;  // the button that took the pointer press
    uint64_t focusedField_ = 0;        // object id, so a removed field is never written to

    struct Delayed {
        double due;
        uint64_t seq;
        Behaviour* owner;
        std::string name;
        std::function<void()> fn;
        bool cancelled;
    };
    std::vector<Delayed> delayed_;
    struct Routine {
        Behaviour* owner;
        std::function<bool()> step;
    };
    std::vector<Routine> routines_;
    uint64_t seq_ = 0;
    struct UpdateEntry {
        Behaviour* b;
        Object* o;
        int order;     // copies of the behaviour's sort keys: sorting and merging read no behaviour
        uint64_t seq;
    };
    std::vector<UpdateEntry> updateList_;
    std::vector<UpdateEntry> toStart_;  // the entries of updateList_ not started yet, in its order
    const Scene* updateListScene_ = nullptr;
    uint64_t updateListVersion_ = ~0ull;

    void SwitchScene(const std::string& sceneName);
    void DispatchClicks();
    void DropOwner(Behaviour* b);  // forget the calls and routines of a removed behaviour
    void DropDestroyedEntries(const Scene& sc);  // before the scene frees its removed objects
    void StepParticles(float dt);
    friend class Scene;
};

// Shortcut used by game code, which lives inside one running engine.
inline Engine& E() { return *Engine::current; }

}  // namespace eng
