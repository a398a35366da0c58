// ob_course_event_details_list_of_tasks, the task checklist of an
// assignment or of a chore occurrence: one row with a check box per task,
// the open tasks first and the ticked ones after them, struck through and
// greyed. Its owner fills ds_list_string (the task texts) and
// ds_progress_string (the ticked flags), both ds_list texts, then raises
// user event 2 (scroll bar) and user event 1 (rebuild). The rows are drawn
// into the checklist's own surface, which the draw event puts where its
// view wants it.
//
//  T1. Rows come from the progress list: task i has a row when both lists
//      hold an entry i. A progress entry beyond the tasks gets no row.
//  T2. The content height of n tasks is the sum of their wrapped lines x
//      event_height_max, 5 pixels after every task, less 5, plus 1; an
//      empty list measures -4 and draws nothing.
//  T3. A rebuild reuses the check boxes while their number stays; a new
//      number destroys and makes them all.
#include <algorithm>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/courses/task_checklist.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/views/views_shared.h"

namespace tavrin::courses {

void SplitByTicks(const std::vector<double>& flags, int tasks, std::vector<int>* open, std::vector<int>* ticked) {
    open->clear();
    ticked->clear();
    for (int i = 0, n = std::min(int(flags.size()), tasks); i < n; ++i)
        (flags[size_t(i)] == 1 ? ticked : open)->push_back(i);
}

double ChecklistHeight(const std::vector<int>& lines, double rowHeight) {
    double total = 0;
    for (int n : lines) total += n * rowHeight + 5;
    return total - 5 + 1;
}

VXRValue ListOf(CInstance* self, CInstance* other, const VXRValue& text) {
    if (!tavrin::IsTextValue(text) || tavrin::TextOf(text).empty()) return kvl::Array{};
    return tavrin::ArrayOfListText(self, other, tavrin::TextOf(text));
}

VXRValue ShownBy(CInstance* self, CInstance* other, double popupObject) {
    const VXRValue popup = tavrin::views::One(self, other, popupObject);
    if (!tavrin::views::Live(self, other, popup)) return tavrin::views::kNoone;
    const VXRValue item = TAVRIN_FIELD_OR(popup, active_event, tavrin::views::kNoone);
    return tavrin::views::Live(self, other, item) ? item : VXRValue(tavrin::views::kNoone);
}

}  // namespace tavrin::courses

namespace {

using namespace tavrin::courses;
using namespace tavrin::views;
using namespace assets::object;

double Eh([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Num(KVL_GLOBAL(event_height_max).Get());
}
#define LIST_NUM(name, fallback) Num(TAVRIN_SELF_OR(name, fallback), fallback)

int WrapLines(CInstance* self, CInstance* other, const VXRValue& text, double width) {
    KVL_CALL_SCRIPT(sc_text_multiline, text, width, true);
    return Length(TAVRIN_SELF_OR(line, kNoone));
}

// T2 for the task texts wrapped at `width`.
double Measure(CInstance* self, CInstance* other, const VXRValue& texts, double width) {
    std::vector<int> lines;
    for (int i = 0, n = Length(texts); i < n; ++i) lines.push_back(WrapLines(self, other, texts[i], width));
    return ChecklistHeight(lines, Eh(self, other));
}

// The rows' order: the check box at position p shows task RowTask(p).
int RowTask(const VXRValue& open, const VXRValue& ticked, int p) {
    const int n = Length(open);
    return int(Num(p < n ? Elem(open, p) : Elem(ticked, p - n), -1));
}

// The colour of a check box's frame: the chores' or the course's.
VXRValue AccentColour(CInstance* self, CInstance* other) {
    const auto colourOf = [&](const VXRValue& inst) {
        return Live(self, other, inst) ? VXRValue(TAVRIN_FIELD_OR(inst, color, 0.0)) : VXRValue(0.0);
    };
    const VXRValue chores = One(self, other, double(ob_chores));
    if (KVL_BUILTIN(room).AsReal() == double(assets::room::rm_month)) {
        if (Live(self, other, ShownBy(self, other, double(ob_chore_event_details)))) return colourOf(chores);
        const VXRValue item = ShownBy(self, other, double(ob_course_event_details));
        return Live(self, other, item) ? colourOf(TAVRIN_FIELD_OR(item, course, kNoone)) : VXRValue(0.0);
    }
    const VXRValue owner = TAVRIN_SELF_OR(day_course_event_id, kNoone);
    if (!Live(self, other, owner)) return 0.0;
    if (Num(TAVRIN_FIELD_OR(owner, object_index, -1.0), -1) == double(ob_day_chore_event)) return colourOf(chores);
    return colourOf(TAVRIN_FIELD_OR(owner, course, kNoone));
}

VXRValue ArrayOfInts(const std::vector<int>& xs) {
    VXRValue a = kvl::Array{};
    for (size_t i = 0; i < xs.size(); ++i) a(int(i)) = double(xs[i]);
    return a;
}

}  // namespace

KVL_EVENT(ob_course_event_details_list_of_tasks, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(day_course_event_id) = kNoone;
    KVL_SELF(ds_list_string) = KVL_GLOBAL(one_blank_entry_ds_list_string).Get();
    KVL_SELF(ds_progress_string) = KVL_GLOBAL(one_blank_entry_ds_list_string).Get();
    KVL_SELF(tasks_text) = kvl::Array{};
    KVL_SELF(tasks_uncompleted) = kvl::Array{};
    KVL_SELF(tasks_completed) = kvl::Array{};
    KVL_SELF(checkbox_list) = kvl::Array{};
    KVL_SELF(checkbox_list_length) = 0.0;
    KVL_SELF(w) = 1.0;
    KVL_SELF(h) = 1.0;
    KVL_SELF(h_max) = 12 * Eh(self, other);
    KVL_SELF(surface_total_h) = 0.0;
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(scrollbar_id) = kNoone;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(update) = true;
    KVL_SELF(hover) = false;
    KVL_SELF(course_color) = KVL_GLOBAL(primary).Get();
    KVL_SELF(line) = kvl::Array{};
    KVL_SELF(line_links) = kvl::Array{};
    KVL_SELF(ds_list_ids) = kvl::Array{};
    KVL_SELF(done_all) = false;
}

KVL_EVENT(ob_course_event_details_list_of_tasks, Destroy, 0) {
    KVL_ENTER_EVENT();
    tavrin::views::GiveBackSurface(self, other);
    tavrin::courses::ForgetWaitingRows(KVL_BUILTIN(id).AsReal());
    const VXRValue boxes = TAVRIN_SELF_OR(checkbox_list, kNoone);
    for (int i = 0, n = Length(boxes); i < n; ++i)
        if (Live(self, other, boxes[i])) KVL_CALL(instance_destroy, boxes[i]);
    const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    if (Live(self, other, bar)) KVL_CALL(instance_destroy, bar);
}

// User event 1, rebuild: the rows' texts and height, then the two orders
// and the check boxes (T1, T3).
KVL_EVENT(ob_course_event_details_list_of_tasks, Other, 11) {
    KVL_ENTER_EVENT();
    const double eh = Eh(self, other), w = LIST_NUM(w, 1.0);
    const bool bar = Live(self, other, TAVRIN_SELF_OR(scrollbar_id, kNoone));
    const VXRValue texts = ListOf(self, other, TAVRIN_SELF_OR(ds_list_string, ""));
    KVL_SELF(tasks_text) = texts;
    const double total = Measure(self, other, texts, bar ? w - eh - 20 - 5 : w - eh - 5);
    KVL_SELF(surface_total_h) = total;
    const double h = std::min(total, LIST_NUM(h_max, 0.0));
    KVL_SELF(h) = h;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    if (bar) KVL_WITH(KVL_SELF(scrollbar_id).Get()) {
            KVL_SELF(h) = h;
            KVL_BUILTIN(x) = x + w;
            KVL_BUILTIN(y) = y;
            KVL_CALL(event_user, 0);
        }

    std::vector<double> flags;
    {
        const VXRValue progress = ListOf(self, other, TAVRIN_SELF_OR(ds_progress_string, ""));
        for (int i = 0, n = Length(progress); i < n; ++i) flags.push_back(Num(progress[i], 0));
    }
    std::vector<int> open, ticked;
    SplitByTicks(flags, Length(texts), &open, &ticked);
    KVL_SELF(tasks_uncompleted) = ArrayOfInts(open);
    KVL_SELF(tasks_completed) = ArrayOfInts(ticked);

    const int count = int(open.size() + ticked.size());
    const bool fresh = LIST_NUM(checkbox_list_length, 0.0) != count;
    if (fresh) {
        KVL_SELF(checkbox_list_length) = double(count);
        const VXRValue old = TAVRIN_SELF_OR(checkbox_list, kNoone);
        for (int i = 0, n = Length(old); i < n; ++i)
            if (Live(self, other, old[i])) KVL_CALL(instance_destroy, old[i]);
        KVL_SELF(checkbox_list) = kvl::Array{};
    }
    const VXRValue me = KVL_BUILTIN(id).Get();
    const VXRValue accent = AccentColour(self, other);
    for (int p = 0; p < count; ++p) {
        const int task = p < int(open.size()) ? open[size_t(p)] : ticked[size_t(p) - open.size()];
        VXRValue box;
        if (fresh) {
            box = KVL_CALL(instance_create_layer, x, y, "la_9", double(ob_checkbox));
            KVL_SELF(checkbox_list)[p] = box;
        } else {
            box = Elem(KVL_SELF(checkbox_list).Get(), p);
        }
        const double value = flags[size_t(task)];
        KVL_WITH(box) {
            KVL_SELF(value) = value == 1;
            KVL_SELF(update) = true;
            KVL_SELF(w) = KVL_SELF(h).Get();
            KVL_SELF(draw_to_surface) = me;
            KVL_SELF(color_accent) = accent;
        }
    }
}

// User event 2, scroll bar: made when the content measured at the full
// wrap width is taller than h_max, removed once it fits.
KVL_EVENT(ob_course_event_details_list_of_tasks, Other, 12) {
    KVL_ENTER_EVENT();
    const double eh = Eh(self, other), w = LIST_NUM(w, 1.0), limit = LIST_NUM(h_max, 0.0);
    const double total = Measure(self, other, ListOf(self, other, TAVRIN_SELF_OR(ds_list_string, "")), w - eh - 5);
    const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    if (!Live(self, other, bar) && total > limit) {
        const VXRValue made = KVL_CALL(instance_create_layer, KVL_BUILTIN(x).AsReal() + w, KVL_BUILTIN(y).AsReal(),
                                       "la_12", double(ob_scrollbar));
        KVL_FIELD(made, h) = limit;
        KVL_FIELD(made, parent_id) = KVL_BUILTIN(id).Get();
        KVL_SELF(scrollbar_id) = made;
    } else if (Live(self, other, bar) && total <= limit) {
        KVL_CALL(instance_destroy, bar);
        KVL_SELF(scrollbar_id) = kNoone;
    }
}

// User event 0: each check box beside its row, from the scroll offset down.
KVL_EVENT(ob_course_event_details_list_of_tasks, Other, 10) {
    KVL_ENTER_EVENT();
    const double eh = Eh(self, other), width = LIST_NUM(w, 1.0) - eh - 5;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const VXRValue texts = TAVRIN_SELF_OR(tasks_text, kNoone), open = TAVRIN_SELF_OR(tasks_uncompleted, kNoone),
                   ticked = TAVRIN_SELF_OR(tasks_completed, kNoone);
    double top = LIST_NUM(draw_y_offset, 0.0);
    for (int p = 0, n = Length(open) + Length(ticked); p < n; ++p) {
        const VXRValue box = Elem(TAVRIN_SELF_OR(checkbox_list, kNoone), p);
        const double boxY = y + top;
        KVL_WITH(box) {
            KVL_BUILTIN(x) = x;
            KVL_BUILTIN(y) = boxY;
        }
        top += WrapLines(self, other, Elem(texts, RowTask(open, ticked, p)), width) * eh + 5;
    }
}
