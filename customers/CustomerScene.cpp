#include "customers/CustomerScene.h"

#include "core/GameManager.h"
#include "customers/Guest.h"
#include "ui/Widgets.h"

namespace {

// A customer look: one of the six pictures, with a tint for the two extra looks.
Template GuestTemplate(int picture, eng::Color tint) {
    return [picture, tint](eng::Scene& sc) {
        const GuestTuning& tu = GuestTune();
        const std::string pic = "guest_" + std::to_string(picture);
        Object* root = sc.Create("Guest");
        // The object stands at the feet; the picture is lifted by half its height.
        Object* body = ui::Sprite(sc, root, "GuestBody", pic, {0, tu.size.y / 2, 0}, tu.size, "Game", 0);
        body->sprite->color = tint;
        body->sprite->color.a = 0;  // transparent until its first frame
        body->tap = std::make_unique<eng::TapTarget>();
        body->tap->size = tu.tapSize;
        Object* happy = ui::Sprite(sc, root, "EmotionHappy", "star", {tu.moodOffset.x, tu.moodOffset.y, 0}, tu.moodSize,
                                   "Game", 200);
        Object* angry = ui::Sprite(sc, root, "EmotionAngry", "dot", {tu.moodOffset.x, tu.moodOffset.y, 0}, tu.moodSize,
                                   "Game", 200);
        happy->SetActive(false);
        angry->SetActive(false);
        auto* g = root->AddBehaviour<Guest>();
        g->body = body;
        g->spriteRenderer = body->sprite.get();
        g->picture = pic;
        g->pictureWalk = pic + "_b";
        g->emotion = {happy, angry};
        return root;
    };
}

}  // namespace

void BuildCustomerWorld(eng::Scene&, GameManager& gm) {
    gm.guestPrefab.clear();
    for (int i = 0; i < 6; ++i) gm.guestPrefab.push_back(GuestTemplate(i, {1, 1, 1, 1}));
    // Two more looks from the same pictures, in other colours.
    gm.guestPrefab.push_back(GuestTemplate(1, {0.8f, 0.9f, 1.0f, 1}));
    gm.guestPrefab.push_back(GuestTemplate(4, {1.0f, 0.88f, 0.8f, 1}));
}

void BuildCustomerUI(eng::Scene&, GameManager&) {}
