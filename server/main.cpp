// shop-server: the backup server for the game's cloud save.
//   shop-server [--address 127.0.0.1] [--port 8765] [--db sqlite:PATH | --db postgresql://...]
//               [--tls-cert FILE --tls-key FILE] [--tables data/tables.json] [--web-root DIR] ...
// Run with --help for every flag. Prints "listening on URL" once it accepts.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "platform/JsonLimit.h"
#include "server/Api.h"
#include "server/ListenLine.h"

namespace {

// These defaults apply when a flag is absent. kUsage repeats the address, port, database and pool
// values as plain text, so change both together.
struct Flags {
    std::string address = "127.0.0.1";
    int port = 8765;
    std::string db = "sqlite:shop-backup.db";
    std::string tlsCert, tlsKey, tables;
    int pool = 16;
    bool quiet = false;
    srv::HttpOptions http;
    srv::ApiOptions api;
};

const char* kUsage =
    "usage: shop-server [flags]\n"
    "  --address ADDR         listen address (default 127.0.0.1)\n"
    "  --port N               port, 0 picks a free one (default 8765)\n"
    "  --db URL               sqlite:PATH (default sqlite:shop-backup.db) or postgresql://...\n"
    "  --tls-cert FILE        serve HTTPS with this certificate (PEM) ...\n"
    "  --tls-key FILE         ... and this private key (PEM)\n"
    "  --tables FILE          the game's tables.json: records are checked against its sizes\n"
    "  --max-body BYTES       larger request bodies get 413 (default 65536)\n"
    "  --create-rate N        accounts per address per minute, 0 = no limit (default 10)\n"
    "  --write-rate N         record writes per account per minute (default 60)\n"
    "  --address-rate N       record requests per address per minute (default 600)\n"
    "  --trust-forwarded-for  behind a reverse proxy: the client address is the last X-Forwarded-For entry\n"
    "  --cors-origin ORIGIN   a browser origin (scheme://host[:port]) allowed to call the API; repeatable\n"
    "  --web-root DIR         serve this folder's files at / (a browser build of the game)\n"
    "  --threads N            threads that answer requests (the database calls; default 16)\n"
    "  --pool N               PostgreSQL connections (default 16)\n"
    "  --request-timeout-ms N a request (headers and body) must arrive whole within this (default 5000)\n"
    "  --keep-alive-s N       an idle connection is closed after N seconds (default 3)\n"
    "  --max-connections N    open connections in all (default 512)\n"
    "  --connections-per-address N  open connections from one address, 0 = no limit (default 32)\n"
    "  --quiet                no request log\n"
    "  --help                 this text\n";

// Log is also handed to the API as its log callback, so lines may arrive from several threads; the
// lock keeps each line whole.
std::mutex g_logMu;
void Log(const std::string& line) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // gmtime_r fills the caller's tm instead of a shared static one, which is why the time can be
    // formatted before the lock is taken.
    gmtime_r(&t, &tm);
    char ts[32];
    std::strftime(ts, sizeof ts, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::lock_guard lock(g_logMu);
    std::cerr << ts << " " << line << std::endl;
}

// An origin as a browser sends it: scheme, host and maybe a port, no path.
bool ValidOrigin(const std::string& o) {
    auto scheme = o.find("://");
    // The whole text before "://" is compared, case included, so "httpx" and "HTTP" are both
    // refused.
    if (scheme == std::string::npos || (o.compare(0, scheme, "http") != 0 && o.compare(0, scheme, "https") != 0))
        return false;
    std::string rest = o.substr(scheme + 3);
    // Even a lone trailing slash counts as a path and is refused, since a browser's Origin header
    // carries none.
    return !rest.empty() && rest.find_first_of("/?# ") == std::string::npos;
}

// On false the reason is already on stderr and main exits with 2. A repeated flag overwrites its
// earlier value, except --cors-origin, which adds to a list.
bool ParseFlags(int argc, char** argv, Flags& f) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves the loop's own i onto the value, so the next round starts at the following flag.
        // The value is taken as it stands, even if it begins with dashes.
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        // The whole text must be a number: "80x" stops strtod at the x, so *end is not the
        // terminator and the value is refused. Both bounds are allowed values.
        auto number = [&](double& out, double lo, double hi) {
            std::string v;
            if (!next(v)) return false;
            char* end = nullptr;
            out = std::strtod(v.c_str(), &end);
            return end && *end == '\0' && !v.empty() && out >= lo && out <= hi;
        };
        double n = 0;
        std::string v;
        // In the chain below the comma binds looser than the assignment, so ok holds just the
        // result of the check and the field is set in a second step. The casts drop a fraction:
        // --threads 2.7 gives 2.
        bool ok = true;
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (a == "--address") ok = next(f.address);
        else if (a == "--db") ok = next(f.db);
        else if (a == "--tls-cert") ok = next(f.tlsCert);
        else if (a == "--tls-key") ok = next(f.tlsKey);
        else if (a == "--tables") ok = next(f.tables);
        else if (a == "--web-root") ok = next(f.api.webRoot);
        else if (a == "--cors-origin") ok = next(v) && ValidOrigin(v), f.api.corsOrigins.push_back(v);
        else if (a == "--trust-forwarded-for") f.api.trustForwardedFor = true;
        else if (a == "--quiet") f.quiet = true;
        else if (a == "--port") ok = number(n, 0, 65535), f.port = static_cast<int>(n);
        else if (a == "--max-body") ok = number(n, 1024, 64 << 20), f.api.maxBodyBytes = static_cast<size_t>(n);
        else if (a == "--create-rate") ok = number(n, 0, 1e9), f.api.createPerMinute = n;
        else if (a == "--write-rate") ok = number(n, 0, 1e9), f.api.writePerMinute = n;
        else if (a == "--address-rate") ok = number(n, 0, 1e9), f.api.addressPerMinute = n;
        else if (a == "--threads") ok = number(n, 1, 256), f.http.threads = static_cast<int>(n);
        else if (a == "--pool") ok = number(n, 1, 1024), f.pool = static_cast<int>(n);
        else if (a == "--keep-alive-s") ok = number(n, 1, 3600), f.http.idleTimeoutS = static_cast<int>(n);
        else if (a == "--request-timeout-ms") ok = number(n, 10, 600000), f.http.requestTimeoutMs = static_cast<int>(n);
        else if (a == "--max-connections") ok = number(n, 1, 100000), f.http.maxConnections = static_cast<int>(n);
        else if (a == "--connections-per-address")
            ok = number(n, 0, 100000), f.http.perAddressConnections = static_cast<int>(n);
        else {
            std::cerr << "unknown flag " << a << "\n" << kUsage;
            return false;
        }
        if (!ok) {
            std::cerr << "bad or missing value for " << a << "\n";
            return false;
        }
    }
    // Comparing the two empty() results is an exclusive or: it is true when exactly one of the
    // files was given.
    if (f.tlsCert.empty() != f.tlsKey.empty()) {
        std::cerr << "--tls-cert and --tls-key go together\n";
        return false;
    }
    return true;
}

// A missing file and an empty one both give an empty string, and the TLS check in main reports
// either as unreadable.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return in ? ss.str() : std::string();
}

// A URL for the log: the database address without its password.
std::string Redacted(const std::string& url) {
    auto scheme = url.find("://");
    auto at = url.find('@');
    // A file path such as sqlite:shop-backup.db has no "://" and comes back unchanged.
    if (scheme == std::string::npos || at == std::string::npos || at < scheme) return url;
    // The search starts behind "://" so that the scheme's own colon is not found. If the first
    // colon lies after the '@' it belongs to the port, and there is no password to cut.
    auto colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    // The user name and everything from the '@' on are kept: user:pw@host becomes user:***@host.
    return url.substr(0, colon) + ":***" + url.substr(at);
}

}  // namespace

// Exit codes: 2 for bad flags or game tables, 1 when the database, the TLS files, the API or the
// listener fails, 0 after a stop signal.
int main(int argc, char** argv) {
    Flags f;
    if (!ParseFlags(argc, argv, f)) return 2;

    // SIGINT and SIGTERM end the server cleanly; the main thread waits for
    // them, so every other thread starts with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the mask of its creator, so this has to come before anything that may
    // start threads. sigwait below also needs the signals blocked, or their default action would
    // end the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then returns an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // Without --tables, f.api.limits keeps the value ApiOptions starts with.
    if (!f.tables.empty()) {
        nlohmann::json t = eng::ParseJsonBounded(ReadFile(f.tables));
        if (t.is_discarded() || !t.is_object() || !t.contains("scene")) {
            std::cerr << "cannot read the game tables from " << f.tables << "\n";
            return 2;
        }
        f.api.limits = TotalDataLimitsFromScene(t["scene"]);
    }

    std::unique_ptr<srv::Storage> storage;
    try {
        storage = srv::OpenStorage(f.db, f.pool);
        // An empty string means the check passed; otherwise the text is the reason, and the server
        // does not start.
        std::string check = storage->CheckIntegrity();
        if (!check.empty()) {
            Log("database check failed: " + check);
            return 1;
        }
    } catch (const std::exception& e) {
        Log(std::string("cannot open the database: ") + e.what());
        return 1;
    }
    Log("database " + Redacted(f.db) + " checked clean");

    if (!f.tlsCert.empty()) {
        // The options take the PEM text, not the paths, so both files are read once here.
        f.http.tlsCertPem = ReadFile(f.tlsCert);
        f.http.tlsKeyPem = ReadFile(f.tlsKey);
        if (f.http.tlsCertPem.empty() || f.http.tlsKeyPem.empty()) {
            Log("cannot read the TLS certificate or key");
            return 1;
        }
    }
    // --quiet just leaves the API without this callback; the start, stop and error lines from main
    // are still logged.
    if (!f.quiet) f.api.log = Log;
    std::unique_ptr<srv::Api> api;
    try {
        api = std::make_unique<srv::Api>(*storage, f.api);
    } catch (const std::exception& e) {
        Log(e.what());
        return 1;
    }
    f.http.address = f.address;
    f.http.port = f.port;
    // The HTTP layer gets the same body limit as the API, so --max-body has to be set in one place
    // only.
    f.http.maxBodyBytes = f.api.maxBodyBytes;
    // Declared after api and storage, so on return it is destroyed first, then the API its
    // handlers call, then the storage.
    srv::HttpServer http;
    std::string error;
    // Both handlers capture the api pointer by reference, so api must stay alive and unchanged
    // while the server runs.
    auto handle = [&api](const srv::HttpRequest& q, srv::HttpResponse& r) { api->Handle(q, r); };
    auto refused = [&api](const srv::HttpRequest& q, srv::HttpResponse& r) { api->Refused(q, r); };
    // Returns the port in use, which differs from f.port when --port 0 asked for a free one; the
    // URL below therefore uses this value. Zero or less means failure, with the reason in error.
    int port = http.Start(f.http, handle, refused, error);
    if (port <= 0) {
        Log(error + " on " + f.address + ":" + std::to_string(f.port));
        return 1;
    }
    std::string url = std::string(f.tlsCert.empty() ? "http" : "https") + "://" + f.address + ":" + std::to_string(port);
    Log(srv::kListeningPrefix + url);
    // Repeated on stdout without the timestamp, and flushed by endl, so a program that started the
    // server can read the line at once.
    std::cout << srv::kListeningPrefix << url << std::endl;
    int sig = 0;
    // Main sleeps here until a stop signal arrives. The code after it runs as ordinary code, not
    // in a signal handler, so it may take locks and write to streams.
    sigwait(&stopSignals, &sig);
    Log("stopping");
    http.Stop();
    return 0;
}
