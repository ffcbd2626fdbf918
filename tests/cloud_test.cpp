// Cloud backup and restore against the folder store and a loopback backup
// server this file starts (the server's API: docs/backup-server.md).
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>

#include "TestGame.h"
#include "core/Messages.h"
#include "core/TimeText.h"
#include "persistence/cloud/CloudModule.h"
#include "persistence/cloud/CloudRecord.h"
#include "platform/CloudClient.h"

namespace {

// The backup server's API on a loopback port, with hooks to misbehave.
struct FakeServer {
    httplib::Server srv;
    std::thread thread;
    int port = 0;
    std::mutex mu;
    std::map<std::string, std::pair<std::string, std::string>> players;  // id -> token, record
    int nextId = 1;
    std::atomic<int> puts{0};
    std::function<bool(httplib::Response&)> getOverride;  // true: answered
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> slow{false}, wasReleased{false};

    FakeServer() {
        srv.Post("/v1/accounts", [this](const httplib::Request&, httplib::Response& res) {
            if (slow) released.wait();
            std::lock_guard<std::mutex> lk(mu);
            char id[40];
            std::snprintf(id, sizeof id, "%032x", nextId++);
            std::string token(64, 'a' + static_cast<char>(nextId % 6));
            players[id] = {token, ""};
            res.status = 201;
            res.set_content(nlohmann::json{{"id", id}, {"token", token}}.dump(), "application/json");
        });
        auto authorised = [this](const httplib::Request& req, httplib::Response& res, std::string& id) {
            id = req.matches[1];
            auto it = players.find(id);
            if (it == players.end() || req.get_header_value("Authorization") != "Bearer " + it->second.first) {
                res.status = 401;
                return false;
            }
            return true;
        };
        srv.Put(R"(/v1/records/([^/]+))", [this, authorised](const httplib::Request& req, httplib::Response& res) {
            if (slow) released.wait();
            std::lock_guard<std::mutex> lk(mu);
            std::string id;
            if (!authorised(req, res, id)) return;
            players[id].second = req.body;
            ++puts;
            res.set_content("{\"stored\":true}", "application/json");
        });
        srv.Get(R"(/v1/records/([^/]+))", [this, authorised](const httplib::Request& req, httplib::Response& res) {
            if (slow) released.wait();
            std::lock_guard<std::mutex> lk(mu);
            std::string id;
            if (!authorised(req, res, id)) return;
            if (getOverride && getOverride(res)) return;
            if (players[id].second.empty()) {
                res.status = 404;
                return;
            }
            res.set_content(players[id].second, "application/json");
        });
        port = srv.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { srv.listen_after_bind(); });
        // stop() before the accept loop has begun would not end it.
        while (!srv.is_running()) std::this_thread::yield();
    }
    ~FakeServer() {
        Release();
        srv.stop();
        thread.join();
    }
    void Release() {
        if (!wasReleased.exchange(true)) release.set_value();
    }
    std::string uri() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::string Stored(const std::string& id) {
        std::lock_guard<std::mutex> lk(mu);
        return players[id].second;
    }
};

class CloudTest : public ::testing::Test {
protected:
    void SetUp() override { cloud::StopRestoreAfterFilesForTests(-1); }
    void TearDown() override {
        cloud::SetServerForTests(std::nullopt);
        cloud::StopRestoreAfterFilesForTests(-1);
    }

    // Runs frames until the store has answered every request (each wait bounded).
    static void Settle(TestGame& t) {
        for (int i = 0; i < 50 && cloud::Busy(); ++i) {
            if (auto* c = cloud::ClientForTests()) c->WaitForResult(10000);
            t.Frames(1);
        }
        t.Frames(1);
    }
    static std::vector<std::string> Notices(TestGame& t) {
        std::vector<std::string> out;
        for (auto& o : t.engine->scene()->objects())
            if (!o->destroyed())
                if (auto* c = o->GetBehaviour<GetContentText>()) out.push_back(c->getContent);
        return out;
    }
    static bool Shows(TestGame& t, const std::string& text) {
        for (auto& n : Notices(t))
            if (n == text) return true;
        return false;
    }
    static GameManager& Shop(TestGame& t) {
        GameManager& gm = t.StartShop();
        t.FinishTutorial();
        return gm;
    }
    static void Backup(TestGame& t) {
        t.gm().InsertData();
        Settle(t);
    }
    static void Restore(TestGame& t) {
        t.gm().SearchData();
        Settle(t);
    }
    // The record of the game as JSON, leaving out what moves by itself: the play
    // time (every frame) and the special visitors counted at each start.
    static std::string Rec(TotalData d) {
        d.todayPlayTime = 0;
        d.todayGuestS = 0;
        return ToJson(d);
    }
    static std::string Rec(const GameManager& gm, const std::string& name = "") { return Rec(cloud::FromGame(gm, name)); }
    // Time passes on both of the game's clocks (the offline feature counts on the steady one).
    static void Later(TestGame& t, int64_t seconds) {
        t.clock.now += seconds;
        t.clock.steady += static_cast<double>(seconds);
    }
    static void Distinct(GameManager& gm) {
        gm.coin = 123456789012;
        gm.gold = 4321;
        gm.ice = 77;
        gm.fame = 10;  // below the next level's mark, so the level stays
        gm.userLevel = 7;
        gm.adsPass = 3;
        gm.box2[1] = 17;
        gm.furnitureGoldCurTime[5] = 12.5f;
        gm.acmSell = 999;
        gm.acmCoin = 5555555;
        gm.todayPlayTime = 321.25f;
        gm.defQuest[2] = true;
        gm.mainWallColor[1] = true;
    }
};

TEST_F(CloudTest, RecordCopiesEveryMemberBothWays) {
    TestGame t;
    GameManager& gm = Shop(t);
    Distinct(gm);
    TotalData d = cloud::FromGame(gm, "상점");
    EXPECT_EQ(d.userName, "상점");
    EXPECT_EQ(d.getCoin, gm.getCoinTot);
    EXPECT_EQ(ValidateTotalData(nlohmann::json::parse(ToJson(d)), TotalDataLimitsFromScene(Data().tables["scene"])),
              "");
    TestGame t2;
    GameManager& other = Shop(t2);
    cloud::ApplyToGame(d, other);
    EXPECT_EQ(cloud::FromGame(other, "상점"), d);
}

TEST_F(CloudTest, FolderStoreBackupThenRestoreGivesTheBackupBack) {
    cloud::SetServerForTests("");
    TestGame t;
    GameManager& gm = Shop(t);
    Distinct(gm);
    t.Frames(10);  // the quests see the new totals first
    TotalData saved = cloud::FromGame(gm, "");
    Backup(t);
    EXPECT_TRUE(Shows(t, "클라우드 저장 성공"));
    EXPECT_TRUE(ReadTimeKey("SaveTime").has_value());
    EXPECT_FALSE(gm.cldClick1);
    // The secret is owner-only, in the folder the store keeps.
    struct stat st{};
    ASSERT_EQ(stat(t.files->Path(cloud::kAccountFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((t.dir + "/cloudStore").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Progress after the backup: more fame now than in the record, so the restore asks first.
    gm.coin += 1000;
    gm.fame += 10;
    gm.acmSell = 1;
    Restore(t);
    ASSERT_TRUE(IsActive(t.engine->scene()->Find("CloudConfirmPopup")));
    ASSERT_TRUE(t.Press("CloudConfirmYes"));
    t.Frames(1);
    ASSERT_EQ(t.engine->scene()->name, "Intro");
    GameManager& back = t.Restart();
    t.Frames(2);
    EXPECT_EQ(Rec(back), Rec(saved));
    EXPECT_TRUE(Shows(t, "불러오기 성공"));
    // The files the restore replaced are kept beside the new ones.
    for (const auto& def : SaveRecordDefs()) EXPECT_TRUE(t.files->Exists(std::string(def.file) + ".lastgood"));
}

TEST_F(CloudTest, ServerBackupRestoresOnAnotherFolderThroughTheAccountCode) {
    FakeServer server;
    cloud::SetServerForTests(server.uri());
    TestGame a;
    GameManager& gm = Shop(a);
    Distinct(gm);
    a.Frames(10);  // the quests see the new totals first
    TotalData saved = cloud::FromGame(gm, Txt("cloud.shopName"));
    Backup(a);
    ASSERT_TRUE(Shows(a, "클라우드 저장 성공"));
    auto account = cloud::LoadAccount(a.dir, server.uri());
    ASSERT_TRUE(account);
    EXPECT_EQ(server.Stored(account->id), ToJson(saved));

    // The code is on no screen until the player asks for it.
    std::string code = cloud::AccountCode(*account);
    gm.OpenSettingPopup();
    ASSERT_TRUE(a.Press("CloudAccountButton"));
    auto onScreen = [&](const std::string& secret) {
        for (auto& o : a.engine->scene()->objects())
            if (!o->destroyed() && o->text && o->activeInHierarchy() && o->text->text.find(secret) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_FALSE(onScreen(account->token));
    ASSERT_TRUE(a.Press("CloudCodeShow"));
    EXPECT_TRUE(onScreen(code));

    // A fresh data folder elsewhere takes the code and restores everything.
    TestGame b;
    GameManager& fresh = Shop(b);
    fresh.OpenSettingPopup();
    ASSERT_TRUE(b.Press("CloudAccountButton"));
    ASSERT_TRUE(b.Press("CloudCodeField"));
    EXPECT_EQ(b.Script("type " + code.substr(0, 20) + "0"), "");  // a mistyped code
    ASSERT_TRUE(b.Press("CloudCodeApply"));
    EXPECT_TRUE(Shows(b, "계정 코드가 올바르지 않습니다"));
    EXPECT_FALSE(cloud::LoadAccount(b.dir, server.uri()));
    ASSERT_TRUE(b.Press("CloudCodeField"));
    EXPECT_EQ(b.Script("type " + code), "");
    ASSERT_TRUE(b.Press("CloudCodeApply"));
    EXPECT_TRUE(Shows(b, "계정을 옮겼습니다"));
    Restore(b);
    ASSERT_EQ(b.engine->scene()->name, "Intro");
    GameManager& restored = b.Restart();
    EXPECT_EQ(Rec(restored, Txt("cloud.shopName")), Rec(saved));
}

TEST_F(CloudTest, CoolDownsCountFromEveryAttempt) {
    cloud::SetServerForTests("");
    TestGame t;
    GameManager& gm = Shop(t);
    Backup(t);
    ASSERT_TRUE(Shows(t, "클라우드 저장 성공"));
    t.Seconds(3);
    Backup(t);
    EXPECT_TRUE(Shows(t, "잠시후 다시 시도해주세요"));
    EXPECT_FALSE(gm.cldClick1);
    Later(t, 62 * 60 + 3600);
    t.Seconds(3);
    Backup(t);
    EXPECT_TRUE(Shows(t, "클라우드 저장 성공"));

    // A restore with nothing stored fails, and the next one waits from that attempt.
    TestGame t2;
    Shop(t2);
    Restore(t2);
    EXPECT_TRUE(Shows(t2, "불러오기 실패"));
    EXPECT_FALSE(t2.gm().cldClick2);
    t2.Seconds(3);
    Restore(t2);
    EXPECT_TRUE(Shows(t2, "잠시후 다시 시도해주세요"));
    // A clock set back leaves the stored time in the future: it counts as over.
    t2.prefs->SetString("SearchTime", FormatTimeText(t2.clock.now + 86400, t2.clock.offsetMinutes));
    t2.Seconds(3);
    Restore(t2);
    EXPECT_TRUE(Shows(t2, "불러오기 실패"));
}

TEST_F(CloudTest, UnreachableServerStoresNoSaveTime) {
    // A port that was free a moment ago and has no listener.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd);
    cloud::SetServerForTests("http://127.0.0.1:" + std::to_string(port) + "/", 2000);
    TestGame t;
    GameManager& gm = Shop(t);
    Backup(t);
    EXPECT_FALSE(Shows(t, "클라우드 저장 성공"));
    EXPECT_TRUE(Shows(t, "로그인 실패"));  // no account could be made
    EXPECT_FALSE(ReadTimeKey("SaveTime").has_value());
    EXPECT_FALSE(gm.cldClick1);
}

TEST_F(CloudTest, FailedWriteAndWrongTokenChangeNothing) {
    auto server = std::make_unique<FakeServer>();
    std::string uri = server->uri();
    cloud::SetServerForTests(uri, 2000);
    TestGame t;
    GameManager& gm = Shop(t);
    Backup(t);
    ASSERT_TRUE(Shows(t, "클라우드 저장 성공"));
    std::string saveTime = t.prefs->GetString("SaveTime");
    Later(t, 3720);
    t.Seconds(3);
    // The server goes away after the sign-in: the write fails.
    server.reset();
    Backup(t);
    EXPECT_FALSE(Shows(t, "클라우드 저장 성공"));
    EXPECT_TRUE(Shows(t, "잠시후 다시 시도해주세요"));
    EXPECT_EQ(t.prefs->GetString("SaveTime"), saveTime);
    EXPECT_FALSE(gm.cldClick1);

    // Another server that does not know this token refuses both ways.
    FakeServer other;
    cloud::Account a = *cloud::LoadAccount(t.dir, uri);
    a.server = other.uri();
    ASSERT_TRUE(cloud::SaveAccount(t.dir, a));
    cloud::SetServerForTests(other.uri(), 2000);
    t.prefs->Flush();
    TestGame t2(t.dir);
    t2.clock.now = t.clock.now;
    t2.clock.steady = t.clock.steady;
    GameManager& again = t2.StartShop();
    t2.Frames(2);
    Backup(t2);
    EXPECT_TRUE(Shows(t2, "로그인 실패"));
    EXPECT_EQ(t2.prefs->GetString("SaveTime"), saveTime);
    Restore(t2);
    EXPECT_TRUE(Shows(t2, "불러오기 실패"));
    EXPECT_FALSE(again.reroad);
    EXPECT_EQ(t2.engine->scene()->name, "Proto1");
    EXPECT_EQ(other.puts.load(), 0);
}

struct Damage {
    const char* name;
    std::function<std::string(nlohmann::ordered_json)> make;
};

TEST_F(CloudTest, DamagedRecordsChangeNothing) {
    FakeServer server;
    cloud::SetServerForTests(server.uri(), 3000);
    TestGame src;
    GameManager& g0 = Shop(src);
    nlohmann::ordered_json good = ToJsonObject(cloud::FromGame(g0, "x"));
    auto with = [](const char* k, nlohmann::ordered_json v) {
        return [k, v](nlohmann::ordered_json j) {
            j[k] = v;
            return j.dump();
        };
    };
    std::string deep(5000, '[');
    const std::vector<Damage> cases = {
        {"not JSON", [](auto) { return std::string("{\"coin\": 12"); }},
        {"empty", [](auto) { return std::string(""); }},
        {"an array", [](auto) { return std::string("[1,2,3]"); }},
        {"a member missing", [](nlohmann::ordered_json j) { j.erase("coin"); return j.dump(); }},
        {"an unknown member", with("cheat", 1)},
        {"wrong type", with("coin", "lots")},
        {"negative coins", with("coin", -5)},
        {"level past the table", with("userLevel", 500)},
        {"int overflow", with("userLevel", 1LL << 40)},
        {"array too long", with("openGoods", std::vector<bool>(5000, true))},
        {"array of the wrong type", with("tableLevel", std::vector<std::string>(9, "3"))},
        {"stand level past the table", with("tableLevel", std::vector<int>(9, 9))},
        {"bad item in a slot", with("makingOnNum", std::vector<int>(3, -7))},
        {"deep nesting", [deep](auto) { return deep; }},
        {"oversized", [](auto) { return std::string(300 * 1024, ' ') + "{}"; }},
        {"not UTF-8 name", with("userName", std::string("\xff\xfe"))},
    };
    TestGame t;
    GameManager& gm = Shop(t);
    gm.coin = 5000;
    t.Frames(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        try {
            body = c.make(good);
        } catch (const nlohmann::json::exception&) {
            body = "{\"userName\":\"\xff\"}";  // the library will not write bad UTF-8 itself
        }
        server.getOverride = [body](httplib::Response& res) {
            res.set_content(body, "application/json");
            return true;
        };
        t.prefs->DeleteKey("SearchTime");
        std::string before = Rec(gm);
        Restore(t);
        EXPECT_TRUE(Shows(t, "불러오기 실패"));
        EXPECT_FALSE(gm.cldClick2);
        EXPECT_FALSE(gm.reroad);
        ASSERT_EQ(t.engine->scene()->name, "Proto1");
        EXPECT_EQ(Rec(gm), before);
        EXPECT_FALSE(t.files->Exists("cloudRestore.pending"));
        EXPECT_FALSE(t.files->Exists("playerData.json.lastgood"));
        t.Seconds(2);  // the notice goes
    }
}

TEST_F(CloudTest, LowerProgressAsksAndCancelKeepsEverything) {
    FakeServer server;
    cloud::SetServerForTests(server.uri(), 3000);
    TestGame t;
    GameManager& gm = Shop(t);
    gm.coin = 100;
    Backup(t);
    ASSERT_TRUE(Shows(t, "클라우드 저장 성공"));
    gm.userLevel = 5;
    gm.coin = 99999;
    gm.gold = 42;
    t.Frames(2);
    std::string before = Rec(gm);
    Restore(t);
    eng::Object* popup = t.engine->scene()->Find("CloudConfirmPopup");
    ASSERT_TRUE(IsActive(popup));
    EXPECT_EQ(t.engine->scene()->Find("CloudConfirmNowlevel")->text->text, "6");
    EXPECT_EQ(t.engine->scene()->Find("CloudConfirmBacklevel")->text->text, "1");
    EXPECT_EQ(t.engine->scene()->Find("CloudConfirmNowcoin")->text->text, "99,999");
    EXPECT_EQ(t.engine->scene()->Find("CloudConfirmBackcoin")->text->text, "100");
    ASSERT_TRUE(t.Press("CloudConfirmNo"));
    EXPECT_FALSE(IsActive(popup));
    EXPECT_FALSE(gm.cldClick2);
    t.Frames(3);
    EXPECT_EQ(Rec(gm), before);
    GameManager& again = t.Restart();
    EXPECT_EQ(Rec(again), before);
    EXPECT_FALSE(t.files->Exists("playerData.json.lastgood"));
}

TEST_F(CloudTest, NoAnswerTimesOutAndALateAnswerIsDropped) {
    // The wait runs out by frames, or by a script's clock moving on (frames plus the jump).
    for (bool byClock : {false, true}) {
        SCOPED_TRACE(byClock ? "clock +25 after 10 s" : "30.5 s of frames");
        FakeServer server;
        cloud::SetServerForTests(server.uri(), 120000);
        TestGame t;
        GameManager& gm = Shop(t);
        server.slow = true;
        gm.SearchData();
        t.Seconds(byClock ? 10 : 29);
        EXPECT_TRUE(gm.cldClick2);
        if (byClock) {
            ASSERT_EQ(t.Script("clock +25"), "");
            t.Frames(1);
        } else {
            t.Seconds(1.5f);
        }
        EXPECT_FALSE(gm.cldClick2);
        EXPECT_TRUE(Shows(t, "로그인 실패"));
        EXPECT_FALSE(cloud::Busy());
        // The answer that comes after the wait was given up changes nothing.
        server.Release();
        cloud::ClientForTests()->WaitForResult(10000);
        t.Frames(3);
        EXPECT_FALSE(cloud::LoadAccount(t.dir, server.uri()));
    }
}

TEST_F(CloudTest, ReadTimeoutAndAnswerAfterAReload) {
    FakeServer server;
    cloud::SetServerForTests(server.uri(), 120000);
    TestGame t;
    GameManager& gm = Shop(t);
    gm.coin = 10;
    Backup(t);
    ASSERT_TRUE(Shows(t, "클라우드 저장 성공"));
    gm.coin = 777;
    t.Frames(2);
    server.slow = true;
    gm.SearchData();
    t.Seconds(31);
    EXPECT_FALSE(gm.cldClick2);
    EXPECT_TRUE(Shows(t, "불러오기 실패"));

    // A read still under way when the game reloads: its answer meets a new controller.
    t.prefs->DeleteKey("SearchTime");
    gm.SearchData();
    t.Frames(2);
    gm.reroad = true;
    t.Frames(1);
    ASSERT_EQ(t.engine->scene()->name, "Intro");
    t.engine->LoadScene("Proto1");
    t.Frames(2);
    server.Release();
    cloud::ClientForTests()->WaitForResult(10000);
    t.Frames(3);
    EXPECT_EQ(t.engine->scene()->name, "Proto1");
    EXPECT_EQ(t.gm().coin, 777);
    EXPECT_FALSE(t.gm().reroad);
}

TEST_F(CloudTest, RestoreCutShortIsUndoneAtTheNextStart) {
    FakeServer server;
    cloud::SetServerForTests(server.uri(), 3000);
    TestGame t;
    GameManager& gm = Shop(t);
    gm.coin = 10;
    gm.gold = 1;
    Backup(t);
    gm.coin = 5000;
    gm.gold = 60;
    gm.acmSell = 321;
    t.Frames(2);
    std::string before = Rec(gm);
    cloud::StopRestoreAfterFilesForTests(0);  // as if the process died while the restore was under way
    Restore(t);
    EXPECT_TRUE(t.files->Exists("cloudRestore.pending"));
    cloud::StopRestoreAfterFilesForTests(-1);
    t.engine.reset();  // no frame runs again: the crash
    t.Boot();
    GameManager& back = t.StartShop();
    t.Frames(2);
    EXPECT_EQ(Rec(back), before);
    EXPECT_FALSE(t.files->Exists("cloudRestore.pending"));
    EXPECT_TRUE(Shows(t, "불러오기 실패"));
}

TEST_F(CloudTest, AccountCodeAndIdRules) {
    cloud::Account a{"http://x/", std::string(32, 'c'), std::string(64, 'd')};
    std::string code = cloud::AccountCode(a);
    auto back = cloud::ParseAccountCode(" " + code.substr(0, 40) + "\n" + code.substr(40) + " ", "http://x/");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, a.id);
    EXPECT_EQ(back->token, a.token);
    for (std::string bad : {std::string(""), code.substr(0, code.size() - 1), code + "0", "../../etc-" + a.token + "-0000",
                            code.substr(0, 31) + "e" + code.substr(32)})
        EXPECT_FALSE(cloud::ParseAccountCode(bad, "http://x/")) << bad;
    // Each store has its own account; a replaced one stays in the file; a hostile id is not used.
    TestGame t;
    ASSERT_TRUE(cloud::SaveAccount(t.dir, a));
    EXPECT_TRUE(cloud::LoadAccount(t.dir, "http://x/"));
    EXPECT_FALSE(cloud::LoadAccount(t.dir, "http://y/"));
    cloud::Account other{"http://x/", std::string(32, 'e'), std::string(64, 'f')};
    ASSERT_TRUE(cloud::SaveAccount(t.dir, other));
    EXPECT_EQ(cloud::LoadAccount(t.dir, "http://x/")->id, other.id);
    EXPECT_NE(t.files->Read(cloud::kAccountFile)->find(a.token), std::string::npos);
    for (std::string id : std::vector<std::string>{"", "a/b", "a.b", "a#b", "a$b", "a[b", "a]b", "a\nb"}) {
        cloud::Account h = a;
        h.id = id;
        ASSERT_TRUE(cloud::SaveAccount(t.dir, h));
        EXPECT_FALSE(cloud::LoadAccount(t.dir, "http://x/")) << id;
    }
}

}  // namespace
