// Date and time built-ins: argument reading and result writing over the
// calendar work in date_time.cpp. Registration at the bottom.
#include "runtime/stdlib/date_functions.h"

#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/date_time.h"
#include "runtime/stdlib/string_builtin_support.h"

namespace {

// Every case but the fast one below.
template <EDateField Field>
[[gnu::noinline]] void GetAnew(RValue& result, int argc, RValue* args) {
    // A real is read straight from args[0]; the argc test comes first so that args[0] is not
    // touched when the call has no arguments. Other kinds, and an empty list, go through VXGetReal
    // on the CStringArgs view, a temporary that lives until the end of this full expression.
    const double value =
        argc >= 1 && KindOf(&args[0]) == VALUE_REAL ? args[0].val : VXGetReal(CStringArgs<1>(argc, args).get(), 0);
    // SetPlainReal will not do here: Get also sends over calls whose result still holds a managed
    // value or pointer, and a plain overwrite would lose it.
    VXSetReal(&result, DateField(value, Field));
}

// Overwrites the value, flags and kind without releasing what was there. The caller must already
// know that result holds nothing managed; on the way here the KIND_IS_MANAGED_OR_PTR test in Get
// establishes that. Called on a result holding a string, it would drop the reference without
// releasing it.
void SetPlainReal(RValue& result, double value) {
    result.val = value;
    result.flags = 0;
    result.kind = VALUE_REAL;
}

// The first getter of a run on a new value: breaks it down, straight into
// a result holding nothing to release.
template <EDateField Field>
[[gnu::noinline]] void GetBrokenDown(RValue& result, double value) {
    // A null breakdown means the value could not be broken down. The answer is then the failure
    // value of this particular field, so the getters need not share one.
    const DateCivil* f = DateFieldsAnew(value);
    SetPlainReal(result, f != nullptr ? DateFieldFrom(*f, Field) : DateFieldFailed(Field));
}

// The same in local time, by the zone cache and the arithmetic where they
// reach.
template <EDateField Field>
[[gnu::noinline]] void GetBrokenDownLocal(RValue& result, double value) {
    // Null here means only that the quick local route does not cover the value, not that the date
    // is bad, so no failure value is written at this point.
    if (const DateCivil* f = DateFieldsAnewLocal(value)) {
        SetPlainReal(result, DateFieldFrom(*f, Field));
        return;
    }
    // The general route decides between a field and the failure value, and overwrites result in
    // either case.
    GetBrokenDown<Field>(result, value);
}

// The same in UTC, by the arithmetic where it reaches.
template <EDateField Field>
[[gnu::noinline]] void GetBrokenDownUtc(RValue& result, double value) {
    // The breakdown is written directly into the thread's UTC record, so the next getter on the
    // same value can use it without a copy.
    if (__builtin_expect(DateUtcFieldsFrom1970(value, &t_dateUtcFields.fields), 1)) {
        // The key is stored only once the fields are filled, which pairs the two for the test in
        // Get. It is the bit pattern of the double rather than its numeric value: 0.0 and -0.0
        // count as different keys, and a NaN can match itself, which a floating-point comparison
        // would not allow.
        t_dateUtcFields.bits = std::bit_cast<uint64_t>(value);
        SetPlainReal(result, DateFieldFrom(t_dateUtcFields.fields, Field));
        return;
    }
    // Values outside the arithmetic's reach take the general route, which also handles failure.
    // The key is not set on this path.
    GetBrokenDown<Field>(result, value);
}

// The getters are called in runs on one value: a real argument, into a
// result holding nothing to release, is answered by the thread's last
// breakdown or broken down at once; anything else goes the full way.
template <EDateField Field>
[[gnu::always_inline]] inline void Get(RValue& result, int argc, RValue* args) {
    // All three conditions are needed: an argument exists, it is already a real so no conversion
    // can be required, and result can be overwritten by SetPlainReal. The order matters for the
    // first two, since KindOf reads args[0].
    if (__builtin_expect(argc >= 1 && KindOf(&args[0]) == VALUE_REAL && !KIND_IS_MANAGED_OR_PTR(result.kind), 1)) {
        const double value = args[0].val;
        // UTC first, read in place: the thread's record needs no address.
        if (g_bLocalTime == 0) {
            // v64 views the same eight bytes as val, so this is an integer comparison with the
            // stored key. In UTC, date_get_year(45000.5) followed by date_get_month(45000.5)
            // breaks the value down in the first call at most; the second finds equal bits and
            // only picks out its field.
            if (__builtin_expect(uint64_t(args[0].v64) == t_dateUtcFields.bits, 1))
                SetPlainReal(result, DateFieldFrom(t_dateUtcFields.fields, Field));
            else
                GetBrokenDownUtc<Field>(result, value);
            return;
        }
        // Local time has its own lookup, so fields kept in t_dateUtcFields are not used to answer
        // a local query. Null means that no breakdown is kept for this value.
        if (const DateCivil* f = DateFieldsKept(value))
            SetPlainReal(result, DateFieldFrom(*f, Field));
        else
            GetBrokenDownLocal<Field>(result, value);
        return;
    }
    // Reached with no arguments, with an argument that is not a real, or with a result that holds
    // something to release.
    GetAnew<Field>(result, argc, args);
}

// The date is read into a local before the amount because C++ leaves the evaluation order of
// function arguments open; reading both inside the DateInc call could report a bad second argument
// first. The amount is a 32-bit integer, so fractions of a unit cannot be added.
template <EDateUnit Unit>
void Inc(RValue& result, int argc, RValue* args) {
    CStringArgs<2> a(argc, args);
    const double value = VXGetReal(a.get(), 0);
    VXSetReal(&result, DateInc(value, Unit, VXGetInt32(a.get(), 1)));
}

// Takes two dates, reading the first ahead of the second for the same reason as in Inc, and passes
// them on in script order.
template <EDateUnit Unit>
void Span(RValue& result, int argc, RValue* args) {
    CStringArgs<2> a(argc, args);
    const double first = VXGetReal(a.get(), 0);
    VXSetReal(&result, DateSpan(first, VXGetReal(a.get(), 1), Unit));
}

// The comparison is a template argument, so each wrapper is bound to its function at compile time.
// Its int answer is widened to a real.
template <int (*Compare)(double, double)>
void CompareBy(RValue& result, int argc, RValue* args) {
    CStringArgs<2> a(argc, args);
    const double first = VXGetReal(a.get(), 0);
    VXSetReal(&result, Compare(first, VXGetReal(a.get(), 1)));
}

// Serves functions that turn one date value into another, so the result can be passed to the other
// date built-ins again.
template <double (*Part)(double)>
void PartOf(RValue& result, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    VXSetReal(&result, Part(VXGetReal(a.get(), 0)));
}

// The text is built in a stack buffer whose full size goes to DateText; sizeof gives 1024 because
// text is an array here, not a pointer. Result is written only after the text is complete.
template <EDateText Kind>
void Text(RValue& result, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    char text[1024];
    DateText(VXGetReal(a.get(), 0), Kind, text, sizeof text);
    VXCreateString(&result, text);
}

// The six integer fields of date_create_datetime / date_valid_datetime.
struct Fields {
    // The loop reads the arguments strictly from 0 to 5, so conversion problems surface in script
    // order. Element i is argument i, and both users pass the elements on in that same order.
    Fields(int argc, RValue* args) {
        CStringArgs<6> a(argc, args);
        for (int i = 0; i < 6; ++i) f[i] = VXGetInt32(a.get(), i);
    }
    int32_t f[6];
};

}  // namespace

void F_DateCurrentDateTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // time() counts whole seconds, so two calls within the same second give the same value.
    VXSetReal(&result, DateFromUnix(int64_t(time(nullptr))));
}

void F_DateCreateDateTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Fields v(argc, args);
    double value;
    // value stays uninitialised unless DateCreate succeeds, so the error path must return before
    // it is read. That path also leaves result unwritten.
    if (!DateCreate(v.f[0], v.f[1], v.f[2], v.f[3], v.f[4], v.f[5], &value)) {
        VXError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    VXSetReal(&result, value);
}

void F_DateValidDateTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Fields v(argc, args);
    // Reads the same six fields as date_create_datetime but answers 1 or 0 instead of raising the
    // conversion error, so a script can test its fields first.
    VXSetReal(&result, DateValid(v.f[0], v.f[1], v.f[2], v.f[3], v.f[4], v.f[5]) ? 1.0 : 0.0);
}

// The wrappers from here on supply the signature Function_Add expects, drop the two instances, and
// fix the unit or field at compile time.
void F_DateIncYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Inc<EDateUnit::Year>(r, argc, args); }
void F_DateIncMonth(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Inc<EDateUnit::Month>(r, argc, args); }
void F_DateIncWeek(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Inc<EDateUnit::Week>(r, argc, args); }
void F_DateIncDay(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Inc<EDateUnit::Day>(r, argc, args); }
void F_DateIncHour(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Inc<EDateUnit::Hour>(r, argc, args); }
void F_DateIncMinute(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Inc<EDateUnit::Minute>(r, argc, args);
}
void F_DateIncSecond(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Inc<EDateUnit::Second>(r, argc, args);
}

// Get is forced inline, so each getter carries its own copy of the quick path, while the slower
// routes stay out of line.
void F_DateGetYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Get<EDateField::Year>(r, argc, args); }
void F_DateGetMonth(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::Month>(r, argc, args);
}
void F_DateGetWeek(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Get<EDateField::Week>(r, argc, args); }
void F_DateGetDay(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Get<EDateField::Day>(r, argc, args); }
void F_DateGetHour(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Get<EDateField::Hour>(r, argc, args); }
void F_DateGetMinute(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::Minute>(r, argc, args);
}
void F_DateGetSecond(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::Second>(r, argc, args);
}
void F_DateGetWeekday(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::Weekday>(r, argc, args);
}
void F_DateGetDayOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::DayOfYear>(r, argc, args);
}
// The running totals of the year come from the same breakdown as the plain fields, so asking for
// them after date_get_year on one value does not require another.
void F_DateGetHourOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::HourOfYear>(r, argc, args);
}
void F_DateGetMinuteOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::MinuteOfYear>(r, argc, args);
}
void F_DateGetSecondOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::SecondOfYear>(r, argc, args);
}

// Argument order is kept through Span to DateSpan; swapping it here would change what DateSpan
// receives as its first date.
void F_DateYearSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span<EDateUnit::Year>(r, argc, args); }
void F_DateMonthSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Span<EDateUnit::Month>(r, argc, args);
}
void F_DateWeekSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span<EDateUnit::Week>(r, argc, args); }
void F_DateDaySpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span<EDateUnit::Day>(r, argc, args); }
void F_DateHourSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span<EDateUnit::Hour>(r, argc, args); }
void F_DateMinuteSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Span<EDateUnit::Minute>(r, argc, args);
}
void F_DateSecondSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Span<EDateUnit::Second>(r, argc, args);
}

void F_DateCompareDateTime(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    CompareBy<DateCompare>(r, argc, args);
}
void F_DateCompareDate(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    CompareBy<DateCompareDate>(r, argc, args);
}
void F_DateCompareTime(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    CompareBy<DateCompareTime>(r, argc, args);
}

void F_DateDateOf(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { PartOf<DateDateOf>(r, argc, args); }
void F_DateTimeOf(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { PartOf<DateTimeOf>(r, argc, args); }

void F_DateDateTimeString(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Text<EDateText::DateTime>(r, argc, args);
}
void F_DateDateString(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Text<EDateText::Date>(r, argc, args);
}
void F_DateTimeString(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Text<EDateText::Time>(r, argc, args);
}

// These three take a date value, not a month or year number, and go through Get like the other
// getters, sharing its kept breakdown.
void F_DateDaysInMonth(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::DaysInMonth>(r, argc, args);
}
void F_DateDaysInYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::DaysInYear>(r, argc, args);
}
void F_DateLeapYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    Get<EDateField::LeapYear>(r, argc, args);
}

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    VXSetReal(&result, DateIsToday(VXGetReal(a.get(), 0)) ? 1.0 : 0.0);
}

void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    // The script's number is the reverse of the flag: 0 selects local time and anything else UTC.
    // For example, 5 stores 0 in the flag, and date_get_timezone then answers 1. The UTC record
    // needs no clearing, since Get consults it only while the flag is 0.
    g_bLocalTime = VXGetInt32(a.get(), 0) == 0 ? 1 : 0;
    // The answer is 0 whatever the setting was before; a script that wants to restore it must call
    // date_get_timezone first.
    VXSetReal(&result, 0.0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Undoes the inversion made when setting, so passing this answer back to date_set_timezone
    // keeps the current mode.
    VXSetReal(&result, g_bLocalTime ? 0.0 : 1.0);
}

// The number in each row equals the count of arguments the function reads: 6 for the Fields users,
// 2 for Inc, Span and CompareBy, 1 for the getters, parts and texts. All functions share one
// signature, so a name paired with the wrong function would still compile.
void InitDateFunctions() {
    Function_Add("date_current_datetime", F_DateCurrentDateTime, 0, false);
    Function_Add("date_create_datetime", F_DateCreateDateTime, 6, false);
    Function_Add("date_valid_datetime", F_DateValidDateTime, 6, false);
    Function_Add("date_inc_year", F_DateIncYear, 2, false);
    Function_Add("date_inc_month", F_DateIncMonth, 2, false);
    Function_Add("date_inc_week", F_DateIncWeek, 2, false);
    Function_Add("date_inc_day", F_DateIncDay, 2, false);
    Function_Add("date_inc_hour", F_DateIncHour, 2, false);
    Function_Add("date_inc_minute", F_DateIncMinute, 2, false);
    Function_Add("date_inc_second", F_DateIncSecond, 2, false);
    Function_Add("date_get_year", F_DateGetYear, 1, false);
    Function_Add("date_get_month", F_DateGetMonth, 1, false);
    Function_Add("date_get_week", F_DateGetWeek, 1, false);
    Function_Add("date_get_day", F_DateGetDay, 1, false);
    Function_Add("date_get_hour", F_DateGetHour, 1, false);
    Function_Add("date_get_minute", F_DateGetMinute, 1, false);
    Function_Add("date_get_second", F_DateGetSecond, 1, false);
    Function_Add("date_get_weekday", F_DateGetWeekday, 1, false);
    Function_Add("date_get_day_of_year", F_DateGetDayOfYear, 1, false);
    Function_Add("date_get_hour_of_year", F_DateGetHourOfYear, 1, false);
    Function_Add("date_get_minute_of_year", F_DateGetMinuteOfYear, 1, false);
    Function_Add("date_get_second_of_year", F_DateGetSecondOfYear, 1, false);
    Function_Add("date_year_span", F_DateYearSpan, 2, false);
    Function_Add("date_month_span", F_DateMonthSpan, 2, false);
    Function_Add("date_week_span", F_DateWeekSpan, 2, false);
    Function_Add("date_day_span", F_DateDaySpan, 2, false);
    Function_Add("date_hour_span", F_DateHourSpan, 2, false);
    Function_Add("date_minute_span", F_DateMinuteSpan, 2, false);
    Function_Add("date_second_span", F_DateSecondSpan, 2, false);
    Function_Add("date_compare_datetime", F_DateCompareDateTime, 2, false);
    Function_Add("date_compare_date", F_DateCompareDate, 2, false);
    Function_Add("date_compare_time", F_DateCompareTime, 2, false);
    Function_Add("date_date_of", F_DateDateOf, 1, false);
    Function_Add("date_time_of", F_DateTimeOf, 1, false);
    Function_Add("date_datetime_string", F_DateDateTimeString, 1, false);
    Function_Add("date_date_string", F_DateDateString, 1, false);
    Function_Add("date_time_string", F_DateTimeString, 1, false);
    Function_Add("date_days_in_month", F_DateDaysInMonth, 1, false);
    Function_Add("date_days_in_year", F_DateDaysInYear, 1, false);
    Function_Add("date_leap_year", F_DateLeapYear, 1, false);
    Function_Add("date_is_today", F_DateIsToday, 1, false);
    Function_Add("date_set_timezone", F_DateSetTimezone, 1, false);
    Function_Add("date_get_timezone", F_DateGetTimezone, 0, false);
}
