// The generator preview's draw: the panel's surface repainted while
// `update` is set or the pointer is over the panel, then put on the screen
// and outlined. Compact mode shows one row per generated assignment (its
// name and a row of numbered type boxes), full mode one block per
// assignment (name, description, tasks, minutes, mark weight and a column
// of type boxes). A press on a box gives the assignment that type and
// rebuilds the list at once. The repaint measures the content, keeps the
// scroll offset in range and tells the scroll bar. Texts are measured and
// drawn in the main font, selected at the start.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/code.h"
#include "app/generator/generator_shared.h"

namespace {

using namespace tavrin::generator;

struct Frame {
    double x, y, w, e, b, alpha;
};

// The mark weight's text read as a number equals 0 (a text that is no
// number equals nothing).
bool IsZero(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0' && std::fabs(v) <= 0.00001;
}

// The pointer over surface rectangle (x1, y1, x2, y2) of the panel.
bool Over(CInstance* self, CInstance* other, const Frame& f, double x1, double y1, double x2, double y2) {
    return MouseInSelf(self, other) && MouseIn(self, f.x + x1, f.y + y1, f.x + x2, f.y + y2);
}

// Type box (l, t) to (l + B, t + B) for type k of item i: selected, or
// hovered and perhaps pressed; outlined and labelled k + 1.
void Box(CInstance* self, CInstance* other, const Frame& f, int i, int k, double l, double t) {
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    if (Num(Elem(KVL_SELF(indent).Get(), i), -1) == double(k)) {
        KVL_CALL(draw_set_alpha, 3 * f.alpha);
        KVL_CALL(draw_rectangle, l, t, l + f.b, t + f.b, false);
    } else if (Over(self, other, f, l, t, l + f.b, t + f.b)) {
        if (LeftPressed(self, other)) {
            KVL_SELF(indent)[i] = double(k);
            KVL_CALL(event_user, 0);
        }
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        KVL_CALL(draw_set_alpha, f.alpha);
        KVL_CALL(draw_rectangle, l, t, l + f.b, t + f.b, false);
    }
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_rectangle, l, t, l + f.b, t + f.b, true);
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_text, std::floor(l + f.b / 2), std::floor(t + f.b / 2), std::to_string(k + 1).c_str());
}

void Patch(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2) {
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, x1, y1, x2, y2, false);
}

// Compact row i at top t; its height with the gap.
double CompactRow(CInstance* self, CInstance* other, const Frame& f, int i, double t, int tiers) {
    Patch(self, other, 0, t, f.w, t + f.e);
    if (Over(self, other, f, 0, t, f.w, t + f.e)) {
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        KVL_CALL(draw_set_alpha, f.alpha);
        KVL_CALL(draw_rectangle, 0, t, f.w, t + f.e, false);
        KVL_CALL(draw_set_alpha, 1);
    }
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    const VXRValue name = KVL_CALL(string_replace_all, Elem(Elem(KVL_SELF(list).Get(), i), 0), "\n", " ");
    KVL_CALL(draw_text, 5, t, KVL_CALL_SCRIPT(sc_text_clip, name, f.w - 10));
    double r = f.w;
    for (int j = 0; j < tiers; ++j) {
        const int k = tiers - 1 - j;
        r -= 4;
        Patch(self, other, r - f.b - 3, t, r + 3, t + 4 + f.b);
        Box(self, other, f, i, k, r - f.b, t + 2);
        r -= f.e - 2;
    }
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    return f.e + 2;
}

// Wrapped `text` drawn from (5, c) with its links in blue; its line count.
int Wrapped(CInstance* self, CInstance* other, const Frame& f, const VXRValue& text, double c) {
    KVL_CALL_SCRIPT(sc_text_multiline, text, f.w - 10, true);
    KVL_CALL_SCRIPT(sc_draw_text_links, 5, c, KVL_SELF(line), KVL_SELF(line_links), 0, 0, KVL_GLOBAL(blue), false,
                    false);
    return Length(KVL_SELF(line).Get());
}

// Full block i at top t; its height with the gap.
double FullBlock(CInstance* self, CInstance* other, const Frame& f, int i, double t, int tiers) {
    const double height = Num(Elem(KVL_SELF(list_h).Get(), i));
    const double b = t + height;
    Patch(self, other, 0, t, f.w, b);
    if (Over(self, other, f, 0, t, f.w, b)) {
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        KVL_CALL(draw_set_alpha, f.alpha);
        KVL_CALL(draw_rectangle, 1, t + 1, f.w - 1, b - 1, false);
        KVL_CALL(draw_set_alpha, 1);
    }
    const VXRValue entry = Elem(KVL_SELF(list).Get(), i);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text, 5, t, KVL_CALL_SCRIPT(sc_text_clip, Elem(entry, 0), f.w - 10));
    double c = t + f.e;
    c += Wrapped(self, other, f, ("Description: " + Text(Elem(entry, 1))).c_str(), c) * f.e;
    KVL_CALL(draw_text, 5, c, "Tasks:");
    c += Wrapped(self, other, f, KVL_CALL(string_replace_all, Elem(entry, 2), kTaskMarker, "\n - "), c) * f.e;
    KVL_CALL(draw_text, 5, c, ("~" + Text(KVL_CALL(string, Elem(entry, 3))) + " minutes").c_str());
    c += f.e;
    const std::string mark = Text(KVL_CALL(string, Elem(entry, 4)));
    KVL_CALL(draw_text, 5, c, IsZero(mark) ? "Mark weight: Not graded" : ("Mark weight: " + mark).c_str());
    KVL_CALL(draw_line, 0, c + f.e + 1, f.w, c + f.e + 1);
    double s = t - f.b - 2;
    for (int j = 0; j < tiers; ++j) {
        double l = f.w - 4 - f.b;
        if (tiers <= 5) {
            s += f.b + 4;
        } else if (j % 2 == 0) {
            s += f.b + 4;
            l -= f.b + 4;
        }
        Patch(self, other, l - 3, s, l + 2 * f.b + 6, s + 3 + f.b);
        Box(self, other, f, i, j, l, s);
    }
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    return height + 2;
}

}  // namespace

KVL_EVENT(ob_assignment_generator_preview, Draw, 0) {
    KVL_ENTER_EVENT();
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KeepSurface(self, other);
    if (MouseInSelf(self, other)) KVL_SELF(hover) = true;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double w = Num(KVL_SELF(w).Get()), h = Num(KVL_SELF(h).Get());
    if (Truth(KVL_SELF(update).Get()) || Truth(KVL_SELF(hover).Get())) {
        const double e = E();
        const Frame f{x, y, w, e, e - 4, Num(KVL_GLOBAL(alpha_highlight).Get())};
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        KVL_CALL(draw_clear, KVL_GLOBAL(primary));
        const double offset = Num(KVL_SELF(draw_y_offset).Get());
        double t = offset;
        const bool compact = Truth(KVL_SELF(collapse).Get());
        for (int i = 0; i < Length(KVL_SELF(list).Get()); ++i) {
            const int tiers = int(Num(KVL_SELF(tiers).Get()));
            t += compact ? CompactRow(self, other, f, i, t, tiers) : FullBlock(self, other, f, i, t, tiers);
        }
        KVL_CALL(surface_reset_target);
        KVL_SELF(surface_total_h) = t - offset;
        const double corrected = std::min(0.0, std::max(h - (t - offset), offset));
        if (offset == corrected) {
            KVL_SELF(update) = false;
        } else {
            KVL_SELF(draw_y_offset) = corrected;
            KVL_SELF(update) = true;
        }
        RefreshScrollbar(self, other);
        if (!MouseInSelf(self, other)) KVL_SELF(hover) = false;
    }
    KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_rectangle, x + 1, y + 1, x + w - 2, y + h - 2, true);
}
