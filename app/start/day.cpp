// Day numbers (day.h Y1-Y4) on the runtime's date functions.
#include "app/start/day.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "runtime/stdlib/date_time.h"

namespace tavrin {

double DayCeil(double midnight) {
    int64_t t;
    if (!DateToUnix(midnight, &t)) return std::ceil(midnight);
    // Whole seconds: the ceiling in days, exactly.
    int64_t days = t / 86400;
    if (t % 86400 > 0) ++days;
    return double(days) + DATE_UNIX_EPOCH_DAYS;
}

double DayOfDate(int year, int month, int day) {
    double midnight;
    if (!DateCreate(year, month, day, 0, 0, 0, &midnight)) return std::nan("");
    return DayCeil(midnight);
}

double DayOfMoment(double moment) {
    const double year = DateField(moment, EDateField::Year);
    const double month = DateField(moment, EDateField::Month);
    const double day = DateField(moment, EDateField::Day);
    // A failed breakdown answers -1 for all three (date_time.h D3).
    if (!(month >= 1 && month <= 12) || !(year > -2147483648.0 && year < 2147483648.0)) return std::ceil(moment);
    const double number = DayOfDate(int(year), int(month), int(day));
    return std::isnan(number) ? std::ceil(moment) : number;
}

double Today() { return DayOfMoment(DateFromUnix(int64_t(time(nullptr)))); }

}  // namespace tavrin
