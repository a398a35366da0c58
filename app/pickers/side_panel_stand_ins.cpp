// What the side panel hands work to and whose own areas come later, each in
// the form the panel relies on until its area's own replaces it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "app/code.h"
#include "app/pickers/view_picker_rules.h"
#include "app/pickers/view_picker_shared.h"
#include "app/records/record_io.h"

namespace {

using namespace tavrin::pickers;
using namespace tavrin::pickers::panel;
using namespace assets::object;

// The course settings the editor works on, in the order it hands them over.
#define COURSE_EDITOR_FIELDS(X)   \
    X(course_name)                \
    X(course_description)         \
    X(course_start)               \
    X(course_end)                 \
    X(course_assignments_per_day) \
    X(days_to_get_back_on_track)  \
    X(course_weekdays)            \
    X(schedule_type)

// A copy of an array (rows copied too), so the editor's working copy is its own.
VXRValue CopyRows(const VXRValue& rows) {
    VXRValue out = kvl::Array{};
    for (int i = 0, n = Length(rows); i < n; ++i) {
        const VXRValue row = Elem(rows, i);
        if (row.Kind() != VALUE_ARRAY) {
            out(i) = row;
            continue;
        }
        VXRValue copy = kvl::Array{};
        for (int j = 0, m = Length(row); j < m; ++j) copy(j) = Elem(row, j);
        out(i) = copy;
    }
    return out;
}

// An editor pane's surface: one pixel from its creation (the widgets that
// draw into it find one), w x h and cleared while `update` is set.
void MakePaneSurface(CInstance* self, CInstance* other) {
    KVL_SELF(update) = true;
    KVL_SELF(surface) = KVL_CALL(surface_create, 1, 1);
}
void RenewPaneSurface(CInstance* self, CInstance* other) {
    const double w = std::max(1.0, std::floor(Num(KVL_SELF(w).Get()))),
                 h = std::max(1.0, std::floor(Num(KVL_SELF(h).Get())));
    if (!(Num(KVL_SELF(update).Get()) > 0.5)) return;
    if (!KVL_CALL(surface_exists, KVL_SELF(surface))) KVL_SELF(surface) = KVL_CALL(surface_create, w, h);
    if (KVL_CALL(surface_get_width, KVL_SELF(surface)).AsReal() != w ||
        KVL_CALL(surface_get_height, KVL_SELF(surface)).AsReal() != h)
        KVL_CALL(surface_resize, KVL_SELF(surface), w, h);
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear_alpha, 0, 0);
    KVL_CALL(surface_reset_target);
    KVL_SELF(update) = false;
}
void DrawPaneSurface(CInstance* self, CInstance* other) {
    if (KVL_CALL(surface_exists, KVL_SELF(surface)))
        KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x), KVL_BUILTIN(y));
}
void FreePaneSurface(CInstance* self, CInstance* other) {
    if (KVL_CALL(surface_exists, KVL_SELF(surface))) KVL_CALL(surface_free, KVL_SELF(surface));
}

}  // namespace

// STAND-IN(course_editor): the course editor's settings and items, read at
// its creation from the working copy it handed over or from the course
// record; it widens the window's resizing and keeps an empty surface.
KVL_EVENT(ob_course_editor, Create, 0) {
    KVL_ENTER_EVENT();
    const VXRValue persistent = Controller(self, other);
    const VXRValue course = CONTROLLER_OR(course_id, kNoone);
    const bool temporary = Num(CONTROLLER_OR(load_course_from_temporary, false)) > 0.5;
    const VXRValue source = !temporary && Live(self, other, course) ? course : persistent;
    const bool known = Live(self, other, source);
#define COURSE_EDITOR_READ(name) KVL_SELF(name) = known ? TAVRIN_FIELD_OR(source, name, 0.0) : VXRValue(0.0);
    COURSE_EDITOR_FIELDS(COURSE_EDITOR_READ)
#undef COURSE_EDITOR_READ
    KVL_SELF(course_weekdays) = CopyRows(KVL_SELF(course_weekdays).Get());
    KVL_SELF(list) = CopyRows(known ? TAVRIN_FIELD_OR(source, course_content, kvl::Array{}) : VXRValue(kvl::Array{}));
    KVL_SELF(w) = 0.0;
    KVL_SELF(h) = 0.0;
    KVL_SELF(item_width) = 0.0;
    KVL_SELF(scrollbar_id) = kNoone;
    MakePaneSurface(self, other);
    KVL_WITH(double(ob_window)) KVL_SELF(resizable) = true;
}

// STAND-IN(course_editor): the surface made anew while `update` is set.
KVL_EVENT(ob_course_editor, Draw, 72) {
    KVL_ENTER_EVENT();
    RenewPaneSurface(self, other);
}

// STAND-IN(course_editor): the surface put on the screen.
KVL_EVENT(ob_course_editor, Draw, 73) {
    KVL_ENTER_EVENT();
    DrawPaneSurface(self, other);
}

// STAND-IN(course_editor): the surface freed.
KVL_EVENT(ob_course_editor, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreePaneSurface(self, other);
}

// STAND-IN(course_editor): the items rebuilt for the new dates (a redraw).
KVL_EVENT(ob_course_editor, Other, 13) {
    KVL_ENTER_EVENT();
    KVL_SELF(update) = true;
}

// STAND-IN(course_editor): the working copy handed to the controller, the
// source of the next editor.
KVL_EVENT(ob_course_editor, Other, 14) {
    KVL_ENTER_EVENT();
    const VXRValue persistent = Controller(self, other);
    if (!Live(self, other, persistent)) return;
#define COURSE_EDITOR_WRITE(name) KVL_FIELD(persistent, name) = KVL_SELF(name).Get();
    COURSE_EDITOR_FIELDS(COURSE_EDITOR_WRITE)
#undef COURSE_EDITOR_WRITE
    KVL_FIELD(persistent, course_content) = CopyRows(KVL_SELF(list).Get());
    KVL_FIELD(persistent, load_course_from_temporary) = true;
}

// STAND-IN(course_editor): the items fitted to `item_width` (a redraw).
KVL_EVENT(ob_course_editor, Other, 15) {
    KVL_ENTER_EVENT();
    KVL_SELF(update) = true;
}

// STAND-IN(course_editor): the predicted last day of a manually scheduled
// course; here the course's own end date as text.
KVL_SCRIPT(sc_get_manual_end_date_text_for_ce) {
    KVL_ENTER_SCRIPT();
    const VXRValue editor = KVL_CALL(instance_find, double(ob_course_editor), 0);
    if (!Live(self, other, editor)) KVL_RETURN("");
    KVL_RETURN(KVL_CALL_SCRIPT(sc_date_to_text, TAVRIN_FIELD_OR(editor, course_end, KVL_GLOBAL(today).Get())));
}

// STAND-IN(sync): the course file copied as it is into the student's folder.
KVL_SCRIPT(sc_push_course_to_student) {
    KVL_ENTER_SCRIPT();
    const std::string file = Text(KVL_CALL(string, KVL_ARG(0)));
    const VXRValue student = KVL_ARG(1);
    const std::optional<std::string> mine = tavrin::AccountFile(self, other, file);
    const std::string user = Live(self, other, student) ? Text(KVL_CALL(string, TAVRIN_FIELD_OR(student, username, ""))) : "";
    if (!mine || !SafePathPart(file) || !SafePathPart(user)) return result;
    const std::string slash = Text(KVL_CALL(string, KVL_GLOBAL(slash)));
    KVL_CALL_SCRIPT(sc_file_copy, mine->c_str(), (user + slash + file).c_str());
    return result;
}
