// Wall and floor colours: buying for gold, selecting an owned colour, the refusals
// (nothing charged), the colour menu's buttons and ticks, and colours kept across a restart.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestGame.h"
#include "core/Messages.h"
#include "store/colors/ColorManager.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"

namespace {

// Texts of the live notices, newest last, and whether any is a success notice.
std::vector<std::string> Notices(TestGame& t) {
    std::vector<std::string> out;
    for (auto& o : t.engine->scene()->objects())
        if (auto* c = o->GetBehaviour<GetContentText>(); c && !o->destroyed()) out.push_back(c->getContent);
    return out;
}

GameManager& ReadyShop(TestGame& t) {
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    gm.userLevel = 29;  // no level-up popup mid-test
    t.Frames(1);
    return gm;
}

// Owned flags and selections of all six surfaces, to show what a refusal leaves alone.
struct ColorState {
    int64_t gold;
    std::vector<std::vector<bool>> owned;
    std::vector<int> selected;
    bool operator==(const ColorState&) const = default;
};

ColorState Snapshot(GameManager& gm) {
    ColorState s{gm.gold, {}, {}};
    for (const auto& surface : ColorManager::Surfaces()) {
        s.owned.push_back(gm.*(surface.owned));
        s.selected.push_back(gm.*(surface.selected));
    }
    return s;
}

eng::Color TintOf(Background* b) { return b->spriteRenderer->color; }

}  // namespace

TEST(Colors, ANewGameOwnsAndWearsColourZeroEverywhere) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    ColorManager& cm = *gm.ColorManager;
    ASSERT_EQ(cm.ColorCount(), 5);
    for (const auto& s : ColorManager::Surfaces()) {
        EXPECT_EQ(gm.*(s.selected), 0) << s.key;
        EXPECT_TRUE((gm.*(s.owned))[0]) << s.key;
        EXPECT_EQ(TintOf(cm.*(s.background)), cm.color[0]) << s.key;
    }
    EXPECT_TRUE(Notices(t).empty());
}

TEST(Colors, ExactlyThePriceBuysSelectsAndDisablesItsButton) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    ColorManager& cm = *gm.ColorManager;
    gm.gold = 100;
    cm.setColorMainBackWall(3);
    EXPECT_EQ(gm.gold, 0);
    EXPECT_TRUE(gm.mainWallColor[3]);
    EXPECT_EQ(gm.selectColorMainWall, 3);
    EXPECT_EQ(TintOf(cm.MainBackWall), cm.color[3]);
    EXPECT_EQ(Notices(t).back(), "색상 구매 완료");
    t.Frames(1);
    EXPECT_FALSE(cm.MainBackWallBtn[3]->button->interactable);
    EXPECT_TRUE(cm.MainBackWallBtn[1]->button->interactable);
    EXPECT_TRUE(cm.MainBackWallCheck[3]->activeSelf());
    EXPECT_FALSE(cm.MainBackWallCheck[0]->activeSelf());
    // The same colour of the warehouse wall is still for sale.
    EXPECT_FALSE(gm.depotWallColor[3]);
    EXPECT_TRUE(cm.DepotBackWallBtn[3]->button->interactable);
    EXPECT_EQ(gm.selectColorMainFloor, 0);
}

TEST(Colors, RefusedPurchasesChargeNothingAndChangeNothing) {
    struct Case {
        const char* what;
        int64_t gold;
        std::string surface;
        int colour;
        const char* notice;  // nullptr: refused without a notice
    };
    const Case cases[] = {
        {"too little gold", 99, "MainFloor", 2, "금빙어 부족"},
        {"unknown surface", 500, "Ceiling", 2, nullptr},
        {"colour past the palette", 500, "DepotWall", 5, nullptr},
        {"negative colour", 500, "MakeWall", -1, nullptr},
        {"already owned", 500, "MakeFloor", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestGame t;
        GameManager& gm = ReadyShop(t);
        gm.gold = c.gold;
        ColorState before = Snapshot(gm);
        EXPECT_FALSE(gm.ColorManager->coinCheck(c.surface, c.colour));
        EXPECT_EQ(Snapshot(gm), before);
        auto notices = Notices(t);
        if (c.notice) {
            ASSERT_FALSE(notices.empty());
            EXPECT_EQ(notices.back(), c.notice);
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
}

TEST(Colors, SelectingAnOwnedColourIsFreeAndTouchesOnlyItsSurface) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    ColorManager& cm = *gm.ColorManager;
    gm.gold = 300;
    cm.setColorDepotBackFloor(2);
    cm.setColorDepotBackWall(4);
    cm.checkColorDepotFloor(0);  // back to the first colour, for free
    EXPECT_EQ(gm.gold, 100);
    EXPECT_EQ(gm.selectColorDepotFloor, 0);
    EXPECT_EQ(TintOf(cm.DepotBackFloor), cm.color[0]);
    EXPECT_EQ(gm.selectColorDepotWall, 4);  // the wall of the same room keeps its colour
    EXPECT_EQ(TintOf(cm.DepotBackWall), cm.color[4]);
    t.Frames(1);
    EXPECT_TRUE(cm.DepotBackFloorCheck[0]->activeSelf());
    EXPECT_FALSE(cm.DepotBackFloorCheck[2]->activeSelf());

    ColorState before = Snapshot(gm);
    cm.checkColorMakeWall(3);  // not owned
    EXPECT_EQ(Snapshot(gm), before);
    EXPECT_EQ(Notices(t).back(), "색상을 구매하세요");
}

TEST(Colors, TheMenuButtonsBuyAndSelectUnderThePopupRule) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    gm.gold = 150;
    ASSERT_TRUE(t.Press("ColorMenuButton"));
    EXPECT_TRUE(gm.PopupOn);
    EXPECT_TRUE(gm.PopupColor->activeSelf());
    EXPECT_FALSE(t.Press("GoodsMenuButton") && gm.PopupGoods->activeSelf());  // one popup at a time
    ASSERT_TRUE(t.Press("ColorBuyMakeFloor1"));
    EXPECT_EQ(gm.gold, 50);
    EXPECT_EQ(gm.selectColorMakeFloor, 1);
    EXPECT_TRUE(t.Press("ColorPickMakeFloor0"));
    EXPECT_EQ(gm.selectColorMakeFloor, 0);
    EXPECT_FALSE(t.engine->FindButton("ColorBuyMakeFloor1")->button->interactable);
    t.Press("ColorBuyMakeFloor1");  // owned: a second purchase gives nothing and costs nothing
    EXPECT_EQ(gm.gold, 50);
    ASSERT_TRUE(t.Press("PopupColorClose"));
    EXPECT_FALSE(gm.PopupOn);
    // The back key closes it too.
    ASSERT_TRUE(t.Press("ColorMenuButton"));
    t.Script("key back");
    EXPECT_FALSE(gm.PopupColor->activeSelf());
    EXPECT_FALSE(gm.PopupOn);
}

TEST(Colors, ARestartKeepsOwnedAndSelectedColours) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    gm.gold = 1000;
    gm.ColorManager->setColorMainBackFloor(4);
    gm.ColorManager->setColorMakeBackWall(2);
    gm.ColorManager->setColorMakeBackWall(1);
    t.Frames(2);
    GameManager& again = t.Restart();
    t.Frames(1);
    EXPECT_EQ(again.gold, 700);
    EXPECT_EQ(again.selectColorMainFloor, 4);
    EXPECT_EQ(again.selectColorMakeWall, 1);
    EXPECT_TRUE(again.makeWallColor[2]);
    EXPECT_FALSE(again.makeWallColor[3]);
    EXPECT_EQ(TintOf(again.ColorManager->MainBackFloor), again.ColorManager->color[4]);
    EXPECT_FALSE(again.ColorManager->MakeBackWallBtn[2]->button->interactable);
    EXPECT_TRUE(Notices(t).empty());
}

TEST(Colors, AnUnownedSavedChoiceFallsBackAndTheFrameNeverNags) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    gm.selectColorDepotWall = 3;  // not owned, as a damaged save would say
    t.Frames(30);
    EXPECT_TRUE(Notices(t).empty());
    GameManager& again = t.Restart();
    t.Frames(1);
    EXPECT_EQ(again.selectColorDepotWall, 0);
    EXPECT_FALSE(again.depotWallColor[3]);
    EXPECT_TRUE(Notices(t).empty());
}

TEST(Colors, TheScriptedPlayerBuysColoursWhileRichThenClosesTheMenu) {
    TestGame t;
    GameManager& gm = ReadyShop(t);
    gm.coin += gm.tablesPrice[0];
    gm.ClickTableButton(0);  // a shop with a warehouse to keep gold for
    t.Frames(1);
    ASSERT_GE(gm.totOpenGoal, 1);
    gm.gold = 1000;
    // The colours' share of the player thinks first, four times a second; the rest of the
    // player answers everything else (and may spend what the colours leave).
    ScriptedPlayer player(*t.engine);
    const FeaturePlay colorsPlay = plays::Colors();
    for (int f = 0; f < 600; ++f) {
        bool acted = f % 15 == 0 && (colorsPlay.popups(player, gm) || colorsPlay.play(player, gm));
        if (!acted) player.Act();
        t.Frames(1);
    }
    std::vector<int> owned;
    for (const auto& s : ColorManager::Surfaces()) {
        int n = 0;
        for (bool b : gm.*(s.owned)) n += b ? 1 : 0;
        owned.push_back(n);
    }
    int bought = 0;
    for (int n : owned) bought += n - 1;  // the first colour of every surface came with the shop
    EXPECT_GE(bought, 6);
    EXPECT_EQ(colorsPlay.columns[0].value(gm), bought);
    // Spread over the surfaces, and the menu closed once the gold ran low.
    EXPECT_LE(*std::max_element(owned.begin(), owned.end()) - *std::min_element(owned.begin(), owned.end()), 1);
    EXPECT_FALSE(gm.PopupColor->activeSelf());
}
