// A display stand on the shop floor and its tap target.
#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"

class GameManager;

class Table : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    eng::SpriteRenderer* spriteRenderer = nullptr;
    eng::Object* Btn = nullptr;  // the restock mark above the stand, shown while it is empty
    int tableNumber = 0;
    int price = 150;  // only returned by getPrice; stand prices come from tablesPrice
    int level = 1;
    int maxLevel = 3;
    int sts = 0;  // 0 empty, 1 holds goods
    std::vector<std::string> spriteF, spriteE;  // by level; entry 0 is never a level
    // The goods pictures lying on the stand, one slot per variant.
    std::vector<eng::Object*> goodsSlots;
    float goodsDx = 0.62f;  // world units between two goods pictures

    ~Table() override;

    void Awake() override;
    void Update() override;  // lays the goods on the stand out as they come and go

    void levelUp();
    void tableFull();
    void tableEmpty();
    int getTableSts() const { return sts; }
    int getPrice() const { return price; }
    int getLevel() const { return level; }
    bool getMaxLevel() const { return level < maxLevel; }  // true while it can still be upgraded
    void ClickButton();
    void setLevel(int lv);  // the rebuild at start-up: shows the saved level

private:
    void ShowLevel();
};

// The stand's tap box; a tap goes to the stand's ClickButton.
class TableButton : public eng::Behaviour {
public:
    eng::Object* pos = nullptr;
    Table* table = nullptr;
    void Update() override;
};
