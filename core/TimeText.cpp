/*
 * Turns Unix seconds into fixed-width local time text and back, and keeps such texts in the
 * preferences. Writing takes the clock's present UTC offset and stores it in the text; parsing
 * takes it out again, so a stored moment stays the same when the player's time zone changes. Text
 * that fails a check gives no value, and the key reader then logs a warning and answers as if the
 * key were absent.
 */
#include "core/TimeText.h"

#include <chrono>
#include <cstdio>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

namespace {

// Calendar arithmetic from <chrono> (proleptic Gregorian, days since 1970-01-01).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return sys_days{year{static_cast<int>(y)} / month{m} / day{d}}.time_since_epoch().count();
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{z}}};
    y = static_cast<int>(ymd.year());
    m = static_cast<unsigned>(ymd.month());
    d = static_cast<unsigned>(ymd.day());
}

}  // namespace

std::string FormatTimeText(int64_t unixSeconds, int off) {
    int64_t local = unixSeconds + static_cast<int64_t>(off) * 60;
    // Rounds down, not toward zero, so times before 1970 fall on the right day: local = -1 gives
    // day -1 and secs = 86399, which is 23:59:59.
    int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    int64_t secs = local - days * 86400;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    // The sign is printed on its own, so hours and minutes come from the absolute value: -570
    // prints as -09:30.
    int a = off < 0 ? -off : off;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld%c%02d:%02d", static_cast<long long>(y), m, d,
                  static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                  static_cast<long long>(secs % 60), off < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

std::optional<int64_t> ParseTimeText(const std::string& t) {
    // Exactly YYYY-MM-DDTHH:MM:SS followed by Z or ±HH:MM.
    if (t.size() != 20 && t.size() != 25) return std::nullopt;
    // Reads without a bounds check and relies on the length test above. Signs and spaces are
    // refused, unlike with the usual number parsers.
    auto digits = [&](size_t at, size_t n, int& out) {
        out = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!digits(0, 4, y) || t[4] != '-' || !digits(5, 2, mo) || t[7] != '-' || !digits(8, 2, d) || t[10] != 'T' ||
        !digits(11, 2, h) || t[13] != ':' || !digits(14, 2, mi) || t[16] != ':' || !digits(17, 2, s))
        return std::nullopt;
    int off = 0;
    if (t.size() == 20) {
        if (t[19] != 'Z') return std::nullopt;
    } else {
        int oh, om;
        if ((t[19] != '+' && t[19] != '-') || !digits(20, 2, oh) || t[22] != ':' || !digits(23, 2, om) || oh > 14 ||
            om > 59)
            return std::nullopt;
        off = (oh * 60 + om) * (t[19] == '-' ? -1 : 1);
    }
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes kDays. February passes with 29 here, and the leap year
    // test follows.
    if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 59) return std::nullopt;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return std::nullopt;
    int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // The offset is subtracted to get back to UTC: 19:05 at +09:00 is 10:05 UTC.
    return days * 86400 + h * 3600 + mi * 60 + s - static_cast<int64_t>(off) * 60;
}

std::optional<int64_t> ReadTimeKey(const std::string& key) {
    auto& prefs = eng::E().prefs();
    if (!prefs.HasKey(key)) return std::nullopt;
    auto v = ParseTimeText(prefs.GetString(key));
    if (!v) eng::LogWarning("stored time " + key + " is not readable; treated as absent");
    return v;
}

void WriteTimeKey(const std::string& key, int64_t unixSeconds) {
    eng::E().prefs().SetString(key, FormatTimeText(unixSeconds, eng::E().clock().UtcOffsetMinutes()));
}
