/*
 * Runs the HTTP server on libmicrohttpd and hands whole requests to a handler on separate worker
 * threads. The library's event threads call Access repeatedly for a request: first with the
 * headers, then with body pieces, then to get the answer. A complete request is suspended and
 * queued; a worker fills in the response and resumes the connection, and the next Access call
 * sends it. A sweeper thread shuts down connections that deliver a request too slowly. Stop must
 * finish the workers before the library and the sweeper last.
 */
#include "server/Http.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace srv {

// Matches the name exactly and returns the first value. Access stores names in lower case, so
// callers must ask in lower case. A missing and an empty header both give ""; Has tells them
// apart.
std::string HttpRequest::Header(const std::string& name) const {
    for (auto& [k, v] : headers)
        if (k == name) return v;
    return "";
}

bool HttpRequest::Has(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](auto& h) { return h.first == name; });
}

// Keeps one entry per name by overwriting, so a later step can replace an earlier value. The name
// is compared with its case.
void HttpResponse::Set(const std::string& name, const std::string& value) {
    for (auto& [k, v] : headers)
        if (k == name) {
            v = value;
            return;
        }
    headers.emplace_back(name, value);
}

void HttpResponse::Content(std::string text, const std::string& type) {
    body = std::move(text);
    Set("Content-Type", type);
}

namespace {

using Clock = std::chrono::steady_clock;

// One request on its way in: what has arrived so far, and its answer once a
// worker has made it.
struct Pending {
    // Created by the first Access call for a request, kept in the library's per-request pointer
    // and deleted in Completed. Ownership never passes to the job queue, which only borrows it.
    HttpRequest req;
    HttpResponse res;
    bool answered = false;
    ~Pending() {
        if (res.fileFd >= 0) close(res.fileFd);  // the connection ended before the file went out
    }
};

// The fd belongs to the library and is only shut down here, never closed. shut keeps the sweeper
// from doing that again on each pass while the event thread has yet to react.
struct Tracked {
    int fd = -1;
    Clock::time_point deadline;
    bool shut = false;
};

// Gives the numeric form without the port, or "" for a null address or another address family.
std::string AddressText(const sockaddr* sa) {
    char buf[INET6_ADDRSTRLEN] = "";
    if (!sa) return "";
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
    return buf;
}

std::string Lower(std::string s) {
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Two locks with separate duties: mu guards tracked and stopping, jobsMu guards jobs and draining.
// No method here holds both at once. open is atomic because the accept check reads it without a
// lock.
struct HttpServer::Impl {
    HttpOptions opt;
    HttpHandler handler, refusal;
    MHD_Daemon* daemon = nullptr;
    std::mutex mu;
    std::condition_variable cv;
    bool stopping = false;
    std::unordered_map<MHD_Connection*, Tracked> tracked;
    std::atomic<int> open{0};  // connections in all, across the event threads
    std::thread sweeper;
    // Answers are made on worker threads, so a slow database holds a worker,
    // never an event thread with other connections on it.
    std::mutex jobsMu;
    std::condition_variable jobsCv;
    std::deque<std::pair<MHD_Connection*, Pending*>> jobs;
    bool draining = false;
    std::vector<std::thread> workers;

    void Work() {
        std::unique_lock lock(jobsMu);
        for (;;) {
            jobsCv.wait(lock, [&] { return draining || !jobs.empty(); });
            // Draining alone does not end a worker; it leaves only once the queue is empty, so
            // each queued connection is still answered and resumed.
            if (jobs.empty()) return;
            auto [c, p] = jobs.front();
            jobs.pop_front();
            // Released while the handler runs, so other workers can take jobs and event threads
            // can add them.
            lock.unlock();
            Answer(*p);
            // The event thread may send the answer and delete the Pending as soon as this is
            // called, so neither p nor c may be used afterwards.
            MHD_resume_connection(c);
            lock.lock();
        }
    }

    // A handler that throws still produces an answer, made by the refusal callback. answered is
    // set on both paths, which tells the next Access call to send rather than queue again.
    void Answer(Pending& p) {
        try {
            handler(p.req, p.res);
        } catch (...) {
            p.res = HttpResponse{};
            p.res.status = 500;
            p.res.body = "internal error";
            refusal(p.req, p.res);
        }
        p.answered = true;
    }

    Clock::duration Budget() const { return std::chrono::milliseconds(opt.requestTimeoutMs); }

    // Does nothing for a connection that is not tracked, such as one already closed.
    void SetDeadline(MHD_Connection* c, Clock::time_point when) {
        std::lock_guard lock(mu);
        auto it = tracked.find(c);
        if (it != tracked.end()) it->second.deadline = when;
    }

    // A connection whose request has not arrived whole in time is shut down;
    // its event thread then sees the end and frees it.
    void Sweep() {
        // A tenth of the timeout, held between 10 and 200 ms: 1000 ms is checked every 100 ms, 50
        // ms every 10 ms. A late connection can therefore outlive its deadline by about one step.
        const auto step = std::chrono::milliseconds(std::clamp(opt.requestTimeoutMs / 10, 10, 200));
        std::unique_lock lock(mu);
        while (!stopping) {
            // The wait releases mu, which is when Notify and SetDeadline can get in; Stop wakes it
            // early.
            cv.wait_for(lock, step);
            auto now = Clock::now();
            for (auto& [c, t] : tracked)
                if (!t.shut && t.deadline < now) {
                    // Done under mu, which Notify also needs to remove the entry, so the map
                    // cannot change during the pass.
                    shutdown(t.fd, SHUT_RDWR);
                    t.shut = true;
                }
        }
    }

    // Returning MHD_NO makes the library drop the connection. The body is copied because res may
    // be a local of Refuse or part of a Pending that is deleted soon after.
    MHD_Result Queue(MHD_Connection* c, HttpResponse& res) {
        MHD_Response* r = res.fileFd >= 0
                              ? MHD_create_response_from_fd64(res.fileSize, res.fileFd)
                              : MHD_create_response_from_buffer(res.body.size(), res.body.data(), MHD_RESPMEM_MUST_COPY);
        if (res.fileFd >= 0) {
            // Without a response object nobody else would close the file. Setting fileFd to -1
            // then keeps the Pending destructor from closing it a second time.
            if (!r) close(res.fileFd);
            res.fileFd = -1;  // the response owns it now
        }
        if (!r) return MHD_NO;
        for (auto& [k, v] : res.headers) MHD_add_response_header(r, k.c_str(), v.c_str());
        if (res.close) MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
        MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(res.status), r);
        // Gives up only this function's reference; a queued response lives on until the library
        // has sent it.
        MHD_destroy_response(r);
        return ok;
    }

    // The layer's own refusal of a request it will not read on: answered at
    // once and the connection closed, so no body that follows is taken.
    MHD_Result Refuse(MHD_Connection* c, const HttpRequest& req, int status, const char* reason) {
        HttpResponse res;
        res.status = status;
        res.close = true;
        res.body = reason;
        refusal(req, res);
        return Queue(c, res);
    }

    // Framing that is ambiguous or unbounded is refused before any body is read.
    MHD_Result CheckFraming(MHD_Connection* c, const HttpRequest& req) {
        if (req.headers.size() > opt.maxHeaderCount)
            return Refuse(c, req, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, "too many header fields");
        // Chunked bodies announce no size up front, so the limit could not be checked before
        // reading.
        if (req.Has("transfer-encoding")) return Refuse(c, req, 411, "send the body with a Content-Length");
        std::string length;
        int lengths = 0;
        for (auto& [k, v] : req.headers) {
            if (k != "content-length") continue;
            // Repeated lengths are accepted if identical. The counter is 0 for the first one, so
            // nothing is compared until a second appears.
            if (lengths++ && v != length) return Refuse(c, req, 400, "conflicting Content-Length");
            length = v;
        }
        if (lengths == 0) {
            if (req.method == "PUT" || req.method == "POST")
                return Refuse(c, req, 400, "send the body with a Content-Length");
            return MHD_YES;
        }
        // Nineteen digits always fit in 64 unsigned bits, whose largest value has twenty, so
        // stoull below cannot overflow or throw. Signs and spaces are refused too.
        if (length.empty() || length.size() > 19 || length.find_first_not_of("0123456789") != std::string::npos)
            return Refuse(c, req, 400, "bad Content-Length");
        if (std::stoull(length) > opt.maxBodyBytes) return Refuse(c, req, 413, "body too large");
        return MHD_YES;
    }

    MHD_Result Access(MHD_Connection* c, const char* url, const char* method, const char* upload, size_t* uploadSize,
                      void** cls) {
        auto* p = static_cast<Pending*>(*cls);
        // A null pointer marks the first call for a request: only the headers are there. A refusal
        // at this point is queued before any body is taken.
        if (!p) {
            p = new Pending;
            *cls = p;
            p->req.method = method;
            p->req.path = url;
            auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            if (info) p->req.remoteAddr = AddressText(info->client_addr);
            MHD_get_connection_values_n(
                c, MHD_HEADER_KIND,
                [](void* out, MHD_ValueKind, const char* k, size_t kn, const char* v, size_t vn) -> MHD_Result {
                    static_cast<HttpRequest*>(out)->headers.emplace_back(Lower(std::string(k, kn)),
                                                                         v ? std::string(v, vn) : std::string());
                    return MHD_YES;
                },
                &p->req);
            return CheckFraming(c, p->req);
        }
        if (*uploadSize) {
            if (p->req.body.size() + *uploadSize > opt.maxBodyBytes) return MHD_NO;  // the length was checked; cannot happen
            // Setting the size to 0 reports the piece as consumed; the library calls again with
            // more, or with size 0 once the body is complete.
            p->req.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        // Reached on the call after a worker has resumed the connection.
        if (p->answered) return Queue(c, p->res);
        // Whole: the deadline is for arriving, not for the answer. The
        // connection waits, suspended, until a worker has the answer.
        SetDeadline(c, Clock::time_point::max());
        {
            // Suspending and queuing under one lock keeps a worker from resuming the connection
            // before it is suspended. draining is checked under the same lock, so no job can be
            // added after the workers have seen an empty queue and left.
            std::unique_lock lock(jobsMu);
            if (!draining) {
                MHD_suspend_connection(c);
                jobs.emplace_back(c, p);
                lock.unlock();
                jobsCv.notify_one();
                return MHD_YES;
            }
        }
        // Stopping: the workers are finishing; answer here rather than suspend.
        Answer(*p);
        return Queue(c, p->res);
    }

    void Completed(MHD_Connection* c, void** cls) {
        // Clearing the pointer makes the next request on a kept-alive connection start with a
        // fresh Pending.
        delete static_cast<Pending*>(*cls);
        *cls = nullptr;
        // The next request on a kept-alive connection has its own time, after
        // the idle wait that the library itself ends.
        SetDeadline(c, Clock::now() + std::chrono::seconds(opt.idleTimeoutS) + Budget());
    }

    // The first deadline runs from the moment of connecting, so a client that connects and sends
    // nothing is also cut off.
    void Notify(MHD_Connection* c, MHD_ConnectionNotificationCode code) {
        std::lock_guard lock(mu);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            tracked.erase(c);
            --open;
            return;
        }
        ++open;
        auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info) tracked[c] = Tracked{info->connect_fd, Clock::now() + Budget(), false};
    }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {}
// Needed even after a failed Start: Stop copes with a null daemon and no threads, and can be
// called twice.
HttpServer::~HttpServer() { Stop(); }

// Returns the port actually bound, or 0 with error filled in. Port 0 asks the system for a free
// one, so callers must use the returned number.
int HttpServer::Start(const HttpOptions& o, HttpHandler handler, HttpHandler refusal, std::string& error) {
    Impl& m = *impl_;
    m.opt = o;
    m.handler = std::move(handler);
    m.refusal = std::move(refusal);

    sockaddr_storage addr{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    // Both pointers view the same storage, and whichever form parses sets the family. Host names
    // are not resolved.
    if (inet_pton(AF_INET, o.address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(o.port));
    } else if (inet_pton(AF_INET6, o.address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(o.port));
        flags |= MHD_USE_IPv6;
    } else {
        error = "not a numeric address: " + o.address;
        return 0;
    }
    const bool tls = !o.tlsCertPem.empty();
    if (tls) {
        if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
            error = "this libmicrohttpd has no TLS";
            return 0;
        }
        flags |= MHD_USE_TLS;
    }

    using Notify = void (*)(void*, MHD_Connection*, void**, MHD_ConnectionNotificationCode);
    using Completed = void (*)(void*, MHD_Connection*, void**, MHD_RequestTerminationCode);
    using Logger = void (*)(void*, const char*, va_list);
    // Captureless lambdas turn into plain function pointers, as the C library requires; each finds
    // its Impl through the cls argument. Impl is on the heap and must stay at that address while
    // the daemon runs.
    Notify notify = [](void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
        static_cast<Impl*>(cls)->Notify(c, code);
    };
    Completed completed = [](void* cls, MHD_Connection* c, void** con, MHD_RequestTerminationCode) {
        static_cast<Impl*>(cls)->Completed(c, con);
    };
    Logger quiet = [](void*, const char*, va_list) {};
    std::vector<MHD_OptionItem> items = {
        {MHD_OPTION_SOCK_ADDR, 0, &addr},
        {MHD_OPTION_THREAD_POOL_SIZE, std::max(1, o.eventThreads), nullptr},
        // The library shares its limit out among the event threads; the total is
        // held by the accept check below instead, so the threads only backstop it.
        {MHD_OPTION_CONNECTION_LIMIT, std::max(1, o.maxConnections) * std::max(1, o.eventThreads), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, std::max(1, o.idleTimeoutS), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(o.connectionMemory), nullptr},
        {MHD_OPTION_LISTEN_BACKLOG_SIZE, std::max(16, o.backlog), nullptr},
        {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(notify), &m},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(completed), &m},
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(quiet), nullptr},
    };
    if (o.perAddressConnections > 0) items.push_back({MHD_OPTION_PER_IP_CONNECTION_LIMIT, o.perAddressConnections, nullptr});
    if (tls) {
        items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(o.tlsCertPem.c_str())});
        items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(o.tlsKeyPem.c_str())});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});

    auto access = [](void* cls, MHD_Connection* c, const char* url, const char* method, const char*, const char* upload,
                     size_t* uploadSize, void** con) -> MHD_Result {
        return static_cast<Impl*>(cls)->Access(c, url, method, upload, uploadSize, con);
    };
    // Counts connections over all event threads. At 100 allowed and 4 threads the library's own
    // limit is 400, or 100 per thread, so an uneven spread does not refuse clients early.
    auto admit = [](void* cls, const sockaddr*, socklen_t) -> MHD_Result {
        auto* impl = static_cast<Impl*>(cls);
        return impl->open.load() < impl->opt.maxConnections ? MHD_YES : MHD_NO;
    };
    m.daemon = MHD_start_daemon(flags, static_cast<uint16_t>(o.port), admit, &m, access, &m, MHD_OPTION_ARRAY,
                                items.data(), MHD_OPTION_END);
    if (!m.daemon) {
        error = tls ? "cannot listen (or the TLS certificate or key is unusable)" : "cannot listen";
        return 0;
    }
    // Threads start only after the daemon does, so the error returns above leave none to join.
    // Requests that arrive in between wait in the queue.
    m.sweeper = std::thread([&m] { m.Sweep(); });
    for (int i = 0; i < std::max(1, o.threads); ++i) m.workers.emplace_back([&m] { m.Work(); });
    auto* info = MHD_get_daemon_info(m.daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : o.port;
}

void HttpServer::Stop() {
    Impl& m = *impl_;
    if (m.daemon) MHD_quiesce_daemon(m.daemon);  // no new connections
    // The answers being made are finished (their connections resumed) before
    // the library may stop: it must not be stopped with a connection suspended.
    {
        // Set under the lock so that a worker about to sleep cannot miss the change.
        std::lock_guard lock(m.jobsMu);
        m.draining = true;
    }
    m.jobsCv.notify_all();
    for (auto& w : m.workers) w.join();
    m.workers.clear();
    if (m.daemon) {
        // Ends the remaining connections, which calls Completed and Notify. Both take mu, so it
        // must not be held here.
        MHD_stop_daemon(m.daemon);
        m.daemon = nullptr;
    }
    {
        std::lock_guard lock(m.mu);
        // The sweeper goes last, so slow connections are still cut off while the workers and the
        // daemon finish.
        m.stopping = true;
    }
    m.cv.notify_all();
    if (m.sweeper.joinable()) m.sweeper.join();
}

}  // namespace srv
