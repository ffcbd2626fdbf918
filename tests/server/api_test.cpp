// The server over HTTP: the normal round trip, a table of hostile requests
// (each refused, the stored records unchanged; straight and through nginx),
// rate limits, the time and health answers, TLS, and what the log may hold.
#include <ctime>
#include <functional>

#include "Harness.h"
#include "NginxProxy.h"
#include "server/Api.h"
#include "server/Tokens.h"

namespace {

using namespace srvtest;

// A fixture run once per backend name given at the bottom of the test list. SetUp makes a fresh
// folder, database address and server process per test, so no test sees another's accounts or log.
class ApiTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Fills url for the backend named by the test parameter, or skips the test. It has to come
        // first, because the server below is started with that url.
        SHOP_DB_URL_OR_SKIP(GetParam(), dir, pg, url);
        // The rates of 0 switch the limits off: the hostile table sends dozens of requests from
        // one address, and a 429 would mask the status a case is about. The 300 ms request timeout
        // keeps the cases that stall on purpose short.
        server = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--db", url, "--tables", TablesPath(), "--request-timeout-ms", "300", "--keep-alive-s", "1",
                                     "--create-rate", "0", "--write-rate", "0", "--address-rate", "0"},
            dir / "server.log");
        ASSERT_TRUE(server->ok()) << server->Log();
    }
    // Members are destroyed from the last to the first, so the server process goes before the
    // schema and the folder that its database and log live in. Keep server declared last.
    TempDir dir;
    PgSchema pg;
    std::string url;
    std::unique_ptr<ServerProcess> server;
};

// Follows one account from creation to a stored record. The write is sent in a different layout
// from the one kept, so the test can tell a hash of the bytes sent from a hash of the text stored.
TEST_P(ApiTest, AccountWriteAndReadRoundTrip) {
    auto c = server->Client();
    NewAccount a = CreateAccount(c);
    // The table of hostile requests leans on these sizes: its wrong token is 64 letters long, so
    // it fails by its value and not by its length.
    ASSERT_EQ(a.id.size(), 32u);
    ASSERT_EQ(a.token.size(), 64u);
    // The token is valid and the id is its own, so the answer is 404 for a missing record and not
    // the 401 or 403 of a refused caller.
    auto none = c.Get(("/v1/records/" + a.id).c_str(), Bearer(a.token));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404) << "a new player has no record yet";

    // Sent indented, stored and returned in the one compact form.
    std::string pretty = nlohmann::ordered_json::parse(ToJson(Record(42))).dump(2);
    // Read before the write, so the stored time can't be earlier. Both are whole seconds, which
    // makes an equal value fine.
    const long long before = static_cast<long long>(std::time(nullptr));
    auto put = c.Put(("/v1/records/" + a.id).c_str(), Bearer(a.token), pretty, "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200) << put->body;
    // The answer names what arrived (the hash of the bytes sent) and what is kept (the ETag of the stored text).
    auto answer = nlohmann::json::parse(put->body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << put->body;
    EXPECT_EQ(answer.value("stored", false), true);
    // The hash covers the indented text. The ETag below is made from the compact text, so the two
    // values differ although they describe the same record.
    EXPECT_EQ(answer.value("sha256", ""), srv::Sha256Hex(pretty));
    // The double quotes belong to the header value: HTTP writes an entity tag inside them.
    const std::string etag = "\"" + srv::Sha256Hex(ToJson(Record(42))) + "\"";
    EXPECT_EQ(put->get_header_value("ETag"), etag);
    // Zeroed first, since strptime sets just the fields its format names and timegm reads more
    // than those.
    std::tm saved{};
    std::string savedAt = answer.value("savedAt", "");
    ASSERT_NE(strptime(savedAt.c_str(), "%Y-%m-%dT%H:%M:%SZ", &saved), nullptr) << savedAt;
    // timegm reads the fields as UTC. mktime would take them as local time and shift the result by
    // the zone's offset on a machine that is not on UTC.
    const long long savedUnix = timegm(&saved);
    EXPECT_GE(savedUnix, before);
    EXPECT_LE(savedUnix, before + 5);
    // savedAt has whole seconds, as an HTTP date has, so nothing is lost on the way and the two
    // can be compared exactly.
    EXPECT_EQ(put->get_header_value("Last-Modified"), srv::HttpDate(savedUnix));

    auto got = c.Get(("/v1/records/" + a.id).c_str(), Bearer(a.token));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    // A byte for byte comparison with the compact form: getting the indented text back would fail
    // here, even though it holds the same values.
    EXPECT_EQ(got->body, ToJson(Record(42)));
    EXPECT_EQ(got->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(got->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(got->get_header_value("ETag"), etag);
    EXPECT_EQ(got->get_header_value("Last-Modified"), srv::HttpDate(savedUnix)) << "the time it was stored";
}

TEST_P(ApiTest, TimeCarriesADateHeaderAndHealthAsksTheDatabase) {
    auto c = server->Client();
    auto t = c.Get("/v1/time");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->status, 200);
    std::tm tm{};
    std::string date = t->get_header_value("Date");
    ASSERT_NE(strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm), nullptr) << date;
    // atoll gives 0 for text that is not a number, and 0 is far from the present, so a malformed
    // body fails the five-second check below.
    long long fromHeader = timegm(&tm), fromBody = std::atoll(t->body.c_str());
    // The header and the body may be filled in on either side of a tick, for example 1000 in the
    // body and 1001 in the header. One second apart is therefore accepted.
    EXPECT_LE(std::llabs(fromHeader - fromBody), 1) << date << " vs " << t->body;
    EXPECT_LE(std::llabs(fromBody - static_cast<long long>(std::time(nullptr))), 5);

    auto alias = c.Get("/time");
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->status, 200);
    EXPECT_FALSE(alias->get_header_value("Date").empty());

    auto h = c.Get("/v1/health");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->status, 200);
    EXPECT_EQ(h->body, R"({"status":"ok"})");
}

// What the table's requests are built from. The ids and tokens exist only once the accounts are
// made, so a case is a function of this and not a fixed string.
struct Ctx {
    NewAccount a, b;  // a is the older account: its token is the one replayed
    std::string good;
};
constexpr int kAnyRefusal = -2;  // 0 (closed without an answer) or any status from 400 up
constexpr int kNotProxied = -3;  // nginx turns it into a plain good request: nothing hostile reaches the server
// One row of the table: how to build the raw request and what must come back. The two trailing
// fields have defaults, so a row names them only where it departs from the usual.
struct Hostile {
    const char* name;
    std::function<std::string(const Ctx&)> request;
    // A 0 is judged loosely by the loop below: no answer passes, and so does a status from 400 up.
    int status;  // 0: the connection ends without any answer; kAnyRefusal
    bool shutWrite = false;
    // For example, the 40 KiB header has 431 here as status and 400 as proxied, because nginx
    // refuses it before the server sees it.
    int proxied = -1;  // the status through nginx when it answers on its own; -1: the same
};

std::string WithMember(const std::string& record, const std::string& member, const std::string& rawValue) {
    // Works on text because the JSON library can't hold values such as NaN or 1e400 as written.
    // With member coin and value 1e400, the member is set to 0, the dump then has "coin":0, and
    // that piece is replaced by "coin":1e400. An existing member keeps its place; a new one, such
    // as admin, goes to the end.
    auto j = nlohmann::ordered_json::parse(record);
    j[member] = 0;
    // dump() without an indent puts no space after the colon, and the search key relies on that.
    // With a space the key would not be found, and replace would throw.
    std::string s = j.dump();
    std::string key = "\"" + member + "\":0";
    return s.replace(s.find(key), key.size(), "\"" + member + "\":" + rawValue);
}

// Runs the table against `port`: the server itself, or nginx in front of it.
void RunHostileTable(ServerProcess& server, int port, bool proxied) {
    // This client comes from the server object and not from `port`, so the setup and the checks go
    // to the server directly even on the nginx run. Only the hostile request itself takes the
    // tested path.
    auto c = server.Client();
    // Values in braces are evaluated from left to right, so x.a really is the older account. The
    // record numbers 77, 11 and 22 all differ: a hostile write that got through would read back as
    // 77.
    Ctx x{CreateAccount(c), CreateAccount(c), ToJson(Record(77))};
    ASSERT_FALSE(x.a.id.empty());
    ASSERT_FALSE(x.b.id.empty());
    const std::string recA = ToJson(Record(11)), recB = ToJson(Record(22));
    ASSERT_EQ(c.Put(("/v1/records/" + x.a.id).c_str(), Bearer(x.a.token), recA, "application/json")->status, 200);
    ASSERT_EQ(c.Put(("/v1/records/" + x.b.id).c_str(), Bearer(x.b.token), recB, "application/json")->status, 200);

    // The id and the token belong together here, so what is left to refuse is the body.
    auto put = [](const Ctx& x, const std::string& body) {
        return Request("PUT", "/v1/records/" + x.a.id, "Bearer " + x.a.token, body);
    };
    // A write of the good record with these header lines in place of the length.
    auto putFramed = [](const Ctx& x, const std::string& lines) {
        // Each string in `lines` must bring its own line end; the "\r\n" added after it is the
        // blank line that closes the headers. "Content-Length: -5\r\n" thus becomes a complete
        // header block followed by the record.
        return "PUT /v1/records/" + x.a.id + " HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer " + x.a.token + "\r\n" +
               lines + "\r\n" + x.good;
    };
    auto putId = [](const Ctx& x, const std::string& id) {
        // The id goes into the request line as given, so callers write special bytes as percent
        // escapes. An id that decodes to valid text but is not the caller's gets 403, as the
        // quotes case does, while bytes that are not UTF-8 get 400.
        return Request("PUT", "/v1/records/" + id, "Bearer " + x.a.token, x.good);
    };
    // 10,000 bytes, well below the 70 KiB body that is refused for its size. The expected 400 is
    // therefore about the content and not a 413.
    std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const std::vector<Hostile> cases = {
        {"bad JSON", [&](const Ctx& x) { return put(x, x.good.substr(0, x.good.size() / 2)); }, 400},
        {"JSON that is not an object", [&](const Ctx& x) { return put(x, "[1,2,3]"); }, 400},
        {"empty body", [&](const Ctx& x) { return put(x, ""); }, 400},
        {"text where a number goes", [&](const Ctx& x) { return put(x, WithMember(x.good, "coin", "\"9\"")); }, 400},
        {"numbers in a bool array", [&](const Ctx& x) { return put(x, WithMember(x.good, "openGoods", "[1,0]")); }, 400},
        {"number past any double", [&](const Ctx& x) { return put(x, WithMember(x.good, "coin", "1e400")); }, 400},
        {"number past 64 bits", [&](const Ctx& x) { return put(x, WithMember(x.good, "gold", "99999999999999999999")); }, 400},
        {"number past 32 bits", [&](const Ctx& x) { return put(x, WithMember(x.good, "userLevel", "2147483648")); }, 400},
        {"negative amount", [&](const Ctx& x) { return put(x, WithMember(x.good, "coin", "-1000")); }, 400},
        {"NaN", [&](const Ctx& x) { return put(x, WithMember(x.good, "todayPlayTime", "NaN")); }, 400},
        {"missing member",
         [&](const Ctx& x) {
             // WithMember can add or change a member but not drop one, so this case edits the
             // parsed record itself.
             auto j = nlohmann::ordered_json::parse(x.good);
             j.erase("fame");
             return put(x, j.dump());
         },
         400},
        {"extra member", [&](const Ctx& x) { return put(x, WithMember(x.good, "admin", "true")); }, 400},
        {"array far too long",
         [&](const Ctx& x) { return put(x, WithMember(x.good, "stock", nlohmann::json(std::vector<int>(5000, 1)).dump())); },
         400},
        {"deep nesting", [&](const Ctx& x) { return put(x, deep); }, 400},
        {"oversized body", [&](const Ctx& x) { return put(x, std::string(70 * 1024, ' ') + x.good); }, 413},
        {"claims a 10 GB body", [&](const Ctx& x) { return putFramed(x, "Content-Length: 10000000000\r\n"); }, 413},
        {"id with a dot", [&](const Ctx& x) { return putId(x, x.b.id + ".json"); }, 400},
        {"id climbing folders", [&](const Ctx& x) { return putId(x, "..%2F" + x.b.id); }, 404},
        {"id with # and $", [&](const Ctx& x) { return putId(x, "a%23b%24"); }, 400},
        {"id with brackets", [&](const Ctx& x) { return putId(x, "%5B0%5D"); }, 400},
        {"id with a control character", [&](const Ctx& x) { return putId(x, "a%0Ab"); }, 400},
        {"id with quotes", [&](const Ctx& x) { return putId(x, "%22%27%20OR%201%3D1"); }, 403},
        {"id that is not UTF-8", [&](const Ctx& x) { return putId(x, "%FF%FE" + x.a.id.substr(4)); }, 400},
        {"id in overlong UTF-8", [&](const Ctx& x) { return putId(x, "a%C0%AFb"); }, 400},
        {"id cut inside a character", [&](const Ctx& x) { return putId(x, "%EA%B0"); }, 400},
        {"id with a UTF-16 surrogate", [&](const Ctx& x) { return putId(x, "%ED%A0%80"); }, 400},
        {"read with an id that is not UTF-8",
         [&](const Ctx& x) { return Request("GET", "/v1/records/%C3%28", "Bearer " + x.a.token, ""); }, 400},
        {"empty id", [&](const Ctx& x) { return putId(x, ""); }, 400},
        {"old token replayed on a newer account's record",
         [&](const Ctx& x) { return Request("PUT", "/v1/records/" + x.b.id, "Bearer " + x.a.token, x.good); }, 403},
        {"reading another player's record",
         [&](const Ctx& x) { return Request("GET", "/v1/records/" + x.b.id, "Bearer " + x.a.token, ""); }, 403},
        {"no token", [&](const Ctx& x) { return Request("PUT", "/v1/records/" + x.a.id, "", x.good); }, 401},
        {"wrong token",
         [&](const Ctx& x) { return Request("PUT", "/v1/records/" + x.a.id, "Bearer " + std::string(64, 'a'), x.good); },
         401},
        {"token in capitals",
         [&](const Ctx& x) {
             std::string t = x.a.token;
             // The cast matters: toupper is undefined for a negative char. The case shows that
             // tokens are compared with regard to capitals.
             for (auto& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             return Request("PUT", "/v1/records/" + x.a.id, "Bearer " + t, x.good);
         },
         401},
        {"token cut short",
         [&](const Ctx& x) { return Request("PUT", "/v1/records/" + x.a.id, "Bearer " + x.a.token.substr(1), x.good); },
         401},
        {"basic authentication",
         [&](const Ctx& x) { return Request("PUT", "/v1/records/" + x.a.id, "Basic " + x.a.token, x.good); }, 401},
        {"token in the query", [&](const Ctx& x) { return Request("PUT", "/v1/records/" + x.a.id + "?token=" + x.a.token, "", x.good); }, 401},
        {"DELETE a record", [&](const Ctx& x) { return Request("DELETE", "/v1/records/" + x.a.id, "Bearer " + x.a.token, ""); }, 405},
        {"POST a record", [&](const Ctx& x) { return Request("POST", "/v1/records/" + x.a.id, "Bearer " + x.a.token, x.good); }, 405},
        {"PATCH a record", [&](const Ctx& x) { return Request("PATCH", "/v1/records/" + x.a.id, "Bearer " + x.a.token, x.good); }, 405},
        {"GET the accounts", [&](const Ctx&) { return Request("GET", "/v1/accounts", "", ""); }, 405},
        {"made-up method", [&](const Ctx& x) { return Request("BREW", "/v1/records/" + x.a.id, "Bearer " + x.a.token, x.good); }, 400},
        {"half-sent body (slow client)",
         [&](const Ctx& x) {
             // The headers arrive whole and promise the full length, but half the body is held
             // back. A 1000-byte record would stop after 500 bytes with the connection still open,
             // so the request timeout has to end it.
             std::string r = put(x, x.good);
             return r.substr(0, r.size() - x.good.size() / 2);
         },
         0},
        {"headers never finished",
         [&](const Ctx& x) { return "PUT /v1/records/" + x.a.id + " HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer " + x.a.token; },
         0},
        {"body cut off by the client",
         [&](const Ctx& x) {
             // Unlike the half-sent case, the sending side is shut afterwards. The server sees the
             // end of the data ten bytes short of the promised length and must not store what it
             // has.
             std::string r = put(x, x.good);
             return r.substr(0, r.size() - 10);
         },
         0, true},
        {"two different lengths",
         [&](const Ctx& x) {
             std::string r = put(x, x.good);
             // The search finds the end of the last header line, so the second length becomes one
             // more header and the old blank line still closes the block. With two lengths, a
             // proxy and a server could disagree on where the body ends.
             return r.insert(r.find("\r\n\r\n"), "\r\nContent-Length: 12");
         },
         400},
        {"negative length", [&](const Ctx& x) { return putFramed(x, "Content-Length: -5\r\n"); }, 400},
        {"header line without a colon",
         [&](const Ctx& x) {
             std::string r = put(x, x.good);
             // Two past the first line end is the start of the first header, so the bad line sits
             // directly below the request line.
             return r.insert(r.find("\r\n") + 2, "NoColonHere\r\n");
         },
         400, false, kNotProxied},
        {"body without a length", [&](const Ctx& x) { return putFramed(x, "Content-Type: application/json\r\n"); }, 400},
        {"too many header fields",
         [&](const Ctx& x) {
             std::string many;
             // About 2.7 KB in total, far less than the 40 KiB header of the next case. It is the
             // number of fields that is refused here, not their size.
             for (int i = 0; i < 200; ++i) many += "X-Pad-" + std::to_string(i) + ": 1\r\n";
             return Request("PUT", "/v1/records/" + x.a.id, "Bearer " + x.a.token, x.good, many);
         },
         431},
        {"one header past the memory bound",
         [&](const Ctx& x) {
             return Request("PUT", "/v1/records/" + x.a.id, "Bearer " + x.a.token, x.good,
                            "X-Big: " + std::string(40 * 1024, 'a') + "\r\n");
         },
         431, false, 400},
        {"chunked body with no length",
         [&](const Ctx& x) {
             // Chunk sizes are written in hex: 60 * 1024 is 61440, so len is "f000". Two such
             // chunks make 120 KiB that no header announces. The server asks for a length with
             // 411; through nginx the expected answer is 413.
             std::string chunk(60 * 1024, ' ');
             char len[16];
             std::snprintf(len, sizeof len, "%zx", chunk.size());
             return "PUT /v1/records/" + x.a.id + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\nAuthorization: Bearer " +
                    x.a.token + "\r\nTransfer-Encoding: chunked\r\n\r\n" + len + "\r\n" + chunk + "\r\n" + len + "\r\n" +
                    chunk + "\r\n0\r\n\r\n";
         },
         411, false, 413},
    };
    // A table emptied by mistake would let the loop below pass without checking a thing.
    ASSERT_GE(cases.size(), 20u);
    for (auto& h : cases) {
        if (proxied && h.proxied == kNotProxied) continue;
        auto t0 = std::chrono::steady_clock::now();
        std::string response = RawExchange(port, h.request(x), h.shutWrite);
        int status = StatusOf(response);
        // The row's own nginx status applies only on the proxied run and only when it isn't -1.
        // Bad JSON wants 400 both ways; the chunked body wants 411 straight and 413 through nginx.
        int want = proxied && h.proxied != -1 ? h.proxied : h.status;
        if (want == 0 || want == kAnyRefusal)
            EXPECT_TRUE(status == 0 || status >= 400) << h.name << ": " << response.substr(0, 200);
        else
            EXPECT_EQ(status, want) << h.name << ": " << response.substr(0, 300);
        if (status != 0) {
            EXPECT_NE(response.find("\r\nDate: "), std::string::npos) << h.name << ": every answer is dated";
        }
        // Both records are read back after each case and not once at the end, so a failure names
        // the request that caused the change. If the server no longer answers, the run stops here.
        auto a = c.Get(("/v1/records/" + x.a.id).c_str(), Bearer(x.a.token));
        auto b = c.Get(("/v1/records/" + x.b.id).c_str(), Bearer(x.b.token));
        ASSERT_TRUE(a && b) << h.name;
        EXPECT_EQ(WholeNumber(a->body), 11) << h.name << " changed the first player's record";
        EXPECT_EQ(WholeNumber(b->body), 22) << h.name << " changed the second player's record";
        // Set this variable to see where the time goes. The figure includes the two reads above as
        // well as the hostile request.
        if (std::getenv("SHOP_TEST_TIMES"))
            std::printf("%-40s %6.0f ms\n", h.name, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }

    // The log has a line per request and nothing a player would want hidden.
    std::string log = server.Log();
    // The path is logged with the literal text {id} in place of the real one, which is what lets
    // the search for ids below come up empty.
    EXPECT_NE(log.find("PUT /v1/records/{id} 403"), std::string::npos) << log;
    // nginx can turn an oversized body away itself, so the server's log need not have a 413 on the
    // proxied run.
    if (!proxied) {
        EXPECT_NE(log.find("PUT /v1/records/{id} 413"), std::string::npos);
    }
    // The last two strings stand for record contents: openGoods is a member name, and it was sent
    // in both accepted and refused bodies.
    for (const std::string& secret : {x.a.token, x.b.token, x.a.id, x.b.id, std::string("가게"), std::string("openGoods")})
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds " << secret;
}

TEST_P(ApiTest, HostileRequestsAreRefusedAndStoredDataStaysAsItWas) { RunHostileTable(*server, server->port, false); }

// The deployment behind nginx (request buffering on): the same table through it.
TEST_P(ApiTest, HostileRequestsThroughNginxAreRefusedToo) {
    std::string nginx = NginxBinary();
    if (nginx.empty()) GTEST_SKIP() << "no nginx (install it, or set SHOP_TEST_NGINX)";
    // The folder is made before the proxy is given it, and its error.log is read from there if
    // nginx doesn't start.
    std::filesystem::create_directories(dir / "nginx");
    NginxProxy proxy(nginx, dir / "nginx", server->port);
    ASSERT_TRUE(proxy.ok()) << ReadAll(dir / "nginx/error.log");
    // proxy is a local, so it is destroyed before the fixture's server that it forwards to.
    RunHostileTable(*server, proxy.port, true);
}

// The backend name becomes the end of the test's name. GoogleTest takes only letters, digits and
// underscores there, so a new value has to keep to those.
INSTANTIATE_TEST_SUITE_P(Backends, ApiTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(ApiLimits, AccountsWritesAndRequestsAreRateLimited) {
    TempDir dir;
    ServerProcess s({"--db", "sqlite:" + dir / "r.db", "--create-rate", "2", "--write-rate", "2", "--address-rate", "8",
                     "--trust-forwarded-for"},
                    dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    auto c = s.Client();
    // These two use up the creation allowance of 2, so the next attempt from the same address gets
    // 429.
    NewAccount a = CreateAccount(c), b = CreateAccount(c);
    ASSERT_FALSE(a.id.empty());
    ASSERT_FALSE(b.id.empty());
    auto third = c.Post("/v1/accounts", "", "application/json");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 429);
    EXPECT_FALSE(third->get_header_value("Retry-After").empty());
    // The header counts as the caller's address because the server was started with
    // --trust-forwarded-for. The address is from a range reserved for documentation.
    auto other = c.Post("/v1/accounts", {{"X-Forwarded-For", "198.51.100.7"}}, "", "application/json");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 201) << "another address has its own allowance";

    std::string rec = ToJson(Record(1));
    auto putA = [&] { return c.Put(("/v1/records/" + a.id).c_str(), Bearer(a.token), rec, "application/json")->status; };
    EXPECT_EQ(putA(), 200);
    EXPECT_EQ(putA(), 200);
    EXPECT_EQ(putA(), 429) << "the account's writes are limited";
    // Shows that the write limit belongs to the account: the same address has just been refused
    // for the first one.
    EXPECT_EQ(c.Put(("/v1/records/" + b.id).c_str(), Bearer(b.token), rec, "application/json")->status, 200)
        << "another account may still write";
    // Four record requests so far from this address; four more reach its limit.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.Get(("/v1/records/" + a.id).c_str(), Bearer(a.token))->status, 200) << i;
    // The ninth record request against an address limit of 8: three writes for the first account,
    // the refused one included, one for the second, then four reads. The account creations are not
    // part of that count.
    EXPECT_EQ(c.Get(("/v1/records/" + a.id).c_str(), Bearer(a.token))->status, 429);
}

TEST(ApiStart, RefusesBadFlagsAndAnUnreadableDatabase) {
    TempDir dir;
    ServerProcess badFlag({"--no-such-flag"}, dir / "log1");
    EXPECT_FALSE(badFlag.ok());
    // The exit codes tell the causes apart: 2 for a command line that is not accepted, 1 further
    // down for a database that can't be opened.
    EXPECT_EQ(badFlag.Stop(), 2);
    {
        // The braces close the file, and so flush it, before the server opens it. The content
        // matters too: SQLite takes an empty file as a new database, but 8192 letters are no valid
        // header.
        std::ofstream junk(dir / "junk.db");
        junk << std::string(8192, 'x');
    }
    ServerProcess junkDb({"--db", "sqlite:" + dir / "junk.db"}, dir / "log2");
    EXPECT_FALSE(junkDb.ok());
    EXPECT_EQ(junkDb.Stop(), 1);
    EXPECT_NE(junkDb.Log().find("cannot open the database"), std::string::npos) << junkDb.Log();
}

TEST(ApiTls, ServesHttpsWithTheGivenCertificate) {
    TempDir dir;
    // The name in the certificate is the address the client connects to, as verification requires.
    // -nodes leaves the key without a passphrase, which nobody would be there to type.
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + dir / "key.pem" +
                      " -out " + dir / "cert.pem" + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no openssl command to make a certificate";
    ServerProcess s({"--db", "sqlite:" + dir / "t.db", "--tls-cert", dir / "cert.pem", "--tls-key", dir / "key.pem"},
                    dir / "log");
    ASSERT_TRUE(s.ok()) << s.Log();
    httplib::SSLClient c("127.0.0.1", s.port);
    // The certificate is self-signed, so it acts as its own authority. Without this line the
    // client would have no reason to accept it.
    c.set_ca_cert_path((dir / "cert.pem").c_str());
    c.enable_server_certificate_verification(true);
    auto h = c.Get("/v1/health");
    ASSERT_TRUE(h) << httplib::to_string(h.error());
    EXPECT_EQ(h->status, 200);
    httplib::Client plain("127.0.0.1", s.port);
    // The server may sit waiting for a TLS handshake that never comes; the timeout bounds that
    // wait. No answer and an answer other than 200 both pass.
    plain.set_read_timeout(2, 0);
    auto p = plain.Get("/v1/health");
    EXPECT_TRUE(!p || p->status != 200) << "plain HTTP is not answered on the TLS port";
}

}  // namespace
