// The server as the open internet meets it: clients that trickle their
// requests, floods of headers, pipelined requests, too many connections from
// one address, several servers starting at once on a new SQLite file; and the
// browser deployment: CORS and the static web root. Also that the server
// takes the flags it names and the load tool says what it does.
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <thread>

#include "Harness.h"

namespace {

using namespace srvtest;
using Clock = std::chrono::steady_clock;

// The command line shared by most tests here. The rates are 0 because a test may send many
// requests from one loopback address, and a 429 would hide what it measures. A test's own flags go
// at the end.
std::vector<std::string> Open(const std::string& db, std::vector<std::string> more = {}) {
    std::vector<std::string> a = {"--db", db, "--quiet", "--create-rate", "0", "--write-rate", "0", "--address-rate", "0"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// One health check on a fresh connection that must be answered within a second.
bool HealthWithinASecond(int port) {
    // A new client means a new connection, so the server has to accept it and not just serve one
    // it already holds. A timeout, a refused connection and a status other than 200 all count as a
    // failure.
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(1, 0);
    c.set_read_timeout(1, 0);
    c.set_write_timeout(1, 0);
    auto r = c.Get("/v1/health");
    return r && r->status == 200;
}

TEST(Exposure, TricklingClientsNeitherStarveOthersNorStayForever) {
    TempDir dir;
    // The allowance of 100 connections lies above the 70 opened below from one address, so it is
    // the request deadline that must close them and not the connection limit.
    ServerProcess s(Open("sqlite:" + dir / "s.db", {"--request-timeout-ms", "1500", "--keep-alive-s", "1",
                                                     "--connections-per-address", "100"}),
                    dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    constexpr int kSlow = 70;
    // Far longer than what gets sent: at one byte per tick, 40 ticks deliver 40 bytes of a request
    // with a 2000-byte body. No connection can finish.
    const std::string req = Request("PUT", "/v1/records/abc", "Bearer x", std::string(2000, ' '), "", false);
    std::vector<int> fds;
    for (int i = 0; i < kSlow; ++i) fds.push_back(Connect(s.port, "127.0.0.2"));
    ASSERT_EQ(std::count(fds.begin(), fds.end(), -1), 0);
    std::vector<Clock::time_point> closedAt(kSlow);
    std::vector<bool> closed(kSlow, false);
    const auto t0 = Clock::now();
    int checks = 0, answered = 0;
    // A byte from every connection each 100 ms: no read ever waits long, only
    // the request as a whole is slow. Health checks run in between.
    for (int tick = 0; tick < 40; ++tick) {
        for (int i = 0; i < kSlow; ++i) {
            if (closed[i]) continue;
            char sink[256];
            // Looks without waiting. 0 means the server has closed its side; -1 usually means
            // nothing to read yet, so the connection counts as open; data, such as an error
            // answer, is dropped into sink.
            ssize_t r = recv(fds[i], sink, sizeof sink, MSG_DONTWAIT);
            // The send is skipped once a close was seen. MSG_NOSIGNAL makes a write to a dead
            // connection return -1; otherwise SIGPIPE would end the whole test program.
            if (r == 0 || send(fds[i], req.data() + tick, 1, MSG_NOSIGNAL) != 1) {
                closed[i] = true;
                closedAt[i] = Clock::now();
            }
        }
        // Every second tick, so 20 checks over the run, which begin while the slow connections are
        // still held.
        if (tick % 2 == 0) {
            ++checks;
            answered += HealthWithinASecond(s.port);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int fd : fds) close(fd);
    EXPECT_EQ(answered, checks) << "every health check was answered within a second";
    for (int i = 0; i < kSlow; ++i) {
        ASSERT_TRUE(closed[i]) << "connection " << i << " was still open after 4 s of trickling";
        // A close is noticed at the next tick, and ticks stretch when health checks take time.
        // That is why the bound is 3.5 s for a 1.5 s deadline.
        EXPECT_LT(closedAt[i] - t0, std::chrono::milliseconds(3500)) << "the 1.5 s request deadline, with slack";
    }
}

TEST(Exposure, IdleKeptAliveConnectionsAreClosedSoon) {
    TempDir dir;
    ServerProcess s(Open("sqlite:" + dir / "s.db", {"--keep-alive-s", "1"}), dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    int fd = Connect(s.port);
    ASSERT_GE(fd, 0);
    // The last argument, false, leaves the connection open after the answer. If the request asked
    // for a close, the idle timeout would not be tested.
    std::string req = Request("GET", "/v1/health", "", "", "", false);
    ASSERT_EQ(send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
    auto t0 = Clock::now();
    // The limit of 6 s lies above the 3.5 s allowed below, so a server that never lets go fails
    // the check on `held` and doesn't hang the test.
    std::string got = ReadUntilClosed(fd, std::chrono::seconds(6));
    auto held = Clock::now() - t0;
    close(fd);
    EXPECT_EQ(StatusOf(got), 200) << "answered, and the connection kept alive after it";
    EXPECT_LT(held, std::chrono::milliseconds(3500)) << "an idle connection is let go after about a second";
}

TEST(Exposure, ConnectionsPerAddressAreLimited) {
    TempDir dir;
    ServerProcess s(Open("sqlite:" + dir / "s.db", {"--connections-per-address", "4"}), dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) held.push_back(Connect(s.port, "127.0.0.3"));
    ASSERT_EQ(std::count(held.begin(), held.end(), -1), 0);
    // connect can return while the connection still waits in the listen queue. The pause gives the
    // server time to accept and count the four before the fifth arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all four are accepted
    std::string over = RawExchange(s.port, Request("GET", "/v1/health", "", ""), false, "127.0.0.3");
    EXPECT_EQ(StatusOf(over), 0) << "a fifth connection from that address is closed unanswered: " << over;
    EXPECT_EQ(StatusOf(RawExchange(s.port, Request("GET", "/v1/health", "", ""), false, "127.0.0.4")), 200)
        << "another address is served";
    for (int fd : held) close(fd);
    // The server has to notice the closed sockets before it lowers its count, so an immediate
    // retry could still be refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(StatusOf(RawExchange(s.port, Request("GET", "/v1/health", "", ""), false, "127.0.0.3")), 200)
        << "the address is served again once its connections are gone";
}

TEST(Exposure, ConnectionsInAllAreLimited) {
    TempDir dir;
    ServerProcess s(Open("sqlite:" + dir / "s.db", {"--max-connections", "6", "--connections-per-address", "0"}),
                    dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    std::vector<int> held;
    for (int i = 0; i < 6; ++i) held.push_back(Connect(s.port, ("127.0.0." + std::to_string(10 + i)).c_str()));
    ASSERT_EQ(std::count(held.begin(), held.end(), -1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(StatusOf(RawExchange(s.port, Request("GET", "/v1/health", "", ""), false, "127.0.0.20")), 0)
        << "a seventh connection is closed unanswered";
    for (int fd : held) close(fd);
    // As with the limit per address, the freed places are available only after the server has seen
    // the connections end.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(StatusOf(RawExchange(s.port, Request("GET", "/v1/health", "", ""), false, "127.0.0.20")), 200);
}

TEST(Exposure, ABurstOfNewConnectionsIsAllAnswered) {
    TempDir dir;
    ServerProcess s(Open("sqlite:" + dir / "s.db"), dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    // 100 clients at once, each its own address: the listen queue holds them all.
    constexpr int kClients = 100;
    std::vector<std::thread> clients;
    // Added to by 100 threads at once, hence atomic. It is read after all of them are joined.
    std::atomic<int> answered{0};
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            std::string from = "127.0.2." + std::to_string(1 + i);
            answered += StatusOf(RawExchange(s.port, Request("GET", "/v1/health", "", ""), false, from.c_str())) == 200;
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(answered.load(), kClients);
}

TEST(Exposure, HeaderFloodsAreRefusedAndMemoryStaysBounded) {
    TempDir dir;
    ServerProcess s(Open("sqlite:" + dir / "s.db"), dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    std::string flood = "GET /v1/health HTTP/1.1\r\nHost: h\r\n";
    for (int i = 0; i < 200000; ++i) flood += "X-" + std::to_string(i) + ": a\r\n";  // 2.6 MB of headers
    flood += "\r\n";
    // Besides showing the server is up, this makes it serve one request before memory is first
    // measured, so the cost of a first request is not counted as growth.
    ASSERT_TRUE(HealthWithinASecond(s.port));
    const long before = s.RssKb();
    // Twenty floods at a time, three times over. One round carries some 50 MB of headers, so a
    // server that kept them would pass the 32 MiB bound in the first round.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> senders;
        std::atomic<int> accepted{0};
        for (int i = 0; i < 20; ++i)
            senders.emplace_back([&] {
                // A status of 0 is fine here: the server may refuse and close while the flood is
                // still being sent, and the reset can destroy its answer on the way.
                int status = StatusOf(RawExchange(s.port, flood));
                // 431 when the answer arrives before our unsent bytes reset the connection.
                if (status != 0 && status != 431) ++accepted;
            });
        for (auto& t : senders) t.join();
        EXPECT_EQ(accepted.load(), 0) << "a flood got an answer other than 431";
    }
    // The server must also still be working, not merely small: a fresh connection gets its answer
    // after the floods.
    EXPECT_TRUE(HealthWithinASecond(s.port));
    EXPECT_LT(s.RssKb() - before, 32 * 1024) << "60 floods of 2.6 MB grew the server by " << s.RssKb() - before << " KiB";
}

// Answers on one connection, parsed one after another by their Content-Length.
std::vector<std::pair<int, std::string>> SplitAnswers(const std::string& all) {
    // Collects a status and a body for each answer, in the order they arrived. It stops at the
    // first piece that isn't a complete header block starting with HTTP/1.1, so garbage between
    // answers shows up as too few of them.
    std::vector<std::pair<int, std::string>> out;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find("\r\n\r\n", at);
        if (end == std::string::npos || all.compare(at, 9, "HTTP/1.1 ") != 0) break;
        std::string head = all.substr(at, end - at);
        size_t cl = head.find("Content-Length: ");
        // Skips the 16 characters of "Content-Length: "; stoul then stops at the line end. An
        // answer without that header is taken to have no body.
        size_t len = cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 16));
        // The status starts after the nine characters of "HTTP/1.1 ", and atoi stops at the space
        // behind it.
        out.emplace_back(std::atoi(all.c_str() + at + 9), all.substr(end + 4, len));
        // With a header block found to end at 100 and a length of 15, the body covers 104 to 118
        // and the next answer starts at 119. A wrong length would make the next round stop at the
        // prefix check.
        at = end + 4 + len;
    }
    return out;
}

TEST(Exposure, PipelinedRequestsAreAnsweredInOrder) {
    TempDir dir;
    ServerProcess s(Open("sqlite:" + dir / "s.db"), dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    auto c = s.Client();
    NewAccount a = CreateAccount(c);
    ASSERT_FALSE(a.id.empty());
    const std::string path = "/v1/records/" + a.id, auth = "Bearer " + a.token;
    // Five requests sent as one string. The first four keep the connection open and the last asks
    // for its end, which tells RawExchange that the answers are complete. The unknown path in the
    // middle checks that an error neither closes the connection nor upsets the order.
    std::string batch = Request("PUT", path, auth, ToJson(Record(5)), "", false) + Request("GET", path, auth, "", "", false) +
                        Request("GET", "/v1/nothing-here", "", "", "", false) +
                        Request("PUT", path, auth, ToJson(Record(6)), "", false) + Request("GET", path, auth, "", "", true);
    auto answers = SplitAnswers(RawExchange(s.port, batch));
    // Has to stop the test on failure, because the lines below index into the list.
    ASSERT_EQ(answers.size(), 5u) << "every pipelined request is answered";
    EXPECT_EQ(answers[0].first, 200);
    EXPECT_EQ(answers[1].first, 200);
    // The number proves the order: a read served before the first write would find no record, and
    // one served after the second write would show 6.
    EXPECT_EQ(WholeNumber(answers[1].second), 5) << "the read after the first write";
    EXPECT_EQ(answers[2].first, 404);
    EXPECT_EQ(answers[3].first, 200);
    EXPECT_EQ(WholeNumber(answers[4].second), 6) << "the read after the second write";
}

TEST(Exposure, ServersStartingTogetherOnANewSqliteFileAllStart) {
    TempDir dir;
    // With this mask a new file made in the usual way would be readable by group and others. A
    // mode of 0600 below must therefore come from the server and not from the tester's own
    // setting.
    const mode_t old = umask(022);
    // Before the retry, one round in three lost a server to "database is locked".
    for (int round = 0; round < 8; ++round) {
        // A new name per round, because the race is about creating the file; an existing database
        // would not show it.
        const std::string db = "sqlite:" + dir / ("race" + std::to_string(round) + ".db");
        std::vector<std::unique_ptr<ServerProcess>> servers;
        // The final false makes the constructor return without waiting for the server. Waiting
        // there would start the four one after another and remove the race; WaitReady is called
        // once all are running.
        for (int i = 0; i < 4; ++i)
            servers.push_back(std::make_unique<ServerProcess>(Open(db), dir / ("log" + std::to_string(round) + "_" +
                                                                               std::to_string(i)),
                                                              false));
        for (auto& s : servers) {
            s->WaitReady();
            EXPECT_TRUE(s->ok()) << "round " << round << ": " << s->Log();
        }
        struct stat st {};
        ASSERT_EQ(stat((dir / ("race" + std::to_string(round) + ".db")).c_str(), &st), 0);
        // The mask drops the file type bits that st_mode carries beside the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the new database file is the owner's alone";
    }
    // The mask belongs to the whole process, so later tests in the same run would inherit it.
    umask(old);
}

// The long flags a text names: "--word" at the start of a word.
std::set<std::string> FlagsIn(const std::string& text) {
    // A set, so a flag the text mentions several times is tried once, in a stable order.
    std::set<std::string> out;
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        // A letter or digit before the dashes means they are inside a word, as in "a--b", and not
        // the start of a flag.
        if (at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]))) continue;
        size_t end = at + 2;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        // Two dashes followed by a space leave end at at + 2 and add nothing. "--db URL" moves end
        // on by two and adds "--db".
        if (end > at + 2) out.insert(text.substr(at, end - at));
    }
    return out;
}

// Runs a shell command and returns what it writes to standard output; a caller that wants the
// errors too adds 2>&1. status gets the exit code, or -1 if the process did not exit normally, and
// stays as it was if the command could not be started.
std::string Output(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose gives a wait status and not the exit code itself, so it has to be unpacked with the
    // macros below.
    int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// The manual and --help name the same flags (manpages.match_help); here the
// server must take each of them.
TEST(Exposure, ServerTakesEveryFlagItsHelpNames) {
    auto flags = FlagsIn(Output(std::string(SHOP_SERVER_BINARY) + " --help"));
    // If the help came out empty, or its layout defeated the scan, the loop would have nothing to
    // try and would pass.
    ASSERT_GT(flags.size(), 10u);
    TempDir dir;
    for (const auto& flag : flags) {
        if (flag == "--help") continue;
        // The flag comes last and without a value, so flags that need one keep the server from
        // starting. That is fine: the test looks only for the complaint that a flag is unknown.
        ServerProcess probe({"--db", "sqlite:" + dir / "probe.db", flag}, dir / "probe.log");
        // Stopped before its log is read, so that what it had to say is already written.
        probe.Stop();
        EXPECT_EQ(probe.Log().find("unknown flag"), std::string::npos) << flag;
    }
}

TEST(Exposure, LoadToolHasUsageRefusesUnknownFlagsAndRunsFromAnywhere) {
    int st = -1;
    std::string usage = Output(std::string(SHOP_SERVER_LOAD_BINARY) + " --help", &st);
    EXPECT_EQ(st, 0);
    EXPECT_NE(usage.find("usage: shop-server-load"), std::string::npos) << usage;
    Output(std::string(SHOP_SERVER_LOAD_BINARY) + " --no-such-flag 2>&1", &st);
    EXPECT_EQ(st, 2);
    Output(std::string(SHOP_SERVER_LOAD_BINARY) + " --clients 2>&1", &st);
    EXPECT_EQ(st, 2) << "a flag without its value";
    TempDir elsewhere;
    // Starts the tool in an empty folder, so it would fail if it needed a file by a relative path.
    // The binary's own path has to be absolute for this to work. The time limit keeps a stuck run
    // from hanging the test.
    std::string run = Output("cd " + elsewhere.path + " && " + SHOP_SERVER_LOAD_BINARY +
                                 " --clients 2 --requests 3 --time-limit-s 20 2>&1",
                             &st);
    EXPECT_EQ(st, 0) << run;
    EXPECT_NE(run.find("record size: "), std::string::npos) << run;
}

TEST(Browser, CorsAnswersOnlyListedOrigins) {
    TempDir dir;
    const std::string origin = "https://play.example.org";
    // The flag is given twice, so the list of origins must grow with it and not keep just one
    // entry.
    ServerProcess s(Open("sqlite:" + dir / "s.db", {"--cors-origin", origin, "--cors-origin", "http://localhost:8080"}),
                    dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    auto c = s.Client();
    // The question a browser asks before it sends a PUT with an Authorization header. Browsers
    // send it without credentials, so the server must answer it without a token and for an id that
    // has no account.
    auto pre = c.Options("/v1/records/abc", {{"Origin", origin},
                                            {"Access-Control-Request-Method", "PUT"},
                                            {"Access-Control-Request-Headers", "authorization, content-type"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, 204);
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Methods"), "GET, PUT, POST");
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Headers"), "Authorization, Content-Type");
    // The allowed origin in the answer depends on the one asked from. Vary tells caches not to
    // hand one origin's answer to another.
    EXPECT_EQ(pre->get_header_value("Vary"), "Origin");

    NewAccount a = CreateAccount(c);
    auto put = c.Put(("/v1/records/" + a.id).c_str(), {{"Origin", origin}, {"Authorization", "Bearer " + a.token}},
                     ToJson(Record(3)), "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200);
    EXPECT_EQ(put->get_header_value("Access-Control-Allow-Origin"), origin);
    // Without this header a page's script could not read the ETag or the Date of a cross-origin
    // answer, even though the browser received them.
    EXPECT_EQ(put->get_header_value("Access-Control-Expose-Headers"), "ETag, Last-Modified, Date");

    // The second value starts with the allowed origin, so comparing prefixes would let it in.
    // "null" is what browsers send for pages without a proper origin, such as sandboxed frames.
    for (const std::string& other : {std::string("https://evil.example"), origin + ".evil.example", std::string("null")}) {
        auto r = c.Get("/v1/health", {{"Origin", other}});
        ASSERT_TRUE(r);
        // The request is still served. CORS is enforced by the browser, which keeps the answer
        // from the page when the allow header is absent.
        EXPECT_EQ(r->status, 200);
        EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin")) << other;
        auto p = c.Options("/v1/records/abc", {{"Origin", other}, {"Access-Control-Request-Method", "PUT"}});
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->has_header("Access-Control-Allow-Origin")) << other;
        EXPECT_FALSE(p->has_header("Access-Control-Allow-Methods")) << other;
    }
    TempDir none;
    ServerProcess plain(Open("sqlite:" + none / "p.db"), none / "log");
    auto pc = plain.Client();
    auto r = pc.Get("/v1/health", {{"Origin", origin}});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin")) << "no origin is allowed by default";
    // The process is expected not to come up. An origin is scheme, host and port, so a value with
    // a path could not equal what a browser sends.
    EXPECT_FALSE(ServerProcess({"--cors-origin", "https://a.example/path"}, none / "bad.log").ok())
        << "an origin with a path is refused at start";
}

TEST(Browser, WebRootServesItsFilesAndNothingElse) {
    TempDir dir;
    const std::string web = dir / "web";
    std::filesystem::create_directories(web + "/sub");
    std::filesystem::create_directories(web + "/empty");
    // A neighbour of the web root, not inside it, so "/../outside" would lead there if the server
    // followed it.
    std::filesystem::create_directories(dir / "outside");
    auto write = [](const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
    write(web + "/index.html", "<!doctype html><title>shop</title>");
    // The length is given because the text contains zero bytes: without it the string would end at
    // the first one, here before any content.
    write(web + "/game.wasm", std::string("\0asm\1\0\0\0", 8));
    write(web + "/game.js", "console.log(1)");
    write(web + "/sub/index.html", "sub page");
    write(web + "/sub/font.woff2", "wOF2");
    write(web + "/app.webmanifest", "{}");
    write(web + "/.secret", "hidden");
    write(dir / "outside/private.txt", "not for the web");
    // The links lie inside the root but lead out of it, one straight to the file and one through a
    // folder. Both must look like missing files.
    std::filesystem::create_symlink(dir / "outside/private.txt", web + "/link.txt");
    std::filesystem::create_directory_symlink(dir / "outside", web + "/linkdir");
    // Opening a pipe for reading normally blocks until someone writes to it. A server that treated
    // it as an ordinary file could hang on it, so a prompt 404 is the point of this entry.
    ASSERT_EQ(mkfifo((web + "/pipe").c_str(), 0600), 0);
    ServerProcess s(Open("sqlite:" + dir / "s.db", {"--web-root", web}), dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    auto c = s.Client();

    struct Want {
        std::string path;
        int status;
        std::string type, body;
    };
    // A folder gives its index.html with or without the final slash, and 404 when it has none, not
    // a listing. The climbing paths come in plain form and with the dots or the slashes escaped,
    // since a check made before decoding would miss those.
    const std::vector<Want> table = {
        {"/", 200, "text/html; charset=utf-8", "<!doctype html><title>shop</title>"},
        {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html><title>shop</title>"},
        {"/game.wasm", 200, "application/wasm", std::string("\0asm\1\0\0\0", 8)},
        {"/game.js", 200, "text/javascript; charset=utf-8", "console.log(1)"},
        {"/app.webmanifest", 200, "application/manifest+json", "{}"},
        {"/sub/", 200, "text/html; charset=utf-8", "sub page"},
        {"/sub", 200, "text/html; charset=utf-8", "sub page"},
        {"/sub/font.woff2", 200, "font/woff2", "wOF2"},
        {"/empty/", 404, "", ""},
        {"/missing.js", 404, "", ""},
        {"/.secret", 404, "", ""},
        {"/link.txt", 404, "", ""},
        {"/linkdir/private.txt", 404, "", ""},
        {"/pipe", 404, "", ""},
        {"/../outside/private.txt", 404, "", ""},
        {"/sub/../../outside/private.txt", 404, "", ""},
        {"/%2e%2e/outside/private.txt", 404, "", ""},
        {"/sub%2f..%2f..%2foutside%2fprivate.txt", 404, "", ""},
        {"/sub//index.html", 404, "", ""},
        {"/v1/health", 200, "application/json", R"({"status":"ok"})"},
        {"/v1/unknown", 404, "application/json", R"({"error":"not found"})"},
    };
    for (auto& w : table) {
        // Sent as raw text so the path reaches the server exactly as written; a client library
        // might tidy or escape it first.
        std::string response = RawExchange(s.port, Request("GET", w.path, "", ""));
        EXPECT_EQ(StatusOf(response), w.status) << w.path << ": " << response.substr(0, 200);
        if (w.status != 200) {
            // Type and body are compared for rows with 200 only. For the others it is enough that
            // the private file's text doesn't appear in the answer.
            EXPECT_EQ(response.find("not for the web"), std::string::npos) << w.path;
            continue;
        }
        auto r = c.Get(w.path.c_str());
        ASSERT_TRUE(r) << w.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), w.type) << w.path;
        EXPECT_EQ(r->body, w.body) << w.path;
    }
    auto head = c.Head("/game.js");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // HEAD gets the status of the matching GET but no content.
    EXPECT_TRUE(head->body.empty());
    for (const char* method : {"PUT", "POST", "DELETE"}) {
        std::string response = RawExchange(s.port, Request(method, "/index.html", "", "x"));
        EXPECT_EQ(StatusOf(response), 405) << method;
        // A 405 has to say which methods would work, and for files these are the two that read.
        EXPECT_NE(response.find("Allow: GET, HEAD"), std::string::npos) << method;
    }
    // Asked while a web root is set: the path must reach the API and not be looked up as a file,
    // which would give 404.
    auto time = c.Get("/time");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->get_header_value("Content-Type"), "text/plain") << "the API keeps its paths";
}

}  // namespace
