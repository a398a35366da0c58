// ob_info: an information icon; while the pointer is on its 20 x 20 hot
// square (and inside its owner and its band, P5) and no dialog is open, a
// box with its `description` is drawn to its lower right in the GUI pass. The icon is
// drawn into the own surface when `update` is set.
#include "app/code.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;

constexpr double kHotSquare = 20;

}  // namespace

KVL_EVENT(ob_info, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(description) = "";
    KVL_SELF(show_description) = false;
    KVL_SELF(w) = 250.0;
    KVL_SELF(color) = KVL_GLOBAL(accent);
    KVL_SELF(disabled) = false;
    ProtocolDefaults(self, true);
}

KVL_EVENT(ob_info, Draw, 0) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(disabled)) return;
    const double s = KVL_CALL(sprite_get_width, double(assets::sprite::sp_info)).AsReal();
    if (!EnsureSurface(self, other, s, s)) KeepSurfaceSize(self, other, s, s);
    if (KVL_SELF(update)) {
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        KVL_CALL(draw_clear_alpha, KVL_GLOBAL(primary), 0);
        KVL_CALL(draw_sprite_ext, double(assets::sprite::sp_info), KVL_BUILTIN(image_index), 0, 0, 1, 1, 0,
                 KVL_SELF(color), 1);
        KVL_CALL(surface_reset_target);
        KVL_SELF(update) = false;
    }
    const bool owner = CompositeBegin(self, other);
    const VXRValue was = ClipBegin(self, other);
    KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x).AsReal() + KVL_SELF(draw_to_surface_x).AsReal(),
             KVL_BUILTIN(y).AsReal() + KVL_SELF(draw_to_surface_y).AsReal());
    ClipEnd(self, other, was);
    CompositeEnd(self, other, owner);
}

KVL_EVENT(ob_info, Draw, 73) {
    KVL_ENTER_EVENT();
    KVL_CALL(event_perform, ev_draw, 0);
}

// Mouse enter and leave; the GUI begin event decides anew every frame.
KVL_EVENT(ob_info, Mouse, 10) {
    KVL_ENTER_EVENT();
    KVL_SELF(show_description) = true;
}
KVL_EVENT(ob_info, Mouse, 11) {
    KVL_ENTER_EVENT();
    KVL_SELF(show_description) = false;
}

// GUI begin: the tip box.
KVL_EVENT(ob_info, Draw, 74) {
    KVL_ENTER_EVENT();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const VXRValue description = KVL_SELF(description);
    const char* text = RValueText(&description);
    const bool show = !KVL_SELF(disabled) && InRect(MouseX(self), MouseY(self), x, y, kHotSquare, kHotSquare) &&
                      MouseInOwner(self, other) && PointerInBand(self) && !(text != nullptr && *text == '\0');
    KVL_SELF(show_description) = show;
    if (!show || DialogOpen(self, other)) return;
    const double w = KVL_SELF(w).AsReal();
    KVL_CALL(draw_set_halign, fa_left);
    const double h = KVL_CALL(string_height_ext, description, -1, w - 10).AsReal();
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, x + 10, y + 10, x + 10 + w, y + 10 + h, false);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_rectangle, x + 10, y + 10, x + 10 + w, y + 10 + h, true);
    KVL_CALL(draw_text_ext, x + 15, y + 10, description, -1, w - 10);
}

KVL_EVENT(ob_info, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
}
