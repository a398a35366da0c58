// ob_login, the login room's controller: the sign-in page (mode 0), the
// second page of a new account (mode 1, "Create User") and its last page
// (mode 2, "Finish", with an optional picture), the ring of the accounts
// saved on this machine (a press on one opens it), the Tab order of the
// fields, and the opening of the chosen account.
//
//  G1. User event 0 keeps the controls of the current mode active and
//      deactivates the others (the layout places both), then makes the
//      mode's first field the focused one.
//  G2. A typed login follows login_rules.h R2: a local account opens with
//      its own password; any other user name is sent to the server
//      (security.php "login") and opens only after its "LOGIN:OK" for the
//      same name and password still typed, once the account's files are
//      downloaded. Offline it is refused with a message.
//  G3. Alarm 0 opens the account of row 0. For a new account it first
//      writes account.info and the picture. For a typed login it writes
//      account.info only when the folder has none after the downloads, as
//      the room is left, so a fresh local file never outdates the server's.
//  G4. User event 1 opens row 0: the calendar records go; online the
//      downloads start under the controller's time-out (alarm 1, 30000
//      steps), and the account opens when they end; offline it opens now.
//  G5. A request waits at most kReplySteps for its reply; then it is given
//      up (its transfer ended) and "The server did not answer" is shown, as
//      for an answer that was no reply (too large, broken, an error); a late
//      or unasked-for reply changes nothing.
//  G6. Passwords never reach a message, a log or a debug line.
//  G7. A "LOGIN:OK" carrying a teacher's welcome text (a student account a
//      teacher made, signing in for the first time) sets `student_wizard`
//      and `student_wizard_text` before the downloads: their end opens the
//      wizard, whose Finish writes account.info, so the room's end writes
//      none for it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/accounts/account_lock.h"
#include "app/accounts/account_rows.h"
#include "app/accounts/account_scripts.h"
#include "app/accounts/login_rules.h"
#include "app/code.h"
#include "app/layout/layout_shared.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/settings/settings.h"
#include "app/widgets/widget_protocol.h"
#include "app/windows/window_shared.h"
#include "runtime/game/instance.h"
#include "runtime/net/http_request.h"

namespace {

using namespace assets::object;
using tavrin::TextOf;
using tavrin::widgets::FieldOr;

constexpr double kReplySteps = 600;
constexpr double kPicture = 100;
constexpr const char* kPictureFilter = "Image|*.jpg;*.png";

double E() { return tavrin::windows::Num(::kvl::Global(kvlv_event_height_max).Get()); }
double Mid() { return tavrin::windows::Num(::kvl::Global(kvlv_height_mid).Get()); }

bool Live(CInstance* self, CInstance* other, const VXRValue& v) { return tavrin::IsLiveInstance(self, other, v); }

VXRValue Make(CInstance* self, CInstance* other, int object, const char* layer = "la_10") {
    return KVL_CALL(instance_create_layer, KVL_BUILTIN(x), KVL_BUILTIN(y), layer, double(object));
}

// A text button as wide as `w` and as high as a middle row, in the bold
// button font.
VXRValue TextButton(CInstance* self, CInstance* other, const char* text, double w) {
    const VXRValue b = Make(self, other, ob_button);
    KVL_FIELD(b, text) = text;
    KVL_FIELD(b, w) = w;
    KVL_FIELD(b, h) = Mid();
    KVL_FIELD(b, color) = KVL_GLOBAL(accent).Get();
    KVL_FIELD(b, font) = KVL_GLOBAL(font_button_bold).Get();
    return b;
}

VXRValue Field(CInstance* self, CInstance* other, const char* placeholder, double w, bool password = false) {
    const VXRValue f = Make(self, other, ob_text_line);
    KVL_FIELD(f, w) = w;
    KVL_FIELD(f, text_initial) = placeholder;
    KVL_FIELD(f, color_accent) = KVL_GLOBAL(accent).Get();
    if (password) KVL_FIELD(f, type) = "password";
    return f;
}

VXRValue Handle([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const ::kvl::Var& v) {
    return FieldOr(v, tavrin::windows::kNoone);
}
#define LOGIN_ID(name) Handle(self, other, KVL_SELF(name))

// A field's text, also while the field rests deactivated with the page it
// belongs to.
std::string TextIn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& field) {
    if (!tavrin::IsIndexValue(field) || field.AsReal() < 0) return {};
    CInstance* inst = CInstance::Find(int(field.AsReal()));
    if (inst == nullptr || inst->IsGone()) return {};
    const ::kvl::Var text(AsObject(inst), kvlv_text_actual, -9);
    return text.Kind() == VALUE_UNSET ? std::string() : TextOf(text.Get());
}

// A click the button reports, taken (its `pressed` cleared).
bool Took(CInstance* self, CInstance* other, const VXRValue& button) {
    if (!Live(self, other, button) || !bool(FieldOr(KVL_FIELD(button, pressed), false))) return false;
    KVL_FIELD(button, pressed) = false;
    return !bool(FieldOr(KVL_FIELD(button, disabled), false));
}

void Tell(CInstance* self, CInstance* other, const char* title, const std::string& text) {
    const VXRValue dialog = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(ob_window_statement));
    KVL_FIELD(dialog, title) = title;
    KVL_FIELD(dialog, text) = text.c_str();
}

int Mode(CInstance* self, [[maybe_unused]] CInstance* other) {
    return int(tavrin::windows::Num(FieldOr(KVL_SELF(mode), 0.0)));
}

// The mode's fields in Tab order.
std::vector<VXRValue> TabOrder(CInstance* self, CInstance* other) {
    switch (Mode(self, other)) {
    case 0:
        return {LOGIN_ID(username_id), LOGIN_ID(password_id)};
    case 1:
        return {LOGIN_ID(first_name_id), LOGIN_ID(last_name_id), LOGIN_ID(password_repeat_id)};
    default:
        return {};
    }
}

// G1.
void ShowMode(CInstance* self, CInstance* other) {
    const int mode = Mode(self, other);
    const std::vector<std::vector<VXRValue>> pages = {
        {LOGIN_ID(username_id), LOGIN_ID(password_id), LOGIN_ID(password_info_id), LOGIN_ID(login_id), LOGIN_ID(new_id),
         LOGIN_ID(forgot_id)},
        {LOGIN_ID(first_name_id), LOGIN_ID(last_name_id), LOGIN_ID(password_repeat_id), LOGIN_ID(create_id),
         LOGIN_ID(login_instead_id)},
        {LOGIN_ID(finish_id)},
    };
    for (int page = 0; page < int(pages.size()); ++page)
        for (const VXRValue& c : pages[size_t(page)]) {
            if (page == mode) {
                KVL_CALL(instance_activate_object, c);
            } else {
                if (Live(self, other, c)) KVL_FIELD(c, active) = false;
                KVL_CALL(instance_deactivate_object, c);
            }
        }
    KVL_CALL_SCRIPT(sc_rm_login_arrange_objects);
    const std::vector<VXRValue> fields = TabOrder(self, other);
    for (size_t i = 0; i < fields.size(); ++i)
        if (Live(self, other, fields[i])) KVL_FIELD(fields[i], active) = i == 0;
}

void GoToMode(CInstance* self, CInstance* other, int mode) {
    KVL_SELF(mode) = double(mode);
    KVL_CALL(event_user, 0);
}

// The request of `kind` sent with `body`; it waits for its reply (G5).
void Ask(CInstance* self, CInstance* other, const char* kind, std::string body) {
    KVL_SELF(awaited_request) =
        tavrin::windows::PostToServer(self, other, tavrin::accounts::kSecurityEndpoint, std::move(body));
    KVL_SELF(waiting) = kind;
    KVL_BUILTIN_AT(alarm, 1) = kReplySteps;
}

bool Online() { return tavrin::CurrentSettings().Online(); }

// The title of the messages about a request of `kind`.
const char* TitleOf(std::string_view kind) {
    return kind == "register" ? "New account" : kind == "recover" ? "Forgot email" : "Login";
}

constexpr const char* kChangedMeanwhile =
    "The email or the password changed while the server answered. Please try again.";

// The row made the open account, row 0: appended, then traded with row 0.
void MakeOpenRow([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& row) {
    VXRValue accounts = KVL_GLOBAL(accounts).Get();
    if (accounts.Kind() != VALUE_ARRAY) accounts = kvl::Array{};
    const int n = accounts.ArrayLength();
    accounts(n) = row;
    KVL_GLOBAL(accounts) = n == 0 ? accounts : tavrin::WithAccountRowFirst(accounts, n);
}

// The open-pending state of sc_login and of a new account: the previous
// account's calendars gone and the opening a step later (alarm 0).
void OpenNextStep(CInstance* self, CInstance* other) {
    KVL_CALL(instance_destroy, double(ob_calendar));
    KVL_BUILTIN_AT(alarm, 0) = 1.0;
}

// G2.
void TryLogin(CInstance* self, CInstance* other) {
    const std::string user = TextIn(self, other, LOGIN_ID(username_id));
    const std::string password = TextIn(self, other, LOGIN_ID(password_id));
    if (user.empty() || password.empty()) return Tell(self, other, "Login", "Please enter your email and password.");
    if (!bool(KVL_CALL_SCRIPT(sc_valid_email_with_hashtag, user.c_str())) || !tavrin::accounts::IsAccountUserName(user))
        return Tell(self, other, "Login", "Please enter a valid email address.");
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    const int k = tavrin::AccountRowOf(accounts, user);
    const bool matches = k >= 0 && TextOf(KVL_CALL(string, accounts[k][4])) == password;
    using tavrin::accounts::TypedLogin;
    switch (tavrin::accounts::DecideTypedLogin(k >= 0, matches, Online())) {
    case TypedLogin::kOpenLocal:
        if (k > 0) KVL_GLOBAL(accounts) = tavrin::WithAccountRowFirst(accounts, k);
        KVL_SELF(new_account) = false;
        OpenNextStep(self, other);
        break;
    case TypedLogin::kWrongPassword:
        Tell(self, other, "Login", "The password is not correct.");
        break;
    case TypedLogin::kNotHere:
        Tell(self, other, "Login",
             "This account is not on this computer. Signing in to it needs the server, and none is set up.");
        break;
    case TypedLogin::kAskServer:
        KVL_SELF(sent_user) = user.c_str();
        KVL_SELF(sent_password) = password.c_str();
        Ask(self, other, "login", tavrin::accounts::LoginBody(user, password));
        break;
    }
}

// The address and password of a new account, checked; false after its
// message.
bool NewAccountTyped(CInstance* self, CInstance* other) {
    const std::string user = TextIn(self, other, LOGIN_ID(username_id));
    const std::string password = TextIn(self, other, LOGIN_ID(password_id));
    if (user.empty() || password.empty()) {
        Tell(self, other, "New account", "Please enter your email and choose a password.");
        return false;
    }
    if (!bool(KVL_CALL_SCRIPT(sc_valid_email, user.c_str())) || !tavrin::accounts::IsAccountUserName(user)) {
        Tell(self, other, "New account", "Please enter a valid email address.");
        return false;
    }
    if (tavrin::AccountRowOf(KVL_GLOBAL(accounts).Get(), user) >= 0) {
        Tell(self, other, "New account", "An account with this email is already on this computer. Log in instead.");
        return false;
    }
    // The account's files live in a folder of this name: one the file
    // system refuses would leave nothing of the account saved.
    if (!tavrin::CanMakeSaveFolder(user)) {
        Tell(self, other, "New account",
             user.size() > 255 ? "This email is too long to name the account's folder on this computer (at most 255 "
                                 "bytes). Please use a shorter email."
                               : "The account's folder cannot be made for this email on this computer. Please use "
                                 "another email.");
        return false;
    }
    return true;
}

void TryCreate(CInstance* self, CInstance* other) {
    if (!NewAccountTyped(self, other)) return GoToMode(self, other, 0);
    const std::string first = TextIn(self, other, LOGIN_ID(first_name_id));
    const std::string name = tavrin::accounts::DisplayName(first, TextIn(self, other, LOGIN_ID(last_name_id)));
    if (name.empty()) return Tell(self, other, "New account", "Please enter your first name.");
    const std::string password = TextIn(self, other, LOGIN_ID(password_id));
    if (TextIn(self, other, LOGIN_ID(password_repeat_id)) != password)
        return Tell(self, other, "New account", "The passwords do not match.");
    if (!Online()) return GoToMode(self, other, 2);
    const std::string user = TextIn(self, other, LOGIN_ID(username_id));
    KVL_SELF(sent_user) = user.c_str();
    KVL_SELF(sent_password) = password.c_str();
    Ask(self, other, "register", tavrin::accounts::RegisterBody(user, password, name));
}

void TryRecover(CInstance* self, CInstance* other) {
    const std::string user = TextIn(self, other, LOGIN_ID(username_id));
    if (!bool(KVL_CALL_SCRIPT(sc_valid_email_with_hashtag, user.c_str())) || !tavrin::accounts::IsAccountUserName(user))
        return Tell(self, other, "Forgot email", "Please enter the email address of your account.");
    if (!Online()) return Tell(self, other, "Forgot email", tavrin::NoServerText("Recovering a password"));
    KVL_SELF(sent_user) = user.c_str();
    KVL_SELF(sent_password) = "";
    Ask(self, other, "recover", tavrin::accounts::RecoverBody(user));
}

// The new teacher account made the open one; it opens a step later.
void Finish(CInstance* self, CInstance* other) {
    const std::string user = TextIn(self, other, LOGIN_ID(username_id));
    const std::string password = TextIn(self, other, LOGIN_ID(password_id));
    const std::string name = tavrin::accounts::DisplayName(TextIn(self, other, LOGIN_ID(first_name_id)),
                                                           TextIn(self, other, LOGIN_ID(last_name_id)));
    const VXRValue image = FieldOr(KVL_SELF(image), -1.0);
    const bool picture = image.AsReal() != -1 && bool(KVL_CALL(sprite_exists, image));
    MakeOpenRow(self, other, kvl::Array{picture, name.c_str(), false, user.c_str(), password.c_str(), true});
    KVL_SELF(new_account) = true;
    OpenNextStep(self, other);
}

// The picked picture as the account's profile.png: the raw pixels of the
// 100 x 100 picture surface.
void WritePicture(CInstance* self, CInstance* other) {
    const VXRValue image = FieldOr(KVL_SELF(image), -1.0);
    if (image.AsReal() == -1 || !bool(KVL_CALL(sprite_exists, image))) return;
    const std::optional<std::string> path = tavrin::AccountFile(self, other, "profile.png");
    if (!path) return;
    const VXRValue surface = KVL_CALL(surface_create, kPicture, kPicture);
    KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_clear_alpha, 0xFFFFFF, 0);
    KVL_CALL(draw_sprite_stretched, image, 0, 0, 0, kPicture, kPicture);
    KVL_CALL(surface_reset_target);
    const VXRValue buffer = KVL_CALL(buffer_create, kPicture * kPicture * 4, 0, 1);
    KVL_CALL(buffer_get_surface, buffer, surface, 0);
    KVL_CALL(buffer_save, buffer, path->c_str());
    tavrin::ProtectSavedFile(self, other, *path);
    KVL_CALL_SCRIPT(sc_add_to_list_of_files, path->c_str());
    KVL_CALL(buffer_delete, buffer);
    KVL_CALL(surface_free, surface);
}

// The ring's spot of saved account i of n: on the circle about
// (center_x, center_y), the first at the top, clockwise.
struct Spot {
    double x, y;
};
Spot RingSpot(CInstance* self, [[maybe_unused]] CInstance* other, int i, int n) {
    const double angle = -M_PI / 2 + 2 * M_PI * i / std::max(n, 1);
    const double r = tavrin::windows::Num(FieldOr(KVL_SELF(radius), 130.0));
    return {tavrin::windows::Num(FieldOr(KVL_SELF(center_x), 0.0)) + r * std::cos(angle),
            tavrin::windows::Num(FieldOr(KVL_SELF(center_y), 0.0)) + r * std::sin(angle)};
}

int Saved([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return tavrin::windows::Length(KVL_GLOBAL(accounts).Get());
}

// The picture's square of the last page: centred above "Finish".
Spot PictureCorner(CInstance* self, CInstance* other) {
    const VXRValue finish = LOGIN_ID(finish_id);
    const double y = Live(self, other, finish) ? tavrin::windows::Num(KVL_FIELD(finish, y).Get()) : 0;
    // The caption drawn 5 pixels under the picture keeps its line (its
    // descenders too) clear of Finish: the picture stands a row above the
    // button, or higher where the main font's line is taller than that.
    const VXRValue font = KVL_CALL(draw_get_font);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const double line = KVL_CALL(string_height, "M").AsReal();
    KVL_CALL(draw_set_font, font);
    return {std::floor(KVL_BUILTIN(room_width).AsReal() / 2 - kPicture / 2),
            std::floor(y - kPicture - std::max(E(), 5 + line + 2))};
}

void FreeSprite(CInstance* self, CInstance* other, const VXRValue& sprite) {
    if (tavrin::IsIndexValue(sprite) && sprite.AsReal() != -1 &&
        sprite.AsReal() != double(assets::sprite::sp_profile_default) && bool(KVL_CALL(sprite_exists, sprite)))
        KVL_CALL(sprite_delete, sprite);
}

}  // namespace

void tavrin::accounts::LoginReplyArrived(CInstance* self, CInstance* other, const char* kind, std::string_view rest) {
    KVL_WITH(double(ob_login)) {
        if (TextOf(FieldOr(KVL_SELF(waiting), "")) != kind) continue;  // G5
        KVL_SELF(waiting) = "";
        KVL_BUILTIN_AT(alarm, 1) = -1.0;
        const std::string what(kind);
        const std::string user = TextOf(FieldOr(KVL_SELF(sent_user), ""));
        const bool same = TextIn(self, other, LOGIN_ID(username_id)) == user &&
                          (what == "recover" ||
                           TextIn(self, other, LOGIN_ID(password_id)) == TextOf(FieldOr(KVL_SELF(sent_password), "")));
        KVL_SELF(sent_password) = "";
        if (what == "login") {
            const tavrin::accounts::LoginAnswer answer = tavrin::accounts::ReadLoginAnswer(rest);
            if (answer.word == "OK" && same) {
                KVL_SELF(new_account) = false;
                KVL_SELF(waiting) = "files";
                if (answer.welcome) {  // G7
                    KVL_GLOBAL(student_wizard) = true;
                    KVL_GLOBAL(student_wizard_text) = answer.welcome->c_str();
                }
                KVL_CALL_SCRIPT(sc_login);
            } else if (rest == "WRONG") {
                Tell(self, other, "Login", "The password is not correct.");
            } else if (rest == "NONE") {
                Tell(self, other, "Login", "There is no account with this email.");
            } else if (answer.word == "OK") {
                Tell(self, other, "Login", kChangedMeanwhile);
            } else {
                Tell(self, other, "Login", "The server could not sign you in. Please try again.");
            }
        } else if (what == "register") {
            if (rest == "OK" && same)
                GoToMode(self, other, 2);
            else if (rest == "TAKEN")
                Tell(self, other, "New account", "An account with this email already exists. Log in instead.");
            else if (rest == "OK")
                Tell(self, other, "New account", kChangedMeanwhile);
            else
                Tell(self, other, "New account", "The server could not make the account. Please try again.");
        } else if (rest == "SENT") {
            Tell(self, other, "Forgot email",
                 "Please check your email: the way to recover your password was sent to " + user +
                     " if it has an account.");
        } else {
            Tell(self, other, "Forgot email", "The server could not recover the password. Please try again.");
        }
    }
}

KVL_EVENT(ob_login, Create, 0) {
    KVL_ENTER_EVENT();
    const double radius = 130;
    const int saved = std::max(0, Saved(self, other));
    KVL_SELF(radius) = radius;
    KVL_SELF(h_offset) = (radius + saved * (2 * E() + 10)) / 2;
    KVL_SELF(mode) = 0.0;
    KVL_SELF(center_x) = 0.0;
    KVL_SELF(center_y) = 0.0;
    KVL_SELF(image) = -1.0;
    KVL_SELF(save_loading) = false;
    KVL_SELF(new_account) = false;
    KVL_SELF(waiting) = "";
    KVL_SELF(sent_user) = "";
    KVL_SELF(sent_password) = "";
    KVL_SELF(username_hold_for_google) = "";
    // The sprites first: the array is made once no script runs any more.
    std::vector<double> sprites;
    for (int i = 0; i < saved; ++i) sprites.push_back(tavrin::accounts::AccountPicture(self, other, i).AsReal());
    VXRValue pictures = kvl::Array{};
    for (int i = 0; i < saved; ++i) pictures(i) = sprites[size_t(i)];
    KVL_SELF(list) = pictures;
    KVL_SELF(username_id) = Field(self, other, "Email", 210);
    KVL_SELF(password_id) = Field(self, other, "Password", 200, true);
    const VXRValue info = Make(self, other, ob_info);
    KVL_FIELD(info, description) =
        "Your password is kept on this computer and sent only over a secure connection to the planner's server.";
    KVL_SELF(password_info_id) = info;
    KVL_SELF(login_id) = TextButton(self, other, "Login", radius / 1.5);
    KVL_SELF(new_id) = TextButton(self, other, "Register", radius / 1.5);
    KVL_SELF(forgot_id) = TextButton(self, other, "Forgot password", 0);
    const double forgotW = LAYOUT_WIDTH_IN(font_button, "Forgot password") + E();
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_FIELD(KVL_SELF(forgot_id).Get(), w) = forgotW;
    KVL_SELF(first_name_id) = Field(self, other, "First name", std::floor(radius * 1.5));
    KVL_SELF(last_name_id) = Field(self, other, "Last name (optional)", std::floor(radius * 1.7));
    KVL_SELF(password_repeat_id) = Field(self, other, "Repeat password", std::floor(radius * 1.65), true);
    KVL_SELF(create_id) = TextButton(self, other, "Create User", radius / 1.1);
    KVL_SELF(login_instead_id) = TextButton(self, other, "Login instead", radius);
    KVL_SELF(finish_id) = TextButton(self, other, "Finish", std::floor(radius / 1.9));
    const VXRValue bar = Make(self, other, ob_scrollbar);
    KVL_SELF(scrollbar_id) = bar;
    KVL_CALL(instance_deactivate_object, bar);
    KVL_CALL(event_user, 0);
    tavrin::accounts::TellRefusedOpening(self, other);
}

// G1.
KVL_EVENT(ob_login, Other, 10) {
    KVL_ENTER_EVENT();
    ShowMode(self, other);
}

// G4. An account open in another program is neither downloaded into nor
// opened (account_lock.h).
KVL_EVENT(ob_login, Other, 11) {
    KVL_ENTER_EVENT();
    KVL_CALL(instance_destroy, double(ob_calendar));
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    if (tavrin::windows::Length(accounts) == 0) return;
    if (!tavrin::accounts::ClaimOpenAccount(self, other)) return;
    if (Online()) {
        KVL_WITH(double(ob_persistent)) KVL_BUILTIN_AT(alarm, 1) = 30000.0;
        KVL_CALL_SCRIPT(sc_download, accounts[0][3], accounts[0][4]);
    } else {
        KVL_CALL_SCRIPT(sc_load_account);
        KVL_CALL_SCRIPT(sc_load_image);
    }
}

// G3.
// An account open in another program: its file is not written.
KVL_EVENT(ob_login, Alarm, 0) {
    KVL_ENTER_EVENT();
    if (!tavrin::accounts::ClaimOpenAccount(self, other)) {
        KVL_SELF(new_account) = false;
        return;
    }
    if (bool(FieldOr(KVL_SELF(new_account), false))) {
        KVL_SELF(new_account) = false;
        WritePicture(self, other);
        KVL_CALL_SCRIPT(sc_save_account);
        KVL_CALL_SCRIPT(sc_save_image);
        KVL_CALL_SCRIPT(sc_load_account);
        KVL_CALL_SCRIPT(sc_load_image);
        return;
    }
    KVL_CALL(event_user, 1);
}

// G5: no reply came.
KVL_EVENT(ob_login, Alarm, 1) {
    KVL_ENTER_EVENT();
    const std::string kind = TextOf(FieldOr(KVL_SELF(waiting), ""));
    if (kind.empty() || kind == "files") return;
    KVL_SELF(waiting) = "";
    KVL_SELF(sent_password) = "";
    const VXRValue request = FieldOr(KVL_SELF(awaited_request), -1.0);
    if (tavrin::IsNumberValue(request) && request.AsReal() >= 0) HTTP_Cancel(int32_t(request.AsReal()));
    Tell(self, other, TitleOf(kind), "The server did not answer. Please try again.");
}

KVL_EVENT(ob_login, Step, 0) {
    KVL_ENTER_EVENT();
    const VXRValue finish = LOGIN_ID(finish_id);
    if (bool(FieldOr(KVL_SELF(save_loading), false)) && bool(KVL_CALL(sprite_exists, FieldOr(KVL_SELF(image), -1.0)))) {
        KVL_SELF(save_loading) = false;
        if (Live(self, other, finish)) KVL_FIELD(finish, disabled) = false;
    }
    const bool busy = !TextOf(FieldOr(KVL_SELF(waiting), "")).empty() || KVL_BUILTIN_AT(alarm, 0).Get().AsReal() > 0;
    switch (Mode(self, other)) {
    case 0: {
        const bool login = Took(self, other, LOGIN_ID(login_id)), fresh = Took(self, other, LOGIN_ID(new_id)),
                   forgot = Took(self, other, LOGIN_ID(forgot_id));
        if (busy) break;
        if (login)
            TryLogin(self, other);
        else if (fresh && NewAccountTyped(self, other))
            GoToMode(self, other, 1);
        else if (forgot)
            TryRecover(self, other);
        break;
    }
    case 1: {
        const bool create = Took(self, other, LOGIN_ID(create_id)),
                   instead = Took(self, other, LOGIN_ID(login_instead_id));
        if (busy) break;
        if (create)
            TryCreate(self, other);
        else if (instead)
            GoToMode(self, other, 0);
        break;
    }
    default:
        if (Took(self, other, finish) && !busy) Finish(self, other);
        break;
    }
}

// Tab: the focus to the mode's next field.
KVL_EVENT(ob_login, KeyPress, 9) {
    KVL_ENTER_EVENT();
    const std::vector<VXRValue> fields = TabOrder(self, other);
    if (fields.empty()) return;
    size_t next = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!Live(self, other, fields[i]) || !bool(FieldOr(KVL_FIELD(fields[i], active), false))) continue;
        KVL_FIELD(fields[i], active) = false;
        next = (i + 1) % fields.size();
        break;
    }
    if (Live(self, other, fields[next])) {
        KVL_FIELD(fields[next], active) = true;
        KVL_FIELD(fields[next], cursor_position_1) = 0.0;
        KVL_FIELD(fields[next], cursor_position_2) = double(TextIn(self, other, fields[next]).size());
    }
}

// Global left press: a saved account of the ring opens; on the last page the
// picture's square picks a picture.
KVL_EVENT(ob_login, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (tavrin::widgets::DialogOpen(self, other) || !TextOf(FieldOr(KVL_SELF(waiting), "")).empty() ||
        KVL_BUILTIN_AT(alarm, 0).Get().AsReal() > 0)
        return;
    const double mx = tavrin::widgets::MouseX(self), my = tavrin::widgets::MouseY(self);
    const int mode = Mode(self, other);
    if (mode == 2) {
        const Spot corner = PictureCorner(self, other);
        if (mx >= corner.x && mx < corner.x + kPicture && my >= corner.y && my < corner.y + kPicture &&
            !bool(FieldOr(KVL_SELF(save_loading), false)))
            KVL_CALL_SCRIPT(sc_get_open_filename, kPictureFilter, "", true);
        return;
    }
    if (mode != 0) return;
    const int n = Saved(self, other);
    const double half = E();
    for (int i = 0; i < n; ++i) {
        const Spot s = RingSpot(self, other, i, n);
        if (std::abs(mx - s.x) > half || std::abs(my - s.y) > half) continue;
        const VXRValue accounts = KVL_GLOBAL(accounts).Get();
        if (i > 0) KVL_GLOBAL(accounts) = tavrin::WithAccountRowFirst(accounts, i);
        KVL_SELF(new_account) = false;
        KVL_CALL(event_user, 1);
        return;
    }
}

// The ring of saved accounts (sign-in page) or the picture to pick (last
// page).
KVL_EVENT(ob_login, Draw, 0) {
    KVL_ENTER_EVENT();
    const int mode = Mode(self, other);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    if (mode == 0) {
        const VXRValue accounts = KVL_GLOBAL(accounts).Get();
        const VXRValue pictures = FieldOr(KVL_SELF(list), VXRValue());
        const int n = Saved(self, other);
        const double size = 2 * E();
        for (int i = 0; i < n; ++i) {
            const Spot s = RingSpot(self, other, i, n);
            const VXRValue picture = tavrin::windows::Elem(pictures, i);
            const double sprite =
                tavrin::IsIndexValue(picture) ? picture.AsReal() : double(assets::sprite::sp_profile_default);
            KVL_CALL(draw_sprite_stretched, sprite, 0, std::floor(s.x - size / 2), std::floor(s.y - size / 2), size,
                     size);
            const VXRValue row = tavrin::windows::Elem(accounts, i);
            std::string name = TextOf(KVL_CALL(string, tavrin::windows::Elem(row, 1)));
            if (name.empty()) name = TextOf(KVL_CALL(string, tavrin::windows::Elem(row, 3)));
            KVL_CALL(draw_text, std::floor(s.x), std::floor(s.y + size / 2 + 2),
                     KVL_CALL_SCRIPT(sc_text_clip, name.c_str(), 4 * E()));
        }
    } else if (mode == 2) {
        const Spot corner = PictureCorner(self, other);
        const VXRValue image = FieldOr(KVL_SELF(image), -1.0);
        const double sprite = image.AsReal() != -1 && bool(KVL_CALL(sprite_exists, image))
                                  ? image.AsReal()
                                  : double(assets::sprite::sp_profile_default);
        KVL_CALL(draw_sprite_stretched, sprite, 0, corner.x, corner.y, kPicture, kPicture);
        KVL_CALL(draw_text, std::floor(corner.x + kPicture / 2), std::floor(corner.y + kPicture + 5),
                 "Click the picture to choose your own (optional)");
    }
    KVL_CALL(draw_set_halign, fa_left);
}

// Draw end: the download's progress while the account waits for its files.
KVL_EVENT(ob_login, Draw, 73) {
    KVL_ENTER_EVENT();
    double max = 0, done = 0;
    bool waiting = false;
    KVL_WITH(double(ob_persistent)) {
        waiting = KVL_BUILTIN_AT(alarm, 1).Get().AsReal() > 0;
        max = tavrin::windows::Num(FieldOr(KVL_SELF(max_downloads), 0.0));
        done = tavrin::windows::Num(FieldOr(KVL_SELF(downloaded_fully), 0.0));
    }
    if (!waiting) return;
    std::string text = "Downloading your files...";
    if (max > 0) text += " " + std::to_string(int(done)) + " / " + std::to_string(int(max));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text, std::floor(KVL_BUILTIN(room_width).AsReal() / 2),
             std::floor(KVL_BUILTIN(room_height).AsReal() - 3 * E()), text.c_str());
    KVL_CALL(draw_set_halign, fa_left);
}

// Leaving the room (the room's end destroys the controller): a signed-in
// account that opened with no account file after its downloads gets one
// now (G3).
KVL_EVENT(ob_login, Destroy, 0) {
    KVL_ENTER_EVENT();
    if (TextOf(FieldOr(KVL_SELF(waiting), "")) == "files" &&
        bool(KVL_CALL(instance_exists, double(ob_persistent_events)))) {
        KVL_SELF(waiting) = "";
        const std::optional<std::string> path = tavrin::AccountFile(self, other, tavrin::accounts::kAccountFile);
        // (G7: a student on his way into the wizard gets it from its Finish.)
        if (path && !bool(KVL_GLOBAL(student_wizard)) && !bool(KVL_CALL_SCRIPT(sc_file_exists, path->c_str())))
            KVL_CALL_SCRIPT(sc_save_account);
    }
    FreeSprite(self, other, FieldOr(KVL_SELF(image), -1.0));
    const VXRValue pictures = FieldOr(KVL_SELF(list), VXRValue());
    for (int i = 0, n = tavrin::windows::Length(pictures); i < n; ++i)
        FreeSprite(self, other, tavrin::windows::Elem(pictures, i));
}

// The typed entries of the login form made the open account, row 0 (the
// former row 0 takes the new row's place); the calendars go and the
// controller opens the account a step later.
KVL_SCRIPT(sc_login) {
    KVL_ENTER_SCRIPT();
    KVL_WITH(double(ob_login)) {
        const std::string user = TextIn(self, other, LOGIN_ID(username_id));
        const std::string password = TextIn(self, other, LOGIN_ID(password_id));
        MakeOpenRow(self, other, kvl::Array{true, "", true, user.c_str(), password.c_str(), true});
        OpenNextStep(self, other);
    }
    return result;
}

// The address rule of sc_valid_email; a "#" passes as in it.
KVL_SCRIPT(sc_valid_email_with_hashtag) {
    KVL_ENTER_SCRIPT();
    result = bool(KVL_CALL_SCRIPT(sc_valid_email, KVL_ARG(0)));
    return result;
}
