#include "ui/CameraContol.h"

#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Log.h"

CameraContol::Fit CameraContol::FitScreen(int w, int h) {
    float fw = static_cast<float>(w), fh = static_cast<float>(h);
    float r = fh > 0 ? fw / fh : 1;
    auto is = [&](int a, int b) { return w == a && h == b; };
    float fov, a;
    if (is(1080, 1920) || is(900, 1600) || is(720, 1280) || is(540, 960)) {
        fov = 103;
        a = r / 0.5625f;
    } else if (is(1440, 3200)) {
        fov = 113;
        a = r / 0.45f;
    } else if (is(1440, 2880)) {
        fov = 113;
        a = r * 2;
    } else if (is(1440, 3040) || is(1440, 2960) || is(1080, 2640)) {
        fov = 113;
        a = r / 0.47368422f;
    } else if (is(1536, 2152)) {
        fov = 103;
        a = r / 0.47368422f;
    } else if (is(840, 2326)) {
        fov = 113;
        a = r / 0.47368422f;
    } else if (w < h) {
        fov = 113;
        a = r / (9.0f / (fh / fw * 9.0f));
    } else {
        fov = 113;
        a = r / (9.0f / 20.0f);
    }
    eng::Rect vp{0, 0, 1, 1};
    if (a < 1) {
        vp.h = a;
        vp.y = (1 - a) / 2;
    } else {
        // A narrowed viewport is centred horizontally.
        vp.w = 1 / a;
        vp.x = (1 - vp.w) / 2;
    }
    return {fov, vp};
}

void CameraContol::Awake() {
    auto& e = eng::E();
    eng::LogInfo("size : " + std::to_string(eng::kCanvasW) + " x " + std::to_string(eng::kCanvasH));
    Fit f = FitScreen(eng::kCanvasW, eng::kCanvasH);
    e.camera.fieldOfView = f.fov;
    e.camera.referenceFov = f.fov;
    e.camera.viewport = f.viewport;
    // The world's scale is the layout's (the engine's own value serves only data-less tools).
    if (const auto& ppu = LayoutNode("world.pixelsPerUnit"); ppu.is_number()) e.camera.pixelsPerUnit = ppu.get<float>();
    e.camera.position = {0, 0, -10};
    pos = 0;
}

void CameraContol::LeftMove() {
    if (rightMove) return;  // no reversal mid-slide: the camera always ends on a room
    if (pos >= 0) leftMove = true;
}

void CameraContol::RightMove() {
    if (leftMove) return;
    if (pos > 0) return;
    rightMove = true;
    if (pos == -1 && gameManager && stockCanvas) stockCanvas(*gameManager, 1);
}

void CameraContol::MoveCamera() {
    auto& cam = eng::E().camera;
    // Both flags set (a direct write from elsewhere mid-slide): finish the slide that
    // is under way, so the camera never stalls between rooms.
    if (leftMove && rightMove) {
        if (movingTime > 0) leftMove = false;
        else if (movingTime < 0) rightMove = false;
        else leftMove = rightMove = false;
    }
    if (leftMove && !rightMove) {
        movingTime -= 1;
        cam.position.x -= 1;
        if (movingTime <= -15) {
            leftMove = false;
            movingTime = 0;
            pos -= 1;
            cam.position.x = static_cast<float>(pos) * 15;  // land exactly on the room
        }
    }
    if (rightMove && !leftMove) {
        movingTime += 1;
        cam.position.x += 1;
        if (movingTime >= 15) {
            rightMove = false;
            movingTime = 0;
            pos += 1;
            cam.position.x = static_cast<float>(pos) * 15;
        }
    }
}

void CameraContol::Update() {
    GameManager* gm = gameManager;
    if (!gm) return;
    auto& in = eng::E().input;
    if (!sliding() && stockCanvas) stockCanvas(*gm, pos == -1 ? -1 : 1);
    if (!gm->PopUpSts()) {
        // Desktop comforts: the wheel and the arrow keys act as the room arrows, and like
        // them they cannot be reached under a popup.
        if (!sliding() && !gm->HoldingPopupShown()) {
            if (in.leftKeyDown || in.wheel > 0) LeftMove();
            else if (in.rightKeyDown || in.wheel < 0) RightMove();
        }
        MoveCamera();
        SetActive(gm->LeftBuuton, pos != -1);
        SetActive(gm->RightBuuton, pos != 1);
    }
    gm->cameraPos = pos;
}
