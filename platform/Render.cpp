// Engine::Render: world sprites by sorting layer and order, then the screen
// canvas in hierarchy order, then world objects on the "UI" layer.
#include <algorithm>

#include "platform/Engine.h"
#include "platform/TextLayout.h"

namespace eng {

namespace {

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The layout is cached on the label and built at the origin, so a label that only moves or fades
// keeps it: position and alpha are added while drawing and are not in the key. Anything new that
// affects LayoutText must join the key, or stale text stays on screen.
void DrawLabel(IRenderer& r, TextWidget& t, const Rect& box, float alphaMul) {
    if (t.text.empty()) return;
    // Compared field by field: this runs for every label of every frame.
    const int w = static_cast<int>(box.w), h = static_cast<int>(box.h);
    TextWidget::LayoutKey& k = t.cacheKey;
    if (!t.cache || k.text != t.text || k.fontSize != t.fontSize || k.w != w || k.h != h || k.align != t.align ||
        k.bold != t.bold || k.wrap != t.wrap || k.r != t.color.r || k.g != t.color.g || k.b != t.color.b) {
        t.cache = std::make_shared<TextLayoutResult>(LayoutText(r, t, Rect{0, 0, box.w, box.h}));
        k = {t.text, t.fontSize, w, h, t.align, t.bold, t.wrap, t.color.r, t.color.g, t.color.b};
    }
    for (auto& run : t.cache->runs) {
        Color c = run.color;
        c.a = t.color.a * alphaMul * (run.color.a);
        // A run in the label's own RGB ignores its stored alpha, which may date from when the
        // layout was cached; the label's present alpha counts instead.
        if (run.color.r == t.color.r && run.color.g == t.color.g && run.color.b == t.color.b) c.a = t.color.a * alphaMul;
        r.DrawText(run.text, box.x + run.x, box.y + run.y, t.cache->fontSize, run.bold, c);
    }
}

// Position is the centre of the object. The absolute scale keeps a mirrored object's size
// positive: centre 100, width 40 and scale -1 still span 80 to 120.
Rect UIRectOf(const Object* o) {
    Vec3 p = o->position();
    Vec3 s = o->lossyScale();
    float w = o->size.x * std::abs(s.x), h = o->size.y * std::abs(s.y);
    return {p.x - w / 2, p.y - h / 2, w, h};
}

// The sparks of an emitter around `centre` (canvas pixels); `k` turns the emitter's
// units into pixels. The config is y up, the canvas y down.
void DrawSparks(IRenderer& r, const ParticleEmitter& em, Vec2 centre, float k) {
    if (em.LiveCount() == 0 || em.config.picture.empty()) return;
    for (const auto& s : em.sparks()) {
        if (!s.alive) continue;
        float size = em.SizeOf(s) * k;
        if (size <= 0) continue;
        float x = centre.x + s.pos.x * k, y = centre.y - s.pos.y * k;
        // The margin is the full size, not half, because a turned square reaches about 0.71 of its
        // size from its centre.
        if (x + size < 0 || y + size < 0 || x - size > kCanvasW || y - size > kCanvasH) continue;
        r.DrawPicture(em.config.picture, {x - size / 2, y - size / 2, size, size}, s.rotation, em.ColorOf(s), false);
    }
}

// Draws an object, then its children over it. An inactive, destroyed or skipped object takes its
// whole subtree with it.
void DrawUI(IRenderer& r, Object* o, const Object* skip = nullptr, const Object* hovered = nullptr) {
    if (o == skip || !o->activeSelf() || o->destroyed()) return;
    Rect box = UIRectOf(o);
    // Dims only this object's own image and text; the children are not told.
    bool dim = o->button && !o->button->interactable;
    Color dimC{0.6f, 0.6f, 0.6f, 1};
    if (o->image) {
        Color c = o->image->color;
        if (dim) c = Mul(c, dimC);
        // Under the mouse: a touch brighter and a little larger, so it reads as clickable.
        if (o == hovered) {
            c = {std::min(1.0f, c.r * 1.08f + 0.04f), std::min(1.0f, c.g * 1.08f + 0.04f),
                 std::min(1.0f, c.b * 1.08f + 0.04f), c.a};
            // Shifting by 3% and growing by 6% keeps the centre: a width of 200 becomes 212,
            // starting 6 further left. The slider and label below use the grown box too.
            box = {box.x - box.w * 0.03f, box.y - box.h * 0.03f, box.w * 1.06f, box.h * 1.06f};
        }
        if (o->image->picture.empty()) r.FillRect(box, c);
        else r.DrawPicture(o->image->picture, box, o->rotation, c, o->localScale.x < 0);
    }
    if (o->slider) {
        auto& s = *o->slider;
        r.FillRect(box, s.back);
        float span = s.maxValue - s.minValue;
        // An empty value range shows an empty bar instead of dividing by zero; 3 in a range of 2
        // to 6 fills a quarter.
        float f = span != 0 ? (s.value - s.minValue) / span : 0;
        f = std::clamp(f, 0.0f, 1.0f);
        r.FillRect({box.x, box.y, box.w * f, box.h}, s.fill);
    }
    if (o->text) DrawLabel(r, *o->text, box, dim ? 0.7f : 1.0f);
    if (o->particles) DrawSparks(r, *o->particles, {box.x + box.w / 2, box.y + box.h / 2}, std::abs(o->lossyScale().x));
    for (Object* c : o->children) DrawUI(r, c, skip, hovered);
}

// Sort keys are looked up once per object, not at each comparison.
struct WorldItem {
    Object* o;
    int layer;
    int order;
};

}  // namespace

void Engine::Render() {
    IRenderer& r = renderer();
    r.Begin(Color{0.12f, 0.11f, 0.14f, 1});
    if (!scene_) {
        r.End();
        return;
    }
    std::vector<WorldItem> world;
    for (auto& up : scene_->objects_) {
        Object* o = up.get();
        if (o->ui || (!o->sprite && !o->text && !o->particles) || !o->activeInHierarchy()) continue;
        // An object is sorted as one piece: its sprite's layer and order win over its text's, and
        // those over its particles'.
        int layer = o->sprite   ? SortingLayerIndex(o->sprite->sortingLayer)
                    : o->text   ? SortingLayerIndex(o->text->sortingLayer)
                                : SortingLayerIndex(o->particles->sortingLayer);
        int order = o->sprite ? o->sprite->sortingOrder : o->text ? o->text->sortingOrder : o->particles->sortingOrder;
        world.push_back({o, layer, order});
    }
    // Stable, so objects with equal layer and order keep their scene order.
    std::stable_sort(world.begin(), world.end(), [](const WorldItem& a, const WorldItem& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        return a.order < b.order;
    });
    const int uiLayer = SortingLayerIndex("UI");
    // Canvas pixels per world unit, used for sizes and sparks alike.
    float k = camera.Scale() * std::min(camera.viewport.w, camera.viewport.h);
    auto drawWorld = [&](const WorldItem& it) {
        Object* o = it.o;
        Vec3 s = o->lossyScale();
        Vec2 c = camera.WorldToCanvas(o->position());
        float w = o->size.x * std::abs(s.x) * k, h = o->size.y * std::abs(s.y) * k;
        Rect box{c.x - w / 2, c.y - h / 2, w, h};
        // Before the off-screen test, since sparks can be in view when their object's box is not;
        // DrawSparks culls them one by one. They end up beneath the sprite and text.
        if (o->particles) DrawSparks(r, *o->particles, c, k * std::abs(s.x));
        if (box.x > kCanvasW || box.y > kCanvasH || box.x + box.w < 0 || box.y + box.h < 0) return;  // off screen
        if (o->sprite) {
            if (o->sprite->picture.empty()) r.FillRect(box, o->sprite->color);  // a plain plate
            else r.DrawPicture(o->sprite->picture, box, o->rotation, o->sprite->color, o->sprite->flipX != (s.x < 0));
        }
        if (o->text) DrawLabel(r, *o->text, box, 1.0f);
    };
    for (auto& it : world)
        if (it.layer < uiLayer) drawWorld(it);
    Object* popups = scene_->popupLayer;
    Object* hovered = nullptr;
    if (input.hoverEnabled && !input.pointerHeld) {
        // Climbs from the hit object to the nearest button, so pointing at a button's label
        // highlights the button. A disabled button ends the climb, and no button further up lights
        // up in its place.
        for (Object* h = UIHit(input.pointer); h; h = h->parent)
            if (h->button) {
                if (h->button->interactable) hovered = h;
                break;
            }
    }
    // The popup layer is left out here so that world objects on the "UI" layer land between the
    // canvas and the popups.
    DrawUI(r, scene_->canvas(), popups, hovered);
    for (auto& it : world)
        if (it.layer == uiLayer) drawWorld(it);
    // DrawUI tests only the object's own active flag, and this call does not come down through the
    // parents, so the whole chain is checked here.
    if (popups && popups->activeInHierarchy()) DrawUI(r, popups, nullptr, hovered);
    // Layers sorted after "UI" cover even the popups.
    for (auto& it : world)
        if (it.layer > uiLayer) drawWorld(it);
    r.End();
}

}  // namespace eng
