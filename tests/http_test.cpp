// HttpGet against a loopback server the test runs itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/Http.h"

namespace {

// Checks which parts of a response eng::HttpGet fills in on success and on failure, and which date
// texts eng::ParseHttpDate accepts. The HttpTest cases share one loopback server, started before
// the first of them and stopped after the last, with one path for each behaviour. In the failures
// tested here, no usable response leaves status 0 and a text in error, while a 404 or a redirect
// counts as a normal answer. The closed-port and date tests need no server.
constexpr const char* kDate = "Sun, 06 Nov 1994 08:49:37 GMT";
// kDate in seconds since 1970: 9075 days of 86400 s make 784080000, and 08:49:37 adds 31777.
constexpr int64_t kDateUnix = 784111777;

class HttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new httplib::Server;
        server->Get("/time", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Date", kDate);
            res.set_header("X-Shop-Test", "yes");
            res.set_content("hello", "text/plain");
        });
        server->Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/time"); });
        // The 500 ms sleep must stay well above the 200 ms limit in TimeoutEndsTheRequest, or that
        // test would get a normal answer.
        server->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            res.set_content("late", "text/plain");
        });
        // 2 << 20 is 2097152 bytes, twice the 1 MiB that the expected error text names.
        server->Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2 << 20, 'x'), "application/octet-stream");
        });
        // The system picks a free port, so parallel runs don't collide.
        port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        // The socket already listens, so requests queue until the accept loop runs.
        thread = new std::thread([] { server->listen_after_bind(); });
    }
    static void TearDownTestSuite() {
        // stop() makes listen_after_bind return, which lets join() finish. The server is deleted
        // last because the thread uses it until then.
        server->stop();
        thread->join();
        delete thread;
        delete server;
    }
    static std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Static because googletest builds a new fixture object for each test, while the server must
    // outlive them all.
    static httplib::Server* server;
    static std::thread* thread;
    static int port;
};
httplib::Server* HttpTest::server = nullptr;
std::thread* HttpTest::thread = nullptr;
int HttpTest::port = 0;

TEST_F(HttpTest, ReadsStatusHeadersAndBody) {
    eng::HttpResponse r = eng::HttpGet(Url("/time"), 2000);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello");
    // Keys are looked up in lower case though the server sent "Date". The count comes first
    // because operator[] would add an empty entry for a missing key.
    ASSERT_EQ(r.headers.count("date"), 1u);
    EXPECT_EQ(r.headers["date"], kDate);
    EXPECT_EQ(r.headers["x-shop-test"], "yes");
    EXPECT_EQ(eng::ParseHttpDate(r.headers["date"]), kDateUnix);

    eng::HttpResponse missing = eng::HttpGet(Url("/nothing-here"), 2000);
    EXPECT_EQ(missing.error, "");
    EXPECT_EQ(missing.status, 404);
}

TEST_F(HttpTest, DoesNotFollowRedirects) {
    eng::HttpResponse r = eng::HttpGet(Url("/moved"), 2000);
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.headers["location"], "/time");
    // Only /time sets this header, so its absence shows the redirect target was not fetched.
    EXPECT_EQ(r.headers.count("x-shop-test"), 0u);
}

TEST_F(HttpTest, TimeoutEndsTheRequest) {
    eng::HttpResponse r = eng::HttpGet(Url("/slow"), 200);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find("Timeout"), std::string::npos) << r.error;
    EXPECT_EQ(r.body, "");
}

TEST_F(HttpTest, RefusesOtherSchemesAndHugeBodies) {
    eng::HttpResponse file = eng::HttpGet("file:///etc/hostname", 2000);
    EXPECT_EQ(file.status, 0);
    EXPECT_NE(file.error, "");
    EXPECT_EQ(file.body, "");

    eng::HttpResponse big = eng::HttpGet(Url("/big"), 5000);
    EXPECT_EQ(big.status, 0);
    EXPECT_NE(big.error.find("1 MiB"), std::string::npos) << big.error;
    // An oversized body is dropped whole, not cut at the limit.
    EXPECT_EQ(big.body, "");
}

TEST(HttpClosedPort, FailsWithAConnectError) {
    // A port that was just free: nothing listens there.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so bind picks a free one and getsockname reads it back.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    int port = ntohs(a.sin_port);
    close(s);

    eng::HttpResponse r = eng::HttpGet("http://127.0.0.1:" + std::to_string(port) + "/", 10000);
    EXPECT_EQ(r.status, 0);
    // Refused at once, not left to run into the long timeout.
    EXPECT_NE(r.error.find("connect"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("Timeout"), std::string::npos) << r.error;
}

TEST_F(HttpTest, ACancelledRequestEndsWithAnError) {
    // Set before the call, so the request must end through the flag: /slow would answer 200 after
    // 500 ms, far inside the 60 s limit.
    std::atomic<bool> cancel{true};
    eng::HttpResponse r = eng::HttpGet(Url("/slow"), 60000, &cancel);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
    // A flag that stays false must not disturb a request.
    std::atomic<bool> keep{false};
    EXPECT_EQ(eng::HttpGet(Url("/time"), 2000, &keep).status, 200);
}

// Spaces and line ends around a date are tolerated, and -1 means no date.
TEST(HttpDate, ParsesOnlyDates) {
    EXPECT_EQ(eng::ParseHttpDate(kDate), kDateUnix);
    EXPECT_EQ(eng::ParseHttpDate("  Sun, 06 Nov 1994 08:49:37 GMT\r\n"), kDateUnix);
    EXPECT_EQ(eng::ParseHttpDate(""), -1);
    EXPECT_EQ(eng::ParseHttpDate("not a date"), -1);
}

TEST(HttpDate, TakesTheThreeHttpFormsStrictly) {
    // The first two rows are kDate in the older RFC 850 and asctime forms, so the two-digit year
    // 94 must be read as 1994.
    const std::pair<const char*, int64_t> cases[] = {
        {"Sunday, 06-Nov-94 08:49:37 GMT", kDateUnix},
        {"Sun Nov  6 08:49:37 1994", kDateUnix},
        {"Mon, 28 Dec 2026 14:50:00 GMT", 1798469400},
        {"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800},
        {"Mon, 06 Nov 1994 08:49:37 GMT", -1},   // the weekday does not match
        {"Sun, 06 Nov 1994 08:49:37 UTC", -1},   // only GMT
        {"Sun, 06 Nov 1994 08:49:37 +0000", -1},
        {"Sun, 6 Nov 1994 08:49:37 GMT", -1},    // two-digit day
        {"sun, 06 nov 1994 08:49:37 GMT", -1},   // names are case-sensitive
        {"Sun, 06 Nov 1994 24:00:00 GMT", -1},
        {"Sun, 06 Nov 1994 08:60:37 GMT", -1},
        {"Sun, 31 Nov 1994 08:49:37 GMT", -1},
        {"Sat, 29 Feb 2025 00:00:00 GMT", -1},   // not a leap year
        {"Sun, 06 Nov 1994 08:49:37 GMT junk", -1},
        {"Sun, 06 Nov 1994 08:49 GMT", -1},
        {"1994-11-06T08:49:37Z", -1},
        {"784111777", -1},
        {"Sun, 06 Nov 19x4 08:49:37 GMT", -1},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(eng::ParseHttpDate(text), want) << text;
}

}  // namespace
