#pragma once
// What the day/week view's event files share (include after app/code.h):
// the view's instances, reading values that may not be set yet, the shown
// days and the axis of the single-day view.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/records/account_io.h"
#include "app/views/day_geometry.h"
#include "app/views/first_paints.h"
#include "app/windows/window_shared.h"

namespace tavrin::views {

using tavrin::windows::Elem;
using tavrin::windows::kNoone;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Num;
using tavrin::windows::Text;

inline bool Flag(const VXRValue& v) { return tavrin::IsIndexValue(v) && v.AsReal() > 0.5; }

// The one instance of `object`, or no instance.
inline VXRValue One(CInstance* self, CInstance* other, double object) {
    return KVL_CALL(instance_find, object, 0);
}

// A number variable of instance `id`, `fallback` while it is gone or unset.
#define VIEWS_NUM(id, name, fallback) \
    (::tavrin::views::Live(self, other, (id)) ? ::tavrin::views::Num(TAVRIN_FIELD_OR((id), name, fallback), fallback) : double(fallback))

// A global's number, 0 while unset.
#define VIEWS_GLOBAL_NUM(name) ::tavrin::views::Num(KVL_GLOBAL(name).Get())

// The day number of a date value (the start-up's day helper).
double DayOf(double moment);
// The first shown day for `viewDate` with `days` shown days.
double FirstShown(CInstance* self, CInstance* other, double viewDate, int days);
// The controller's shown days (1 or 7), 7 without a controller.
int ControllerDays(CInstance* self, CInstance* other);
// The single-day axis spans the whole day (zoom "24", or no school day).
bool WholeDay(CInstance* self, CInstance* other);
// The strip's pixels per minute for its width and the zoom.
double MinuteWidth(CInstance* self, CInstance* other, double w, int days);

// The open account is a student's, and a teacher does not have it open.
bool StudentOnOwn(CInstance* self, CInstance* other);
// Permission `i` of the student permission flags.
bool Permission(CInstance* self, CInstance* other, int i);

// The item a details pop-up of `object` shows: its `active_event` while
// that exists, else no instance.
VXRValue DetailsItem(CInstance* self, CInstance* other, double object);
// The calendar-event, assignment or chore details pop-up shows an item.
bool AnyDetailsOpen(CInstance* self, CInstance* other);
// The calendar a click on empty space makes a new event in, or no instance
// when none may be made: creation is blocked just after a pop-up closed,
// and a student on their own account needs the No School or the notes
// permission; the notes calendar, or No School Events for a student
// without the notes permission.
VXRValue NewEventCalendar(CInstance* self, CInstance* other);

// As an event item: copies the nine fields of table row `row` (number
// `index`) and raises `readonly` when the row may not be edited here: a row
// not saved, a No School event or a note of a student on their own account
// without the permission, any event of an iCal calendar. `readonly` is only
// ever raised.
void FillEventItem(CInstance* self, CInstance* other, const VXRValue& row, int index, bool ownStudent);

// The fields every calendar-event item starts with, in the day/week and in
// the month view: no row, no dates, unplaced, to be drawn, not dragged.
// Each view adds its own on top.
void StartEventItem(CInstance* self, CInstance* other, double indent);

// The replan that ends a rebuild of the event items: the whole plan the
// first time after the account's files were read, else the light one.
void ReplanAfterRebuild(CInstance* self, CInstance* other, const VXRValue& holder);

// The part's own scroll bar, made at its bottom-left and fitted to it.
VXRValue MakeScrollbar(CInstance* self, CInstance* other);
// Frees the part's surface when it still exists.
void FreeSurface(CInstance* self, CInstance* other);

// The surfaces of the day/week view's blocks and checklists outlive them:
// the surface of one that goes is kept, and the next one made at the same
// size takes it (a page's new blocks mostly take those of the blocks the
// page removed), instead of each making and freeing its own. The kept
// surfaces belong to the school-work area they were kept under, and are
// freed with it or when another area (or another room) meets them.
// A kept surface for a part of w x h, or a new one; either holds old
// pixels or none, so its taker repaints it whole.
VXRValue TakeSurface(CInstance* self, CInstance* other, double w, double h);
// The size of the surface of a part of w x h: under the area its height
// rounded up to a whole number of bands, so that a surface given back fits
// more of the parts that come (a new surface costs the drawing a wait for
// all that was drawn before it), the part's stamps putting only its w x h;
// elsewhere w x h.
std::pair<double, double> SurfaceSize(CInstance* self, CInstance* other, double w, double h);
// The part's `surface` is made at the size for w x h: else resized to it,
// and false.
bool FitSurface(CInstance* self, CInstance* other, const VXRValue& surface, double w, double h);
// The running instance's surface kept for another (or freed outside the
// day/week room, or when enough are kept); the field is left pointing to
// none.
void GiveBackSurface(CInstance* self, CInstance* other);
// Frees every kept surface.
void FreeKeptSurfaces(CInstance* self, CInstance* other);

// The area's surface is repainted only when it changes, so a block or a
// checklist that left its pixels there need not stamp them again: it is
// stamped when it repainted since its last stamp (StampDue), when the area
// repainted its surface this frame, or when its place, its surface or the
// area's surface differ from those of its last stamp. Outside the day/week
// room every stamp is wanted.
void StampDue(CInstance* self, CInstance* other, const VXRValue& part);
// The running part is to be stamped into `area`'s surface at (x, y); the
// stamp is counted as made.
bool StampWanted(CInstance* self, CInstance* other, const VXRValue& area, double x, double y);
// A stamp of the running part's surface into `area`'s surface at (x, y),
// blended, or as a copy: its pixels as they are (not blended over what was
// there), what stamping it again and again would leave, from one stamp. Into the day/week view's area the stamps of a
// frame wait for the area's end of drawing (FlushStamps), which puts them
// all there in one pass, in the order they were asked for: one change of
// target for all of them instead of one for each.
void StampInto(CInstance* self, CInstance* other, const VXRValue& area, double x, double y, bool copy);
// Run as the area: the stamps waiting for it.
void FlushStamps(CInstance* self, CInstance* other);
// The part's surface kept at its w x h: made again when lost (kMade), or
// resized to its size (kResized); either sets update.
enum class SurfaceKept { kAsItWas, kMade, kResized };
SurfaceKept KeepSurface(CInstance* self, CInstance* other);

// Draws the hatching of a band into the current target.
void Hatch(CInstance* self, CInstance* other, double x0, double bw, double hh);

// The course blocks' and chore blocks' objects.
inline constexpr double kCourseBlock = double(assets::object::ob_day_course_event);
inline constexpr double kChoreBlock = double(assets::object::ob_day_chore_event);
inline constexpr double kEventBlock = double(assets::object::ob_day_calendar_event);

}  // namespace tavrin::views
