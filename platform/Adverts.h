// Rewarded-video advert services. A service loads an advert, shows it and tells
// how the showing ended: watched to the end, skipped (closed early) or failed.
// A real network's callbacks may arrive on any thread, so a listener must only
// record the outcome; the game turns it into a reward inside its frame loop.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace eng {

enum class AdOutcome { Completed, Skipped, Failed };

struct AdListener {
    // `showId` is the number the caller gave to Show; `placement` the service's own placement.
    std::function<void(int showId, const std::string& placement, AdOutcome outcome)> onFinished;
};

class AdService {
public:
    virtual ~AdService() = default;
    virtual const std::string& Label() const = 0;
    virtual const std::string& Placement() const = 0;
    virtual void Load() = 0;
    virtual bool IsReady() const = 0;
    // Starts showing; the outcome reaches `listener` once (a faulty network may repeat it).
    virtual void Show(int showId, const AdListener& listener) = 0;
    // Frame-driven services advance here by the frame's seconds.
    virtual void Tick(float) {}
};

struct AdServiceConfig {
    std::string kind;       // "house" or "none"
    std::string label;      // for log lines
    std::string gameId;     // the network's id of this game
    std::string placement;  // the rewarded placement
    bool testMode = true;
    float seconds = 0;      // house advert: how long it runs before it may be closed for the reward (from data)
};

// The game's own advert: a card that counts down in game time and then may be
// closed for the reward. Closing it before the end is a skip.
class HouseAdService : public AdService {
public:
    explicit HouseAdService(AdServiceConfig cfg) : cfg_(std::move(cfg)) {}
    const std::string& Label() const override { return cfg_.label; }
    const std::string& Placement() const override { return cfg_.placement; }
    void Load() override;
    bool IsReady() const override { return loaded_ && !showing_; }
    void Show(int showId, const AdListener& listener) override;
    void Tick(float dt) override;

    bool Showing() const { return showing_; }
    bool Ended() const { return showing_ && left_ <= 0; }
    float SecondsLeft() const { return left_ > 0 ? left_ : 0; }
    float Seconds() const { return cfg_.seconds; }
    // The close button: the reward when the countdown has ended, else a skip.
    void Close();

private:
    AdServiceConfig cfg_;
    bool loaded_ = false;
    bool showing_ = false;
    float left_ = 0;
    int showId_ = 0;
    AdListener listener_;
};

// A network with nothing to show: loading fails and every show fails at once.
class NoAdService : public AdService {
public:
    explicit NoAdService(AdServiceConfig cfg) : cfg_(std::move(cfg)) {}
    const std::string& Label() const override { return cfg_.label; }
    const std::string& Placement() const override { return cfg_.placement; }
    void Load() override;
    bool IsReady() const override { return false; }
    void Show(int showId, const AdListener& listener) override;

private:
    AdServiceConfig cfg_;
};

// Makes the service a configuration names; nullptr for an unknown kind.
std::unique_ptr<AdService> MakeAdService(const AdServiceConfig& cfg);

}  // namespace eng
