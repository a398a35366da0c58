// The task checklist's drawing: its rows painted into its own surface only
// when something changed (or while the pointer rests on it, for its links),
// and the surface put where its view wants it: into the "Let's catch up!"
// panel's surface, into the day/week view's timed area, or straight into
// the room (the month view's pop-ups). Its check boxes draw themselves into
// the same surface.
#include <cmath>
#include <unordered_set>

#include "app/code.h"
#include "app/courses/task_checklist.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/views/day_item_shared.h"
#include "app/views/views_shared.h"
#include "app/widgets/checkbox_pictures.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

#define LIST_NUM(name, fallback) Num(TAVRIN_SELF_OR(name, fallback), fallback)

bool SurfaceExists(CInstance* self, CInstance* other, const VXRValue& s) {
    return tavrin::IsIndexValue(s) && bool(KVL_CALL(surface_exists, s));
}

bool PointerOver(CInstance* self, CInstance* other) { return bool(KVL_CALL_SCRIPT(sc_mouse)); }

// The assignment has no tasks: its one row reads "Completed".
bool NoTasks(CInstance* self, [[maybe_unused]] CInstance* other, int rows) {
    const VXRValue text = TAVRIN_SELF_OR(ds_list_string, "");
    const VXRValue blank = KVL_GLOBAL(one_blank_entry_ds_list_string).Get();
    return rows == 1 && tavrin::IsTextValue(text) && tavrin::IsTextValue(blank) &&
           tavrin::TextOf(text) == tavrin::TextOf(blank);
}

// One part of the rows (the open or the ticked ones) from `top` down, their
// links in `linkColour`; returns the top below them.
double PaintRows(CInstance* self, CInstance* other, const VXRValue& tasks, double top, const VXRValue& linkColour,
                 bool struck) {
    const double eh = Num(KVL_GLOBAL(event_height_max).Get()), width = LIST_NUM(w, 1.0) - eh - 5;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    if (NoTasks(self, other, Length(tasks))) {
        if (struck)
            KVL_CALL_SCRIPT(sc_draw_text_strikethrough, eh + 5, top, "Completed");
        else
            KVL_CALL(draw_text, eh + 5, top, "Completed");
        return top + eh + 5;
    }
    const VXRValue texts = TAVRIN_SELF_OR(tasks_text, kNoone);
    for (int k = 0, n = Length(tasks); k < n; ++k) {
        KVL_CALL_SCRIPT(sc_text_multiline, Elem(texts, int(Num(tasks[k], -1))), width, true);
        const VXRValue lines = TAVRIN_SELF_OR(line, kNoone);
        KVL_CALL_SCRIPT(sc_draw_text_links, eh + 5, top, lines, TAVRIN_SELF_OR(line_links, kNoone), x, y, linkColour,
                        struck, true);
        top += Length(lines) * eh + 5;
    }
    return top;
}

// The surface stamped into `target`'s surface at the checklist's place
// relative to it; into the day/week view's area as a copy, and only when
// its pixels there may have changed (StampWanted, or a check box drew
// itself into it).
void StampInto(CInstance* self, CInstance* other, double object) {
    const VXRValue target = KVL_CALL(instance_find, object, 0);
    if (!Live(self, other, target)) return;
    const VXRValue into = TAVRIN_FIELD_OR(target, surface, -1.0);
    if (!SurfaceExists(self, other, into)) return;
    const double x = KVL_BUILTIN(x).AsReal() - KVL_FIELD(target, x).AsReal(),
                 y = KVL_BUILTIN(y).AsReal() - KVL_FIELD(target, y).AsReal();
    if (object == double(ob_days_bottom)) {
        const bool boxes = tavrin::widgets::BoxesDrewOnOwner(self, other);
        if (StampWanted(self, other, target, x, y) || boxes) tavrin::views::StampInto(self, other, target, x, y, true);
        return;
    }
    KVL_CALL(surface_set_target, into);
    KVL_CALL(draw_surface, KVL_SELF(surface).Get(), x, y);
    KVL_CALL(surface_reset_target);
}

// In the day/week view a block that repaints later in this frame (it or the
// area asked for it) places its checklist and asks it to repaint again, so
// rows painted before it would be painted over unseen, at the place and
// width of before: they wait for it, one frame at most (a checklist that
// waited paints on its next turn), and are not stamped meanwhile. A new
// checklist also waits while its block has not painted its first picture,
// and for its own turn among a page's first pictures (FirstPaintFits).
std::unordered_set<double> g_waitingRows;
std::unordered_set<double> g_unpaintedRows;  // new ones: a surface, no rows yet

// The day/week block that owns the checklist and paints itself, else none.
VXRValue PaintingOwner(CInstance* self, CInstance* other) {
    if (KVL_BUILTIN(room).AsReal() != double(assets::room::rm_day_week)) return VXRValue(kNoone);
    const VXRValue owner = TAVRIN_SELF_OR(day_course_event_id, kNoone);
    if (!Live(self, other, owner)) return VXRValue(kNoone);
    const double object = KVL_FIELD(owner, object_index).AsReal();
    if (object != kCourseBlock && object != kChoreBlock) return VXRValue(kNoone);
    if (!Flag(KVL_FIELD(owner, visible).Get())) return VXRValue(kNoone);
    if (object == kCourseBlock && !Live(self, other, TAVRIN_FIELD_OR(owner, course, kNoone))) return VXRValue(kNoone);
    return owner;
}

bool RowsWait(CInstance* self, CInstance* other, bool waited, bool first) {
    const VXRValue owner = PaintingOwner(self, other);
    if (!Live(self, other, owner)) return false;
    if (!waited) {
        if (Flag(TAVRIN_FIELD_OR(owner, update, false))) return true;
        const VXRValue area = Area(self, other);
        if (Live(self, other, area) && Flag(TAVRIN_FIELD_OR(area, update, false))) return true;
    }
    if (!first) return false;
    return Num(TAVRIN_FIELD_OR(owner, surface, -1.0), -1) == -1 || !FirstPaintFits();
}

}  // namespace

// Draw begin: the rows painted when asked or while the pointer is over them.
KVL_EVENT(ob_course_event_details_list_of_tasks, Draw, 72) {
    KVL_ENTER_EVENT();
    const double w = LIST_NUM(w, 1.0), h = LIST_NUM(h, 0.0);
    if (!(h > 0)) return;
    const double id = KVL_BUILTIN(id).AsReal();
    VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    if (!SurfaceExists(self, other, surface)) {
        if (Num(surface, -1) == -1) g_unpaintedRows.insert(id);
        surface = TakeSurface(self, other, w, h);
        KVL_SELF(surface) = surface;
        KVL_SELF(update) = true;
    }
    if (!FitSurface(self, other, surface, w, h)) KVL_SELF(update) = true;
    if (PointerOver(self, other)) KVL_SELF(hover) = true;
    const bool waited = g_waitingRows.erase(id) > 0;
    if (waited) tavrin::widgets::HoldBoxesOnOwner(id, false);
    if (!(LIST_NUM(update, 0.0) > 0.5) && !(LIST_NUM(hover, 0.0) > 0.5)) return;
    if (RowsWait(self, other, waited, g_unpaintedRows.count(id) > 0)) {
        g_waitingRows.insert(id);
        tavrin::widgets::HoldBoxesOnOwner(id, true);
        return;
    }
    g_unpaintedRows.erase(id);
    KVL_SELF(update) = false;
    KVL_CALL(event_user, 0);
    KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_clear, TAVRIN_SELF_OR(course_color, 0.0));
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
    KVL_CALL(draw_set_halign, fa_left);
    const VXRValue blue = KVL_GLOBAL(blue).Get();
    double top = LIST_NUM(draw_y_offset, 0.0);
    top = PaintRows(self, other, TAVRIN_SELF_OR(tasks_uncompleted, kNoone), top, blue, false);
    KVL_CALL(draw_set_colour, 0x808080);
    PaintRows(self, other, TAVRIN_SELF_OR(tasks_completed, kNoone), top, KVL_CALL(merge_color, blue, 0x808080, 0.75),
              true);
    tavrin::widgets::PaintBoxesOnOwner(self, other, TAVRIN_SELF_OR(checkbox_list, kNoone), KVL_BUILTIN(x).AsReal(),
                                       KVL_BUILTIN(y).AsReal());
    KVL_CALL(surface_reset_target);
    StampDue(self, other, KVL_BUILTIN(id).Get());
    if (!PointerOver(self, other)) KVL_SELF(hover) = false;
}

KVL_EVENT(ob_course_event_details_list_of_tasks, Draw, 0) {
    KVL_ENTER_EVENT();
    if (!(LIST_NUM(h, 0.0) > 0)) return;
    const VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    if (!SurfaceExists(self, other, surface)) return;
    const double room = KVL_BUILTIN(room).AsReal();
    if (room == double(assets::room::rm_catch_up))
        StampInto(self, other, double(ob_surface_scrollable));
    else if (room == double(assets::room::rm_day_week)) {
        if (!g_waitingRows.count(KVL_BUILTIN(id).AsReal())) StampInto(self, other, double(ob_days_bottom));
    }
    else
        KVL_CALL(draw_surface, surface, KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal());
}

namespace tavrin::courses {

void ForgetWaitingRows(double checklist) {
    g_waitingRows.erase(checklist);
    g_unpaintedRows.erase(checklist);
    tavrin::widgets::HoldBoxesOnOwner(checklist, false);
}

}  // namespace tavrin::courses
