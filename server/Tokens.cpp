/*
 * Turns random bytes from OpenSSL into hex ids and tokens, and turns a token into the digest that
 * gets compared. NewPlayerId and NewToken share RandomHex; Sha256Hex runs the raw digest from
 * HashToken through Hex. A failed random or digest call surfaces as std::runtime_error.
 */
#include "server/Tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace srv {
namespace {

std::string Hex(const unsigned char* p, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kHex[p[i] >> 4];
        out += kHex[p[i] & 15];
    }
    return out;
}

std::string RandomHex(size_t bytes) {
    unsigned char buf[64];
    if (bytes > sizeof buf || RAND_bytes(buf, static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes from the system");
    std::string out = Hex(buf, bytes);
    // A plain memset on a buffer about to go out of scope may be optimised away; this call is not.
    OPENSSL_cleanse(buf, sizeof buf);
    return out;
}

}  // namespace

std::string NewPlayerId() { return RandomHex(16); }
std::string NewToken() { return RandomHex(32); }

bool LooksLikeToken(const std::string& t) {
    if (t.size() != 64) return false;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string HashToken(const std::string& token) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(token.data(), token.size(), md, &n, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("sha-256 failed");
    return std::string(reinterpret_cast<char*>(md), n);
}

std::string Sha256Hex(const std::string& bytes) {
    std::string raw = HashToken(bytes);
    return Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

bool SameHash(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp needs equal lengths, and the empty check keeps two blank hashes from matching.
    return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace srv
