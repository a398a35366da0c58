// The blocks of the views: sc_ai_add_course_events gives a course's planned
// work its instances in the open view (partial blocks on the days the plan
// works on an assignment before its finishing day and an assignment block on
// that day in the day/week room, one item on the finishing day in the month
// room); sc_ai_add_chores does the same for the chore occurrences of the
// shown range.
//
//  B1. A row without plan entries (the number 0 where its lists would be)
//      gets its assignment block only: no minutes, occurrence -1.
//  B2. Rows of the plan that the item table lacks get nothing.
#include <cmath>
#include <limits>
#include <string>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/scheduler/scheduler_types.h"

namespace {

using assets::object::ob_days;
using assets::object::ob_month;

bool IsArray(const VXRValue& v) { return v.Kind() == VALUE_ARRAY; }
int LengthOf(const VXRValue& v) { return IsArray(v) ? v.ArrayLength() : 0; }
double RealOr(const VXRValue& v, double fallback) { return tavrin::IsNumberValue(v) ? v.AsReal() : fallback; }
VXRValue Read(const kvl::Var& v) { return v.Kind() == VALUE_UNSET ? VXRValue() : VXRValue(v.Get()); }
// Element k of a row, undefined past its end or when it is no array.
VXRValue At(const VXRValue& a, int k) { return k >= 0 && k < LengthOf(a) ? VXRValue(a[k]) : VXRValue(); }
double RealAt(const VXRValue& a, int k, double fallback) { return RealOr(At(a, k), fallback); }
// A record's `show`: a record that never set it is shown.
bool Shown(const VXRValue& v) { return v.Kind() == VALUE_UNDEFINED || (tavrin::IsNumberValue(v) && v.AsReal() > 0.5); }

// The first shown day and the number of shown days of the open view's
// controller; false when the room has none.
bool ShownDays(CInstance* self, CInstance* other, double object, double days, double* first, double* count) {
    KVL_WITH(object) {
        *first = RealOr(Read(KVL_SELF(view_start_date)), 0);
        *count = days > 0 ? days : RealOr(Read(KVL_SELF(days)), 1);
        return true;
    }
    return false;
}

// The height that the wrapped lines of a block add: none for no line or
// one empty line.
double LineTerm(const VXRValue& lines, double lineHeight) {
    const int n = LengthOf(lines);
    if (n == 0) return 0;
    if (n == 1 && tavrin::TextOf(At(lines[0], 0)).empty()) return 0;
    return n * lineHeight + 5;
}

std::string DurationText(CInstance* self, CInstance* other, double minutes) {
    return tavrin::TextOf(KVL_CALL_SCRIPT(sc_time_duration_to_text, std::floor(minutes)));
}

// Wraps the block's description into its `line` and `line_links`.
void Wrap(CInstance* self, CInstance* other, const VXRValue& block) {
    const VXRValue text = KVL_FIELD(block, description).Get();
    const double w = RealOr(TAVRIN_FIELD_OR(block, w, 0.0), 0);
    KVL_WITH(block) KVL_CALL_SCRIPT(sc_text_multiline, text, w - 10, true);
}

// The task list a block's creation made, when it still exists.
VXRValue TasksOf(CInstance* self, CInstance* other, const VXRValue& block) {
    const VXRValue tasks = TAVRIN_FIELD_OR(block, tasks_id, -4.0);
    return tavrin::IsLiveInstance(self, other, tasks) ? tasks : VXRValue();
}

// Lays the list out for the block's width and gives its height.
double LayOutTasks(CInstance* self, CInstance* other, const VXRValue& block, const VXRValue& tasks) {
    if (tasks.Kind() == VALUE_UNDEFINED) return 0;
    KVL_FIELD(tasks, w) = RealOr(TAVRIN_FIELD_OR(block, w, 0.0), 0) - 10;
    KVL_WITH(tasks) {
        KVL_CALL(event_user, 2);
        KVL_CALL(event_user, 1);
    }
    return RealOr(TAVRIN_FIELD_OR(tasks, h, 0.0), 0);
}

// The drag hand-over: the first new block of the dragged course row goes on
// with the drag.
void TakeDrag([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& block,
              const VXRValue& course, int row, const tavrin::Tolerance& t) {
    const VXRValue drag = KVL_GLOBAL(course_drag).Get();
    if (LengthOf(drag) < 2) return;
    if (!tavrin::IsIndexValue(drag[0]) || !tavrin::IsNumberValue(drag[1])) return;
    if (!t.Eq(drag[0].AsReal(), course.AsReal()) || !t.Eq(drag[1].AsReal(), row)) return;
    KVL_FIELD(block, change) = true;
    KVL_GLOBAL(course_drag) = kvl::Array{};
}

}  // namespace

// Creates the blocks of the running course record's plan in the open view.
KVL_SCRIPT(sc_ai_add_course_events) {
    KVL_ENTER_SCRIPT();
    if (!Shown(Read(KVL_SELF(show)))) return result;
    const double room = KVL_BUILTIN(room).Get().AsReal();
    const bool dayRoom = room == double(assets::room::rm_day_week);
    const bool monthRoom = room == double(assets::room::rm_month);
    if (!dayRoom && !monthRoom) return result;
    double first = 0, count = 0;
    if (!ShownDays(self, other, dayRoom ? double(ob_days) : double(ob_month), dayRoom ? 0 : 42, &first, &count))
        return result;

    const tavrin::Tolerance t = tavrin::ScriptTolerance();
    const VXRValue id = KVL_BUILTIN(id).Get();
    const VXRValue dates = Read(KVL_SELF(course_ai_dates));
    const VXRValue content = Read(KVL_SELF(course_content));
    const VXRValue percents = Read(KVL_SELF(course_ai_percents));
    const VXRValue days = Read(KVL_SELF(course_ai_percents_day));
    const VXRValue times = Read(KVL_SELF(course_ai_percents_time));
    const double order = RealOr(Read(KVL_SELF(order)), -1);
    const double heightMid = RealOr(KVL_GLOBAL(height_mid).Get(), 0);
    const double lineHeight = RealOr(KVL_GLOBAL(event_height_max).Get(), 0);
    const VXRValue dueOnly = KVL_GLOBAL(only_due_dates_in_day_view).Get();
    const bool partials = !(tavrin::IsNumberValue(dueOnly) && dueOnly.AsReal() > 0.5);
    auto shown = [&](double day) { return t.Le(first, day) && t.Lt(day, first + count); };

    double lastFinish = -1, sameDay = -1;
    for (int a = 0, n = LengthOf(dates); a < n; ++a) {
        const VXRValue row = At(content, a);
        if (!IsArray(row)) continue;  // B2
        const double finish = RealOr(dates[a], -1);
        const VXRValue title = At(row, 0);
        const double minutes = RealAt(row, 2, 0);
        const VXRValue rowPercents = At(percents, a), rowDays = At(days, a), rowTimes = At(times, a);

        if (monthRoom) {
            if (!shown(finish)) continue;
            const VXRValue item =
                KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_month_course_event));
            KVL_FIELD(item, start_date) = finish;
            KVL_FIELD(item, title) = title;
            KVL_FIELD(item, course) = id;
            KVL_FIELD(item, course_item) = double(a);
            TakeDrag(self, other, item, id, a, t);
            continue;
        }

        if (partials) {
            double lastPartial = -1;
            for (int b = 0, m = LengthOf(rowDays); b < m; ++b) {
                const double day = RealOr(rowDays[b], -1);
                if (b + 1 < m && t.Eq(RealOr(rowDays[b + 1], -1), day)) continue;
                if (t.Eq(day, finish) || t.Eq(day, lastPartial)) continue;
                const double share = RealAt(rowPercents, b, 0);
                if (!t.Le(1, share * 100) || !t.Le(share * 100, 100)) continue;
                if (!shown(day)) continue;
                const VXRValue block =
                    KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_day_course_event_partial));
                const double spend = RealAt(rowTimes, b, 0);
                KVL_FIELD(block, start_date) = day;
                KVL_FIELD(block, time_weight) = share * minutes;
                KVL_FIELD(block, percent) = share;
                KVL_FIELD(block, first) = t.Eq(day, RealAt(rowDays, 0, -1));
                KVL_FIELD(block, title) = title;
                KVL_FIELD(block, time_to_spend) = spend;
                const std::string whole = tavrin::TextOf(KVL_CALL(string, std::floor(share * 100)));
                KVL_FIELD(block, description) = ("Complete up to " + whole + "% of " + tavrin::TextOf(title) + "\n~" +
                                                 DurationText(self, other, spend))
                                                    .c_str();
                Wrap(self, other, block);
                KVL_FIELD(block, ds_progress_string) = At(row, 5);
                KVL_FIELD(block, course) = id;
                KVL_FIELD(block, course_item) = double(a);
                KVL_FIELD(block, item_occurence) = double(b);
                const double h = heightMid + 10 + LineTerm(KVL_FIELD(block, line).Get(), lineHeight);
                KVL_FIELD(block, h) = h;
                KVL_FIELD(block, h_old) = h;
                lastPartial = day;
            }
        }

        if (!shown(finish)) continue;
        if (t.Eq(lastFinish, -1)) lastFinish = finish;
        if (t.Eq(lastFinish, finish)) {
            sameDay += 1;
        } else {
            lastFinish = finish;
            sameDay = 0;
        }
        const VXRValue block =
            KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_day_course_event));
        const int entries = LengthOf(rowTimes);
        const double spend = entries > 0 ? RealOr(rowTimes[entries - 1], 0) : 0;  // B1
        KVL_FIELD(block, start_date) = finish;
        KVL_FIELD(block, time_weight) = RealAt(rowPercents, 0, 0) * minutes;
        KVL_FIELD(block, title) = title;
        KVL_FIELD(block, time_to_spend) = spend;
        std::string text = tavrin::TextOf(At(row, 1));
        if (!text.empty()) text += "\n";
        const std::string duration = DurationText(self, other, spend);
        text += "~" + (duration.empty() ? std::string("less than a minute") : duration);
        KVL_FIELD(block, description) = text.c_str();
        Wrap(self, other, block);
        KVL_FIELD(block, course) = id;
        KVL_FIELD(block, course_item) = double(a);
        KVL_FIELD(block, item_occurence) = IsArray(rowTimes) ? double(entries - 1) : -1.0;
        KVL_FIELD(block, draw_order) = sameDay - 100 * order;
        const VXRValue tasks = TasksOf(self, other, block);
        if (tasks.Kind() != VALUE_UNDEFINED) {
            KVL_FIELD(tasks, ds_list_string) = At(row, 10);
            KVL_FIELD(tasks, ds_progress_string) = At(row, 5);
        }
        double h = heightMid + LayOutTasks(self, other, block, tasks) + 10;
        if (!t.Eq(RealAt(row, 9, -1), -1)) h += lineHeight;
        h += LineTerm(KVL_FIELD(block, line).Get(), lineHeight);
        KVL_FIELD(block, h) = h;
        KVL_FIELD(block, h_old) = h;
        TakeDrag(self, other, block, id, a, t);
    }
    return result;
}

// Creates the blocks of the chore occurrences of the shown range; runs as
// the chores record.
KVL_SCRIPT(sc_ai_add_chores) {
    KVL_ENTER_SCRIPT();
    if (!Shown(Read(KVL_SELF(show)))) return result;
    const double room = KVL_BUILTIN(room).Get().AsReal();
    const bool dayRoom = room == double(assets::room::rm_day_week);
    const bool monthRoom = room == double(assets::room::rm_month);
    if (!dayRoom && !monthRoom) return result;

    const tavrin::Tolerance t = tavrin::ScriptTolerance();
    const VXRValue table = Read(KVL_SELF(chore_content));
    const VXRValue occurrences = Read(KVL_SELF(chores_expanded));
    const double order = RealOr(Read(KVL_SELF(order)), 0);
    const double heightMid = RealOr(KVL_GLOBAL(height_mid).Get(), 0);
    std::string user;
    {
        const VXRValue accounts = KVL_GLOBAL(accounts).Get();
        user = tavrin::TextOf(At(At(accounts, 0), 3));
    }
    for (int i = 0, n = LengthOf(occurrences); i < n; ++i) {
        const VXRValue o = occurrences[i];
        const double date = RealAt(o, 0, 0);
        const VXRValue items = At(o, 1);
        double duration = 0;
        for (int k = 0, m = LengthOf(items); k < m; ++k) duration += RealAt(At(table, int(RealOr(items[k], -1))), 1, 0);
        const VXRValue block = KVL_CALL(
            instance_create_layer, 0, 0, "la_10",
            dayRoom ? double(assets::object::ob_day_chore_event) : double(assets::object::ob_month_chore_event));
        KVL_FIELD(block, start_date) = date;
        KVL_FIELD(block, chore_items) = items;
        KVL_FIELD(block, start_time) = At(o, 2);
        KVL_FIELD(block, duration) = duration;
        if (monthRoom) continue;
        KVL_FIELD(block, draw_order) = order * -100;
        const VXRValue list = KVL_CALL(ds_list_create);
        for (int k = 0, m = LengthOf(items); k < m; ++k)
            KVL_CALL(ds_list_add, list, At(At(table, int(RealOr(items[k], -1))), 0));
        const VXRValue names = KVL_CALL(ds_list_write, list);
        KVL_CALL(ds_list_clear, list);
        for (int k = 0, m = LengthOf(items); k < m; ++k) {
            const VXRValue records = At(At(table, int(RealOr(items[k], -1))), 11);
            bool done = false;
            for (int r = 0, q = LengthOf(records); r < q; ++r) {
                const VXRValue record = records[r];
                if (!tavrin::IsTextValue(At(record, 0)) || tavrin::TextOf(At(record, 0)) != user) continue;
                for (int e = 1, p = LengthOf(record); e < p && !done; ++e) done = t.Eq(RealOr(record[e], NAN), date);
                break;
            }
            KVL_CALL(ds_list_add, list, done);
        }
        const VXRValue flags = KVL_CALL(ds_list_write, list);
        KVL_CALL(ds_list_destroy, list);
        const VXRValue tasks = TasksOf(self, other, block);
        if (tasks.Kind() != VALUE_UNDEFINED) {
            KVL_FIELD(tasks, ds_list_string) = names;
            KVL_FIELD(tasks, ds_progress_string) = flags;
        }
        const double h = heightMid + LayOutTasks(self, other, block, tasks) + 10;
        KVL_FIELD(block, h) = h;
    }
    return result;
}
