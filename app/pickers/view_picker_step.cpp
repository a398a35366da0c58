// The side panel's step in the course editor room: what the user did with
// the controls of the open tab becomes a change of the course being edited
// or an action. Each control raises a one-step flag that is cleared here
// before acting, so one edit or click acts once. Replacing and deleting
// actions ask first (ob_window_question).
#include <cmath>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/pickers/view_picker_rules.h"
#include "app/pickers/view_picker_shared.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin::pickers;
using namespace tavrin::pickers::panel;
using namespace assets::object;

// The flag `name` of control `id` was raised: it is cleared and true returned.
#define TAKE_FLAG(id, name)                                                          \
    (Live(self, other, (id)) && Num(TAVRIN_FIELD_OR((id), name, false)) > 0.5 && \
     (KVL_FIELD((id), name) = false, true))

// The script runs once in the panel's own context, before KVL_WITH switches self to the windows,
// and its one result goes to every ob_window. Call it after the new value is stored in the editor,
// as StepEdit does in each branch that uses it.
void UpdateLastDay(CInstance* self, CInstance* other) {
    const VXRValue text = KVL_CALL_SCRIPT(sc_get_manual_end_date_text_for_ce);
    KVL_WITH(double(ob_window)) KVL_SELF(end_date_text) = text;
}

// Takes entry 3 of each list item as its due date and turns an unusable one into -1, the value the
// date rules read as no due date. The result has one element per item, in list order, so it can
// hold several -1.
std::vector<double> DueDates([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& editor) {
    std::vector<double> dues;
    const VXRValue list = TAVRIN_FIELD_OR(editor, list, kvl::Array{});
    for (int i = 0, n = Length(list); i < n; ++i) dues.push_back(Num(Elem(Elem(list, i), 3), -1));
    return dues;
}

// A new question dialog with its title and text, its type key and buttons.
VXRValue Ask(CInstance* self, CInstance* other, const std::string& title, const std::string& text, const char* type,
             bool yesNo) {
    const VXRValue dialog = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(ob_window_question));
    KVL_WITH(dialog) {
        KVL_SELF(title) = title.c_str();
        KVL_SELF(text) = text.c_str();
        // Without a key the dialog keeps the type its own creation gave it; StepImport relies on
        // this for the removal question.
        if (type) KVL_SELF(type) = type;
        if (yesNo) {
            // The two buttons must already exist here: the dialog's create event has run by the
            // time instance_create_layer returns.
            KVL_FIELD(KVL_SELF(button_0).Get(), text) = "Yes";
            KVL_FIELD(KVL_SELF(button_1).Get(), text) = "No";
        }
    }
    return dialog;
}

// Opens the question without Yes/No texts and adds a number field to it. Nothing is shifted here;
// the dialog carries the key "shift_course" and the field's handle.
void AskShift(CInstance* self, CInstance* other) {
    const std::string word = CourseWordLower(self, other);
    const VXRValue dialog = Ask(self, other, "Shift all dates",
                                "How many days would you like to shift the " + word +
                                    " (including due dates)? Negative numbers shift it back in time.",
                                "shift_course", false);
    KVL_FIELD(dialog, w) = 22 * E();
    const VXRValue field = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(ob_text_line));
    KVL_WITH(field) {
        KVL_SELF(draw_to_surface) = dialog;
        KVL_SELF(color_accent) = KVL_GLOBAL(accent).Get();
        // Four characters leave room for a minus sign and three digits, so "-999" still fits and
        // agrees with the digit limit of 999 below.
        KVL_SELF(maximum_characters) = 4.0;
        KVL_SELF(type) = "all";
        KVL_SELF(type_specific) = "negative_digits";
        KVL_SELF(select_all_on_active) = true;
        KVL_SELF(text_initial) = "Days";
        KVL_SELF(w) = std::floor(2.5 * E());
        KVL_SELF(text_actual) = "";
        KVL_SELF(digits_max) = 999.0;
        KVL_SELF(active) = true;
    }
    // The handle is stored before the dialog's user event 1 runs, so the field is already attached
    // to the dialog during that event.
    KVL_FIELD(dialog, shift_amount_id) = field;
    KVL_WITH(dialog) KVL_CALL(event_user, 1);
}

// Decides whether Generate and Import ask first or act at once. It looks at the controller's
// course_content, not at the list of the editor instance that DueDates reads.
bool CourseHasItems(CInstance* self, CInstance* other) {
    return Num(KVL_CALL_SCRIPT(sc_array_length, CONTROLLER_OR(course_content, 0.0))) > 0;
}

// Moves each raised flag of the Edit tab into the editor instance. Without a live editor it
// returns before taking a flag, so raised flags stay raised. Pickers hidden by the scheduling
// method are deactivated and fail the Live test inside TAKE_FLAG, so they change nothing.
void StepEdit(CInstance* self, CInstance* other) {
    const VXRValue editor = PANEL_HANDLE(course_editor_id);
    if (!Live(self, other, editor)) return;
    const VXRValue name = PANEL_HANDLE(course_name_id);
    if (TAKE_FLAG(name, change)) KVL_FIELD(editor, course_name) = KVL_FIELD(name, text_actual).Get();

    const VXRValue description = PANEL_HANDLE(course_description_id);
    if (TAKE_FLAG(description, change)) {
        KVL_FIELD(editor, course_description) = KVL_FIELD(description, text).Get();
        KVL_WITH(description) {
            // The text is wrapped to the field's width first, because the height below is the
            // number of lines times the height of "M": three lines at 18 give 54.
            KVL_CALL_SCRIPT(sc_text_multiline, KVL_SELF(text), KVL_SELF(w), true);
            KVL_SELF(h) = KVL_CALL(string_height, "M").AsReal() * Length(TAVRIN_SELF_OR(line, kvl::Array{}));
        }
        // The field may have grown or shrunk, so the page has to be laid out again around it.
        ArrangeWindows(self, other);
    }
    if (TAKE_FLAG(PANEL_HANDLE(toggle_schedule_automatic_id), pressed)) {
        // The type is stored before user event 2 is raised, since that event reads it back from
        // the editor to choose the toggles' looks and the controls to show. If both toggles were
        // pressed in one step, manual would win by coming later.
        KVL_FIELD(editor, schedule_type) = "automatic";
        KVL_CALL(event_user, 2);
    }
    if (TAKE_FLAG(PANEL_HANDLE(toggle_schedule_manual_id), pressed)) {
        KVL_FIELD(editor, schedule_type) = "manual";
        KVL_CALL(event_user, 2);
        UpdateLastDay(self, other);
    }
    const VXRValue start = PANEL_HANDLE(course_start_id), end = PANEL_HANDLE(course_end_id);
    // The limit is worked out each time the dropdown opens, from the end date and due dates as
    // they stand then, so edits made since the last opening count. The end picker's lower limit
    // below follows the same pattern.
    if (TAKE_FLAG(start, dropdown_changed_to_down)) {
        const bool automatic = Text(KVL_CALL(string, TAVRIN_FIELD_OR(editor, schedule_type, ""))) == "automatic";
        KVL_FIELD(start, date_max) = StartDateMax(automatic, Num(TAVRIN_FIELD_OR(editor, course_end, 0.0)),
                                                  DueDates(self, other, editor));
    }
    if (TAKE_FLAG(end, dropdown_changed_to_down))
        KVL_FIELD(end, date_min) =
            EndDateMin(Num(TAVRIN_FIELD_OR(editor, course_start, 0.0)), DueDates(self, other, editor));
    if (TAKE_FLAG(start, change)) {
        KVL_FIELD(editor, course_start) = KVL_FIELD(start, date).Get();
        // The editor's user event 3 runs in the editor's context after the new date is stored
        // there, so it sees the new start.
        KVL_WITH(editor) KVL_CALL(event_user, 3);
        UpdateLastDay(self, other);
    }
    if (TAKE_FLAG(end, change)) {
        KVL_FIELD(editor, course_end) = KVL_FIELD(end, date).Get();
        KVL_WITH(editor) KVL_CALL(event_user, 3);
    }
    const VXRValue perDay = PANEL_HANDLE(course_assignments_per_day_id);
    if (TAKE_FLAG(perDay, change)) {
        KVL_FIELD(editor, course_assignments_per_day) = KVL_FIELD(perDay, number).Get();
        UpdateLastDay(self, other);
    }
    const VXRValue weekdays = PANEL_HANDLE(course_weekdays_id);
    if (Live(self, other, weekdays)) {
        // Here `change` holds the index of the clicked box, with -1 for none, so TAKE_FLAG can't
        // be used: it would miss box 0, and its reset to false would read as a click on box 0.
        const double changed = Num(TAVRIN_FIELD_OR(weekdays, change, -1.0), -1);
        if (changed >= 0 && changed <= 6 && changed == std::floor(changed)) {
            const int i = int(changed);
            const VXRValue boxes = KVL_FIELD(weekdays, boxes).Get();
            if (KVL_FIELD(editor, course_weekdays).Get().Kind() != VALUE_ARRAY)
                KVL_FIELD(editor, course_weekdays) = kvl::Array{};
            // The two arrays have opposite senses: a ticked box is a course day, while true in
            // course_weekdays marks a day off. Unticking box 3 therefore stores true at index 3.
            KVL_FIELD(editor, course_weekdays)[i] = !(Num(Elem(Elem(boxes, i), 0)) > 0.5);
            KVL_FIELD(weekdays, change) = -1.0;
            bool anyTicked = false;
            for (int d = 0; d < Length(boxes); ++d) anyTicked = anyTicked || Num(Elem(Elem(boxes, d), 0)) > 0.5;
            // At least one weekday stays on. If box 3 was the last one ticked and is unticked,
            // index 3 becomes a day off, then box 1 is ticked and its day-off mark cleared.
            // Unticking box 1 as the last one ticks it again.
            if (!anyTicked) {
                KVL_FIELD(weekdays, boxes)[1][0] = true;
                KVL_FIELD(editor, course_weekdays)[1] = false;
            }
            UpdateLastDay(self, other);
        } else if (changed >= 0) {
            // A value such as 7 or 2.5 names no box; it is reset without touching the course, so
            // it isn't examined again in the next step.
            KVL_FIELD(weekdays, change) = -1.0;
        }
    }
    const VXRValue pace = PANEL_HANDLE(back_on_track_id);
    if (TAKE_FLAG(pace, change)) {
        KVL_FIELD(editor, days_to_get_back_on_track) = KVL_FIELD(pace, number).Get();
        UpdateLastDay(self, other);
    }
    if (TAKE_FLAG(PANEL_HANDLE(course_shift_button_id), pressed)) AskShift(self, other);
    if (TAKE_FLAG(PANEL_HANDLE(course_delete_button_id), pressed)) {
        const std::string word = CourseWordLower(self, other);
        Ask(self, other, "Delete " + word,
            "Are you sure you want to delete this " + word + "? This action can not be undone.", "delete_course", true);
    }
}

void StepGenerate(CInstance* self, CInstance* other) {
    const VXRValue count = PANEL_HANDLE(assignment_count_id), preview = PANEL_HANDLE(assignment_preview_id);
    // The flag is taken before the preview is tested, so a change made while no preview is live is
    // dropped rather than kept for later.
    if (TAKE_FLAG(count, change) && Live(self, other, preview)) {
        const VXRValue number = KVL_FIELD(count, number).Get();
        KVL_WITH(preview) {
            KVL_SELF(item_count) = number;
            KVL_WITH(double(ob_smart_text)) {
                const std::string code = Text(KVL_CALL(string, TAVRIN_SELF_OR(code, "")));
                // The first and last characters are cut off before splitting at commas, so
                // "[bible,a,b]" gives "bible", "a" and "b". The size test keeps size() - 2 from
                // wrapping around on an empty or one-character code.
                if (code.size() >= 2) {
                    const VXRValue parts =
                        KVL_CALL(string_split, code.substr(1, code.size() - 2).c_str(), ",");
                    if (Text(KVL_CALL(string, Elem(parts, 0))) == "bible") KVL_CALL_SCRIPT(sc_bible_list_fill, parts);
                }
            }
            // This runs on the preview, after the loop over the smart texts has ended, so the
            // lists are filled and item_count is set by then.
            KVL_CALL(event_user, 0);
        }
    }
    if (TAKE_FLAG(PANEL_HANDLE(assignment_generate_id), pressed)) {
        if (CourseHasItems(self, other))
            Ask(self, other, "Generate assignments",
                "Are you sure you want to generate new assignments? This will replace your current list of "
                "assignments.",
                "generate_assignments", true);
        else
            KVL_CALL_SCRIPT(sc_button_generate_assignmnets);
    }
}

void StepImport(CInstance* self, CInstance* other) {
    const std::string word = CourseWordLower(self, other);
    if (TAKE_FLAG(PANEL_HANDLE(delete_button_id), pressed))
        Ask(self, other, "Remove published " + word,
            "Are you sure you want to remove public access to this " + word +
                "? No one will be able to find it any more. This action can not be undone.",
            nullptr, true);
    if (TAKE_FLAG(PANEL_HANDLE(import_button_id), pressed)) {
        const VXRValue preview = KVL_CALL(instance_find, double(ob_course_preview), 0);
        const VXRValue list = Live(self, other, preview) ? TAVRIN_FIELD_OR(preview, list, 0.0) : VXRValue(0.0);
        // A list of plain 0, also used when there is no live preview, means there is nothing to
        // import. The press has been taken by then, so it has no later effect.
        if (IsIndexValue(list) && list.AsReal() == 0) return;
        if (CourseHasItems(self, other))
            Ask(self, other, "Import " + CourseWord(self, other),
                "Are you sure you want to import this course? This will replace your current list of assignments.",
                "import_course", true);
        else
            KVL_CALL_SCRIPT(sc_button_import_course);
    }
}

// Serves the first pressed row and returns, so at most one copy is made per step; another row's
// flag stays raised for the next one. Rows have the layout BuildCopy gives them: student, button,
// status text.
void StepCopy(CInstance* self, CInstance* other) {
    const VXRValue list = KVL_CALL(instance_find, double(ob_surface_scrollable), 0);
    if (!Live(self, other, list)) return;
    const VXRValue rows = TAVRIN_FIELD_OR(list, share_id, kvl::Array{});
    for (int i = 0, n = Length(rows); i < n; ++i) {
        const VXRValue student = Elem(Elem(rows, i), 0), button = Elem(Elem(rows, i), 1);
        if (!TAKE_FLAG(button, pressed)) continue;
        const VXRValue course = CONTROLLER_OR(course_id, kNoone);
        const std::string id =
            Live(self, other, course) ? Text(KVL_CALL(string, TAVRIN_FIELD_OR(course, unique_id, ""))) : "";
        const std::string account = Text(KVL_CALL(string, Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 3)));
        const std::string user =
            Live(self, other, student) ? Text(KVL_CALL(string, TAVRIN_FIELD_OR(student, username, ""))) : "";
        // The check below tests the bare id, because an empty id would still give the non-empty
        // file name ".course".
        const std::string file = id + ".course";
        // The names join the paths read and written: a name that could
        // leave its folder copies nothing.
        if (!SafePathPart(id) || !SafePathPart(account) || !SafePathPart(user)) {
            KVL_FIELD(list, share_id)[i][2] = kNotCopied;
            KVL_FIELD(button, disabled) = true;
            KVL_FIELD(list, update) = true;
            return;
        }
        // A student that is gone has an empty user name and was refused above, so the student is
        // live from here on. The push comes before the comparison, so the status describes the
        // copy just made.
        KVL_CALL_SCRIPT(sc_push_course_to_student, file.c_str(), student);
        const std::string slash = Text(KVL_CALL(string, KVL_GLOBAL(slash)));
        const std::string mine = account + slash + file, theirs = user + slash + file;
        const std::string difference =
            Text(KVL_CALL(string, KVL_CALL_SCRIPT(sc_courses_are_identical, mine.c_str(), theirs.c_str())));
        const char* status = CopiedStatus(difference);
        KVL_FIELD(list, share_id)[i][2] = status;
        KVL_FIELD(button, disabled) = true;
        if (KVL_FIELD(student, courses).Get().Kind() != VALUE_ARRAY) KVL_FIELD(student, courses) = kvl::Array{};
        KVL_CALL(array_push, KVL_FIELD(student, courses), file.c_str());
        const double width = KVL_CALL(string_width, status).AsReal();
        // The column width can grow here but not shrink: with 80 stored and a new status 120 wide
        // it becomes 120, while one 60 wide leaves it at 80.
        KVL_FIELD(list, max_share_width) = std::max(Num(TAVRIN_FIELD_OR(list, max_share_width, 0.0)), width);
        KVL_FIELD(list, update) = true;
        return;
    }
}

}  // namespace

KVL_EVENT(ob_view_picker, Step, 0) {
    KVL_ENTER_EVENT();
    if (!tavrin::widgets::InCourseEditor(self)) return;
    // These numbers must agree with the switches in the tabs' user event 1, which builds the
    // controls each step function expects. An unset selection reads as -1 and does nothing.
    switch (int(Num(TAVRIN_SELF_OR(selection, -1.0), -1))) {
        case 0: StepEdit(self, other); break;
        case 1: StepGenerate(self, other); break;
        case 2: StepImport(self, other); break;
        case 3: StepCopy(self, other); break;
        default: break;
    }
}
