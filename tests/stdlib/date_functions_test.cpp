// Date built-ins with TZ pinned to a zone east of UTC (Asia/Tokyo), one west
// with daylight saving (America/New_York) and one east with daylight saving
// (Europe/Berlin), and in UTC mode. Python's datetime/zoneinfo over the same
// tz database is the oracle for breakdown, building and text forms.
#include "runtime/stdlib/date_functions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/stdlib/date_time.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::ErrorOf;
using builtintest::Python;
using builtintest::V;

namespace {

// Each of these runs in local mode through PinZone(). UTC is not listed because tests reach it by
// the mode switch, UseUTC(), and not by a zone name.
const char* const kZones[] = {"Asia/Tokyo", "America/New_York", "Europe/Berlin"};

// TZ and g_bLocalTime belong to the whole process, so a zone pinned by one test would leak into
// the next. SetUp() records the caller's TZ, and TearDown() puts it back and returns to local
// mode.
class DateFunctions : public builtintest::Builtins<InitDateFunctions> {
protected:
    void SetUp() override {
        Builtins::SetUp();
        // The text is copied at once: the pointer from getenv() may stop being valid when a test
        // calls setenv().
        const char* tz = std::getenv("TZ");
        m_hadTZ = tz != nullptr;
        if (tz) m_savedTZ = tz;
    }
    void TearDown() override {
        // Unset and empty are different settings to the C library (the system's default zone
        // against UTC), so a variable that was missing is removed again and not set to an empty
        // string.
        if (m_hadTZ)
            setenv("TZ", m_savedTZ.c_str(), 1);
        else
            unsetenv("TZ");
        // Changing the environment does not by itself reload the library's zone data, so tzset()
        // has to follow the restore.
        tzset();
        g_bLocalTime = 1;
        Builtins::TearDown();
    }
    // Also leaves UTC mode, so a test may call this straight after UseUTC() and get local answers.
    static void PinZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
        g_bLocalTime = 1;
    }
    // Switches the mode through the built-in and leaves TZ alone. Returning to local mode
    // therefore finds the zone that was pinned before.
    static void UseUTC() { Call("date_set_timezone", {1}); }

private:
    bool m_hadTZ = false;
    std::string m_savedTZ;
};

// Looks the built-in up by name and passes every argument as a real, so integer amounts up to 32
// bits arrive exactly. Tests that expect text or undefined use Call() directly, since this keeps
// only the number.
double Num(const char* name, std::initializer_list<double> args) {
    std::vector<V> values;
    for (double a : args) values.emplace_back(a);
    return Call(name, values).Num();
}

// Fields go through unchecked, so tests can hand in month 13, day 0 or INT_MIN. The result depends
// on the zone or mode in force at the call.
double Create(int y, int mo, int d, int h, int mi, int s) {
    return Num("date_create_datetime", {double(y), double(mo), double(d), double(h), double(mi), double(s)});
}

// Unix seconds back from a value (D1).
int64_t Unix(double value) {
    // EXPECT is used because ASSERT needs a function returning void. A failed conversion is
    // recorded and the test goes on.
    int64_t t = 0;
    EXPECT_TRUE(DateToUnix(value, &t));
    return t;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Python prints one row per zone and moment: zone name, Unix time, then eight fields. The loop
// switches to that zone and compares each getter with its column.
TEST_F(DateFunctions, BreakDown_MatchesPythonInEveryZone) {
    // Around daylight-saving changes, leap days, 1970, 1900 and 2038+.
    const char* instants =
        "0, -1, 86399, 951782400, 1709251200, 1710053999, 1710054000, 1711846799, "
        "1711846800, 1730001599, 1730001600, 1735689599, -2208988800, 2147483648, "
        "4102444800, 1234567890";
    // isoweekday() counts Sunday as 7, and the % 7 turns that into 0, the numbering of
    // date_get_weekday, where Thursday is 4.
    std::string code = std::string(
                           "from datetime import datetime, timezone\nfrom zoneinfo import ZoneInfo\n"
                           "for z in [\"UTC\", \"Asia/Tokyo\", \"America/New_York\", \"Europe/Berlin\"]:\n"
                           "  for t in [") +
                       instants +
                       "]:\n"
                       "    d = datetime.fromtimestamp(t, timezone.utc if z == \"UTC\" else ZoneInfo(z))\n"
                       "    print(z, t, d.year, d.month, d.day, d.hour, d.minute, d.second, d.isoweekday() % 7,"
                       " d.timetuple().tm_yday)\n";
    std::istringstream lines(Python(code));
    std::string zone;
    int64_t t;
    int rows = 0;
    // The order must match the columns of the script's print, since getter i is compared with
    // expected[i].
    static const char* const kGetters[] = {"date_get_year",    "date_get_month",      "date_get_day",
                                           "date_get_hour",    "date_get_minute",     "date_get_second",
                                           "date_get_weekday", "date_get_day_of_year"};
    while (lines >> zone >> t) {
        double expected[8];
        for (double& e : expected) lines >> e;
        if (zone == "UTC")
            UseUTC();
        else
            PinZone(zone.c_str());
        const double value = DateFromUnix(t);
        // The round trip has to return the very same second, also for negative times such as -1
        // and -2208988800.
        EXPECT_EQ(Unix(value), t);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Num(kGetters[i], {value}), expected[i]) << zone << " " << t << " " << kGetters[i];
        ++rows;
    }
    // Four zones by sixteen moments. Without this count, a script that failed and printed nothing
    // would let the test pass with no comparison made.
    EXPECT_EQ(rows, 4 * 16);
}

// The getters break down through a per-zone cache of offsets: every
// offset change in years with war time, double summer time, the last
// transitions in the zone files and rule-only years far ahead (the second
// before and the second of each change), asked in scrambled order so that
// the cache's intervals are found from both sides.
TEST_F(DateFunctions, BreakDown_AroundEveryOffsetChange_MatchesPython) {
    // The script compares offsets a day apart. Where they differ it halves the interval until hi
    // is the first second of the new offset, and keeps hi - 1 and hi. The slices then put the odd
    // places first, ascending, and the even places after them, descending, so the second half
    // walks back through time.
    const std::string code =
        "from datetime import datetime, timezone\nfrom zoneinfo import ZoneInfo\n"
        "def off(z, t): return datetime.fromtimestamp(t, z).utcoffset()\n"
        "for name in [\"Asia/Tokyo\", \"America/New_York\", \"Europe/Berlin\"]:\n"
        "  z = ZoneInfo(name); ts = []\n"
        "  for y in [1916, 1945, 1948, 1950, 2006, 2007, 2037, 2038, 2099, 2200, 2400]:\n"
        "    t = int(datetime(y, 1, 1, tzinfo=timezone.utc).timestamp()); end = t + 366 * 86400\n"
        "    while t < end:\n"
        "      if off(z, t) != off(z, t + 86400):\n"
        "        lo, hi = t, t + 86400\n"
        "        while hi - lo > 1:\n"
        "          mid = (lo + hi) // 2\n"
        "          if off(z, mid) == off(z, lo): lo = mid\n"
        "          else: hi = mid\n"
        "        ts += [hi - 1, hi]\n"
        "      t += 86400\n"
        "  ts += [-2208988800, 0, 4102444800, 7258118400, 13569465600]\n"
        "  ts = ts[1::2] + ts[0::2][::-1]\n"
        "  for t in ts:\n"
        "    d = datetime.fromtimestamp(t, z)\n"
        "    print(name, t, d.year, d.month, d.day, d.hour, d.minute, d.second, d.isoweekday() % 7,"
        " d.timetuple().tm_yday)\n";
    std::istringstream lines(Python(code));
    static const char* const kGetters[] = {"date_get_year",    "date_get_month",      "date_get_day",
                                           "date_get_hour",    "date_get_minute",     "date_get_second",
                                           "date_get_weekday", "date_get_day_of_year"};
    std::string zone, pinned;
    int64_t t;
    int rows = 0;
    while (lines >> zone >> t) {
        double expected[8];
        for (double& e : expected) lines >> e;
        // Pins only when the zone name changes, so the moments of one zone follow each other with
        // no switch between them and meet what earlier ones left in the cache.
        if (zone != pinned) PinZone(zone.c_str());
        pinned = zone;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Num(kGetters[i], {DateFromUnix(t)}), expected[i]) << zone << " " << t << " " << kGetters[i];
        ++rows;
    }
    // A lower bound and not an exact count, because the number of changes found depends on the tz
    // database in use.
    EXPECT_GT(rows, 100);
}

// A zone switch answers from the new zone at once, also for the value the
// getters answered last, and whether or not tzset() was called.
TEST_F(DateFunctions, ZoneSwitch_AnswersFromTheNewZoneAtOnce) {
    // The same value is asked throughout, so an answer kept from the previous zone would show up.
    // From 09:46 UTC, Tokyo adds 9 hours (18), New York in summer takes 4 (5) and Berlin in summer
    // adds 2 (11).
    const double value = DateFromUnix(1720000000);  // 2024-07-03 09:46:40 UTC
    PinZone("Asia/Tokyo");
    EXPECT_EQ(Num("date_get_hour", {value}), 18);
    PinZone("America/New_York");
    EXPECT_EQ(Num("date_get_hour", {value}), 5);
    setenv("TZ", "Europe/Berlin", 1);  // no tzset()
    EXPECT_EQ(Num("date_get_hour", {value}), 11);
    unsetenv("TZ");
    // Local mode is still on here, so the 9 comes from a zone named UTC and not from the UTC mode
    // tested below.
    setenv("TZ", "UTC", 1);
    EXPECT_EQ(Num("date_get_hour", {value}), 9);
    PinZone("Asia/Tokyo");
    UseUTC();
    EXPECT_EQ(Num("date_get_hour", {value}), 9);
    // TZ still names Tokyo, so leaving UTC mode brings 18 back without pinning again.
    Call("date_set_timezone", {0});
    EXPECT_EQ(Num("date_get_hour", {value}), 18);
}

// A zone given by a rule whose summer time lasts less than a day (19 hours
// of 10 April): every getter answers as the library's breakdown does,
// whichever moments of the days around it were asked before.
TEST_F(DateFunctions, BreakDown_SummerTimeShorterThanADay_AsTheLibrary) {
    // A POSIX rule that needs no zone file: standard time is UTC and summer time is one hour
    // ahead. Day J100 is 10 April in every year, as 29 February is not counted. Summer time starts
    // at 02:00 standard time and ends at 22:00 summer time, which is 21:00 UTC.
    PinZone("XST0XDT,J100/2,J100/22");
    struct Row {
        int64_t t;
        int day, hour;
    };
    // The first and last moments are exactly 86400 seconds apart and both in standard time, so
    // equal offsets at the two ends of a day do not prove there was no change between them. The
    // second row asks the middle of the summer time before either of its edges.
    const Row rows[] = {
        {1681081200, 9, 23},   // 2023-04-09 23:00 UTC, standard time
        {1681128000, 10, 13},  // 12:00 UTC, summer time
        {1681092000, 10, 3},   // 02:00 UTC, its first second
        {1681160399, 10, 21},  // 20:59:59 UTC, its last second
        {1681160400, 10, 21},  // 21:00 UTC, standard time again
        {1681167600, 10, 23},  // 23:00 UTC
    };
    for (const Row& r : rows) {
        const double value = DateFromUnix(r.t);
        EXPECT_EQ(Num("date_get_day", {value}), r.day) << r.t;
        EXPECT_EQ(Num("date_get_hour", {value}), r.hour) << r.t;
        // 10 April 2023 is day 99 counted from 0, so 13:00 on it gives 99 * 24 + 13 = 2389. The
        // count goes by the clock and does not subtract the hour skipped at 02:00.
        EXPECT_EQ(Num("date_get_hour_of_year", {value}), (99 + r.day - 10) * 24 + r.hour) << r.t;
    }
}

// The inline breakdown (unsigned, biased by 400-year cycles) agrees with
// the general one on every field, up to and across the edge of its range
// and on both sides of year 0.
TEST(DateCivil, InlineBreakdownAgreesWithTheGeneralOne) {
    // 2^41 seconds is roughly 69,700 years either side of 1970.
    constexpr int64_t kEdge = int64_t(1) << 41;
    std::mt19937_64 rng(7);
    std::vector<int64_t> moments;
    // Shifting by 0 to 63 bits spreads the moments over all magnitudes and both signs; unshifted
    // 64-bit numbers would nearly all be enormous. The fixed seed makes a failure repeatable.
    for (int i = 0; i < 200000; ++i) moments.push_back(int64_t(rng()) >> (rng() % 64));
    // A step of 3607 seconds moves on by an hour and 7 seconds, so minutes and seconds vary too
    // while the three days on each side of a point are crossed.
    for (int64_t d = -3 * 86400; d <= 3 * 86400; d += 3607) {
        for (int64_t at : {-kEdge, kEdge, int64_t(0), int64_t(-62167219200) /* 0000-01-01 */,
                           int64_t(951782400) /* 2000-02-29 */, int64_t(4107542400) /* 2100-03-01 */})
            moments.push_back(at + d);
    }
    for (int64_t t : moments) {
        DateCivil a, b;
        DateCivilOf(t, &a);
        DateCivilOfAny(t, &b);
        // Weekday and day of year can also be worked out from the date alone. Those two helpers
        // are checked here against the fields of the general breakdown.
        ASSERT_TRUE(DateWeekdayOf(b) == b.weekday && DateYearDay0Of(b) == b.yearDay0)
            << t << ": weekday and day of year derived from the date";
        // ASSERT stops at the first moment that differs; with over 200,000 moments, EXPECT could
        // flood the output.
        ASSERT_TRUE(a.year == b.year && a.month0 == b.month0 && a.day == b.day && a.hour == b.hour &&
                    a.minute == b.minute && a.second == b.second && a.weekday == b.weekday && a.yearDay0 == b.yearDay0)
            << t << ": " << a.year << "-" << a.month0 << "-" << a.day << " day " << a.yearDay0 << " weekday "
            << a.weekday << " against " << b.year << "-" << b.month0 << "-" << b.day << " day " << b.yearDay0
            << " weekday " << b.weekday;
    }
}

// The getters' UTC breakdown from 1970 on takes the day from the value's
// whole part: the same fields as the value's Unix time gives, on values
// next to every kind of day boundary (the doubles either side of it and of
// its half second) up to the end of the arithmetic's range, and on random
// ones.
TEST(DateCivil, UtcFrom1970ByTheWholeDayAgreesWithTheUnixTime) {
    std::vector<double> values;
    std::mt19937_64 rng(11);
    // The top 53 bits of the random number make an exact fraction in [0, 1), scaled by 2^0 to 2^24
    // days. 2^24 is about 16.8 million days, past the limit of some 12.7 million, so a few values
    // must be refused.
    for (int i = 0; i < 100000; ++i)
        values.push_back(DATE_UNIX_EPOCH_DAYS +
                         std::ldexp(double(rng() >> 11), -53) * std::ldexp(1.0, int(rng() % 25)));
    for (double day = DATE_UNIX_EPOCH_DAYS; day < 1.3e7; day = day * 1.001 + 1) {
        // Midnight, midday and the start of the day's last second, on days that grow about 0.1%
        // apart. The loop runs to 1.3e7, a little beyond the limit computed below.
        for (double at : {std::floor(day), std::floor(day) + 0.5, std::floor(day) + 1 - 1 / 86400.0}) {
            double v = at;
            // Four doubles down, then nine values upwards: the point itself with four neighbours
            // on each side, where rounding could tip a value into another second or day.
            for (int k = 0; k < 4; ++k) v = std::nextafter(v, 0.0);
            for (int k = 0; k < 9; ++k, v = std::nextafter(v, 1e300)) values.push_back(v);
        }
    }
    const double limit = DATE_UNIX_EPOCH_DAYS + std::ldexp(1.0, 40) / 86400.0;
    // k is a double as well, because one declaration gives both variables the same type; it still
    // counts 0 to 3 exactly.
    for (double v = std::nextafter(limit, 0.0), k = 0; k < 4; ++k, v = std::nextafter(v, 0.0)) values.push_back(v);
    int checked = 0;
    for (double v : values) {
        DateCivil a{}, b;
        int64_t t = 0;
        const bool byDay = DateUtcFieldsFrom1970(v, &a);
        // The fast path must accept precisely the values whose Unix time exists, is not negative
        // and lies in the arithmetic's range. The conversion stands first in the chain because it
        // fills t for the two tests after it.
        ASSERT_EQ(byDay, DateToUnix(v, &t) && t >= 0 && DateUtcByArithmetic(t)) << v;
        if (!byDay) continue;
        DateCivilOfAny(t, &b);
        // Weekday and day of year are left out of this comparison; the test above covers deriving
        // them from the date.
        ASSERT_TRUE(a.year == b.year && a.month0 == b.month0 && a.day == b.day && a.hour == b.hour &&
                    a.minute == b.minute && a.second == b.second)
            << std::hexfloat << v << ": " << a.year << "-" << a.month0 << "-" << a.day << " " << a.hour << ":"
            << a.minute << ":" << a.second << " against Unix time " << t;
        ++checked;
    }
    // Refused values are skipped, so this bound keeps the test from passing when the fast path
    // turns most of them away.
    EXPECT_GT(checked, 250000);
}

// A thread starts with the UTC fields of value 0 kept: they are those of
// 30 December 1899, as a breakdown gives them.
TEST_F(DateFunctions, UtcKeptFieldsOfANewThread_AreThoseOfValueZero) {
    UseUTC();
    static const char* const kGetters[] = {"date_get_year",    "date_get_month",      "date_get_day",
                                           "date_get_hour",    "date_get_minute",     "date_get_second",
                                           "date_get_weekday", "date_get_day_of_year"};
    double fresh[8], anew[8];
    // The new thread asks for value 0 before anything else, so its answers can come from the
    // fields it starts with. join() ends it before the array it fills is read.
    std::thread([&] {
        for (int i = 0; i < 8; ++i) fresh[i] = Num(kGetters[i], {0.0});
    }).join();
    // Asking for another moment replaces the fields kept by this thread, so the zeros that follow
    // need a breakdown of their own.
    Num("date_get_year", {DateFromUnix(1234567890)});
    for (int i = 0; i < 8; ++i) anew[i] = Num(kGetters[i], {0.0});
    // 30 December 1899 was a Saturday (6) and day 364 of a year of 365 days.
    const double expected[8] = {1899, 12, 30, 0, 0, 0, 6, 364};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fresh[i], expected[i]) << kGetters[i];
        EXPECT_EQ(anew[i], expected[i]) << kGetters[i];
    }
}

// Checks the way from clock time to value. Near the spring changes the cases stay outside the
// skipped hour: Berlin has no 02:30 on 31 March 2024, so 01:59:59 and 03:00:00 are used.
TEST_F(DateFunctions, Create_MatchesPythonInEveryZone) {
    struct Case {
        int y, mo, d, h, mi, s;
    } cases[] = {
        {1970, 1, 1, 0, 0, 0},  {2024, 2, 29, 23, 59, 59}, {2024, 3, 31, 1, 59, 59},   {2024, 3, 31, 3, 0, 0},
        {2024, 3, 10, 3, 0, 0}, {2024, 7, 4, 12, 30, 15},  {2024, 12, 31, 23, 59, 59}, {1950, 6, 15, 8, 0, 0},
        {2100, 1, 1, 0, 0, 0},  {2023, 13, 1, 0, 0, 0},    {2024, 3, 0, 12, 0, 0},  // normalised by the library
    };
    for (const char* zone : kZones) {
        std::string list;
        for (const Case& c : cases) {
            char item[96];
            // Six ints of at most 11 characters and 8 of punctuation come to 74, so 96 bytes hold
            // any case.
            std::snprintf(item, sizeof item, "(%d,%d,%d,%d,%d,%d),", c.y, c.mo, c.d, c.h, c.mi, c.s);
            list += item;
        }
        // Python takes no month 13 or day 0: normalise those two first.
        std::string code =
            "from datetime import datetime, timedelta\nfrom zoneinfo import ZoneInfo\n"
            "for y, mo, d, h, mi, s in [" +
            list +
            "]:\n"
            "  y, mo = y + (mo - 1) // 12, (mo - 1) % 12 + 1\n"
            "  base = datetime(y, mo, 1, h, mi, s) + timedelta(days=d - 1)\n"
            "  print(int(base.replace(tzinfo=ZoneInfo(\"" +
            std::string(zone) + "\")).timestamp()))\n";
        std::istringstream lines(Python(code));
        PinZone(zone);
        for (const Case& c : cases) {
            int64_t t = 0;
            ASSERT_TRUE(lines >> t) << zone;
            EXPECT_EQ(Create(c.y, c.mo, c.d, c.h, c.mi, c.s), DateFromUnix(t))
                << zone << " " << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
        }
    }
}

TEST_F(DateFunctions, Create_EpochAndTheSecondBefore) {
    UseUTC();
    const double epoch = Create(1970, 1, 1, 0, 0, 0);
    // Day 25569 is 1 January 1970 counted from 30 December 1899. The added half second puts the
    // value in the middle of its second, so a small rounding error cannot move it into the second
    // before.
    EXPECT_EQ(epoch, 25569 + 0.5 / 86400);
    EXPECT_EQ(Num("date_get_year", {epoch}), 1970);
    EXPECT_EQ(Num("date_get_weekday", {epoch}), 4);
    // Unix time -1 is a real moment, not a failed conversion.
    EXPECT_EQ(ErrorOf([] { Create(1969, 12, 31, 23, 59, 59); }), "");
    EXPECT_EQ(Create(1969, 12, 31, 23, 59, 59), DateFromUnix(-1));
    PinZone("Europe/Berlin");
    // Berlin is one hour ahead of UTC here, so 00:59:59 on 1 January is the same moment as
    // 23:59:59 UTC on 31 December.
    EXPECT_EQ(Create(1970, 1, 1, 0, 59, 59), DateFromUnix(-1));
    // Years before 1900 are taken as 1900.
    EXPECT_EQ(Create(1800, 5, 1, 0, 0, 0), Create(1900, 5, 1, 0, 0, 0));
}

TEST_F(DateFunctions, Create_FieldsBeyondTheirRangesAreFolded) {
    UseUTC();
    // Month 2^31 - 1 from 2000: 178956970 years and 6 months on.
    const double far = Create(2000, INT_MAX, 1, 0, 0, 0);
    EXPECT_EQ(Num("date_get_year", {far}), 2000.0 + 178956970);
    EXPECT_EQ(Num("date_get_month", {far}), 7);
    // INT_MIN seconds is 2^31 back from 1 January 2024 (1704067200), which must be borrowed
    // through minutes, hours and days without overflow.
    EXPECT_EQ(Create(2024, 1, 1, 0, 0, INT_MIN), DateFromUnix(1704067200 - 2147483648LL));
    EXPECT_EQ(Create(2024, INT_MIN, 1, 0, 0, 0) < 25569, true);
    // A year that does not fit the library's fields.
    EXPECT_EQ(ErrorOf([] { Create(INT_MAX, INT_MAX, 1, 0, 0, 0); }),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    g_fSuppressErrors = true;
    // With errors suppressed the call comes back and its result is undefined, not a number, so the
    // kind is checked through Call().
    EXPECT_EQ(Call("date_create_datetime", {INT_MAX, INT_MAX, 1, 0, 0, 0}).Kind(), uint32_t(VALUE_UNDEFINED));
}

// Validity means a real calendar date and clock time from 1970 on: 1969-12-31 23:59:59 exists but
// gives 0. Fields are not folded as in creation, so month 13 and hour 24 are refused.
TEST_F(DateFunctions, Valid_Table) {
    struct Case {
        int y, mo, d, h, mi, s;
        double valid;
    } cases[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2024, 2, 29, 0, 0, 0, 1},   {1969, 12, 31, 23, 59, 59, 0},
        {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 23, 59, 59, 1}, {1970, 1, 1, 0, 0, 0, 1},
        {2000, 2, 29, 0, 0, 0, 1}, {2100, 2, 29, 0, 0, 0, 0},   {2024, 4, 31, 0, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0, 0},  {2024, 13, 1, 0, 0, 0, 0},   {2024, 1, 1, 0, 60, 0, 0},
        {2024, 1, 1, 0, 0, -1, 0}, {-5, 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Num("date_valid_datetime",
                      {double(c.y), double(c.mo), double(c.d), double(c.h), double(c.mi), double(c.s)}),
                  c.valid)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
}

TEST_F(DateFunctions, Inc_ThroughFieldsAndTheLibrary) {
    UseUTC();
    // The month is raised and the day kept, giving 31 February 2023, which folds into 3 March. A
    // leap day moved by a year folds to 1 March in the same way.
    EXPECT_EQ(Num("date_inc_month", {Create(2023, 1, 31, 10, 0, 0), 1}), Create(2023, 3, 3, 10, 0, 0));
    EXPECT_EQ(Num("date_inc_day", {Create(2024, 3, 1, 0, 0, 0), -1}), Create(2024, 2, 29, 0, 0, 0));
    EXPECT_EQ(Num("date_inc_year", {Create(2024, 2, 29, 0, 0, 0), 1}), Create(2025, 3, 1, 0, 0, 0));
    EXPECT_EQ(Num("date_inc_week", {Create(2024, 12, 30, 0, 0, 0), 1}), Create(2025, 1, 6, 0, 0, 0));
    EXPECT_EQ(Num("date_inc_minute", {Create(2024, 1, 1, 0, 0, 0), -1}), Create(2023, 12, 31, 23, 59, 0));

    // 32-bit amounts at both ends: exact in UTC, no overflow on the way.
    const double start = Create(2024, 1, 1, 0, 0, 0);
    EXPECT_EQ(Unix(Num("date_inc_second", {start, INT_MAX})), 1704067200 + int64_t(INT_MAX));
    // The expected value is widened to 64 bits before multiplying; INT_MIN days in seconds is far
    // outside 32 bits.
    EXPECT_EQ(Unix(Num("date_inc_day", {start, INT_MIN})), 1704067200 + int64_t(INT_MIN) * 86400);
    EXPECT_EQ(Unix(Num("date_inc_hour", {start, INT_MIN})), 1704067200 + int64_t(INT_MIN) * 3600);
    EXPECT_EQ(Num("date_get_year", {Num("date_inc_week", {start, INT_MAX})}), 41159297);  // by Python

    // Local time: 24 more hours across the spring change keep the clock time.
    PinZone("Europe/Berlin");
    const double before = Create(2024, 3, 30, 12, 0, 0);
    const double after = Num("date_inc_hour", {before, 24});
    EXPECT_EQ(Num("date_get_hour", {after}), 12);
    EXPECT_EQ(Num("date_get_day", {after}), 31);
    // Clocks in Berlin jump from 02:00 to 03:00 on 31 March 2024, so noon to noon is 23 elapsed
    // hours. Spans measure elapsed time while date_inc_hour moves the clock fields. The tolerance
    // covers the rounding of day fractions.
    EXPECT_NEAR(Num("date_hour_span", {before, after}), 23, 1e-9);
    EXPECT_EQ(Num("date_inc_day", {before, 1}), after);
}

TEST_F(DateFunctions, YearCounts_WeekAndDayOfYear) {
    UseUTC();
    // Each expected week is the day of the year divided by 7, rounded down: day 6 gives 0, day 7
    // gives 1, and days 365 and 366 both give 52.
    struct Case {
        int y, mo, d, h;
        double week, dayOfYear;
    } cases[] = {
        {2024, 1, 6, 0, 0, 6},      {2024, 1, 7, 0, 1, 7}, {2023, 12, 31, 0, 52, 365},
        {2024, 12, 31, 0, 52, 366}, {2024, 1, 1, 5, 0, 1},
    };
    for (const Case& c : cases) {
        const double v = Create(c.y, c.mo, c.d, c.h, 0, 0);
        EXPECT_EQ(Num("date_get_week", {v}), c.week) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(Num("date_get_day_of_year", {v}), c.dayOfYear) << c.y << "-" << c.mo << "-" << c.d;
    }
    const double v = Create(2024, 1, 2, 5, 7, 9);
    EXPECT_EQ(Num("date_get_hour_of_year", {Create(2024, 1, 1, 5, 0, 0)}), 5);
    EXPECT_EQ(Num("date_get_hour_of_year", {v}), 29);
    // 2 January 05:07 is one whole day and 5 hours into the year, 29 hours, plus 7 minutes. The
    // seconds count builds on the same figure.
    EXPECT_EQ(Num("date_get_minute_of_year", {v}), 29 * 60 + 7);
    EXPECT_EQ(Num("date_get_second_of_year", {v}), (29 * 60 + 7) * 60 + 9);
    EXPECT_EQ(Num("date_days_in_month", {Create(2024, 2, 10, 0, 0, 0)}), 29);
    EXPECT_EQ(Num("date_days_in_month", {Create(2100, 2, 10, 0, 0, 0)}), 28);
    EXPECT_EQ(Num("date_days_in_year", {Create(2000, 6, 1, 0, 0, 0)}), 366);
    EXPECT_EQ(Num("date_leap_year", {Create(1900, 6, 1, 0, 0, 0)}), 0);
    // Before year 0 the of-year counts are 0 (the other fields still read).
    const double ancient = DateFromUnix(-62167219200LL - 86400LL * 400);
    EXPECT_LT(Num("date_get_year", {ancient}), 0);
    EXPECT_EQ(Num("date_get_day_of_year", {ancient}), 0);
    EXPECT_EQ(Num("date_get_week", {ancient}), 0);
}

TEST_F(DateFunctions, ValuesThatCannotBeBrokenDown_GiveFixedAnswers) {
    // 1e13 days still fits in 64-bit seconds (8.64e17), but its year, about 27 billion, does not
    // fit in 32 bits. 1e300 is already too large for the seconds.
    for (double bad : {kNaN, kInf, -kInf, 1e300, 1e13}) {
        for (const char* getter :
             {"date_get_year", "date_get_month", "date_get_day", "date_get_hour", "date_get_minute", "date_get_second",
              "date_get_weekday", "date_get_week", "date_date_of", "date_time_of"})
            EXPECT_EQ(Num(getter, {bad}), -1) << getter << " " << bad;
        for (const char* zero : {"date_get_day_of_year", "date_get_hour_of_year", "date_get_minute_of_year",
                                 "date_get_second_of_year", "date_days_in_month", "date_leap_year", "date_is_today"})
            EXPECT_EQ(Num(zero, {bad}), 0) << zero << " " << bad;
        // Agrees with date_leap_year answering 0 for the same values: the year counts as a common
        // one.
        EXPECT_EQ(Num("date_days_in_year", {bad}), 365);
        EXPECT_EQ(Num("date_inc_day", {bad, 1}), -1);
        EXPECT_EQ(Call("date_datetime_string", {bad}).Text(), "invalid time");
        EXPECT_EQ(Call("date_date_string", {bad}).Text(), "invalid time");
        EXPECT_EQ(Call("date_time_string", {bad}).Text(), "invalid time");
    }
    // A value that breaks down but whose move leaves the library's years.
    UseUTC();
    EXPECT_EQ(Num("date_inc_year", {Create(2024, 1, 1, 0, 0, 0), INT_MAX}), -1);
}

TEST_F(DateFunctions, SpansAndComparisons) {
    // Quarters are exact in binary, so equality holds. The swapped call shows that a span has no
    // sign.
    EXPECT_EQ(Num("date_day_span", {100.25, 100.75}), 0.5);
    EXPECT_EQ(Num("date_day_span", {100.75, 100.25}), 0.5);
    EXPECT_NEAR(Num("date_year_span", {0, 365.25}), 1, 1e-15);
    EXPECT_NEAR(Num("date_month_span", {0, 365.25}), 12, 1e-12);
    EXPECT_NEAR(Num("date_week_span", {7, 0}), 1, 1e-15);
    EXPECT_EQ(Num("date_hour_span", {1, 2}), 24);
    EXPECT_EQ(Num("date_minute_span", {1, 2}), 1440);
    EXPECT_EQ(Num("date_second_span", {1, 2}), 86400);

    EXPECT_EQ(Num("date_compare_datetime", {2, 1}), 1);
    EXPECT_EQ(Num("date_compare_datetime", {1, 1}), 0);
    EXPECT_EQ(Num("date_compare_datetime", {kNaN, 1}), -1);
    EXPECT_EQ(Num("date_compare_date", {45000.1, 45000.9}), 0);
    EXPECT_EQ(Num("date_compare_date", {1e12, 45000.9}), 1);  // beyond 32 bits, still ordered

    // Same local day in Tokyo, either side of UTC midnight: not the same day.
    PinZone("Asia/Tokyo");
    const double morning = Create(2024, 5, 1, 8, 0, 0);
    const double later = Create(2024, 5, 1, 10, 0, 0);
    // 08:00 in Tokyo is 23:00 UTC on 30 April and 10:00 is 01:00 UTC on 1 May, so dates are
    // compared by the value's own whole day and not by the zone's.
    EXPECT_EQ(Num("date_compare_date", {morning, later}), -1);
    // Times do go by the zone: 10:00 is after 08:00 here, although in UTC 01:00 would come before
    // 23:00.
    EXPECT_EQ(Num("date_compare_time", {later, morning}), 1);
    EXPECT_EQ(Num("date_compare_time", {morning, Create(2020, 1, 1, 8, 0, 0)}), 0);
    EXPECT_EQ(Num("date_compare_time", {kNaN, morning}), -1);
}

TEST_F(DateFunctions, DateOfAndTimeOf_ByTheZone) {
    PinZone("Asia/Tokyo");
    const double v = Create(2024, 5, 1, 8, 30, 15);
    EXPECT_EQ(Num("date_date_of", {v}), Create(2024, 5, 1, 0, 0, 0));
    const double timeOf = Num("date_time_of", {v});
    // The clock time is placed on 1 January 1970 in the current zone.
    EXPECT_EQ(timeOf, Create(1970, 1, 1, 8, 30, 15));
    EXPECT_LT(timeOf, 25569);  // 08:30 in Tokyo is before midnight UTC
    PinZone("America/New_York");
    // The moment itself is in summer time, 4 hours behind UTC, but 1 January 1970 is in standard
    // time, so 5 hours are added to the clock time to reach UTC.
    EXPECT_EQ(Unix(Num("date_time_of", {v})), 19 * 3600 + 30 * 60 + 15 + 5 * 3600);  // 19:30:15 EST
    UseUTC();
    EXPECT_EQ(Unix(Num("date_date_of", {v})), 1714435200);  // 30 April in UTC
}

TEST_F(DateFunctions, TextForms_PosixInTheCLocale) {
    UseUTC();
    const double epoch = Create(1970, 1, 1, 0, 0, 0);
    EXPECT_EQ(Call("date_datetime_string", {epoch}).Text(), "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(Call("date_date_string", {epoch}).Text(), "01/01/70");
    EXPECT_EQ(Call("date_time_string", {Create(2024, 6, 1, 13, 5, 9)}).Text(), "13:05:09");

    PinZone("Europe/Berlin");
    std::string expected = Python(
        "from datetime import datetime\nfrom zoneinfo import ZoneInfo\n"
        "d = datetime.fromtimestamp(1234567890, ZoneInfo(\"Europe/Berlin\"))\n"
        "print(d.strftime(\"%c|%x|%X\"))");
    const double v = DateFromUnix(1234567890);
    // The three forms are joined with the same separator as in the script, so one comparison
    // covers them all.
    EXPECT_EQ(Call("date_datetime_string", {v}).Text() + "|" + Call("date_date_string", {v}).Text() + "|" +
                  Call("date_time_string", {v}).Text(),
              expected);
}

TEST_F(DateFunctions, ZoneSwitchAndToday) {
    EXPECT_EQ(Num("date_get_timezone", {}), 0);
    // Any nonzero argument selects UTC: 5 is read back as 1. The call itself answers 0.
    EXPECT_EQ(Num("date_set_timezone", {5}), 0);
    EXPECT_EQ(Num("date_get_timezone", {}), 1);
    Call("date_set_timezone", {0});
    EXPECT_EQ(Num("date_get_timezone", {}), 0);

    // The clock is pinned at 2026-06-15 10:30:00 UTC (KV_PINNED_CLOCKS in
    // tests/CMakeLists.txt), mid-day in every zone here; the case runs within
    // a minute of it.
    const time_t pinned = 1781519400;
    for (const char* zone : kZones) {
        PinZone(zone);
        const double now = Num("date_current_datetime", {});
        EXPECT_NEAR(now, DateFromUnix(pinned), 60.0 / 86400) << zone;
        EXPECT_EQ(Num("date_is_today", {now}), 1) << zone;
        // Two days back instead of one keeps the case clear of a day boundary in each zone.
        EXPECT_EQ(Num("date_is_today", {now - 2}), 0) << zone;
        EXPECT_EQ(Num("date_get_year", {now}), 2026) << zone;
        EXPECT_EQ(CurrentTimeToTM()->tm_year + 1900, 2026) << zone;
    }
    UseUTC();
    const double now = Num("date_current_datetime", {});
    // The clock starts at 10:30 UTC, so the hour stays 10 for another half hour.
    EXPECT_EQ(Num("date_get_hour", {now}), 10);
    EXPECT_EQ(CurrentTimeToTM()->tm_hour, 10);
}

TEST_F(DateFunctions, Registered_InOrder) {
    // Holds only if the fixture's table contains the date built-ins and nothing else. The first,
    // one inner and the last entry pin the order, so a built-in inserted or moved between them
    // shifts an index and fails here.
    ASSERT_EQ(the_numb, 43);
    EXPECT_STREQ(the_functions[0].f_name, "date_current_datetime");
    EXPECT_STREQ(the_functions[10].f_name, "date_get_year");
    EXPECT_STREQ(the_functions[42].f_name, "date_get_timezone");
    EXPECT_EQ(the_functions[1].f_argnumb, 6);
}

}  // namespace
