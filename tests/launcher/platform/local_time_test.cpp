// Local calendar time in fixed time zones, named by POSIX TZ rules so no zone database is needed.
#include "launcher/platform/local_time.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

namespace {

TEST(LocalTime, FollowsTheTimeZone) {
    struct Case {
        const char* name;
        const char* tz;
        int64_t unix_seconds;
        int year, month, day, hour, minute, second;
    };
    // POSIX TZ offsets count westward, so <-03>3 is UTC-3 and <+01>-1 is UTC+1. For example,
    // 31536000 is 365 days, midnight on 1 January 1971 in UTC, and three hours less is 21:00 on 31
    // December 1970.
    const Case kCases[] = {
        {"UTC at the epoch", "UTC0", 0, 1970, 1, 1, 0, 0, 0},
        {"three hours west crosses back a year", "<-03>3", 31536000, 1970, 12, 31, 21, 0, 0},
        {"a leap day", "UTC0", 951782400, 2000, 2, 29, 0, 0, 0},
        {"past 2038", "<+01>-1", 4102444799, 2100, 1, 1, 0, 59, 59},
        {"before the epoch", "UTC0", -1, 1969, 12, 31, 23, 59, 59},
    };
    const char* old_tz = getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old_tz != nullptr ? old_tz : "";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        setenv("TZ", c.tz, 1);
        // Makes the C library take up the changed TZ.
        tzset();
        const std::optional<std::tm> t = platform::local_time(c.unix_seconds);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->tm_year + 1900, c.year);
        EXPECT_EQ(t->tm_mon + 1, c.month);
        EXPECT_EQ(t->tm_mday, c.day);
        EXPECT_EQ(t->tm_hour, c.hour);
        EXPECT_EQ(t->tm_min, c.minute);
        EXPECT_EQ(t->tm_sec, c.second);
    }
    if (old_tz != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        // An empty TZ would mean UTC, not the system's default zone, so a variable that was unset
        // is removed again.
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
