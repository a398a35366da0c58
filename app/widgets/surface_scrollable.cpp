// ob_surface_scrollable: a panel showing one kind of content, chosen by its
// key `version`, drawn by that content's routine into the panel's own
// surface and scrolled by an attached ob_scrollbar. The panel redraws while
// the pointer is over it, once more after it leaves, and when `update` is
// set; every other frame it only shows the surface with its header and
// border. A routine the program does not hold yet draws nothing, as an
// unknown key does; an overlay with no tooltip data yet draws nothing.
#include <string_view>

#include "app/code.h"
#include "app/widgets/widget_protocol.h"
#include "runtime/script/value/string.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;

enum class Overlay { None, Plain, Tooltip };
struct ContentKey {
    std::string_view version;
    const char* routine;
    const char* overlay;  // nullptr none
    Overlay kind;
};
constexpr ContentKey kKeys[] = {
    {"progress", "sc_draw_dashboard_progress", "sc_draw_dashboard_progress_end", Overlay::Plain},
    {"grades", "sc_draw_dashboard_grades", "sc_draw_dashboard_grades_end", Overlay::Plain},
    {"today", "sc_draw_dashboard_today", "sc_draw_tooltip_details", Overlay::Tooltip},
    {"insight", "sc_draw_dashboard_insight", nullptr, Overlay::None},
    {"assignments", "sc_draw_dashboard_assignments", "sc_draw_tooltip_details", Overlay::Tooltip},
    {"courses", "sc_draw_dashboard_courses", nullptr, Overlay::None},
    {"todo", "sc_draw_dashboard_todo", nullptr, Overlay::None},
    {"sharewithstudents", "sc_draw_course_sharewithstudents", nullptr, Overlay::None},
    {"back_on_track", "sc_draw_back_on_track", nullptr, Overlay::None},
};

const ContentKey* KeyOf(const VXRValue& version) {
    if (version.Kind() != VALUE_STRING) return nullptr;
    const char* text = RValueText(&version);
    const std::string_view v = text != nullptr ? text : "";
    for (const ContentKey& k : kKeys)
        if (k.version == v) return &k;
    return nullptr;
}

// The index of script `name` in the data file, or -1.
double ScriptIndex(CInstance* self, CInstance* other, const char* name) {
    const VXRValue index = KVL_CALL(asset_get_index, name);
    return bool(KVL_CALL(script_exists, index)) ? index.AsReal() : -1;
}

bool ScrollbarExists(CInstance* self, CInstance* other) {
    return bool(KVL_CALL(instance_exists, KVL_SELF(scrollbar_id)));
}

// The redraw of the content and the scrollbar's upkeep.
void Redraw(CInstance* self, CInstance* other) {
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, KVL_GLOBAL(primary));
    const double start = std::min(0.0, std::max(h - KVL_SELF(surface_total_h).AsReal(), KVL_SELF(draw_y_offset).AsReal()));
    KVL_SELF(draw_y_offset) = start;
    double end = start;
    if (const ContentKey* key = KeyOf(KVL_SELF(version))) {
        const double routine = ScriptIndex(self, other, key->routine);
        if (routine >= 0) end = KVL_CALL(script_execute, routine, KVL_BUILTIN(id), start).AsReal();
    }
    KVL_CALL(surface_reset_target);
    const double total = end - start;
    KVL_SELF(surface_total_h) = total;
    const PanelBarStep bar = PanelBar(total, h, ScrollbarExists(self, other), KVL_SELF(surface_total_h_new).AsReal());
    if (bar.remove) {
        if (ScrollbarExists(self, other)) KVL_CALL(instance_destroy, KVL_SELF(scrollbar_id));
        KVL_SELF(scrollbar_id) = double(noone);
    } else if (bar.create) {
        const char* layer = InCourseEditor(self) ? "la_10" : "la_9";
        const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
        const VXRValue made =
            KVL_CALL(instance_create_layer, x + w, y, layer, double(assets::object::ob_scrollbar));
        KVL_SELF(scrollbar_id) = made;
        KVL_FIELD(made, x) = x + w;
        KVL_FIELD(made, y) = y;
        KVL_FIELD(made, h) = h;
        KVL_FIELD(made, parent_id) = KVL_BUILTIN(id);
        KVL_WITH(made) KVL_CALL(event_user, 0);
    }
    if (bar.setUpAgain) {
        KVL_SELF(surface_total_h_new) = total;
        KVL_WITH(KVL_SELF(scrollbar_id)) KVL_CALL(event_user, 0);
    }
}

}  // namespace

KVL_EVENT(ob_surface_scrollable, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(w) = 100.0;
    KVL_SELF(h) = 100.0;
    KVL_SELF(version) = "";
    KVL_SELF(header_text) = "";
    KVL_SELF(header_h) = KVL_GLOBAL(height_mid);
    KVL_SELF(header_visible) = true;
    KVL_SELF(border_visible) = true;
    KVL_SELF(color) = KVL_GLOBAL(accent);
    KVL_SELF(surface) = -1.0;
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(surface_total_h) = 0.0;
    KVL_SELF(surface_total_h_new) = 0.0;
    KVL_SELF(update) = true;
    KVL_SELF(hover) = false;
    KVL_SELF(scrollbar_id) = double(noone);
    KVL_SELF(assignments_grade_id_array) = kvl::Array{};
    KVL_SELF(assignments_completed_id_array) = kvl::Array{};
    KVL_SELF(assignments_array) = kvl::Array{};
    KVL_SELF(today_array) = kvl::Array{};
    KVL_SELF(today_could_have_something) = false;
    KVL_SELF(item) = -1.0;
    if (KVL_BUILTIN(room).AsReal() == double(assets::room::rm_catch_up)) KVL_BUILTIN_AT(alarm, 0) = 2.0;
}

KVL_EVENT(ob_surface_scrollable, Alarm, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(update) = true;
}

// Draw begin: the surface's upkeep and, when asked or hovered, the redraw.
// An error inside it (a content routine's) ends the event with the soft
// error line; the next redraw tries again.
KVL_EVENT(ob_surface_scrollable, Draw, 72) {
    KVL_ENTER_EVENT();
    try {
        const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
        if (!EnsureSurface(self, other, w, h)) KeepSurfaceSize(self, other, w, h);
        if (MouseOverSelf(self)) KVL_SELF(hover) = true;
        if (!KVL_SELF(update) && !KVL_SELF(hover)) return;
        Redraw(self, other);
        KVL_SELF(update) = false;
        if (!MouseOverSelf(self)) KVL_SELF(hover) = false;
    } catch (const VXKVLException& e) {
        KVL_CALL_SCRIPT(sc_error_soft, e.GetExceptionObject());
    }
}

// Draw end: header band and text, the surface, the border and the key's overlay.
KVL_EVENT(ob_surface_scrollable, Draw, 73) {
    KVL_ENTER_EVENT();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal(), headerH = KVL_SELF(header_h).AsReal();
    if (KVL_BUILTIN(room).AsReal() == double(assets::room::rm_catch_up)) {
        KVL_WITH(double(assets::object::ob_day_course_event))
        KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x), KVL_BUILTIN(y));
        KVL_WITH(double(assets::object::ob_scrollbar)) KVL_CALL(event_perform, ev_draw, 0);
    }
    if (KVL_SELF(header_visible)) {
        KVL_CALL(draw_set_colour, KVL_SELF(color));
        KVL_CALL(draw_rectangle, x, y - headerH, x + w, y, false);
    }
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_text, std::floor(x + w / 2), std::floor(y - headerH / 2), KVL_SELF(header_text));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    if (KVL_SELF(border_visible)) KVL_CALL(draw_rectangle, x + 1, y + 1, x + w - 2, y + h - 2, true);
    const ContentKey* key = KeyOf(KVL_SELF(version));
    if (key == nullptr || key->kind == Overlay::None) return;
    const double routine = ScriptIndex(self, other, key->overlay);
    if (routine < 0) return;
    if (key->kind == Overlay::Plain) {
        KVL_CALL(script_execute, routine);
    } else if (KVL_SELF(tooltip_array).Kind() != VALUE_UNSET) {
        KVL_CALL(script_execute, routine, KVL_SELF(tooltip_array));
    }
}

KVL_EVENT(ob_surface_scrollable, Destroy, 0) {
    KVL_ENTER_EVENT();
    for (const int i : {0, 1}) {
        const VXRValue ids = i == 0 ? VXRValue(KVL_SELF(assignments_grade_id_array))
                                    : VXRValue(KVL_SELF(assignments_completed_id_array));
        // A deactivated control (a row out of view) is reached by a destroy
        // only once active again.
        for (int j = 0; j < ids.ArrayLength(); ++j) {
            KVL_CALL(instance_activate_object, ids[j]);
            KVL_CALL(instance_destroy, ids[j]);
        }
    }
    const VXRValue version = KVL_SELF(version);
    const ContentKey* key = KeyOf(version);
    if (key != nullptr && key->version == "assignments") {
        const VXRValue rows = KVL_SELF(assignments_array);
        for (int j = 0; j < rows.ArrayLength(); ++j) KVL_CALL(ds_list_destroy, rows[j][11]);
    } else if (key != nullptr && key->version == "today") {
        const VXRValue rows = KVL_SELF(today_array);
        for (int j = 0; j < rows.ArrayLength(); ++j) KVL_CALL(ds_list_destroy, rows[j][5]);
    }
    FreeSurface(self, other);
    if (ScrollbarExists(self, other)) KVL_CALL(instance_destroy, KVL_SELF(scrollbar_id));
}
