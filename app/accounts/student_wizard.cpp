// ob_student_wizard, the first run of a student account a teacher made: the
// teacher's welcome text, the student's picture (a press on it picks one
// through the open dialog) and name, and "Finish", which keeps the name and
// the picture and opens the account.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/accounts/account_scripts.h"
#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace assets::object;
using tavrin::TextOf;
using tavrin::widgets::FieldOr;

// The id handed to Live when an instance variable holds none.
constexpr double kNone = -4;
// Side of the square picture, shared by layout, hit test and drawing so that they agree.
constexpr double kPicture = 100;

// Anything that is not a number counts as 0, so a missing flag reads as off.
double Num(const VXRValue& v) { return tavrin::IsNumberValue(v) ? v.AsReal() : 0; }
#define WIZ_GLOBAL(name) Num(KVL_GLOBAL(name).Get())
#define WIZ_NUM(name) Num(FieldOr(KVL_SELF(name), 0.0))

bool Live(CInstance* self, CInstance* other, const VXRValue& id) { return tavrin::IsLiveInstance(self, other, id); }

// The column the wizard lays out, centred in the room.
struct Column {
    double left, w, top, textH;
};

// Measures the column afresh on each call, so it follows changes of room size and text. It leaves
// font_main as the drawing font, because the text height depends on the font set; a caller that
// draws must set its own font afterwards.
Column ColumnOf(CInstance* self, [[maybe_unused]] CInstance* other) {
    const double e = WIZ_GLOBAL(event_height_max);
    const double rw = KVL_BUILTIN(room_width).AsReal(), rh = KVL_BUILTIN(room_height).AsReal();
    // With e = 20 a room 800 wide gives w = 600 and left = 100; one 400 wide gives 380 and 10.
    const double w = std::min(30 * e, std::max(0.0, rw - 20));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const double textH = KVL_CALL(string_height_ext, KVL_GLOBAL(student_wizard_text), -1, w).AsReal();
    // Adds up the rows that PictureTop and Place lay out, so a change of spacing there must be
    // made here too. With e = 20 and textH = 60 the total is 400: a room 600 high puts top at 100,
    // while one 300 high would give -50 and is held at e.
    const double total = 2 * e + textH + 20 + kPicture + e + 20 + 2 * e + 2 * e + 20 + 2 * e;
    return {std::floor((rw - w) / 2), w, std::max(e, std::floor((rh - total) / 2)), textH};
}

// Top 100, e 20 and textH 60 put the picture at 220.
double PictureTop(const Column& c, double e) { return std::floor(c.top + 2 * e + c.textH + 20); }

// The right and bottom edges are exclusive: with left 100 and w 600 the picture takes x from 350
// up to, but not including, 450. Draw must place it at the same spot.
bool OverPicture(CInstance* self, CInstance* other, double mx, double my) {
    const Column c = ColumnOf(self, other);
    const double left = std::floor(c.left + (c.w - kPicture) / 2), top = PictureTop(c, WIZ_GLOBAL(event_height_max));
    return mx >= left && mx < left + kPicture && my >= top && my < top + kPicture;
}

// Runs on Create and on every Step, so positions set elsewhere on these two instances do not last.
// Either may be gone, hence the separate checks.
void Place(CInstance* self, CInstance* other) {
    const Column c = ColumnOf(self, other);
    const double e = WIZ_GLOBAL(event_height_max);
    const VXRValue field = FieldOr(KVL_SELF(name_id), kNone), finish = FieldOr(KVL_SELF(finish_id), kNone);
    // The second e leaves room for the "Your name:" label, which Draw puts e above the field. A
    // picture top of 220 with e = 20 gives 380.
    const double fieldY = PictureTop(c, e) + kPicture + e + 20 + e;
    if (Live(self, other, field)) {
        KVL_FIELD(field, x) = c.left;
        KVL_FIELD(field, y) = fieldY;
        KVL_FIELD(field, w) = c.w;
    }
    if (Live(self, other, finish)) {
        // While the button has no width yet it counts as 0 and the left edge sits at the column's
        // centre; a later Step corrects it.
        KVL_FIELD(finish, x) = std::floor(c.left + (c.w - Num(FieldOr(KVL_FIELD(finish, w), 0.0))) / 2);
        KVL_FIELD(finish, y) = std::floor(fieldY + 2 * e + 20);
    }
}

// Tells a picked picture from the default sprite, which is a shared asset and must not be deleted.
bool HasPictureOfItsOwn(CInstance* self, [[maybe_unused]] CInstance* other) {
    const VXRValue sprite = FieldOr(KVL_SELF(sprite), double(assets::sprite::sp_profile_default));
    return tavrin::IsIndexValue(sprite) && sprite.AsReal() >= 0 &&
           sprite.AsReal() != double(assets::sprite::sp_profile_default);
}

// Finish: the name and a loaded picture kept in the account's files, the
// wizard done, and the account opened again from those files.
void Finish(CInstance* self, CInstance* other) {
    VXRValue accounts = KVL_GLOBAL(accounts).Get();
    // Without an account row nothing is saved and the wizard stays open.
    if (accounts.Kind() != VALUE_ARRAY || accounts.ArrayLength() == 0 || accounts[0].Kind() != VALUE_ARRAY) return;
    VXRValue row = accounts[0];
    const VXRValue field = FieldOr(KVL_SELF(name_id), kNone);
    const std::string name = Live(self, other, field) ? TextOf(FieldOr(KVL_FIELD(field, text_actual), "")) : "";
    // An empty field keeps the name already in the row.
    if (!name.empty()) row(1) = name.c_str();
    // Entry 0 is set only after the picture was really saved; a failed save still lets the name be
    // kept and the wizard finish.
    if (WIZ_NUM(picture_ready) != 0 && tavrin::SaveProfilePicture(self, other, KVL_SELF(sprite).Get())) {
        row(0) = true;
        KVL_CALL_SCRIPT(sc_save_image);
    }
    KVL_GLOBAL(student_wizard) = false;
    KVL_GLOBAL(student_wizard_text) = "";
    // The row and the wizard globals are set before this save, and the load comes last because it
    // reads the account back from its files.
    KVL_CALL_SCRIPT(sc_save_account);
    tavrin::accounts::GiveUpRecords(self, other);
    KVL_CALL_SCRIPT(sc_load_account);
}

}  // namespace

KVL_EVENT(ob_student_wizard, Create, 0) {
    KVL_ENTER_EVENT();
    // Made only when none exists, and before the globals below are read.
    if (!bool(KVL_CALL(instance_exists, double(ob_globals))))
        KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_globals));
    KVL_SELF(sprite) = double(assets::sprite::sp_profile_default);
    KVL_SELF(save_loading) = false;
    KVL_SELF(picture_ready) = false;
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    // Without an account the row is an empty value, not an array, so the name falls back to "".
    const VXRValue row = accounts.Kind() == VALUE_ARRAY && accounts.ArrayLength() > 0 ? accounts[0] : VXRValue();
    const std::string name = row.Kind() == VALUE_ARRAY && row.ArrayLength() > 1 ? TextOf(row[1]) : "";
    const VXRValue field = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_text_line));
    KVL_SELF(name_id) = field;
    KVL_FIELD(field, maximum_characters) = 200.0;
    KVL_FIELD(field, text_actual) = name.c_str();
    KVL_FIELD(field, text_initial) = "Your name...";
    KVL_FIELD(field, color_accent) = KVL_GLOBAL(accent).Get();
    const VXRValue finish = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_button));
    KVL_SELF(finish_id) = finish;
    KVL_FIELD(finish, text) = "Finish";
    KVL_FIELD(finish, color) = KVL_GLOBAL(accent).Get();
    // Placed at once, so neither instance waits at 0, 0 for the first Step.
    Place(self, other);
}

// A press on the picture picks another one.
KVL_EVENT(ob_student_wizard, Mouse, 53) {
    KVL_ENTER_EVENT();
    // Ignored while a picture is loading, so a second one cannot be asked for before the first
    // settles.
    if (WIZ_NUM(save_loading) != 0) return;
    if (!OverPicture(self, other, KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal())) return;
    KVL_CALL_SCRIPT(sc_get_open_filename, "Image|*.jpg;*.png", "", true);
}

// Image loaded: the picked picture is there, or the default one again.
KVL_EVENT(ob_student_wizard, Other, 60) {
    KVL_ENTER_EVENT();
    if (WIZ_NUM(save_loading) == 0) return;
    const VXRValue map = KVL_BUILTIN(async_load);
    const VXRValue id = KVL_CALL(ds_map_find_value, map, "id");
    const VXRValue held = FieldOr(KVL_SELF(sprite), -1.0);  // a sprite reference
    // The event may report some other image, so only the id of the sprite held here counts;
    // otherwise save_loading stays set and the wait goes on.
    if (!tavrin::IsNumberValue(id) || !tavrin::IsIndexValue(held) || id.AsReal() != held.AsReal()) return;
    KVL_SELF(save_loading) = false;
    const VXRValue status = KVL_CALL(ds_map_find_value, map, "status");
    const bool loaded = tavrin::IsNumberValue(status) && status.AsReal() == 0;
    if (!loaded) {
        // The failed sprite is deleted and replaced by the default together, so Draw and Destroy
        // are not left with a dead id.
        if (bool(KVL_CALL(sprite_exists, id))) KVL_CALL(sprite_delete, id);
        KVL_SELF(sprite) = double(assets::sprite::sp_profile_default);
    }
    KVL_SELF(picture_ready) = loaded;
}

KVL_EVENT(ob_student_wizard, Step, 0) {
    KVL_ENTER_EVENT();
    Place(self, other);
    const VXRValue finish = FieldOr(KVL_SELF(finish_id), kNone);
    if (!Live(self, other, finish) || Num(FieldOr(KVL_FIELD(finish, pressed), 0.0)) == 0) return;
    // Cleared before the loading check, so a press made during a load is dropped rather than acted
    // on later.
    KVL_FIELD(finish, pressed) = false;
    if (WIZ_NUM(save_loading) != 0) return;  // the picked picture is still loading
    Finish(self, other);
}

KVL_EVENT(ob_student_wizard, Draw, 0) {
    KVL_ENTER_EVENT();
    const Column c = ColumnOf(self, other);
    const double e = WIZ_GLOBAL(event_height_max);
    const double rw = KVL_BUILTIN(room_width).AsReal(), rh = KVL_BUILTIN(room_height).AsReal();
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    // Fills the whole room first; everything after is drawn over it.
    KVL_CALL(draw_rectangle, 0, 0, rw, rh, false);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
    const double cx = std::floor(c.left + c.w / 2);
    KVL_CALL(draw_text, cx, c.top, "Welcome to Tavrin!");
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_text_ext, cx, std::floor(c.top + 2 * e), KVL_GLOBAL(student_wizard_text), -1, c.w);
    const double top = PictureTop(c, e);
    const VXRValue sprite = FieldOr(KVL_SELF(sprite), double(assets::sprite::sp_profile_default));
    if (tavrin::IsIndexValue(sprite) && bool(KVL_CALL(sprite_exists, sprite)))
        KVL_CALL(draw_sprite_stretched, sprite, 0, std::floor(cx - kPicture / 2), top, kPicture, kPicture);
    KVL_CALL(draw_text, cx, top + kPicture + 5, "Click the picture to choose your own");
    // Back to left alignment for the label, and left that way for whatever draws next.
    KVL_CALL(draw_set_halign, fa_left);
    const VXRValue field = FieldOr(KVL_SELF(name_id), kNone);
    // Taken from the field's own y, so the label follows Place: a field at 380 with e = 20 has its
    // label at 360.
    if (Live(self, other, field))
        KVL_CALL(draw_text, c.left, std::floor(Num(FieldOr(KVL_FIELD(field, y), 0.0)) - e), "Your name:");
}

// A picked picture belongs to this instance and is freed with it; the default sprite is left
// alone.
KVL_EVENT(ob_student_wizard, Destroy, 0) {
    KVL_ENTER_EVENT();
    if (HasPictureOfItsOwn(self, other) && bool(KVL_CALL(sprite_exists, KVL_SELF(sprite))))
        KVL_CALL(sprite_delete, KVL_SELF(sprite));
}
