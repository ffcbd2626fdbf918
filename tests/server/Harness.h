// What the backup server tests share: a temporary folder, a server process
// started on a free loopback port, a fresh PostgreSQL schema per test, and
// records whose every value comes from one number, so a read that mixed two
// writes is seen at once.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "persistence/TotalData.h"
#include "platform/JsonLimit.h"
#include "server/ListenLine.h"

namespace srvtest {

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TempDir {
    std::string path;
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "shop-server-test.XXXXXX").string();
        char* p = mkdtemp(t.data());
        if (p) path = p;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The game's starting values, for array sizes and bounds.
inline const nlohmann::json& Scene() {
    static const nlohmann::json scene = [] {
        auto t = eng::ParseJsonBounded(ReadAll(std::string(SHOP_SOURCE_DIR) + "/data/tables.json"));
        return t.is_object() && t.contains("scene") ? t["scene"] : nlohmann::json::object();
    }();
    return scene;
}
inline const TotalDataLimits& GameLimits() {
    static const TotalDataLimits lim = TotalDataLimitsFromScene(Scene());
    return lim;
}
inline std::string TablesPath() { return std::string(SHOP_SOURCE_DIR) + "/data/tables.json"; }

// A full-size record in which every free value is `n` (bounded ones are n
// modulo their bound), so a record can be told whole by looking at it.
inline TotalData Record(int n) {
    TotalData d;
    auto len = [](const char* member) {
        auto it = GameLimits().arrayLength.find(member);
        return it == GameLimits().arrayLength.end() ? size_t{3} : it->second;
    };
    d.userName = "가게" + std::to_string(n);
    d.coin = d.gold = d.ice = d.fame = n;
    d.acmCoin = d.acmAds = d.acmMake = d.acmPur = n;
    d.acmSell = d.todayBuy = d.todaySell = d.todayAds = d.todayGuestS = d.todayQuest = n;
    d.adsPass = d.event1N = d.event1Plus = d.goldEventPer = d.iceEventPer = d.plusN = d.plusNPlus = d.empl1Act = n;
    d.sellQuestReward = d.coinQuestReward = n;
    d.userLevel = n % 30;
    d.totOpenGoal = n % 10;
    d.todayPlayTime = static_cast<float>(n) + 0.5f;
    bool odd = n % 2 == 1;
    d.tutorial = d.tutorialEnd = d.effectOn = d.bgmOn = d.workShopOn = odd;
    auto fillInts = [&](std::vector<int>& v, const char* m, int value) { v.assign(len(m), value); };
    auto fillBools = [&](std::vector<bool>& v, const char* m) { v.assign(len(m), odd); };
    for (auto [v, m] : std::initializer_list<std::pair<std::vector<int>*, const char*>>{
             {&d.totGoods, "totGoods"},       {&d.stock, "stock"},       {&d.boxPrice, "boxPrice"},
             {&d.tablesPrice, "tablesPrice"}, {&d.box, "box"},           {&d.box1, "box1"},
             {&d.box2, "box2"},               {&d.box3, "box3"},         {&d.box4, "box4"},
             {&d.box5, "box5"},               {&d.box6, "box6"},         {&d.box7, "box7"},
             {&d.box8, "box8"},               {&d.curGoods, "curGoods"}, {&d.curGoods1, "curGoods1"},
             {&d.curGoods2, "curGoods2"},     {&d.curGoods3, "curGoods3"}, {&d.curGoods4, "curGoods4"},
             {&d.curGoods5, "curGoods5"},     {&d.curGoods6, "curGoods6"}, {&d.curGoods7, "curGoods7"},
             {&d.curGoods8, "curGoods8"},     {&d.furnitureLevel, "furnitureLevel"},
             {&d.furniturePrice, "furniturePrice"}, {&d.getCoin, "getCoin"},
             {&d.emplsSkillLevel, "emplsSkillLevel"}})
        fillInts(*v, m, n);
    fillInts(d.tableLevel, "tableLevel", n % 4);
    fillInts(d.makingOnNum, "makingOnNum", n % 10);
    for (auto [v, m] : std::initializer_list<std::pair<std::vector<bool>*, const char*>>{
             {&d.openGoods, "openGoods"},       {&d.emplOn, "emplOn"},           {&d.emplsSkillAct, "emplsSkillAct"},
             {&d.makingOnObj, "makingOnObj"},   {&d.makingRoomOn, "makingRoomOn"}, {&d.defQuest, "defQuest"},
             {&d.sellQuest, "sellQuest"},       {&d.coinQuest, "coinQuest"},     {&d.dayQuestDay, "dayQuestDay"},
             {&d.defQuestReward, "defQuestReward"}, {&d.dayQuestReward, "dayQuestReward"},
             {&d.mainWallColor, "mainWallColor"}, {&d.mainFloorColor, "mainFloorColor"},
             {&d.depotWallColor, "depotWallColor"}, {&d.depotFloorColor, "depotFloorColor"},
             {&d.makeWallColor, "makeWallColor"}, {&d.makeFloorColor, "makeFloorColor"}})
        fillBools(*v, m);
    d.furnitureGoldCurTime.assign(len("furnitureGoldCurTime"), static_cast<float>(n));
    d.makingOnTime.assign(len("makingOnTime"), static_cast<float>(n));
    d.selectColorMainWall = d.selectColorMainFloor = d.selectColorDepotWall = n % 8;
    d.selectColorDepotFloor = d.selectColorMakeWall = d.selectColorMakeFloor = n % 8;
    return d;
}

// The number a stored record was made from, or -1 when it is not exactly Record(n).
inline int WholeNumber(const std::string& json) {
    TotalData d;
    if (!ParseTotalData(json, d, GameLimits()).empty()) return -1;
    int n = static_cast<int>(d.coin);
    return d == Record(n) ? n : -1;
}

// A shop-server process on 127.0.0.1 and a free port, its log in a file.
// With `wait` false the constructor only starts it; WaitReady() reads its port.
class ServerProcess {
public:
    ServerProcess(std::vector<std::string> args, std::string logPath, bool wait = true) : log_(std::move(logPath)) {
        args.insert(args.begin(), {SHOP_SERVER_BINARY, "--address", "127.0.0.1", "--port", "0"});
        const srv::Spawned child = srv::SpawnServer(args, log_);
        pid_ = child.pid;
        out_ = child.out;
        if (wait) WaitReady();
    }
    void WaitReady() {
        if (out_ < 0) return;
        port = srv::ReadListeningPort(out_, std::chrono::seconds(30));
        close(out_);
        out_ = -1;
    }
    ~ServerProcess() {
        Stop();
        if (out_ >= 0) close(out_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool ok() const { return port > 0; }
    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(5, 0);
        c.set_read_timeout(10, 0);
        return c;
    }
    // Ends it at once (no cleanup), as a power cut or the OOM killer would.
    void Kill9() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // Asks it to stop and returns its exit status.
    int Stop() {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }
    std::string Log() const { return ReadAll(log_); }
    // Resident memory in KiB, from /proc (0 when gone).
    long RssKb() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0;
    }

    int port = 0;

private:
    std::string log_;
    int out_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
};

// A schema of its own on the test cluster, so tests run side by side; dropped
// at the end. url() is empty when no cluster is configured.
class PgSchema {
public:
    PgSchema() {
        const char* base = std::getenv("SHOP_TEST_PG_URL");
        if (!base || !*base) return;
        static std::atomic<int> counter{0};
        std::random_device rd;
        name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
        base_ = base;
        if (!Exec("CREATE SCHEMA " + name_)) {
            name_.clear();
            return;
        }
        url_ = base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name_ +
               "&application_name=" + name_;
    }
    ~PgSchema() {
        if (!name_.empty()) Exec("DROP SCHEMA " + name_ + " CASCADE");
    }
    const std::string& url() const { return url_; }
    bool Exec(const std::string& sql) {
        PGconn* c = PQconnectdb(base_.c_str());
        bool ok = PQstatus(c) == CONNECTION_OK;
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        if (ok) {
            PGresult* r = PQexec(c, sql.c_str());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
            PQclear(r);
        }
        PQfinish(c);
        return ok;
    }
    // Ends every connection made through url(), as a database restart would.
    bool DropConnections() {
        return Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + name_ + "'");
    }

private:
    std::string base_, name_, url_;
};

// The database URL for a backend name ("sqlite" or "postgresql"); skips the
// test when PostgreSQL is asked for and no cluster is configured.
#define SHOP_DB_URL_OR_SKIP(backend, dir, pg, out)                                              \
    do {                                                                                        \
        if ((backend) == "sqlite") {                                                            \
            (out) = "sqlite:" + (dir) / "backup.db";                                            \
        } else {                                                                                \
            if ((pg).url().empty()) GTEST_SKIP() << "SHOP_TEST_PG_URL is not set (no cluster)"; \
            (out) = (pg).url();                                                                 \
        }                                                                                       \
    } while (0)

struct NewAccount {
    std::string id, token;
};
inline NewAccount CreateAccount(httplib::Client& c) {
    auto r = c.Post("/v1/accounts", "", "application/json");
    if (!r || r->status != 201) return {};
    auto j = nlohmann::json::parse(r->body, nullptr, false);
    if (!j.is_object()) return {};
    return {j.value("id", ""), j.value("token", "")};
}
inline httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// A TCP connection to 127.0.0.1:port, from the loopback address `from` (any
// of 127.0.0.0/8, so tests can be several clients); -1 when refused.
inline int Connect(int port, const char* from = nullptr) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
        sockaddr_in src{};
        src.sin_family = AF_INET;
        inet_pton(AF_INET, from, &src.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads what comes on `fd` until the peer closes it or `limit` passes.
inline std::string ReadUntilClosed(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// Sends raw bytes on a fresh connection, then reads what comes back until the
// server closes it (bounded). `shutWrite` also closes our sending side.
inline std::string RawExchange(int port, const std::string& bytes, bool shutWrite = false, const char* from = nullptr) {
    int fd = Connect(port, from);
    if (fd < 0) return "(no connection)";
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may refuse early (413) and close
        sent += static_cast<size_t>(n);
    }
    if (shutWrite) shutdown(fd, SHUT_WR);
    std::string got = ReadUntilClosed(fd);
    close(fd);
    return got;
}

// The status of the first answer in `response`, 0 when there is none.
inline int StatusOf(const std::string& response) {
    if (response.rfind("HTTP/1.1 ", 0) != 0) return 0;  // closed without an answer
    return std::atoi(response.c_str() + 9);
}

inline std::string Request(const std::string& method, const std::string& path, const std::string& auth,
                           const std::string& body, const std::string& extraHeaders = "", bool close = true) {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (close) r += "Connection: close\r\n";
    if (!auth.empty()) r += "Authorization: " + auth + "\r\n";
    r += extraHeaders;
    if (!body.empty() || method == "PUT" || method == "POST")
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

}  // namespace srvtest
