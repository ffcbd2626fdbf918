#include "platform/CloudClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/Log.h"

namespace eng {

namespace {

struct Body {
    std::string text;
    size_t limit;
    bool tooBig = false;
};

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

// Ids the folder store hands out are hex; nothing else may name one of its files.
bool IsStoreId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Compares without stopping at the first difference.
bool SameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

std::string JoinUrl(const std::string& base, const std::string& path) {
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + path;
}

}  // namespace

bool MakeOwnerOnly(const std::string& path) { return chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0; }

bool WriteOwnerOnlyAtomic(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".tmp" + RandomHex(4);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        LogWarning("cannot write " + path);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(tmp.c_str());
        LogWarning("cannot write " + path);
    }
    return ok;
}

std::string RandomHex(size_t bytes) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string raw(bytes, '\0');
    size_t got = 0;
    while (got < bytes) {
        ssize_t n = read(fd, raw.data() + got, bytes - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != bytes) return "";
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

CloudClient::CloudClient(std::string baseUri, std::string storeDir, long timeoutMs)
    : base_(std::move(baseUri)), dir_(std::move(storeDir)), timeoutMs_(timeoutMs > 0 ? timeoutMs : 5000) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    owner_ = getpid();
}

CloudClient::~CloudClient() {
    {
        std::lock_guard<std::mutex> lk(mu_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (!worker_.joinable()) return;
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
        CloudResult r = ServeFolder(job);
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
    uint64_t t = job.ticket;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return t;
}

uint64_t CloudClient::CreateAccount() { return Queue({0, CloudOp::CreateAccount, "", "", "", -1}); }
uint64_t CloudClient::Put(const std::string& id, const std::string& token, const std::string& json, int64_t savedAt) {
    return Queue({0, CloudOp::Put, id, token, json, savedAt});
}
uint64_t CloudClient::Get(const std::string& id, const std::string& token) {
    return Queue({0, CloudOp::Get, id, token, "", -1});
}

std::vector<CloudResult> CloudClient::TakeResults() {
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<CloudResult> out;
    out.swap(results_);
    return out;
}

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
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        CloudResult r = Serve(job);
        r.ticket = job.ticket;
        r.op = job.op;
        {
            std::lock_guard<std::mutex> lk(mu_);
            if (stop_) return;
            results_.push_back(std::move(r));
        }
        answered_.notify_all();
    }
}

CloudResult CloudClient::Serve(const Job& job) { return folderStore() ? ServeFolder(job) : ServeHttp(job); }

CloudResult CloudClient::ServeHttp(const Job& job) {
    CloudResult r;
    std::string url, method = "GET";
    if (job.op == CloudOp::CreateAccount) {
        url = JoinUrl(base_, "/v1/accounts");
        method = "POST";
    } else {
        // The id was checked by the game; escape it anyway so it can only name one path segment.
        char* esc = curl_easy_escape(nullptr, job.id.c_str(), static_cast<int>(job.id.size()));
        url = JoinUrl(base_, "/v1/records/" + std::string(esc ? esc : ""));
        curl_free(esc);
        if (job.op == CloudOp::Put) method = "PUT";
    }
    CURL* c = curl_easy_init();
    if (!c) {
        r.error = "cannot start an HTTP request";
        return r;
    }
    Body body{"", kMaxRecordBytes};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    std::string auth = "Authorization: Bearer " + job.token;
    if (job.op != CloudOp::CreateAccount) headers = curl_slist_append(headers, auth.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs_);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs_);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "clothes-shop/1");
    if (method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
    } else if (method == "PUT") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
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
        r.status = rc == CURLE_OPERATION_TIMEDOUT ? CloudResult::TimedOut
                   : body.tooBig                  ? CloudResult::BadAnswer
                                                  : CloudResult::Unreachable;
        r.error = body.tooBig ? "answer larger than allowed"
                              : std::string(curl_easy_strerror(rc)) + (errbuf[0] ? std::string(": ") + errbuf : "");
        return r;
    }
    if (job.op == CloudOp::CreateAccount) {
        if (status != 201 && status != 200) {
            r.status = status == 429 || status >= 500 ? CloudResult::Unreachable : CloudResult::Refused;
            r.error = "account refused, status " + std::to_string(status);
            return r;
        }
        auto j = nlohmann::json::parse(body.text, nullptr, false);
        if (!j.is_object() || !j.contains("id") || !j.contains("token") || !j["id"].is_string() ||
            !j["token"].is_string()) {
            r.status = CloudResult::BadAnswer;
            r.error = "account answer is not an id and a token";
            return r;
        }
        r.id = j["id"].get<std::string>();
        r.token = j["token"].get<std::string>();
        r.status = CloudResult::Ok;
        return r;
    }
    if (status == 200) {
        r.status = CloudResult::Ok;
        if (job.op == CloudOp::Get) r.body = std::move(body.text);
    } else if (status == 404 && job.op == CloudOp::Get) {
        r.status = CloudResult::NotFound;
    } else {
        r.status = status == 429 || status >= 500 ? CloudResult::Unreachable : CloudResult::Refused;
        r.error = "status " + std::to_string(status);
    }
    return r;
}

CloudResult CloudClient::ServeFolder(const Job& job) {
    CloudResult r;
    // A link at the store's name is never followed: nothing outside the data folder is made owner-only or written.
    struct stat st {};
    if (::lstat(dir_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        r.error = "the backup folder is a link or not a folder; it is not used";
        return r;
    }
    if (!MakeDirs(dir_) || chmod(dir_.c_str(), S_IRWXU) != 0) {
        r.error = "cannot make the backup folder";
        return r;
    }
    if (job.op == CloudOp::CreateAccount) {
        r.id = RandomHex(16);
        r.token = RandomHex(32);
        if (r.id.empty() || r.token.empty()) {
            r.error = "no random source";
            return r;
        }
        std::string path = dir_ + "/" + r.id + ".json";
        if (!WriteOwnerOnlyAtomic(path, nlohmann::json{{"token", r.token}}.dump())) {
            r.error = "cannot write the account";
            return r;
        }
        r.status = CloudResult::Ok;
        return r;
    }
    if (!IsStoreId(job.id)) {
        r.status = CloudResult::Refused;
        r.error = "not an id of this store";
        return r;
    }
    std::string path = dir_ + "/" + job.id + ".json";
    auto text = ReadFile(path);
    if (!text) {
        r.status = CloudResult::Refused;
        r.error = "unknown account";
        return r;
    }
    auto j = text->size() <= kMaxRecordBytes + 256 ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!j.is_object() || !j.contains("token") || !j["token"].is_string()) {
        r.status = CloudResult::BadAnswer;
        r.error = "damaged account file";
        return r;
    }
    if (!SameSecret(j["token"].get<std::string>(), job.token)) {
        r.status = CloudResult::Refused;
        r.error = "wrong token";
        return r;
    }
    if (job.op == CloudOp::Put) {
        j["record"] = job.json;
        j["savedAt"] = job.savedAt;
        if (!WriteOwnerOnlyAtomic(path, j.dump())) {
            r.status = CloudResult::Unreachable;
            r.error = "cannot write the record";
            return r;
        }
        r.status = CloudResult::Ok;
        return r;
    }
    if (!j.contains("record") || !j["record"].is_string()) {
        r.status = CloudResult::NotFound;
        return r;
    }
    r.body = j["record"].get<std::string>();
    if (j.contains("savedAt") && j["savedAt"].is_number_integer()) r.savedAt = j["savedAt"].get<int64_t>();
    r.status = CloudResult::Ok;
    return r;
}

}  // namespace eng
