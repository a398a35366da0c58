// The side panel's drawing: its content (view entries, the way back to the
// dashboard, the rows with their widgets, the drag bar and the hover
// highlights) rendered into its own surface at draw begin, only while
// something changed or the pointer works on it; at draw end the band behind
// the panel and the cached surface. The scroll bar comes and goes with the
// content's height.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/calendar/side_panel_geometry.h"
#include "app/code.h"
#include "app/menus/icon_bar.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin::pickers::panel;
using namespace assets::object;
using namespace assets::room;
using tavrin::calendar::PanelGeometry;

constexpr double kGrey = 0x808080;

bool Flag(const VXRValue& v) { return Num(v) > 0.5; }

// The index of the view entry the room shows, or -1.
int CurrentView(CInstance* self, CInstance* other, const VXRValue& views) {
    const double room = KVL_BUILTIN(room).AsReal();
    const double days = Num(CONTROLLER_OR(days, 7.0), 7);
    for (int i = 0, n = Length(views); i < n; ++i) {
        const std::string v = Text(Elem(views, i));
        if ((v == "Month" && room == double(rm_month)) || (v == "Week" && room == double(rm_day_week) && days == 7) ||
            (v == "Day" && room == double(rm_day_week) && days == 1))
            return i;
    }
    return -1;
}

void Separator(CInstance* self, CInstance* other, double w, double y) {
    KVL_CALL(draw_set_colour, kGrey);
    KVL_CALL(draw_line_width, 0, y, w, y, 3);
}

// A translucent accent cover over (0, top)-(w, top + ih).
void Cover(CInstance* self, CInstance* other, double w, double top, double ih) {
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    KVL_CALL(draw_set_alpha, 2 * Num(KVL_GLOBAL(alpha_highlight).Get()));
    KVL_CALL(draw_rectangle, 0, top, w, top + ih, false);
    KVL_CALL(draw_set_alpha, 1);
}

void Label(CInstance* self, CInstance* other, const PanelGeometry& g, double top, const VXRValue& text, double width) {
    KVL_CALL(draw_text, g.ih, std::floor(top + g.ih / 2), KVL_CALL_SCRIPT(sc_text_clip, text, width));
}

void SetDisabled(CInstance* self, CInstance* other, const VXRValue& button, bool disabled) {
    if (Live(self, other, button)) KVL_FIELD(button, disabled) = disabled;
}

// The pointer over an open menu: the account menu's drop-down or a text
// toolbar's menu.
bool OverMenu(CInstance* self, CInstance* other) {
    using tavrin::widgets::FieldOr;
    const double mx = tavrin::widgets::MouseX(self), my = tavrin::widgets::MouseY(self);
    bool over = false;
    KVL_WITH(double(ob_account_selector)) {
        if (Flag(FieldOr(KVL_SELF(dropdown), 0.0))) {
            const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
            const double w = Num(FieldOr(KVL_SELF(w), 0.0)), h = Num(FieldOr(KVL_SELF(h), 0.0));
            const double drop = Num(FieldOr(KVL_SELF(dropdown_h), 0.0));
            over = over || (mx >= x && mx <= x + w && my >= y && my <= y + h + drop);
        }
    }
    KVL_WITH(double(ob_toolbar_text)) over = over || Num(FieldOr(KVL_SELF(selected_1), -1.0), -1) != -1;
    return over;
}

// The rows' highlights, settings buttons and grips, and the view entry
// under the pointer.
void HoverPhase(CInstance* self, CInstance* other, const PanelGeometry& g, int current, const VXRValue& settings,
                double selected) {
    const double mx = tavrin::widgets::MouseX(self), my = tavrin::widgets::MouseY(self);
    if (!tavrin::widgets::MouseOverSelf(self) && selected == -1) {
        for (int i = 0; i < g.n; ++i) SetDisabled(self, other, Elem(settings, i), true);
        KVL_SELF(hover) = false;
        return;
    }
    for (int i = 0; i < g.nv; ++i) {
        const double top = g.o + i * g.ih;
        if (i == current || !g.Across(mx) || my < g.y + top || my > g.y + top + g.ih) continue;
        Cover(self, other, g.w, top, g.ih);
        break;
    }
    if (OverMenu(self, other)) {
        for (int i = 0; i < g.n; ++i) SetDisabled(self, other, Elem(settings, i), true);
        KVL_SELF(hover) = false;
        return;
    }
    const bool dragging = Flag(TAVRIN_SELF_OR(dragging, false));
    const bool grip = tavrin::calendar::MayReorder(self, other);
    const VXRValue popup = KVL_CALL(instance_find, double(ob_calendar_course_selector_settings), 0);
    const bool overPopup = tavrin::widgets::PointerOver(self, other, popup);
    const int under = dragging ? -1 : g.RowAt(mx, my);
    for (int i = 0; i < g.n; ++i) {
        const VXRValue button = Elem(settings, i);
        if (i != selected && i != under) {
            SetDisabled(self, other, button, true);
            continue;
        }
        if (i != selected && selected != -1 && overPopup) continue;
        const double top = g.RowTop(i);
        Cover(self, other, g.w, top, g.ih);
        SetDisabled(self, other, button, false);
        if (!grip) continue;
        KVL_CALL(draw_set_colour, kGrey);
        for (const double dy : {2.0, 4.0})
            KVL_CALL(draw_line, g.w / 2 - 10, top + g.ih - dy, g.w / 2 + 10, top + g.ih - dy);
    }
}

// The controller whose layout the room runs, or none.
double RoomController(CInstance* self) {
    const double room = KVL_BUILTIN(room).AsReal();
    if (room == double(rm_day_week)) return double(ob_days);
    if (room == double(rm_month)) return double(ob_month);
    if (room == double(rm_year)) return double(ob_year);
    if (room == double(rm_dashboard)) return double(ob_dashboard);
    return -1;
}

// The room's layout run again, which runs the common layout with the room's
// controller first; that narrows the panel while the scroll bar exists. The
// whole room's layout, not the common one alone: the rooms' own layouts set
// the header height after the common one, which would otherwise undo them.
void Relayout(CInstance* self, CInstance* other) {
    if (RoomController(self) < 0) return;
    KVL_CALL_SCRIPT(sc_rm_arrange_objects);
}

// The scroll bar exists exactly while the content is taller than the panel.
void ScrollBarUpkeep(CInstance* self, CInstance* other, const PanelGeometry& g) {
    const double total = Num(TAVRIN_SELF_OR(surface_total_h, 0.0));
    const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    const bool exists = Live(self, other, bar);
    if (total > g.h && !exists) {
        const VXRValue made = MakeOn(self, other, "la_10", double(ob_scrollbar), g.x + g.w, g.y);
        KVL_SELF(scrollbar_id) = made;
        KVL_FIELD(made, parent_id) = KVL_BUILTIN(id).Get();
        KVL_FIELD(made, draw_end) = true;
        Relayout(self, other);
        KVL_SELF(update) = true;
    } else if (total <= g.h && exists) {
        KVL_CALL(instance_destroy, bar);
        KVL_SELF(scrollbar_id) = kNoone;
        Relayout(self, other);
        KVL_SELF(update) = true;
    }
    const VXRValue now = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    if (Live(self, other, now)) KVL_WITH(now) KVL_CALL(event_user, 0);
}

void DrawContent(CInstance* self, CInstance* other, const PanelGeometry& g) {
    const double mx = tavrin::widgets::MouseX(self), my = tavrin::widgets::MouseY(self);
    const VXRValue primaryInverse = KVL_GLOBAL(primary_inverse), accent = KVL_GLOBAL(accent);
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, KVL_GLOBAL(primary));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    KVL_CALL(draw_set_colour, accent);
    KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
    KVL_CALL(draw_rectangle, 0, 0, g.w, g.h, false);
    KVL_CALL(draw_set_alpha, 1);

    // The view entries, the current one filled.
    const VXRValue views = TAVRIN_SELF_OR(views, kvl::Array{});
    const int current = CurrentView(self, other, views);
    if (current >= 0) {
        KVL_CALL(draw_set_colour, accent);
        KVL_CALL(draw_rectangle, 0, g.o + current * g.ih, g.w, g.o + (current + 1) * g.ih, false);
    }
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_halign, fa_left);
    for (int i = 0; i < g.nv; ++i) {
        KVL_CALL(draw_set_colour, i == current ? KVL_CALL_SCRIPT(sc_text_color, accent) : primaryInverse);
        Label(self, other, g, g.o + i * g.ih, Elem(views, i), g.w - g.ih);
    }

    if (g.back) {
        const double top = g.BackTop();
        Separator(self, other, g.w, std::floor(top - g.g / 2));
        KVL_CALL(draw_set_colour, primaryInverse);
        Label(self, other, g, top, "Return to dashboard", g.w - g.ih);
        if (g.Across(mx) && my >= g.y + top && my < g.y + top + g.ih) Cover(self, other, g.w, top, g.ih);
    }
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);

    const VXRValue list = TAVRIN_SELF_OR(list, kvl::Array{});
    const VXRValue boxes = TAVRIN_SELF_OR(visible_id, kvl::Array{});
    const VXRValue settings = TAVRIN_SELF_OR(settings_id, kvl::Array{});
    const double selected = Num(TAVRIN_SELF_OR(selected, -1.0), -1);
    const bool dragging = Flag(TAVRIN_SELF_OR(dragging, false));
    if (g.n == 0) {
        KVL_CALL(draw_set_colour, primaryInverse);
        KVL_CALL(draw_set_halign, fa_center);
        const bool dashboard = KVL_BUILTIN(room).AsReal() == double(rm_dashboard);
        KVL_CALL(draw_text_ext, std::floor(g.w / 2), 10,
                 dashboard ? "Get started by adding a student by clicking the button below..."
                           : "Get started by adding a course by clicking the button below...",
                 -1, g.w - 10);
        KVL_CALL(draw_set_halign, fa_left);
    } else {
        KVL_CALL(draw_set_valign, fa_middle);
        KVL_CALL(draw_set_halign, fa_left);
        Separator(self, other, g.w, std::floor(g.o + g.Header() - g.g / 2));
        KVL_CALL(draw_set_colour, primaryInverse);
        const int under = dragging ? -1 : g.RowAt(mx, my);
        for (int i = 0; i < g.n; ++i) {
            const double top = g.RowTop(i);
            const VXRValue widgets[] = {Elem(boxes, i), Elem(settings, i)};
            for (int k = 0; k < 2; ++k) {
                if (!Live(self, other, widgets[k])) continue;
                KVL_FIELD(widgets[k], x) = std::floor(g.x + (k == 0 ? 5 : g.w - g.ih + 5));
                KVL_FIELD(widgets[k], y) = std::floor(g.y + top + 5);
            }
            const bool lit = i == selected || i == under;
            Label(self, other, g, top, Elem(Elem(list, i), 0), lit ? g.w - 2 * (g.ih - 10) - 10 : g.w - g.ih);
        }
        KVL_SELF(surface_total_h) = g.Header() + g.n * g.ih;
        if (dragging) {
            const double lo = g.RowTop(0), hi = g.RowTop(g.n - 1);
            const double top = std::min(hi, std::max(lo, Num(TAVRIN_SELF_OR(y_offset, 0.0)) - g.y + my));
            Cover(self, other, g.w, top, g.ih);
        }
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_valign, fa_top);
    }
    HoverPhase(self, other, g, current, settings, selected);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(surface_reset_target);
}

// The panel's own controls that draw at draw end (its menu button, add
// buttons and scroll bar) drawn again over the band: they share the panel's
// layer, where the band may come after them.
void DrawControlsOverBand(CInstance* self, CInstance* other) {
    for (const VXRValue& id : {TAVRIN_SELF_OR(menu_id, kNoone), TAVRIN_SELF_OR(add_course_id, kNoone),
                               TAVRIN_SELF_OR(add_calendar_id, kNoone), TAVRIN_SELF_OR(add_student_id, kNoone),
                               TAVRIN_SELF_OR(scrollbar_id, kNoone)})
        if (Live(self, other, id)) KVL_WITH(id) KVL_CALL(event_perform, ev_draw, 0);
}

}  // namespace

// Draw begin: the surface kept at the panel's size, the content drawn again
// when asked or while the pointer works on it, the scroll bar kept.
KVL_EVENT(ob_calendar_course_selector, Draw, 72) {
    KVL_ENTER_EVENT();
    const PanelGeometry g = tavrin::calendar::ReadGeometry(self, other);
    // A surface needs a pixel at the least, whatever the layout gave.
    const double w = std::max(1.0, g.w), h = std::max(1.0, g.h);
    if (!tavrin::widgets::EnsureSurface(self, other, w, h)) tavrin::widgets::KeepSurfaceSize(self, other, w, h);
    if (!Flag(TAVRIN_SELF_OR(update, true)) && !Flag(TAVRIN_SELF_OR(hover, false)) &&
        !Flag(TAVRIN_SELF_OR(dragging, false)))
        return;
    DrawContent(self, other, g);
    KVL_SELF(update) = false;
    ScrollBarUpkeep(self, other, g);
}

// Draw end: the band behind the panel from under the header to the room's
// bottom, in the panel's tint, then the panel's surface and its controls.
KVL_EVENT(ob_calendar_course_selector, Draw, 73) {
    KVL_ENTER_EVENT();
    const double x = KVL_BUILTIN(x).AsReal(), e = E();
    const double width = Num(KVL_GLOBAL(ob_calendar_course_selector_width).Get());
    const double bottom = tavrin::menus::ContentBottom(self, other);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, x - 5, e, x + width + 5, bottom, false);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
    KVL_CALL(draw_rectangle, x - 5, e, x + width + 5, bottom, false);
    KVL_CALL(draw_set_alpha, 1);
    if (KVL_CALL(surface_exists, TAVRIN_SELF_OR(surface, -1.0)))
        KVL_CALL(draw_surface, KVL_SELF(surface), x, KVL_BUILTIN(y));
    DrawControlsOverBand(self, other);
}
