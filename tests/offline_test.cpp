// Offline earnings and the day change, on the time of a loopback server the test runs.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include "TestGame.h"
#include "core/TimeText.h"
#include "rewards/adverts/ADSManager.h"
#include "rewards/offline/OffLineReward.h"
#include "rewards/offline/OfflineModule.h"
#include "store/furniture/Furniture.h"

namespace {

constexpr int64_t kT0 = 1798469400;  // 2026-12-28T23:50:00+09:00
constexpr int64_t kMinute = 60, kHour = 3600, kDay = 86400;

std::string HttpDateOf(int64_t unix) {
    std::time_t t = static_cast<std::time_t>(unix);
    std::tm g{};
    gmtime_r(&t, &g);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &g);
    return buf;
}

// A time server on loopback whose Date the test sets; it can also hold its answers back.
class TimeServer {
public:
    TimeServer() {
        svr_.Get("/time", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [this] { return !hold_; });
            res.set_header("Date", date_);
            res.set_content("ok", "text/plain");
        });
        port_ = svr_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { svr_.listen_after_bind(); });
    }
    ~TimeServer() {
        Hold(false);
        svr_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/time"; }
    void SetTime(int64_t unix) { SetDate(HttpDateOf(unix)); }
    void SetDate(const std::string& d) {
        std::lock_guard<std::mutex> lock(mu_);
        date_ = d;
    }
    void Hold(bool on) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            hold_ = on;
        }
        cv_.notify_all();
    }

private:
    httplib::Server svr_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mu_;
    std::condition_variable cv_;
    std::string date_;
    bool hold_ = false;
};

// A loopback port with nothing listening.
int ClosedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// A game that asks `url` for the time (the device clock alone when it is empty).
struct OfflineGame {
    TimeServer server;
    TestGame t;
    int m = 10;  // coins per minute away at any level

    explicit OfflineGame(bool useServer = true, std::string url = "", long timeoutMs = 2000) {
        if (useServer) offline::SetTimeServer({false, url.empty() ? server.Url() : url, timeoutMs});
        else offline::SetTimeServer({});
        server.SetTime(kT0);
        t.clock.now = kT0;
        offline::SetEarliestTime(kT0 - 30 * kDay);
    }
    ~OfflineGame() {
        offline::SetTimeServer({});
        offline::SetEarliestTime(-1);
    }

    // Starts (or starts again) and lets the check run; `before` runs once the saves are read.
    GameManager& Run(bool restart, const std::function<void(GameManager&)>& before = {}) {
        GameManager& gm = restart ? t.Restart() : t.StartShop();
        for (auto& v : gm.OffLineReward->minRe) v = m;
        if (before) before(gm);
        gm.OffLineReward->WaitForTime();
        t.Frames(1);
        return gm;
    }
    // A first run that has played a little, so "LastTime" is stamped.
    GameManager& FirstRun() {
        GameManager& gm = Run(false);
        t.FinishTutorial();
        t.Frames(2);
        return gm;
    }
    OffLineReward& off() { return *t.gm().OffLineReward; }
    bool Offered() { return IsActive(off().RewardPopup); }
    std::string Offer() { return off().reCoinText->text->text; }
    int64_t Stamp() { return ParseTimeText(t.prefs->GetString("LastTime")).value_or(-1); }
};

}  // namespace

TEST(Offline, PayFollowsTheServersTimeAndNeverFallsWithTimeAway) {
    struct Case {
        int64_t away;
        int64_t offered;  // 0: no popup
        const char* line;
    };
    const Case cases[] = {
        {40, 0, ""},
        {59, 0, ""},
        {60, 10, "1분 동안 가게를 비우셨어요"},
        {2 * kHour + 5 * kMinute, 1250, "2시간 5분 동안 가게를 비우셨어요"},
        {23 * kHour + 59 * kMinute + 59, 14390, "23시간 59분 동안 가게를 비우셨어요"},
        {kDay, 14400, "1일 동안 가게를 비우셨어요"},
        {3 * kDay, 14400, "3일 동안 가게를 비우셨어요"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.away);
        OfflineGame g;
        g.FirstRun();
        g.server.SetTime(kT0 + c.away);
        GameManager& gm = g.Run(true);
        EXPECT_EQ(g.Offered(), c.offered > 0);
        EXPECT_EQ(gm.PopupOn, c.offered > 0);
        EXPECT_EQ(g.off().reCoin, c.offered);
        if (c.offered > 0) {
            EXPECT_EQ(g.Offer(), "x" + FormatN0(c.offered));
            EXPECT_EQ(g.off().awayText->text->text, c.line);
        }
    }
}

// The house advert closes by its button or by the back key, which is its close button: a
// skip leaves the offer under it (the 2.5x is not lost), a watched one pays it once.
TEST(Offline, AdvertPaysTwoAndAHalfTimesOnceAndALateGrantPaysNothing) {
    for (bool byBackKey : {false, true}) {
        SCOPED_TRACE(byBackKey ? "back key" : "close button");
        OfflineGame g;
        g.FirstRun();
        g.server.SetTime(kT0 + 2 * kHour + 5 * kMinute);
        GameManager& gm = g.Run(true);
        ASSERT_TRUE(g.Offered());
        gm.adsPass = 0;
        const int today = gm.todayAds;
        const int64_t coin = gm.coin;
        auto closeCard = [&] {
            ASSERT_NE(g.t.engine->FindButton("HouseAdClose"), nullptr);
            if (byBackKey) g.t.engine->BackKey();
            else ASSERT_TRUE(g.t.Press("HouseAdClose"));
            g.t.Frames(1);
            EXPECT_EQ(g.t.engine->FindButton("HouseAdClose"), nullptr);
        };
        ASSERT_TRUE(g.t.Press("RewardPopupAdvert"));
        // The house advert: skipped first, the popup still offers.
        closeCard();
        EXPECT_TRUE(g.Offered());
        EXPECT_EQ(gm.coin, coin);
        ASSERT_TRUE(g.t.Press("RewardPopupAdvert"));
        g.t.Seconds(FeatureNode("adverts.houseAd.seconds").get<float>() + 0.2f);
        closeCard();
        g.t.Seconds(4);
        EXPECT_EQ(gm.coin - coin, 3125);
        EXPECT_FALSE(g.Offered());
        EXPECT_FALSE(gm.PopupOn);
        EXPECT_FALSE(IsActive(gm.EndGamePopup));
        EXPECT_EQ(gm.todayAds, today + 1);
        // A second report of kind 6, or the plain button's call, pays nothing more.
        gm.AdsReward(6);
        g.off().Reward(false);
        g.t.Seconds(4);
        EXPECT_EQ(gm.coin - coin, 3125);
    }
}

TEST(Offline, PassPaysAtOnceWithoutCountingAnAdvert) {
    // Five coins offered: the advert amount is 5 x 2 + 5 / 2 = 12.
    OfflineGame g;
    g.m = 1;
    g.FirstRun();
    g.server.SetTime(kT0 + 5 * kMinute);
    GameManager& gm = g.Run(true);
    ASSERT_EQ(g.off().reCoin, 5);
    gm.adsPass = 1;
    const int today = gm.todayAds;
    const int64_t coin = gm.coin;
    ASSERT_TRUE(g.t.Press("RewardPopupAdvert"));
    g.t.Seconds(4);
    EXPECT_EQ(gm.coin - coin, 12);
    EXPECT_EQ(gm.adsPass, 0);
    EXPECT_EQ(gm.todayAds, today);
    EXPECT_EQ(gm.ADSManager->statWatched, 0);
}

TEST(Offline, ThePlainButtonOrTheBackKeyPaysTheOffer) {
    for (bool back : {false, true}) {
        SCOPED_TRACE(back ? "back key" : "plain button");
        OfflineGame g;
        g.FirstRun();
        g.server.SetTime(kT0 + kHour);
        GameManager& gm = g.Run(true);
        const int64_t coin = gm.coin;
        if (back) {
            g.t.engine->BackKey();
            g.t.Frames(1);
        } else {
            ASSERT_TRUE(g.t.Press("RewardPopupTake"));
        }
        g.t.Seconds(4);
        EXPECT_EQ(gm.coin - coin, 600);
        EXPECT_FALSE(g.Offered());
        EXPECT_FALSE(gm.PopupOn);
    }
}

TEST(Offline, DeviceClockMovedADayEitherWayChangesNothingWithTheServer) {
    for (int64_t skew : {kDay, -kDay}) {
        SCOPED_TRACE(skew);
        OfflineGame g;
        g.FirstRun();
        g.server.SetTime(kT0 + 2 * kHour + 5 * kMinute);
        g.t.clock.now = kT0 + skew;
        g.Run(true);
        EXPECT_EQ(g.off().reCoin, 1250);
        // "LastTime" is stamped from the server's time plus the steady clock, not the device's.
        EXPECT_EQ(g.Stamp(), kT0 + 2 * kHour + 5 * kMinute);
        g.t.clock.steady += 30;
        g.t.Frames(1);
        EXPECT_EQ(g.Stamp(), kT0 + 2 * kHour + 5 * kMinute + 30);
        // A script's clock moves the server's time of the running game as well.
        ASSERT_EQ(g.t.Script("clock +600"), "");
        g.t.Frames(1);
        EXPECT_EQ(g.Stamp(), kT0 + 2 * kHour + 5 * kMinute + 630);
    }
}

TEST(Offline, ServerNotReachedFallsBackToTheGuardedDeviceClock) {
    struct Case {
        const char* what;
        std::string url;  // "" for the test's server (held back past the timeout)
        long timeoutMs;
    };
    const Case cases[] = {
        {"unreachable", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/time", 2000},
        {"slow past the timeout", "", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OfflineGame g(true, c.url, c.timeoutMs);
        if (c.url.empty()) g.server.Hold(true);
        g.FirstRun();
        EXPECT_EQ(g.off().source(), OffLineReward::Source::Device);
        EXPECT_EQ(g.Stamp(), kT0);
        // The device clock pays for the time it says, within its guards.
        g.t.clock.now = kT0 + 2 * kHour + 5 * kMinute;
        g.Run(true);
        EXPECT_EQ(g.off().reCoin, 1250);
        g.server.Hold(false);
    }
}

TEST(Offline, AnUntrustworthyDateAbandonsTheCheck) {
    for (const char* date : {"yesterday", "Tue, 28 Dec 2026 14:50:00 GMT", "Tue, 29 Dec 2026 25:00:00 GMT", ""}) {
        SCOPED_TRACE(date);
        OfflineGame g;
        g.FirstRun();
        const int64_t stamp = g.Stamp();
        g.server.SetDate(date);
        g.t.clock.now = kT0 + 3 * kHour;
        GameManager& gm = g.Run(true, [](GameManager& gm) {
            gm.makingOnObj[0] = true;
            gm.makingOnTime[0] = 500;
        });
        g.t.Frames(3);
        EXPECT_EQ(g.off().source(), OffLineReward::Source::Abandoned);
        EXPECT_FALSE(g.Offered());
        EXPECT_EQ(g.off().dayChanges, 0);
        EXPECT_EQ(g.Stamp(), stamp);  // the next good check pays for the whole time
        EXPECT_GT(gm.makingOnTime[0], 400);
    }
}

TEST(Offline, DeviceClockGuards) {
    // No server: a clock set back pays nothing and leaves the stamp where it was;
    // a clock set forward pays one day at most.
    OfflineGame g(false);
    g.FirstRun();
    EXPECT_EQ(g.off().source(), OffLineReward::Source::Device);
    g.t.clock.now = kT0 - kDay;
    g.Run(true);
    EXPECT_FALSE(g.Offered());
    EXPECT_EQ(g.Stamp(), kT0);
    g.t.clock.now = kT0 + 2 * kHour + 5 * kMinute;
    g.Run(true);
    EXPECT_EQ(g.off().reCoin, 1250);  // not a day and more again
    ASSERT_TRUE(g.t.Press("RewardPopupTake"));
    g.t.clock.now = kT0 + 400 * kDay;
    GameManager& gm = g.Run(true, [](GameManager& gm) {
        gm.makingOnObj[1] = true;
        gm.makingOnTime[1] = 2 * kDay;
    });
    EXPECT_EQ(g.off().reCoin, 14400);
    EXPECT_NEAR(gm.makingOnTime[1], kDay, 1);
}

TEST(Offline, UnreadableStoredTimesPayFromTheReadableOneOrNothing) {
    OfflineGame g;
    g.FirstRun();
    // The paid moment still says when the last check was.
    g.t.prefs->SetString("LastTime", "28/12/2026 23:50");
    g.server.SetTime(kT0 + 5 * kHour);
    g.Run(true);
    EXPECT_EQ(g.off().reCoin, 3000);
    ASSERT_TRUE(g.t.Press("RewardPopupTake"));
    EXPECT_EQ(g.Stamp(), kT0 + 5 * kHour);
    // Both unreadable: a first run, stamped now, nothing paid.
    g.t.prefs->SetString("LastTime", "10000-01-01T00:00:00+09:00");
    g.t.prefs->SetString("PaidTime", "");
    g.server.SetTime(kT0 + 5 * kHour + 10 * kMinute);
    g.Run(true);
    EXPECT_FALSE(g.Offered());
    // Later runs are checked as usual.
    g.server.SetTime(kT0 + 6 * kHour);
    g.Run(true);
    EXPECT_EQ(g.off().reCoin, 500);
}

TEST(Offline, ANewCalendarDayByTheServerResetsTheDailyQuests) {
    struct Case {
        int64_t away;
        int dayChanges;
    };
    // kT0 is 23:50 local: 5 minutes stay on the day, 20 minutes cross midnight.
    for (auto c : {Case{5 * kMinute, 0}, Case{20 * kMinute, 1}, Case{3 * kDay, 1}}) {
        SCOPED_TRACE(c.away);
        OfflineGame g;
        GameManager& first = g.FirstRun();
        const std::string day = g.t.prefs->GetString("QuestDay");
        EXPECT_EQ(ParseTimeText(day), kT0);  // the first run stamps its day
        // Today's counters and one daily quest done.
        first.todayAds = 3;
        first.todaySell = 7;
        ASSERT_FALSE(first.dayQuestDay.empty());
        first.dayQuestDay[0] = true;
        g.t.Frames(2);
        g.server.SetTime(kT0 + c.away);
        g.t.clock.now = kT0 + c.away - kHour;  // an hour slow: still the old day across midnight
        GameManager& gm = g.Run(true);
        EXPECT_EQ(g.off().dayChanges, c.dayChanges);
        EXPECT_EQ(ParseTimeText(gm.QuestDay), c.dayChanges ? kT0 + c.away : kT0);
        const bool kept = c.dayChanges == 0;
        EXPECT_EQ(gm.todayAds, kept ? 3 : 0);
        EXPECT_EQ(gm.todaySell, kept ? 7 : 0);
        EXPECT_EQ(gm.dayQuestDay[0], kept);
    }
}

TEST(Offline, WorkshopSlotsAndFurnitureTimersCatchUp) {
    OfflineGame g;
    GameManager& first = g.FirstRun();
    first.makingOnObj[0] = true;  // item 0 in slot 0, 100 s left
    first.makingOnNum[0] = 0;
    first.makingOnTime[0] = 100;
    first.makingOnTime[2] = 7200;
    first.furnitureLevel[13] = 1;  // producing pieces
    first.furnitureLevel[30] = 2;
    first.furnitureLevel[41] = 1;  // the last producing piece (ice)
    first.furnitureLevel[14] = 0;  // not owned
    first.furnitureLevel[20] = 1;  // not a producing piece
    first.furnitureLevel[42] = 1;  // a workshop piece, past the producing ones
    for (int f : {13, 14, 20, 30, 41, 42}) furniture::SetProductionTimer(first, f, 50);  // the piece and its saved copy
    g.t.Frames(2);
    g.server.SetTime(kT0 + kHour);
    GameManager& gm = g.Run(true);
    EXPECT_FLOAT_EQ(gm.makingOnTime[2], 3600);
    EXPECT_LT(gm.makingOnTime[0], 0);
    g.t.Frames(1);
    ASSERT_FALSE(gm.MakingObjTime.empty());
    EXPECT_EQ(gm.MakingObjTime[0]->text->text, Txt("making"));
    // The owned producing pieces go on from there (a frame has passed) and offer their pickup.
    EXPECT_NEAR(gm.furnitureGoldCurTime[13], 3650, 0.1);
    EXPECT_NEAR(gm.furnitureGoldCurTime[30], 3650, 0.1);
    EXPECT_NEAR(gm.furnitureGoldCurTime[41], 3650, 0.1);
    EXPECT_FLOAT_EQ(gm.furnitureGoldCurTime[42], 50);
    EXPECT_TRUE(gm.furnitures[13]->btnOn);
    EXPECT_FLOAT_EQ(gm.furnitureGoldCurTime[14], 50);
    EXPECT_FLOAT_EQ(gm.furnitureGoldCurTime[20], 50);
}

TEST(Offline, CloudWaitUsesTheSourcesTimeAndNeverLocks) {
    OfflineGame g;
    g.FirstRun();
    g.server.SetTime(kT0 + kDay);
    g.t.clock.now = kT0 - 12 * kHour;  // a device clock set a day and a half back
    g.Run(true);
    OffLineReward& off = g.off();
    const int64_t now = kT0 + kDay;
    struct Case {
        std::string stored;
        bool expired;
    };
    const Case cases[] = {
        {FormatTimeText(now - kHour - 2 * kMinute, 540), true},
        {FormatTimeText(now - 4 * kMinute, 540), false},
        {FormatTimeText(now - 5 * kMinute, 540), true},
        {FormatTimeText(now + 10 * kMinute, 540), true},  // in the future
        {"garbage", true},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(off.checkSaveTime(c.stored), c.expired) << c.stored;
    off.setSaveTime();
    EXPECT_FALSE(off.checkSaveTime(g.t.prefs->GetString("SaveTime")));
    EXPECT_EQ(ParseTimeText(g.t.prefs->GetString("SaveTime")), now);
    off.setSearchTime();
    EXPECT_EQ(ParseTimeText(g.t.prefs->GetString("SearchTime")), now);
}

namespace {

// One source of the time, as the player's setup has it.
enum class Src { Server, Unreachable, NoServer };

// One start of the game: the real time, what the device clock and zone say, what the
// server says, and what the start offers on the server and on the device clock.
struct Start {
    int64_t real;
    int64_t device;
    int zone = 540;
    int64_t serverSays = 0;  // 0: the real time
    bool serverOn = true;    // the time server answers (only for the answering source)
    bool take = true;        // false: the game is closed with the offer on screen
    int64_t server;          // offered when the server answers
    int64_t onDevice;        // offered when the device clock is used
    int days = -1;           // day changes at this start (-1: not checked)
};

struct Story {
    const char* what;
    std::vector<Start> starts;
    std::function<void(OfflineGame&)> before = {};
};

constexpr int64_t kYear9999 = 253402299000;  // 9999-12-31T23:30:00Z: the year 10000 in Korea
constexpr int64_t kOneDay = 14400;          // the one-day amount at 10 coins a minute

}  // namespace

TEST(Offline, EverySourceNeverLosesAnOfferNorPaysTheSameTimeTwice) {
    const int64_t T = kT0;
    const std::vector<Story> stories = {
        {"quit with the offer open",
         {{T + kHour, T + kHour, 540, 0, true, false, 600, 600},
          {T + kHour, T + kHour, 540, 0, true, true, 600, 600},
          {T + 2 * kHour, T + 2 * kHour, 540, 0, true, true, 600, 600}}},
        {"server toggled on and off under a clock wound three days ahead",
         {{T + kHour, T + 3 * kDay + kHour, 540, 0, false, true, kOneDay, kOneDay},
          {T + 2 * kHour, T + 3 * kDay + 2 * kHour, 540, 0, true, true, 600, 600},
          {T + 3 * kHour, T + 3 * kDay + 3 * kHour, 540, 0, false, true, 600, 600},
          {T + 4 * kHour, T + 3 * kDay + 4 * kHour, 540, 0, true, true, 600, 600}}},
        {"a server 25 years behind",
         {{T + kHour, T + kHour, 540, T + kHour - 9131 * kDay, true, true, 600, 600}}},
        {"a server 14 years ahead, then right again",
         {{T + kHour, T + kHour, 540, T + kHour + 5113 * kDay, true, true, kOneDay, 600},
          {T + 2 * kHour, T + 2 * kHour, 540, T + 2 * kHour + 5113 * kDay, true, true, 600, 600},
          {T + 3 * kHour, T + 3 * kHour, 540, 0, true, true, 600, 600}}},
        {"a stamp 30 hours ahead over the next real day",
         {{T + 2 * kHour, T + 2 * kHour, 540, 0, true, true, 0, 0, 1},
          {T + 20 * kHour, T + 20 * kHour, 540, 0, true, true, 0, 0, 0},
          {T + 31 * kHour, T + 31 * kHour, 540, 0, true, true, 600, 600, 1}},
         [](OfflineGame& g) { g.t.prefs->SetString("LastTime", FormatTimeText(kT0 + 30 * kHour, 540)); }},
        // Midnight in +14, -12 and -10 comes within the day that began at midnight in Korea.
        {"zone moved three times in a day",
         {{T + kHour, T + kHour, 540, 0, true, true, 600, 600, 1},
          {T + 19 * kHour + 40 * kMinute, T + 19 * kHour + 40 * kMinute, 840, 0, true, true, 11200, 11200, 0},
          {T + 21 * kHour + 40 * kMinute, T + 21 * kHour + 40 * kMinute, -720, 0, true, true, 1200, 1200, 0},
          {T + 23 * kHour + 40 * kMinute, T + 23 * kHour + 40 * kMinute, -600, 0, true, true, 1200, 1200, 0},
          {T + 24 * kHour + 40 * kMinute, T + 24 * kHour + 40 * kMinute, 540, 0, true, true, 600, 600, 1}}},
        {"the year 10000",
         {{T + kHour, T + kHour, 540, kYear9999, true, true, 600, 600},
          {T + 2 * kHour, kYear9999, 540, 0, true, true, 600, 0},
          {T + 3 * kHour, T + 3 * kHour, 540, 0, true, true, 600, 1200}}},
        {"a device clock wound back and forth",
         {{T + kHour, T + 2 * kDay, 540, 0, true, true, 600, kOneDay},
          {T + 2 * kHour, T + 2 * kHour, 540, 0, true, true, 600, 0},
          {T + 3 * kHour, T + 3 * kDay, 540, 0, true, true, 600, kOneDay},
          {T + 4 * kHour, T + kDay, 540, 0, true, true, 600, 0},
          {T + 3 * kDay + kHour, T + 3 * kDay + kHour, 540, 0, true, true, kOneDay, 600}}},
    };
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/time";
    for (Src src : {Src::Server, Src::Unreachable, Src::NoServer}) {
        for (const auto& story : stories) {
            SCOPED_TRACE(std::string(story.what) +
                         (src == Src::Server ? " / server" : src == Src::Unreachable ? " / unreachable" : " / no server"));
            OfflineGame g(src != Src::NoServer, src == Src::Unreachable ? closed : "");
            g.FirstRun();
            if (story.before) story.before(g);
            int64_t stamp = g.Stamp();
            int64_t paid = 0, offered = 0;
            for (size_t i = 0; i < story.starts.size(); ++i) {
                const Start& s = story.starts[i];
                SCOPED_TRACE("start " + std::to_string(i + 1));
                if (src == Src::Server) offline::SetTimeServer({false, s.serverOn ? g.server.Url() : closed, 2000});
                g.server.SetTime(s.serverSays ? s.serverSays : s.real);
                g.t.clock.now = s.device;
                g.t.clock.offsetMinutes = s.zone;
                GameManager& gm = g.Run(true);
                const int64_t expected = src == Src::Server && s.serverOn ? s.server : s.onDevice;
                EXPECT_EQ(g.off().reCoin, expected);
                EXPECT_EQ(g.Offered(), expected > 0);
                if (s.days >= 0) {
                    EXPECT_EQ(g.off().dayChanges, s.days);
                }
                // The stamp always reads back and never moves backward.
                EXPECT_GE(g.Stamp(), stamp);
                stamp = std::max(stamp, g.Stamp());
                offered += g.off().reCoin;
                if (s.take && g.Offered()) {
                    const int64_t coin = gm.coin;
                    ASSERT_TRUE(g.t.Press("RewardPopupTake"));
                    g.t.Seconds(4);
                    paid += gm.coin - coin;
                } else if (!s.take) {
                    offered -= g.off().reCoin;  // offered again at the next start
                }
                g.t.Frames(2);
            }
            EXPECT_EQ(paid, offered);
        }
    }
}
