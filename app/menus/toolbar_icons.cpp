// ob_toolbar_icons, the bar of six square icon slots of the calendar rooms
// and the dashboard: "Print", "Settings" and "Sync" from the left end,
// "Report bug", "Help" and "About" from the right end (two thirds of the
// room's width at creation). A left press on a slot runs its action;
// Control+P prints once per press of the pair. The toolbar draws its bar and
// the hover highlight, no pictures: each of its rooms holds a layer of the
// six icons ("la_icons", a sprite element a slot, named as the slot, the
// slot's frame of sp_toolbar_icons), which the layout pass puts on the
// slots. The calendar rooms and the dashboard keep the toolbar in a band of
// its own at their bottom, under everything else they lay out: the header
// has no free row for a bar that spans the room's width.
#include "app/code.h"
#include "app/menus/icon_bar.h"
#include "app/menus/menu_values.h"
#include "app/records/account_io.h"

namespace {

using namespace tavrin;
using namespace tavrin::menus;
using tavrin::widgets::MouseX;
using tavrin::widgets::MouseY;

bool HasSlots(CInstance* self) {
    using namespace assets::room;
    const double r = KVL_BUILTIN(room).AsReal();
    return r == rm_day_week || r == rm_month || r == rm_year || r == rm_dashboard;
}

int SlotCount(CInstance* self) { return LengthOf(KVL_SELF(menu)); }

double Left(CInstance* self, int i) {
    return SlotLeft(KVL_SELF(menu_x)[i].AsReal(), KVL_BUILTIN(x).AsReal(), KVL_SELF(w).AsReal(), KVL_SELF(h).AsReal());
}

bool PointerInSlot(CInstance* self, int i) {
    return InSlot(MouseX(self), MouseY(self), Left(self, i), KVL_BUILTIN(y).AsReal(), KVL_SELF(h).AsReal());
}

}  // namespace

double tavrin::menus::IconBarBand(CInstance* self, CInstance* other) {
    const double bar = double(assets::object::ob_toolbar_icons);
    if (!KVL_CALL(instance_exists, bar)) return 0;
    // (a layout pass made while the room's instances are still being
    // created finds the toolbar before its create event has sized it)
    double h = -1;
    KVL_WITH(bar) {
        const VXRValue size = TAVRIN_SELF_OR(h, -1.0);
        h = size.Kind() == VALUE_REAL ? size.AsReal() : -1;
        break;
    }
    return h >= 0 ? h + 1 : 0;
}

double tavrin::menus::ContentBottom(CInstance* self, CInstance* other) {
    return KVL_BUILTIN(room_height).AsReal() - IconBarBand(self, other);
}

void tavrin::menus::PlaceIconBar(CInstance* self, CInstance* other) {
    const double y = ContentBottom(self, other);
    KVL_WITH(double(assets::object::ob_toolbar_icons)) {
        KVL_BUILTIN(x) = 0.0;
        KVL_BUILTIN(y) = y;
        // The right-hand slots stand from two thirds of the room's width:
        // of the room as it is now, after a resize too.
        KVL_SELF(w) = KVL_BUILTIN(room_width).AsReal() * 2 / 3;
        // The slots' pictures, each on its slot, in the bar's ink colour.
        const VXRValue layer = KVL_CALL(layer_get_id, "la_icons");
        if (!IsArray(KVL_SELF(menu_name).Get()) || layer.AsReal() < 0) break;
        const double h = KVL_SELF(h).AsReal();
        for (int i = 0, n = SlotCount(self); i < n; ++i) {
            const VXRValue icon = KVL_CALL(layer_sprite_get_id, layer, KVL_SELF(menu_name).Get()[i]);
            if (icon.AsReal() < 0) continue;
            KVL_CALL(layer_sprite_x, icon, Left(self, i));
            KVL_CALL(layer_sprite_y, icon, y);
            KVL_CALL(layer_sprite_xscale, icon, h / 64);
            KVL_CALL(layer_sprite_yscale, icon, h / 64);
            KVL_CALL(layer_sprite_blend, icon, KVL_GLOBAL(primary_inverse));
        }
        break;
    }
}

void tavrin::menus::OpenWindowRoom(CInstance* self, CInstance* other, const char* title, double room) {
    KVL_WITH(double(assets::object::ob_persistent)) {
        KVL_SELF(window_color) = KVL_GLOBAL(accent).Get();
        KVL_SELF(window_title) = title;
    }
    KVL_CALL_SCRIPT(sc_save_courses);
    KVL_CALL_SCRIPT(sc_goto_room_overlay, room);
}

KVL_EVENT(ob_toolbar_icons, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(menu) = 0.0;
    if (HasSlots(self)) {
        KVL_SELF(menu) = kvl::Array{0, 1, 2, 3, 4, 5};
        KVL_SELF(menu_name) = kvl::Array{"Print", "Settings", "Sync", "Report bug", "Help", "About"};
        KVL_SELF(menu_x) = kvl::Array{1, 2, 3, -1, -2, -3};
    }
    KVL_SELF(selected) = "";
    KVL_SELF(w) = KVL_BUILTIN(room_width).AsReal() * 2 / 3;
    KVL_SELF(h) = 2 * KVL_GLOBAL(event_height_max).AsReal();
}

// Control held: P going down, or Control going down with P held, prints.
KVL_EVENT(ob_toolbar_icons, Keyboard, 17) {
    KVL_ENTER_EVENT();
    if (!KVL_CALL(keyboard_check, 80)) return;
    if (!KVL_CALL(keyboard_check_pressed, 80) && !KVL_CALL(keyboard_check_pressed, 17)) return;
    for (int i = 0, n = SlotCount(self); i < n; ++i)
        if (TextOf(KVL_SELF(menu_name).Get()[i]) == "Print") {
            KVL_CALL_SCRIPT(sc_print);
            return;
        }
}

KVL_EVENT(ob_toolbar_icons, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (widgets::DialogOpen(self, other)) return;
    KVL_SELF(selected) = "";
    for (int i = 0, n = SlotCount(self); i < n; ++i)
        if (PointerInSlot(self, i)) {
            KVL_SELF(selected) = KVL_SELF(menu_name).Get()[i];
            break;
        }
    if (TextOf(KVL_SELF(selected)) != "") KVL_CALL(event_user, 0);
}

KVL_EVENT(ob_toolbar_icons, Other, 10) {
    KVL_ENTER_EVENT();
    const VXRValue selected = KVL_SELF(selected);
    KVL_CALL_SCRIPT(sc_show_debug_message, selected);
    const std::string name = TextOf(selected);
    if (name == "Print") {
        KVL_CALL_SCRIPT(sc_print);
    } else if (name == "Settings") {
        OpenWindowRoom(self, other, "Settings", double(assets::room::rm_settings));
    } else if (name == "About") {
        OpenWindowRoom(self, other, "About", double(assets::room::rm_about));
    }
}

KVL_EVENT(ob_toolbar_icons, Draw, 0) {
    KVL_ENTER_EVENT();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), h = KVL_SELF(h).AsReal();
    const double rw = KVL_BUILTIN(room_width).AsReal();
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, x, y, x + rw, y + h, false);
    KVL_CALL(draw_set_colour, 0xC0C0C0);
    KVL_CALL(draw_line, x, y + h, x + rw, y + h);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    const int n = SlotCount(self);
    if (KVL_GLOBAL(out_of_window)) return;
    for (int i = 0; i < n; ++i) {
        if (!PointerInSlot(self, i)) continue;
        const double left = Left(self, i);
        KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        KVL_CALL(draw_rectangle, left, y, left + h, y + h, false);
        KVL_CALL(draw_set_alpha, 1);
    }
}
