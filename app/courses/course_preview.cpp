// The course preview ob_course_preview: the read-only view of a course taken
// from the shared course library, in the side panel's Import tab beside the
// library table. It reads the bundle the reply dispatcher hands it
// (course_bundle.h), shows the rows as a scrollable column of collapsible
// items drawn into its own surface, and keeps what the import takes: the
// rows, the name and description, the generator text and the library id.
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/courses/course_bundle.h"
#include "app/windows/window_shared.h"

namespace {

using namespace assets::object;
using tavrin::windows::Elem;
using tavrin::windows::kNoone;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Num;
using tavrin::windows::Text;

double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

double MouseX(CInstance* self) { return KVL_BUILTIN(mouse_x).AsReal(); }
double MouseY(CInstance* self) { return KVL_BUILTIN(mouse_y).AsReal(); }
double X(CInstance* self) { return KVL_BUILTIN(x).AsReal(); }
double Y(CInstance* self) { return KVL_BUILTIN(y).AsReal(); }

VXRValue Panel(CInstance* self, CInstance* other) { return KVL_CALL(instance_find, double(ob_view_picker), 0); }

// The side panel's "Expand All" or "Collapse All" button, when it exists.
VXRValue PanelButton(CInstance* self, CInstance* other, bool expand) {
    const VXRValue panel = Panel(self, other);
    if (!Live(self, other, panel)) return VXRValue(kNoone);
    const VXRValue button = expand ? TAVRIN_FIELD_OR(panel, expand_all_button_id, kNoone)
                                   : TAVRIN_FIELD_OR(panel, collapse_all_button_id, kNoone);
    return Live(self, other, button) ? button : VXRValue(kNoone);
}
bool Pressed(CInstance* self, CInstance* other, bool expand) {
    const VXRValue button = PanelButton(self, other, expand);
    return Live(self, other, button) && bool(TAVRIN_FIELD_OR(button, pressed, false));
}
void SetPressed(CInstance* self, CInstance* other, bool expand, bool pressed) {
    const VXRValue button = PanelButton(self, other, expand);
    if (Live(self, other, button)) KVL_FIELD(button, pressed) = pressed;
}

int Items(CInstance* self) { return Length(KVL_SELF(list).Get()); }
double Dropdown(CInstance* self, int i) { return Num(Elem(KVL_SELF(dropdown).Get(), i)); }
void SetDropdown(CInstance* self, int i, double v) {
    VXRValue d = KVL_SELF(dropdown).Get();
    if (d.Kind() != VALUE_ARRAY) d = kvl::Array{};
    d(i) = v;
    KVL_SELF(dropdown) = d;
}

bool InPreview(CInstance* self) {
    const double mx = MouseX(self), my = MouseY(self), x = X(self), y = Y(self);
    return x <= mx && mx <= x + KVL_SELF(w).AsReal() && y <= my && my <= y + KVL_SELF(h).AsReal();
}

// Opens or closes item i whose running top is `top` (room coordinates);
// `scroll` brings an opened item's end into view.
void Toggle(CInstance* self, int i, double top, bool open, bool scroll) {
    const double itemH = KVL_SELF(item_height).AsReal(), h = KVL_SELF(h).AsReal(),
                 total = KVL_SELF(surface_total_h).AsReal(), offset = KVL_SELF(draw_y_offset).AsReal();
    if (open) {
        SetDropdown(self, i, KVL_SELF(dropdown_height).AsReal());
        const double d = Dropdown(self, i), bottom = top + itemH + d, end = Y(self) + h;
        if (scroll && bottom > end) KVL_SELF(draw_y_offset) = Clamp(offset - (bottom - end), h - total - d, 0);
    } else {
        KVL_SELF(draw_y_offset) = Clamp(offset, h - total + Dropdown(self, i), 0);
        SetDropdown(self, i, 0);
    }
}

// The click: selects and toggles the item under the pointer, or, with the
// "Expand All" or "Collapse All" button pressed, opens or closes them all.
void Click(CInstance* self, CInstance* other) {
    const auto all = [&] { return Pressed(self, other, true) || Pressed(self, other, false); };
    if (all() || InPreview(self)) {
        const double itemH = KVL_SELF(item_height).AsReal(), mx = MouseX(self), my = MouseY(self),
                     right = X(self) + KVL_SELF(w).AsReal();
        double top = Y(self) + KVL_SELF(draw_y_offset).AsReal();
        for (int i = 0, n = Items(self); i < n; ++i) {
            const bool each = all();
            const bool on = top <= my && my <= top + itemH + Dropdown(self, i);
            if (each || on) {
                KVL_SELF(selected) = double(i);
                if (each || (my <= top + itemH && mx >= right - itemH)) {
                    const bool expandAll = Pressed(self, other, true);
                    Toggle(self, i, top, each ? expandAll : Dropdown(self, i) == 0, !expandAll);
                }
                KVL_SELF(update) = true;
            }
            top += itemH + Dropdown(self, i);
        }
    }
    SetPressed(self, other, true, false);
    SetPressed(self, other, false, false);
}

// Each preview row as the import and the drawing read it.
VXRValue RowValue([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const tavrin::courses::PreviewRow& row) {
    VXRValue r = kvl::Array{};
    for (int i = 0; i < 11; ++i) r(i) = tavrin::ValueOfCell(row[size_t(i)]);
    if (!tavrin::IsTextCell(row[10])) r(10) = KVL_GLOBAL(blank_ds_list_string).Get();
    return r;
}

// Draws the wrapped lines of `text` at x from ty down; returns the new ty.
double DrawWrapped(CInstance* self, CInstance* other, const VXRValue& text, double x, double ty, bool skipEmpty) {
    const double w = KVL_SELF(w).AsReal(), e = KVL_GLOBAL(event_height_max).AsReal();
    KVL_CALL_SCRIPT(sc_text_multiline, text, w - 10, true);
    const VXRValue lines = TAVRIN_SELF_OR(line, kvl::Array{});
    const int n = Length(lines);
    if (skipEmpty && n == 1 && Text(Elem(Elem(lines, 0), 0)).empty()) return ty;
    for (int k = 0; k < n; ++k) {
        KVL_CALL(draw_text, x, ty, Elem(Elem(lines, k), 0));
        ty += e;
    }
    return ty;
}

// The detail panel of expanded item i at top t; its measured height goes to
// the item's dropdown entry.
void DrawDetails(CInstance* self, CInstance* other, const VXRValue& row, int i, double t) {
    const double e = KVL_GLOBAL(event_height_max).AsReal();
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    double ty = t + KVL_SELF(item_height).AsReal() + 5;
    const double start = ty;
    ty = DrawWrapped(self, other, Elem(row, 1), 5, ty, true);
    const auto line = [&](const std::string& text) {
        KVL_CALL(draw_text, 5, ty, text.c_str());
        ty += e;
    };
    line("Estimated time: " + Text(KVL_CALL(string, Elem(row, 2))));
    const VXRValue weight = Elem(row, 4);
    line(tavrin::IsNumberValue(weight) && weight.AsReal() == 0 ? "Not marked"
                                                                : "Mark weight of " + Text(KVL_CALL(string, weight)));
    const VXRValue due = Elem(row, 3);
    if (!(tavrin::IsNumberValue(due) && due.AsReal() == -1)) line("Has due date");
    const VXRValue tasks = Elem(row, 10);
    if (Text(tasks) != Text(KVL_GLOBAL(blank_ds_list_string).Get())) {
        line("Tasks:");
        const VXRValue list = KVL_CALL(ds_list_create);
        KVL_CALL(ds_list_read, list, tasks);
        for (int k = 0, n = int(Num(KVL_CALL(ds_list_size, list))); k < n; ++k)
            ty = DrawWrapped(self, other, KVL_CALL(string, KVL_CALL(ds_list_find_value, list, k)), 15, ty, false);
        KVL_CALL(ds_list_destroy, list);
    }
    SetDropdown(self, i, ty - start + e);
}

// The surface redrawn: the items' headers, the open items' details and the
// toggles, or the placeholder text with nothing to preview.
void Redraw(CInstance* self, CInstance* other) {
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal(), itemH = KVL_SELF(item_height).AsReal();
    const double e = KVL_GLOBAL(event_height_max).AsReal(), alpha = KVL_GLOBAL(alpha_highlight).AsReal();
    const VXRValue primary = KVL_GLOBAL(primary).Get(), accent = KVL_GLOBAL(accent).Get(),
                   inverse = KVL_GLOBAL(primary_inverse).Get();
    const double mx = MouseX(self), my = MouseY(self), x = X(self), y = Y(self);
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, primary);
    const VXRValue list = KVL_SELF(list).Get();
    if (Length(list) >= 1) {
        KVL_CALL(draw_set_valign, fa_middle);
        KVL_CALL(draw_set_halign, fa_left);
        double below = 0;  // the dropdown heights above the item
        for (int i = 0, n = Length(list); i < n; ++i) {
            const double t = std::floor(KVL_SELF(draw_y_offset).AsReal() + i * itemH) + below;
            const bool collapsed = Dropdown(self, i) == 0;
            const VXRValue head = collapsed ? KVL_CALL(merge_color, primary, accent, alpha) : accent;
            KVL_CALL(draw_set_colour, head);
            KVL_CALL(draw_rectangle, 0, t, w, t + itemH, false);
            KVL_CALL(draw_set_colour, 8421504.0);
            KVL_CALL(draw_line, w / 2 - 10, t + itemH - 2, w / 2 + 10, t + itemH - 2);
            KVL_CALL(draw_line, w / 2 - 10, t + itemH - 4, w / 2 + 10, t + itemH - 4);
            KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, head));
            KVL_CALL(draw_set_valign, fa_middle);
            KVL_CALL(draw_set_halign, fa_left);
            const VXRValue row = Elem(list, i);
            KVL_CALL(draw_text, 5, std::floor(t + itemH / 2), Elem(row, 0));
            if (!collapsed) DrawDetails(self, other, row, i, t);
            const double c = e / 4, cx = w - itemH / 2, cy = t + itemH / 2;
            const bool hover = x + w - itemH <= mx && mx <= x + w && y + t <= my && my <= y + t + itemH;
            if (Dropdown(self, i) == 0) {
                if (hover) {
                    KVL_CALL(draw_set_colour, KVL_CALL(merge_color, primary, accent, alpha * 2));
                    KVL_CALL(draw_rectangle, w - itemH, t, w, t + itemH, false);
                }
                KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, KVL_CALL(merge_color, primary, accent, alpha)));
                KVL_CALL(draw_triangle, cx - c, cy - c, cx + c, cy - c, cx, cy + c, false);
            } else {
                if (hover) {
                    KVL_CALL(draw_set_colour, KVL_CALL(merge_color, primary, accent, 1 - alpha * 2));
                    KVL_CALL(draw_rectangle, w - itemH, t, w, t + itemH, false);
                }
                KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, accent));
                KVL_CALL(draw_triangle, cx - c, cy + c, cx + c, cy + c, cx, cy - c, false);
                KVL_CALL(draw_set_colour, inverse);
                KVL_CALL(draw_line, 0, t + itemH, w, t + itemH);
            }
            KVL_CALL(draw_set_valign, fa_middle);
            below += Dropdown(self, i);
        }
        const double offset = KVL_SELF(draw_y_offset).AsReal();
        const double total = std::floor(offset + Length(list) * itemH) + below - offset;
        KVL_SELF(surface_total_h) = total;
        KVL_SELF(draw_y_offset) = Clamp(offset, h - total, 0);
        KVL_CALL(draw_set_valign, fa_top);
    } else {
        KVL_CALL(draw_set_colour, inverse);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
        KVL_CALL(draw_set_valign, fa_middle);
        KVL_CALL(draw_set_halign, fa_center);
        const std::string text =
            "Preview of imported " + Text(KVL_CALL(string_lower, KVL_GLOBAL(terminology_course)));
        KVL_CALL(draw_text_ext, std::floor(w / 2), std::floor(h / 2), text.c_str(), -1, w - 10);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    }
    KVL_CALL(surface_reset_target);
    KVL_SELF(update) = false;
    const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    if (Live(self, other, bar)) KVL_WITH(bar) KVL_CALL(event_user, 0);
}

}  // namespace

KVL_EVENT(ob_course_preview, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(library_download) = "";
    KVL_SELF(list) = 0.0;
    KVL_SELF(dropdown) = 0.0;
    KVL_SELF(course_name) = "";
    KVL_SELF(course_description) = "";
    KVL_SELF(course_start) = 0.0;
    KVL_SELF(course_end) = 0.0;
    KVL_SELF(course_server_name_for_increment) = "";
    KVL_SELF(loaded_assignment_generator) = "";
    KVL_SELF(w) = 300.0;
    KVL_SELF(h) = 540.0;
    KVL_SELF(item_height) = KVL_GLOBAL(height_mid).Get();
    KVL_SELF(dropdown_height) = KVL_GLOBAL(event_height_max).AsReal() * 5 + 60;
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(surface_total_h) = 0.0;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(update) = true;
    const VXRValue bar = KVL_CALL(instance_create_layer, X(self) + KVL_SELF(w).AsReal(), Y(self), "la_10",
                                  double(ob_scrollbar));
    KVL_SELF(scrollbar_id) = bar;
    KVL_FIELD(bar, h) = KVL_SELF(h).Get();
    KVL_FIELD(bar, parent_id) = KVL_BUILTIN(id).Get();
    KVL_SELF(selected) = 0.0;
    KVL_SELF(line) = kvl::Array{};
    KVL_SELF(active) = false;
    KVL_SELF(y_offset) = 0.0;
    KVL_SELF(drop_to_bottom_of) = 0.0;
}

KVL_EVENT(ob_course_preview, Destroy, 0) {
    KVL_ENTER_EVENT();
    if (KVL_CALL(surface_exists, KVL_SELF(surface))) KVL_CALL(surface_free, KVL_SELF(surface));
    const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    if (Live(self, other, bar)) KVL_CALL(instance_destroy, bar);
}

// The "Expand All" and "Collapse All" buttons; the choice also holds for
// every course previewed later.
KVL_EVENT(ob_course_preview, Step, 0) {
    KVL_ENTER_EVENT();
    const VXRValue panel = Panel(self, other);
    if (Pressed(self, other, true)) {
        KVL_CALL(event_user, 11);
        SetPressed(self, other, true, false);
        if (Live(self, other, panel)) KVL_FIELD(panel, expand_all_import_preview) = true;
    }
    if (Pressed(self, other, false)) {
        KVL_CALL(event_user, 11);
        SetPressed(self, other, false, false);
        if (Live(self, other, panel)) KVL_FIELD(panel, expand_all_import_preview) = false;
    }
}

// A bundle received (library_download): its rows, name, description, dates
// and generator text; each part that cannot be read is reported and the
// preview keeps what it had for it.
KVL_EVENT(ob_course_preview, Other, 10) {
    KVL_ENTER_EVENT();
    const tavrin::courses::CourseBundle bundle = tavrin::courses::ReadCourseBundle(Text(KVL_SELF(library_download).Get()));
    const double persistent = ob_persistent;
    const VXRValue course = TAVRIN_FIELD_OR(persistent, course_id, kNoone);
    const std::string id = Live(self, other, course) ? Text(KVL_CALL(string, TAVRIN_FIELD_OR(course, unique_id, ""))) : "";
    if (!bundle.json) {
        // Nothing of the course file could be read: the preview keeps all it had.
        KVL_CALL_SCRIPT(sc_corrupt, "failed course load event 2");
    } else if (!bundle.rows) {
        KVL_CALL_SCRIPT(sc_corrupt, ("course " + id + " load main").c_str());
    } else {
        // An empty table previews nothing (list and dropdown 0, so there is
        // nothing to import). The rows are the preview's before any report
        // runs.
        VXRValue list = 0.0, dropdown = 0.0;
        int i = 0;
        for (const tavrin::courses::PreviewRow& row : *bundle.rows) {
            if (list.Kind() != VALUE_ARRAY) {
                list = kvl::Array{};
                dropdown = kvl::Array{};
            }
            list(i) = RowValue(self, other, row);
            dropdown(i++) = 0.0;
        }
        KVL_SELF(list) = list;
        KVL_SELF(dropdown) = dropdown;
        for (size_t k = 0; k < bundle.leftOut; ++k) KVL_CALL_SCRIPT(sc_corrupt, ("course " + id + " load event").c_str());
    }
    if (!bundle.json) {
        // Reported above; the settings are kept too.
    } else if (!bundle.settings) {
        KVL_CALL_SCRIPT(sc_corrupt, ("course settings " + id + " load main").c_str());
    } else {
        const tavrin::courses::BundleSettings& s = *bundle.settings;
        if (s.name) KVL_SELF(course_name) = s.name->c_str();
        if (s.description) KVL_SELF(course_description) = s.description->c_str();
        if (s.start) KVL_SELF(course_start) = *s.start;
        if (s.end) KVL_SELF(course_end) = *s.end;
    }
    if (bundle.generator) KVL_SELF(loaded_assignment_generator) = bundle.generator->c_str();
    const VXRValue panel = Panel(self, other);
    if (Live(self, other, panel) && bool(TAVRIN_FIELD_OR(panel, expand_all_import_preview, false))) {
        SetPressed(self, other, true, true);
        KVL_CALL(event_user, 11);
        SetPressed(self, other, true, false);
    }
    KVL_SELF(update) = true;
}

// The click.
KVL_EVENT(ob_course_preview, Other, 21) {
    KVL_ENTER_EVENT();
    Click(self, other);
}

// The quick second click: selects the first item under the pointer and
// toggles it from its header row outside the toggle square.
KVL_EVENT(ob_course_preview, Other, 22) {
    KVL_ENTER_EVENT();
    if (!InPreview(self)) return;
    const double itemH = KVL_SELF(item_height).AsReal(), mx = MouseX(self), my = MouseY(self);
    double top = Y(self) + KVL_SELF(draw_y_offset).AsReal();
    for (int i = 0, n = Items(self); i < n; ++i) {
        if (top <= my && my <= top + itemH + Dropdown(self, i)) {
            KVL_SELF(selected) = double(i);
            if (mx <= X(self) + KVL_SELF(w).AsReal() - itemH && my <= top + itemH)
                Toggle(self, i, top, Dropdown(self, i) == 0, true);
            KVL_SELF(update) = true;
            return;
        }
        top += itemH + Dropdown(self, i);
    }
}

// Draw begin: the surface kept at w x h and redrawn when asked, and every
// frame while the pointer is over the toggle column.
KVL_EVENT(ob_course_preview, Draw, 72) {
    KVL_ENTER_EVENT();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    const double sw = std::max(1.0, std::floor(w)), sh = std::max(1.0, std::floor(h));
    if (!KVL_CALL(surface_exists, KVL_SELF(surface))) {
        KVL_SELF(surface) = KVL_CALL(surface_create, sw, sh);
        KVL_SELF(update) = true;
    }
    if (KVL_CALL(surface_get_width, KVL_SELF(surface)).AsReal() != sw ||
        KVL_CALL(surface_get_height, KVL_SELF(surface)).AsReal() != sh) {
        KVL_CALL(surface_resize, KVL_SELF(surface), sw, sh);
        KVL_SELF(update) = true;
    }
    const double mx = MouseX(self), my = MouseY(self), x = X(self), y = Y(self), itemH = KVL_SELF(item_height).AsReal();
    if (x + w - itemH <= mx && mx <= x + w && y <= my && my <= y + h) KVL_SELF(update) = true;
    if (bool(KVL_SELF(update))) Redraw(self, other);
}

// Draw end: the surface and its outline.
KVL_EVENT(ob_course_preview, Draw, 73) {
    KVL_ENTER_EVENT();
    if (KVL_CALL(surface_exists, KVL_SELF(surface))) KVL_CALL(draw_surface, KVL_SELF(surface), X(self), Y(self));
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    const double x = X(self), y = Y(self);
    KVL_CALL(draw_rectangle, x, y, x + KVL_SELF(w).AsReal(), y + KVL_SELF(h).AsReal(), true);
}
