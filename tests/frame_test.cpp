// The per-frame step: its order, timers, labels, floating texts and sounds.
#include <gtest/gtest.h>

#include "TestGame.h"
#include "core/Messages.h"
#include "core/Bounce.h"

namespace {

// The coin value stored in playerData.json right now.
int64_t SavedCoin(TestGame& t) {
    // Decodes the file into a separate manager, so the running game's values stay untouched. The
    // scene values go in first, and the saved record is then laid over them.
    GameManager probe;
    ApplySceneValues(probe);
    auto text = t.files->Read("playerData.json");
    EXPECT_TRUE(text.has_value());
    ApplyRecordText(probe, SaveRecordDefs()[0], *text);
    return probe.coin;
}

}  // namespace

TEST(FrameUpdate, SavesAreCommittedAtTheFrameStartAtMostOnceAGameSecond) {
    struct Case {
        double pace;          // game seconds; negative: the setting in data/
        int framesToCommit;   // frames after a commit until the next one
    };
    // A commit due after 1 s falls on the 60th frame and one due after 0.5 s on the 30th, while a
    // pace of 0 commits in each frame.
    for (Case c : {Case{-1, 60}, Case{0.5, 30}, Case{0, 1}}) {
        SCOPED_TRACE(c.pace);
        TestGame t;
        GameManager& gm = t.StartShop();
        // Set before the first frame runs, so that the first commit already follows the pace under
        // test.
        gm.saveWriter.commitSecondsOverride = c.pace;
        t.Frames(1);  // the first frame commits what was loaded
        const int64_t before = gm.coin;
        // Income furniture pays during the step, after that frame's commit.
        gm.furnitureLevel[0] = 3;  // 5 a second
        // One frame of about 1/60 s takes 0.99 past a full second, so the income of 5 falls due in
        // exactly the next frame.
        gm.scdCoinTime = 0.99f;
        t.Frames(1);
        EXPECT_EQ(gm.coin, before + 5);
        // The coins are already in memory, but the file still holds the old amount. This frame's
        // commit, if it had one, ran before the income step.
        EXPECT_EQ(SavedCoin(t), before);
        // Stops further income, so the 5 coins stay the only difference to look for in the file.
        gm.furnitureLevel[0] = 0;
        // Starts at 2 because the paying frame was the first after the commit. With 60 frames to a
        // commit, the loop covers frames 2 to 59 and the one after it is the 60th. With 1 it
        // doesn't run at all.
        for (int f = 2; f < c.framesToCommit; ++f) {
            t.Frames(1);
            ASSERT_EQ(SavedCoin(t), before) << "committed early, at frame " << f;
        }
        t.Frames(1);
        EXPECT_EQ(SavedCoin(t), before + 5);
    }
}

TEST(FrameUpdate, TimerKeysAreWrittenWithEachCommit) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    const char* keys[] = {"event1On",       "eventGuestOn",   "event1Time",     "event2On",     "event2Time",
                          "event2",         "AdsCoolTimeOn0", "AdsCoolTimeOn1", "AdsCoolTimeOn2", "AdsCoolTimeOn3",
                          "AdsCoolTime0",   "AdsCoolTime1",   "AdsCoolTime2",   "AdsCoolTime3"};
    // The loading frame's commit writes the keys even though no boost or cool-down has been
    // started.
    for (auto* k : keys) EXPECT_TRUE(t.prefs->HasKey(k)) << k;
    gm.AdsCoolTimeOn[0] = true;
    // After one frame about 125.38 s are left, which the label shows as 2 minutes and 5 whole
    // seconds.
    gm.AdsCoolTime[0] = 125.4f;
    t.Frames(1);
    EXPECT_EQ(t.prefs->GetString("AdsCoolTimeOn0"), "false");  // not before the next commit
    ASSERT_NE(gm.eventTimeText1, nullptr);
    EXPECT_EQ(gm.eventTimeText1->text->text, "2m 5s");
    t.Frames(59);  // the commit one game second after the first
    EXPECT_EQ(t.prefs->GetString("AdsCoolTimeOn0"), "true");
    // Sixty frames have run since the value was set, but the last one commits before its own
    // cool-down step. The stored number has therefore lost only 59 frames.
    EXPECT_NEAR(t.prefs->GetFloat("AdsCoolTime0"), 125.4f - 59 * t.dt, 1e-3);
    // A commit on demand writes them too.
    gm.AdsCoolTime[0] = 99.5f;
    FlushSaves();
    EXPECT_FLOAT_EQ(t.prefs->GetFloat("AdsCoolTime0"), 99.5f);
}

TEST(FrameUpdate, AdvertCoolDownEndsAndClearsBothTexts) {
    TestGame t;
    GameManager& gm = t.StartShop();
    gm.AdsCoolTimeOn[0] = true;
    // Advert 0 is still counting with plenty of time left, while advert 1 has less than one frame
    // to go. The end of advert 1 empties both labels for that frame, including the one that shows
    // advert 0's time.
    gm.AdsCoolTime[0] = 100;
    gm.AdsCoolTimeOn[1] = true;
    gm.AdsCoolTime[1] = 0.01f;
    t.Frames(1);
    EXPECT_FALSE(gm.AdsCoolTimeOn[1]);
    // An ended cool-down goes back to its full length from the data, ready for the next advert,
    // and doesn't stay at zero or below.
    EXPECT_FLOAT_EQ(gm.AdsCoolTime[1], FeatureNode("adverts.coolDownSeconds").get<float>());
    ASSERT_NE(gm.eventTimeText1, nullptr);
    ASSERT_NE(gm.eventTimeText2, nullptr);
    EXPECT_EQ(gm.eventTimeText1->text->text, "");
    EXPECT_EQ(gm.eventTimeText2->text->text, "");
}

TEST(FrameUpdate, LongFramePaysOneIncomeTick) {
    TestGame t;
    GameManager& gm = t.StartShop();
    gm.furnitureLevel[2] = 4;  // 10 a second
    int64_t before = gm.coin;
    // A frame of 1.7 s passes the one-second mark once and pays 10. The remaining 0.7 s is
    // dropped, not carried over, which is why the timer reads 0 afterwards.
    t.engine->RunFrame(1.7f);
    EXPECT_EQ(gm.coin, before + 10);
    EXPECT_FLOAT_EQ(gm.scdCoinTime, 0);
}

TEST(FrameUpdate, TimeHelpersAndWorkshopCountdownText) {
    // 90000 s is 25 hours, and the hour wraps at 24, giving 1. The other checks split 3725 s into
    // 1 hour, 2 minutes and 5 seconds.
    EXPECT_EQ(GameManager::GetHour(90000), 1);
    EXPECT_EQ(GameManager::GetMinute(3725), 2);
    EXPECT_EQ(GameManager::GetSecond(3725), 5);
    EXPECT_EQ(GameManager::GetHour(3725), 1);
}

TEST(FrameUpdate, ShopAdvertLabelByLevelBand) {
    struct Case {
        int level;
        const char* text;
    } cases[] = {{0, "x500"}, {2, "x1,500"}, {3, "x4,000"}, {29, "x150,000"}};
    TestGame t;
    GameManager& gm = t.StartShop();
    // A label owned by the test stands in the manager's pointer, so the text can be read without
    // depending on the scene's own widget.
    Object label;
    label.text = std::make_unique<eng::TextWidget>();
    gm.shopAdsText = &label;
    // With no fame, the level step has no reason to raise the level that each case sets by hand.
    gm.fame = 0;
    for (auto& c : cases) {
        gm.userLevel = c.level;
        t.Frames(1);
        EXPECT_EQ(label.text->text, c.text) << c.level;
    }
    // The label is declared after the game and so is destroyed before it. The pointer must be
    // cleared while the label still exists, or the manager would be left pointing at a dead
    // object.
    gm.shopAdsText = nullptr;
}

TEST(FrameUpdate, NoOrdinaryCustomerBeforeTheTutorialEnds) {
    TestGame t;
    GameManager& gm = t.StartShop();
    gm.tutorialEnd = false;
    // Three whole spawn periods pass, so a running timer would certainly have moved. It has to
    // stay at 0, not merely stay short of a spawn.
    t.Seconds(gm.spawnTime * 3);
    EXPECT_FLOAT_EQ(gm.guestSpawnTime, 0);
}

TEST(FrameUpdate, DoublePriceBoostRunsFiveMinutes) {
    TestGame t;
    GameManager& gm = t.StartShop();
    gm.event2On = true;
    // The next frame takes the timer past 300 s, the full five minutes.
    gm.event2Time = 299.99f;
    t.Frames(1);
    // The price factor is still 2 in the frame that ends the boost, although the flag is already
    // off. It falls back to 1 one frame later.
    EXPECT_EQ(gm.event2, 2);
    EXPECT_FALSE(gm.event2On);
    t.Frames(1);
    EXPECT_EQ(gm.event2, 1);
}

TEST(FloatingText, AmountsShowSignAndNoSeparators) {
    // Zero gets no sign, positive amounts get a plus, and thousands are not separated, unlike the
    // counters that go through FormatN0.
    EXPECT_EQ(GetCoinText::AmountText(0), "0");
    EXPECT_EQ(GetCoinText::AmountText(1234), "+1234");
    EXPECT_EQ(GetCoinText::AmountText(-50), "-50");
}

TEST(FloatingText, NoticeRisesFadesAndRemovesItself) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    // Setting the room directly skips the camera's slide. The notice takes its position from this
    // value at the moment it is made.
    gm.cameraPos = -1;
    gm.getContentText("잔액 부족");
    Object* o = t.engine->scene()->Find("hudGetContentText");
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->localPosition.x, -15);  // in the warehouse room
    gm.cameraPos = 0;
    float y0 = o->localPosition.y;
    t.Frames(30);
    // Looked up again by name, since a notice removes itself and the earlier pointer may not
    // outlive the frames between.
    o = t.engine->scene()->Find("hudGetContentText");
    ASSERT_NE(o, nullptr);
    EXPECT_GT(o->localPosition.y, y0);
    EXPECT_LT(o->text->color.a, 0.7f);
    EXPECT_EQ(o->text->text, "잔액 부족");
    t.Seconds(3);
    EXPECT_EQ(t.Count("hudGetContentText"), 0);
}

TEST(FloatingText, CreditedAmountRestartsTheIconBounce) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    gm.getCoinText(10);
    ASSERT_NE(gm.CoinImage, nullptr);
    EXPECT_TRUE(gm.CoinImage->bounce);
    // Checked with no frame in between, because the next frame would already advance the bounce
    // timer.
    EXPECT_FLOAT_EQ(gm.CoinImage->time, 0);
    gm.getCoinText2(5);  // the income text does not bounce the icon
    EXPECT_EQ(t.Count("hudGet_coin"), 2);
}

TEST(Sound, SwitchesMuteAndPersistAcrossARestart) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    gm.BtnClickSound();
    EXPECT_EQ(t.audio.audible, 1);
    // The switches read the other way round from their names: true means muted. The frame that
    // follows lets the core.sound step pass the new state to the audio.
    gm.effectOn = true;  // muted
    t.Frames(1);
    gm.BtnClickSound();
    EXPECT_EQ(t.audio.played, 2);
    EXPECT_EQ(t.audio.audible, 1);  // issued, inaudible
    gm.bgmOn = true;
    t.Frames(1);
    GameManager& again = t.Restart();
    t.Frames(1);
    EXPECT_TRUE(again.effectOn);
    EXPECT_TRUE(again.bgmOn);
    EXPECT_TRUE(t.audio.IsMuted(eng::AudioSource::Effects));
    EXPECT_TRUE(t.audio.IsMuted(eng::AudioSource::Music));
}

TEST(Counters, ThousandsSeparatorsAndSaturation) {
    struct Case {
        int64_t v;
        const char* s;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234567, "-1,234,567"},
                 {INT64_MAX, "9,223,372,036,854,775,807"}, {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (auto& c : cases) EXPECT_EQ(FormatN0(c.v), c.s);
    int64_t v = INT64_MAX - 1;
    // A plain addition of 10 would overflow, since only 1 is left before the maximum. The sum
    // stops at INT64_MAX instead of wrapping to a negative balance.
    AddSaturating(v, 10, "coin");
    EXPECT_EQ(v, INT64_MAX);
}

// Notices at once stack without covering each other; with a popup open they keep clear of
// its panel (its title and buttons), and a notice outlives the popup that closes after it.
TEST(FloatingText, NoticesStackClearOfThePopupAndOutliveIt) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    // Skips destroyed objects, which can still be in the scene's list. The list runs from oldest
    // to newest, and the check that the last entry is "d" relies on this.
    auto live = [&] {
        std::vector<eng::Object*> out;
        for (auto& o : t.engine->scene()->objects())
            if (!o->destroyed() && o->GetBehaviour<GetContentText>()) out.push_back(o.get());
        return out;
    };
    const auto& cam = t.engine->camera;
    struct Span {
        float top, bottom;
    };
    auto onScreen = [&](eng::Object* n) {
        // The position is converted from world to canvas units, and half the height is scaled to
        // match. Canvas y grows downwards, so the top is the smaller number.
        const float y = cam.WorldToCanvas(n->position()).y, h = n->size.y * cam.Scale() / 2;
        return Span{y - h, y + h};
    };
    auto apart = [&](const std::vector<eng::Object*>& ns) {
        for (size_t i = 0; i < ns.size(); ++i)
            for (size_t j = i + 1; j < ns.size(); ++j) {
                Span a = onScreen(ns[i]), b = onScreen(ns[j]);
                // Two spans overlap only if each one ends below the other's start. Touching is
                // allowed: 100 to 140 and 140 to 180 count as apart.
                if (a.bottom > b.top && b.bottom > a.top) return false;
            }
        return true;
    };
    gm.getContentText("a");
    gm.getContentText2("b");
    t.Frames(1);
    ASSERT_EQ(live().size(), 2u);
    EXPECT_TRUE(apart(live()));
    gm.getContentText("c");
    gm.getContentText("d");
    t.Frames(1);
    auto three = live();
    // Four notices were given in all, a to d, and at most three stay up, so "a" makes room for
    // "d".
    ASSERT_EQ(three.size(), 3u);  // the oldest went
    EXPECT_EQ(three.back()->GetBehaviour<GetContentText>()->getContent, "d");
    EXPECT_TRUE(apart(three));

    // Over each kind of popup: a big menu and a small sub-dialog on top of one.
    gm.ClearNotices();
    t.Frames(1);
    // Each inner list is pressed in order. The second opens the table menu and then an offer on
    // top of it, so the popup measured is the last on the stack.
    const std::vector<std::vector<std::string>> openers = {{"SettingButton"}, {"TableMenuButton", "TableOffer3"}};
    for (const auto& presses : openers) {
        const std::string opener = presses.back();
        for (const auto& p : presses) ASSERT_TRUE(t.Press(p)) << p;
        eng::Object* top = gm.popupStack.empty() ? nullptr : gm.popupStack.back();
        ASSERT_TRUE(top);
        eng::Object* panel = top->children.front();
        // The panel's position and size are used as they are, without WorldToCanvas, because
        // popups are already laid out in canvas units.
        const float pTop = panel->position().y - panel->size.y / 2, pBottom = panel->position().y + panel->size.y / 2;
        for (int i = 0; i < 4; ++i) gm.getContentText("inside " + std::to_string(i));
        t.Seconds(1.0f);  // risen as far as they go before they fade
        auto ns = live();
        ASSERT_FALSE(ns.empty()) << opener;
        EXPECT_TRUE(apart(ns)) << opener;
        for (eng::Object* n : ns) {
            Span s = onScreen(n);
            // A notice must lie wholly above or wholly below the panel; even a partial overlap
            // fails.
            EXPECT_TRUE(s.bottom <= pTop || s.top >= pBottom) << opener << ": " << s.top << ".." << s.bottom;
            EXPECT_GE(s.top, 100.0f) << "under the top bar";
        }
        gm.ClearNotices();
        t.Frames(1);
        // Only the settings popup goes on to the closing check, and the loop ends here for the
        // sub-dialog.
        if (opener != "SettingButton") break;
        // The notice given just before a popup closes is still there after it.
        gm.getContentText2("광고 완료");
        ASSERT_TRUE(t.Press("SettingPopupClose"));
        t.Frames(1);
        ASSERT_EQ(live().size(), 1u);
        EXPECT_EQ(live()[0]->GetBehaviour<GetContentText>()->getContent, "광고 완료");
    }
}
