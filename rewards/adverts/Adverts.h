// Helpers of the adverts feature that other code and tests read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class GameManager;

namespace adverts {

// Coins of the level reward for shop level `level`: (level + 1) x the band's unit.
int64_t LevelRewardAmount(int level);
// The shop has a gift to claim now: one not resting, and an advert or a pass to pay for it.
bool ShopClaimable(const GameManager& gm);
// The pass rule: a pass is spent for the reward at once, else an advert is shown.
void PassRule(GameManager& gm, int kind);
// Advert `a`'s reward is resting after its last use.
bool Cooling(const GameManager& gm, size_t a);
// Whole seconds of a time (the fraction dropped), and the same as "Mm Ss".
int TruncSec(float t);
std::string MinSec(float seconds);

}  // namespace adverts
