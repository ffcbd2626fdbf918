// GameManager: the one controller of the game scene. It owns every counter,
// array and timer of the shop; most player actions are its operations. The
// operations are defined beside the feature that owns them (docs/architecture.md):
//   core/                the registry and step orders (Features.cpp), frame step, level and income, messages
//   persistence/         the eight save files and preference keys; cloud/ backup and restore
//   customers/           arrivals, walking, buying, restocking; visitors/ special visitors
//   coins/               coin piles and reward pickups; minigame/ the mini-game
//   store/               goods orders, stands, warehouse; furniture/, staff/, colors/
//   workshop/            crafting
//   rewards/             adverts/ and boosts, offline/ earnings, quests/
//   ui/                  rooms, menus, popups, tutorial, small animations
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Tables.h"
#include "persistence/SaveRecords.h"
#include "persistence/SaveWriter.h"
#include "platform/Files.h"
#include "platform/Prefs.h"
#include "platform/Engine.h"

class Table;
class Furniture;
class Employee;
class GuestS;
class CameraContol;
class TouchManager;
class Bounce;

using eng::Object;
using eng::Template;
using eng::Vec3;

class GameManager : public eng::Behaviour {
public:
    static GameManager* instance;

    GameManager();
    ~GameManager() override;
    void Awake() override;   // the creation step
    void Start() override;   // the start step
    void Update() override;  // the per-frame step

    // ---- Currencies and shop level
    int64_t coin = 0, gold = 0, ice = 0, fame = 0;
    int userLevel = 0;
    int adsPass = 0;
    std::vector<int64_t> fameUnit;
    std::vector<int> rewardCoin, rewardGold, rewardIce;
    std::vector<std::string> strFame;
    std::vector<std::string> fameSprite;  // picture names
    int scdCoin = 0;
    float scdCoinTime = 0;

    // ---- Stands and goods
    int totOpenGoal = 0;
    std::vector<bool> openGoods;
    std::vector<int> tableLevel;
    std::vector<int> tablesPrice, tablesPrice1, tablesPrice2;
    std::vector<int> totGoods;
    std::vector<int> curGoods, curGoods1, curGoods2, curGoods3, curGoods4, curGoods5, curGoods6, curGoods7, curGoods8;
    std::vector<int> priceGoods, priceGoods1, priceGoods2, priceGoods3, priceGoods4, priceGoods5, priceGoods6, priceGoods7,
        priceGoods8;
    std::vector<Table*> tables;
    std::vector<std::string> TextColor;
    std::vector<std::string> strObjNameA, strObjNameB, strObjNameC, strObjNameD, strObjNameE, strObjNameF, strObjNameG,
        strObjNameH, strObjNameI;
    std::vector<std::string> strObjScripA, strObjScripB, strObjScripC, strObjScripD, strObjScripE, strObjScripF,
        strObjScripG, strObjScripH, strObjScripI;
    std::vector<std::string> ObjImageA, ObjImageB, ObjImageC, ObjImageD, ObjImageE, ObjImageF, ObjImageG, ObjImageH,
        ObjImageI;
    std::vector<std::string> strObjNameT, strObjScripT, ObjImageT, ObjImageT1, ObjImageT2;

    // ---- Warehouse
    std::vector<int> stock;
    std::vector<int> box, box1, box2, box3, box4, box5, box6, box7, box8;
    std::vector<int> boxPrice;
    std::vector<int> stockPrice, stockPrice1, stockPrice2, stockPrice3, stockPrice4, stockPrice5, stockPrice6, stockPrice7,
        stockPrice8;

    // ---- Furniture
    std::vector<int> furnitureLevel;
    std::vector<int> furniturePrice;
    std::vector<std::vector<int>> furniturePriceTables;  // furniturePrice0 .. furniturePrice41
    std::vector<float> furnitureGoldCurTime;
    std::vector<Furniture*> furnitures;
    std::vector<Template> furPrefab;

    // ---- Coins
    std::vector<int> getCoinTot;
    std::vector<Vec3> coinPoints;
    Vec3 coinFitPoints, coinExitPoints, goldCoinExitPoints, goldCoinExitPoints2, iceCoinExitPoints;

    // ---- Customers and special visitors
    int totGuest = 0;
    int curGuest = 0;
    float spawnTime = 0;
    float guestSpawnTime = 0;
    float guestMovingTime = 0;
    int layerGuest = 0;
    bool fitOn = false;
    std::vector<Template> guestPrefab;
    Vec3 spawnPoint;
    std::vector<Vec3> exitPoint, posPoints, goalPoints, goalPoints2, fitPoint;
    std::vector<Template> guestSPrefab;
    std::vector<GuestS*> guestSs;
    std::vector<float> guestSSpawnTime, guestSSpawnMaxTime;

    // ---- Staff and skills
    std::vector<bool> emplOn;
    std::vector<int> emplsSkillLevel;
    std::vector<bool> emplsSkillAct;
    int event1N = 0, event1Plus = 0, goldEventPer = 0, iceEventPer = 0, plusN = 0, plusNPlus = 0, empl1Act = 0;
    float emplTime1 = 0, emplTime2 = 0;
    int emplCheckTable = 0, emplCheckTable1 = 0;
    bool MakeSpawnTimeReduce = false, DeGuestBlock = false;
    std::vector<Template> emplPrefab;
    std::vector<Employee*> empls;  // the created staff objects

    // ---- Boosts and adverts
    bool event1On = false;
    float event1Time = 0;
    bool eventGuestOn = false;
    float evnetGuestSpawnTime = 0;
    int evnetGuestCnt = 0;
    bool event2On = false;
    float event2Time = 0;
    int event2 = 1;
    std::vector<float> AdsCoolTime;
    std::vector<bool> AdsCoolTimeOn;
    int selectMakingOn = 0;

    // ---- Workshop
    bool workShopOn = false;
    std::vector<float> makingOnTime;
    std::vector<bool> makingOnObj;
    std::vector<int> makingOnNum;
    std::vector<bool> makingRoomOn;
    std::vector<float> makingTime;
    std::vector<int> makingCoin, makingIce;
    std::vector<std::string> strObjNameMake, strObjScripMake, ObjImageMake;

    // ---- Quests and counters
    std::vector<bool> defQuest, defQuestReward, sellQuest, coinQuest, dayQuestDay, dayQuestReward;
    int sellQuestReward = 0, coinQuestReward = 0;
    int acmSell = 0;
    int64_t acmCoin = 0, acmAds = 0, acmMake = 0, acmPur = 0;
    int todayBuy = 0, todaySell = 0, todayAds = 0, todayGuestS = 0, todayQuest = 0;
    float todayPlayTime = 0;
    std::string QuestDay, connectTime;
    float difSec = 0;

    // ---- Colours
    std::vector<bool> mainWallColor, mainFloorColor, depotWallColor, depotFloorColor, makeWallColor, makeFloorColor;
    int selectColorMainWall = 0, selectColorMainFloor = 0, selectColorDepotWall = 0, selectColorDepotFloor = 0,
        selectColorMakeWall = 0, selectColorMakeFloor = 0;
    Object* PopupColor = nullptr;  // the colour menu (store/colors/)
    void ClickColorMenu();
    void ClickColorMenuExit();

    // ---- Mini-game
    bool miniGameOn = true;
    float miniGameOnTime = 0;  // the cool-down length comes from data/minigame.json at start-up
    int miniGuest = 0;

    // ---- Settings, flags and persistence
    bool tutorial = false, tutorialEnd = false;
    bool effectOn = false, bgmOn = false;  // true while muted
    bool PopupOn = false;
    // Saving fails now (the folder cannot be written); a lasting mark on the top bar says so.
    bool saveFailing = false;
    int cameraPos = 0;
    PlayerData playerData;
    MarketData marketData;
    FurnitureData furnitureData;
    CoinData coinData;
    EmplsData emplsData;
    MakingData makingData;
    QuestData questData;
    ColorData colorData;
    std::string uri;
    bool reroad = false;
    bool cldClick1 = false, cldClick2 = false;

    // ---- Companion controllers
    TouchManager* touchManager = nullptr;
    class MiniGameManager* MiniGameManager = nullptr;  // coins/minigame/
    class ColorManager* ColorManager = nullptr;        // store/colors/
    class OffLineReward* OffLineReward = nullptr;      // rewards/offline/
    class ADSManager* ADSManager = nullptr;            // rewards/adverts/
    CameraContol* mainCamera = nullptr;

    // ---- Widgets (scene objects; a text widget's label is object->text)
    Object *CoinText = nullptr, *GoldText = nullptr, *IceText = nullptr, *FameText = nullptr, *FameImage = nullptr,
           *AdsPassText = nullptr, *shopAdsText = nullptr;
    Bounce *CoinImage = nullptr, *GoldImage = nullptr, *IceImage = nullptr;
    Template hudGetCoinText, hudGetGoldText, hudGetIceText, hudGetContentText, hudGetContent2Text, hudGetBoxText;
    Vec3 coinTextPoint, goldTextPoint, iceTextPoint;
    Template coinPrefab, coinPrefab2, goldCoinPrefab, iceCoinPrefab, tablePrefab;
    std::vector<Object*> boxPrefab;
    Object *PopupGoods = nullptr, *PopupEmpls = nullptr, *PopupTables = nullptr, *PopupMaking = nullptr,
           *PopupEvent = nullptr, *PopupEventMenu1 = nullptr, *PopupEventMenu2 = nullptr;
    Object *PopupTables0 = nullptr, *PopupTables1 = nullptr, *PopupTables2 = nullptr, *PopupTables3 = nullptr;
    Object *PopupEmpls0 = nullptr, *PopupEmpls1 = nullptr, *PopupQuest0 = nullptr, *PopupQuest1 = nullptr;
    Object *MainPopUp1 = nullptr, *MainPopUp2 = nullptr, *MainPopUp3 = nullptr, *MainPopUp4 = nullptr;
    Object *BoxPopUp = nullptr, *LevelUpPopup = nullptr, *WorkOnMenu = nullptr, *ShopPopup = nullptr,
           *QuestPopup = nullptr;
    Object *PopupShop0 = nullptr, *PopupShop1 = nullptr, *PopupShop2 = nullptr, *PopupShop3 = nullptr;
    Object *TutorialPopUp = nullptr, *TableCheckPopup = nullptr, *TableCheckButton = nullptr, *SettingPopup = nullptr,
           *EndGamePopup = nullptr, *Menu2MakingBtn = nullptr;
    Object *defQuestObj = nullptr, *defQuestText = nullptr, *defQuestBtn = nullptr, *Dudu = nullptr, *arrow1 = nullptr,
           *arrow2 = nullptr, *LeftBuuton = nullptr, *RightBuuton = nullptr;
    std::vector<Object*> stockBoxText, GoodsCntText, curGoodsText, curGoodsButton, StockEmt, stockCanvas;
    std::vector<Object*> EmplHire, emplsSkillLock, emplsSkillText, emplsSkillTotText, emplsSkillImg, emplSkillBtn,
        eventSkillImg;
    std::vector<Object*> MakingObjImage, MakingObjTime, makingRoomOnButton, makingRoomOnTimeText, makingRoomOnLockImage;
    std::vector<Object*> AdsButton;
    Object *eventTimeText1 = nullptr, *eventTimeText2 = nullptr, *Event2Text = nullptr, *AdsGuestReText = nullptr;
    std::vector<Object*> Dot;
    Object *LevelUpPaticle = nullptr, *SnowPaticle = nullptr, *SilverPaticle = nullptr;
    Object *log = nullptr, *log1 = nullptr, *log2 = nullptr, *log3 = nullptr, *log4 = nullptr;
    std::string btnSfx = "btn", btnSfx2 = "btn2", tableSfx = "table", coinSfx = "coin", emtSfx = "emt", fullSfx = "full";

    // ---- Scene flow: the reload (persistence/SaveFiles.cpp), the quit question (ui/Intro.cpp)
    void Reroad();
    void EndGamePopOpen();
    void EndGamePopExit();
    void EndGame();

    // ---- Fame, level and per-second income (core/Level.cpp; the level check: coins/LevelPop.cpp)
    void LevelCheck();
    void SecondCoin();
    static int GetHour(float seconds);
    static int GetMinute(float seconds);
    static int GetSecond(float seconds);
    bool levelPendingChecked = false;  // the reward of a level left open at quit was looked for

    // ---- Floating messages and sounds (core/Messages.cpp)
    void getContentText(const std::string& message);
    void getContentText2(const std::string& message);
    void ClearNotices();  // every notice goes at once (a question they must not cover)
    // Lays the notices showing again beside the popup now on top (one that opened over them).
    void RelayNotices();
    void getCoinText(int amount);
    void getCoinText2(int amount);
    void getGoldText(int amount);
    void getIceText(int amount);
    void BtnClickSound();
    void BtnClickSound2();
    void CoinSound();
    void TableSound();
    void TableFull();
    void TableEmt();
    void EffectOn();
    void BackSoundOn();

    // ---- Save files (persistence/SaveFiles.cpp)
    void SavePlayerDataToJson();
    void LoadPlayerDataToJson();
    void SaveMarketDataToJson();
    void LoadMarketDataToJson();
    void SaveFurnitureDataToJson();
    void LoadFurnitureDataToJson();
    void SaveCoinDataToJson();
    void LoadCoinDataToJson();
    void SaveEmplsDataToJson();
    void LoadEmplsDataToJson();
    void SaveMakingDataToJson();
    void LoadMakingDataToJson();
    void SaveQuestDataToJson();
    void LoadQuestDataToJson();
    void SaveColorDataToJson();
    void LoadColorDataToJson();
    // Each Save*ToJson marks its record for the next commit of the save writer.
    void WriteTimerKeys();
    // The one writer of the files (persistence/SaveWriter.h).
    SaveWriter saveWriter;
    // The writer's last commit when the controller ends, set by the writer when it opens (the
    // writer's code sits in the layer above).
    void (*closeSaves)(GameManager&) = nullptr;
    // Commits every changed record now: at a reload, before a cloud backup or an export.
    void SaveNow();
    // The record (an index of SaveRecordDefs) goes into the next commit.
    void MarkDirty(int record);

    // ---- Cloud backup (persistence/cloud/)
    void InsertData();
    void SaveCloudData(const std::string& localId, const std::string& userName);
    void SearchData();

    // ---- Customers (customers/; special visitors in customers/visitors/)
    void SpawnGuest();
    void SpawnEventGuest();
    int getCurGuestCnt();
    void GeustGetItem(int k, Object* guest);
    void GeustGetItem2(int k, Object* guest);
    void tableCheck(int k);
    // A stand restocked from the warehouse; the restocking staff member's work is silent
    // (no refusal sound or notice, no sound of goods moved).
    void ClickGetButton2(int k, bool byStaff = false);
    void stockCheck(int k, int n, bool quiet = false);
    bool CurGoodsCheck(int k);
    void setGoods();
    void SpawnSpecialGuest(int kind);
    void EventGuestSpawn(int kind);

    // ---- Coins (coins/; the mini-game in coins/minigame/)
    void SpawnCoin(int spot, int value);
    void SpawnFitCoin(int spot, int value);
    void DataSpawnCoin(int spot, int value);
    void DataSpawnFitCoin(int spot, int value);
    void SpawnEventCoin(Vec3 pos, int amount);
    void SpawnEventCoin2(Vec3 pos, int amount);
    void SpawnEventCoin3(Vec3 pos, int amount);
    void SpawnEventGoldCoin(Vec3 pos, int amount);
    void SpawnEventGoldCoin2(Vec3 pos, int amount);
    void SpawnEventGoldCoin3(Vec3 pos, int amount);
    void SpawnEventIceCoin(Vec3 pos, int amount);
    void ClickGetGoldCoin(int amount);
    void ClickGetIceCoin(int amount);
    // Reward pickups still flying when the game stopped are sent again at the next start.
    void ResumeRewardsInFlight();
    void StartMiniGame();

    // ---- Goods, stands, warehouse (store/); furniture (store/furniture/), staff (store/staff/)
    void ClickGetMainPop1A(int kind);
    // Order `count` units of variant `v` of one kind into the warehouse.
    void ClickGetGoodsButtonA(int v, int count = 10);
    void ClickGetGoodsButtonB(int v, int count = 10);
    void ClickGetGoodsButtonC(int v, int count = 10);
    void ClickGetGoodsButtonD(int v, int count = 10);
    void ClickGetGoodsButtonE(int v, int count = 10);
    void ClickGetGoodsButtonF(int v, int count = 10);
    void ClickGetGoodsButtonG(int v, int count = 10);
    void ClickGetGoodsButtonH(int v, int count = 10);
    void ClickGetGoodsButtonI(int v, int count = 10);
    void OrderGoods(int k, int v, int count);  // the one algorithm behind the nine handlers
    void getStockText(int k, int count);
    void CloseMiniPopup1();
    void ClickGetMainPop2T(int k);
    void ClickTableButton(int k);
    void SpawnTable(int k);
    void DataSpawnTable(int k);
    void setPopupTables(int k);
    void TableCheckPopupOpen();
    void TableCheckPopupExit();
    void ClickStockBoxPopupOpen(int k);
    void getBoxText(int k, int count);
    void UpgradeStockBox(int k);  // one capacity step of warehouse k, for gold
    void setStockCanvas(int room);
    // Repairs saved stand and warehouse values that would be used as indexes or prices.
    void NormaliseStoreState();
    void ClickGetMainPop2FR(int f);
    void ClickFurnitureButton(int f);
    void SpawnFurniture(int f);
    void ClickGetMainPop2EP(int e);
    void ClickGetEmplsButton(int j);
    void EmplsSkillUpgrade(int j);
    void EmplAction();
    void setPopupEmpl(int e);
    void SpawnStaff();  // start-up: staff objects from their templates

    // ---- Workshop (workshop/)
    void OpenWorkShopClick();
    void OpenWorkShop();
    void ClickMakeButtonA(int m);
    void ClickMakeButtonB(int m);
    void ClickSetMakingObj(int item);
    void ClickOpenMakingRoom(int m);
    void ClickMakingMenu();
    void ClickMakingMenuExit();
    void SetWorkshopPieces();  // furnitures 42-45 shown at level 1 once the workshop is open

    // ---- Adverts and boosts (rewards/adverts/), quests (rewards/quests/)
    void AdsReward(int kind);
    void ClickEventButton(int a);
    void ClickEventButton2(int a);
    void MakingAdsButton(int m);
    void ShopAdsRewardButton(int a);
    void ShopPopupOpen();
    void ShopPopupExit();
    void coinPlus();
    void coinPlus2();
    void coinPlus3();
    void coinPlus4();
    void setPopupShop(int tab);
    void exchangeCoin(int kind);
    void ClickEventMenu();
    void ClickEventMenuExit();
    void ClickPopupEventMenu1();
    void ClickPopupEventMenu1Exit();
    void ClickPopupEventMenu2();
    void ClickPopupEventMenu2Exit();
    void QuestCheck();
    void QuestDayCheck();
    void DotCheck();
    void DefQuestCheck();
    void ClickDefQuest(int q);
    // A player's step (data/quests.json "guideBySteps": "standOpened", "furnitureRaised", ...)
    // raises the guided quests it completes; `index` is the stand, piece, member or item.
    void DefQuestStep(const std::string& step, int index);
    void resetQuestDay();
    void setPopupQuest(int tab);
    void QuestPopOpen();
    void QuestPopExit();

    // ---- Rooms, menus, tutorial (ui/)
    bool PopUpSts();
    void ClickGoodsMenu();
    void ClickGoodsMenuExit();
    void ClickEmplsMenu();
    void ClickEmplsMenuExit();
    void ClickTableMenu();
    void ClickTablesMenuExit();
    void OpenTutorial();
    void FinishTutorial();  // its last page, its close button and the back key
    void OpenSettingPopup();
    void OpenSettingPopupExit();
    // Desktop back key: closes the open popup first; false when none was open.
    bool BackClosesPopup();
    // Popups of other subsystems that take the lock too (offline earnings, mini-game panel).
    std::vector<Object*> otherHoldingPopups;
    // The popups shown, in the order they were opened (ui/Popups.h); the last is on top.
    std::vector<Object*> popupStack;
    // Whether any popup that holds the screen is shown.
    bool HoldingPopupShown() const;
    // After a popup closes, the lock stays set only while another holding popup is shown.
    void RefreshPopupOn();
    // A world object's tap: the pointer went down this frame on `target`'s tap box,
    // not over the screen canvas, and no popup blocks the world.
    bool WorldTapped(const Object* target);

    // ---- Helpers shared by the subsystems
    // The goods-kind families as arrays of pointers, so code can index by kind.
    std::vector<int>& CurGoodsOf(int k);
    std::vector<int>& BoxOf(int k);
    std::vector<int>& PriceGoodsOf(int k);
    std::vector<int>& StockPriceOf(int k);
    std::vector<std::string>& ObjNameOf(int k);
    std::vector<std::string>& ObjScripOf(int k);
    std::vector<std::string>& ObjImageOf(int k);
    // Run-time statistics for the simulator's checks (never saved).
    int64_t statSoldValue = 0;     // coin value of every unit sold (dropped on piles)
    int64_t statPileCredited = 0;  // pile value that reached the purse
    int64_t statGuestsServed = 0;  // purchases made
    int64_t statStolen = 0;        // pile value carried off by thieving visitors
    int64_t statQuestCoin = 0, statQuestGold = 0, statQuestIce = 0, statQuestPasses = 0;  // quest rewards paid
    // A notice that part of the save could not be read, shown once on the first frame.
    bool saveDamaged = false;
    bool saveNoticeShown = false;

private:
    void CreationStep();
};

// Null-safe widget helpers used everywhere.
void SetText(Object* o, const std::string& s);
// A label refreshed every frame: its text is built by `make` only when the values
// it shows (`from`) changed, or something else set the label meanwhile.
template <class F>
void SetTextFor(Object* o, std::array<int64_t, 3> from, F&& make) {
    if (!o || !o->text) return;
    eng::TextWidget& t = *o->text;
    if (t.builtValid && t.builtFrom == from && t.text == t.built) return;
    t.built = make();
    t.builtFrom = from;
    t.builtValid = true;
    if (t.text != t.built) t.text = t.built;
}
void SetActive(Object* o, bool on);
bool IsActive(const Object* o);
void SetPicture(Object* o, const std::string& picture);
void SetInteractable(Object* o, bool on);
// "{0:n0}": thousands separators.
std::string FormatN0(int64_t v);
// Adds to a 64-bit counter, saturating (and logging) instead of wrapping.
void AddSaturating(int64_t& counter, int64_t amount, const char* what);
// Counts up a saved 32-bit counter that only grows, stopping at its bound in the
// load limits (data/persistence.json highest), never wrapping.
void CountUp(int& counter, const char* member, int64_t amount = 1);
