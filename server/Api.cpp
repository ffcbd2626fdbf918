#include "server/Api.h"

#include <httplib.h>

#include <ctime>
#include <memory>

#include "server/Tokens.h"

namespace srv {
namespace {

struct State {
    Storage& storage;
    const ApiOptions& opt;
    RateLimiter create, write, address;
    State(Storage& s, const ApiOptions& o)
        : storage(s), opt(o), create(o.createPerMinute), write(o.writePerMinute), address(o.addressPerMinute) {}
};

void Error(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    res.set_content(nlohmann::json{{"error", reason}}.dump(), "application/json");
}

void TooMany(httplib::Response& res, double perMinute) {
    int wait = perMinute > 0 ? static_cast<int>(60.0 / perMinute) + 1 : 1;
    res.set_header("Retry-After", std::to_string(wait));
    Error(res, 429, "too many requests; try again later");
}

std::string ClientAddress(const httplib::Request& req, const ApiOptions& opt) {
    if (opt.trustForwardedFor && req.has_header("X-Forwarded-For")) {
        // The proxy appends the address it saw; earlier entries are the client's to forge.
        std::string v = req.get_header_value("X-Forwarded-For");
        auto comma = v.rfind(',');
        std::string last = comma == std::string::npos ? v : v.substr(comma + 1);
        while (!last.empty() && last.front() == ' ') last.erase(0, 1);
        while (!last.empty() && last.back() == ' ') last.pop_back();
        if (!last.empty() && last.size() <= 64) return last;
    }
    return req.remote_addr;
}

// The bearer token of the request, or "" when there is none.
std::string BearerToken(const httplib::Request& req) {
    std::string h = req.get_header_value("Authorization");
    static const std::string kPrefix = "Bearer ";
    if (h.size() <= kPrefix.size() || h.compare(0, kPrefix.size(), kPrefix) != 0) return "";
    return h.substr(kPrefix.size());
}

// Checks the request's token against the player named in the path. Writes the
// refusal and returns false when it is not that player's token.
bool Authorize(State& st, const httplib::Request& req, httplib::Response& res, const std::string& id) {
    std::string token = BearerToken(req);
    if (token.empty()) {
        res.set_header("WWW-Authenticate", "Bearer");
        Error(res, 401, "missing token");
        return false;
    }
    if (!LooksLikeToken(token)) {
        res.set_header("WWW-Authenticate", "Bearer");
        Error(res, 401, "wrong token");
        return false;
    }
    std::string hash = HashToken(token);
    auto owner = st.storage.FindById(id);
    if (owner && SameHash(owner->tokenHash, hash)) return true;
    // A good token for someone else: the caller is known but not allowed here.
    if (st.storage.FindByTokenHash(hash)) {
        Error(res, 403, "this record belongs to another player");
        return false;
    }
    res.set_header("WWW-Authenticate", "Bearer");
    Error(res, 401, "wrong token");
    return false;
}

// The id in /v1/records/{id}; false (with the refusal written) when it is not a valid id.
bool RecordId(const httplib::Request& req, httplib::Response& res, std::string& id) {
    id = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    if (IsValidPlayerId(id)) return true;
    Error(res, 400, "invalid player id");
    return false;
}

const char* RouteOf(const std::string& path) {
    if (path.rfind("/v1/records/", 0) == 0) return "/v1/records/{id}";
    for (const char* p : {"/v1/accounts", "/v1/time", "/v1/health", "/time"})
        if (path == p) return p;
    return "(other)";
}

const char* MethodOf(const std::string& m) {
    for (const char* k : {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"})
        if (m == k) return k;
    return "(other)";
}

thread_local std::chrono::steady_clock::time_point t_requestStart;

}  // namespace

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

void InstallApi(httplib::Server& svr, Storage& storage, const ApiOptions& opt) {
    auto st = std::make_shared<State>(storage, opt);

    svr.set_payload_max_length(opt.maxBodyBytes);

    svr.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        t_requestStart = std::chrono::steady_clock::now();
        res.set_header("Cache-Control", "no-store");
        // A body must say its length up front: a chunked one would be read whole
        // before its size could be refused.
        if (req.has_header("Transfer-Encoding")) {
            res.set_header("Connection", "close");
            Error(res, 411, "send the body with a Content-Length");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    svr.Post("/v1/accounts", [st](const httplib::Request& req, httplib::Response& res) {
        if (!st->create.Allow(ClientAddress(req, st->opt), st->opt.clock())) return TooMany(res, st->opt.createPerMinute);
        // 128 random bits make a clash all but impossible; a few tries cover it anyway.
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::string id = NewPlayerId(), token = NewToken();
            if (st->storage.CreateAccount(id, HashToken(token))) {
                res.status = 201;
                res.set_content(nlohmann::json{{"id", id}, {"token", token}}.dump(), "application/json");
                return;
            }
        }
        Error(res, 503, "could not create an account; try again");
    });

    svr.Put(R"(/v1/records/([^/]*))", [st](const httplib::Request& req, httplib::Response& res) {
        std::string id;
        if (!RecordId(req, res, id)) return;
        if (!st->address.Allow(ClientAddress(req, st->opt), st->opt.clock()))
            return TooMany(res, st->opt.addressPerMinute);
        if (!Authorize(*st, req, res, id)) return;
        if (!st->write.Allow(id, st->opt.clock())) return TooMany(res, st->opt.writePerMinute);
        TotalData d;
        std::string reason = ParseTotalData(req.body, d, st->opt.limits);
        if (!reason.empty()) return Error(res, 400, reason);
        // Stored in the one compact form, whatever spacing the client sent.
        if (!st->storage.PutRecord(id, ToJson(d))) return Error(res, 404, "no such player");
        res.set_content(R"({"stored":true})", "application/json");
    });

    svr.Get(R"(/v1/records/([^/]*))", [st](const httplib::Request& req, httplib::Response& res) {
        std::string id;
        if (!RecordId(req, res, id)) return;
        if (!st->address.Allow(ClientAddress(req, st->opt), st->opt.clock()))
            return TooMany(res, st->opt.addressPerMinute);
        if (!Authorize(*st, req, res, id)) return;
        auto rec = st->storage.GetRecord(id);
        if (!rec) return Error(res, 404, "no record stored");
        res.set_content(*rec, "application/json");
    });

    auto time = [](const httplib::Request&, httplib::Response& res) {
        int64_t now = static_cast<int64_t>(std::time(nullptr));
        res.set_header("Date", HttpDate(now));
        res.set_content(std::to_string(now), "text/plain");
    };
    svr.Get("/v1/time", time);
    svr.Get("/time", time);  // the address the game's settings name for its clock

    svr.Get("/v1/health", [st](const httplib::Request&, httplib::Response& res) {
        if (st->storage.Ping()) res.set_content(R"({"status":"ok"})", "application/json");
        else Error(res, 503, "database unreachable");
    });

    // The known paths with a method they do not take.
    auto notAllowed = [](const char* allow) {
        return [allow](const httplib::Request&, httplib::Response& res) {
            res.set_header("Allow", allow);
            Error(res, 405, "method not allowed");
        };
    };
    svr.Get("/v1/accounts", notAllowed("POST"));
    svr.Put("/v1/accounts", notAllowed("POST"));
    svr.Delete("/v1/accounts", notAllowed("POST"));
    svr.Patch("/v1/accounts", notAllowed("POST"));
    svr.Post(R"(/v1/records/([^/]*))", notAllowed("GET, PUT"));
    svr.Delete(R"(/v1/records/([^/]*))", notAllowed("GET, PUT"));
    svr.Patch(R"(/v1/records/([^/]*))", notAllowed("GET, PUT"));
    for (const char* p : {"/v1/time", "/v1/health", "/time"}) {
        svr.Post(p, notAllowed("GET"));
        svr.Put(p, notAllowed("GET"));
        svr.Delete(p, notAllowed("GET"));
        svr.Patch(p, notAllowed("GET"));
    }

    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const StorageError&) {
            Error(res, 503, "storage unavailable; try again");
        } catch (...) {
            Error(res, 500, "internal error");
        }
    });

    // Answers httplib gives on its own (404, 413, 400 on a broken request) get a JSON body too.
    svr.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const char* reason = res.status == 404   ? "not found"
                             : res.status == 413 ? "body too large"
                             : res.status == 400 ? "bad request"
                                                 : "request refused";
        Error(res, res.status, reason);
        return httplib::Server::HandlerResponse::Handled;
    }));

    if (opt.log) {
        svr.set_logger([st](const httplib::Request& req, const httplib::Response& res) {
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_requestStart).count();
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.1f", ms);
            st->opt.log(std::string(MethodOf(req.method)) + " " + RouteOf(req.path) + " " + std::to_string(res.status) +
                        " " + buf + " ms");
        });
    }
}

}  // namespace srv
