#pragma once
// The fixture of the tests that run in the course editor room: the program
// started, a teacher account "teach" open, the room entered on a course
// record (new or not) and its side panel made; reading and writing
// instances' variables, presses pushed as pointer events at room pixels,
// tab switches as the press handler makes them, and the question dialog.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <utility>

#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/pointer_events.h"
#include "tests/support/tavrin_harness.h"

namespace apptest {

using kvtest::OwnedValue;

inline double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }

// Enters the course editor room on a new course record "Math" with `id`
// (`isNew`: as a new course), as the side panel's entry does, and steps until
// the room's side panel is made; the record's id.
inline double OpenCourseEditorRoom(TavrinHarness& h, bool isNew, const char* id) {
    const auto object = [&](const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); };
    const auto first = [&](const char* name) { return R(h.CallBuiltin("instance_find", {object(name), 0})); };
    const auto set = [&](double instance, const char* name, const OwnedValue& v) {
        h.CallBuiltin("variable_instance_set", {instance, name, v});
    };
    const double course = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_9", object("ob_course")}));
    set(course, "unique_id", id);
    set(course, "course_name", "Math");
    const double controller = first("ob_persistent");
    set(controller, "course_id", course);
    set(controller, "new_course", OwnedValue::Bool(isNew));
    set(controller, "window_title", "Course Editor: Math");
    set(controller, "window_color", h.Global("accent"));
    h.CallScript("sc_goto_room_overlay", {object("rm_course_editor")});
    for (int i = 0; i < 8 && !(h.RoomName() == "rm_course_editor" && first("ob_view_picker") >= 0); ++i)
        h.StepFrames(1);
    h.StepFrames(1);
    return course;
}

class CourseEditorRoom : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Start(options));
        started = true;
        E = R(h.Global("event_height_max"));
        M = R(h.Global("height_mid"));
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        sx = ww / double(rooms::Run_Room->m_width);
        sy = wh / double(rooms::Run_Room->m_height);
        SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 0.0, "teach", "pw"})}));
        mkdir((h.SaveArea() + "teach").c_str(), 0700);
        if (First("ob_persistent_events") < 0)
            h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_persistent_events")});
    }
    void TearDown() override {
        if (started) {
            EXPECT_EQ(h.Finish(), 0);
        }
    }

    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Object(object), 0})); }
    int Count(const char* object) { return int(R(h.CallBuiltin("instance_number", {Object(object)}))); }
    bool Exists(double id) { return R(h.CallBuiltin("instance_exists", {id})) > 0.5; }
    void Set(double id, const char* name, const OwnedValue& v) {
        h.CallBuiltin("variable_instance_set", {id, name, v});
    }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    std::string Str(double id, const char* name) { return Var(id, name).Text(); }
    OwnedValue At(const OwnedValue& a, int i) { return h.CallBuiltin("array_get", {a, i}); }
    int Length(const OwnedValue& a) { return int(R(h.CallBuiltin("array_length", {a}))); }
    void SetGlobal(const char* name, const OwnedValue& v) { h.CallBuiltin("variable_global_set", {name, v}); }
    double Width(const std::string& text) { return R(h.CallBuiltin("string_width", {text})); }
    double Controller() { return First("ob_persistent"); }
    double Panel() { return First("ob_view_picker"); }
    double Window() { return First("ob_window"); }
    double Control(const char* handle) { return Num(Panel(), handle); }
    void UserEvent(double id, int n) {
        CInstance* inst = CInstance::Find(int(id));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, 7, 10 + n);
    }

    // The course editor opened on a course record (new or not).
    double OpenCourse(bool isNew, const char* id = "c1") { return OpenCourseEditorRoom(h, isNew, id); }

    // A press of the left button at room pixel (x, y), then its release.
    void Press(double x, double y) {
        const int wx = int(std::lround(x * sx)), wy = int(std::lround(y * sy));
        h.Push(apptest::MotionEvent(wx, wy));
        h.Push(apptest::LeftButtonEvent(wx, wy, true));
        ASSERT_TRUE(h.StepFrames(1));
        h.Push(apptest::LeftButtonEvent(wx, wy, false));
    }
    // The tab switch without the pointer, as the press handler makes it.
    void SwitchTo(int tab) {
        const double p = Panel();
        Set(p, "selection_was", Num(p, "selection"));
        Set(p, "selection", tab);
        UserEvent(p, 1);
    }
    double Step(int frames = 1) { return h.StepFrames(frames) ? 1 : 0; }
    double Question() { return First("ob_window_question"); }
    void CloseQuestion() {
        h.CallBuiltin("instance_destroy", {Question()});
        h.StepFrames(1);
    }

    apptest::HarnessOptions options;
    TavrinHarness h;
    bool started = false;
    double E = 0, M = 0, sx = 1, sy = 1;
};

}  // namespace apptest
