// The scheduler's script side: sc_ai_change copies the records' instance
// variables into a PlannerData, runs the planning kernels (scheduler.h) and
// writes the results back in the records' own shapes: per-day arrays of
// ds_lists owned by their record, per-row plan arrays, item-table columns
// 11 to 13, the catch-up list as [course instance, row] pairs. The stages
// that stand alone (the range, the minutes left, the chore occurrences of a
// range, the free time, the clock times) are scripts of their own that do
// the same for their part; the pipeline runs the kernels straight.
//
//  R1. Only the stages a run executed write back: free time and weights
//      with the first argument, plans, minutes left, clock times and the
//      catch-up list with the second; the chore occurrences of the shown
//      range on every run.
//  R2. A record keeps its free-time lists from run to run, one a day: a
//      day's list is refilled only when its intervals changed, lists of days
//      the range lost are destroyed, so a replan leaves no list behind.
//  R3. Without a side panel no course is planned (its previous plan stays).
//  R5. A stored array or cell that already holds what the run gives is
//      kept: only what changed is replaced.
//  R6. A course the side panel does not list is not planned, but the days
//      and minutes of its stored plan count in the days' totals.
//  R4. Fields of records whose objects' own create events are not there yet
//      are read with their kind checked: a never-set one reads as missing.
#include <bit>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/scheduler/scheduler.h"
#include "app/scheduler/scheduler_predict.h"
#include "app/scheduler/script_values.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"

namespace {

using assets::object::ob_calendar_course_selector;
using assets::object::ob_chores;
using assets::object::ob_course;
using assets::object::ob_persistent;
using assets::object::ob_persistent_events;

using tavrin::sched::IsArray;
using tavrin::sched::LengthOf;
using tavrin::sched::Read;  // R4
using tavrin::sched::RealOr;
bool Truthy(const VXRValue& v) { return tavrin::IsNumberValue(v) && v.AsReal() > 0.5; }

std::vector<double> Reals(const VXRValue& v) {
    std::vector<double> out;
    for (int i = 0, n = LengthOf(v); i < n; ++i) out.push_back(RealOr(v[i], 0));
    return out;
}

tavrin::Curve CurveOf(const VXRValue& v) {
    tavrin::Curve c;
    c.is_array = IsArray(v);
    for (int i = 0, n = LengthOf(v); i < n; ++i) {
        const VXRValue row = v[i];
        if (LengthOf(row) != 2 || !tavrin::IsNumberValue(row[0]) || !tavrin::IsNumberValue(row[1])) {
            c.rows_are_pairs = false;
            continue;
        }
        c.points.push_back({row[0].AsReal(), row[1].AsReal()});
    }
    return c;
}

std::array<bool, 7> WeekFlags(const VXRValue& v, bool fallback) {
    std::array<bool, 7> flags;
    for (int d = 0; d < 7; ++d) flags[size_t(d)] = d < LengthOf(v) ? Truthy(v[d]) : fallback;
    return flags;
}

// The completion states of a row's tasks from their list text; a run reads
// each distinct text once.
using TaskTexts = std::unordered_map<std::string, std::vector<double>>;
const std::vector<double>& TaskStates(CInstance* self, CInstance* other, const VXRValue& cell, TaskTexts& seen) {
    static const std::vector<double> none;
    if (!tavrin::IsTextValue(cell)) return none;
    std::string text = tavrin::TextOf(cell);
    if (auto it = seen.find(text); it != seen.end()) return it->second;
    std::vector<double> states = Reals(tavrin::ArrayOfListText(self, other, text));
    return seen.emplace(std::move(text), std::move(states)).first->second;
}

tavrin::Course CourseOf(CInstance* self, CInstance* other, TaskTexts& seen) {
    tavrin::Course c;
    c.name = tavrin::TextOf(Read(KVL_SELF(course_name)));
    const VXRValue type = Read(KVL_SELF(schedule_type));
    c.schedule_type = tavrin::IsTextValue(type) ? tavrin::TextOf(type) : "manual";
    c.start = RealOr(Read(KVL_SELF(course_start)), 0);
    c.end = RealOr(Read(KVL_SELF(course_end)), 0);
    c.weekdays_off = WeekFlags(Read(KVL_SELF(course_weekdays)), false);
    c.assignments_per_day = RealOr(Read(KVL_SELF(course_assignments_per_day)), 1);
    c.days_to_get_back_on_track = RealOr(Read(KVL_SELF(days_to_get_back_on_track)), 0);
    const VXRValue content = Read(KVL_SELF(course_content));
    for (int j = 0, n = LengthOf(content); j < n; ++j) {
        const VXRValue row = content[j];
        tavrin::ItemRow r;
        r.columns = LengthOf(row);
        auto col = [&](int k, double fallback) { return k < r.columns ? RealOr(row[k], fallback) : fallback; };
        r.minutes = col(2, 0);
        r.due = col(3, -1);
        if (r.columns > 5) r.tasks_done = TaskStates(self, other, row[5], seen);
        r.completed = col(6, -1);
        r.planned = col(11, -1);
        r.block_start = col(12, 0);
        r.block_end = col(13, 0);
        c.content.push_back(std::move(r));
    }
    return c;
}

tavrin::ChoreRow ChoreOf(const VXRValue& row) {
    tavrin::ChoreRow c;
    const int n = LengthOf(row);
    auto at = [&](int k) { return k < n ? VXRValue(row[k]) : VXRValue(); };
    c.name = tavrin::TextOf(at(0));
    c.length = RealOr(at(1), 5);
    for (int i = 0, m = LengthOf(at(2)); i < m; ++i) c.assignees.push_back(tavrin::TextOf(at(2)[i]));
    c.rotate = Truthy(at(3));
    c.first_date = RealOr(at(4), 0);
    c.last_date = RealOr(at(5), -1);
    c.time_of_day = tavrin::IsTextValue(at(6)) ? tavrin::TextOf(at(6)) : "custom";
    c.custom_start = RealOr(at(7), 540);
    c.repeat = tavrin::IsTextValue(at(8)) ? tavrin::TextOf(at(8)) : "monthly";
    c.weekdays = WeekFlags(at(9), false);
    c.month_days = Reals(at(10));
    return c;
}

// The preferences, today and the open account's user name.
void GatherPrefs(tavrin::PlannerData& w) {
    w.tolerance = tavrin::ScriptTolerance();
    tavrin::SchedulePrefs& p = w.prefs;
    p.school_start = RealOr(KVL_GLOBAL(school_start_time_default).Get(), 540);
    p.school_end = RealOr(KVL_GLOBAL(school_end_time_default).Get(), 960);
    p.breaks = Reals(KVL_GLOBAL(breaks).Get());
    p.min_time_slot = RealOr(KVL_GLOBAL(min_time_slot).Get(), 15);
    p.skew_year = CurveOf(KVL_GLOBAL(skew_year).Get());
    p.skew_week = CurveOf(KVL_GLOBAL(skew_week).Get());
    p.skew_course = CurveOf(KVL_GLOBAL(skew_course).Get());
    p.skew_h = RealOr(KVL_GLOBAL(skew_h).Get(), 400);
    p.sensitivity_year = RealOr(KVL_GLOBAL(skew_sensitivity_year).Get(), 0.5);
    p.sensitivity_week = RealOr(KVL_GLOBAL(skew_sensitivity_week).Get(), 0.5);
    p.sensitivity_course = RealOr(KVL_GLOBAL(skew_sensitivity_course).Get(), 0.5);
    w.today = RealOr(KVL_GLOBAL(today).Get(), 0);
    {
        const VXRValue accounts = KVL_GLOBAL(accounts).Get();
        if (LengthOf(accounts) > 0 && LengthOf(accounts[0]) > 3) w.user = tavrin::TextOf(accounts[0][3]);
    }
}

// Everything a run reads; `ids` the course records' instances, in the order
// of w.courses.
void Gather(CInstance* self, CInstance* other, tavrin::PlannerData& w, std::vector<VXRValue>& ids) {
    GatherPrefs(w);
    KVL_WITH(double(ob_persistent_events)) {
        const VXRValue table = Read(KVL_SELF(calendar_event));
        for (int i = 0, n = LengthOf(table); i < n; ++i) {
            const VXRValue row = table[i];
            const int m = LengthOf(row);
            tavrin::CalendarEvent e;
            e.start_date = m > 0 ? RealOr(row[0], -1) : -1;
            e.end_date = m > 1 ? RealOr(row[1], -1) : -1;
            e.start_time = m > 2 ? RealOr(row[2], 0) : 0;
            e.end_time = m > 3 ? RealOr(row[3], 0) : 0;
            if (m > 6 && tavrin::IsLiveInstance(self, other, row[6])) {
                const VXRValue calendar = row[6];
                e.ical = KVL_FIELD(calendar, google).Kind() != VALUE_UNSET && Truthy(KVL_FIELD(calendar, google).Get());
                e.neutral = KVL_FIELD(calendar, unique_id).Kind() != VALUE_UNSET &&
                            tavrin::TextOf(KVL_FIELD(calendar, unique_id).Get()) == "neutral";
            }
            w.events.push_back(e);
        }
        break;
    }
    KVL_WITH(double(ob_chores)) {
        const VXRValue table = Read(KVL_SELF(chore_content));
        for (int i = 0, n = LengthOf(table); i < n; ++i) w.chores.push_back(ChoreOf(table[i]));
        break;
    }
    std::unordered_map<double, int> index;
    TaskTexts seen;
    KVL_WITH(double(ob_course)) {
        const VXRValue id = KVL_BUILTIN(id).Get();
        index[id.AsReal()] = int(w.courses.size());
        ids.push_back(id);
        w.courses.push_back(CourseOf(self, other, seen));
    }
    // The course editor's working copy counts for the range, before the
    // records.
    if (KVL_BUILTIN(room).Get().AsReal() == double(assets::room::rm_course_editor)) {
        KVL_WITH(double(ob_persistent)) {
            if (tavrin::IsNumberValue(Read(KVL_SELF(course_start)))) w.editing = CourseOf(self, other, seen);
            break;
        }
    }
    // The side panel's rows, in display order (R3).
    KVL_WITH(double(ob_calendar_course_selector)) {
        const VXRValue list = Read(KVL_SELF(list));
        for (int i = 0, n = LengthOf(list); i < n; ++i) {
            const VXRValue row = list[i];
            if (LengthOf(row) < 3 || !tavrin::IsIndexValue(row[2])) continue;
            if (auto it = index.find(row[2].AsReal()); it != index.end()) w.panel.push_back(it->second);
        }
        break;
    }
}

// Rows of reals as a record stores them: a row that is no array (the number
// 0 of a row without entries) reads as empty.
std::vector<std::vector<double>> RowsFrom(const VXRValue& v) {
    std::vector<std::vector<double>> rows;
    for (int i = 0, n = LengthOf(v); i < n; ++i) rows.push_back(IsArray(v[i]) ? Reals(v[i]) : std::vector<double>());
    return rows;
}

// R6: the courses that the run does not plan keep the days and minutes of
// their earlier plan, which still count in the days' totals.
void ReadStoredPlans([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, tavrin::PlannerData& w,
                     const std::vector<VXRValue>& ids) {
    std::vector<bool> planned(w.courses.size(), false);
    for (int ci : w.panel)
        if (ci >= 0 && size_t(ci) < planned.size()) planned[size_t(ci)] = true;
    for (size_t i = 0; i < w.courses.size() && i < ids.size(); ++i) {
        if (planned[i]) continue;
        const VXRValue id = ids[i];
        tavrin::CoursePlan& plan = w.courses[i].plan;
        plan.percents_day = RowsFrom(Read(KVL_FIELD(id, course_ai_percents_day)));
        plan.percents_time = RowsFrom(Read(KVL_FIELD(id, course_ai_percents_time)));
    }
}

VXRValue ArrayOf(const std::vector<double>& xs) {
    VXRValue a = kvl::Array{};
    for (size_t i = xs.size(); i-- > 0;) a(int(i)) = xs[i];  // the last first: one allocation
    return a;
}

// T3 of the planner's data: an empty row is the number 0.
VXRValue RowsOf(const std::vector<std::vector<double>>& rows) {
    VXRValue a = kvl::Array{};
    for (size_t i = rows.size(); i-- > 0;) a(int(i)) = rows[i].empty() ? VXRValue(0.0) : ArrayOf(rows[i]);
    return a;
}

// Whether a stored value already holds what a run would store: then the
// record keeps it (R5).
bool SameReal(const VXRValue& e, double x) {
    return e.Kind() == VALUE_REAL && std::bit_cast<uint64_t>(e.AsReal()) == std::bit_cast<uint64_t>(x);
}
bool SameReals(const VXRValue& a, std::span<const double> xs) {
    if (!IsArray(a) || a.ArrayLength() != int(xs.size())) return false;
    for (size_t i = 0; i < xs.size(); ++i)
        if (!SameReal(a[int(i)], xs[i])) return false;
    return true;
}
// Rows by row: an empty row is the number 0 (T3).
template <class RowAt>
bool SameRows(const VXRValue& a, size_t rows, RowAt&& rowAt) {
    if (!IsArray(a) || a.ArrayLength() != int(rows)) return false;
    for (size_t r = 0; r < rows; ++r) {
        const std::span<const double> row = rowAt(r);
        const VXRValue& e = a[int(r)];
        if (row.empty() ? !SameReal(e, 0) : !SameReals(e, row)) return false;
    }
    return true;
}
void StoreReals(kvl::Var var, const std::vector<double>& xs) {
    if (!SameReals(Read(var), xs)) var = ArrayOf(xs);
}
void StoreRows(kvl::Var var, const std::vector<std::vector<double>>& rows) {
    if (!SameRows(Read(var), rows.size(), [&](size_t r) { return std::span<const double>(rows[r]); }))
        var = RowsOf(rows);
}

VXRValue TimesOf(const tavrin::RowTimes& times, bool start) {
    VXRValue a = kvl::Array{};
    for (size_t r = times.Rows(); r-- > 0;) {
        const std::span<const double> v = start ? times.Start(r) : times.End(r);
        a(int(r)) = v.empty() ? VXRValue(0.0) : ArrayOf(std::vector<double>(v.begin(), v.end()));
    }
    return a;
}

// The live list of a handle, or null.
CDS_List* ListOf(const VXRValue& v) {
    if (!tavrin::IsIndexValue(v)) return nullptr;
    const double index = v.AsReal();
    if (!(index >= 0 && index < 2147483647.0) || !DS_Exists(int(index), DS_TYPE_LIST)) return nullptr;
    return F_DsListGetCDS(int(index));
}

bool Holds(const CDS_List& list, std::span<const double> values) {
    if (list.Size() != int(values.size())) return false;
    for (int k = 0; k < list.Size(); ++k) {
        const RValue* e = list.GetValue(k);
        if ((e->kind & KIND_MASK) != VALUE_REAL ||
            std::bit_cast<uint64_t>(e->val) != std::bit_cast<uint64_t>(values[size_t(k)]))
            return false;
    }
    return true;
}

void Fill(CDS_List& list, std::span<const double> values) {
    list.Clear();
    for (double x : values) {
        RValue v;
        v.val = x;
        v.flags = 0;
        v.kind = VALUE_REAL;
        list.Add(&v);
    }
}

// R2: the record's lists are kept, one a day, each refilled only when its
// day changed; lists of days the table no longer has are destroyed.
void StoreFreeTable(CInstance* self, CInstance* other, const tavrin::FreeTable& table) {
    const VXRValue old = Read(KVL_SELF(time_free_array));
    const int had = LengthOf(old), days = int(table.Days());
    for (int i = days; i < had; ++i)
        if (ListOf(old[i]) != nullptr) KVL_CALL(ds_list_destroy, old[i]);
    std::vector<VXRValue> kept(static_cast<size_t>(days));
    bool same = had == days;
    for (int d = 0; d < days; ++d) {
        const std::span<const double> values = table.Day(size_t(d));
        VXRValue handle = d < had ? VXRValue(old[d]) : VXRValue();
        CDS_List* list = ListOf(handle);
        if (list == nullptr) {
            handle = KVL_CALL(ds_list_create);
            list = ListOf(handle);
            same = false;
        }
        if (list != nullptr && !Holds(*list, values)) Fill(*list, values);
        kept[size_t(d)] = handle;
    }
    if (same) return;
    VXRValue lists = kvl::Array{};
    for (int d = days; d-- > 0;) lists(d) = kept[size_t(d)];
    KVL_SELF(time_free_array) = lists;
}

// The days of a record's free-time lists.
void ReadFreeTable(const VXRValue& lists, tavrin::FreeTable& table) {
    std::vector<double> values;
    for (int d = 0, n = LengthOf(lists); d < n; ++d) {
        values.clear();
        if (const CDS_List* list = ListOf(lists[d]))
            for (int k = 0; k < list->Size(); ++k) {
                const RValue* e = list->GetValue(k);
                const uint32_t kind = e->kind & KIND_MASK;
                values.push_back(kind == VALUE_REAL || kind == VALUE_BOOL ? e->val
                                 : kind == VALUE_INT32                    ? double(e->v32)
                                 : kind == VALUE_INT64                    ? double(e->v64)
                                                                          : 0);
            }
        table.AddDay(values);
    }
}

// The planners' five arrays (and a manual course's end) on the running
// instance.
void StorePlan(CInstance* self, CInstance* other, const tavrin::Course& c, const tavrin::Course& before) {
    (void)other;
    StoreReals(KVL_SELF(course_ai_dates), c.plan.dates);
    StoreReals(KVL_SELF(course_dates_was_due), c.plan.was_due);
    StoreRows(KVL_SELF(course_ai_percents), c.plan.percents);
    StoreRows(KVL_SELF(course_ai_percents_day), c.plan.percents_day);
    StoreRows(KVL_SELF(course_ai_percents_time), c.plan.percents_time);
    // A manual course ends on its last planned date.
    if (c.end != before.end) KVL_SELF(course_end) = c.end;
}

void WriteCourse(CInstance* self, CInstance* other, const tavrin::Course& c, const tavrin::Course& before,
                 bool freeTime, bool planned, bool timed) {
    if (freeTime) {
        StoreFreeTable(self, other, c.free);
        StoreReals(KVL_SELF(time_free_array_skew), c.skew);
    }
    if (planned) StorePlan(self, other, c, before);
    if (timed) {
        const tavrin::RowTimes& times = c.plan.times;
        if (!SameRows(Read(KVL_SELF(start_times)), times.Rows(), [&](size_t r) { return times.Start(r); }))
            KVL_SELF(start_times) = TimesOf(times, true);
        if (!SameRows(Read(KVL_SELF(end_times)), times.Rows(), [&](size_t r) { return times.End(r); }))
            KVL_SELF(end_times) = TimesOf(times, false);
    }
    // Columns 11 to 13 of the rows whose values moved.
    if (!planned && !timed) return;
    VXRValue content = Read(KVL_SELF(course_content));
    for (size_t j = 0; j < c.content.size() && int(j) < LengthOf(content); ++j) {
        const tavrin::ItemRow& r = c.content[j];
        const tavrin::ItemRow& was = before.content[j];
        VXRValue row = content[int(j)];
        if (!IsArray(row)) continue;
        const int columns = row.ArrayLength();
        if (planned && j < c.plan.dates.size() && !(columns > 11 && SameReal(row[11], r.planned))) row(11) = r.planned;
        if (timed && (r.columns > 12 || r.block_start != was.block_start || r.block_end != was.block_end) &&
            !(columns > 13 && SameReal(row[12], r.block_start) && SameReal(row[13], r.block_end))) {
            row(12) = r.block_start;
            row(13) = r.block_end;
        }
    }
}

VXRValue OccurrencesOf(const std::vector<tavrin::ChoreOccurrence>& list) {
    VXRValue a = kvl::Array{};
    for (size_t i = list.size(); i-- > 0;) {
        const tavrin::ChoreOccurrence& o = list[i];
        VXRValue rows = kvl::Array{};
        for (size_t k = o.rows.size(); k-- > 0;) rows(int(k)) = double(o.rows[k]);
        VXRValue e = kvl::Array{};
        e(2) = o.start;
        e(1) = rows;
        e(0) = o.date;
        a(int(i)) = e;
    }
    return a;
}

// The chore range of the shown view: [first, last], both 0 outside the views.
void ShownRange(CInstance* self, CInstance* other, double room, double* first, double* last) {
    *first = *last = 0;
    auto from = [&](double start, double days) {
        *first = start;
        *last = start + days - 1;
    };
    if (room == double(assets::room::rm_day_week)) {
        KVL_WITH(double(assets::object::ob_days)) {
            from(RealOr(Read(KVL_SELF(view_start_date)), 0), RealOr(Read(KVL_SELF(days)), 1));
            break;
        }
    } else if (room == double(assets::room::rm_month)) {
        KVL_WITH(double(assets::object::ob_month)) {
            from(RealOr(Read(KVL_SELF(view_start_date)), 0), 42);
            break;
        }
    } else if (room == double(assets::room::rm_year)) {
        KVL_WITH(double(assets::object::ob_year)) {
            from(RealOr(Read(KVL_SELF(view_start_date)), 0), 372);
            break;
        }
    }
}

}  // namespace

namespace {

// The shown view's blocks laid out again.
void RedrawViews(CInstance* self, CInstance* other, double room) {
    if (room == double(assets::room::rm_day_week))
        KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
    else if (room == double(assets::room::rm_month))
        KVL_CALL_SCRIPT(sc_ob_month_process_drawing);
    else if (room == double(assets::room::rm_year))
        KVL_WITH(double(assets::object::ob_year)) {
            KVL_CALL_SCRIPT(sc_ob_year_process_drawing);
            KVL_SELF(update) = true;
        }
}

}  // namespace

namespace tavrin {

std::optional<double> PredictEnd(CInstance* self, CInstance* other, const VXRValue& scratch, const VXRValue& edited,
                                 const VXRValue& order) {
    PlannerData w;
    std::vector<VXRValue> ids;
    Gather(self, other, w, ids);
    KVL_WITH(double(ob_persistent_events)) {
        w.earliest = RealOr(Read(KVL_SELF(earliest_course_date)), -1);
        w.latest = RealOr(Read(KVL_SELF(latest_course_date)), -1);
        break;
    }
    TaskTexts seen;
    Course stand_in;
    KVL_WITH(scratch) stand_in = CourseOf(self, other, seen);
    // The planning order: the listed records, the scratch copy in the edited
    // record's place, or after them all when it has none. An entry that is
    // no live course record cannot be planned: no prediction.
    w.panel.clear();
    int mine = -1;
    for (int k = 0, n = LengthOf(order); k < n; ++k) {
        const VXRValue id = order[k];
        size_t i = 0;
        while (i < ids.size() && !(tavrin::IsIndexValue(id) && ids[i].AsReal() == id.AsReal())) ++i;
        if (i == ids.size()) return std::nullopt;
        if (tavrin::IsIndexValue(edited) && id.AsReal() == edited.AsReal()) mine = int(i);
        w.panel.push_back(int(i));
    }
    ReadStoredPlans(self, other, w, ids);
    // With the editor's copy considered first, the range considers the
    // records as they are.
    const std::vector<Course> records = w.courses;
    if (w.editing) w.range_courses = &records;
    if (mine < 0) {
        mine = int(w.courses.size());
        w.courses.push_back(stand_in);
        w.panel.push_back(mine);
    } else {
        w.courses[size_t(mine)] = stand_in;
    }
    Replan(w, true, true);
    return w.courses[size_t(mine)].end;
}

}  // namespace tavrin

namespace {

// The planning range as the records hold it.
void ReadRange(CInstance* self, CInstance* other, tavrin::PlannerData& w) {
    KVL_WITH(double(ob_persistent_events)) {
        w.earliest = RealOr(Read(KVL_SELF(earliest_course_date)), -1);
        w.latest = RealOr(Read(KVL_SELF(latest_course_date)), -1);
        break;
    }
}
void StoreRange(CInstance* self, CInstance* other, const tavrin::PlannerData& w) {
    KVL_WITH(double(ob_persistent_events)) {
        KVL_SELF(earliest_course_date) = w.earliest;
        KVL_SELF(latest_course_date) = w.latest;
        break;
    }
}

double DateArgument(const VXRValue& v) { return RealOr(v, 0); }

}  // namespace

// The planning range of every course (and of the course being edited).
KVL_SCRIPT(sc_ai_get_courses_max_range) {
    KVL_ENTER_SCRIPT();
    tavrin::PlannerData w;
    std::vector<VXRValue> ids;
    Gather(self, other, w, ids);
    tavrin::ComputeCourseRange(w);
    StoreRange(self, other, w);
    return result;
}

// The free minutes of every day of the range, from the school-wide free time.
KVL_SCRIPT(sc_ai_time_left_in_schedule) {
    KVL_ENTER_SCRIPT();
    tavrin::PlannerData w;
    w.tolerance = tavrin::ScriptTolerance();
    ReadRange(self, other, w);
    if (!w.tolerance.Eq(w.earliest, -1)) {
        KVL_WITH(double(ob_persistent_events)) {
            ReadFreeTable(Read(KVL_SELF(time_free_array)), w.free);
            break;
        }
    }
    tavrin::ComputeTimeLeft(w);
    KVL_WITH(double(ob_persistent)) StoreReals(KVL_SELF(time_left_in_schedule), w.time_left);
    return result;
}

// (first_date, last_date): the open account's chore occurrences of the range.
KVL_SCRIPT(sc_ai_set_chores) {
    KVL_ENTER_SCRIPT();
    tavrin::PlannerData w;
    std::vector<VXRValue> ids;
    Gather(self, other, w, ids);
    tavrin::ExpandChores(w, argc > 0 ? DateArgument(KVL_ARG(0)) : 0, argc > 1 ? DateArgument(KVL_ARG(1)) : 0);
    KVL_WITH(double(ob_chores)) KVL_SELF(chores_expanded) = OccurrencesOf(w.chores_expanded);
    return result;
}

// The range, the chores of the range, every course's free time and day
// weights, the school-wide free time and the minutes left; without a range
// only the range changes.
KVL_SCRIPT(sc_ai_free_time) {
    KVL_ENTER_SCRIPT();
    tavrin::PlannerData w;
    std::vector<VXRValue> ids;
    Gather(self, other, w, ids);
    tavrin::ComputeFreeTime(w);
    StoreRange(self, other, w);
    if (w.tolerance.Eq(w.earliest, -1) || w.tolerance.Eq(w.latest, -1)) return result;
    KVL_WITH(double(ob_chores)) KVL_SELF(chores_expanded) = OccurrencesOf(w.chores_expanded);
    for (size_t i = 0; i < w.courses.size(); ++i) {
        KVL_WITH(ids[i]) WriteCourse(self, other, w.courses[i], w.courses[i], true, false, false);
    }
    KVL_WITH(double(ob_persistent_events)) {
        StoreFreeTable(self, other, w.free);
        KVL_SELF(time_free_array_skew) = kvl::Array{};
        break;
    }
    KVL_WITH(double(ob_persistent)) StoreReals(KVL_SELF(time_left_in_schedule), w.time_left);
    return result;
}

// The clock times of every planned day's work, from the stored plans and
// free time: the day totals and scale factors, then the blocks of the
// courses the side panel lists.
KVL_SCRIPT(sc_ai_set_times) {
    KVL_ENTER_SCRIPT();
    if (!bool(KVL_CALL(instance_exists, double(ob_persistent_events)))) return result;
    tavrin::PlannerData w;
    std::vector<VXRValue> ids;
    Gather(self, other, w, ids);
    ReadRange(self, other, w);
    KVL_WITH(double(ob_persistent_events)) {
        ReadFreeTable(Read(KVL_SELF(time_free_array)), w.free);
        break;
    }
    for (size_t i = 0; i < w.courses.size(); ++i) {
        const VXRValue id = ids[i];
        tavrin::CoursePlan& plan = w.courses[i].plan;
        plan.percents_day = RowsFrom(Read(KVL_FIELD(id, course_ai_percents_day)));
        plan.percents_time = RowsFrom(Read(KVL_FIELD(id, course_ai_percents_time)));
        ReadFreeTable(Read(KVL_FIELD(id, time_free_array)), w.courses[i].free);
    }
    const std::vector<tavrin::Course> before = w.courses;
    tavrin::SetTimes(w);
    for (const std::string& message : w.messages) KVL_CALL_SCRIPT(sc_show_message, message.c_str());
    KVL_WITH(double(ob_persistent_events)) {
        StoreReals(KVL_SELF(minutes_free), w.minutes_free);
        StoreReals(KVL_SELF(minutes_school_work), w.minutes_school_work);
        StoreReals(KVL_SELF(minutes_accelerate_multiple), w.minutes_accelerate_multiple);
        break;
    }
    std::vector<bool> listed(w.courses.size(), false);
    for (int ci : w.panel) listed[size_t(ci)] = true;
    for (size_t i = 0; i < w.courses.size(); ++i) {
        if (!listed[i]) continue;
        KVL_WITH(ids[i]) WriteCourse(self, other, w.courses[i], before[i], false, false, true);
    }
    return result;
}

namespace {

// The running instance's course (a record, or the course editor's copy on
// the persistent controller) with its free time and day weights, the range
// and the minutes left of every day.
tavrin::Course PlanningCourse(CInstance* self, CInstance* other, tavrin::PlannerData& w) {
    GatherPrefs(w);
    ReadRange(self, other, w);
    KVL_WITH(double(ob_persistent)) {
        w.time_left = Reals(Read(KVL_SELF(time_left_in_schedule)));
        break;
    }
    TaskTexts seen;
    tavrin::Course c = CourseOf(self, other, seen);
    ReadFreeTable(Read(KVL_SELF(time_free_array)), c.free);
    c.skew = Reals(Read(KVL_SELF(time_free_array_skew)));
    return c;
}

// A planner run on the running instance: its five arrays (and a manual
// course's end) rebuilt, the minutes it planned taken from the days' balance.
void PlanRunningCourse(CInstance* self, CInstance* other, bool automatic) {
    tavrin::PlannerData w;
    tavrin::Course c = PlanningCourse(self, other, w);
    const tavrin::Course before = c;
    if (automatic)
        tavrin::PlanAutomatic(w, c);
    else
        tavrin::PlanManual(w, c);
    StorePlan(self, other, c, before);
    KVL_WITH(double(ob_persistent)) StoreReals(KVL_SELF(time_left_in_schedule), w.time_left);
}

}  // namespace

// The running course's plan over its weighted free time, in segments that
// end at its dated items.
KVL_SCRIPT(sc_ai_set_course_dates_automatic) {
    KVL_ENTER_SCRIPT();
    PlanRunningCourse(self, other, true);
    return result;
}

// The running course's plan, one date an item.
KVL_SCRIPT(sc_ai_set_course_dates_manual) {
    KVL_ENTER_SCRIPT();
    PlanRunningCourse(self, other, false);
    return result;
}

// The running course's overdue undated items, with the undated items of the
// next days, moved onto its next free days; the overdue ones it moves (every
// overdue one when it moves nothing) join the catch-up list.
KVL_SCRIPT(sc_ai_get_back_on_track) {
    KVL_ENTER_SCRIPT();
    tavrin::PlannerData w;
    tavrin::Course c = PlanningCourse(self, other, w);
    tavrin::CoursePlan& plan = c.plan;
    plan.dates = Reals(Read(KVL_SELF(course_ai_dates)));
    plan.percents = RowsFrom(Read(KVL_SELF(course_ai_percents)));
    plan.percents_day = RowsFrom(Read(KVL_SELF(course_ai_percents_day)));
    plan.percents_time = RowsFrom(Read(KVL_SELF(course_ai_percents_time)));
    const tavrin::Course before = c;
    tavrin::CatchUp(w, c, 0);
    StoreReals(KVL_SELF(course_ai_dates), plan.dates);
    StoreRows(KVL_SELF(course_ai_percents), plan.percents);
    StoreRows(KVL_SELF(course_ai_percents_day), plan.percents_day);
    StoreRows(KVL_SELF(course_ai_percents_time), plan.percents_time);
    // Columns 11 to 13 of the rows it moved.
    VXRValue content = Read(KVL_SELF(course_content));
    for (size_t j = 0; j < c.content.size() && int(j) < LengthOf(content); ++j) {
        const tavrin::ItemRow& r = c.content[j];
        const tavrin::ItemRow& was = before.content[j];
        if (r.planned == was.planned && r.block_start == was.block_start && r.block_end == was.block_end) continue;
        VXRValue row = content[int(j)];
        if (!IsArray(row)) continue;
        row(11) = r.planned;
        row(12) = r.block_start;
        row(13) = r.block_end;
    }
    if (!w.catch_up.empty()) {
        const VXRValue id = KVL_BUILTIN(id).Get();
        KVL_WITH(double(ob_persistent)) {
            VXRValue list = Read(KVL_SELF(list_of_tasks_to_get_back_on_track));
            if (!IsArray(list)) list = kvl::Array{};
            for (const tavrin::CatchUpEntry& e : w.catch_up) {
                VXRValue entry = kvl::Array{};
                entry(1) = double(e.row);
                entry(0) = id;
                list(LengthOf(list)) = entry;
            }
            KVL_SELF(list_of_tasks_to_get_back_on_track) = list;
            break;
        }
    }
    return result;
}

// The scheduling pipeline: argument 0 recomputes free time, argument 1
// replans the courses (missing arguments are false).
KVL_SCRIPT(sc_ai_change) {
    KVL_ENTER_SCRIPT();
    const bool freeTime = argc > 0 && bool(KVL_ARG(0));
    const bool replan = argc > 1 && bool(KVL_ARG(1));
    KVL_WITH(double(ob_persistent)) KVL_BUILTIN_AT(alarm, 6) = 10.0;

    tavrin::PlannerData w;
    std::vector<VXRValue> ids;
    Gather(self, other, w, ids);
    ReadStoredPlans(self, other, w, ids);
    const std::vector<tavrin::Course> before = w.courses;
    ReadRange(self, other, w);
    if (!freeTime && replan) {
        // The minutes left come from the free time of the previous run.
        KVL_WITH(double(ob_persistent_events)) {
            ReadFreeTable(Read(KVL_SELF(time_free_array)), w.free);
            break;
        }
        for (size_t i = 0; i < w.courses.size(); ++i) {
            const VXRValue id = ids[i];
            ReadFreeTable(Read(KVL_FIELD(id, time_free_array)), w.courses[i].free);
            w.courses[i].skew = Reals(Read(KVL_FIELD(id, time_free_array_skew)));
        }
    }
    const bool unplanned = tavrin::Replan(w, freeTime, replan);
    // The placement's debug-only messages ("wrong length ...").
    for (const std::string& message : w.messages) KVL_CALL_SCRIPT(sc_show_message, message.c_str());
    const bool ranged = !w.tolerance.Eq(w.earliest, -1) && !w.tolerance.Eq(w.latest, -1);

    KVL_WITH(double(ob_persistent_events)) {
        KVL_SELF(earliest_course_date) = w.earliest;
        KVL_SELF(latest_course_date) = w.latest;
        if (freeTime && ranged) {
            StoreFreeTable(self, other, w.free);
            KVL_SELF(time_free_array_skew) = kvl::Array{};
        }
        if (replan && ranged) {
            StoreReals(KVL_SELF(minutes_free), w.minutes_free);
            StoreReals(KVL_SELF(minutes_school_work), w.minutes_school_work);
            StoreReals(KVL_SELF(minutes_accelerate_multiple), w.minutes_accelerate_multiple);
        }
        break;
    }
    // A free-time run without a range stops before the minutes left; a
    // replan alone always rebuilds them, to nothing when there is no range.
    if ((freeTime && ranged) || (!freeTime && replan))
        KVL_WITH(double(ob_persistent)) StoreReals(KVL_SELF(time_left_in_schedule), w.time_left);

    // The blocks of the views are rebuilt from nothing.
    for (double object : {double(assets::object::ob_day_course_event), double(assets::object::ob_day_chore_event),
                          double(assets::object::ob_month_course_event), double(assets::object::ob_month_chore_event)})
        KVL_WITH(object) KVL_CALL(instance_destroy);

    const double room = KVL_BUILTIN(room).Get().AsReal();
    {
        double first = 0, last = 0;
        ShownRange(self, other, room, &first, &last);
        tavrin::ExpandChores(w, first, last);
        KVL_WITH(double(ob_chores)) {
            KVL_SELF(chores_expanded) = OccurrencesOf(w.chores_expanded);
            KVL_CALL_SCRIPT(sc_ai_add_chores);
            break;
        }
    }
    if (replan) KVL_WITH(double(ob_persistent)) KVL_SELF(list_of_tasks_to_get_back_on_track) = kvl::Array{};

    const bool planned = replan && ranged;
    std::vector<bool> inPanel(w.courses.size(), false);
    for (int ci : w.panel) inPanel[size_t(ci)] = true;
    for (size_t i = 0; i < w.courses.size(); ++i) {
        const VXRValue id = ids[i];
        KVL_WITH(id)
        WriteCourse(self, other, w.courses[i], before[i], freeTime && ranged, planned && inPanel[i],
                    planned && inPanel[i]);
    }
    if (planned) {
        VXRValue list = kvl::Array{};
        for (size_t k = w.catch_up.size(); k-- > 0;) {
            VXRValue entry = kvl::Array{};
            entry(1) = double(w.catch_up[k].row);
            entry(0) = ids[size_t(w.catch_up[k].course)];
            list(int(k)) = entry;
        }
        KVL_WITH(double(ob_persistent)) KVL_SELF(list_of_tasks_to_get_back_on_track) = list;
    }

    const double daysObject = double(assets::object::ob_days_bottom);
    if (!ranged) {
        // No planning range: nothing is planned, but the blocks made above
        // (the chores) are laid out all the same.
        KVL_WITH(daysObject) KVL_SELF(show_string) = false;
        RedrawViews(self, other, room);
        return result;
    }
    if (unplanned && !bool(KVL_CALL(instance_exists, double(assets::object::ob_window_statement)))) {
        const VXRValue dialog =
            KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
        KVL_FIELD(dialog, title) = "Scheduling error";
        KVL_FIELD(dialog, text) = "One or more courses have no available free time in which to be scheduled";
    }
    if (replan) KVL_CALL_SCRIPT(sc_save_courses);
    KVL_WITH(double(ob_course)) KVL_CALL_SCRIPT(sc_ai_add_course_events);

    RedrawViews(self, other, room);

    // The day view's summary line: shown when some row is planned on its
    // first day.
    double shown = -1;
    bool haveDays = false;
    KVL_WITH(double(assets::object::ob_days)) {
        shown = RealOr(Read(KVL_SELF(view_start_date)), -1);
        haveDays = true;
        break;
    }
    bool any = false;
    if (haveDays)
        for (const tavrin::Course& c : w.courses)
            for (const tavrin::ItemRow& r : c.content)
                if (!any && w.tolerance.Eq(r.planned, shown)) any = true;
    KVL_WITH(daysObject) KVL_SELF(show_string) = any;
    return result;
}
