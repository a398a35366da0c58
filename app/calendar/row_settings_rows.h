#pragma once
// What the row pop-up's files share (include after app/code.h): the side
// panel, its selected row told by its record's kind, and what the open
// account may do with it.
#include <optional>

#include "app/pickers/view_picker_shared.h"

namespace tavrin::calendar {

enum class RowKind { kCalendar, kImported, kCourse, kChores, kStudent, kOther };

struct SelectedRow {
    int index = -1;
    VXRValue name;                   // the display name
    std::optional<VXRValue> record;  // none while no row is selected or its record is gone
    RowKind kind = RowKind::kOther;
};

inline bool Flag(const VXRValue& v) { return tavrin::windows::Num(v) > 0.5; }
inline bool InDashboard(CInstance* self) {
    return KVL_BUILTIN(room).AsReal() == double(assets::room::rm_dashboard);
}
// Column 2 of the open account's row of `accounts`: a student account.
inline bool StudentAccount([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    using tavrin::windows::Elem;
    return Flag(Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 2));
}
// A teacher, a teacher viewing a student's calendar, or a student granted
// permission `entry`.
inline bool Allowed(CInstance* self, CInstance* other, int entry) {
    return !StudentAccount(self, other) || Flag(KVL_GLOBAL(loaded_student_from_teacher).Get()) ||
           Flag(tavrin::windows::Elem(KVL_GLOBAL(permissions).Get(), entry));
}

inline VXRValue Panel([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return KVL_CALL(instance_find, double(assets::object::ob_calendar_course_selector), 0);
}

inline RowKind KindOf([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& record) {
    using namespace assets::object;
    const double object = KVL_FIELD(record, object_index).AsReal();
    if (object == double(ob_calendar))
        return Flag(TAVRIN_FIELD_OR(record, google, false)) ? RowKind::kImported : RowKind::kCalendar;
    if (object == double(ob_course)) return RowKind::kCourse;
    if (object == double(ob_chores)) return RowKind::kChores;
    if (object == double(ob_student)) return RowKind::kStudent;
    return RowKind::kOther;
}

// Row `selected` of the side panel's `list`: [name, "", record, ...].
inline SelectedRow Selected(CInstance* self, CInstance* other) {
    using namespace tavrin::windows;
    SelectedRow row;
    const VXRValue panel = Panel(self, other);
    if (!Live(self, other, panel)) return row;
    row.index = int(Num(TAVRIN_FIELD_OR(panel, selected, -1.0), -1));
    const VXRValue entry = Elem(TAVRIN_FIELD_OR(panel, list, VXRValue()), row.index);
    row.name = Elem(entry, 0);
    const VXRValue record = Elem(entry, 2);
    if (!Live(self, other, record)) return row;
    row.record = record;
    row.kind = KindOf(self, other, record);
    return row;
}

// The Edit button is shown for a student row, and for a course row where
// the account may edit courses (permission 1).
inline bool MayEdit(CInstance* self, CInstance* other, RowKind kind) {
    return kind == RowKind::kStudent || (kind == RowKind::kCourse && Allowed(self, other, 1));
}
// The delete button is shown for a student row, and for an imported
// calendar where the account may delete calendars (permission 7).
inline bool MayDelete(CInstance* self, CInstance* other, RowKind kind) {
    return kind == RowKind::kStudent || (kind == RowKind::kImported && Allowed(self, other, 7));
}

}  // namespace tavrin::calendar
