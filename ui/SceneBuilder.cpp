// Builds the game scene "Proto1": the three rooms, the top bar, the menu bar,
// the room arrows and the popups, then the controller that owns them all.
// Each subsystem adds its own objects through its Build...() function.
#include "ui/SceneBuilder.h"

#include "core/GameManager.h"
#include "core/Level.h"
#include "core/Messages.h"
#include "core/Tables.h"
#include "store/ColorManager.h"
#include "ui/Bounce.h"
#include "ui/CameraContol.h"
#include "ui/Menus.h"
#include "ui/TouchManager.h"
#include "ui/Widgets.h"

using namespace ui;

namespace {

// Reads a layout point and drops its z. Sizes are stored in the same form, width as x and height
// as y, so the two helpers below use it too.
eng::Vec2 UIPoint(const std::string& path) {
    Vec3 p = LayoutPoint(path);
    return {p.x, p.y};
}

eng::Vec2 UISize(const std::string& path) { return UIPoint(path); }

eng::Vec2 WorldSize(const std::string& path) { return UIPoint(path); }

// Calls an operation of the controller of the running scene.
template <class F>
std::function<void(int)> Op(F f) {
    // The controller is looked up at the moment of the tap, not when the button is built, because
    // the buttons are made before the controller is attached. With no controller the tap does
    // nothing.
    return [f](int arg) {
        if (GameManager* gm = GameManager::instance) f(*gm, arg);
    };
}

// Makes the wall and floor of each room and writes them into the ColorManager's fields, so that
// object must exist before this runs.
void BuildRooms(eng::Scene& sc, GameManager& gm, ColorManager& colors) {
    // wall and floor point at the ColorManager's own fields, which lets one loop fill six of them.
    struct Room {
        const char* key;
        Object** wall;
        Object** floor;
    };
    Room rooms[] = {{"shop", &colors.mainWall, &colors.mainFloor},
                    {"depot", &colors.depotWall, &colors.depotFloor},
                    {"make", &colors.makeWall, &colors.makeFloor}};
    // These offsets are shared by the three rooms. Each room adds its own x to them, so rooms
    // differ in x and picture but not in height or size.
    Vec3 wallPos = LayoutPoint("world.wall.pos"), floorPos = LayoutPoint("world.floor.pos");
    for (auto& r : rooms) {
        std::string base = std::string("world.rooms.") + r.key;
        float x = LayoutNode(base + ".x").get<float>();
        *r.wall = Sprite(sc, nullptr, std::string("wall_") + r.key, LayoutNode(base + ".wall").get<std::string>(),
                         {x + wallPos.x, wallPos.y, 0}, WorldSize("world.wall.size"), "Background", 1);
        *r.floor = Sprite(sc, nullptr, std::string("floor_") + r.key, LayoutNode(base + ".floor").get<std::string>(),
                          {x + floorPos.x, floorPos.y, 0}, WorldSize("world.floor.size"), "Background", 0);
    }
    Sprite(sc, nullptr, "counter", "counter", LayoutPoint("world.counter.pos"), WorldSize("world.counter.size"), "Floor", 5);
    Sprite(sc, nullptr, "workbench", "workbench", LayoutPoint("world.workbench.pos"), WorldSize("world.workbench.size"),
           "Floor", 5);
    (void)gm;
}

// Makes the counters along the top and hands the controller the widgets it writes to. The texts
// and the rank picture set here are only starting values.
void BuildTopBar(eng::Scene& sc, GameManager& gm) {
    Image(sc, nullptr, "topbar", "topbar", UIPoint("ui.topbar.pos"), UISize("ui.topbar.size"));
    eng::Vec2 ts = UISize("ui.counterTextSize");
    auto icon = [&](const char* name, const char* pic, const char* at) {
        Object* o = Image(sc, nullptr, name, pic, UIPoint(at), {52, 52});
        // The icon lets taps through to whatever lies under it.
        o->image->raycastTarget = false;
        // The controller keeps the Bounce of the coin, gold and ice icons, not the icon object.
        return o->AddBehaviour<Bounce>();
    };
    gm.CoinImage = icon("CoinImage", "icon_coin", "ui.coinIcon");
    gm.GoldImage = icon("GoldImage", "icon_gold", "ui.goldIcon");
    gm.IceImage = icon("IceImage", "icon_ice", "ui.iceIcon");
    gm.CoinText = Label(sc, nullptr, "CoinText", "0", UIPoint("ui.coinText"), ts, 32, kInk, eng::Align::Left, true);
    gm.GoldText = Label(sc, nullptr, "GoldText", "0", UIPoint("ui.goldText"), ts, 32, kInk, eng::Align::Left, true);
    gm.IceText = Label(sc, nullptr, "IceText", "0", UIPoint("ui.iceText"), ts, 32, kInk, eng::Align::Left, true);
    gm.FameImage = Image(sc, nullptr, "FameImage", "rank_0", UIPoint("ui.fameImage"), {52, 52});
    gm.FameImage->image->raycastTarget = false;
    gm.FameText = Label(sc, nullptr, "FameText", "", UIPoint("ui.fameText"), {180, 40}, 26, kInk, eng::Align::Left, true);
    Image(sc, nullptr, "AdsPassIcon", "icon_adpass", UIPoint("ui.adPassIcon"), {44, 44})->image->raycastTarget = false;
    gm.AdsPassText = Label(sc, nullptr, "AdsPassText", "0", UIPoint("ui.adPassText"), ts, 28, kInk, eng::Align::Left, true);
}

// Lays the menu buttons in one row: button i is centred at x0 + dx * i, all at the same y.
void BuildMenuBar(eng::Scene& sc, GameManager& gm) {
    const auto& bar = LayoutNode("ui.menuBar");
    float y = bar["y"].get<float>(), x0 = bar["x0"].get<float>(), dx = bar["dx"].get<float>();
    eng::Vec2 size{bar["size"][0].get<float>(), bar["size"][1].get<float>()};
    struct Entry {
        const char* name;
        const char* icon;
        std::function<void(int)> fn;
    };
    // The order of this list fixes more than the look: the i-th entry takes the i-th label of the
    // texts, and the dots further down name their buttons by this index. Inserting or moving an
    // entry means changing both.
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
        Object* b = Button(sc, nullptr, e.name, "btn_round", {x0 + dx * static_cast<float>(i), y}, size, "", e.fn);
        // The picture sits on the button and would catch the tap itself if it stayed a raycast
        // target.
        Image(sc, b, std::string(e.name) + "Icon", e.icon, {0, -8}, {size.x * 0.62f, size.y * 0.62f})->image->raycastTarget =
            false;
        // A missing or too short label list leaves the button without words instead of stopping
        // the build.
        std::string label = labels.is_array() && i < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(i)].get<std::string>() : "";
        Label(sc, b, std::string(e.name) + "Label", label, {0, size.y / 2 - 12}, {size.x + 4, 24}, 18, kInk,
              eng::Align::Center, true);
        // Wrapped in std::string so that the letters are compared; two plain char pointers would
        // compare addresses.
        if (std::string(e.name) == "Menu2MakingBtn") gm.Menu2MakingBtn = b;
        ++i;
    }
    // Notification dots: goods, staff, stands, shop(3), quests, events.
    const float dotX[6] = {0, 1, 2, 5, 6, 4};
    // A dot's index in gm.Dot is not its button's index: dot 3 goes to column 5, the shop, and dot
    // 5 to column 4, the events. Code that lights a dot must use the dot's number.
    for (int d = 0; d < 6; ++d) {
        // The centre is 12 in from the button's right edge and 10 below its top. With a size of 24
        // the dot ends flush at the right and stands 2 above the top edge.
        Object* dot = Image(sc, nullptr, "Dot" + std::to_string(d), "dot",
                            {x0 + dx * dotX[d] + size.x / 2 - 12, y - size.y / 2 + 10}, {24, 24});
        dot->image->raycastTarget = false;
        // Dots start hidden, so none shows before something lights it.
        dot->SetActive(false);
        gm.Dot.push_back(dot);
    }
}

void BuildArrows(eng::Scene& sc, GameManager& gm) {
    eng::Vec2 size = UISize("ui.arrowSize");
    gm.LeftBuuton = Button(sc, nullptr, "LeftBuuton", "btn_arrow_left", UIPoint("ui.arrowLeft"), size, "",
                           Op([](GameManager& g, int) {
                               // mainCamera is set as the last step of BuildGameScene, so it is
                               // checked before use.
                               if (g.mainCamera) g.mainCamera->LeftMove();
                           }));
    gm.RightBuuton = Button(sc, nullptr, "RightBuuton", "btn_arrow_right", UIPoint("ui.arrowRight"), size, "",
                            Op([](GameManager& g, int) {
                                if (g.mainCamera) g.mainCamera->RightMove();
                            }));
}

// Makes the popups and stores their roots in the controller, which shows and hides the root while
// the content goes on the panel. The order they are built in does not decide which one is drawn on
// top: SyncPopupStack moves each popup to the end of the layer when it comes up.
void BuildMenus(eng::Scene& sc, GameManager& gm) {
    eng::Vec2 big = UISize("ui.popup.size");
    auto T = [](const char* key) { return Txt(std::string("titles.") + key); };
    // Each menu's close action is the controller's own exit operation, not a plain hide. For
    // goods, staff, tables and settings the back key calls the same operation, so a menu refuses
    // to close under its open sub-dialog whichever way the player tries.
    gm.PopupGoods = Popup(sc, "PopupGoods", T("goods"), big, Op([](GameManager& g, int) { g.ClickGoodsMenuExit(); })).root;
    gm.PopupEmpls = Popup(sc, "PopupEmpls", T("staff"), big, Op([](GameManager& g, int) { g.ClickEmplsMenuExit(); })).root;
    gm.PopupTables = Popup(sc, "PopupTables", T("tables"), big, Op([](GameManager& g, int) { g.ClickTablesMenuExit(); })).root;
    gm.PopupMaking = Popup(sc, "PopupMaking", T("making"), big, Op([](GameManager& g, int) { g.ClickMakingMenuExit(); })).root;
    gm.PopupEvent = Popup(sc, "PopupEvent", T("event"), big, Op([](GameManager& g, int) { g.ClickEventMenuExit(); })).root;
    gm.ShopPopup = Popup(sc, "ShopPopup", T("shop"), big, Op([](GameManager& g, int) { g.ShopPopupExit(); })).root;
    gm.QuestPopup = Popup(sc, "QuestPopup", T("quest"), big, Op([](GameManager& g, int) { g.QuestPopExit(); })).root;

    // Settings: the two sound switches.
    auto set = Popup(sc, "SettingPopup", T("setting"), {560, 520}, Op([](GameManager& g, int) { g.OpenSettingPopupExit(); }));
    gm.SettingPopup = set.root;
    const char* types[2] = {"B", "E"};
    const char* names[2] = {"settingMusic", "settingEffects"};
    for (int i = 0; i < 2; ++i) {
        // The two rows land at -80 and 60; y grows downward on the panel.
        float y = -80.0f + 140.0f * static_cast<float>(i);
        Label(sc, set.panel, std::string(names[i]) + "Name", Txt(std::string("settings.") + names[i]), {-120, y}, {220, 60},
              32, kInk, eng::Align::Left, true);
        // A copy of its own for the lambda, which is called long after this loop has ended.
        std::string type = types[i];
        Object* btn = Button(sc, set.panel, std::string("BgmButton") + type, "btn_secondary", {130, y}, {200, 80}, "",
                             [type](int) {
                                 if (auto* gmi = GameManager::instance) {
                                     gmi->BtnClickSound();
                                     // A passing BgmButton is enough here, since setSound changes
                                     // only the controller's flags. The one added to the button
                                     // below reads those flags in its Update and turns the face,
                                     // so the two never need to know each other.
                                     BgmButton tmp;
                                     tmp.setSound(type);
                                 }
                             });
        auto* bb = btn->AddBehaviour<BgmButton>();
        bb->type = type;
        // Both words lie on the same spot; BgmButton::Update shows one and hides the other. The
        // controller's bgmOn and effectOn are true while the sound is muted, so a true flag shows
        // OffText.
        bb->OnText = Label(sc, btn, "OnText", Txt("settings.on"), {0, 0}, {180, 60}, 30, kWhite, eng::Align::Center, true);
        bb->OffText = Label(sc, btn, "OffText", Txt("settings.off"), {0, 0}, {180, 60}, 30, kCoral, eng::Align::Center, true);
    }

    // Tutorial: picture pages with a caption and a next button.
    auto tut = Popup(sc, "TutorialPopUp", T("tutorial"), {620, 820}, nullptr);
    gm.TutorialPopUp = tut.root;
    // It must sit on the popup's root, because OpenTutorial looks for it there to go back to the
    // first page.
    auto* tp = tut.root->AddBehaviour<TutorialPopup>();
    // Pages and captions are paired by index. The number of pages alone decides the end: with 4
    // pages the fourth tap on the button makes setPage 4 and finishes the tutorial. A page without
    // a caption keeps the words of the page before it.
    for (auto& p : Data().texts["tutorial"]["pages"]) tp->TipSprite.push_back(p.get<std::string>());
    for (auto& c : Data().texts["tutorial"]["captions"]) tp->captions.push_back(c.get<std::string>());
    // The first page is shown from the start; an empty page list gives an empty picture name
    // rather than a read past the end.
    tp->TipImage = Image(sc, tut.panel, "TipImage", tp->TipSprite.empty() ? "" : tp->TipSprite[0], {0, -90}, {560, 420});
    tp->TipImage->image->raycastTarget = false;
    tp->PageText = Label(sc, tut.panel, "TipText", "", {0, 200}, {540, 130}, 30, kInk, eng::Align::Center, false);
    tp->NextText = Button(sc, tut.panel, "TutorialNext", "btn_primary", {0, 330}, {260, 90}, Txt("tutorial.next"),
                          [tp](int) {
                              if (auto* g = GameManager::instance) g->BtnClickSound();
                              // On the last page this call also closes the popup, through
                              // FinishTutorial.
                              tp->NextPage();
                          });

    // The quit question (does not take the popup lock).
    auto quit = Popup(sc, "EndGamePopup", Txt("quit.title"), UISize("ui.smallPopup.size"), nullptr);
    gm.EndGamePopup = quit.root;
    Label(sc, quit.panel, "EndGameQuestion", Txt("quit.question"), {0, -30}, {480, 80}, 34, kInk, eng::Align::Center, true);
    // The back key on this popup calls the same EndGamePopExit, so leaving by key or by button has
    // the same effect.
    Button(sc, quit.panel, "EndGameNo", "btn_secondary", {-120, 120}, {200, 84}, Txt("quit.no"),
           Op([](GameManager& g, int) { g.EndGamePopExit(); }));
    Button(sc, quit.panel, "EndGameYes", "btn_primary", {120, 120}, {200, 84}, Txt("quit.yes"),
           Op([](GameManager& g, int) { g.EndGame(); }));

    // The level-up popup and its reward.
    auto lv = Popup(sc, "LevelUpPopup", Txt("titles.levelUp"), {560, 640}, nullptr);
    // No close action is given, and BackClosesPopup swallows the back key while this popup is on
    // top, so the player has to answer with the reward button.
    gm.LevelUpPopup = lv.root;
    auto* pop = lv.root->AddBehaviour<LevelPop>();
    pop->gameManager = &gm;
    pop->FameImage = Image(sc, lv.panel, "LevelFameImage", "rank_0", {0, -170}, {120, 120});
    pop->FameText = Label(sc, lv.panel, "LevelFameText", "", {0, -80}, {480, 56}, 36, kInk, eng::Align::Center, true);
    // Builds one reward line, an icon with its number, under a row object of its own. It returns
    // the row first and the number label second.
    auto rewardRow = [&](const char* name, const char* pic, float y) {
        Object* row = sc.Create(name, lv.panel, true);
        row->localPosition = {0, y, 0};
        Image(sc, row, std::string(name) + "Icon", pic, {-90, 0}, {52, 52});
        return std::pair<Object*, Object*>(
            row, Label(sc, row, std::string(name) + "Text", "0", {40, 0}, {220, 50}, 34, kInk, eng::Align::Left, true));
    };
    pop->CoinText = rewardRow("LevelCoin", "icon_coin", 10).second;
    pop->GoldText = rewardRow("LevelGold", "icon_gold", 75).second;
    // Coin and gold keep only their number label. For ice the row is kept as well, so its icon and
    // number can be handled together.
    auto iceRow = rewardRow("LevelIce", "icon_ice", 140);
    pop->Ice = iceRow.first;
    pop->IceText = iceRow.second;
    Button(sc, lv.panel, "LevelRewardButton", "btn_primary", {0, 250}, {260, 90}, Txt("levelUp.take"),
           [pop](int) { pop->GetReward(); });
    // Made without a parent, so it is not part of the popup and does not appear or vanish with it.
    gm.LevelUpPaticle = Sprite(sc, nullptr, "LevelUpPaticle", "star", {0, 0, 0}, {1.2f, 1.2f}, "UI", 40);
    gm.LevelUpPaticle->SetActive(false);

    // Sub-dialogs and popups that their subsystems fill in.
    eng::Vec2 small = UISize("ui.smallPopup.size");
    // The closers above depend on these: the goods menu will not close while MainPopUp1 is shown,
    // nor the staff and tables menus while MainPopUp2 is. The back key hides whichever of the four
    // is on top before it reaches the menu below.
    gm.MainPopUp1 = Popup(sc, "MainPopUp1", "", small, nullptr).root;
    gm.MainPopUp2 = Popup(sc, "MainPopUp2", "", small, nullptr).root;
    gm.MainPopUp3 = Popup(sc, "MainPopUp3", "", small, nullptr).root;
    gm.MainPopUp4 = Popup(sc, "MainPopUp4", "", small, nullptr).root;
    // This one and the three after it are on HoldingPopupShown's list, so while shown they keep
    // the world locked.
    gm.BoxPopUp = Popup(sc, "BoxPopUp", T("box"), small, nullptr).root;
    gm.TableCheckPopup = Popup(sc, "TableCheckPopup", T("tableCheck"), big, nullptr).root;
    gm.PopupEventMenu1 = Popup(sc, "PopupEventMenu1", "", small, nullptr).root;
    gm.PopupEventMenu2 = Popup(sc, "PopupEventMenu2", "", small, nullptr).root;
}

}  // namespace

// Puts the game scene together in a fixed order: the controller's values, the rooms, the layout
// points and templates, the subsystems' world objects, the interface, the subsystems' interface,
// and last the controller itself. Each step may use what the steps before it stored in gm, so
// moving one can leave a later one with a null pointer.
void BuildGameScene(eng::Scene& sc) {
    // The controller is made first but wakes last, once every widget it refers to exists.
    auto gmOwned = std::make_unique<GameManager>();
    // This reference is used for the whole build and stays good after the attach, because moving
    // the unique_ptr hands over ownership without moving the object. The same holds for the
    // pointers to gm kept by LevelPop and the camera.
    GameManager& gm = *gmOwned;
    ApplySceneValues(gm);
    // The controller, the colours, the touch handling and the camera are behaviours of this one
    // object.
    Object* gmObj = sc.Create("GameManager");

    // Must come before BuildRooms, which writes the walls and floors into it.
    auto* colors = gmObj->AddBehaviour<ColorManager>();
    gm.ColorManager = colors;
    BuildRooms(sc, gm, *colors);
    gm.touchManager = gmObj->AddBehaviour<TouchManager>();
    gm.touchManager->particle_particleStar = nullptr;

    // Positions come from the layout data, so moving a spot needs no change here. LayoutPoints
    // reads a list and LayoutPoint a single point.
    gm.coinPoints = LayoutPoints("world.coinPoints");
    gm.coinFitPoints = LayoutPoint("world.coinFitPoints");
    gm.coinExitPoints = LayoutPoint("world.coinExitPoints");
    gm.goldCoinExitPoints = LayoutPoint("world.goldCoinExitPoints");
    gm.goldCoinExitPoints2 = LayoutPoint("world.goldCoinExitPoints2");
    gm.iceCoinExitPoints = LayoutPoint("world.iceCoinExitPoints");
    gm.spawnPoint = LayoutPoint("world.spawnPoint");
    gm.posPoints = LayoutPoints("world.posPoints");
    // The stand positions are kept as goalPoints, although the layout calls them stands.
    gm.goalPoints = LayoutPoints("world.stands");
    gm.goalPoints2 = LayoutPoints("world.goalPoints2");
    gm.exitPoint = LayoutPoints("world.exitPoint");
    gm.fitPoint = LayoutPoints("world.fitPoint");
    gm.coinTextPoint = LayoutPoint("world.coinTextPoint");
    gm.goldTextPoint = LayoutPoint("world.goldTextPoint");
    gm.iceTextPoint = LayoutPoint("world.iceTextPoint");

    // The notice and amount templates are in place before the creation step, like the widgets.
    gm.hudGetContentText = NoticeTemplate(false);
    gm.hudGetContent2Text = NoticeTemplate(true);
    gm.hudGetCoinText = AmountTemplate("coin");
    gm.hudGetGoldText = AmountTemplate("gold");
    gm.hudGetIceText = AmountTemplate("ice");
    gm.hudGetBoxText = AmountTemplate("box");

    // Runs after the rooms, points and templates are set, but before the interface exists: popups,
    // buttons and counters in gm are not made yet at this point.
    BuildSubsystemWorld(sc, gm);
    BuildTopBar(sc, gm);
    BuildArrows(sc, gm);
    BuildMenuBar(sc, gm);
    BuildMenus(sc, gm);
    // Has to follow BuildMenus, since the subsystems put their content into the popups made there.
    BuildSubsystemUI(sc, gm);

    // From here the scene object owns the controller and gmOwned is empty, so later lines go
    // through gm.
    gmObj->AttachBehaviour(std::move(gmOwned));  // the creation step runs here

    // Added after the controller has woken, so its creation step cannot count on gm.mainCamera
    // being set. The arrow buttons and the back key check that pointer before they use it.
    auto* cam = gmObj->AddBehaviour<CameraContol>();
    cam->gameManager = &gm;
    gm.mainCamera = cam;
}
