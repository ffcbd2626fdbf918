/*
 * Runs a scene of objects frame by frame: the scene owns the objects, objects own their
 * behaviours, and the engine drives them and the input. RunFrame handles clicks, Start, Update,
 * delayed calls, routines, particles and removal in that order, then any scene change. Destroy
 * only marks an object and LoadScene only records a name, so raw pointers used within a frame hold
 * until its end. Behaviours reach the engine through Engine::current, which must be set before
 * they schedule anything. Two counters guard cached results: activity_ for the active state and
 * behaviourVersion_ for the sorted update list, so code that changes either must bump its counter.
 */
#include "platform/Engine.h"

#include "platform/Files.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/Log.h"

namespace eng {

// Set by the constructor and again by each RunFrame, so the engine that ran last is the current
// one. The destructor clears it only when it still points at that engine.
Engine* Engine::current = nullptr;

// Takes six or eight digits in either case, with or without '#'. "#FF8000" gives 1, 128/255 (about
// 0.502), 0 and alpha 1. A bad length or digit returns false and leaves out untouched, since it is
// written only after all digits have parsed.
bool Color::FromHex(const std::string& hexIn, Color& out) {
    std::string hex = hexIn;
    if (!hex.empty() && hex[0] == '#') hex = hex.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    // Alpha starts at 255, so the six-digit form comes out opaque.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        unsigned byte = 0;
        for (int j = 0; j < 2; ++j) {
            char c = hex[i * 2 + j];
            unsigned d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            // High digit first: "8f" becomes 8 * 16 + 15 = 143.
            byte = byte * 16 + d;
        }
        v[i] = byte;
    }
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
}

// The position in the table is the rank RayPick compares, so the order of the names matters. An
// unknown name ranks as 1, the same as "Default". The loop bound must follow the table's length.
int SortingLayerIndex(const std::string& layer) {
    static const char* kLayers[] = {"Background", "Default", "Floor", "Game", "Front", "UI", "Top"};
    for (int i = 0; i < 7; ++i)
        if (layer == kLayers[i]) return i;
    return 1;
}

// ---------------------------------------------------------------- Behaviour

void Behaviour::Invoke(const std::string& name, float delaySeconds, std::function<void()> fn) {
    // The due time is absolute engine time, and seq_ keeps calls due at the same moment in the
    // order they were made. A zero delay asked for in Update still runs in that frame; asked for
    // inside a delayed call, it waits for the next one.
    Engine& e = *Engine::current;
    e.delayed_.push_back({e.time + delaySeconds, e.seq_++, this, name, std::move(fn), false});
}

// Only marks the entries; RunFrame sweeps them out when it reaches the delayed calls.
void Behaviour::CancelInvoke(const std::string& name) {
    auto& d = Engine::current->delayed_;
    for (auto& x : d)
        if (x.owner == this && x.name == name) x.cancelled = true;
}

// A call that is running no longer counts, because RunFrame takes due entries off the list before
// it runs them. A repeating call can therefore test this and queue itself again.
bool Behaviour::IsInvoking(const std::string& name) const {
    for (auto& x : Engine::current->delayed_)
        if (x.owner == this && !x.cancelled && x.name == name) return true;
    return false;
}

// RunFrame calls step once a frame until it returns false. A routine started in Update gets its
// first step in the same frame; one started by another routine waits for the next.
void Behaviour::StartCoroutine(std::function<bool()> step) {
    Engine::current->routines_.push_back({this, std::move(step)});
}

// ---------------------------------------------------------------- Object

bool Object::activeInHierarchy() const {
    // The cached answer holds while the scene's activity_ has not moved. SetActive, SetParent and
    // Destroy bump it, which makes every object's cache stale at once. An object with no scene
    // walks its parents each time.
    if (scene && activeSeen_ == scene->activity_) return activeCached_;
    bool on = true;
    for (const Object* o = this; o && on; o = o->parent) on = o->active_ && !o->destroyed_;
    if (scene) {
        activeSeen_ = scene->activity_;
        activeCached_ = on;
    }
    return on;
}

// Called after the state has changed. A child whose own flag is off is skipped with its subtree,
// as it was inactive before and stays so.
void Object::NotifyActivation(bool nowActive) {
    for (auto& b : behaviours) {
        if (nowActive) {
            // A behaviour attached to an inactive object gets its Awake here, at the first
            // activation. The flag is set before the call so that a nested activation cannot wake
            // it twice.
            if (!b->awoken_) {
                b->awoken_ = true;
                b->Awake();
            }
            b->OnEnable();
        } else {
            b->OnDisable();
        }
    }
    for (Object* c : children)
        if (c->active_) c->NotifyActivation(nowActive);
}

void Object::SetActive(bool on) {
    if (active_ == on) return;
    // Must be read before active_ changes; bumping activity_ then forces the second read to be
    // worked out afresh. Switching on a child under an inactive parent gives false both times, so
    // nobody is notified.
    bool wasActive = activeInHierarchy();
    active_ = on;
    if (scene) ++scene->activity_;
    bool isActive = activeInHierarchy();
    if (wasActive != isActive) NotifyActivation(isActive);
}

// The parent's accumulated scale stretches the x and y offsets but not z. With a parent at (100,
// 50) and scale 2, a local (10, 5) lands at (120, 60).
Vec3 Object::position() const {
    if (!parent) return localPosition;
    Vec3 pp = parent->position();
    Vec3 ps = parent->lossyScale();
    return {pp.x + localPosition.x * ps.x, pp.y + localPosition.y * ps.y, pp.z + localPosition.z};
}

Vec3 Object::lossyScale() const {
    Vec3 s = localScale;
    for (const Object* o = parent; o; o = o->parent) {
        s.x *= o->localScale.x;
        s.y *= o->localScale.y;
        s.z *= o->localScale.z;
    }
    return s;
}

// The inverse of position(): under a parent at x = 100 with scale 2, a world x of 120 is stored as
// 10. An axis whose parent scale is zero has no inverse, so its local value becomes 0.
void Object::SetPosition(const Vec3& p) {
    if (!parent) {
        localPosition = p;
        return;
    }
    Vec3 pp = parent->position();
    Vec3 ps = parent->lossyScale();
    localPosition = {ps.x != 0 ? (p.x - pp.x) / ps.x : 0, ps.y != 0 ? (p.y - pp.y) / ps.y : 0, p.z - pp.z};
}

// The local position is kept, so the world position may shift with the new parent. The object
// joins as last sibling, and activity_ is bumped because its active state now depends on other
// ancestors.
void Object::SetParent(Object* p) {
    if (parent) {
        auto& sib = parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent = p;
    if (scene) ++scene->activity_;
    if (p) p->children.push_back(this);
}

// The child order decides which overlapping UI object is hit: UIHitWalk lets the later one win.
void Object::SetAsLastSibling() {
    if (!parent) return;
    auto& sib = parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    sib.push_back(this);
}

// Depth-first: a child's whole subtree is searched before its next sibling. Inactive objects are
// found too.
Object* Object::FindChild(const std::string& childName) const {
    for (Object* c : children) {
        if (c->name == childName && !c->destroyed_) return c;
        if (Object* f = c->FindChild(childName)) return f;
    }
    return nullptr;
}

// Takes ownership. The object link, the seq_ and the place in behaviours are all set before Awake,
// so Awake can rely on them. On an active object Awake and OnEnable run inside this call, while
// Start waits for RunFrame.
void Object::AttachBehaviour(std::unique_ptr<Behaviour> b) {
    b->gameObject = this;
    Behaviour* raw = b.get();
    if (scene) {
        ++scene->behaviourVersion_;
        // Lets RunFrame merge the newcomer into its sorted list instead of rebuilding it.
        scene->attached_.push_back({raw, this});
    }
    // With no engine there is no counter to draw from; RunFrame takes a zero among the newcomers
    // as the sign to rebuild the whole list.
    raw->seq_ = Engine::current ? Engine::current->seq_++ : 0;
    behaviours.push_back(std::move(b));
    if (activeInHierarchy()) {
        raw->awoken_ = true;
        raw->Awake();
        // Awake may have switched its own object off or destroyed it; OnEnable is then left out.
        if (raw->gameObject && activeInHierarchy()) raw->OnEnable();
    }
}

// ---------------------------------------------------------------- Scene

Scene::Scene(std::string sceneName, Engine& e) : name(std::move(sceneName)), engine(e) {
    // Root of the UI tree: UIHit starts its walk here, so UI objects outside this subtree are not
    // hit by the pointer.
    canvas_ = Create("Canvas", nullptr, true);
    canvas_->size = {static_cast<float>(kCanvasW), static_cast<float>(kCanvasH)};
    canvas_->localPosition = {0, 0, 0};  // children use canvas pixels directly
}

// Cancels the calls and routines of these behaviours while the behaviours still exist. This
// touches the engine's lists, so a scene must go before its engine's members do.
Scene::~Scene() {
    for (auto& o : objects_)
        for (auto& b : o->behaviours) engine.DropOwner(b.get());
}

// The scene keeps ownership; the returned pointer lasts until RemoveDestroyed or the end of the
// scene. New objects go at the end of objects_, and RayPick and the update order rely on that
// creation order.
Object* Scene::Create(const std::string& objName, Object* parent, bool ui) {
    auto o = std::make_unique<Object>();
    o->name = objName;
    o->scene = this;
    // Inherited once, at creation; a later SetParent does not change it.
    o->ui = ui || (parent && parent->ui);
    o->id_ = nextId_++;
    Object* raw = o.get();
    objects_.push_back(std::move(o));
    if (parent) raw->SetParent(parent);
    return raw;
}

Object* Scene::Instantiate(const Template& t) { return t ? t(*this) : nullptr; }

void Scene::Destroy(Object* o) {
    if (!o || o->destroyed_) return;
    // Read before the mark, because destroyed_ by itself makes activeInHierarchy false and
    // OnDisable would then be skipped.
    bool wasActive = o->activeInHierarchy();
    o->destroyed_ = true;
    ++activity_;
    anyDestroyed_ = true;
    if (wasActive)
        for (auto& b : o->behaviours) b->OnDisable();
    for (Object* c : o->children) Destroy(c);
}

void Scene::Destroy(Object* o, float delaySeconds) {
    if (!o) return;
    if (delaySeconds <= 0) return Destroy(o);
    // Owned by the engine's delayed calls rather than a behaviour of the object.
    Engine& e = engine;
    // The id is captured rather than the pointer, as the object may be removed before the delay
    // runs out. An id that is no longer found simply does nothing.
    uint64_t id = o->id_;
    e.delayed_.push_back({e.time + delaySeconds, e.seq_++, nullptr, "__destroy",
                          [this, id] {
                              for (auto& x : objects_)
                                  if (x->id_ == id) Destroy(x.get());
                          },
                          false});
}

// Exact match, the earliest created first. Inactive objects count; destroyed ones awaiting removal
// do not.
Object* Scene::Find(const std::string& objName) const {
    for (auto& o : objects_)
        if (!o->destroyed_ && o->name == objName) return o.get();
    return nullptr;
}

size_t Scene::liveObjectCount() const {
    size_t n = 0;
    for (auto& o : objects_)
        if (!o->destroyed_) ++n;
    return n;
}

void Scene::RemoveDestroyed() {
    // Most frames destroy nothing: skip the scan of every object then.
    if (!anyDestroyed_) return;
    anyDestroyed_ = false;
    // This and the cleaning of attached_ and emitters_ read destroyed() through raw pointers, so
    // they must come before objects_ frees the objects.
    engine.DropDestroyedEntries(*this);
    attached_.erase(std::remove_if(attached_.begin(), attached_.end(), [](const auto& a) { return a.second->destroyed_; }),
                    attached_.end());
    for (auto& o : objects_) {
        if (!o->destroyed_) continue;
        for (auto& b : o->behaviours) engine.DropOwner(b.get());
        // Only a surviving parent needs its child list mended; a destroyed one is removed in this
        // same pass.
        if (o->parent && !o->parent->destroyed_) {
            auto& sib = o->parent->children;
            sib.erase(std::remove(sib.begin(), sib.end(), o.get()), sib.end());
        }
    }
    emitters_.erase(std::remove_if(emitters_.begin(), emitters_.end(), [](const Object* o) { return o->destroyed_; }),
                    emitters_.end());
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](const std::unique_ptr<Object>& o) { return o->destroyed_; }),
                   objects_.end());
    ++behaviourVersion_;
}

// ---------------------------------------------------------------- Camera

float Camera::Scale() const {
    // A wider field of view shows more world: scale by the ratio of the half-angle tangents.
    const float kDeg = 3.14159265f / 180.0f;
    // With referenceFov 60 and fieldOfView 90 the factor is 0.577 / 1, so a unit covers about 58%
    // of its usual pixels. A zero field of view has no usable tangent and falls back to
    // pixelsPerUnit.
    float t = std::tan(fieldOfView * 0.5f * kDeg);
    float r = std::tan(referenceFov * 0.5f * kDeg);
    return t > 0 ? pixelsPerUnit * r / t : pixelsPerUnit;
}

// The viewport is in fractions of the canvas with y measured from the bottom, while canvas y grows
// downward; hence the 1 - y - h and the minus sign on the y term. The smaller of the two ratios
// keeps the scale even: a viewport of half width and full height halves it.
Vec2 Camera::WorldToCanvas(const Vec3& w) const {
    float s = Scale();
    float vx = viewport.x * kCanvasW, vy = (1 - viewport.y - viewport.h) * kCanvasH;
    float vw = viewport.w * kCanvasW, vh = viewport.h * kCanvasH;
    float k = s * std::min(vw / kCanvasW, vh / kCanvasH);
    return {vx + vw / 2 + (w.x - position.x) * k, vy + vh / 2 - (w.y - position.y) * k};
}

// Exact inverse of WorldToCanvas with z set to 0; the two must change together or taps drift from
// what is drawn.
Vec3 Camera::CanvasToWorld(Vec2 c) const {
    float s = Scale();
    float vx = viewport.x * kCanvasW, vy = (1 - viewport.y - viewport.h) * kCanvasH;
    float vw = viewport.w * kCanvasW, vh = viewport.h * kCanvasH;
    float k = s * std::min(vw / kCanvasW, vh / kCanvasH);
    // An empty viewport gives k = 0 and cannot be inverted, so the camera's own position stands
    // in.
    if (k == 0) return {position.x, position.y, 0};
    return {position.x + (c.x - vx - vw / 2) / k, position.y - (c.y - vy - vh / 2) / k, 0};
}

// ---------------------------------------------------------------- Clocks

int64_t SystemClock::NowUnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Monotonic with an arbitrary starting point: only differences between two readings mean anything.
double SystemClock::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int SystemClock::UtcOffsetMinutes() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff counts seconds east of UTC, daylight saving included: 19800 gives 330, and -12600
    // gives -210.
    return static_cast<int>(local.tm_gmtoff / 60);
}

// ---------------------------------------------------------------- Engine

Engine::Engine(const EngineServices& services) : random(services.seed), services_(services) { current = this; }

Engine::~Engine() {
    // The scene's destructor calls back into DropOwner, so it has to run while delayed_ and
    // routines_ still exist.
    scene_.reset();
    if (current == this) current = nullptr;
}

// Registering a name again replaces its builder.
void Engine::RegisterScene(const std::string& sceneName, std::function<void(Scene&)> builder) {
    builders_[sceneName] = std::move(builder);
}

// RunFrame makes the switch at the end of the frame. Until then the recorded name stops the
// remaining behaviours, calls and routines; a later call in the same frame replaces it.
void Engine::LoadScene(const std::string& sceneName) { pendingScene_ = sceneName; }

// Nothing is built until allowSceneActivation is set, and the present scene runs on as usual
// meanwhile. Only one request is held, so a second call takes the place of the first.
std::shared_ptr<AsyncLoad> Engine::LoadSceneAsync(const std::string& sceneName) {
    auto op = std::make_shared<AsyncLoad>();
    op->sceneName = sceneName;
    op->progress = 0.9f;  // building a scene is quick; it waits for activation
    pendingAsync_ = op;
    return op;
}

// Switches at once, unlike LoadScene.
void Engine::StartWith(const std::string& sceneName) { SwitchScene(sceneName); }

// An unknown name is logged and the present scene stays. Otherwise the lists are emptied because
// they hold raw pointers into the scene just freed, and the camera returns to its defaults before
// the builder sets it up.
void Engine::SwitchScene(const std::string& sceneName) {
    auto it = builders_.find(sceneName);
    if (it == builders_.end()) {
        LogError("no scene named '" + sceneName + "'");
        return;
    }
    scene_.reset();  // the old scene's objects go first, so builders see a clean engine
    updateList_.clear();
    toStart_.clear();
    updateListScene_ = nullptr;
    delayed_.clear();
    routines_.clear();
    pressQueue_.clear();
    pressedButton_ = nullptr;
    camera = Camera{};
    scene_ = std::make_unique<Scene>(sceneName, *this);
    it->second(*scene_);
}

// Only records the event for the next RunFrame. A press and a release arriving between two frames
// set both flags, and DispatchClicks handles them in that order, so a quick tap still clicks.
void Engine::PointerDown(Vec2 p) {
    input.pointer = p;
    input.pointerHeld = true;
    input.pointerDownThisFrame = true;
}

void Engine::PointerUp(Vec2 p) {
    input.pointer = p;
    input.pointerHeld = false;
    input.pointerUpThisFrame = true;
}

void Engine::PointerMove(Vec2 p) { input.pointer = p; }

void Engine::BackKey() {
    input.backDownThisFrame = true;
}

// Queued until DispatchClicks, which puts it through the same active and interactable checks as a
// pointer click.
void Engine::PressButton(Object* buttonObject) {
    if (buttonObject) pressQueue_.push_back(buttonObject);
}

// Keeps an id, with 0 for none, so that FocusedField can look the object up afresh and finds
// nothing once it is removed.
void Engine::FocusField(Object* fieldObject) { focusedField_ = fieldObject && fieldObject->field ? fieldObject->id() : 0; }

Object* Engine::FocusedField() const {
    if (!focusedField_ || !scene_) return nullptr;
    for (auto& o : scene_->objects())
        if (o->id() == focusedField_ && !o->destroyed() && o->field && o->activeInHierarchy()) return o.get();
    return nullptr;
}

void Engine::TypeText(const std::string& utf8) {
    Object* f = FocusedField();
    if (!f) return;
    for (uint32_t cp : Utf8Decode(utf8)) {
        // Drops control characters, DEL and the replacement character U+FFFD.
        if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0) || cp == 0xfffd) continue;
        std::string bytes = Utf8Encode(cp);
        // The limit is in bytes, and a character goes in whole or not at all. With 9 of 10 bytes
        // used, a two-byte "é" would make 11, so typing ends there.
        if (f->field->value.size() + bytes.size() > f->field->maxBytes) break;
        f->field->value += bytes;
    }
}

void Engine::Backspace() {
    Object* f = FocusedField();
    if (!f) return;
    std::string& v = f->field->value;
    while (!v.empty()) {
        // Continuation bytes have the form 10xxxxxx. For "é" (C3 A9), A9 masks to 80 and the loop
        // goes on; C3 masks to C0 and ends it.
        unsigned char c = static_cast<unsigned char>(v.back());
        v.pop_back();
        if ((c & 0xc0) != 0x80) break;  // stop at the first byte of the character
    }
}

namespace {

// UI objects are laid out by their centre; this gives the rectangle on the canvas.
Rect UIRect(const Object* o) {
    // A 100 x 40 object at (300, 200) with scale 2 gives x 200, y 160, width 200, height 80.
    Vec3 p = o->position();
    Vec3 s = o->lossyScale();
    float w = o->size.x * s.x, h = o->size.y * s.y;
    return {p.x - w / 2, p.y - h / 2, w, h};
}

// An image or text that catches rays without a button still blocks the buttons beneath it, because
// DispatchClicks looks only at the top-most hit.
bool CatchesRays(const Object* o) {
    return (o->image && o->image->raycastTarget) || o->button || (o->text && o->text->raycastTarget) || o->slider;
}

// Depth-first in drawing order; the last hit drawn is the top-most.
void UIHitWalk(const Object* o, Vec2 p, const Object*& hit) {
    // Cuts off the whole subtree. Children are otherwise tested even when the point lies outside
    // their parent's rectangle.
    if (!o->activeSelf() || o->destroyed()) return;
    if (CatchesRays(o) && UIRect(o).Contains(p.x, p.y)) hit = o;
    for (const Object* c : o->children) UIHitWalk(c, p, hit);
}

}  // namespace

Object* Engine::UIHit(Vec2 p) const {
    if (!scene_) return nullptr;
    const Object* hit = nullptr;
    UIHitWalk(scene_->canvas(), p, hit);
    return const_cast<Object*>(hit);
}

bool Engine::IsPointerOverUI() const { return UIHit(input.pointer) != nullptr; }

namespace {

// How a canvas point meets one tap target: inside its drawn box, within a finger's box
// around its centre (dist is the squared distance to the centre), or not at all.
enum class Reach { None, Near, Hit };
// dist is written only for Near. The box scales with the object, and abs keeps mirrored objects
// tappable; the offset is added unscaled.
Reach ReachOf(const Object* o, Vec3 w, float minHalf, float& dist) {
    if (!o->tap || o->ui || !o->activeInHierarchy()) return Reach::None;
    Vec3 p = o->position();
    Vec3 s = o->lossyScale();
    float hw = o->tap->size.x * std::abs(s.x) / 2, hh = o->tap->size.y * std::abs(s.y) / 2;
    float cx = p.x + o->tap->offset.x, cy = p.y + o->tap->offset.y;
    float dx = std::abs(w.x - cx), dy = std::abs(w.y - cy);
    if (dx <= hw && dy <= hh) return Reach::Hit;
    // Each axis takes the larger half-size, so a wide, flat target keeps its width: with halves 2
    // and 0.2 and minHalf 0.5, a point 1.5 across and 0.4 down is Near, at a squared distance of
    // 2.41.
    if (dx <= std::max(hw, minHalf) && dy <= std::max(hh, minHalf)) {
        dist = dx * dx + dy * dy;
        return Reach::Near;
    }
    return Reach::None;
}

}  // namespace

Object* Engine::RayPick(Vec2 canvasPoint) const {
    if (!scene_) return nullptr;
    Vec3 w = camera.CanvasToWorld(canvasPoint);
    // A finger is about minTapCanvas pixels wide: in world units, at the camera's present zoom.
    Vec3 w1 = camera.CanvasToWorld({canvasPoint.x + minTapCanvas, canvasPoint.y});
    // The gap between two converted points holds whatever the zoom. If minTapCanvas were 40 at 80
    // pixels a unit, the finger would be 0.5 units wide and this 0.25.
    const float minHalf = std::abs(w1.x - w.x) / 2;
    Object* best = nullptr;
    int bestLayer = -1, bestOrder = 0;
    Object* near = nullptr;
    float nearDist = 0;
    for (auto& up : scene_->objects_) {
        Object* o = up.get();
        float d = 0;
        const Reach r = ReachOf(o, w, minHalf, d);
        if (r == Reach::None) continue;
        if (r == Reach::Near) {
            // Missed its drawn box: still a candidate when it falls within a finger's box around the
            // target's centre; the nearest centre wins, and only if no box was hit exactly.
            if (!near || d < nearDist) {
                near = o;
                nearDist = d;
            }
            continue;
        }
        // A target without a sprite ranks as "Default" with order 0.
        int layer = o->sprite ? SortingLayerIndex(o->sprite->sortingLayer) : 1;
        int order = o->sprite ? o->sprite->sortingOrder : 0;
        // Later objects win ties, as they are drawn later.
        if (!best || layer > bestLayer || (layer == bestLayer && order >= bestOrder)) {
            best = o;
            bestLayer = layer;
            bestOrder = order;
        }
    }
    // An exact hit beats a near one whatever their layers.
    return best ? best : near;
}

bool Engine::PickIs(Vec2 canvasPoint, const Object* target) const {
    if (!scene_ || !target) return false;
    // A target the point cannot reach is never the pick: most callers stop here, without the scene walk.
    Vec3 w = camera.CanvasToWorld(canvasPoint);
    // Must match the finger size worked out in RayPick; a smaller one here would reject targets
    // that RayPick would choose.
    Vec3 w1 = camera.CanvasToWorld({canvasPoint.x + minTapCanvas, canvasPoint.y});
    float d = 0;
    if (ReachOf(target, w, std::abs(w1.x - w.x) / 2, d) == Reach::None) return false;
    return RayPick(canvasPoint) == target;
}

// The earliest created active match wins. Whether it is interactable is left to DispatchClicks.
Object* Engine::FindButton(const std::string& objName) const {
    if (!scene_) return nullptr;
    for (auto& o : scene_->objects_)
        if (o->button && o->name == objName && o->activeInHierarchy()) return o.get();
    return nullptr;
}

void Engine::DispatchClicks() {
    // Pointer: a click is a release over the same button that took the press.
    if (input.pointerDownThisFrame) {
        Object* hit = UIHit(input.pointer);
        // A press on anything other than a button clears the candidate, so sliding onto a button
        // before release does not click it.
        pressedButton_ = (hit && hit->button) ? hit : nullptr;
    }
    std::vector<Object*> clicks;
    if (input.pointerUpThisFrame) {
        Object* hit = UIHit(input.pointer);
        if (hit && hit == pressedButton_) clicks.push_back(hit);
        pressedButton_ = nullptr;
    }
    for (Object* o : pressQueue_) clicks.push_back(o);
    pressQueue_.clear();
    for (Object* o : clicks) {
        // The object may have gone during an earlier click of this frame.
        bool alive = false;
        // Compares addresses before o is read: an object queued during the last frame may have
        // been freed at its end. One destroyed but not yet freed passes here and fails
        // activeInHierarchy below.
        for (auto& up : scene_->objects_)
            if (up.get() == o) alive = true;
        if (!alive || !o->activeInHierarchy() || !o->button || !o->button->interactable || !o->button->onClick) continue;
        auto fn = o->button->onClick;  // a handler may replace the widget
        fn(o->button->arg);
        if (!scene_) break;
    }
}

void Engine::DropDestroyedEntries(const Scene& sc) {
    if (updateListScene_ != &sc) return;  // rebuilt whole at the next frame anyway
    auto gone = [](const UpdateEntry& en) { return en.o->destroyed(); };
    updateList_.erase(std::remove_if(updateList_.begin(), updateList_.end(), gone), updateList_.end());
    toStart_.erase(std::remove_if(toStart_.begin(), toStart_.end(), gone), toStart_.end());
}

// Only compares and marks, so it is fit to be called from a destructor. RunFrame erases cancelled
// calls and routines with no owner later.
void Engine::DropOwner(Behaviour* b) {
    for (auto& d : delayed_)
        if (d.owner == b) d.cancelled = true;
    for (auto& r : routines_)
        if (r.owner == b) r.owner = nullptr;
}

ParticleEmitter* Object::AddParticles(const EmitterConfig& config) {
    // Its own stream: the engine's seed and the object, never the game's random source.
    Random mix(scene ? scene->engine.services_.seed ^ (id_ * 0x9E3779B97F4A7C15ull) : id_);
    // Replaces any earlier emitter of this object, which ends the life of a pointer returned
    // before.
    particles = std::make_unique<ParticleEmitter>(config, mix.Next());
    // Listed once at most, or StepParticles would advance the emitter twice a frame.
    if (scene && std::find(scene->emitters_.begin(), scene->emitters_.end(), this) == scene->emitters_.end())
        scene->emitters_.push_back(this);
    return particles.get();
}

void Engine::StepParticles(float dt) {
    for (Object* o : scene_->emitters_)
        if (o->particles && !o->destroyed() && o->particles->IsAlive() && o->activeInHierarchy()) o->particles->Step(dt);
}

void Engine::RunFrame(float dt) {
    current = this;
    deltaTime = dt;
    // Time is the sum of the dt values passed in, so delays follow the caller's steps rather than
    // the wall clock.
    time += dt;
    ++frameCount;
    if (input.backDownThisFrame) input.backHeld = true;

    if (scene_) {
        DispatchClicks();

        // Start, then Update, over a snapshot: objects created now wait for the next frame.
        // The sorted list is kept while no behaviour came or went.
        if (updateListScene_ != scene_.get() || updateListVersion_ != scene_->behaviourVersion_) {
            // In (order, seq) order; seq alone ties only for behaviours made with no engine
            // running, and those keep the order of their objects.
            auto before = [](const UpdateEntry& a, const UpdateEntry& b) {
                return a.order != b.order ? a.order < b.order : a.seq < b.seq;
            };
            auto& added = scene_->attached_;
            bool whole = updateListScene_ != scene_.get();
            // A zero seq_ cannot be placed among the others by number, only by the order of the
            // objects, which takes a full rebuild.
            for (const auto& [b, o] : added) whole = whole || b->seq_ == 0;
            if (whole) {
                updateList_.clear();
                // Each entry copies the behaviour's order, so a change to it after this shows only
                // at the next whole rebuild.
                for (auto& up : scene_->objects_)
                    for (auto& b : up->behaviours) updateList_.push_back({b.get(), up.get(), b->order, b->seq_});
                std::stable_sort(updateList_.begin(), updateList_.end(), before);
                toStart_.clear();
                for (const auto& en : updateList_)
                    if (!en.b->started_) toStart_.push_back(en);
            } else {
                // The list changes every few frames (coins, customers): the removed objects' entries
                // left it as they went (DropDestroyedEntries), the new ones are merged in, and none
                // of them has started yet.
                std::vector<UpdateEntry> fresh;
                fresh.reserve(added.size());
                for (const auto& [b, o] : added) fresh.push_back({b, o, b->order, b->seq_});
                std::sort(fresh.begin(), fresh.end(), before);
                auto mergeInto = [&](std::vector<UpdateEntry>& into) {
                    const size_t mid = into.size();
                    into.insert(into.end(), fresh.begin(), fresh.end());
                    // Both halves must already be sorted. Entries (0, 1) and (0, 4) merged with
                    // fresh (-1, 8) and (0, 7) give (-1, 8), (0, 1), (0, 4), (0, 7).
                    std::inplace_merge(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(mid), into.end(), before);
                };
                mergeInto(updateList_);
                mergeInto(toStart_);
            }
            added.clear();
            updateListScene_ = scene_.get();
            updateListVersion_ = scene_->behaviourVersion_;
        }
        const std::vector<UpdateEntry>& list = updateList_;  // rebuilt only here, never mid-pass
        Scene* sc = scene_.get();
        // Once the scene is to be replaced (a reload), nothing of it runs on: the
        // outgoing game never steps on state it has already handed over.
        auto leaving = [&] { return scene_.get() != sc || !pendingScene_.empty(); };
        // Start, over the few not started yet (the whole list walks once, for Update).
        size_t keep = 0, i = 0;
        // Compacts in place: keep never passes i, so no unread entry is overwritten. Disabled or
        // inactive behaviours stay listed and are tried again each frame.
        for (; i < toStart_.size(); ++i) {
            if (leaving()) break;
            // A copy, since Start may switch scenes and empty toStart_.
            const UpdateEntry en = toStart_[i];
            if (!en.b->started_ && !en.o->destroyed() && en.b->enabled && en.o->activeInHierarchy()) {
                // Reached when an object became active without NotifyActivation, for example by
                // moving under an active parent.
                if (!en.b->awoken_) {
                    en.b->awoken_ = true;
                    en.b->Awake();
                }
                en.b->started_ = true;
                en.b->Start();
                if (scene_.get() != sc) break;  // a scene switch cleared the lists
            }
            if (!en.b->started_ && !en.o->destroyed()) toStart_[keep++] = en;
        }
        if (scene_.get() == sc) {
            for (; i < toStart_.size(); ++i) toStart_[keep++] = toStart_[i];  // not reached: the next frame
            toStart_.resize(keep);
        }
        for (auto& en : list) {
            if (leaving()) break;
            // A behaviour activated during this pass has not started, so its first Update waits
            // until the next frame has called Start.
            if (en.o->destroyed() || !en.b->enabled || !en.o->activeInHierarchy() || !en.b->started_) continue;
            en.b->Update();
        }

        // Delayed calls that are due, oldest first.
        std::vector<Delayed> due;
        // Due calls are copied out and erased before one runs, because a call may add to delayed_
        // and move its storage.
        for (auto& d : delayed_)
            if (!d.cancelled && d.due <= time) due.push_back(d);
        if (!due.empty()) {
            delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                          [this](const Delayed& d) { return d.cancelled || d.due <= time; }),
                           delayed_.end());
            std::stable_sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) {
                // Due times 1.0 (seq 5), 1.0 (seq 3) and 0.9 (seq 9) run as 9, 3, 5.
                return a.due != b.due ? a.due < b.due : a.seq < b.seq;
            });
            for (auto& d : due) {
                if (leaving()) break;
                // Owners live until the end of the frame; skip those removed meanwhile.
                bool stillLive = !d.owner || !d.owner->gameObject->destroyed();
                if (stillLive) d.fn();
            }
        } else {
            delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(), [](const Delayed& d) { return d.cancelled; }),
                           delayed_.end());
        }

        // Routines: each advanced once.
        size_t n = routines_.size();
        // The fixed n leaves routines added in this pass for the next frame; the second bound
        // covers a list emptied by a scene switch.
        for (size_t i = 0; i < n && i < routines_.size(); ++i) {
            if (leaving()) break;
            if (!routines_[i].owner) continue;
            // Like delayed calls, a routine stops as soon as its object is removed.
            if (routines_[i].owner->gameObject && routines_[i].owner->gameObject->destroyed()) continue;
            // Copied, because the step may start another routine and make the vector move the
            // original while it runs.
            auto step = routines_[i].step;
            if (!step()) {
                // A null owner marks the routine as finished for the sweep below.
                if (i < routines_.size()) routines_[i].owner = nullptr;
            }
        }
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const Routine& r) { return !r.owner; }),
                        routines_.end());

        if (scene_.get() == sc) StepParticles(dt);
        // Comes last in the scene's work, once the passes above are done with their raw pointers.
        if (scene_) scene_->RemoveDestroyed();
    }

    // Scene changes take effect at the end of the frame.
    if (pendingAsync_ && pendingAsync_->allowSceneActivation) {
        auto op = pendingAsync_;
        // Cleared before the switch so that a load requested by the new scene's builder is not
        // wiped out.
        pendingAsync_.reset();
        SwitchScene(op->sceneName);
        op->progress = 1;
        op->isDone = true;
    }
    // When both kinds are ready, this one runs second and its scene is the one that stays. The
    // name is cleared first so the builder may ask for another load.
    if (!pendingScene_.empty()) {
        std::string s = pendingScene_;
        pendingScene_.clear();
        pendingAsync_.reset();
        SwitchScene(s);
    }

    // These flags last one frame: input recorded between frames is seen by the next RunFrame
    // alone. pointerHeld stays until PointerUp.
    input.pointerDownThisFrame = false;
    input.pointerUpThisFrame = false;
    input.backDownThisFrame = false;
    input.backHeld = false;
    input.wheel = 0;
    input.leftKeyDown = input.rightKeyDown = false;
}

}  // namespace eng
