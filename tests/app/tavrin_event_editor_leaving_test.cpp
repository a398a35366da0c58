// The event details editor when the user goes elsewhere or types where no
// field takes the keys: a new event never edited goes when the room changes
// under its open editor (Print, another view, the game's end) and does not
// reach calendar.events; keys typed while a read-only event's title is shown
// do not turn up in the next new event's title.
#include <gtest/gtest.h>

#include <string>

#include "app/records/account_files.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/sdl_event_support.h"

namespace {

using calendartest::R;
using calendartest::ReadFile;
using kvtest::OwnedValue;

struct LeavingRun : calendartest::ViewRun {
    double Editor() { return One("ob_calendar_event_details"); }
    // A click into the middle of the month grid, past the second-click
    // window of any earlier click: the new event's item, or -1.
    double NewEvent() {
        const double view = One("ob_month");
        const int x = int(c.Num(view, "x") + c.Num(view, "w") * 3.5 / 7);
        const int y = int(c.Num(view, "y") + c.Num(view, "h") * 0.6);
        c.h.StepFrames(30);
        c.h.Click(x, y);
        c.h.StepFrames(3);
        const double item = c.Num(Editor(), "active_event");
        return c.Exists(item) ? item : -1;
    }
    // The lower-case letters and spaces of `text` typed as keys.
    void Type(const std::string& text) {
        for (const char ch : text) {
            const char typed[2] = {ch, 0};
            const SDL_Keycode key = ch == ' ' ? SDLK_SPACE : SDL_Keycode(ch);
            const SDL_Scancode code = ch == ' ' ? SDL_SCANCODE_SPACE : SDL_Scancode(SDL_SCANCODE_A + (ch - 'a'));
            c.h.Push(sdltest::Key(SDL_KEYDOWN, key, code));
            c.h.Push(sdltest::Text(typed));
            c.h.StepFrames(1);
            c.h.Push(sdltest::Key(SDL_KEYUP, key, code));
            c.h.StepFrames(1);
        }
    }
    // The event rows written to the account's calendar.events.
    size_t WrittenRows() {
        const tavrin::EventsRead read = tavrin::ReadEvents(ReadFile(c.h.SaveArea() + "alice/calendar.events"));
        return (read.neutral ? read.neutral->rows.size() : 0) + (read.impactful ? read.impactful->rows.size() : 0);
    }
};

class EventEditorLeaving : public ::testing::Test, protected LeavingRun {};

TEST_F(EventEditorLeaving, ANewEventNeverEditedGoesWhenTheRoomChangesUnderItsEditor) {
    Begin();
    // Print's room over the month, another view, and the game's end.
    const char* targets[] = {"print", "rm_day_week", "end"};
    for (const char* target : targets) {
        c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
        ASSERT_TRUE(c.h.StepFrames(3));
        ASSERT_EQ(c.h.RoomName(), "rm_month");
        const double item = NewEvent();
        ASSERT_GE(item, 0) << target << ": no new event";
        const int row = int(c.Num(item, "calendar_event_index"));
        ASSERT_GT(c.Num(Editor(), "uninitiated"), 0.5);
        if (std::string(target) == "end") {
            EXPECT_EQ(c.h.Finish(), 0);
        } else {
            if (std::string(target) == "print") {
                kvtest::FakeZenity zenity;  // the file to print to, as the save dialog answers
                zenity.Answer("0", c.h.SaveArea() + "print.png");
                c.h.CallScript("sc_print");
            } else {
                c.h.CallBuiltin("room_goto", {c.Object(target)});
            }
            ASSERT_TRUE(c.h.StepFrames(3));
            EXPECT_NE(c.h.RoomName(), "rm_month") << target;
            const OwnedValue table = c.Table(holder);
            ASSERT_LT(row, c.Length(table));
            EXPECT_EQ(R(c.At(c.At(table, row), 0)), -1) << target << ": the event's row is not marked deleted";
        }
        EXPECT_EQ(WrittenRows(), 0u) << target << ": " << ReadFile(c.h.SaveArea() + "alice/calendar.events");
    }
}

TEST_F(EventEditorLeaving, KeysTypedOverAReadOnlyTitleStayOutOfTheNextNewTitle) {
    Begin();
    ASSERT_EQ(c.h.RoomName(), "rm_month");
    // An imported calendar's event, opened as its openers open it.
    const double ical = c.Create("ob_calendar");
    c.Set(ical, "google", OwnedValue::Bool(true));
    c.Set(ical, "unique_id", "g1");
    c.Set(ical, "name", "Holidays");
    const double shown = c.Create("ob_month_calendar_event");
    const OwnedValue fields[] = {46000, 46000, 0, 1439, "From B", "", ical};
    const char* names[] = {"start_date", "end_date", "start_time", "end_time", "title", "description", "calendar"};
    for (int k = 0; k < 7; ++k) c.Set(shown, names[k], fields[k]);
    c.Set(shown, "readonly", OwnedValue::Bool(true));
    const double editor = Editor();
    c.Set(editor, "active_event", shown);
    Raise(editor, 12);
    ASSERT_TRUE(c.h.StepFrames(1));
    const double readOnlyTitle = c.Num(editor, "title_id");
    ASSERT_LT(c.Num(readOnlyTitle, "active"), 0.5);
    Type("from b");
    EXPECT_EQ(c.Var(shown, "title").Text(), "From B");
    // Closed by a press outside it, as a user closes it.
    Raise(editor, 10);
    c.Set(editor, "active_event", -4);
    c.Set(Persistent(), "ban_create_new_event", OwnedValue::Bool(false));  // the press that closed it would clear it
    ASSERT_TRUE(c.h.StepFrames(3));

    const double item = NewEvent();
    ASSERT_GE(item, 0);
    Type("trip");
    EXPECT_EQ(c.Var(c.Num(editor, "title_id"), "text_actual").Text(), "trip");
    EXPECT_EQ(c.Var(item, "title").Text(), "trip");
}

}  // namespace
