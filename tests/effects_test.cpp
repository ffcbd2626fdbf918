// Touch effects and small animations: the particle emitters (deterministic, drawn,
// replayed without allocating), the icon bounce curve, the movers, the replayed
// twinkle and the coloured-effect selector.
#include <gtest/gtest.h>

#include <map>

#include "TestGame.h"
#include "store/colors/ColorManager.h"
#include "core/Bounce.h"
#include "ui/Effects.h"
#include "ui/TouchManager.h"

namespace {

// Counts the pictures drawn, by name.
class CountingRenderer : public eng::NullRenderer {
public:
    std::map<std::string, int> drawn;
    void Begin(eng::Color) override { drawn.clear(); }
    void DrawPicture(const std::string& name, const eng::Rect&, float, eng::Color, bool) override { ++drawn[name]; }
};

eng::EmitterConfig Burst() {
    eng::EmitterConfig c;
    c.picture = "star";
    c.maxParticles = 12;
    c.burst = 10;
    c.lifeMin = 0.5f;
    c.lifeMax = 1.0f;
    c.speedMin = 1;
    c.speedMax = 3;
    c.gravity = {0, -4};
    return c;
}

// Positions of the live sparks after some frames of an emitter on a fresh engine with `seed`.
std::vector<float> SparksAfter(uint64_t seed, int frames) {
    HeadlessEngine h;
    char tmpl[] = "/tmp/shopfx-XXXXXX";
    h.dir = mkdtemp(tmpl);
    h.BootEngine(seed);
    eng::Engine& e = *h.engine;
    e.RegisterScene("S", [](eng::Scene& sc) { sc.Create("fx")->AddParticles(Burst())->Play(); });
    e.StartWith("S");
    for (int i = 0; i < frames; ++i) e.RunFrame(1.0f / 60);
    std::vector<float> out;
    for (auto& s : e.scene()->Find("fx")->particles->sparks())
        if (s.alive) out.insert(out.end(), {s.pos.x, s.pos.y});
    h.engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(h.dir, ec);
    return out;
}

}  // namespace

TEST(Particles, ASeedReplaysTheSameSparksAndAnotherSeedOthers) {
    auto a = SparksAfter(5, 20), b = SparksAfter(5, 20), c = SparksAfter(6, 20);
    ASSERT_EQ(a.size(), 20u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(Particles, ReplayReusesThePoolAndSparksDieAtTheirLife) {
    eng::EmitterConfig c = Burst();
    c.lifeMin = c.lifeMax = 1.0f;
    eng::ParticleEmitter em(c, 1);
    const auto* pool = em.sparks().data();
    em.Play();
    em.Play();  // a second burst fills the pool, the oldest sparks making room
    EXPECT_EQ(em.LiveCount(), 12);
    EXPECT_EQ(em.sparks().data(), pool);
    for (int i = 0; i < 59; ++i) em.Step(1.0f / 60);
    EXPECT_TRUE(em.IsAlive());
    for (int i = 0; i < 3; ++i) em.Step(1.0f / 60);
    EXPECT_EQ(em.LiveCount(), 0);
    EXPECT_FALSE(em.IsAlive());
}

TEST(Particles, RateEmitsForItsDurationOnly) {
    eng::EmitterConfig c = Burst();
    c.burst = 0;
    c.rate = 30;
    c.duration = 0.2f;
    c.maxParticles = 50;
    c.lifeMin = c.lifeMax = 5;
    eng::ParticleEmitter em(c, 1);
    em.Play();
    for (int i = 0; i < 60; ++i) em.Step(1.0f / 60);
    EXPECT_EQ(em.LiveCount(), 6);  // 30 a second for 0.2 s
}

TEST(Effects, TheStarBurstPlaysAtTheScreenCentreAndIsDrawnWithoutTouchingTheGameRandom) {
    CountingRenderer counting;  // outlives the game drawing through it
    TestGame t;
    t.engine.reset();
    eng::EngineServices svc;
    // A fresh engine drawing through the counting renderer, on the same files.
    t.files = std::make_unique<eng::Files>(t.dir);
    t.prefs = std::make_unique<eng::PrefsStore>(t.dir + "/prefs.json", [] { return 0.0; });
    svc.renderer = &counting;
    svc.audio = &t.audio;
    svc.clock = &t.clock;
    svc.prefs = t.prefs.get();
    svc.files = t.files.get();
    svc.seed = 7;
    t.engine = std::make_unique<eng::Engine>(svc);
    t.hooks.registerScenes(*t.engine);
    GameManager& gm = t.StartShop();
    t.Frames(1);
    TouchManager& tm = *gm.touchManager;
    ASSERT_NE(tm.particle_particleStar, nullptr);
    eng::Random probe = t.engine->random;
    tm.ParticleShowStar();
    Vec3 centre = t.engine->camera.CanvasToWorld({360, 640});
    EXPECT_FLOAT_EQ(tm.pos_particle.x, centre.x);
    EXPECT_FLOAT_EQ(tm.pos_particle.y, centre.y);
    EXPECT_FLOAT_EQ(tm.particle_transformStar->position().x, centre.x);
    t.Frames(10);
    t.engine->Render();
    EXPECT_GT(counting.drawn["star"], 20);
    EXPECT_EQ(probe.Next(), t.engine->random.Next());  // the sparks have their own random stream
    t.Seconds(2);
    t.engine->Render();
    EXPECT_EQ(counting.drawn["star"], 0);
    // The silver rain falls from above the centre, and the gold burst remembers its point.
    tm.ParticleShowSilverRain();
    tm.ParticleShowGold({1.5f, -2});
    EXPECT_FLOAT_EQ(tm.pos_particle.x, 1.5f);
    t.Seconds(0.5f);
    EXPECT_GT(tm.particle_particleSilverRain->LiveCount(), 20);
    EXPECT_GT(tm.particle_particleGold->LiveCount(), 0);
}

TEST(Effects, LevelUpPlaysTheStarBurst) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    ASSERT_EQ(gm.touchManager->particle_particleStar->PlayCount(), 0u);
    gm.fame = gm.fameUnit[0];
    t.Frames(2);
    ASSERT_TRUE(gm.LevelUpPopup->activeSelf());
    EXPECT_EQ(gm.touchManager->particle_particleStar->PlayCount(), 1u);
    EXPECT_GT(gm.touchManager->particle_particleStar->LiveCount(), 0);
}

TEST(Bounce, ScaleFollowsItsCurveAndASecondAmountRestartsIt) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    Bounce& b = *gm.CoinImage;
    b._size = 2;
    b._upSizeTime = 0.1f;
    b.bounce = false;
    t.dt = 0.025f;
    // Scale after each frame: growing for u, shrinking back to 1 by 2u, then resting at 1.
    gm.getCoinText(5);
    const float expected[] = {1.0f, 1.05f, 1.1f, 1.15f, 1.2f, 1.15f, 1.1f, 1.05f, 1.0f, 1.0f, 1.0f};
    for (float e : expected) {
        t.Frames(1);
        EXPECT_NEAR(b.gameObject->localScale.x, e, 1e-4f) << "at t=" << b.time - t.dt;
        EXPECT_FLOAT_EQ(b.gameObject->localScale.y, b.gameObject->localScale.x);
    }
    EXPECT_TRUE(b.bounce);  // stays set, resting at 1
    // Two amounts within 2u: the second starts again from 1 + s x 0.
    gm.getCoinText(5);
    t.Frames(3);
    gm.getCoinText(5);
    t.Frames(1);
    EXPECT_NEAR(b.gameObject->localScale.x, 1.0f, 1e-4f);
    t.Frames(1);
    EXPECT_NEAR(b.gameObject->localScale.x, 1.05f, 1e-4f);
}

TEST(Effects, ChangeColorShowsOneEffectAndAnUnknownWordHidesAll) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    auto* pm = t.engine->scene()->Find("ColorSparkles")->GetBehaviour<ParticleManager>();
    ASSERT_NE(pm, nullptr);
    auto shown = [&] {
        std::string s;
        for (Object* o : {pm->redParticle, pm->blueParticle, pm->yellowParticle, pm->greenParticle})
            s += o->activeSelf() ? '1' : '0';
        return s;
    };
    // Built inside the closed colour menu, it starts on red.
    EXPECT_EQ(shown(), "1000");
    EXPECT_EQ(pm->colorName, "Red");
    pm->ChangeColor("Yellow");
    EXPECT_EQ(shown(), "0010");
    EXPECT_EQ(pm->colorName, "Yellow");
    for (const char* word : {"Purple", "", "red"}) {
        pm->ChangeColor(word);
        EXPECT_EQ(shown(), "0000") << word;
        EXPECT_EQ(pm->colorName, "Yellow") << word;
    }
    (void)gm;
}

TEST(Effects, MoversWalkTheirPathsAndTheTwinkleReplaysEverySecond) {
    TestGame t;
    t.StartShop();
    t.Frames(1);
    auto* walker = t.engine->scene()->Find("UIMover");
    auto* um = walker->GetBehaviour<UIMover>();
    auto* plane = t.engine->scene()->Find("Move");
    auto* mv = plane->GetBehaviour<Move>();
    auto* twinkle = t.engine->scene()->Find("TillTwinkle")->particles.get();
    uint64_t plays0 = twinkle->PlayCount();
    // The walker goes left first, turns at Left (then mirrored), and walks back right.
    float x0 = walker->localPosition.x;
    t.Seconds(0.5f);
    EXPECT_LT(walker->localPosition.x, x0);
    t.Seconds(0.6f);
    EXPECT_FALSE(um->goLeft);
    EXPECT_TRUE(um->spriteRenderer->flipX);
    t.Seconds(1.0f);
    EXPECT_GT(walker->localPosition.x, um->Left.x + 0.5f);
    // The plane drifts right to left in 9 s and starts again at Right.
    EXPECT_LT(plane->localPosition.x, mv->Right.x);
    t.Seconds(9.0f - 2.1f + 0.05f);
    EXPECT_NEAR(plane->localPosition.x, mv->Right.x, 0.2f);
    EXPECT_EQ(twinkle->PlayCount() - plays0, 9u);
}
