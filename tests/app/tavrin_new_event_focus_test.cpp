// A new event made by a click into the month grid or the day/week view's
// strip opens its editor with the title taking the keys at once: what is
// typed next is the title. The editor opens at the pointer, so a
// double-click's second press lands in its panel or a pixel above it, on
// none of its fields: the panel stays and the title keeps the focus.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/sdl_event_support.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

struct NewEventRun : calendartest::ViewRun {
    // Clicks at (x, y), a second time at once with `twice`, then types the
    // lower-case letters `text`; the editor's title field, or -1 when no
    // editor is open.
    double ClickAndType(int x, int y, bool twice, const std::string& text) {
        c.h.StepFrames(30);  // past the second-click window of any earlier click
        c.h.Click(x, y);
        c.h.StepFrames(1);
        if (twice) {
            c.h.Click(x, y);
            c.h.StepFrames(1);
        }
        c.h.StepFrames(2);
        const double details = One("ob_calendar_event_details");
        if (details < 0 || R(c.h.CallBuiltin("instance_exists", {c.Var(details, "active_event")})) < 0.5) return -1;
        for (const char ch : text) {
            const char typed[2] = {ch, 0};
            c.h.Push(sdltest::Key(SDL_KEYDOWN, SDL_Keycode(ch), SDL_Scancode(SDL_SCANCODE_A + (ch - 'a'))));
            c.h.Push(sdltest::Text(typed));
            c.h.StepFrames(1);
            c.h.Push(sdltest::Key(SDL_KEYUP, SDL_Keycode(ch), SDL_Scancode(SDL_SCANCODE_A + (ch - 'a'))));
            c.h.StepFrames(1);
        }
        return c.Num(details, "title_id");
    }
};

class NewEventFocus : public ::testing::Test, protected NewEventRun {};

TEST_F(NewEventFocus, TheTitleOfANewEventTakesWhatIsTypedNext) {
    Begin();
    struct Case {
        const char *room, *view;
        bool twice;
    } cases[] = {{"rm_month", "ob_month", true},
                 {"rm_month", "ob_month", false},
                 {"rm_day_week", "ob_days_top", true},
                 {"rm_day_week", "ob_days_top", false}};
    for (const Case& k : cases) {
        c.h.CallBuiltin("room_goto", {c.Object(k.room)});
        ASSERT_TRUE(c.h.StepFrames(3));
        ASSERT_EQ(c.h.RoomName(), k.room);
        const double view = One(k.view);
        // A day cell in the middle of the view, below its first rows.
        const int x = int(c.Num(view, "x") + c.Num(view, "w") * 3.5 / 7);
        const int y = int(c.Num(view, "y") + c.Num(view, "h") * 0.6);
        const std::string at = std::string(k.room) + (k.twice ? ", double-click" : ", click");
        const double title = ClickAndType(x, y, k.twice, "trip");
        ASSERT_GE(title, 0) << at << ": no editor opened";
        EXPECT_GT(c.Num(title, "active"), 0.5) << at << ": the title has not the focus";
        EXPECT_EQ(c.Var(title, "text_actual").Text(), "trip") << at;
        // The event deleted and the editor closed, for the next case.
        const double details = One("ob_calendar_event_details");
        Raise(details, 14);
        Raise(details, 10);
        c.Set(details, "active_event", -4);
        c.Set(Persistent(), "ban_create_new_event", OwnedValue::Bool(false));  // the click that closes it would clear it
        ASSERT_TRUE(c.h.StepFrames(3));
    }
}

}  // namespace
