#pragma once
// What the month view's event bar files share (include after app/code.h):
// the running bar's segments, whether it is a bar or its copy in the day
// pop-up, the frame its segments lie in, the pop-up under the pointer, and
// the open details pop-ups.
#include <vector>

#include "app/views/month_bar.h"
#include "app/views/views_shared.h"

namespace tavrin::views {

// The running instance's laid-out segments; empty while it is not laid out.
std::vector<BarSegment> BarSegments(CInstance* self, CInstance* other);
// The running instance is a copy in the day pop-up, not a bar.
bool IsBarCopy(CInstance* self, CInstance* other);
// The frame of the running instance's segments: a bar's lie in the month
// grid's coordinates, a copy's in the room's; `target` gives the pop-up
// displacement.
BarFrame BarFrameOf(CInstance* self, CInstance* other, const VXRValue& target);
// The month grid as the controller has it now.
MonthGrid GridOf(CInstance* self, CInstance* other);
// The day pop-up is open and (px, py) lies on it.
bool DayPopupHolds(CInstance* self, CInstance* other, double px, double py);
// The day pop-up is open and the pointer lies on it.
bool OverDayPopup(CInstance* self, CInstance* other);
// The day pop-up is open.
bool DayPopupOpen(CInstance* self, CInstance* other);
// Segment `s` of the running instance shows in its day cells.
bool SlotShown(CInstance* self, CInstance* other, const BarSegment& s);
inline constexpr double kMonthBar = double(assets::object::ob_month_calendar_event);
inline constexpr double kMonthBarCopy = double(assets::object::ob_month_calendar_event_day_window);

}  // namespace tavrin::views
