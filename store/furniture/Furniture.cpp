// Interior furniture: the 46 pieces, their purchase, capacity, fitting room,
// gold and ice production with the collect button, and the three furniture tabs
// of the stands-and-furniture popup. What a piece does is its row's "kind" in
// data/furniture.json; its last level is the number of its pictures.
#include "store/furniture/Furniture.h"

#include <algorithm>
#include <cmath>

#include "core/GameManager.h"
#include "core/Repair.h"
#include "core/Tables.h"
#include "platform/Log.h"
#include "store/StoreScene.h"
#include "store/furniture/FurnitureModule.h"
#include "ui/Widgets.h"

using eng::Vec2;
using eng::Vec3;

namespace furniture {

namespace {

// Needs an array of at least two numbers; z is always set to 0, so depth comes from the sprite's
// layer and order instead.
Vec3 P3(const nlohmann::json& j) { return {j[0].get<float>(), j[1].get<float>(), 0}; }

// A row's position in the list becomes the piece's index, and that same index addresses
// furnitureLevel, furniturePrice, furnitureGoldCurTime and the price tables. Inserting or
// reordering rows would therefore attach saved levels to other pieces.
std::vector<PieceDef> ReadPieces() {
    std::vector<PieceDef> out;
    const auto& rows = FeatureNode("furniture.pieces");
    // Without a list there are no pieces: PieceCount() is 0 and the loops over the pieces do
    // nothing.
    if (!rows.is_array()) return out;
    for (const auto& r : rows) {
        PieceDef d;
        d.name = r["name"].get<std::string>();
        d.script = r["script"].get<std::string>();
        d.kind = r["kind"].get<std::string>();
        d.currency = r["currency"].get<std::string>();
        d.room = r["room"].get<std::string>();
        d.tab = r["tab"].get<int>();
        d.pictures = JsonList<std::string>(r["pictures"]);
        d.pos = P3(r["pos"]);
        d.size = {r["size"][0].get<float>(), r["size"][1].get<float>()};
        for (const auto& p : r["levelPos"]) d.levelPos.push_back(P3(p));
        d.produceSeconds = r["produceSeconds"].get<float>();
        d.produceAmount = r["produceAmount"].get<int>();
        d.anim = r["anim"].get<std::string>();
        d.order = r["order"].get<int>();
        // A string missing from this table leaves the default Kind::Other. The string stays in the
        // row as well, because the popup text, the collect button and some start steps compare it
        // directly, so a new kind has to be handled in both forms.
        static const std::pair<const char*, Kind> kinds[] = {
            {"workshop", Kind::Workshop}, {"gold", Kind::Gold},       {"ice", Kind::Ice},       {"capacity", Kind::Capacity},
            {"fitting", Kind::Fitting},   {"income", Kind::Income},   {"decor", Kind::Decor}};
        for (const auto& [name, k] : kinds)
            if (d.kind == name) d.kindId = k;
        // An unknown or empty string leaves Anim::None, which gives a piece that stands still at
        // scale 1.
        static const std::pair<const char*, Anim> anims[] = {
            {"snow", Anim::Snow}, {"pulse", Anim::Pulse}, {"make", Anim::Make}, {"walk", Anim::Walk}};
        for (const auto& [name, a] : anims)
            if (d.anim == name) d.animId = a;
        out.push_back(std::move(d));
    }
    return out;
}

// No range check here: callers must pass an index that ValidPiece() accepts or that comes from a
// loop bounded by PieceCount().
const PieceDef& Def(int f) { return Pieces()[static_cast<size_t>(f)]; }

// The pulse and walk numbers, read once like the piece rows: every piece updates every frame.
struct Motion {
    // pulseHalf is the length in seconds of each half of a pulse; walkLeft and walkRight are local
    // x positions, and walkSpeed is in units per second.
    float pulseHalf, pulseScale, walkLeft, walkRight, walkSpeed;
};

const Motion& Motions() {
    static const Motion m = [] {
        const auto& p = FeatureNode("furniture.pulse");
        const auto& w = FeatureNode("furniture.walk");
        return Motion{p["half"].get<float>(), p["scale"].get<float>(), w["left"].get<float>(),
                      w["right"].get<float>(), w["speed"].get<float>()};
    }();
    return m;
}

}  // namespace

// The first call fixes the list for the whole run, so the feature data has to be loaded before it.
// Afterwards the vector never changes, which is why references returned by Def() can be held.
const std::vector<PieceDef>& Pieces() {
    static const std::vector<PieceDef> pieces = ReadPieces();
    return pieces;
}

int PieceCount() { return static_cast<int>(Pieces().size()); }
bool ValidPiece(int f) { return f >= 0 && f < PieceCount(); }
// The range test comes first, so an invalid index gives false without reaching Def().
bool PaidInGold(int f) { return ValidPiece(f) && Def(f).currency == "gold"; }
bool Produces(int f) { return ValidPiece(f) && (Def(f).kindId == Kind::Gold || Def(f).kindId == Kind::Ice); }

// The row is indexed by the current level, and that entry is the cost of reaching the next one.
// With a row of 100, 250, 600, level 0 gives 100, level 1 gives 250, and level 7 is clamped to the
// last entry, 600. A missing or empty row gives 0.
int64_t RowPrice(const GameManager& gm, int f, int level) {
    if (f < 0 || f >= static_cast<int>(gm.furniturePriceTables.size())) return 0;
    const auto& row = gm.furniturePriceTables[static_cast<size_t>(f)];
    if (row.empty()) return 0;
    return row[static_cast<size_t>(std::clamp(level, 0, static_cast<int>(row.size()) - 1))];
}

// Sums the levels stored in the array, not those of the live pieces, so it also works before
// anything is spawned. Capacity pieces at levels 2, 0 and 3 give 5; a negative level counts as 0.
int CapacityFromPieces(const GameManager& gm) {
    int n = 0;
    for (int f = 0; f < PieceCount() && f < static_cast<int>(gm.furnitureLevel.size()); ++f)
        if (Def(f).kindId == Kind::Capacity) n += std::max(0, gm.furnitureLevel[static_cast<size_t>(f)]);
    return n;
}

// Counts pieces, not levels: one at level 4 adds 1. Workshop pieces are left out because they come
// with the workshop and are not bought.
int PiecesOwned(const GameManager& gm) {
    int n = 0;
    for (int f = 0; f < PieceCount() && f < static_cast<int>(gm.furnitureLevel.size()); ++f)
        if (Def(f).kindId != Kind::Workshop && gm.furnitureLevel[static_cast<size_t>(f)] > 0) ++n;
    return n;
}

// Before the piece is spawned only the array slot is written, and SpawnFurniture later starts the
// piece from that slot. Once it is live, both copies have to be set.
void SetProductionTimer(GameManager& gm, int f, float seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (f < 0 || f >= static_cast<int>(gm.furnitureGoldCurTime.size())) return;
    gm.furnitureGoldCurTime[static_cast<size_t>(f)] = seconds;
    // The piece copies its own timer into the saved array every frame, so it is the one that counts.
    if (f < static_cast<int>(gm.furnitures.size()) && gm.furnitures[static_cast<size_t>(f)])
        gm.furnitures[static_cast<size_t>(f)]->goldCurTime = seconds;
}

}  // namespace furniture

using furniture::Anim;
using furniture::Def;
using furniture::Kind;
using furniture::Pieces;

// ---------------------------------------------------------------- the piece

void Furniture::Awake() {
    // The sprite starts fully transparent and Update() raises the alpha once the level is above 0,
    // so an unowned piece does not flash up at spawn.
    spriteRenderer = gameObject->sprite.get();
    if (spriteRenderer) {
        c = spriteRenderer->color;
        c.a = 0;
        spriteRenderer->color = c;
    }
    // SpawnFurniture sets the saved level and timer after this has run; running it again later
    // would wipe the level.
    level = 0;
    // Forgetting the last picture makes the next Show() assign one even if the pointer would have
    // matched.
    shown_ = nullptr;
    Show(sprite, 0);
    open = false;
    btnOn = false;
    // Entry 0 stands for the unowned piece, so three pictures give four entries and a last level
    // of 3. setLevel() and levelUp() clamp against this value.
    maxLevel = static_cast<int>(sprite.size()) - 1;
    testGoldSpawnTime = 5;
}

bool Furniture::Produces() const { return furniture::Produces(type); }

// Compares the address of the list entry, not its text, to tell whether the picture changed. The
// picture lists must therefore not be resized or replaced while the piece is alive, or shown_
// would point at freed memory. A level outside the list keeps the present picture.
void Furniture::Show(const std::vector<std::string>& pics, int lv) {
    if (!spriteRenderer || lv < 0 || static_cast<size_t>(lv) >= pics.size()) return;
    const std::string* want = &pics[static_cast<size_t>(lv)];
    if (want == shown_) return;
    spriteRenderer->picture = *want;
    shown_ = want;
}

// The level is settled first, because the picture, timer, snow, alpha and walk below all depend on
// it.
void Furniture::Update() {
    GameManager* gm = gameManager;
    if (!gm || !spriteRenderer) return;
    const auto& def = Def(type);
    // Workshop pieces stand at level 1 while the workshop is open; their saved level stays 0.
    if (def.kindId == Kind::Workshop && gm->workShopOn && level == 0) setLevel(1);
    // The choice between open and closed pictures is made again each frame, so a change to the
    // level or the open flag shows up without a separate call.
    Show(open ? spriteOpen : sprite, std::clamp(level, 0, maxLevel));
    timeCheck();
    // The snowfall is a single object held by the controller; the piece whose row says "snow"
    // switches it on and off with its own level.
    if (def.animId == Anim::Snow) SetActive(gm->SnowPaticle, level > 0);
    // Unowned pieces are hidden by alpha and their object stays active, which lets this method go
    // on watching for the level to rise.
    c.a = level > 0 ? 1.0f : 0.0f;
    spriteRenderer->color = c;
    bool pulsing = def.animId == Anim::Pulse;
    // A "make" piece pulses only while at least one entry of makingOnObj is set.
    if (def.animId == Anim::Make) pulsing = std::any_of(gm->makingOnObj.begin(), gm->makingOnObj.end(), [](bool b) { return b; });
    if (pulsing) {
        // With a half of 0.5 s the piece stays at scale 1 until 0.5 s, has pulseScale until 1.0 s,
        // and then the clock returns to 0. The clock is not cleared when pulsing stops, so the
        // next pulse resumes from where it was.
        const float half = furniture::Motions().pulseHalf;
        spkTime += eng::E().deltaTime;
        float s = 1.0f;
        if (spkTime >= half && spkTime < 2 * half) s = furniture::Motions().pulseScale;
        if (spkTime >= 2 * half) spkTime = 0;
        gameObject->localScale = {s, s, 1};
    } else {
        // Restores the normal size, since a pulse can stop in its enlarged half.
        gameObject->localScale = {1, 1, 1};
    }
    if (def.animId == Anim::Walk && level > 0) RobotMove();
}

// The timer runs only while the piece is owned and no button is waiting, so uncollected production
// does not pile up. The full timer is kept until the tap; since btnOn itself starts false, a piece
// spawned with a full saved timer shows its button again on its first update.
void Furniture::timeCheck() {
    GameManager* gm = gameManager;
    if (!gm) return;
    if (Produces() && level > 0 && !btnOn) {
        goldCurTime += eng::E().deltaTime;
        if (goldCurTime > goldSpawnTime) {
            SetActive(Btn, true);
            btnOn = true;
        }
    }
    // Done for every piece, producing or not, so each slot of the array mirrors its live piece.
    if (type >= 0 && type < static_cast<int>(gm->furnitureGoldCurTime.size()))
        gm->furnitureGoldCurTime[static_cast<size_t>(type)] = goldCurTime;
}

// Walks back and forth between two local x positions at constant height. With ends at -2 and 3,
// reaching 3 clears `right` and the target becomes -2.
void Furniture::RobotMove() {
    const furniture::Motion& m = furniture::Motions();
    const float left = m.walkLeft, rightX = m.walkRight, speed = m.walkSpeed;
    Vec3 p = gameObject->localPosition;
    // Testing with >= and <= also turns round a piece that a level's own position has put beyond
    // an end.
    if (p.x >= rightX) right = false;
    if (p.x <= left) right = true;
    const Vec3 to{right ? rightX : left, p.y, 0};
    gameObject->localPosition = Vec3::MoveTowards(p, to, speed * eng::E().deltaTime);
    if (spriteRenderer) spriteRenderer->flipX = right;
}

// Collects one finished production. The coin starts from the piece's own position; x and y, the
// button's position, go only into the log line.
void Furniture::ClickButton(float x, float y) {
    GameManager* gm = gameManager;
    if (!gm || gm->PopupOn || !btnOn) return;
    const Vec3 at = gameObject->position();
    const auto& kind = Def(type).kind;
    if (kind == "gold") {
        gm->SpawnEventGoldCoin2(at, getCoin);
        eng::LogInfo("x: " + std::to_string(x) + "y :" + std::to_string(y));
    } else if (kind == "ice") {
        gm->SpawnEventIceCoin(at, getCoin);
    }
    // Button, flag and timer are reset together. If the timer kept its value, timeCheck() would
    // show the button again on the next frame.
    SetActive(Btn, false);
    btnOn = false;
    goldCurTime = 0;
}

// levelPos[0] belongs to level 1. A level without an entry leaves the piece where it stands: with
// two entries, a rise to level 3 changes only the picture.
void Furniture::setPosition() {
    Show(sprite, level);
    const auto& def = Def(type);
    if (level >= 1 && static_cast<size_t>(level) <= def.levelPos.size())
        gameObject->localPosition = def.levelPos[static_cast<size_t>(level - 1)];
}

// Changes the level and picture but neither moves the piece nor writes furnitureLevel. Workshop
// pieces depend on that: they are raised to 1 here while their stored level stays 0. The inner max
// keeps the clamp's upper bound from dropping below 0.
void Furniture::setLevel(int lv) {
    level = std::clamp(lv, 0, std::max(0, maxLevel));
    Show(sprite, level);
}

// Unlike setLevel() it also moves the piece to the new level's place. Only the upper end is
// limited, so n is expected to be positive. The caller copies the result into furnitureLevel.
void Furniture::levelUp(int n) {
    level = std::min(level + n, maxLevel);
    setPosition();
}

void Furniture::setOpen(bool on) {
    Show(on ? spriteOpen : sprite, level);
    open = on;
}

// The list is filled for fitting pieces only, so the others return 0. A level past the end of the
// list uses the last fee.
int Furniture::getfitPrice() const {
    if (fitPrice.empty()) return 0;
    return fitPrice[static_cast<size_t>(std::clamp(level, 0, static_cast<int>(fitPrice.size()) - 1))];
}

void FurnitureButton::Update() {
    if (!fur || !fur->gameManager) return;
    GameManager& gm = *fur->gameManager;
    // A popup over the world keeps the button from being taken underneath it.
    if (gm.PopupOn || !gm.WorldTapped(gameObject)) return;
    const Vec3 p = gameObject->position();
    fur->ClickButton(p.x, p.y);
}

// ---------------------------------------------------------------- controller operations

namespace {

// Builds one unspawned-state piece from its row; the live level, timer and controller pointer are
// filled in by SpawnFurniture. The row needs at least one picture, because front() is read without
// a check.
Object* PiecePrefab(eng::Scene& sc, int f) {
    const auto& def = Def(f);
    Object* o = ui::Sprite(sc, nullptr, "Furniture" + std::to_string(f), "", def.pos, def.size, "Floor", def.order);
    o->sprite->color = {1, 1, 1, 1};
    auto fur = std::make_unique<Furniture>();
    fur->type = f;
    // The empty name at index 0 shifts the pictures, so that `sprite` can be indexed by level
    // directly.
    fur->sprite.push_back("");
    // The menu has no empty entry: index 0 repeats the level 1 picture, which keeps the same
    // indexing and still shows something.
    fur->spriteMenu.push_back(def.pictures.front());
    for (const auto& p : def.pictures) {
        fur->sprite.push_back(p);
        fur->spriteMenu.push_back(p);
    }
    if (def.kind == "fitting") {
        fur->spriteOpen.push_back("");
        // Each open picture is named after its closed one, so "room" needs a matching "room_open".
        for (const auto& p : def.pictures) fur->spriteOpen.push_back(p + "_open");
        fur->fitPrice = JsonList<int>(FeatureNode("furniture.fitPrice"));
    } else {
        // Pieces that cannot open get the same pictures, so setOpen() makes no visible difference
        // to them.
        fur->spriteOpen = fur->sprite;
    }
    // Runs up to and including the last level, giving these lists the same length as `sprite`.
    // Index 0 is worded as level 1.
    for (int lv = 0; lv <= def.lastLevel(); ++lv) {
        fur->strObjName.push_back(def.name + " " + Fill(Txt("furniture.level"), std::to_string(std::max(lv, 1))));
        fur->strObjScript.push_back(def.script);
    }
    fur->goldSpawnTime = def.produceSeconds;
    fur->getCoin = def.produceAmount;
    if (def.kind == "gold" || def.kind == "ice") {
        const auto& cb = FeatureNode("furniture.collectButton");
        const Vec2 bs{cb["size"][0].get<float>(), cb["size"][1].get<float>()};
        // The button is a child of the piece, so it moves with it. A piece 2 high with an "above"
        // of 0.5 has it at local y 2 / 2 + 0.5 = 1.5.
        Object* btn = ui::Sprite(sc, o, "FurnitureBtn" + std::to_string(f), def.kind == "gold" ? "gold_coin" : "ice_coin",
                                 {0, def.size.y / 2 + cb["above"][def.room].get<float>(), 0}, bs, "Front", 5);
        btn->tap = std::make_unique<eng::TapTarget>();
        btn->tap->size = bs;
        btn->SetActive(false);
        fur->Btn = btn;
        // The raw pointer has to be taken before the move below empties `fur`; the object itself
        // keeps its address, so the pointer stays valid.
        btn->AddBehaviour<FurnitureButton>()->fur = fur.get();
    }
    o->AttachBehaviour(std::move(fur));
    return o;
}

// The workshop's snowfall while the snowman is owned: flakes drifting down over
// the room, each on its own fixed lane and phase, so every run looks the same.
class SnowFall : public eng::Behaviour {
public:
    // Plain pointers to child sprites of the snow root.
    std::vector<Object*> flakes;
    float x0 = 0, x1 = 0, y0 = 0, y1 = 1, fall = 0, sway = 0;  // read from the data when made
    void Update() override {
        const double t = eng::E().time;
        for (size_t i = 0; i < flakes.size(); ++i) {
            // Multiples of 0.618034 modulo 1 spread the flakes without visible rows: flakes 0, 1
            // and 2 get about 0.13, 0.75 and 0.37 of the width.
            const double lane = std::fmod(0.618034 * static_cast<double>(i) + 0.13, 1.0);
            // Phase 0 is the top and a value near 1 the bottom, after which the flake starts again
            // at the top. With a height of 10 and a fall of 2 a trip takes 5 s. The position
            // follows from the time alone, so nothing is lost while the snow is switched off. y0
            // and y1 must differ, as their distance is the divisor.
            const double phase = std::fmod(0.37 * static_cast<double>(i) + t * fall / (y1 - y0), 1.0);
            const double x = x0 + (x1 - x0) * lane + sway * std::sin(t * 1.3 + static_cast<double>(i));
            flakes[i]->localPosition = {static_cast<float>(x), static_cast<float>(y1 - (y1 - y0) * phase), 0};
        }
    }
};

Object* MakeSnow(eng::Scene& sc) {
    const auto& sn = FeatureNode("furniture.snow");
    Object* root = sc.Create("SnowPaticle");
    auto* fall = root->AddBehaviour<SnowFall>();
    // The area is stored as left, right, bottom, top.
    fall->x0 = sn["area"][0].get<float>();
    fall->x1 = sn["area"][1].get<float>();
    fall->y0 = sn["area"][2].get<float>();
    fall->y1 = sn["area"][3].get<float>();
    fall->fall = sn["speed"].get<float>();
    fall->sway = sn["sway"].get<float>();
    const float size = sn["size"].get<float>();
    for (int i = 0; i < sn["count"].get<int>(); ++i)
        fall->flakes.push_back(ui::Sprite(sc, root, "SnowFlake" + std::to_string(i), "snowflake", {0, 0, 0}, {size, size},
                                          "Front", 1));
    // Stays off until an owned piece with the snow animation switches it on.
    root->SetActive(false);
    return root;
}

// Gives null both for an index outside the list and for a piece not spawned yet, so callers need a
// single test.
Furniture* PieceAt(GameManager& gm, int f) {
    return f >= 0 && f < static_cast<int>(gm.furnitures.size()) ? gm.furnitures[static_cast<size_t>(f)] : nullptr;
}

MiniPopup* OfferPopup(GameManager& gm) { return gm.MainPopUp2 ? gm.MainPopUp2->GetBehaviour<MiniPopup>() : nullptr; }

// The offer's line under the title: level and what the piece does.
std::string EffectLine(const GameManager& gm, int f, int lv) {
    const auto& def = Def(f);
    std::string effect;
    if (def.kind == "income") {
        const auto& t = Data().tables["scene"]["incomePerSecond"];
        // JSON object keys are strings, so the piece index has to be turned into one for the
        // lookup.
        const std::string key = std::to_string(f);
        int per = 0;
        // A missing table, a piece without a row, or a level past its end leaves the income shown
        // at 0.
        if (t.is_object() && t.contains(key) && lv < static_cast<int>(t[key].size())) per = t[key][static_cast<size_t>(lv)].get<int>();
        effect = Fill(Txt("furniture.kind_income"), std::to_string(per));
    } else if (def.kind == "capacity") {
        effect = Fill(Txt("furniture.kind_capacity"), std::to_string(lv));
    } else if (def.kind == "gold" || def.kind == "ice") {
        // The division by 60 is cut to whole minutes: 150 seconds are shown as 2.
        effect = Fill(Txt(def.kind == "gold" ? "furniture.kind_gold" : "furniture.kind_ice"),
                            std::to_string(def.produceAmount), std::to_string(static_cast<int>(def.produceSeconds / 60)));
    } else if (def.kind == "fitting") {
        const auto& fp = FeatureNode("furniture.fitPrice");
        int fee = lv < static_cast<int>(fp.size()) ? fp[static_cast<size_t>(lv)].get<int>() : 0;
        effect = Fill(Txt("furniture.kind_fitting"), std::to_string(fee));
    } else {
        // The text key is built from the kind, so each further kind needs its own text entry.
        effect = Txt("furniture.kind_" + def.kind);
    }
    (void)gm;
    return Fill(Txt("furniture.offerLevel"), std::to_string(lv), std::to_string(def.lastLevel())) + " · " + effect;
}

}  // namespace

void GameManager::SpawnFurniture(int f) {
    if (!furniture::ValidPiece(f) || !gameObject) return;
    // Grown before use because the slot is written by index at the end.
    if (furnitures.size() < static_cast<size_t>(furniture::PieceCount())) furnitures.resize(static_cast<size_t>(furniture::PieceCount()), nullptr);
    Object* o = f < static_cast<int>(furPrefab.size()) && furPrefab[static_cast<size_t>(f)]
                    ? gameObject->scene->Instantiate(furPrefab[static_cast<size_t>(f)])
                    : nullptr;
    Furniture* fur = o ? o->GetBehaviour<Furniture>() : nullptr;
    // On failure the slot keeps its null, which PieceAt() passes on to the callers.
    if (!fur) return;
    fur->type = f;
    fur->gameManager = this;
    // Has to follow Instantiate: the clamp inside needs the maxLevel that Awake() works out.
    fur->setLevel(f < static_cast<int>(furnitureLevel.size()) ? furnitureLevel[static_cast<size_t>(f)] : 0);
    // The production timer goes on from where the last run left it (every piece keeps its
    // saved value, so the file never loses one).
    if (f < static_cast<int>(furnitureGoldCurTime.size()))
        fur->goldCurTime = std::max(0.0f, furnitureGoldCurTime[static_cast<size_t>(f)]);
    furnitures[static_cast<size_t>(f)] = fur;
}

// Offers the level to be bought, not the current one. It does nothing while the popup is already
// open, so a second tap cannot swap the offer under the player.
void GameManager::ClickGetMainPop2FR(int f) {
    Furniture* fur = PieceAt(*this, f);
    if (!fur || IsActive(MainPopUp2)) return;
    SetActive(MainPopUp2, true);
    MiniPopup* pop = OfferPopup(*this);
    if (!pop) return;
    pop->gameManager = this;
    pop->num = f;
    // A piece at level 2 of 4 is shown as level 3; at level 4 it stays at 4, with the "max" text
    // in place of a price and btnSts false.
    const int r = fur->level < fur->maxLevel ? fur->level + 1 : fur->level;
    SetText(pop->ObjNameText, fur->strObjName[static_cast<size_t>(r)]);
    SetText(pop->ObjScriptText, fur->strObjScript[static_cast<size_t>(r)]);
    const bool more = fur->level < fur->maxLevel;
    SetText(pop->SellText, more ? "X " + FormatN0(furniturePrice[static_cast<size_t>(f)]) : Txt("furniture.max"));
    SetText(pop->PurText, EffectLine(*this, f, r));
    pop->type = "FR";
    pop->btnSts = more;
    pop->level = r;
    SetPicture(pop->image, fur->spriteMenu[static_cast<size_t>(r)]);
}

// Buys one level: check, raise the piece, copy its level to the array, pay, then look up the next
// price. Pieces with the currency "none" cannot be bought.
void GameManager::ClickFurnitureButton(int f) {
    Furniture* fur = PieceAt(*this, f);
    if (!fur || !furniture::ValidPiece(f) || Def(f).currency == "none") return;
    // A double tap in one frame buys once.
    const uint64_t frame = eng::E().frameCount;
    if (fur->boughtFrame == frame) return;
    const size_t i = static_cast<size_t>(f);
    // Taken now because furniturePrice[i] is overwritten with the next level's price further down,
    // and both payment and fame need the old one.
    const int64_t p = furniturePrice[i];
    // This local hides the member of the same name, hence this->gold below.
    const bool gold = furniture::PaidInGold(f);
    auto refuse = [this](const std::string& m) {
        BtnClickSound2();
        getContentText(m);
    };
    if ((gold ? this->gold : coin) < p) return refuse(Txt("noMoney"));
    if (fur->level >= fur->maxLevel) return refuse(Txt("furniture.levelMax"));
    // Set only after every refusal, so a refused tap does not use up the frame.
    fur->boughtFrame = frame;
    fur->levelUp(1);
    // The live piece and the array must agree: offers read the former, while tabs and restarts
    // read the latter.
    furnitureLevel[i] = fur->level;
    if (gold) {
        this->gold -= p;
        // Gold multiplies into fame, whereas coins are divided with the remainder dropped: 250
        // coins at 100 coins per fame give 2.
        AddSaturating(fame, p * SceneInt("furnitureFamePerGold"), "fame");
    } else {
        coin -= p;
        AddSaturating(fame, p / SceneInt("coinsPerFame"), "fame");
        DefQuestStep("furnitureRaised", f);
        // One place for the one level just bought, the same count CapacityFromPieces() arrives at
        // on the next start.
        if (Def(f).kind == "capacity") totGuest += 1;
    }
    if (f < static_cast<int>(furniturePriceTables.size()))
        furniturePrice[i] = static_cast<int>(furniture::RowPrice(*this, f, fur->level));
    SetActive(MainPopUp2, false);
    TableEmt();
    getContentText2(Txt("furniture.bought"));
}

namespace furniture {

// Only recipes are stored here; the pieces are created when StartSpawn runs them, so this has to
// come first. Each lambda captures its own f by value, as the loop variable is gone by then.
void BuildWorld(eng::Scene& sc, GameManager& gm) {
    gm.SnowPaticle = MakeSnow(sc);
    gm.furPrefab.clear();
    for (int f = 0; f < PieceCount(); ++f) gm.furPrefab.push_back([f](eng::Scene& sc) { return PiecePrefab(sc, f); });
    gm.furnitures.assign(static_cast<size_t>(PieceCount()), nullptr);
}

void StartNormalise(GameManager& gm) {
    // At least 46 slots, even if the data lists fewer pieces. The loop below, and StartPrices
    // later, index these arrays without a length check and rely on this padding.
    const size_t n = static_cast<size_t>(std::max(PieceCount(), 46));
    PadTo(gm.furnitureLevel, n, 0);
    PadTo(gm.furniturePrice, n, 0);
    PadTo(gm.furnitureGoldCurTime, n, 0.0f);
    // A saved level is kept up to the piece's last level; above it, or below 0, it is repaired.
    for (int f = 0; f < PieceCount(); ++f) {
        int& lv = gm.furnitureLevel[static_cast<size_t>(f)];
        lv = ClampIndex(lv, 0, Def(f).lastLevel(), "furniture level");
        float& t = gm.furnitureGoldCurTime[static_cast<size_t>(f)];
        // A NaN would never compare greater than the production time, so the collect button would
        // never appear.
        if (!std::isfinite(t) || t < 0) t = 0;
    }
}

// FrameFittingRoom only ever sets the flag, so each start clears it and lets the owned levels
// raise it again.
void StartResetFitting(GameManager& gm) { gm.fitOn = false; }

// Every piece, owned or not; the capacity pieces add one place per level, the
// same rule a purchase uses, so a restart changes nothing.
void StartSpawn(GameManager& gm) {
    for (size_t f = 0; f < gm.furPrefab.size(); ++f) {
        gm.SpawnFurniture(static_cast<int>(f));
        // SpawnFurniture sets the level without moving the piece; this puts it at that level's
        // place.
        if (Furniture* fur = PieceAt(gm, static_cast<int>(f))) fur->setPosition();
    }
    // Adds to the total instead of setting it, so running this step twice would count the places
    // twice.
    gm.totGuest += CapacityFromPieces(gm);
    if (gm.workShopOn)
        for (int f = 0; f < PieceCount(); ++f)
            if (Def(f).kind == "workshop")
                if (Furniture* fur = PieceAt(gm, f)) fur->setLevel(1);
}

// Each bought piece's price of its next level, from its row; decorations keep their saved price.
void StartPrices(GameManager& gm) {
    // Needs the levels already repaired by StartNormalise, since they select the entry in each
    // row.
    for (int f = 0; f < PieceCount() && f < static_cast<int>(gm.furniturePriceTables.size()); ++f) {
        if (Def(f).kind == "decor" || Def(f).kind == "workshop") continue;
        gm.furniturePrice[static_cast<size_t>(f)] = static_cast<int>(RowPrice(gm, f, gm.furnitureLevel[static_cast<size_t>(f)]));
    }
}

// The fitting room opens with its first level.
void FrameFittingRoom(GameManager& gm) {
    // Reads the live level, so a purchase takes effect on the next pass without
    // ClickFurnitureButton knowing about the fitting room.
    for (int f = 0; f < PieceCount(); ++f)
        if (Def(f).kindId == Kind::Fitting)
            if (Furniture* fur = PieceAt(gm, f); fur && fur->level >= 1) gm.fitOn = true;
}

}  // namespace furniture
