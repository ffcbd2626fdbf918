// Small animations: the icon bounce and the star burst.
#include "core/GameManager.h"
#include "ui/Bounce.h"
#include "ui/TouchManager.h"

void Bounce::Update() {
    if (!bounce) return;
    float t = time, s = _size, u = _upSizeTime;
    float k = 1;
    if (t <= u) k = 1 + s * t;
    else if (t <= 2 * u) k = 1 + 2 * s * u - s * t;
    gameObject->localScale = {k, k, k};
    time += eng::E().deltaTime;
}

void TouchManager::ParticleShowStar() {
    Vec3 w = eng::E().camera.CanvasToWorld({eng::kCanvasW / 2.0f, eng::kCanvasH / 2.0f});
    pos_particle = {w.x, w.y, 0};
    if (particle_particleStar) {
        particle_particleStar->SetPosition(pos_particle);
        particle_particleStar->SetActive(true);
    }
}
