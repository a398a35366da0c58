// The assignment details pop-up's panel, painted in room coordinates: the
// frame and title bar in the course's colour with the course name and the
// close box, the connector to the item, and the labelled rows (name, the
// description with its links, expected time, mark weight). Its checklist and
// edit button draw themselves on "la_12".
#include <string>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/widgets/item_popup.h"
#include "app/windows/window_shared.h"

namespace {

using tavrin::windows::Elem;
using tavrin::windows::kNoone;
using tavrin::windows::Live;
using tavrin::windows::Num;
using namespace tavrin::widgets;

#define POPUP_NUM(name) Num(TAVRIN_SELF_OR(name, 0.0))

// "label" in the course colour at (x, r), `value` after it and a space.
void LabelRow(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& colour, double x, double r,
              const char* label, const VXRValue& value) {
    KVL_CALL(draw_set_colour, colour);
    KVL_CALL(draw_text, x, r, label);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
    const std::string spaced = std::string(label) + " ";
    KVL_CALL(draw_text, x + Num(KVL_CALL(string_width, spaced.c_str())), r, value);
}

}  // namespace

KVL_EVENT(ob_course_event_details, Draw, 0) {
    KVL_ENTER_EVENT();
    if (!PopupItemExists(self, other)) return;
    const VXRValue item = KVL_SELF(active_event).Get();
    const VXRValue course = TAVRIN_FIELD_OR(item, course, kNoone);
    if (!Live(self, other, course)) return;
    const VXRValue row =
        Elem(TAVRIN_FIELD_OR(course, course_content, kNoone), int(Num(TAVRIN_FIELD_OR(item, course_item, -1.0), -1)));
    const VXRValue colour = TAVRIN_FIELD_OR(course, color, 0.0);
    const double e = Num(KVL_GLOBAL(event_height_max).Get());
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    DrawPopupFrame(self, other, colour, TAVRIN_FIELD_OR(course, course_name, ""), POPUP_NUM(h));

    double r = y + e + 10;
    LabelRow(self, other, colour, x + 5, r, "Name:", Elem(row, 0));
    r += e;
    KVL_CALL_SCRIPT(sc_draw_text_links, x + 5, r, TAVRIN_SELF_OR(line, kNoone), TAVRIN_SELF_OR(line_links, kNoone), 0,
                    0, KVL_GLOBAL(blue).Get(), false, true);
    // The first line begins with "Description: ": its label is painted over
    // in the course colour.
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary).Get());
    KVL_CALL(draw_rectangle, x + 5, r, x + 5 + Num(KVL_CALL(string_width, "Description:")), r + e, false);
    KVL_CALL(draw_set_colour, colour);
    KVL_CALL(draw_text, x + 5, r, "Description:");

    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, kNoone);
    const double listH = Live(self, other, tasks) ? Num(TAVRIN_FIELD_OR(tasks, h, 0.0)) : 0;
    KVL_SELF(h) = POPUP_NUM(h_initial) + POPUP_NUM(offset_after_date) + listH + POPUP_NUM(description_h);
    r += POPUP_NUM(description_h);
    LabelRow(self, other, colour, x + 5, r, "Expected time:", KVL_CALL_SCRIPT(sc_time_duration_to_text, Elem(row, 2)));
    r += e;
    LabelRow(self, other, colour, x + 5, r, "Mark weight:", KVL_CALL(string, Elem(row, 4)));
}
