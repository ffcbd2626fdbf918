// The backup server's HTTP interface (see docs/backup-server.md):
//   POST /v1/accounts          new player id and token
//   PUT  /v1/records/{id}      store the player's record (Bearer token)
//   GET  /v1/records/{id}      read it back (Bearer token)
//   GET  /v1/time (and /time)  the server's clock, in the Date header and the body
//   GET  /v1/health            the database answers
//   GET  /...                  with a web root: its static files
#pragma once
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persistence/TotalData.h"
#include "server/Http.h"
#include "server/RateLimit.h"
#include "server/Storage.h"

namespace srv {

struct ApiOptions {
    size_t maxBodyBytes = 64 * 1024;  // larger bodies get 413; a record is about 3 KB
    double createPerMinute = 10;      // accounts per address per minute (0: no limit)
    double writePerMinute = 60;       // record writes per account per minute
    double addressPerMinute = 600;    // record requests per address per minute
    bool trustForwardedFor = false;   // behind a reverse proxy: the client is the last X-Forwarded-For entry
    std::vector<std::string> corsOrigins;  // browser origins allowed to call the API
    std::string webRoot;                   // a folder served at / (empty: none)
    int64_t unusedAccountSeconds = 24 * 3600;  // accounts with no record are dropped after this
    TotalDataLimits limits;
    // Seconds on the rate limiters' clock; a test may step it.
    std::function<double()> clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // Unix seconds, for the stored time of a record and the account sweep.
    std::function<int64_t()> wallClock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    // One line per request: method, route, status, milliseconds. Never a
    // header, body, id or token.
    std::function<void(const std::string&)> log;
};

// Answers the API's requests. `storage` and the options must outlive it.
class Api {
public:
    Api(Storage& storage, const ApiOptions& options);
    ~Api();
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;
    // Every request that arrived whole.
    void Handle(const HttpRequest& req, HttpResponse& res);
    // The HTTP layer's own refusals (status set, the reason in the body):
    // the same headers, a JSON body and a log line.
    void Refused(const HttpRequest& req, HttpResponse& res);

    struct State;

private:
    std::unique_ptr<State> st_;
};

// An HTTP date (RFC 7231 IMF-fixdate) for a Unix time.
std::string HttpDate(int64_t unixSeconds);

}  // namespace srv
