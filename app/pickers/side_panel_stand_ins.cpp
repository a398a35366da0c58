// What the side panel hands work to and whose own areas come later, each in
// the form the panel relies on until its area's own replaces it.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/pickers/view_picker_rules.h"
#include "app/pickers/view_picker_shared.h"
#include "app/records/record_io.h"

namespace {

using namespace tavrin::pickers;
using namespace tavrin::pickers::panel;
using namespace assets::object;

// An editor pane's surface: one pixel from its creation (the widgets that
// draw into it find one), w x h and cleared while `update` is set.
void MakePaneSurface(CInstance* self, CInstance* other) {
    KVL_SELF(update) = true;
    KVL_SELF(surface) = KVL_CALL(surface_create, 1, 1);
}
void RenewPaneSurface(CInstance* self, CInstance* other) {
    const double w = std::max(1.0, std::floor(Num(KVL_SELF(w).Get()))),
                 h = std::max(1.0, std::floor(Num(KVL_SELF(h).Get())));
    if (!(Num(KVL_SELF(update).Get()) > 0.5)) return;
    if (!KVL_CALL(surface_exists, KVL_SELF(surface))) KVL_SELF(surface) = KVL_CALL(surface_create, w, h);
    if (KVL_CALL(surface_get_width, KVL_SELF(surface)).AsReal() != w ||
        KVL_CALL(surface_get_height, KVL_SELF(surface)).AsReal() != h)
        KVL_CALL(surface_resize, KVL_SELF(surface), w, h);
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear_alpha, 0, 0);
    KVL_CALL(surface_reset_target);
    KVL_SELF(update) = false;
}
void DrawPaneSurface(CInstance* self, CInstance* other) {
    if (KVL_CALL(surface_exists, KVL_SELF(surface)))
        KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x), KVL_BUILTIN(y));
}
void FreePaneSurface(CInstance* self, CInstance* other) {
    if (KVL_CALL(surface_exists, KVL_SELF(surface))) KVL_CALL(surface_free, KVL_SELF(surface));
}

}  // namespace

// STAND-IN(generator): the generator editor's fields the panel and the
// window set and read.
KVL_EVENT(ob_assignment_generator, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(tiers) = KVL_GLOBAL(default_tiers).Get();
    KVL_SELF(scrollbar_id) = kNoone;
    KVL_SELF(w) = 0.0;
    KVL_SELF(h) = 0.0;
    KVL_SELF(item_width) = 0.0;
    MakePaneSurface(self, other);
}

// STAND-IN(generator): the generator's surface, the info tip's owner.
KVL_EVENT(ob_assignment_generator, Draw, 72) {
    KVL_ENTER_EVENT();
    RenewPaneSurface(self, other);
}

// STAND-IN(generator): the surface put on the screen.
KVL_EVENT(ob_assignment_generator, Draw, 73) {
    KVL_ENTER_EVENT();
    DrawPaneSurface(self, other);
}

// STAND-IN(generator): the surface freed.
KVL_EVENT(ob_assignment_generator, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreePaneSurface(self, other);
}

// STAND-IN(generator): the generator preview's fields.
KVL_EVENT(ob_assignment_generator_preview, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(tiers) = KVL_GLOBAL(default_tiers).Get();
    KVL_SELF(item_count) = 0.0;
    KVL_SELF(scrollbar_id) = kNoone;
    KVL_SELF(w) = 0.0;
    KVL_SELF(h) = 0.0;
}
