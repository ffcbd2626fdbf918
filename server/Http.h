// The backup server's HTTP layer, on libmicrohttpd: a few event-driven
// threads serve every connection, so a client that trickles its bytes holds
// no thread; a request that has arrived whole is answered on a worker thread. Each request must arrive whole within a deadline, idle
// connections are closed soon, connections are counted per address and in
// all, and a request's headers and body are bounded before the API sees them.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace srv {

struct HttpRequest {
    std::string method;
    std::string path;        // percent-decoded, without the query
    std::string remoteAddr;  // the peer's address as text
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    // The first header of that (lower-case) name, or "".
    std::string Header(const std::string& name) const;
    bool Has(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int fileFd = -1;  // a static file's descriptor, sent instead of the body (and closed)
    unsigned long long fileSize = 0;
    bool close = false;  // answer with Connection: close and end the connection
    void Set(const std::string& name, const std::string& value);
    void Content(std::string text, const std::string& type);
};

struct HttpOptions {
    std::string address = "127.0.0.1";
    int port = 0;                // 0: a free one
    std::string tlsCertPem, tlsKeyPem;  // both set: HTTPS
    int eventThreads = 4;        // each serves many connections: reads, parses, writes
    int threads = 16;            // workers that make the answers (the database calls)
    int maxConnections = 512;    // in all
    int perAddressConnections = 32;  // 0: no limit per address
    int requestTimeoutMs = 5000;     // a request (headers and body) must arrive whole within this
    int idleTimeoutS = 3;            // an idle keep-alive connection is closed after this
    size_t maxBodyBytes = 64 * 1024;
    size_t maxHeaderCount = 64;
    size_t connectionMemory = 32 * 1024;  // per connection: the request line and headers must fit
    int backlog = 1024;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    // Starts serving; returns the port, or 0 (with `error` set) when it cannot.
    // `handler` runs on a worker thread once a request has arrived whole;
    // `refusal` fills in the body of the layer's own refusals (status set).
    int Start(const HttpOptions& options, HttpHandler handler, HttpHandler refusal, std::string& error);
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace srv
