// The backup server's HTTP interface (see docs/backup-server.md):
//   POST /v1/accounts          new player id and token
//   PUT  /v1/records/{id}      store the player's record (Bearer token)
//   GET  /v1/records/{id}      read it back (Bearer token)
//   GET  /v1/time (and /time)  the server's clock, in the Date header and the body
//   GET  /v1/health            the database answers
#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "persistence/TotalData.h"
#include "server/RateLimit.h"
#include "server/Storage.h"

namespace httplib {
class Server;
}

namespace srv {

struct ApiOptions {
    size_t maxBodyBytes = 64 * 1024;  // larger bodies get 413; a record is about 3 KB
    double createPerMinute = 10;      // accounts per address per minute (0: no limit)
    double writePerMinute = 60;       // record writes per account per minute
    double addressPerMinute = 600;    // record requests per address per minute
    bool trustForwardedFor = false;   // behind a reverse proxy: the client is the last X-Forwarded-For entry
    TotalDataLimits limits;
    // Seconds on the rate limiters' clock; a test may step it.
    std::function<double()> clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // One line per request: method, route, status, milliseconds. Never a
    // header, body, id or token.
    std::function<void(const std::string&)> log;
};

// Registers the routes, limits and error answers on `server`. `storage` and
// the options must outlive it.
void InstallApi(httplib::Server& server, Storage& storage, const ApiOptions& options);

// An HTTP date (RFC 7231 IMF-fixdate) for a Unix time.
std::string HttpDate(int64_t unixSeconds);

}  // namespace srv
