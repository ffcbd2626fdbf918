// A button handler that calls an operation of the running scene's controller.
#pragma once
#include <functional>

#include "core/GameManager.h"

namespace ui {

template <class F>
std::function<void(int)> GameOp(F f) {
    return [f](int arg) {
        if (GameManager* gm = GameManager::instance) f(*gm, arg);
    };
}

}  // namespace ui
