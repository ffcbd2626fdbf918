// Player ids and secret tokens. A token is 256 random bits shown to the player
// once; the server keeps only its SHA-256 and compares in constant time.
#pragma once
#include <string>

namespace srv {

std::string NewPlayerId();   // 32 hex characters (128 random bits)
std::string NewToken();      // 64 hex characters (256 random bits)
// True for text shaped like a token (64 lowercase hex characters).
bool LooksLikeToken(const std::string& token);
std::string HashToken(const std::string& token);  // 32 raw bytes
std::string Sha256Hex(const std::string& bytes);  // 64 lowercase hex characters
// Constant time in the contents (the lengths are not secret).
bool SameHash(const std::string& a, const std::string& b);

}  // namespace srv
