// The calendar controllers' header controls and guards (view_controls.h).
#include "app/views/view_controls.h"

#include "app/code.h"
#include "app/menus/icon_bar.h"
#include "app/views/views_shared.h"

namespace tavrin::views {

using namespace assets::object;

namespace {

// The position is read here, while self is still the controller. Both callers enter KVL_WITH on
// the result afterwards, and from there x, y and w would be the new button's own.
VXRValue MakeControl(CInstance* self, CInstance* other, double object, const char* layer) {
    return KVL_CALL(instance_create_layer, Num(KVL_BUILTIN(x).Get()) + Num(KVL_SELF(w).Get()), KVL_BUILTIN(y),
                    layer, object);
}

}  // namespace

VXRValue HeaderTextButton(CInstance* self, CInstance* other, const char* text, const char* layer) {
    const double e = VIEWS_GLOBAL_NUM(event_height_max);
    // string_width measures in the font set at that moment, so font_button must be set first;
    // font_main is set again so that it is the current font afterwards. A text 60 wide with
    // event_height_max 20 gives a button 100 wide and 40 high.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    const double w = Num(KVL_CALL(string_width, text)) + 2 * e;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const VXRValue b = MakeControl(self, other, double(ob_button), layer);
    KVL_WITH(b) {
        KVL_SELF(text) = text;
        KVL_SELF(w) = w;
        KVL_SELF(h) = 2 * e;
        KVL_SELF(color) = KVL_GLOBAL(accent).Get();
        KVL_SELF(font) = KVL_GLOBAL(font_button_bold).Get();
    }
    return b;
}

VXRValue HeaderPictureButton(CInstance* self, CInstance* other, double sprite, const char* layer) {
    const double e = VIEWS_GLOBAL_NUM(event_height_max);
    const VXRValue b = MakeControl(self, other, double(ob_button), layer);
    KVL_WITH(b) {
        KVL_SELF(image) = true;
        KVL_SELF(sprite) = sprite;
        KVL_SELF(w) = 2 * e;
        KVL_SELF(h) = 2 * e;
        KVL_SELF(color) = KVL_GLOBAL(accent).Get();
    }
    return b;
}

bool DialogOpen(CInstance* self, CInstance* other) {
    return bool(KVL_CALL(instance_exists, double(ob_window_question))) ||
           bool(KVL_CALL(instance_exists, double(ob_window_statement)));
}

bool InToolbarMenu(CInstance* self, CInstance* other) {
    const VXRValue bar = One(self, other, double(ob_toolbar_text));
    if (!Live(self, other, bar)) return false;
    // Tested before selected_1, so the press still counts once no menu is open any more.
    if (Flag(TAVRIN_FIELD_OR(bar, entry_press, false))) return true;  // the press that chose an entry
    // The index of the open menu, -1 for none; it picks both the width in w2 and the entry list in
    // menu.
    const double open = VIEWS_NUM(bar, selected_1, -1);
    if (open == -1) return false;
    const double mx = Num(KVL_BUILTIN(mouse_x).Get()), my = Num(KVL_BUILTIN(mouse_y).Get());
    const double x2 = VIEWS_NUM(bar, xx2, 0), y = VIEWS_NUM(bar, y, 0), h = VIEWS_NUM(bar, h, 0);
    const double w2 = Num(Elem(TAVRIN_FIELD_OR(bar, w2, kNoone), int(open)));
    const double entries = Length(Elem(TAVRIN_FIELD_OR(bar, menu, kNoone), int(open)));
    // The menu hangs one row below the bar's y, and its list counts one row fewer than its length.
    // With y 0, h 30 and 5 elements it reaches from 30 to 150, edges included.
    return mx >= x2 && mx <= x2 + w2 && my >= y + h && my <= y + h + h * (entries - 1);
}

bool Pressed(CInstance* self, CInstance* other, const VXRValue& button) {
    return Live(self, other, button) && Flag(TAVRIN_FIELD_OR(button, pressed, false));
}

// Sets one button only, so a changed choice takes two calls, one for each button of the pair. A
// button that is gone is left out.
void RadioLook(CInstance* self, CInstance* other, const VXRValue& button, bool chosen) {
    if (!Live(self, other, button)) return;
    const VXRValue accent = KVL_GLOBAL(accent).Get();
    KVL_FIELD(button, color) = chosen ? accent : KVL_GLOBAL(primary).Get();
    KVL_FIELD(button, outline) = chosen ? VXRValue(-1.0) : accent;
    KVL_FIELD(button, color_background) = chosen ? VXRValue(-1.0) : accent;
    KVL_FIELD(button, update) = true;
}

bool OverShownPanel(CInstance* self, CInstance* other) {
    const VXRValue panel = One(self, other, double(ob_calendar_course_selector));
    if (!Flag(KVL_GLOBAL(calendar_course_selector_show).Get()) || !Live(self, other, panel)) return false;
    const double mx = Num(KVL_BUILTIN(mouse_x).Get()), my = Num(KVL_BUILTIN(mouse_y).Get());
    // Five pixels of margin on both sides: a panel at x 1000 and 200 wide counts from 995 to 1205,
    // which is why the width below grows by 10.
    const double px = VIEWS_NUM(panel, x, 0) - 5;
    return mx >= px && mx <= px + VIEWS_GLOBAL_NUM(ob_calendar_course_selector_width) + 10 &&
           my >= VIEWS_GLOBAL_NUM(event_height_max) && my <= tavrin::menus::ContentBottom(self, other);
}

}  // namespace tavrin::views
