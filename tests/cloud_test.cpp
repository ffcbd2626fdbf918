// Cloud backup and restore against the folder store and a loopback backup
// server this file starts (the server's API: docs/backup-server.md).
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>

#include "TestGame.h"
#include "core/Messages.h"
#include "core/TimeText.h"
#include "persistence/Backups.h"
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
    std::function<bool(httplib::Response&)> putOverride;  // true: answered (the record is stored all the same)
    int64_t storedAt = 1798416000;                         // what Last-Modified and savedAt say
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
            if (putOverride && putOverride(res)) return;
            std::string hash = eng::Sha256Hex(req.body);
            res.set_header("ETag", "\"" + hash + "\"");
            res.set_content(nlohmann::json{{"stored", true}, {"sha256", hash}, {"savedAt", Stamp()}}.dump(),
                            "application/json");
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
            res.set_header("ETag", "\"" + eng::Sha256Hex(players[id].second) + "\"");
            res.set_header("Last-Modified", HttpDate());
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
    std::string Stamp() const {
        std::time_t t = static_cast<std::time_t>(storedAt);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
        return buf;
    }
    std::string HttpDate() const {
        std::time_t t = static_cast<std::time_t>(storedAt);
        char buf[40];
        std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&t));
        return buf;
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
    // A shop on the folder store holding `coin` 빙어, backed up.
    static GameManager& BackedUpShop(TestGame& t, int64_t coin) {
        cloud::SetServerForTests("");
        GameManager& gm = Shop(t);
        gm.coin = coin;
        Backup(t);
        EXPECT_TRUE(Shows(t, "클라우드 저장 성공"));
        return gm;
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
    // The store folder is beside the data folder, not in it.
    EXPECT_EQ(cloud::StoreFolder(), t.dir + "-cloud");
    ASSERT_EQ(stat((t.dir + "-cloud").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(t.files->Exists("cloudStore"));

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
    // The outgoing game ran no frame on the restored values: not even the play time moved.
    EXPECT_EQ(back.todayPlayTime, saved.todayPlayTime);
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
    ASSERT_TRUE(b.Press("CloudConfirmYes"));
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
    EXPECT_TRUE(Shows(t, "백업 서버에 연결할 수 없습니다"));  // what happened, not "try later"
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
    EXPECT_TRUE(Shows(t, "백업 서버에 연결할 수 없습니다"));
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
    EXPECT_TRUE(Shows(t2, "로그인 실패"));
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
        // Too large to read is the answer's fault, not the record's.
        EXPECT_TRUE(Shows(t, std::string(c.name) == "oversized" ? "백업 서버의 답을 읽을 수 없습니다" : "불러오기 실패"));
        EXPECT_FALSE(IsActive(t.engine->scene()->Find("CloudConfirmPopup")));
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
    EXPECT_EQ(t.engine->scene()->Find("CloudConfirmNowlevel")->text->text, "Lv.6");  // as the top bar shows it
    EXPECT_EQ(t.engine->scene()->Find("CloudConfirmBacklevel")->text->text, "Lv.1");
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
        EXPECT_TRUE(Shows(t, "백업 서버가 응답하지 않습니다"));
        EXPECT_FALSE(cloud::Busy());
        // The answer that comes after the wait was given up restores nothing, but the
        // account the server made is written down: no account is left that the game forgot.
        server.Release();
        cloud::ClientForTests()->WaitForResult(10000);
        t.Frames(3);
        EXPECT_FALSE(IsActive(t.engine->scene()->Find("CloudConfirmPopup")));
        EXPECT_TRUE(cloud::LoadAccount(t.dir, server.uri()));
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
    EXPECT_TRUE(Shows(t, "백업 서버가 응답하지 않습니다"));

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
    ASSERT_TRUE(t.Press("CloudConfirmYes"));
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

// A fresh install: no server set, the store folder beside the data folder (or
// where SHOP_CLOUD_DIR says); two data folders pointed at one store folder move
// progress between them with the account code.
TEST_F(CloudTest, OneStoreFolderMovesProgressBetweenDataFoldersWithTheCode) {
    TestGame a;
    GameManager& gm = Shop(a);
    EXPECT_EQ(gm.uri, "");  // the shipped settings need no server
    EXPECT_EQ(cloud::StoreFolder(), a.dir + "-cloud");
    EXPECT_EQ(a.engine->scene()->Find("CloudStoreLabel")->text->text, "백업 위치: 이 컴퓨터");
    // A chosen folder that is a link (a synced folder's usual form) is used where it leads.
    const std::string synced = a.dir + "-synced", link = a.dir + "-link";
    ASSERT_TRUE(eng::MakeDirs(synced));
    ASSERT_EQ(symlink(synced.c_str(), link.c_str()), 0);
    setenv("SHOP_CLOUD_DIR", link.c_str(), 1);
    EXPECT_EQ(cloud::StoreFolder(), synced);
    unsetenv("SHOP_CLOUD_DIR");
    std::filesystem::remove(link);
    std::filesystem::remove_all(synced);

    const std::string store = a.dir + "-shared";
    cloud::SetStoreFolderForTests(store);
    GameManager& first = a.Restart();
    Distinct(first);
    a.Frames(10);
    TotalData saved = cloud::FromGame(first, Txt("cloud.shopName"));
    Backup(a);
    ASSERT_TRUE(Shows(a, "클라우드 저장 성공"));
    auto account = cloud::LoadAccount(a.dir, "folder:" + store);
    ASSERT_TRUE(account);
    EXPECT_TRUE(eng::ReadFile(store + "/" + account->id + ".json"));

    // The second computer, on the same store folder, takes the code.
    TestGame b;
    GameManager& other = Shop(b);
    other.OpenSettingPopup();
    ASSERT_TRUE(b.Press("CloudAccountButton"));
    ASSERT_TRUE(b.Press("CloudCodeField"));
    EXPECT_EQ(b.Script("type " + cloud::AccountCode(*account)), "");
    ASSERT_TRUE(b.Press("CloudCodeApply"));
    EXPECT_TRUE(Shows(b, "계정을 옮겼습니다"));
    ASSERT_TRUE(b.Press("CloudCodePopupClose"));
    Restore(b);
    ASSERT_TRUE(IsActive(b.engine->scene()->Find("CloudConfirmPopup")));
    ASSERT_TRUE(b.Press("CloudConfirmYes"));
    GameManager& moved = b.Restart();
    EXPECT_EQ(Rec(moved, Txt("cloud.shopName")), Rec(saved));
    cloud::SetStoreFolderForTests(std::nullopt);
    std::filesystem::remove_all(store);
}

TEST_F(CloudTest, TheServerStoreIsNamedInTheSettings) {
    FakeServer server;
    cloud::SetServerForTests("http://user:secret@backup.example:8765/shop/");
    TestGame t;
    Shop(t);
    EXPECT_EQ(t.engine->scene()->Find("CloudStoreLabel")->text->text, "백업 위치: backup.example:8765");
}

// A write counts only when the answer is the API's confirmation of the bytes sent.
TEST_F(CloudTest, AWriteCountsOnlyWhenTheServerConfirmsTheBytesSent) {
    FakeServer server;
    cloud::SetServerForTests(server.uri(), 3000);
    struct Case {
        const char* name;
        std::string body;
    };
    const std::string hashOfSomethingElse = eng::Sha256Hex("something else");
    const std::vector<Case> cases = {
        {"an HTML page", "<html><body>Welcome</body></html>"},
        {"the old answer", R"({"stored":true})"},
        {"a wrong hash", R"({"stored":true,"sha256":")" + hashOfSomethingElse + R"(","savedAt":"2026-12-28T00:00:00Z"})"},
        {"no time", R"({"stored":true,"sha256":"HASH"})"},
        {"not stored", R"({"stored":false,"sha256":"HASH","savedAt":"2026-12-28T00:00:00Z"})"},
        {"a bad time", R"({"stored":true,"sha256":"HASH","savedAt":"yesterday"})"},
    };
    TestGame t;
    GameManager& gm = Shop(t);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The right hash needs the request's body: patch it in from what the server stored.
        server.putOverride = [&c, &server](httplib::Response& res) {
            std::string body = c.body;
            for (auto& [id, p] : server.players)
                if (!p.second.empty())
                    if (size_t at = body.find("HASH"); at != std::string::npos) body.replace(at, 4, eng::Sha256Hex(p.second));
            res.set_content(body, "text/html");
            return true;
        };
        t.prefs->DeleteKey("SaveTime");
        int64_t failures = cloud::Counts().backupFailures;
        Backup(t);
        EXPECT_FALSE(Shows(t, "클라우드 저장 성공"));
        EXPECT_TRUE(Shows(t, "서버가 저장을 확인하지 않아 백업되지 않았습니다"));
        EXPECT_FALSE(t.prefs->HasKey("SaveTime"));
        EXPECT_EQ(cloud::Counts().backupFailures, failures + 1);
        EXPECT_FALSE(gm.cldClick1);
        t.Seconds(2);
    }
    // The real confirmation counts, and the restore shows the time the server gave.
    server.putOverride = nullptr;
    server.storedAt = 1798416000 - 3 * 3600;  // three hours before the game's clock
    Backup(t);
    ASSERT_TRUE(Shows(t, "클라우드 저장 성공"));
    Restore(t);
    ASSERT_TRUE(IsActive(t.engine->scene()->Find("CloudConfirmPopup")));
    EXPECT_EQ(t.engine->scene()->Find("CloudConfirmBacktime")->text->text, "2026-12-28\n06:00");
    ASSERT_TRUE(t.Press("CloudConfirmNo"));
    // A record whose tag is not its hash came damaged: refused before any question.
    server.getOverride = [&server](httplib::Response& res) {
        std::string body;
        for (auto& [id, p] : server.players) body = p.second;
        res.set_header("ETag", "\"" + eng::Sha256Hex(body + " ") + "\"");
        res.set_content(body, "application/json");
        return true;
    };
    t.prefs->DeleteKey("SearchTime");
    t.Seconds(2);
    Restore(t);
    EXPECT_FALSE(IsActive(t.engine->scene()->Find("CloudConfirmPopup")));
    EXPECT_TRUE(Shows(t, "백업 서버의 답을 읽을 수 없습니다"));
}

// Every restore shows both sides and asks, with a question that says how they differ.
TEST_F(CloudTest, EveryRestoreAsksAndSaysHowTheBackupDiffers) {
    cloud::SetServerForTests("");
    TestGame t;
    GameManager& gm = Shop(t);
    gm.userLevel = 3;
    gm.fame = 0;
    gm.coin = 5000;
    gm.gold = 40;
    gm.ice = 7;
    gm.todayPlayTime = 3725;
    t.Frames(1);
    Backup(t);
    ASSERT_TRUE(Shows(t, "클라우드 저장 성공"));
    TotalData rec = cloud::FromGame(gm, "");
    struct Case {
        const char* name;
        std::function<void(GameManager&)> change;
        const char* question;
    };
    const std::vector<Case> cases = {
        {"a lower level", [](GameManager& g) { g.userLevel = 4; }, "cloud.askLower"},
        {"the same level, fewer coins", [](GameManager& g) { g.coin = 6000; }, "cloud.askFewer"},
        {"the same moment", [](GameManager&) {}, "cloud.askSame"},
        {"a backup ahead", [](GameManager& g) { g.coin = 10; }, "cloud.askAhead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud::ApplyToGame(rec, gm);
        c.change(gm);
        t.prefs->DeleteKey("SearchTime");
        Restore(t);
        auto* scene = t.engine->scene();
        ASSERT_TRUE(IsActive(scene->Find("CloudConfirmPopup")));
        EXPECT_EQ(scene->Find("CloudConfirmQuestion")->text->text, Txt(c.question));
        EXPECT_EQ(scene->Find("CloudConfirmBacklevel")->text->text, "Lv.4");
        EXPECT_EQ(scene->Find("CloudConfirmBackcoin")->text->text, "5,000");
        EXPECT_EQ(scene->Find("CloudConfirmBackgold")->text->text, "40");
        EXPECT_EQ(scene->Find("CloudConfirmBackice")->text->text, "7");
        EXPECT_EQ(scene->Find("CloudConfirmBackplay")->text->text, "1시간 2분");
        EXPECT_EQ(scene->Find("CloudConfirmBacktime")->text->text, "2026-12-28\n09:00");
        EXPECT_EQ(scene->Find("CloudConfirmNowcoin")->text->text, FormatN0(gm.coin));
        ASSERT_TRUE(t.Press("CloudConfirmNo"));
        EXPECT_FALSE(gm.cldClick2);
        t.Seconds(2);
    }
    // Closed any other way (the back key's plain close), the question counts as a no.
    t.prefs->DeleteKey("SearchTime");
    Restore(t);
    SetActive(t.engine->scene()->Find("CloudConfirmPopup"), false);
    t.Frames(2);
    EXPECT_FALSE(gm.cldClick2);
    EXPECT_EQ(t.engine->scene()->name, "Proto1");
}

// The state a restore replaced is a set of its own, shown in the list, that brings it back.
TEST_F(CloudTest, TheStateBeforeARestoreComesBackFromTheList) {
    TestGame t;
    GameManager& gm = BackedUpShop(t, 100);
    gm.coin = 77777;
    gm.userLevel = 2;
    t.Frames(2);
    Restore(t);
    ASSERT_TRUE(t.Press("CloudConfirmYes"));
    GameManager& restored = t.Restart();
    ASSERT_EQ(restored.coin, 100);
    auto sets = backups::List(t.dir);
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.front().kind, "beforeRestore");
    EXPECT_EQ(sets.front().coin, 77777);

    t.Frames(2);
    restored.OpenSettingPopup();
    ASSERT_TRUE(t.Press("BackupsButton"));
    EXPECT_EQ(t.engine->scene()->Find("BackupRow0")->text->text,
              backups::FormatTime(sets.front().time) + "  복원 전\nLv.3  빙어 77,777");
    ASSERT_TRUE(t.Press("BackupRestore0", 0));
    ASSERT_TRUE(IsActive(t.engine->scene()->Find("BackupsConfirmPopup")));
    EXPECT_EQ(t.engine->scene()->Find("BackupsConfirmBackcoin")->text->text, "77,777");
    EXPECT_EQ(t.engine->scene()->Find("BackupsConfirmNowcoin")->text->text, "100");
    ASSERT_TRUE(t.Press("BackupsConfirmYes"));
    GameManager& back = t.Restart();
    EXPECT_EQ(back.coin, 77777);
    EXPECT_EQ(back.userLevel, 2);
}

// Log-out forgets the account here after a question that says the code is the way back.
TEST_F(CloudTest, LogOutAndLogInAgainWithTheCode) {
    TestGame t;
    GameManager& gm = BackedUpShop(t, 4242);
    const std::string key = "folder:" + cloud::StoreFolder();
    auto account = cloud::LoadAccount(t.dir, key);
    ASSERT_TRUE(account);
    const std::string code = cloud::AccountCode(*account);

    gm.OpenSettingPopup();
    ASSERT_TRUE(t.Press("CloudAccountButton"));
    // The copy button puts the code on the clipboard (headless: the request is recorded).
    ASSERT_TRUE(t.Press("CloudCodeCopy"));
    auto* desk = dynamic_cast<eng::RecordingDesktop*>(&t.engine->desktop());
    ASSERT_TRUE(desk);
    ASSERT_EQ(desk->copied.size(), 1u);
    EXPECT_EQ(desk->copied[0], code);
    EXPECT_TRUE(Shows(t, "계정 코드를 복사했습니다"));

    ASSERT_TRUE(t.Press("CloudLogOutButton"));
    ASSERT_TRUE(IsActive(t.engine->scene()->Find("CloudLogOutPopup")));
    EXPECT_NE(t.engine->scene()->Find("CloudLogOutQuestion")->text->text.find("계정 코드가 필요합니다"), std::string::npos);
    ASSERT_TRUE(t.Press("CloudLogOutNo"));
    EXPECT_TRUE(cloud::LoadAccount(t.dir, key));
    ASSERT_TRUE(t.Press("CloudLogOutButton"));
    ASSERT_TRUE(t.Press("CloudLogOutYes"));
    EXPECT_TRUE(Shows(t, "로그아웃했습니다"));
    EXPECT_FALSE(cloud::LoadAccount(t.dir, key));
    EXPECT_EQ(t.files->Read(cloud::kAccountFile)->find(account->token), std::string::npos);

    // Logged out, a restore makes a new empty account: nothing to restore.
    Restore(t);
    EXPECT_TRUE(Shows(t, "불러오기 실패"));
    // The code brings the old account and its backup back.
    t.Seconds(2);
    gm.OpenSettingPopup();
    ASSERT_TRUE(t.Press("CloudAccountButton"));
    ASSERT_TRUE(t.Press("CloudCodeField"));
    EXPECT_EQ(t.Script("type " + code), "");
    ASSERT_TRUE(t.Press("CloudCodeApply"));
    EXPECT_EQ(cloud::LoadAccount(t.dir, key)->id, account->id);
    ASSERT_TRUE(t.Press("CloudCodePopupClose"));
    gm.coin = 1;
    t.prefs->DeleteKey("SearchTime");
    Restore(t);
    ASSERT_TRUE(IsActive(t.engine->scene()->Find("CloudConfirmPopup")));
    EXPECT_EQ(t.engine->scene()->Find("CloudConfirmBackcoin")->text->text, "4,242");
}

// The worker writes the account down as soon as the server answers, before any frame runs.
TEST_F(CloudTest, TheAccountIsWrittenBeforeTheRunMayEnd) {
    FakeServer server;
    cloud::SetServerForTests(server.uri(), 3000);
    TestGame t;
    GameManager& gm = Shop(t);
    gm.InsertData();
    ASSERT_TRUE(cloud::ClientForTests()->WaitForResult(10000));
    // No frame has taken the answer yet; a run ending here leaves the account on disk.
    EXPECT_TRUE(cloud::LoadAccount(t.dir, server.uri()));
}

// An account that cannot be written down is not used: the backup says why and stores nothing.
TEST_F(CloudTest, AnAccountThatCannotBeWrittenDownIsNotUsed) {
    cloud::SetServerForTests("");
    TestGame t;
    GameManager& gm = Shop(t);
    ASSERT_TRUE(eng::MakeDirs(t.dir + "/" + cloud::kAccountFile));  // a folder in the file's place
    Backup(t);
    EXPECT_TRUE(Shows(t, Txt("cloud.accountNotKept")));
    EXPECT_FALSE(t.prefs->HasKey("SaveTime"));
    EXPECT_FALSE(gm.cldClick1);
}

// A folder-store backup made when the store lived inside the data folder
// (cloudStore/) moves to the store folder at the next start, account and all.
TEST_F(CloudTest, ABackupInTheOldInsideStoreMovesOut) {
    TestGame t;
    GameManager& gm = Shop(t);
    gm.coin = 8080;
    TotalData rec = cloud::FromGame(gm, "");
    const cloud::Account old{"", std::string(32, 'a'), std::string(64, 'b')};
    ASSERT_TRUE(cloud::SaveAccount(t.dir, old));
    ASSERT_TRUE(eng::MakeDirs(t.dir + "/cloudStore"));
    ASSERT_TRUE(eng::WriteOwnerOnlyAtomic(t.dir + "/cloudStore/" + old.id + ".json",
                                          nlohmann::json{{"token", old.token}, {"record", ToJson(rec)}, {"savedAt", 1}}.dump()));
    cloud::SetServerForTests("");
    GameManager& again = t.Restart();
    auto moved = cloud::LoadAccount(t.dir, "folder:" + cloud::StoreFolder());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, old.id);
    again.coin = 1;
    Restore(t);
    ASSERT_TRUE(IsActive(t.engine->scene()->Find("CloudConfirmPopup")));
    EXPECT_EQ(t.engine->scene()->Find("CloudConfirmBackcoin")->text->text, "8,080");
}

}  // namespace
