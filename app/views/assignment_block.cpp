// ob_day_course_event, an assignment's planned work in the day/week view's
// school-work area: its record and task checklist, the corner click that
// clears the due date, dragging the header band to another day (the due
// date follows, within the course's order) and its own surface, copied into
// the area's.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/views/day_item_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

double MouseX(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_x).Get()); }
double MouseY(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_y).Get()); }

}  // namespace

KVL_EVENT(ob_day_course_event, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(surface) = -1.0;  // taken at its size when first painted
    KVL_SELF(start_date) = -1.0;
    KVL_SELF(time_weight) = 0.0;
    KVL_SELF(title) = "";
    KVL_SELF(description) = "";
    KVL_SELF(mouse_hover) = false;
    KVL_SELF(w) = VIEWS_NUM(Area(self, other), day_w, 0) - 10;
    KVL_SELF(h) = 0.0;
    KVL_SELF(h_old) = 0.0;
    KVL_SELF(course) = -1.0;
    KVL_SELF(course_item) = -1.0;
    KVL_SELF(line) = kvl::Array{};
    KVL_SELF(update) = true;
    KVL_SELF(change) = false;
    const VXRValue tasks = KVL_CALL(instance_create_layer, KVL_BUILTIN(x), KVL_BUILTIN(y), "la_10",
                                    double(ob_course_event_details_list_of_tasks));
    KVL_FIELD(tasks, day_course_event_id) = KVL_BUILTIN(id).Get();
    KVL_FIELD(tasks, h_max) = std::numeric_limits<double>::infinity();
    KVL_SELF(tasks_id) = tasks;
    KVL_SELF(time_to_spend) = 0.0;
    KVL_SELF(item_occurence) = 0.0;
}

// A dragged block leaves its course row for the block the replan makes.
KVL_EVENT(ob_day_course_event, Destroy, 0) {
    KVL_ENTER_EVENT();
    if (Flag(TAVRIN_SELF_OR(change, false)))
        KVL_GLOBAL(course_drag) = kvl::Array{TAVRIN_SELF_OR(course, -1.0), TAVRIN_SELF_OR(course_item, -1.0)};
    GiveBackSurface(self, other);
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
    if (Live(self, other, tasks)) KVL_CALL(instance_destroy, tasks);
}

// The due date cleared a step after the corner click (the replan destroys
// this block).
KVL_EVENT(ob_day_course_event, Alarm, 0) {
    KVL_ENTER_EVENT();
    ClearDueAndReplan(self, other);
}

KVL_EVENT(ob_day_course_event, Other, 21) {
    KVL_ENTER_EVENT();
    ArmCornerClick(self, other);
}

// Drag start: the week view's header band, where the due date may change.
KVL_EVENT(ob_day_course_event, Other, 23) {
    KVL_ENTER_EVENT();
    if (ControllerDays(self, other) == 1) return;
    if (StudentOnOwn(self, other) && !Permission(self, other, 2)) return;
    if (DetailsOpen(self, other)) return;
    KVL_SELF(change) = false;
    const VXRValue area = Area(self, other);
    const VXRValue gestures = One(self, other, double(ob_gestures));
    const double px = VIEWS_NUM(gestures, start_pos_x, -1), py = VIEWS_NUM(gestures, start_pos_y, -1);
    if (BlockRect(self, other, area, VIEWS_GLOBAL_NUM(height_mid)).Holds(px, py) &&
        AreaRect(self, other, area).Holds(MouseX(self, other), MouseY(self, other)))
        KVL_SELF(change) = true;
}

// Drag move: the day column under the pointer becomes the due date, held in
// the course's order, and the schedule is planned again.
KVL_EVENT(ob_day_course_event, Other, 24) {
    KVL_ENTER_EVENT();
    if (!Flag(TAVRIN_SELF_OR(change, false))) return;
    const VXRValue area = Area(self, other);
    DragAxis a;
    a.days = ControllerDays(self, other);
    a.stripX = VIEWS_NUM(area, x, 0);
    a.dayW = VIEWS_NUM(area, day_w, 1);
    a.viewStart = VIEWS_NUM(One(self, other, double(ob_days)), view_start_date, 0);
    const double day = GripDay(MouseX(self, other), a);
    const double d = Num(KVL_CALL_SCRIPT(sc_due_date_clamp, day, TAVRIN_SELF_OR(course, kNoone),
                                         TAVRIN_SELF_OR(course_item, -1.0)));
    if (d == Num(TAVRIN_SELF_OR(start_date, -1.0))) return;
    KVL_SELF(start_date) = d;
    SetAssignmentDue(self, other, d);
    KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

// Drag end: the drag always ends, so a later drag cannot move this due date.
KVL_EVENT(ob_day_course_event, Other, 25) {
    KVL_ENTER_EVENT();
    if (Flag(TAVRIN_SELF_OR(change, false))) KVL_SELF(change) = false;
}

// Draw begin: the block's own surface repainted when it or the area changed
// or while the pointer rests on it, then copied into the area's surface.
KVL_EVENT(ob_day_course_event, Draw, 72) {
    KVL_ENTER_EVENT();
    const VXRValue course = TAVRIN_SELF_OR(course, kNoone);
    if (!Live(self, other, course)) return;
    const double colour = VIEWS_NUM(course, color, 0);
    WorkPaint p;
    if (!BeginWorkPaint(self, other, colour, ChecklistProgress(self, other), 1, 1, p)) return;
    const double rowH = VIEWS_GLOBAL_NUM(event_height_max);
    const VXRValue row = AssignmentRow(self, other);
    const bool oneDay = ControllerDays(self, other) == 1;
    const int item = int(Num(TAVRIN_SELF_OR(course_item, -1.0), -1));
    const int slot = int(Num(TAVRIN_SELF_OR(item_occurence, 0.0)));
    const double startMinute = Num(Elem(Elem(TAVRIN_FIELD_OR(course, start_times, kNoone), item), slot));
    const double endMinute = Num(Elem(Elem(TAVRIN_FIELD_OR(course, end_times, kNoone), item), slot));
    std::string t = Text(KVL_CALL_SCRIPT(sc_time_to_text, endMinute));
    if (oneDay) t = Text(KVL_CALL_SCRIPT(sc_time_to_text, startMinute)) + "-" + t;
    if (startMinute == 1439 && endMinute == 1439) t.clear();
    std::string title = Text(TAVRIN_SELF_OR(title, ""));
    if (oneDay) title += " (" + Text(TAVRIN_FIELD_OR(course, course_name, "")) + ")";
    HeaderLine(self, other, p, colour, t, title);
    const double w = p.w, mid = p.mid;
    const double due = Num(Elem(row, 3), -1), completed = Num(Elem(row, 6), -1);
    if (due != -1 || completed != -1) {
        KVL_CALL(draw_set_colour, p.header);
        KVL_CALL(draw_rectangle, w - mid, 1, w - 1, mid - 1, false);
        double icon = double(assets::sprite::sp_completed_date);
        if (due != -1) {
            icon = double(assets::sprite::sp_due_date);
            if (CornerRect(self, other, p.area).Holds(MouseX(self, other), MouseY(self, other))) {
                KVL_CALL(draw_set_colour,
                         KVL_CALL(merge_color, colour, KVL_CALL_SCRIPT(sc_color_selected_darker, colour), 0.25));
                KVL_CALL(draw_rectangle, w - mid, 1, w - 1, mid - 1, false);
            }
        }
        KVL_CALL(draw_sprite_stretched_ext, icon, -1, w - mid + 1, 2, mid - 4, mid - 4,
                 KVL_CALL(merge_color, 8421504.0, KVL_CALL_SCRIPT(sc_text_color, colour), 0.5), 1);
    }
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    double tasksTop = mid + 5;
    const double grade = Num(Elem(row, 9), -1);
    if (grade != -1) {
        tasksTop += rowH;
        KVL_CALL(draw_set_halign, fa_right);
        const std::string mark = Num(Elem(row, 4)) == 0 ? std::string("Verified as completed")
                                                        : "Your grade: " + Text(KVL_CALL(string, grade)) + "%";
        KVL_CALL(draw_text, w - 5, mid + 5, mark.c_str());
        KVL_CALL(draw_set_halign, fa_left);
    }
    KVL_CALL_SCRIPT(sc_text_multiline, TAVRIN_SELF_OR(description, ""), w - 10, true);
    const VXRValue lines = TAVRIN_SELF_OR(line, kvl::Array{});
    const int n = Length(lines);
    const bool described = n > 1 || (n == 1 && !Text(Elem(Elem(lines, 0), 0)).empty());
    const double textTop = tasksTop;
    if (described) tasksTop += n * rowH + 5;
    PlaceTasks(self, other, p, tasksTop);
    if (described) {
        const double ax = VIEWS_NUM(p.area, x, 0) + Num(KVL_BUILTIN(x).Get());
        const double ay = VIEWS_NUM(p.area, y, 0) + Num(KVL_BUILTIN(y).Get());
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        KVL_CALL_SCRIPT(sc_draw_text_links, 5, textTop, lines, TAVRIN_SELF_OR(line_links, kvl::Array{}), ax, ay,
                        KVL_GLOBAL(blue), false, true);
    }
    EndWorkPaint(self, other, p);
}
