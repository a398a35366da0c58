// The task list, as far as the scheduler's blocks rely on it: a task list
// whose height counts its tasks. It stands where the courses' own events
// belong.
#include <algorithm>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"

namespace {

double RealOr(const VXRValue& v, double fallback) { return tavrin::IsNumberValue(v) ? v.AsReal() : fallback; }

}  // namespace

// STAND-IN(courses): the task list's measuring for its width.
KVL_EVENT(ob_course_event_details_list_of_tasks, Other, 12) { KVL_ENTER_EVENT(); }

// STAND-IN(courses): the task list's rows: its texts kept, its height that of
// its wrapped tasks 5 pixels apart (with no scroll bar), nothing drawn.
KVL_EVENT(ob_course_event_details_list_of_tasks, Other, 11) {
    KVL_ENTER_EVENT();
    const double eh = RealOr(KVL_GLOBAL(event_height_max).Get(), 0);
    const double width = RealOr(TAVRIN_SELF_OR(w, 1.0), 1) - eh - 5;
    const VXRValue text = TAVRIN_SELF_OR(ds_list_string, "");
    const VXRValue tasks = tavrin::IsTextValue(text) && !tavrin::TextOf(text).empty()
                               ? tavrin::ArrayOfListText(self, other, tavrin::TextOf(text))
                               : VXRValue(kvl::Array{});
    double total = 0;
    for (int i = 0, n = tasks.ArrayLength(); i < n; ++i) {
        KVL_CALL_SCRIPT(sc_text_multiline, tasks[i], width, true);
        const VXRValue lines = TAVRIN_SELF_OR(line, kvl::Array{});
        total += (lines.Kind() == VALUE_ARRAY ? lines.ArrayLength() : 0) * eh + 5;
    }
    const double content = std::max(0.0, total - 5 + 1);  // an empty list takes no room
    KVL_SELF(surface_total_h) = content;
    KVL_SELF(h) = std::min(content, RealOr(TAVRIN_SELF_OR(h_max, 0.0), 0));
    KVL_SELF(scrollbar_id) = -4.0;
}
