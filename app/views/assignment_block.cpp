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
#include "app/views/day_event_drag.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

VXRValue Area(CInstance* self, CInstance* other) { return One(self, other, double(ob_days_bottom)); }

// The area's rectangle in the room.
Rect AreaRect(CInstance* self, CInstance* other, const VXRValue& area) {
    const double x = VIEWS_NUM(area, x, 0), y = VIEWS_NUM(area, y, 0);
    return {x, y, x + VIEWS_NUM(area, w, 0), y + VIEWS_NUM(area, h, 0)};
}

// The block's rectangle in the room, `height` high (its h: the whole block).
Rect BlockRect(CInstance* self, CInstance* other, const VXRValue& area, double height) {
    const double x = VIEWS_NUM(area, x, 0) + Num(KVL_BUILTIN(x).Get());
    const double y = VIEWS_NUM(area, y, 0) + Num(KVL_BUILTIN(y).Get());
    return {x, y, x + Num(TAVRIN_SELF_OR(w, 0.0)), y + height};
}

Rect CornerRect(CInstance* self, CInstance* other, const VXRValue& area) {
    const double mid = VIEWS_GLOBAL_NUM(height_mid);
    Rect r = BlockRect(self, other, area, mid);
    r.left = r.right - mid;
    return r;
}

bool DetailsOpen(CInstance* self, CInstance* other) {
    const VXRValue details = One(self, other, double(ob_calendar_event_details));
    return Live(self, other, details) && Live(self, other, TAVRIN_FIELD_OR(details, active_event, kNoone));
}

double MouseX(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_x).Get()); }
double MouseY(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_y).Get()); }

// The assignment's row of its course, or nothing.
VXRValue Row(CInstance* self, CInstance* other) {
    const VXRValue course = TAVRIN_SELF_OR(course, kNoone);
    if (!Live(self, other, course)) return VXRValue();
    return Elem(TAVRIN_FIELD_OR(course, course_content, kNoone), int(Num(TAVRIN_SELF_OR(course_item, -1.0), -1)));
}

// Writes the row's due date (column 3).
void SetDue(CInstance* self, CInstance* other, double date) {
    const VXRValue course = TAVRIN_SELF_OR(course, kNoone);
    const int item = int(Num(TAVRIN_SELF_OR(course_item, -1.0), -1));
    if (!Live(self, other, course) || item < 0) return;
    const VXRValue rows = TAVRIN_FIELD_OR(course, course_content, kNoone);
    if (item >= Length(rows) || Length(Elem(rows, item)) < 4) return;
    KVL_FIELD(course, course_content)[item][3] = date;
}

// The share of the checklist's tasks ticked; no number without tasks.
double Progress(CInstance* self, CInstance* other, const VXRValue& tasks) {
    const VXRValue text = Live(self, other, tasks) ? VXRValue(TAVRIN_FIELD_OR(tasks, ds_progress_string, "")) : VXRValue("");
    const std::string s = tavrin::IsTextValue(text) ? tavrin::TextOf(text) : std::string();
    const VXRValue flags = s.empty() ? VXRValue(kvl::Array{}) : tavrin::ArrayOfListText(self, other, s);
    const int n = Length(flags);
    int done = 0;
    for (int i = 0; i < n; ++i) done += Flag(Elem(flags, i));
    return n == 0 ? std::numeric_limits<double>::quiet_NaN() : double(done) / n;
}

}  // namespace

KVL_EVENT(ob_day_course_event, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(surface) = KVL_CALL(surface_create, 1, 1);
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
    FreeSurface(self, other);
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
    if (Live(self, other, tasks)) KVL_CALL(instance_destroy, tasks);
}

// The due date cleared a step after the corner click (the replan destroys
// this block).
KVL_EVENT(ob_day_course_event, Alarm, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(start_date) = -1.0;
    SetDue(self, other, -1);
    KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

KVL_EVENT(ob_day_course_event, Other, 21) {
    KVL_ENTER_EVENT();
    if (CornerRect(self, other, Area(self, other)).Holds(MouseX(self, other), MouseY(self, other)))
        KVL_BUILTIN_AT(alarm, 0) = 1.0;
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
    SetDue(self, other, d);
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
    const double w = Num(TAVRIN_SELF_OR(w, 0.0)), h = Num(TAVRIN_SELF_OR(h, 0.0));
    VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) {
        surface = KVL_CALL(surface_create, w + 1, h + 1);
        KVL_SELF(surface) = surface;
        KVL_SELF(update) = true;
    } else if (Num(KVL_CALL(surface_get_width, surface)) != std::floor(w) ||
               Num(KVL_CALL(surface_get_height, surface)) != std::floor(h)) {
        KVL_CALL(surface_resize, surface, w, h);
        KVL_SELF(update) = true;
    }
    const VXRValue area = Area(self, other);
    const double mx = MouseX(self, other), my = MouseY(self, other);
    const bool over = BlockRect(self, other, area, h).Holds(mx, my) && AreaRect(self, other, area).Holds(mx, my);
    if (!DetailsOpen(self, other) && over) KVL_SELF(mouse_hover) = true;
    if (!Flag(TAVRIN_SELF_OR(mouse_hover, false)) && !Flag(TAVRIN_SELF_OR(update, true)) &&
        !Flag(VIEWS_NUM(area, update, 0)))
        return;
    const VXRValue course = TAVRIN_SELF_OR(course, kNoone);
    if (!Live(self, other, course)) return;
    const double mid = VIEWS_GLOBAL_NUM(height_mid), rowH = VIEWS_GLOBAL_NUM(event_height_max);
    const double colour = VIEWS_NUM(course, color, 0);
    const VXRValue primary = KVL_GLOBAL(primary).Get();
    const VXRValue row = Row(self, other);
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
    const bool oneDay = ControllerDays(self, other) == 1;
    KVL_CALL(surface_set_target, surface);
    KVL_SELF(update) = false;
    double c = over ? Num(KVL_CALL_SCRIPT(sc_color_selected_darker, colour)) : colour;
    const double p = Progress(self, other, tasks);
    const bool complete = !(p < 1);
    const double highlight = VIEWS_GLOBAL_NUM(alpha_highlight);
    double bg = Num(KVL_CALL(merge_color, primary, colour, highlight));
    if (complete) {
        bg = Num(KVL_CALL(merge_color, primary, colour, highlight / 2));
        c = Num(KVL_CALL(merge_color, primary, c, 0.5));
    }
    KVL_CALL(draw_clear, bg);
    KVL_CALL(draw_set_colour, c);
    KVL_CALL(draw_rectangle, 1, 1, w - 1, mid - 1, false);
    if (Num(TAVRIN_SELF_OR(start_date, -1.0)) < VIEWS_GLOBAL_NUM(today) && !complete) {
        KVL_CALL(draw_set_colour, 255.0);
        KVL_CALL(draw_rectangle, 1, 1, w - 2, h - 2, true);
    }
    const VXRValue textColour = KVL_CALL_SCRIPT(sc_text_color, colour);
    KVL_CALL(draw_set_colour, textColour);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
    const int item = int(Num(TAVRIN_SELF_OR(course_item, -1.0), -1));
    const int slot = int(Num(TAVRIN_SELF_OR(item_occurence, 0.0)));
    const double startMinute = Num(Elem(Elem(TAVRIN_FIELD_OR(course, start_times, kNoone), item), slot));
    const double endMinute = Num(Elem(Elem(TAVRIN_FIELD_OR(course, end_times, kNoone), item), slot));
    std::string t = Text(KVL_CALL_SCRIPT(sc_time_to_text, endMinute));
    if (oneDay) t = Text(KVL_CALL_SCRIPT(sc_time_to_text, startMinute)) + "-" + t;
    if (startMinute == 1439 && endMinute == 1439) t.clear();
    KVL_CALL(draw_text, 5, mid / 2, t.c_str());
    const double tw = Num(KVL_CALL(string_width, (t + " ").c_str()));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    std::string title = Text(TAVRIN_SELF_OR(title, ""));
    if (oneDay) title += " (" + Text(TAVRIN_FIELD_OR(course, course_name, "")) + ")";
    KVL_CALL(draw_text, 5 + tw, mid / 2, title.c_str());
    const double due = Num(Elem(row, 3), -1), completed = Num(Elem(row, 6), -1);
    if (due != -1 || completed != -1) {
        KVL_CALL(draw_set_colour, c);
        KVL_CALL(draw_rectangle, w - mid, 1, w - 1, mid - 1, false);
        double icon = double(assets::sprite::sp_completed_date);
        if (due != -1) {
            icon = double(assets::sprite::sp_due_date);
            if (CornerRect(self, other, area).Holds(mx, my)) {
                KVL_CALL(draw_set_colour,
                         KVL_CALL(merge_color, colour, KVL_CALL_SCRIPT(sc_color_selected_darker, colour), 0.25));
                KVL_CALL(draw_rectangle, w - mid, 1, w - 1, mid - 1, false);
            }
        }
        KVL_CALL(draw_sprite_stretched_ext, icon, -1, w - mid + 1, 2, mid - 4, mid - 4,
                 KVL_CALL(merge_color, 8421504.0, textColour, 0.5), 1);
    }
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    const double ax = VIEWS_NUM(area, x, 0) + Num(KVL_BUILTIN(x).Get());
    const double ay = VIEWS_NUM(area, y, 0) + Num(KVL_BUILTIN(y).Get());
    double tasksY = ay + mid + 5;
    const double grade = Num(Elem(row, 9), -1);
    if (grade != -1) {
        tasksY += rowH;
        KVL_CALL(draw_set_halign, fa_right);
        const std::string mark = Num(Elem(row, 4)) == 0
                                     ? std::string("Verified as completed")
                                     : "Your grade: " + Text(KVL_CALL(string, grade)) + "%";
        KVL_CALL(draw_text, w - 5, mid + 5, mark.c_str());
        KVL_CALL(draw_set_halign, fa_left);
    }
    KVL_CALL_SCRIPT(sc_text_multiline, TAVRIN_SELF_OR(description, ""), w - 10, true);
    const VXRValue lines = TAVRIN_SELF_OR(line, kvl::Array{});
    const int n = Length(lines);
    const bool described = n > 1 || (n == 1 && !Text(Elem(Elem(lines, 0), 0)).empty());
    if (described) tasksY += n * rowH + 5;
    if (Live(self, other, tasks)) {
        KVL_WITH(tasks) {
            KVL_BUILTIN(x) = ax + 5;
            KVL_BUILTIN(y) = tasksY;
            KVL_SELF(course_color) = bg;
            KVL_SELF(w) = w - 10;
            KVL_CALL(event_user, 2);
            KVL_CALL(event_user, 1);
            KVL_SELF(update) = true;
            const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
            const double bx = ax + 5 + Num(TAVRIN_SELF_OR(w, 0.0));
            KVL_WITH(bar) {
                KVL_BUILTIN(x) = bx;
                KVL_BUILTIN(y) = tasksY;
            }
        }
    }
    if (described)
        KVL_CALL_SCRIPT(sc_draw_text_links, 5, mid + 5 + (grade != -1 ? rowH : 0), lines, TAVRIN_SELF_OR(line_links, kvl::Array{}),
                        ax, ay, KVL_GLOBAL(blue), false, true);
    if (!over) KVL_SELF(mouse_hover) = false;
    KVL_CALL(surface_reset_target);
    const VXRValue target = VIEWS_NUM(area, surface, -1);
    if (!tavrin::IsIndexValue(target) || !bool(KVL_CALL(surface_exists, target))) return;
    KVL_CALL(surface_set_target, target);
    KVL_CALL(draw_surface, surface, KVL_BUILTIN(x), KVL_BUILTIN(y));
    KVL_CALL(surface_reset_target);
}
