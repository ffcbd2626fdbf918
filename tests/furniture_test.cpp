// Furniture and staff: purchases, capacity, production with the collect button,
// the staff's work and skills, and restarts after each kind of purchase.
#include <gtest/gtest.h>

#include <functional>

#include "SceneQuery.h"
#include "TestGame.h"
#include "coins/Coin.h"
#include "core/Messages.h"
#include "store/StoreScene.h"
#include "store/furniture/Furniture.h"
#include "store/staff/Employee.h"

namespace {

// Compares the full text of the notices in the scene at this moment. A notice that has faded and
// removed itself isn't found, so tests ask soon after the action.
bool Notice(TestGame& t, const std::string& text) {
    for (GetContentText* g : All<GetContentText>(t))
        if (g->getContent == text) return true;
    return false;
}

// Adds up the gold carried by the coins in the scene. Tests of the collect button measure its pay
// by the rise of this sum, not by the balance.
int64_t PendingGold(TestGame& t) {
    int64_t n = 0;
    for (GoldCoin* g : All<GoldCoin>(t)) n += g->getCoin;
    return n;
}

// A started shop with the tutorial already finished. Restart() replaces the manager, so a
// reference taken from gm before it must not be used afterwards; use the returned one. Piece()
// goes through gm and so follows the change.
struct Shop {
    TestGame t;
    GameManager* gm;
    Shop() {
        gm = &t.StartShop();
        t.FinishTutorial();
    }
    // Saves (the next frame writes the files) and starts again on them.
    GameManager& Restart() {
        t.Frames(2);
        gm = &t.Restart();
        t.Frames(1);
        return *gm;
    }
    Furniture* Piece(int f) { return gm->furnitures[static_cast<size_t>(f)]; }
};

// An empty currency matches any piece of the kind. The result is -1 if there is none, and callers
// use it as an index straight away, so the data must contain the kinds asked for.
int FirstOfKind(const std::string& kind, const std::string& currency = "") {
    const auto& p = furniture::Pieces();
    for (size_t f = 0; f < p.size(); ++f)
        if (p[f].kind == kind && (currency.empty() || p[f].currency == currency)) return static_cast<int>(f);
    return -1;
}

// Returns the first member with the role, or -1. The tests find staff by role, so reordering the
// staff table doesn't break them.
int FirstWithRole(int role) {
    const auto& m = staff::Members();
    for (size_t j = 0; j < m.size(); ++j)
        if (m[j].role == role) return static_cast<int>(j);
    return -1;
}

// Only sets the hired flags: no coins are taken and no fame is given. Unlocks and role effects
// follow from the steps of the next frames, so run at least one before checking them.
void Hire(GameManager& gm, std::initializer_list<int> members) {
    for (int j : members) gm.emplOn[static_cast<size_t>(j)] = true;
}

}  // namespace

TEST(FurnitureData, EveryPieceHasAPriceForEachLevel) {
    Shop s;
    ASSERT_EQ(furniture::PieceCount(), 46);
    // Stops before pieces 42 to 45, the workshop ones, which show through the workshop flag and
    // not through a bought level.
    for (int f = 0; f < 42; ++f) {
        const auto& def = furniture::Pieces()[static_cast<size_t>(f)];
        // Prices are indexed by the current level, counting from 0, so a piece whose last level is
        // 5 needs six entries.
        EXPECT_EQ(static_cast<int>(s.gm->furniturePriceTables[static_cast<size_t>(f)].size()), def.lastLevel() + 1) << f;
        EXPECT_NE(def.tab, 0) << f;  // every bought piece is offered in a tab
        EXPECT_EQ(s.Piece(f)->maxLevel, def.lastLevel()) << f;
    }
    ASSERT_GE(staff::MemberCount(), 8);  // enough staff to unlock the last skill
}

// An income piece pays for each of its levels, and an upgrade never pays less than before.
TEST(FurnitureData, IncomeNeverFallsWithAnUpgrade) {
    Shop s;
    // The table is keyed by the piece number as text, and each entry holds the income per level,
    // with level 0 first.
    const auto& t = Data().tables["scene"]["incomePerSecond"];
    for (int f = 0; f < furniture::PieceCount(); ++f) {
        const auto& def = furniture::Pieces()[static_cast<size_t>(f)];
        if (def.kind != "income") continue;
        const std::string key = std::to_string(f);
        ASSERT_TRUE(t.contains(key)) << f;
        ASSERT_EQ(static_cast<int>(t[key].size()), def.lastLevel() + 1) << f;
        // The floor of 1 makes level 1 pay something even if level 0 pays nothing. From there each
        // level must pay at least as much as the one below it.
        for (int lv = 1; lv <= def.lastLevel(); ++lv)
            EXPECT_GE(t[key][static_cast<size_t>(lv)].get<int>(), std::max(1, t[key][static_cast<size_t>(lv - 1)].get<int>()))
                << "piece " << f << " level " << lv;
    }
}

// Capacity: one place per level of a capacity piece, at purchase and at start-up alike.
TEST(Furniture, CapacityFromARugIsTheSameAfterARestart) {
    // Counts on the capacity pieces standing next to each other in the table, so that two places
    // after the first is still a rug.
    const int rug = FirstOfKind("capacity") + 2;  // the third rug
    struct Case {
        int levelsBought;
    } cases[] = {{1}, {3}, {5}};
    for (const Case& c : cases) {
        Shop s;
        GameManager& gm = *s.gm;
        gm.coin = 100000000;
        const int before = gm.totGuest;
        // Each purchase gets its own frame, because a second tap within the same frame is ignored.
        for (int i = 0; i < c.levelsBought; ++i) {
            gm.ClickFurnitureButton(rug);
            s.t.Frames(1);
        }
        EXPECT_EQ(gm.furnitureLevel[static_cast<size_t>(rug)], c.levelsBought);
        EXPECT_EQ(gm.totGuest, before + c.levelsBought);
        GameManager& back = s.Restart();
        EXPECT_EQ(back.furnitureLevel[static_cast<size_t>(rug)], c.levelsBought);
        // The capacity is rebuilt from the saved level at start-up. Counting a level twice, or
        // missing one, would show here as a different total.
        EXPECT_EQ(back.totGuest, before + c.levelsBought) << c.levelsBought;
    }
}

TEST(Furniture, SavedLevelsUpToTheLastSurviveARestart) {
    Shop s;
    GameManager& gm = *s.gm;
    const int rug = FirstOfKind("capacity");
    const int small = 7;  // a two-level piece
    // Writes the last level straight into the saved value, so the test is about loading and needs
    // no purchases.
    gm.furnitureLevel[static_cast<size_t>(rug)] = furniture::Pieces()[static_cast<size_t>(rug)].lastLevel();
    gm.furnitureLevel[static_cast<size_t>(small)] = 2;
    GameManager& back = s.Restart();
    EXPECT_EQ(back.furnitureLevel[static_cast<size_t>(rug)], 5);
    EXPECT_EQ(back.furnitureLevel[static_cast<size_t>(small)], 2);
    // The piece in the scene must take up the loaded level too, not only the manager's number.
    EXPECT_EQ(back.furnitures[static_cast<size_t>(rug)]->level, 5);
}

// Exact prices, fame, refusals and their order.
TEST(Furniture, PurchasesPayExactlyAndRaiseFame) {
    const int coinPiece = 0, goldPiece = FirstOfKind("gold", "gold");
    struct Case {
        const char* name;
        int f;
        int64_t extra;   // money beyond the price
        bool maxed;      // the piece is at its last level
        bool bought;
        const char* message;
    } cases[] = {
        {"coin piece, exact coins", coinPiece, 0, false, true, "furniture.bought"},
        {"gold piece, exact gold", goldPiece, 0, false, true, "furniture.bought"},
        {"one coin short", coinPiece, -1, false, false, "noMoney"},
        {"one gold short", goldPiece, -1, false, false, "noMoney"},
        {"maxed and short: money is tested first", coinPiece, -1, true, false, "noMoney"},
        {"maxed with money", goldPiece, 5, true, false, "furniture.levelMax"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop s;
        GameManager& gm = *s.gm;
        const bool gold = furniture::PaidInGold(c.f);
        const size_t i = static_cast<size_t>(c.f);
        // The manager's level and the scene piece's level are separate values, so both are set to
        // bring the piece to its last level.
        if (c.maxed) {
            gm.furnitureLevel[i] = s.Piece(c.f)->maxLevel;
            s.Piece(c.f)->setLevel(gm.furnitureLevel[i]);
        }
        // Read after the level is set, so the money in each case is measured against the price
        // that applies at that level.
        const int64_t p = gm.furniturePrice[i];
        ASSERT_GT(p, 0);
        (gold ? gm.gold : gm.coin) = p + c.extra;
        const int64_t fame0 = gm.fame, level0 = gm.furnitureLevel[i];
        // The offer is opened first so that the end of the case can tell a purchase, which closes
        // it, from a refusal, which leaves it open.
        gm.ClickGetMainPop2FR(c.f);
        gm.ClickFurnitureButton(c.f);
        s.t.Frames(1);
        EXPECT_TRUE(Notice(s.t, Txt(c.message)));
        if (c.bought) {
            EXPECT_EQ(gold ? gm.gold : gm.coin, 0);
            // Fame is a tenth of a coin price but ten times a gold price: 500 coins would add 50
            // fame, and 30 gold would add 300.
            EXPECT_EQ(gm.fame, fame0 + (gold ? p * 10 : p / 10));
            EXPECT_EQ(gm.furnitureLevel[i], level0 + 1);
            // The price now shown is the table entry for the level just reached.
            EXPECT_EQ(gm.furniturePrice[i], gm.furniturePriceTables[i][static_cast<size_t>(level0 + 1)]);
            EXPECT_FALSE(IsActive(gm.MainPopUp2));
        } else {
            EXPECT_EQ(gold ? gm.gold : gm.coin, p + c.extra);
            EXPECT_EQ(gm.fame, fame0);
            EXPECT_EQ(gm.furnitureLevel[i], level0);
            EXPECT_TRUE(IsActive(gm.MainPopUp2));
        }
    }
}

TEST(Furniture, ADoubleTapInOneFrameBuysOnce) {
    Shop s;
    GameManager& gm = *s.gm;
    gm.coin = 1000000;
    gm.ClickFurnitureButton(0);
    // There is money for both taps, so only the guard within a frame can refuse the second one.
    // After the next frame the same tap buys again.
    gm.ClickFurnitureButton(0);
    EXPECT_EQ(gm.furnitureLevel[0], 1);
    s.t.Frames(1);
    gm.ClickFurnitureButton(0);
    EXPECT_EQ(gm.furnitureLevel[0], 2);
}

TEST(Furniture, TheOfferOfTheLastLevelShowsItWithADisabledButton) {
    Shop s;
    GameManager& gm = *s.gm;
    const int f = 6;
    const int last = s.Piece(f)->maxLevel;
    gm.furnitureLevel[static_cast<size_t>(f)] = last;
    s.Piece(f)->setLevel(last);
    gm.ClickGetMainPop2FR(f);
    s.t.Frames(1);
    MiniPopup* pop = gm.MainPopUp2->GetBehaviour<MiniPopup>();
    EXPECT_EQ(pop->type, "FR");
    // At the last level the offer shows that level, its name and its picture, since there is no
    // next one to show.
    EXPECT_EQ(pop->level, last);
    EXPECT_FALSE(pop->btnSts);
    EXPECT_FALSE(pop->btn->button->interactable);
    EXPECT_EQ(pop->ObjNameText->text->text, s.Piece(f)->strObjName[static_cast<size_t>(last)]);
    EXPECT_EQ(pop->image->image->picture, furniture::Pieces()[static_cast<size_t>(f)].pictures.back());
}

TEST(Furniture, AGoldPiecesNextPriceIsWhatARestartComputes) {
    Shop s;
    GameManager& gm = *s.gm;
    // An ice piece, paid for in gold. Buying it takes it from level 0 to 1, so the price shown
    // next is entry 1 of its table.
    const int f = FirstOfKind("ice");
    gm.gold = 100000;
    gm.ClickFurnitureButton(f);
    s.t.Frames(1);
    const int shown = gm.furniturePrice[static_cast<size_t>(f)];
    EXPECT_EQ(shown, gm.furniturePriceTables[static_cast<size_t>(f)][1]);
    EXPECT_EQ(s.Restart().furniturePrice[static_cast<size_t>(f)], shown);
}

// Production: the timer stops while the button is shown; a tap pays and restarts it;
// a restart keeps the timer where it was.
TEST(Furniture, ProductionTimerWithTheButtonShown) {
    Shop s;
    GameManager& gm = *s.gm;
    const int f = FirstOfKind("gold", "coin");
    Furniture* p = s.Piece(f);
    gm.furnitureLevel[static_cast<size_t>(f)] = 1;
    p->setLevel(1);
    ASSERT_GT(p->goldSpawnTime, 0);
    const float period = 20;  // shorter than the piece's own, to keep the test quick
    p->goldSpawnTime = period;
    // 19 of the 20 seconds pass without a button, and two more take the timer past the period.
    s.t.Seconds(period - 1);
    EXPECT_FALSE(p->btnOn);
    s.t.Seconds(2);
    ASSERT_TRUE(p->btnOn);
    EXPECT_TRUE(IsActive(p->Btn));
    // The timer has to hold this value for the 30 seconds the button waits. Waiting neither earns
    // a second payment nor carries time over into the next period.
    const float stopped = p->goldCurTime;
    s.t.Seconds(30);
    EXPECT_FLOAT_EQ(p->goldCurTime, stopped);

    // Under an open popup the tap does nothing.
    gm.ClickTableMenu();
    s.t.Frames(1);
    ASSERT_TRUE(gm.PopupOn);
    // Calls the handler directly, so the refusal comes from the piece's own check for an open
    // popup and not from the menu catching the touch.
    p->ClickButton(0, 0);
    EXPECT_TRUE(p->btnOn);
    gm.ClickTablesMenuExit();
    s.t.Frames(1);

    const int64_t pending0 = PendingGold(s.t);
    p->ClickButton(0, 0);
    EXPECT_FALSE(p->btnOn);
    EXPECT_FALSE(IsActive(p->Btn));
    EXPECT_EQ(PendingGold(s.t), pending0 + p->getCoin);
    EXPECT_FLOAT_EQ(p->goldCurTime, 0);
    s.t.Seconds(period / 2);
    // The running timer is mirrored into the manager's array, and this is the value a restart
    // brings back to the piece.
    const float halfway = gm.furnitureGoldCurTime[static_cast<size_t>(f)];
    EXPECT_NEAR(halfway, period / 2, 0.1f);

    GameManager& back = s.Restart();
    Furniture* q = back.furnitures[static_cast<size_t>(f)];
    // The restarted piece has its period from the data again, so the short one is set a second
    // time. Without it, the half period below wouldn't be enough.
    q->goldSpawnTime = period;
    EXPECT_NEAR(q->goldCurTime, halfway, 0.1f);
    EXPECT_FALSE(q->btnOn);
    s.t.Seconds(period / 2 + 0.2f);
    EXPECT_TRUE(q->btnOn);
}

// The collect button answers a finger in its room, and not through an open menu.
TEST(Furniture, TheCollectButtonAnswersATapInItsRoomButNotUnderAMenu) {
    Shop s;
    GameManager& gm = *s.gm;
    const int f = FirstOfKind("gold", "coin");
    ASSERT_EQ(furniture::Pieces()[static_cast<size_t>(f)].room, "depot");
    Furniture* p = s.Piece(f);
    gm.furnitureLevel[static_cast<size_t>(f)] = 1;
    p->setLevel(1);
    // Puts the timer at the end of its period, so the next frame shows the button without a long
    // wait.
    p->goldCurTime = p->goldSpawnTime;
    s.t.Frames(1);
    ASSERT_TRUE(p->btnOn);
    s.t.Script("press LeftBuuton");
    // Gives the camera time to reach the depot, so the canvas point worked out below is the
    // button's resting place.
    s.t.Seconds(2);
    ASSERT_EQ(gm.cameraPos, -1);
    const eng::Vec2 at = s.t.engine->camera.WorldToCanvas(p->Btn->position());
    gm.ClickTableMenu();
    s.t.Frames(1);
    s.t.Tap(at.x, at.y);  // the menu takes it (here it opens an offer)
    EXPECT_TRUE(p->btnOn);
    // The tap on the menu opened an offer, so both that offer and the menu must be closed before
    // the same point can reach the button.
    s.t.Script("press MiniPopupClose");
    gm.ClickTablesMenuExit();
    s.t.Frames(1);
    ASSERT_FALSE(gm.PopUpSts());
    const int64_t pending0 = PendingGold(s.t);
    s.t.Tap(at.x, at.y);
    EXPECT_FALSE(p->btnOn);
    EXPECT_EQ(PendingGold(s.t), pending0 + p->getCoin);
}

// Every producing piece's collect button can be tapped in its room, the workshop's
// offer card included (a locked workshop shows it over the room).
TEST(Furniture, NoWidgetCoversACollectButton) {
    Shop s;
    GameManager& gm = *s.gm;
    // A locked workshop puts its offer card over the room, which makes this the case with the most
    // to cover a button.
    gm.workShopOn = false;
    std::vector<int> producing;
    for (int f = 0; f < furniture::PieceCount(); ++f) {
        const auto& def = furniture::Pieces()[static_cast<size_t>(f)];
        // Leaves out pieces that aren't offered in a tab and those that don't produce through a
        // collect button.
        if (def.tab < 1 || (def.kind != "gold" && def.kind != "ice")) continue;
        Furniture* p = s.Piece(f);
        gm.furnitureLevel[static_cast<size_t>(f)] = 1;
        p->setLevel(1);
        p->goldCurTime = p->goldSpawnTime;
        producing.push_back(f);
    }
    ASSERT_FALSE(producing.empty());
    s.t.Frames(1);
    // Each entry is a room, the press that leads there from the shop and the press that leads
    // back. The shop itself needs neither, so its strings are empty and no press is scripted.
    for (auto [room, press, back] : {std::tuple{"depot", "LeftBuuton", "RightBuuton"}, std::tuple{"shop", "", ""},
                                     std::tuple{"make", "RightBuuton", "LeftBuuton"}}) {
        if (*press) s.t.Script(std::string("press ") + press);
        s.t.Seconds(2);
        for (int f : producing) {
            if (furniture::Pieces()[static_cast<size_t>(f)].room != room) continue;
            Furniture* p = s.Piece(f);
            ASSERT_TRUE(p->btnOn) << f;
            const eng::Vec2 at = s.t.engine->camera.WorldToCanvas(p->Btn->position());
            const eng::Object* over = s.t.engine->UIHit(at);
            // The text after << is evaluated only when the check fails, and then over isn't null,
            // so reading its name here is fine.
            EXPECT_EQ(over, nullptr) << "piece " << f << " in " << room << " under " << over->name;
            // No widget in the way isn't enough: the pick into the scene must also hit this
            // piece's own button and not another object in front of it.
            EXPECT_EQ(s.t.engine->RayPick(at), p->Btn) << "piece " << f;
        }
        if (*back) s.t.Script(std::string("press ") + back);
        s.t.Seconds(2);
    }
}

TEST(Furniture, TheWalkingPieceTurnsAtBothEnds) {
    Shop s;
    const int f = 31;
    ASSERT_EQ(furniture::Pieces()[f].anim, "walk");
    s.gm->furnitureLevel[f] = 1;
    Furniture* p = s.Piece(f);
    p->setLevel(1);
    const auto& w = FeatureNode("furniture.walk");
    const float left = w["left"].get<float>(), right = w["right"].get<float>();
    float minX = 1e9f, maxX = -1e9f;
    bool mirroredGoingRight = true;
    // Runs for 30 game seconds, long enough for the piece to reach both ends of its walk.
    for (int i = 0; i < static_cast<int>(30 / s.t.dt); ++i) {
        const float x0 = p->gameObject->localPosition.x;
        s.t.Frames(1);
        const float x1 = p->gameObject->localPosition.x;
        minX = std::min(minX, x1);
        maxX = std::max(maxX, x1);
        // Looks only at frames in which the piece moved right; in each of those the picture must
        // be mirrored.
        if (x1 > x0 && !p->spriteRenderer->flipX) mirroredGoingRight = false;
    }
    // The extremes must equal the limits from the data, so the piece stops exactly at an end and
    // doesn't overshoot by part of a frame's step.
    EXPECT_FLOAT_EQ(minX, left);
    EXPECT_FLOAT_EQ(maxX, right);
    EXPECT_TRUE(mirroredGoingRight);
}

TEST(Furniture, WorkshopPiecesShowAtLevelOneWhileTheirSavedLevelStaysZero) {
    Shop s;
    s.gm->workShopOn = true;
    s.t.Frames(1);
    for (int f = 42; f <= 45; ++f) {
        // Opening the workshop raises the pieces in the scene to level 1 without touching the
        // saved levels. The restart below must therefore show them again from the workshop flag
        // alone.
        EXPECT_EQ(s.Piece(f)->level, 1) << f;
        EXPECT_EQ(s.gm->furnitureLevel[static_cast<size_t>(f)], 0) << f;
    }
    GameManager& back = s.Restart();
    for (int f = 42; f <= 45; ++f) {
        EXPECT_EQ(back.furnitures[static_cast<size_t>(f)]->level, 1) << f;
        EXPECT_EQ(back.furnitureLevel[static_cast<size_t>(f)], 0) << f;
    }
}

// ---------------------------------------------------------------- staff

TEST(Staff, HiringTheSecondUnlocksSkillZeroOnTheNextFrame) {
    Shop s;
    GameManager& gm = *s.gm;
    // Exactly the two prices together, so the second hire also proves that a balance equal to the
    // price is enough.
    gm.coin = staff::Members()[0].price + staff::Members()[1].price;
    const int64_t fame0 = gm.fame;
    const int event1N0 = gm.event1N;
    gm.ClickGetEmplsButton(0);
    s.t.Frames(1);
    gm.ClickGetEmplsButton(1);  // exactly the coins left
    EXPECT_EQ(gm.coin, 0);
    EXPECT_EQ(gm.fame, fame0 + staff::Members()[0].price + staff::Members()[1].price);
    EXPECT_TRUE(gm.defQuest[3]);
    // Hiring only sets the member's state. The unlock is made by a frame step, so it is absent
    // here and present after the next frame.
    EXPECT_FALSE(gm.emplsSkillAct[0]);
    s.t.Frames(1);
    EXPECT_TRUE(gm.emplsSkillAct[0]);
    EXPECT_EQ(gm.emplsSkillLevel[0], 1);
    EXPECT_EQ(gm.event1N, event1N0 + 5);
    EXPECT_EQ(gm.event1Plus, 5);
    // The label shows the price of the next upgrade, the level times 100, which is 100 at level 1.
    EXPECT_EQ(gm.emplsSkillText[0]->text->text, "100");
    EXPECT_FALSE(IsActive(gm.emplsSkillLock[0]));
    EXPECT_TRUE(IsActive(gm.EmplHire[1]));
    // Hiring again is refused.
    gm.coin = 1000000;
    s.t.Frames(1);
    gm.ClickGetEmplsButton(1);
    s.t.Frames(1);
    EXPECT_TRUE(Notice(s.t, Txt("staff.alreadyHired")));
    EXPECT_EQ(gm.coin, 1000000);
}

TEST(Staff, SkillsUnlockByTheNumberHired) {
    // The cases step through the thresholds: the first skill opens with the second member, the
    // third with the sixth. The second is open by five and the last by eight.
    struct Case {
        int hired;
        bool act[4];
    } cases[] = {{1, {false, false, false, false}}, {2, {true, false, false, false}}, {5, {true, true, false, false}},
                 {6, {true, true, true, false}},    {8, {true, true, true, true}}};
    for (const Case& c : cases) {
        Shop s;
        for (int j = 0; j < c.hired; ++j) s.gm->emplOn[static_cast<size_t>(j)] = true;
        s.t.Frames(1);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.gm->emplsSkillAct[static_cast<size_t>(k)], c.act[k]) << c.hired << " hired, skill " << k;
            EXPECT_EQ(s.gm->emplsSkillLevel[static_cast<size_t>(k)], c.act[k] ? 1 : 0);
        }
    }
}

TEST(Staff, SkillUpgradesCostLevelTimesAHundredAndStopAtEight) {
    struct Case {
        int level;
        int64_t gold;
        const char* message;
        bool upgraded;
    } cases[] = {
        {0, 1000, "staff.skillLocked", false},
        {7, 700, "staff.upgraded", true},
        {7, 699, "staff.noGold", false},
        {8, 5000, "staff.skillMax", false},
        {1, 100, "staff.upgraded", true},
    };
    for (const Case& c : cases) {
        Shop s;
        GameManager& gm = *s.gm;
        // Level and unlocked flag are set together, because a skill above level 0 is an unlocked
        // one.
        gm.emplsSkillLevel[1] = c.level;
        gm.emplsSkillAct[1] = c.level > 0;
        gm.gold = c.gold;
        const int64_t fame0 = gm.fame;
        const int per0 = gm.goldEventPer;
        gm.EmplsSkillUpgrade(1);
        s.t.Frames(1);
        EXPECT_TRUE(Notice(s.t, Txt(c.message))) << c.level << " " << c.gold;
        if (c.upgraded) {
            // At level 7 the upgrade takes 700 gold and gives 70,000 fame, and at 699 gold it is
            // refused. It leads to level 8, where the button disappears.
            EXPECT_EQ(gm.gold, c.gold - c.level * 100);
            EXPECT_EQ(gm.fame, fame0 + c.level * 10000);
            EXPECT_EQ(gm.emplsSkillLevel[1], c.level + 1);
            EXPECT_EQ(gm.goldEventPer, per0 + 10);
            EXPECT_TRUE(gm.defQuest[16]);
        } else {
            EXPECT_EQ(gm.gold, c.gold);
            EXPECT_EQ(gm.emplsSkillLevel[1], c.level);
        }
        EXPECT_EQ(IsActive(gm.emplSkillBtn[1]), gm.emplsSkillLevel[1] < 8);
    }
}

TEST(Staff, TheCollectorVisitsOneOpenSpotEveryFiveSeconds) {
    Shop s;
    GameManager& gm = *s.gm;
    // The number of open stands and the flag of each stand are separate values and have to agree.
    gm.totOpenGoal = 4;
    for (int k = 0; k < 4; ++k) gm.openGoods[static_cast<size_t>(k)] = true;
    const int j = FirstWithRole(2);
    Hire(gm, {j});
    // Puts one coin at each of nine spots, including some beyond the four open stands, which the
    // collector must leave alone.
    for (int k = 0; k < 9; ++k) gm.SpawnCoin(k, 1);
    std::vector<int> visits;
    for (int i = 0; i < static_cast<int>(26 / s.t.dt); ++i) {
        const int before = gm.emplCheckTable;
        s.t.Frames(1);
        // The counter's value before it moves on is the spot just visited. A value of 4, past the
        // last open stand, stands for a return to spot 0, so it is recorded as 0.
        if (gm.emplCheckTable != before) visits.push_back(before >= gm.totOpenGoal ? 0 : before);
    }
    // 26 seconds hold five visits of five seconds each: the four open stands and then the first
    // again.
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 3, 0}));
    // Spots 0-3 were collected, spots beyond the open stands were not.
    s.t.Seconds(5);
    EXPECT_EQ(gm.getCoinTot[0] + gm.getCoinTot[1] + gm.getCoinTot[2] + gm.getCoinTot[3], 0);
    EXPECT_EQ(gm.getCoinTot[5], 1);
}

// The restocker fills one open stand every five seconds, in stand order, and comes round again.
TEST(Staff, TheRestockerFillsOneOpenStandEveryFiveSeconds) {
    Shop s;
    GameManager& gm = *s.gm;
    gm.totOpenGoal = 3;
    for (int k = 0; k < 3; ++k) {
        gm.openGoods[static_cast<size_t>(k)] = true;
        // Empties every slot of the stand and of its warehouse, then puts 100 into slot 0 alone,
        // so that slot is the only one that can be refilled.
        gm.BoxOf(k).assign(gm.BoxOf(k).size(), 0);
        gm.BoxOf(k)[0] = 100;
        gm.CurGoodsOf(k).assign(gm.CurGoodsOf(k).size(), 0);
    }
    // The shop counts as full and the next arrival is put far off. Otherwise a customer could take
    // goods and spoil the count.
    gm.curGuest = gm.totGuest;  // no customer takes anything meanwhile
    gm.spawnTime = 1e9f;
    Hire(gm, {FirstWithRole(3)});
    auto filled = [&] {
        std::vector<bool> f;
        for (int k = 0; k < 3; ++k) f.push_back(gm.CurGoodsOf(k)[0] == gm.totGoods[static_cast<size_t>(k)]);
        return f;
    };
    const std::vector<std::vector<bool>> expect = {
        {false, false, false}, {true, false, false}, {true, true, false}, {true, true, true}};
    // Half a second short of the first visit, so each later check, five seconds on, falls between
    // two visits and not on the edge of one.
    s.t.Seconds(4.5f);
    for (size_t round = 0; round < expect.size(); ++round) {
        if (round > 0) s.t.Seconds(5);
        EXPECT_EQ(filled(), expect[round]) << "after " << round << " visits";
    }
    // Round again: stand 0, emptied meanwhile, is filled from its warehouse.
    gm.CurGoodsOf(0)[0] = 0;
    s.t.Seconds(5);
    EXPECT_EQ(gm.CurGoodsOf(0)[0], gm.totGoods[0]);
    // Two refills of a full stand have left the warehouse by now, one in the first round and one
    // in this one.
    EXPECT_EQ(gm.BoxOf(0)[0], 100 - 2 * gm.totGoods[0]);
}

TEST(Staff, OneOffRolesApplyOncePerRunAndARestartChangesNothing) {
    Shop s;
    GameManager& gm = *s.gm;
    const int capacity = FirstWithRole(4), twoItems = FirstWithRole(6), doublePay = FirstWithRole(1);
    const int base = gm.totGuest, plusN0 = gm.plusN, empl1Act0 = gm.empl1Act;
    Hire(gm, {capacity, twoItems, doublePay});
    // Skill 2 unlocked and raised once.
    gm.emplsSkillAct[2] = true;
    // Three members don't unlock this skill, so the test sets the level and adds the two bonuses
    // of 50 an unlock would bring. The upgrade below then has a level 1 to raise, for 100 gold.
    gm.emplsSkillLevel[2] = 1;
    gm.plusN += 50;
    gm.empl1Act += 50;
    gm.gold = 100;
    gm.EmplsSkillUpgrade(2);
    // Several frames run, so a role that added its bonus in each frame instead of once would
    // already give too large a sum.
    s.t.Frames(3);
    const int tot = gm.totGuest, plusN = gm.plusN, empl1Act = gm.empl1Act;
    EXPECT_EQ(tot, base + 1);
    // 50 of each rise is the bonus set by hand. The remaining 60 here and 100 below come from the
    // hired roles and the upgrade together.
    EXPECT_EQ(plusN, plusN0 + 50 + 50 + 10);
    EXPECT_EQ(empl1Act, empl1Act0 + 50 + 50 + 50);
    // Restarts twice: a bonus that was both saved and applied again at start-up would grow with
    // each run.
    for (int run = 0; run < 2; ++run) {
        GameManager& back = s.Restart();
        s.t.Frames(2);
        EXPECT_EQ(back.totGuest, tot) << run;
        EXPECT_EQ(back.plusN, plusN) << run;
        EXPECT_EQ(back.empl1Act, empl1Act) << run;
    }
}

// A restart after each kind of purchase restores the same state.
TEST(Purchases, ARestartAfterEachKindRestoresTheSameState) {
    struct Case {
        const char* name;
        std::function<void(GameManager&)> buy;
    };
    const Case cases[] = {
        {"coin piece", [](GameManager& g) { g.ClickFurnitureButton(2); }},
        {"gold piece", [](GameManager& g) { g.ClickFurnitureButton(FirstOfKind("gold", "gold")); }},
        {"rug", [](GameManager& g) { g.ClickFurnitureButton(FirstOfKind("capacity")); }},
        {"fitting room", [](GameManager& g) { g.ClickFurnitureButton(FirstOfKind("fitting")); }},
        {"staff member", [](GameManager& g) { g.ClickGetEmplsButton(FirstWithRole(4)); }},
        {"skill upgrade", [](GameManager& g) { g.EmplsSkillUpgrade(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop s;
        GameManager& gm = *s.gm;
        gm.coin = 10000000;
        gm.gold = 100000;
        // Two members unlock skill 0, which the skill upgrade case needs. The frames after it let
        // the unlock settle before the purchase.
        Hire(gm, {0, 1});
        s.t.Frames(2);
        c.buy(gm);
        s.t.Frames(2);
        // Gathers balances, bonuses and levels into one list, so a single comparison covers them
        // all. Values worked out at start-up, such as prices and capacity, are included because
        // they must agree with what play produced.
        auto snapshot = [](GameManager& g) {
            std::vector<int64_t> v = {g.coin, g.gold, g.fame, g.totGuest, g.plusN, g.empl1Act, g.event1N, g.event1Plus,
                                      g.goldEventPer, g.iceEventPer, g.fitOn ? 1 : 0};
            for (int l : g.furnitureLevel) v.push_back(l);
            for (int p : g.furniturePrice) v.push_back(p);
            for (int l : g.emplsSkillLevel) v.push_back(l);
            for (bool e : g.emplOn) v.push_back(e);
            for (size_t f = 0; f < g.furnitures.size(); ++f) v.push_back(g.furnitures[f] ? g.furnitures[f]->level : -1);
            return v;
        };
        const auto before = snapshot(gm);
        // The coin balance is part of the snapshot, so the few frames a restart runs must stay
        // short of an income payment, or the comparison would fail for a reason unrelated to
        // saving.
        EXPECT_EQ(snapshot(s.Restart()), before);
    }
}
