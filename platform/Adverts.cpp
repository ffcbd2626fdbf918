/*
 * Runs the two advert services and picks one by its kind. The house advert is loaded, shown,
 * counted down by Tick and ended by Close, which reports the outcome and reloads; the other
 * service fails each show at once. Outcomes are reported on the caller's own stack, inside Show or
 * Close.
 */
#include "platform/Adverts.h"

#include "platform/Log.h"

namespace eng {

void HouseAdService::Load() {
    loaded_ = true;
    LogInfo("advert " + cfg_.label + ": loaded " + cfg_.placement + (cfg_.testMode ? " (test mode)" : ""));
}

// A second Show during a running advert also lands in the failed branch; its own listener is told,
// and the running advert keeps its listener and countdown.
void HouseAdService::Show(int showId, const AdListener& listener) {
    if (!IsReady()) {
        LogInfo("advert " + cfg_.label + ": nothing loaded");
        if (listener.onFinished) listener.onFinished(showId, cfg_.placement, AdOutcome::Failed);
        return;
    }
    showing_ = true;
    left_ = cfg_.seconds;
    showId_ = showId;
    listener_ = listener;
    LogInfo("advert " + cfg_.label + ": show started");
}

void HouseAdService::Tick(float dt) {
    if (showing_ && left_ > 0) left_ -= dt;
}

void HouseAdService::Close() {
    if (!showing_) return;
    const bool watched = left_ <= 0;
    showing_ = false;
    // The listener is moved out and the state reset before the callback runs, so a callback may
    // call Show again at once.
    AdListener l = std::move(listener_);
    listener_ = {};
    LogInfo("advert " + cfg_.label + (watched ? ": watched to the end" : ": closed early"));
    // The next advert is ready at once: the card is part of the game.
    Load();
    if (l.onFinished) l.onFinished(showId_, cfg_.placement, watched ? AdOutcome::Completed : AdOutcome::Skipped);
}

void NoAdService::Load() { LogInfo("advert " + cfg_.label + ": load failed, no advert to show"); }

void NoAdService::Show(int showId, const AdListener& listener) {
    LogInfo("advert " + cfg_.label + ": show failed, no advert to show");
    if (listener.onFinished) listener.onFinished(showId, cfg_.placement, AdOutcome::Failed);
}

std::unique_ptr<AdService> MakeAdService(const AdServiceConfig& cfg) {
    if (cfg.kind == "house") return std::make_unique<HouseAdService>(cfg);
    if (cfg.kind == "none") return std::make_unique<NoAdService>(cfg);
    LogWarning("advert service kind '" + cfg.kind + "' is not known; left out");
    return nullptr;
}

}  // namespace eng
