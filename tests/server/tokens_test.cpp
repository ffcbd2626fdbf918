// Tokens, their hashes and the rate limiter.
#include <set>

#include <gtest/gtest.h>

#include "server/RateLimit.h"
#include "server/Tokens.h"

namespace {

// Checks token making and hashing, hash comparison and the rate limiter through plain calls, with
// no server or database. Allow is handed its time in seconds, so the tests move the clock by
// changing a number and never sleep.
TEST(Tokens, AreFreshRandomHexAndHashToThirtyTwoBytes) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string t = srv::NewToken(), id = srv::NewPlayerId();
        EXPECT_TRUE(srv::LooksLikeToken(t));
        EXPECT_EQ(id.size(), 32u);
        // Tokens and ids share one set, and insert reports false for a value seen before.
        EXPECT_TRUE(seen.insert(t).second && seen.insert(id).second);
        EXPECT_EQ(srv::HashToken(t).size(), 32u);
    }
    // SHA-256 of "abc", a published test vector.
    EXPECT_EQ(srv::HashToken("abc").substr(0, 4), std::string("\xba\x78\x16\xbf", 4));
    for (const char* bad : {"", "ABCDEF", "g000000000000000000000000000000000000000000000000000000000000000"})
        EXPECT_FALSE(srv::LooksLikeToken(bad)) << bad;
}

TEST(Tokens, SameHashComparesWholeValues) {
    std::string a = srv::HashToken("x"), b = srv::HashToken("y");
    EXPECT_TRUE(srv::SameHash(a, a));
    EXPECT_FALSE(srv::SameHash(a, b));
    EXPECT_FALSE(srv::SameHash(a, a.substr(0, 31)));
    EXPECT_FALSE(srv::SameHash("", "")) << "an empty stored hash never matches";
}

TEST(RateLimiter, AllowsABurstPerKeyThenRefillsWithTime) {
    srv::RateLimiter lim(3);  // three a minute
    double t = 1000;
    EXPECT_TRUE(lim.Allow("a", t));
    EXPECT_TRUE(lim.Allow("a", t));
    EXPECT_TRUE(lim.Allow("a", t));
    EXPECT_FALSE(lim.Allow("a", t));
    EXPECT_TRUE(lim.Allow("b", t)) << "keys are counted apart";
    // Three a minute is one every 20 seconds: 19 is too early, 21 gives back one request, and a
    // second at that same moment is refused.
    EXPECT_FALSE(lim.Allow("a", t + 19)) << "one request comes back after 20 s";
    EXPECT_TRUE(lim.Allow("a", t + 21));
    EXPECT_FALSE(lim.Allow("a", t + 21));
    EXPECT_FALSE(lim.Allow("a", t - 100)) << "a clock that steps back refills nothing";
}

TEST(RateLimiter, ZeroMeansNoLimitAndMemoryIsBounded) {
    srv::RateLimiter open(0);
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(open.Allow("a", 0));
    srv::RateLimiter small(1, 10);
    // A hundred different keys meet a bound of 10, and each newcomer must still get its first
    // request.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(small.Allow("k" + std::to_string(i), 0)) << i;
}

}  // namespace
