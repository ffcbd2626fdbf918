// Floating notices and amounts, and the sounds and their switches.
#include "core/Messages.h"

#include <cmath>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "ui/Bounce.h"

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

void GetContentText::Update() { Fade(*this); }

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
        o->size = {9.4f, 1.0f};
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

Vec3 NoticePosition(int cameraPos, const Vec3& templatePos) {
    Vec3 base = LayoutPoint("world.noticePos");
    if (cameraPos == 0) return {0 + base.x, base.y, 0};
    if (cameraPos == -1) return {-15 + base.x, base.y, 0};
    if (cameraPos == 1) return {15 + base.x, base.y, 0};
    return templatePos;
}

// A new notice takes the base row; the ones still showing move up a row, and
// the oldest go once there are more than fit, so none hides another.
void ShowNotice(GameManager& gm, const Template& t, const std::string& message) {
    eng::Scene& sc = *gm.gameObject->scene;
    const auto& stack = LayoutNode("world.noticeStack");
    const float step = stack["step"].get<float>();
    const size_t keep = stack["max"].get<size_t>();
    std::vector<Object*> live;
    for (auto& up : sc.objects()) {
        Object* n = up.get();
        if (!n->destroyed() && n->GetBehaviour<GetContentText>()) live.push_back(n);
    }
    // Oldest first: objects are kept in creation order.
    while (live.size() >= keep) {
        sc.Destroy(live.front());
        live.erase(live.begin());
    }
    for (Object* n : live) n->localPosition.y += step;
    Object* o = sc.Instantiate(t);
    if (!o) return;
    o->localPosition = NoticePosition(gm.cameraPos, o->localPosition);
    if (auto* c = o->GetBehaviour<GetContentText>()) c->getContent = message;
}

}  // namespace

void GameManager::getContentText(const std::string& message) { ShowNotice(*this, hudGetContentText, message); }

void GameManager::getContentText2(const std::string& message) { ShowNotice(*this, hudGetContent2Text, message); }

void GameManager::ClearNotices() {
    for (auto& up : gameObject->scene->objects())
        if (!up->destroyed() && up->GetBehaviour<GetContentText>()) gameObject->scene->Destroy(up.get());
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

void GameManager::getCoinText2(int amount) {
    ShowAmount(*gameObject->scene, hudGetCoinText, {coinTextPoint.x + 2, coinTextPoint.y, 0}, amount, nullptr);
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
