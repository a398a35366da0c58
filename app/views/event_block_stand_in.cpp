// The day/week blocks' drawing as far as the strip and the school-work area
// rely on it: each block a plain rectangle in its part's surface, drawn
// again whenever the block or the part is to be repainted.
#include "app/code.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;

// Whether the block draws now into the surface of `part` (and clears its
// own update); the surface is then the target.
bool Begin(CInstance* self, CInstance* other, const VXRValue& part) {
    if (!Live(self, other, part)) return false;
    if (!Flag(TAVRIN_SELF_OR(update, true)) && !Flag(TAVRIN_FIELD_OR(part, update, false))) return false;
    KVL_SELF(update) = false;
    const VXRValue surface = TAVRIN_FIELD_OR(part, surface, -1.0);
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) return false;
    KVL_CALL(surface_set_target, surface);
    return true;
}

// A school-work block: its rectangle at (x, y), w by h, in `colour`.
void PaintWorkBlock(CInstance* self, CInstance* other, const VXRValue& colour) {
    const VXRValue area = One(self, other, double(assets::object::ob_days_bottom));
    if (!Begin(self, other, area)) return;
    const double x = Num(KVL_BUILTIN(x).Get()), y = Num(KVL_BUILTIN(y).Get());
    KVL_CALL(draw_set_colour, colour);
    KVL_CALL(draw_rectangle, x, y, x + Num(TAVRIN_SELF_OR(w, 0.0)), y + Num(TAVRIN_SELF_OR(h, 0.0)), false);
    KVL_CALL(surface_reset_target);
}

}  // namespace

// A chore block in the accent colour. STAND-IN(views)
KVL_EVENT(ob_day_chore_event, Draw, 72) {
    KVL_ENTER_EVENT();
    PaintWorkBlock(self, other, KVL_GLOBAL(accent).Get());
}
