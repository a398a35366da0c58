// ob_grade_ranges: the Grading page's editor of `grade_ranges`, one line a
// row: a counter for the lowest percentage, " -", a counter for the highest,
// " =", a text field for the grade text; a delete icon at the left of every
// line, add icons at the right level with the top of the list and in the gap
// under every line. The preferences window makes it on "la_10", places it,
// shows it with the page and decides whether the edits stay.
//  E1. `array_of_ranges_ids` runs parallel to `grade_ranges`: element i is
//      [lowest counter, highest counter, text field] of row i.
//  E2. At its creation the editor hands the window (its `grade_ranges`) a
//      copy of the table, row contents included, taken before any edit:
//      Cancel puts it back and so undoes every edit of the page.
//  E3. A table with no row (a preferences file can hold an empty list, or
//      none was ever set) starts the page with the reset line 0 to 100 and
//      an empty text, written into the table too, so the editor always has
//      a line 0 its icons are placed by.
//  E4. The step writes every widget change into the table at the next step
//      and keeps each row's lowest at or below its highest (script
//      comparisons, with their epsilon); the counters keep 0 to 100.
//  E5. A click acts on the first icon hit (areas hh by hh, bounds
//      inclusive): the top add icon, then for each line the add icon below
//      it and its delete icon. Deleting the only line resets it instead.
#include <algorithm>

#include "app/code.h"
#include "app/grades/grades_shared.h"
#include "app/windows/window_shared.h"

namespace {

using namespace assets::object;
using tavrin::grades::RowCount;
using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Num;

double E([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Num(KVL_GLOBAL(event_height_max).Get());
}

// The right edge of the preferences window (the editor's own right edge
// while no window exists).
double WindowRight(CInstance* self, CInstance* other) {
    const double window = double(ob_window);
    if (!KVL_CALL(instance_exists, window)) return KVL_BUILTIN(x).AsReal() + Num(TAVRIN_SELF_OR(w, 0.0));
    return Num(KVL_FIELD(window, x).Get()) + Num(TAVRIN_FIELD_OR(window, w, 0.0));
}

// A copy of the table whose rows are new arrays with the same elements (E2).
VXRValue TableCopy(const VXRValue& table) {
    VXRValue copy = kvl::Array{};
    for (int i = 0, n = RowCount(table); i < n; ++i) {
        const VXRValue row = table[i];
        if (row.Kind() != VALUE_ARRAY) {
            copy(i) = row;
            continue;
        }
        VXRValue rowCopy = kvl::Array{};
        for (int c = 0, m = row.ArrayLength(); c < m; ++c) rowCopy(c) = VXRValue(row[c]);
        copy(i) = rowCopy;
    }
    return copy;
}

// Widget `c` (0 lowest, 1 highest, 2 text) of line i.
VXRValue Widget(CInstance* self, [[maybe_unused]] CInstance* other, int i, int c) {
    return Elem(Elem(TAVRIN_SELF_OR(array_of_ranges_ids, 0.0), i), c);
}

double Field(CInstance* self, CInstance* other, const VXRValue& id, int which) {
    if (!Live(self, other, id)) return 0;
    switch (which) {
    case 0:
        return Num(KVL_FIELD(id, x).Get());
    case 1:
        return Num(KVL_FIELD(id, y).Get());
    case 2:
        return Num(TAVRIN_FIELD_OR(id, w, 0.0));
    default:
        return Num(TAVRIN_FIELD_OR(id, h, 0.0));
    }
}

struct Square {
    double x = 0, y = 0;
};

// The icons' squares (their top-left corners).
Square TopAdd(CInstance* self, CInstance* other) {
    const VXRValue text = Widget(self, other, 0, 2);
    return {Field(self, other, text, 0) + 5 + Field(self, other, text, 2), KVL_BUILTIN(y).AsReal()};
}
Square AddBelow(CInstance* self, CInstance* other, int i) {
    const VXRValue text = Widget(self, other, i, 2);
    return {Field(self, other, text, 0) + 5 + Field(self, other, text, 2),
            Field(self, other, text, 1) + Field(self, other, text, 3) - E(self, other) / 2 + 5};
}
Square Delete(CInstance* self, CInstance* other, int i) {
    return {KVL_BUILTIN(x).AsReal(), Field(self, other, Widget(self, other, i, 2), 1)};
}

// The pointer within the square, bounds inclusive, by the script comparison.
bool Over(CInstance* self, CInstance* other, const Square& s) {
    const double e = E(self, other);
    const VXRValue mx = KVL_BUILTIN(mouse_x), my = KVL_BUILTIN(mouse_y);
    return mx >= s.x && mx <= s.x + e && my >= s.y && my <= s.y + e;
}

// Inserts an empty element at `at` of both arrays.
void InsertEmpty(CInstance* self, CInstance* other, int at) {
    KVL_CALL(array_insert, KVL_SELF(array_of_ranges_ids), at, kvl::Array{});
    KVL_CALL(array_insert, KVL_GLOBAL(grade_ranges), at, kvl::Array{});
}

void Layout(CInstance* self, CInstance* other) { KVL_CALL(event_user, 0); }

}  // namespace

// sc_grade_array_add_row(row, lowest, highest, text), self an editor: the
// three widgets of a line, their ids as element `row` of
// `array_of_ranges_ids`, and the values as `grade_ranges`[row].
KVL_SCRIPT(sc_grade_array_add_row) {
    KVL_ENTER_SCRIPT();
    const int row = KVL_ARG(0).AsInt32();
    const VXRValue lowest = KVL_ARG(1), highest = KVL_ARG(2), text = KVL_ARG(3);
    const double e = E(self, other);
    const auto counter = [&](const VXRValue& number) {
        const VXRValue id = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_counter));
        KVL_WITH(id) {
            KVL_SELF(number) = number;
            KVL_SELF(number_min) = 0.0;
            KVL_SELF(number_max) = 100.0;
            KVL_SELF(w) = 3 * e;
            KVL_SELF(change) = true;
        }
        return id;
    };
    const VXRValue low = counter(lowest), high = counter(highest);
    const VXRValue accent = TAVRIN_FIELD_OR(double(ob_persistent), window_color, KVL_GLOBAL(accent).Get());
    const VXRValue field = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_text_line));
    KVL_WITH(field) {
        KVL_SELF(text_actual) = text;
        KVL_SELF(text_initial) = "Grade text";
        KVL_SELF(type) = "all";
        KVL_SELF(maximum_characters) = 20.0;
        KVL_SELF(color_accent) = accent;
    }
    KVL_SELF(array_of_ranges_ids)[row] = kvl::Array{low, high, field};
    KVL_GLOBAL(grade_ranges)[row][0] = lowest;
    KVL_GLOBAL(grade_ranges)[row][1] = highest;
    KVL_GLOBAL(grade_ranges)[row][2] = text;
    KVL_RETURN(VXRValue());
}

KVL_EVENT(ob_grade_ranges, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(w) = WindowRight(self, other) - KVL_BUILTIN(x).AsReal();
    KVL_SELF(h) = E(self, other);
    KVL_SELF(array_of_ranges_ids) = kvl::Array{};
    const bool set = KVL_GLOBAL(grade_ranges).Kind() != VALUE_UNSET;
    const VXRValue kept = TableCopy(set ? VXRValue(KVL_GLOBAL(grade_ranges).Get()) : VXRValue());
    if (!set || RowCount(KVL_GLOBAL(grade_ranges).Get()) == 0) KVL_GLOBAL(grade_ranges) = kvl::Array{};  // E3
    if (RowCount(KVL_GLOBAL(grade_ranges).Get()) == 0) {
        KVL_CALL_SCRIPT(sc_grade_array_add_row, 0, 0.0, 100.0, "");
    } else {
        for (int i = 0; i < RowCount(KVL_GLOBAL(grade_ranges).Get()); ++i) {
            const VXRValue row = KVL_GLOBAL(grade_ranges)[i];
            KVL_CALL_SCRIPT(sc_grade_array_add_row, i, Elem(row, 0), Elem(row, 1), Elem(row, 2));
        }
    }
    if (KVL_CALL(instance_exists, double(ob_window))) KVL_FIELD(double(ob_window), grade_ranges) = kept;  // E2
}

KVL_EVENT(ob_grade_ranges, Destroy, 0) {
    KVL_ENTER_EVENT();
    for (int i = 0, n = Length(TAVRIN_SELF_OR(array_of_ranges_ids, 0.0)); i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            const VXRValue id = Widget(self, other, i, c);
            if (Live(self, other, id)) KVL_CALL(instance_destroy, id);
        }
}

// E4.
KVL_EVENT(ob_grade_ranges, Step, 0) {
    KVL_ENTER_EVENT();
    for (int i = 0; i < Length(TAVRIN_SELF_OR(array_of_ranges_ids, 0.0)); ++i) {
        const VXRValue low = Widget(self, other, i, 0), high = Widget(self, other, i, 1),
                       text = Widget(self, other, i, 2);
        if (!Live(self, other, low) || !Live(self, other, high) || !Live(self, other, text)) continue;
        if (KVL_FIELD(low, change)) {
            KVL_FIELD(low, change) = false;
            const VXRValue n = KVL_FIELD(low, number);
            if (n > VXRValue(KVL_FIELD(high, number).Get())) {
                KVL_FIELD(high, number) = n;
                KVL_GLOBAL(grade_ranges)[i][1] = n;
                KVL_FIELD(high, update) = true;
            }
            KVL_GLOBAL(grade_ranges)[i][0] = n;
        }
        if (KVL_FIELD(high, change)) {
            KVL_FIELD(high, change) = false;
            const VXRValue n = KVL_FIELD(high, number);
            if (n < VXRValue(KVL_FIELD(low, number).Get())) {
                KVL_FIELD(low, number) = n;
                KVL_GLOBAL(grade_ranges)[i][0] = n;
                KVL_FIELD(low, update) = true;
            }
            KVL_GLOBAL(grade_ranges)[i][1] = n;
        }
        if (KVL_FIELD(text, change)) {
            KVL_FIELD(text, change) = false;
            KVL_GLOBAL(grade_ranges)[i][2] = KVL_FIELD(text, text_actual);
        }
    }
}

// User event 0: the layout of the lines under the editor's top-left corner.
KVL_EVENT(ob_grade_ranges, Other, 10) {
    KVL_ENTER_EVENT();
    const double e = E(self, other), x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double w = WindowRight(self, other) - x;
    KVL_SELF(w) = w;
    const double dash = KVL_CALL(string_width, " - ").AsReal(), equals = KVL_CALL(string_width, " = ").AsReal();
    double d = e / 2 + 5;
    for (int i = 0, n = Length(TAVRIN_SELF_OR(array_of_ranges_ids, 0.0)); i < n; ++i) {
        const VXRValue low = Widget(self, other, i, 0), high = Widget(self, other, i, 1),
                       text = Widget(self, other, i, 2);
        if (Live(self, other, low) && Live(self, other, high) && Live(self, other, text)) {
            KVL_FIELD(low, x) = x + 5 + e;
            KVL_FIELD(low, y) = y + d;
            KVL_FIELD(high, x) = Field(self, other, low, 0) + Field(self, other, low, 2) + dash;
            KVL_FIELD(high, y) = Field(self, other, low, 1);
            const double tx = Field(self, other, high, 0) + Field(self, other, high, 2) + equals;
            KVL_FIELD(text, x) = tx;
            KVL_FIELD(text, y) = Field(self, other, low, 1);
            KVL_FIELD(text, w) = (x + w) - (tx + 5) - e - 5;
            for (const VXRValue& id : {low, high, text}) KVL_FIELD(id, update) = true;
        }
        d += e + 10;
    }
    KVL_SELF(h) = d;
}

// User event 11: a click from the room's pointer dispatcher (E5).
KVL_EVENT(ob_grade_ranges, Other, 21) {
    KVL_ENTER_EVENT();
    if (Length(TAVRIN_SELF_OR(array_of_ranges_ids, 0.0)) == 0) return;
    if (Over(self, other, TopAdd(self, other))) {
        InsertEmpty(self, other, 0);
        const double previousTop = Num(Elem(Elem(KVL_GLOBAL(grade_ranges).Get(), 1), 1));
        KVL_CALL_SCRIPT(sc_grade_array_add_row, 0, std::min(previousTop + 1, 100.0), 100.0, "");
        Layout(self, other);
        return;
    }
    for (int i = 0; i < Length(TAVRIN_SELF_OR(array_of_ranges_ids, 0.0)); ++i) {
        if (Over(self, other, AddBelow(self, other, i))) {
            InsertEmpty(self, other, i + 1);
            const VXRValue table = KVL_GLOBAL(grade_ranges);
            const double lowest = i + 2 < RowCount(table) ? std::min(Num(Elem(Elem(table, i + 2), 1)) + 1, 100.0) : 0.0;
            const double highest = std::max(Num(Elem(Elem(table, i), 0)) - 1, 0.0);
            KVL_CALL_SCRIPT(sc_grade_array_add_row, i + 1, lowest, highest, "");
            Layout(self, other);
            return;
        }
        if (Over(self, other, Delete(self, other, i))) {
            if (Length(KVL_SELF(array_of_ranges_ids).Get()) == 1) {
                const VXRValue low = Widget(self, other, 0, 0), high = Widget(self, other, 0, 1),
                               text = Widget(self, other, 0, 2);
                if (Live(self, other, low)) KVL_FIELD(low, number) = 0.0;
                if (Live(self, other, high)) KVL_FIELD(high, number) = 100.0;
                if (Live(self, other, text)) KVL_FIELD(text, text_actual) = "";
                KVL_GLOBAL(grade_ranges)[0] = kvl::Array{0.0, 100.0, ""};
            } else {
                for (int c = 0; c < 3; ++c) {
                    const VXRValue id = Widget(self, other, i, c);
                    if (Live(self, other, id)) KVL_CALL(instance_destroy, id);
                }
                KVL_CALL(array_delete, KVL_SELF(array_of_ranges_ids), i, 1);
                KVL_CALL(array_delete, KVL_GLOBAL(grade_ranges), i, 1);
                Layout(self, other);
            }
            Layout(self, other);
            return;
        }
    }
}

KVL_EVENT(ob_grade_ranges, Draw, 0) {
    KVL_ENTER_EVENT();
    const VXRValue accent = KVL_GLOBAL(accent);
    KVL_CALL(draw_set_colour, accent);
    const int n = Length(TAVRIN_SELF_OR(array_of_ranges_ids, 0.0));
    if (n == 0) return;
    const double e = E(self, other);
    const auto icon = [&](double sprite, const Square& s, const VXRValue& blend) {
        KVL_CALL(draw_sprite_stretched_ext, sprite, 0, s.x, s.y, e, e, blend, Over(self, other, s) ? 1.0 : 0.5);
    };
    const double add = double(assets::sprite::sp_add), remove = double(assets::sprite::sp_delete);
    icon(add, TopAdd(self, other), accent);
    for (int i = 0; i < n; ++i) {
        icon(remove, Delete(self, other, i), VXRValue(0x0000FF));
        const VXRValue low = Widget(self, other, i, 0), high = Widget(self, other, i, 1);
        const double y = Field(self, other, low, 1);
        KVL_CALL(draw_text, Field(self, other, low, 0) + Field(self, other, low, 2), y, " -");
        KVL_CALL(draw_text, Field(self, other, high, 0) + Field(self, other, high, 2), y, " =");
        icon(add, AddBelow(self, other, i), accent);
    }
}
