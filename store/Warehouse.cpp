// Warehouse boxes: one shelf per goods kind in the depot room, its label, and
// the capacity upgrades bought with gold.
#include <algorithm>
#include <climits>

#include "core/GameManager.h"
#include "core/Messages.h"
#include "core/Tables.h"
#include "store/StoreScene.h"

// Lets the player inspect a goods kind's box and pay gold for more room in it. A tap seen in
// StockBox::Update opens the shared popup with the kind, 0 to 8, stored in num. While it is open
// the popup rewrites its texts from stock and boxPrice on each update, so an upgrade shows without
// a separate refresh. UpgradeStockBox takes the payment and raises both values. PopupOn keeps a
// box tap from opening this popup over another one: it is set on opening and worked out anew on
// closing.
void GameManager::ClickStockBoxPopupOpen(int k) {
    if (k < 0 || k > 8 || IsActive(BoxPopUp) || PopupOn || !BoxPopUp) return;
    SetActive(BoxPopUp, true);
    if (auto* pop = BoxPopUp->GetBehaviour<BoxPopup>()) pop->num = k;
    BtnClickSound();
    PopupOn = true;
}

void GameManager::getBoxText(int k, int count) {
    if (k < 0 || k >= static_cast<int>(boxPrefab.size()) || !boxPrefab[static_cast<size_t>(k)] || !hudGetBoxText ||
        !gameObject)
        return;
    Object* o = gameObject->scene->Instantiate(hudGetBoxText);
    if (!o) return;
    o->localPosition = boxPrefab[static_cast<size_t>(k)]->position();
    if (auto* c = o->GetBehaviour<GetCoinText>()) c->getCoin = count;
}

// Mode -1 shows the labels of the open kinds: with totOpenGoal at 3, kinds 0 to 2 are shown and
// the rest hidden. Any other mode hides them all.
void GameManager::setStockCanvas(int mode) {
    for (int k = 0; k < 9 && k < static_cast<int>(stockCanvas.size()); ++k)
        SetActive(stockCanvas[static_cast<size_t>(k)], mode == -1 && k < totOpenGoal);
}

// ---------------------------------------------------------------- the box object

void StockBox::Awake() { spriteRenderer = gameObject->sprite.get(); }

void StockBox::Update() {
    GameManager* gm = GameManager::instance;
    if (!gm || type < 0 || type > 8) return;
    // The sum over the kind's variants is 64-bit, so several large int counts cannot overflow it.
    int64_t held = 0;
    for (int u : gm->BoxOf(type)) held += u;
    if (spriteRenderer) {
        spriteRenderer->picture = held > 0 ? spriteF : spriteE;
        // The one shelf picture serves both looks; an empty shelf is drawn faded.
        spriteRenderer->color = held > 0 ? eng::Color{1, 1, 1, 1} : eng::Color{0.78f, 0.8f, 0.86f, 1};
    }
    if (gm->WorldTapped(gameObject) && !gm->PopupOn) gm->ClickStockBoxPopupOpen(type);
}

// ---------------------------------------------------------------- the capacity popup

void BoxPopup::Update() {
    GameManager* gm = GameManager::instance;
    // Both lists are indexed by num below without a further check, so they must cover all nine
    // kinds first.
    if (!gm || num < 0 || num > 8 || gm->stock.size() < 9 || gm->boxPrice.size() < 9) return;
    size_t k = static_cast<size_t>(num);
    SetText(sizeText, Fill(Txt("store.capacity"), FormatN0(gm->stock[k])));
    SetText(coinText, "X " + FormatN0(gm->boxPrice[k]));
    const auto& kinds = Data().texts["stands"]["kindNames"];
    if (kinds.is_array() && k < kinds.size())
        SetText(kindText, Fill(Txt("store.warehouse"), kinds[k].get<std::string>()));
    const auto& pics = gm->ObjImageOf(num);
    if (!pics.empty()) SetPicture(kindImage, pics[0]);
    SetText(stepText, Fill(Txt("store.capacityStep"),
                                 std::to_string(Data().tables["scene"]["boxStockStep"].get<int>())));
}

void BoxPopup::ClickStockBoxUpgrade() {
    if (GameManager* gm = GameManager::instance) gm->UpgradeStockBox(num);
}

// One more step of capacity for warehouse `num`, bought with gold.
void GameManager::UpgradeStockBox(int num) {
    GameManager* gm = this;
    if (num < 0 || num > 8) return;
    // Runs before the reads of boxPrice and stock, which have no size check of their own here.
    gm->NormaliseStoreState();
    size_t k = static_cast<size_t>(num);
    const int64_t p = gm->boxPrice[k];
    const int step = std::max(1, Data().tables["scene"]["boxStockStep"].get<int>());
    const int priceStep = std::max(0, Data().tables["scene"]["boxPriceStep"].get<int>());
    if (gm->gold < p) {
        gm->BtnClickSound2();
        gm->getContentText(Txt("noGoldUpgrade"));
        return;
    }
    // Capacity is a 32-bit count: at its ceiling the upgrade is refused rather than wrapped.
    if (static_cast<int64_t>(gm->stock[k]) + step > INT_MAX) {
        // With 2,147,483,640 units and a step of 10 the sum would pass 2,147,483,647, so the
        // upgrade ends here with the gold untouched.
        gm->BtnClickSound2();
        gm->getContentText(Txt("stockMax"));
        return;
    }
    // Payment comes after both refusals, so a refused upgrade costs nothing. Fame is worked out
    // from p, the price paid, not from the raised one.
    gm->gold -= p;
    AddSaturating(gm->fame, p * SceneInt("warehouseFamePerGold"), "fame");
    gm->stock[k] += step;
    // The price grows by a fixed amount: 100 with a priceStep of 50 becomes 150, then 200, and
    // stops at INT_MAX.
    gm->boxPrice[k] = static_cast<int>(std::min<int64_t>(p + priceStep, INT_MAX));
    gm->getContentText2(Txt("upgraded"));
    gm->getBoxText(num, step);
    gm->DefQuestStep("warehouseUpgraded", num);
}

void BoxPopup::closePopup() {
    // Hidden before the refresh, so that this popup no longer counts as shown when PopupOn is
    // worked out.
    SetActive(gameObject, false);
    if (GameManager* gm = GameManager::instance) {
        gm->RefreshPopupOn();  // clear unless another holding popup is still shown
    }
}
