// The generator editor ob_assignment_generator: one record per recurring
// assignment type in `list_data` ([name, description, tasks, minutes,
// mark weight], texts with their codes written out) and one row of five
// widgets per type in `list` (name field, description field, task list,
// time counter, mark-weight counter), all drawing into the editor's
// surface. Its end step copies every widget edit into the type's record
// and into the generator preview; user event 0 lays the widgets out in a
// scrollable column, user event 1 rebuilds the rows from the records and
// user event 2 deletes the type `tier_to_delete`.
#include <algorithm>
#include <string>

#include "app/code.h"
#include "app/generator/generator_shared.h"

namespace {

using namespace tavrin::generator;
using namespace assets::object;

// The record of a new type.
VXRValue NewType([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const char* name) {
    return kvl::Array{name, "", KVL_GLOBAL(one_blank_entry_ds_list_string).Get(), KVL_GLOBAL(default_time_weight).Get(),
                      KVL_GLOBAL(default_mark_weight).Get()};
}

// Widget j of type i's row.
VXRValue Widget(CInstance* self, int i, int j) { return Elem(Elem(KVL_SELF(list).Get(), i), j); }

int Tiers(CInstance* self) { return int(Num(KVL_SELF(tiers).Get())); }

// The widgets of every row destroyed (a text field takes its smart-text
// objects with it, the task list its rows).
void DestroyRows(CInstance* self, CInstance* other) {
    const VXRValue rows = KVL_SELF(list).Get();
    if (rows.Kind() != VALUE_ARRAY) return;
    for (int i = 0, n = rows.ArrayLength(); i < n; ++i)
        for (int j = 0; j < 5; ++j) {
            const VXRValue w = Elem(Elem(rows, i), j);
            if (Live(self, other, w)) KVL_CALL(instance_destroy, w);
        }
}

// `text` with the marker of every smart-text object of `field` replaced by
// its code, in instance order.
VXRValue WithCodes(CInstance* self, CInstance* other, const VXRValue& field, VXRValue text) {
    const double id = Num(field, kNoone);
    KVL_WITH(double(ob_smart_text)) {
        if (Num(TAVRIN_SELF_OR(parent, kNoone), kNoone) != id) continue;
        text = KVL_CALL(string_replace_all, text, KVL_SELF(title), KVL_SELF(code));
    }
    return text;
}

// The preview (the one the host made with the editor), or no instance.
VXRValue Preview(CInstance* self, CInstance* other) { return FirstOf(self, other, ob_assignment_generator_preview); }

// Element i of the preview's per-type array `which` set to `value`
// (skipped without a preview); the preview's rebuild is owed.
#define GENERATOR_TO_PREVIEW(which, i, value)                 \
    do {                                                      \
        const VXRValue preview_ = Preview(self, other);       \
        if (Live(self, other, preview_)) {                    \
            const VXRValue value_ = (value);                  \
            KVL_WITH(preview_) KVL_SELF(which)[(i)] = value_; \
            rebuild = true;                                   \
        }                                                     \
    } while (0)

// The preview's rebuild, once for all the copies of one end step: nothing
// reads the preview's list while the end step runs, so every reader after
// it sees the list that one rebuild per copy would have left, and the end
// step after a rebuild of the rows (every field copied) stays within a
// frame, which a rebuild per copy of a long preview does not.
void RebuildPreview(CInstance* self, CInstance* other) {
    const VXRValue preview = Preview(self, other);
    if (Live(self, other, preview)) KVL_WITH(preview) KVL_CALL(event_user, 0);
}

// The flag `change` of widget `w` taken (read and cleared).
bool TakeChange(CInstance* self, CInstance* other, const VXRValue& w) {
    if (!Live(self, other, w) || !Truth(TAVRIN_FIELD_OR(w, change, false))) return false;
    KVL_FIELD(w, change) = false;
    return true;
}

// The task list's text rebuilt from its rows into the record and the
// preview.
// The list's own `change` is cleared after the rebuild when `own` is set.
void CopyTasks(CInstance* self, CInstance* other, int i, const VXRValue& tasks, bool own, bool& rebuild) {
    KVL_WITH(tasks) KVL_CALL(event_user, 2);
    if (own) KVL_FIELD(tasks, change) = false;
    const VXRValue text = TAVRIN_FIELD_OR(tasks, ds_list_string, "");
    KVL_SELF(list_data)[i][2] = text;
    GENERATOR_TO_PREVIEW(tasks, i, text);
}

}  // namespace

KVL_EVENT(ob_assignment_generator, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(tiers) = KVL_GLOBAL(default_tiers).Get();
    KVL_SELF(w) = 100.0;
    KVL_SELF(h) = 600.0;
    KVL_SELF(item_width) = 100.0;
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(surface_total_h) = 0.0;
    KVL_SELF(update) = true;
    KVL_SELF(scrollbar_id) = MakeScrollbar(self, other);
    KVL_SELF(tier_to_delete) = 0.0;
    KVL_SELF(draw_y_offset_adjust_to) = 0.0;
    KVL_SELF(list) = kvl::Array{};
    KVL_SELF(list_data) = kvl::Array{NewType(self, other, "Assignment <basic,1,n,1>")};
    KVL_SELF(bible_list) = kvl::Array{};
    KVL_CALL(event_user, 1);
}

// Layout: the widgets of every type in a column from the scroll offset, a
// heading's room above each row; widths follow `item_width`.
KVL_EVENT(ob_assignment_generator, Other, 10) {
    KVL_ENTER_EVENT();
    KVL_SELF(item_width) = KVL_SELF(w).Get();
    const double e = E(), width = Num(KVL_SELF(item_width).Get());
    const double x = KVL_BUILTIN(x).AsReal();
    double c = KVL_BUILTIN(y).AsReal() + Num(KVL_SELF(draw_y_offset).Get()) + 5;
    for (int i = 0, n = Tiers(self); i < n; ++i) {
        c += M();
        for (int j = 0; j < 5; ++j) {
            const VXRValue w = Widget(self, i, j);
            if (!Live(self, other, w)) continue;
            KVL_FIELD(w, x) = x + 5;
            if (j > 0) c += Num(GENERATOR_FIELD(Widget(self, i, j - 1), h, e), e) + 10;
            KVL_FIELD(w, y) = c;
        }
        c += Num(GENERATOR_FIELD(Widget(self, i, 4), h, e), e) + 15;
        const VXRValue tasks = Widget(self, i, 2);
        if (Live(self, other, tasks)) KVL_WITH(tasks) KVL_CALL(event_user, 0);
        if (Live(self, other, Widget(self, i, 0))) KVL_FIELD(Widget(self, i, 0), w) = width - 10;
        if (Live(self, other, Widget(self, i, 1))) KVL_FIELD(Widget(self, i, 1), w) = width - 10;
        if (Live(self, other, tasks)) KVL_FIELD(tasks, w) = width - 10 - e - 5;
        c += 2;
    }
    KVL_SELF(update) = true;
}

// Rebuild: every row's widgets made anew from the records; types without
// a record get a new type's.
KVL_EVENT(ob_assignment_generator, Other, 11) {
    KVL_ENTER_EVENT();
    DestroyRows(self, other);
    KVL_SELF(list) = kvl::Array{};
    const int tiers = Tiers(self);
    for (int i = 0; i < tiers; ++i) {
        if (i >= Length(KVL_SELF(list_data).Get())) KVL_SELF(list_data)[i] = NewType(self, other, "");
        const double kinds[5] = {double(ob_text_line), double(ob_text_multiline), double(ob_ce_list_of_tasks),
                                 double(ob_counter), double(ob_counter)};
        for (int j = 0; j < 5; ++j) KVL_SELF(list)[i][j] = KVL_CALL(instance_create_layer, 0, 0, "la_10", kinds[j]);
    }
    const VXRValue me = KVL_BUILTIN(id).Get();
    const VXRValue accent = KVL_GLOBAL(accent).Get();
    const double e = E();
    for (int i = 0; i < tiers; ++i) {
        const VXRValue record = Elem(KVL_SELF(list_data).Get(), i);
        const VXRValue name = Widget(self, i, 0), description = Widget(self, i, 1), tasks = Widget(self, i, 2),
                       time = Widget(self, i, 3), mark = Widget(self, i, 4);
        KVL_WITH(name) {
            KVL_SELF(maximum_characters) = 200.0;
            KVL_SELF(text_initial) = "Add Name";
            KVL_SELF(text_actual) = KVL_CALL_SCRIPT(sc_convert_to_smart_text, name, Elem(record, 0));
            KVL_SELF(color_accent) = accent;
            KVL_SELF(draw_to_surface) = me;
            KVL_SELF(change) = true;
        }
        KVL_WITH(description) {
            KVL_SELF(text) = KVL_CALL_SCRIPT(sc_convert_to_smart_text, description, Elem(record, 1));
            KVL_SELF(text_initial) = "Add Description";
            KVL_CALL_SCRIPT(sc_text_multiline, KVL_SELF(text), KVL_SELF(w), false);
            KVL_SELF(color_accent) = accent;
            KVL_SELF(draw_to_surface) = me;
            KVL_SELF(change) = true;
        }
        KVL_WITH(tasks) {
            KVL_SELF(ds_progress_string) = KVL_GLOBAL(one_blank_entry_ds_list_string).Get();
            KVL_SELF(ds_list_string) = Elem(record, 2);
            KVL_SELF(color) = accent;
            KVL_SELF(draw_to_surface) = me;
            KVL_CALL(event_user, 1);
        }
        KVL_WITH(time) {
            KVL_SELF(color_accent) = accent;
            KVL_SELF(draw_to_surface) = me;
            KVL_SELF(number) = Elem(record, 3);
            KVL_SELF(number_min) = 5.0;
            KVL_SELF(number_max) = 600.0;
            KVL_SELF(increment) = 5.0;
            KVL_SELF(change) = true;
            KVL_SELF(w) = e * 5;
        }
        KVL_WITH(mark) {
            KVL_SELF(color_accent) = accent;
            KVL_SELF(draw_to_surface) = me;
            const VXRValue weight = Elem(record, 4);
            KVL_SELF(number) = tavrin::IsNumberValue(weight) && weight.AsReal() == -1 ? VXRValue(1.0) : weight;
            KVL_SELF(number_min) = 0.0;
            KVL_SELF(number_max) = 100.0;
            KVL_SELF(change) = true;
            KVL_SELF(zero_is_not_graded) = true;
            KVL_SELF(w) = e * 5;
        }
    }
    KVL_CALL(event_user, 0);
}

// Deletes type `tier_to_delete`; at least one type stays.
KVL_EVENT(ob_assignment_generator, Other, 12) {
    KVL_ENTER_EVENT();
    KVL_CALL(array_delete, KVL_SELF(list_data), KVL_SELF(tier_to_delete), 1);
    KVL_SELF(tiers) = std::max(Num(KVL_SELF(tiers).Get()) - 1, 1.0);
    KVL_CALL(event_user, 1);
    KVL_SELF(update) = true;
    const VXRValue preview = Preview(self, other);
    const VXRValue tiers = KVL_SELF(tiers).Get();
    if (Live(self, other, preview)) KVL_WITH(preview) {
            KVL_SELF(tiers) = tiers;
            KVL_CALL(event_user, 0);
        }
}

// End step: what the user changed in a widget goes into the type's record
// and into the preview, which is rebuilt once at the end.
KVL_EVENT(ob_assignment_generator, Step, 2) {
    KVL_ENTER_EVENT();
    bool rebuild = false;
    for (int i = 0; i < Tiers(self); ++i) {
        const VXRValue name = Widget(self, i, 0);
        if (TakeChange(self, other, name)) {
            const VXRValue t = WithCodes(self, other, name, TAVRIN_FIELD_OR(name, text_actual, ""));
            KVL_SELF(list_data)[i][0] = t;
            GENERATOR_TO_PREVIEW(name, i, t);
        }
        const VXRValue description = Widget(self, i, 1);
        if (TakeChange(self, other, description)) {
            const VXRValue t = WithCodes(self, other, description, TAVRIN_FIELD_OR(description, text, ""));
            KVL_SELF(list_data)[i][1] = t;
            KVL_CALL(event_user, 0);
            GENERATOR_TO_PREVIEW(description, i, t);
        }
        const VXRValue tasks = Widget(self, i, 2);
        for (int j = 0; Live(self, other, tasks) && j < Length(TAVRIN_FIELD_OR(tasks, ds_list_ids, 0.0)); ++j) {
            if (Truth(TAVRIN_FIELD_OR(tasks, change, false)))
                CopyTasks(self, other, i, tasks, true, rebuild);
            else if (TakeChange(self, other, Elem(TAVRIN_FIELD_OR(tasks, ds_list_ids, 0.0), j)))
                CopyTasks(self, other, i, tasks, false, rebuild);
        }
        for (int k = 3; k < 5; ++k) {
            const VXRValue counter = Widget(self, i, k);
            if (!TakeChange(self, other, counter)) continue;
            const VXRValue number = TAVRIN_FIELD_OR(counter, number, 0.0);
            KVL_SELF(list_data)[i][k] = number;
            if (k == 3)
                GENERATOR_TO_PREVIEW(time_weight, i, KVL_CALL(string, number));
            else
                GENERATOR_TO_PREVIEW(mark_weight, i, KVL_CALL(string, number));
        }
    }
    if (rebuild) RebuildPreview(self, other);
}

// Two steps after a type was added: the scroll to `draw_y_offset_adjust_to`
// (minus infinity, which the drawing clamps to the content's end).
KVL_EVENT(ob_assignment_generator, Alarm, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(draw_y_offset) = KVL_SELF(draw_y_offset_adjust_to).Get();
}

KVL_EVENT(ob_assignment_generator, Destroy, 0) {
    KVL_ENTER_EVENT();
    DestroyRows(self, other);
    FreePanel(self, other);
}
