// The login room's layout: the sign-in and registration controls of all
// three pages centred across the room and stacked about its middle, the
// centre of the ring of saved accounts and its scroll bar, and the window's
// minimum size. The room has no side panel and no common frame.
//  L1. The form's reference height is half the room height plus the saved
//      accounts' shift less the ring's radius; each saved account moves the
//      form down and the ring's scroll bar up by half an account row.
//  L2. "Login" and "Register" stand side by side, 5 pixels apart, about the
//      room's middle; "Create User" takes the row of "Login".
//  L3. The scroll bar is placed only while it is active.
#include "app/code.h"
#include "app/layout/layout_shared.h"

namespace {

using namespace tavrin::layout;
using namespace assets::object;

void Put(CInstance* self, CInstance* other, const VXRValue& control, double x, double y) {
    if (!Live(self, other, control)) return;
    KVL_FIELD(control, x) = x;
    KVL_FIELD(control, y) = y;
}

// A control's width, 0 while it is gone.
double Width([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& control) { return LAYOUT_NUM(control, w); }

void PlaceLogin(CInstance* self, CInstance* other) {
    const double e = LAYOUT_GLOBAL(event_height_max);
    const double rw = KVL_BUILTIN(room_width).AsReal(), rh = KVL_BUILTIN(room_height).AsReal();
    const double radius = LAYOUT_SELF(radius), shift = LAYOUT_SELF(h_offset);
    const double b = rh / 2 + shift - radius;
    const VXRValue user = LAYOUT_HANDLE(username_id), password = LAYOUT_HANDLE(password_id);
    const VXRValue login = LAYOUT_HANDLE(login_id), create = LAYOUT_HANDLE(create_id);
    Put(self, other, user, std::floor((rw - Width(self, other, user)) / 2), std::floor(b + e * 4.5));
    if (Live(self, other, user)) KVL_FIELD(user, update) = true;
    const double userY = LAYOUT_NUM(user, y);
    Put(self, other, password, std::floor((rw - Width(self, other, password) - e - 5) / 2), std::floor(userY + e + 10));
    Put(self, other, LAYOUT_HANDLE(password_info_id), LAYOUT_NUM(password, x) + LAYOUT_NUM(password, w) + 5,
        LAYOUT_NUM(password, y));
    Put(self, other, login, std::floor(rw / 2 - Width(self, other, login) - 2.5), std::floor(userY + e * 3 + 20));
    const double loginY = LAYOUT_NUM(login, y);
    Put(self, other, LAYOUT_HANDLE(new_id), std::floor(rw / 2 + 2.5), loginY);
    const VXRValue forgot = LAYOUT_HANDLE(forgot_id);
    Put(self, other, forgot, std::floor((rw - Width(self, other, forgot)) / 2), std::floor(loginY + LAYOUT_NUM(login, h) + 5));
    const VXRValue first = LAYOUT_HANDLE(first_name_id), last = LAYOUT_HANDLE(last_name_id),
                   repeat = LAYOUT_HANDLE(password_repeat_id);
    Put(self, other, first, (rw - Width(self, other, first)) / 2, b + e * 4);
    Put(self, other, last, (rw - Width(self, other, last)) / 2, b + e * 5.5);
    Put(self, other, repeat, (rw - Width(self, other, repeat)) / 2, b + e * 7);
    Put(self, other, create, std::floor((rw - Width(self, other, create)) / 2), loginY);
    const VXRValue instead = LAYOUT_HANDLE(login_instead_id);
    Put(self, other, instead, std::floor((rw - Width(self, other, instead)) / 2),
        std::floor(LAYOUT_NUM(create, y) + LAYOUT_NUM(create, h) + 5));
    const VXRValue finish = LAYOUT_HANDLE(finish_id);
    Put(self, other, finish, (rw - Width(self, other, finish)) / 2, loginY + e * 2);
    KVL_SELF(center_x) = std::floor(rw / 2);
    KVL_SELF(center_y) = std::floor(rh / 2 + shift - e * 2.5 + 70);
    KVL_WITH(LAYOUT_HANDLE(scrollbar_id)) {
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
