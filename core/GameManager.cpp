// The controller's construction, creation step and start step.
#include "core/GameManager.h"

#include <algorithm>

#include "core/CoreModule.h"
#include "core/Features.h"
#include "core/Level.h"
#include "core/Repair.h"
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
    if (closeSaves) closeSaves(*this);  // the last commit when the scene ends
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
    // A saved member stops at its bound in the load limits, so a load never has to repair it.
    const int64_t top = HighestOf(what, INT64_MAX);
    int64_t out;
    bool cut = __builtin_add_overflow(counter, amount, &out);
    if (cut) out = amount > 0 ? INT64_MAX : INT64_MIN;
    if (amount > 0 && out > top) {
        out = std::max(counter, top);
        cut = true;
    }
    // Logged once, by the step that is cut short; the ones after it change nothing.
    if (cut && out != counter) eng::LogWarning(std::string(what) + " reached its limit and stays there");
    counter = out;
}

void CountUp(int& counter, const char* member, int64_t amount) {
    int64_t c = counter;
    AddSaturating(c, amount, member);
    counter = static_cast<int>(std::min<int64_t>(c, HighestOf(member, INT32_MAX)));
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

// The registered creation steps in their order (app/Features.cpp).
void GameManager::CreationStep() {
    for (const auto& step : CreationSteps()) step.run(*this);
}

void GameManager::Start() {}

namespace core {

// Publish the controller.
void StartPublish(GameManager& gm) { GameManager::instance = &gm; }

void StartNormalise(GameManager& gm) { gm.userLevel = ClampIndex(gm.userLevel, 0, LastLevel(gm), "userLevel"); }

// Sound switches.
void StartSound(GameManager& gm) {
    gm.EffectOn();
    gm.BackSoundOn();
}

// Debug lines are never shown to the player.
void StartDebugLines(GameManager& gm) {
    for (auto* o : {gm.log, gm.log1, gm.log2, gm.log3, gm.log4}) SetText(o, "");
}

}  // namespace core
