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
#include "app/menus/icon_bar.h"

namespace {

using namespace tavrin::layout;
using namespace assets::object;
using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Text;

// B1: the tab rows from `start`; the y below the last row.
// The live instances of the array in self's variable `list`, in order.
std::vector<Ref> Refs(CInstance* self, CInstance* other, const ::kvl::Var& list) {
    std::vector<Ref> out;
    if (list.Kind() != VALUE_ARRAY) return out;
    const VXRValue& a = list.Get();
    for (int i = 0, n = a.ArrayLength(); i < n; ++i)
        if (const Ref r = RefOf(self, other, a[i])) out.push_back(r);
    return out;
}

double PlaceTabs(CInstance* self, [[maybe_unused]] CInstance* other, const std::vector<Ref>& left, double start, double rowY) {
    const double e = LAYOUT_GLOBAL(event_height_max), rw = KVL_BUILTIN(room_width).AsReal();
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
            const Ref& tab = left[first + i];
            LAYOUT_AT(tab, x) = std::floor(xx);
            xx += LAYOUT_NUM(tab, w) + gap;
            LAYOUT_AT(tab, y) = std::floor(rowY);
        }
        first += last + 1;
        rowY += e * 2 + 5;
    }
    return rowY;
}

// B2 and the panel's height, redraw and scroll bar.
void PlacePanel(CInstance* self, CInstance* other, const std::vector<Ref>& navigation, const std::vector<Ref>& filters,
                double rowY) {
    const double e = LAYOUT_GLOBAL(event_height_max);
    const double rw = KVL_BUILTIN(room_width).AsReal(), rh = tavrin::menus::ContentBottom(self, other);
    const double x = LAYOUT_GLOBAL(x_start) - 5;
    KVL_BUILTIN(x) = x;
    const double header = LAYOUT_SELF(header_h);
    double y = std::floor(rowY + header);
    KVL_BUILTIN(y) = y;
    KVL_SELF(w) = std::floor(rw - x);
    const std::string version = Text(TAVRIN_SELF_OR(version, ""));
    if (version == "today") {
        double run = x;
        for (const Ref& b : navigation) {
            LAYOUT_AT(b, x) = run;
            LAYOUT_AT(b, y) = y - header;
            run += LAYOUT_NUM(b, w);
        }
    } else if (version == "assignments" && rw < e * 50) {
        const double w = std::floor(rw - x);
        KVL_SELF(w) = w;
        for (size_t i = 0; i < filters.size(); ++i) {
            const Ref& b = filters[i];
            LAYOUT_AT(b, x) = x + 5;
            LAYOUT_AT(b, y) = std::floor(rowY) + (LAYOUT_NUM(b, h) + 5) * i;
            LAYOUT_AT(b, w) = w - 10;
        }
        if (!filters.empty()) {
            y = std::floor(rowY + header + (LAYOUT_NUM(filters[0], h) + 5) * double(filters.size()));
            KVL_BUILTIN(y) = y;
        }
    } else if (version == "assignments") {
        const double w = std::floor(rw - x - e * 10 - 10);
        KVL_SELF(w) = w;
        for (size_t i = 0; i < filters.size(); ++i) {
            const Ref& b = filters[i];
            LAYOUT_AT(b, x) = x + w + 5;
            LAYOUT_AT(b, y) = y + 5 + (LAYOUT_NUM(b, h) + 5) * i;
            LAYOUT_AT(b, w) = e * 10;
        }
    }
    KVL_SELF(h) = std::floor(rh - y);
    KVL_CALL(event_perform, 8, 72);
    const VXRValue barId = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    if (Num(barId, kNoone) == kNoone) return;
    KVL_SELF(w) = LAYOUT_SELF(w) - 20;
    const Ref bar = RefOf(self, other, barId);
    if (!bar) return;
    LAYOUT_AT(bar, x) = KVL_BUILTIN(x).AsReal() + LAYOUT_SELF(w);
    LAYOUT_AT(bar, y) = KVL_BUILTIN(y).AsReal();
    LAYOUT_AT(bar, h) = LAYOUT_SELF(h);
    KVL_WITH(barId) KVL_CALL(event_user, 0);
}

void PlaceDashboard(CInstance* self, CInstance* other) {
    const double e = LAYOUT_GLOBAL(event_height_max), mid = LAYOUT_GLOBAL(height_mid);
    const Ref refresh = LAYOUT_REF(refresh_id);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    const double rowY = std::floor(e + 5);
    if (refresh) {
        const double x = LAYOUT_GLOBAL(x_start);
        LAYOUT_AT(refresh, x) = bool(KVL_GLOBAL(calendar_course_selector_show)) ? x : x + e * 2 + 5;
        LAYOUT_AT(refresh, y) = rowY;
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    if (!LAYOUT_REF(progress_button_id)) return;
    const double start = LAYOUT_NUM(refresh, x) + LAYOUT_NUM(refresh, w) + 5;
    const double below = PlaceTabs(self, other, Refs(self, other, KVL_SELF(list_of_buttons)), start, rowY);
    const std::vector<Ref> navigation = Refs(self, other, KVL_SELF(navigation_buttons_array));
    const std::vector<Ref> filters = Refs(self, other, KVL_SELF(filter_buttons_array));
    const VXRValue panelId = TAVRIN_SELF_OR(surface_scrollable_id, kNoone);
    const Ref panel = RefOf(self, other, panelId);
    if (!panel) return;
    KVL_WITH(panelId) PlacePanel(self, other, navigation, filters, below);
    const Ref info = LAYOUT_REF(dashboard_info_id);
    if (!info) return;
    const double icon = KVL_CALL(sprite_get_width, LAYOUT_AT(info, sprite_index)).AsReal();
    const double m = std::floor((mid - icon) / 2);
    LAYOUT_AT(info, x) = LAYOUT_NUM(panel, x) + m;
    LAYOUT_AT(info, y) = LAYOUT_NUM(panel, y) - LAYOUT_NUM(panel, header_h) + m;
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
