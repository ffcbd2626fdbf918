// Token buckets by key (an address or a player id): each key may make `perMinute`
// requests a minute, in bursts of up to that many. The clock is handed in, so
// tests can step it. Buckets of quiet keys are dropped to bound the memory.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace srv {

class RateLimiter {
public:
    // perMinute <= 0: no limit.
    explicit RateLimiter(double perMinute, size_t maxKeys = 100000) : perMinute_(perMinute), maxKeys_(maxKeys) {}
    // Takes one request from the key's bucket; false when it is empty.
    bool Allow(const std::string& key, double nowSeconds);

private:
    struct Bucket {
        double tokens;
        double at;
    };
    double perMinute_;
    size_t maxKeys_;
    std::mutex mu_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace srv
