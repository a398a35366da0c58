/*
 * Holds what work blocks in the day view share: their place on screen, checklist progress, due
 * date and painting. BeginWorkPaint decides whether a block needs a new picture and, if so,
 * directs drawing to the block's surface and fills a WorkPaint. HeaderLine and PlaceTasks use that
 * record, and EndWorkPaint closes the painting and stamps the result into the area. Blocks keep
 * their positions relative to the area, so its corner is added before any comparison with the
 * mouse.
 */
#include "app/code.h"
#include "app/records/account_io.h"
#include "app/views/day_item_shared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tavrin::views {

namespace {

double MouseX(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_x).Get()); }
double MouseY(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_y).Get()); }

}  // namespace

VXRValue Area(CInstance* self, CInstance* other) { return One(self, other, double(assets::object::ob_days_bottom)); }

Rect AreaRect(CInstance* self, CInstance* other, const VXRValue& area) {
    const double x = VIEWS_NUM(area, x, 0), y = VIEWS_NUM(area, y, 0);
    return {x, y, x + VIEWS_NUM(area, w, 0), y + VIEWS_NUM(area, h, 0)};
}

// The height is a parameter because callers test different extents: the whole block, or just the
// header band in CornerRect.
Rect BlockRect(CInstance* self, CInstance* other, const VXRValue& area, double height) {
    const double x = VIEWS_NUM(area, x, 0) + Num(KVL_BUILTIN(x).Get());
    const double y = VIEWS_NUM(area, y, 0) + Num(KVL_BUILTIN(y).Get());
    return {x, y, x + Num(TAVRIN_SELF_OR(w, 0.0)), y + height};
}

Rect CornerRect(CInstance* self, CInstance* other, const VXRValue& area) {
    const double mid = VIEWS_GLOBAL_NUM(height_mid);
    Rect r = BlockRect(self, other, area, mid);
    // Leaves a square of height_mid at the top right: a right edge of 250 and a mid of 20 give 230
    // to 250.
    r.left = r.right - mid;
    return r;
}

bool DetailsOpen(CInstance* self, CInstance* other) {
    const VXRValue details = One(self, other, double(assets::object::ob_calendar_event_details));
    // An open details object is not enough; the event it shows must be live too.
    return Live(self, other, details) && Live(self, other, TAVRIN_FIELD_OR(details, active_event, kNoone));
}

double ChecklistProgress(CInstance* self, CInstance* other) {
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
    // Without a live checklist the text is empty, which Progress answers with NaN rather than 0.
    return Progress(self, other,
                    Live(self, other, tasks) ? VXRValue(TAVRIN_FIELD_OR(tasks, ds_progress_string, "")) : VXRValue(""));
}

double Progress(CInstance* self, CInstance* other, const VXRValue& text) {
    const std::string s = tavrin::IsTextValue(text) ? tavrin::TextOf(text) : std::string();
    const VXRValue flags = s.empty() ? VXRValue(kvl::Array{}) : tavrin::ArrayOfListText(self, other, s);
    const int n = Length(flags);
    int done = 0;
    for (int i = 0; i < n; ++i) done += Flag(Elem(flags, i));
    // Two flags set out of three give about 0.67. No flags give NaN, which keeps "nothing to do"
    // apart from "nothing done".
    return n == 0 ? std::numeric_limits<double>::quiet_NaN() : double(done) / n;
}

VXRValue AssignmentRow(CInstance* self, CInstance* other) {
    const VXRValue course = TAVRIN_SELF_OR(course, kNoone);
    if (!Live(self, other, course)) return VXRValue();
    return Elem(TAVRIN_FIELD_OR(course, course_content, kNoone), int(Num(TAVRIN_SELF_OR(course_item, -1.0), -1)));
}

void SetAssignmentDue(CInstance* self, CInstance* other, double date) {
    const VXRValue course = TAVRIN_SELF_OR(course, kNoone);
    const int item = int(Num(TAVRIN_SELF_OR(course_item, -1.0), -1));
    if (!Live(self, other, course) || item < 0) return;
    const VXRValue rows = TAVRIN_FIELD_OR(course, course_content, kNoone);
    // The row must exist and reach column 3, where the due date is kept; otherwise nothing is
    // written.
    if (item >= Length(rows) || Length(Elem(rows, item)) < 4) return;
    KVL_FIELD(course, course_content)[item][3] = date;
}

void ClearDueAndReplan(CInstance* self, CInstance* other) {
    // Both the block's date and the course row are cleared before the script runs, so it does not
    // start from the old date.
    KVL_SELF(start_date) = -1.0;
    SetAssignmentDue(self, other, -1);
    KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

void ArmCornerClick(CInstance* self, CInstance* other) {
    if (CornerRect(self, other, Area(self, other)).Holds(MouseX(self, other), MouseY(self, other)))
        KVL_BUILTIN_AT(alarm, 0) = 1.0;
}

// Returns true only once the block's surface is the drawing target, and EndWorkPaint must then
// follow to release it. On false no target was set, so EndWorkPaint must not be called.
bool BeginWorkPaint(CInstance* self, CInstance* other, double colour, double progress, double goal, double bandAlpha,
                    WorkPaint& p) {
    p.w = Num(TAVRIN_SELF_OR(w, 0.0));
    p.h = Num(TAVRIN_SELF_OR(h, 0.0));
    VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    // Never painted yet (its surface is taken at its first picture).
    if (Num(surface, -1) == -1 && !FirstPaintFits()) {
        // update stays set so that a later call tries again, and `waiting` tells the caller why
        // nothing was painted.
        KVL_SELF(update) = true;
        p.waiting = true;
        return false;
    }
    // A surface that is missing or no longer exists is replaced, and the new one has no picture
    // yet, so a repaint is forced. The height is kept at 1 or more because a surface cannot be
    // empty.
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) {
        surface = TakeSurface(self, other, p.w, std::max(p.h, 1.0));
        KVL_SELF(surface) = surface;
        KVL_SELF(update) = true;
    } else if (!FitSurface(self, other, surface, p.w, std::max(p.h, 1.0))) {
        KVL_SELF(update) = true;
    }
    p.area = Area(self, other);
    const double mx = MouseX(self, other), my = MouseY(self, other);
    // Both tests are needed: a block reaching beyond the area must not react to the pointer out
    // there.
    p.over = BlockRect(self, other, p.area, p.h).Holds(mx, my) && AreaRect(self, other, p.area).Holds(mx, my);
    if (!DetailsOpen(self, other) && p.over) KVL_SELF(mouse_hover) = true;
    // mouse_hover is still set on the first call after the pointer leaves, which gives one more
    // painting in the plain header colour; EndWorkPaint then clears it.
    if (!Flag(TAVRIN_SELF_OR(mouse_hover, false)) && !Flag(TAVRIN_SELF_OR(update, true)) &&
        !Flag(VIEWS_NUM(p.area, update, 0)))
        return false;
    p.mid = VIEWS_GLOBAL_NUM(height_mid);
    KVL_CALL(surface_set_target, surface);
    KVL_SELF(update) = false;
    p.header = p.over ? Num(KVL_CALL_SCRIPT(sc_color_selected_darker, colour)) : colour;
    // NaN is not below any goal, so a NaN progress counts as complete. Rewriting this as progress
    // >= goal would reverse that.
    p.complete = !(progress < goal);
    const VXRValue primary = KVL_GLOBAL(primary).Get();
    const double highlight = VIEWS_GLOBAL_NUM(alpha_highlight);
    p.background = Num(KVL_CALL(merge_color, primary, colour, highlight));
    if (p.complete) {
        // A complete block is paler: a highlight of 0.4 drops to 0.2, and the header goes halfway
        // to the primary colour.
        p.background = Num(KVL_CALL(merge_color, primary, colour, highlight / 2));
        p.header = Num(KVL_CALL(merge_color, primary, p.header, 0.5));
    }
    KVL_CALL(draw_clear, p.background);
    KVL_CALL(draw_set_colour, p.header);
    KVL_CALL(draw_set_alpha, bandAlpha);
    KVL_CALL(draw_rectangle, 1, 1, p.w - 1, p.mid - 1, false);
    // The alpha is drawing state that outlives this call, so it is put back before anything else
    // is drawn.
    KVL_CALL(draw_set_alpha, 1);
    if (Num(TAVRIN_SELF_OR(start_date, -1.0)) < VIEWS_GLOBAL_NUM(today) && !p.complete) {
        KVL_CALL(draw_set_colour, 255.0);
        KVL_CALL(draw_rectangle, 1, 1, p.w - 2, p.h - 2, true);
    }
    return true;
}

void HeaderLine(CInstance* self, [[maybe_unused]] CInstance* other, const WorkPaint& p, double colour,
                const std::string& time, const std::string& label) {
    KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, colour));
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
    KVL_CALL(draw_text, 5, p.mid / 2, time.c_str());
    // string_width measures in the current font, so this must come before the switch from bold. A
    // width of 42 puts the label at 47.
    const double tw = Num(KVL_CALL(string_width, (time + " ").c_str()));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_text, 5 + tw, p.mid / 2, label.c_str());
}

void PlaceTasks(CInstance* self, CInstance* other, const WorkPaint& p, double top) {
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
    if (!Live(self, other, tasks)) return;
    const double x = VIEWS_NUM(p.area, x, 0) + Num(KVL_BUILTIN(x).Get()) + 5;
    const double y = VIEWS_NUM(p.area, y, 0) + Num(KVL_BUILTIN(y).Get()) + top;
    // Margins of 5 on both sides: a block 200 wide gives its checklist 190. These values are
    // worked out before KVL_WITH, inside which x, y and w belong to the checklist.
    const double w = p.w - 10, background = p.background;
    KVL_WITH(tasks) {
        KVL_BUILTIN(x) = x;
        KVL_BUILTIN(y) = y;
        KVL_SELF(course_color) = background;
        KVL_SELF(w) = w;
        KVL_CALL(event_user, 2);
        KVL_CALL(event_user, 1);
        KVL_SELF(update) = true;
        // w is read again after the two events, so the scrollbar follows any change they make to
        // it.
        const double bx = x + Num(TAVRIN_SELF_OR(w, 0.0));
        KVL_WITH(TAVRIN_SELF_OR(scrollbar_id, kNoone)) {
            KVL_BUILTIN(x) = bx;
            KVL_BUILTIN(y) = y;
        }
    }
}

void EndWorkPaint(CInstance* self, CInstance* other, const WorkPaint& p) {
    if (!p.over) KVL_SELF(mouse_hover) = false;
    // The target is released before stamping, so that the stamp does not begin with the block's
    // own surface as target.
    KVL_CALL(surface_reset_target);
    if (p.copy)
        CopyStamp(self, other, p.area, true);
    else
        Stamp(self, other, p.area);
}

void Stamp(CInstance* self, CInstance* other, const VXRValue& area) {
    const VXRValue target = VIEWS_NUM(area, surface, -1);
    if (!tavrin::IsIndexValue(target) || !bool(KVL_CALL(surface_exists, target))) return;
    StampInto(self, other, area, Num(KVL_BUILTIN(x).Get()), Num(KVL_BUILTIN(y).Get()), false);
    // The block's stamp covers its checklist's place.
    StampDue(self, other, TAVRIN_SELF_OR(tasks_id, kNoone));
}

void CopyStamp(CInstance* self, CInstance* other, const VXRValue& area, bool repainted) {
    const VXRValue target = VIEWS_NUM(area, surface, -1);
    if (!tavrin::IsIndexValue(target) || !bool(KVL_CALL(surface_exists, target))) return;
    const double x = Num(KVL_BUILTIN(x).Get()), y = Num(KVL_BUILTIN(y).Get());
    // StampWanted stands first so that it is called even after a repaint; with the operands
    // swapped, || would skip it.
    if (StampWanted(self, other, area, x, y) || repainted) StampInto(self, other, area, x, y, true);
}

}  // namespace tavrin::views
