// The dashboard room's layout: the common frame, the refresh button, the
// tab buttons wrapped into centred rows, and the current tab's panel below
// them with the tab's own controls, its scroll bar and its info tip.
//  B1. A row takes tabs while the running x (each tab's width + 5 added)
//      stays below the room width; it holds at least one tab, even one wider
//      than the room. Its tabs are spread with equal gaps before, between
//      and after them.
//  B2. The "Schedule" tab's navigation sits in the panel's header strip, left
//      to right with no gap; the "Assignments" tab's filter buttons stack
//      above the panel in a room narrower than 50 row heights and stand in a
//      column right of it otherwise.
//  B3. Before the tabs are built only the refresh button is placed.
#include <vector>

#include "app/code.h"
#include "app/layout/layout_shared.h"

namespace {

using namespace tavrin::layout;
using namespace assets::object;
using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Text;

// B1: the tab rows from `start`; the y below the last row.
double PlaceTabs(CInstance* self, CInstance* other, const VXRValue& tabs, double start, double rowY) {
    const double e = LAYOUT_GLOBAL(event_height_max), rw = KVL_BUILTIN(room_width).AsReal();
    std::vector<VXRValue> left;
    for (int i = 0, n = Length(tabs); i < n; ++i)
        if (Live(self, other, Elem(tabs, i))) left.push_back(Elem(tabs, i));
    size_t first = 0;
    while (first < left.size()) {
        const size_t count = left.size() - first;
        size_t last = count - 1;
        double run = start;
        for (size_t i = 0; i < count; ++i) {
            run += LAYOUT_NUM(left[first + i], w) + 5;
            if (run >= rw) {
                last = i == 0 ? 0 : i - 1;
                break;
            }
        }
        double total = 0;
        for (size_t i = 0; i <= last; ++i) total += LAYOUT_NUM(left[first + i], w);
        const double gap = (rw - start - total) / double(last + 2);
        double xx = start + gap;
        for (size_t i = 0; i <= last; ++i) {
            const VXRValue& tab = left[first + i];
            KVL_FIELD(tab, x) = std::floor(xx);
            xx += LAYOUT_NUM(tab, w) + gap;
            KVL_FIELD(tab, y) = std::floor(rowY);
        }
        first += last + 1;
        rowY += e * 2 + 5;
    }
    return rowY;
}

// B2 and the panel's height, redraw and scroll bar.
void PlacePanel(CInstance* self, CInstance* other, const VXRValue& dashboard, double rowY) {
    const double e = LAYOUT_GLOBAL(event_height_max);
    const double rw = KVL_BUILTIN(room_width).AsReal(), rh = KVL_BUILTIN(room_height).AsReal();
    const VXRValue navigation = TAVRIN_FIELD_OR(dashboard, navigation_buttons_array, kvl::Array{});
    const VXRValue filters = TAVRIN_FIELD_OR(dashboard, filter_buttons_array, kvl::Array{});
    const double x = LAYOUT_GLOBAL(x_start) - 5;
    KVL_BUILTIN(x) = x;
    const double header = LAYOUT_SELF(header_h);
    double y = std::floor(rowY + header);
    KVL_BUILTIN(y) = y;
    KVL_SELF(w) = std::floor(rw - x);
    const std::string version = Text(TAVRIN_SELF_OR(version, ""));
    if (version == "today") {
        double run = x;
        for (int i = 0, n = Length(navigation); i < n; ++i) {
            const VXRValue b = Elem(navigation, i);
            if (!Live(self, other, b)) continue;
            KVL_FIELD(b, x) = run;
            KVL_FIELD(b, y) = y - header;
            run += LAYOUT_NUM(b, w);
        }
    } else if (version == "assignments" && rw < e * 50) {
        const double w = std::floor(rw - x);
        KVL_SELF(w) = w;
        for (int i = 0, n = Length(filters); i < n; ++i) {
            const VXRValue b = Elem(filters, i);
            if (!Live(self, other, b)) continue;
            KVL_FIELD(b, x) = x + 5;
            KVL_FIELD(b, y) = std::floor(rowY) + (LAYOUT_NUM(b, h) + 5) * i;
            KVL_FIELD(b, w) = w - 10;
        }
        if (Length(filters) > 0) {
            y = std::floor(rowY + header + (LAYOUT_NUM(Elem(filters, 0), h) + 5) * Length(filters));
            KVL_BUILTIN(y) = y;
        }
    } else if (version == "assignments") {
        const double w = std::floor(rw - x - e * 10 - 10);
        KVL_SELF(w) = w;
        for (int i = 0, n = Length(filters); i < n; ++i) {
            const VXRValue b = Elem(filters, i);
            if (!Live(self, other, b)) continue;
            KVL_FIELD(b, x) = x + w + 5;
            KVL_FIELD(b, y) = y + 5 + (LAYOUT_NUM(b, h) + 5) * i;
            KVL_FIELD(b, w) = e * 10;
        }
    }
    KVL_SELF(h) = std::floor(rh - y);
    KVL_CALL(event_perform, 8, 72);
    const VXRValue bar = LAYOUT_HANDLE(scrollbar_id);
    if (bar.AsReal() == kNoone) return;
    KVL_SELF(w) = LAYOUT_SELF(w) - 20;
    if (!Live(self, other, bar)) return;
    KVL_FIELD(bar, x) = KVL_BUILTIN(x).AsReal() + LAYOUT_SELF(w);
    KVL_FIELD(bar, y) = KVL_BUILTIN(y).AsReal();
    KVL_FIELD(bar, h) = LAYOUT_SELF(h);
    KVL_WITH(bar) KVL_CALL(event_user, 0);
}

void PlaceDashboard(CInstance* self, CInstance* other) {
    const double e = LAYOUT_GLOBAL(event_height_max), mid = LAYOUT_GLOBAL(height_mid);
    const VXRValue refresh = LAYOUT_HANDLE(refresh_id);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    const double rowY = std::floor(e + 5);
    if (Live(self, other, refresh)) {
        const double x = LAYOUT_GLOBAL(x_start);
        KVL_FIELD(refresh, x) = bool(KVL_GLOBAL(calendar_course_selector_show)) ? x : x + e * 2 + 5;
        KVL_FIELD(refresh, y) = rowY;
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    if (!Live(self, other, LAYOUT_HANDLE(progress_button_id))) return;
    const double start = LAYOUT_NUM(refresh, x) + LAYOUT_NUM(refresh, w) + 5;
    const double below = PlaceTabs(self, other, TAVRIN_SELF_OR(list_of_buttons, kvl::Array{}), start, rowY);
    const VXRValue dashboard = KVL_BUILTIN(id).Get();
    const VXRValue panel = LAYOUT_HANDLE(surface_scrollable_id);
    if (!Live(self, other, panel)) return;
    KVL_WITH(panel) PlacePanel(self, other, dashboard, below);
    const VXRValue info = LAYOUT_HANDLE(dashboard_info_id);
    if (!Live(self, other, info)) return;
    const double icon = KVL_CALL(sprite_get_width, KVL_FIELD(info, sprite_index)).AsReal();
    const double m = std::floor((mid - icon) / 2);
    KVL_FIELD(info, x) = LAYOUT_NUM(panel, x) + m;
    KVL_FIELD(info, y) = LAYOUT_NUM(panel, y) - LAYOUT_NUM(panel, header_h) + m;
}

}  // namespace

KVL_SCRIPT(sc_rm_dashboard_arrange_objects) {
    KVL_ENTER_SCRIPT();
    // The dashboard holds no library table: its open pop-ups stay inside
    // the dashboard controller's rectangle.
    KVL_CALL_SCRIPT(sc_rm_general_arrange_objects, double(ob_dashboard));
    KVL_WITH(double(ob_dashboard)) PlaceDashboard(self, other);
    return result;
}
