// The entry points a hosting web page calls by name with typed text and the
// clipboard. Nothing in the program calls them; on the desktop the fields
// take typed text from the keyboard instead.
#include "app/code.h"

// (text, position 1, position 2): the first active single-line field and
// the first active multi-line field take the text and the selection as
// given.
KVL_SCRIPT(kv_callback_on_type) {
    KVL_ENTER_SCRIPT();
    using namespace assets::object;
    const VXRValue text = KVL_ARG(0), p1 = KVL_ARG(1), p2 = KVL_ARG(2);
    KVL_WITH(double(ob_text_line)) {
        if (KVL_SELF(active).Kind() == VALUE_UNSET || !bool(KVL_SELF(active))) continue;
        KVL_SELF(text_actual) = text;
        KVL_SELF(cursor_position_1) = p1;
        KVL_SELF(cursor_position_2) = p2;
        break;
    }
    KVL_WITH(double(ob_text_multiline)) {
        if (KVL_SELF(active).Kind() == VALUE_UNSET || !bool(KVL_SELF(active))) continue;
        KVL_SELF(text) = text;
        KVL_SELF(cursor_position_1) = p1;
        KVL_SELF(cursor_position_2) = p2;
        break;
    }
    return result;
}

// (_, _, text): the typed text, in place of what the keyboard collected.
KVL_SCRIPT(kvcallback_on_type) {
    KVL_ENTER_SCRIPT();
    const VXRValue typed = KVL_ARG(2);
    if (typed.Kind() == VALUE_UNDEFINED) return result;
    const VXRValue text = KVL_CALL(string, typed);
    KVL_BUILTIN(keyboard_string) = text;
    KVL_CALL_SCRIPT(sc_show_message, text);
    return result;
}

// (_, _, clipboard text): shown in debug mode only.
KVL_SCRIPT(kvcallback_on_clipboard) {
    KVL_ENTER_SCRIPT();
    KVL_CALL_SCRIPT(sc_show_message, KVL_CALL(string, KVL_ARG(2)));
    return result;
}
