// The full window moved by its title bar and, while it is resizable, sized
// by its lower right corner: the pointer dispatcher's drag start, drag move
// and drag end (user events 13, 14 and 15). Every step of either drag runs
// the window's arrangement (user event 3), so the footer buttons and the
// page controls follow.
#include "app/code.h"
#include "app/start/cursor_rules.h"
#include "app/windows/dialog_geometry.h"
#include "app/windows/window_shared.h"

namespace {

using namespace tavrin::windows;

double Global(const ::kvl::Var& v) { return Num(v.Get()); }

DialogBox Box(CInstance* self) {
    return {KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(), Num(KVL_SELF(w).Get()), Num(KVL_SELF(h).Get())};
}

}  // namespace

// Drag start: a press on the title bar (not its close box) begins a move;
// elsewhere, on a resizable window, a press in the corner grip begins a
// resize. A press anywhere on the header never resizes.
KVL_EVENT(ob_window, Other, 23) {
    KVL_ENTER_EVENT();
    const double gestures = double(assets::object::ob_gestures);
    const double sx = Num(KVL_FIELD(gestures, start_pos_x).Get()), sy = Num(KVL_FIELD(gestures, start_pos_y).Get());
    const DialogBox box = Box(self);
    const double bar = Num(TAVRIN_SELF_OR(header_h, Global(KVL_GLOBAL(height_mid))));
    if (InGrabArea(box, bar, sx, sy)) {
        KVL_SELF(dragging) = true;
        KVL_SELF(x_offset) = sx - box.x;
        KVL_SELF(y_offset) = sy - box.y;
        return;
    }
    const bool onHeader = box.x <= sx && sx <= box.x + box.w && box.y <= sy && sy <= box.y + bar;
    if (onHeader || !bool(TAVRIN_SELF_OR(resizable, false))) return;
    if (!tavrin::WindowCornerHit(sx, sy, box.x, box.y, box.w, box.h, Global(KVL_GLOBAL(event_height_min)))) return;
    KVL_SELF(resizing) = true;
    KVL_SELF(x_offset) = sx - box.w;
    KVL_SELF(y_offset) = sy - box.h;
}

// Drag move: the corner follows the pointer, or the size does, within the
// limits; then the window arranges its controls.
KVL_EVENT(ob_window, Other, 24) {
    KVL_ENTER_EVENT();
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    const double roomW = KVL_BUILTIN(room_width).AsReal(), roomH = KVL_BUILTIN(room_height).AsReal();
    const double offsetX = Num(TAVRIN_SELF_OR(x_offset, 0.0)), offsetY = Num(TAVRIN_SELF_OR(y_offset, 0.0));
    if (bool(TAVRIN_SELF_OR(dragging, false))) {
        const double m = Global(KVL_GLOBAL(height_mid));
        const Point p = DraggedCorner(Box(self), offsetX, offsetY, mx, my, roomW, roomH,
                                      Global(KVL_GLOBAL(event_height_max)), m, 2 * m);
        KVL_BUILTIN(x) = p.x;
        KVL_BUILTIN(y) = p.y;
    } else if (bool(TAVRIN_SELF_OR(resizing, false))) {
        const DialogBox box = Box(self);
        const BoxSize s = ResizedSize(offsetX, offsetY, mx, my, Num(TAVRIN_SELF_OR(w_start, box.w)),
                                      Num(TAVRIN_SELF_OR(h_start, box.h)), roomW, roomH);
        KVL_SELF(w) = s.w;
        KVL_SELF(h) = s.h;
    } else {
        return;
    }
    KVL_CALL(event_user, 3);
}

// Drag end: the window stays where the last step left it.
KVL_EVENT(ob_window, Other, 25) {
    KVL_ENTER_EVENT();
    KVL_SELF(dragging) = false;
    KVL_SELF(resizing) = false;
}
