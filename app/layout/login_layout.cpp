// The login room's layout: the sign-in and registration controls of all
// three pages centred across the room and stacked about its middle, the
// centre of the ring of saved accounts and its scroll bar, and the window's
// minimum size. The room has no side panel and no common frame.
//  L1. The form's reference height is half the room height plus the saved
//      accounts' shift less the ring's radius; each saved account moves the
//      form down and the ring's scroll bar up by half an account row.
//  L2. "Login" and "Register" stand side by side, 5 pixels apart, about the
//      room's middle; "Create User" takes the row of "Login".
//  L3. Deactivated controls (those of the pages not shown) are placed too;
//      the scroll bar is placed only while it is active.
#include "app/code.h"
#include "app/layout/layout_shared.h"
#include "runtime/game/instance.h"

namespace {

using namespace tavrin::layout;
using namespace assets::object;

// A control of the form, also while it is deactivated: the controls of the
// pages not shown keep their places with the others.
Ref Control(const ::kvl::Var& handle) {
    if (handle.Kind() == VALUE_UNSET) return {};
    const VXRValue& v = handle.Get();
    if (!tavrin::IsIndexValue(v) || v.AsReal() < 0) return {};
    CInstance* inst = CInstance::Find(int(v.AsReal()));
    return inst != nullptr && !inst->IsGone() ? Ref{AsObject(inst)} : Ref{};
}
#define LOGIN_CONTROL(name) Control(KVL_SELF(name))

void Put(const Ref& control, double x, double y) {
    if (!control) return;
    LAYOUT_AT(control, x) = x;
    LAYOUT_AT(control, y) = y;
}

// A control's width, 0 while it is gone.
double Width(const Ref& control) { return LAYOUT_NUM(control, w); }

void PlaceLogin(CInstance* self, CInstance* other) {
    const double e = LAYOUT_GLOBAL(event_height_max);
    const double rw = KVL_BUILTIN(room_width).AsReal(), rh = KVL_BUILTIN(room_height).AsReal();
    const double radius = LAYOUT_SELF(radius), shift = LAYOUT_SELF(h_offset);
    const double b = rh / 2 + shift - radius;
    const Ref user = LOGIN_CONTROL(username_id), password = LOGIN_CONTROL(password_id);
    const Ref login = LOGIN_CONTROL(login_id), create = LOGIN_CONTROL(create_id);
    Put(user, std::floor((rw - Width(user)) / 2), std::floor(b + e * 4.5));
    if (user) LAYOUT_AT(user, update) = true;
    const double userY = LAYOUT_NUM(user, y);
    Put(password, std::floor((rw - Width(password) - e - 5) / 2), std::floor(userY + e + 10));
    Put(LOGIN_CONTROL(password_info_id), LAYOUT_NUM(password, x) + LAYOUT_NUM(password, w) + 5,
        LAYOUT_NUM(password, y));
    Put(login, std::floor(rw / 2 - Width(login) - 2.5), std::floor(userY + e * 3 + 20));
    const double loginY = LAYOUT_NUM(login, y);
    Put(LOGIN_CONTROL(new_id), std::floor(rw / 2 + 2.5), loginY);
    const Ref forgot = LOGIN_CONTROL(forgot_id);
    Put(forgot, std::floor((rw - Width(forgot)) / 2), std::floor(loginY + LAYOUT_NUM(login, h) + 5));
    const Ref first = LOGIN_CONTROL(first_name_id), last = LOGIN_CONTROL(last_name_id),
                   repeat = LOGIN_CONTROL(password_repeat_id);
    Put(first, (rw - Width(first)) / 2, b + e * 4);
    Put(last, (rw - Width(last)) / 2, b + e * 5.5);
    Put(repeat, (rw - Width(repeat)) / 2, b + e * 7);
    Put(create, std::floor((rw - Width(create)) / 2), loginY);
    const Ref instead = LOGIN_CONTROL(login_instead_id);
    Put(instead, std::floor((rw - Width(instead)) / 2),
        std::floor(LAYOUT_NUM(create, y) + LAYOUT_NUM(create, h) + 5));
    const Ref finish = LOGIN_CONTROL(finish_id);
    Put(finish, (rw - Width(finish)) / 2, loginY + e * 2);
    KVL_SELF(center_x) = std::floor(rw / 2);
    KVL_SELF(center_y) = std::floor(rh / 2 + shift - e * 2.5 + 70);
    KVL_WITH(VXRValue(TAVRIN_SELF_OR(scrollbar_id, kNoone))) {
        KVL_BUILTIN(x) = std::floor(rw / 2 + radius);
        KVL_BUILTIN(y) = std::ceil(rh / 2 - shift);
        KVL_SELF(h) = e * 5;
    }
}

}  // namespace

KVL_SCRIPT(sc_rm_login_arrange_objects) {
    KVL_ENTER_SCRIPT();
    KVL_WITH(double(ob_login)) PlaceLogin(self, other);
    EnforceWindowMinimum(self, other);
    return result;
}
