// Small scene queries the game tests share: every live behaviour of a kind, and the
// floating notices the player would read.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Messages.h"
#include "TestGame.h"

template <class B>
std::vector<B*> All(TestGame& t) {
    std::vector<B*> out;
    for (auto& o : t.engine->scene()->objects())
        if (!o->destroyed())
            if (B* b = o->GetBehaviour<B>()) out.push_back(b);
    return out;
}

// The newest floating notice and whether it is a success notice.
struct ShownNotice {
    std::string text;
    bool success = false;
};

inline ShownNotice LastNotice(TestGame& t) {
    ShownNotice n;
    for (auto& o : t.engine->scene()->objects())
        if (auto* c = o->GetBehaviour<GetContentText>(); c && !o->destroyed())
            n = {c->getContent, o->name == "hudGetContent2Text"};
    return n;
}

inline void ClearNotices(TestGame& t) {
    for (auto& o : t.engine->scene()->objects())
        if (o->GetBehaviour<GetContentText>()) t.engine->scene()->Destroy(o.get());
    t.Frames(1);
}

// Presses buttons in order, as a player taps them; a failure names the first that could not be pressed.
inline ::testing::AssertionResult PressAll(TestGame& t, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (!t.Press(n)) return ::testing::AssertionFailure() << "could not press " << n;
    return ::testing::AssertionSuccess();
}
