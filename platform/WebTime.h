// Asks a web server for the time: the "Date" header of a GET, fetched on a worker
// thread so the frame loop never waits; the frame loop polls for the answer.
// (A browser build answers the same calls with a fetch.)
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace eng {

struct WebTimeAnswer {
    enum Kind {
        Time,         // the server's time in `unixSeconds`
        Unreachable,  // no answer in time, or an answer that is not a success
        BadDate,      // a success whose "Date" header is missing or not a strict HTTP date
    };
    Kind kind = Unreachable;
    int64_t unixSeconds = -1;
    std::string detail;  // for the log
};

class WebTimeRequest {
public:
    WebTimeRequest(std::string url, long timeoutMs);
    // Stops a request still running and waits for its thread (at most a moment).
    ~WebTimeRequest();
    WebTimeRequest(const WebTimeRequest&) = delete;
    WebTimeRequest& operator=(const WebTimeRequest&) = delete;

    // The answer once it has come, handed out once; nothing before.
    std::optional<WebTimeAnswer> Poll();
    // Blocks until the answer is there (tests use it instead of waiting on frames).
    void Wait();

private:
    std::mutex mu_;
    std::optional<WebTimeAnswer> answer_;
    bool taken_ = false;
    std::atomic<bool> cancel_{false};
    std::thread worker_;
};

}  // namespace eng
