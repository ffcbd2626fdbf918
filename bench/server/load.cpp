// Load figures for the backup server: starts shop-server on a loopback port,
// then 50 clients (each its own keep-alive connection and player) write and
// then read full-size records. Bounded by a request count and a time limit.
//   build/shop-server-load [--db sqlite|postgresql] [--pg-url URL] [--clients 50] [--requests 200]
// PostgreSQL needs --pg-url or SHOP_TEST_PG_URL; a fresh schema is made and dropped.
#include <fcntl.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "persistence/TotalData.h"
#include "platform/JsonLimit.h"
#include "server/ListenLine.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string db = "sqlite", pgUrl, server = SHOP_SERVER_BINARY, tables = "data/tables.json";
    int clients = 50, requests = 200, timeLimitS = 120;
};

// A record of the game's full size: arrays as long as the starting tables'.
// The element kind of each array is found by asking the validator.
TotalData SampleRecord(const std::string& tablesPath) {
    std::ifstream in(tablesPath);
    std::stringstream ss;
    ss << in.rdbuf();
    auto t = eng::ParseJsonBounded(ss.str());
    TotalData d;
    d.userName = "부하시험";
    d.coin = 123456789;
    if (!t.is_object() || !t.contains("scene")) return d;
    auto j = nlohmann::json::parse(ToJson(d));
    for (auto& [member, len] : TotalDataLimitsFromScene(t["scene"]).arrayLength) {
        for (nlohmann::json fill : {nlohmann::json(false), nlohmann::json(7)}) {
            nlohmann::json probe = j;
            probe[member] = nlohmann::json(std::vector<nlohmann::json>(len, fill));
            if (ValidateTotalData(probe).empty()) {
                j = probe;
                break;
            }
        }
    }
    TotalData out;
    return ParseTotalData(j.dump(), out).empty() ? out : d;
}

struct Server {
    pid_t pid = -1;
    int port = 0;
    Server(const Options& o, const std::string& db) {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execl(o.server.c_str(), o.server.c_str(), "--address", "127.0.0.1", "--port", "0", "--db", db.c_str(),
                  "--quiet", "--create-rate", "0", "--write-rate", "0", "--address-rate", "0", "--threads", "64",
                  "--pool", "16", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        port = srv::ReadListeningPort(out[0], std::chrono::seconds(30));
        close(out[0]);
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool PgExec(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(c, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    PQfinish(c);
    return ok;
}

struct Phase {
    std::vector<double> ms;
    double seconds = 0;
    int failed = 0;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--db") o.db = v;
        else if (a == "--pg-url") o.pgUrl = v;
        else if (a == "--clients") o.clients = std::clamp(std::atoi(v.c_str()), 1, 500);
        else if (a == "--requests") o.requests = std::clamp(std::atoi(v.c_str()), 1, 100000);
        else if (a == "--server") o.server = v;
        else if (a == "--tables") o.tables = v;
        else if (a == "--time-limit-s") o.timeLimitS = std::clamp(std::atoi(v.c_str()), 1, 3600);
        else {
            std::fprintf(stderr, "unknown flag %s\n", a.c_str());
            return 2;
        }
    }
    std::string dbUrl, schema, tmp;
    if (o.db == "sqlite") {
        tmp = (std::filesystem::temp_directory_path() / ("shop-load-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(tmp);
        dbUrl = "sqlite:" + tmp + "/load.db";
    } else if (o.db == "postgresql") {
        if (o.pgUrl.empty() && std::getenv("SHOP_TEST_PG_URL")) o.pgUrl = std::getenv("SHOP_TEST_PG_URL");
        if (o.pgUrl.empty()) {
            std::fprintf(stderr, "postgresql needs --pg-url or SHOP_TEST_PG_URL\n");
            return 2;
        }
        schema = "load_" + std::to_string(getpid());
        if (!PgExec(o.pgUrl, "CREATE SCHEMA " + schema)) {
            std::fprintf(stderr, "cannot create a schema on %s\n", o.pgUrl.c_str());
            return 1;
        }
        dbUrl = o.pgUrl + (o.pgUrl.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
    } else {
        std::fprintf(stderr, "--db is sqlite or postgresql\n");
        return 2;
    }

    int rc = 0;
    {
        Server server(o, dbUrl);
        if (server.port <= 0) {
            std::fprintf(stderr, "the server did not start\n");
            rc = 1;
        } else {
            std::vector<std::pair<std::string, std::string>> players;
            httplib::Client admin("127.0.0.1", server.port);
            for (int c = 0; c < o.clients; ++c) {
                auto r = admin.Post("/v1/accounts", "", "application/json");
                if (!r || r->status != 201) break;
                auto j = nlohmann::json::parse(r->body);
                players.emplace_back(j["id"], j["token"]);
            }
            if (static_cast<int>(players.size()) != o.clients) {
                std::fprintf(stderr, "could not create the accounts\n");
                rc = 1;
            } else {
                const std::string body = ToJson(SampleRecord(o.tables));
                const auto deadline = Clock::now() + std::chrono::seconds(o.timeLimitS);
                auto run = [&](bool write) {
                    Phase ph;
                    std::vector<std::vector<double>> per(static_cast<size_t>(o.clients));
                    std::atomic<int> failed{0};
                    auto t0 = Clock::now();
                    std::vector<std::thread> threads;
                    for (int c = 0; c < o.clients; ++c)
                        threads.emplace_back([&, c] {
                            httplib::Client cl("127.0.0.1", server.port);
                            cl.set_keep_alive(true);
                            cl.set_tcp_nodelay(true);
                            cl.set_read_timeout(10, 0);
                            const auto& [id, token] = players[static_cast<size_t>(c)];
                            httplib::Headers h = {{"Authorization", "Bearer " + token}};
                            std::string path = "/v1/records/" + id;
                            for (int i = 0; i < o.requests && Clock::now() < deadline; ++i) {
                                auto s = Clock::now();
                                auto r = write ? cl.Put(path.c_str(), h, body, "application/json")
                                               : cl.Get(path.c_str(), h);
                                per[static_cast<size_t>(c)].push_back(
                                    std::chrono::duration<double, std::milli>(Clock::now() - s).count());
                                if (!r || r->status != 200) ++failed;
                            }
                        });
                    for (auto& t : threads) t.join();
                    ph.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                    for (auto& v : per) ph.ms.insert(ph.ms.end(), v.begin(), v.end());
                    ph.failed = failed;
                    return ph;
                };
                std::printf("| backend | operation | clients | requests | failed | requests/s | p50 ms | p99 ms |\n");
                std::printf("|---|---|---|---|---|---|---|---|\n");
                for (bool write : {true, false}) {
                    Phase ph = run(write);
                    std::printf("| %s | %s | %d | %zu | %d | %.0f | %.2f | %.2f |\n", o.db.c_str(),
                                write ? "write (PUT)" : "read (GET)", o.clients, ph.ms.size(), ph.failed,
                                static_cast<double>(ph.ms.size()) / ph.seconds, Percentile(ph.ms, 0.50),
                                Percentile(ph.ms, 0.99));
                    if (ph.failed) rc = 1;
                }
                std::printf("record size: %zu bytes\n", body.size());
            }
        }
    }
    if (!schema.empty()) PgExec(o.pgUrl, "DROP SCHEMA " + schema + " CASCADE");
    if (!tmp.empty()) std::filesystem::remove_all(tmp);
    return rc;
}
