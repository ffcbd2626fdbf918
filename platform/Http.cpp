#include "platform/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace eng {

namespace {

constexpr size_t kMaxBody = 1 << 20;  // bytes; the time check needs only headers

struct Transfer {
    HttpResponse* res;
    bool tooBig = false;
};

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->res->body.size() + n > kMaxBody) {
        t->tooBig = true;
        return 0;  // makes curl stop with a write error
    }
    t->res->body.append(data, n);
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after "100 Continue", say): earlier headers belong to another answer.
        t->res->headers.clear();
        return n;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) return n;
    std::string name = Trim(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string value = Trim(line.substr(colon + 1));
    if (name.empty()) return n;
    auto [it, fresh] = t->res->headers.emplace(name, value);
    if (!fresh) it->second += ", " + value;
    return n;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResponse HttpGet(const std::string& url, long timeoutMs) {
    HttpResponse res;
    GlobalInit();
    CURL* c = curl_easy_init();
    if (!c) {
        res.error = "cannot start an HTTP request";
        return res;
    }
    Transfer t{&res};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(1L, timeoutMs));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // timeouts without SIGALRM, safe off the main thread
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "clothes-shop/1");
    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &res.status);
    } else {
        // A cut-off answer is no answer: keep nothing of it.
        res.status = 0;
        res.headers.clear();
        res.body.clear();
        if (t.tooBig) res.error = "response body larger than 1 MiB";
        else res.error = std::string(curl_easy_strerror(rc)) + (errbuf[0] ? std::string(": ") + errbuf : std::string());
    }
    curl_easy_cleanup(c);
    return res;
}

int64_t ParseHttpDate(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty()) return -1;
    time_t t = curl_getdate(s.c_str(), nullptr);
    return t < 0 ? -1 : static_cast<int64_t>(t);
}

}  // namespace eng
