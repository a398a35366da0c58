// The view controllers whose areas come later, each as thin as its room's
// layout needs: it makes its controls at their own sizes and runs the
// layout. The marker on each names its area.
#include <string>

#include "app/code.h"
#include "app/layout/layout_shared.h"

namespace {

using namespace tavrin::layout;
using namespace assets::object;
using tavrin::windows::Length;

double E() { return Num(::kvl::Global(kvlv_event_height_max).Get()); }
double Mid() { return Num(::kvl::Global(kvlv_height_mid).Get()); }

VXRValue Make(CInstance* self, CInstance* other, int object, const char* layer = "la_10") {
    return KVL_CALL(instance_create_layer, KVL_BUILTIN(x).AsReal() + LAYOUT_SELF(w), KVL_BUILTIN(y), layer,
                    double(object));
}

// A text button as wide as its text in the button font and two rows more.
VXRValue TextButton(CInstance* self, CInstance* other, const char* text, double h, const char* layer = "la_10") {
    const VXRValue b = Make(self, other, ob_button, layer);
    const double w = LAYOUT_WIDTH_IN(font_button, text) + 2 * E();
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_FIELD(b, text) = text;
    KVL_FIELD(b, w) = w;
    KVL_FIELD(b, h) = h;
    KVL_FIELD(b, color) = KVL_GLOBAL(accent).Get();
    KVL_FIELD(b, font) = KVL_GLOBAL(font_button_bold).Get();
    return b;
}

}  // namespace

// STAND-IN(accounts): the login form's fields and buttons of its three
// pages and the saved accounts' scroll bar, made deactivated; the sign-in
// page shown.
KVL_EVENT(ob_login, Create, 0) {
    KVL_ENTER_EVENT();
    const double radius = 130;
    const double saved = std::max(0, Length(KVL_GLOBAL(accounts).Get()));
    KVL_SELF(radius) = radius;
    KVL_SELF(h_offset) = (radius + saved * (2 * E() + 10)) / 2;
    KVL_SELF(mode) = 0.0;
    KVL_SELF(center_x) = 0.0;
    KVL_SELF(center_y) = 0.0;
    const auto field = [&](const char* placeholder, double w) {
        const VXRValue f = Make(self, other, ob_text_line);
        KVL_FIELD(f, w) = w;
        KVL_FIELD(f, text_initial) = placeholder;
        KVL_FIELD(f, color_accent) = KVL_GLOBAL(accent).Get();
        return f;
    };
    const auto button = [&](const char* text, double w) {
        const VXRValue b = TextButton(self, other, text, Mid());
        KVL_FIELD(b, w) = w;
        return b;
    };
    KVL_SELF(username_id) = field("Email", 210);
    KVL_SELF(password_id) = field("Password", 200);
    KVL_SELF(password_info_id) = Make(self, other, ob_info);
    KVL_SELF(login_id) = button("Login", radius / 1.5);
    KVL_SELF(new_id) = button("Register", radius / 1.5);
    KVL_SELF(forgot_id) = TextButton(self, other, "Forgot password", Mid());
    KVL_FIELD(KVL_SELF(forgot_id).Get(), w) = LAYOUT_WIDTH_IN(font_button, "Forgot password") + E();
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_SELF(first_name_id) = field("First name", std::floor(radius * 1.5));
    KVL_SELF(last_name_id) = field("Last name (optional)", std::floor(radius * 1.7));
    KVL_SELF(password_repeat_id) = field("Repeat password", std::floor(radius * 1.65));
    KVL_SELF(create_id) = button("Create User", radius / 1.1);
    KVL_SELF(login_instead_id) = button("Login instead", radius);
    KVL_SELF(finish_id) = button("Finish", std::floor(radius / 1.9));
    const VXRValue bar = Make(self, other, ob_scrollbar);
    KVL_SELF(scrollbar_id) = bar;
    KVL_CALL(instance_deactivate_object, bar);
    KVL_CALL_SCRIPT(sc_rm_login_arrange_objects);
    // The sign-in page: the other pages' controls rest deactivated.
    for (const VXRValue& c : {KVL_SELF(first_name_id).Get(), KVL_SELF(last_name_id).Get(), KVL_SELF(password_repeat_id).Get(),
                              KVL_SELF(create_id).Get(), KVL_SELF(login_instead_id).Get(), KVL_SELF(finish_id).Get()})
        KVL_CALL(instance_deactivate_object, c);
}
