// The scene objects of this subsystem: stands, stand labels and buttons, warehouse boxes; the goods, stand and box popups.
#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"

class GameManager;

void BuildStoreWorld(eng::Scene& sc, GameManager& gm);
void BuildStoreUI(eng::Scene& sc, GameManager& gm);

// The shared purchase popup on MainPopUp2: a stand ("T"), a furniture piece ("FR"),
// a staff member ("EP") or, set up by hand, a goods kind ("A" .. "I").
class MiniPopup : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    eng::Object* image = nullptr;
    eng::Object* coinImage = nullptr;
    std::vector<std::string> coinSprite;  // 0 the coin icon, 1 the gold icon
    eng::Object* btn = nullptr;
    eng::Object* btnText = nullptr;
    eng::Object *ObjNameText = nullptr, *ObjScriptText = nullptr, *SellText = nullptr, *PurText = nullptr;
    std::string type;
    int num = 0;
    int level = 0;
    bool btnSts = true;

    void Update() override;
    void getButton10();
    void getButton50();
    void getButton100();
    void getButtonTable();
    void closePopup();
    void DisableButton();
    void AbleButton();

private:
    void OrderGoods(int count);
};

namespace store {
// Units ordered by order button `button` (data/tables.json scene.orderCounts: small, middle, large).
int OrderCount(int button);
}  // namespace store

// The order popup of one goods kind, on MainPopUp1: three variant rows.
class MiniPopup4 : public eng::Behaviour {
public:
    std::vector<eng::Object*> image, ObjNameText, ObjScriptText, SellText, PurText, PriceText, CountText;
    std::vector<eng::Object*> lockImage;  // on rows the stand's level does not offer yet
    std::vector<eng::Object*> buyButton;  // each row's order button, greyed while the row is locked
    std::string type;  // the kind's letter

    void Update() override;
    void getButton10(int variant);
    void closePopup();
};

// A kind's newest unlocked variant, in the goods menu.
class ItemImage : public eng::Behaviour {
public:
    eng::Object* image = nullptr;
    std::string type;
    int tableLevel = 0;
    void Update() override;
};

// A warehouse box in the depot room.
class StockBox : public eng::Behaviour {
public:
    eng::SpriteRenderer* spriteRenderer = nullptr;
    GameManager* gameManager = nullptr;
    std::string spriteF = "box", spriteE = "box";
    int type = 0;
    void Awake() override;
    void Update() override;
};

// The capacity popup on BoxPopUp.
class BoxPopup : public eng::Behaviour {
public:
    eng::Object *sizeText = nullptr, *coinText = nullptr;
    eng::Object *kindText = nullptr, *kindImage = nullptr, *stepText = nullptr;
    int num = 0;
    void Update() override;
    void ClickStockBoxUpgrade();
    void closePopup();
};

// Keeps the stand spots, the rebuilt stands and the locked boxes in step with the saved state.
class StoreWatch : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    std::vector<eng::Object*> standSpots;  // the "buy here" mark of each closed stand
    std::vector<eng::Object*> lockedBoxes;  // the padlocked shelf of each closed kind
    void Start() override;
    void Update() override;
};

// The stand overview popup's rows.
class TableCheckView : public eng::Behaviour {
public:
    std::vector<eng::Object*> nameText, levelText, goodsText, stockText;
    void Update() override;
};

// The stands menu's row for one stand.
class TableOfferRow : public eng::Behaviour {
public:
    int num = 0;
    eng::Object *image = nullptr, *levelText = nullptr, *priceText = nullptr, *button = nullptr;
    void Update() override;
};

