// The one-popup rule, the simple menus, the tutorial and the settings switches.
#include "ui/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/GameManager.h"
#include "ui/Popups.h"
#include "ui/UiModule.h"
#include "ui/Widgets.h"
#include "core/Tables.h"
#include "platform/Log.h"

bool GameManager::PopUpSts() {
    // In the workshop before it is bought, its offer panel does not block the world.
    if (cameraPos == 1 && IsActive(WorkOnMenu)) return false;
    return PopupOn;
}

bool GameManager::HoldingPopupShown() const {
    for (const Object* p : {PopupGoods, PopupEmpls, PopupTables, PopupMaking, PopupEvent, PopupEventMenu1,
                            PopupEventMenu2, ShopPopup, QuestPopup, SettingPopup, TutorialPopUp, TableCheckPopup,
                            BoxPopUp, LevelUpPopup})
        if (IsActive(p)) return true;
    for (const Object* p : otherHoldingPopups)
        if (IsActive(p)) return true;
    return false;
}

void GameManager::RefreshPopupOn() {
    // The notices stay: a message given as a popup closes ("광고 완료") must still be read.
    PopupOn = HoldingPopupShown();
}

bool GameManager::WorldTapped(const Object* target) {
    auto& e = eng::E();
    if (!target || !e.input.pointerDownThisFrame) return false;
    if (PopUpSts()) return false;
    return e.PickIs(e.input.pointer, target) && !e.IsPointerOverUI();
}

using ui::ClosePopup;
using ui::OpenPopup;

void GameManager::ClickGoodsMenu() { OpenPopup(*this, PopupGoods); }
void GameManager::ClickGoodsMenuExit() { ClosePopup(*this, PopupGoods, MainPopUp1); }
void GameManager::ClickEmplsMenu() { OpenPopup(*this, PopupEmpls); }
void GameManager::ClickEmplsMenuExit() { ClosePopup(*this, PopupEmpls, MainPopUp2); }
void GameManager::ClickTableMenu() { OpenPopup(*this, PopupTables); }
void GameManager::ClickTablesMenuExit() { ClosePopup(*this, PopupTables, MainPopUp2); }

void GameManager::OpenSettingPopup() { OpenPopup(*this, SettingPopup); }

void GameManager::OpenSettingPopupExit() { ClosePopup(*this, SettingPopup, nullptr); }

void GameManager::FinishTutorial() {
    SetActive(TutorialPopUp, false);
    tutorialEnd = true;
    RefreshPopupOn();
}

void GameManager::OpenTutorial() {
    if (IsActive(TutorialPopUp)) return;
    PopupOn = true;
    SetActive(TutorialPopUp, true);
    if (TutorialPopUp)
        if (auto* t = TutorialPopUp->GetBehaviour<TutorialPopup>()) t->setPage = 0;
}

namespace {

std::vector<MenuCloser> gFeatureClosers;

}  // namespace

void SetFeatureMenuClosers(std::vector<MenuCloser> closers) { gFeatureClosers = std::move(closers); }

bool GameManager::BackClosesPopup() {
    // The back key goes to the popup on top of the stack, the last one opened.
    Object* top = ui::TopPopup(*this);
    if (!top) return false;
    if (auto* b = top->GetBehaviour<ui::BackAction>(); b && b->onBack) {
        b->onBack();
        return true;
    }
    if (top == EndGamePopup) {
        EndGamePopExit();
        return true;
    }
    // The back key on the tutorial is its close button; the level-up reward must be
    // answered, and the menu under it stays as it is.
    if (top == TutorialPopUp) {
        FinishTutorial();
        return true;
    }
    if (top == LevelUpPopup) return true;
    // A sub-dialog sits on top of its menu; it closes before the menu.
    for (Object* sub : {MainPopUp1, MainPopUp2, MainPopUp3, MainPopUp4})
        if (top == sub) {
            BtnClickSound();
            SetActive(sub, false);
            ui::SyncPopupStack(*this);
            return true;
        }
    // A menu closes through its own closer so its rules hold: the menus of this layer,
    // then the features'.
    static const MenuCloser kMenus[] = {
        {&GameManager::SettingPopup, &GameManager::OpenSettingPopupExit},
        {&GameManager::PopupGoods, &GameManager::ClickGoodsMenuExit},
        {&GameManager::PopupEmpls, &GameManager::ClickEmplsMenuExit},
        {&GameManager::PopupTables, &GameManager::ClickTablesMenuExit},
    };
    auto closeBy = [this, top](const MenuCloser& c) {
        if (top != this->*c.popup) return false;
        (this->*c.close)();
        return true;
    };
    if (std::none_of(std::begin(kMenus), std::end(kMenus), closeBy))
        std::any_of(gFeatureClosers.begin(), gFeatureClosers.end(), closeBy);
    // Any other popup with a close button of its own answers the back key as that button
    // does; one without (the box popup, the offline reward, a question) closes plainly: it
    // only hides and frees the lock. So does a closer that is not built yet, which must
    // not trap the player.
    if (Object* close = top->FindChild(top->name + "Close");
        IsActive(top) && IsActive(close) && close->button && close->button->onClick && close->button->interactable)
        close->button->onClick(close->button->arg);
    if (IsActive(top)) {
        BtnClickSound();
        SetActive(top, false);
        RefreshPopupOn();
    }
    ui::SyncPopupStack(*this);
    return true;
}

// Keeps the lock in step with the screen before any world object reads it this frame:
// a closer elsewhere that cleared it while another holding popup is still shown
// (the level-up reward over the shop) must not open the world under that popup.
void PopupGuard::Update() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    if (!gm->PopupOn && gm->HoldingPopupShown()) gm->PopupOn = true;
    ui::SyncPopupStack(*gm);
}

void ShopLevelLabel::Update() {
    if (GameManager* gm = GameManager::instance) SetText(gameObject, prefix + std::to_string(gm->userLevel + 1));
}

// Level L rises to L + 1 at fameUnit[L]; past the table's end there is no next level.
void FameBar::Span(const GameManager& gm, int64_t& from, int64_t& to) {
    const int L = gm.userLevel;
    const auto& fu = gm.fameUnit;
    from = L > 0 && L - 1 < static_cast<int>(fu.size()) ? fu[static_cast<size_t>(L - 1)] : 0;
    to = L >= 0 && L < static_cast<int>(fu.size()) ? fu[static_cast<size_t>(L)] : 0;
}

void FameBar::Update() {
    GameManager* gm = GameManager::instance;
    if (!gm || !bar || !bar->slider) return;
    int64_t from = 0, to = 0;
    Span(*gm, from, to);
    // At the last level the bar stays full.
    const double span = to > from ? static_cast<double>(to - from) : 1;
    const double done = to > from ? std::clamp(static_cast<double>(gm->fame - from), 0.0, span) : span;
    bar->slider->maxValue = 1;
    bar->slider->value = static_cast<float>(done / span);
}

void FameBar::Tell() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    gm->BtnClickSound();
    int64_t from = 0, to = 0;
    Span(*gm, from, to);
    if (to <= from) {
        gm->getContentText2(Fill(Txt("topBar.fameMax"), FormatN0(gm->fame)));
        return;
    }
    gm->getContentText2(
        Fill(Txt("topBar.fameToNext"), FormatN0(gm->fame), FormatN0(to), FormatN0(std::max<int64_t>(0, to - gm->fame))));
}

void ImageChange::Update() {
    GameManager* gm = gameManager ? gameManager : GameManager::instance;
    if (!gm || sprite.size() < 2) return;
    if (type == "STAR") SetPicture(image ? image : gameObject, sprite[gm->userLevel % 3 < num ? 0 : 1]);
}

void NotSavedMark::Update() {
    GameManager* gm = GameManager::instance;
    // Failing writes, or writes off from the start (the lasting notice tells why).
    SetActive(mark, gm && (gm->saveFailing || !gm->saveWriter.savingOff().empty()));
}

void HintBob::Update() {
    time += eng::E().deltaTime;
    if (period <= 0) return;
    const float phase = std::fmod(time, period) / period;
    gameObject->localPosition = {base.x, base.y + amplitude * std::sin(phase * 6.2831853f), base.z};
}

// ---------------------------------------------------------------- tutorial

void TutorialPopup::OnEnable() {
    setPage = 0;
    if (!TipSprite.empty()) SetPicture(TipImage, TipSprite[0]);
}

void TutorialPopup::Update() {
    if (setPage < static_cast<int>(TipSprite.size())) {
        SetPicture(TipImage, TipSprite[static_cast<size_t>(setPage)]);
        if (setPage < static_cast<int>(captions.size()))
            SetText(PageText, TwoLines(captions[static_cast<size_t>(setPage)], oneLineChars));
    }
}

std::string TutorialPopup::TwoLines(const std::string& caption, size_t oneLine) {
    if (caption.find('\n') != std::string::npos) return caption;
    // Count characters, not bytes, to find the middle of a Korean text.
    std::vector<size_t> starts;
    for (size_t i = 0; i < caption.size(); ++i)
        if ((static_cast<unsigned char>(caption[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= oneLine) return caption;
    size_t mid = starts.size() / 2, best = std::string::npos, bestDist = SIZE_MAX;
    for (size_t c = 0; c < starts.size(); ++c) {
        if (caption[starts[c]] != ' ') continue;
        size_t d = c > mid ? c - mid : mid - c;
        if (d < bestDist) {
            bestDist = d;
            best = starts[c];
        }
    }
    if (best == std::string::npos) return caption;
    std::string out = caption;
    out[best] = '\n';
    return out;
}

void TutorialPopup::NextPage() {
    setPage += 1;
    eng::LogDebug("tutorial page " + std::to_string(setPage));
    if (setPage >= static_cast<int>(TipSprite.size()))
        if (GameManager* gm = GameManager::instance) gm->FinishTutorial();
}

void CloseButton::CloseObj() {
    // Closing the tutorial finishes it, as its last page does: a shop whose tutorial
    // was closed early must still get its customers.
    GameManager* g = GameManager::instance;
    if (g && tutorialObg && tutorialObg == g->TutorialPopUp) {
        g->FinishTutorial();
        return;
    }
    SetActive(tutorialObg, false);
    // A popup hidden this way must not leave the screen locked.
    if (GameManager* gm = GameManager::instance) gm->RefreshPopupOn();
}

// ---------------------------------------------------------------- sound switches

void BgmButton::setSound(const std::string& which) {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    if (which == "B") {
        gm->bgmOn = !gm->bgmOn;
        gm->BackSoundOn();
    } else if (which == "E") {
        gm->effectOn = !gm->effectOn;
        gm->EffectOn();
    }
}

void BgmButton::Update() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    bool muted = type == "B" ? gm->bgmOn : gm->effectOn;
    SetActive(OffText, muted);
    SetActive(OnText, !muted);
    const std::string& face = muted ? offPicture : onPicture;
    if (!face.empty()) SetPicture(gameObject, face);
}

namespace ui {

// An unfinished tutorial opens again on the first frame.
void StartTutorial(GameManager& gm) {
    if (!gm.tutorialEnd) gm.tutorial = false;
}

// The tutorial opens once per run until it is finished.
void FrameTutorial(GameManager& gm) {
    if (!gm.tutorial) {
        gm.OpenTutorial();
        gm.tutorial = true;
    }
}

void FrameSavingOff(GameManager& gm) {
    const std::string& why = gm.saveWriter.savingOff();
    if (why.empty() || !gm.gameObject || !gm.gameObject->scene) return;
    eng::Scene& sc = *gm.gameObject->scene;
    if (sc.Find("SavingOffNotice")) return;  // made once per game (a rare state: the scan costs nothing else)
    const auto& pos = FeatureNode("persistence.ui.savingOffPos");
    const auto& size = FeatureNode("persistence.ui.savingOffSize");
    eng::Vec2 p{pos[0].get<float>(), pos[1].get<float>()}, sz{size[0].get<float>(), size[1].get<float>()};
    eng::Object* notice = ui::Image(sc, nullptr, "SavingOffNotice", "panel", p, sz, ui::kNavyPlate);
    ui::Label(sc, notice, "SavingOffText", Txt("persistence.savingOff") + "\n" + why, {0, 0},
              {sz.x - 24, sz.y - 12}, 24, ui::kWhite, eng::Align::Center, true);
}

// Hint arrows while no stand is open.
void FrameArrows(GameManager& gm) {
    SetActive(gm.arrow1, gm.totOpenGoal < 1 && gm.tutorialEnd);
    SetActive(gm.arrow2, gm.totOpenGoal < 1 && gm.tutorialEnd);
}

}  // namespace ui
