// The course record ob_course: one course of the open account in memory,
// its settings, its item table of 14-field rows and the scheduler's results.
// It has a create and a destroy event only; everything else reads and
// writes its fields directly.
#include "app/code.h"
#include "app/records/record_io.h"

namespace {

bool IsListHandle(CInstance* self, CInstance* other, const VXRValue& v) {
    return tavrin::IsIndexValue(v) && bool(KVL_CALL(ds_exists, v, ds_type_list));
}

}  // namespace

// The course record's fields and their defaults, in the record's order, and
// the lists it owns.
KVL_EVENT(ob_course, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(order) = -1.0;
    KVL_SELF(course_ai_dates) = kvl::Array{};
    KVL_SELF(course_ai_percents) = 0.0;
    KVL_SELF(course_ai_percents_time) = 0.0;
    KVL_SELF(course_name) = "";
    KVL_SELF(course_description) = "";
    KVL_SELF(course_start) = KVL_GLOBAL(today).Get();
    KVL_SELF(course_end) = KVL_CALL(date_inc_day, KVL_GLOBAL(today), 30);
    KVL_SELF(start_times) = kvl::Array{};
    KVL_SELF(end_times) = kvl::Array{};
    {
        // A copy of the off-day flags, not the global's array.
        const VXRValue off = KVL_GLOBAL(weekday_off_default);
        VXRValue weekdays = kvl::Array{};
        for (int d = 0, n = off.Kind() == VALUE_ARRAY ? off.ArrayLength() : 0; d < n; ++d) weekdays(d) = off[d];
        KVL_SELF(course_weekdays) = weekdays;
    }
    KVL_SELF(course_start_time) = KVL_GLOBAL(school_start_time_default).Get();
    KVL_SELF(course_end_time) = KVL_GLOBAL(school_end_time_default).Get();
    KVL_SELF(course_assignments_per_day) = 1.0;
    KVL_SELF(unique_id) = "";
    KVL_SELF(color) = KVL_CALL(make_color_hsv, KVL_CALL(random_range, 0, 255), 185, 185);
    KVL_SELF(bars_only) = false;
    KVL_SELF(event_height_bar) = KVL_GLOBAL(event_height_min).Get();
    KVL_SELF(event_height_original) = KVL_SELF(event_height_bar).Get().AsReal() * 2 + 2;
    KVL_SELF(event_height) = KVL_SELF(event_height_original).Get();
    KVL_SELF(course_content) = kvl::Array{};
    KVL_SELF(time_free_array) = kvl::Array{};
    KVL_SELF(time_free_array_skew) = kvl::Array{};
    KVL_SELF(days_to_get_back_on_track) = KVL_GLOBAL(days_to_get_back_on_track_default).Get();
    KVL_SELF(schedule_type) = "manual";
    KVL_SELF(schedule_advanced_data) = KVL_CALL(ds_list_create);
    KVL_SELF(show) = true;
    KVL_SELF(share) = true;
}

// Frees the lists the course record owns: its advanced scheduling data, then
// the free-time list of each day in index order.
KVL_EVENT(ob_course, Destroy, 0) {
    KVL_ENTER_EVENT();
    const VXRValue advanced = KVL_SELF(schedule_advanced_data);
    if (IsListHandle(self, other, advanced)) KVL_CALL(ds_list_destroy, advanced);
    const VXRValue lists = KVL_SELF(time_free_array);
    for (int i = 0, n = lists.Kind() == VALUE_ARRAY ? lists.ArrayLength() : 0; i < n; ++i)
        if (IsListHandle(self, other, lists[i])) KVL_CALL(ds_list_destroy, lists[i]);
}

