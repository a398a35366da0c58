// The menus and the seldom-used widgets in the running program, on the
// fixed step clock: Tavrin's own data file with a widget room put first
// (written by kvpack with the program's link table) holding a checkbox
// grid, both sliders, a radio group, a delete button and a video frame,
// and a plain probe object standing for a text field. Pointer and key
// events are pushed as SDL events; each case reads the widgets' variables,
// the lines the program prints and pixels of the application surface at
// points worked out from the widgets' geometry.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/menus_game.h"
#include "tests/app/pointer_events.h"
#include "tests/support/capture_console.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

class Menus : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 8; ++i) zenity.Answer("1");
        game = apptest::MenusGame();
        apptest::HarnessOptions options;
        options.game = game;
        ASSERT_TRUE(h.Start(options));
        ASSERT_EQ(h.RoomName(), "rm_widgets");
        // The room follows its window: at the room's own size a room pixel
        // is a window pixel, so edges can be pressed exactly.
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
        ASSERT_TRUE(h.StepFrames(3));
        int w = 0, hh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &w, &hh);
        scaleX = w / double(rooms::Run_Room->m_width);
        scaleY = hh / double(rooms::Run_Room->m_height);
        saved = {dbg_csol, rel_csol};
        dbg_csol = rel_csol = &console;
        eh = Num(-5, "event_height_max");
    }
    void TearDown() override {
        dbg_csol = saved.first;
        rel_csol = saved.second;
        EXPECT_EQ(h.Finish(), 0);
        std::remove(game.c_str());
    }

    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Asset(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Asset(object), 0})); }
    double Make(const char* object, double x, double y, const char* layer = "la_10") {
        return R(h.CallBuiltin("instance_create_layer", {x, y, layer, Asset(object)}));
    }
    // id -5 stands for the global variables.
    void Set(double id, const char* name, const OwnedValue& value) {
        if (id == -5)
            h.CallBuiltin("variable_global_set", {name, value});
        else
            h.CallBuiltin("variable_instance_set", {id, name, value});
    }
    OwnedValue Var(double id, const char* name) {
        return id == -5 ? h.Global(name) : h.CallBuiltin("variable_instance_get", {id, name});
    }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    std::string Text(double id, const char* name) { return Var(id, name).Text(); }
    bool Exists(double id) { return R(h.CallBuiltin("instance_exists", {id})) != 0; }
    void UserEvent(double id, int n) {
        CInstance* inst = CInstance::Find(int(id));
        gamedata::Perform_Event(inst, inst, 7, 10 + n);
    }
    // The login room makes the persistent controller, which the window
    // entries hand their title to.
    void FromLogin(const char* room) {
        Goto("rm_login");
        Goto(room);
    }
    void Goto(const char* room) {
        h.CallBuiltin("room_goto", {Asset(room)});
        ASSERT_TRUE(h.StepFrames(2));
        ASSERT_EQ(h.RoomName(), room);
    }

    int Wx(double x) const { return int(std::lround(x * scaleX)); }
    int Wy(double y) const { return int(std::lround(y * scaleY)); }
    void Move(double x, double y) { h.Push(apptest::MotionEvent(Wx(x), Wy(y))); }
    void Button(double x, double y, bool down, uint8_t button = SDL_BUTTON_LEFT) {
        Move(x, y);
        SDL_Event e = apptest::LeftButtonEvent(Wx(x), Wy(y), down);
        e.button.button = button;
        h.Push(e);
    }
    void Step(int n = 1) { ASSERT_TRUE(h.StepFrames(n)); }
    void Click(double x, double y) {
        Button(x, y, true);
        Step();
        Button(x, y, false);
        Step();
        Step(40);  // out of the second-click window
    }
    void Key(SDL_Keycode sym, SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = apptest::HarnessWindowId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        if (down && sym == SDLK_p) e.key.keysym.mod = KMOD_LCTRL;
        h.Push(e);
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (size_t at = console.text.find(line); at != std::string::npos; at = console.text.find(line, at + 1)) ++n;
        return n;
    }

    std::string Pixel(double x, double y) { return apptest::SurfacePixel(h, "menus", int(x), int(y)); }
    // The RGB of pixel (x, y) of the window's last frame, the GUI pass
    // included (drawn again, then read back from the screen).
    std::string ScreenPixel(double x, double y) {
        const std::string name = "kv_menus_screen.png", path = h.SaveArea() + name;
        std::remove(path.c_str());
        Step();
        h.CallBuiltin("screen_save", {name});
        const std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "print('%02X%02X%02X' % img.getpixel((int(sys.argv[2]), int(sys.argv[3]))))\n",
            "", {path, std::to_string(int(x)), std::to_string(int(y))});
        std::remove(path.c_str());
        return out;
    }
    static std::string Rgb(double colour) { return apptest::RgbText(colour); }

    // Printing asks the save dialog: a fake zenity answers each time with
    // a cancel, so the room stays and nothing is written.
    kvtest::FakeZenity zenity;
    TavrinHarness h;
    std::string game;
    double scaleX = 1, scaleY = 1, eh = 0;
    kvtest::CaptureConsole console;
    std::pair<tagIConsole*, tagIConsole*> saved;
};

// ---- Context menu -------------------------------------------------------------

class ContextMenus : public Menus {
protected:
    // The menu as a field opens it at the pointer (px, py): the course
    // editor's five menus when `codes`, else the root alone.
    double Open(double px, double py, bool codes) {
        Move(px, py);
        Step();
        const double menu = Make("ob_context_menu", px + 1, py + 1);
        Set(menu, "parent", field);
        const OwnedValue plain = OwnedValue::Array({OwnedValue::Array({"", "Cut", "Copy", "Paste", "Select All"})});
        const OwnedValue editor = OwnedValue::Array(
            {OwnedValue::Array({"", "Cut", "Copy", "Paste", "Select All", "Add Incrementing Text"}),
             OwnedValue::Array({"Add Incrementing Text", "Basic", "Looping", "Bible", "Page Ranges"}),
             OwnedValue::Array({"Basic", "1, 2, 3...", "A, B, C...", "a, b, c...", "I, II, III...", "i, ii, iii..."}),
             OwnedValue::Array({"Looping", "1A, 1B, 2A...", "1a, 1b, 2a...", "1, 1, 2...", "1, 2, 1..."}),
             OwnedValue::Array({"Bible", "Bible Range", "Bible Chapters", "Bible Verses"})});
        Set(menu, "context_menu", codes ? editor : plain);
        UserEvent(menu, 0);
        return menu;
    }
    // Panel m's box.
    std::vector<double> Box(double menu, int m) {
        const OwnedValue sizes = Var(menu, "context_menu_path_sizes");
        std::vector<double> b;
        for (int k = 0; k < 4; ++k)
            b.push_back(R(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {sizes, m}), k})));
        return b;
    }
    // The centre of row r of panel m.
    std::pair<double, double> Row(double menu, int m, int r) {
        const std::vector<double> b = Box(menu, m);
        return {b[0] + 10, b[1] + (r - 1) * eh + eh / 2};
    }
    std::string Path(double menu, const char* name = "context_menu_path") {
        const OwnedValue p = Var(menu, name);
        std::string s;
        for (int i = 0, n = int(R(h.CallBuiltin("array_length", {p}))); i < n; ++i)
            s += (i ? "," : "") + std::to_string(int(R(h.CallBuiltin("array_get", {p, i}))));
        return s;
    }
    void SetUp() override {
        Menus::SetUp();
        field = First("ob_field_probe");
    }
    double field = -4;
};

// Resting opens a sub-menu after floor(speed / 4) steps, passing over does
// not, a press on a sub-menu entry opens it the next step, and leaving the
// menus commits what was pending.
TEST_F(ContextMenus, HoverDelayAndPressOpenSubMenus) {
    const double menu = Open(300, 200, true);
    const double delay = Num(menu, "delay");
    ASSERT_EQ(delay, 15);  // 60 steps a second
    EXPECT_EQ(Path(menu), "0");
    // Panels: the root at the pointer + 1, menu 1 level with the root's fifth row.
    const std::vector<double> root = Box(menu, 0), one = Box(menu, 1), basic = Box(menu, 2);
    EXPECT_EQ(root[0], 301);
    EXPECT_EQ(root[1], 201);
    EXPECT_EQ(root[3], 5 * eh);
    EXPECT_EQ(one[0], root[0] + root[2]);
    EXPECT_EQ(one[1], root[1] + 4 * eh);
    EXPECT_EQ(basic[1], one[1]);
    EXPECT_EQ(Box(menu, 3)[1], one[1] + eh);
    EXPECT_EQ(Box(menu, 4)[1], one[1] + 2 * eh);

    // Over "Add Incrementing Text" for fewer than delay steps, then onto "Copy": nothing opens.
    auto [ax, ay] = Row(menu, 0, 5);
    Move(ax, ay);
    Step(int(delay) - 2);
    auto [cx, cy] = Row(menu, 0, 2);
    Move(cx, cy);
    Step(int(delay) + 5);
    EXPECT_EQ(Path(menu), "0");
    // Resting delay steps opens menu 1; one step short it is still pending.
    Move(ax, ay);
    Step(int(delay));
    EXPECT_EQ(Path(menu, "context_menu_path_new"), "0,1");
    EXPECT_EQ(Path(menu), "0");
    Step();
    EXPECT_EQ(Path(menu), "0,1");

    // The pending row is highlighted in the accent colour; the open panel shows.
    const double accent = Num(menu, "color_accent");
    // (Its top pixel row, above the label's ink.)
    EXPECT_EQ(ScreenPixel(ax + 20, ay - eh / 2 + 1), Rgb(accent));
    EXPECT_EQ(ScreenPixel(one[0] + one[2] - 3, one[1] + 3 * eh + 3), Rgb(Num(-5, "primary")));
    EXPECT_TRUE(ScreenPixel(one[0] + one[2], one[1] + 2) == "808080" ||
                ScreenPixel(one[0] + one[2] - 1, one[1] + 2) == "808080");  // the panel's outline

    // Onto "Looping", then off every menu: the request stands and is committed.
    auto [lx, ly] = Row(menu, 1, 2);
    Move(lx, ly);
    Step();
    Move(1200, 700);
    Step(int(delay) + 1);
    EXPECT_EQ(Path(menu), "0,1,3");
    // A press on "Bible" opens it the next step; the release keeps the menu.
    auto [bx, by] = Row(menu, 1, 3);
    Move(bx, by);
    Step();
    Button(bx, by, true);
    Step();
    EXPECT_EQ(Num(menu, "destroy"), 0);
    Step();
    EXPECT_EQ(Path(menu), "0,1,4");
    Button(bx, by, false);
    Step(2);
    EXPECT_TRUE(Exists(menu));
    // Back on a root leaf: menu 1 and below close after the delay.
    Move(cx, cy);
    Step(int(delay) + 1);
    EXPECT_EQ(Path(menu), "0");
}

// A code label inserts its code at the caret at the press; the release
// closes the menu and opens the new code's editor.
TEST_F(ContextMenus, CodeLabelInsertsAtTheCaretAndClosesAtTheRelease) {
    Set(field, "text", "abcdefgh");
    Set(field, "cursor_position_1", 5);
    Set(field, "cursor_position_2", 5);
    const double menu = Open(300, 200, true);
    Move(Row(menu, 0, 5).first, Row(menu, 0, 5).second);
    Step();
    Button(Row(menu, 0, 5).first, Row(menu, 0, 5).second, true);  // opens menu 1 next step
    Step(2);
    ASSERT_EQ(Path(menu), "0,1");
    Button(Row(menu, 0, 5).first, Row(menu, 0, 5).second, false);
    Step();
    auto [px, py] = Row(menu, 1, 4);  // "Page Ranges"
    Move(px, py);
    Step();
    Button(px, py, true);
    Step();
    ASSERT_TRUE(Exists(menu));  // still shown while the button is held
    EXPECT_EQ(Text(field, "text"), "abcde SmCoDe[001] fgh");
    EXPECT_EQ(Num(field, "cursor_position_1"), 18);
    EXPECT_EQ(Num(field, "cursor_position_2"), 18);
    EXPECT_TRUE(R(Var(field, "active")));
    EXPECT_TRUE(R(Var(field, "change")));
    const double code = Num(menu, "smart_text_id");
    ASSERT_TRUE(Exists(code));
    EXPECT_EQ(Text(code, "code"), "<range,1,10>");
    EXPECT_EQ(Text(code, "title"), " SmCoDe[001] ");
    Button(px, py, false);
    Step();
    EXPECT_FALSE(Exists(menu));
    EXPECT_TRUE(R(Var(code, "dropdown")));
    EXPECT_TRUE(R(Var(field, "update")));  // told to repaint

    // A selection made backwards is replaced; the next object is numbered 002.
    Set(field, "text", "abcdefgh");
    Set(field, "cursor_position_1", 4);
    Set(field, "cursor_position_2", 1);
    const double again = Open(300, 200, true);
    Set(again, "context_menu_path", OwnedValue::Array({0, 1, 2}));  // "Basic" open
    Button(Row(again, 2, 1).first, Row(again, 2, 1).second, true);
    Step();
    EXPECT_EQ(Text(field, "text"), "a SmCoDe[002] efgh");
    EXPECT_EQ(Num(field, "cursor_position_1"), 14);
    EXPECT_EQ(Text(Num(again, "smart_text_id"), "code"), "<basic,1,n,1>");
    Button(0, 0, false);
    Step();
}

// Clipboard entries set the field's flag at the press; presses outside
// close at once, a right press inside does nothing; an entry chosen after
// the field has gone does nothing.
TEST_F(ContextMenus, ClipboardEntriesAndClosingPresses) {
    double menu = Open(300, 200, false);
    EXPECT_EQ(Box(menu, 0)[3], 4 * eh);
    Button(Row(menu, 0, 1).first, Row(menu, 0, 1).second, true);  // "Cut"
    Step();
    EXPECT_TRUE(R(Var(field, "cut")));
    EXPECT_TRUE(Exists(menu));
    Button(Row(menu, 0, 1).first, Row(menu, 0, 1).second, false);
    Step();
    EXPECT_FALSE(Exists(menu));

    // Right press inside: stays; outside: closes at the press.
    menu = Open(300, 200, false);
    Button(Row(menu, 0, 2).first, Row(menu, 0, 2).second, true, SDL_BUTTON_RIGHT);
    Step();
    Button(Row(menu, 0, 2).first, Row(menu, 0, 2).second, false, SDL_BUTTON_RIGHT);
    Step(2);
    EXPECT_TRUE(Exists(menu));
    EXPECT_EQ(R(h.CallBuiltin("variable_instance_exists", {field, "copy"})), 0);
    Button(900, 600, true, SDL_BUTTON_MIDDLE);
    Step();
    EXPECT_FALSE(Exists(menu));
    Button(900, 600, false, SDL_BUTTON_MIDDLE);
    Step();

    // Left press outside: gone at the press.
    menu = Open(300, 200, false);
    Button(100, 700, true);
    Step();
    EXPECT_FALSE(Exists(menu));
    Button(100, 700, false);
    Step();

    // The field destroyed while the menu is open: "Paste" acts on nothing.
    const double other = Make("ob_field_probe", 0, 0);
    menu = Open(300, 200, false);
    Set(menu, "parent", other);
    h.CallBuiltin("instance_destroy", {other});
    Button(Row(menu, 0, 3).first, Row(menu, 0, 3).second, true);
    Step();
    EXPECT_TRUE(Exists(menu));
    Button(Row(menu, 0, 3).first, Row(menu, 0, 3).second, false);
    Step();
    EXPECT_FALSE(Exists(menu));
    EXPECT_EQ(R(h.CallBuiltin("variable_instance_exists", {field, "paste"})), 0);  // never set on the first field
}

// A real single-line field opens the menu on a right press; "Cut" cuts
// its selection at the press, and a code label puts its marker in
// `text_actual`.
TEST_F(ContextMenus, ATextFieldsMenuActsOnTheField) {
    const double f = Make("ob_text_line", 100, 100);
    Set(f, "w", 300);
    Set(f, "text_actual", "hello world");
    Step();
    Set(f, "active", OwnedValue::Bool(true));
    Move(110, 105);
    Step();
    Button(110, 105, true, SDL_BUTTON_RIGHT);
    Step();
    Button(110, 105, false, SDL_BUTTON_RIGHT);
    Step();
    double menu = Num(f, "context_menu_id");
    ASSERT_TRUE(Exists(menu));
    EXPECT_EQ(Num(menu, "parent"), f);
    EXPECT_EQ(Path(menu), "0");
    Set(f, "cursor_position_1", 6);  // "world" selected
    Set(f, "cursor_position_2", 11);
    Move(Row(menu, 0, 1).first, Row(menu, 0, 1).second);
    Step();
    Button(Row(menu, 0, 1).first, Row(menu, 0, 1).second, true);  // "Cut"
    Step();
    EXPECT_EQ(Text(f, "text_actual"), "hello ");
    EXPECT_EQ(h.CallBuiltin("clipboard_get_text").Text(), "world");
    EXPECT_TRUE(Exists(menu));
    Button(Row(menu, 0, 1).first, Row(menu, 0, 1).second, false);
    Step();
    EXPECT_FALSE(Exists(menu));

    // The course editor's menus in the field's menu: "1, 2, 3..." at the caret.
    Set(f, "cursor_position_1", 2);
    Set(f, "cursor_position_2", 2);
    menu = Open(300, 300, true);
    Set(menu, "parent", f);
    Set(menu, "context_menu_path", OwnedValue::Array({0, 1, 2}));
    Move(Row(menu, 2, 1).first, Row(menu, 2, 1).second);
    Step();
    Button(Row(menu, 2, 1).first, Row(menu, 2, 1).second, true);
    Step();
    EXPECT_EQ(Text(f, "text_actual"), "he SmCoDe[001] llo ");
    EXPECT_EQ(Num(f, "cursor_position_1"), 15);
    const double code = Num(menu, "smart_text_id");
    EXPECT_EQ(Text(code, "code"), "<basic,1,n,1>");
    EXPECT_EQ(Num(code, "parent"), f);
    Button(Row(menu, 2, 1).first, Row(menu, 2, 1).second, false);
    Step();
    EXPECT_FALSE(Exists(menu));
    EXPECT_TRUE(R(Var(code, "dropdown")));  // its editor opens under the marker
}

// ---- Checkbox grid --------------------------------------------------------------

TEST_F(Menus, CheckboxGridPressesAndRows) {
    const double g = First("ob_checkboxgrid");
    const double gx = 100, gy = 100;
    Set(g, "w", 500);
    Set(g, "h", 400);
    Set(g, "grid_w", 2);
    Set(g, "grid_h", 9);
    Set(g, "grid_text_h", OwnedValue::Array({"One", "Two"}));
    Set(g, "grid_text_v",
        OwnedValue::Array({"All", "Row 1", "Row 2", "Row 3", "Row 4", "Row 5", "Row 6", "Row 7", "Row 8"}));
    Set(g, "delete_var", OwnedValue::Bool(true));
    UserEvent(g, 0);
    const double b = Num(g, "box_h"), hs = Num(g, "h_space"), vs = Num(g, "v_space");
    EXPECT_EQ(Num(g, "surface_total_h"), 10 * (b + 10) - 10);
    const auto top = [&](int i) { return std::ceil(gy + (b + 10) * (i + 1)); };
    const auto left = [&](int j) { return std::ceil(gx + vs + hs * j + (hs - b) / 2); };
    // A press on a box toggles it.
    Click(left(1) + b - 1, top(3) + b - 1);
    EXPECT_TRUE(R(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {Var(g, "grid"), 3}), 1})));
    EXPECT_EQ(Num(g, "change"), 1);
    EXPECT_EQ(Num(g, "delete_item"), -1);
    // Master row of column 0: 3 of 8 ticked fills, 4 of 8 clears.
    for (int i : {1, 2, 3}) Click(left(0) + 2, top(i) + 2);
    Click(left(0) + 2, top(0) + 2);
    const auto cell = [&](int i, int j) {
        return R(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {Var(g, "grid"), i}), j})) != 0;
    };
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(cell(i, 0)) << i;
    for (int i : {1, 2, 3, 4}) Click(left(0) + 2, top(i) + 2);  // now 4 of 8 ticked
    Click(left(0) + 2, top(0) + 2);
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(cell(i, 0)) << i;
    // The tick shows at column 1, row 3 (its surface is repainted every draw).
    EXPECT_EQ(Pixel(left(1) + 0.3 * b, top(3) + 0.7 * b), "000000");
    // Row 0 has no delete icon; row 5's icon edge is a hit; user event 1 removes the row.
    Set(g, "change", -1);
    Click(gx + 500 - 10 - b / 2, top(0) + 2);
    EXPECT_EQ(Num(g, "change"), -1);
    Click(gx + 500 - 10, top(5) + b);
    EXPECT_EQ(Num(g, "delete_item"), 5);
    UserEvent(g, 1);
    EXPECT_EQ(Num(g, "grid_h"), 8);
    EXPECT_EQ(Text(g, "grid_text_v").find("Row 5"), std::string::npos);
    // Accept/decline: "Accept" ends at the right edge.
    Set(g, "accept_decline", OwnedValue::Bool(true));
    Set(g, "delete_item", 2);
    Click(gx + 500, top(3) + 1);
    EXPECT_EQ(Num(g, "ad_item"), 3);
    EXPECT_TRUE(R(Var(g, "ad_value")));
    EXPECT_EQ(Num(g, "delete_item"), 2);
    // Titles or labels that are no texts read as empty; h 0 ignores presses.
    Set(g, "grid_text_h", OwnedValue::Array({1}));
    Set(g, "grid_text_v", 0);
    UserEvent(g, 0);
    Step();
    Set(g, "h", 0);
    Set(g, "change", -1);
    Click(left(0) + 2, top(2) + 2);
    EXPECT_EQ(Num(g, "change"), -1);
}

// ---- Sliders, radio group, delete button, video frame ------------------------------

TEST_F(Menus, SlidersSnapAndDrag) {
    const double s = First("ob_slider_normal"), big = First("ob_slider_big");
    EXPECT_EQ(Num(s, "y"), eh);
    EXPECT_EQ(Num(big, "h"), 2 * eh);
    Set(s, "w", 200);  // percentages of the track on whole pixels
    const double w = 200, y = eh + eh / 2;
    // A press at the middle sets 1.5 in that step; the drag goes on off the slider.
    Button(700 + w / 2, y, true);
    Step();
    EXPECT_DOUBLE_EQ(Num(s, "value"), 1.5);
    EXPECT_TRUE(R(Var(s, "change")));
    EXPECT_FALSE(R(Var(big, "change")));
    Move(700 + 0.35 * w, 600);
    Step();
    EXPECT_NEAR(Num(s, "value"), 1.1, 1e-9);
    Move(2000, 600);
    Step();
    EXPECT_DOUBLE_EQ(Num(s, "value"), 2.5);
    Button(2000, 600, false);
    Step();
    EXPECT_FALSE(R(Var(s, "change")));
    // The knob at the right end in the slider's colour; the label reads 250%.
    EXPECT_EQ(Pixel(700 + w, y), Rgb(Num(s, "color")));
    // A press outside leaves the value; a dialog stops a new drag.
    Button(690, 300, true);
    Step();
    EXPECT_DOUBLE_EQ(Num(s, "value"), 2.5);
    Button(690, 300, false);
    Step();
    Make("ob_window_statement", 0, 0, "la_11");
    Button(700 + 2, y, true);
    Step();
    EXPECT_DOUBLE_EQ(Num(s, "value"), 2.5);
    Button(700 + 2, y, false);
    Step();
}

TEST_F(Menus, RadioDeleteAndVideo) {
    const double r = First("ob_radial");
    Set(r, "option",
        OwnedValue::Array({OwnedValue::Array({OwnedValue::Bool(true), "a", 255}),
                           OwnedValue::Array({OwnedValue::Bool(true), "b", 65280}),
                           OwnedValue::Array({OwnedValue::Bool(false), "c", 16711680})}));
    Step();
    // Both marked rows show a dot until the first click.
    EXPECT_EQ(Pixel(700 + eh / 2, 300 + eh / 2), "FF0000");
    EXPECT_EQ(Pixel(700 + eh + 10 + eh / 2, 300 + eh / 2), "00FF00");
    Click(700 + eh + 5, 310);  // the gap: nothing
    EXPECT_EQ(Num(r, "change"), -1);
    Click(700 + 2 * (eh + 10) + eh, 300 + eh);  // the third cell's far corner
    EXPECT_EQ(Num(r, "change"), 1);
    const auto selected = [&](int i) {
        return R(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {Var(r, "option"), i}), 0})) != 0;
    };
    EXPECT_FALSE(selected(0));
    EXPECT_FALSE(selected(1));
    EXPECT_TRUE(selected(2));
    Move(600, 600);
    Step();
    EXPECT_EQ(Pixel(700 + 2 * (eh + 10) + eh / 2, 300 + eh / 2), "0000FF");

    const double d = First("ob_delete");
    const double dw = Num(d, "w"), dh = Num(d, "h");
    EXPECT_EQ(dw, 16);
    Click(700 + dw + 1, 400 + dh);
    EXPECT_FALSE(R(Var(d, "pressed")));
    Click(700 + dw, 400 + dh);
    EXPECT_TRUE(R(Var(d, "pressed")));
    Click(700, 400);
    EXPECT_TRUE(R(Var(d, "pressed")));

    // No video playing: a plain rectangle in the background colour, restretched with w.
    const double v = First("ob_video");
    Set(-5, "primary", 0x336699);
    Set(v, "w", 150);
    Step();
    EXPECT_EQ(Pixel(900 + 140, 450), Rgb(0x336699));
    EXPECT_EQ(Pixel(900 + 160, 450), "FFFFFF");
}

// ---- Toolbars ---------------------------------------------------------------------

TEST_F(Menus, IconToolbarSlotsAndPrintShortcut) {
    FromLogin("rm_day_week");
    h.CallBuiltin("instance_destroy", {First("ob_toolbar_text")});
    // The rooms keep the bar in a band of its own at their bottom: its
    // bottom line is the room's last row.
    double t = First("ob_toolbar_icons");
    const double th = Num(t, "h"), tw = Num(t, "w");
    const double y0 = Num(t, "y");
    EXPECT_EQ(Num(t, "x"), 0);
    EXPECT_EQ(y0 + th + 1, R(h.Global("room_height")));
    EXPECT_EQ(th, 2 * eh);
    EXPECT_EQ(tw, 1280.0 * 2 / 3);
    // "Print" at the left end; its right edge misses, its bottom edge hits.
    Click(th, y0 + th / 2);
    EXPECT_EQ(zenity.Runs(), 0);
    EXPECT_EQ(Text(t, "selected"), "");
    Click(1, y0 + th);
    EXPECT_EQ(zenity.Runs(), 1);
    EXPECT_EQ(h.RoomName(), "rm_day_week");
    // "Settings" hands the settings window its title and colour.
    // Each opener's window room opens; the test goes back to the day view.
    const auto back = [&] {
        Goto("rm_day_week");
        h.CallBuiltin("instance_destroy", {First("ob_toolbar_text")});
        t = First("ob_toolbar_icons");
    };
    Click(th + 10 + 2, y0 + 2);
    const double persistent = First("ob_persistent");
    EXPECT_EQ(Text(persistent, "window_title"), "Settings");
    EXPECT_EQ(Num(persistent, "window_color"), Num(-5, "accent"));
    EXPECT_EQ(h.RoomName(), "rm_settings");
    back();
    // "About" counted from the right end; "Help" only logs its name.
    Click(tw - 3 * (th + 10) + 1, y0 + 2);
    EXPECT_EQ(Text(persistent, "window_title"), "About");
    EXPECT_EQ(h.RoomName(), "rm_about");
    back();
    Click(tw - 2 * (th + 10) + 1, y0 + 2);
    EXPECT_EQ(Text(t, "selected"), "Help");
    EXPECT_EQ(Text(persistent, "window_title"), "About");
    // Control+P held for many steps prints once.
    Key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
    Step();
    Key(SDLK_p, SDL_SCANCODE_P, true);
    Step(20);
    EXPECT_EQ(zenity.Runs(), 2);
    Key(SDLK_p, SDL_SCANCODE_P, false);
    Step();
    Key(SDLK_p, SDL_SCANCODE_P, true);  // a second press of P prints again
    Step(3);
    EXPECT_EQ(zenity.Runs(), 3);
    Key(SDLK_p, SDL_SCANCODE_P, false);
    Key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
    Step();
    // The hover highlight over "Report bug", the bar's bottom line.
    // (out_of_window is the controller's, worked out only while a text
    // toolbar exists: set here.)
    const double report = tw - (th + 10);
    Set(-5, "out_of_window", OwnedValue::Bool(true));
    Move(report + th / 2, y0 + th / 2);
    Step();
    const std::string bare = Pixel(report + 2, y0 + th - 3);
    Set(-5, "out_of_window", OwnedValue::Bool(false));
    Step();
    const std::string lit = Pixel(report + 2, y0 + th - 3);
    EXPECT_NE(lit, bare);
    EXPECT_EQ(bare, Rgb(Num(-5, "primary")));
    EXPECT_TRUE(Pixel(1270, y0 + th) == "C0C0C0" || Pixel(1270, y0 + th - 1) == "C0C0C0");
    // Each slot shows its picture: a point of its icon's ink (in the
    // sprite's 64 x 64 frame) drawn in the bar's ink colour, the slot's
    // corner in the bar's colour.
    Move(640, 300);
    Step();
    const double lefts[6] = {0, th + 10, 2 * (th + 10), tw - (th + 10), tw - 2 * (th + 10), tw - 3 * (th + 10)};
    const int ink[6][2] = {{32, 47}, {45, 32}, {12, 32}, {32, 38}, {32, 54}, {32, 40}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Pixel(lefts[i] + th * ink[i][0] / 64, y0 + th * ink[i][1] / 64), Rgb(Num(-5, "primary_inverse")))
            << "slot " << i << " shows no icon";
        EXPECT_EQ(Pixel(lefts[i] + 1, y0 + 1), Rgb(Num(-5, "primary"))) << "slot " << i;
    }

    // In the course editor room there are no slots.
    Goto("rm_course_editor");
    const double none = First("ob_toolbar_icons");
    EXPECT_LT(none, 0);  // not placed there
}

TEST_F(Menus, TextToolbarMenusOpenSwitchAndClose) {
    FromLogin("rm_day_week");
    double t = First("ob_toolbar_text");
    const double th = Num(t, "h");
    ASSERT_EQ(th, eh);
    const double wFile = R(h.CallBuiltin("string_width", {"File"}));
    // Desktop build: "Print (coming soon)" comes first.
    Click(5, th / 2);
    EXPECT_EQ(Num(t, "selected_1"), 0);
    EXPECT_EQ(Num(t, "xx2"), 0);
    // Moving along the bar switches to "Tools" without a press.
    Move(wFile + 20 + 5, th / 2);
    Step();
    EXPECT_EQ(Num(t, "selected_1"), 1);
    EXPECT_EQ(Num(t, "xx2"), wFile + 20);
    // The drop-down under "Tools": three entries; a row's hover fill.
    Move(wFile + 25, th + th + th / 2);
    Step();
    EXPECT_EQ(Pixel(wFile + 22, 2 * th + th / 2), "C0C0C0");
    // A press on the bar right of the titles closes the menu one step later.
    Button(900, th / 2, true);
    Step();
    EXPECT_EQ(Num(t, "selected_1"), 1);
    Step();
    EXPECT_EQ(Num(t, "selected_1"), -1);
    Button(900, th / 2, false);
    Step(40);
    // The shared edge of "File" and "Tools" opens "Tools".
    Click(wFile + 20, th / 2);
    EXPECT_EQ(Num(t, "selected_1"), 1);
    Click(wFile + 25, th / 2);  // its own title closes it
    EXPECT_EQ(Num(t, "selected_1"), -1);
    // "Preferences" (Tools' third row) saves and hands the panel's rows over.
    Click(wFile + 25, th / 2);
    Click(wFile + 25, th + 2 * th + 1);
    const double persistent = First("ob_persistent");
    EXPECT_EQ(Text(persistent, "window_title"), "Preferences");
    // The settings window opens; back in the day view, the menu is closed.
    EXPECT_EQ(h.RoomName(), "rm_settings");
    Goto("rm_day_week");
    t = First("ob_toolbar_text");
    EXPECT_EQ(Num(t, "selected_1"), -1);
    // "Print (coming soon)" does nothing: no save dialog, the menu stays open.
    const int printed = zenity.Runs();
    Click(5, th / 2);
    Click(10, th + 1);
    Step(3);
    EXPECT_EQ(zenity.Runs(), printed);
    EXPECT_EQ(Num(t, "selected_1"), 0);
    EXPECT_EQ(h.RoomName(), "rm_day_week");
    // "Switch Users" closes the account and goes to the login room.
    Click(10, 2 * th + 1);
    Step();
    EXPECT_EQ(h.RoomName(), "rm_login");
    // The account was closed: its loader and records are gone.
    EXPECT_EQ(R(h.CallBuiltin("instance_number", {Asset("ob_persistent_events")})), 0);

    // The course editor: "Edit" > "Find & Replace" makes one panel and stays open.
    Goto("rm_course_editor");
    const double e = First("ob_toolbar_text");
    const double wFile2 = R(h.CallBuiltin("string_width", {"File"}));
    Click(wFile2 + 25, th / 2);
    EXPECT_EQ(Num(e, "selected_1"), 1);
    Click(wFile2 + 25, th + 1);
    Click(wFile2 + 25, th + 1);
    EXPECT_EQ(R(h.CallBuiltin("instance_number", {Asset("ob_find_replace")})), 1);
    EXPECT_EQ(Num(e, "selected_1"), 1);
}

// "Forget Account" marks only the open account's folder, which the clean-up
// then deletes; a crafted user name writes and deletes nothing.
TEST_F(Menus, ForgetAccountMarksOnlyThePlainFolder) {
    const std::string save = h.SaveArea();
    for (const char* file : {"ann/ann.info", "bob/bob.info"}) {  // two account folders the program knows
        const OwnedValue f = h.CallScript("sc_file_text_open_write", {file});
        h.CallBuiltin("file_text_close", {f});
    }
    struct Case {
        const char* name;
        bool marked;
    };
    const Case cases[] = {{"../bob", false}, {"ann/../bob", false}, {".ann", false},
                          {"a\\b", false},   {"nobody", false},     {"ann", true}};
    for (const Case& c : cases) {
        Goto("rm_month");
        Set(-5, "accounts", OwnedValue::Array({OwnedValue::Array({"id", "Ann", OwnedValue::Bool(false), c.name})}));
        const double t = First("ob_toolbar_text");
        const double th = Num(t, "h");
        Click(5, th / 2);
        Click(10, 3 * th + 1);  // "Forget Account"
        Step();
        EXPECT_EQ(h.RoomName(), "rm_login") << c.name;
        struct stat st {};
        // The marked folder is deleted whole by the clean-up; nothing else.
        EXPECT_EQ(stat((save + "ann/ann.info").c_str(), &st) != 0, c.marked) << c.name;
        EXPECT_NE(stat((save + "ann/delete.info").c_str(), &st), 0) << c.name;
        EXPECT_EQ(stat((save + "bob/bob.info").c_str(), &st), 0) << c.name;
        EXPECT_NE(stat((save + "bob/delete.info").c_str(), &st), 0) << c.name;
        EXPECT_NE(stat((save + "delete.info").c_str(), &st), 0) << c.name;
    }
    // "nobody" had no folder, but closing saved its account.info: it is
    // forgotten like "ann", folder and all.
    struct stat st {};
    EXPECT_NE(stat((save + "nobody/account.info").c_str(), &st), 0);
    EXPECT_EQ(Count("nothing deleted"), 4);
}

}  // namespace
