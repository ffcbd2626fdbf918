// The title screen: the shop opens only after a tap and at least 2 s more.
#include <gtest/gtest.h>

#include "TestGame.h"
#include "ui/Intro.h"

namespace {

std::string SceneName(TestGame& t) { return t.engine->scene()->name; }

}  // namespace

TEST(Intro, WaitsForTheTapAndTwoSecondsAfterIt) {
    TestGame t;
    t.engine->StartWith("Intro");
    t.Seconds(10);
    EXPECT_EQ(SceneName(t), "Intro");  // no tap, no shop, however long the load took
    t.Tap(360, 900);
    int frames = 0;
    while (SceneName(t) == "Intro" && frames < 1000) {
        t.Frames(1);
        ++frames;
    }
    EXPECT_EQ(SceneName(t), "Proto1");
    EXPECT_GE(frames * t.dt, 2.0f - 1e-4f);
    EXPECT_LE(frames * t.dt, 2.1f);
    ASSERT_NE(GameManager::instance, nullptr);
}

TEST(Intro, ATapAtOnceStillWaitsTwoSeconds) {
    TestGame t;
    t.engine->StartWith("Intro");
    t.Frames(2);  // the routine reaches its waiting step
    t.Tap(10, 10);
    t.Seconds(1.9f);
    EXPECT_EQ(SceneName(t), "Intro");
    t.Seconds(0.2f);
    EXPECT_EQ(SceneName(t), "Proto1");
}

TEST(Intro, ShowsTheVersionAndPulsesTheInvitation) {
    TestGame t;
    t.engine->StartWith("Intro");
    t.Frames(3);
    auto* v = t.engine->scene()->Find("Version");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->text->text, "ver.1.0.0");
    EXPECT_TRUE(t.engine->scene()->Find("StartTextObj")->activeInHierarchy());
    EXPECT_FALSE(t.engine->scene()->Find("LoadTextObj")->activeSelf());
}

TEST(Intro, PulseRunsFromOneToAHalfAndBack) {
    eng::Object o;
    o.text = std::make_unique<eng::TextWidget>();
    float clock = 0;
    PulseText(&o, clock, 0.25f);
    EXPECT_FLOAT_EQ(o.text->color.a, 0.75f);
    PulseText(&o, clock, 0.25f);
    EXPECT_FLOAT_EQ(o.text->color.a, 0.5f);
    PulseText(&o, clock, 0.25f);
    EXPECT_FLOAT_EQ(o.text->color.a, 0.75f);
    PulseText(&o, clock, 0.3f);  // past 1: back to 0 for the next pulse
    EXPECT_FLOAT_EQ(clock, 0);
}

TEST(Intro, ReloadReturnsToTheTitleAndRebuildsFromTheFiles) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    gm.coin = 4321;
    gm.reroad = true;  // as a cloud restore would
    t.Frames(1);
    EXPECT_EQ(SceneName(t), "Intro");
    t.Frames(3);
    t.Tap(360, 900);
    t.Seconds(2.2f);
    ASSERT_EQ(SceneName(t), "Proto1");
    EXPECT_EQ(GameManager::instance->coin, 4321);
}
