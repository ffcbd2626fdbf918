// Button handlers that call an operation of the running scene's controller.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "core/GameManager.h"
#include "platform/Engine.h"

namespace ui {

template <class F>
std::function<void(int)> GameOp(F f) {
    return [f](int arg) {
        if (GameManager* gm = GameManager::instance) f(*gm, arg);
    };
}

// Purchases and offers: a second tap on the same button within one frame is dropped,
// so a double tap never buys twice.
inline std::function<void(int)> OncePerFrame(std::function<void(int)> fn) {
    auto last = std::make_shared<uint64_t>(UINT64_MAX);
    return [fn, last](int arg) {
        const uint64_t frame = eng::E().frameCount;
        if (*last == frame) return;
        *last = frame;
        fn(arg);
    };
}

template <class F>
std::function<void(int)> PurchaseOp(F f) {
    return OncePerFrame(GameOp(f));
}

// A picture that lets taps through to what lies under it.
inline eng::Object* NoRays(eng::Object* o) {
    if (o && o->image) o->image->raycastTarget = false;
    return o;
}

}  // namespace ui
