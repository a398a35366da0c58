// ob_window_statement and ob_window_question: the modal message dialog with
// its "Ok" button and the modal question dialog with its two buttons. Both
// make their buttons in their create event, draw a framed image over a veil
// that dims the room, close by their close box, and move by their title
// bar. The message dialog also closes by "Ok" and Enter and runs its
// action key; the question dialog answers by its buttons and runs the
// action of its type key.
#include <cmath>
#include <string>
#include <string_view>

#include "app/code.h"
#include "app/start/server_requests.h"
#include "app/text/text_layout.h"
#include "app/widgets/widget_geometry.h"
#include "app/widgets/widget_protocol.h"
#include "app/windows/dialog_geometry.h"
#include "runtime/script/value/string.h"

namespace {

using namespace tavrin::windows;
using tavrin::widgets::FieldOr;

constexpr double kNoone = -4;
constexpr double kCloseHover = 200;  // red 200, green 0, blue 0

std::string_view TextOf(const VXRValue& v) {
    const char* text = RValueText(&v);
    return text ? std::string_view(text) : std::string_view();
}

double HeightMid() { return ::kvl::Global(kvlv_height_mid).AsReal(); }

DialogBox Box(CInstance* self) {
    return {KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(), KVL_SELF(w).AsReal(), KVL_SELF(h).AsReal()};
}

bool PointerInCloseBox(CInstance* self) {
    return InCloseBox(Box(self), HeightMid(), KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal());
}

// The size, corner, colour and title of a new dialog, its drag state and
// the protocol's variables of a dialog drawn on the screen.
void DialogDefaults(CInstance* self) {
    const DialogBox box = NewDialog(KVL_GLOBAL(event_height_max).AsReal(), HeightMid(),
                                    KVL_BUILTIN(room_width).AsReal(), KVL_BUILTIN(room_height).AsReal());
    KVL_SELF(w) = box.w;
    KVL_SELF(h) = box.h;
    KVL_BUILTIN(x) = box.x;
    KVL_BUILTIN(y) = box.y;
    KVL_SELF(color) = KVL_GLOBAL(accent);
    KVL_SELF(title) = "Tavrin";
    KVL_SELF(text) = "";
    KVL_SELF(dragging) = false;
    KVL_SELF(x_offset) = 0.0;
    KVL_SELF(y_offset) = 0.0;
    KVL_SELF(draw_to_surface) = kNoone;
    KVL_SELF(draw_to_surface_x) = 0.0;
    KVL_SELF(draw_to_surface_y) = 0.0;
}

// A button of the dialog: on the dialog layer, drawn into the dialog.
VXRValue MakeButton(CInstance* self, CInstance* other, const char* text) {
    const VXRValue button = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_button));
    KVL_FIELD(button, text) = text;
    KVL_FIELD(button, h) = HeightMid();
    KVL_FIELD(button, draw_to_surface) = KVL_BUILTIN(id);
    return button;
}

// Puts `button` with its corner `inset` pixels inside the right edge, 5
// above the bottom edge, in the dialog's colour.
void PlaceButton(CInstance* self, CInstance* other, const VXRValue& button, double inset) {
    if (!KVL_CALL(instance_exists, button)) return;
    const Point p = ButtonCorner(Box(self), inset, KVL_FIELD(button, w).AsReal(), KVL_FIELD(button, h).AsReal());
    const VXRValue color = KVL_SELF(color);
    KVL_WITH(button) {
        KVL_BUILTIN(x) = p.x;
        KVL_BUILTIN(y) = p.y;
        KVL_SELF(color) = color;
    }
}

// The course word in lower case, as the shift row writes it.
std::string CourseWordLower(CInstance* self, CInstance* other) {
    const VXRValue word = KVL_CALL(string_lower, KVL_CALL(string, KVL_GLOBAL(terminology_course)));
    return std::string(TextOf(word));
}

// The question dialog's shift row, when it has a field: the label, and the
// course's first and last date moved by the typed days, right of the field.
void PaintShiftRow(CInstance* self, CInstance* other) {
    const VXRValue field = FieldOr(KVL_SELF(shift_amount_id), kNoone);
    if (field.AsReal() == kNoone || !KVL_CALL(instance_exists, field)) return;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double fx = KVL_FIELD(field, x).AsReal(), fy = KVL_FIELD(field, y).AsReal();
    const std::string label = "Shift " + CourseWordLower(self, other) + ":";
    KVL_CALL(draw_text, 5, std::floor(fy - y), label.c_str());
    const VXRValue typed = KVL_CALL(string, KVL_FIELD(field, text_actual));
    const double days = ShiftDays(TextOf(typed));
    const double editor = double(assets::object::ob_course_editor);
    const auto dateText = [&](double date) {
        const int month = KVL_CALL(date_get_month, date).AsInt32();
        const VXRValue name = KVL_CALL(string, KVL_GLOBAL(month_3)[month - 1].Get());
        const VXRValue day = KVL_CALL(string, KVL_CALL(date_get_day, date));
        const VXRValue year = KVL_CALL(string, KVL_CALL(date_get_year, date));
        return std::string(TextOf(name)) + " " + std::string(TextOf(day)) + ", " + std::string(TextOf(year));
    };
    const std::string range = "(" + dateText(KVL_FIELD(editor, course_start).AsReal() + days) + " - " +
                              dateText(KVL_FIELD(editor, course_end).AsReal() + days) + ")";
    KVL_CALL(draw_text, std::floor(fx - x + KVL_FIELD(field, w).AsReal() + 5), std::floor(fy - y), range.c_str());
}

// Draw begin: the frame, the title bar, the message and the close box into
// the dialog's surface, which is kept at the dialog's size.
void PaintFrame(CInstance* self, CInstance* other, bool question) {
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal(), bar = HeightMid();
    const VXRValue surface = KVL_SELF(surface);
    if (!KVL_CALL(surface_exists, surface)) {
        KVL_SELF(surface) = KVL_CALL(surface_create, w + 1, h + 1);
    } else if (KVL_CALL(surface_get_width, surface).AsReal() != std::floor(w) ||
               KVL_CALL(surface_get_height, surface).AsReal() != std::floor(h)) {
        KVL_CALL(surface_resize, surface, w, h);
    }
    const double color = KVL_SELF(color).AsReal();
    const double titleColor = tavrin::text::TextColorFor(
        color, bool(KVL_GLOBAL(dark_mode)), KVL_GLOBAL(primary).AsReal(), KVL_GLOBAL(primary_inverse).AsReal());
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, 0, 0, w, h, false);
    KVL_CALL(draw_set_colour, color);
    KVL_CALL(draw_rectangle, 1, 1, w - 2, h - 2, true);
    KVL_CALL(draw_rectangle, 0, 0, w, bar, false);
    KVL_CALL(draw_set_colour, titleColor);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    KVL_CALL(draw_text, 5, std::floor(bar / 2), KVL_SELF(title));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text_ext, 5, std::floor(bar + 5), KVL_SELF(text), -1, w - 10);
    if (question) PaintShiftRow(self, other);
    if (PointerInCloseBox(self)) {
        KVL_CALL(draw_set_colour, kCloseHover);
        KVL_CALL(draw_rectangle, w - bar, 0, w, bar, false);
    }
    KVL_CALL(draw_set_colour, titleColor);
    const double q = bar / 4;
    KVL_CALL(draw_line_width, w - bar + q, q, w - q, bar - q, 2);
    KVL_CALL(draw_line_width, w - q, q, w - bar + q, bar - q, 2);
    KVL_CALL(surface_reset_target);
}

// Draw end: the veil over everything drawn so far, then the image.
void PaintVeil(CInstance* self, CInstance* other) {
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_set_alpha, 0.5);
    KVL_CALL(draw_rectangle, 0, 0, KVL_BUILTIN(room_width), KVL_BUILTIN(room_height), false);
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_surface, KVL_SELF(surface), std::floor(KVL_BUILTIN(x).AsReal()), std::floor(KVL_BUILTIN(y).AsReal()));
}

void FreeSurface(CInstance* self, CInstance* other) {
    if (KVL_CALL(surface_exists, KVL_SELF(surface))) KVL_CALL(surface_free, KVL_SELF(surface));
}

void DestroyIfThere(CInstance* self, CInstance* other, const kvl::Var& v) {
    const VXRValue target = FieldOr(v, kNoone);
    if (target.AsReal() != kNoone && KVL_CALL(instance_exists, target)) KVL_CALL(instance_destroy, target);
}

// Drag start: a press in the grab area begins a move.
bool DragStart(CInstance* self) {
    const double gestures = double(assets::object::ob_gestures);
    const double sx = KVL_FIELD(gestures, start_pos_x).AsReal(), sy = KVL_FIELD(gestures, start_pos_y).AsReal();
    if (!InGrabArea(Box(self), HeightMid(), sx, sy)) return false;
    KVL_SELF(dragging) = true;
    KVL_SELF(x_offset) = sx - KVL_BUILTIN(x).AsReal();
    KVL_SELF(y_offset) = sy - KVL_BUILTIN(y).AsReal();
    return true;
}

// Drag move: the corner follows the pointer within the limits, then the
// dialog's placement routine (user event `place`) runs.
void DragMove(CInstance* self, CInstance* other, int place) {
    if (!bool(KVL_SELF(dragging))) return;
    const Point p =
        DraggedCorner(Box(self), KVL_SELF(x_offset).AsReal(), KVL_SELF(y_offset).AsReal(),
                      KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal(), KVL_BUILTIN(room_width).AsReal(),
                      KVL_BUILTIN(room_height).AsReal(), KVL_GLOBAL(event_height_max).AsReal(), HeightMid());
    KVL_BUILTIN(x) = p.x;
    KVL_BUILTIN(y) = p.y;
    KVL_CALL(event_user, place);
}

}  // namespace

// ---- The message dialog ---------------------------------------------------------

KVL_EVENT(ob_window_statement, Create, 0) {
    KVL_ENTER_EVENT();
    DialogDefaults(self);
    KVL_SELF(id_text) = "";
    KVL_SELF(button) = MakeButton(self, other, "Ok");
    KVL_CALL(event_user, 0);
    KVL_SELF(surface) = KVL_CALL(surface_create, KVL_SELF(w).AsReal() + 1, KVL_SELF(h).AsReal() + 1);
    KVL_BUILTIN_AT(alarm, 0) = 1.0;
}

// The height fitted to the message, one step after the caller set it; the
// top edge stays.
KVL_EVENT(ob_window_statement, Alarm, 0) {
    KVL_ENTER_EVENT();
    const double w = KVL_SELF(w).AsReal();
    KVL_SELF(h) = HeightMid() * 2 + 15 + KVL_CALL(string_height_ext, KVL_SELF(text), -1, w - 10).AsReal();
    KVL_CALL(event_user, 0);
}

// "Ok" closes the dialog.
KVL_EVENT(ob_window_statement, Step, 0) {
    KVL_ENTER_EVENT();
    const VXRValue button = KVL_SELF(button);
    if (KVL_CALL(instance_exists, button) && bool(KVL_FIELD(button, pressed))) KVL_CALL(instance_destroy);
}

// Places the button.
KVL_EVENT(ob_window_statement, Other, 10) {
    KVL_ENTER_EVENT();
    PlaceButton(self, other, KVL_SELF(button), 5);
}

// A click on the close box closes the dialog.
KVL_EVENT(ob_window_statement, Other, 21) {
    KVL_ENTER_EVENT();
    if (PointerInCloseBox(self)) KVL_CALL(instance_destroy);
}

KVL_EVENT(ob_window_statement, Other, 23) {
    KVL_ENTER_EVENT();
    if (DragStart(self)) KVL_CALL(event_user, 0);
}

KVL_EVENT(ob_window_statement, Other, 24) {
    KVL_ENTER_EVENT();
    DragMove(self, other, 0);
}

KVL_EVENT(ob_window_statement, Other, 25) {
    KVL_ENTER_EVENT();
    KVL_SELF(dragging) = false;
}

// Enter closes every message dialog.
KVL_EVENT(ob_window_statement, KeyPress, 13) {
    KVL_ENTER_EVENT();
    KVL_CALL(instance_destroy);
}

KVL_EVENT(ob_window_statement, Draw, 72) {
    KVL_ENTER_EVENT();
    PaintFrame(self, other, false);
}

KVL_EVENT(ob_window_statement, Draw, 73) {
    KVL_ENTER_EVENT();
    PaintVeil(self, other);
}

// The action of the key, then the image and the button go.
KVL_EVENT(ob_window_statement, Destroy, 0) {
    KVL_ENTER_EVENT();
    if (TextOf(FieldOr(KVL_SELF(id_text), "")) == "new_student_created")
        KVL_CALL(room_goto, double(assets::room::rm_dashboard));
    FreeSurface(self, other);
    DestroyIfThere(self, other, KVL_SELF(button));
}

// ---- The question dialog --------------------------------------------------------

KVL_EVENT(ob_window_question, Create, 0) {
    KVL_ENTER_EVENT();
    DialogDefaults(self);
    KVL_SELF(type) = "";
    KVL_SELF(button_0) = MakeButton(self, other, "Ok");
    KVL_SELF(button_1) = MakeButton(self, other, "Cancel");
    KVL_SELF(surface) = KVL_CALL(surface_create, KVL_SELF(w).AsReal() + 1, KVL_SELF(h).AsReal() + 1);
    KVL_SELF(shift_amount_id) = kNoone;
    KVL_CALL(event_user, 1);
}

// Layout: the second button 5 pixels inside the right edge, the first 5
// pixels to its left, both 5 above the bottom edge; the shift field, when
// there is one, right of its label, a row above the buttons.
KVL_EVENT(ob_window_question, Other, 11) {
    KVL_ENTER_EVENT();
    const VXRValue first = KVL_SELF(button_0), second = KVL_SELF(button_1);
    const double secondW = KVL_CALL(instance_exists, second) ? KVL_FIELD(second, w).AsReal() : 0;
    PlaceButton(self, other, first, 10 + secondW);
    PlaceButton(self, other, second, 5);
    const VXRValue field = FieldOr(KVL_SELF(shift_amount_id), kNoone);
    if (field.AsReal() == kNoone || !KVL_CALL(instance_exists, field)) return;
    const std::string label = "Shift " + CourseWordLower(self, other) + ": ";
    const double fx = std::floor(KVL_BUILTIN(x).AsReal() + 5 + KVL_CALL(string_width, label.c_str()).AsReal());
    const double fy = std::floor(KVL_BUILTIN(y).AsReal() + KVL_SELF(h).AsReal() - HeightMid() - 10 -
                                 KVL_GLOBAL(event_height_max).AsReal());
    KVL_WITH(field) {
        KVL_BUILTIN(x) = fx;
        KVL_BUILTIN(y) = fy;
    }
}

// The click, after the buttons had it: the close box, the first button
// (and for an update whose download the browser was given, the program
// ends), the second; else nothing.
KVL_EVENT(ob_window_question, Other, 21) {
    KVL_ENTER_EVENT();
    const auto pressed = [&](const VXRValue& b) {
        return bool(KVL_CALL(instance_exists, b)) && bool(KVL_FIELD(b, pressed));
    };
    if (PointerInCloseBox(self)) {
        KVL_CALL(event_user, 0);
    } else if (pressed(KVL_SELF(button_0))) {
        const std::string type(TextOf(KVL_SELF(type)));
        KVL_CALL(event_user, 0);
        // The answer opens only a plain https address; with any other the
        // program goes on, as nothing was handed over.
        if (type == "update" &&
            tavrin::IsOfferableUpdateAddress(TextOf(KVL_CALL(string, KVL_GLOBAL(update_server_file)))))
            KVL_CALL(game_end);
    } else if (pressed(KVL_SELF(button_1))) {
        KVL_CALL(event_user, 0);
    }
}

KVL_EVENT(ob_window_question, Other, 23) {
    KVL_ENTER_EVENT();
    DragStart(self);
}

KVL_EVENT(ob_window_question, Other, 24) {
    KVL_ENTER_EVENT();
    DragMove(self, other, 1);
}

KVL_EVENT(ob_window_question, Other, 25) {
    KVL_ENTER_EVENT();
    KVL_SELF(dragging) = false;
}

KVL_EVENT(ob_window_question, Draw, 72) {
    KVL_ENTER_EVENT();
    PaintFrame(self, other, true);
}

KVL_EVENT(ob_window_question, Draw, 73) {
    KVL_ENTER_EVENT();
    PaintVeil(self, other);
}

KVL_EVENT(ob_window_question, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
    DestroyIfThere(self, other, KVL_SELF(button_0));
    DestroyIfThere(self, other, KVL_SELF(button_1));
    DestroyIfThere(self, other, KVL_SELF(shift_amount_id));
}
