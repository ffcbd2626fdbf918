// A furniture piece on the shop floor, in the warehouse or in the workshop,
// and the tap target of its collect button.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Engine.h"

class GameManager;

class Furniture : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    eng::Object* Btn = nullptr;  // the collect button of a producing piece
    eng::SpriteRenderer* spriteRenderer = nullptr;
    int type = 0;  // the piece's index
    int level = 0;
    int maxLevel = 0;
    std::vector<std::string> spriteMenu, sprite, spriteOpen;  // by level; sprite[0] is the unowned piece
    std::vector<int> fitPrice;
    float goldSpawnTime = 0;
    float testGoldSpawnTime = 0;
    float goldCurTime = 0;
    int getCoin = 0;
    bool btnOn = false;
    std::vector<std::string> strObjName, strObjScript;
    bool open = false;
    float spkTime = 0;
    bool right = false;
    eng::Color c;
    uint64_t boughtFrame = UINT64_MAX;  // a second purchase in the same frame is a double tap

    void Awake() override;
    void Update() override;
    void setPosition();
    void setLevel(int lv);
    void levelUp(int n);
    int getLevel() const { return level; }
    bool getMaxLevel() const { return level < maxLevel; }
    void setOpen(bool on);
    bool getOpen() const { return open; }
    int getfitPrice() const;
    void timeCheck();
    void RobotMove();
    void ClickButton(float x, float y);
    bool Produces() const;  // a gold or ice piece

private:
    // Every picture change goes through here, so a frame that changes nothing assigns nothing.
    void Show(const std::vector<std::string>& pics, int lv);
    const std::string* shown_ = nullptr;
};

class FurnitureButton : public eng::Behaviour {
public:
    Furniture* fur = nullptr;
    void Update() override;
};

namespace furniture {

// What a piece does and how it moves, read from its row's strings once at load.
enum class Kind { Other, Workshop, Gold, Ice, Capacity, Fitting, Income, Decor };
enum class Anim { None, Snow, Pulse, Make, Walk };

// One row of data/furniture.json.
struct PieceDef {
    std::string name, script, kind, currency, room;
    int tab = 0;
    std::vector<std::string> pictures;  // level 1, 2, ...
    eng::Vec3 pos;
    eng::Vec2 size;
    std::vector<eng::Vec3> levelPos;
    float produceSeconds = 0;
    int produceAmount = 0;
    std::string anim;
    int order = 0;
    Kind kindId = Kind::Other;
    Anim animId = Anim::None;
    int lastLevel() const { return static_cast<int>(pictures.size()); }
};

const std::vector<PieceDef>& Pieces();
int PieceCount();
bool ValidPiece(int f);
bool PaidInGold(int f);
// A gold or ice piece: it makes coins on a timer, also while the game is closed.
bool Produces(int f);
// The price of piece f's next level from its row, at `level`.
int64_t RowPrice(const GameManager& gm, int f, int level);
// Customer places the pieces add: one per level of every capacity piece.
int CapacityFromPieces(const GameManager& gm);
// Pieces owned (level 1 or more) among the bought ones.
int PiecesOwned(const GameManager& gm);
// Sets piece f's production timer and its saved copy alike (the offline catch-up);
// a negative or non-finite value counts as 0.
void SetProductionTimer(GameManager& gm, int f, float seconds);

}  // namespace furniture
