// The stored time form: one fixed ISO-8601 text, anything else reads as absent.
#include <gtest/gtest.h>

#include "TestGame.h"
#include "core/TimeText.h"

// Pins the conversion between Unix seconds and the stored text, first through the plain functions,
// then through the preference keys of a running shop. The offset is in minutes, so 540 gives
// +09:00, and it changes only how an instant is written, not which instant is read back.
TEST(TimeText, FormatsLocalTimeWithItsOffset) {
    EXPECT_EQ(FormatTimeText(1798416000, 540), "2026-12-28T09:00:00+09:00");
    EXPECT_EQ(FormatTimeText(1798416000, -300), "2026-12-27T19:00:00-05:00");
    EXPECT_EQ(FormatTimeText(0, 0), "1970-01-01T00:00:00+00:00");
}

TEST(TimeText, RoundTripsAcrossOffsets) {
    // Epoch, a leap day, a midnight and the last second of 2099; the offsets run from -12:00 to
    // +14:00, with -330 covering a half hour.
    for (int64_t t : {int64_t{0}, int64_t{951782400}, int64_t{1798416000}, int64_t{4102444799}})
        for (int off : {-720, -330, 0, 60, 540, 840}) EXPECT_EQ(ParseTimeText(FormatTimeText(t, off)), t) << t << " " << off;
}

TEST(TimeText, RejectsEverythingElse) {
    // Near misses: a space for the T, month 13, days outside the calendar, hour 24, a one-digit
    // offset hour, an offset past +14:00, full-width digits, a trailing space.
    const char* bad[] = {"", "2026-12-23", "12/23/2026 7:05:00 PM", "2026-12-23 19:05:00+09:00",
                         "2026-13-01T00:00:00+09:00", "2026-02-30T00:00:00+09:00", "2025-02-29T00:00:00Z",
                         "2026-12-23T24:00:00Z", "2026-12-23T19:05:00+9:00", "2026-12-23T19:05:00+15:00",
                         "２０２６-12-23T19:05:00Z", "2026-12-23T19:05:00+09:00 "};
    for (auto* s : bad) EXPECT_FALSE(ParseTimeText(s).has_value()) << s;
    // 2000 is a leap year, so this date reads while 2025-02-29 above does not.
    EXPECT_EQ(ParseTimeText("2000-02-29T00:00:00Z"), 951782400);
}

TEST(TimeText, StoredKeysReadBackAndUnreadableOnesAreAbsent) {
    TestGame t;
    t.StartShop();
    EXPECT_FALSE(ReadTimeKey("LastTime").has_value());
    WriteTimeKey("LastTime", 1798416000);
    EXPECT_EQ(t.prefs->GetString("LastTime"), "2026-12-28T09:00:00+09:00");  // the clock's zone, Korea
    EXPECT_EQ(ReadTimeKey("LastTime"), 1798416000);
    t.prefs->SetString("SaveTime", "12/28/2026 9:00:00 AM");  // a locale's own form, as older builds kept it
    EXPECT_FALSE(ReadTimeKey("SaveTime").has_value());
}
