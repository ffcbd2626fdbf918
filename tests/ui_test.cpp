// The screen a player sees: rooms and camera, the one-popup rule, the tutorial,
// the back key, the settings switches, the room tints and the top bar layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "SceneQuery.h"
#include "TestGame.h"
#include "core/Messages.h"
#include "store/Table.h"
#include "store/colors/ColorManager.h"
#include "ui/CameraContol.h"
#include "ui/Menus.h"
#include "ui/Popups.h"
#include "ui/Widgets.h"

namespace {

// A shop past its tutorial, on its second frame.
GameManager& ReadyShop(TestGame& t) {
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    t.Frames(1);
    return gm;
}

eng::Rect RectOf(const eng::Object* o) {
    eng::Vec3 p = o->position();
    eng::Vec3 s = o->lossyScale();
    float w = o->size.x * std::abs(s.x), h = o->size.y * std::abs(s.y);
    return {p.x - w / 2, p.y - h / 2, w, h};
}

bool Overlap(const eng::Rect& a, const eng::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

float CamX(TestGame& t) { return t.engine->camera.position.x; }

struct Menu {
    const char* opener;    // menu bar button
    const char* closer;    // the popup's close button
    Object* GameManager::*popup;
};
const Menu kMenus[] = {
    {"GoodsMenuButton", "PopupGoodsClose", &GameManager::PopupGoods},
    {"EmplsMenuButton", "PopupEmplsClose", &GameManager::PopupEmpls},
    {"TableMenuButton", "PopupTablesClose", &GameManager::PopupTables},
    {"SettingButton", "SettingPopupClose", &GameManager::SettingPopup},
};

}  // namespace

TEST(UiMenus, EachMenuOpensAloneRefusesASecondAndClosesByItsButton) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    for (const Menu& m : kMenus) {
        SCOPED_TRACE(m.opener);
        ASSERT_TRUE(t.Press(m.opener));
        EXPECT_TRUE(IsActive(gm.*m.popup));
        EXPECT_TRUE(gm.PopupOn);
        for (const Menu& other : kMenus) {
            if (&other == &m) continue;
            t.Press(other.opener);
            EXPECT_FALSE(IsActive(gm.*other.popup)) << other.opener;
        }
        EXPECT_TRUE(IsActive(gm.*m.popup));
        ASSERT_TRUE(t.Press(m.closer));
        EXPECT_FALSE(IsActive(gm.*m.popup));
        EXPECT_FALSE(gm.PopupOn);
    }
}

TEST(UiMenus, MenuRefusesToCloseWhileItsSubDialogIsShown) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Press("GoodsMenuButton");
    SetActive(gm.MainPopUp1, true);
    gm.ClickGoodsMenuExit();
    EXPECT_TRUE(IsActive(gm.PopupGoods));
    EXPECT_TRUE(gm.PopupOn);
    SetActive(gm.MainPopUp1, false);
    gm.ClickGoodsMenuExit();
    EXPECT_FALSE(IsActive(gm.PopupGoods));
    EXPECT_FALSE(gm.PopupOn);
}

// A world object that records whether it took a tap this frame.
class TapProbe : public eng::Behaviour {
public:
    int taps = 0;
    void Update() override {
        if (GameManager::instance->WorldTapped(gameObject)) ++taps;
    }
};

TEST(UiMenus, WorldTapsUnderAnOpenPopupAreIgnored) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    const eng::Vec2 at{360, 700};
    Object* o = t.engine->scene()->Create("probe");
    o->localPosition = t.engine->camera.CanvasToWorld(at);
    o->tap = std::make_unique<eng::TapTarget>();
    // On the top world layer, so no fitting of the room lies over it.
    o->sprite = std::make_unique<eng::SpriteRenderer>();
    o->sprite->color = {1, 1, 1, 0};
    o->sprite->sortingLayer = "UI";
    o->sprite->sortingOrder = 1000;
    auto* probe = o->AddBehaviour<TapProbe>();
    t.Frames(1);
    ASSERT_EQ(t.engine->UIHit(at), nullptr) << "the probe point must be clear of the screen widgets";

    t.Tap(at.x, at.y);
    EXPECT_EQ(probe->taps, 1);
    t.Press("EmplsMenuButton");
    t.Tap(at.x, at.y);
    EXPECT_EQ(probe->taps, 1);
    // Even a popup without a backdrop (the lock alone) keeps the world still.
    t.Press("PopupEmplsClose");
    gm.PopupOn = true;
    EXPECT_TRUE(gm.PopUpSts());
    t.Tap(at.x, at.y);
    EXPECT_EQ(probe->taps, 1);
}

TEST(UiCamera, WalksThroughTheRoomsFifteenUnitsApart) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    EXPECT_EQ(CamX(t), 0);
    EXPECT_TRUE(IsActive(gm.LeftBuuton));
    EXPECT_TRUE(IsActive(gm.RightBuuton));

    t.Press("LeftBuuton");  // the press and the first step share a frame
    t.Frames(14);
    EXPECT_EQ(CamX(t), -15);
    EXPECT_EQ(gm.cameraPos, -1);
    EXPECT_FALSE(IsActive(gm.LeftBuuton));
    EXPECT_TRUE(IsActive(gm.RightBuuton));

    t.Press("RightBuuton");
    t.Frames(14);
    t.Press("RightBuuton");
    t.Frames(14);
    EXPECT_EQ(CamX(t), 15);
    EXPECT_EQ(gm.cameraPos, 1);
    EXPECT_TRUE(IsActive(gm.LeftBuuton));
    EXPECT_FALSE(IsActive(gm.RightBuuton));
    t.Frames(20);
    EXPECT_EQ(CamX(t), 15);
}

TEST(UiCamera, OppositePressMidSlideIsIgnoredAndRoomIsReachedExactly) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Press("LeftBuuton");
    t.Frames(4);
    EXPECT_EQ(CamX(t), -5);
    EXPECT_EQ(gm.cameraPos, 0);  // the room being left until the slide ends
    t.Press("RightBuuton");
    EXPECT_EQ(CamX(t), -6);
    t.Press("LeftBuuton");  // a second press the same way does not lengthen the slide
    t.Frames(8);
    EXPECT_EQ(CamX(t), -15);
    EXPECT_EQ(gm.mainCamera->pos, -1);
    t.Frames(5);
    EXPECT_EQ(CamX(t), -15);
    EXPECT_FALSE(gm.mainCamera->sliding());
}

TEST(UiCamera, FlagsSetBothWaysFinishTheSlideUnderWay) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Press("RightBuuton");
    t.Frames(2);
    gm.mainCamera->leftMove = true;  // the mini-game start writes the flag directly
    t.Frames(12);
    EXPECT_EQ(CamX(t), 15);
    EXPECT_EQ(gm.cameraPos, 1);
    EXPECT_FALSE(gm.mainCamera->sliding());
}

TEST(UiCamera, PopupPausesASlideAndClosingItResumes) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Press("RightBuuton");
    t.Frames(4);
    gm.OpenSettingPopup();
    t.Frames(30);
    EXPECT_EQ(CamX(t), 5);
    gm.OpenSettingPopupExit();
    t.Frames(10);
    EXPECT_EQ(CamX(t), 15);
}

TEST(UiCamera, WheelAndArrowKeysMoveBetweenRoomsButNotUnderAPopup) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.engine->input.leftKeyDown = true;
    t.Frames(15);
    EXPECT_EQ(gm.cameraPos, -1);
    t.engine->input.wheel = -1;
    t.Frames(15);
    EXPECT_EQ(gm.cameraPos, 0);
    gm.OpenSettingPopup();
    t.engine->input.rightKeyDown = true;
    t.Frames(20);
    EXPECT_EQ(gm.cameraPos, 0);
    EXPECT_EQ(CamX(t), 0);
}

TEST(UiCamera, FitScreenTable) {
    struct Case {
        int w, h;
        float fov;
        eng::Rect vp;
    };
    const float a2640 = (1080.0f / 2640.0f) / 0.47368422f;  // about 0.8636
    const float w2152 = 1 / ((1536.0f / 2152.0f) / 0.47368422f);
    const float wWide = 1 / ((1920.0f / 1080.0f) / (9.0f / 20.0f));
    const Case cases[] = {
        {720, 1280, 103, {0, 0, 1, 1}},
        {1080, 1920, 103, {0, 0, 1, 1}},
        {1080, 2640, 113, {0, (1 - a2640) / 2, 1, a2640}},
        {1440, 3200, 113, {0, 0, 1, 1}},
        {1440, 2880, 113, {0, 0, 1, 1}},
        {1536, 2152, 103, {(1 - w2152) / 2, 0, w2152, 1}},
        {1000, 1700, 113, {0, 0, 1, 1}},
        {1920, 1080, 113, {(1 - wWide) / 2, 0, wWide, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        CameraContol::Fit f = CameraContol::FitScreen(c.w, c.h);
        EXPECT_EQ(f.fov, c.fov);
        EXPECT_NEAR(f.viewport.x, c.vp.x, 1e-4);
        EXPECT_NEAR(f.viewport.y, c.vp.y, 1e-4);
        EXPECT_NEAR(f.viewport.w, c.vp.w, 1e-4);
        EXPECT_NEAR(f.viewport.h, c.vp.h, 1e-4);
    }
    EXPECT_NEAR(CameraContol::FitScreen(1080, 2640).viewport.h, 0.8636, 1e-4);
}

TEST(UiTutorial, ShownUntilPagedThroughOnceThenNeverAgain) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    ASSERT_TRUE(IsActive(gm.TutorialPopUp));
    EXPECT_TRUE(gm.PopupOn);
    auto* tp = gm.TutorialPopUp->GetBehaviour<TutorialPopup>();
    const int pages = static_cast<int>(tp->TipSprite.size());
    ASSERT_GE(pages, 2);
    for (int i = 1; i < pages; ++i) t.Press("TutorialNext");
    EXPECT_TRUE(IsActive(gm.TutorialPopUp));
    EXPECT_EQ(tp->setPage, pages - 1);
    EXPECT_EQ(tp->TipImage->image->picture, tp->TipSprite.back());
    t.Press("TutorialNext");
    EXPECT_FALSE(IsActive(gm.TutorialPopUp));
    EXPECT_TRUE(gm.tutorialEnd);
    EXPECT_FALSE(gm.PopupOn);

    GameManager& again = t.Restart();
    t.Frames(3);
    EXPECT_TRUE(again.tutorialEnd);
    EXPECT_FALSE(IsActive(again.TutorialPopUp));
    EXPECT_FALSE(again.PopupOn);
}

// Closing the tutorial early (its X or the back key) finishes it, so customers come.
TEST(UiTutorial, ClosingItEarlyFinishesItAndCustomersCome) {
    for (bool byBackKey : {false, true}) {
        TestGame t;
        GameManager& gm = t.StartShop();
        t.Frames(1);
        if (byBackKey) {
            t.engine->BackKey();
            t.Frames(1);
        } else {
            ASSERT_TRUE(t.Press("TutorialClose"));
        }
        EXPECT_FALSE(IsActive(gm.TutorialPopUp)) << byBackKey;
        EXPECT_FALSE(IsActive(gm.EndGamePopup)) << byBackKey;
        EXPECT_FALSE(gm.PopupOn);
        EXPECT_TRUE(gm.tutorialEnd);
        // Open a stand and wait: an ordinary customer walks in.
        gm.coin = 10000;
        ASSERT_TRUE(PressAll(t, {"TableMenuButton", "TableOffer0", "MiniPopupBuy"}));
        t.Seconds(gm.spawnTime + 2);
        EXPECT_GE(gm.curGuest, 1) << byBackKey;

        GameManager& again = t.Restart();
        t.Frames(1);
        EXPECT_FALSE(IsActive(again.TutorialPopUp));
    }
}

TEST(UiPopupLock, LevelUpOverAnotherPopupKeepsTheLockUntilTheLastCloses) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Press("SettingButton");
    gm.fame = gm.fameUnit[0];
    t.Frames(1);
    ASSERT_TRUE(IsActive(gm.LevelUpPopup));
    EXPECT_TRUE(IsActive(gm.SettingPopup));  // the settings stay under the level-up
    ASSERT_TRUE(t.Press("LevelRewardButton"));
    EXPECT_FALSE(IsActive(gm.LevelUpPopup));
    EXPECT_TRUE(gm.PopupOn);
    t.Frames(2);
    EXPECT_TRUE(gm.PopupOn);
    t.Press("SettingPopupClose");
    EXPECT_FALSE(gm.PopupOn);
}

TEST(UiPopupLock, FinishingTheTutorialUnderALevelUpKeepsTheLock) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(1);
    gm.fame = gm.fameUnit[0];
    t.Frames(1);
    ASSERT_TRUE(IsActive(gm.LevelUpPopup));
    for (int i = 0; i < 10 && IsActive(gm.TutorialPopUp); ++i) t.Press("TutorialNext");
    EXPECT_TRUE(gm.tutorialEnd);
    EXPECT_TRUE(gm.PopupOn);
    t.Press("LevelRewardButton");
    EXPECT_FALSE(gm.PopupOn);
}

TEST(UiBackKey, ClosesTheOpenPopupFirstThenAsksToQuit) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Press("TableMenuButton");
    t.engine->BackKey();
    t.Frames(1);
    EXPECT_FALSE(IsActive(gm.PopupTables));
    EXPECT_FALSE(gm.PopupOn);
    EXPECT_FALSE(IsActive(gm.EndGamePopup));

    t.engine->BackKey();
    t.Frames(1);
    EXPECT_TRUE(IsActive(gm.EndGamePopup));
    EXPECT_FALSE(gm.PopupOn);  // the quit question does not take the lock
    t.engine->BackKey();
    t.Frames(1);
    EXPECT_FALSE(IsActive(gm.EndGamePopup));
    EXPECT_FALSE(t.engine->quitRequested);
}

TEST(UiBackKey, SubDialogClosesBeforeItsMenu) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.FinishTutorial();

    t.Press("EmplsMenuButton");
    SetActive(gm.MainPopUp2, true);
    t.engine->BackKey();
    t.Frames(1);
    EXPECT_FALSE(IsActive(gm.MainPopUp2));
    EXPECT_TRUE(IsActive(gm.PopupEmpls));
    t.engine->BackKey();
    t.Frames(1);
    EXPECT_FALSE(IsActive(gm.PopupEmpls));
    EXPECT_FALSE(gm.PopupOn);
}

// Every popup is on one stack: whatever opened it, the last one shown takes the back key
// first, and the one under it keeps the screen until its own turn.
TEST(UiBackKey, WalksThePopupStackFromTheTop) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    auto back = [&] {
        t.engine->BackKey();
        t.Frames(1);
    };
    ASSERT_TRUE(t.Press("SettingButton"));
    // A question some other part of the game shows over the settings (as the cloud does),
    // and another with a close button of its own, which the back key presses.
    eng::Object* question = ui::Popup(*t.engine->scene(), "SomeQuestion", "?", {400, 300}, nullptr).root;
    int closedByItsButton = 0;
    eng::Object* withClose = nullptr;
    withClose = ui::Popup(*t.engine->scene(), "SomeCode", "?", {400, 300}, [&](int) {
                    ++closedByItsButton;
                    SetActive(withClose, false);
                }).root;
    SetActive(question, true);
    t.Frames(1);
    SetActive(withClose, true);
    t.Frames(1);
    ASSERT_GE(gm.popupStack.size(), 3u);
    EXPECT_EQ(gm.popupStack.back(), withClose);
    back();
    EXPECT_EQ(closedByItsButton, 1);
    EXPECT_FALSE(IsActive(withClose));
    EXPECT_TRUE(IsActive(question));
    back();
    EXPECT_FALSE(IsActive(question));
    EXPECT_TRUE(IsActive(gm.SettingPopup));
    EXPECT_TRUE(gm.PopupOn);
    EXPECT_FALSE(IsActive(gm.EndGamePopup));
    back();
    EXPECT_FALSE(IsActive(gm.SettingPopup));
    EXPECT_FALSE(gm.PopupOn);
    EXPECT_FALSE(IsActive(gm.EndGamePopup));
    // The colour menu and a special visitor's offer close on the back key through their closers.
    ASSERT_TRUE(t.Press("ColorMenuButton"));
    back();
    EXPECT_FALSE(IsActive(gm.PopupColor));
    EXPECT_FALSE(gm.PopupOn);
    EXPECT_TRUE(gm.popupStack.empty());
    gm.ClickPopupEventMenu2();
    ASSERT_TRUE(IsActive(gm.PopupEventMenu2));
    back();
    EXPECT_FALSE(IsActive(gm.PopupEventMenu2));
    EXPECT_FALSE(gm.PopupOn);
}

// In the warehouse and the workshop the back key goes to the shop floor first; only there
// does it ask to quit.
TEST(UiBackKey, FromASideRoomGoesToTheShopFloorFirst) {
    for (const char* side : {"LeftBuuton", "RightBuuton"}) {
        SCOPED_TRACE(side);
        TestGame t;
        GameManager& gm = ReadyShop(t);
        ASSERT_TRUE(t.Press(side));
        t.Seconds(2);
        ASSERT_NE(gm.cameraPos, 0);
        t.engine->BackKey();
        t.Frames(1);
        EXPECT_FALSE(IsActive(gm.EndGamePopup));
        t.engine->BackKey();  // mid-slide: nothing more
        t.Seconds(2);
        EXPECT_EQ(gm.cameraPos, 0);
        EXPECT_FALSE(IsActive(gm.EndGamePopup));
        t.engine->BackKey();
        t.Frames(1);
        EXPECT_TRUE(IsActive(gm.EndGamePopup));
    }
}

// While saving fails, a small mark stays on the top bar; it goes once a save works again.
TEST(UiTopBar, NotSavedMarkLastsWhileSavingFails) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    eng::Object* mark = t.engine->scene()->Find("NotSavedMark");
    ASSERT_NE(mark, nullptr);
    t.Frames(2);
    EXPECT_FALSE(IsActive(mark));
    // A file where the data folder should be: nothing can be written.
    const std::string moved = t.dir + ".away";
    std::filesystem::rename(t.dir, moved);
    { std::ofstream(t.dir) << "not a folder"; }
    gm.coin += 1;
    gm.saveWriter.SaveNow(gm);
    t.Seconds(3);  // past the toast
    EXPECT_TRUE(gm.saveFailing);
    EXPECT_TRUE(IsActive(mark));
    std::filesystem::remove(t.dir);
    std::filesystem::rename(moved, t.dir);
    gm.coin += 1;
    gm.saveWriter.SaveNow(gm);
    t.Frames(1);
    EXPECT_FALSE(gm.saveFailing);
    EXPECT_FALSE(IsActive(mark));
}

TEST(UiSettings, SoundSwitchesToggleAndSurviveARestart) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Press("SettingButton");
    ASSERT_TRUE(t.Press("BgmButtonB"));
    EXPECT_TRUE(gm.bgmOn);
    EXPECT_FALSE(gm.effectOn);
    t.Frames(1);
    Object* b = t.engine->FindButton("BgmButtonB");
    EXPECT_TRUE(b->FindChild("OffText")->activeSelf());
    EXPECT_FALSE(b->FindChild("OnText")->activeSelf());
    ASSERT_TRUE(t.Press("BgmButtonE"));
    ASSERT_TRUE(t.Press("BgmButtonE"));
    EXPECT_FALSE(gm.effectOn);
    t.Frames(1);

    GameManager& again = t.Restart();
    t.Frames(1);
    EXPECT_TRUE(again.bgmOn);
    EXPECT_FALSE(again.effectOn);
}

TEST(UiColors, RoomsWearTheirSelectedTintAndOnlyOwnedColoursSelect) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    auto* cm = dynamic_cast<ColorManager*>(gm.ColorManager);
    ASSERT_NE(cm, nullptr);
    ASSERT_GE(cm->color.size(), 2u);
    auto tint = [](Background* b) { return b->spriteRenderer->color; };
    auto same = [](eng::Color a, eng::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
    for (Background* b : {cm->MainBackWall, cm->MainBackFloor, cm->DepotBackWall, cm->DepotBackFloor,
                          cm->MakeBackWall, cm->MakeBackFloor})
        EXPECT_TRUE(same(tint(b), cm->color[0]));
    EXPECT_FALSE(same(cm->color[0], eng::Color{1, 1, 1, 1})) << "the starting rooms should not be plain grey";

    gm.mainFloorColor[1] = false;
    cm->checkColorMainFloor(1);
    EXPECT_EQ(gm.selectColorMainFloor, 0);
    EXPECT_TRUE(same(tint(cm->MainBackFloor), cm->color[0]));

    gm.mainFloorColor[1] = true;
    gm.selectColorMainFloor = 1;
    t.Frames(1);
    EXPECT_TRUE(same(tint(cm->MainBackFloor), cm->color[1]));
    EXPECT_TRUE(same(tint(cm->MainBackWall), cm->color[0]));
    EXPECT_TRUE(same(tint(cm->DepotBackFloor), cm->color[0]));
}

TEST(UiLayout, TopBarAndMenuBarPiecesDoNotOverlap) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    auto* sc = t.engine->scene();
    const std::pair<const char*, const char*> pairs[] = {
        {"CoinImage", "CoinText"}, {"GoldImage", "GoldText"}, {"IceImage", "IceText"},
        {"CoinText", "GoldImage"}, {"GoldText", "IceImage"},  {"FameImage", "FameText"},
        {"FameText", "LevelBadge"}, {"LevelBadge", "AdsPassIcon"}, {"AdsPassIcon", "AdsPassText"},
    };
    for (auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " / " + b);
        ASSERT_NE(sc->Find(a), nullptr);
        ASSERT_NE(sc->Find(b), nullptr);
        EXPECT_FALSE(Overlap(RectOf(sc->Find(a)), RectOf(sc->Find(b))));
    }
    const std::string prefix = Txt("topBar.levelPrefix");
    EXPECT_EQ(sc->Find("LevelText")->text->text, prefix + "1");
    gm.userLevel = 4;
    t.Frames(1);
    EXPECT_EQ(sc->Find("LevelText")->text->text, prefix + "5");

    for (const char* name : {"GoodsMenuButton", "EmplsMenuButton", "TableMenuButton", "Menu2MakingBtn",
                             "EventMenuButton", "ShopButton", "QuestButton", "SettingButton"}) {
        SCOPED_TRACE(name);
        Object* b = sc->Find(name);
        Object* label = b->FindChild(std::string(name) + "Label");
        ASSERT_NE(label, nullptr);
        eng::Rect br = RectOf(b), lr = RectOf(label);
        EXPECT_GE(lr.y, br.y + br.h) << "the label sits below the round button";
        EXPECT_LE(lr.y + lr.h, eng::kCanvasH);
        EXPECT_GE(br.x, 0);
        EXPECT_LE(br.x + br.w, eng::kCanvasW);
    }
}

TEST(UiLayout, PopupsCoverTheOtherWidgets) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Press("GoodsMenuButton");
    // A point on the menu bar: the backdrop of the open popup takes it, not the bar.
    Object* bar = t.engine->scene()->Find("SettingButton");
    eng::Vec3 p = bar->position();
    Object* hit = t.engine->UIHit({p.x, p.y});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit, gm.PopupGoods);
}

TEST(UiTutorial, LongCaptionsSplitAtTheSpaceNearestTheirMiddle) {
    const std::string shortText = "다음 페이지";
    EXPECT_EQ(TutorialPopup::TwoLines(shortText, 16), shortText);
    const std::string noSpace = "가나다라마바사아자차카타파하가나다라마바사";
    EXPECT_EQ(TutorialPopup::TwoLines(noSpace, 16), noSpace);
    const std::string already = "첫 줄입니다 아주 길게 씁니다\n둘째 줄";
    EXPECT_EQ(TutorialPopup::TwoLines(already, 16), already);
    EXPECT_EQ(TutorialPopup::TwoLines("가나다라마바 사아자차카타파 하가나다라마바사", 16),
              "가나다라마바 사아자차카타파\n하가나다라마바사");
    for (const auto& c : Data().texts["tutorial"]["captions"]) {
        std::string two = TutorialPopup::TwoLines(c.get<std::string>(), 16);
        ASSERT_EQ(std::count(two.begin(), two.end(), '\n'), 1) << two;
        std::string back = two;
        std::replace(back.begin(), back.end(), '\n', ' ');
        EXPECT_EQ(back, c.get<std::string>());
    }
}

TEST(UiCamera, WorkshopOfferPanelDoesNotBlockTheWorldOrTheSlides) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    t.Press("RightBuuton");
    t.Frames(16);
    ASSERT_EQ(gm.cameraPos, 1);
    // The offer to open the workshop, as its subsystem shows it in this room.
    Object* offer = gm.WorkOnMenu ? gm.WorkOnMenu : ui::Image(*t.engine->scene(), nullptr, "offer", "", {360, 600}, {10, 10});
    gm.WorkOnMenu = offer;
    SetActive(offer, true);
    gm.PopupOn = true;
    EXPECT_FALSE(gm.PopUpSts());
    gm.mainCamera->LeftMove();
    t.Frames(15);
    EXPECT_EQ(gm.cameraPos, 0);
    EXPECT_EQ(CamX(t), 0);
    // Elsewhere the same lock holds the camera.
    SetActive(offer, false);
    EXPECT_TRUE(gm.PopUpSts());
}

// The log keeps warnings, errors and rare events; a tap's chatter only with --verbose.
TEST(UiLog, TapsAreQuietUnlessVerbose) {
    for (bool verbose : {false, true}) {
        TestGame t;
        std::string path = t.dir + "/quiet.log";
        eng::LogOpen(path);
        eng::LogSetVerbose(verbose);
        GameManager& gm = t.StartShop();
        t.FinishTutorial();
        gm.coin = 10000;
        t.Press("TableMenuButton");
        t.Press("TableOffer0");
        t.Press("MiniPopupBuy");
        t.Press("PopupTablesClose");
        ASSERT_FALSE(gm.tables.empty());
        eng::Vec2 at = t.engine->camera.WorldToCanvas(gm.tables[0]->gameObject->position());
        t.Tap(at.x, at.y);
        eng::LogSetVerbose(false);
        eng::LogClose();
        auto text = eng::ReadFile(path);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->find("tapped") != std::string::npos, verbose) << *text;
    }
}

namespace {

bool NoticeShown(TestGame& t, const std::string& text) {
    for (auto& o : t.engine->scene()->objects())
        if (!o->destroyed())
            if (auto* g = o->GetBehaviour<GetContentText>(); g && g->getContent == text) return true;
    return false;
}

std::string Filled(std::string text, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string key = "{" + std::to_string(i) + "}";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) text.replace(at, key.size(), args[i]);
    }
    return text;
}

}  // namespace

// The fame toward the next level: the bar under the badge fills over the level's span, and a
// tap on the badge tells the numbers; at the last level the bar is full and says so.
TEST(UiFame, BarFillsOverTheLevelsSpanAndTheBadgeTellsTheNumbers) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    ASSERT_GE(gm.fameUnit.size(), 29u);
    const int64_t u0 = gm.fameUnit[0], u1 = gm.fameUnit[1];
    struct Case {
        int level;
        int64_t fame;
        float filled;
        int64_t next;  // 0: the last level
    } cases[] = {
        {0, 0, 0.0f, u0},
        {0, u0 / 2, static_cast<float>(u0 / 2) / static_cast<float>(u0), u0},
        {1, u0, 0.0f, u1},
        {1, (u0 + u1) / 2, static_cast<float>((u0 + u1) / 2 - u0) / static_cast<float>(u1 - u0), u1},
        {29, gm.fameUnit[28] + 5, 1.0f, 0},
    };
    Object* bar = t.engine->scene()->Find("FameBar");
    ASSERT_NE(bar, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " fame " + std::to_string(c.fame));
        gm.userLevel = c.level;
        gm.fame = c.fame;
        t.Frames(1);
        if (IsActive(gm.LevelUpPopup)) gm.LevelUpPopup->SetActive(false), gm.RefreshPopupOn();
        EXPECT_NEAR(bar->slider->value, c.filled, 1e-3);
        ASSERT_TRUE(t.Press("FameBarButton"));
        const std::string told = c.next ? Filled(Txt("topBar.fameToNext"), {FormatN0(c.fame), FormatN0(c.next),
                                                                             FormatN0(c.next - c.fame)})
                                        : Filled(Txt("topBar.fameMax"), {FormatN0(c.fame)});
        EXPECT_TRUE(NoticeShown(t, told)) << told;
    }
}

// A shop with no stand open points at the stands menu and the first spot; the arrows go once a stand opens.
TEST(UiHints, ArrowsPointTheWayUntilTheFirstStand) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.Frames(2);
    ASSERT_NE(gm.arrow1, nullptr);
    ASSERT_NE(gm.arrow2, nullptr);
    EXPECT_FALSE(gm.arrow1->activeInHierarchy()) << "not during the tutorial";
    t.FinishTutorial();
    t.Frames(2);
    EXPECT_TRUE(gm.arrow1->activeInHierarchy());
    EXPECT_TRUE(gm.arrow2->activeInHierarchy());
    // arrow1 stands right over the stands menu button; arrow2 over the first stand's spot.
    const eng::Rect menu = RectOf(t.engine->scene()->Find("TableMenuButton")), a1 = RectOf(gm.arrow1);
    EXPECT_NEAR(a1.x + a1.w / 2, menu.x + menu.w / 2, 1.0f);
    EXPECT_LE(a1.y + a1.h, menu.y + 2);
    const eng::Vec3 a2 = gm.arrow2->position(), spot = gm.goalPoints[0];
    EXPECT_NEAR(a2.x, spot.x, 1e-3);
    EXPECT_GT(a2.y, spot.y);
    gm.coin = 10000;
    ASSERT_TRUE(PressAll(t, {"TableMenuButton", "TableOffer0", "MiniPopupBuy"}));
    t.Frames(2);
    EXPECT_FALSE(gm.arrow1->activeInHierarchy());
    EXPECT_FALSE(gm.arrow2->activeInHierarchy());
}

// The order dialog: a variant the stand's level does not offer yet looks locked (lock on its
// picture, grey button) and an order of it is refused; the counts are plain numbers.
TEST(UiOrder, LockedVariantsLookLockedAndCountsArePlain) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    gm.coin = 10000;
    ASSERT_TRUE(PressAll(t, {"TableMenuButton", "TableOffer0", "MiniPopupBuy", "PopupTablesClose", "GoodsMenuButton",
                             "GoodsMenu0"}));
    t.Frames(1);
    auto* sc = t.engine->scene();
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE("variant " + std::to_string(v));
        const std::string n = std::to_string(v);
        const bool locked = v >= gm.tableLevel[0];
        EXPECT_EQ(sc->Find("GoodsRowLock" + n)->activeInHierarchy(), locked);
        EXPECT_EQ(sc->Find("GoodsBuy" + n)->image->picture, locked ? "btn_disabled" : "btn_primary");
        EXPECT_EQ(sc->Find("GoodsRowCount" + n)->text->text, std::to_string(gm.box[static_cast<size_t>(v)]));
        // The lock keeps clear of the texts beside the picture.
        for (const char* text : {"GoodsRowName", "GoodsRowDesc", "GoodsRowCountCap", "GoodsRowCount", "GoodsRowSellCap"})
            EXPECT_FALSE(Overlap(RectOf(sc->Find("GoodsRowLock" + n)), RectOf(sc->Find(text + n)))) << text;
    }
    const int64_t coin0 = gm.coin;
    ASSERT_TRUE(t.Press("GoodsBuy2"));
    EXPECT_EQ(gm.coin, coin0);
    EXPECT_TRUE(NoticeShown(t, Txt("needUpgrade")));
}

// The rank's three stars under its title: one more earned each level, empty again at each new rank.
TEST(UiFame, TierStarsCountTheLevelsOfTheRank) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    for (int level : {0, 1, 2, 3, 5, 28}) {
        gm.userLevel = level;
        gm.fame = 0;
        t.Frames(1);
        for (int s = 1; s <= 3; ++s) {
            Object* star = t.engine->scene()->Find("TierStar" + std::to_string(s));
            ASSERT_NE(star, nullptr);
            EXPECT_EQ(star->image->picture, s <= level % 3 ? "star" : "star_empty") << "level " << level << " star " << s;
        }
    }
}
