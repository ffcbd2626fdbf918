// The controller's construction, creation step and start step.
#include "core/GameManager.h"

#include <algorithm>

#include "core/Tables.h"
#include "platform/Log.h"

GameManager* GameManager::instance = nullptr;

GameManager::GameManager() {
    // The one field the constructor sets: the configured cloud database address.
    const auto& u = SettingsNode("cloud.uri");
    uri = u.is_string() ? u.get<std::string>() : "";
    order = -100;  // the controller's step runs before the other objects' steps
}

GameManager::~GameManager() {
    saveWriter.Close(*this);  // the last commit when the scene ends
    if (instance == this) instance = nullptr;
}

// ---------------------------------------------------------------- widget helpers

void SetText(Object* o, const std::string& s) {
    if (o && o->text && o->text->text != s) o->text->text = s;
}

void SetActive(Object* o, bool on) {
    if (o) o->SetActive(on);
}

bool IsActive(const Object* o) { return o && o->activeSelf() && !o->destroyed(); }

void SetPicture(Object* o, const std::string& picture) {
    if (!o) return;
    if (o->image) o->image->picture = picture;
    if (o->sprite) o->sprite->picture = picture;
}

void SetInteractable(Object* o, bool on) {
    if (o && o->button) o->button->interactable = on;
}

std::string FormatN0(int64_t v) {
    bool neg = v < 0;
    uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string digits = std::to_string(u);
    std::string out;
    int n = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (n > 0 && n % 3 == 0) out += ',';
        out += *it;
        ++n;
    }
    if (neg) out += '-';
    std::reverse(out.begin(), out.end());
    return out;
}

void AddSaturating(int64_t& counter, int64_t amount, const char* what) {
    int64_t out;
    if (__builtin_add_overflow(counter, amount, &out)) {
        out = amount > 0 ? INT64_MAX : INT64_MIN;
        eng::LogWarning(std::string(what) + " reached its limit and stays there");
    }
    counter = out;
}

// ---------------------------------------------------------------- per-kind families

std::vector<int>& GameManager::CurGoodsOf(int k) {
    std::vector<int>* f[9] = {&curGoods, &curGoods1, &curGoods2, &curGoods3, &curGoods4,
                              &curGoods5, &curGoods6, &curGoods7, &curGoods8};
    return *f[std::clamp(k, 0, 8)];
}
std::vector<int>& GameManager::BoxOf(int k) {
    std::vector<int>* f[9] = {&box, &box1, &box2, &box3, &box4, &box5, &box6, &box7, &box8};
    return *f[std::clamp(k, 0, 8)];
}
std::vector<int>& GameManager::PriceGoodsOf(int k) {
    std::vector<int>* f[9] = {&priceGoods,  &priceGoods1, &priceGoods2, &priceGoods3, &priceGoods4,
                              &priceGoods5, &priceGoods6, &priceGoods7, &priceGoods8};
    return *f[std::clamp(k, 0, 8)];
}
std::vector<int>& GameManager::StockPriceOf(int k) {
    std::vector<int>* f[9] = {&stockPrice,  &stockPrice1, &stockPrice2, &stockPrice3, &stockPrice4,
                              &stockPrice5, &stockPrice6, &stockPrice7, &stockPrice8};
    return *f[std::clamp(k, 0, 8)];
}
std::vector<std::string>& GameManager::ObjNameOf(int k) {
    std::vector<std::string>* f[9] = {&strObjNameA, &strObjNameB, &strObjNameC, &strObjNameD, &strObjNameE,
                                      &strObjNameF, &strObjNameG, &strObjNameH, &strObjNameI};
    return *f[std::clamp(k, 0, 8)];
}
std::vector<std::string>& GameManager::ObjScripOf(int k) {
    std::vector<std::string>* f[9] = {&strObjScripA, &strObjScripB, &strObjScripC, &strObjScripD, &strObjScripE,
                                      &strObjScripF, &strObjScripG, &strObjScripH, &strObjScripI};
    return *f[std::clamp(k, 0, 8)];
}
std::vector<std::string>& GameManager::ObjImageOf(int k) {
    std::vector<std::string>* f[9] = {&ObjImageA, &ObjImageB, &ObjImageC, &ObjImageD, &ObjImageE,
                                      &ObjImageF, &ObjImageG, &ObjImageH, &ObjImageI};
    return *f[std::clamp(k, 0, 8)];
}

// ---------------------------------------------------------------- creation and start

void GameManager::Awake() { CreationStep(); }

namespace {

// Clamps a value that start-up uses as an index, logging when it had to.
int ClampIndex(int v, int lo, int hi, const char* what) {
    if (v < lo || v > hi) {
        eng::LogWarning(std::string(what) + " was " + std::to_string(v) + ", clamped to " + std::to_string(std::clamp(v, lo, hi)));
        return std::clamp(v, lo, hi);
    }
    return v;
}

template <class T>
void PadTo(std::vector<T>& v, size_t n, T fill) {
    if (v.size() < n) v.resize(n, fill);
}

}  // namespace

void GameManager::CreationStep() {
    // 1. Publish the controller.
    instance = this;
    // 2. The cloud database client takes its address (no client until backups land).
    eng::LogInfo("cloud database: " + uri);
    // 3. The eight save files, in their order.
    LoadPlayerDataToJson();
    LoadMarketDataToJson();
    LoadFurnitureDataToJson();
    LoadCoinDataToJson();
    LoadEmplsDataToJson();
    LoadMakingDataToJson();
    LoadQuestDataToJson();
    LoadColorDataToJson();

    // Values used as indexes below are brought into range first.
    totOpenGoal = ClampIndex(totOpenGoal, 0, 9, "totOpenGoal");
    userLevel = ClampIndex(userLevel, 0, 29, "userLevel");
    PadTo(openGoods, 9, false);
    PadTo(tableLevel, 9, 0);
    for (size_t k = 0; k < tableLevel.size(); ++k) tableLevel[k] = ClampIndex(tableLevel[k], 0, 3, "tableLevel");
    PadTo(getCoinTot, 10, 0);
    for (auto& c : getCoinTot) c = std::max(c, 0);
    for (auto& m : makingOnNum)
        if (m < -1 || m >= static_cast<int>(ObjImageMake.size())) {
            eng::LogWarning("makingOnNum entry " + std::to_string(m) + " is not an item; reads as empty");
            m = -1;
        }
    PadTo(furnitureLevel, 46, 0);
    PadTo(furniturePrice, 46, 0);
    PadTo(furnitureGoldCurTime, 46, 0.0f);
    PadTo(AdsCoolTime, 4, 300.0f);
    PadTo(AdsCoolTimeOn, 4, false);
    // A saved colour choice that is not owned (an old or damaged save) falls back to an owned one.
    auto fixColor = [](std::vector<bool>& owned, int& selected, const char* what) {
        if (selected >= 0 && selected < static_cast<int>(owned.size()) && owned[static_cast<size_t>(selected)]) return;
        if (owned.empty()) owned.push_back(true);
        size_t pick = 0;
        while (pick < owned.size() && !owned[pick]) ++pick;
        if (pick == owned.size()) {  // none owned: every shop owns its first colour
            pick = 0;
            owned[0] = true;
        }
        eng::LogWarning(std::string(what) + " " + std::to_string(selected) + " is not an owned colour; using " +
                        std::to_string(pick));
        selected = static_cast<int>(pick);
    };
    fixColor(mainWallColor, selectColorMainWall, "selectColorMainWall");
    fixColor(mainFloorColor, selectColorMainFloor, "selectColorMainFloor");
    fixColor(depotWallColor, selectColorDepotWall, "selectColorDepotWall");
    fixColor(depotFloorColor, selectColorDepotFloor, "selectColorDepotFloor");
    fixColor(makeWallColor, selectColorMakeWall, "selectColorMakeWall");
    fixColor(makeFloorColor, selectColorMakeFloor, "selectColorMakeFloor");

    // 4.
    reroad = false;
    // 5. Sound switches.
    EffectOn();
    BackSoundOn();
    // 6. The dot on the shop button.
    if (Dot.size() > 3) SetActive(Dot[3], true);
    // 7. Uncollected coins: three piles per occupied spot, the first with the whole value.
    for (int s = 0; s < 9; ++s) {
        if (getCoinTot[s] >= 1) {
            DataSpawnCoin(s, getCoinTot[s]);
            DataSpawnCoin(s, 0);
            DataSpawnCoin(s, 0);
        }
    }
    if (getCoinTot[9] >= 1) {
        DataSpawnFitCoin(9, getCoinTot[9]);
        DataSpawnFitCoin(9, 0);
        DataSpawnFitCoin(9, 0);
    }
    // 8. The mini-game is offered.
    miniGameOn = true;
    miniGameOnTime = 50;
    // 9.
    SetActive(Menu2MakingBtn, workShopOn);
    // 10.
    for (auto* o : emplsSkillImg) SetActive(o, false);
    for (auto* o : eventSkillImg) SetActive(o, false);
    for (auto* o : StockEmt) SetActive(o, false);
    // 11.
    for (size_t j = 0; j < emplsSkillAct.size() && j < emplsSkillLock.size(); ++j)
        SetActive(emplsSkillLock[j], !emplsSkillAct[j]);
    // 12.
    fitOn = false;
    eventGuestOn = false;
    evnetGuestSpawnTime = 0;
    evnetGuestCnt = 0;
    // 13. Debug lines.
    for (auto* o : {log, log1, log2, log3, log4}) SetText(o, "");
    // 14.
    layerGuest = 0;
    // 15. Timers from the preference store.
    auto& prefs = eng::E().prefs();
    if (prefs.HasKey("event1On")) {
        event1On = prefs.GetString("event1On") == "true";
        eventGuestOn = prefs.GetString("eventGuestOn") == "true";
        event1Time = prefs.GetFloat("event1Time");
        event2On = prefs.GetString("event2On") == "true";
        event2Time = prefs.GetFloat("event2Time");
        event2 = prefs.GetInt("event2");
        for (int a = 0; a < 4; ++a) {
            AdsCoolTimeOn[a] = prefs.GetString("AdsCoolTimeOn" + std::to_string(a)) == "true";
            AdsCoolTime[a] = prefs.GetFloat("AdsCoolTime" + std::to_string(a));
        }
        // The timers run 0 to 300 s; a damaged preferences file must not stop them ending.
        auto clampTimer = [](float& t, float lo, float hi) {
            if (!(t >= lo && t <= hi)) t = t > hi ? hi : lo;
        };
        clampTimer(event1Time, 0, 301);
        clampTimer(event2Time, 0, 301);
        for (auto& t : AdsCoolTime) clampTimer(t, 0, 300);
        if (event2 != 1 && event2 != 2) event2 = 1;
    } else {
        event1Time = 0;
        event2Time = 0;
        event2On = false;
        event2 = 1;
    }
    // 16.
    empl1Act = 0;
    // 17. Stands.
    for (int k = 0; k < totOpenGoal; ++k) {
        openGoods[k] = true;
        DataSpawnTable(k);
        if (k < static_cast<int>(boxPrefab.size())) SetActive(boxPrefab[k], true);
        if (k == 2 || k == 5 || k == 8) totGuest += 1;
    }
    // 18. Staff.
    SpawnStaff();
    for (size_t e = 1; e < emplOn.size() && e < EmplHire.size(); ++e) SetActive(EmplHire[e], emplOn[e]);
    // 19. Furniture; pieces 18-26 add up to 3 places each.
    for (size_t f = 0; f < furPrefab.size(); ++f) SpawnFurniture(static_cast<int>(f));
    for (int f = 18; f <= 26 && f < static_cast<int>(furnitureLevel.size()); ++f)
        totGuest += std::clamp(furnitureLevel[f], 0, 3);
    // 20. Special visitors.
    for (size_t v = 0; v < guestSPrefab.size(); ++v) SpawnSpecialGuest(static_cast<int>(v));
    // 21. Furniture prices from each piece's table, by level.
    for (int f = 0; f <= 41 && f < static_cast<int>(furniturePriceTables.size()); ++f) {
        if (f == 4 || f == 5) continue;
        const auto& t = furniturePriceTables[f];
        if (t.empty()) continue;
        int lv = ClampIndex(furnitureLevel[f], 0, static_cast<int>(t.size()) - 1, "furniture level");
        furnitureLevel[f] = lv;
        furniturePrice[f] = t[lv];
    }
    // 22. Workshop.
    if (workShopOn) {
        SetActive(Menu2MakingBtn, true);
        SetWorkshopPieces();
        for (size_t m = 0; m < makingOnNum.size() && m < MakingObjImage.size(); ++m)
            if (makingOnNum[m] != -1) SetPicture(MakingObjImage[m], ObjImageMake[makingOnNum[m]]);
    }
    // 23. Workshop rooms.
    for (size_t m = 1; m < makingRoomOn.size(); ++m) {
        if (!makingRoomOn[m]) continue;
        if (m < makingRoomOnButton.size()) SetActive(makingRoomOnButton[m], false);
        if (m < makingRoomOnLockImage.size()) SetActive(makingRoomOnLockImage[m], false);
        if (m < makingRoomOnTimeText.size()) SetActive(makingRoomOnTimeText[m], true);
    }
    // 24. An unfinished tutorial opens again on the first frame.
    if (!tutorialEnd) tutorial = false;
}

void GameManager::Start() {
    // The cloud database's root reference is taken here once backups exist.
}
