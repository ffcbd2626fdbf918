// The one-popup rule, the simple menus, the tutorial and the settings switches.
#include "ui/Menus.h"

#include "core/GameManager.h"
#include "platform/Log.h"

bool GameManager::PopUpSts() {
    // In the workshop before it is bought, its offer panel does not block the world.
    if (cameraPos == 1 && IsActive(WorkOnMenu)) return false;
    return PopupOn;
}

namespace {

// An opener does nothing while another popup holds the screen.
void OpenPopup(GameManager& gm, Object* popup) {
    if (gm.PopupOn || !popup) return;
    gm.BtnClickSound();
    SetActive(popup, true);
    gm.PopupOn = true;
}

// A closer refuses silently while its sub-dialog is shown.
void ClosePopup(GameManager& gm, Object* popup, Object* subDialog) {
    if (IsActive(subDialog)) return;
    gm.BtnClickSound();
    SetActive(popup, false);
    gm.PopupOn = false;
}

}  // namespace

void GameManager::ClickGoodsMenu() { OpenPopup(*this, PopupGoods); }
void GameManager::ClickGoodsMenuExit() { ClosePopup(*this, PopupGoods, MainPopUp1); }
void GameManager::ClickEmplsMenu() { OpenPopup(*this, PopupEmpls); }
void GameManager::ClickEmplsMenuExit() { ClosePopup(*this, PopupEmpls, MainPopUp2); }
void GameManager::ClickTableMenu() { OpenPopup(*this, PopupTables); }
void GameManager::ClickTablesMenuExit() { ClosePopup(*this, PopupTables, MainPopUp2); }

void GameManager::OpenSettingPopup() {
    if (PopupOn || !SettingPopup) return;
    SetActive(SettingPopup, true);
    PopupOn = true;
    BtnClickSound();
}

void GameManager::OpenSettingPopupExit() { ClosePopup(*this, SettingPopup, nullptr); }

void GameManager::OpenTutorial() {
    if (IsActive(TutorialPopUp)) return;
    PopupOn = true;
    SetActive(TutorialPopUp, true);
    if (TutorialPopUp)
        if (auto* t = TutorialPopUp->GetBehaviour<TutorialPopup>()) t->setPage = 0;
}

bool GameManager::BackClosesPopup() {
    // The quit question itself closes first.
    if (IsActive(EndGamePopup)) {
        EndGamePopExit();
        return true;
    }
    // Then the top-most simple menu, using its own closer so its rules hold.
    struct Closer {
        Object* popup;
        void (GameManager::*close)();
    };
    const Closer closers[] = {
        {SettingPopup, &GameManager::OpenSettingPopupExit}, {PopupGoods, &GameManager::ClickGoodsMenuExit},
        {PopupEmpls, &GameManager::ClickEmplsMenuExit},     {PopupTables, &GameManager::ClickTablesMenuExit},
        {PopupMaking, &GameManager::ClickMakingMenuExit},   {PopupEvent, &GameManager::ClickEventMenuExit},
        {ShopPopup, &GameManager::ShopPopupExit},           {QuestPopup, &GameManager::QuestPopExit},
    };
    for (auto& c : closers)
        if (IsActive(c.popup)) {
            (this->*c.close)();
            return true;
        }
    // Popups that must be answered (tutorial, level-up reward) keep the screen.
    return IsActive(TutorialPopUp) || IsActive(LevelUpPopup);
}

// ---------------------------------------------------------------- tutorial

void TutorialPopup::OnEnable() {
    setPage = 0;
    if (!TipSprite.empty()) SetPicture(TipImage, TipSprite[0]);
}

void TutorialPopup::Update() {
    if (setPage < static_cast<int>(TipSprite.size())) {
        SetPicture(TipImage, TipSprite[static_cast<size_t>(setPage)]);
        if (setPage < static_cast<int>(captions.size())) SetText(PageText, captions[static_cast<size_t>(setPage)]);
    }
}

void TutorialPopup::NextPage() {
    setPage += 1;
    eng::LogInfo("다음 페이지");
    if (setPage >= static_cast<int>(TipSprite.size())) {
        eng::LogInfo("페이지 종료");
        GameManager* gm = GameManager::instance;
        if (gm) {
            gm->tutorialEnd = true;
            gm->PopupOn = false;
        }
        SetActive(gameObject, false);
    }
}

void CloseButton::CloseObj() { SetActive(tutorialObg, false); }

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
}
