// The popup stack, the shared open and close, and the back key's walk down the stack.
#include "ui/Popups.h"

#include <algorithm>

#include "core/GameManager.h"
#include "ui/CameraContol.h"
#include "ui/UiModule.h"
#include "ui/Widgets.h"

namespace ui {

namespace {

Object* Layer(GameManager& gm) {
    if (!gm.gameObject || !gm.gameObject->scene) return nullptr;
    eng::Scene& sc = *gm.gameObject->scene;
    // The layer the scene keeps, without a search by name every frame.
    if (sc.popupLayer && !sc.popupLayer->destroyed() && sc.popupLayer->name == kPopupLayer) return sc.popupLayer;
    return sc.Find(kPopupLayer);
}

bool OnStack(const GameManager& gm, const Object* p) {
    return std::find(gm.popupStack.begin(), gm.popupStack.end(), p) != gm.popupStack.end();
}

}  // namespace

bool OpenPopup(GameManager& gm, Object* popup) {
    if (gm.PopupOn || !popup) return false;
    gm.BtnClickSound();
    SetActive(popup, true);
    gm.PopupOn = true;
    SyncPopupStack(gm);
    return true;
}

bool ClosePopup(GameManager& gm, Object* popup, Object* subDialog) {
    if (IsActive(subDialog)) return false;
    gm.BtnClickSound();
    SetActive(popup, false);
    gm.RefreshPopupOn();
    SyncPopupStack(gm);
    return true;
}

void OnBack(Object* popup, std::function<void()> onBack) {
    if (!popup) return;
    auto* b = popup->GetBehaviour<BackAction>();
    if (!b) b = popup->AddBehaviour<BackAction>();
    b->onBack = std::move(onBack);
}

void SyncPopupStack(GameManager& gm) {
    auto& stack = gm.popupStack;
    stack.erase(std::remove_if(stack.begin(), stack.end(), [](const Object* p) { return !IsActive(p); }), stack.end());
    Object* layer = Layer(gm);
    if (!layer) return;
    std::vector<Object*> came;
    for (Object* c : layer->children)
        if (IsActive(c) && !OnStack(gm, c)) came.push_back(c);
    for (Object* c : came) {
        c->SetAsLastSibling();  // drawn over the popups opened before it
        stack.push_back(c);
    }
    // Notices shown before it came move beside it, so it covers none and none covers it.
    if (!came.empty()) gm.RelayNotices();
}

Object* TopPopup(GameManager& gm) {
    SyncPopupStack(gm);
    return gm.popupStack.empty() ? nullptr : gm.popupStack.back();
}

// The back key: the popup on top closes first; in the warehouse or the workshop it goes
// back to the shop floor; only on the shop floor does it ask to quit.
void FrameBackKey(GameManager& gm) {
    if (!eng::E().input.backDownThisFrame) return;
    if (gm.BackClosesPopup()) return;
    if (gm.cameraPos != 0 && gm.mainCamera) {
        if (gm.mainCamera->sliding()) return;
        if (gm.cameraPos < 0) gm.mainCamera->RightMove();
        else gm.mainCamera->LeftMove();
        return;
    }
    gm.EndGamePopOpen();
}

}  // namespace ui
