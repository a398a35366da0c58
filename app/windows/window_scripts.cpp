// The windowing services: the five-second notice of the persistent
// controller, the window caption of the open account, the cursor setter
// that calls the platform only on a change, the narrow-window test, and
// the find-and-replace panel.
#include <string>

#include "app/code.h"
#include "app/windows/dialog_geometry.h"
#include "runtime/script/value/string.h"

namespace {
constexpr int kGameSpeedFps = 0;  // gamespeed_fps
}  // namespace

// The notice `argument0` for five seconds, replacing any shown.
KVL_SCRIPT(sc_notification_text) {
    KVL_ENTER_SCRIPT();
    const VXRValue text = KVL_ARG(0);
    const double steps = tavrin::windows::NoticeSteps(KVL_CALL(game_get_speed, kGameSpeedFps).AsReal());
    KVL_WITH(double(assets::object::ob_persistent)) {
        KVL_SELF(notification_text) = text;
        KVL_BUILTIN_AT(alarm, 10) = steps;
    }
    return result;
}

// The caption of the open account (row 0 of `accounts`).
KVL_SCRIPT(sc_window_set_caption) {
    KVL_ENTER_SCRIPT();
    const VXRValue row = KVL_GLOBAL(accounts)[0];
    const VXRValue name = KVL_CALL(string, row[1]);
    const char* text = RValueText(&name);
    const std::string caption = tavrin::windows::Caption(text ? text : "", bool(row[2]));
    KVL_CALL(window_set_caption, caption.c_str());
    return result;
}

// The cursor `argument0`, set only when it is not the one shown.
KVL_SCRIPT(sc_window_set_cursor) {
    KVL_ENTER_SCRIPT();
    const VXRValue cursor = KVL_ARG(0);
    if (KVL_CALL(window_get_cursor).AsReal() != cursor.AsReal()) KVL_CALL(window_set_cursor, cursor);
    return result;
}

// The window is narrow.
KVL_SCRIPT(sc_phone_size) {
    KVL_ENTER_SCRIPT();
    result = tavrin::windows::PhoneSize(KVL_BUILTIN(room_width).AsReal(), KVL_GLOBAL(event_height_max).AsReal());
    return result;
}

// The find-and-replace panel: a red rectangle at the room's right edge.
KVL_EVENT(ob_find_replace, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(w) = 400.0;
    KVL_SELF(h) = 100.0;
    KVL_BUILTIN(x) = KVL_BUILTIN(room_width).AsReal() - 400;
    KVL_BUILTIN(y) = 20.0;
}

KVL_EVENT(ob_find_replace, Draw, 0) {
    KVL_ENTER_EVENT();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    KVL_CALL(draw_set_colour, 255);
    KVL_CALL(draw_rectangle, x, y, x + KVL_SELF(w).AsReal(), y + KVL_SELF(h).AsReal(), false);
}
