#pragma once
// What the course editor's event files share (include after app/code.h):
// the mode, the row heights, the widgets of an item by slot, and the
// routines more than one event runs.
//
//  E1. The editor works on one course's assignments in the course editor
//      room and on the chores in every other room.
//  E2. list, dropdown and list_of_objects run parallel: index i is the same
//      item in each. An assignment row has 14 fields, a chore row 12.
//  E3. Rows come from outside (files, the scratch copy other screens
//      write): a field of the wrong kind takes the new item's value and the
//      editor reports it once through sc_corrupt; a field a short row lacks
//      is 0, as the scheduler's fields of a row never planned.
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/widgets/widget_protocol.h"
#include "app/windows/window_shared.h"

namespace tavrin::course_editor {

using tavrin::windows::Elem;
using tavrin::windows::kNoone;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Num;

inline constexpr int kAssignmentFields = 14;
inline constexpr int kChoreFields = 12;
inline constexpr int kAssignmentSlots = 6;
inline constexpr int kChoreSlots = 13;
// Instance ids start here; smaller numbers are asset indices.
inline constexpr double kFirstInstanceId = 100000;

// E1.
inline bool AssignmentMode(CInstance* self) { return tavrin::widgets::InCourseEditor(self); }

inline double Ehm([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Num(KVL_GLOBAL(event_height_max).Get());
}
inline double Hm([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Num(KVL_GLOBAL(height_mid).Get());
}
inline bool Truth(const VXRValue& v) { return tavrin::IsIndexValue(v) && v.AsReal() > 0.5; }

// The widget of item i in slot k (noone when there is none).
VXRValue SlotOf(CInstance* self, CInstance* other, int i, int k);
// Item i's first n slots into out[0..n) (the list of widgets read once).
void SlotsOf(CInstance* self, CInstance* other, int i, VXRValue* out, int n);
// The live instances of item i's widgets, slot 2 of a chore expanded, the
// task list's rows first where `rowsFirst` (the order destroying wants).
std::vector<double> WidgetsOf(CInstance* self, CInstance* other, int i, bool rowsFirst);

// The new item's row at index n (of the mode's kind).
VXRValue DefaultRow(CInstance* self, CInstance* other, int n, bool assignment);
// E3: a row of the mode's kind made from `row`; `bad` set when a field was
// of the wrong kind.
VXRValue SoundRow(CInstance* self, CInstance* other, const VXRValue& row, int n, bool assignment, bool* bad);
// Whether `row` is already such a row (of the mode's length, every field of
// its kind), so that SoundRow would give it back unchanged.
bool IsSoundRow(const VXRValue& row, bool assignment);

// sc_course_editor_activate / sc_course_editor_deactivate.
void ActivateItem(CInstance* self, CInstance* other, int i, double top);
void DeactivateItem(CInstance* self, CInstance* other, int i);
// Keeps what item i's live widgets hold for the stash, before they sleep;
// forgets it as they wake.
void KeepAsleepRow(CInstance* self, CInstance* other, int i);
void ForgetAsleepRow(CInstance* self, CInstance* other, int i);
// Every item's row takes its task list's tasks and ticks as they stand,
// before a rebuild makes the widgets from the rows.
void HoldTasksInRows(CInstance* self, CInstance* other);

// The field-area height item i's widgets need (0 when it has none).
double NeededHeight(CInstance* self, CInstance* other, int i);

// The course record being edited (noone when it has gone).
VXRValue EditedCourse(CInstance* self, CInstance* other);

// The editor's item header top i (the vertical model), from the box top.
double ItemTop(CInstance* self, CInstance* other, int i);

}  // namespace tavrin::course_editor
