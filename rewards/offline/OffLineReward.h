// Offline earnings and the day change: the time request, the offline check, the
// welcome-back offer, the catch-up of timers, and the stored times of cloud saves.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/WebTime.h"

class GameManager;

class OffLineReward : public eng::Behaviour {
public:
    // Where "now" comes from in this run.
    enum class Source {
        Waiting,    // the web time has not answered yet
        Web,        // the server's time plus the steady clock since its answer
        Device,     // no server configured, none reached, or its time refused: the device clock, guarded
        Abandoned,  // an answer without a readable date, or a clock past the readable years: no check this run
    };

    OffLineReward() { order = -90; }  // right after the controller, before the widgets

    // Popup widgets.
    eng::Object* RewardPopup = nullptr;
    eng::Object* reCoinText = nullptr;
    eng::Object* awayText = nullptr;
    eng::Object* advertButton = nullptr;

    int64_t reCoin = 0;        // coins offered; 0 when nothing is offered
    std::vector<int> minRe;    // coins per minute away, by userLevel
    std::string url;           // the time server ("" for the device clock)
    long timeoutMs = 0;
    int64_t ntcTime = 0;       // the stamp clock at the check (seconds since 1970)
    std::string connectTime;   // stored "LastTime" text read at the check
    std::string QuestDay;      // stored "QuestDay" text read at the check
    bool cntSts = false;       // the check is done: "LastTime" is stamped every frame
    int64_t awaySeconds = 0;   // span of the offer on screen (with a kept one), 0 and up
    std::string offerKind;     // "away", or "ahead" for a server far ahead of the device
    int dayChanges = 0;        // day changes made in this run (for tests and the log)
    int64_t statPaid = 0;      // coins paid in this run (for the simulator)

    // Creation: starts the time request (or takes the device clock at once).
    void WebChk();
    // Frame: takes the answer when it comes, runs the check, stamps "LastTime".
    void Update() override;
    // The offline check proper, once the source is known.
    void CheckLastTime();
    // Pays the offer, once, and only while the popup offers it.
    void Reward(bool AdsSts);
    // The popup's advert button: a pass pays at once, else an advert (kind 6).
    void AdsReward();
    void setSaveTime();
    void setSearchTime();
    // True when at least the configured wait has passed since the stored time; a
    // stored time that is unreadable or in the future counts as long past.
    bool checkSaveTime(const std::string& connectTime);

    Source source() const { return source_; }
    // The stamp clock: the source's time, never before the stored "LastTime" (the
    // device clock until a source is known).
    int64_t Now();
    // The source's own time, which decides the calendar day.
    int64_t SourceNow();
    // The popup offers coins now.
    bool Offering() const { return reCoin > 0; }
    // The answer of the time request, for tests that must not wait on frames.
    void WaitForTime();
    // The furniture timers as saved, taken at creation before the pieces overwrite them.
    std::vector<float> savedGoldTimes;

private:
    Source source_ = Source::Waiting;
    std::unique_ptr<eng::WebTimeRequest> request_;
    int64_t base_ = 0;          // source time at `steadyBase_`
    int64_t floor_ = INT64_MIN;  // stored "LastTime" at `steadyBase_`: stamps never go below it
    double steadyBase_ = 0;     // steady clock at the answer
    bool ahead_ = false;        // the server answered far ahead of the device clock
    int64_t aheadBase_ = 0;     // that server time at `steadyBase_`
    // The stamps as last written by the frame step, and the zone they were written in:
    // the text is formatted only when the second or the zone moved.
    int64_t writtenStamp_ = INT64_MIN, writtenPaid_ = INT64_MIN;
    int writtenZone_ = 0;
    void WriteStamp(const std::string& key, int64_t t, int64_t& written);
    int64_t Elapsed();
    void TakeAnswer(const eng::WebTimeAnswer& a);
    void TakeSource(Source s, int64_t baseTime);
    void DayChange(bool firstRun);
    void Offer(int64_t span);
    void KeepOffer();
    void CatchUp(float seconds);
};
