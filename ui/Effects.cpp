// Small animations: the icon bounce, the touch effects, the two movers, the replayed
// twinkle and the coloured sparkles. Every effect object is made here once, with the
// scene; playing one only restarts its emitter. Numbers: data/colors.json "effects".
#include "ui/Effects.h"

#include <cmath>

#include "core/Bounce.h"
#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Log.h"
#include "ui/GameOp.h"
#include "ui/TouchManager.h"
#include "ui/Widgets.h"

// ---------------------------------------------------------------- TouchManager

namespace {

// Places the effect before showing and starting it, so that it does not begin at its previous
// spot. The position is local to the effect's parent. Does nothing when the object or its emitter
// is absent.
void PlayAt(eng::Object* at, eng::ParticleEmitter* effect, eng::Vec2 pos) {
    if (!at || !effect) return;
    at->localPosition = {pos.x, pos.y, 0};
    at->SetActive(true);
    effect->Play();
}

}  // namespace

// Also records the spot in pos_particle, which the silver and ice versions leave alone.
void TouchManager::ParticleShowGold(eng::Vec2 pos) {
    pos_particle = {pos.x, pos.y, 0};
    PlayAt(particle_transformGold, particle_particleGold, pos);
}

void TouchManager::ParticleShowSilver(eng::Vec2 pos) { PlayAt(particle_transformSilver, particle_particleSilver, pos); }

void TouchManager::ParticleShowIce(eng::Vec2 pos) { PlayAt(particle_transformIce, particle_particleIce, pos); }

// Plays an effect at the middle of the canvas, converted to world coordinates through the camera,
// so it follows the camera from room to room. SetPosition is used here because the point is a
// world one. pos_particle is updated even when there is no effect to play.
void TouchManager::ScreenCentre(eng::Object* at, eng::ParticleEmitter* effect) {
    // Halved in whole pixels, as the screen's size is.
    Vec3 w = eng::E().camera.CanvasToWorld({static_cast<float>(eng::kCanvasW / 2), static_cast<float>(eng::kCanvasH / 2)});
    pos_particle = {w.x, w.y, 0};
    if (!at || !effect) return;
    at->SetPosition(pos_particle);
    at->SetActive(true);
    effect->Play();
}

void TouchManager::ParticleShowStar() { ScreenCentre(particle_transformStar, particle_particleStar); }

void TouchManager::ParticleShowSilverRain() { ScreenCentre(particle_transformSilverRain, particle_particleSilverRain); }

// ---------------------------------------------------------------- Movers

void UIMover::Awake() {
    if (gameObject->sprite) spriteRenderer = gameObject->sprite.get();
    goLeft = true;
}

// Moves by speed times the frame's duration, so the pace does not depend on the frame rate. With
// the class's defaults, one way is 2 units at 1 unit a second, thus 2 seconds.
void UIMover::Update() {
    const eng::Vec2& target = goLeft ? Left : Right;
    Vec3 at = gameObject->localPosition;
    gameObject->localPosition = Vec3::MoveTowards({at.x, at.y, 0}, {target.x, target.y, 0}, speed * eng::E().deltaTime);
    // MoveTowards stops at the target instead of passing it, so a tiny tolerance is enough. Only x
    // is compared: Left and Right must differ in x, or the direction would flip on each frame.
    if (std::fabs(gameObject->localPosition.x - target.x) < 1e-4f) {
        bool was = goLeft;
        // The old direction is the new mirroring: arriving at Left means walking right from now
        // on, so flipX becomes true; arriving at Right clears it.
        goLeft = !goLeft;
        // Mirrored while walking right (the pictures face left).
        if (spriteRenderer) spriteRenderer->flipX = was;
    }
}

void Move::Awake() {
    if (gameObject->sprite) spriteRenderer = gameObject->sprite.get();
    goLeft = true;
}

// A one-way loop. The frame that reaches Left only clears goLeft; the next one jumps to Right and
// sets it again, and the drift resumes a frame later. With the defaults, 18 units at 2 a second
// take 9 seconds.
void Move::Update() {
    if (goLeft) {
        Vec3 at = gameObject->localPosition;
        gameObject->localPosition = Vec3::MoveTowards({at.x, at.y, 0}, {Left.x, Left.y, 0}, speed * eng::E().deltaTime);
        if (std::fabs(gameObject->localPosition.x - Left.x) < 1e-4f) goLeft = false;
    } else {
        gameObject->localPosition = {Right.x, Right.y, 0};
        goLeft = true;
    }
}

// ---------------------------------------------------------------- Particle, ParticleManager

void Particle::Start() {
    // An emitter assigned beforehand is kept; otherwise the object's own is used.
    if (!thisParticle && gameObject->particles) thisParticle = gameObject->particles.get();
    AutoPlayParticleLoop();
}

// Plays once, then schedules itself again, which makes the loop. replaySeconds is read at each
// scheduling, so a changed value counts from the next round on. The loop goes on even without an
// emitter.
void Particle::AutoPlayParticleLoop() {
    if (thisParticle) thisParticle->Play();
    Invoke("AutoPlayParticleLoop", replaySeconds, [this] { AutoPlayParticleLoop(); });
}

// Needs the four effect pointers filled in first, since it both hides them and picks the red one.
void ParticleManager::Init() {
    for (Object* o : {redParticle, blueParticle, yellowParticle, greenParticle}) SetActive(o, false);
    ChangeColor("Red");
}

// Hides all four before showing the match, so at most one is visible. Names are case-sensitive; an
// unknown one leaves every effect hidden and colorName unchanged.
void ParticleManager::ChangeColor(const std::string& color) {
    for (Object* o : {redParticle, blueParticle, yellowParticle, greenParticle}) SetActive(o, false);
    struct Pick {
        const char* name;
        Object* effect;
    };
    for (const Pick& p : {Pick{"Red", redParticle}, Pick{"Blue", blueParticle}, Pick{"Yellow", yellowParticle},
                          Pick{"Green", greenParticle}})
        if (color == p.name) {
            SetActive(p.effect, true);
            colorName = color;
            return;
        }
}

// ---------------------------------------------------------------- Building

namespace effects {

namespace {

// Reads the first two entries of an array and ignores further ones. Anything that is not an array
// of at least two gives the fallback.
eng::Vec2 V2(const nlohmann::json& j, eng::Vec2 fallback = {0, 0}) {
    return j.is_array() && j.size() >= 2 ? eng::Vec2{j[0].get<float>(), j[1].get<float>()} : fallback;
}
// Gives the fallback when the node is not an object, the key is absent or the value is not a
// number. The key is checked first because reading an absent key from constant JSON is not
// allowed.
float Num(const nlohmann::json& j, const char* key, float fallback) {
    return j.is_object() && j.contains(key) && j[key].is_number() ? j[key].get<float>() : fallback;
}

const nlohmann::json& Effects(const std::string& key) { return FeatureNode("colors.effects." + key); }

// An emitter object in the world, hidden effects included, on its data's layer.
Object* WorldEmitter(eng::Scene& sc, const std::string& name, const std::string& emitter, Vec3 pos) {
    Object* o = sc.Create(name);
    o->localPosition = pos;
    auto* em = o->AddParticles(EmitterFromData(emitter));
    const auto& j = Effects("emitters." + emitter);
    em->sortingLayer = j.contains("layer") ? j["layer"].get<std::string>() : "Default";
    em->sortingOrder = j.contains("order") ? j["order"].get<int>() : 0;
    return o;
}

Vec3 P3(const nlohmann::json& j) {
    eng::Vec2 v = V2(j);
    return {v.x, v.y, 0};
}

}  // namespace

// Translates one data entry into emitter settings. If the entry is not an object, it logs a
// warning and returns the engine's default settings, so building the scene goes on.
eng::EmitterConfig EmitterFromData(const std::string& name) {
    eng::EmitterConfig c;
    const auto& j = Effects("emitters." + name);
    if (!j.is_object()) {
        eng::LogWarning("data/colors.json: effects.emitters." + name + " is missing");
        return c;
    }
    // value() covers an absent key but throws on a value of the wrong type, whereas Num quietly
    // takes its fallback in both cases.
    c.picture = j.value("picture", "");
    c.maxParticles = j.value("max", 16);
    c.burst = j.value("burst", 0);
    c.rate = Num(j, "rate", 0);
    c.duration = Num(j, "duration", 0);
    c.loop = j.value("loop", false);
    // Pairs are read in order: for life, speed and spin they are minimum and maximum, for size
    // they are start and end. A life of [0.5, 1.2] gives lifeMin 0.5 and lifeMax 1.2.
    eng::Vec2 life = V2(j["life"], {1, 1}), speed = V2(j["speed"]), size = V2(j["size"], {1, 1}), spin = V2(j["spin"]);
    c.lifeMin = life.x;
    c.lifeMax = life.y;
    c.speedMin = speed.x;
    c.speedMax = speed.y;
    c.angle = Num(j, "angle", 90);
    c.spread = Num(j, "spread", 360);
    c.gravity = V2(j["gravity"]);
    c.offset = V2(j["offset"]);
    c.area = V2(j["area"]);
    c.sizeStart = size.x;
    c.sizeEnd = size.y;
    c.spinMin = spin.x;
    c.spinMax = spin.y;
    c.colorStart = ui::ParseHex(j.value("colorStart", "FFFFFFFF"));
    c.colorEnd = ui::ParseHex(j.value("colorEnd", "FFFFFF00"));
    return c;
}

void BuildWorld(eng::Scene& sc, GameManager& gm) {
    // The touch effects wait hidden until played.
    if (TouchManager* tm = gm.touchManager) {
        // Each slot points at the two TouchManager fields to fill, so one loop creates the emitter
        // and stores both its object and its particles. Without a touch manager these five are
        // skipped and the rest is still built.
        struct Slot {
            const char* emitter;
            Object** at;
            eng::ParticleEmitter** effect;
        };
        for (const Slot& s : {Slot{"gold", &tm->particle_transformGold, &tm->particle_particleGold},
                              Slot{"silver", &tm->particle_transformSilver, &tm->particle_particleSilver},
                              Slot{"ice", &tm->particle_transformIce, &tm->particle_particleIce},
                              Slot{"star", &tm->particle_transformStar, &tm->particle_particleStar},
                              Slot{"silverRain", &tm->particle_transformSilverRain, &tm->particle_particleSilverRain}}) {
            Object* o = WorldEmitter(sc, std::string("Particle_") + s.emitter, s.emitter, {0, 0, 0});
            *s.at = o;
            *s.effect = o->particles.get();
        }
    }
    // Shown by the offline reward while it offers coins (the snow is the furniture's own).
    gm.SilverPaticle = WorldEmitter(sc, "SilverPaticle", "silverGlow", P3(Effects("silverGlowAt")));
    gm.SilverPaticle->SetActive(false);

    // A twinkle on the till, replayed every second.
    const auto& tw = Effects("twinkle");
    Object* till = WorldEmitter(sc, "TillTwinkle", tw["emitter"].get<std::string>(), P3(tw["at"]));
    till->AddBehaviour<Particle>()->replaySeconds = Num(tw, "replaySeconds", 1);

    // The workshop's apprentice paces, a paper plane drifts across the shop's wall.
    const auto& wm = Effects("uiMover");
    // The walker is a child of this anchor, so its left, right and start points are offsets from
    // it. Moving the anchor moves the whole path.
    Object* anchor = sc.Create("UIMoverAnchor");
    anchor->localPosition = P3(wm["anchor"]);
    Object* walker = ui::Sprite(sc, anchor, "UIMover", wm["picture"].get<std::string>(), P3(wm["left"]),
                                V2(wm["size"]), wm["layer"].get<std::string>(), wm["order"].get<int>());
    // Replaces the left end given at creation; the first walk goes from here to Left.
    walker->localPosition = P3(wm["start"]);
    auto* um = walker->AddBehaviour<UIMover>();
    um->Left = V2(wm["left"]);
    um->Right = V2(wm["right"]);
    um->speed = Num(wm, "speed", 1);
    const auto& mv = Effects("move");
    // Created at the right end, where its drift begins. It has no parent, so its two ends are
    // world positions.
    Object* plane = ui::Sprite(sc, nullptr, "Move", mv["picture"].get<std::string>(), P3(mv["right"]), V2(mv["size"]),
                               mv["layer"].get<std::string>(), mv["order"].get<int>());
    auto* m = plane->AddBehaviour<Move>();
    m->Left = V2(mv["left"]);
    m->Right = V2(mv["right"]);
    m->speed = Num(mv, "speed", 2);
}

void BuildUI(eng::Scene&, GameManager& gm) {
    // The scene's own growth for each top-bar icon (the class's defaults barely show).
    const auto& b = Effects("bounce");
    struct Icon {
        const char* key;
        Bounce* icon;
    };
    for (const Icon& i : {Icon{"coin", gm.CoinImage}, Icon{"gold", gm.GoldImage}, Icon{"ice", gm.IceImage}}) {
        // An icon that is absent or has no entry keeps its settings. Within an entry, a missing
        // number falls back on the icon's current value.
        if (!i.icon || !b.contains(i.key)) continue;
        i.icon->_size = Num(b[i.key], "size", i.icon->_size);
        i.icon->_upSizeTime = Num(b[i.key], "upSizeTime", i.icon->_upSizeTime);
    }
}

void BuildColorSparkles(eng::Scene& sc, GameManager&, Object* panel) {
    const auto& m = FeatureNode("colors.menu");
    Object* holder = sc.Create("ColorSparkles", panel, true);
    // All four effects are children of this holder and appear at the same spot, as only one is
    // shown at a time.
    holder->localPosition = P3(m["sparkleAt"]);
    auto* pm = holder->AddBehaviour<ParticleManager>();
    // Slots and names go together by index, so their order must match. Each name also forms the
    // emitter's key, the button's text key and the word given to ChangeColor; renaming one means
    // changing the data and ChangeColor too.
    Object** slots[4] = {&pm->redParticle, &pm->blueParticle, &pm->yellowParticle, &pm->greenParticle};
    const char* names[4] = {"Red", "Blue", "Yellow", "Green"};
    float y = Num(m, "sparkleY", 0);
    ui::Label(sc, panel, "ColorSparkleLabel", Txt("colors.sparkle"), {Num(m, "sparkleLabelX", 0), y}, {150, 44}, 26,
              ui::kInk, eng::Align::Center, true);
    for (int i = 0; i < 4; ++i) {
        Object* o = sc.Create(std::string("ColorSparkle") + names[i], holder, true);
        o->AddParticles(EmitterFromData(std::string("sparkle") + names[i]));
        *slots[i] = o;
        std::string word = names[i];
        // Buttons are spaced evenly from the first: a sparkleX0 of -150 and a sparkleDx of 100
        // would put them at -150, -50, 50 and 150. The handler keeps a plain pointer to the
        // manager, which lives under the same panel as the button.
        Object* btn = ui::Button(sc, panel, "ColorSparkleButton" + word, "swatch",
                                 {Num(m, "sparkleX0", 0) + Num(m, "sparkleDx", 0) * static_cast<float>(i), y},
                                 V2(m["sparkleButtonSize"]), Txt("colors." + word), [pm, word](int) {
                                     if (auto* g = GameManager::instance) g->BtnClickSound();
                                     pm->ChangeColor(word);
                                 },
                                 0, 22);
        // A light shade of the sparkle's colour, so the dark label stays readable.
        eng::Color c = o->particles->config.colorStart;
        // Maps each channel from 0..1 to 0.45..1: 0 becomes 0.45, 0.5 becomes 0.725 and 1 stays 1.
        btn->image->color = {0.45f + 0.55f * c.r, 0.45f + 0.55f * c.g, 0.45f + 0.55f * c.b, 1};
        if (Object* l = btn->FindChild(btn->name + "Label")) l->text->color = ui::kInk;
    }
    // Comes last because Init works on the four pointers filled in by the loop.
    pm->Init();
}

}  // namespace effects
