// The generator editor's drawing. Draw begin paints, while `update` is set,
// what is not a child widget into the panel's surface: each type's header
// band, the labels beside its two counters, its red "Delete type" control
// and separator, and the add control after the last type; it handles hover
// and presses of the two controls, keeps the scroll offset in range,
// places the side panel's info tip beside the first header and ends with
// the layout and the scroll bar's recount. Between draw begin and draw end
// the child widgets paint into the same surface; draw end composites the
// smart-text objects (an open drop-down last), puts the surface on the
// screen and outlines the panel. Texts are measured and drawn in the main
// font, selected at the start of each event.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/code.h"
#include "app/generator/generator_shared.h"
#include "app/text/smart_text_show.h"

namespace {

using namespace tavrin::generator;
using namespace assets::object;

constexpr const char* kDelete = "Delete type";
constexpr const char* kAdd = " Add another recurring assignment type";

// A context menu or a smart-text drop-down holds the pointer.
bool Blocked(CInstance* self, CInstance* other) {
    if (Truth(KVL_CALL(instance_exists, double(ob_context_menu)))) return true;
    bool open = false;
    KVL_WITH(double(ob_smart_text)) {
        if (Truth(TAVRIN_SELF_OR(dropdown, false))) open = true;
    }
    return open;
}

// Widget j's width or height (one row while it has set none).
double WidgetSize(CInstance* self, CInstance* other, const VXRValue& row, int j, bool width) {
    const VXRValue w = Elem(row, j);
    return width ? Num(GENERATOR_FIELD(w, w, 0.0)) : Num(GENERATOR_FIELD(w, h, E()), E());
}

// The side panel's info tip beside the first header at block top `top`.
void PlaceInfoTip(CInstance* self, CInstance* other, double top) {
    const VXRValue panel = FirstOf(self, other, ob_view_picker);
    const VXRValue tip = GENERATOR_FIELD(panel, assignment_type_info_id, kNoone);
    if (!Live(self, other, tip)) return;
    const double iw = Num(KVL_SELF(item_width).Get());
    KVL_FIELD(tip, x) = std::floor(KVL_BUILTIN(x).AsReal() + (iw + KVL_CALL(string_width, "Type 1").AsReal()) / 2 + 5);
    KVL_FIELD(tip, y) = std::floor(KVL_BUILTIN(y).AsReal() + top +
                                   (M() - KVL_CALL(sprite_get_width, double(assets::sprite::sp_info)).AsReal()) / 2);
}

// A new type after the last: the rows rebuilt, the preview told, and two
// steps later the scroll to the end.
void AddType(CInstance* self, CInstance* other) {
    KVL_SELF(draw_y_offset_adjust_to) = -std::numeric_limits<double>::infinity();
    KVL_BUILTIN_AT(alarm, 0) = 2;
    KVL_SELF(tiers) = Num(KVL_SELF(tiers).Get()) + 1;
    KVL_CALL(event_user, 1);
    KVL_SELF(update) = true;
    const VXRValue tiers = KVL_SELF(tiers).Get();
    KVL_WITH(double(ob_assignment_generator_preview)) {
        KVL_SELF(tiers) = tiers;
        KVL_CALL(event_user, 0);
    }
}

// Block k at top `top`: header, labels, delete control and separator; its
// height with the separator.
double PaintBlock(CInstance* self, CInstance* other, int k, double top) {
    const double e = E(), m = M(), iw = Num(KVL_SELF(item_width).Get());
    const double alpha = Num(KVL_GLOBAL(alpha_highlight).Get());
    const VXRValue row = Elem(KVL_SELF(list).Get(), k);
    const double d = WidgetSize(self, other, row, 1, false), t = WidgetSize(self, other, row, 2, false);
    const double w3 = WidgetSize(self, other, row, 3, true), w4 = WidgetSize(self, other, row, 4, true);
    const double b = m + 3 * e + d + t + 55;

    const VXRValue band = KVL_CALL(merge_color, KVL_GLOBAL(accent), 16777215.0, 0.25);
    KVL_CALL(draw_set_colour, band);
    KVL_CALL(draw_rectangle, 0, top, iw, top + m, false);
    KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, band));
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_text, std::floor(iw / 2), std::floor(top + m / 2), ("Type " + std::to_string(k + 1)).c_str());
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);

    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text, std::floor(w3 + 10), std::floor(top + m + e + d + t + 35), "(Approximate time in minutes)");
    KVL_CALL(draw_text, std::floor(w4 + 10), std::floor(top + m + 2 * e + d + t + 45), "(Grade weight)");

    KVL_CALL(draw_set_colour, 255.0);
    const double sw = KVL_CALL(string_width, kDelete).AsReal();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    if (!Blocked(self, other) && MouseInSelf(self, other) &&
        MouseIn(self, x + iw - sw - 10, y + top + b - e, x + iw, y + top + b)) {
        if (LeftPressed(self, other) && !DialogOpen(self, other)) {
            KVL_SELF(tier_to_delete) = double(k);
            KVL_CALL(event_user, 2);
        }
        KVL_CALL(draw_set_colour, 255.0);
        KVL_CALL(draw_set_alpha, alpha);
        KVL_CALL(draw_rectangle, iw - sw - 10, top + b - e, iw, top + b, false);
        KVL_CALL(draw_set_alpha, 1);
    }
    KVL_CALL(draw_set_colour, 255.0);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_text, iw - sw - 5, top + b - e, kDelete);

    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_line, 0, std::floor(top + b + 1), iw, std::floor(top + b + 1));
    return b + 2;
}

// The add control at top `top`; its height.
double PaintAdd(CInstance* self, CInstance* other, double top) {
    const double e = E(), m = M(), w = Num(KVL_SELF(w).Get()), h = Num(KVL_SELF(h).Get());
    const double alpha = Num(KVL_GLOBAL(alpha_highlight).Get());
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const bool hovered =
        !Blocked(self, other) && MouseIn(self, x, std::max(y, y + top), x + w, std::min(y + h, y + top + 3 * e));
    const VXRValue fill = KVL_CALL(merge_color, KVL_GLOBAL(primary), KVL_GLOBAL(accent), hovered ? 2 * alpha : alpha);
    if (hovered && LeftPressed(self, other) && !DialogOpen(self, other)) AddType(self, other);
    KVL_CALL(draw_set_colour, fill);
    KVL_CALL(draw_rectangle, 0, top, w, top + 3 * e, false);
    const double s = KVL_CALL(string_width, kAdd).AsReal();
    KVL_CALL(draw_sprite_stretched_ext, double(assets::sprite::sp_add), -1, std::floor((w - s) / 2 - m / 2),
             std::floor(top + (3 * e - m) / 2), m, m, KVL_GLOBAL(accent), alpha);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text, std::floor((w - s) / 2 + m / 2), std::floor(top + 3 * e / 2), kAdd);
    KVL_CALL(draw_set_valign, fa_top);
    return 3 * e;
}

}  // namespace

KVL_EVENT(ob_assignment_generator, Draw, 72) {
    KVL_ENTER_EVENT();
    KeepSurface(self, other);
    if (!Truth(KVL_SELF(update).Get())) return;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_SELF(item_width) = KVL_SELF(w).Get();
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, KVL_GLOBAL(primary));
    const double h = Num(KVL_SELF(h).Get());
    KVL_SELF(draw_y_offset) =
        std::min(0.0, std::max(h - Num(KVL_SELF(surface_total_h).Get()), KVL_SELF(draw_y_offset).AsReal()));
    const double offset = Num(KVL_SELF(draw_y_offset).Get());
    double top = offset;
    PlaceInfoTip(self, other, top);
    for (int k = 0; k < Length(KVL_SELF(list).Get()); ++k) top += PaintBlock(self, other, k, top);
    KVL_CALL(draw_set_halign, fa_left);
    if (Length(KVL_SELF(list).Get()) <= 8) top += PaintAdd(self, other, top);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_SELF(surface_total_h) = top - offset;
    KVL_CALL(surface_reset_target);
    KVL_SELF(update) = false;
    KVL_CALL(event_user, 0);
    RefreshScrollbar(self, other);
}

KVL_EVENT(ob_assignment_generator, Draw, 73) {
    KVL_ENTER_EVENT();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    if (Truth(KVL_CALL(surface_exists, KVL_SELF(surface)))) {
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        tavrin::text::ShowSmartTexts(self, other, x, y);
        KVL_CALL(surface_reset_target);
        KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
    }
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_rectangle, x, y, x + Num(KVL_SELF(w).Get()), y + Num(KVL_SELF(h).Get()), true);
}
