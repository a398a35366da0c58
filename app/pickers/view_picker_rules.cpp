// The side panel's rules (see view_picker_rules.h).
#include "app/pickers/view_picker_rules.h"

#include <algorithm>
#include <limits>

namespace tavrin::pickers {

// Each entry takes its label width plus one gap. With widths 40 and 60, gap 10 and x = 100, entry
// 1 starts at 150; an i past the end gives the row's right end, 220.
double EntryLeft(const std::vector<double>& labelWidths, double gap, double x, int i) {
    for (int j = 0; j < i && j < int(labelWidths.size()); ++j) x += labelWidths[j] + gap;
    return x;
}

// Adds up the widths as EntryLeft does. Edges count as inside, so a pointer on the line between
// two entries gets the left one. An empty list gives -1.
int EntryAt(const std::vector<double>& labelWidths, double gap, double x, double y, double h, double mx, double my) {
    double left = x;
    for (int i = 0; i < int(labelWidths.size()); ++i) {
        const double right = left + labelWidths[i] + gap;
        if (left <= mx && mx <= right && y <= my && my <= y + h) return i;
        left = right;
    }
    return -1;
}

// An empty result means there is nothing to change: the view is already shown or the label is
// unknown. Year and Month pass days through unchanged, while Week and Day replace it by 7 or 1, so
// Week still acts on a day view.
std::optional<ViewTarget> ViewPress(std::string_view label, std::optional<ViewRoom> shown, double days) {
    if (label == "Year") {
        if (shown == ViewRoom::kYear) return std::nullopt;
        return ViewTarget{ViewRoom::kYear, days};
    }
    if (label == "Month") {
        if (shown == ViewRoom::kMonth) return std::nullopt;
        return ViewTarget{ViewRoom::kMonth, days};
    }
    if (label == "Week" || label == "Day") {
        const double n = label == "Week" ? 7 : 1;
        if (shown == ViewRoom::kDayWeek && days == n) return std::nullopt;
        return ViewTarget{ViewRoom::kDayWeek, n};
    }
    return std::nullopt;
}

// With no view shown the comparisons are false, so no entry is current. A day count such as 3
// marks neither Day nor Week.
bool ViewCurrent(std::string_view label, std::optional<ViewRoom> shown, double days) {
    if (label == "Day") return shown == ViewRoom::kDayWeek && days == 1;
    if (label == "Week") return shown == ViewRoom::kDayWeek && days == 7;
    if (label == "Month") return shown == ViewRoom::kMonth;
    if (label == "Year") return shown == ViewRoom::kYear;
    return false;
}

// A due date of -1 means none and is skipped; a result of -1 means no limit. Automatic with course
// end 100 and dues -1 and 95 gives min(99, 95) = 95.
double StartDateMax(bool automatic, double courseEnd, const std::vector<double>& dueDates) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    double limit = automatic ? courseEnd - 1 : kNone;
    for (const double due : dueDates)
        if (due != -1) limit = std::min(limit, due);
    return limit == kNone ? -1 : limit;
}

// Unlike StartDateMax there is always a limit, at least the day after the start: start 50 gives
// 51, and a due date of 60 raises it to 60.
double EndDateMin(double courseStart, const std::vector<double>& dueDates) {
    double limit = courseStart + 1;
    for (const double due : dueDates)
        if (due != -1) limit = std::max(limit, due);
    return limit;
}

// An unknown type gives no look at all, which callers can tell apart from "advanced", whose flags
// are all false.
std::optional<ScheduleLook> ScheduleLookOf(std::string_view scheduleType) {
    if (scheduleType == "automatic") return ScheduleLook{true, false, true, true, true, false};
    if (scheduleType == "manual") return ScheduleLook{false, true, true, false, false, true};
    if (scheduleType == "advanced") return ScheduleLook{false, false, false, false, false, false};
    return std::nullopt;
}

// asText is used only in the last form, so it has to match days: 3 with "3" ends in "in 3 days)".
std::string PaceNote(double days, std::string_view asText) {
    if (days == 0) return " (Don't get back on track)";
    if (days == 1) return " (Get back on track today)";
    if (days == 2) return " (Get back on track by tomorrow)";
    return " (Get back on track in " + std::string(asText) + " days)";
}

// Refuses an empty part, a leading dot, either slash, a zero character and two dots in a row
// anywhere: "a.b" passes, "a..b" does not.
bool SafePathPart(std::string_view part) {
    if (part.empty() || part.front() == '.') return false;
    for (const char c : part)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return part.find("..") == std::string_view::npos;
}

const char* CopiedStatus(std::string_view difference) {
    return difference.empty() ? "Copied" : "Copied & modified";
}

}  // namespace tavrin::pickers
