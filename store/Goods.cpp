// Goods orders: units of a variant bought into the warehouse, the order popup
// of one kind and the floating stock number at a stand.
#include <algorithm>
#include <climits>

#include "core/GameManager.h"
#include "core/Messages.h"
#include "core/Tables.h"
#include "store/StoreScene.h"

namespace {

const char kKinds[] = "ABCDEFGHI";
// A locked variant's picture: greyed under its lock.
const eng::Color kLockedTint{0.62f, 0.62f, 0.66f, 1};

void Refuse(GameManager& gm, const std::string& message) {
    gm.BtnClickSound2();
    gm.getContentText(message);
}

int KindOfLetter(const std::string& type) {
    if (type.size() != 1 || type[0] < 'A' || type[0] > 'I') return -1;
    return type[0] - 'A';
}

}  // namespace

int store::OrderCount(int button) {
    const auto& counts = Data().tables["scene"]["orderCounts"];
    return button >= 0 && button < static_cast<int>(counts.size()) ? counts[static_cast<size_t>(button)].get<int>() : 0;
}

void GameManager::OrderGoods(int k, int v, int count) {
    if (k < 0 || k > 8 || count <= 0) return;
    NormaliseStoreState();
    // Checks in this order: open, level, room, coins.
    if (!openGoods[k]) return Refuse(*this, Txt("openStand"));
    if (v < 0 || v >= std::min(tableLevel[k], 3)) return Refuse(*this, Txt("needUpgrade"));
    auto& box = BoxOf(k);
    int64_t held = 0;
    for (int u : box) held += u;
    if (static_cast<int64_t>(stock[k]) - held < count) return Refuse(*this, Txt("noStock"));
    // Units x price can pass the 32-bit range; it is reckoned in 64 bits.
    const int64_t cost = static_cast<int64_t>(count) * StockPriceOf(k)[static_cast<size_t>(v)];
    if (coin < cost) return Refuse(*this, Txt("noMoney"));
    coin -= cost;
    AddSaturating(fame, cost, "fame");
    box[static_cast<size_t>(v)] += count;  // fits: the kind's total stays within stock[k]
    BtnClickSound();
    CountUp(todayBuy, "todayBuy", count);
    AddSaturating(acmPur, count, "acmPur");
    getContentText2(Txt("bought"));
    DefQuestStep("goodsOrdered", k);
}

void GameManager::ClickGetGoodsButtonA(int v, int count) { OrderGoods(0, v, count); }
void GameManager::ClickGetGoodsButtonB(int v, int count) { OrderGoods(1, v, count); }
void GameManager::ClickGetGoodsButtonC(int v, int count) { OrderGoods(2, v, count); }
void GameManager::ClickGetGoodsButtonD(int v, int count) { OrderGoods(3, v, count); }
void GameManager::ClickGetGoodsButtonE(int v, int count) { OrderGoods(4, v, count); }
void GameManager::ClickGetGoodsButtonF(int v, int count) { OrderGoods(5, v, count); }
void GameManager::ClickGetGoodsButtonG(int v, int count) { OrderGoods(6, v, count); }
void GameManager::ClickGetGoodsButtonH(int v, int count) { OrderGoods(7, v, count); }
void GameManager::ClickGetGoodsButtonI(int v, int count) { OrderGoods(8, v, count); }

// The order dialog lives on MainPopUp1, the sub-dialog the goods menu waits for
// before it closes.
void GameManager::ClickGetMainPop1A(int k) {
    if (k < 0 || k > 8 || IsActive(MainPopUp1)) return;
    if (k >= static_cast<int>(openGoods.size()) || !openGoods[static_cast<size_t>(k)]) {
        Refuse(*this, Txt("openStand"));
        return;
    }
    SetActive(MainPopUp1, true);
    if (MainPopUp1)
        if (auto* pop = MainPopUp1->GetBehaviour<MiniPopup4>()) pop->type = std::string(1, kKinds[k]);
}

void GameManager::CloseMiniPopup1() { SetActive(MainPopUp1, false); }

void GameManager::getStockText(int k, int count) {
    if (k < 0 || k >= static_cast<int>(goalPoints.size()) || !hudGetBoxText || !gameObject) return;
    Object* o = gameObject->scene->Instantiate(hudGetBoxText);
    if (!o) return;
    o->localPosition = goalPoints[static_cast<size_t>(k)];
    if (auto* c = o->GetBehaviour<GetCoinText>()) c->getCoin = count;
}

// ---------------------------------------------------------------- the order dialog

void MiniPopup4::Update() {
    GameManager* gm = GameManager::instance;
    int k = KindOfLetter(type);
    if (!gm || k < 0) return;
    const auto& names = gm->ObjNameOf(k);
    const auto& descs = gm->ObjScripOf(k);
    const auto& pics = gm->ObjImageOf(k);
    const auto& sell = gm->PriceGoodsOf(k);
    const auto& buy = gm->StockPriceOf(k);
    const auto& box = gm->BoxOf(k);
    int lv = k < static_cast<int>(gm->tableLevel.size()) ? gm->tableLevel[static_cast<size_t>(k)] : 0;
    auto at = [](const std::vector<Object*>& v, size_t i) { return i < v.size() ? v[i] : nullptr; };
    for (size_t i = 0; i < 3; ++i) {
        if (i < pics.size()) SetPicture(at(image, i), pics[i]);
        if (i < names.size()) SetText(at(ObjNameText, i), names[i]);
        if (i < descs.size()) SetText(at(ObjScriptText, i), descs[i]);
        if (i < sell.size()) SetText(at(SellText, i), std::to_string(sell[i]));
        if (i < buy.size()) {
            SetText(at(PurText, i), std::to_string(buy[i]));
            SetText(at(PriceText, i), FormatN0(static_cast<int64_t>(buy[i]) * store::OrderCount(0)));
        }
        if (i < box.size()) SetText(at(CountText, i), std::to_string(box[i]));
        // A row the stand's level does not offer yet looks locked: a dimmed picture under the
        // lock and a grey button (still tappable, so the refusal says what to do).
        const bool locked = static_cast<int>(i) >= lv;
        SetActive(at(lockImage, i), locked);
        if (Object* pic = at(image, i); pic && pic->image) pic->image->color = locked ? kLockedTint : eng::Color{1, 1, 1, 1};
        SetPicture(at(buyButton, i), locked ? "btn_disabled" : "btn_primary");
    }
}

void MiniPopup4::getButton10(int variant) {
    GameManager* gm = GameManager::instance;
    int k = KindOfLetter(type);
    if (gm && k >= 0) gm->OrderGoods(k, variant, store::OrderCount(0));
}

void MiniPopup4::closePopup() { SetActive(gameObject, false); }

// ---------------------------------------------------------------- the menu picture

void ItemImage::Update() {
    GameManager* gm = GameManager::instance;
    int k = KindOfLetter(type);
    if (!gm || k < 0) return;
    int lv = k < static_cast<int>(gm->tableLevel.size()) ? gm->tableLevel[static_cast<size_t>(k)] : 0;
    int index = std::clamp(lv - 1, 0, 2);
    tableLevel = index;
    const auto& pics = gm->ObjImageOf(k);
    if (index < static_cast<int>(pics.size())) SetPicture(image, pics[static_cast<size_t>(index)]);
}
