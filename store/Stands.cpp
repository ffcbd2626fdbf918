// Display stands: opening and upgrading them, their objects on the shop floor,
// the shared purchase popup, the stands menu pages and the stand overview.
#include <algorithm>
#include <climits>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Log.h"
#include "store/StoreScene.h"
#include "store/furniture/Furniture.h"
#include "store/Table.h"

namespace {

// Maps a stand number to the letter in its picture names: 0 is A, 8 is I.
const char kKinds[] = "ABCDEFGHI";

bool ValidStand(int k) { return k >= 0 && k < 9; }

// Callers use it as "return Refuse(...)", so a refused click leaves before coins or state change.
void Refuse(GameManager& gm, const std::string& message) {
    gm.BtnClickSound2();
    gm.getContentText(message);
}

// Adds to a 32-bit count without wrapping past its largest value.
int AddCapped(int value, int64_t amount) {
    // The sum is made in 64 bits first: INT_MAX plus 5 is clamped back to INT_MAX.
    return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(value) + amount, INT_MIN, INT_MAX));
}

// at() throws when the scene table lacks the key, so a missing list is noticed here and not read
// as empty.
std::vector<int> SceneInts(const char* key) { return JsonList<int>(Data().tables["scene"].at(key)); }

int SceneAt(const std::vector<int>& v, size_t i, int fallback) { return i < v.size() ? v[i] : fallback; }

template <class T>
bool PadTo(std::vector<T>& v, size_t n, T fill) {
    // True means the list was too short and has grown; NormaliseStoreState uses that to decide on
    // its warning. Entries already present are kept.
    if (v.size() >= n) return false;
    v.resize(n, fill);
    return true;
}

MiniPopup* SharedPopup(GameManager& gm) { return gm.MainPopUp2 ? gm.MainPopUp2->GetBehaviour<MiniPopup>() : nullptr; }

}  // namespace

// ---------------------------------------------------------------- the stand object

Table::~Table() {
    // The controller must never hold a stand that is gone.
    if (GameManager* gm = GameManager::instance)
        for (auto& t : gm->tables)
            if (t == this) t = nullptr;
}

void Table::Awake() {
    spriteRenderer = gameObject->sprite.get();
    sts = 0;
    price = 150;
    level = 1;
    // Pictures are indexed by level, so the last index is the top level: four pictures give 3,
    // which is also the value used without pictures.
    maxLevel = spriteE.empty() ? 3 : static_cast<int>(spriteE.size()) - 1;
    ShowLevel();
    SetActive(Btn, true);
}

// Picks the list by sts, 1 for a full stand and 0 for an empty one, then the picture by level.
// Without a sprite or pictures the old look stays.
void Table::ShowLevel() {
    const auto& pics = sts == 1 ? spriteF : spriteE;
    if (!spriteRenderer || pics.empty()) return;
    // A saved level beyond the pictures shows the last one.
    spriteRenderer->picture = pics[static_cast<size_t>(std::clamp(level, 0, static_cast<int>(pics.size()) - 1))];
}

void Table::levelUp() {
    if (level >= maxLevel) return;
    level += 1;
    ShowLevel();
}

// sts, the picture and Btn change together here and in tableEmpty: Btn is shown while the stand is
// empty and hidden while it is full.
void Table::tableFull() {
    sts = 1;
    ShowLevel();
    SetActive(Btn, false);
}

void Table::tableEmpty() {
    sts = 0;
    ShowLevel();
    SetActive(Btn, true);
}

void Table::setLevel(int lv) {
    // With a single picture maxLevel is 0, and std::clamp must not get a low bound above its high
    // one, hence the inner max.
    level = std::clamp(lv, 1, std::max(1, maxLevel));
    ShowLevel();
}

void Table::Update() {
    GameManager* gm = GameManager::instance;
    if (!gm || !ValidStand(tableNumber)) return;
    const auto& cg = gm->CurGoodsOf(tableNumber);
    // Gathers the variants that have units at the front: amounts 0, 4, 2 give present = 1, 2 and n
    // = 2, so the first slot shows variant 1 and the second variant 2.
    int present[3];
    int n = 0;
    for (size_t v = 0; v < 3 && v < cg.size(); ++v)
        if (cg[v] > 0) present[n++] = static_cast<int>(v);
    for (size_t i = 0; i < goodsSlots.size(); ++i) {
        Object* slot = goodsSlots[i];
        // present is filled up to n, which is at most 3; slots from n on are hidden and never read
        // it.
        bool on = static_cast<int>(i) < n;
        SetActive(slot, on);
        if (!on || !slot) continue;
        SetPicture(slot, std::string("goods_") + kKinds[tableNumber] + std::to_string(present[i]));
        // Centres the row on the stand: three pictures sit at -1, 0 and 1 times goodsDx, two at
        // -0.5 and 0.5.
        slot->localPosition.x = (static_cast<float>(i) - static_cast<float>(n - 1) / 2.0f) * goodsDx;
    }
}

void Table::ClickButton() {
    auto& e = eng::E();
    // A press on the interface must not also reach the stand behind it.
    if (!e.input.pointerDownThisFrame || e.IsPointerOverUI()) return;
    GameManager* gm = GameManager::instance;
    // A popup over the shop keeps the stands from being restocked underneath it.
    if (!gm || gm->PopUpSts()) return;
    eng::LogDebug("stand " + std::to_string(tableNumber) + " tapped");
    gm->ClickGetButton2(tableNumber);
}

void TableButton::Update() {
    auto& e = eng::E();
    if (!table || !e.input.pointerDownThisFrame) return;
    // The press counts when the picked object is this button itself; ClickButton then makes its
    // own checks.
    if (e.PickIs(e.input.pointer, gameObject)) table->ClickButton();
}

// ---------------------------------------------------------------- saved state

void GameManager::NormaliseStoreState() {
    // Brings the stand state into a form the other methods can index without checks: nine stands,
    // three variants each. The order matters: lists are padded first, then the open count is
    // clamped, then flags, levels and prices are set from it.
    bool repaired = false;
    auto note = [&](bool changed) { repaired = repaired || changed; };
    const auto open0 = SceneInts("tablesPrice"), up1 = SceneInts("tablesPrice1"), up2 = SceneInts("tablesPrice2");
    const auto goods0 = SceneInts("totGoods"), stock0 = SceneInts("stock"), boxPrice0 = SceneInts("boxPrice");
    // Old or damaged saves may hold short arrays; the missing entries take the starting values.
    auto padFrom = [&](std::vector<int>& v, const std::vector<int>& start, int fallback) {
        while (v.size() < 9) {
            // v.size() is the index of the entry about to be added, so a list of 7 takes starting
            // values 7 and 8 and keeps its first seven.
            v.push_back(SceneAt(start, v.size(), fallback));
            repaired = true;
        }
    };
    padFrom(tablesPrice, open0, 0);
    padFrom(tablesPrice1, up1, 0);
    padFrom(tablesPrice2, up2, 0);
    padFrom(totGoods, goods0, 10);
    padFrom(stock, stock0, 30);
    padFrom(boxPrice, boxPrice0, 10);
    note(PadTo(openGoods, size_t{9}, false));
    note(PadTo(tableLevel, size_t{9}, 0));
    note(PadTo(defQuest, size_t{30}, false));
    // These are pointers to live objects, so filling the list up with null is not reported as a
    // repair.
    if (tables.size() < 9) tables.resize(9, nullptr);
    for (int k = 0; k < 9; ++k) {
        note(PadTo(BoxOf(k), size_t{3}, 0));
        note(PadTo(CurGoodsOf(k), size_t{3}, 0));
        PadTo(StockPriceOf(k), size_t{3}, 0);
        PadTo(PriceGoodsOf(k), size_t{3}, 0);
        for (int& u : BoxOf(k))
            if (u < 0) u = 0, repaired = true;
        for (int& u : CurGoodsOf(k))
            if (u < 0) u = 0, repaired = true;
        for (int& p : StockPriceOf(k)) p = std::max(p, 0);
    }
    // totOpenGoal decides which stands are open; openGoods and tableLevel follow it. With a count
    // of 4, stands 0 to 3 are open, and an openGoods[5] that was true is cleared and its level set
    // to 0.
    int open = std::clamp(totOpenGoal, 0, 9);
    note(open != totOpenGoal);
    totOpenGoal = open;
    for (int k = 0; k < 9; ++k) {
        bool isOpen = k < totOpenGoal;
        if (openGoods[k] != isOpen) openGoods[k] = isOpen, repaired = true;
        // Stands open in order: an open stand has a level 1-3, a closed one none.
        int lv = isOpen ? std::clamp(tableLevel[k], 1, 3) : 0;
        if (lv != tableLevel[k]) tableLevel[k] = lv, repaired = true;
        // A price that went below zero is taken again from the table of the stand's next step.
        if (tablesPrice[k] < 0) {
            // Matches what ClickTableButton leaves behind: the tablesPrice1 entry after opening,
            // the tablesPrice2 entry after an upgrade.
            tablesPrice[k] = lv == 0 ? SceneAt(open0, k, 0) : lv == 1 ? tablesPrice1[k] : tablesPrice2[k];
            repaired = true;
        }
        // The starting values act as lower limits; larger numbers, such as a capacity raised by
        // upgrades, are kept.
        int minGoods = SceneAt(goods0, k, 10), minStock = SceneAt(stock0, k, 30), minBox = SceneAt(boxPrice0, k, 10);
        if (totGoods[k] < minGoods) totGoods[k] = minGoods, repaired = true;
        if (stock[k] < minStock) stock[k] = minStock, repaired = true;
        if (boxPrice[k] < minBox) boxPrice[k] = minBox, repaired = true;
    }
    if (repaired) eng::LogWarning("stand and warehouse values out of range were repaired");
}

// ---------------------------------------------------------------- creating the stands

namespace {

// Returns null if the stand cannot be made, so callers check the result. gm.tables must already
// hold nine entries, which both callers see to.
Table* CreateStand(GameManager& gm, int k) {
    if (!gm.tablePrefab || !gm.gameObject) return nullptr;
    Object* o = gm.gameObject->scene->Instantiate(gm.tablePrefab);
    if (!o) return nullptr;
    auto* t = o->GetBehaviour<Table>();
    if (!t) {
        // A prefab without a Table is removed again, or a nameless object would stay on the shop
        // floor.
        gm.gameObject->scene->Destroy(o);
        return nullptr;
    }
    o->name = "Table" + std::to_string(k);
    // The number gives each stand's tap target a name of its own.
    if (Object* tap = o->FindChild("TableButton")) tap->name = "TableButton" + std::to_string(k);
    t->tableNumber = k;
    t->gameManager = &gm;
    if (k < static_cast<int>(gm.goalPoints.size())) o->SetPosition(gm.goalPoints[static_cast<size_t>(k)]);
    // The destructor of Table clears this slot again when the stand goes away.
    gm.tables[static_cast<size_t>(k)] = t;
    return t;
}

int StandGoods(GameManager& gm, int k) {
    int64_t total = 0;
    for (int u : gm.CurGoodsOf(k)) total += u;
    return static_cast<int>(std::min<int64_t>(total, INT_MAX));
}

}  // namespace

void GameManager::SpawnTable(int k) {
    if (!ValidStand(k)) return;
    // Called in the middle of an opening, so the state is not repaired here.
    if (tables.size() < 9) tables.resize(9, nullptr);
    if (tableLevel.size() < 9) tableLevel.resize(9, 0);
    // Takes a closed stand from 0 to 1. ClickTableButton has already raised totOpenGoal, so a
    // repair at this point would set the level to 1 and this line would make it 2.
    tableLevel[k] = std::clamp(tableLevel[k] + 1, 1, 3);
    Table* t = tables[k];
    if (!t) t = CreateStand(*this, k);
    if (t) t->setLevel(tableLevel[k]);
}

// Rebuilds a stand from the saved numbers without raising its level, reusing the object if there
// is one. A closed stand gets no object.
void GameManager::DataSpawnTable(int k) {
    NormaliseStoreState();
    if (!ValidStand(k) || tableLevel[k] <= 0) return;
    Table* t = tables[k];
    if (!t) t = CreateStand(*this, k);
    if (!t) return;
    t->setLevel(tableLevel[k]);
    // Whether it looks full or empty comes from the units on it, not from a saved flag.
    if (StandGoods(*this, k) > 0)
        t->tableFull();
    else
        t->tableEmpty();
}

// ---------------------------------------------------------------- offer, open and upgrade

void GameManager::ClickGetMainPop2T(int k) {
    // An offer already on screen is left alone, so its stand and price do not change under the
    // player's finger.
    if (!ValidStand(k) || IsActive(MainPopUp2)) return;
    NormaliseStoreState();
    SetActive(MainPopUp2, true);
    MiniPopup* pop = SharedPopup(*this);
    if (!pop) return;
    pop->gameManager = this;
    pop->num = k;
    SetText(pop->SellText, "X " + FormatN0(tablesPrice[k]));
    // This mark makes MiniPopup::Update draw a stand offer and getButtonTable pass num to
    // ClickTableButton.
    pop->type = "T";
    pop->btnSts = tableLevel[k] < 3;
    // Three sets of texts and pictures serve four levels: 0, 1 and 2 have their own, and level 3
    // reuses the last with the button disabled.
    int r = std::min(tableLevel[k], 2);
    pop->level = r;
    const auto& kinds = Data().texts["stands"]["kindNames"];
    std::string kind = kinds.is_array() && k < static_cast<int>(kinds.size()) ? kinds[static_cast<size_t>(k)].get<std::string>() : "";
    std::string title = r < static_cast<int>(strObjNameT.size()) ? strObjNameT[static_cast<size_t>(r)] : "";
    // Stands count from 0 inside and from 1 on screen, so stand 0 is titled "1번".
    SetText(pop->ObjNameText, std::to_string(k + 1) + "번 " + title);
    SetText(pop->ObjScriptText, r < static_cast<int>(strObjScripT.size()) ? strObjScripT[static_cast<size_t>(r)] : "");
    SetText(pop->PurText, kind + " · " + (tableLevel[k] >= 3 ? Txt("store.standMax")
                                                            : Fill(Txt("store.offerLevel"), std::to_string(tableLevel[k]))));
    // Stands 0-2, 3-5 and 6-8 have a picture list each.
    const auto& pics = k < 3 ? ObjImageT : k < 6 ? ObjImageT1 : ObjImageT2;
    if (r < static_cast<int>(pics.size())) SetPicture(pop->image, pics[static_cast<size_t>(r)]);
}

// One button both opens and upgrades: openGoods tells which. The checks come before the first
// change, so a refusal costs nothing.
void GameManager::ClickTableButton(int k) {
    if (!ValidStand(k)) return;
    NormaliseStoreState();
    const int64_t p = tablesPrice[k];
    if (openGoods[k]) {
        // The level is the saved one; a stand object that went missing is rebuilt, not read.
        Table* t = tables[k];
        // Without an object the saved level alone decides; with one, its getMaxLevel() has to
        // agree.
        bool canUpgrade = tableLevel[k] < 3 && (!t || t->getMaxLevel());
        if (!canUpgrade) return Refuse(*this, Txt("tableMax"));
        if (coin < p) return Refuse(*this, Txt("noMoney"));
        coin -= p;
        AddSaturating(fame, p / SceneInt("coinsPerFame"), "fame");
        // From level 1 this sets the price of the last step. At level 3 the value stays, but
        // canUpgrade refuses another purchase.
        tablesPrice[k] = tablesPrice2[k];
        // The saved level rises first because DataSpawnTable, used when the object is missing,
        // reads it to set the new stand's level.
        CountUp(tableLevel[k], "tableLevel");
        if (t)
            t->levelUp();
        else
            DataSpawnTable(k);
        totGoods[k] = AddCapped(totGoods[k], Data().tables["scene"]["standUpgradeCapacity"].get<int>());
        TableEmt();
        getContentText2(Txt("bought"));
        SetActive(MainPopUp2, false);
        return;
    }
    // Stands open strictly in order; the notice names the one before (the menu counts from 1).
    if (k > 0 && totOpenGoal < k) {
        BtnClickSound2();
        getContentText(std::to_string(k) + Txt("standOrder"));
        return;
    }
    if (coin < p) return Refuse(*this, Txt("noMoney"));
    openGoods[k] = true;
    // Here k equals totOpenGoal: a smaller k would be open already and a larger one was refused
    // above. Raising the count by one therefore opens exactly this stand; without it the next
    // NormaliseStoreState would close the stand again.
    CountUp(totOpenGoal, "totOpenGoal");
    SpawnTable(k);
    coin -= p;
    AddSaturating(fame, p / SceneInt("coinsPerFame"), "fame");
    tablesPrice[k] = tablesPrice1[k];
    // Sets the count of variant 0 rather than adding to it.
    BoxOf(k)[0] = Data().tables["scene"]["standStarterStock"].get<int>();
    if (k < static_cast<int>(boxPrefab.size())) SetActive(boxPrefab[static_cast<size_t>(k)], true);
    TableEmt();
    getContentText2(Txt("bought"));
    SetActive(MainPopUp2, false);
    DefQuestStep("standOpened", k);
    // Stands 3, 6 and 9 on screen each add one to totGuest. Upgrades return earlier, so this
    // happens at the opening alone.
    if (k == 2 || k == 5 || k == 8) totGuest += 1;
}

// ---------------------------------------------------------------- menu pages and overview

void GameManager::setPopupTables(int page) {
    if (page < 0 || page > 3) return;
    Object* pages[4] = {PopupTables0, PopupTables1, PopupTables2, PopupTables3};
    // Shows the chosen page and hides the other three, so the pages never overlap.
    for (int i = 0; i < 4; ++i) SetActive(pages[i], i == page);
    // The chosen tab stands out from the others.
    if (Object* panel = PopupTables ? PopupTables->FindChild(PopupTables->name + "Panel") : nullptr)
        for (int i = 0; i < 4; ++i)
            SetPicture(panel->FindChild("TablesTab" + std::to_string(i)), i == page ? "btn_primary" : "btn_secondary");
    if (page == 3) {
        if (Dot.size() > 4) SetActive(Dot[4], false);
        if (Dot.size() > 5) SetActive(Dot[5], false);
    }
}

void GameManager::TableCheckPopupOpen() {
    // PopupOn may be held by another popup; then this button does nothing. If the overview itself
    // is showing, a second press closes it.
    if (!PopupOn) {
        SetActive(TableCheckPopup, true);
        SetActive(Dudu, true);
        PopupOn = true;
        BtnClickSound();
    } else if (IsActive(TableCheckPopup)) {
        TableCheckPopupExit();
    }
}

void GameManager::TableCheckPopupExit() {
    // Hidden before RefreshPopupOn runs, so this popup no longer counts as shown there.
    SetActive(TableCheckPopup, false);
    SetActive(Dudu, false);
    RefreshPopupOn();  // clear unless another holding popup is still shown
    BtnClickSound();
}

// ---------------------------------------------------------------- the shared purchase popup

void MiniPopup::Update() {
    // type is set by whoever opens the popup and picks the look: "EP", "T", "FR", or goods mode
    // for the rest.
    if (type == "EP") {
        // A hired member's offer keeps its button, greyed.
        SetInteractable(btn, btnSts);
        SetPicture(btn, btnSts ? "btn_primary" : "btn_disabled");
        SetText(btnText, Txt("store.hire"));
        if (!coinSprite.empty()) SetPicture(coinImage, coinSprite[0]);
        SetActive(coinImage, true);
    } else if (type == "T" || type == "FR") {
        SetInteractable(btn, btnSts);
        SetPicture(btn, btnSts ? "btn_primary" : "btn_disabled");
        SetText(btnText, Txt("store.buy"));
        // num is a furniture number only in "FR" mode, so PaidInGold is not asked about a stand.
        bool gold = type == "FR" && furniture::PaidInGold(num);
        size_t icon = gold ? 1 : 0;
        if (icon < coinSprite.size()) SetPicture(coinImage, coinSprite[icon]);
        // A piece at its last level has no price, so no coin beside its text.
        SetActive(coinImage, type == "T" || btnSts);
    } else {
        SetInteractable(btn, true);
        SetPicture(btn, "btn_primary");
        SetText(btnText, Txt("store.goods50"));
    }
}

void MiniPopup::OrderGoods(int count) {
    GameManager* gm = GameManager::instance;
    // In goods mode type is the kind's letter and num the variant: "C" with num 1 orders variant 1
    // of kind 2. The other modes' types do not pass this test.
    if (!gm || type.size() != 1 || type[0] < 'A' || type[0] > 'I') return;
    gm->OrderGoods(type[0] - 'A', num, count);
}

// The amounts come from orderCounts in the scene table, not from the method names. A missing entry
// gives 0, which GameManager::OrderGoods ignores.
void MiniPopup::getButton10() { OrderGoods(store::OrderCount(0)); }
void MiniPopup::getButton50() { OrderGoods(store::OrderCount(1)); }
void MiniPopup::getButton100() { OrderGoods(store::OrderCount(2)); }

// Uses the same type marks as Update, so the button does what it shows; a new mode needs a branch
// in both.
void MiniPopup::getButtonTable() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    if (type == "T")
        gm->ClickTableButton(num);
    else if (type == "FR")
        gm->ClickFurnitureButton(num);
    else if (type == "EP")
        gm->ClickGetEmplsButton(num);
    else
        getButton50();  // the goods mode's main button orders the middle count
}

void MiniPopup::closePopup() { SetActive(gameObject, false); }
void MiniPopup::DisableButton() { SetInteractable(btn, false); }
void MiniPopup::AbleButton() { SetInteractable(btn, true); }

// ---------------------------------------------------------------- menu rows and overview

void TableOfferRow::Update() {
    GameManager* gm = GameManager::instance;
    // This runs on every update and repairs nothing, so it waits until the lists have their nine
    // entries.
    if (!gm || !ValidStand(num) || gm->tableLevel.size() < 9 || gm->tablesPrice.size() < 9) return;
    int lv = gm->tableLevel[static_cast<size_t>(num)];
    static const char* kPics[4] = {"stand_closed", "stand_1", "stand_2", "stand_3"};
    SetPicture(image, kPics[std::clamp(lv, 0, 3)]);
    SetText(levelText, lv == 0 ? Txt("store.standClosed") : Fill(Txt("store.standLevel"), std::to_string(lv)));
    // At the top level there is no further step to pay for, so a text replaces the price.
    SetText(priceText, lv >= 3 ? Txt("store.standMax") : FormatN0(gm->tablesPrice[static_cast<size_t>(num)]));
}

void TableCheckView::Update() {
    GameManager* gm = GameManager::instance;
    if (!gm || gm->tableLevel.size() < 9 || gm->totGoods.size() < 9 || gm->stock.size() < 9) return;
    for (int k = 0; k < 9; ++k) {
        size_t i = static_cast<size_t>(k);
        int lv = gm->tableLevel[i];
        // Summed in 64 bits, since three 32-bit counts can pass the int range.
        int64_t onStand = 0, inBox = 0;
        for (int u : gm->CurGoodsOf(k)) onStand += u;
        for (int u : gm->BoxOf(k)) inBox += u;
        // The text lists are filled in the scene and may be shorter than nine; a stand without a
        // field is skipped.
        if (i < levelText.size())
            SetText(levelText[i], lv == 0 ? Txt("store.overviewClosed") : Fill(Txt("store.standLevel"), std::to_string(lv)));
        if (i < goodsText.size())
            SetText(goodsText[i], lv == 0 ? Txt("store.overviewClosed") : FormatN0(onStand) + "/" + FormatN0(gm->totGoods[i]));
        if (i < stockText.size())
            SetText(stockText[i], lv == 0 ? Txt("store.overviewClosed") : FormatN0(inBox) + "/" + FormatN0(gm->stock[i]));
    }
}
