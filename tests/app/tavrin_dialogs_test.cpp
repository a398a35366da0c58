// The message and question dialogs in the running program, opened as their
// callers open them (on "la_11", then title and text set), driven by
// pointer and key events pushed through the program's own start-up: their
// size and place, the buttons they make, the fitted height, the closing
// paths and the action key, dragging by the title bar and its limits, the
// veil and the close box's highlight, the update prompt answered by its
// buttons; and the notice, the caption and the cursor setter.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/server_text.h"
#include "platform/http_client.h"
#include "platform/main_window.h"
#include "runtime/core/console.h"
#include "runtime/draw/scene/display_functions.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/registry.h"
#include "tests/app/online_capture.h"
#include "tests/app/pointer_events.h"
#include "tests/support/capture_console.h"
#include "tests/support/https_test_server.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/xvfb_program.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

class Dialogs : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Start(options));
        int w = 0, hh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &w, &hh);
        ASSERT_NE(rooms::Run_Room, nullptr);
        scaleX = w / double(rooms::Run_Room->m_width);
        scaleY = hh / double(rooms::Run_Room->m_height);
        E = R(h.Global("event_height_max"));
        M = R(h.Global("height_mid"));
        roomW = rooms::Run_Room->m_width;
        roomH = rooms::Run_Room->m_height;
    }
    void TearDown() override {
        if (!ended) {
            EXPECT_EQ(h.Finish(), 0);
        }
    }

    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    void Set(double id, const char* name, const OwnedValue& value) {
        h.CallBuiltin("variable_instance_set", {id, name, value});
    }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    bool Exists(double id) { return R(h.CallBuiltin("instance_exists", {id})) != 0; }
    double Count(const char* object) { return R(h.CallBuiltin("instance_number", {Object(object)})); }

    // A dialog opened as its callers open it.
    double Open(const char* object, const char* title, const char* text) {
        const double id = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_11", Object(object)}));
        Set(id, "title", title);
        Set(id, "text", text);
        return id;
    }

    int Wx(double x) const { return int(std::lround(x * scaleX)); }
    int Wy(double y) const { return int(std::lround(y * scaleY)); }
    static uint32_t Window() { return SDL_GetWindowID(kvplatform::MainWindow_Sdl()); }
    void Move(double x, double y) { h.Push(apptest::MotionEvent(Wx(x), Wy(y))); }
    void Button(double x, double y, bool down) {
        Move(x, y);
        h.Push(apptest::LeftButtonEvent(Wx(x), Wy(y), down));
    }
    void Click(double x, double y) {
        Button(x, y, true);
        ASSERT_TRUE(h.StepFrames(1));
        Button(x, y, false);
        ASSERT_TRUE(h.StepFrames(1));
        ASSERT_TRUE(h.StepFrames(40));  // out of the second-click window
    }
    void Enter() {
        SDL_Event e{};
        e.key.type = SDL_KEYDOWN;
        e.key.windowID = Window();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = SDLK_RETURN;
        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        h.Push(e);
        ASSERT_TRUE(h.StepFrames(1));
        e.key.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        h.Push(e);
        ASSERT_TRUE(h.StepFrames(1));
    }

    // The RGB of pixel (x, y) of the application surface drawn last.
    std::string Pixel(int x, int y) { return apptest::SurfacePixel(h, "dialogs", x, y); }
    static std::string Rgb(double colour) { return apptest::RgbText(colour); }

    apptest::HarnessOptions options;  // set before SetUp
    TavrinHarness h;
    bool ended = false;
    double scaleX = 1, scaleY = 1, E = 0, M = 0, roomW = 0, roomH = 0;
};

// ---- The message dialog ------------------------------------------------------

TEST_F(Dialogs, AMessageDialogIsCentredMakesItsButtonAndFitsItsHeightOneStepLater) {
    const double buttonsBefore = Count("ob_button");
    const double d = Open("ob_window_statement", "Login", "Please enter your email address.");
    EXPECT_EQ(Num(d, "w"), E * 20);
    EXPECT_EQ(Num(d, "h"), E * 5 + M * 2 + 15);
    EXPECT_EQ(Num(d, "x"), (roomW - E * 20) / 2);
    EXPECT_EQ(Num(d, "y"), (roomH - (E * 5 + M * 2 + 15)) / 2);
    EXPECT_EQ(Num(d, "color"), R(h.Global("accent")));
    EXPECT_EQ(Var(d, "id_text").Text(), "");
    const double b = Num(d, "button");
    ASSERT_TRUE(Exists(b));
    EXPECT_EQ(Count("ob_button"), buttonsBefore + 1);
    EXPECT_EQ(Var(b, "text").Text(), "Ok");
    EXPECT_EQ(Num(b, "h"), M);
    EXPECT_EQ(Num(b, "draw_to_surface"), d);
    const auto buttonInside = [&] {
        EXPECT_EQ(Num(b, "x"), Num(d, "x") + Num(d, "w") - 5 - Num(b, "w"));
        EXPECT_EQ(Num(b, "y"), Num(d, "y") + Num(d, "h") - 5 - Num(b, "h"));
    };
    buttonInside();
    const double top = Num(d, "y");

    ASSERT_TRUE(h.StepFrames(1));
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    const double text = R(h.CallBuiltin("string_height_ext", {"Please enter your email address.", -1, E * 20 - 10}));
    EXPECT_EQ(Num(d, "h"), M * 2 + 15 + text);
    EXPECT_EQ(Num(d, "y"), top) << "the top edge stays";
    buttonInside();

    // A click on the body or the title bar does nothing; "Ok" closes.
    Click(Num(d, "x") + 50, Num(d, "y") + M + 10);
    Click(Num(d, "x") + 50, Num(d, "y") + 5);
    ASSERT_TRUE(Exists(d));
    Click(Num(b, "x") + 5, Num(b, "y") + 5);
    EXPECT_FALSE(Exists(d));
    EXPECT_FALSE(Exists(b));
    EXPECT_EQ(Count("ob_button"), buttonsBefore);
}

TEST_F(Dialogs, TheCloseBoxRunsTheActionKeyAndEnterClosesEveryMessageDialog) {
    double d = Open("ob_window_statement", "Create student account", "An email was sent.");
    Set(d, "id_text", "new_student_created");
    ASSERT_TRUE(h.StepFrames(1));
    // The close box's corner, edges included.
    Click(Num(d, "x") + Num(d, "w"), Num(d, "y") + M);
    EXPECT_FALSE(Exists(d));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(h.RoomName(), "rm_dashboard");

    // The side panel's own buttons stay.
    const int panelButtons = Count("ob_button");
    const double a = Open("ob_window_statement", "Tavrin", "One");
    const double b = Open("ob_window_statement", "Tavrin", "Two");
    ASSERT_TRUE(h.StepFrames(1));
    Enter();
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_EQ(Count("ob_button"), panelButtons);
}

TEST_F(Dialogs, WidgetsBehindADialogGetNoClicks) {
    const double behind = R(h.CallBuiltin("instance_create_layer", {100, 100, "la_10", Object("ob_button")}));
    Set(behind, "w", 100);
    Set(behind, "h", 40);
    const double d = Open("ob_window_statement", "Tavrin", "Modal");
    ASSERT_TRUE(h.StepFrames(1));
    Click(120, 120);
    EXPECT_FALSE(bool(R(Var(behind, "pressed"))));
    h.CallBuiltin("instance_destroy", {d});
    ASSERT_TRUE(h.StepFrames(1));
    Click(120, 120);
    EXPECT_TRUE(bool(R(Var(behind, "pressed"))));
}

TEST_F(Dialogs, TheVeilDimsTheRoomAndTheCloseBoxIsRedOnlyWhileHovered) {
    const double d = Open("ob_window_statement", "Tavrin", "Veil");
    Move(5, 5);
    ASSERT_TRUE(h.StepFrames(2));
    const double x = std::floor(Num(d, "x")), y = std::floor(Num(d, "y")), w = Num(d, "w");
    // A pixel of the close box away from its cross: the title bar's colour.
    const int px = int(x + w - M + 1), py = int(y + M / 2);
    EXPECT_EQ(Pixel(px, py), Rgb(Num(d, "color")));
    Move(x + w - M, y + M);  // the highlight's corner
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Pixel(px, py), "C80000");
    Move(x + w - M - 1, y + M);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Pixel(px, py), Rgb(Num(d, "color")));

    // The veil: primary blended half over what lies below (the room's
    // background, white).
    const double primary = R(h.Global("primary"));
    const int c = int(primary);
    const auto half = [](int v) { return (v + 255) / 2; };
    const std::string veil = Pixel(5, int(roomH) - 5);
    char want[8];
    std::snprintf(want, sizeof want, "%02X%02X%02X", half(c & 0xFF), half((c >> 8) & 0xFF), half((c >> 16) & 0xFF));
    // Allow one step of rounding in each channel.
    ASSERT_EQ(veil.size(), 6u) << veil;
    for (int i = 0; i < 3; ++i) {
        const int got = std::stoi(veil.substr(i * 2, 2), nullptr, 16),
                  exp = std::stoi(std::string(want + i * 2, 2), nullptr, 16);
        EXPECT_LE(std::abs(got - exp), 1) << veil << " against " << want;
    }
}

// ---- Dragging ------------------------------------------------------------------

TEST_F(Dialogs, TheTitleBarDragsTheDialogFromSixPixelsWithinTheLimits) {
    const double d = Open("ob_window_statement", "Tavrin", "Drag me");
    ASSERT_TRUE(h.StepFrames(1));
    const double b = Num(d, "button");
    const double x0 = Num(d, "x"), y0 = Num(d, "y");
    const double sx = std::floor(x0) + 20, sy = std::floor(y0) + 5;
    Button(sx, sy, true);
    ASSERT_TRUE(h.StepFrames(1));
    Move(sx + 5, sy);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Num(d, "x"), x0) << "5 pixels are no drag";
    Move(sx + 6, sy);
    ASSERT_TRUE(h.StepFrames(1));  // the drag starts
    EXPECT_TRUE(bool(R(Var(d, "dragging"))));
    ASSERT_TRUE(h.StepFrames(1));  // the first move
    EXPECT_EQ(Num(d, "x"), x0 + 6);
    EXPECT_EQ(Num(b, "x"), Num(d, "x") + Num(d, "w") - 5 - Num(b, "w"));
    struct Limit {
        double mx, my, x, y;
    } limits[] = {
        {-3000, sy, 60 - Num(d, "w"), y0},
        {3000, sy, roomW - 60, y0},
        {sx, -3000, std::nan(""), E},
        {sx, 3000, std::nan(""), roomH - M},
    };
    for (const Limit& l : limits) {
        Move(l.mx, l.my);
        ASSERT_TRUE(h.StepFrames(1));
        if (!std::isnan(l.x)) {
            EXPECT_EQ(Num(d, "x"), l.x) << l.mx;
        }
        EXPECT_NEAR(Num(d, "y"), l.y, 1e-9) << l.my;
        EXPECT_EQ(Num(b, "y"), Num(d, "y") + Num(d, "h") - 5 - Num(b, "h"));
    }
    Button(sx, 3000, false);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(bool(R(Var(d, "dragging"))));
    EXPECT_TRUE(Exists(d));

    // A drag begun on the close box moves nothing.
    const double x1 = Num(d, "x"), y1 = Num(d, "y");
    ASSERT_TRUE(h.StepFrames(40));
    const double cx = std::floor(x1 + Num(d, "w") - M + 2), cy = std::floor(y1 + 2);
    Button(cx, cy, true);
    ASSERT_TRUE(h.StepFrames(1));
    Move(cx - 100, cy - 100);
    ASSERT_TRUE(h.StepFrames(3));
    Button(cx - 100, cy - 100, false);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(d, "x"), x1);
    EXPECT_EQ(Num(d, "y"), y1);
    EXPECT_TRUE(Exists(d));
}

// ---- The question dialog and the update prompt ------------------------------------

class UpdatePrompt : public Dialogs {
protected:
    double Prompt() {
        h.CallBuiltin("variable_global_set", {"update_server_file", address});
        const double controller = R(h.CallBuiltin("instance_find", {Object("ob_persistent"), 0}));
        CInstance* inst = CInstance::Find(int(controller));
        gamedata::Perform_Event(inst, inst, 2, 9);  // the alarm's event
        return R(Var(controller, "update_id"));
    }
    std::string address = "https://planner.example.org/Tavrin.dmg";
};

TEST_F(UpdatePrompt, ThePromptsButtonsAreTheDialogsOwnAndNoAndTheCloseBoxKeepTheProgramRunning) {
    for (int way = 0; way < 2; ++way) {
        const double d = Prompt();
        ASSERT_TRUE(Exists(d));
        EXPECT_EQ(Var(d, "type").Text(), "update");
        const double yes = Num(d, "button_0"), no = Num(d, "button_1");
        ASSERT_TRUE(Exists(yes) && Exists(no));
        EXPECT_EQ(Var(yes, "text").Text(), "Yes");
        EXPECT_EQ(Var(no, "text").Text(), "No");
        EXPECT_EQ(Num(yes, "h"), M);
        EXPECT_EQ(Num(no, "x"), Num(d, "x") + Num(d, "w") - 5 - Num(no, "w"));
        EXPECT_EQ(Num(no, "x") - Num(yes, "x"), Num(no, "w") + 5);
        EXPECT_EQ(Num(yes, "y"), Num(d, "y") + Num(d, "h") - 5 - M);
        ASSERT_TRUE(h.StepFrames(1));
        Enter();
        ASSERT_TRUE(Exists(d)) << "Enter does not answer a question";
        if (way == 0) {
            Click(Num(no, "x") + 5, Num(no, "y") + 5);
        } else {
            Click(Num(d, "x") + Num(d, "w") - 2, Num(d, "y") + 2);
        }
        EXPECT_FALSE(Exists(d));
        EXPECT_FALSE(Exists(yes));
        EXPECT_FALSE(Exists(no));
        EXPECT_FALSE(h.Ended());
    }
}

// An address replaced by a later reply while the prompt is open, one that
// is no plain https address: "Yes" opens nothing and the program goes on.
TEST_F(UpdatePrompt, YesWithAnAddressThatIsNoLongerPlainHttpsKeepsTheProgramRunning) {
    const double d = Prompt();
    ASSERT_TRUE(Exists(d));
    h.CallBuiltin("variable_global_set", {"update_server_file", "http://planner.example.org/Tavrin.sh"});
    Set(Num(d, "button_0"), "pressed", OwnedValue::Bool(true));
    CInstance* inst = CInstance::Find(int(d));
    gamedata::Perform_Event(inst, inst, 7, 21);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_FALSE(Exists(d));
    EXPECT_FALSE(h.Ended());
}

// "Yes" hands a plain https address to the system's opener, then the
// program ends with status 0; the opener is a stand-in first on PATH that
// writes down its argument.
TEST(UpdatePromptYes, YesOpensTheAddressAndEndsTheProgram) {
    char tmpl[] = "/tmp/kvopenerXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, log = dir + "/opened";
    std::ofstream(dir + "/xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << log << "'\n";
    chmod((dir + "/xdg-open").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (dir + ":" + saved).c_str(), 1);
    {
        TavrinHarness h;
        ASSERT_TRUE(h.Start());
        const auto num = [](const OwnedValue& v) { return REAL_RValue_Ex(&v.v); };
        const auto object = [&](const char* n) { return num(h.CallBuiltin("asset_get_index", {n})); };
        h.CallBuiltin("variable_global_set", {"update_server_file", "https://planner.example.org/Tavrin.dmg"});
        SDL_Event away{};  // the pointer off the close box
        away.motion.type = SDL_MOUSEMOTION;
        away.motion.windowID = SDL_GetWindowID(kvplatform::MainWindow_Sdl());
        away.motion.x = away.motion.y = 5;
        h.Push(away);
        ASSERT_TRUE(h.StepFrames(1));
        const double controller = num(h.CallBuiltin("instance_find", {object("ob_persistent"), 0}));
        CInstance* inst = CInstance::Find(int(controller));
        gamedata::Perform_Event(inst, inst, 2, 9);
        const double d = num(h.CallBuiltin("variable_instance_get", {controller, "update_id"}));
        const double yes = num(h.CallBuiltin("variable_instance_get", {d, "button_0"}));
        // The button's own click, then the dialog's, as the dispatcher sends them.
        h.CallBuiltin("variable_instance_set", {yes, "pressed", OwnedValue::Bool(true)});
        CInstance* dialog = CInstance::Find(int(d));
        gamedata::Perform_Event(dialog, dialog, 7, 21);
        for (int i = 0; i < 10 && !h.Ended(); ++i) h.StepFrames(1);
        EXPECT_TRUE(h.Ended());
        EXPECT_EQ(h.Finish(), 0);
    }
    std::string opened;
    for (int i = 0; i < 200 && opened.empty(); ++i) {
        std::ifstream in(log);
        std::getline(in, opened);
        if (opened.empty()) usleep(10000);
    }
    EXPECT_EQ(opened, "https://planner.example.org/Tavrin.dmg");
    setenv("PATH", saved.c_str(), 1);
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

// ---- The question dialog's answers ---------------------------------------------------

class Answers : public Dialogs {
protected:
    // A new instance; a text line is given the size the pointer rules read
    // (its own create event is the text area's).
    double Make(const char* object, const char* layer = "la_10") {
        const double id = R(h.CallBuiltin("instance_create_layer", {0, 0, layer, Object(object)}));
        if (std::string(object) == "ob_text_line") {
            Set(id, "w", 20);
            Set(id, "h", 20);
            Set(id, "draw_to_surface", -4);
        }
        return id;
    }
    double Date(int y, int m, int d) { return R(h.CallBuiltin("date_create_datetime", {y, m, d, 0, 0, 0})); }
    // The first button's click as the dispatcher delivers it: the button
    // takes it, then the dialog.
    void Answer(double dialog, int button) {
        const double b = Num(dialog, button == 0 ? "button_0" : "button_1");
        Set(b, "pressed", OwnedValue::Bool(true));
        CInstance* inst = CInstance::Find(int(dialog));
        gamedata::Perform_Event(inst, inst, 7, 21);
    }
    void Away() {
        Move(3, 3);
        ASSERT_TRUE(h.StepFrames(1));
    }
    // The window's side panel with its open tab torn down (its course
    // editor gone a step later), so the test sets the controls it reads.
    double BarePanel() {
        const double picker = R(h.CallBuiltin("instance_find", {Object("ob_view_picker"), 0}));
        Set(picker, "selection_was", R(h.CallBuiltin("variable_instance_get", {picker, "selection"})));
        Set(picker, "selection", -1);
        CInstance* inst = CInstance::Find(int(picker));
        gamedata::Perform_Event(inst, inst, 7, 11);
        h.StepFrames(1);
        return picker;
    }
    // "Yes" on removing the published course `id` (the edited one, counted
    // as published) from the Import tab's library table of c1, it and c3.
    struct RemovalScene {
        double preview, search, del, controller, grid;
    };
    RemovalScene RemovePublished(const std::string& id) {
        h.CallBuiltin("room_goto", {Object("rm_course_editor")});
        EXPECT_TRUE(h.StepFrames(2));
        const double picker = BarePanel();
        Away();
        const double viewer = Make("ob_data_viewer"), course = Make("ob_button");
        RemovalScene scene{Make("ob_course_preview"), Make("ob_button"), Make("ob_button"),
                           R(h.CallBuiltin("instance_find", {Object("ob_persistent"), 0})), 0};
        Set(course, "unique_id", id);
        Set(scene.controller, "course_id", course);
        Set(scene.controller, "is_in_library", OwnedValue::Bool(true));
        Set(picker, "selection", 2);
        Set(picker, "delete_button_id", scene.del);
        scene.grid = R(h.CallBuiltin("ds_grid_create", {4, 3}));
        const std::string files[] = {"c1.course", id + ".course", "c3.course"};
        for (int row = 0; row < 3; ++row) h.CallBuiltin("ds_grid_set", {scene.grid, 3, row, files[row]});
        Set(viewer, "ds_grid_library", scene.grid);
        Set(viewer, "selection_id_text", files[1]);
        Set(viewer, "search_id", scene.search);
        Set(scene.preview, "list", 5);
        const double d = Open("ob_window_question", "Remove published course", "Are you sure?");
        Answer(d, 0);
        EXPECT_FALSE(Exists(d));
        return scene;
    }
};

// The same with the recording test server's address and key in the settings.
class AnswersOnline : public Answers {
protected:
    void SetUp() override {
        if (!https.Start()) {
            ended = true;  // nothing to finish
            GTEST_SKIP() << "openssl or the test server could not start";
        }
        options.settings = https.Settings();
        Answers::SetUp();
    }
    void TearDown() override {
        Answers::TearDown();
        kvplatform::UninstallHttpClient();
        kvplatform::SetHttpClientDefaults({});
        https.Stop();
    }
    kvtest::RecordingHttpsServer https;
};

// The date shift: "Ok" with -7 moves every dated item and both course
// dates a week back, items without a date keep none; an empty field or
// "Cancel" shifts nothing. The field sits right of its label.
TEST_F(Answers, ShiftAllDatesMovesDatedItemsAndTheCourseDates) {
    const std::string err = kvtest::ErrorOf([&] {
        h.CallBuiltin("room_goto", {Object("rm_course_editor")});
        ASSERT_TRUE(h.StepFrames(2));
        const double picker = BarePanel();
        Away();
        const double editor = Make("ob_course_editor");
        const double first = Make("ob_text_line"), last = Make("ob_text_line"), rowA = Make("ob_text_line"),
                     rowB = Make("ob_text_line");
        const double start = Date(2025, 9, 1), end = Date(2026, 6, 12), due = Date(2025, 10, 1);
        Set(first, "date", start);
        Set(last, "date", end);
        Set(rowA, "date", due);
        // The side panel's controls lie right of the editor: its rebuild of
        // the item widgets keeps them.
        Set(first, "x", 5000);
        Set(last, "x", 5000);
        for (const char* answer : {"empty", "cancel", "ok"}) {
            SCOPED_TRACE(answer);
            Set(editor, "list",
                OwnedValue::Array({OwnedValue::Array({"a", 0, 0, due}), OwnedValue::Array({"b", 0, 0, -1})}));
            Set(editor, "list_of_objects",
                OwnedValue::Array({OwnedValue::Array({0, 0, 0, 0, rowA}), OwnedValue::Array({0, 0, 0, 0, rowB})}));
            Set(editor, "course_start", start);
            Set(editor, "course_end", end);
            Set(picker, "selection", 0);
            Set(picker, "publish_button_id", -4);
            Set(picker, "course_start_id", first);
            Set(picker, "course_end_id", last);
            const double d = Open("ob_window_question", "Shift all dates", "How many days?");
            Set(d, "type", "shift_course");
            Set(d, "w", E * 22);
            const double field = Make("ob_text_line", "la_11");
            Set(field, "w", std::floor(E * 2.5));
            Set(field, "draw_to_surface", d);
            Set(field, "text_actual", std::string(answer) == "empty" ? "" : "-7");
            Set(d, "shift_amount_id", field);
            CInstance* inst = CInstance::Find(int(d));
            gamedata::Perform_Event(inst, inst, 7, 11);
            h.CallBuiltin("draw_set_font", {h.Global("font_main")});
            const std::string label =
                "Shift " + h.CallBuiltin("string_lower", {h.Global("terminology_course")}).Text() + ": ";
            EXPECT_EQ(Num(field, "x"), std::floor(Num(d, "x") + 5 + R(h.CallBuiltin("string_width", {label}))));
            EXPECT_EQ(Num(field, "y"), std::floor(Num(d, "y") + Num(d, "h") - M - 10 - E));
            EXPECT_EQ(Num(Num(d, "button_1"), "x"), Num(d, "x") + E * 22 - 5 - Num(Num(d, "button_1"), "w"));
            ASSERT_TRUE(h.StepFrames(1));  // drawn once with its preview
            Answer(d, std::string(answer) == "cancel" ? 1 : 0);
            EXPECT_FALSE(Exists(d));
            EXPECT_FALSE(Exists(field));
            const double shift = std::string(answer) == "ok" ? -7 : 0;
            EXPECT_EQ(Num(editor, "course_start"), start + shift);
            EXPECT_EQ(Num(editor, "course_end"), end + shift);
            EXPECT_EQ(Num(first, "date"), start + shift);
            EXPECT_EQ(Num(last, "date"), end + shift);
            const OwnedValue list = Var(editor, "list");
            EXPECT_EQ(R(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {list, 0}), 3})), due + shift);
            EXPECT_EQ(R(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {list, 1}), 3})), -1);
            if (shift != 0) {
                // The items were built again from the shifted rows.
                const double picker0 =
                    R(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {Var(editor, "list_of_objects"), 0}), 4}));
                EXPECT_NE(picker0, rowA);
                EXPECT_EQ(Num(picker0, "date"), due + shift);
            }
            Set(first, "date", start);
            Set(last, "date", end);
        }
    });
    EXPECT_EQ(err, "");
}

// Removing a published course (the Import tab): the row leaves the
// library table, the preview is emptied, the delete button disabled, and
// the edited course counts as unpublished when it was the one removed.
TEST_F(Answers, RemovePublishedTakesTheRowOutOfTheTable) {
    const RemovalScene scene = RemovePublished("c2");
    EXPECT_EQ(R(h.CallBuiltin("ds_grid_height", {scene.grid})), 2);
    EXPECT_EQ(h.CallBuiltin("ds_grid_get", {scene.grid, 3, 0}).Text(), "c1.course");
    EXPECT_EQ(h.CallBuiltin("ds_grid_get", {scene.grid, 3, 1}).Text(), "c3.course");
    EXPECT_TRUE(bool(R(Var(scene.search, "change"))));
    EXPECT_EQ(Num(scene.preview, "list"), 0);
    EXPECT_EQ(Var(scene.preview, "library_download").Text(), "");
    EXPECT_TRUE(bool(R(Var(scene.del, "disabled"))));
    EXPECT_FALSE(bool(R(Var(scene.controller, "is_in_library"))));
    h.CallBuiltin("ds_grid_destroy", {scene.grid});
}

// Online the removal names the course by the file name the library listed,
// escaped, so a name holding "&" or "=" adds no field to the request.
TEST_F(AnswersOnline, RemovePublishedSendsTheListedNameEscaped) {
    const std::string listed = "c&key=x+1%.course";
    const RemovalScene scene = RemovePublished("c&key=x+1%");
    EXPECT_EQ(R(h.CallBuiltin("ds_grid_height", {scene.grid})), 2);
    EXPECT_FALSE(bool(R(Var(scene.controller, "is_in_library"))));
    h.CallBuiltin("ds_grid_destroy", {scene.grid});
    for (int i = 0; i < 600 && https.Recorded().find("delete_course") == std::string::npos; ++i) {
        ASSERT_TRUE(h.StepFrames(1));
        usleep(5000);
    }
    // The server reads back the listed name, and no other field.
    const kvtest::PythonResult fields =
        kvtest::RunPython(R"(
import json, sys
sys.path.insert(0, sys.argv[2])
import http_test_server as server
for line in open(sys.argv[1]):
    body = json.loads(line)["body"]
    if "delete_course" in body:
        print(json.dumps(server.form_fields(body.encode("latin-1")), sort_keys=True))
)",
                          "", {https.RecordFile(), std::string(KV_SOURCE_DIR) + "/tests/support"}, true);
    EXPECT_EQ(fields.out,
              "{\"action\": \"delete_course\", \"course_id\": \"" + listed + "\", \"key\": \"k-0123456789\"}\n");
}

// "Yes" on deleting a student removes exactly the stored row and its
// record; "No" removes nothing. Offline nothing is posted.
TEST_F(Answers, DeleteStudentRemovesTheStoredRowOnly) {
    h.CallBuiltin("room_goto", {Object("rm_dashboard")});
    ASSERT_TRUE(h.StepFrames(2));
    Away();
    h.CallBuiltin(
        "variable_global_set",
        {"accounts",
         OwnedValue::Array({OwnedValue::Array({"id", "Ann Lee", OwnedValue::Bool(false), "ann", "se&cret=1"})})});
    const double panel = R(h.CallBuiltin("instance_find", {Object("ob_calendar_course_selector"), 0}));
    // The rows are made after the records: a record's creation runs code that
    // may collect, and arrays held here are no roots.
    std::vector<double> students;
    const char* names[] = {"s1", "s2", "s3"};
    for (const char* name : names) {
        const double s = Make("ob_student");
        Set(s, "username", name);
        Set(s, "password", "pw");
        students.push_back(s);
    }
    Set(panel, "list",
        OwnedValue::Array({OwnedValue::Array({names[0], 0, students[0]}), OwnedValue::Array({names[1], 0, students[1]}),
                           OwnedValue::Array({names[2], 0, students[2]})}));
    for (int answer : {1, 0}) {
        const double d =
            Open("ob_window_question", "Delete Student", "Are you sure you want to delete this student account?");
        Set(d, "type", "delete student");
        Set(d, "selected_temp", 1);
        Answer(d, answer);
        EXPECT_FALSE(Exists(d));
        const OwnedValue list = Var(panel, "list");
        EXPECT_EQ(R(h.CallBuiltin("array_length", {list})), answer == 0 ? 2 : 3);
        EXPECT_EQ(Exists(students[1]), answer != 0);
        if (answer == 0) {
            EXPECT_EQ(R(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {list, 0}), 2})), students[0]);
            EXPECT_EQ(R(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {list, 1}), 2})), students[2]);
        }
    }
    ASSERT_TRUE(h.StepFrames(1));  // the room is built again
    EXPECT_EQ(h.RoomName(), "rm_dashboard");
}

// Online, the student deletion posts its body to the server with every
// name and password escaped (a password holding "&" and "=" adds no
// field), and nothing the run prints holds a password.
TEST(DeleteStudentOnline, TheBodyIsEscapedAndNoPasswordIsPrinted) {
    kvtest::RecordingHttpsServer https;
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    const std::string teacherPassword = "se&cret=1", studentPassword = "pw&key=stolen";
    apptest::OnlineCapture capture;
    {
        TavrinHarness h;
        apptest::HarnessOptions options;
        options.settings = https.Settings();
        ASSERT_TRUE(h.Start(options));
        capture.Attach();
        const auto num = [](const OwnedValue& v) { return REAL_RValue_Ex(&v.v); };
        const auto object = [&](const char* n) { return num(h.CallBuiltin("asset_get_index", {n})); };
        h.CallBuiltin("room_goto", {object("rm_dashboard")});
        ASSERT_TRUE(h.StepFrames(2));
        h.CallBuiltin("variable_global_set",
                      {"accounts", OwnedValue::Array({OwnedValue::Array(
                                       {"id", "Ann Lee", OwnedValue::Bool(false), "ann", teacherPassword})})});
        const double panel = num(h.CallBuiltin("instance_find", {object("ob_calendar_course_selector"), 0}));
        const double student = num(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", object("ob_student")}));
        h.CallBuiltin("variable_instance_set", {student, "username", "tom"});
        h.CallBuiltin("variable_instance_set", {student, "password", studentPassword});
        h.CallBuiltin("variable_instance_set",
                      {panel, "list", OwnedValue::Array({OwnedValue::Array({"tom", 0, student})})});
        const double d = num(h.CallBuiltin("instance_create_layer", {0, 0, "la_11", object("ob_window_question")}));
        h.CallBuiltin("variable_instance_set", {d, "type", "delete student"});
        h.CallBuiltin("variable_instance_set", {d, "selected_temp", 0});
        const double yes = num(h.CallBuiltin("variable_instance_get", {d, "button_0"}));
        h.CallBuiltin("variable_instance_set", {yes, "pressed", OwnedValue::Bool(true)});
        CInstance* inst = CInstance::Find(int(d));
        gamedata::Perform_Event(inst, inst, 7, 21);
        for (int i = 0; i < 600 && https.Recorded().find("remove_student") == std::string::npos; ++i) {
            ASSERT_TRUE(h.StepFrames(1));
            usleep(5000);
        }
        EXPECT_EQ(h.Finish(), 0);
    }
    const std::string printed = capture.Finish();
    const std::string recorded = https.Recorded();
    https.Stop();
    const std::string want = "action=remove_student&teacher_url=ann(" + tavrin::SafeForServer(teacherPassword) +
                             ")&student_url=tom(" + tavrin::SafeForServer(studentPassword) + ")&key=k-0123456789";
    EXPECT_NE(recorded.find(want), std::string::npos) << recorded;
    apptest::ExpectNoSecrets(printed, {teacherPassword, studentPassword});
}

// Online, publishing posts the saved course file and the generator state
// with every field escaped but the generator content, which goes as its
// file holds it; the publish button's flag is cleared.
TEST(PublishOnline, TheCourseGoesToTheLibraryEscaped) {
    kvtest::RecordingHttpsServer https;
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    {
        TavrinHarness h;
        apptest::HarnessOptions options;
        options.settings = https.Settings();
        ASSERT_TRUE(h.Start(options));
        const auto num = [](const OwnedValue& v) { return REAL_RValue_Ex(&v.v); };
        const auto object = [&](const char* n) { return num(h.CallBuiltin("asset_get_index", {n})); };
        const auto make = [&](const char* n) {
            return num(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", object(n)}));
        };
        const auto set = [&](double id, const char* name, const OwnedValue& v) {
            h.CallBuiltin("variable_instance_set", {id, name, v});
        };
        h.CallBuiltin("room_goto", {object("rm_course_editor")});
        ASSERT_TRUE(h.StepFrames(2));
        // The window's side panel with its open tab torn down (its course
        // editor gone a step later): the test sets the controls it reads.
        const double picker = num(h.CallBuiltin("instance_find", {object("ob_view_picker"), 0}));
        set(picker, "selection_was", 0);
        set(picker, "selection", -1);
        gamedata::Perform_Event(CInstance::Find(int(picker)), CInstance::Find(int(picker)), 7, 11);
        h.Push(apptest::MotionEvent(3, 3));
        ASSERT_TRUE(h.StepFrames(1));
        h.CallBuiltin("variable_global_set",
                      {"accounts", OwnedValue::Array(
                                       {OwnedValue::Array({"id", "Ann Lee", OwnedValue::Bool(false), "ann", "pw"})})});
        mkdir((h.SaveArea() + "ann").c_str(), 0700);
        std::ofstream(h.SaveArea() + "ann/c1.course") << "line1\nline2\n";
        std::ofstream(h.SaveArea() + "ann/c1.ag") << "g&h=1\nrest\n";
        const double editor = make("ob_course_editor"), publish = make("ob_button"), course = make("ob_button");
        set(editor, "course_name", "Art & Craft");
        set(editor, "course_description", "a=b");
        set(course, "unique_id", "c1");
        const double controller = num(h.CallBuiltin("instance_find", {object("ob_persistent"), 0}));
        set(controller, "course_id", course);
        set(controller, "loaded_assignment_generator", "");
        set(picker, "selection", 0);
        set(picker, "publish_button_id", publish);
        set(publish, "pressed", OwnedValue::Bool(true));
        const double d = num(h.CallBuiltin("instance_create_layer", {0, 0, "la_11", object("ob_window_question")}));
        const double yes = num(h.CallBuiltin("variable_instance_get", {d, "button_0"}));
        set(yes, "pressed", OwnedValue::Bool(true));
        CInstance* inst = CInstance::Find(int(d));
        gamedata::Perform_Event(inst, inst, 7, 21);
        EXPECT_FALSE(bool(num(h.CallBuiltin("variable_instance_get", {publish, "pressed"}))));
        for (int i = 0; i < 600 && https.Recorded().find("upload_course_files") == std::string::npos; ++i) {
            ASSERT_TRUE(h.StepFrames(1));
            usleep(5000);
        }
        EXPECT_EQ(h.Finish(), 0);
    }
    kvplatform::UninstallHttpClient();
    kvplatform::SetHttpClientDefaults({});
    const std::string recorded = https.Recorded();
    https.Stop();
    // The course file's lines as file_text_readln gives them, newlines
    // kept, written as the record's JSON writes them.
    const std::string want = "action=upload_course_files&course_id=c1.course&ag_id=c1.ag&course_name=" +
                             tavrin::SafeForServer("Art & Craft") +
                             "&course_description=" + tavrin::SafeForServer("a=b") +
                             "&account=ann&course_content=line1\\nline2\\n&ag_content=g&h=1&key=k-0123456789";
    EXPECT_NE(recorded.find(want), std::string::npos) << recorded;
}

// The questions handed to later areas close by either button and by the
// close box.
TEST_F(Answers, HandedOverQuestionsCloseByEveryPath) {
    Away();
    for (const char* type : {"import_course", "generate_assignments"}) {
        for (int answer : {0, 1}) {
            const double d = Open("ob_window_question", "Tavrin", "Sure?");
            Set(d, "type", type);
            Answer(d, answer);
            EXPECT_FALSE(Exists(d)) << type << answer;
        }
    }
}

// ---- Notices, caption, cursor --------------------------------------------------------

TEST_F(Dialogs, ANoticeLastsFiveSecondsOfStepsAndASecondReplacesTheFirst) {
    const double controller = R(h.CallBuiltin("instance_find", {Object("ob_persistent"), 0}));
    for (const double fps : {60.0, 30.0}) {
        SCOPED_TRACE(fps);
        h.CallBuiltin("game_set_speed", {fps, 0});
        ASSERT_TRUE(h.StepFrames(1));
        h.CallScript("sc_notification_text", {"First"});
        ASSERT_TRUE(h.StepFrames(10));
        h.CallScript("sc_notification_text", {"The URL has been copied to the clipboard"});
        EXPECT_EQ(Var(controller, "notification_text").Text(), "The URL has been copied to the clipboard");
        ASSERT_TRUE(h.StepFrames(int(5 * fps) - 1));
        EXPECT_EQ(Var(controller, "notification_text").Text(), "The URL has been copied to the clipboard");
        ASSERT_TRUE(h.StepFrames(1));
        EXPECT_EQ(Var(controller, "notification_text").Text(), "");
    }
}

TEST_F(Dialogs, TheCaptionNamesTheAccountAndItsKind) {
    struct Case {
        const char* name;
        bool student;
        const char* caption;
    } cases[] = {{"Ann Lee", false, "Ann Lee (teacher account) - Tavrin"},
                 {"Tom", true, "Tom (student account) - Tavrin"}};
    for (const Case& c : cases) {
        h.CallBuiltin(
            "variable_global_set",
            {"accounts", OwnedValue::Array({OwnedValue::Array({"id", c.name, OwnedValue::Bool(c.student)})})});
        h.CallScript("sc_window_set_caption");
        EXPECT_STREQ(SDL_GetWindowTitle(kvplatform::MainWindow_Sdl()), c.caption);
    }
}

// The platform's cursor setter, counted: it stands in the built-in table
// while the test runs.
int g_cursorSets = 0;
void CountedSetCursor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ++g_cursorSets;
    F_WindowSetCursor(result, self, other, argc, args);
}

TEST_F(Dialogs, TheCursorIsSetOnlyOnAChangeAndTheNarrowWindow) {
    Function_Replace("window_set_cursor", CountedSetCursor);
    struct Case {
        double code;
        int sets;
    } cases[] = {{-21, 1}, {-21, 0}, {-4, 1}, {-4, 0}, {0, 1}};
    for (const Case& c : cases) {
        g_cursorSets = 0;
        h.CallScript("sc_window_set_cursor", {c.code});
        EXPECT_EQ(g_cursorSets, c.sets) << c.code;
        EXPECT_EQ(R(h.CallBuiltin("window_get_cursor")), c.code);
    }
    Function_Replace("window_set_cursor", F_WindowSetCursor);
    EXPECT_EQ(bool(R(h.CallScript("sc_phone_size"))), roomW < E * 10);
}

TEST_F(Dialogs, FindAndReplaceIsARedPanelAtTheRightEdge) {
    const double p = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_find_replace")}));
    EXPECT_EQ(Num(p, "x"), roomW - 400);
    EXPECT_EQ(Num(p, "y"), 20);
    EXPECT_EQ(Num(p, "w"), 400);
    EXPECT_EQ(Num(p, "h"), 100);
}

}  // namespace
