// ob_dashboard, the teacher's start page: the refresh button, the four tab
// buttons, the help tip and the current tab's panel, polled every step in a
// fixed order (refresh, spinner, tabs, marking filters, day navigation,
// marks); its user event 0 builds the widgets once and afterwards rebuilds
// the shown tab from fresh data. It also draws the header bar of the
// Schedule and Assignments tabs and the spinning refresh icon.
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/dashboard/assignments_tab.h"
#include "app/dashboard/dashboard_shared.h"

namespace {

using namespace tavrin::dashboard;
using namespace assets::object;
using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Text;

// The labels and keys run in parallel: index i is both the position of a tab button in
// list_of_buttons and its view key, so "today" belongs to the button titled "Schedule". Step
// stores the key as the panel's `version`, and sc_change_dashboard_view, Draw and
// sc_draw_dashboard_nothing compare it with literal strings, so a changed key must be changed in
// each of them.
constexpr const char* kTabLabels[] = {"Progress", "Grades", "Schedule", "Assignments"};
constexpr const char* kTabKeys[] = {"progress", "grades", "today", "assignments"};
constexpr const char* kProgressHelp =
    "The numeric percentage indicates time spent out of total time\nThe lighter shaded part represents the day range "
    "only some assignments have been completed";

// The button starts at 0, 0 without size or text; the caller sets those, and a layout script that
// runs later sees to the rest.
VXRValue Button(CInstance* self, CInstance* other, const char* layer) {
    const VXRValue b = KVL_CALL(instance_create_layer, 0, 0, layer, double(ob_button));
    KVL_FIELD(b, color) = KVL_GLOBAL(accent).Get();
    return b;
}

// The selected button of a group in the accent, the others outlined.
void Recolour(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& buttons, const VXRValue& selected) {
    const VXRValue accent = KVL_GLOBAL(accent), primary = KVL_GLOBAL(primary);
    // Handles are compared as numbers, so `selected` must hold a real button handle; Step calls
    // this for the filters only once one was pressed. Destroyed buttons are passed over, so a
    // stale list does no harm here.
    for (int i = 0, n = Length(buttons); i < n; ++i) {
        const VXRValue b = Elem(buttons, i);
        if (!Live(self, other, b)) continue;
        const bool chosen = b.AsReal() == selected.AsReal();
        KVL_FIELD(b, color) = chosen ? accent : primary;
        KVL_FIELD(b, outline) = chosen ? VXRValue(-1.0) : accent;
        KVL_FIELD(b, color_background) = chosen ? VXRValue(-1.0) : accent;
    }
}

// A button's `pressed`, cleared when set.
bool TakePress(CInstance* self, CInstance* other, const VXRValue& b) {
    // Clearing the flag makes one click act once; left set, the same press would be taken again on
    // the next step. The liveness test comes first because the fields are read through the handle.
    if (!Live(self, other, b) || !Flag(KVL_FIELD(b, pressed).Get())) return false;
    KVL_FIELD(b, pressed) = false;
    return true;
}

void DestroyAll(CInstance* self, CInstance* other, const VXRValue& list) {
    // The list keeps its dead handles afterwards, so the callers replace it with an empty array
    // straight away.
    for (int i = 0, n = Length(list); i < n; ++i)
        if (Live(self, other, Elem(list, i))) KVL_CALL(instance_destroy, Elem(list, i));
}

// Step 6: the first row whose grade or check box changed, sent.
void SendOneMark(CInstance* self, CInstance* other) {
    // Step runs this with the panel as `self`, so the arrays and `update` are the panel's. One
    // index i stands for the same row in the field, check box and assignments_array lists. On a
    // tab whose panel has no such lists both defaults are empty and the loop does nothing.
    const VXRValue grades = TAVRIN_SELF_OR(assignments_grade_id_array, kvl::Array{});
    const VXRValue boxes = TAVRIN_SELF_OR(assignments_completed_id_array, kvl::Array{});
    for (int i = 0, n = Length(grades); i < n; ++i) {
        const VXRValue field = Elem(grades, i), box = Elem(boxes, i);
        if (!Live(self, other, field) || !Live(self, other, box)) continue;
        bool changed = false;
        if (Flag(KVL_FIELD(field, change).Get())) {
            // The change flag is cleared before the push, whatever its outcome. Otherwise the same
            // row would be sent on each step, and the return below would keep the rows after it
            // from being reached.
            KVL_FIELD(field, change) = false;
            // Typing drives the tick: "85" ticks the box, and an emptied field unticks it.
            KVL_FIELD(box, value) = !Text(KVL_FIELD(field, text_actual).Get()).empty();
            KVL_FIELD(box, update) = true;
            changed = true;
        }
        if (Flag(KVL_FIELD(box, change).Get())) {
            KVL_FIELD(box, change) = false;
            // Ticking drives the text: a tick writes "100", and unticking writes an empty text,
            // which FieldGrade turns into -1 and which is sent as the mark -1.
            KVL_FIELD(field, text_actual) = Flag(KVL_FIELD(box, value).Get()) ? "100" : "";
            KVL_FIELD(field, update) = true;
            changed = true;
        }
        if (!changed) continue;
        // A grade above 100 is sent and shown as 100; a mark that is not
        // sent (a refused target, a file without the item) gives the row
        // its old mark back.
        const std::optional<double> typed = FieldGrade(Text(KVL_FIELD(field, text_actual).Get()));
        // FieldGrade has already capped the number, so "250" arrives here as 100 and the field is
        // rewritten to "100". Lower marks keep the text as typed.
        if (typed && *typed == 100) KVL_FIELD(field, text_actual) = "100";
        // A text that is no number leaves `typed` empty, and the push script is then not called at
        // all. The course file, item index and username come from the field itself, not from the
        // row's position in the list.
        const bool sent = typed && Flag(KVL_CALL_SCRIPT(sc_push_grade_to_student, KVL_FIELD(field, course_file).Get(),
                                                        KVL_FIELD(field, course_event_index).Get(), *typed,
                                                        KVL_FIELD(field, username_connected).Get()));
        if (sent) {
            // Column 9 of the row in memory follows the sent mark. It is also what a later refused
            // change falls back to: after 85 was sent, a failed push of 90 puts 85 back.
            KVL_SELF(assignments_array)[i][9] = *typed;
        } else {
            const VXRValue old = Elem(Elem(TAVRIN_SELF_OR(assignments_array, kvl::Array{}), i), 9);
            // A mark outside 0 to 100 counts as unmarked: a stored -1 gives an empty field and an
            // unticked box, while a stored 0 gives a "0" and a ticked box.
            const bool shown = tavrin::IsNumberValue(old) && old.AsReal() >= 0 && old.AsReal() <= 100;
            KVL_FIELD(field, text_actual) = shown ? KVL_CALL(string, old) : VXRValue("");
            KVL_FIELD(box, value) = shown;
            KVL_FIELD(box, update) = true;
        }
        KVL_FIELD(field, update) = true;
        KVL_SELF(update) = true;
        // Changed rows further down keep their flags and are taken on the following steps, so one
        // step does at most one file write and one upload request.
        return;
    }
}

// The Schedule header's title for the shown day.
std::string DayTitle(CInstance* self, CInstance* other, const VXRValue& shown) {
    // Days are compared for equality, so both sides must be whole numbers; the results of
    // date_inc_day are rounded for that reason, as Step does for date_showing. With today at
    // 45000, 45001 gives "Tomorrow's Schedule", 44999 "Yesterday's Schedule", and 45003 the
    // weekday and date.
    const VXRValue today = KVL_GLOBAL(today);
    if (shown.AsReal() == today.AsReal()) return "Today's Schedule";
    if (shown.AsReal() == std::round(KVL_CALL(date_inc_day, today, 1).AsReal())) return "Tomorrow's Schedule";
    if (shown.AsReal() == std::round(KVL_CALL(date_inc_day, today, -1).AsReal())) return "Yesterday's Schedule";
    const VXRValue weekday = KVL_GLOBAL(weekday)[KVL_CALL(date_get_weekday, shown)];
    return Text(KVL_CALL(string, weekday)) + ", " + Text(KVL_CALL_SCRIPT(sc_date_to_text, shown));
}

}  // namespace

KVL_EVENT(ob_dashboard, Create, 0) {
    KVL_ENTER_EVENT();
    // Until user event 0 has built the widgets these handles name no instance, so the liveness
    // tests in Step and Draw skip them. progress_button_id also tells user event 0 whether the
    // widgets exist yet.
    KVL_SELF(progress_button_id) = kNoone;
    KVL_SELF(today_button_id) = kNoone;
    KVL_SELF(assignments_button_id) = kNoone;
    KVL_SELF(surface_scrollable_id) = kNoone;
    KVL_SELF(filter_buttons_array) = kvl::Array{};
    KVL_SELF(navigation_buttons_array) = kvl::Array{};
    KVL_SELF(list_of_buttons) = kvl::Array{};
    KVL_SELF(known_colors) = kvl::Array{};
    KVL_CALL_SCRIPT(sc_rm_general_arrange_objects, double(ob_dashboard));
    KVL_SELF(date_showing) = KVL_GLOBAL(today).Get();
    // An empty filter means none was chosen yet; the first opening of the Assignments tab replaces
    // it with a default. The filter and the shown day belong to the dashboard rather than the
    // panel, so they survive a change of tab.
    KVL_SELF(filter) = "";
    // The refresh button is made here and not with the tabs, so it can be pressed before user
    // event 0 has run, and a change of view leaves it alone.
    const VXRValue refresh = Button(self, other, "la_10");
    const double side = 2 * E(self);
    KVL_FIELD(refresh, w) = side;
    KVL_FIELD(refresh, h) = side;
    KVL_FIELD(refresh, image) = true;
    KVL_FIELD(refresh, sprite) = double(assets::sprite::sp_refresh);
    KVL_SELF(refresh_id) = refresh;
    KVL_SELF(refresh) = false;
    const VXRValue persistent = KVL_CALL(instance_find, double(ob_persistent), 0);
    // A missing room_before counts as -1, which is not the login room, so the alarm is then not
    // set.
    if (Live(self, other, persistent) &&
        TAVRIN_FIELD_OR(persistent, room_before, -1.0).AsReal() == double(assets::room::rm_login))
        KVL_BUILTIN_AT(alarm, 0) = 2.0;
}

// Coming from the login: the refresh pressed, as by a click.
KVL_EVENT(ob_dashboard, Alarm, 0) {
    KVL_ENTER_EVENT();
    const VXRValue refresh = LAYOUT_HANDLE(refresh_id);
    // Setting the flag rather than starting the download here sends it through Step, where the
    // check for a running download applies.
    if (Live(self, other, refresh)) KVL_FIELD(refresh, pressed) = true;
}

KVL_EVENT(ob_dashboard, Step, 0) {
    KVL_ENTER_EVENT();
    // 1. Refresh: ignored while a download is under way.
    if (TakePress(self, other, LAYOUT_HANDLE(refresh_id)) && !Flag(KVL_SELF(refresh).Get())) {
        // TakePress is evaluated before the flag, so a click during a download is used up and does
        // not start another one afterwards.
        KVL_SELF(refresh) = true;
        KVL_CALL_SCRIPT(sc_download_dashboard, true);
    }
    // 2. Spinner: wraps at 365.
    if (Flag(KVL_SELF(refresh).Get())) {
        KVL_GLOBAL(angle) += KVL_GLOBAL(angle_increment);
        if (KVL_GLOBAL(angle).Get().AsReal() > 365) KVL_GLOBAL(angle) -= 365.0;
    } else {
        // Without a download the angle stays at 0, so the next spin begins from the upright icon.
        KVL_GLOBAL(angle) = 0.0;
    }
    // 3. Tabs: the first pressed one.
    const VXRValue tabs = TAVRIN_SELF_OR(list_of_buttons, kvl::Array{});
    for (int i = 0; i < Length(tabs) && i < 4; ++i) {
        const VXRValue tab = Elem(tabs, i);
        if (!TakePress(self, other, tab)) continue;
        const VXRValue panel = LAYOUT_HANDLE(surface_scrollable_id);
        // A panel that is gone or still has the empty version matches no key, so any tab press
        // then builds a view. A press on the tab already shown is used up without a rebuild, which
        // keeps the panel and its scroll position.
        const std::string shown = Live(self, other, panel) ? Text(TAVRIN_FIELD_OR(panel, version, "")) : "";
        if (shown != kTabKeys[i]) {
            KVL_CALL_SCRIPT(sc_change_dashboard_view, kTabKeys[i]);
            Recolour(self, other, tabs, tab);
        }
        // Another tab pressed in the same step keeps its flag until the next one.
        break;
    }
    // 4. Marking filters.
    const VXRValue filters = TAVRIN_SELF_OR(filter_buttons_array, kvl::Array{});
    VXRValue chosen;
    bool any = false;
    // There is no break here: each pressed filter is taken, and the last one decides both the
    // filter and the colours. The list was read after the tab section, so it already holds the
    // buttons of a view opened in this step.
    for (int i = 0, n = Length(filters); i < n; ++i) {
        const VXRValue b = Elem(filters, i);
        if (!TakePress(self, other, b)) continue;
        const VXRValue panel = LAYOUT_HANDLE(surface_scrollable_id);
        const std::string version = Text(TAVRIN_FIELD_OR(b, version, ""));
        if (Live(self, other, panel)) {
            // The list goes back to the top only when the filter really changes, so this
            // comparison must come before `filter` is assigned below.
            if (Text(KVL_SELF(filter).Get()) != version) KVL_FIELD(panel, draw_y_offset) = 0.0;
            KVL_FIELD(panel, update) = true;
        }
        KVL_SELF(filter) = version.c_str();
        KVL_CALL_SCRIPT(sc_dashboard_assignments_button_titles);
        KVL_CALL_SCRIPT(sc_rm_dashboard_arrange_objects);
        chosen = b;
        any = true;
    }
    if (any) Recolour(self, other, filters, chosen);
    // 5. Day navigation, without limit.
    const VXRValue navigation = TAVRIN_SELF_OR(navigation_buttons_array, kvl::Array{});
    // Each pass reads date_showing again, so "backward" and "forward" pressed in the same step
    // cancel out.
    for (int i = 0, n = Length(navigation); i < n; ++i) {
        const VXRValue b = Elem(navigation, i);
        if (!TakePress(self, other, b)) continue;
        const std::string version = Text(TAVRIN_FIELD_OR(b, version, ""));
        const VXRValue shown = KVL_SELF(date_showing);
        if (version == "today") {
            // The day is already shown, so the rows are not read again.
            if (shown.AsReal() == KVL_GLOBAL(today).Get().AsReal()) continue;
            KVL_SELF(date_showing) = KVL_GLOBAL(today).Get();
        } else if (version == "backward" || version == "forward") {
            // A whole day number, as the rows' dates are compared with it.
            KVL_SELF(date_showing) = std::round(KVL_CALL(date_inc_day, shown, version == "forward" ? 1 : -1).AsReal());
        } else {
            continue;
        }
        const VXRValue panel = LAYOUT_HANDLE(surface_scrollable_id);
        if (!Live(self, other, panel)) continue;
        // Inside this block `self` is the panel: the `update` flag is the panel's, and
        // sc_dashboard_today_data must run on it, as it does when the view is first made.
        KVL_WITH(panel) {
            KVL_SELF(update) = true;
            KVL_CALL_SCRIPT(sc_dashboard_today_data);
            KVL_CALL_SCRIPT(sc_rm_dashboard_arrange_objects);
        }
    }
    // 6. Marks: one row a step.
    const VXRValue panel = LAYOUT_HANDLE(surface_scrollable_id);
    // The handle is read again because a tab press earlier in this step may have replaced the
    // panel.
    if (Live(self, other, panel)) KVL_WITH(panel) SendOneMark(self, other);
}

// Rebuild: the widgets the first time, then the shown tab from fresh data.
KVL_EVENT(ob_dashboard, Other, 10) {
    KVL_ENTER_EVENT();
    if (Live(self, other, LAYOUT_HANDLE(progress_button_id))) {
        const VXRValue panel = LAYOUT_HANDLE(surface_scrollable_id);
        // The key is taken from the old panel before sc_change_dashboard_view destroys it. If
        // there is no panel the key is empty, and the new panel is made without any builder
        // filling it.
        const VXRValue key = Live(self, other, panel) ? VXRValue(TAVRIN_FIELD_OR(panel, version, "")) : VXRValue("");
        KVL_CALL_SCRIPT(sc_change_dashboard_view, key);
        return;
    }
    KVL_CALL_SCRIPT(sc_dashboard_known_colors);
    // string_width measures in the current font, so the button font must be set before the loop;
    // font_main is put back after it.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    VXRValue tabs = kvl::Array{};
    for (int i = 0; i < 4; ++i) {
        const VXRValue b = Button(self, other, "la_9");
        KVL_FIELD(b, text) = kTabLabels[i];
        KVL_FIELD(b, w) = KVL_CALL(string_width, kTabLabels[i]).AsReal() + 2 * E(self);
        tabs(i) = b;
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_SELF(list_of_buttons) = tabs;
    KVL_SELF(progress_button_id) = Elem(tabs, 0);
    KVL_SELF(grades_button_id) = Elem(tabs, 1);
    KVL_SELF(today_button_id) = Elem(tabs, 2);
    KVL_SELF(assignments_button_id) = Elem(tabs, 3);
    const VXRValue panel = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_surface_scrollable));
    // This panel is a placeholder. Its empty version differs from each tab key, so the press set
    // on the Schedule button at the end makes the next Step replace it with the real "today" view
    // and colour the tabs.
    KVL_FIELD(panel, version) = "";
    KVL_SELF(surface_scrollable_id) = panel;
    const VXRValue info = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_info));
    KVL_FIELD(info, color) = KVL_GLOBAL(primary).Get();
    KVL_SELF(dashboard_info_id) = info;
    KVL_FIELD(Elem(tabs, 2), pressed) = true;
}

// The header bar of the Schedule and Assignments tabs.
KVL_EVENT(ob_dashboard, Draw, 0) {
    KVL_ENTER_EVENT();
    const VXRValue panel = LAYOUT_HANDLE(surface_scrollable_id);
    if (!Live(self, other, panel)) return;
    const std::string kind = Text(TAVRIN_FIELD_OR(panel, version, ""));
    // These are the two views whose panels get header_visible = false in sc_change_dashboard_view,
    // so their bar is drawn here; the other two hand the panel a header_text instead.
    if (kind != "assignments" && kind != "today") return;
    const double x = LAYOUT_NUM(panel, x), y = LAYOUT_NUM(panel, y), w = LAYOUT_NUM(panel, w), h = LAYOUT_NUM(panel, h);
    const double header = LAYOUT_NUM(panel, header_h), rw = KVL_BUILTIN(room_width).AsReal();
    std::string title = "Assignments & Marking";
    double left = x;
    if (kind == "today") {
        // Index 2 is the "forward" button, the last of the navigation row. The bar starts at its
        // right edge so that it does not paint over the three buttons.
        const VXRValue forward = Elem(TAVRIN_SELF_OR(navigation_buttons_array, kvl::Array{}), 2);
        if (Live(self, other, forward)) left = LAYOUT_NUM(forward, x) + LAYOUT_NUM(forward, w);
        title = DayTitle(self, other, KVL_SELF(date_showing));
    }
    KVL_CALL(draw_set_colour, KVL_FIELD(panel, color));
    KVL_CALL(draw_rectangle, left, y - header, rw, y, false);
    // With no live scrollbar, a line marks the right edge of the Assignments panel.
    if (kind == "assignments" && !Live(self, other, LAYOUT_FIELD_HANDLE(panel, scrollbar_id)))
        KVL_CALL(draw_line, x + w, y, x + w, y + h);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    // The title is centred between the panel's left edge and the room's, not within the shortened
    // bar, so it stays put when the buttons take space. Flooring gives whole pixels: x = 200 and
    // rw = 1001 give 600, not 600.5.
    KVL_CALL(draw_text, std::floor(x + (rw - x) / 2), std::floor(y - header / 2), title.c_str());
    // Alignment and font are global drawing state; left centred, they would shift text drawn
    // afterwards by other code.
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
}

// The refresh icon, turning while a download is under way.
KVL_EVENT(ob_dashboard, Draw, 73) {
    KVL_ENTER_EVENT();
    if (!Flag(KVL_SELF(refresh).Get())) return;
    const VXRValue b = LAYOUT_HANDLE(refresh_id);
    if (!Live(self, other, b)) return;
    const double x = LAYOUT_NUM(b, x), y = LAYOUT_NUM(b, y), w = LAYOUT_NUM(b, w), h = LAYOUT_NUM(b, h);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    // The button's area is filled first, so the turned icon stands on a plain ground.
    KVL_CALL(draw_rectangle, x, y, x + w, y + h, false);
    const VXRValue sprite = KVL_FIELD(b, sprite);
    const double sw = KVL_CALL(sprite_get_width, sprite).AsReal(), sh = KVL_CALL(sprite_get_height, sprite).AsReal();
    // The scale below divides by the sprite's size.
    if (sw <= 0 || sh <= 0) return;
    // The icon is stretched to the button: a sprite 64 wide in a button 48 wide is scaled by 0.75.
    // Positive angles turn anticlockwise in draw_sprite_ext, so the minus sign makes the icon turn
    // clockwise.
    KVL_CALL(draw_sprite_ext, sprite, 0, x + w / 2, y + h / 2, w / sw, h / sh, -KVL_GLOBAL(angle).Get().AsReal(),
             KVL_FIELD(b, color), 1);
}

// (view key) The content panel and the view's own buttons made anew, the
// panel filled by the view's builder, then the layout.
KVL_SCRIPT(sc_change_dashboard_view) {
    KVL_ENTER_SCRIPT();
    const VXRValue keyValue = KVL_CALL(string, KVL_ARG(0));
    const std::string key = Text(keyValue);
    // The work runs on the dashboard whoever calls the script, so the handles and button lists
    // below are the dashboard's own.
    KVL_WITH(double(ob_dashboard)) {
        const VXRValue old = LAYOUT_HANDLE(surface_scrollable_id);
        if (Live(self, other, old)) KVL_CALL(instance_destroy, old);
        // Both groups are cleared whichever view is being left, as each belongs to one view only.
        // Emptying the arrays keeps Step and the layout from walking over destroyed buttons.
        DestroyAll(self, other, TAVRIN_SELF_OR(filter_buttons_array, kvl::Array{}));
        KVL_SELF(filter_buttons_array) = kvl::Array{};
        DestroyAll(self, other, TAVRIN_SELF_OR(navigation_buttons_array, kvl::Array{}));
        KVL_SELF(navigation_buttons_array) = kvl::Array{};
        const VXRValue panel = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(ob_surface_scrollable));
        KVL_SELF(surface_scrollable_id) = panel;
        KVL_FIELD(panel, version) = keyValue;
        KVL_FIELD(panel, border_visible) = false;
        const VXRValue info = LAYOUT_HANDLE(dashboard_info_id);
        // The help tip is enabled for the progress view and disabled for the other three; an empty
        // or unknown key leaves it as it was.
        const auto help = [&](bool shown) {
            if (Live(self, other, info)) KVL_FIELD(info, disabled) = !shown;
        };
        if (key == "progress") {
            KVL_WITH(panel) {
                KVL_SELF(header_text) = "Progress Timeline";
                KVL_SELF(update) = true;
                KVL_CALL_SCRIPT(sc_dashboard_progress_data);
            }
            help(true);
            if (Live(self, other, info)) {
                KVL_FIELD(info, description) = kProgressHelp;
                KVL_FIELD(info, w) = 20 * E(self);
            }
        } else if (key == "today") {
            // The builder fills whichever instance is `self`, so it is called inside the panel's
            // block; after the block `self` is the dashboard again and the buttons are stored
            // there.
            KVL_WITH(panel) {
                KVL_SELF(header_visible) = false;
                KVL_SELF(update) = true;
                KVL_CALL_SCRIPT(sc_dashboard_today_data);
            }
            help(false);
            VXRValue navigation = kvl::Array{};
            // The order matters: Draw takes index 2 as the rightmost button, and index 0 is the
            // one with a text instead of an arrow. Step acts on the version strings, not on the
            // positions.
            const char* versions[] = {"today", "backward", "forward"};
            const double mid = Mid(self);
            for (int i = 0; i < 3; ++i) {
                const VXRValue b = Button(self, other, "la_9");
                KVL_FIELD(b, version) = versions[i];
                KVL_FIELD(b, draw_end) = true;
                if (i == 0) {
                    KVL_FIELD(b, text) = "Today";
                    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
                    KVL_FIELD(b, w) = KVL_CALL(string_width, "Today").AsReal() + 3 * HalfE(self);
                    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
                    KVL_FIELD(b, h) = mid;
                    KVL_FIELD(b, font) = KVL_GLOBAL(font_button).Get();
                } else {
                    KVL_FIELD(b, w) = mid;
                    KVL_FIELD(b, h) = mid;
                    KVL_FIELD(b, image) = true;
                    KVL_FIELD(b, sprite) =
                        double(i == 1 ? assets::sprite::sp_arrow_back : assets::sprite::sp_arrow_forward);
                }
                navigation(i) = b;
            }
            KVL_SELF(navigation_buttons_array) = navigation;
        } else if (key == "grades") {
            KVL_WITH(panel) {
                KVL_SELF(header_text) = "Grades";
                KVL_SELF(update) = true;
                KVL_CALL_SCRIPT(sc_dashboard_grades_data);
            }
            help(false);
        } else if (key == "assignments") {
            KVL_WITH(panel) {
                KVL_SELF(header_visible) = false;
                KVL_SELF(update) = true;
                KVL_CALL_SCRIPT(sc_dashboard_assignments_data);
            }
            VXRValue filters = kvl::Array{};
            // Each version is passed on as the filter key, so the strings must be those of
            // kFilterKeys.
            const char* versions[] = {"all", "not_marked", "marked", "overdue", "needs_marking"};
            for (int i = 0; i < 5; ++i) {
                const VXRValue b = Button(self, other, "la_9");
                KVL_FIELD(b, version) = versions[i];
                filters(i) = b;
            }
            KVL_SELF(filter_buttons_array) = filters;
            // The titles must be set before the default filter is picked, as the choice below
            // reads the counts from the button texts.
            KVL_CALL_SCRIPT(sc_dashboard_assignments_button_titles);
            if (Text(KVL_SELF(filter).Get()).empty()) {
                // True when no button carries exactly this title, which means the count in it is
                // not zero. With "Needs Marking (0)" and "Overdue (2)" the first test fails and
                // the second holds, so "overdue" is chosen; with both at 0 it is "all". The labels
                // must match FilterTitle's wording to the letter.
                const auto noneWith = [&](const char* label) {
                    for (int i = 0; i < 5; ++i)
                        if (Text(TAVRIN_FIELD_OR(Elem(filters, i), text, "")) == label) return false;
                    return true;
                };
                KVL_SELF(filter) = noneWith("Needs Marking (0)") ? "needs_marking"
                                   : noneWith("Overdue (0)")     ? "overdue"
                                                                 : "all";
            }
            const std::string filter = Text(KVL_SELF(filter).Get());
            for (int i = 0; i < 5; ++i) {
                const VXRValue b = Elem(filters, i);
                KVL_FIELD(b, color) = KVL_GLOBAL(accent).Get();
                // The press is left for Step, which colours the group and lays it out. Opened by a
                // tab click, it is taken in that same step, because the filter section comes after
                // the tabs. The filter already equals this version, so the scroll offset is not
                // touched.
                if (filter == versions[i]) KVL_FIELD(b, pressed) = true;
            }
            help(false);
        }
    }
    KVL_CALL_SCRIPT(sc_rm_dashboard_arrange_objects);
    return result;
}

// The message of an empty tab, centred in the panel's visible area.
KVL_SCRIPT(sc_draw_dashboard_nothing) {
    KVL_ENTER_SCRIPT();
    // The teacher has an ob_student record too, so students are counted as present only if some
    // record's username differs from the one in the first account row.
    const std::string own = Text(KVL_CALL(string, Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 3)));
    bool students = false;
    KVL_WITH(double(ob_student)) students = students || Text(TAVRIN_SELF_OR(username, "")) != own;
    const char* message = "Click on a student in the side panel to\ngo to their calendar and add courses";
    // Having no student outranks the other cases. "Nothing is scheduled" needs both the Schedule
    // tab and today_could_have_something; a panel without that flag gets the hint to add courses.
    if (!students)
        message = "To get started, add a student\nin the bottom left corner";
    else if (Text(TAVRIN_SELF_OR(version, "")) == "today" && Flag(TAVRIN_SELF_OR(today_could_have_something, false)))
        message = "Nothing is scheduled for this day";
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_set_font, double(assets::font::fn_message));
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    // The panel's x and y are not added, so this must be called while drawing in the panel's own
    // coordinates, with the panel as `self`.
    KVL_CALL(draw_text, std::floor(LAYOUT_SELF(w) / 2), std::floor(LAYOUT_SELF(h) / 2), message);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    return result;
}
