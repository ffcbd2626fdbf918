// Load figures for the backup server: starts shop-server on a loopback port
// (optionally behind nginx), then 50 clients (each its own keep-alive
// connection and player) write and then read full-size records; with
// --slow-clients, health checks are timed while that many connections trickle
// their requests a byte at a time. Bounded by request counts and time limits.
// Run with --help for the flags. PostgreSQL needs --pg-url or
// SHOP_TEST_PG_URL; a fresh schema is made and dropped.
#include <arpa/inet.h>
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
#include "tests/server/NginxProxy.h"

namespace {

using Clock = std::chrono::steady_clock;

// Settings for one run, filled by ParseArgs over the defaults here. Those defaults are repeated by
// hand in kUsage, so change both together.
struct Options {
    std::string db = "sqlite", pgUrl, server = SHOP_SERVER_BINARY;
    // Found wherever the tool runs: the source tree's copy unless told otherwise.
    std::string tables = std::string(SHOP_SOURCE_DIR) + "/data/tables.json";
    std::vector<std::string> serverArgs;
    // ownServer turns false as soon as --server names another build. The Server constructor then
    // leaves out the newer flags, and whatever that build needs has to come through --server-arg.
    bool ownServer = true, viaNginx = false;
    int clients = 50, requests = 200, timeLimitS = 120, slowClients = 0, slowSeconds = 10;
};

const char* kUsage =
    "usage: shop-server-load [flags]\n"
    "  --db sqlite|postgresql   the backend (default sqlite)\n"
    "  --pg-url URL             the PostgreSQL cluster (default SHOP_TEST_PG_URL)\n"
    "  --clients N              concurrent clients, each its own player (default 50)\n"
    "  --requests N             writes, then reads, per client (default 200)\n"
    "  --time-limit-s N         each phase stops after this (default 120)\n"
    "  --tables FILE            the game's tables.json for the record's size (default: the source tree's)\n"
    "  --nginx                  send everything through nginx in front of the server\n"
    "  --slow-clients N         also time health checks while N connections trickle requests (default 0)\n"
    "  --slow-seconds N         how long the trickle lasts (default 10)\n"
    "  --server FILE            another shop-server build to measure (given only the flags every build knows)\n"
    "  --server-arg ARG         one more flag for the server; repeatable\n"
    "  --help                   this text\n";

// Returns false after printing the reason, and main then exits with 2. --help prints the usage and
// ends the process with 0 from in here. When a flag is repeated the last value wins, except
// --server-arg, which adds up.
bool ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            std::exit(0);
        }
        if (a == "--nginx") {
            o.viaNginx = true;
            continue;
        }
        // The remaining flags take a value, so a last argument with nothing after it stops here.
        // Flags without a value must be handled above this check, as --nginx is, or they would
        // swallow the next argument.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s %s\n%s", a.rfind("--", 0) == 0 ? "missing value for" : "unknown argument",
                         a.c_str(), kUsage);
            return false;
        }
        std::string v = argv[++i];
        // Accepts a whole decimal number within lo..hi and leaves out untouched otherwise. "12x"
        // fails because end stops at the x, and a number too big for long is clamped by strtol and
        // so fails the upper bound.
        auto number = [&](int& out, int lo, int hi) {
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < lo || n > hi) return false;
            out = static_cast<int>(n);
            return true;
        };
        bool ok = true;
        // The comma stores v even when it is neither name. That does no harm, because ok is then
        // false and the function returns before o.db is used.
        if (a == "--db") ok = v == "sqlite" || v == "postgresql", o.db = v;
        else if (a == "--pg-url") o.pgUrl = v;
        else if (a == "--clients") ok = number(o.clients, 1, 500);
        else if (a == "--requests") ok = number(o.requests, 1, 100000);
        else if (a == "--time-limit-s") ok = number(o.timeLimitS, 1, 3600);
        else if (a == "--slow-clients") ok = number(o.slowClients, 0, 2000);
        else if (a == "--slow-seconds") ok = number(o.slowSeconds, 1, 600);
        else if (a == "--server") o.server = v, o.ownServer = false;
        else if (a == "--server-arg") o.serverArgs.push_back(v);
        else if (a == "--tables") o.tables = v;
        else {
            std::fprintf(stderr, "unknown flag %s\n%s", a.c_str(), kUsage);
            return false;
        }
        if (!ok) {
            std::fprintf(stderr, "bad value for %s: %s\n", a.c_str(), v.c_str());
            return false;
        }
    }
    // Checked before a server is started or a schema made, so a wrong path costs nothing.
    if (access(o.tables.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "cannot read the game tables %s (give --tables FILE)\n", o.tables.c_str());
        return false;
    }
    return true;
}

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
    // Tries each array at its full length, first filled with false and then with 7, and keeps the
    // first fill the validator accepts. Accepted arrays stay in j, so the record grows member by
    // member; if both fills are refused the member keeps its default.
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
    // The grown JSON must also pass the real parser, which returns an empty string on success.
    // Otherwise the small record d is used, and the printed record size shows it.
    TotalData out;
    return ParseTotalData(j.dump(), out).empty() ? out : d;
}

// Owns the server process: started in the constructor, stopped in the destructor. A failed start
// is not thrown but shows as a port that is not positive, which main checks.
struct Server {
    pid_t pid = -1;
    int port = 0;
    // Port 0 lets the system pick a free port, which is then read back from the line the server
    // prints, waiting up to 30 seconds. This way runs side by side do not collide.
    Server(const Options& o, const std::string& db) {
        std::vector<std::string> args = {o.server, "--address", "127.0.0.1", "--port", "0", "--db", db, "--quiet",
                                          "--create-rate", "0", "--write-rate", "0", "--address-rate", "0",
                                          "--pool", "16"};
        // Every client comes from 127.0.0.1 (and through nginx, so does the proxy).
        if (o.ownServer) args.insert(args.end(), {"--connections-per-address", "0"});
        if (o.viaNginx && o.ownServer) args.push_back("--trust-forwarded-for");
        args.insert(args.end(), o.serverArgs.begin(), o.serverArgs.end());
        const srv::Spawned child = srv::SpawnServer(args, "/dev/null");
        pid = child.pid;
        if (child.out < 0) return;
        port = srv::ReadListeningPort(child.out, std::chrono::seconds(30));
        close(child.out);
    }
    ~Server() {
        // The guard matters: kill with pid -1 would signal every process this user may signal.
        // waitpid then blocks until the server has exited, so its database is no longer in use
        // when main drops the schema and removes the folder.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Runs one statement on a connection of its own. Only commands that return no rows count as
// success, so a SELECT would give false. The notice processor silences the messages a cascading
// drop prints, and PQfinish is due even after a failed connect.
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

// Results of one measured phase: a time per request in milliseconds, failed ones included, the
// wall time of the whole phase, and the number of failures.
struct Phase {
    std::vector<double> ms;
    double seconds = 0;
    int failed = 0;
};

// Takes a copy because it sorts. The index is rounded to the nearest sample: with 10 values, p
// 0.99 gives 8.91 + 0.5, cut to 9, the largest; p 1.0 is the maximum. No samples give 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Returns a connected blocking socket that the caller must close, or -1 with nothing left open.
int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// `n` connections each send one byte of a request a second (a new connection
// when the server ends one), while a health check runs every 100 ms on a
// fresh connection with a one-second limit. Returns the checks' times
// (failed ones count as a miss).
Phase SlowPhase(int port, int n, int seconds) {
    // The headers alone are 67 bytes, so at a byte a second they take over a minute, and the full
    // request far longer than the 600 seconds --slow-seconds allows. In the default 10 seconds a
    // connection gets about as far as "PUT /v1/re".
    const std::string req = "PUT /v1/records/trickle HTTP/1.1\r\nHost: h\r\nContent-Length: 4000\r\n\r\n" +
                            std::string(4000, 'x');
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        std::vector<int> fd(static_cast<size_t>(n), -1);
        std::vector<size_t> at(static_cast<size_t>(n), 0);
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        for (int tick = 0; Clock::now() < end; ++tick) {
            for (size_t i = 0; i < fd.size(); ++i) {
                // Ten groups take turns on ticks 100 ms apart, which spreads the load: connection
                // 23 acts on ticks 3, 13, 23 and so on.
                if (static_cast<int>(i) % 10 != tick % 10) continue;  // each connection once a second
                if (fd[i] < 0) fd[i] = ConnectLoopback(port), at[i] = 0;
                if (fd[i] < 0) continue;
                char sink[512];
                // Looks without waiting for an answer or a close. 0 means the server ended the
                // connection; -1 with nothing to read is the normal case and falls through to the
                // send. MSG_NOSIGNAL turns a write to a closed connection into an error instead of
                // a SIGPIPE that would end the tool.
                ssize_t r = recv(fd[i], sink, sizeof sink, MSG_DONTWAIT);
                if (r == 0 || send(fd[i], req.data() + at[i] % req.size(), 1, MSG_NOSIGNAL) != 1) {
                    close(fd[i]);
                    // The slot is reconnected on its next turn, a second later, and starts its
                    // request again from the first byte.
                    fd[i] = -1;
                    continue;
                }
                ++at[i];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int f : fd)
            if (f >= 0) close(f);
        // Ends the health check loop below, so the checks cover about a second less than the
        // trickle does.
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));  // every trickler has started
    Phase ph;
    auto t0 = Clock::now();
    while (!done) {
        // A new client per check forces a new connection, so the check measures whether the server
        // still accepts and answers while the slow ones are held open.
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(1, 0);
        c.set_read_timeout(1, 0);
        c.set_write_timeout(1, 0);
        auto s = Clock::now();
        auto r = c.Get("/v1/health");
        ph.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
        if (!r || r->status != 200) ++ph.failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ph.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    trickle.join();
    return ph;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, o)) return 2;
    std::string dbUrl, schema;
    // The process id in the folder name, and in the schema name below, keeps runs at the same time
    // apart.
    const std::string tmp = (std::filesystem::temp_directory_path() / ("shop-load-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(tmp);  // the SQLite file and nginx's folder
    if (o.db == "sqlite") {
        dbUrl = "sqlite:" + tmp + "/load.db";
    } else if (o.db == "postgresql") {
        // The flag wins over the environment variable.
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
        // Sets the search path for the server's connections, so unqualified table names land in
        // the fresh schema. A URL that already has a query gets "&", otherwise "?"; %3D is the
        // encoded equals sign inside the value.
        dbUrl = o.pgUrl + (o.pgUrl.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
    }

    int rc = 0;
    {
        // The block around this sets the shutdown order: the proxy, declared later, stops first,
        // then the server, and only then are the schema and folder removed below.
        Server server(o, dbUrl);
        std::unique_ptr<srvtest::NginxProxy> proxy;
        if (o.viaNginx && server.port > 0) {
            std::string nginx = srvtest::NginxBinary();
            if (!nginx.empty()) proxy = std::make_unique<srvtest::NginxProxy>(nginx, tmp, server.port);
            if (!proxy || !proxy->ok()) std::fprintf(stderr, "nginx did not start (install it, or set SHOP_TEST_NGINX)\n");
        }
        // If nginx was asked for but is not running the port is 0 and the run fails, rather than
        // printing direct figures under a "via nginx" label.
        const int port = o.viaNginx ? (proxy && proxy->ok() ? proxy->port : 0) : server.port;
        const std::string backend = o.db + (o.viaNginx ? " via nginx" : "");
        if (server.port <= 0 || port <= 0) {
            std::fprintf(stderr, "the server did not start\n");
            rc = 1;
        } else {
            std::vector<std::pair<std::string, std::string>> players;
            httplib::Client admin("127.0.0.1", port);
            // Accounts are made one after another and are not timed. The first failure stops the
            // loop, and the count check below turns the short list into an error.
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
                // Runs one phase with a thread per client. Each thread appends only to its own
                // vector in per, so no lock is needed; the vectors are merged after all threads
                // have joined.
                auto run = [&](bool write) {
                    Phase ph;
                    std::vector<std::vector<double>> per(static_cast<size_t>(o.clients));
                    std::atomic<int> failed{0};
                    auto t0 = Clock::now();
                    std::vector<std::thread> threads;
                    for (int c = 0; c < o.clients; ++c)
                        threads.emplace_back([&, c] {
                            httplib::Client cl("127.0.0.1", port);
                            cl.set_keep_alive(true);
                            // Without this, small packets could be held back by the TCP stack and
                            // add delay that is not the server's.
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
                                // No answer at all, such as a timeout, counts as failed just like
                                // a status other than 200.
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
                // Writes come first so that the reads find a stored record for each player.
                for (bool write : {true, false}) {
                    Phase ph = run(write);
                    // The rate divides the requests really made by the wall time: 50 clients with
                    // 200 requests each in 4 seconds give 2500 a second. Failed requests are in
                    // the count and the percentiles, and any failure makes the exit code 1.
                    std::printf("| %s | %s | %d | %zu | %d | %.0f | %.2f | %.2f |\n", backend.c_str(),
                                write ? "write (PUT)" : "read (GET)", o.clients, ph.ms.size(), ph.failed,
                                static_cast<double>(ph.ms.size()) / ph.seconds, Percentile(ph.ms, 0.50),
                                Percentile(ph.ms, 0.99));
                    if (ph.failed) rc = 1;
                }
                std::printf("record size: %zu bytes\n", body.size());
                if (o.slowClients > 0) {
                    // Runs after the load threads are done, so the checks compete with the
                    // trickling connections alone. Failed checks appear in the table but do not
                    // change the exit code.
                    Phase ph = SlowPhase(port, o.slowClients, o.slowSeconds);
                    std::printf("\n| backend | trickling connections | health checks | failed (over 1 s) | p50 ms | max ms |\n");
                    std::printf("|---|---|---|---|---|---|\n");
                    std::printf("| %s | %d | %zu | %d | %.2f | %.0f |\n", backend.c_str(), o.slowClients, ph.ms.size(),
                                ph.failed, Percentile(ph.ms, 0.5), Percentile(ph.ms, 1.0));
                }
            }
        }
    }
    // schema is empty for SQLite, whose database file goes with the folder below. CASCADE is
    // needed because the schema still holds what the server created in it.
    if (!schema.empty()) PgExec(o.pgUrl, "DROP SCHEMA " + schema + " CASCADE");
    std::filesystem::remove_all(tmp);
    return rc;
}
