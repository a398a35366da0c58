// The smart-text code editor in the running program: a code converted into
// a field's text binds its editor, which sits over its marker; the panel
// opens and closes on clicks; its counters and book lists rewrite `code`
// (the untouched parts kept, a chapter clamped to its book, the Bible
// readings refilled) and report to the field; a deleted marker lets go.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/pointer_events.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

class SmartEditor : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Start());
        int w = 0, hh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &w, &hh);
        scaleX = w / double(rooms::Run_Room->m_width);
        scaleY = hh / double(rooms::Run_Room->m_height);
    }
    void TearDown() override { EXPECT_EQ(h.Finish(), 0); }
    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double Make(const char* object, double x, double y) {
        return R(h.CallBuiltin("instance_create_layer", {x, y, "la_10", Object(object)}));
    }
    void Set(double id, const char* name, const OwnedValue& v) {
        h.CallBuiltin("variable_instance_set", {id, name, v});
    }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    std::string Str(double id, const char* name) { return Var(id, name).Text(); }
    bool Exists(double id) { return R(h.CallBuiltin("instance_exists", {id})) != 0; }
    void Perform(double id, int type, int number) {
        CInstance* inst = CInstance::Find(int(id));
        gamedata::Perform_Event(inst, inst, type, number);
    }
    // A single-line field at (100, 100) holding `code` as a marker, and its
    // editor, made as the conversion of stored codes makes it.
    double Field(const std::string& code, double& editor) {
        const double f = Make("ob_text_line", 100, 100);
        Set(f, "w", 400);
        editor = Make("ob_smart_text", 0, 0);
        const int n = int(R(h.CallBuiltin("instance_number", {Object("ob_smart_text")})));
        const std::string title = std::string(" SmCoDe[00") + char('0' + n) + "] ";
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        Set(editor, "code", code);
        Set(editor, "parent", f);
        Set(editor, "title", title);
        Set(editor, "w_original", h.CallBuiltin("string_width", {title}));
        Set(f, "text_actual", title);
        return f;
    }
    // The panel opened as the context menu opens it for a new code.
    std::vector<double> Open(double editor) {
        Set(editor, "dropdown", OwnedValue::Bool(true));
        Perform(editor, 7, 10);
        EXPECT_TRUE(h.StepFrames(1));
        std::vector<double> ids;
        const OwnedValue objects = Var(editor, "objects");
        const int n = int(R(h.CallBuiltin("array_length", {objects})));
        for (int i = 0; i < n; ++i) ids.push_back(R(h.CallBuiltin("array_get", {objects, i})));
        return ids;
    }
    void Click(double x, double y) {
        for (const bool down : {true, false}) {
            h.Push(apptest::MotionEvent(int(std::lround(x * scaleX)), int(std::lround(y * scaleY))));
            h.Push(apptest::LeftButtonEvent(int(std::lround(x * scaleX)), int(std::lround(y * scaleY)), down));
            ASSERT_TRUE(h.StepFrames(1));
        }
        ASSERT_TRUE(h.StepFrames(40));  // out of the second-click window
    }

    TavrinHarness h;
    double scaleX = 1, scaleY = 1;
};

TEST_F(SmartEditor, CountersRewriteTheirFieldsOnly) {
    struct Case {
        const char *code, *want;
        double first, second, set;
    } cases[] = {
        {"<basic,1,n,1>", "<basic,1,n,2>", 1, 1, 2},
        {"<loop,1,n,A,2>", "<loop,1,n,A,3>", 1, 2, 3},
        {"<range,1,10>", "<range,1,4>", 1, 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        double editor = 0;
        const double f = Field(c.code, editor);
        ASSERT_TRUE(h.StepFrames(2));
        EXPECT_EQ(Num(editor, "parent"), f);
        EXPECT_EQ(Str(editor, "code"), c.code);
        const std::vector<double> o = Open(editor);
        ASSERT_EQ(o.size(), 2u);
        EXPECT_EQ(Num(o[0], "number"), c.first);
        EXPECT_EQ(Num(o[1], "number"), c.second);
        EXPECT_EQ(Num(o[0], "number_min"), 1);
        Set(f, "change", OwnedValue::Bool(false));
        Set(o[1], "number", c.set);
        Set(o[1], "change", OwnedValue::Bool(true));
        ASSERT_TRUE(h.StepFrames(1));
        EXPECT_EQ(Str(editor, "code"), c.want);
        EXPECT_TRUE(Num(f, "change"));
        EXPECT_FALSE(Num(o[1], "change"));
        // The controls sit on the panel's rows below the box.
        EXPECT_GT(Num(o[1], "y"), Num(o[0], "y"));
        EXPECT_GT(Num(o[0], "y"), Num(editor, "y") + Num(editor, "h"));
        h.CallBuiltin("instance_destroy", {f});
        EXPECT_FALSE(Exists(editor));
        EXPECT_FALSE(Exists(o[0]));
    }
}

TEST_F(SmartEditor, BookListsClampChaptersAndRefillTheReadings) {
    double editor = 0;
    const double f = Field("<bible,Genesis,1,Revelation,22,-1,-1>", editor);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Str(editor, "header_text"), "Bible");
    const std::vector<double> o = Open(editor);
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(Num(o[0], "object_index"), Object("ob_dropdown"));
    EXPECT_EQ(Num(o[1], "object_index"), Object("ob_counter"));
    EXPECT_EQ(Num(o[3], "number"), 22);
    const OwnedValue books = Var(o[0], "dropdown_array");
    EXPECT_EQ(R(h.CallBuiltin("array_length", {books})), 66);
    EXPECT_EQ(h.CallBuiltin("array_get", {books, 1}).Text(), "Exodus");
    EXPECT_EQ(Num(o[2], "dropdown_index"), 65);
    Set(o[1], "number", 45);
    Set(o[0], "dropdown_index", 1);
    Set(o[0], "change", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Str(editor, "code"), "<bible,Exodus,40,Revelation,22,-1,-1>");
    EXPECT_EQ(Num(o[1], "number_max"), 40);
    EXPECT_EQ(h.CallBuiltin("array_get", {Var(editor, "bible_list"), 0}).Text(), "bible,Exodus,40,Revelation,22,-1,-1");
    (void)f;
    // The chapters and verses variants edit field 5 or 6 with their third control.
    for (const char* code : {"<bible,Genesis,1,Revelation,22,1,-1>", "<bible,Genesis,1,Revelation,22,-1,10>"}) {
        SCOPED_TRACE(code);
        double e = 0;
        const double g = Field(code, e);
        ASSERT_TRUE(h.StepFrames(1));
        const std::vector<double> p = Open(e);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(Num(p[2], "number"), std::string(code).find(",1,-1>") != std::string::npos ? 1 : 10);
        Set(p[2], "number", 3);
        Set(p[2], "change", OwnedValue::Bool(true));
        ASSERT_TRUE(h.StepFrames(1));
        EXPECT_EQ(Str(e, "code"), std::string(code).find(",1,-1>") != std::string::npos
                                      ? "<bible,Genesis,1,Revelation,22,3,-1>"
                                      : "<bible,Genesis,1,Revelation,22,-1,3>");
        h.CallBuiltin("instance_destroy", {g});
    }
}

TEST_F(SmartEditor, SitsOverItsMarkerOpensOnClicksAndLetsGo) {
    double editor = 0;
    const double f = Field("<basic,1,n,1>", editor);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Num(editor, "x"), 100);
    EXPECT_EQ(Num(editor, "y"), 100);
    EXPECT_EQ(Num(editor, "w"), Num(editor, "w_original"));
    // A click on the box opens the panel with its controls; a second closes it.
    const double bx = Num(editor, "x") + Num(editor, "w") / 2, by = 100 + Num(editor, "h") / 2;
    Click(bx, by);
    EXPECT_TRUE(Num(editor, "dropdown"));
    const OwnedValue objects = Var(editor, "objects");
    ASSERT_EQ(R(h.CallBuiltin("array_length", {objects})), 2);
    const double counter = R(h.CallBuiltin("array_get", {objects, 0}));
    EXPECT_EQ(Num(editor, "h_dropdown"), 3 * R(h.Global("event_height_max")) + 20);
    Click(bx, by);
    EXPECT_FALSE(Num(editor, "dropdown"));
    EXPECT_FALSE(Exists(counter));
    // Open again, then a click elsewhere closes it.
    Click(bx, by);
    EXPECT_TRUE(Num(editor, "dropdown"));
    Click(700, 600);
    EXPECT_FALSE(Num(editor, "dropdown"));
    // The marker deleted: the editor lets go and moves out of sight.
    Set(f, "text_actual", "plain");
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(editor, "parent"), -4);
    EXPECT_EQ(Num(editor, "x"), -1000);
    // A field that holds the marker again is bound by the next step.
    Set(f, "text_actual", Str(editor, "title"));
    Set(f, "change", OwnedValue::Bool(false));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(editor, "parent"), f);
    EXPECT_TRUE(Num(f, "change"));
}

}  // namespace
