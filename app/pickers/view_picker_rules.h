#pragma once
// The side panel's rules that need no running program: the row of entries
// and its hit test, the view each calendar entry leads to, the course
// dates' limits, the look of the scheduling toggles, the pace note, the
// share list's statuses and the check of a file or folder name taken from
// a student's course list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::pickers {

// The entry whose rectangle holds (mx, my): entry i starts at x plus the
// widths (label + gap) of the entries before it; bounds are inclusive and
// the first hit wins, so a press on a shared edge belongs to the left one.
// -1 for none.
int EntryAt(const std::vector<double>& labelWidths, double gap, double x, double y, double h, double mx, double my);

// The left edge of entry i.
double EntryLeft(const std::vector<double>& labelWidths, double gap, double x, int i);

// Which calendar room and day count a view entry leads to.
enum class ViewRoom { kDayWeek, kMonth, kYear };
struct ViewTarget {
    ViewRoom room;
    double days;  // the day count to store (kept as it was for month and year)
};
// The target of entry `label` in the room shown (`days` of the day/week
// view), or nothing when the entry is the view already shown or no view.
std::optional<ViewTarget> ViewPress(std::string_view label, std::optional<ViewRoom> shown, double days);
// The entry is the view shown (the strip draws it as current).
bool ViewCurrent(std::string_view label, std::optional<ViewRoom> shown, double days);

// Due dates: -1 is no due date.
// The latest start the start picker offers (-1: no limit).
double StartDateMax(bool automatic, double courseEnd, const std::vector<double>& dueDates);
// The earliest end the end picker offers.
double EndDateMin(double courseStart, const std::vector<double>& dueDates);

// How the scheduling method shows: each toggle current or not, and which of
// the start picker, end picker, shift button and per-day counter show.
struct ScheduleLook {
    bool automaticCurrent, manualCurrent;
    bool start, end, shift, perDay;
};
std::optional<ScheduleLook> ScheduleLookOf(std::string_view scheduleType);

// The note after the days-to-get-back-on-track counter; `asText` is the
// number as the runtime writes it.
std::string PaceNote(double days, std::string_view asText);

// A name from outside that is joined into a path: not empty, no separator,
// no NUL, not starting with "." (so neither "." nor ".." nor a hidden name).
bool SafePathPart(std::string_view part);

// A share row's status from the comparison of the two copies: "Copied" when
// they agree (an empty difference text), else "Copied & modified".
inline constexpr const char* kNotCopied = "Not copied";
const char* CopiedStatus(std::string_view difference);

}  // namespace tavrin::pickers
