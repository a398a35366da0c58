#pragma once
// Date and time built-ins: making date-time values (date_time.h D1), moving
// them by calendar units, taking them apart, spans, comparisons, text forms
// and the local/UTC switch. Main thread only.
#include "runtime/script/value/value.h"

class CInstance;

// Registers date_current_datetime, date_create_datetime,
// date_valid_datetime, date_inc_year ... date_inc_second, date_get_year,
// date_get_month, date_get_week, date_get_day, date_get_hour,
// date_get_minute, date_get_second, date_get_weekday, date_get_day_of_year,
// date_get_hour_of_year, date_get_minute_of_year, date_get_second_of_year,
// date_year_span ... date_second_span, date_compare_datetime,
// date_compare_date, date_compare_time, date_date_of, date_time_of,
// date_datetime_string, date_date_string, date_time_string,
// date_days_in_month, date_days_in_year, date_leap_year, date_is_today,
// date_set_timezone and date_get_timezone, in that order (the miscellaneous
// table calls it after the clipboard built-ins).
void InitDateFunctions();

// The component getters (also driven by the benchmark).
void F_DateGetYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetMonth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetDay(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetHour(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetMinute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetSecond(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
