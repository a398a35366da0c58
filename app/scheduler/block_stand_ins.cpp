// The month items' destruction, as far as the scheduler's blocks rely on
// it: the drag hand-over of a dragged month item. It stands where the
// views' own event belongs.
#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"

namespace {

void FreeSurface(CInstance* self, CInstance* other) {
    const VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    if (tavrin::IsIndexValue(surface) && bool(KVL_CALL(surface_exists, surface))) KVL_CALL(surface_free, surface);
}

// A dragged block leaves [course, row] for the block that the rebuild makes.
void HandOverDrag(CInstance* self, [[maybe_unused]] CInstance* other) {
    const VXRValue change = TAVRIN_SELF_OR(change, false);
    if (tavrin::IsNumberValue(change) && change.AsReal() > 0.5)
        KVL_GLOBAL(course_drag) = kvl::Array{TAVRIN_SELF_OR(course, -4.0), TAVRIN_SELF_OR(course_item, -1.0)};
}

}  // namespace

// STAND-IN(views): the month item's destruction (drag hand-over, surface).
KVL_EVENT(ob_month_course_event, Destroy, 0) {
    KVL_ENTER_EVENT();
    HandOverDrag(self, other);
    FreeSurface(self, other);
}
