#include "server/RateLimit.h"

#include <algorithm>

namespace srv {

bool RateLimiter::Allow(const std::string& key, double now) {
    if (perMinute_ <= 0) return true;
    const double rate = perMinute_ / 60.0, cap = perMinute_;
    std::lock_guard lock(mu_);
    if (buckets_.size() >= maxKeys_) {
        // A bucket that has refilled holds no memory of its key worth keeping.
        for (auto it = buckets_.begin(); it != buckets_.end();)
            it = it->second.tokens + (now - it->second.at) * rate >= cap ? buckets_.erase(it) : std::next(it);
        // Still full: every key is busy; forget the lot rather than grow without bound.
        if (buckets_.size() >= maxKeys_) buckets_.clear();
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{cap, now});
    Bucket& b = it->second;
    if (!fresh) b.tokens = std::min(cap, b.tokens + std::max(0.0, now - b.at) * rate);
    b.at = now;
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

}  // namespace srv
