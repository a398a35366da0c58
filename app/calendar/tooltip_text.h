#pragma once
// The hover tooltip of the dashboard's schedule and assignment entries: its
// header line and its place beside the pointer (the drawing is
// sc_draw_tooltip_details).
//
//  H1. Course work: "Unknown Time!\n..." until the item has planned minutes;
//      with them "All day" for 0 to 1439, else start "-" end; then
//      " (" course ")". The Assignments tab puts the item's date and ", "
//      in front of either.
//  H2. An event: "All day" for 0 to 1439; else each end as its time, with
//      its date and a space in front when that end's day is not the day
//      the dashboard shows; then " (Notes)", " (No School Events)" or
//      " (" calendar name ")" by the source.
//  P1. The box stands 10 right of and 15 below the pointer, pulled left
//      and up to stay in the room; pulled up, it flips above the pointer
//      (its bottom 5 above it). Nothing clamps it further.
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::calendar {

inline constexpr const char* kUnknownTime =
    "Unknown Time!\nPlease go to the student's account and this will be automatically resolved when you return";

struct PlannedMinutes {
    double start = 0, end = 0;
};

// H1. `planned` is nullopt for an item with no planned time yet.
std::string CourseWorkHeader(std::optional<PlannedMinutes> planned, std::string_view course, bool assignments,
                             double day);
// H2. `source` is the calendar type key or the imported calendar's name.
std::string EventHeader(double startDate, double endDate, double startMinute, double endMinute, double shownDay,
                        std::string_view source);

struct BoxPlace {
    double x = 0, y = 0;
};
// P1.
BoxPlace PlaceBeside(double mouseX, double mouseY, double roomW, double roomH, double boxW, double boxH);

}  // namespace tavrin::calendar
