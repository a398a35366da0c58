// A calendar just added by Add Calendars has no name until its feed has
// been read: the side panel's row for it shows the name the feed gives as
// soon as the feed is read, without waiting for another view.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

constexpr const char* kFeed =
    "BEGIN:VCALENDAR\r\nX-WR-CALNAME:School holidays\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20260302\r\n"
    "DTEND;VALUE=DATE:20260303\r\nSUMMARY:Break\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

class SidePanelFeedName : public ::testing::Test, protected calendartest::ViewRun {
protected:
    // How far the ink of each row's label reaches in the last frame (-1: no
    // label drawn), the pointer kept off the panel.
    std::vector<int> LabelReach() {
        const double panel = One("ob_calendar_course_selector");
        const double ih = c.Num(panel, "item_height"), gap = c.Num(panel, "section_gap");
        const int views = c.Length(c.Var(panel, "views"));
        const bool back = c.Num(panel, "return_to_dashboard") > 0.5;
        const double top = c.Num(panel, "y") + c.Num(panel, "draw_y_offset") + views * ih + (views > 0 ? gap : 0) +
                           (back ? ih + gap : 0);
        const int rows = c.Length(c.Var(panel, "list"));
        // Right of the checkbox, short of the settings button.
        return apptest::RowInkReach(c.h, "panel_feed_name", int(c.Num(panel, "x") + ih), int(top + 3),
                                    int(c.Num(panel, "w") - 2 * ih), ih, rows);
    }
};

TEST_F(SidePanelFeedName, AnAddedCalendarsRowShowsItsNameOnceTheFeedIsRead) {
    Begin();
    PointerAt(1200, 700);
    // The record Add Calendars makes, then the view it returns to.
    const double added = c.Create("ob_calendar");
    c.Set(added, "unique_id", "g1");
    c.Set(added, "google", OwnedValue::Bool(true));
    c.Set(added, "color", 0x3366CC);
    c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
    ASSERT_TRUE(c.h.StepFrames(5));
    const double panel = One("ob_calendar_course_selector");
    const int rows = c.Length(c.Var(panel, "list"));
    ASSERT_EQ(rows, 4) << "No School Events, Notes, Chores and the added calendar";
    std::vector<int> reach = LabelReach();
    ASSERT_EQ(reach.size(), 4u);
    EXPECT_EQ(reach[3], -1) << "a label before the feed names the calendar";

    // Its feed downloaded and read, as the download's reply handler reads it.
    std::ofstream(c.h.SaveArea() + "alice/g1.ics", std::ios::binary) << kFeed;
    c.CallAs(holder, "sc_ical_load", {"alice/g1.ics", added});
    ASSERT_EQ(c.Var(added, "name").Text(), "School holidays");
    ASSERT_TRUE(c.h.StepFrames(3));
    EXPECT_EQ(c.h.RoomName(), "rm_month");
    reach = LabelReach();
    ASSERT_EQ(reach.size(), 4u);
    EXPECT_GT(reach[3], 0) << "the added calendar's row shows no name";
    EXPECT_EQ(c.At(c.At(c.Var(panel, "list"), 3), 0).Text(), "School holidays");
}

}  // namespace
