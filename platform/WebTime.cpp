/*
 * Runs one HTTP GET on a worker thread and reduces the response to a time, a bad date or an
 * unreachable server. The worker stores its answer under the mutex, where Poll finds it on a later
 * frame. Destruction cancels the request and joins the thread, which uses this object's members.
 */
#include "platform/WebTime.h"

#include "platform/Http.h"

namespace eng {

namespace {

WebTimeAnswer Ask(const std::string& url, long timeoutMs, const std::atomic<bool>* cancel) {
    WebTimeAnswer a;
    HttpResponse r = HttpGet(url, timeoutMs, cancel);
    if (!r.error.empty() || r.status < 200 || r.status > 299) {
        a.kind = WebTimeAnswer::Unreachable;
        a.detail = r.error.empty() ? "HTTP status " + std::to_string(r.status) : r.error;
        return a;
    }
    auto it = r.headers.find("date");
    // A missing header becomes -1, so it shares the branch below with a date that fails to parse.
    int64_t t = it == r.headers.end() ? -1 : ParseHttpDate(it->second);
    if (t < 0) {
        a.kind = WebTimeAnswer::BadDate;
        a.detail = it == r.headers.end() ? "no Date header" : "unreadable Date header '" + it->second.substr(0, 64) + "'";
        return a;
    }
    a.kind = WebTimeAnswer::Time;
    a.unixSeconds = t;
    return a;
}

}  // namespace

WebTimeRequest::WebTimeRequest(std::string url, long timeoutMs) {
    worker_ = std::thread([this, url = std::move(url), timeoutMs] {
        WebTimeAnswer a = Ask(url, timeoutMs, &cancel_);
        std::lock_guard<std::mutex> lock(mu_);
        answer_ = std::move(a);
    });
}

WebTimeRequest::~WebTimeRequest() {
    // Raised before the join, which would otherwise last until the request ended by itself.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

std::optional<WebTimeAnswer> WebTimeRequest::Poll() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!answer_ || taken_) return std::nullopt;
    taken_ = true;
    return answer_;
}

void WebTimeRequest::Wait() {
    if (worker_.joinable()) worker_.join();
}

}  // namespace eng
