// The backup record built from and copied into the controller, the account kept
// in the data folder, and the account code that moves it to another computer.
#pragma once
#include <optional>
#include <string>

#include "persistence/TotalData.h"

class GameManager;

namespace cloud {

// Every member from the controller field of the same name (`getCoin` from `getCoinTot`).
TotalData FromGame(const GameManager& gm, const std::string& userName);
// Every member but `userName` into the controller (`getCoinTot` from `getCoin`).
void ApplyToGame(const TotalData& d, GameManager& gm);

// The account: which store it belongs to, the player id and its secret token.
struct Account {
    std::string server;  // the store's key: the server's `uri`, or "folder:" and the store folder
    std::string id, token;
};
inline constexpr const char* kAccountFile = "cloudAccount.json";
// The account of this data folder for `server` (each store has its own); nothing
// when absent or damaged.
std::optional<Account> LoadAccount(const std::string& dataDir, const std::string& server);
// Written atomically with owner-only permissions; an account it replaces is kept in the file.
bool SaveAccount(const std::string& dataDir, const Account& a);
// Log-out: this data folder forgets its account for `server` (the account code
// brings it back). True when none is left.
bool ForgetAccount(const std::string& dataDir, const std::string& server);

// The account code: "<id>-<token>-<check>", the check being four hex digits over
// both, so a mistyped code is refused before it is used.
std::string AccountCode(const Account& a);
std::optional<Account> ParseAccountCode(const std::string& code, const std::string& server);

}  // namespace cloud
