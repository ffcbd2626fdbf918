// The workshop's rules that are plain arithmetic on its data, kept apart so the
// popups, the countdown and the tests read the same numbers.
#pragma once
#include <cstdint>
#include <string>

class GameManager;

namespace workshop {

inline constexpr int kSlots = 3;

// A slot's item is done once its time is at or below 0 (an advert shortcut or the
// catch-up for time away can take it below 0 before the countdown clamps it).
inline bool SlotFinished(float secondsLeft) { return !(secondsLeft > 0); }

// Slot `m` holds an item, running or done: busy and naming a real item.
bool HoldsItem(const GameManager& gm, int m);

// Gold to finish an item now: one gold per few whole minutes left, plus a base;
// never below 1 while the item runs, 0 once it is done.
int FinishPrice(float secondsLeft);

// Price of opening slot `m`, or -1 when that slot is not for sale (slot 0 comes free,
// and there is no slot 3 or above).
int64_t RoomPrice(int m);

// "Hh Mm Ss" of a slot's countdown and "Hh Mm " of an item's making time, hours wrapping at 24.
std::string CountdownText(float seconds);
std::string MakingTimeText(float seconds);

// A text of the workshop with "{0}" replaced.
std::string Format(const std::string& key, const std::string& arg);

}  // namespace workshop
