// Floating notices and amounts, and the sounds and their switches.
#include "core/Messages.h"

#include <algorithm>
#include <cmath>

#include "core/Bounce.h"
#include "core/GameManager.h"
#include "core/Tables.h"

// ---------------------------------------------------------------- floating texts

namespace {

template <class T>
void Fade(T& self) {
    auto& e = eng::E();
    Object* o = self.gameObject;
    Vec3 p = o->localPosition;
    p.y += self.movespeed * e.deltaTime;
    o->localPosition = p;
    self.alpha.a = eng::Lerp(self.alpha.a, 0.0f, std::min(1.0f, e.deltaTime * self.alphaSpeed));
    if (o->text) o->text->color = self.alpha;
    if (o->sprite) o->sprite->color.a = self.alpha.a * 0.8f;
}

}  // namespace

void GetContentText::Start() {
    Object* o = gameObject;
    // Drawn over the popups too: most refusals ("잔액 부족") happen inside one.
    if (o->text) {
        o->text->sortingLayer = "Top";
        o->text->sortingOrder = 3;
        o->text->text = getContent;
        alpha = o->text->color;
    }
    if (o->sprite) {
        o->sprite->sortingLayer = "Top";
        o->sprite->sortingOrder = 2;
    }
    o->scene->Destroy(o, destroyTime);
}

void GetContentText::Update() {
    // It rises from its row only a little, so it never reaches the popup beside its strip.
    risen += movespeed * eng::E().deltaTime;
    Fade(*this);
    gameObject->localPosition.y = baseY + risen;
}

std::string GetCoinText::AmountText(int amount) {
    return amount > 0 ? "+" + std::to_string(amount) : std::to_string(amount);
}

void GetCoinText::Start() {
    Object* o = gameObject;
    if (o->text) {
        o->text->sortingLayer = "UI";
        o->text->sortingOrder = 30;
        o->text->text = AmountText(getCoin);
        alpha = o->text->color;
    }
    if (o->sprite) {
        o->sprite->sortingLayer = "UI";
        o->sprite->sortingOrder = 29;
    }
    o->scene->Destroy(o, destroyTime);
}

void GetCoinText::Update() { Fade(*this); }

eng::Template NoticeTemplate(bool success) {
    return [success](eng::Scene& sc) {
        Object* o = sc.Create(success ? "hudGetContent2Text" : "hudGetContentText");
        o->size = {9.4f, 0.74f};
        o->sprite = std::make_unique<eng::SpriteRenderer>();
        o->sprite->color = success ? eng::Color{0.14f, 0.45f, 0.36f, 0.8f} : eng::Color{0.55f, 0.16f, 0.14f, 0.8f};
        o->text = std::make_unique<eng::TextWidget>();
        o->text->fontSize = 32;
        o->text->bold = true;
        o->text->color = {1, 1, 1, 1};
        o->AddBehaviour<GetContentText>();
        return o;
    };
}

eng::Template AmountTemplate(const std::string& kind) {
    return [kind](eng::Scene& sc) {
        Object* o = sc.Create("hudGet_" + kind);
        o->size = {3.0f, 0.7f};
        o->text = std::make_unique<eng::TextWidget>();
        o->text->fontSize = 34;
        o->text->bold = true;
        // Deep tones on a light plate: readable over any floor colour.
        o->text->color = kind == "gold" ? eng::Color{0.62f, 0.38f, 0.0f, 1}
                         : kind == "ice" ? eng::Color{0.05f, 0.36f, 0.6f, 1}
                                         : eng::Color{0.1f, 0.24f, 0.48f, 1};
        o->sprite = std::make_unique<eng::SpriteRenderer>();
        o->sprite->color = {1, 0.98f, 0.93f, 0.9f};
        o->AddBehaviour<GetCoinText>();
        return o;
    };
}

// ---------------------------------------------------------------- controller operations

namespace {

eng::Object* (*gTopPopup)(GameManager&) = nullptr;

}  // namespace

void SetTopPopupFinder(eng::Object* (*find)(GameManager&)) { gTopPopup = find; }

namespace {

float RoomX(int cameraPos, float templateX) {
    if (cameraPos == 0) return 0;
    if (cameraPos == -1) return -15;
    if (cameraPos == 1) return 15;
    return templateX;
}

// The strip of the screen where notices stack, in canvas pixels: the centre of the first
// row, the way later rows go (+1 down, -1 up) and how many rows fit. With a popup open it
// is the wider free strip above or below the popup on top (the menu bar under a popup takes
// no taps), so a notice covers none of the popup's buttons and not its title. With none it
// is the middle of the floor.
struct NoticeBand {
    float firstY, dir;
    size_t rows;
};

NoticeBand Band(GameManager& gm, float rowPx) {
    const auto& n = LayoutNode("world.noticeStack");
    const float gap = n["gapPx"].get<float>(), top = n["topBarBottomPx"].get<float>();
    const size_t keep = n["max"].get<size_t>();
    const float screenH = static_cast<float>(eng::kCanvasH);
    Object* popup = gTopPopup ? gTopPopup(gm) : nullptr;
    Object* panel = popup && !popup->children.empty() ? popup->children.front() : nullptr;
    if (!panel) {
        const float y = n["floorYPx"].get<float>();
        return {y, 1, keep};
    }
    const float half = panel->size.y * panel->lossyScale().y / 2, mid = panel->position().y;
    const float above = (mid - half) - top - 2 * gap, below = screenH - (mid + half) - 2 * gap;
    const bool under = below >= above;
    const float room = std::max(under ? below : above, rowPx);
    const size_t rows = std::clamp<size_t>(static_cast<size_t>(room / rowPx), 1, keep);
    if (under) return {mid + half + gap + rowPx / 2, 1, rows};
    return {mid - half - gap - rowPx / 2, -1, rows};
}

// The newest notice takes the first row and the older ones follow a row each; the oldest
// go once there are more than fit, so none hides another.
void LayNotices(GameManager& gm) {
    eng::Scene& sc = *gm.gameObject->scene;
    const float step = LayoutNode("world.noticeStack")["step"].get<float>();
    const auto& cam = eng::E().camera;
    const float rowPx = step * cam.Scale();
    const NoticeBand band = Band(gm, rowPx);
    std::vector<Object*> live;  // oldest first: objects are kept in creation order
    for (auto& up : sc.objects()) {
        Object* o = up.get();
        if (!o->destroyed() && o->GetBehaviour<GetContentText>()) live.push_back(o);
    }
    while (live.size() > band.rows) {
        sc.Destroy(live.front());
        live.erase(live.begin());
    }
    for (size_t i = 0; i < live.size(); ++i) {
        const size_t row = live.size() - 1 - i;
        const float canvasY = band.firstY + band.dir * static_cast<float>(row) * rowPx;
        auto* c = live[i]->GetBehaviour<GetContentText>();
        c->baseY = cam.CanvasToWorld({eng::kCanvasW / 2.0f, canvasY}).y;
        live[i]->localPosition = {RoomX(gm.cameraPos, live[i]->localPosition.x), c->baseY + c->risen, 0};
    }
}

void ShowNotice(GameManager& gm, const Template& t, const std::string& message) {
    Object* o = gm.gameObject->scene->Instantiate(t);
    if (!o) return;
    if (auto* c = o->GetBehaviour<GetContentText>()) c->getContent = message;
    LayNotices(gm);
}

}  // namespace

void GameManager::getContentText(const std::string& message) { ShowNotice(*this, hudGetContentText, message); }

void GameManager::getContentText2(const std::string& message) { ShowNotice(*this, hudGetContent2Text, message); }

void GameManager::RelayNotices() { LayNotices(*this); }

void GameManager::ClearNotices() {
    for (auto& up : gameObject->scene->objects())
        if (!up->destroyed() && up->GetBehaviour<GetContentText>()) gameObject->scene->Destroy(up.get());
}

void Bounce::Update() {
    if (!bounce) return;
    float t = time, s = _size, u = _upSizeTime;
    float k = 1;
    if (t <= u) k = 1 + s * t;
    else if (t <= 2 * u) k = 1 + 2 * s * u - s * t;
    gameObject->localScale = {k, k, k};
    time += eng::E().deltaTime;
}

namespace {

void ShowAmount(eng::Scene& sc, const Template& t, Vec3 pos, int amount, Bounce* icon) {
    Object* o = sc.Instantiate(t);
    if (!o) return;
    o->localPosition = pos;
    if (auto* c = o->GetBehaviour<GetCoinText>()) c->getCoin = amount;
    if (icon) {
        icon->time = 0;
        icon->bounce = true;
    }
}

}  // namespace

void GameManager::getCoinText(int amount) { ShowAmount(*gameObject->scene, hudGetCoinText, coinTextPoint, amount, CoinImage); }

// The per-second furniture income rises over the room's wall, under the quest line, so it
// never covers the quest text or the fame bar; it follows the room shown.
void GameManager::getCoinText2(int amount) {
    const Vec3 at = LayoutPoint("ui.incomeTextAt");
    const Vec3 w = eng::E().camera.CanvasToWorld({at.x, at.y});
    ShowAmount(*gameObject->scene, hudGetCoinText, {w.x, w.y, 0}, amount, nullptr);
}

void GameManager::getGoldText(int amount) { ShowAmount(*gameObject->scene, hudGetGoldText, goldTextPoint, amount, GoldImage); }

void GameManager::getIceText(int amount) { ShowAmount(*gameObject->scene, hudGetIceText, iceTextPoint, amount, IceImage); }

// ---------------------------------------------------------------- sounds

void GameManager::BtnClickSound() { eng::E().audio().PlayOneShot(btnSfx); }
void GameManager::BtnClickSound2() { eng::E().audio().PlayOneShot(btnSfx2); }
void GameManager::CoinSound() { eng::E().audio().PlayOneShot(coinSfx); }
void GameManager::TableSound() { eng::E().audio().PlayOneShot(tableSfx); }
void GameManager::TableFull() { eng::E().audio().PlayOneShot(fullSfx); }
void GameManager::TableEmt() { eng::E().audio().PlayOneShot(emtSfx); }

void GameManager::EffectOn() { eng::E().audio().SetMuted(eng::AudioSource::Effects, effectOn); }
void GameManager::BackSoundOn() { eng::E().audio().SetMuted(eng::AudioSource::Music, bgmOn); }
