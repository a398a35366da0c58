// The full window's page builder (user event 0 of ob_window): the room
// tells which window it is, and the builder makes that window's controls on
// "la_10", each by one recipe (made at (0, 0), its id kept in a window
// variable, configured, coloured with the opener's header colour, and made
// as wide as its text). Positions come from the window's arrangement.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/code.h"
#include "app/windows/window_shared.h"

namespace {

using namespace tavrin::windows;
using namespace assets::object;

// The shared row unit: the control sizes below are counted in multiples of this height. It is read
// again on each call, so a builder that needs it several times keeps it in a local.
double E() { return Num(::kvl::Global(kvlv_event_height_max).Get()); }

VXRValue WindowColor([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    // The colour the opener left on ob_persistent wins; the global accent is only the fallback
    // when that field is absent.
    return TAVRIN_FIELD_OR(double(ob_persistent), window_color, KVL_GLOBAL(accent).Get());
}

VXRValue Make(CInstance* self, CInstance* other, double object) {
    // The new instance's Create event runs inside this call, before the handle comes back.
    // Whatever a recipe assigns afterwards therefore replaces the defaults that Create set, and a
    // recipe may read those defaults, as the checkbox does with its h.
    return KVL_CALL(instance_create_layer, 0, 0, "la_10", object);
}

// A checkbox: its label, its tick, as wide as the label and two boxes.
VXRValue MakeCheckbox(CInstance* self, CInstance* other, const VXRValue& text, const VXRValue& value,
                      const VXRValue& accent) {
    // Measures the label in whatever font is current, so callers rely on font_main being selected.
    // A label 100 wide on a box 20 high gives w = 100 + 2 * 20 = 140.
    const VXRValue box = Make(self, other, ob_checkbox);
    KVL_WITH(box) {
        KVL_SELF(text) = text;
        KVL_SELF(value) = value;
        // Inside the with block KVL_SELF means the new checkbox, so h here is the box's own height
        // and not the window's.
        KVL_SELF(w) = KVL_CALL(string_width, text).AsReal() + Num(KVL_SELF(h).Get()) * 2;
        KVL_SELF(color_accent) = accent;
    }
    return box;
}

// A button measured in the button font.
VXRValue MakeButton(CInstance* self, CInstance* other, const char* text, const VXRValue& color) {
    // Switches the drawing font only for the measurement. The width is the text's width plus one
    // height_mid as padding, so a text 90 wide with height_mid 30 gives 120.
    const VXRValue button = Make(self, other, ob_button);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    const double w = KVL_CALL(string_width, text).AsReal() + Num(KVL_GLOBAL(height_mid).Get());
    // The draw font is global state. Without putting font_main back, every checkbox label measured
    // after a button would get its width from the button font.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_WITH(button) {
        KVL_SELF(text) = text;
        KVL_SELF(w) = w;
        KVL_SELF(color) = color;
    }
    return button;
}

VXRValue MakeInfo(CInstance* self, CInstance* other, const char* description) {
    // Returns an info control carrying the given help text; the caller keeps the handle in a
    // window variable.
    const VXRValue info = Make(self, other, ob_info);
    KVL_FIELD(info, description) = description;
    return info;
}

VXRValue MakeCounter(CInstance* self, CInstance* other, const VXRValue& number, double lo, double hi, double step) {
    // Builds a number stepper that starts at number, with lo and hi as its bounds and step as its
    // increment. The starting number is stored as given and is not clamped here.
    const VXRValue counter = Make(self, other, ob_counter);
    KVL_WITH(counter) {
        KVL_SELF(number) = number;
        KVL_SELF(number_min) = lo;
        KVL_SELF(number_max) = hi;
        KVL_SELF(increment) = step;
    }
    return counter;
}

VXRValue MakePicker(CInstance* self, CInstance* other, double minutes, const VXRValue& accent) {
    // minutes counts from midnight, so 615 is 10:15 AM. WritePicker turns that single number into
    // the picker's own state, which keeps the conversion out of this file.
    const VXRValue picker = Make(self, other, ob_time_picker);
    WritePicker(self, other, picker, minutes);
    KVL_FIELD(picker, color_accent) = accent;
    return picker;
}

// ---- Settings ---------------------------------------------------------------

void BuildUserInterface(CInstance* self, CInstance* other, const VXRValue& accent) {
    const double e = E();
    // Builds the colour, font size, checkbox and terminology controls, each starting from the
    // setting now in force. Every handle goes to a window variable, since these are the only
    // references kept here.
    const VXRValue picker = Make(self, other, ob_color_picker);
    KVL_SELF(accent_color_id) = picker;
    // Only the hue is derived from the accent colour itself; saturation and value come from their
    // own globals below.
    const VXRValue hue = KVL_CALL(color_get_hue, KVL_GLOBAL(accent));
    KVL_WITH(picker) {
        KVL_SELF(w) = e * 12;
        KVL_SELF(h) = e + 5;
        KVL_SELF(hue) = hue;
        KVL_SELF(saturation) = KVL_GLOBAL(accent_saturation).Get();
        KVL_SELF(value) = KVL_GLOBAL(accent_value).Get();
        KVL_SELF(selection_color) = KVL_GLOBAL(primary_inverse).Get();
    }
    const VXRValue font = MakeCounter(self, other, KVL_GLOBAL(font_size).Get(), 10, 16, 1);
    KVL_FIELD(font, change) = true;
    KVL_SELF(font_size_id) = font;
    KVL_SELF(gamify_id) = MakeCheckbox(self, other, "Celebrate on task completion", KVL_GLOBAL(gamify).Get(), accent);
    KVL_SELF(dark_mode_id) = MakeCheckbox(self, other, "Dark mode", KVL_GLOBAL(dark_mode).Get(), accent);
    const VXRValue word = Make(self, other, ob_text_line);
    KVL_SELF(terminology_id) = word;
    // Read while self is still the window. Inside the with block below, KVL_SELF would look for
    // terminology_course on the text line instead.
    const VXRValue copy = KVL_SELF(terminology_course);
    KVL_WITH(word) {
        KVL_SELF(text_actual) = copy;
        KVL_SELF(text_initial) = "Terminology";
        KVL_SELF(type) = "letters";
        KVL_SELF(maximum_characters) = 20.0;
        KVL_SELF(color_accent) = accent;
    }
    KVL_SELF(terminology_info_id) = MakeInfo(self, other, "Course, Subject, Curriculum, etc.");
}

void BuildTimeSettings(CInstance* self, CInstance* other, const VXRValue& accent) {
    // Builds the weekday row, the minimum gap, three break rows and the school hours. The break
    // controls sit in three parallel arrays, so index i in each of them belongs to the same break.
    const VXRValue days = Make(self, other, ob_checkboxes);
    KVL_SELF(weekday_id) = days;
    const VXRValue off = KVL_GLOBAL(weekday_off_default), letters = KVL_GLOBAL(weekday_letter);
    KVL_WITH(days) {
        KVL_SELF(boxes) = kvl::Array{};
        // The global marks days off while a box shows a day on, hence the negation: an off value
        // of 1 gives an unticked box and 0 a ticked one. Each entry is the triple state, letter,
        // colour.
        for (int i = 0; i < 7; ++i)
            KVL_SELF(boxes)[i] = kvl::Array{!(Num(Elem(off, i)) > 0.5), Elem(letters, i), accent};
    }
    KVL_SELF(min_time_slot_id) = MakeCounter(self, other, KVL_GLOBAL(min_time_slot).Get(), 5, 60, 5);
    KVL_SELF(min_time_slot_info_id) = MakeInfo(
        self, other,
        "If there is a gap in your schedule smaller than this amount of time, no school work will be scheduled "
        "during that time. This allows breathing room between scheduled events.");
    // breaks is a flat list of start and end pairs in minutes. The controls show a start and a
    // duration instead, so the end is converted in the loop below.
    const VXRValue breaks = KVL_GLOBAL(breaks);
    constexpr double kDefaultDuration[3] = {30, 60, 30};
    constexpr double kDefaultStart[3] = {615, 720, 855};  // 10:15 AM, 12:00 PM, 2:15 PM
    KVL_SELF(break_enabled_id) = kvl::Array{};
    KVL_SELF(break_duration_id) = kvl::Array{};
    KVL_SELF(break_start_time_id) = kvl::Array{};
    for (int i = 0; i < 3; ++i) {
        // Break i needs both of its numbers. With breaks = {615, 645, 720, 780} the length is 4,
        // so i = 0 gives start 615 and duration 30, i = 1 gives 720 and 60, and i = 2 needs 6
        // entries and falls back to 855 and 30 with its box unticked.
        const bool present = Length(breaks) >= 2 * (i + 1);
        const double start = present ? Num(Elem(breaks, 2 * i)) : kDefaultStart[i];
        const double duration = present ? Num(Elem(breaks, 2 * i + 1)) - start : kDefaultDuration[i];
        KVL_SELF(break_enabled_id)[i] = MakeCheckbox(self, other, "Enable", present, accent);
        KVL_SELF(break_duration_id)[i] = MakeCounter(self, other, duration, 5, 120, 5);
        KVL_SELF(break_start_time_id)[i] = MakePicker(self, other, start, accent);
    }
    KVL_SELF(school_start_time_id) = MakePicker(self, other, Num(KVL_GLOBAL(school_start_time_default).Get()), accent);
    KVL_SELF(school_end_time_id) = MakePicker(self, other, Num(KVL_GLOBAL(school_end_time_default).Get()), accent);
    KVL_SELF(school_time_info_id) = MakeInfo(self, other, "This will also set the zoom level of the day view.");
}

// The stored curve's points, or nullopt when it is no array.
std::optional<std::vector<std::pair<double, double>>> StoredCurve(const VXRValue& curve) {
    // Keeps "no stored curve" apart from a stored array with no points, which comes back as an
    // empty vector. CurveRows receives the two as different inputs.
    if (curve.Kind() != VALUE_ARRAY) return std::nullopt;
    std::vector<std::pair<double, double>> points;
    for (int i = 0, n = Length(curve); i < n; ++i)
        points.emplace_back(Num(Elem(curve[i], 0)), Num(Elem(curve[i], 1)));
    return points;
}

VXRValue MakeCurve(CInstance* self, CInstance* other, double w, const VXRValue& curve, const std::string& start,
                   const char* middle, const std::string& end, double ticks) {
    // Makes a curve editor and fills its grid with the rows CurveRows works out for this width.
    // The labels and tick count only describe the x axis, so the same recipe serves the year,
    // course and week curves.
    const VXRValue editor = Make(self, other, ob_path);
    const auto stored = StoredCurve(curve);
    KVL_WITH(editor) {
        KVL_SELF(w) = w;
        // The grid and its row limit belong to the editor and are set up by its creation, so they
        // can be read only once it exists. Column 0 takes x and column 1 takes y.
        const VXRValue grid = KVL_SELF(points);
        const int rows = int(Num(KVL_SELF(points_max).Get()));
        int r = 0;
        for (const auto& [px, py] : CurveRows(stored, w, rows)) {
            KVL_CALL(ds_grid_set, grid, 0, r, px);
            KVL_CALL(ds_grid_set, grid, 1, r, py);
            ++r;
        }
        // Self is the editor here, so this runs the editor's user event 0 and not the window's
        // page builder. It comes after the loop so that the event finds the grid filled.
        KVL_CALL(event_user, 0);
        KVL_SELF(x_axis_start) = start.c_str();
        KVL_SELF(x_axis_middle) = middle;
        KVL_SELF(x_axis_end) = end.c_str();
        KVL_SELF(x_axis_ticks) = ticks;
        KVL_SELF(y_axis) = "";
    }
    return editor;
}

void BuildSkewWorkload(CInstance* self, CInstance* other) {
    // Needs navigation_id to hold a live control already, because the curves take the width left
    // beside it.
    const double e = E();
    const double listW = Num(KVL_FIELD(KVL_SELF(navigation_id).Get(), w).Get());
    // With a window 1000 wide, a navigation list of 200 and e = 30, each curve gets 1000 - (200 +
    // 120 + 20) = 660.
    const double w = Num(KVL_SELF(w).Get()) - (listW + e * 4 + 20);
    const std::string word = Text(KVL_CALL(string, KVL_SELF(terminology_course)));
    KVL_SELF(skew_path_year_id) =
        MakeCurve(self, other, w, KVL_GLOBAL(skew_year).Get(), "January", "June/July", "December", 12);
    KVL_SELF(skew_path_course_id) =
        MakeCurve(self, other, w, KVL_GLOBAL(skew_course).Get(), word + " start", "Middle", word + " end", 2);
    KVL_SELF(skew_path_week_id) =
        MakeCurve(self, other, w, KVL_GLOBAL(skew_week).Get(), "Sunday", "Wednesday", "Saturday", 7);
    KVL_SELF(skew_path_info_id) = MakeInfo(
        self, other,
        "Click and drag any point on the graph to adjust. Double click an existing point to reset it to the "
        "middle. Drag it off the graph to the right to delete it.");
}

void BuildGradingSharingPermissions(CInstance* self, CInstance* other, const VXRValue& accent) {
    // Builds the grade table, one sharing checkbox per listed calendar or course, and the ten
    // permissions. The checkbox arrays run parallel to their source lists, so a box's index is
    // what ties it to its row.
    KVL_SELF(grades_id) = Make(self, other, ob_grade_ranges);
    // The editor hands the window its copy of the table as it was at opening.

    const VXRValue rows = TAVRIN_FIELD_OR(double(ob_persistent), temp_list_of_ccs_ordered, 0.0);
    KVL_SELF(share_calendar_ids) = kvl::Array{};
    for (int i = 0, n = Length(rows); i < n; ++i) {
        const VXRValue record = Elem(rows[i], 2);
        // The list can name a record that is no longer live. Such a row still gets a box, unticked
        // and in the accent colour, so the later indices do not shift.
        const bool live = Live(self, other, record);
        KVL_SELF(share_calendar_ids)[i] =
            MakeCheckbox(self, other, KVL_CALL(string, Elem(rows[i], 0)),
                         live ? TAVRIN_FIELD_OR(record, share, false) : VXRValue(false),
                         live ? TAVRIN_FIELD_OR(record, color, accent) : accent);
    }
    KVL_SELF(share_calendar_button_id) = MakeButton(self, other, "Copy Calendar Link", accent);

    // The user's own word for a course is lowercased to sit inside a sentence: "Subject" gives
    // "Add subject" and "Change subject order".
    const std::string c = Text(KVL_CALL(string_lower, KVL_CALL(string, KVL_SELF(terminology_course))));
    // The position of a label is the index into the permissions global. Inserting or reordering
    // labels would attach stored permissions to the wrong text.
    const std::string labels[10] = {"Add " + c,
                                    "Edit " + c,
                                    "Change due dates",
                                    "Global time settings",
                                    "Skew workload",
                                    "Edit/create No School events",
                                    "Edit/create notes",
                                    "Add/delete calendars",
                                    "Change " + c + " order",
                                    "Show/hide a calendar or " + c + " or partial due dates"};
    const VXRValue permissions = KVL_GLOBAL(permissions);
    KVL_SELF(permissions_id) = kvl::Array{};
    for (int i = 0; i < 10; ++i)
        KVL_SELF(permissions_id)[i] =
            MakeCheckbox(self, other, labels[i].c_str(), Num(Elem(permissions, i)) > 0.5, accent);
}

// ---- The single-page windows ------------------------------------------------

// An empty single-line field of the window's width less 10, up to 200
// characters of any kind.
VXRValue MakeFormLine(CInstance* self, CInstance* other, const char* placeholder, const VXRValue& accent) {
    const VXRValue line = Make(self, other, ob_text_line);
    // Taken from the window before the with block, where w would mean the line's own width.
    const double w = Num(KVL_SELF(w).Get()) - 10;
    KVL_WITH(line) {
        KVL_SELF(w) = w;
        KVL_SELF(maximum_characters) = 200.0;
        KVL_SELF(text_actual) = "";
        KVL_SELF(text_initial) = placeholder;
        KVL_SELF(color_accent) = accent;
    }
    return line;
}

void BuildAddCalendars(CInstance* self, CInstance* other, const VXRValue& accent) {
    // Makes the address field and the calendar table; the caller runs user event 3 once both
    // handles are stored.
    KVL_SELF(google_ical_id) = MakeFormLine(self, other, "Google Calendar public iCal address", accent);
    const VXRValue viewer = Make(self, other, ob_data_viewer);
    KVL_SELF(calendar_data_viewer_id) = viewer;
    // The table's own search field asks for a calendar.
    const VXRValue search = TAVRIN_FIELD_OR(viewer, search_id, kNoone);
    // The search field is a separate instance owned by the viewer, so it is written only when the
    // viewer has one and it is live.
    if (Live(self, other, search)) KVL_FIELD(search, text_initial) = "Search for a calendar";
}

void BuildAddStudent(CInstance* self, CInstance* other, const VXRValue& accent) {
    // Makes the email opt-out, the address line and the welcome box. The opt-out starts unticked,
    // so sending the email is the default shown.
    KVL_SELF(email_to_student_suppress_id) = MakeCheckbox(self, other, "Don't send email to student", false, accent);
    KVL_SELF(email_id) = MakeFormLine(self, other, "Email address/username", accent);
    const double w = Num(KVL_SELF(w).Get()) - 10;
    const VXRValue welcome = Make(self, other, ob_text_multiline);
    KVL_SELF(welcome_id) = welcome;
    KVL_WITH(welcome) {
        KVL_SELF(w) = w;
        KVL_SELF(maximum_characters) = 200.0;
        KVL_SELF(text) = "";
        KVL_SELF(text_initial) = "Welcome message";
        KVL_SELF(color_accent) = accent;
        // Held at the height the window gives it, which scrolls a long message.
        KVL_SELF(resize_auto) = false;
        KVL_SELF(change) = true;
    }
}

// The overdue work, one entry a row, the assignment being dragged handed to
// its entry.
void BuildCatchUp(CInstance* self, CInstance* other) {
    // The size is read through the object ob_window. For a window 600 high and a row unit of 30,
    // the surface gets 600 - 20 - 60 = 520.
    const double window = double(ob_window);
    const double w = Num(KVL_FIELD(window, w).Get()) - 20;
    const double h = Num(KVL_FIELD(window, h).Get()) - 20 - E() * 2;
    Make(self, other, ob_surface_scrollable);
    // Addressed by object and not by handle, so the block applies to every live instance of the
    // scrollable surface.
    KVL_WITH(double(ob_surface_scrollable)) {
        KVL_SELF(header_visible) = false;
        KVL_SELF(version) = "back_on_track";
        KVL_SELF(w) = w;
        KVL_SELF(h) = h;
    }
    const double persistent = double(ob_persistent);
    // Emptied first, so handles from an earlier opening are not mixed with the entries made below.
    KVL_FIELD(persistent, list_of_tasks_to_get_back_on_track_ids) = kvl::Array{};
    for (int i = 0; i < Length(TAVRIN_FIELD_OR(persistent, list_of_tasks_to_get_back_on_track, 0.0)); ++i) {
        const VXRValue row = Elem(KVL_FIELD(persistent, list_of_tasks_to_get_back_on_track).Get(), i);
        const VXRValue c = Elem(row, 0);
        const int k = int(Num(Elem(row, 1)));
        const VXRValue entry = Make(self, other, ob_get_back_on_track_course_event);
        const int n = Length(KVL_FIELD(persistent, list_of_tasks_to_get_back_on_track_ids).Get());
        // The handle is appended before the course is checked, so every row has an entry and the
        // two lists keep matching indices even when a course is gone.
        KVL_FIELD(persistent, list_of_tasks_to_get_back_on_track_ids)[n] = entry;
        // An entry whose course is not live stays as its creation left it, since nothing below
        // could be read from that course.
        if (!Live(self, other, c)) continue;
        // k picks the same item in each of the course's parallel arrays: content, percents, dates
        // and was-due dates.
        const VXRValue item = Elem(TAVRIN_FIELD_OR(c, course_content, 0.0), k);
        const VXRValue percents = Elem(TAVRIN_FIELD_OR(c, course_ai_percents, 0.0), k);
        const VXRValue wasDue = Elem(TAVRIN_FIELD_OR(c, course_dates_was_due, 0.0), k);
        // For an item "Essay" in a course named "History" the title begins "Essay (History) Was
        // due on ", followed by the date text.
        const std::string title = Text(KVL_CALL(string, Elem(item, 0))) + " (" +
                                  Text(KVL_CALL(string, TAVRIN_FIELD_OR(c, course_name, ""))) + ") Was due on " +
                                  Text(KVL_CALL(string, KVL_CALL_SCRIPT(sc_date_to_text, wasDue)));
        const VXRValue start = Elem(TAVRIN_FIELD_OR(c, course_ai_dates, 0.0), k);
        // The item's third content value scaled by its first percent figure: 0.25 of 60 gives 15.
        const double weight = Num(Elem(percents, 0)) * Num(Elem(item, 2));
        const VXRValue description = Elem(item, 1), list = Elem(item, 10), progress = Elem(item, 5);
        // Read afresh for each row, so once one entry has taken the drag, the rows after it see
        // the emptied array.
        const VXRValue drag = KVL_GLOBAL(course_drag);
        KVL_WITH(entry) {
            KVL_SELF(start_date) = start;
            KVL_SELF(time_weight) = weight;
            KVL_SELF(title) = title.c_str();
            KVL_SELF(description) = description;
            KVL_SELF(course) = c;
            KVL_SELF(course_item) = double(k);
            KVL_SELF(item_occurence) = 0.0;
            KVL_SELF(draw_order) = double(i);
            const VXRValue tasks = KVL_SELF(tasks_id);
            if (Live(self, other, tasks)) {
                KVL_WITH(tasks) {
                    // Both strings must be in place before the two events run on the task list,
                    // and user event 2 runs before user event 1.
                    KVL_SELF(ds_list_string) = list;
                    KVL_SELF(ds_progress_string) = progress;
                    KVL_CALL(event_user, 2);
                    KVL_CALL(event_user, 1);
                }
            }
            // The drag is a pair of course and item index. The fallbacks differ on purpose, kNoone
            // against kNoone - 1 and k against -1, so values that cannot be read never count as a
            // match.
            if (Length(drag) >= 2 && Num(c, kNoone) == Num(Elem(drag, 0), kNoone - 1) &&
                double(k) == Num(Elem(drag, 1), -1)) {
                KVL_SELF(change) = true;
                // Clearing the pair hands the drag to this entry alone.
                KVL_GLOBAL(course_drag) = kvl::Array{};
            }
        }
    }
}

}  // namespace

KVL_EVENT(ob_window, Other, 10) {
    KVL_ENTER_EVENT();
    // Worked out once, before any control exists, so every control on the page shares one colour.
    const VXRValue accent = WindowColor(self, other);
    // Where a case ends with user event 3, that call must stay last, because it runs on the window
    // after the handles have been stored.
    switch (int(KVL_BUILTIN(room).AsReal())) {
        case kRoomCatchUp: BuildCatchUp(self, other); break;
        case kRoomPrint:
            KVL_SELF(print_id) = Make(self, other, ob_print);
            break;
        case kRoomAddCalendars:
            BuildAddCalendars(self, other, accent);
            KVL_CALL(event_user, 3);
            break;
        case kRoomCourseEditor:
            // The content array is emptied before the page's control is created, so the control's
            // creation cannot pick up the previous content.
            KVL_FIELD(double(ob_persistent), course_content) = kvl::Array{};
            Make(self, other, ob_view_picker);
            KVL_CALL(event_user, 3);
            break;
        case kRoomChoreEditor:
            // Same order as above, for the chore content.
            KVL_FIELD(double(ob_persistent), chore_content) = kvl::Array{};
            Make(self, other, ob_course_editor);
            KVL_CALL(event_user, 3);
            break;
        case kRoomSettings:
            // All settings pages are built together in one go, not when a page is chosen, so every
            // handle exists by the time user event 3 runs.
            BuildUserInterface(self, other, accent);
            BuildTimeSettings(self, other, accent);
            BuildSkewWorkload(self, other);
            BuildGradingSharingPermissions(self, other, accent);
            KVL_CALL(event_user, 3);
            break;
        case kRoomAddStudent: BuildAddStudent(self, other, accent); break;
        case kRoomAbout:
            // In a browser no button is made and updates_check_id is not assigned here, so code
            // using it must allow for that.
            if (Num(KVL_GLOBAL(not_a_browser).Get()) > 0.5)
                KVL_SELF(updates_check_id) = MakeButton(self, other, "Check for updates", accent);
            KVL_CALL(event_user, 3);
            break;
        // Any other room gets no controls from this event.
        default: break;
    }
}
