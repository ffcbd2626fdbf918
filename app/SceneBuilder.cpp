// Builds the game scene "Proto1": the three rooms, the top bar, the menu bar,
// the room arrows and the popups, then the controller that owns them all.
// Each subsystem adds its own objects through its Build...() function.
#include "app/SceneBuilder.h"

#include "coins/LevelPop.h"
#include "core/Features.h"
#include "core/GameManager.h"
#include "core/Level.h"
#include "core/Messages.h"
#include "core/Tables.h"
#include "store/colors/ColorManager.h"
#include "core/Bounce.h"
#include "ui/CameraContol.h"
#include "ui/GameOp.h"
#include "ui/Menus.h"
#include "ui/Popups.h"
#include "ui/TouchManager.h"
#include "ui/Widgets.h"

using namespace ui;

namespace {

// Reads a layout entry as a point and drops its z. UISize and WorldSize go through the same
// lookup, so a size is stored in the layout just like a position; the separate names only tell the
// reader what is meant at the call.
eng::Vec2 UIPoint(const std::string& path) {
    Vec3 p = LayoutPoint(path);
    return {p.x, p.y};
}

eng::Vec2 UISize(const std::string& path) { return UIPoint(path); }

eng::Vec2 WorldSize(const std::string& path) { return UIPoint(path); }

// Handlers wrapped this way receive the controller as an argument when they run, so the lambdas
// below need no capture and hold no pointer from build time.
template <class F>
std::function<void(int)> Op(F f) {
    return GameOp(f);
}

// Fills the colour lists, then makes a wall and a floor sprite for each room and hands their
// Background behaviours to the ColorManager, which therefore has to exist first.
void BuildRooms(eng::Scene& sc, GameManager& gm, ColorManager& colors) {
    // Ties a room's layout key to the two ColorManager fields that will receive its pictures. They
    // are pointers to pointers so that the loop below can write into the fields themselves.
    struct Room {
        const char* key;
        Background** wall;
        Background** floor;
    };
    Room rooms[] = {{"shop", &colors.MainBackWall, &colors.MainBackFloor},
                    {"depot", &colors.DepotBackWall, &colors.DepotBackFloor},
                    {"make", &colors.MakeBackWall, &colors.MakeBackFloor}};
    // The hex string and the parsed colour are pushed together, so index i means the same colour
    // in both lists. Anything that adds to one must add to the other.
    for (const auto& hex : LayoutNode("ui.roomColors")) {
        colors.colorCode.push_back(hex.get<std::string>());
        colors.color.push_back(ColorManager::ParseHex(colors.colorCode.back()));
    }
    Vec3 wallPos = LayoutPoint("world.wall.pos"), floorPos = LayoutPoint("world.floor.pos");
    for (auto& r : rooms) {
        // The key builds both layout paths and object names: depot reads world.rooms.depot.x,
        // .wall and .floor, and its sprites become wall_depot and floor_depot.
        std::string base = std::string("world.rooms.") + r.key;
        float x = LayoutNode(base + ".x").get<float>();
        // The layout keeps one wall position for all rooms, and the room's x shifts it sideways: a
        // room at 1000 with a wall x of 5 puts the sprite at 1005. The floor below works the same
        // way.
        Object* wall = Sprite(sc, nullptr, std::string("wall_") + r.key, LayoutNode(base + ".wall").get<std::string>(),
                              {x + wallPos.x, wallPos.y, 0}, WorldSize("world.wall.size"), "Background", 1);
        Object* floor = Sprite(sc, nullptr, std::string("floor_") + r.key,
                               LayoutNode(base + ".floor").get<std::string>(), {x + floorPos.x, floorPos.y, 0},
                               WorldSize("world.floor.size"), "Background", 0);
        *r.wall = wall->AddBehaviour<Background>();
        *r.floor = floor->AddBehaviour<Background>();
    }
    // Walls between the rooms, so a slide never shows past their backgrounds.
    const auto& div = LayoutNode("world.divider");
    // Numbers the dividers divider0, divider1 and so on. The length of xs decides how many there
    // are, and an empty list makes none.
    int d = 0;
    for (const auto& x : div["xs"])
        Sprite(sc, nullptr, "divider" + std::to_string(d++), "room_divider",
               {x.get<float>(), div["y"].get<float>(), 0}, {div["size"][0].get<float>(), div["size"][1].get<float>()},
               "Background", 2);
    Sprite(sc, nullptr, "counter", "counter", LayoutPoint("world.counter.pos"), WorldSize("world.counter.size"), "Floor", 5);
    Sprite(sc, nullptr, "workbench", "workbench", LayoutPoint("world.workbench.pos"), WorldSize("world.workbench.size"),
           "Floor", 5);
    (void)gm;
}

// Places the top bar's widgets and stores in the controller those that change later. It reads no
// saved values: the counters start at "0" and the rank title empty, so the real figures have to be
// written after this has run.
void BuildTopBar(eng::Scene& sc, GameManager& gm) {
    Image(sc, nullptr, "topbar", "topbar", UIPoint("ui.topbar.pos"), UISize("ui.topbar.size"));
    eng::Vec2 ts = UISize("ui.counterTextSize"), is = UISize("ui.counterIconSize");
    // Turning raycastTarget off keeps a picture from catching taps meant for something under it.
    auto picture = [&](const char* name, const char* pic, const char* at) {
        Object* o = Image(sc, nullptr, name, pic, UIPoint(at), is);
        o->image->raycastTarget = false;
        return o;
    };
    // Amounts grow while the label's box stays the same size, so the text may not wrap and has 18
    // as its smallest size.
    auto counter = [&](const char* name, const char* at, int size) {
        Object* o = Label(sc, nullptr, name, "0", UIPoint(at), ts, size, kInk, eng::Align::Left, true);
        o->text->wrap = false;
        o->text->minSize = 18;
        return o;
    };
    // The controller keeps the Bounce behaviour here, not the object that carries it, unlike
    // FameImage below, which is the object itself.
    gm.CoinImage = picture("CoinImage", "icon_coin", "ui.coinIcon")->AddBehaviour<Bounce>();
    gm.GoldImage = picture("GoldImage", "icon_gold", "ui.goldIcon")->AddBehaviour<Bounce>();
    gm.IceImage = picture("IceImage", "icon_ice", "ui.iceIcon")->AddBehaviour<Bounce>();
    gm.CoinText = counter("CoinText", "ui.coinText", 32);
    gm.GoldText = counter("GoldText", "ui.goldText", 32);
    gm.IceText = counter("IceText", "ui.iceText", 32);

    // Second row: rank badge and title, the shop level, the advert passes.
    gm.FameImage = picture("FameImage", "rank_0", "ui.fameImage");
    gm.FameText = Label(sc, nullptr, "FameText", "", UIPoint("ui.fameText"), UISize("ui.fameTextSize"), 26, kInk,
                        eng::Align::Left, true);
    gm.FameText->text->minSize = 16;
    // The three stars of the rank: one more earned at each level, a new rank every third.
    const auto& stars = LayoutNode("ui.tierStars");
    // The star's number is one more than its index in the layout: TierStar3 stands at x[2] and
    // gets num 3. The layout therefore needs at least three x values. In the sprite list the empty
    // star comes first and the earned one second.
    for (int s = 0; s < 3; ++s) {
        Object* star = Image(sc, nullptr, "TierStar" + std::to_string(s + 1), "star_empty",
                             {stars["x"][static_cast<size_t>(s)].get<float>(), stars["y"].get<float>()},
                             UISize("ui.tierStars.size"));
        star->image->raycastTarget = false;
        auto* ic = star->AddBehaviour<ImageChange>();
        ic->gameManager = &gm;
        ic->type = "STAR";
        ic->num = s + 1;
        ic->sprite = {"star_empty", "star"};
    }
    Object* lv = Image(sc, nullptr, "LevelBadge", "btn_primary", UIPoint("ui.levelText"), UISize("ui.levelTextSize"));
    lv->image->raycastTarget = false;
    // A child of the badge, so its position is an offset from the badge, not a place on the
    // canvas, and it moves and hides with it.
    Object* lvText = Label(sc, lv, "LevelText", "", {0, -2}, UISize("ui.levelTextSize"), 24, kWhite,
                           eng::Align::Center, true);
    lvText->text->wrap = false;
    lvText->AddBehaviour<ShopLevelLabel>()->prefix = Txt("topBar.levelPrefix");
    // The fame toward the next level: a thin bar under the badge; the badge and bar tell the numbers when tapped.
    Object* fameTap = Button(sc, nullptr, "FameBarButton", "", UIPoint("ui.fameBar.tapPos"), UISize("ui.fameBar.tapSize"), "",
                             nullptr);
    // Alpha 0 makes the button invisible while it stays active and can still be tapped. Hiding it
    // with SetActive would take the bar away too, as the bar is its child.
    fameTap->image->color = {1, 1, 1, 0};
    auto* fame = fameTap->AddBehaviour<FameBar>();
    // The pointer is captured once the behaviour exists, which is why the button was made with a
    // null handler. Both sit on the same object, so the handler does not outlive what it calls.
    fameTap->button->onClick = [fame](int) { fame->Tell(); };
    fame->bar = sc.Create("FameBar", fameTap, true);
    eng::Vec2 barAt = UIPoint("ui.fameBar.pos"), tapAt = UIPoint("ui.fameBar.tapPos");
    // The layout gives the bar and the tap area in the same canvas coordinates, but the bar is a
    // child of the area, so the area's position is taken off. With the bar at x 120 and the area
    // at 100, the local x is 20.
    fame->bar->localPosition = {barAt.x - tapAt.x, barAt.y - tapAt.y, 0};
    fame->bar->size = UISize("ui.fameBar.size");
    fame->bar->slider = std::make_unique<eng::SliderWidget>();
    fame->bar->slider->fill = kMint;
    fame->bar->slider->back = {0.23f, 0.25f, 0.35f, 0.55f};
    picture("AdsPassIcon", "icon_adpass", "ui.adPassIcon");
    gm.AdsPassText = counter("AdsPassText", "ui.adPassText", 28);

    // While saving fails, a small mark stays on the top bar.
    Object* holder = sc.Create("NotSavedHolder", sc.canvas(), true);
    Object* mark = Button(sc, holder, "NotSavedMark", "", UIPoint("ui.notSavedMark.pos"), UISize("ui.notSavedMark.size"),
                          "", GameOp([](GameManager& g, int) {
                              g.BtnClickSound2();
                              g.getContentText(Txt("persistence.saveNotSaved"));
                          }));
    mark->image->color = kCoral;
    Object* markText = Label(sc, mark, "NotSavedMarkText", Txt("topBar.notSaved"), {0, 0}, UISize("ui.notSavedMark.size"),
                             18, kWhite, eng::Align::Center, true);
    markText->text->wrap = false;
    markText->text->minSize = 12;
    mark->SetActive(false);
    // The behaviour sits on the holder, which stays active, and not on the mark, which starts
    // hidden. On the mark it would be switched off along with it and could not bring it back.
    holder->AddBehaviour<NotSavedMark>()->mark = mark;
}

void BuildMenuBar(eng::Scene& sc, GameManager& gm) {
    const auto& bar = LayoutNode("ui.menuBar");
    float y = bar["y"].get<float>(), x0 = bar["x0"].get<float>(), dx = bar["dx"].get<float>();
    float labelY = bar["labelY"].get<float>();
    eng::Vec2 size{bar["size"][0].get<float>(), bar["size"][1].get<float>()};
    eng::Vec2 labelSize{bar["labelSize"][0].get<float>(), bar["labelSize"][1].get<float>()};
    // A plate behind the bar keeps the labels readable over any floor colour.
    Image(sc, nullptr, "MenuBarPlate", "", UIPoint("ui.menuBar.plate.pos"), UISize("ui.menuBar.plate.size"),
          {kCream.r, kCream.g, kCream.b, 0.92f});
    // An entry's index in the array below sets its place on the bar, its label in the menu texts
    // and the column the dots refer to. Reordering or inserting an entry means changing the texts
    // and dotX as well.
    struct Entry {
        const char* name;
        const char* icon;
        std::function<void(int)> fn;
    };
    Entry entries[] = {
        {"GoodsMenuButton", "menu_goods", Op([](GameManager& g, int) { g.ClickGoodsMenu(); })},
        {"EmplsMenuButton", "menu_staff", Op([](GameManager& g, int) { g.ClickEmplsMenu(); })},
        {"TableMenuButton", "menu_tables", Op([](GameManager& g, int) { g.ClickTableMenu(); })},
        {"Menu2MakingBtn", "menu_workshop", Op([](GameManager& g, int) { g.ClickMakingMenu(); })},
        {"EventMenuButton", "menu_event", Op([](GameManager& g, int) { g.ClickEventMenu(); })},
        {"ShopButton", "menu_shop", Op([](GameManager& g, int) { g.ShopPopupOpen(); })},
        {"QuestButton", "menu_quest", Op([](GameManager& g, int) { g.QuestPopOpen(); })},
        {"SettingButton", "menu_setting", Op([](GameManager& g, int) { g.OpenSettingPopup(); })},
    };
    const auto& labels = Data().texts["menu"];
    int i = 0;
    for (auto& e : entries) {
        // Buttons stand at even steps from x0: with x0 at -300 and dx at 85, the workshop button
        // at index 3 lands at -45.
        float x = x0 + dx * static_cast<float>(i);
        Object* b = Button(sc, nullptr, e.name, "btn_round", {x, y}, size, "", e.fn);
        // The icon lies over the button as its child, so it must not take the tap itself. It
        // covers about two thirds of the button, which leaves a rim of the round picture visible.
        Image(sc, b, std::string(e.name) + "Icon", e.icon, {0, 0}, {size.x * 0.66f, size.y * 0.66f})->image->raycastTarget =
            false;
        // When the texts hold no menu list, or fewer labels than buttons, the button gets an empty
        // label instead of a read past the end.
        std::string label = labels.is_array() && i < static_cast<int>(labels.size())
                                ? labels[static_cast<size_t>(i)].get<std::string>()
                                : "";
        // The label hangs below the round button, inside the button's object so it hides with it.
        Object* t = Label(sc, b, std::string(e.name) + "Label", label, {0, labelY - y}, labelSize, 20, kInk,
                          eng::Align::Center, true);
        t->text->wrap = false;
        t->text->minSize = 14;
        // Of these buttons only the workshop's is kept in the controller. The name is a plain char
        // pointer, so it is turned into a string to compare the characters and not the addresses.
        if (std::string(e.name) == "Menu2MakingBtn") gm.Menu2MakingBtn = b;
        ++i;
    }
    // Notification dots by menu button: 0 quests, 1 mini-game (events), 2 workshop, 3 shop,
    // 4 and 5 the new workshop furniture (stands and furniture menu).
    const float dotX[6] = {6, 4, 3, 5, 2, 2};
    // dotX holds the menu index each dot belongs to: dot 0 uses 6, the quest button, and dot 2
    // uses 3, the workshop button. Dots 4 and 5 both use 2, so they lie on the same spot and look
    // like one dot when both are shown.
    for (int d = 0; d < 6; ++d) {
        // Puts the dot at the button's upper right corner, as y grows downwards. For a button of
        // 100 by 100 that is 40 to the right of its centre and 42 above it.
        Object* dot = Image(sc, nullptr, "Dot" + std::to_string(d), "dot",
                            {x0 + dx * dotX[d] + size.x / 2 - 10, y - size.y / 2 + 8}, {24, 24});
        dot->image->raycastTarget = false;
        dot->SetActive(false);
        // Code elsewhere picks a dot by its index in this list, so the order of creation is part
        // of the meaning. Add new dots at the end.
        gm.Dot.push_back(dot);
    }
}

// The hint arrows of a shop with no stand open: one over the stands menu button, one
// over the first stand's spot on the floor. The frame step shows them.
void BuildHintArrows(eng::Scene& sc, GameManager& gm) {
    const auto& ha = LayoutNode("ui.hintArrow");
    // Takes the object's current position as the base of the movement, so an arrow must be in its
    // final place before it is passed in. It also hides the arrow.
    auto bob = [](Object* o, float amplitude, float period) {
        auto* b = o->AddBehaviour<HintBob>();
        b->base = o->localPosition;
        b->amplitude = amplitude;
        b->period = period;
        o->SetActive(false);
        return o;
    };
    Object* a1 = Image(sc, nullptr, "arrow1", "hint_arrow", UIPoint("ui.hintArrow.menuPos"), UISize("ui.hintArrow.size"));
    a1->image->raycastTarget = false;
    gm.arrow1 = bob(a1, ha["bob"].get<float>(), ha["period"].get<float>());
    const auto& wa = LayoutNode("world.hintArrow");
    // Needs goalPoints to be loaded, which BuildGameScene does earlier. Without any stand the
    // arrow falls back to the origin plus the offset instead of reading an empty list.
    Vec3 at = gm.goalPoints.empty() ? Vec3{} : gm.goalPoints[0];
    Vec3 off = LayoutPoint("world.hintArrow.offset");
    // The world arrow has its own amplitude but takes its period from the ui entry, so a change
    // there alters the pace of both arrows.
    gm.arrow2 = bob(Sprite(sc, nullptr, "arrow2", "hint_arrow", {at.x + off.x, at.y + off.y, 0}, WorldSize("world.hintArrow.size"),
                           "Front", 5),
                    wa["bob"].get<float>(), ha["period"].get<float>());
}

void BuildArrows(eng::Scene& sc, GameManager& gm) {
    eng::Vec2 size = UISize("ui.arrowSize");
    gm.LeftBuuton = Button(sc, nullptr, "LeftBuuton", "btn_arrow_left", UIPoint("ui.arrowLeft"), size, "",
                           Op([](GameManager& g, int) {
                               // The camera is assigned at the very end of BuildGameScene, long
                               // after this button is made, so the pointer is looked up and tested
                               // at each tap.
                               if (g.mainCamera) g.mainCamera->LeftMove();
                           }));
    gm.RightBuuton = Button(sc, nullptr, "RightBuuton", "btn_arrow_right", UIPoint("ui.arrowRight"), size, "",
                            Op([](GameManager& g, int) {
                                if (g.mainCamera) g.mainCamera->RightMove();
                            }));
}

// Popup gives back a root and a panel. The root goes into the controller, which opens and closes
// the popup by it, while the contents become children of the panel and are placed relative to it.
void BuildMenus(eng::Scene& sc, GameManager& gm) {
    eng::Vec2 big = UISize("ui.popup.size");
    // Completes the text key, so T("goods") looks up titles.goods.
    auto T = [](const char* key) { return Txt(std::string("titles.") + key); };
    // The close button goes through the controller's own exit method, not a plain
    // SetActive(false), so whatever the controller does on closing is not skipped. The same holds
    // for the staff, tables and settings popups.
    gm.PopupGoods = Popup(sc, "PopupGoods", T("goods"), big, Op([](GameManager& g, int) { g.ClickGoodsMenuExit(); })).root;
    gm.PopupEmpls = Popup(sc, "PopupEmpls", T("staff"), big, Op([](GameManager& g, int) { g.ClickEmplsMenuExit(); })).root;
    gm.PopupTables = Popup(sc, "PopupTables", T("tables"), big, Op([](GameManager& g, int) { g.ClickTablesMenuExit(); })).root;

    // Settings: the two sound switches, the cloud backup and the version.
    auto set = Popup(sc, "SettingPopup", T("setting"), UISize("ui.settings.size"),
                     Op([](GameManager& g, int) { g.OpenSettingPopupExit(); }));
    gm.SettingPopup = set.root;
    const auto& st = LayoutNode("ui.settings");
    const char* types[2] = {"B", "E"};
    const char* names[2] = {"settingMusic", "settingEffects"};
    // types and names are matched by index: row 0 is music with type B and row 1 is effects with
    // type E. The type also ends the object name, giving BgmButtonB and BgmButtonE.
    for (int i = 0; i < 2; ++i) {
        float y = st["rowY"][i].get<float>();
        Label(sc, set.panel, std::string(names[i]) + "Name", Txt(std::string("settings.") + names[i]),
              {st["nameX"].get<float>(), y}, UISize("ui.settings.nameSize"), 32, kInk, eng::Align::Left, true);
        std::string type = types[i];
        Object* btn = Button(sc, set.panel, std::string("BgmButton") + type, "btn_secondary",
                             {st["switchX"].get<float>(), y}, UISize("ui.settings.switchSize"), "", nullptr);
        auto* bb = btn->AddBehaviour<BgmButton>();
        bb->type = type;
        bb->onPicture = "btn_secondary";
        bb->offPicture = "btn_disabled";
        // Set after the button is made, since the handler needs the behaviour that was just added
        // to it.
        btn->button->onClick = [bb](int) {
            // Without a controller only the click sound is left out; the switch still does its
            // work.
            if (auto* gmi = GameManager::instance) gmi->BtnClickSound();
            bb->setSound(bb->type);
        };
        eng::Vec2 ls = UISize("ui.settings.switchSize");
        // Both labels are made at the same place with the same size, so they would overlap if
        // shown together. The behaviour gets both pointers so that it can switch between them.
        bb->OnText = Label(sc, btn, "OnText", Txt("settings.on"), {0, -4}, {ls.x - 20, ls.y - 20}, 30, kWhite,
                           eng::Align::Center, true);
        bb->OffText = Label(sc, btn, "OffText", Txt("settings.off"), {0, -4}, {ls.x - 20, ls.y - 20}, 30, kWhite,
                            eng::Align::Center, true);
    }
    Label(sc, set.panel, "CloudTitle", Txt("settings.cloudTitle"), {0, st["cloudTitleY"].get<float>()},
          UISize("ui.settings.nameSize"), 28, kInk, eng::Align::Center, true);
    // cloudX is a distance from the panel's middle, used with a minus sign for save and a plus
    // sign for load, so one number keeps the pair symmetrical.
    float cy = st["cloudY"].get<float>(), cx = st["cloudX"].get<float>();
    Button(sc, set.panel, "CloudSaveButton", "btn_primary", {-cx, cy}, UISize("ui.settings.cloudSize"),
           Txt("settings.cloudSave"), Op([](GameManager& g, int) { g.InsertData(); }), 0, 26);
    Button(sc, set.panel, "CloudLoadButton", "btn_secondary", {cx, cy}, UISize("ui.settings.cloudSize"),
           Txt("settings.cloudLoad"), Op([](GameManager& g, int) { g.SearchData(); }), 0, 26);
    Label(sc, set.panel, "SettingVersion", Txt("intro.versionPrefix") + eng::E().version(),
          {0, st["versionY"].get<float>()}, UISize("ui.settings.nameSize"), 22, kInk, eng::Align::Center, false);

    // Tutorial: picture pages with a caption, a next button, and a close button that
    // hides it for this run without finishing it.
    const auto& tl = LayoutNode("ui.tutorial");
    eng::Vec2 tutSize = UISize("ui.tutorial.size");
    auto tut = Popup(sc, "TutorialPopUp", T("tutorial"), tutSize, nullptr);
    gm.TutorialPopUp = tut.root;
    auto* tp = tut.root->AddBehaviour<TutorialPopup>();
    // Pictures and captions come from two separate lists and are matched by position, so a new
    // page needs an entry in both, at the same index.
    for (auto& p : Data().texts["tutorial"]["pages"]) tp->TipSprite.push_back(p.get<std::string>());
    for (auto& c : Data().texts["tutorial"]["captions"]) tp->captions.push_back(c.get<std::string>());
    tp->oneLineChars = tl["oneLineChars"].get<size_t>();
    // With no pages in the texts the picture name is empty, which avoids reading the first element
    // of an empty list.
    tp->TipImage = Image(sc, tut.panel, "TipImage", tp->TipSprite.empty() ? "" : tp->TipSprite[0],
                         {0, tl["imageY"].get<float>()}, UISize("ui.tutorial.imageSize"));
    tp->TipImage->image->raycastTarget = false;
    tp->PageText = Label(sc, tut.panel, "TipText", "", {0, tl["captionY"].get<float>()},
                         UISize("ui.tutorial.captionSize"), 30, kInk, eng::Align::Center, false);
    tp->PageText->text->minSize = 22;
    // In spite of its name, NextText holds the button object and not a label.
    tp->NextText = Button(sc, tut.panel, "TutorialNext", "btn_primary", {0, tl["nextY"].get<float>()}, {260, 90},
                          Txt("tutorial.next"), [tp](int) {
                              if (auto* g = GameManager::instance) g->BtnClickSound();
                              tp->NextPage();
                          });
    // Counted from the panel's centre to its upper right corner, 46 in from the side and 40 down
    // from the top. A panel of 600 by 800 gives (254, -360).
    Object* tutClose = Button(sc, tut.panel, "TutorialClose", "btn_close", {tutSize.x / 2 - 46, -tutSize.y / 2 + 40},
                              {64, 64}, "", nullptr);
    auto* closer = tutClose->AddBehaviour<CloseButton>();
    closer->tutorialObg = tut.root;
    tutClose->button->onClick = [closer](int) {
        if (auto* g = GameManager::instance) g->BtnClickSound();
        closer->CloseObj();
    };

    // The quit question (does not take the popup lock).
    auto quit = Popup(sc, "EndGamePopup", Txt("quit.title"), UISize("ui.smallPopup.size"), nullptr);
    gm.EndGamePopup = quit.root;
    Label(sc, quit.panel, "EndGameQuestion", Txt("quit.question"), {0, -30}, {480, 80}, 34, kInk, eng::Align::Center, true);
    Button(sc, quit.panel, "EndGameNo", "btn_secondary", {-120, 120}, {200, 84}, Txt("quit.no"),
           Op([](GameManager& g, int) { g.EndGamePopExit(); }));
    Button(sc, quit.panel, "EndGameYes", "btn_primary", {120, 120}, {200, 84}, Txt("quit.yes"),
           Op([](GameManager& g, int) { g.EndGame(); }));

    // The level-up popup and its reward.
    const auto& ll = LayoutNode("ui.levelUp");
    auto lv = Popup(sc, "LevelUpPopup", Txt("titles.levelUp"), UISize("ui.levelUp.size"), nullptr);
    gm.LevelUpPopup = lv.root;
    auto* pop = lv.root->AddBehaviour<LevelPop>();
    pop->gameManager = &gm;
    pop->FameImage = Image(sc, lv.panel, "LevelFameImage", "rank_0", {0, ll["badgeY"].get<float>()},
                           UISize("ui.levelUp.badgeSize"));
    pop->FameText = Label(sc, lv.panel, "LevelFameText", "", {0, ll["titleY"].get<float>()}, {480, 56}, 36, kInk,
                          eng::Align::Center, true);
    // The new level as the top bar shows it, on a ribbon under the rank badge.
    Object* lvPill = Image(sc, lv.panel, "LevelUpLevel", "btn_primary", {0, ll["levelY"].get<float>()},
                           UISize("ui.levelUp.levelSize"));
    lvPill->image->raycastTarget = false;
    Object* lvPillText = Label(sc, lvPill, "LevelUpLevelText", "", {0, -2}, UISize("ui.levelUp.levelSize"), 24, kWhite,
                               eng::Align::Center, true);
    lvPillText->text->wrap = false;
    lvPillText->AddBehaviour<ShopLevelLabel>()->prefix = Txt("topBar.levelPrefix");
    // Makes an empty row at the height rowsY[i] and puts the icon and the amount inside it, so
    // moving or hiding the row takes both along. It returns the row and the text, because callers
    // differ in which they need.
    auto rewardRow = [&](const char* name, const char* pic, int i) {
        Object* row = sc.Create(name, lv.panel, true);
        row->localPosition = {0, ll["rowsY"][static_cast<size_t>(i)].get<float>(), 0};
        Image(sc, row, std::string(name) + "Icon", pic, {ll["iconX"].get<float>(), 0}, {52, 52});
        Object* text = Label(sc, row, std::string(name) + "Text", "0", {ll["textX"].get<float>(), 0},
                             UISize("ui.levelUp.textSize"), 34, kInk, eng::Align::Left, true);
        text->text->wrap = false;
        return std::pair<Object*, Object*>(row, text);
    };
    pop->CoinText = rewardRow("LevelCoin", "icon_coin", 0).second;
    pop->GoldText = rewardRow("LevelGold", "icon_gold", 1).second;
    // For ice the popup keeps the row as well as the text, so the whole line can be hidden at
    // once. For coins and gold it keeps just the text.
    auto iceRow = rewardRow("LevelIce", "icon_ice", 2);
    pop->Ice = iceRow.first;
    pop->IceText = iceRow.second;
    Button(sc, lv.panel, "LevelRewardButton", "btn_primary", {0, ll["buttonY"].get<float>()}, {260, 90},
           Txt("levelUp.take"), [pop](int) { pop->GetReward(); });
    // Stars beside the new rank badge while the reward waits.
    gm.LevelUpPaticle = sc.Create("LevelUpPaticle", lv.panel, true);
    int s = 0;
    // The layout decides how many stars there are and where; they are named from LevelUpStar0 up.
    for (const auto& at : ll["stars"])
        Image(sc, gm.LevelUpPaticle, "LevelUpStar" + std::to_string(s++), "star",
              {at[0].get<float>(), at[1].get<float>()}, UISize("ui.levelUp.starSize"))
            ->image->raycastTarget = false;
    // The stars are children of this one object, so a single switch hides or shows them all.
    gm.LevelUpPaticle->SetActive(false);

    // Sub-dialogs and popups that their subsystems fill in, close buttons included.
    eng::Vec2 small = UISize("ui.smallPopup.size");
    // These are made before BuildFeatureUIs runs, so the modules find the popup objects already in
    // the controller when they add their contents.
    gm.MainPopUp1 = Popup(sc, "MainPopUp1", T("order"), small, nullptr).root;
    gm.MainPopUp2 = Popup(sc, "MainPopUp2", T("purchase"), small, nullptr).root;
    gm.MainPopUp3 = Popup(sc, "MainPopUp3", "", small, nullptr).root;
    gm.MainPopUp4 = Popup(sc, "MainPopUp4", "", small, nullptr).root;
    gm.BoxPopUp = Popup(sc, "BoxPopUp", T("box"), small, nullptr).root;
    gm.TableCheckPopup = Popup(sc, "TableCheckPopup", T("tableCheck"), big, nullptr).root;
    // Dudu keeps the stand overview company, peeking over its top corner.
    gm.Dudu = Image(sc, gm.TableCheckPopup, "Dudu", "dudu", UIPoint("ui.dudu.pos"), UISize("ui.dudu.size"));
    // The picture lies over the popup, so it must let taps through to what is beneath it. As a
    // child of the popup's root it disappears when the popup closes.
    gm.Dudu->image->raycastTarget = false;
    gm.Dudu->SetActive(false);
}

}  // namespace

// Builds the scene in an order the parts depend on: controller and colours, then the points and
// message templates, the features' world objects, the interface, the features' widgets, and at
// last the controller's attachment and the camera. Widgets made later are drawn over earlier ones,
// so a moved call can change what covers what as well as what is ready. UseGameFeatures must have
// run before this, or no feature objects are added.
void BuildGameScene(eng::Scene& sc) {
    // The controller is made first but wakes last, once every widget it refers to exists.
    auto gmOwned = std::make_unique<GameManager>();
    // The reference stays valid after gmOwned is moved from below, because the move hands over the
    // pointer and leaves the object where it is. Use gm from here on, since gmOwned is null after
    // the move.
    GameManager& gm = *gmOwned;
    // Comes first, so that the assignments below have the last word on any field both of them set.
    ApplySceneValues(gm);
    Object* gmObj = sc.Create("GameManager");
    // Coins and customers are small on screen: each answers a finger-sized tap.
    eng::E().minTapCanvas = LayoutNode("ui.minTapSize").get<float>();

    // The ColorManager has to be there before BuildRooms, which fills its colour lists and its
    // wall and floor pointers.
    auto* colors = gmObj->AddBehaviour<ColorManager>();
    gm.ColorManager = colors;
    BuildRooms(sc, gm, *colors);
    gm.touchManager = gmObj->AddBehaviour<TouchManager>();  // its effects: ui/Effects.cpp
    gmObj->AddBehaviour<PopupGuard>();

    // The points are loaded before anything is built from them: BuildHintArrows, for one, places
    // its second arrow by goalPoints[0], which comes from world.stands.
    gm.coinPoints = LayoutPoints("world.coinPoints");
    gm.coinFitPoints = LayoutPoint("world.coinFitPoints");
    gm.coinExitPoints = LayoutPoint("world.coinExitPoints");
    gm.goldCoinExitPoints = LayoutPoint("world.goldCoinExitPoints");
    gm.goldCoinExitPoints2 = LayoutPoint("world.goldCoinExitPoints2");
    gm.iceCoinExitPoints = LayoutPoint("world.iceCoinExitPoints");
    gm.spawnPoint = LayoutPoint("world.spawnPoint");
    gm.posPoints = LayoutPoints("world.posPoints");
    gm.goalPoints = LayoutPoints("world.stands");
    gm.goalPoints2 = LayoutPoints("world.goalPoints2");
    gm.exitPoint = LayoutPoints("world.exitPoint");
    gm.fitPoint = LayoutPoints("world.fitPoint");
    gm.coinTextPoint = LayoutPoint("world.coinTextPoint");
    gm.goldTextPoint = LayoutPoint("world.goldTextPoint");
    gm.iceTextPoint = LayoutPoint("world.iceTextPoint");

    gm.hudGetContentText = NoticeTemplate(false);
    gm.hudGetContent2Text = NoticeTemplate(true);
    gm.hudGetCoinText = AmountTemplate("coin");
    gm.hudGetGoldText = AmountTemplate("gold");
    gm.hudGetIceText = AmountTemplate("ice");
    gm.hudGetBoxText = AmountTemplate("box");

    SetTopPopupFinder(ui::TopPopup);
    BuildFeatureWorlds(sc, gm);
    Object* popupLayer = sc.Create(kPopupLayer, sc.canvas(), true);
    // Set before BuildMenus and BuildFeatureUIs, where popups are made.
    sc.popupLayer = popupLayer;
    BuildTopBar(sc, gm);
    BuildArrows(sc, gm);
    BuildHintArrows(sc, gm);
    BuildMenuBar(sc, gm);
    BuildMenus(sc, gm);
    // Has to follow BuildMenus, whose popups the features fill in.
    BuildFeatureUIs(sc, gm);
    // Popups cover every other widget; the ones that must be answered lie on top.
    popupLayer->SetAsLastSibling();
    // Each call moves its popup to the end, so the last one in the list finishes on top: the quit
    // question covers the level-up popup, which covers the tutorial.
    for (Object* top : {gm.TutorialPopUp, gm.LevelUpPopup, gm.EndGamePopup})
        if (top) top->SetAsLastSibling();

    // Ownership passes to the object here. Since the creation steps run inside this call, every
    // widget pointer they use must be set above. The camera is not set yet, so a creation step
    // cannot rely on mainCamera.
    gmObj->AttachBehaviour(std::move(gmOwned));  // the creation step runs here

    // Added after the controller is attached, so the creation steps have already finished when the
    // camera behaviour is made.
    auto* cam = gmObj->AddBehaviour<CameraContol>();
    cam->gameManager = &gm;
    // The camera gets the canvas switch as a function that takes the controller and a mode, which
    // it can call without naming the method itself.
    cam->stockCanvas = [](GameManager& g, int mode) { g.setStockCanvas(mode); };
    // The back key closes the features' menus through their own closers.
    SetFeatureMenuClosers({
        {&GameManager::PopupMaking, &GameManager::ClickMakingMenuExit},
        {&GameManager::PopupEvent, &GameManager::ClickEventMenuExit},
        {&GameManager::PopupEventMenu1, &GameManager::ClickPopupEventMenu1Exit},
        {&GameManager::PopupEventMenu2, &GameManager::ClickPopupEventMenu2Exit},
        {&GameManager::ShopPopup, &GameManager::ShopPopupExit},
        {&GameManager::QuestPopup, &GameManager::QuestPopExit},
        {&GameManager::TableCheckPopup, &GameManager::TableCheckPopupExit},
        {&GameManager::PopupColor, &GameManager::ClickColorMenuExit},
    });
    // From here on the arrow buttons move the view; until now their null test made a tap do
    // nothing.
    gm.mainCamera = cam;
}
