// ob_day_course_event_partial, a part of an assignment's work planned on a
// day before it is to be finished: the assignment block without a task
// list, saying how far the work should be by the end of that day.
#include <string>

#include "app/code.h"
#include "app/views/day_item_shared.h"

namespace {

using namespace tavrin::views;

}  // namespace

KVL_EVENT(ob_day_course_event_partial, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_CALL(event_inherited);
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
    if (Live(self, other, tasks)) KVL_CALL(instance_destroy, tasks);
    KVL_SELF(tasks_id) = kNoone;
    KVL_SELF(ds_progress_string) = "";
}

KVL_EVENT(ob_day_course_event_partial, Destroy, 0) {
    KVL_ENTER_EVENT();
    GiveBackSurface(self, other);
}

// Draw begin: repainted like the assignment block but measured against the
// day's share, its band at half strength; its pixels copied into the area
// (the half-strength band as it is), again only when they may have changed
// there.
KVL_EVENT(ob_day_course_event_partial, Draw, 72) {
    KVL_ENTER_EVENT();
    const VXRValue course = TAVRIN_SELF_OR(course, kNoone);
    if (!Live(self, other, course)) return;
    const double colour = VIEWS_NUM(course, color, 0);
    const double progress = Progress(self, other, TAVRIN_SELF_OR(ds_progress_string, ""));
    WorkPaint p;
    if (!BeginWorkPaint(self, other, colour, progress, Num(TAVRIN_SELF_OR(percent, 1.0)), 0.5, p)) {
        if (!p.waiting) CopyStamp(self, other, Area(self, other), false);
        return;
    }
    p.copy = true;
    const bool oneDay = ControllerDays(self, other) == 1;
    const int item = int(Num(TAVRIN_SELF_OR(course_item, -1.0), -1));
    const int slot = int(Num(TAVRIN_SELF_OR(item_occurence, 0.0)));
    const double startMinute = Num(Elem(Elem(TAVRIN_FIELD_OR(course, start_times, kNoone), item), slot));
    const double endMinute = Num(Elem(Elem(TAVRIN_FIELD_OR(course, end_times, kNoone), item), slot));
    const std::string word = Flag(TAVRIN_SELF_OR(first, false)) ? "Start" : "Continue";
    std::string t = Text(KVL_CALL_SCRIPT(sc_time_to_text, endMinute));
    if (oneDay) t = Text(KVL_CALL_SCRIPT(sc_time_to_text, startMinute)) + "-" + t;
    t = startMinute == 1439 && endMinute == 1439 ? word : t + " " + word;
    std::string title = Text(TAVRIN_SELF_OR(title, ""));
    if (oneDay) title += " (" + Text(TAVRIN_FIELD_OR(course, course_name, "")) + ")";
    HeaderLine(self, other, p, Num(KVL_CALL(merge_color, colour, 16777215.0, 0.5)), t, title);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL_SCRIPT(sc_text_multiline, TAVRIN_SELF_OR(description, ""), p.w - 10, true);
    const VXRValue lines = TAVRIN_SELF_OR(line, kvl::Array{});
    const int n = Length(lines);
    if (n > 1 || (n == 1 && !Text(Elem(Elem(lines, 0), 0)).empty())) {
        const double ax = VIEWS_NUM(p.area, x, 0) + Num(KVL_BUILTIN(x).Get());
        const double ay = VIEWS_NUM(p.area, y, 0) + Num(KVL_BUILTIN(y).Get());
        KVL_CALL_SCRIPT(sc_draw_text_links, 5, p.mid + 5, lines, TAVRIN_SELF_OR(line_links, kvl::Array{}), ax, ay,
                        KVL_GLOBAL(blue), false, true);
    }
    EndWorkPaint(self, other, p);
}
