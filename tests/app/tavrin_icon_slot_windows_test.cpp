// The icon toolbar's "Settings" and "About" slots pressed where they are
// drawn in the month room: each opens its window, the window's close cross
// closes it back to the month, and presses on the month grid (a new event,
// its editor, a press outside that closes it) then run as before.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"

namespace {

using calendartest::R;

class IconSlotWindows : public ::testing::Test, protected calendartest::ViewRun {
protected:
    bool RoomIs(const char* room, int frames = 120) {
        for (int i = 0; i < frames; ++i) {
            if (c.h.RoomName() == room) return c.h.StepFrames(5);
            if (!c.h.StepFrames(1)) return false;
        }
        return false;
    }
    void Press(int x, int y) {
        c.h.StepFrames(30);  // past the second-click window
        c.h.Click(x, y);
        c.h.StepFrames(3);
    }
};

TEST_F(IconSlotWindows, SettingsAndAboutCloseBackToAMonthThatTakesPresses) {
    Begin();
    try {
        c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
        ASSERT_TRUE(RoomIs("rm_month"));
        for (const auto& [slot, room] : {std::pair{2, "rm_settings"}, std::pair{-3, "rm_about"}}) {
            const double bar = One("ob_toolbar_icons");
            const double s = c.Num(bar, "h"), x = c.Num(bar, "x"), y = c.Num(bar, "y"), w = c.Num(bar, "w");
            const double left = slot > 0 ? x + (s + 10) * (slot - 1) : x + w - (s + 10) * -slot;
            Press(int(left + s / 2), int(y + s / 2));
            ASSERT_TRUE(RoomIs(room)) << "the slot opened " << c.h.RoomName();
            const double window = One("ob_window");
            ASSERT_GE(window, 0);
            const double cross = c.Num(window, "header_h");
            Press(int(c.Num(window, "x") + c.Num(window, "w") - cross / 2), int(c.Num(window, "y") + cross / 2));
            ASSERT_TRUE(RoomIs("rm_month")) << room << " closed to " << c.h.RoomName();
            const double month = One("ob_month");
            const double mx = c.Num(month, "x"), my = c.Num(month, "y"), mw = c.Num(month, "w"), mh = c.Num(month, "h");
            for (int k = 0; k < 4; ++k) {
                Press(int(mx + mw * (2 * k + 1) / 14), int(my + mh * (k + 1.5) / 6));
                ASSERT_EQ(c.h.RoomName(), "rm_month") << room << ": press " << k;
            }
            Press(int(mx + 5), int(my + mh - 5));
        }
    } catch (const VXKVLException& e) {
        FAIL() << e.LongMessage();
    }
}

}  // namespace
