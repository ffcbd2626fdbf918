// The rewarded-advert controller: asks its services in order (the first that has an
// advert ready shows it, else the last is asked), and turns a completed advert into
// its reward inside the frame loop.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Adverts.h"
#include "platform/Engine.h"

class ADSManager : public eng::Behaviour {
public:
    ADSManager() { order = -50; }  // after the controller's frame step, before the widgets
    // Shows a rewarded advert for reward `kind` (1-7). When the player watches it to
    // the end, the frame loop calls GameManager::AdsReward(kind) once. False, with a
    // notice to the player, when no advert can be shown now.
    bool ShowRewarded(int kind);
    bool ShowAds(int kind) { return ShowRewarded(kind); }

    // The services, asked in this order; each is loaded once here.
    void SetServices(std::vector<std::unique_ptr<eng::AdService>> list);
    const std::vector<std::unique_ptr<eng::AdService>>& services() const { return services_; }
    // The game's own advert service, if it runs.
    eng::HouseAdService* house() const;
    bool Showing() const { return showing_ != 0; }
    // An advert could be shown now.
    bool AnyReady() const;

    void Update() override;  // services advance, then reports become rewards

    int ads = 0;  // reward kind of the advert being shown
    // Run statistics for the simulator (never saved).
    int64_t statWatched = 0;
    double statBoostSeconds = 0;

private:
    struct Report {
        int showId;
        std::string placement;
        eng::AdOutcome outcome;
    };
    // Filled by the services' callbacks, whatever thread they come on; drained by Update.
    std::mutex reportsMu_;
    std::vector<Report> reports_;
    // After the report queue, so services (and their callbacks) go first.
    std::vector<std::unique_ptr<eng::AdService>> services_;
    int nextShowId_ = 0;
    int showing_ = 0;  // the show id of the advert on screen, 0 for none
    eng::AdService* showingService_ = nullptr;
    bool isReward = false;

    eng::AdListener Listener();
    std::vector<Report> TakeReports();
    // Turns the reports of the advert on screen into its outcome (the reward flag).
    void Process();
};
