// ob_account_selector, the account entry at the top of the planner rooms'
// side panel: the open account's picture and name, and a menu opened by a
// press on the header with "Return to dashboard" or "Switch Users", "Forget
// account" and "Change name". A press on the menu's big picture picks a new
// one through the open dialog; once it has loaded, the next draw begin
// writes it as profile.png (the raw pixels of a 100 x 100 surface, as the
// account pictures are read back) and saves profile.img and account.info. The menu's buttons and the name field draw
// into the selector's surface, painted at draw begin and put on the screen
// at draw end, over the panel.
#include <cmath>
#include <string>

#include "app/accounts/account_lock.h"
#include "app/accounts/account_scripts.h"
#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/settings/settings.h"
#include "app/start/safe_path.h"
#include "app/views/view_controls.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace assets::object;
using tavrin::TextOf;
using tavrin::widgets::FieldOr;

constexpr double kNone = -4;

double Num(const VXRValue& v) { return tavrin::IsNumberValue(v) ? v.AsReal() : 0; }
#define SEL_GLOBAL(name) Num(KVL_GLOBAL(name).Get())
#define SEL_NUM(name) Num(FieldOr(KVL_SELF(name), 0.0))

bool Live(CInstance* self, CInstance* other, const VXRValue& id) { return tavrin::IsLiveInstance(self, other, id); }

// A flag as a row holds it: a boolean, or the text "1" / "0" read from a
// file (converted as a number).
bool FlagOf(const VXRValue& v) {
    if (tavrin::IsTextValue(v)) return std::atof(TextOf(v).c_str()) != 0;
    return Num(v) != 0;
}

VXRValue AccountRow([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, int i) {
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    if (accounts.Kind() != VALUE_ARRAY || i >= accounts.ArrayLength()) return VXRValue();
    const VXRValue row = accounts[i];
    return row.Kind() == VALUE_ARRAY ? row : VXRValue();
}

VXRValue RowElement(const VXRValue& row, int i) {
    return row.Kind() == VALUE_ARRAY && i < row.ArrayLength() ? row[i] : VXRValue();
}

bool OpenIsStudent(CInstance* self, CInstance* other) { return FlagOf(RowElement(AccountRow(self, other, 0), 2)); }

// The first button's return case: a teacher in a student's calendar, or a
// teacher outside the dashboard room.
bool ReturnCase(CInstance* self, CInstance* other) {
    return FlagOf(KVL_GLOBAL(loaded_student_from_teacher).Get()) ||
           (!OpenIsStudent(self, other) && KVL_BUILTIN(room).AsReal() != double(assets::room::rm_dashboard));
}

// The button when it exists and reports a click.
VXRValue Pressed(CInstance* self, CInstance* other, const VXRValue& id) {
    return Live(self, other, id) && FlagOf(FieldOr(KVL_FIELD(id, pressed), 0.0)) ? id : VXRValue(kNone);
}

// Element 1 of `list` row 0, the name shown.
void SetListName(CInstance* self, [[maybe_unused]] CInstance* other, const std::string& text) {
    const VXRValue list = KVL_SELF(list).Get();
    if (list.Kind() != VALUE_ARRAY || list.ArrayLength() == 0 || list[0].Kind() != VALUE_ARRAY) return;
    VXRValue row = list[0];
    row(1) = text.c_str();
}
VXRValue ListName(CInstance* self, [[maybe_unused]] CInstance* other) {
    const VXRValue list = KVL_SELF(list).Get();
    if (list.Kind() != VALUE_ARRAY || list.ArrayLength() == 0) return "";
    return RowElement(list[0], 1);
}

// The name field's text into `list` row 0 when not empty; the field gone.
void CommitNameField(CInstance* self, CInstance* other) {
    const VXRValue field = FieldOr(KVL_SELF(account_name_text_id), kNone);
    if (!Live(self, other, field)) return;
    const std::string text = TextOf(FieldOr(KVL_FIELD(field, text_actual), ""));
    if (!text.empty()) SetListName(self, other, text);
    KVL_CALL(instance_destroy, field);
    KVL_SELF(account_name_text_id) = kNone;
}

// The edited name copied into row 0 of `accounts`.
void NameIntoAccounts(CInstance* self, [[maybe_unused]] CInstance* other) {
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    if (accounts.Kind() != VALUE_ARRAY || accounts.ArrayLength() == 0 || accounts[0].Kind() != VALUE_ARRAY) return;
    VXRValue row = accounts[0];
    row(1) = ListName(self, other);
}

void BackToLogin(CInstance* self, CInstance* other) {
    KVL_GLOBAL(accounts) = kvl::Array{};
    KVL_CALL_SCRIPT(sc_load_accounts_from_file);
    KVL_CALL(room_goto, double(assets::room::rm_login));
}

// Whether no server holds a copy of the open account: offline, or with
// uploads banned, nothing of it was ever sent (the flush drops its queue).
bool OnThisMachineAlone([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return !tavrin::CurrentSettings().Online() || FlagOf(KVL_GLOBAL(ban_uploads).Get());
}

// The question before an account that no server keeps is forgotten; its
// "Yes" forgets it (ForgetOpenAccount), "No" leaves everything as it was.
// The menu closes first: while it is open, it alone takes the clicks.
void AskBeforeForgetting(CInstance* self, CInstance* other) {
    if (bool(KVL_CALL(instance_exists, double(ob_window_question)))) return;
    KVL_SELF(dropdown) = false;
    KVL_CALL(event_user, 1);
    const VXRValue question = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(ob_window_question));
    KVL_FIELD(question, title) = "Forget account";
    KVL_FIELD(question, text) =
        "This account is kept on this computer alone: no server holds a copy of it. Forgetting it deletes its "
        "calendars, courses and settings for good. Forget it?";
    KVL_FIELD(question, type) = "forget_account";
    const VXRValue yes = FieldOr(KVL_FIELD(question, button_0), kNone),
                   no = FieldOr(KVL_FIELD(question, button_1), kNone);
    if (Live(self, other, yes)) KVL_FIELD(yes, text) = "Yes";
    if (Live(self, other, no)) KVL_FIELD(no, text) = "No";
}

// The menu's buttons, one under the other below the picture and the name.
void PlaceButtons(CInstance* self, CInstance* other) {
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = SEL_NUM(w), h = SEL_NUM(h);
    const double mid = SEL_GLOBAL(height_mid), e = SEL_GLOBAL(event_height_max);
    double top = y + h + SEL_NUM(account_image_big) + 20 + e + 10;
    for (const VXRValue& b : {FieldOr(KVL_SELF(switch_user_id), kNone), FieldOr(KVL_SELF(sign_out_id), kNone),
                              FieldOr(KVL_SELF(edit_account_name_id), kNone)}) {
        if (!Live(self, other, b)) continue;
        KVL_FIELD(b, x) = std::floor(x + 10);
        KVL_FIELD(b, y) = std::floor(top);
        KVL_FIELD(b, w) = std::max(0.0, w - 20);
        KVL_FIELD(b, h) = mid;
        top += mid + 5;
    }
}

// The big picture's rectangle on the screen, with the menu open.
bool OverBigPicture(CInstance* self, [[maybe_unused]] CInstance* other, double mx, double my) {
    const double big = SEL_NUM(account_image_big);
    const double left = KVL_BUILTIN(x).AsReal() + std::floor(SEL_NUM(center_x) - big / 2);
    const double top = KVL_BUILTIN(y).AsReal() + std::floor(SEL_NUM(center_y) - big / 2);
    return mx >= left && mx < left + big && my >= top && my < top + big;
}

// The picked picture, loaded, written as the open account's profile.png,
// then profile.img and account.info saved.
void SavePicture(CInstance* self, CInstance* other) {
    KVL_SELF(save_surface) = false;
    const VXRValue list = KVL_SELF(list).Get();
    if (list.Kind() != VALUE_ARRAY || list.ArrayLength() == 0) return;
    if (!tavrin::SaveProfilePicture(self, other, RowElement(list[0], 0))) return;
    KVL_CALL_SCRIPT(sc_save_image);
    KVL_CALL_SCRIPT(sc_save_account);
}

VXRValue MenuButton(CInstance* self, CInstance* other, const char* text) {
    const VXRValue b = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(ob_button));
    KVL_FIELD(b, text) = text;
    KVL_FIELD(b, draw_to_surface) = KVL_BUILTIN(id).Get();
    KVL_FIELD(b, color) = KVL_GLOBAL(accent).Get();
    KVL_FIELD(b, font) = KVL_GLOBAL(font_button).Get();
    return b;
}

}  // namespace

void tavrin::accounts::ForgetOpenAccount(CInstance* self, CInstance* other) {
    const std::optional<std::string> folder = tavrin::AccountFolder(self, other, 0);
    KVL_CALL_SCRIPT(sc_close_account_now);
    if (folder) {
        const VXRValue marker = KVL_CALL_SCRIPT(sc_file_text_open_write,
                                                (*folder + TextOf(KVL_GLOBAL(slash).Get()) + "delete.info").c_str());
        KVL_CALL(file_text_close, marker);
        KVL_CALL_SCRIPT(sc_clean_accounts);
        tavrin::accounts::RemoveAccountLock(*folder);
    }
    BackToLogin(self, other);
}

VXRValue tavrin::accounts::AccountPicture(CInstance* self, CInstance* other, int i) {
    return tavrin::ProfilePictureOf(self, other, AccountRow(self, other, i));
}

KVL_EVENT(ob_account_selector, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(account_image_big) = 100.0;
    VXRValue list = kvl::Array{};
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    for (int i = 0, n = accounts.Kind() == VALUE_ARRAY ? accounts.ArrayLength() : 0; i < n; ++i) {
        const VXRValue row = AccountRow(self, other, i);
        list(i) = kvl::Array{tavrin::ProfilePictureOf(self, other, row),
                             RowElement(row, 1),
                             RowElement(row, 2),
                             RowElement(row, 3),
                             RowElement(row, 4),
                             RowElement(row, 5)};
    }
    KVL_SELF(list) = list;
    const double e = SEL_GLOBAL(event_height_max), mid = SEL_GLOBAL(height_mid);
    KVL_SELF(w) = SEL_GLOBAL(ob_calendar_course_selector_width) + 5;
    KVL_SELF(h) = e * 2;
    KVL_SELF(dropdown_w) = KVL_SELF(w).Get();
    KVL_SELF(dropdown_h) = 100 + 3 * mid + e + 50;
    KVL_SELF(dropdown) = false;
    KVL_SELF(switch_user_id) = kNone;
    KVL_SELF(sign_out_id) = kNone;
    KVL_SELF(edit_account_name_id) = kNone;
    KVL_SELF(account_name_text_id) = kNone;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(center_x) = SEL_NUM(w) / 2;
    KVL_SELF(center_y) = SEL_NUM(h) + 100.0 / 2 + 10;
    KVL_SELF(surface_to_save) = -1.0;
    KVL_SELF(save_surface) = false;
    KVL_SELF(save_loading) = false;
    KVL_SELF(x_top) = 0.0;
}

// A press on the header opens or closes the menu; a press on an open menu
// of the menu bar drawn over it is the menu bar's.
KVL_EVENT(ob_account_selector, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (tavrin::views::InToolbarMenu(self, other)) return;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    if (FlagOf(KVL_SELF(dropdown).Get()) && !FlagOf(KVL_SELF(save_loading).Get()) &&
        !Live(self, other, FieldOr(KVL_SELF(account_name_text_id), kNone)) && OverBigPicture(self, other, mx, my)) {
        KVL_CALL_SCRIPT(sc_get_open_filename, "Image|*.jpg;*.png", "", true);
        return;
    }
    if (!(mx >= x + SEL_NUM(x_top) && mx <= x + SEL_NUM(w) && my >= y && my <= y + SEL_NUM(h))) return;
    const bool open = !FlagOf(KVL_SELF(dropdown).Get());
    KVL_SELF(dropdown) = open;
    KVL_CALL(event_user, open ? 0 : 1);
}

// User event 0: the menu's buttons.
KVL_EVENT(ob_account_selector, Other, 10) {
    KVL_ENTER_EVENT();
    KVL_SELF(switch_user_id) =
        MenuButton(self, other, ReturnCase(self, other) ? "Return to dashboard" : "Switch Users");
    if (!FlagOf(KVL_GLOBAL(loaded_student_from_teacher).Get()))
        KVL_SELF(sign_out_id) = MenuButton(self, other, "Forget account");
    KVL_SELF(edit_account_name_id) = MenuButton(self, other, "Change name");
    PlaceButtons(self, other);
}

// User event 1: the menu closed; an edited name committed and saved.
KVL_EVENT(ob_account_selector, Other, 11) {
    KVL_ENTER_EVENT();
    for (const VXRValue& b : {FieldOr(KVL_SELF(switch_user_id), kNone), FieldOr(KVL_SELF(sign_out_id), kNone),
                              FieldOr(KVL_SELF(edit_account_name_id), kNone)})
        if (Live(self, other, b)) KVL_CALL(instance_destroy, b);
    KVL_SELF(switch_user_id) = kNone;
    KVL_SELF(sign_out_id) = kNone;
    KVL_SELF(edit_account_name_id) = kNone;
    const VXRValue field = FieldOr(KVL_SELF(account_name_text_id), kNone);
    if (Live(self, other, field)) {
        const std::string text = TextOf(FieldOr(KVL_FIELD(field, text_actual), ""));
        if (!text.empty()) {
            SetListName(self, other, text);
            NameIntoAccounts(self, other);
            KVL_CALL_SCRIPT(sc_save_account);
        }
        KVL_CALL(instance_destroy, field);
        KVL_SELF(account_name_text_id) = kNone;
    }
}

// User event 2: placed again by the room's layout.
KVL_EVENT(ob_account_selector, Other, 12) {
    KVL_ENTER_EVENT();
    KVL_SELF(center_x) = SEL_NUM(w) / 2;
    PlaceButtons(self, other);
}

KVL_EVENT(ob_account_selector, Step, 0) {
    KVL_ENTER_EVENT();
    if (!FlagOf(KVL_SELF(dropdown).Get())) return;
    const VXRValue rename = Pressed(self, other, FieldOr(KVL_SELF(edit_account_name_id), kNone));
    const VXRValue first = Pressed(self, other, FieldOr(KVL_SELF(switch_user_id), kNone));
    const VXRValue forget = Pressed(self, other, FieldOr(KVL_SELF(sign_out_id), kNone));
    if (Live(self, other, rename)) {
        KVL_FIELD(rename, pressed) = false;
        if (Live(self, other, FieldOr(KVL_SELF(account_name_text_id), kNone))) return;
        const VXRValue field = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(ob_text_line));
        KVL_SELF(account_name_text_id) = field;
        const double w = SEL_NUM(w), fw = w - 20;
        const std::string name = TextOf(ListName(self, other));
        KVL_FIELD(field, w) = fw;
        KVL_FIELD(field, x) = std::floor(KVL_BUILTIN(x).AsReal() + (w - fw) / 2);
        KVL_FIELD(field, y) = std::floor(KVL_BUILTIN(y).AsReal() + SEL_NUM(h) + SEL_NUM(account_image_big) + 20);
        KVL_FIELD(field, draw_to_surface) = KVL_BUILTIN(id).Get();
        KVL_FIELD(field, text_actual) = name.c_str();
        KVL_FIELD(field, text_initial) = "Your name...";
        KVL_FIELD(field, overrule_mouse_in_surface) = true;
        KVL_FIELD(field, active) = true;
        KVL_FIELD(field, cursor_position_1) = 0.0;
        KVL_FIELD(field, cursor_position_2) = double(KVL_CALL(string_length, name.c_str()).AsReal());
        return;
    }
    if (Live(self, other, first)) {
        KVL_FIELD(first, pressed) = false;
        CommitNameField(self, other);
        NameIntoAccounts(self, other);
        if (ReturnCase(self, other)) {
            if (OpenIsStudent(self, other)) {
                KVL_CALL_SCRIPT(sc_return_to_teacher);
            } else {
                KVL_WITH(double(ob_persistent)) {
                    KVL_SELF(view_room) = double(assets::room::rm_dashboard);
                    KVL_CALL_SCRIPT(sc_save_ccs);
                    KVL_CALL(room_goto, KVL_SELF(view_room));
                }
            }
            return;
        }
        KVL_CALL_SCRIPT(sc_close_account_now);
        BackToLogin(self, other);
        return;
    }
    if (Live(self, other, forget)) {
        KVL_FIELD(forget, pressed) = false;
        CommitNameField(self, other);
        NameIntoAccounts(self, other);
        if (OnThisMachineAlone(self, other))
            AskBeforeForgetting(self, other);
        else
            tavrin::accounts::ForgetOpenAccount(self, other);
        return;
    }
    const VXRValue field = FieldOr(KVL_SELF(account_name_text_id), kNone);
    if (!Live(self, other, field)) return;
    const std::string text = TextOf(FieldOr(KVL_FIELD(field, text_actual), ""));
    if (FlagOf(FieldOr(KVL_FIELD(field, change), 0.0)) && !text.empty()) SetListName(self, other, text);
    if (!FlagOf(FieldOr(KVL_FIELD(field, active), 0.0))) {
        KVL_CALL(instance_destroy, field);
        KVL_SELF(account_name_text_id) = kNone;
    }
}

// Image loaded: the picked picture is there (the account now has one) or
// could not be read (the default picture again).
KVL_EVENT(ob_account_selector, Other, 60) {
    KVL_ENTER_EVENT();
    if (!FlagOf(KVL_SELF(save_loading).Get())) return;
    const VXRValue list = KVL_SELF(list).Get();
    if (list.Kind() != VALUE_ARRAY || list.ArrayLength() == 0 || list[0].Kind() != VALUE_ARRAY) return;
    VXRValue row = list[0];
    const VXRValue map = KVL_BUILTIN(async_load);
    const VXRValue id = KVL_CALL(ds_map_find_value, map, "id");
    const VXRValue held = RowElement(row, 0);  // a sprite reference
    if (!tavrin::IsNumberValue(id) || !tavrin::IsIndexValue(held) || id.AsReal() != held.AsReal()) return;
    KVL_SELF(save_loading) = false;
    const VXRValue status = KVL_CALL(ds_map_find_value, map, "status");
    if (!tavrin::IsNumberValue(status) || status.AsReal() != 0) {
        if (bool(KVL_CALL(sprite_exists, id))) KVL_CALL(sprite_delete, id);
        row(0) = double(assets::sprite::sp_profile_default);
        return;
    }
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    if (accounts.Kind() == VALUE_ARRAY && accounts.ArrayLength() > 0 && accounts[0].Kind() == VALUE_ARRAY) {
        VXRValue open = accounts[0];
        open(0) = true;
    }
    KVL_SELF(save_surface) = true;
}

// Draw begin: the header (small picture and name) and, with the menu open,
// the big picture and the name under it, into the selector's surface.
KVL_EVENT(ob_account_selector, Draw, 72) {
    KVL_ENTER_EVENT();
    if (FlagOf(KVL_SELF(save_surface).Get())) SavePicture(self, other);
    const double w = SEL_NUM(w), h = SEL_NUM(h), total = h + SEL_NUM(dropdown_h);
    if (w < 1 || h < 1) return;
    if (!tavrin::widgets::EnsureSurface(self, other, w, total)) tavrin::widgets::KeepSurfaceSize(self, other, w, total);
    const VXRValue list = KVL_SELF(list).Get();
    if (list.Kind() != VALUE_ARRAY || list.ArrayLength() == 0) return;
    const VXRValue row = list[0];
    const bool open = FlagOf(KVL_SELF(dropdown).Get());
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear_alpha, KVL_GLOBAL(primary), 0);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, 0, 0, w, open ? total : h, false);
    const double icon = h - 6;
    KVL_CALL(draw_sprite_stretched, RowElement(row, 0), 0, 3, 3, icon, icon);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text, icon + 10, std::floor(h / 2),
             KVL_CALL_SCRIPT(sc_text_clip, RowElement(row, 1), std::max(0.0, w - icon - 20)));
    if (open) {
        const double big = SEL_NUM(account_image_big), cx = SEL_NUM(center_x), cy = SEL_NUM(center_y);
        KVL_CALL(draw_sprite_stretched, RowElement(row, 0), 0, std::floor(cx - big / 2), std::floor(cy - big / 2), big,
                 big);
        if (!Live(self, other, FieldOr(KVL_SELF(account_name_text_id), kNone))) {
            KVL_CALL(draw_set_halign, fa_center);
            KVL_CALL(draw_set_valign, fa_top);
            KVL_CALL(draw_text, std::floor(w / 2), std::floor(h + big + 20),
                     KVL_CALL_SCRIPT(sc_text_clip, RowElement(row, 1), std::max(0.0, w - 20)));
        }
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        KVL_CALL(draw_rectangle, 0, 0, w - 1, total - 1, true);
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(surface_reset_target);
}

// Draw end: the surface, with what the buttons and the name field drew into
// it, on the screen.
KVL_EVENT(ob_account_selector, Draw, 73) {
    KVL_ENTER_EVENT();
    if (!bool(KVL_CALL(surface_exists, KVL_SELF(surface)))) return;
    const double h = FlagOf(KVL_SELF(dropdown).Get()) ? SEL_NUM(h) + SEL_NUM(dropdown_h) : SEL_NUM(h);
    KVL_CALL(draw_surface_part, KVL_SELF(surface), 0, 0, SEL_NUM(w), h, KVL_BUILTIN(x), KVL_BUILTIN(y));
}

KVL_EVENT(ob_account_selector, Destroy, 0) {
    KVL_ENTER_EVENT();
    tavrin::widgets::FreeSurface(self, other);
    const VXRValue list = FieldOr(KVL_SELF(list), VXRValue());
    for (int i = 0, n = list.Kind() == VALUE_ARRAY ? list.ArrayLength() : 0; i < n; ++i) {
        const VXRValue row = AccountRow(self, other, i);
        if (!FlagOf(RowElement(row, 0))) continue;
        const VXRValue sprite = RowElement(list[i], 0);
        if (tavrin::IsIndexValue(sprite) && sprite.AsReal() != double(assets::sprite::sp_profile_default) &&
            bool(KVL_CALL(sprite_exists, sprite)))
            KVL_CALL(sprite_delete, sprite);
    }
}
