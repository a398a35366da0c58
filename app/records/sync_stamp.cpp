// Sync stamps (sync_stamp.h S1-S4).
#include "app/records/sync_stamp.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "runtime/stdlib/date_time.h"

namespace tavrin {

namespace {

// The smallest power of ten above a non-negative whole number (10 for 0):
// the factor that makes room for its digits.
int64_t PowerAbove(int64_t n) {
    int64_t p = 10;
    while (p <= n) p *= 10;
    return p;
}

struct YearAndSecond {
    int64_t year, second;
};

// The parts of a stamp (S4): the first four digits are the year.
bool SplitStamp(double stamp, YearAndSecond* out) {
    if (!(stamp >= 10000.0 && stamp < 1e15) || std::floor(stamp) != stamp) return false;
    const int64_t n = int64_t(stamp);
    int64_t secondsScale = 1;
    while (n / secondsScale >= 10000) secondsScale *= 10;
    out->year = n / secondsScale;
    out->second = n % secondsScale;
    return true;
}

}  // namespace

double SyncStampOf(double date) {
    g_bLocalTime = 0;
    const double year = DateField(date, EDateField::Year);
    const double second = DateField(date, EDateField::SecondOfYear);
    g_bLocalTime = 1;  // local time again, whatever was set before (S2)
    int64_t t;
    if (!DateToUnix(date, &t) || year < 0) return -1.0;
    // The digits of the second joined after those of the year.
    const int64_t s = int64_t(second);
    return double(int64_t(year) * PowerAbove(s) + s);
}

double SyncStampNow() {
    // The same reading as date_current_datetime, taken once (S1).
    return SyncStampOf(DateFromUnix(int64_t(time(nullptr))));
}

int SyncStampCompare(double a, double b) {
    YearAndSecond x{}, y{};
    const bool hasA = SplitStamp(a, &x), hasB = SplitStamp(b, &y);
    if (!hasA || !hasB) return int(hasA) - int(hasB);
    if (x.year != y.year) return x.year < y.year ? -1 : 1;
    if (x.second != y.second) return x.second < y.second ? -1 : 1;
    return 0;
}

}  // namespace tavrin
