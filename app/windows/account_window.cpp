// The "Account" window (account_window.h).
#include "app/windows/account_window.h"

#include <cmath>
#include <string>

#include "app/code.h"
#include "app/windows/window_shared.h"

namespace tavrin::windows {

namespace {

// Runs the account window from row 0 of the global `accounts`, whose elements 1, 2 and 3 serve as
// name, student flag and user name. Building comes first: it leaves the picture and the name
// field's id on the window instance, where arranging, drawing, committing and freeing find them.
// Drawing takes the text positions from the field, so arranging has to precede it. Edits stay in
// the field until the commit writes them to the row.
constexpr double kPicture = 100;

VXRValue OpenRow([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Elem(KVL_GLOBAL(accounts).Get(), 0);
}

// Text goes through atof, so "1" counts as set, while "0", "" and "true" do not, the last two
// having no leading number.
bool StudentFlag(const VXRValue& v) {
    if (tavrin::IsTextValue(v)) return std::atof(Text(v).c_str()) != 0;
    return Num(v) != 0;
}

VXRValue NameField(CInstance* self, [[maybe_unused]] CInstance* other) { return TAVRIN_SELF_OR(account_name_id, kNoone); }

}  // namespace

void BuildAccountWindow(CInstance* self, CInstance* other, const VXRValue& accent) {
    const VXRValue row = OpenRow(self, other);
    KVL_SELF(account_picture) = tavrin::ProfilePictureOf(self, other, row);
    const VXRValue field = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_text_line));
    KVL_SELF(account_name_id) = field;
    const std::string name = Text(KVL_CALL(string, Elem(row, 1)));
    KVL_WITH(field) {
        KVL_SELF(maximum_characters) = 200.0;
        KVL_SELF(text_actual) = name.c_str();
        KVL_SELF(text_initial) = "Your name...";
        KVL_SELF(color_accent) = accent;
    }
}

void ArrangeAccountWindow(CInstance* self, CInstance* other, const WindowRect& w) {
    const VXRValue field = NameField(self, other);
    if (!Live(self, other, field)) return;
    const double e = Num(KVL_GLOBAL(event_height_max).Get()), m = Num(KVL_GLOBAL(height_mid).Get());
    // With the window at x = 40 the picture spans 50 to 150 and the field starts at 160; the extra
    // row height in y leaves space for "Name:" above it.
    KVL_FIELD(field, x) = std::floor(w.x + kPicture + 20);
    KVL_FIELD(field, y) = std::floor(w.y + m + 10 + e);
    // Ends 10 pixels inside the window's right edge (120 + width - 130); a window narrower than
    // 130 gives 0, not a negative width.
    KVL_FIELD(field, w) = std::max(0.0, std::floor(w.w - kPicture - 30));
}

void DrawAccountWindow(CInstance* self, CInstance* other, const WindowRect& w) {
    const double e = Num(KVL_GLOBAL(event_height_max).Get()), m = Num(KVL_GLOBAL(height_mid).Get());
    const VXRValue picture = TAVRIN_SELF_OR(account_picture, double(assets::sprite::sp_profile_default));
    if (bool(KVL_CALL(sprite_exists, picture)))
        KVL_CALL(draw_sprite_stretched, picture, 0, std::floor(w.x + 10), std::floor(w.y + m + 10), kPicture,
                 kPicture);
    const VXRValue field = NameField(self, other);
    // The texts hang on the field's position, so without a live field only the picture is drawn.
    if (!Live(self, other, field)) return;
    const VXRValue row = OpenRow(self, other);
    const double x = Num(KVL_FIELD(field, x).Get()), y = Num(KVL_FIELD(field, y).Get());
    const double below = y + Num(TAVRIN_FIELD_OR(field, h, e)) + 10;
    const std::string user = "User name: " + Text(KVL_CALL(string, Elem(row, 3)));
    const char* kind = StudentFlag(Elem(row, 2)) ? "Account type: Student" : "Account type: Teacher";
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_text, x, std::floor(y - e), "Name:");
    const double room = std::max(0.0, w.x + w.w - x - 10);
    KVL_CALL(draw_text, x, std::floor(below), KVL_CALL_SCRIPT(sc_text_clip, user.c_str(), room));
    KVL_CALL(draw_text, x, std::floor(below + e), kind);
}

void CommitAccountWindow(CInstance* self, CInstance* other) {
    const VXRValue field = NameField(self, other);
    VXRValue accounts = KVL_GLOBAL(accounts).Get();
    // The length is tested before element 0 is looked at, and its kind before it is used as a row.
    if (!Live(self, other, field) || Length(accounts) == 0 || Elem(accounts, 0).Kind() != VALUE_ARRAY) return;
    const std::string name = Text(KVL_CALL(string, TAVRIN_FIELD_OR(field, text_actual, "")));
    VXRValue row = accounts[0];
    if (name.empty() || name == Text(KVL_CALL(string, Elem(row, 1)))) return;
    row(1) = name.c_str();
    KVL_CALL_SCRIPT(sc_save_account);
}

void FreeAccountWindow(CInstance* self, CInstance* other) {
    const VXRValue picture = TAVRIN_SELF_OR(account_picture, double(assets::sprite::sp_profile_default));
    // Only a picture loaded for this window is deleted; the default sprite is a shared asset that
    // other users still need.
    if (Num(picture, -1) >= 0 && Num(picture) != double(assets::sprite::sp_profile_default) &&
        bool(KVL_CALL(sprite_exists, picture)))
        KVL_CALL(sprite_delete, picture);
    // Back to the default, so a repeated call finds nothing to delete.
    KVL_SELF(account_picture) = double(assets::sprite::sp_profile_default);
}

}  // namespace tavrin::windows
