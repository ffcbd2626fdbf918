// JSON from outside the program (save files, preferences, imports, backup records,
// server requests) is parsed with a nesting bound: a deeply nested document would
// otherwise overflow the stack when it is copied or walked.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace eng {

// Far above anything the game writes (its records nest three levels at most).
constexpr int kMaxJsonDepth = 32;

// Parses `text`; a syntax error or nesting deeper than `maxDepth` gives a
// discarded value (test with is_discarded()), never an exception.
template <class Json = nlohmann::json>
Json ParseJsonBounded(const std::string& text, int maxDepth = kMaxJsonDepth) {
    struct TooDeep {};
    try {
        typename Json::parser_callback_t cb = [maxDepth](int depth, typename Json::parse_event_t, Json&) {
            if (depth > maxDepth) throw TooDeep{};
            return true;
        };
        return Json::parse(text, cb, /*allow_exceptions=*/false);
    } catch (const TooDeep&) {
        return Json(Json::value_t::discarded);
    }
}

}  // namespace eng
