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
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/scheduler/chore_tasks.h"
#include "app/scheduler/kept_blocks.h"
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
constexpr double kNoone = -4;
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
bool TakeDrag(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& course, double row,
              const tavrin::Tolerance& t) {
    const VXRValue drag = KVL_GLOBAL(course_drag).Get();
    if (LengthOf(drag) < 2) return false;
    if (!tavrin::IsIndexValue(drag[0]) || !tavrin::IsNumberValue(drag[1])) return false;
    if (!t.Eq(drag[0].AsReal(), course.AsReal()) || !t.Eq(drag[1].AsReal(), row)) return false;
    KVL_SELF(change) = true;
    KVL_GLOBAL(course_drag) = kvl::Array{};
    return true;
}

// Two values alike: of one kind and holding the same.
bool SameValue(const VXRValue& a, const VXRValue& b) {
    if (a.Kind() != b.Kind()) return false;
    if (tavrin::IsIndexValue(a)) return a.AsReal() == b.AsReal();
    if (tavrin::IsTextValue(a)) return tavrin::TextOf(a) == tavrin::TextOf(b);
    if (!IsArray(a)) return a.Kind() == VALUE_UNDEFINED;
    const int n = LengthOf(a);
    if (n != LengthOf(b)) return false;
    for (int i = 0; i < n; ++i)
        if (!SameValue(a[i], b[i])) return false;
    return true;
}

// A block the replan keeps is only written where it differs from what the
// run gives, and asked to repaint when something was written.
#define BLOCK_SET(changed, name, value)               \
    do {                                              \
        const VXRValue set_ = (value);                \
        if (!SameValue(Read(KVL_SELF(name)), set_)) { \
            KVL_SELF(name) = set_;                    \
            (changed) = true;                         \
        }                                             \
    } while (false)

// The block standing for `identity`: the one the running replan keeps, or a
// new one of `object`.
VXRValue BlockFor(CInstance* self, CInstance* other, double object, const std::string& identity, bool* kept) {
    tavrin::sched::KeptBlocks* blocks = tavrin::sched::KeptBlocks::Running();
    const double found = blocks != nullptr ? blocks->Take(identity) : kNoone;
    *kept = found != kNoone && bool(KVL_CALL(instance_exists, found));
    return *kept ? VXRValue(found) : VXRValue(KVL_CALL(instance_create_layer, 0, 0, "la_10", object));
}

// The running block's description set and wrapped, unless a kept block
// already holds it.
void DescribeOnce(CInstance* self, CInstance* other, const std::string& text, bool kept, bool& changed) {
    if (kept && tavrin::IsTextValue(Read(KVL_SELF(description))) && tavrin::TextOf(KVL_SELF(description).Get()) == text)
        return;
    Describe(self, other, text);
    changed = true;
}

// LayOutTasks, unless the task list of a kept block already holds the
// texts at the block's width: then its height as it is.
double LayOutTasksOnce(CInstance* self, CInstance* other, const VXRValue& tasksText, const VXRValue& progressText,
                       bool kept, bool& changed) {
    const double w = RealOr(TAVRIN_SELF_OR(w, 0.0), 0);
    if (kept) {
        KVL_WITH(TAVRIN_SELF_OR(tasks_id, kNoone)) {
            if (SameValue(Read(KVL_SELF(ds_list_string)), tasksText) &&
                SameValue(Read(KVL_SELF(ds_progress_string)), progressText) && RealOr(Read(KVL_SELF(w)), 0) == w - 10)
                return RealOr(TAVRIN_SELF_OR(h, 0.0), 0);
        }
    }
    changed = true;
    return LayOutTasks(self, other, tasksText, progressText);
}

// The place of the running block among those of its kind that one replan
// makes, for an order of blocks that a kept block does not change.
void CountMade(CInstance* self, [[maybe_unused]] CInstance* other) {
    static double made = 0;
    KVL_SELF(made_order) = ++made;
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
            const double object = double(assets::object::ob_month_course_event);
            bool kept = false, changed = false;
            KVL_WITH(BlockFor(self, other, object,
                              tavrin::sched::CourseBlockIdentity(object, id.AsReal(), a, -1, finish), &kept)) {
                BLOCK_SET(changed, start_date, finish);
                BLOCK_SET(changed, title, title);
                BLOCK_SET(changed, course, id);
                BLOCK_SET(changed, course_item, double(a));
                if (kept && changed) KVL_SELF(update) = true;
                CountMade(self, other);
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
                const double object = double(assets::object::ob_day_course_event_partial);
                bool kept = false, changed = false;
                KVL_WITH(BlockFor(self, other, object,
                                  tavrin::sched::CourseBlockIdentity(object, id.AsReal(), a, b, day), &kept)) {
                    BLOCK_SET(changed, start_date, day);
                    BLOCK_SET(changed, time_weight, share * minutes);
                    BLOCK_SET(changed, percent, share);
                    BLOCK_SET(changed, first, firstDay);
                    BLOCK_SET(changed, title, title);
                    BLOCK_SET(changed, time_to_spend, spend);
                    DescribeOnce(self, other, text, kept, changed);
                    BLOCK_SET(changed, ds_progress_string, At(row, 5));
                    BLOCK_SET(changed, course, id);
                    BLOCK_SET(changed, course_item, double(a));
                    BLOCK_SET(changed, item_occurence, double(b));
                    const double h = heightMid + 10 + LineTerm(KVL_SELF(line).Get(), lineHeight);
                    BLOCK_SET(changed, h, h);
                    BLOCK_SET(changed, h_old, h);
                    if (kept && changed) KVL_SELF(update) = true;
                    CountMade(self, other);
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
        const double object = double(assets::object::ob_day_course_event);
        const double occurrence = IsArray(rowTimes) ? double(entries - 1) : -1.0;
        bool kept = false, changed = false;
        KVL_WITH(BlockFor(self, other, object,
                          tavrin::sched::CourseBlockIdentity(object, id.AsReal(), a, occurrence, finish), &kept)) {
            BLOCK_SET(changed, start_date, finish);
            BLOCK_SET(changed, time_weight, RealAt(rowPercents, 0, 0) * minutes);
            BLOCK_SET(changed, title, title);
            BLOCK_SET(changed, time_to_spend, spend);
            DescribeOnce(self, other, text, kept, changed);
            BLOCK_SET(changed, course, id);
            BLOCK_SET(changed, course_item, double(a));
            BLOCK_SET(changed, item_occurence, occurrence);
            BLOCK_SET(changed, draw_order, sameDay - 100 * order);
            double h = heightMid + LayOutTasksOnce(self, other, At(row, 10), At(row, 5), kept, changed) + 10;
            if (graded) h += lineHeight;
            h += LineTerm(KVL_SELF(line).Get(), lineHeight);
            BLOCK_SET(changed, h, h);
            BLOCK_SET(changed, h_old, h);
            if (kept && changed) KVL_SELF(update) = true;
            CountMade(self, other);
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
        bool kept = false, changed = false;
        KVL_WITH(BlockFor(self, other, object, tavrin::sched::ChoreBlockIdentity(object, date, items), &kept)) {
            BLOCK_SET(changed, start_date, date);
            BLOCK_SET(changed, chore_items, items);
            BLOCK_SET(changed, start_time, At(o, 2));
            BLOCK_SET(changed, duration, duration);
            CountMade(self, other);
            if (dayRoom) {
                BLOCK_SET(changed, draw_order, order * -100);
                BLOCK_SET(changed, h, heightMid + LayOutTasksOnce(self, other, names, flags, kept, changed) + 10);
            }
            if (kept && changed) KVL_SELF(update) = true;
        }
    }
    return result;
}

namespace tavrin::sched {

namespace {

KeptBlocks* g_running = nullptr;

// A number or an instance (or an object) as a number; NaN for anything else.
double IndexOr(const VXRValue& v) { return tavrin::IsIndexValue(v) ? v.AsReal() : NAN; }

void AddNumber(std::string& to, double v) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    to.append(digits, end);
    to += ' ';
}

}  // namespace

std::string CourseBlockIdentity(double object, double course, double row, double occurrence, double day) {
    std::string s;
    for (double v : {object, course, row, occurrence, day}) AddNumber(s, v);
    return s;
}

std::string ChoreBlockIdentity(double object, double day, const VXRValue& rows) {
    std::string s;
    AddNumber(s, object);
    AddNumber(s, day);
    for (int k = 0, n = LengthOf(rows); k < n; ++k) AddNumber(s, RealOr(rows[k], NAN));
    return s;
}

KeptBlocks::KeptBlocks(CInstance* self, CInstance* other) : outer_(g_running) {
    using namespace assets::object;
    const double course = double(ob_day_course_event), monthCourse = double(ob_month_course_event);
    for (double object : {course, double(ob_day_chore_event), monthCourse, double(ob_month_chore_event)})
        KVL_WITH(object) {
            const double kind = IndexOr(KVL_BUILTIN(object_index).Get());
            const double day = RealOr(Read(KVL_SELF(start_date)), NAN);
            std::string identity;
            if (object == course || object == monthCourse)
                identity =
                    CourseBlockIdentity(kind, IndexOr(Read(KVL_SELF(course))), RealOr(Read(KVL_SELF(course_item)), NAN),
                                        object == course ? RealOr(Read(KVL_SELF(item_occurence)), NAN) : -1, day);
            else
                identity = ChoreBlockIdentity(kind, day, Read(KVL_SELF(chore_items)));
            const double id = KVL_BUILTIN(id).Get().AsReal();
            byIdentity_[identity].push_back(id);
            found_.push_back(id);
        }
    g_running = this;
}

KeptBlocks::~KeptBlocks() { g_running = outer_; }

KeptBlocks* KeptBlocks::Running() { return g_running; }

double KeptBlocks::Take(const std::string& identity) {
    const auto found = byIdentity_.find(identity);
    if (found == byIdentity_.end() || found->second.empty()) return kNoone;
    const double id = found->second.front();
    found->second.pop_front();
    taken_.insert(id);
    return id;
}

void KeptBlocks::DropTheRest(CInstance* self, CInstance* other) {
    if (g_running == this) g_running = outer_;
    for (double id : found_)
        if (!taken_.contains(id) && bool(KVL_CALL(instance_exists, id))) KVL_CALL(instance_destroy, id);
    byIdentity_.clear();
    found_.clear();
    // K2.
    const VXRValue drag = KVL_GLOBAL(course_drag).Get();
    if (LengthOf(drag) < 2) return;
    const tavrin::Tolerance t = tavrin::ScriptTolerance();
    for (double object : {double(assets::object::ob_day_course_event), double(assets::object::ob_month_course_event)})
        KVL_WITH(object) {
            if (IndexOr(KVL_BUILTIN(object_index).Get()) != object) continue;
            if (TakeDrag(self, other, Read(KVL_SELF(course)), RealOr(Read(KVL_SELF(course_item)), -1), t)) return;
        }
}

}  // namespace tavrin::sched
