// Sync stamps of given moments under several local zones against Python's
// UTC, the clock read once, and the comparison of stamps across New Year.
#include "app/records/sync_stamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/stdlib/date_time.h"
#include "tests/support/python_oracle.h"
#include "tests/tavrin_records/zone_pin.h"

namespace {

// Unix times: the last second of 2023 and the first of 2024, 5, 9 and 10
// seconds into 2024, 29 February 2024, New York's daylight-saving change
// (10 March 2024 07:00 UTC), 1 July 2024, the last second of 2024, 0, 9 and
// 10 seconds into 2025, either side of 26 April 2025 17:46:40 (where 2025's
// stamps reach twelve digits), the turn of 2026, 2000 and 1970.
const std::vector<long long> kMoments = {
    1704067199, 1704067200, 1704067205, 1704067209, 1704067210, 1709164800, 1710054000,
    1719792000, 1735689599, 1735689600, 1735689609, 1735689610, 1745689599, 1745689600,
    1745689601, 1767225599, 1767225600, 946684800,  0,          86399,
};

std::string Text(double stamp) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", stamp);
    return text;
}

TEST(SyncStamp, FollowsUtcUnderEveryLocalZone) {
    std::ostringstream input;
    for (long long t : kMoments) input << t << "\n";
    const std::string expected = kvtest::Python(R"(
import sys
from datetime import datetime, timezone
for line in sys.stdin:
    t = int(line)
    d = datetime.fromtimestamp(t, timezone.utc)
    start = datetime(d.year, 1, 1, tzinfo=timezone.utc)
    print(str(d.year) + str(int((d - start).total_seconds())))
)",
                                                input.str());
    tavrintest::ZonePin zone;
    for (const char* tz : {"UTC", "Asia/Tokyo", "America/New_York", "Pacific/Chatham", "Asia/Kathmandu"}) {
        zone.Pin(tz);
        std::string got;
        for (long long t : kMoments) got += Text(tavrin::SyncStampOf(DateFromUnix(t))) + "\n";
        got.pop_back();
        EXPECT_EQ(got, expected) << "TZ=" << tz;
    }
}

TEST(SyncStamp, StampsAroundNewYear) {
    struct Case {
        long long unix;
        double stamp;
    };
    const Case cases[] = {
        {1735689600, 20250}, {1735689609, 20259}, {1735689610, 202510}, {1735689599, 202431622399}, {1704067205, 20245},
    };
    for (const Case& c : cases) EXPECT_EQ(tavrin::SyncStampOf(DateFromUnix(c.unix)), c.stamp) << c.unix;
}

TEST(SyncStamp, LeavesTheDateFunctionsInLocalTime) {
    tavrintest::ZonePin zone;
    zone.Pin("Asia/Tokyo");
    const double noonUtc = DateFromUnix(1719835200);  // 2024-07-01 12:00 UTC, 21:00 in Tokyo
    for (uint8_t before : {uint8_t(0), uint8_t(1)}) {
        g_bLocalTime = before;
        tavrin::SyncStampOf(noonUtc);
        EXPECT_EQ(g_bLocalTime, 1);
        EXPECT_EQ(DateField(noonUtc, EDateField::Hour), 21.0);
    }
}

TEST(SyncStamp, NowIsOneReadingOfTheClock) {
    tavrintest::ZonePin zone;
    zone.Pin("America/New_York");
    const time_t before = time(nullptr);
    const double stamp = tavrin::SyncStampNow();
    const time_t after = time(nullptr);
    bool matched = false;
    for (time_t t = before; t <= after; ++t) matched = matched || stamp == tavrin::SyncStampOf(DateFromUnix(t));
    EXPECT_TRUE(matched) << Text(stamp);
    EXPECT_EQ(g_bLocalTime, 1);
}

TEST(SyncStamp, NoStampForValuesTheDateFunctionsCannotBreakDown) {
    EXPECT_EQ(tavrin::SyncStampOf(std::nan("")), -1);
    EXPECT_EQ(tavrin::SyncStampOf(INFINITY), -1);
    EXPECT_EQ(g_bLocalTime, 1);
}

TEST(SyncStamp, CompareOrdersByYearThenSecond) {
    struct Case {
        double a, b;
        int order;
    };
    const Case cases[] = {
        {202510, 202431622399, 1},        // ten seconds into 2025 against the last second of 2024
        {20250, 202431622399, 1},         // the first second of 2025
        {202431622399, 202431622398, 1},  // within one year by seconds
        {20245, 20246, -1},
        {20249, 202410, -1},  // 2024 second 9 before second 10, fewer digits
        {202412345, 202412345, 0},
        {20240, 20239999999, 1},  // 2024 against late 2023
        {-1, 20245, -1},          // a missing stamp is older than any
        {20245, -1, 1},
        {-1, -1, 0},
        {20245.5, 20245, -1},  // a damaged stamp counts as missing
        {999, 20245, -1},      // too short to hold a year
        {std::nan(""), std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrin::SyncStampCompare(c.a, c.b), c.order) << Text(c.a) << " against " << Text(c.b);
}

TEST(SyncStamp, CompareAgreesWithTimeAcrossYears) {
    // Stamps of moments in increasing order compare in that order, also where
    // their plain numbers do not (early 2025 against late 2024).
    for (size_t i = 0; i + 1 < 8; ++i) {
        const long long a = 1735600000 + (long long)i * 40000, b = a + 40000;
        EXPECT_EQ(tavrin::SyncStampCompare(tavrin::SyncStampOf(DateFromUnix(a)), tavrin::SyncStampOf(DateFromUnix(b))),
                  -1)
            << a;
    }
}

}  // namespace
