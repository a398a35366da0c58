// The creation and destruction of the views' part blocks and month items,
// as far as the scheduler's blocks rely on them: the part block without a
// task list, the drag hand-over of a dragged month item, and a task list
// whose height counts its tasks. Each stands where the views' and courses' own events belong.
#include <limits>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"

namespace {

double RealOr(const VXRValue& v, double fallback) { return tavrin::IsNumberValue(v) ? v.AsReal() : fallback; }

void FreeSurface(CInstance* self, CInstance* other) {
    const VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    if (tavrin::IsIndexValue(surface) && bool(KVL_CALL(surface_exists, surface))) KVL_CALL(surface_free, surface);
}

void FreeTasks(CInstance* self, CInstance* other) {
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, -4.0);
    if (tavrin::IsLiveInstance(self, other, tasks)) KVL_CALL(instance_destroy, tasks);
}

// A dragged block leaves [course, row] for the block that the rebuild makes.
void HandOverDrag(CInstance* self, [[maybe_unused]] CInstance* other) {
    const VXRValue change = TAVRIN_SELF_OR(change, false);
    if (tavrin::IsNumberValue(change) && change.AsReal() > 0.5)
        KVL_GLOBAL(course_drag) = kvl::Array{TAVRIN_SELF_OR(course, -4.0), TAVRIN_SELF_OR(course_item, -1.0)};
}

}  // namespace

// STAND-IN(views): the partial block's creation: its parent's, without a task list.
KVL_EVENT(ob_day_course_event_partial, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_CALL(event_inherited);
    FreeTasks(self, other);
    KVL_SELF(tasks_id) = -4.0;
    KVL_SELF(ds_progress_string) = "";
}

// STAND-IN(views): the partial block's destruction frees its surface only.
KVL_EVENT(ob_day_course_event_partial, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
}

// STAND-IN(views): the month item's destruction (drag hand-over, surface).
KVL_EVENT(ob_month_course_event, Destroy, 0) {
    KVL_ENTER_EVENT();
    HandOverDrag(self, other);
    FreeSurface(self, other);
}

// STAND-IN(courses): the task list's measuring for its width.
KVL_EVENT(ob_course_event_details_list_of_tasks, Other, 12) { KVL_ENTER_EVENT(); }

// STAND-IN(courses): the task list's rows: its height, one row height a task.
KVL_EVENT(ob_course_event_details_list_of_tasks, Other, 11) {
    KVL_ENTER_EVENT();
    int tasks = 0;
    const VXRValue text = TAVRIN_SELF_OR(ds_list_string, "");
    if (tavrin::IsTextValue(text) && !tavrin::TextOf(text).empty())
        tasks = tavrin::ArrayOfListText(self, other, tavrin::TextOf(text)).ArrayLength();
    KVL_SELF(h) = tasks * RealOr(KVL_GLOBAL(event_height_max).Get(), 0);
}
