// The details editor's place and looks: its second placement one step after
// opening, the layout of the panel and its six widgets, the connector line
// from the edited item to the panel, and its drawing (again at draw end in
// the day/week room, above the view's items).
//
//  P1. In the day/week room there is no day list window (object_window is
//      -1): a linked item's line is not shifted there.
//  P2. Texts are measured in the label font, whatever font was set last.
#include <cmath>
#include <limits>
#include <optional>

#include "app/code.h"
#include "app/calendar/event_editor_shared.h"

namespace {

using namespace tavrin::calendar::editor;

#define E_MAX Num(KVL_GLOBAL(event_height_max).Get())
#define H_MID Num(KVL_GLOBAL(height_mid).Get())

// Row `i` of an item's list of rectangles: left, top, width; none when the
// row is not there.
std::optional<std::array<double, 3>> ItemRect(const VXRValue& list, int i) {
    const VXRValue row = Elem(list, i);
    if (tavrin::windows::Length(row) < 3) return std::nullopt;
    return std::array<double, 3>{Num(Elem(row, 0)), Num(Elem(row, 1)), Num(Elem(row, 2))};
}

// The row height of an item's calendar.
double LineHeight(CInstance* self, CInstance* other, const VXRValue& item) {
    const VXRValue calendar = TAVRIN_FIELD_OR(item, calendar, kNoone);
    return Live(self, other, calendar) ? Num(TAVRIN_FIELD_OR(calendar, event_height, 0.0)) : 0;
}

// A time picker whose selection panel is open.
bool PickerOpen(CInstance* self, CInstance* other, const VXRValue& picker) {
    return Live(self, other, picker) && Num(TAVRIN_FIELD_OR(picker, mode, 0.0)) > 0;
}

void Place(CInstance* self, CInstance* other, const VXRValue& widget, double x, double y) {
    if (!Live(self, other, widget)) return;
    KVL_FIELD(widget, x) = x;
    KVL_FIELD(widget, y) = y;
}
// A widget's height, 0 when it is not there.
double HeightOf(CInstance* self, CInstance* other, const VXRValue& widget) {
    return Live(self, other, widget) ? Num(TAVRIN_FIELD_OR(widget, h, 0.0)) : 0;
}

// The panel with the label font, the pointer's place and the calendar's
// colours: the body, header band, outline, connector, name, close box, the
// dash between the pickers and the command.
void DrawPanel(CInstance* self, CInstance* other) {
    if (!EventLive(self, other)) return;
    const VXRValue item = KVL_SELF(active_event).Get();
    const VXRValue calendar = TAVRIN_FIELD_OR(item, calendar, kNoone);
    const bool haveCalendar = Live(self, other, calendar);
    const VXRValue colour = haveCalendar ? TAVRIN_FIELD_OR(calendar, color, 0.0) : VXRValue(0.0);
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double w = Num(TAVRIN_SELF_OR(w, 0.0)), h = Num(TAVRIN_SELF_OR(h, 0.0));
    const double mid = H_MID, line = E_MAX;
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();

    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary).Get());
    KVL_CALL(draw_rectangle, x, y, x + w, y + h, false);
    KVL_CALL(draw_set_colour, colour);
    KVL_CALL(draw_rectangle, x, y, x + w, y + mid, false);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent).Get());
    KVL_CALL(draw_rectangle, x, y, x + w, y + h, true);
    if (Flag(TAVRIN_SELF_OR(draw_connector, false)))
        KVL_CALL(draw_line_width, Num(KVL_SELF(draw_connector_x1).Get()), Num(KVL_SELF(draw_connector_y1).Get()),
                 Num(KVL_SELF(draw_connector_x2).Get()), Num(KVL_SELF(draw_connector_y2).Get()), 3);
    const VXRValue textColour = KVL_CALL_SCRIPT(sc_text_color, colour);
    KVL_CALL(draw_set_colour, textColour);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button).Get());
    KVL_CALL(draw_text, x + 5, y + mid / 2, haveCalendar ? TAVRIN_FIELD_OR(calendar, name, "") : VXRValue(""));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main).Get());
    KVL_CALL(draw_set_valign, fa_top);
    if (Inside(mx, my, x + w - mid, y, x + w, y + mid)) {
        KVL_CALL(draw_set_colour, 200);
        KVL_CALL(draw_rectangle, x + w - mid, y, x + w, y + mid, false);
        KVL_CALL(draw_set_colour, textColour);
    }
    const double m = mid / 4;
    KVL_CALL(draw_line_width, x + w - mid + m, y + m, x + w - m, y + mid - m, 2);
    KVL_CALL(draw_line_width, x + w - m, y + m, x + w - mid + m, y + mid - m, 2);
    const VXRValue start = TAVRIN_SELF_OR(start_time_id, kNoone);
    if (Live(self, other, start)) {
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
        KVL_CALL(draw_text, Num(KVL_FIELD(start, x).Get()) + Num(TAVRIN_FIELD_OR(start, w_min, 0.0)),
                 Num(KVL_FIELD(start, y).Get()), " -");
    }
    KVL_CALL(draw_set_colour, 255);
    const double deleteW = Num(KVL_CALL(string_width, "Delete event"));
    if (!UserLacksRight(self, other, item) && Inside(mx, my, x + w - deleteW - 10, y + h - line, x + w, y + h)) {
        KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight).Get());
        KVL_CALL(draw_rectangle, x + w - deleteW - 10, y + h - line, x + w, y + h, false);
        KVL_CALL(draw_set_alpha, 1);
    }
    const char* label = Flag(TAVRIN_FIELD_OR(item, readonly, false)) ? "Import event" : "Delete event";
    KVL_CALL(draw_text, x + w - Num(KVL_CALL(string_width, label)) - 5, y + h - line, label);
}

}  // namespace

// One step after opening: at the pointer again with the final size, not
// above the bottom of the item's first line, then laid out and joined.
KVL_EVENT(ob_calendar_event_details, Alarm, 0) {
    KVL_ENTER_EVENT();
    using namespace assets::object;
    if (!EventLive(self, other)) return;
    const VXRValue item = KVL_SELF(active_event).Get();
    const Bounds b = ViewBounds(self, other);
    const double w = Num(TAVRIN_SELF_OR(w, 0.0)), h = Num(TAVRIN_SELF_OR(h, 0.0));
    const double mx = KVL_BUILTIN(mouse_x).AsReal() - Num(TAVRIN_SELF_OR(x_offset, 0.0));
    const double my = KVL_BUILTIN(mouse_y).AsReal() - Num(TAVRIN_SELF_OR(y_offset, 0.0));
    double lowest = -std::numeric_limits<double>::infinity();
    const std::optional<std::array<double, 3>> first = ItemRect(TAVRIN_FIELD_OR(item, draw_array, 0.0), 0);
    if (first) {
        const double line = LineHeight(self, other, item);
        if (DayWeek(self)) {
            const VXRValue upper = KVL_CALL(instance_find, double(ob_days_top), 0);
            if (Live(self, other, upper)) lowest = Num(KVL_FIELD(upper, y).Get()) + (*first)[1] + line;
        } else if (b.known) {
            const VXRValue view = KVL_SELF(object).Get();
            lowest = Num(KVL_FIELD(view, y).Get()) - Num(TAVRIN_FIELD_OR(view, header_h, 0.0)) + (*first)[1] +
                     Num(TAVRIN_FIELD_OR(item, day_window_y_offset, 0.0)) + line;
        }
    }
    if (b.known) {
        KVL_BUILTIN(x) = Clamp(mx, b.left, b.right - w);
        KVL_BUILTIN(y) = Clamp(std::max(my, lowest), b.top, b.bottom - h);
    }
    KVL_CALL(event_user, 3);
    KVL_CALL(event_user, 1);
}

// Layout: the panel's size (an open time picker pushes the description and
// the "No School" box down), kept inside the view, and the widgets' places.
KVL_EVENT(ob_calendar_event_details, Other, 13) {
    KVL_ENTER_EVENT();
    const VXRValue title = TAVRIN_SELF_OR(title_id, kNoone), description = TAVRIN_SELF_OR(description_id, kNoone);
    const VXRValue start = TAVRIN_SELF_OR(start_time_id, kNoone), end = TAVRIN_SELF_OR(end_time_id, kNoone);
    const VXRValue allDay = TAVRIN_SELF_OR(all_day_id, kNoone), noSchool = TAVRIN_SELF_OR(calendar_type_id, kNoone);
    if (!Live(self, other, description)) return;  // closed: nothing to lay out
    const double line = E_MAX, mid = H_MID;
    const double w = 23 * line;
    KVL_SELF(w) = w;
    const bool pickerOpen = PickerOpen(self, other, start) || PickerOpen(self, other, end);
    const double pickerPush =
        pickerOpen ? HeightOf(self, other, start) + Num(TAVRIN_FIELD_OR(start, h_gap, 0.0)) : 0;
    const double h = mid + 3 * line + 25 + HeightOf(self, other, description) + pickerPush;
    KVL_SELF(h) = h;
    const Bounds b = ViewBounds(self, other);
    if (b.known) {
        if (KVL_BUILTIN(y).AsReal() + h > b.bottom)
            KVL_BUILTIN(y) =
                Clamp(KVL_BUILTIN(mouse_y).AsReal() - Num(TAVRIN_SELF_OR(y_offset, 0.0)), b.top, b.bottom - h);
        KVL_BUILTIN(y) = Clamp(KVL_BUILTIN(y).AsReal(), b.top, b.bottom - h);
    }
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();

    const double titleX = x + 5, titleY = y + mid + 5;
    Place(self, other, title, titleX, titleY);
    if (Live(self, other, title)) KVL_FIELD(title, w) = w - 10;
    const double wMin = Live(self, other, start) ? Num(TAVRIN_FIELD_OR(start, w_min, 0.0)) : 0;
    const double startX = x + wMin / 2 + 5, startY = titleY + HeightOf(self, other, title) + 5;
    Place(self, other, start, startX, startY);
    Place(self, other, end, startX + wMin + LabelWidth(self, other, " - "), startY);
    double descriptionY = startY;
    if (Live(self, other, allDay)) {
        const double boxW =
            line + 5 + LabelWidth(self, other, tavrin::windows::Text(TAVRIN_FIELD_OR(allDay, text, "")).c_str());
        KVL_FIELD(allDay, w) = boxW;
        Place(self, other, allDay, std::floor(x + w - boxW - 5), startY);
        descriptionY = startY + HeightOf(self, other, allDay) + 5;
    }
    descriptionY += pickerPush;
    Place(self, other, description, titleX, descriptionY);
    KVL_FIELD(description, w) = w - 10;
    Place(self, other, noSchool, titleX, descriptionY + HeightOf(self, other, description) + 5);
}

// The connector between the edited item's first line and the panel, on the
// side where they part (none while they overlap).
KVL_EVENT(ob_calendar_event_details, Other, 11) {
    KVL_ENTER_EVENT();
    using namespace assets::object;
    if (!EventLive(self, other)) return;
    VXRValue e = KVL_SELF(active_event).Get();
    double dy = 0;
    const VXRValue link = TAVRIN_FIELD_OR(e, link_id, kNoone);
    const bool linked = Live(self, other, link);
    if (linked) {
        e = link;
        // P1: the day list window's scroll, where there is one.
        const VXRValue window = TAVRIN_SELF_OR(object_window, -1.0);
        if (Num(window, -1) >= 0 && KVL_CALL(instance_exists, window))
            dy = Num(KVL_FIELD(window, y).Get()) - Num(TAVRIN_FIELD_OR(window, y_start, 0.0)) - H_MID - 3;
    }
    double top = 0, dx = 0;
    if (DayWeek(self)) {
        const VXRValue upper = KVL_CALL(instance_find, double(ob_days_top), 0);
        if (Live(self, other, upper)) {
            top = Num(KVL_FIELD(upper, y).Get()) + Num(TAVRIN_FIELD_OR(upper, draw_y_offset, 0.0));
            dx = Num(KVL_FIELD(upper, x).Get());
        }
    } else {
        const VXRValue view = TAVRIN_SELF_OR(object, kNoone);
        if (Live(self, other, view)) {
            top = Num(KVL_FIELD(view, y).Get()) - Num(TAVRIN_FIELD_OR(view, header_h, 0.0));
            dx = linked ? 0 : Num(KVL_FIELD(view, x).Get());
        }
    }
    const std::optional<std::array<double, 3>> r =
        ItemRect(TAVRIN_FIELD_OR(e, draw_array, 0.0), int(Num(TAVRIN_SELF_OR(draw_array, 0.0))));
    std::optional<Connector> c;
    if (r) {
        ItemLine line;
        line.top = (*r)[1] + dy + top;
        line.height = LineHeight(self, other, e);
        line.left = (*r)[0] + dx;
        line.right = (*r)[0] + (*r)[2] - Num(TAVRIN_FIELD_OR(e, indent, 0.0)) + dx;
        line.mid = (*r)[0] + (*r)[2] / 2 + dx;
        PanelBox panel{KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(), Num(TAVRIN_SELF_OR(w, 0.0)),
                       Num(TAVRIN_SELF_OR(h, 0.0))};
        c = ConnectorFor(panel, line);
    }
    KVL_SELF(draw_connector) = c.has_value();
    if (!c) return;
    KVL_SELF(draw_connector_x1) = c->x1;
    KVL_SELF(draw_connector_y1) = c->y1;
    KVL_SELF(draw_connector_x2) = c->x2;
    KVL_SELF(draw_connector_y2) = c->y2;
}

KVL_EVENT(ob_calendar_event_details, Draw, 0) {
    KVL_ENTER_EVENT();
    DrawPanel(self, other);
}

// In the day/week room the panel is drawn again above the view's items.
KVL_EVENT(ob_calendar_event_details, Draw, 73) {
    KVL_ENTER_EVENT();
    if (DayWeek(self)) DrawPanel(self, other);
}
