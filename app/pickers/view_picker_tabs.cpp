// The side panel's tabs: user event 1 tears down the controls of the tab
// left (`selection_was`) and builds those of the open tab (`selection`),
// then has the window lay its page out; user event 2 makes the Edit tab
// follow the course's scheduling method (the toggles' looks, and which of
// the dates, the shift button and the per-day counter show).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/layout/published_list_request.h"
#include "app/pickers/view_picker_rules.h"
#include "app/pickers/view_picker_shared.h"
#include "app/windows/question_bodies.h"

namespace {

using namespace tavrin::pickers;
using namespace tavrin::pickers::panel;
using namespace assets::object;

// Creates the control at (0, 0), MakeOn's default position; the window layout requested at the end
// of user event 1 comes after all such controls exist.
VXRValue Make(CInstance* self, CInstance* other, double object) { return MakeOn(self, other, "la_10", object); }

// Reads the height or width of the first ob_window, and gives 0 when there is no live window or
// the field is unset.
VXRValue WindowField(CInstance* self, CInstance* other, bool height) {
    const VXRValue window = KVL_CALL(instance_find, double(ob_window), 0);
    if (!Live(self, other, window)) return VXRValue(0.0);
    return height ? TAVRIN_FIELD_OR(window, h, 0.0) : TAVRIN_FIELD_OR(window, w, 0.0);
}

// A pane's scroll bar at its right edge, as long as the pane.
void FitScrollbar(CInstance* self, CInstance* other, const VXRValue& pane) {
    // Call this after the pane's w and h are set, since both are copied at once and not followed
    // later. A pane at x 100 and 400 wide gets its bar at x 500.
    const VXRValue bar = TAVRIN_FIELD_OR(pane, scrollbar_id, kNoone);
    if (!Live(self, other, bar)) return;
    KVL_FIELD(bar, x) = KVL_FIELD(pane, x).AsReal() + Num(KVL_FIELD(pane, w).Get());
    KVL_FIELD(bar, h) = KVL_FIELD(pane, h).Get();
}

// Takes a snapshot of the ids, so the caller can destroy or create instances without doing so
// inside the KVL_WITH iteration, and with self still the panel.
std::vector<VXRValue> Instances(CInstance* self, CInstance* other, double object) {
    std::vector<VXRValue> out;
    KVL_WITH(object) out.push_back(KVL_BUILTIN(id).Get());
    return out;
}
void DestroyAll(CInstance* self, CInstance* other, double object) {
    for (const VXRValue& inst : Instances(self, other, object)) DestroyControl(self, other, inst);
}

// ---- Tear-down ----------------------------------------------------------------

void TearDownEdit(CInstance* self, CInstance* other) {
    // The editor is sent its user event 4 while the tab's controls still exist. It is not among
    // the handles destroyed below.
    KVL_WITH(double(ob_course_editor)) KVL_CALL(event_user, 4);
    // Sets the panel's own alarm 0 to run out in the next step, when the controls below are
    // already gone.
    KVL_BUILTIN_AT(alarm, 0) = 1;
    // Includes the pickers, shift button and counter that the scheduling method may have
    // deactivated; DestroyControl wakes those first. A new control of BuildEdit needs its handle
    // here too, or it would outlive its tab.
    for (const VXRValue& handle :
         {PANEL_HANDLE(expand_all_button_id), PANEL_HANDLE(collapse_all_button_id), PANEL_HANDLE(add_item_button_id),
          PANEL_HANDLE(course_description_id), PANEL_HANDLE(publish_button_id), PANEL_HANDLE(course_name_id),
          PANEL_HANDLE(toggle_schedule_automatic_id), PANEL_HANDLE(toggle_schedule_manual_id),
          PANEL_HANDLE(course_start_id), PANEL_HANDLE(course_end_id), PANEL_HANDLE(course_shift_button_id),
          PANEL_HANDLE(course_assignments_per_day_id), PANEL_HANDLE(course_change_past_id),
          PANEL_HANDLE(course_delete_button_id), PANEL_HANDLE(course_weekdays_id), PANEL_HANDLE(back_on_track_id)})
        DestroyControl(self, other, handle);
}

void TearDownGenerate(CInstance* self, CInstance* other) {
    // Saving comes first, while the generator and its related controls still exist; BuildGenerate
    // ends with the matching load.
    KVL_CALL_SCRIPT(sc_save_assignment_generator, false);
    for (const VXRValue& handle :
         {PANEL_HANDLE(expand_all_button_id), PANEL_HANDLE(collapse_all_button_id),
          PANEL_HANDLE(assignment_generator_id), PANEL_HANDLE(assignment_preview_id),
          PANEL_HANDLE(assignment_count_id), PANEL_HANDLE(assignment_type_info_id),
          PANEL_HANDLE(assignment_generate_id)})
        DestroyControl(self, other, handle);
    // The panel keeps no handles to the smart texts, so they are found by object.
    DestroyAll(self, other, double(ob_smart_text));
}

// BuildImport stores no handle for the table or the preview, so both are looked up by object; the
// four buttons go by handle.
void TearDownImport(CInstance* self, CInstance* other) {
    DestroyAll(self, other, double(ob_data_viewer));
    DestroyAll(self, other, double(ob_course_preview));
    for (const VXRValue& handle : {PANEL_HANDLE(expand_all_button_id), PANEL_HANDLE(collapse_all_button_id),
                                   PANEL_HANDLE(import_button_id), PANEL_HANDLE(delete_button_id)})
        DestroyControl(self, other, handle);
}

// The row buttons and tips are reachable only through the list's two arrays, so they are destroyed
// before the list itself. Entry i of share_info_id belongs to row i of share_id.
void TearDownCopy(CInstance* self, CInstance* other) {
    for (const VXRValue& list : Instances(self, other, double(ob_surface_scrollable))) {
        const VXRValue rows = TAVRIN_FIELD_OR(list, share_id, kvl::Array{});
        const VXRValue tips = TAVRIN_FIELD_OR(list, share_info_id, kvl::Array{});
        for (int i = 0, n = Length(rows); i < n; ++i) {
            DestroyControl(self, other, Elem(Elem(rows, i), 1));
            DestroyControl(self, other, Elem(tips, i));
        }
        DestroyControl(self, other, list);
    }
}

// ---- Edit -------------------------------------------------------------------

VXRValue MakeToggle(CInstance* self, CInstance* other, const char* text) {
    // The toggle starts at the panel's right edge rather than at (0, 0).
    const VXRValue b = MakeOn(self, other, "la_10", double(ob_button),
                              KVL_BUILTIN(x).AsReal() + Num(KVL_SELF(w).Get()), KVL_BUILTIN(y).AsReal());
    // Wider than a standard button by one E: with a text 60 wide and E 40 it is 60 + 80 = 140. The
    // width is measured before KVL_WITH, while self is still the panel.
    const double w = ButtonTextWidth(self, other, text) + 2 * E();
    KVL_WITH(b) {
        KVL_SELF(text) = text;
        KVL_SELF(w) = w;
        KVL_SELF(h) = M();
        // Both toggles start filled in the accent; user event 2, raised at the end of BuildEdit,
        // sets which one keeps that look.
        KVL_SELF(color) = KVL_GLOBAL(accent).Get();
        KVL_SELF(font) = KVL_GLOBAL(font_button).Get();
    }
    return b;
}

// A text field 200 wide with its text and the text shown while empty: the
// multi-line one (its text in `text`) takes its height from its lines in
// the next step (`change`), the single-line one keeps it in `text_actual`.
VXRValue MakeTextField(CInstance* self, CInstance* other, bool multiline, const VXRValue& text, const char* initial) {
    const VXRValue field = Make(self, other, double(multiline ? ob_text_multiline : ob_text_line));
    KVL_WITH(field) {
        KVL_SELF(w) = 200.0;
        if (multiline) {
            KVL_SELF(text) = text;
            // StepEdit takes this flag as if the user had typed: it writes the same text back to
            // the editor, wraps it, sets the height and lays out the windows.
            KVL_SELF(change) = true;
        } else {
            KVL_SELF(text_actual) = text;
        }
        KVL_SELF(text_initial) = initial;
        KVL_SELF(color_accent) = KVL_GLOBAL(accent).Get();
    }
    return field;
}

// A delete button: its text in the danger colour, as wide as the text in the
// button font and E.
VXRValue MakeDeleteButton(CInstance* self, CInstance* other, const std::string& text) {
    const VXRValue b = Make(self, other, double(ob_button));
    const double w = ButtonTextWidth(self, other, text.c_str()) + E();
    const VXRValue danger = DangerColour(self, other);
    KVL_WITH(b) {
        KVL_SELF(text) = text.c_str();
        KVL_SELF(h) = M();
        KVL_SELF(w) = w;
        KVL_SELF(color) = danger;
    }
    return b;
}

// Makes a counter limited to lo..hi that counts as changed from the start. In the next step
// StepEdit therefore stores its number in the editor, so a fallback such as 1 assignment per day
// becomes the course's value without any click.
VXRValue MakeCounter(CInstance* self, CInstance* other, const VXRValue& number, double lo, double hi) {
    const VXRValue c = Make(self, other, double(ob_counter));
    KVL_WITH(c) {
        KVL_SELF(number) = number;
        KVL_SELF(number_min) = lo;
        KVL_SELF(number_max) = hi;
        KVL_SELF(change) = true;
        KVL_SELF(w) = 3 * E();
    }
    return c;
}

// Creates the editor first, because the other controls take their starting values from its fields.
// Each handle is stored on the panel under the name that StepEdit and TearDownEdit read.
void BuildEdit(CInstance* self, CInstance* other) {
    const VXRValue accent = KVL_GLOBAL(accent);
    const VXRValue editor = Make(self, other, double(ob_course_editor));
    KVL_SELF(course_editor_id) = editor;
    const double windowH = Num(WindowField(self, other, true));
    KVL_WITH(editor) {
        KVL_SELF(w) = 12 * E();
        KVL_SELF(item_width) = KVL_SELF(w).Get();
        // Leaves a fixed 20 and two E free: a window 800 high with E 40 gives 800 - 20 - 80 = 700.
        // FitScrollbar must come after this, since it copies the height.
        KVL_SELF(h) = windowH - 20 - 2 * E();
    }
    FitScrollbar(self, other, editor);
    KVL_SELF(add_item_button_id) = MakeStandardButton(self, other, "Insert assignment");

    KVL_SELF(course_description_id) = MakeTextField(self, other, true, TAVRIN_FIELD_OR(editor, course_description, ""),
                                                    "Add course description");
    // No text or width is set on this button here; the publish script called near the end of this
    // function runs once its handle is stored.
    const VXRValue publish = Make(self, other, double(ob_button));
    KVL_SELF(publish_button_id) = publish;
    KVL_WITH(publish) {
        KVL_SELF(h) = M();
        KVL_SELF(outline) = accent;
        KVL_SELF(color) = KVL_GLOBAL(primary).Get();
        KVL_SELF(color_background) = accent;
    }
    KVL_SELF(course_name_id) =
        MakeTextField(self, other, false, TAVRIN_FIELD_OR(editor, course_name, ""), "Add course name");
    KVL_SELF(toggle_schedule_automatic_id) = MakeToggle(self, other, "Automatic");
    KVL_SELF(toggle_schedule_manual_id) = MakeToggle(self, other, "Manual");
    const VXRValue start = Make(self, other, double(ob_date_picker));
    KVL_SELF(course_start_id) = start;
    // A course without a start date shows today. Unlike the counters, the picker isn't marked as
    // changed here, so this fallback isn't written to the editor by this assignment.
    KVL_FIELD(start, date) = TAVRIN_FIELD_OR(editor, course_start, KVL_GLOBAL(today).Get());
    KVL_FIELD(start, color_accent) = accent;
    const VXRValue end = Make(self, other, double(ob_date_picker));
    KVL_SELF(course_end_id) = end;
    KVL_FIELD(end, date) = TAVRIN_FIELD_OR(editor, course_end, KVL_GLOBAL(today).Get());
    KVL_FIELD(end, color_accent) = accent;
    KVL_SELF(course_shift_button_id) = MakeStandardButton(self, other, "Shift all dates");
    KVL_SELF(course_assignments_per_day_id) =
        MakeCounter(self, other, TAVRIN_FIELD_OR(editor, course_assignments_per_day, 1.0), 1, 10);

    const VXRValue past = Make(self, other, double(ob_checkbox));
    KVL_SELF(course_change_past_id) = past;
    KVL_WITH(past) {
        KVL_SELF(text) = "Allow changes to modify completed assignments";
        // The box starts unticked on each build of the tab; its state isn't taken from the editor.
        KVL_SELF(value) = false;
        // Room for the text plus twice the box's height: a text 300 wide and a height of 20 give
        // 340.
        KVL_SELF(w) = KVL_CALL(string_width, KVL_SELF(text)).AsReal() + 2 * Num(KVL_SELF(h).Get());
        KVL_SELF(color_accent) = 255.0;
        KVL_SELF(color) = 255.0;
    }
    KVL_SELF(course_delete_button_id) = MakeDeleteButton(self, other, "Delete " + CourseWord(self, other));
    const VXRValue weekdays = Make(self, other, double(ob_checkboxes));
    KVL_SELF(course_weekdays_id) = weekdays;
    {
        // course_weekdays marks days off, so the ticks are its inverse: true at index 0 leaves box
        // 0 unticked. Each box is tick, letter and colour in that order, and StepEdit reads the
        // tick at entry 0.
        const VXRValue off = TAVRIN_FIELD_OR(editor, course_weekdays, kvl::Array{});
        const VXRValue letters = KVL_GLOBAL(weekday_letter);
        VXRValue boxes = kvl::Array{};
        for (int i = 0; i < 7; ++i) {
            VXRValue box = kvl::Array{};
            box(0) = !(Num(Elem(off, i)) > 0.5);
            box(1) = Elem(letters, i);
            box(2) = accent;
            boxes(i) = box;
        }
        KVL_FIELD(weekdays, boxes) = boxes;
    }
    KVL_SELF(back_on_track_id) =
        MakeCounter(self, other, TAVRIN_FIELD_OR(editor, days_to_get_back_on_track, 0.0), 0, 100);
    KVL_CALL_SCRIPT(sc_publish_course_button_update);
    // Must follow the creation of the pickers, shift button, counter and toggles: all were made
    // active, and this event hides those the scheduling method doesn't use and sets the toggles'
    // looks.
    KVL_CALL(event_user, 2);
    const VXRValue endText = KVL_CALL_SCRIPT(sc_get_manual_end_date_text_for_ce);
    KVL_WITH(double(ob_window)) KVL_SELF(end_date_text) = endText;
}

// ---- Generate ---------------------------------------------------------------

void BuildGenerate(CInstance* self, CInstance* other) {
    const double px = KVL_BUILTIN(x).AsReal(), py = KVL_BUILTIN(y).AsReal();
    KVL_SELF(assignment_generator_id_offset_x) = 10.0;
    // Offsets are relative to the panel and kept on it as well as used for the first placement.
    // With M 30 and E 40 this one is 30 + 80 + 20 = 130.
    KVL_SELF(assignment_generator_id_offset_y) = M() + 2 * E() + 20;
    const double gy = Num(KVL_SELF(assignment_generator_id_offset_y).Get());
    const VXRValue generator = MakeOn(self, other, "la_10", double(ob_assignment_generator), px + 10, py + gy);
    KVL_SELF(assignment_generator_id) = generator;
    const double windowH = Num(WindowField(self, other, true));
    const double generatorW = Num(KVL_SELF(assignment_generator_width).Get());
    KVL_WITH(generator) {
        KVL_SELF(w) = generatorW;
        // In a window 800 high with offset 130 and E 40 the pane is 800 - 130 - 40 - 20 = 610
        // high.
        KVL_SELF(h) = windowH - gy - E() - 20;
        // Each tier beyond the first takes one E from the item width: a pane 400 wide with 3 tiers
        // and E 40 leaves 400 - 80 = 320, while one tier leaves the full 400.
        KVL_SELF(item_width) = generatorW - (Num(TAVRIN_SELF_OR(tiers, 1.0), 1) - 1) * E();
    }
    FitScrollbar(self, other, generator);

    // Places the preview to the right of the generator: a generator 400 wide with E 40 gives 40 +
    // 400 + 80 + 10 = 530.
    KVL_SELF(assignment_preview_id_offset_x) = 40 + generatorW + 2 * E() + 10;
    KVL_SELF(assignment_preview_id_offset_y) = gy + M() + 5;
    const double vx = Num(KVL_SELF(assignment_preview_id_offset_x).Get());
    const double vy = Num(KVL_SELF(assignment_preview_id_offset_y).Get());
    const VXRValue preview =
        MakeOn(self, other, "la_10", double(ob_assignment_generator_preview), px + vx, py + vy);
    KVL_SELF(assignment_preview_id) = preview;
    const double generatorH = Num(KVL_FIELD(generator, h).Get());
    // The preview starts lower than the generator by M + 5, and its height is cut by the same
    // amount so both end on one line. With offsets 130 and 165 and a generator 610 high it is 575
    // high, and both end 740 below the panel's y.
    const double drop = (py + vy) - (py + gy);
    const double previewW = Num(KVL_SELF(assignment_preview_width).Get());
    KVL_WITH(preview) {
        KVL_SELF(w) = previewW;
        KVL_SELF(h) = generatorH - drop;
    }
    FitScrollbar(self, other, preview);

    // Leaves room for the caption, measured in the current draw font, plus a gap of 10. The text
    // measured here should stay the same as the caption drawn beside the counter.
    KVL_SELF(assignment_count_id_offset_x) = vx + KVL_CALL(string_width, "# of assignments:").AsReal() + 10;
    KVL_SELF(assignment_count_id_offset_y) = M() + E() + 15;
    const VXRValue count = MakeOn(self, other, "la_10", double(ob_counter),
                                  px + Num(KVL_SELF(assignment_count_id_offset_x).Get()),
                                  py + Num(KVL_SELF(assignment_count_id_offset_y).Get()));
    KVL_SELF(assignment_count_id) = count;
    KVL_WITH(count) {
        // The count starts at 20 on each build. Unlike MakeCounter, this code raises no change
        // flag, so it doesn't itself make StepGenerate refill the preview.
        KVL_SELF(number) = 20.0;
        KVL_SELF(number_min) = 1.0;
        KVL_SELF(number_max) = 1000.0;
        KVL_SELF(color_accent) = KVL_GLOBAL(accent).Get();
    }
    KVL_SELF(assignment_type_info_id_offset_x) = 10.0;
    KVL_SELF(assignment_type_info_id_offset_y) = M() + 5;
    const VXRValue info = MakeOn(self, other, "la_11", double(ob_info), px + 10, py + M() + 5);
    KVL_SELF(assignment_type_info_id) = info;
    KVL_WITH(info) {
        // Names the generator's object, not the instance created above, as the surface to draw to.
        KVL_SELF(draw_to_surface) = double(ob_assignment_generator);
        KVL_SELF(description) =
            "Types give unique characteristics to different kinds of assignments such as exercises, quizzes, labs, "
            "reviews, tests, etc.";
        KVL_SELF(color) = KVL_GLOBAL(primary).Get();
    }
    KVL_SELF(assignment_generate_id) = MakeStandardButton(self, other, "Generate " + CourseWord(self, other));
    // Comes last, when the generator, preview, counter and buttons exist and their handles are
    // stored on the panel.
    KVL_CALL_SCRIPT(sc_load_assignment_generator);
}

// ---- Import -----------------------------------------------------------------

void BuildImport(CInstance* self, CInstance* other) {
    const VXRValue table = Make(self, other, double(ob_data_viewer));
    Make(self, other, double(ob_course_preview));
    // The request carries the table's instance id, so the table has to be created first.
    tavrin::layout::AskForPublishedList(self, other, table.AsReal(), tavrin::layout::PublishedList::kCourses);
    const std::string word = CourseWordLower(self, other);
    KVL_SELF(import_button_id) = MakeStandardButton(self, other, "Import " + word);
    const VXRValue remove = MakeDeleteButton(self, other, "Delete " + word);
    KVL_SELF(delete_button_id) = remove;
    KVL_FIELD(remove, outline) = KVL_GLOBAL(accent).Get();
    // Starts disabled, unlike the delete button of the Edit tab, and the accent outline is added
    // to the look MakeDeleteButton gives.
    KVL_FIELD(remove, disabled) = true;
}

// ---- Copy to Others -----------------------------------------------------------

struct ShareRow {
    // RowFor leaves button and tip at no instance; BuildCopy fills them in before the row joins
    // the list.
    VXRValue student, button, tip;
    std::string status;  // "" identical, a difference text, or kNotCopied
    bool refused;        // a name from the student's list could not be used
    // -1 when the student has no order, which sorts that student ahead of those with an order of 0
    // or more.
    double order;
};

// Looks for the course file in the student's own list and compares the two copies at the first
// match. Without a match the status stays kNotCopied, and no path is built.
ShareRow RowFor(CInstance* self, CInstance* other, const VXRValue& student, const std::string& account,
                const std::string& file) {
    ShareRow row{student, kNoone, kNoone, kNotCopied, false, Num(TAVRIN_FIELD_OR(student, order, -1.0), -1)};
    const std::string user = Text(KVL_CALL(string, TAVRIN_FIELD_OR(student, username, "")));
    const VXRValue courses = TAVRIN_FIELD_OR(student, courses, kvl::Array{});
    for (int i = 0, n = Length(courses); i < n; ++i) {
        const std::string name = Text(KVL_CALL(string, Elem(courses, i)));
        if (name != file) continue;
        // Both names join paths: the student's folder and the file in it.
        if (!SafePathPart(user) || !SafePathPart(account) || !SafePathPart(name)) {
            // The status stays "Not copied", but the flag makes BuildCopy disable the button, so
            // the row is shown and can't be pressed.
            row.refused = true;
            break;
        }
        const std::string slash = Text(KVL_CALL(string, KVL_GLOBAL(slash)));
        const std::string mine = account + slash + file, theirs = user + slash + name;
        // An empty result means the copies agree; any other text is kept whole, since BuildCopy
        // shows it in the row's tip.
        row.status = Text(KVL_CALL(string, KVL_CALL_SCRIPT(sc_courses_are_identical, mine.c_str(), theirs.c_str())));
        break;
    }
    return row;
}

// Builds one row per student other than the account's own, in three passes: create the controls
// and compare the files, sort, then fill in texts and widths. The finished arrays are stored on
// the list, where StepCopy and TearDownCopy find them.
void BuildCopy(CInstance* self, CInstance* other) {
    const VXRValue list = Make(self, other, double(ob_surface_scrollable));
    const double windowW = Num(WindowField(self, other, false)), windowH = Num(WindowField(self, other, true));
    KVL_WITH(list) {
        KVL_SELF(header_visible) = false;
        KVL_SELF(version) = "sharewithstudents";
        KVL_SELF(w) = windowW - 20;
        KVL_SELF(h) = windowH - 20 - 2 * E();
        KVL_SELF(max_share_width) = 0.0;
    }
    const std::string account = Text(KVL_CALL(string, Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 3)));
    const VXRValue course = CONTROLLER_OR(course_id, kNoone);
    const std::string id = Live(self, other, course) ? Text(KVL_CALL(string, TAVRIN_FIELD_OR(course, unique_id, ""))) : "";
    // Without a live course the id is empty and this becomes ".course", a name SafePathPart
    // refuses because of its leading dot.
    const std::string file = id + ".course";
    std::vector<ShareRow> rows;
    std::vector<VXRValue> students;
    // Ids are gathered first so that the loop below creates its controls with self still the
    // panel, not a student.
    KVL_WITH(double(ob_student)) students.push_back(KVL_BUILTIN(id).Get());
    for (const VXRValue& student : students) {
        if (Text(KVL_CALL(string, TAVRIN_FIELD_OR(student, username, ""))) == account) continue;
        const VXRValue tip = Make(self, other, double(ob_info));
        KVL_FIELD(tip, draw_to_surface) = list;
        const VXRValue button = Make(self, other, double(ob_button));
        ShareRow row = RowFor(self, other, student, account, file);
        row.tip = tip;
        row.button = button;
        rows.push_back(row);
    }
    // Ascending by the students' side-panel order (ties keep their visit order).
    std::stable_sort(rows.begin(), rows.end(), [](const ShareRow& a, const ShareRow& b) { return a.order < b.order; });
    VXRValue share = kvl::Array{}, tips = kvl::Array{};
    double widest = 0;
    // The text is the same in each row, so its width is measured once and shared.
    const double buttonW = ButtonTextWidth(self, other, "Add to student's account") + E();
    for (int i = 0; i < int(rows.size()); ++i) {
        const ShareRow& r = rows[size_t(i)];
        const bool notCopied = r.status == kNotCopied;
        const std::string shown = notCopied ? kNotCopied : CopiedStatus(r.status);
        KVL_FIELD(r.tip, description) = r.status.c_str();
        widest = std::max(widest, KVL_CALL(string_width, shown.c_str()).AsReal());
        // The tip is of use only when there is a difference to read. An empty status shows
        // "Copied" with the tip disabled; a difference text shows "Copied & modified" with it
        // enabled. The literal must match the wording CopiedStatus returns.
        KVL_FIELD(r.tip, disabled) = shown != "Copied & modified";
        KVL_WITH(r.button) {
            KVL_SELF(draw_to_surface) = list;
            KVL_SELF(text) = "Add to student's account";
            KVL_SELF(w) = buttonW;
            KVL_SELF(h) = std::floor(M());
            KVL_SELF(outline) = KVL_GLOBAL(accent).Get();
            KVL_SELF(color) = KVL_GLOBAL(primary).Get();
            KVL_SELF(color_background) = KVL_GLOBAL(accent).Get();
            // The button works only for a student who lacks the course and whose names passed the
            // path check. A copy that exists, modified or not, can't be pushed again from here.
            KVL_SELF(disabled) = !notCopied || r.refused;
        }
        VXRValue row = kvl::Array{};
        // The order student, button, status is fixed: StepCopy reads entries 0 and 1 and rewrites
        // entry 2, and TearDownCopy destroys entry 1.
        row(0) = r.student;
        row(1) = r.button;
        row(2) = shown.c_str();
        share(i) = row;
        tips(i) = r.tip;
    }
    KVL_FIELD(list, share_id) = share;
    KVL_FIELD(list, share_info_id) = tips;
    // Replaces the 0 set at creation with the widest status of the rows; StepCopy may raise it
    // later when a status changes.
    KVL_FIELD(list, max_share_width) = widest;
}

}  // namespace

// Builds the open tab, after the controls of the tab left have gone.
KVL_EVENT(ob_view_picker, Other, 11) {
    KVL_ENTER_EVENT();
    // Tear-down must come before building, because tabs share handles: Expand All and Collapse All
    // use the same two variables on three tabs. Building first would overwrite them, and the
    // tear-down would then destroy the new buttons and leave the old ones.
    switch (int(Num(KVL_SELF(selection_was).Get(), -1))) {
        case 0: TearDownEdit(self, other); break;
        case 1: TearDownGenerate(self, other); break;
        case 2: TearDownImport(self, other); break;
        case 3: TearDownCopy(self, other); break;
        default: break;
    }
    const int tab = int(Num(KVL_SELF(selection).Get(), -1));
    // Edit, Generate and Import have these two buttons, and the tear-down of each destroys them;
    // the Copy tab has neither.
    if (tab >= 0 && tab <= 2) {
        KVL_SELF(expand_all_button_id) = MakeStandardButton(self, other, "Expand All");
        KVL_SELF(collapse_all_button_id) = MakeStandardButton(self, other, "Collapse All");
    }
    switch (tab) {
        case 0: BuildEdit(self, other); break;
        case 1: BuildGenerate(self, other); break;
        case 2: BuildImport(self, other); break;
        case 3: BuildCopy(self, other); break;
        default: break;
    }
    // Runs after the build, so the windows lay out a page whose controls all exist.
    ArrangeWindows(self, other);
}

namespace {

// A toggle's look: filled in the accent when its method is the course's,
// outlined otherwise. A toggle scrolled out of the Edit column's band is
// deactivated, and takes its look all the same: it shows the method once
// scrolled in (both made filled, as new buttons are, would both look
// chosen).
void Look([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& toggle, bool current) {
    if (!tavrin::windows::Present(toggle)) return;
    const VXRValue accent = KVL_GLOBAL(accent);
    // All three colours are written in both cases, so a toggle that changes sides keeps nothing of
    // its former look.
    KVL_FIELD(toggle, color) = current ? accent : VXRValue(KVL_GLOBAL(primary).Get());
    KVL_FIELD(toggle, outline) = current ? VXRValue(-1.0) : accent;
    KVL_FIELD(toggle, color_background) = current ? VXRValue(-1.0) : accent;
}

// Acts only when the wanted state differs from the present one, so repeated calls with the same
// look change nothing. A deactivated instance doesn't count as existing, which is how a hidden
// control is told from a shown one; the handle stays valid for showing it again.
void Show(CInstance* self, CInstance* other, const VXRValue& control, bool shown) {
    if (!IsIndexValue(control) || control.AsReal() == kNoone) return;
    const bool live = bool(KVL_CALL(instance_exists, control));
    if (shown && !live) KVL_CALL(instance_activate_object, control);
    if (!shown && live) KVL_CALL(instance_deactivate_object, control);
}

}  // namespace

// The Edit tab follows the scheduling method.
KVL_EVENT(ob_view_picker, Other, 12) {
    KVL_ENTER_EVENT();
    const VXRValue editor = PANEL_HANDLE(course_editor_id);
    if (!Live(self, other, editor)) return;
    const std::optional<ScheduleLook> look =
        ScheduleLookOf(Text(KVL_CALL(string, TAVRIN_FIELD_OR(editor, schedule_type, ""))));
    // A schedule type the rules don't know leaves the toggles and controls exactly as they were.
    if (!look) return;
    const VXRValue automatic = PANEL_HANDLE(toggle_schedule_automatic_id), manual = PANEL_HANDLE(toggle_schedule_manual_id);
    // At most one toggle ends up filled: when manual is current, automatic is always outlined, and
    // otherwise manual is.
    if (look->manualCurrent) {
        Look(self, other, manual, true);
        Look(self, other, automatic, false);
    } else {
        Look(self, other, automatic, look->automaticCurrent);
        Look(self, other, manual, false);
    }
    Show(self, other, PANEL_HANDLE(course_start_id), look->start);
    Show(self, other, PANEL_HANDLE(course_end_id), look->end);
    Show(self, other, PANEL_HANDLE(course_shift_button_id), look->shift);
    Show(self, other, PANEL_HANDLE(course_assignments_per_day_id), look->perDay);
    // The page is laid out after the last Show, so the layout works with the final set of active
    // controls.
    ArrangeWindows(self, other);
}
