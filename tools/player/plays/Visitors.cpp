// The scripted player and the special visitors: it answers their offers, taps
// the coin visitor while it walks, convinces the bulk buyer and hurries thieves.
#include <cstdint>

#include "core/GameManager.h"
#include "customers/visitors/GuestS.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"

namespace plays {

namespace {

// The visit of visitor 0 whose offer the player last opened, so it asks once a visit.
int64_t g_offerVisit = -1;
bool g_accepted = false;

bool Reachable(ScriptedPlayer& p, const GuestS* g) {
    if (!g || !g->body || !g->body->tap || !g->body->activeInHierarchy()) return false;
    eng::Vec2 at = p.engine().camera.WorldToCanvas(g->body->position());
    return p.engine().RayPick(at) == g->body && !p.engine().UIHit(at);
}

bool Popups(ScriptedPlayer& p, GameManager& gm) {
    if (IsActive(gm.PopupEventMenu1)) {
        // Asks for the advert once; if nothing comes of it, closes the offer.
        if (!g_accepted) {
            g_accepted = true;
            return p.Press("OfferAccept1");
        }
        g_accepted = false;
        return p.Press("PopupEventMenu1Close");
    }
    if (IsActive(gm.PopupEventMenu2)) return p.Press("OfferAccept2");
    return false;
}

bool Play(ScriptedPlayer& p, GameManager& gm) {
    if (gm.PopUpSts() || gm.cameraPos != 0) return false;
    for (GuestS* g : gm.guestSs) {
        if (!g || !g->getActiveSts() || g->getOut || g->clickSts) continue;
        bool worth = false;
        switch (g->type) {
            case 0: worth = g->moving && g->visits != g_offerVisit; break;
            case 1: worth = g->moving; break;
            case 2: worth = g->goPos != 0; break;
            case 3: worth = gm.totOpenGoal > 0 && g->goPos >= 2; break;
            default: worth = g->goPos >= 2; break;  // a thief: hurry it out
        }
        if (!worth || !Reachable(p, g)) continue;
        if (g->type == 0) {
            g_offerVisit = g->visits;
            g_accepted = false;
        }
        p.TapWorld(g->body);
        return true;
    }
    return false;
}

int64_t Sum(const GameManager& gm, int64_t GuestS::*field) {
    int64_t s = 0;
    for (const GuestS* g : gm.guestSs)
        if (g) s += g->*field;
    return s;
}

}  // namespace

FeaturePlay Visitors() {
    FeaturePlay p;
    p.name = "visitors";
    p.popups = Popups;
    p.play = Play;
    p.columns = {
        {"visitorsCame", [](const GameManager& gm) { return Sum(gm, &GuestS::visits); }},
        {"visitorTaps", [](const GameManager& gm) { return Sum(gm, &GuestS::taps); }},
        {"visitorCoinsPaid", [](const GameManager& gm) { return Sum(gm, &GuestS::coinsPaid); }},
        {"bulkBuys", [](const GameManager& gm) { return Sum(gm, &GuestS::bulkBuys); }},
        {"stolenFromPiles", [](const GameManager& gm) { return gm.statStolen; }},
        {"takenFromPurse", [](const GameManager& gm) { return Sum(gm, &GuestS::purseTaken); }},
    };
    return p;
}

}  // namespace plays
