// ob_day_chore_event, one chore occurrence in the day/week view's
// school-work area: its header with the time and "Chores", the expected
// length, the checklist of its chores, and the corner click that clears the
// occurrence's date.
#include <limits>
#include <string>

#include "app/code.h"
#include "app/views/day_item_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

}  // namespace

KVL_EVENT(ob_day_chore_event, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(start_date) = -1.0;
    KVL_SELF(chore_items) = kvl::Array{};
    KVL_SELF(start_time) = -1.0;
    KVL_SELF(duration) = 0.0;
    const VXRValue tasks = KVL_CALL(instance_create_layer, KVL_BUILTIN(x), KVL_BUILTIN(y), "la_10",
                                    double(ob_course_event_details_list_of_tasks));
    KVL_FIELD(tasks, day_course_event_id) = KVL_BUILTIN(id).Get();
    KVL_FIELD(tasks, h_max) = std::numeric_limits<double>::infinity();
    KVL_SELF(tasks_id) = tasks;
    KVL_SELF(surface) = -1.0;  // taken at its size when first painted
    KVL_SELF(w) = VIEWS_NUM(Area(self, other), day_w, 0) - 10;
    KVL_SELF(h) = 0.0;
    KVL_SELF(h_old) = 0.0;
    KVL_SELF(update) = true;
    KVL_SELF(mouse_hover) = false;
    KVL_SELF(course_item) = -1.0;
}

KVL_EVENT(ob_day_chore_event, Destroy, 0) {
    KVL_ENTER_EVENT();
    GiveBackSurface(self, other);
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
    if (Live(self, other, tasks)) KVL_CALL(instance_destroy, tasks);
}

KVL_EVENT(ob_day_chore_event, Other, 21) {
    KVL_ENTER_EVENT();
    ArmCornerClick(self, other);
}

// A step after the corner click: the occurrence's date cleared and the
// schedule planned again. A chore block belongs to no course, so no course
// row is written.
KVL_EVENT(ob_day_chore_event, Alarm, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(start_date) = -1.0;
    KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

KVL_EVENT(ob_day_chore_event, Draw, 72) {
    KVL_ENTER_EVENT();
    const double colour = VIEWS_NUM(One(self, other, double(ob_chores)), color, 0);
    WorkPaint p;
    if (!BeginWorkPaint(self, other, colour, ChecklistProgress(self, other), 1, 1, p)) return;
    const double start = Num(TAVRIN_SELF_OR(start_time, -1.0)), duration = Num(TAVRIN_SELF_OR(duration, 0.0));
    std::string t = Text(KVL_CALL_SCRIPT(sc_time_to_text, start + duration));
    if (ControllerDays(self, other) == 1) t = Text(KVL_CALL_SCRIPT(sc_time_to_text, start)) + "-" + t;
    HeaderLine(self, other, p, colour, t, "Chores");
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const std::string length = "~ " + Text(KVL_CALL_SCRIPT(sc_time_duration_to_text, duration));
    KVL_CALL(draw_text, 5, p.mid + 5, length.c_str());
    PlaceTasks(self, other, p, p.mid + 5 + VIEWS_GLOBAL_NUM(event_height_max));
    EndWorkPaint(self, other, p);
}
