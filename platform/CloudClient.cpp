/*
 * Carries out backup jobs and turns each into a CloudResult. Queue numbers a job, then either
 * serves it on the calling thread, when the folder store is in use, or hands it to a single worker
 * thread that takes jobs in order. Serve picks folder or HTTP, lets Keep have its say on a new
 * account, and the result then waits in results_ until TakeResults. The mutex guards the job list,
 * the results, the ticket counter and the stop flag, and is released while a job is served, so a
 * slow request does not hold up the frame loop.
 */
#include "platform/CloudClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>

#include "platform/Http.h"
#include "platform/Log.h"

namespace eng {

namespace {

struct Body {
    std::string text;
    size_t limit;
    bool tooBig = false;
};

// A return other than n makes curl abort the transfer; tooBig lets ServeHttp tell this abort from
// a network failure.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* b = static_cast<Body*>(user);
    size_t n = size * count;
    if (b->text.size() + n > b->limit) {
        b->tooBig = true;
        return 0;
    }
    b->text.append(data, n);
    return n;
}

// Response headers, names in lower case; bounded like the body.
struct Headers {
    std::map<std::string, std::string> map;
    size_t bytes = 0;
};

// Called once per header line. A line such as `ETag: "ab"` is stored as etag with the value "ab",
// quotes kept; the status line has no colon and is skipped. A repeated name keeps its last value.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* h = static_cast<Headers*>(user);
    size_t n = size * count;
    if ((h->bytes += n) > 64 * 1024) return 0;
    std::string line(data, n);
    size_t colon = line.find(':');
    if (colon == std::string::npos) return n;
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && blank(value.front())) value.erase(value.begin());
    while (!value.empty() && blank(value.back())) value.pop_back();
    h->map[name] = value;
    return n;
}


}  // namespace

std::string Sha256Hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // A failed digest gives an empty text, which equals no real hash.
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1) return "";
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

CloudClient::CloudClient(std::string baseUri, std::string storeDir, long timeoutMs)
    : base_(std::move(baseUri)), dir_(std::move(storeDir)), timeoutMs_(timeoutMs > 0 ? timeoutMs : 5000) {
    static std::once_flag once;
    // The global set-up runs once per process, before any client can start a request.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    owner_ = getpid();
}

CloudClient::~CloudClient() {
    {
        std::lock_guard<std::mutex> lk(mu_);
        // Set under the lock, so the worker cannot miss the wake-up between testing its condition
        // and going to sleep.
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (!worker_.joinable()) return;
    // Destroying a std::thread that is still joinable ends the program, so a forked child moves
    // the handle into a heap object that is never destroyed.
    if (getpid() == owner_) {
        worker_.join();
    } else {
        // A forked child has no copy of the worker thread: nothing to join or stop.
        new std::thread(std::move(worker_));
    }
}

uint64_t CloudClient::Queue(Job job) {
    if (folderStore()) {
        // A few small local files: served at once, so runs are the same every time;
        // the answer still waits in the queue for the next frame.
        {
            std::lock_guard<std::mutex> lk(mu_);
            job.ticket = nextTicket_++;
        }
        // Serve runs without the lock, and so does the job's `keep`, here on the caller's thread.
        CloudResult r = Serve(job);
        r.ticket = job.ticket;
        r.op = job.op;
        {
            std::lock_guard<std::mutex> lk(mu_);
            results_.push_back(std::move(r));
        }
        answered_.notify_all();
        return job.ticket;
    }
    std::lock_guard<std::mutex> lk(mu_);
    // The thread starts with the first server request, so a game that never asks has none.
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    job.ticket = nextTicket_++;
    // Copied first, because the job is moved away on the next line.
    uint64_t t = job.ticket;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return t;
}

std::vector<CloudResult> CloudClient::TakeResults() {
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<CloudResult> out;
    out.swap(results_);
    return out;
}

// True at once if an answer is already queued, false when the time runs out. The answer stays
// queued for TakeResults.
bool CloudClient::WaitForResult(long ms) {
    std::unique_lock<std::mutex> lk(mu_);
    return answered_.wait_for(lk, std::chrono::milliseconds(ms), [this] { return !results_.empty(); });
}

void CloudClient::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lk(mu_);
            wake_.wait(lk, [this] { return stop_ || !jobs_.empty(); });
            // Tested before the job list, so a stop wins over waiting jobs.
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        CloudResult r = Serve(job);
        r.ticket = job.ticket;
        r.op = job.op;
        {
            std::lock_guard<std::mutex> lk(mu_);
            // The answer is dropped on a stop, but Serve has already run `keep`, so a new account
            // is still written down.
            if (stop_) return;
            results_.push_back(std::move(r));
        }
        answered_.notify_all();
    }
}

CloudResult CloudClient::Serve(const Job& job) {
    CloudResult r = folderStore() ? ServeFolder(job) : ServeHttp(job);
    Keep(job, r);
    return r;
}

CloudResult CloudClient::ServeHttp(const Job& job) {
    CloudResult r;
    std::string url, method = "GET";
    if (job.op == CloudOp::CreateAccount) {
        url = CloudJoinUrl(base_, "/v1/accounts");
        method = "POST";
    } else {
        // The id was checked by the game; escape it anyway so it can only name one path segment.
        char* esc = curl_easy_escape(nullptr, job.id.c_str(), static_cast<int>(job.id.size()));
        // An id "a/b" becomes "a%2Fb" and stays one segment.
        url = CloudJoinUrl(base_, "/v1/records/" + std::string(esc ? esc : ""));
        curl_free(esc);
        if (job.op == CloudOp::Put) method = "PUT";
    }
    CURL* c = curl_easy_init();
    if (!c) {
        r.error = "cannot start an HTTP request";
        return r;
    }
    Body body{"", kMaxRecordBytes};
    Headers head;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    std::string auth = "Authorization: Bearer " + job.token;
    if (job.op != CloudOp::CreateAccount) headers = curl_slist_append(headers, auth.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    // An empty Expect header stops curl from asking for a 100 Continue and waiting for it before
    // it sends a larger body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed; its 3xx status goes to Interpret, which reports it as Refused.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs_);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs_);
    // Keeps curl from using signals for timeouts, which is unsuitable off the main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &head);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "clothes-shop/1");
    if (method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // An explicit empty body; without one curl would try to read the POST data from its read
        // callback.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
    } else if (method == "PUT") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
        // Curl does not copy this text, so job.json must stay unchanged until the request has
        // finished.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, job.json.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(job.json.size()));
    }
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    if (rc == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    r.httpStatus = status;
    if (rc != CURLE_OK) {
        // Only transport failures are sorted here; an HTTP error status still counts as CURLE_OK
        // and is judged by Interpret.
        r.status = rc == CURLE_OPERATION_TIMEDOUT ? CloudResult::TimedOut
                   : body.tooBig                  ? CloudResult::BadAnswer
                                                  : CloudResult::Unreachable;
        r.error = body.tooBig ? "answer larger than allowed"
                              : std::string(curl_easy_strerror(rc)) + (errbuf[0] ? std::string(": ") + errbuf : "");
        return r;
    }
    const auto etag = head.map.find("etag"), modified = head.map.find("last-modified");
    return Interpret(job, status, std::move(body.text), etag == head.map.end() ? nullptr : &etag->second,
                     modified == head.map.end() ? -1 : ParseHttpDate(modified->second));
}

}  // namespace eng
