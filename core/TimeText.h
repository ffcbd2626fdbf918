// The one text form of the stored times ("LastTime", "QuestDay", "SaveTime",
// "SearchTime"): ISO-8601 local time with its offset, e.g. 2026-12-23T19:05:00+09:00.
// It does not depend on the player's locale, and anything else reads as absent.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

std::string FormatTimeText(int64_t unixSeconds, int utcOffsetMinutes);
// Seconds since the epoch, or nothing for text that is not in that form.
std::optional<int64_t> ParseTimeText(const std::string& text);
// Reads a stored time key; an absent or unparsable value gives nothing.
std::optional<int64_t> ReadTimeKey(const std::string& key);
void WriteTimeKey(const std::string& key, int64_t unixSeconds);
