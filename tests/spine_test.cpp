// The controller's start-up, first frame and save files.
#include <gtest/gtest.h>

#include "TestGame.h"
#include "platform/TextLayout.h"

// The start alone leaves no save file behind; the first frame writes them. Code that needs the
// files, such as a test that restarts, must run a frame first.
TEST(Spine, FirstStartWritesAllEightFilesAfterTheFirstFrame) {
    TestGame t;
    GameManager& gm = t.StartShop();
    for (auto& def : SaveRecordDefs()) EXPECT_FALSE(t.files->Exists(def.file)) << def.file;
    t.Frames(1);
    for (auto& def : SaveRecordDefs()) EXPECT_TRUE(t.files->Exists(def.file)) << def.file;
    EXPECT_EQ(gm.coin, Data().tables["scene"]["coin"].get<int64_t>());
    EXPECT_TRUE(t.prefs->HasKey("event1On"));
}

TEST(Spine, SaveTextIsTheSameJsonAsTheRecord) {
    TestGame t;
    GameManager& gm = t.StartShop();
    gm.todayPlayTime = 12.345678f;
    gm.makingOnNum = {-1, 2, -1};
    // INT64_MAX cannot be held exactly by a double, so a text form that passed through floating
    // point would fail the exact comparison below.
    gm.coin = INT64_MAX;
    for (auto& def : SaveRecordDefs()) {
        std::string text;
        RecordToText(gm, def, text);
        auto parsed = OrderedJson::parse(text);
        auto direct = RecordToJson(gm, def);
        // The sizes must match before the walk, which moves both iterators together and checks
        // only the end of the second. Pairing by position also makes a changed key order fail.
        ASSERT_EQ(parsed.size(), direct.size()) << def.file;
        auto a = parsed.begin();
        for (auto b = direct.begin(); b != direct.end(); ++a, ++b) {
            EXPECT_EQ(a.key(), b.key());
            if (b->is_number_float()) EXPECT_FLOAT_EQ(a->get<float>(), b->get<float>()) << a.key();
            else if (b->is_array() && !b->empty() && (*b)[0].is_number_float())
                for (size_t i = 0; i < b->size(); ++i) EXPECT_FLOAT_EQ((*a)[i].get<float>(), (*b)[i].get<float>());
            else EXPECT_EQ(*a, *b) << a.key();
        }
    }
}

namespace {

// A failed ASSERT here returns from this helper only; the calling test goes on with whatever the
// file held before.
void WriteRecord(TestGame& t, const char* file, const std::string& json) {
    ASSERT_TRUE(t.files->WriteAtomic(file, eng::Base64Encode(json)));
}

}  // namespace

TEST(Spine, AnOlderSaveIsRewrittenInTheFormASaveWrites) {
    TestGame t;
    // The file has to be in place before the shop starts, since loading happens then. Its two
    // entries grow to the ten checked below.
    WriteRecord(t, "CoinData.json", R"({"getCoin":[5,6]})");  // short and compact, as an old build wrote
    GameManager& gm = t.StartShop();
    EXPECT_EQ(gm.getCoinTot.size(), 10u);
    EXPECT_FALSE(gm.saveDamaged);  // an old file is not a damaged one
    t.Frames(1);
    std::string text;
    RecordToText(gm, SaveRecordDefs()[3], text);
    EXPECT_EQ(*t.files->Read("CoinData.json"), EncodeRecordText(text));
}

TEST(Spine, AnUnownedSavedColourFallsBackWithoutANoticeEveryFrame) {
    TestGame t;
    t.StartShop();
    t.Frames(1);
    // Starting from a genuine record keeps every other field valid, so only the two changed
    // colours can cause a fallback.
    auto j = RecordToJson(t.gm(), SaveRecordDefs()[7]);
    j["selectColorMainWall"] = 6;  // not owned
    j["selectColorMakeFloor"] = 99;  // not a colour
    WriteRecord(t, "ColorData.json", j.dump());
    GameManager& gm = t.Restart();
    t.Frames(30);
    EXPECT_EQ(gm.selectColorMainWall, 0);
    EXPECT_EQ(gm.selectColorMakeFloor, 0);
    EXPECT_EQ(t.Count("hudGetContentText"), 0);
}

TEST(Spine, DamagedTimerKeysCannotStopTheBoostsEnding) {
    TestGame t;
    t.StartShop();
    t.Frames(1);
    t.prefs->SetString("event2On", "true");
    t.prefs->SetFloat("event2Time", -3e38f);
    // Near 3e38 a float's steps are far larger than a frame's time, so an unclamped countdown
    // would never move. Capped at 300, it runs out within the 301 seconds below.
    t.prefs->SetFloat("AdsCoolTime0", 3e38f);
    t.prefs->SetString("AdsCoolTimeOn0", "true");
    t.prefs->SetInt("event2", 77);
    GameManager& gm = t.Restart();
    EXPECT_FLOAT_EQ(gm.event2Time, 0);
    EXPECT_FLOAT_EQ(gm.AdsCoolTime[0], 300);
    EXPECT_EQ(gm.event2, 1);
    t.Seconds(301);
    EXPECT_FALSE(gm.event2On);
    EXPECT_FALSE(gm.AdsCoolTimeOn[0]);
}

TEST(Spine, AHugeRewardInFlightKeyIsCappedNotReplayedForever) {
    TestGame t;
    t.StartShop();
    t.Frames(1);
    // This is INT64_MAX: added whole to a purse that already holds coins, it would wrap below
    // zero.
    t.prefs->SetString("RewardFlightCoin", "9223372036854775807");
    GameManager& gm = t.Restart();
    t.Seconds(5);
    EXPECT_GE(gm.coin, 0);
    EXPECT_LT(t.engine->scene()->liveObjectCount(), 2000u);
}

TEST(Spine, TheLargestCoinCountStaysInsideItsLabel) {
    TestGame t;
    GameManager& gm = t.StartShop();
    gm.coin = INT64_MAX;
    t.Frames(1);
    ASSERT_NE(gm.CoinText, nullptr);
    // The layout box takes the label's own size, and the half unit allowed below absorbs rounding
    // in the measured width.
    auto lay = eng::LayoutText(t.renderer, *gm.CoinText->text, {0, 0, gm.CoinText->size.x, gm.CoinText->size.y});
    EXPECT_LE(lay.width, gm.CoinText->size.x + 0.5f);
    EXPECT_EQ(gm.CoinText->text->text, "9,223,372,036,854,775,807");
}
