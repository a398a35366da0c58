// The tooltip's header and place (tooltip_text.h).
#include "app/calendar/tooltip_text.h"

#include <algorithm>

#include "app/records/date_texts.h"

namespace tavrin::calendar {

namespace {

// Compared exactly, in minutes of the day: 1439 is 23:59, so a span of 0 to 1438 is written as two
// times.
bool IsAllDay(double start, double end) { return start == 0 && end == 1439; }

}  // namespace

std::string CourseWorkHeader(std::optional<PlannedMinutes> planned, std::string_view course, bool assignments,
                             double day) {
    std::string header = kUnknownTime;
    if (planned) {
        header = IsAllDay(planned->start, planned->end) ? "All day"
                                                         : TimeToText(planned->start) + "-" + TimeToText(planned->end);
        header += " (" + std::string(course) + ")";
    }
    if (assignments) header = DateToText(day) + ", " + header;
    return header;
}

std::string EventHeader(double startDate, double endDate, double startMinute, double endMinute, double shownDay,
                        std::string_view source) {
    std::string header;
    // Only the minutes are tested, so an event from minute 0 of one day to 1439 of a later one
    // shows no dates.
    if (IsAllDay(startMinute, endMinute)) {
        header = "All day";
    } else {
        // With day 100 shown, an event from day 99 to day 100 gets a date before its start time
        // only.
        const auto end = [&](double date, double minute) {
            return date == shownDay ? TimeToText(minute) : DateToText(date) + " " + TimeToText(minute);
        };
        header = end(startDate, startMinute) + "-" + end(endDate, endMinute);
    }
    if (source == "neutral_events")
        header += " (Notes)";
    else if (source == "impactful_events")
        header += " (No School Events)";
    else
        header += " (" + std::string(source) + ")";
    return header;
}

BoxPlace PlaceBeside(double mouseX, double mouseY, double roomW, double roomH, double boxW, double boxH) {
    BoxPlace place;
    place.x = std::min(mouseX + 10, roomW - boxW);
    place.y = std::min(mouseY + 15, roomH - boxH);
    // std::min returns one of its arguments unchanged, so inequality means the room's edge won.
    // With mouseY 550, roomH 600 and boxH 100, 500 replaces 565, and y becomes 445.
    if (place.y != mouseY + 15) place.y = mouseY - boxH - 5;
    return place;
}

}  // namespace tavrin::calendar
