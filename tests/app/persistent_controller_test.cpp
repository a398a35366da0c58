// The persistent controller in Tavrin's own start-up, in this process: its
// start state and timers (uploads, the day check with "Let's catch up!",
// the update prompt and its https-only address, the toast), the cursor
// rules over live instances, the room following the window, the overlay
// request over a picture of the screen, and the room end.
//
// The scripts of areas not built yet that it calls are watched through the
// script table: each call is recorded with its arguments.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "app/start/day.h"
#include "platform/main_window.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/script/value/string.h"
#include "tests/app/script_watch.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/xvfb_program.h"

namespace {

using apptest::Calls;
using apptest::ScriptWatch;
using apptest::TavrinHarness;
using kvtest::OwnedValue;

// ---- The controller ------------------------------------------------------------------

class Controller : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }

    OwnedValue Asset(const char* name) { return h.CallBuiltin("asset_get_index", {name}); }
    // A value as a number (an asset or instance reference: its index).
    double N(const OwnedValue& v) { return h.CallBuiltin("real", {v}).Real(); }
    OwnedValue Id() { return h.CallBuiltin("instance_find", {Asset("ob_persistent"), 0}); }
    CInstance* Self() { return CInstance::Find(int(h.CallBuiltin("real", {Id()}).Real())); }
    OwnedValue Get(const char* name) { return h.CallBuiltin("variable_instance_get", {Id(), name}); }
    void Set(const char* name, OwnedValue v) { h.CallBuiltin("variable_instance_set", {Id(), name, v}); }
    void SetGlobal(const char* name, OwnedValue v) { h.CallBuiltin("variable_global_set", {name, v}); }
    int Alarm(int i) { return Self()->GetTimer(i); }
    void SetAlarm(int i, int steps) { Self()->SetTimer(i, steps); }
    int Count(const char* object) { return int(h.CallBuiltin("instance_number", {Asset(object)}).Real()); }
    double Room() { return h.CallBuiltin("variable_global_get", {"room"}).Real(); }
    // A new instance of `object` on "la_12" with the fields of a JSON
    // object. (Values held here are no roots of the collector: they are
    // made and stored between two frames.)
    OwnedValue Make(const char* object, const char* fields = "{}", double x = 0, double y = 0) {
        const OwnedValue id = h.CallBuiltin("instance_create_layer", {x, y, "la_12", Asset(object)});
        const OwnedValue values = Json(fields);
        const OwnedValue names = h.CallBuiltin("variable_struct_get_names", {values});
        for (const std::string& name : names.Texts())
            h.CallBuiltin("variable_instance_set", {id, name, h.CallBuiltin("variable_struct_get", {values, name})});
        return id;
    }
    void Goto(const char* room) {
        h.CallBuiltin("room_goto", {Asset(room)});
        ASSERT_TRUE(h.StepFrames(1));
    }
    OwnedValue Json(const char* text) { return h.CallBuiltin("json_parse", {text}); }

    TavrinHarness h;
    ScriptWatch watch;
};

TEST_F(Controller, StartsOnceWithItsStateAndTimers) {
    EXPECT_EQ(Count("ob_persistent"), 1);
    EXPECT_EQ(N(Get("view_room")), N(Asset("rm_month")));
    EXPECT_EQ(N(Get("today_last")), N(h.Global("today")));
    EXPECT_NEAR(N(Get("course_end")), N(h.Global("today")) + 30, 1e-4);
    EXPECT_EQ(N(Get("window_color")), N(h.Global("accent")));
    EXPECT_EQ(N(Get("update_id")), -4);
    EXPECT_TRUE(h.CallBuiltin("ds_exists", {Get("list_of_downloads"), 2}).Real());
    EXPECT_EQ(Get("schedule_type").Text(), "automatic");
    EXPECT_EQ(N(Get("list_of_tasks_to_get_back_on_track_first_time")), 1);
    // One frame has run since the create event.
    EXPECT_EQ(Alarm(2), 29);
    EXPECT_EQ(Alarm(6), 15 * 60 - 1);
    // The room start's layout ran, and the room keeps its place across a
    // room change: persistent.
    Goto("rm_about");
    EXPECT_EQ(Count("ob_persistent"), 1);
    EXPECT_EQ(N(Get("room_before")), N(Asset("rm_login")));
}

TEST_F(Controller, TheUploadTimerFiresAtThirtyThenEveryNinetySteps) {
    const Calls& uploads = watch.Of("sc_upload_array");
    ASSERT_TRUE(h.StepFrames(28));
    EXPECT_TRUE(uploads.empty());
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(uploads.size(), 1u);
    ASSERT_TRUE(h.StepFrames(89));
    EXPECT_EQ(uploads.size(), 1u);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(uploads.size(), 2u);
}

TEST_F(Controller, UploadStandInEmptiesTheQueueUnsent) {
    Set("upload_array", Json(R"(["ann(pw)/calendar.events"])"));
    SetAlarm(2, 1);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(h.CallBuiltin("array_length", {Get("upload_array")}).Real(), 0);
    EXPECT_EQ(Alarm(2), 90);
}

// The day check: a stale `today` is renewed; with a student account and
// overdue work the catch-up window is requested once; a replan runs only in
// a calendar view and its 10-step re-arming gives way to the 15 seconds.
TEST_F(Controller, TheDayCheckRenewsTodayAndOpensTheCatchUpOnce) {
    const Calls& replans = watch.Of("sc_ai_change");
    const Calls& overlays = watch.Of("sc_goto_room_overlay");
    const Calls& saves = watch.Of("sc_save_courses");
    const double today = tavrin::Today();
    SetGlobal("today", today - 1);
    Set("today_last", today - 1);
    SetGlobal("accounts", Json(R"([[0, 1, true, "ann", "pw"]])"));
    Set("list_of_tasks_to_get_back_on_track", Json("[[1, 0]]"));
    SetAlarm(6, 1);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(N(h.Global("today")), today);
    EXPECT_EQ(N(Get("today_last")), today);
    EXPECT_TRUE(replans.empty()) << "the login room is no calendar view";
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0], std::vector<std::string>{"11"});
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_EQ(Get("window_title").Text(), "Let's catch up!");
    EXPECT_EQ(N(Get("list_of_tasks_to_get_back_on_track_first_time")), 0);
    EXPECT_EQ(Alarm(6), 15 * 60);

    // The same day again: nothing more.
    SetAlarm(6, 1);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(overlays.size(), 1u);

    // A new day in the month view: the replan, whose 10 steps are replaced.
    Goto("rm_month");
    // The month view's own replan on entering counts the overdue work anew.
    const size_t entered = replans.size();
    Set("list_of_tasks_to_get_back_on_track", Json("[[1, 0]]"));
    SetGlobal("today", today - 1);
    Set("today_last", today - 1);
    SetAlarm(6, 1);
    ASSERT_TRUE(h.StepFrames(1));
    ASSERT_EQ(replans.size(), entered + 1);
    EXPECT_EQ(replans[entered], (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(overlays.size(), 2u);
    EXPECT_EQ(Alarm(6), 15 * 60);
}

TEST_F(Controller, TheCatchUpWaitsForWorkAndIsNeverATeachersOrATeacherViewingAStudent) {
    const Calls& overlays = watch.Of("sc_goto_room_overlay");
    struct Case {
        const char* accounts;
        const char* tasks;
        bool teacherViewing;
        bool opens;
    };
    const Case cases[] = {
        {R"([[0, 1, true, "ann", "pw"]])", "[]", false, false},        // no overdue work: waits
        {R"([[0, 1, false, "tom", "pw"]])", "[[1, 0]]", false, false},  // a teacher
        {R"([[0, 1, true, "ann", "pw"]])", "[[1, 0]]", true, false},    // a teacher viewing a student
        {"[]", "[[1, 0]]", false, false},                               // no account
        {R"([[0, 1, true, "ann", "pw"]])", "[[1, 0]]", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.accounts) + " " + c.tasks);
        const size_t before = overlays.size();
        SetGlobal("accounts", Json(c.accounts));
        SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(c.teacherViewing));
        Set("list_of_tasks_to_get_back_on_track", Json(c.tasks));
        SetAlarm(6, 1);
        ASSERT_TRUE(h.StepFrames(1));
        EXPECT_EQ(overlays.size(), before + (c.opens ? 1 : 0));
        EXPECT_EQ(N(Get("list_of_tasks_to_get_back_on_track_first_time")), c.opens ? 0 : 1);
    }
}

// The update prompt shows for a plain https address in the login room with
// no dialog open, waits a second while a dialog is open, and is dropped for
// any other address.
TEST_F(Controller, TheUpdatePromptOffersOnlyAPlainHttpsAddress) {
    SetGlobal("update_server_file", "https://planner.example.org/Tavrin.dmg");
    const OwnedValue statement = Make("ob_window_statement");
    SetAlarm(9, 1);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Count("ob_window_question"), 0);
    EXPECT_EQ(Alarm(9), 60);
    h.CallBuiltin("instance_destroy", {statement});
    ASSERT_TRUE(h.StepFrames(60));
    ASSERT_EQ(Count("ob_window_question"), 1);
    const OwnedValue dialog = Get("update_id");
    EXPECT_EQ(h.CallBuiltin("variable_instance_get", {dialog, "title"}).Text(), "Tavrin update");
    EXPECT_EQ(h.CallBuiltin("variable_instance_get", {dialog, "text"}).Text(),
              "An update to Tavrin is available. Would you like to download it?");
    EXPECT_EQ(h.CallBuiltin("variable_instance_get", {dialog, "type"}).Text(), "update");
    h.CallBuiltin("instance_destroy", {dialog});

    for (const char* address : {"http://planner.example.org/Tavrin.dmg", "https://", "javascript:alert(1)",
                                "https://planner.example.org/a b", "https://x/\n", "file:///etc/passwd"}) {
        SCOPED_TRACE(address);
        SetGlobal("update_server_file", address);
        SetAlarm(9, 1);
        ASSERT_TRUE(h.StepFrames(2));
        EXPECT_EQ(Count("ob_window_question"), 0);
        EXPECT_EQ(Alarm(9), -1) << "not retried";
    }
}


// The cursor rules over live instances, in order: the first match decides.
TEST_F(Controller, TheCursorComesFromTheFirstRuleThatMatches) {
    const Calls& cursors = watch.Of("sc_window_set_cursor");
    ASSERT_TRUE(h.StepFrames(1));
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(cursors.back(), std::vector<std::string>{"0"}) << "nothing under the pointer";

    const double mx = N(h.CallBuiltin("variable_global_get", {"mouse_x"}));
    const double my = N(h.CallBuiltin("variable_global_get", {"mouse_y"}));
    const double corner = N(h.Global("event_height_min"));
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> instances;  // object, fields as JSON
        double x, y;  // of every instance
        bool link;
        const char* code;
    };
    const Case cases[] = {
        {"a side-panel drag over a link", {{"ob_calendar_course_selector", R"({"dragging": true})"}}, 0, 0, true, "-22"},
        {"a link over a moved month event", {{"ob_month_calendar_event", R"({"change_middle": true})"}}, 0, 0, true,
         "-21"},
        {"a day event's end moved",
         {{"ob_day_calendar_event", R"({"change_middle": false, "change_start": false, "change_end": true})"}}, 0, 0,
         false, "-9"},
        {"a month assignment moved", {{"ob_month_course_event", R"({"change": true})"}}, 0, 0, false, "-22"},
        {"the context menu's own corner beats a drag",
         {{"ob_context_menu", R"({"context_menu_path": [], "context_menu_path_sizes": []})"},
          {"ob_course_editor", R"({"dragging": true})"}},
         mx + 1, my + 1, false, "0"},
        {"the resize corner of a window", {{"ob_window", R"({"resizable": true, "w": 40, "h": 30})"}},
         mx - 40 + corner / 2, my - 30 + corner / 2, false, "-8"},
        {"a window that cannot be resized", {{"ob_window", R"({"resizable": false, "w": 40, "h": 30})"}}, mx - 40,
         my - 30, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<OwnedValue> made;
        for (const auto& [object, fields] : c.instances) made.push_back(Make(object, fields, c.x, c.y));
        if (c.link) Set("url_link", "https://example.org/");
        ASSERT_TRUE(h.StepFrames(1));
        EXPECT_EQ(cursors.back(), std::vector<std::string>{c.code});
        for (const OwnedValue& id : made) h.CallBuiltin("instance_destroy", {id});
    }
    // The link lasts one frame: the pre-draw clears it.
    EXPECT_EQ(Get("url_link").Text(), "");
}

// The room follows the window: every room takes the new size, the room is
// laid out once for it, and the scales are the new size over the old.
TEST_F(Controller, TheRoomFollowsTheWindowLaidOutOncePerSize) {
    const Calls& layouts = watch.Of("sc_rm_login_arrange_objects");
    const double before = N(h.CallBuiltin("variable_global_get", {"room_width"}));
    SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 900, 640);
    ASSERT_TRUE(h.StepFrames(3));
    if (N(h.CallBuiltin("window_get_width")) != 900) GTEST_SKIP() << "the window did not take the size";
    EXPECT_EQ(N(h.CallBuiltin("variable_global_get", {"room_width"})), 900);
    EXPECT_EQ(N(h.CallBuiltin("variable_global_get", {"room_height"})), 640);
    EXPECT_EQ(layouts.size(), 1u);
    EXPECT_DOUBLE_EQ(N(Get("scale_x")), 900 / before);
    for (const char* r : {"rm_about", "rm_day_week", "rm_month", "rm_year", "rm_dashboard", "rm_catch_up", "rm_print"}) {
        const OwnedValue info = h.CallBuiltin("room_get_info", {Asset(r)});
        EXPECT_EQ(N(h.CallBuiltin("variable_struct_get", {info, "width"})), 900) << r;
        EXPECT_EQ(N(h.CallBuiltin("variable_struct_get", {info, "height"})), 640) << r;
    }
    // Entering another room: it has the window's size already.
    Goto("rm_about");
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(N(h.CallBuiltin("variable_global_get", {"room_width"})), 900);
    EXPECT_EQ(layouts.size(), 1u);
}

// An overlay request: the GUI end takes a picture of the frame, requests
// the room, and one step later the picture is the new room's background;
// the picture it replaces is freed, and a calendar view target takes none.
TEST_F(Controller, AnOverlayRequestOpensOverAPictureOfTheScreen) {
    // The first frame drew before the room took the window size; the login
    // form's controls draw at their new places in the frames after. A press
    // away from the form takes the focus off its first field, whose
    // translucent highlight would blend into the picture a second time.
    ASSERT_TRUE(h.StepFrames(3));
    h.Click(5, 5);
    ASSERT_TRUE(h.StepFrames(1));
    const std::string login = apptest::TempPath("login_frame") + ".png";
    ASSERT_TRUE(h.SaveSurface(login));
    SetGlobal("get_screenshot", OwnedValue::Bool(true));
    SetGlobal("screenshot_room", Asset("rm_about"));
    ASSERT_TRUE(h.StepFrames(1));
    const OwnedValue first = h.Global("screenshot");
    EXPECT_TRUE(N(h.CallBuiltin("sprite_exists", {first})));
    EXPECT_EQ(N(h.CallBuiltin("sprite_get_width", {first})), N(h.CallBuiltin("variable_global_get", {"room_width"})));
    EXPECT_EQ(N(h.Global("get_screenshot")), 0);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.RoomName(), "rm_about");
    const OwnedValue layer = h.CallBuiltin("layer_get_id", {"Background"});
    const OwnedValue element = h.CallBuiltin("layer_background_get_id", {layer});
    EXPECT_EQ(N(h.CallBuiltin("layer_background_get_sprite", {element})), N(first));
    // Under the about box and its button (taken away here) the frame is the
    // picture itself.
    h.CallBuiltin("instance_destroy", {Asset("ob_window")});
    h.CallBuiltin("instance_destroy", {Asset("ob_button")});
    ASSERT_TRUE(h.StepFrames(1));
    const std::string about = apptest::TempPath("about_frame") + ".png";
    ASSERT_TRUE(h.SaveSurface(about));
    // The overlay room's frame is the picture of the login room's, but for
    // the blended edges of the login form's text (a few levels apart on
    // less than one pixel in two hundred).
    const std::string compare =
        "import sys\nfrom PIL import Image, ImageChops\n"
        "a = Image.open(sys.argv[1]).convert('RGB')\nb = Image.open(sys.argv[2]).convert('RGB')\n"
        "d = ImageChops.difference(a, b).convert('L') if a.size == b.size else None\n"
        "off = sum(d.histogram()[1:]) if d else -1\n"
        "print(d is not None and d.getextrema()[1] <= 48 and off < a.size[0] * a.size[1] / 200, a.size, b.size,\n"
        "      off, d and d.getextrema(), a.getpixel((5, 5)), b.getpixel((5, 5)))\n";
    const std::string same = kvtest::Python(compare, "", {login, about});
    EXPECT_EQ(same.rfind("True", 0), 0u) << same << login << " " << about;

    // A second overlay: a new picture, the first freed.
    SetGlobal("get_screenshot", OwnedValue::Bool(true));
    SetGlobal("screenshot_room", Asset("rm_settings"));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_NE(N(h.Global("screenshot")), N(first));
    EXPECT_FALSE(N(h.CallBuiltin("sprite_exists", {first})));
    // To a calendar view: no picture, the last one kept; the view is saved
    // first when it is left.
    const Calls& saves = watch.Of("sc_save_view");
    const double kept = N(h.Global("screenshot"));
    SetGlobal("get_screenshot", OwnedValue::Bool(true));
    SetGlobal("screenshot_room", Asset("rm_month"));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.RoomName(), "rm_month");
    EXPECT_EQ(N(h.Global("screenshot")), kept);
    EXPECT_TRUE(saves.empty());
    SetGlobal("get_screenshot", OwnedValue::Bool(true));
    SetGlobal("screenshot_room", Asset("rm_year"));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(saves.size(), 1u);
    if (same.rfind("True", 0) == 0) {
        std::remove(login.c_str());
        std::remove(about.c_str());
    }
}

// Room end: instances that do not live across rooms go; leaving the login
// room ends a teacher's look at a student. Room start: the open account's
// outdated files are queued again, others wait; a student is sent from the
// dashboard to the month view.
TEST_F(Controller, RoomChangesClearTheRoomAndQueueTheAccountsOutdatedFiles) {
    const Calls& uploads = watch.Of("sc_upload");
    const OwnedValue button = Make("ob_button");
    SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(true));
    SetGlobal("accounts", Json(R"([[0, 1, true, "ann", "p&w"]])"));
    const OwnedValue outdated = h.Global("files_outdated_on_server");
    for (const char* path : {"ann/calendar.events", "ann/7.course", "bob/ccs.info", "annie/view.info", "ann/ss.info"})
        h.CallBuiltin("ds_list_add", {outdated, path});
    Goto("rm_dashboard");
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(N(h.CallBuiltin("instance_exists", {button})));
    EXPECT_EQ(Count("ob_chores"), 1) << "a persistent record stays";
    EXPECT_EQ(N(h.Global("loaded_student_from_teacher")), 0);
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0][0], "ann(p&w)/calendar.events");
    EXPECT_EQ(uploads[1][0], "ann(p&w)/7.course");
    EXPECT_EQ(uploads[2][0], "ann(p&w)/ss.info");
    EXPECT_EQ(N(h.CallBuiltin("ds_list_size", {outdated})), 2);
    EXPECT_EQ(h.RoomName(), "rm_month");
    EXPECT_EQ(N(Get("view_room")), N(Asset("rm_month")));
}

TEST_F(Controller, GameEndSavesTheViewsRecordsOnlyInAViewRoom) {
    const Calls& calendars = watch.Of("sc_save_calendars");
    const Calls& state = watch.Of("sc_save_state");
    Goto("rm_year");
    EXPECT_EQ(h.Finish(), 0);
    watch.Forget();
    EXPECT_EQ(calendars.size(), 1u);
    EXPECT_EQ(state.size(), 1u);
}

// The toast: over the window's width three quarters of the way down, a
// pill of primary_inverse at (1 - 2 × alpha_highlight) behind the text,
// compared away from the text with the pill Pillow draws from the same
// geometry; gone when its five seconds end.
TEST_F(Controller, TheToastIsDrawnAtItsPlaceAndEndsAfterFiveSeconds) {
    // The frame without the toast: the room's own controls are left out of
    // the comparison.
    ASSERT_TRUE(h.StepFrames(3));
    h.CallBuiltin("screen_save", {"before_toast.png"});
    const std::string before = apptest::TempPath("before_toast") + ".png";
    ASSERT_EQ(std::rename((h.SaveArea() + "before_toast.png").c_str(), before.c_str()), 0);
    Set("notification_text", "Saved to the server");
    SetAlarm(10, 300);
    ASSERT_TRUE(h.StepFrames(120));  // full strength
    // The window's frame, GUI pass included, written into the save area.
    h.CallBuiltin("screen_save", {"toast.png"});
    const std::string shot = apptest::TempPath("toast") + ".png";
    ASSERT_EQ(std::rename((h.SaveArea() + "toast.png").c_str(), shot.c_str()), 0);
    h.CallBuiltin("draw_set_font", {h.Global("font_button_bold")});
    const double w = N(h.CallBuiltin("string_width", {"Saved to the server"}));
    const double th = N(h.CallBuiltin("string_height", {"Saved to the server"}));
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    const double rw = N(h.CallBuiltin("variable_global_get", {"room_width"}));
    const double rh = N(h.CallBuiltin("variable_global_get", {"room_height"}));
    const double hh = 2 * N(h.Global("height_mid"));
    const double alpha = 1 - 2 * N(h.Global("alpha_highlight"));
    const std::string draw =
        "import sys\nfrom PIL import Image, ImageDraw\n"
        "shot = Image.open(sys.argv[1]).convert('L')\n"
        "rw, rh, w, h, a, th = map(float, sys.argv[2:8])\n"
        "base = Image.open(sys.argv[8]).convert('L')\n"
        "x = (rw - w) / 2\ny = int(0.75 * rh)\n"
        "img = Image.new('L', shot.size, 255)\nd = ImageDraw.Draw(img)\n"
        "d.rounded_rectangle((x - h / 2, y - h / 2, x + w + h / 2 - 1, y + h / 2 - 1), radius=h / 2,\n"
        "                    fill=round(255 * (1 - a)))\n"
        "box = (int(x - h), int(y - h), int(x + w + h), int(y + h))\n"
        "off = total = 0\n"
        "for py in range(box[1], box[3]):\n"
        "  for px in range(box[0], box[2]):\n"
        "    if x - 1 <= px <= x + w + 1 and y - th / 2 - 1 <= py <= y + th / 2 + 1: continue\n"
        "    if base.getpixel((px, py)) != 255: continue\n"
        "    total += 1\n"
        "    off += abs(shot.getpixel((px, py)) - img.getpixel((px, py))) > 24\n"
        "print(total > 0 and off / total < 0.02, off, total)\n";
    const std::string out = kvtest::Python(draw, "", {shot, std::to_string(rw), std::to_string(rh), std::to_string(w),
                                                       std::to_string(hh), std::to_string(alpha), std::to_string(th), before});
    EXPECT_EQ(out.rfind("True", 0), 0u) << out << " screenshot at " << shot;
    if (out.rfind("True", 0) == 0) {
        std::remove(shot.c_str());
        std::remove(before.c_str());
    }
    ASSERT_TRUE(h.StepFrames(180));
    EXPECT_EQ(Get("notification_text").Text(), "");
}

// F11, on its key-down edge, toggles full screen.
TEST_F(Controller, F11TogglesFullScreen) {
    const auto press = [&] {
        SDL_Event e{};
        e.key.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(kvplatform::MainWindow_Sdl());
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = SDLK_F11;
        e.key.keysym.scancode = SDL_SCANCODE_F11;
        h.Push(e);
        ASSERT_TRUE(h.StepFrames(1));
        e.key.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        h.Push(e);
        ASSERT_TRUE(h.StepFrames(2));
    };
    EXPECT_EQ(N(h.CallBuiltin("window_get_fullscreen")), 0);
    press();
    EXPECT_EQ(N(h.CallBuiltin("window_get_fullscreen")), 1);
    press();
    EXPECT_EQ(N(h.CallBuiltin("window_get_fullscreen")), 0);
}

}  // namespace
