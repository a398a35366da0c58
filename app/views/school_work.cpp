// ob_days_bottom, the school-work area of the day/week room: one column a
// shown day, in which the planned assignment and chore blocks stand top-down
// by start minute, 5 pixels apart, with days off hatched and the day view's
// workload summary above it; it scrolls with its own bar.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

double Ehm([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) { return VIEWS_GLOBAL_NUM(event_height_max); }

// The block's task list height (an empty list's is negative), none
// without a task list.
std::optional<double> TasksHeight(CInstance* self, CInstance* other) {
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
    if (Num(tasks, kNoone) == kNoone || !Live(self, other, tasks)) return std::nullopt;
    return VIEWS_NUM(tasks, h, 0);
}

// The number of description rows that count (one empty row counts none).
int DescriptionRows(CInstance* self, [[maybe_unused]] CInstance* other) {
    const VXRValue line = TAVRIN_SELF_OR(line, kNoone);
    const int rows = Length(line);
    if (rows == 1 && Text(Elem(Elem(line, 0), 0)).empty() && Elem(Elem(line, 0), 0).Kind() == VALUE_STRING) return 0;
    return rows;
}

bool Graded(CInstance* self, CInstance* other) {
    const VXRValue course = TAVRIN_SELF_OR(course, kNoone);
    if (!Live(self, other, course)) return false;
    const VXRValue row = Elem(TAVRIN_FIELD_OR(course, course_content, kNoone), int(Num(TAVRIN_SELF_OR(course_item, -1.0), -1)));
    return Num(Elem(row, 9), -1) != -1;
}

// A block's height changed: it and the area repaint.
void SetHeight(CInstance* self, [[maybe_unused]] CInstance* other, double h, bool& changed) {
    KVL_SELF(h) = h;
    if (h != Num(TAVRIN_SELF_OR(h_old, -1.0), -1)) {
        KVL_SELF(h_old) = h;
        changed = true;
    }
}

void BlockHeights(CInstance* self, CInstance* other) {
    const double ehm = Ehm(self, other), mid = VIEWS_GLOBAL_NUM(height_mid);
    bool changed = false;
    KVL_WITH(kCourseBlock) {
        const std::optional<double> tasks = TasksHeight(self, other);
        double h = mid + 5;
        if (tasks) {
            h = mid + *tasks + 10;
            if (Graded(self, other)) h += ehm;
        }
        const int rows = DescriptionRows(self, other);
        if (rows > 0) h += rows * ehm + 5;
        SetHeight(self, other, h, changed);
    }
    KVL_WITH(kChoreBlock) {
        const std::optional<double> tasks = TasksHeight(self, other);
        SetHeight(self, other, tasks ? mid + ehm + *tasks + 10 : mid + ehm + 5, changed);
    }
    if (changed) KVL_SELF(update) = true;
}

// The planned start minute of an assignment block's day.
double CourseMinute(CInstance* self, CInstance* other) {
    const VXRValue course = TAVRIN_SELF_OR(course, kNoone);
    if (!Live(self, other, course)) return 0;
    const VXRValue times = Elem(TAVRIN_FIELD_OR(course, start_times, kNoone), int(Num(TAVRIN_SELF_OR(course_item, -1.0), -1)));
    return Num(Elem(times, int(Num(TAVRIN_SELF_OR(item_occurence, -1.0), -1))));
}

// A day or start minute as the key writes it, so that every key is the text
// of a plain number: one that is negative or no finite number counts as 0
// (the format writes a fractional minute whole).
double KeyNumber(double v) { return std::isfinite(v) && v >= 0 ? v : 0; }

// The sort entry of the running block: [key, id], the key the text of its
// day followed by its start minute as five digits with leading zeros.
VXRValue SortEntry(CInstance* self, CInstance* other, double minute) {
    const VXRValue day = KVL_CALL(string, KeyNumber(Num(TAVRIN_SELF_OR(start_date, 0.0))));
    const VXRValue digits = KVL_CALL(string_replace_all, KVL_CALL(string_format, KeyNumber(minute), 5, 0), " ", "0");
    return kvl::Array{(Text(day) + Text(digits)).c_str(), KVL_BUILTIN(id).Get()};
}

// Every block in one list of sort entries, assignment blocks first, sorted
// by their keys' values (day, then start minute), then placed top-down in
// its day's column from the scroll offset, 5 pixels apart.
void PlaceBlocks(CInstance* self, CInstance* other) {
    VXRValue list = kvl::Array{};
    int n = 0;
    KVL_WITH(kCourseBlock) list(n++) = SortEntry(self, other, CourseMinute(self, other));
    KVL_WITH(kChoreBlock) list(n++) = SortEntry(self, other, Num(TAVRIN_SELF_OR(start_time, 0.0)));
    KVL_CALL(array_sort, list, KVL_CALL(method, VXRValue(), KVL_SCRIPT_INDEX(days_bottom_key_compare)));
    const double offset = Num(KVL_SELF(draw_y_offset).Get()), dayW = Num(KVL_SELF(day_w).Get());
    const double first = VIEWS_NUM(One(self, other, double(ob_days)), view_start_date, 0);
    double total = Num(KVL_SELF(h).Get()), cursor = 0, prev = -1;
    for (int i = 0; i < n; ++i) {
        const VXRValue block = Elem(Elem(list, i), 1);
        if (!Live(self, other, block)) continue;
        const double day = VIEWS_NUM(block, start_date, 0);
        if (day != prev) {
            prev = day;
            cursor = offset + 5;
        }
        KVL_FIELD(block, x) = (day - first) * dayW + 5;
        KVL_FIELD(block, y) = cursor;
        cursor += VIEWS_NUM(block, h, 0) + 5;
        total = std::max(total, cursor - offset);
    }
    KVL_SELF(surface_total_h) = total;
    const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    if (Live(self, other, bar)) KVL_WITH(bar) KVL_CALL(event_user, 0);
}

void Repaint(CInstance* self, CInstance* other) {
    KVL_WITH(kCourseBlock) KVL_SELF(update) = true;
    KVL_WITH(kChoreBlock) KVL_SELF(update) = true;
    const double w = Num(KVL_SELF(w).Get()), h = Num(KVL_SELF(h).Get()), dayW = Num(KVL_SELF(day_w).Get());
    const int days = ControllerDays(self, other);
    const double first = VIEWS_NUM(One(self, other, double(ob_days)), view_start_date, 0);
    const VXRValue off = KVL_GLOBAL(weekday_off_default).Get();
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, KVL_GLOBAL(primary));
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    KVL_CALL(draw_set_alpha, std::clamp(VIEWS_GLOBAL_NUM(alpha_highlight) * 5, 0.0, 1.0));
    for (int i = 0; i < days; ++i)
        if (Flag(Elem(off, int(Num(KVL_CALL(date_get_weekday, first + i))))))
            Hatch(self, other, w / days * i, w / days, h);
    KVL_CALL(draw_set_alpha, 1);
    for (int i = 1; i < days; ++i) KVL_CALL(draw_line, dayW * i, 0, dayW * i, h);
    KVL_CALL(surface_reset_target);
    PlaceBlocks(self, other);
}

// The day view's free time against its planned work, when the planning
// range's arrays hold the shown day.
void Summary(CInstance* self, CInstance* other) {
    const VXRValue controller = One(self, other, double(ob_days));
    const int days = ControllerDays(self, other);
    if (days != 1 || !Flag(TAVRIN_SELF_OR(show_string, false))) return;
    const VXRValue holder = One(self, other, double(ob_persistent_events));
    if (!Live(self, other, holder)) return;
    const VXRValue freeList = TAVRIN_FIELD_OR(holder, minutes_free, kNoone);
    const VXRValue workList = TAVRIN_FIELD_OR(holder, minutes_school_work, kNoone);
    const double base = VIEWS_NUM(controller, view_start_date, 0) - VIEWS_NUM(holder, earliest_course_date, 0);
    double free = 0, work = 0;
    for (int d = 0; d < days; ++d) {
        const double index = base + d;
        if (index < 0 || index >= Length(freeList) || index >= Length(workList) || index != std::floor(index)) return;
        free += Num(Elem(freeList, int(index)));
        work += Num(Elem(workList, int(index)));
    }
    std::string text = "It looks like you have no free time to do your school work";
    if (free != 0)
        text = "You have " + Text(KVL_CALL_SCRIPT(sc_time_duration_to_text, std::floor(free))) + " to finish " +
               Text(KVL_CALL_SCRIPT(sc_time_duration_to_text, std::floor(work))) + " of school work";
    KVL_CALL(draw_set_colour, std::floor(free) < std::floor(work) ? VXRValue(255.0) : VXRValue(KVL_GLOBAL(primary_inverse).Get()));
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_text, Num(KVL_BUILTIN(x).Get()) + Num(KVL_SELF(w).Get()) / 2,
             Num(KVL_BUILTIN(y).Get()) - Ehm(self, other), text.c_str());
    KVL_CALL(draw_set_halign, fa_left);
}

}  // namespace

KVL_EVENT(ob_days_bottom, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_BUILTIN(depth) = Num(KVL_BUILTIN(depth).Get()) + 1;
    const VXRValue persistent = One(self, other, double(ob_persistent));
    const int days = ShownDays(VIEWS_NUM(persistent, days, 7));
    KVL_SELF(days) = double(days);
    KVL_SELF(surface) = KVL_CALL(surface_create, 1, 1);
    KVL_SELF(w) = 950.0;
    KVL_SELF(h) = 10.0;
    KVL_SELF(day_w) = 950.0 / days;
    KVL_SELF(update) = true;
    KVL_SELF(surface_total_h) = 10.0;
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(show_string) = false;
    const VXRValue bar = MakeScrollbar(self, other);
    KVL_SELF(scrollbar_id) = bar;
}

KVL_EVENT(ob_days_bottom, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
    FreeKeptSurfaces(self, other);
}

KVL_EVENT(ob_days_bottom, Alarm, 0) {
    KVL_ENTER_EVENT();
    const double offset = Num(KVL_SELF(draw_y_offset).Get());
    const double v = std::min(std::max(offset, Num(KVL_SELF(h).Get()) - Num(KVL_SELF(surface_total_h).Get())), 0.0);
    if (v != offset) {
        KVL_SELF(draw_y_offset) = v;
        KVL_SELF(update) = true;
    }
}

KVL_EVENT(ob_days_bottom, Draw, 72) {
    KVL_ENTER_EVENT();
    KeepSurface(self, other);
    BlockHeights(self, other);
    if (Flag(KVL_SELF(update).Get())) Repaint(self, other);
}

KVL_EVENT(ob_days_bottom, Draw, 73) {
    KVL_ENTER_EVENT();
    FlushStamps(self, other);
    const double x = Num(KVL_BUILTIN(x).Get()), y = Num(KVL_BUILTIN(y).Get()), w = Num(KVL_SELF(w).Get());
    KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    KVL_CALL(draw_line, x, y, x + w, y);
    Summary(self, other);
    KVL_SELF(update) = false;
}

// The school-work order's comparison of two sort entries: the first key's
// value less the second's (the subtraction reads each key's text as its
// number), negative when the first goes first.
KVL_SCRIPT(days_bottom_key_compare) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(VXRValue(KVL_ARG(0))[0] - VXRValue(KVL_ARG(1))[0]);
}
