// ob_days, the controller of the day/week room: which days are shown, the
// header's controls and their presses (Today, back, forward, the zoom of the
// day view, the due-dates filter), paging with the wheel, the title for the
// header's free width, and the header's drawing (title, weekdays or hours).
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/view_controls.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

VXRValue Strip(CInstance* self, CInstance* other) { return One(self, other, double(ob_days_top)); }
VXRValue Area(CInstance* self, CInstance* other) { return One(self, other, double(ob_days_bottom)); }
// One text line of the header: weekday names are drawn 2 * E above its bottom edge, day numbers
// and hour ticks start E above it.
double E([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) { return VIEWS_GLOBAL_NUM(event_height_max); }

// Measuring leaves `font` as the current draw font, so a caller has to set its own font again
// before it measures or draws anything else.
double TextWidth(CInstance* self, CInstance* other, const VXRValue& font, const char* text) {
    KVL_CALL(draw_set_font, font);
    return Num(KVL_CALL(string_width, text));
}

// Every control starts at the controller's right edge, so x and w must be set before the first
// call; sc_rm_calendar_days_arrange_objects lays the header out once all controls exist.
VXRValue MakeControl(CInstance* self, CInstance* other, double object) {
    return KVL_CALL(instance_create_layer, Num(KVL_BUILTIN(x).Get()) + Num(KVL_SELF(w).Get()),
                    KVL_BUILTIN(y), "la_10", object);
}

// The first shown day of the controller from the shared view date.
void DeriveStart(CInstance* self, CInstance* other) {
    // The view date lives on ob_persistent, and today stands in when it gives none. `days` must
    // already be set on the controller, since the first shown day depends on it.
    const VXRValue persistent = One(self, other, double(ob_persistent));
    const double viewDate = VIEWS_NUM(persistent, view_date, VIEWS_GLOBAL_NUM(today));
    KVL_SELF(view_start_date) = FirstShown(self, other, viewDate, ShownDays(Num(KVL_SELF(days).Get())));
}

// Both view parts repaint from their top.
void ResetParts(CInstance* self, CInstance* other) {
    for (const VXRValue& part : {Strip(self, other), Area(self, other)}) {
        // A part that does not exist is skipped. For the others the scroll offset goes back to 0,
        // as an offset from the old range means nothing in the new one.
        if (!Live(self, other, part)) continue;
        KVL_FIELD(part, update) = true;
        KVL_FIELD(part, draw_y_offset) = 0.0;
    }
}

// The new range's schedule and event blocks: the scheduler's run for the
// range (the blocks of the work and chores, and the layout pass; through the
// script table, as the scheduler is called elsewhere), then the
// strip's rebuild of its event blocks, which ends with a run of its own
// over the new blocks. The header is then laid out again: its controls
// stand after the title, which the new range changes (a wider title would
// run into them).
void ShowNewRange(CInstance* self, CInstance* other) {
    // The caller must have run DeriveStart first: the scheduler and the strip's rebuild work on
    // the range that starts at view_start_date.
    ResetParts(self, other);
    KVL_CALL_SCRIPT_INDEX(sc_ai_change, false, false);
    KVL_WITH(double(ob_days_top)) KVL_CALL(event_user, 0);
    KVL_CALL_SCRIPT(sc_rm_calendar_days_arrange_objects);
}

// Back or forward by `sign` times the shown days (buttons and wheel).
void Page(CInstance* self, CInstance* other, int sign) {
    // Paging goes by whole views, so none of the days shown before stay in view: with 7 days and
    // sign -1 the view date moves by -7, with 1 day by -1.
    const int days = ShownDays(Num(KVL_SELF(days).Get()));
    KVL_WITH(double(ob_persistent)) {
        KVL_SELF(view_date) = KVL_CALL(date_inc_day, KVL_SELF(view_date), sign * days);
        // The date is moved on one instance only, the loop ending after the first.
        break;
    }
    KVL_WITH(double(ob_days_top)) KVL_BUILTIN_AT(alarm, 9) = 1.0;
    // The start date is read back from the view date just moved, so this has to follow the change
    // above and come before the new range is planned.
    DeriveStart(self, other);
    ShowNewRange(self, other);
    KVL_CALL_SCRIPT(sc_save_view);
}

// A zoom toggle pressed: its zoom, both looks, the strip's scale, a replan.
void Zoom(CInstance* self, CInstance* other, bool school) {
    const VXRValue pressed = school ? KVL_SELF(toggle_school_id).Get() : KVL_SELF(toggle_24_id).Get();
    // The flag is cleared first so that the press is handled once; the two RadioLook calls below
    // then show which zoom is chosen.
    KVL_FIELD(pressed, pressed) = false;
    KVL_GLOBAL(day_display_type) = school ? "school" : "24";
    RadioLook(self, other, KVL_SELF(toggle_school_id).Get(), school);
    RadioLook(self, other, KVL_SELF(toggle_24_id).Get(), !school);
    const VXRValue strip = Strip(self, other);
    if (Live(self, other, strip)) {
        KVL_FIELD(strip, update) = true;
        // The minute width depends on the zoom, so it is worked out anew after day_display_type
        // has changed. The day count is 1 because Step calls this in the day view only.
        KVL_FIELD(strip, minute_w) = MinuteWidth(self, other, VIEWS_NUM(strip, w, 950), 1);
    }
    KVL_CALL_SCRIPT(sc_ai_change, false, false);
}

// Only a student can be refused, and only without permission 9 and when not loaded by a teacher.
// For any other account the first test already decides.
bool FilterAllowed(CInstance* self, CInstance* other) {
    const bool student = Flag(Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 2));
    return !student || Permission(self, other, 9) || Flag(KVL_GLOBAL(loaded_student_from_teacher).Get());
}

VXRValue TextButton(CInstance* self, CInstance* other, const char* text) {
    return HeaderTextButton(self, other, text, "la_10");
}
VXRValue PictureButton(CInstance* self, CInstance* other, double sprite) {
    return HeaderPictureButton(self, other, sprite, "la_10");
}

// The wheel over the view pages it unless something else takes the notch.
void Wheel(CInstance* self, CInstance* other, int sign) {
    if (DialogOpen(self, other)) return;
    const double mx = Num(KVL_BUILTIN(mouse_x).Get()), my = Num(KVL_BUILTIN(mouse_y).Get());
    if (OverShownPanel(self, other)) return;
    const VXRValue strip = Strip(self, other), area = Area(self, other);
    // Both parts are needed, as the area that pages runs from the top of one to the bottom of the
    // other.
    if (!Live(self, other, strip) || !Live(self, other, area)) return;
    const double sx = VIEWS_NUM(strip, x, 0), sy = VIEWS_NUM(strip, y, 0), sw = VIEWS_NUM(strip, w, 0),
                 sh = VIEWS_NUM(strip, h, 0);
    const double ay = VIEWS_NUM(area, y, 0), ah = VIEWS_NUM(area, h, 0);
    // The strip's x and width bound both parts. With x 100 and width 950 the pointer counts from
    // 100 to 1050, and vertically from the strip's top to the area's bottom edge, any gap between
    // the two included.
    if (!(mx >= sx && mx <= sx + sw && my >= sy && my <= ay + ah)) return;
    // A part whose content is taller than its visible height can scroll, so a notch over it is
    // left to it and does not page. With content 600 high in a strip of 200 the view stays; with
    // content of 200 or less it pages.
    if (VIEWS_NUM(strip, surface_total_h, 0) > sh && my >= sy && my <= sy + sh) return;
    if (VIEWS_NUM(area, surface_total_h, 0) > ah && my >= ay && my <= ay + ah) return;
    const VXRValue details = One(self, other, double(ob_calendar_event_details));
    // No paging while the details pop-up holds a live event.
    if (Live(self, other, details) && Live(self, other, TAVRIN_FIELD_OR(details, active_event, kNoone))) return;
    Page(self, other, sign);
}

// The names of a day for the title.
struct DayNames {
    std::string month, month3, weekday, weekday3;
    int day, year;
};
DayNames NamesOf(CInstance* self, CInstance* other, double date) {
    // Months count from 1 and the name arrays from 0, so March (3) reads entry 2. Weekdays already
    // count from 0 and are used as they come.
    const int m = int(Num(KVL_CALL(date_get_month, date))) - 1;
    const int wd = int(Num(KVL_CALL(date_get_weekday, date)));
    DayNames n;
    n.month = Text(Elem(KVL_GLOBAL(month).Get(), m));
    n.month3 = Text(Elem(KVL_GLOBAL(month_3).Get(), m));
    n.weekday = Text(Elem(KVL_GLOBAL(weekday).Get(), wd));
    n.weekday3 = Text(Elem(KVL_GLOBAL(weekday_3).Get(), wd));
    n.day = int(Num(KVL_CALL(date_get_day, date)));
    n.year = int(Num(KVL_CALL(date_get_year, date)));
    return n;
}

double ControlW(CInstance* self, CInstance* other, const VXRValue& control) { return VIEWS_NUM(control, w, 0); }

// Runs as user event 0, which Draw raises before the header is painted. The font found on entry is
// put back at the end.
void BuildTitle(CInstance* self, CInstance* other) {
    const VXRValue font = KVL_CALL(draw_get_font);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    const int days = ShownDays(Num(KVL_SELF(days).Get()));
    // The last shown day is inclusive: a start of 100 with 7 days ends at 106, and with 1 day both
    // ends are the same date.
    const double s = Num(KVL_SELF(view_start_date).Get()), e = s + days - 1;
    const DayNames a = NamesOf(self, other, s), b = NamesOf(self, other, e);
    // The width to keep free for the controls that share the line with the title; the day view
    // adds the zoom label, its two toggles and 20 pixels of gaps.
    double reserved = ControlW(self, other, KVL_SELF(only_due_dates_id).Get());
    if (days == 1) {
        reserved += TextWidth(self, other, KVL_GLOBAL(font_button).Get(), "Zoom:") + 5 +
                    ControlW(self, other, TAVRIN_SELF_OR(toggle_school_id, kNoone)) +
                    ControlW(self, other, TAVRIN_SELF_OR(toggle_24_id, kNoone)) + 15;
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        // TextWidth left another font current, and the title wordings below must be measured in
        // the bold font they are drawn in.
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    }
    const VXRValue forward = KVL_SELF(forward_id).Get();
    const VXRValue picker = One(self, other, double(ob_view_picker));
    // The title may reach as far as the view picker's left edge, or the room's edge when there is
    // no picker.
    const double right = Live(self, other, picker) ? VIEWS_NUM(picker, x, 0) : Num(KVL_BUILTIN(room_width).Get());
    // With a right bound of 1000, the forward button at 200 and 30 wide, and 300 reserved, the
    // title gets 470 pixels.
    const double free = right - (VIEWS_NUM(forward, x, 0) + VIEWS_NUM(forward, w, 0) + reserved);
    TitleNames n;
    n.month_s = a.month, n.month_e = b.month, n.month3_s = a.month3, n.weekday_s = a.weekday,
    n.weekday3_s = a.weekday3;
    n.day_s = a.day, n.day_e = b.day, n.year_s = a.year, n.year_e = b.year;
    // The measuring function writes each wording it tries into days_title, so the field holds the
    // last one tried and not necessarily the chosen one until it is set again below.
    const std::string title = ChooseTitle(TitleWordings(n, days != 1), free, [&](const std::string& t) {
        KVL_SELF(days_title) = t.c_str();
        return Num(KVL_CALL(string_width, t.c_str()));
    });
    KVL_SELF(days_title) = title.c_str();
    KVL_CALL(draw_set_font, font);
}

void DrawHeader(CInstance* self, CInstance* other) {
    const double e = E(self, other);
    const VXRValue forward = KVL_SELF(forward_id).Get();
    KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_middle);
    // The title starts 5 pixels right of the forward button, centred on its height; rounding down
    // keeps the text on whole pixels.
    KVL_CALL(draw_text, std::floor(VIEWS_NUM(forward, x, 0) + VIEWS_NUM(forward, w, 0) + 5),
             std::floor(VIEWS_NUM(forward, y, 0) + VIEWS_NUM(forward, h, 0) / 2), KVL_SELF(days_title));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    const double x = Num(KVL_BUILTIN(x).Get()), y = Num(KVL_BUILTIN(y).Get());
    const double w = Num(KVL_SELF(w).Get()), h = Num(KVL_SELF(h).Get());
    const int days = ShownDays(Num(KVL_SELF(days).Get()));
    if (days != 1) {
        KVL_CALL(draw_set_halign, fa_center);
        // Columns share the width evenly: 950 over 7 days is about 135.7 each, so the first label
        // is centred about 67.9 from the left edge.
        const double start = Num(KVL_SELF(view_start_date).Get()), column = w / days;
        const VXRValue names = KVL_GLOBAL(weekday).Get();
        for (int i = 0; i < days; ++i) {
            const double cx = x + column * i + column / 2, date = start + i;
            KVL_CALL(draw_text, cx, y + h - 2 * e, Elem(names, int(Num(KVL_CALL(date_get_weekday, date)))));
            KVL_CALL(draw_text, cx, y + h - e, KVL_CALL(string, KVL_CALL(date_get_day, date)));
        }
    } else {
        double h0 = 0, h1 = 24;
        if (!WholeDay(self, other)) {
            // The school times are kept in minutes and the labels need hours: 480 gives 8.
            h0 = VIEWS_GLOBAL_NUM(school_start_time_default) / 60;
            h1 = VIEWS_GLOBAL_NUM(school_end_time_default) / 60;
        }
        // Measured in font_main, set above, which is also the font the hour labels are drawn in.
        const double labelW = Num(KVL_CALL(string_width, "12PM"));
        for (const HourLabel& l : HourLabels(x, w, h0, h1, labelW)) {
            KVL_CALL(draw_set_halign, l.align == 0 ? fa_left : l.align == 2 ? fa_right : fa_center);
            KVL_CALL(draw_text, l.px, y + h - 2 * e, l.text.c_str());
            KVL_CALL(draw_line, l.px, y + h - e, l.px, y + h);
        }
    }
    // The alignment is draw state shared with whatever draws next, so it is set back to left.
    KVL_CALL(draw_set_halign, fa_left);
}

}  // namespace

KVL_EVENT(ob_days, Create, 0) {
    KVL_ENTER_EVENT();
    const VXRValue persistent = One(self, other, double(ob_persistent));
    const int days = ShownDays(VIEWS_NUM(persistent, days, 7));
    const double e = E(self, other);
    // The day count and width come before DeriveStart and the controls, which read them from the
    // controller.
    KVL_SELF(days) = double(days);
    KVL_SELF(w) = 950.0;
    KVL_SELF(h) = e;
    KVL_SELF(day_w) = 950.0 / days;
    KVL_SELF(days_title) = "";
    KVL_SELF(only_redraw) = false;
    // Both grids belong to the controller and are freed in its Destroy event.
    // sc_ob_day_process_drawing resizes event_list to the number of event blocks on each pass.
    KVL_SELF(event_list) = KVL_CALL(ds_grid_create, 2, 1);
    KVL_SELF(month_calendar_grid) = KVL_CALL(ds_grid_create, KVL_GLOBAL(items_max), 42);
    KVL_SELF(calendar_fill) = 0.0;
    KVL_SELF(event_counter) = 0.0;
    KVL_SELF(update) = true;
    DeriveStart(self, other);
    // Create events run inside these calls, so the parts are made only after the range and the
    // fields above are set.
    KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_days_bottom));
    KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_days_top));

    KVL_SELF(today_id) = TextButton(self, other, "Today");
    KVL_SELF(back_id) = PictureButton(self, other, double(assets::sprite::sp_arrow_back));
    KVL_SELF(forward_id) = PictureButton(self, other, double(assets::sprite::sp_arrow_forward));
    if (days == 1) {
        KVL_SELF(toggle_school_id) = TextButton(self, other, "School");
        KVL_SELF(toggle_24_id) = TextButton(self, other, "24 hours");
    } else {
        // The week view has no zoom toggles. The fields still exist, holding no instance, so that
        // code reading them needs no case of its own.
        KVL_SELF(toggle_school_id) = kNoone;
        KVL_SELF(toggle_24_id) = kNoone;
    }
    const double labelW = TextWidth(self, other, KVL_GLOBAL(font_button).Get(), "Only show due dates");
    const VXRValue box = MakeControl(self, other, double(ob_checkbox));
    KVL_WITH(box) {
        KVL_SELF(text) = "Only show due dates";
        // The box is as wide as its label plus its own height, for the square, plus 5: with E at
        // 25 it is 40 high, and a label of 150 makes it 195 wide.
        KVL_SELF(h) = 2 * e - 10;
        KVL_SELF(w) = labelW + Num(KVL_SELF(h).Get()) + 5;
        KVL_SELF(color) = KVL_GLOBAL(accent).Get();
        KVL_SELF(color_accent) = KVL_GLOBAL(accent).Get();
        KVL_SELF(font) = KVL_GLOBAL(font_button).Get();
        KVL_SELF(value) = KVL_GLOBAL(only_due_dates_in_day_view).Get();
    }
    KVL_SELF(only_due_dates_id) = box;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    if (days == 1) {
        const bool school = Text(KVL_GLOBAL(day_display_type).Get()) == "school";
        // The toggle of the stored zoom starts out pressed, so the chosen zoom carries over when
        // the room is entered again.
        KVL_FIELD(school ? KVL_SELF(toggle_school_id).Get() : KVL_SELF(toggle_24_id).Get(), pressed) = true;
    }
    // The layout comes last, once all the controls it places exist.
    KVL_CALL_SCRIPT(sc_rm_calendar_days_arrange_objects);
}

KVL_EVENT(ob_days, Step, 0) {
    KVL_ENTER_EVENT();
    // While a dialog or toolbar menu has the input, no press or filter change is handled here.
    if (DialogOpen(self, other) || InToolbarMenu(self, other)) return;
    const VXRValue today = KVL_SELF(today_id).Get();
    if (Pressed(self, other, today)) {
        KVL_FIELD(today, pressed) = false;
        KVL_WITH(double(ob_days_top)) {
            KVL_BUILTIN_AT(alarm, 9) = KVL_GLOBAL(show_day_selection_time).Get();
            KVL_SELF(show_day_selection) = true;
        }
        KVL_WITH(double(ob_persistent)) KVL_SELF(view_date) = KVL_GLOBAL(today).Get();
        // The start date is remembered because a new view date can still fall in the range already
        // shown, for example when today is in the shown week; the schedule is then not run again.
        const double before = Num(KVL_SELF(view_start_date).Get());
        DeriveStart(self, other);
        if (Num(KVL_SELF(view_start_date).Get()) != before) ShowNewRange(self, other);
        KVL_CALL_SCRIPT(sc_save_view);
    }
    const VXRValue back = KVL_SELF(back_id).Get();
    if (Pressed(self, other, back)) {
        KVL_FIELD(back, pressed) = false;
        Page(self, other, -1);
    }
    const VXRValue forward = KVL_SELF(forward_id).Get();
    if (Pressed(self, other, forward)) {
        KVL_FIELD(forward, pressed) = false;
        Page(self, other, 1);
    }
    if (ShownDays(Num(KVL_SELF(days).Get())) == 1) {
        if (Pressed(self, other, TAVRIN_SELF_OR(toggle_school_id, kNoone))) Zoom(self, other, true);
        if (Pressed(self, other, TAVRIN_SELF_OR(toggle_24_id, kNoone))) Zoom(self, other, false);
    }
    const VXRValue box = KVL_SELF(only_due_dates_id).Get();
    // The checkbox has already flipped its value when `change` is set; clearing the flag makes
    // each change count once.
    if (Live(self, other, box) && Flag(TAVRIN_FIELD_OR(box, change, false))) {
        KVL_FIELD(box, change) = false;
        if (FilterAllowed(self, other)) {
            KVL_GLOBAL(only_due_dates_in_day_view) = KVL_FIELD(box, value).Get();
            KVL_CALL_SCRIPT(sc_ai_change, false, false);
        } else {
            // A refused change is undone: the box is flipped back and repainted, while the global
            // filter and the schedule stay as they were.
            KVL_FIELD(box, value) = !Flag(KVL_FIELD(box, value).Get());
            KVL_FIELD(box, update) = true;
        }
    }
}

KVL_EVENT(ob_days, Alarm, 10) {
    KVL_ENTER_EVENT();
    // With only_redraw set, the blocks are just laid out again; otherwise the scheduler runs.
    if (Flag(KVL_SELF(only_redraw).Get()))
        KVL_CALL_SCRIPT(sc_ob_day_process_drawing);
    else
        KVL_CALL_SCRIPT(sc_ai_change, true, true);
}

KVL_EVENT(ob_days, Other, 10) {
    KVL_ENTER_EVENT();
    BuildTitle(self, other);
}

KVL_EVENT(ob_days, Draw, 0) {
    KVL_ENTER_EVENT();
    // The title is chosen anew at each draw, so it follows changes in the range and in the
    // controls' widths. It must come before DrawHeader, which draws days_title.
    KVL_CALL(event_user, 0);
    DrawHeader(self, other);
}

// Wheel up goes back, wheel down (the next event) forward.
KVL_EVENT(ob_days, Mouse, 60) {
    KVL_ENTER_EVENT();
    Wheel(self, other, -1);
}

KVL_EVENT(ob_days, Mouse, 61) {
    KVL_ENTER_EVENT();
    Wheel(self, other, 1);
}

KVL_EVENT(ob_days, Destroy, 0) {
    KVL_ENTER_EVENT();
    // Grids are not freed with their owner. Each is checked for a valid index and for existing as
    // a grid, so a field without one is passed over.
    for (const VXRValue& grid : {VXRValue(KVL_SELF(event_list).Get()), VXRValue(KVL_SELF(month_calendar_grid).Get())})
        if (tavrin::IsIndexValue(grid) && bool(KVL_CALL(ds_exists, grid, ds_type_grid)))
            KVL_CALL(ds_grid_destroy, grid);
}
