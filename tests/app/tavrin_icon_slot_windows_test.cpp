// The icon toolbar's "Settings" and "About" slots pressed where they are
// drawn in the month room: each opens its window, the window's close cross
// closes it back to the month, and presses on the month grid (a new event,
// its editor, a press outside that closes it) then run as before; a press
// that ends the run (a script error) fails the case.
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
        ASSERT_TRUE(c.h.StepFrames(30));  // past the second-click window
        c.h.Click(x, y);
        ASSERT_TRUE(c.h.StepFrames(3)) << "the press at " << x << ", " << y << " ended the run";
        ASSERT_FALSE(c.h.Ended());
    }
    bool Frames(int n) { return c.h.StepFrames(n) && !c.h.Ended(); }
    void Button(int x, int y, bool down) {
        c.h.Push(apptest::MotionEvent(x, y));
        c.h.Push(apptest::LeftButtonEvent(x, y, down));
    }
    // The toolbar's slot (1.. from the left end, -1.. from the right end)
    // pressed where it is drawn.
    void PressSlot(int slot) {
        const double bar = One("ob_toolbar_icons");
        const double s = c.Num(bar, "h"), x = c.Num(bar, "x"), y = c.Num(bar, "y"), w = c.Num(bar, "w");
        const double left = slot > 0 ? x + (s + 10) * (slot - 1) : x + w - (s + 10) * -slot;
        Press(int(left + s / 2), int(y + s / 2));
    }
    // Every kind of press on the month grid, the toolbar and the side
    // panel, the run going on after each.
    void PressAround(const std::string& what) {
        const double month = One("ob_month");
        ASSERT_GE(month, 0) << what;
        const double mx = c.Num(month, "x"), my = c.Num(month, "y"), mw = c.Num(month, "w"), mh = c.Num(month, "h");
        const int cx = int(mx + mw * 3 / 14), cy = int(my + mh * 2.5 / 6);
        // a second press soon after the first, on the same cell
        ASSERT_TRUE(Frames(30));
        Button(cx, cy, true);
        ASSERT_TRUE(Frames(1));
        Button(cx, cy, false);
        ASSERT_TRUE(Frames(2));
        Button(cx, cy, true);
        ASSERT_TRUE(Frames(1));
        Button(cx, cy, false);
        ASSERT_TRUE(Frames(3)) << what << ": second press";
        // a drag over two cells
        ASSERT_TRUE(Frames(30));
        Button(cx, cy + 20, true);
        for (int k = 1; k <= 6; ++k) {
            ASSERT_TRUE(Frames(1));
            c.h.Push(apptest::MotionEvent(cx + int(mw / 7) * k / 6, cy + 20));
        }
        ASSERT_TRUE(Frames(1));
        Button(cx + int(mw / 7), cy + 20, false);
        ASSERT_TRUE(Frames(3)) << what << ": drag";
        // the wheel over the grid, both ways
        for (int notch : {-1, 1}) {
            c.h.Push(apptest::MotionEvent(cx, cy));
            c.h.Push(apptest::WheelEvent(notch));
            ASSERT_TRUE(Frames(3)) << what << ": wheel " << notch;
        }
        // "Help" on the toolbar, then the side panel
        PressSlot(-2);
        const double panel = One("ob_calendar_course_selector");
        if (panel >= 0) Press(int(c.Num(panel, "x") + 20), int(my + mh / 2));
        // single presses on three more cells
        for (int k = 0; k < 3; ++k) Press(int(mx + mw * (2 * k + 1) / 14), int(my + mh * (k + 1.5) / 6));
        ASSERT_EQ(c.h.RoomName(), "rm_month") << what;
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

// Each window a slot opens (over a new event's editor), its pages walked
// and dark mode ticked, closed by its cross and (with buttons) by Cancel,
// which put dark mode back; then single and second presses, a drag and the
// wheel on the grid, a toolbar slot and the side panel, the run going on
// after each.
TEST_F(IconSlotWindows, EveryCloseLeavesAMonthThatTakesEveryPress) {
    Begin();
    try {
        c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
        ASSERT_TRUE(RoomIs("rm_month"));
        struct Case {
            int slot;
            const char* room;
            bool cancel;
        };
        for (const Case& k :
             {Case{2, "rm_settings", false}, Case{2, "rm_settings", true}, Case{-3, "rm_about", false}}) {
            const std::string what = std::string(k.room) + (k.cancel ? " by Cancel" : " by its cross");
            {  // a new event's editor open when the slot is pressed
                const double month = One("ob_month");
                Press(int(c.Num(month, "x") + c.Num(month, "w") * 9 / 14),
                      int(c.Num(month, "y") + c.Num(month, "h") * 3.5 / 6));
                ASSERT_GT(c.Num(One("ob_calendar_event_details"), "open"), 0.5) << what;
            }
            const double darkBefore = c.Global("dark_mode");
            PressSlot(k.slot);
            ASSERT_TRUE(RoomIs(k.room)) << what << ": the slot opened " << c.h.RoomName();
            const double window = One("ob_window");
            ASSERT_GE(window, 0);
            if (std::string(k.room) == "rm_settings") {
                // each page shown once, by a press on its row, the first last
                const double list = c.Num(window, "navigation_id");
                const double ih = c.Num(list, "item_height"), lx = c.Num(list, "x"), ly = c.Num(list, "y");
                const kvtest::OwnedValue items = c.Var(list, "items");
                ASSERT_GT(c.Length(items), 1);
                for (int i = c.Length(items) - 1; i >= 0; --i) {
                    Press(int(lx + 10), int(ly + ih * i + ih / 2));
                    ASSERT_FALSE(HasFatalFailure());
                    EXPECT_EQ(c.Var(window, "page_shown").Text(), c.At(items, i).Text()) << what;
                }
                // dark mode ticked: the step applies it at once, the close
                // puts it back
                const double dark = c.Num(window, "dark_mode_id");
                Press(int(c.Num(dark, "x") + 4), int(c.Num(dark, "y") + 4));
                EXPECT_NE(c.Global("dark_mode"), darkBefore) << what;
            }
            if (k.cancel) {
                const double b = c.Num(window, "button_1");
                Press(int(c.Num(b, "x") + c.Num(b, "w") / 2), int(c.Num(b, "y") + c.Num(b, "h") / 2));
            } else {
                const double cross = c.Num(window, "header_h");
                Press(int(c.Num(window, "x") + c.Num(window, "w") - cross / 2), int(c.Num(window, "y") + cross / 2));
            }
            ASSERT_TRUE(RoomIs("rm_month")) << what << " closed to " << c.h.RoomName();
            EXPECT_EQ(c.Global("dark_mode"), darkBefore) << what;
            PressAround(what);
            ASSERT_FALSE(HasFatalFailure()) << what;
        }
    } catch (const VXKVLException& e) {
        FAIL() << e.LongMessage();
    }
}

}  // namespace
