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
#include "app/scheduler/chore_tasks.h"
#include "app/scheduler/scheduler_types.h"
#include "app/scheduler/script_values.h"

namespace {

using assets::object::ob_days;
using assets::object::ob_month;

using tavrin::sched::At;
using tavrin::sched::IsArray;
using tavrin::sched::LengthOf;
using tavrin::sched::Read;
using tavrin::sched::RealAt;
using tavrin::sched::RealOr;
using tavrin::sched::View;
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

// The helpers below run as the block (self): a block is looked up once.

// Sets the description and wraps it into `line` and `line_links` for the
// block's width less 10.
void Describe(CInstance* self, [[maybe_unused]] CInstance* other, const std::string& text) {
    KVL_SELF(description) = text.c_str();
    const double w = RealOr(TAVRIN_SELF_OR(w, 0.0), 0);
    KVL_CALL_SCRIPT(sc_text_multiline, KVL_SELF(description).Get(), w - 10, true);
}

// Gives the block's task list its texts, lays it out for the block's width
// and returns its height (0 without a list).
double LayOutTasks(CInstance* self, CInstance* other, const VXRValue& tasksText, const VXRValue& progressText) {
    const double w = RealOr(TAVRIN_SELF_OR(w, 0.0), 0);
    double h = 0;
    KVL_WITH(TAVRIN_SELF_OR(tasks_id, -4.0)) {
        KVL_SELF(ds_list_string) = tasksText;
        KVL_SELF(ds_progress_string) = progressText;
        KVL_SELF(w) = w - 10;
        KVL_CALL(event_user, 2);
        KVL_CALL(event_user, 1);
        h = RealOr(TAVRIN_SELF_OR(h, 0.0), 0);
    }
    return h;
}

// The drag hand-over: the first new block of the dragged course row goes on
// with the drag.
void TakeDrag(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& course, int row,
              const tavrin::Tolerance& t) {
    const VXRValue drag = KVL_GLOBAL(course_drag).Get();
    if (LengthOf(drag) < 2) return;
    if (!tavrin::IsIndexValue(drag[0]) || !tavrin::IsNumberValue(drag[1])) return;
    if (!t.Eq(drag[0].AsReal(), course.AsReal()) || !t.Eq(drag[1].AsReal(), row)) return;
    KVL_SELF(change) = true;
    KVL_GLOBAL(course_drag) = kvl::Array{};
}

}  // namespace

namespace tavrin {

// The user's done flag of a chore on a date: the first completion record of
// the user holds the date.
static bool ChoreDone(const VXRValue& records, const std::string& user, double date, const tavrin::Tolerance& t) {
    for (int r = 0, q = LengthOf(records); r < q; ++r) {
        const VXRValue& record = records[r];
        if (!tavrin::IsTextValue(At(record, 0)) || tavrin::TextOf(At(record, 0)) != user) continue;
        for (int e = 1, p = LengthOf(record); e < p; ++e)
            if (t.Eq(RealOr(record[e], NAN), date)) return true;
        return false;
    }
    return false;
}

void ChoreTaskTexts(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& table, const VXRValue& items,
                    double date, VXRValue* names, VXRValue* flags) {
    const tavrin::Tolerance t = tavrin::ScriptTolerance();
    const std::string user = tavrin::TextOf(At(At(KVL_GLOBAL(accounts).Get(), 0), 3));
    const int m = LengthOf(items);
    auto chore = [&](int k) { return At(table, int(RealOr(items[k], -1))); };
    const VXRValue list = KVL_CALL(ds_list_create);
    for (int k = 0; k < m; ++k) KVL_CALL(ds_list_add, list, At(chore(k), 0));
    *names = KVL_CALL(ds_list_write, list);
    KVL_CALL(ds_list_clear, list);
    for (int k = 0; k < m; ++k) KVL_CALL(ds_list_add, list, ChoreDone(At(chore(k), 11), user, date, t));
    *flags = KVL_CALL(ds_list_write, list);
    KVL_CALL(ds_list_destroy, list);
}

double ChoreDoneShare([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& table,
                      const VXRValue& items, double date) {
    const tavrin::Tolerance t = tavrin::ScriptTolerance();
    const std::string user = tavrin::TextOf(At(At(KVL_GLOBAL(accounts).Get(), 0), 3));
    const int m = LengthOf(items);
    int done = 0;
    for (int k = 0; k < m; ++k) done += ChoreDone(At(At(table, int(RealOr(items[k], -1))), 11), user, date, t);
    return m > 0 ? double(done) / m : 0;
}

}  // namespace tavrin

tavrin::sched::View tavrin::sched::ViewOfRoom(double room) {
    if (room == double(assets::room::rm_day_week)) return View::DayWeek;
    if (room == double(assets::room::rm_month)) return View::Month;
    return View::None;
}

// Creates the blocks of the running course record's plan in the open view.
KVL_SCRIPT(sc_ai_add_course_events) {
    KVL_ENTER_SCRIPT();
    const View view = tavrin::sched::ViewOfRoom(KVL_BUILTIN(room).Get().AsReal());
    if (!Shown(Read(KVL_SELF(show))) || view == View::None) return result;
    const bool dayRoom = view == View::DayWeek, monthRoom = view == View::Month;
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
            KVL_WITH(KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_month_course_event))) {
                KVL_SELF(start_date) = finish;
                KVL_SELF(title) = title;
                KVL_SELF(course) = id;
                KVL_SELF(course_item) = double(a);
                TakeDrag(self, other, id, a, t);
            }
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
                const double spend = RealAt(rowTimes, b, 0);
                const std::string whole = tavrin::TextOf(KVL_CALL(string, std::floor(share * 100)));
                const std::string text = "Complete up to " + whole + "% of " + tavrin::TextOf(title) + "\n~" +
                                         DurationText(self, other, spend);
                const bool firstDay = t.Eq(day, RealAt(rowDays, 0, -1));
                KVL_WITH(KVL_CALL(instance_create_layer, 0, 0, "la_10",
                                  double(assets::object::ob_day_course_event_partial))) {
                    KVL_SELF(start_date) = day;
                    KVL_SELF(time_weight) = share * minutes;
                    KVL_SELF(percent) = share;
                    KVL_SELF(first) = firstDay;
                    KVL_SELF(time) = kvl::Array{1.0};
                    KVL_SELF(title) = title;
                    KVL_SELF(time_to_spend) = spend;
                    Describe(self, other, text);
                    KVL_SELF(ds_progress_string) = At(row, 5);
                    KVL_SELF(course) = id;
                    KVL_SELF(course_item) = double(a);
                    KVL_SELF(item_occurence) = double(b);
                    const double h = heightMid + 10 + LineTerm(KVL_SELF(line).Get(), lineHeight);
                    KVL_SELF(h) = h;
                    KVL_SELF(h_old) = h;
                }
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
        const int entries = LengthOf(rowTimes);
        const double spend = entries > 0 ? RealOr(rowTimes[entries - 1], 0) : 0;  // B1
        std::string text = tavrin::TextOf(At(row, 1));
        if (!text.empty()) text += "\n";
        const std::string duration = DurationText(self, other, spend);
        text += "~" + (duration.empty() ? std::string("less than a minute") : duration);
        const bool graded = !t.Eq(RealAt(row, 9, -1), -1);
        KVL_WITH(KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_day_course_event))) {
            KVL_SELF(start_date) = finish;
            KVL_SELF(time_weight) = RealAt(rowPercents, 0, 0) * minutes;
            KVL_SELF(title) = title;
            KVL_SELF(time_to_spend) = spend;
            Describe(self, other, text);
            KVL_SELF(course) = id;
            KVL_SELF(course_item) = double(a);
            KVL_SELF(item_occurence) = IsArray(rowTimes) ? double(entries - 1) : -1.0;
            KVL_SELF(draw_order) = sameDay - 100 * order;
            double h = heightMid + LayOutTasks(self, other, At(row, 10), At(row, 5)) + 10;
            if (graded) h += lineHeight;
            h += LineTerm(KVL_SELF(line).Get(), lineHeight);
            KVL_SELF(h) = h;
            KVL_SELF(h_old) = h;
            TakeDrag(self, other, id, a, t);
        }
    }
    return result;
}

// Creates the blocks of the chore occurrences of the shown range; runs as
// the chores record.
KVL_SCRIPT(sc_ai_add_chores) {
    KVL_ENTER_SCRIPT();
    const View view = tavrin::sched::ViewOfRoom(KVL_BUILTIN(room).Get().AsReal());
    if (!Shown(Read(KVL_SELF(show))) || view == View::None) return result;
    const bool dayRoom = view == View::DayWeek;

    const VXRValue table = Read(KVL_SELF(chore_content));
    const VXRValue occurrences = Read(KVL_SELF(chores_expanded));
    const double order = RealOr(Read(KVL_SELF(order)), 0);
    const double heightMid = RealOr(KVL_GLOBAL(height_mid).Get(), 0);
    const double object =
        dayRoom ? double(assets::object::ob_day_chore_event) : double(assets::object::ob_month_chore_event);
    for (int i = 0, n = LengthOf(occurrences); i < n; ++i) {
        const VXRValue o = occurrences[i];
        const double date = RealAt(o, 0, 0);
        const VXRValue items = At(o, 1);
        const int m = LengthOf(items);
        auto chore = [&](int k) { return At(table, int(RealOr(items[k], -1))); };
        double duration = 0;
        for (int k = 0; k < m; ++k) duration += RealAt(chore(k), 1, 0);
        VXRValue names, flags;
        if (dayRoom) tavrin::ChoreTaskTexts(self, other, table, items, date, &names, &flags);
        KVL_WITH(KVL_CALL(instance_create_layer, 0, 0, "la_10", object)) {
            KVL_SELF(start_date) = date;
            KVL_SELF(chore_items) = items;
            KVL_SELF(start_time) = At(o, 2);
            KVL_SELF(duration) = duration;
            if (!dayRoom) continue;
            KVL_SELF(draw_order) = order * -100;
            KVL_SELF(h) = heightMid + LayOutTasks(self, other, names, flags) + 10;
        }
    }
    return result;
}
