/*
 * Turns a parsed request into a JSON, text or file answer for accounts, player records, the clock,
 * the health check and static files. Handle passes the request to Route, which settles method and
 * path before CreateAccount, Record or a short inline branch does the work. An exception becomes a
 * 503 or 500, and the cache header, CORS headers and log line are added after Route on success and
 * failure alike. Requests the HTTP layer turned down enter through Refused and get the same
 * finishing steps. The rate limiters, the storage and the time of the last sweep are shared by all
 * requests through State.
 */
#include "server/Api.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "server/StaticFiles.h"
#include "server/Tokens.h"

namespace srv {

// Holds references to the storage and options, so both must outlive the Api. The create and
// address limiters count by client address, write by player id. lastSweep is atomic because
// requests may be handled on several threads at once.
struct Api::State {
    Storage& storage;
    const ApiOptions& opt;
    RateLimiter create, write, address;
    std::unique_ptr<StaticFiles> web;
    std::atomic<int64_t> lastSweep{0};
    State(Storage& s, const ApiOptions& o)
        : storage(s), opt(o), create(o.createPerMinute), write(o.writePerMinute), address(o.addressPerMinute) {
        // Without a web root this stays null, and AllowedOn then knows no path outside the API, so
        // Route never reaches the pointer.
        if (!o.webRoot.empty()) web = std::make_unique<StaticFiles>(o.webRoot);
    }
};

namespace {

using State = Api::State;

// Replaces the body and Content-Type but leaves other headers alone, so callers can set
// WWW-Authenticate, Allow or Retry-After first.
void Error(HttpResponse& res, int status, const std::string& reason) {
    res.status = status;
    res.Content(nlohmann::json{{"error", reason}}.dump(), "application/json");
}

void TooMany(HttpResponse& res, double perMinute) {
    // Seconds until about one more request fits, cut to a whole number and raised by one: 10 per
    // minute gives 7, 600 per minute gives 1. The test avoids dividing by zero.
    int wait = perMinute > 0 ? static_cast<int>(60.0 / perMinute) + 1 : 1;
    res.Set("Retry-After", std::to_string(wait));
    Error(res, 429, "too many requests; try again later");
}

std::string ClientAddress(const HttpRequest& req, const ApiOptions& opt) {
    if (opt.trustForwardedFor && req.Has("x-forwarded-for")) {
        // The proxy appends the address it saw; earlier entries are the client's to forge.
        std::string v = req.Header("x-forwarded-for");
        auto comma = v.rfind(',');
        std::string last = comma == std::string::npos ? v : v.substr(comma + 1);
        while (!last.empty() && last.front() == ' ') last.erase(0, 1);
        while (!last.empty() && last.back() == ' ') last.pop_back();
        if (!last.empty() && last.size() <= 64) return last;
    }
    return req.remoteAddr;
}

// The bearer token of the request, or "" when there is none.
std::string BearerToken(const HttpRequest& req) {
    std::string h = req.Header("authorization");
    static const std::string kPrefix = "Bearer ";
    // The size test also turns down a header that is only the prefix, so a non-empty result has at
    // least one character after it.
    if (h.size() <= kPrefix.size() || h.compare(0, kPrefix.size(), kPrefix) != 0) return "";
    return h.substr(kPrefix.size());
}

// Checks the request's token against the player named in the path. Writes the
// refusal and returns false when it is not that player's token.
bool Authorize(State& st, const HttpRequest& req, HttpResponse& res, const std::string& id) {
    std::string token = BearerToken(req);
    // Malformed tokens stop here, before any hashing or storage lookup.
    if (token.empty() || !LooksLikeToken(token)) {
        res.Set("WWW-Authenticate", "Bearer");
        Error(res, 401, token.empty() ? "missing token" : "wrong token");
        return false;
    }
    std::string hash = HashToken(token);
    auto owner = st.storage.FindById(id);
    // An unknown id and a wrong owner fall through alike, so the answer does not tell whether the
    // id exists.
    if (owner && SameHash(owner->tokenHash, hash)) return true;
    // A good token for someone else: the caller is known but not allowed here.
    if (st.storage.FindByTokenHash(hash)) {
        Error(res, 403, "this record belongs to another player");
        return false;
    }
    res.Set("WWW-Authenticate", "Bearer");
    Error(res, 401, "wrong token");
    return false;
}

// Formats UTC, with tm_year counted from 1900 and tm_mon from 0: 90061 becomes
// "1970-01-02T01:01:01Z".
std::string IsoTime(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

const char* const kRecords = "/v1/records/";

// Maps a path to a fixed label for the log, so neither a player id nor arbitrary client text ends
// up in a log line.
const char* RouteOf(const std::string& path) {
    if (path.rfind(kRecords, 0) == 0) return "/v1/records/{id}";
    for (const char* p : {"/v1/accounts", "/v1/time", "/v1/health", "/time"})
        if (path == p) return p;
    return "(other)";
}

const char* MethodOf(const std::string& m) {
    for (const char* k : {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"})
        if (m == k) return k;
    return "(other)";
}

// The methods a path takes, or nullptr for a path the API does not know.
const char* AllowedOn(const std::string& path, bool web) {
    if (path == "/v1/accounts") return "POST";
    if (path.rfind(kRecords, 0) == 0) return "GET, PUT";
    if (path == "/v1/time" || path == "/time" || path == "/v1/health") return "GET, HEAD";
    // Unknown paths under /v1 stay a 404 even with a web root, instead of being looked up as
    // files.
    if (web && path.rfind("/v1/", 0) != 0 && path != "/v1") return "GET, HEAD";
    return nullptr;
}

bool Takes(const char* allowed, const std::string& method) {
    // Wrapping the list in separators makes names match whole: "GET, PUT" becomes ", GET, PUT,",
    // where " PUT," is found but " PU," is not.
    std::string list = std::string(", ") + allowed + ",";
    return list.find(" " + method + ",") != std::string::npos;
}

void Cors(const State& st, const HttpRequest& req, HttpResponse& res) {
    if (st.opt.corsOrigins.empty()) return;
    // The answer depends on the Origin whenever origins are configured; caches must know.
    res.Set("Vary", "Origin");
    std::string origin = req.Header("origin");
    if (origin.empty() ||
        std::find(st.opt.corsOrigins.begin(), st.opt.corsOrigins.end(), origin) == st.opt.corsOrigins.end())
        return;
    res.Set("Access-Control-Allow-Origin", origin);
    res.Set("Access-Control-Expose-Headers", "ETag, Last-Modified, Date");
    // A preflight gets the same method list on every path; Route still answers 405 when the real
    // request does not fit its path.
    if (req.method == "OPTIONS") {
        res.Set("Access-Control-Allow-Methods", "GET, PUT, POST");
        res.Set("Access-Control-Allow-Headers", "Authorization, Content-Type");
        res.Set("Access-Control-Max-Age", "600");
    }
}

void LogLine(const State& st, const HttpRequest& req, const HttpResponse& res, std::chrono::steady_clock::time_point t0) {
    if (!st.opt.log) return;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", ms);
    st.opt.log(std::string(MethodOf(req.method)) + " " + RouteOf(req.path) + " " + std::to_string(res.status) + " " +
               buf + " ms");
}

// Accounts that never stored a record are dropped a day after they were made;
// checked as accounts are created, at most once a minute.
void SweepUnused(State& st, int64_t now) {
    int64_t last = st.lastSweep.load();
    // Of several threads that read the same old value, the exchange lets one through, so a sweep
    // runs once. lastSweep starts at 0, so the first account created after a start triggers one.
    if (now - last < 60 || !st.lastSweep.compare_exchange_strong(last, now)) return;
    st.storage.DropUnusedAccounts(now - st.opt.unusedAccountSeconds);
}

void CreateAccount(State& st, const HttpRequest& req, HttpResponse& res) {
    // The limit is charged before the sweep and the insert, so refused callers cost no storage
    // work.
    if (!st.create.Allow(ClientAddress(req, st.opt), st.opt.clock())) return TooMany(res, st.opt.createPerMinute);
    SweepUnused(st, st.opt.wallClock());
    // 128 random bits make a clash all but impossible; a few tries cover it anyway.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string id = NewPlayerId(), token = NewToken();
        // Storage receives only the hash. The token itself leaves in this one answer and cannot be
        // read back later.
        if (st.storage.CreateAccount(id, HashToken(token))) {
            res.status = 201;
            res.Content(nlohmann::json{{"id", id}, {"token", token}}.dump(), "application/json");
            return;
        }
    }
    Error(res, 503, "could not create an account; try again");
}

void Record(State& st, const HttpRequest& req, HttpResponse& res) {
    std::string id = req.path.substr(std::string(kRecords).size());
    if (id.find('/') != std::string::npos) return Error(res, 404, "not found");
    if (!IsValidPlayerId(id)) return Error(res, 400, "invalid player id");
    // Charged before Authorize, so requests with bad tokens count too and cannot cause unlimited
    // lookups.
    if (!st.address.Allow(ClientAddress(req, st.opt), st.opt.clock())) return TooMany(res, st.opt.addressPerMinute);
    if (!Authorize(st, req, res, id)) return;
    if (req.method == "GET") {
        auto rec = st.storage.GetRecord(id);
        if (!rec) return Error(res, 404, "no record stored");
        // The hash must be taken before the JSON is moved into the response below.
        res.Set("ETag", "\"" + Sha256Hex(rec->json) + "\"");
        res.Set("Last-Modified", HttpDate(rec->savedAt));
        res.Content(std::move(rec->json), "application/json");
        return;
    }
    // Keyed by player id and charged after Authorize, so only the owner's requests use up the
    // allowance. Route lets just GET and PUT in here, so this is a PUT.
    if (!st.write.Allow(id, st.opt.clock())) return TooMany(res, st.opt.writePerMinute);
    TotalData d;
    std::string reason = ParseTotalData(req.body, d, st.opt.limits);
    if (!reason.empty()) return Error(res, 400, reason);
    // Stored in the one compact form, whatever spacing the client sent.
    std::string stored = ToJson(d);
    int64_t savedAt = st.opt.wallClock();
    // The account can disappear between Authorize and this write, for example through a sweep.
    if (!st.storage.PutRecord(id, stored, savedAt)) return Error(res, 404, "no such player");
    res.Set("ETag", "\"" + Sha256Hex(stored) + "\"");
    res.Set("Last-Modified", HttpDate(savedAt));
    // sha256 covers the bytes as sent, so the client can compare it with its own copy. The ETag
    // covers the compact form and matches what a later GET returns, so the two differ when the
    // spacing did.
    res.Content(nlohmann::json{{"stored", true}, {"sha256", Sha256Hex(req.body)}, {"savedAt", IsoTime(savedAt)}}.dump(),
                "application/json");
}

void Route(State& st, const HttpRequest& req, HttpResponse& res) {
    // The order decides the status: an unknown method is 400, an unknown path 404, and a known
    // path with the wrong method 405 with an Allow header.
    if (!Takes("GET, HEAD, POST, PUT, DELETE, PATCH, OPTIONS", req.method)) return Error(res, 400, "unknown method");
    const char* allowed = AllowedOn(req.path, st.web != nullptr);
    if (!allowed) return Error(res, 404, "not found");
    if (req.method == "OPTIONS") {
        res.status = 204;
        res.Set("Allow", std::string(allowed) + ", OPTIONS");
        return;
    }
    if (!Takes(allowed, req.method)) {
        res.Set("Allow", allowed);
        return Error(res, 405, "method not allowed");
    }
    if (req.path == "/v1/accounts") return CreateAccount(st, req, res);
    if (req.path.rfind(kRecords, 0) == 0) return Record(st, req, res);
    if (req.path == "/v1/health") {
        if (st.storage.Ping()) res.Content(R"({"status":"ok"})", "application/json");
        else Error(res, 503, "database unreachable");
        return;
    }
    if (req.path == "/v1/time" || req.path == "/time") {
        int64_t now = static_cast<int64_t>(std::time(nullptr));
        res.Set("Date", HttpDate(now));
        res.Content(std::to_string(now), "text/plain");
        return;
    }
    // Only reached with a web root, since AllowedOn returned nullptr for such paths otherwise.
    st.web->Serve(req.path, res);
}

}  // namespace

// tm_wday and tm_mon count from 0 and index the name tables directly: time 0 gives "Thu, 01 Jan
// 1970 00:00:00 GMT".
std::string HttpDate(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // Fixed English names: the C locale's strftime would do, but not every process runs in it.
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

Api::Api(Storage& storage, const ApiOptions& options) : st_(std::make_unique<State>(storage, options)) {}
Api::~Api() = default;

void Api::Handle(const HttpRequest& req, HttpResponse& res) {
    auto t0 = std::chrono::steady_clock::now();
    try {
        Route(*st_, req, res);
    } catch (const StorageError&) {
        // Route may have set an ETag or Allow before it threw; those must not go out with the
        // error.
        res.headers.clear();
        Error(res, 503, "storage unavailable; try again");
    } catch (...) {
        res.headers.clear();
        Error(res, 500, "internal error");
    }
    // Only answers sent from an open file may be cached; errors for static paths carry no file and
    // get no-store as well.
    if (res.fileFd < 0) res.Set("Cache-Control", "no-store");
    Cors(*st_, req, res);
    LogLine(*st_, req, res, t0);
}

// Expects the status and a plain-text reason in res and rewraps the reason as JSON. The log shows
// about 0 ms, as the start time is taken here.
void Api::Refused(const HttpRequest& req, HttpResponse& res) {
    Error(res, res.status, res.body.empty() ? "request refused" : res.body);
    res.Set("Cache-Control", "no-store");
    Cors(*st_, req, res);
    LogLine(*st_, req, res, std::chrono::steady_clock::now());
}

}  // namespace srv
