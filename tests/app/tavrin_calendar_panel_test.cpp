// The calendar side panel on the screen and under the pointer, in the
// running program: its surface read back (the current view's fill, the
// tint, the separators, row names, the hover highlight with its grip and
// settings button, the drag bar, the empty list's hint), the scroll bar
// that comes with one pixel of content more than the panel holds, row
// clicks and the way back to the dashboard, rows reordered by pointer
// input with the new order in ccs.info, and that order kept by a process
// killed right after the drag ends.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/account_files.h"
#include "runtime/game/game_events.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/capture_console.h"
#include "tests/support/kill_midway.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

// Any cell that holds no string comes back as "?", so a wrong kind shows up as a readable mismatch
// in a comparison instead of an exception out of std::get.
std::string CellText(const tavrin::Cell& c) {
    return std::holds_alternative<std::string>(c) ? std::get<std::string>(c) : "?";
}

// The counterpart of CellText for the program's own values: the drag test compares the two texts
// entry by entry, so both have to give ids in the same plain form.
std::string IdText(const OwnedValue& v) { return v.Kind() == VALUE_STRING ? v.Text() : "?"; }

// A path that cannot be opened yields an empty string, the same as an empty file, so callers have
// to test what they parse from it and not the read itself.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The panel's content geometry, as its drawing and its pointer share it.
struct Geometry {
    // In order: the panel's place and size in room units, then its item_height, section_gap and
    // draw_y_offset. Read() fills the struct by position, so a member moved or inserted here has
    // to move there too.
    double x, y, w, h, ih, g, o;
    int nv;
    bool back;
    // The height of all that stands above the first row. With three views, ih 30, g 10 and the
    // return entry it is 90 + 10 + 40 = 140. Without views their gap goes as well, so an empty
    // header is 0.
    double Header() const { return nv * ih + (nv > 0 ? g : 0) + (back ? ih + g : 0); }
    // The return entry stands directly under the views and their gap: with the same numbers at o +
    // 100. The result means something only while back is set.
    double BackTop() const { return o + nv * ih + (nv > 0 ? g : 0); }
    // Counted from the surface's top, as BackTop is. Pixel samples use it as it stands, while
    // pointer positions need the panel's y added.
    double RowTop(int i) const { return o + Header() + i * ih; }
};

struct Rgb {
    int r, g, b;
};
// The program's colour numbers keep red in the lowest byte: 255 is pure red, 65280 pure green.
Rgb FromColour(double c) { return {int(c) & 255, (int(c) >> 8) & 255, (int(c) >> 16) & 255}; }
// Picture text has red first, the reverse of FromColour: "FF8000" gives 255, 128, 0. An empty
// string parses as 0 and so becomes black.
Rgb FromHex(const std::string& hex) {
    const int v = int(std::strtol(hex.c_str(), nullptr, 16));
    return {(v >> 16) & 255, (v >> 8) & 255, v & 255};
}
Rgb Mix(Rgb under, Rgb over, double a) {
    return {int(std::lround(under.r * (1 - a) + over.r * a)), int(std::lround(under.g * (1 - a) + over.g * a)),
            int(std::lround(under.b * (1 - a) + over.b * a))};
}
// Each channel may be off by the tolerance by itself, which absorbs the rounding of one or two
// blends. For a wanted 100, a read 103 passes and 104 does not.
bool Close(const std::string& hex, Rgb want, int tolerance = 3) {
    const Rgb got = FromHex(hex);
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

// Each test has a program run of its own, started in SetUp and finished in TearDown. Inheriting
// from CalendarRun lets the test bodies call its helpers, such as Set, Num and Var, without naming
// an object.
class CalendarPanel : public testing::Test, protected calendartest::CalendarRun {
protected:
    void SetUp() override {
        // When the start fails, the assertion leaves SetUp here and the test body is skipped, but
        // TearDown still runs. That is why started is set only on the next line: Finish is then
        // not asked of a run that never began.
        ASSERT_TRUE(Start());
        started = true;
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
        Holder("teach");
        // Both console pointers are kept before they are replaced, debug first and release second,
        // the order in which TearDown puts them back.
        saved = {dbg_csol, rel_csol};
        dbg_csol = rel_csol = &console;
    }
    void TearDown() override {
        // The old consoles return before Finish and before the fixture goes, because the capturing
        // console is a member of the fixture and must not be reached through these globals after
        // its end.
        dbg_csol = saved.first;
        rel_csol = saved.second;
        if (started) {
            EXPECT_EQ(h.Finish(), 0);
        }
    }

    // Gives a negative number when the room has no such instance, which the scroll bar test relies
    // on when it compares the result with 0.
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Object(object), 0})); }
    // Looked up at each call and not kept, so the tests need not refresh an id after Goto has
    // changed the room.
    double Panel() { return First("ob_calendar_course_selector"); }
    void Goto(const char* room) {
        h.CallBuiltin("room_goto", {Object(room)});
        // The room change takes effect only once frames run, so the name below can be checked only
        // after stepping.
        ASSERT_TRUE(h.StepFrames(2));
        ASSERT_EQ(h.RoomName(), room);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        // Window pixels for one room unit, which Move and Button multiply by: a 1280-pixel window
        // over a room 2560 wide would give 0.5. They are worked out at each Goto because rooms may
        // differ in size.
        sx = ww / double(rooms::Run_Room->m_width);
        sy = wh / double(rooms::Run_Room->m_height);
    }
    // Replaces the signed-in account by one row: the student flag in column 2, the user name in
    // column 3. The name stays "teach" whatever the flags are, so CcsPath("teach") goes on naming
    // this account's file.
    void Account(bool student, bool viewing = false, bool order = false) {
        OwnedValue permissions = OwnedValue::Array({});
        for (int i = 0; i < 10; ++i) {
            // Only entry 8 can become true, and only with order. Two student cases therefore
            // differ in that single permission, and a change in behaviour between them can come
            // from nothing else.
            OwnedValue flag = OwnedValue::Bool(i == 8 && order);
            SET_RValue_Array(&permissions.v, &flag.v, nullptr, i);
        }
        SetGlobal("permissions", permissions);
        SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", OwnedValue::Bool(student), "teach", "pw"})}));
        SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(viewing));
    }
    // A snapshot: it does not follow later changes, so tests read again after a change of room,
    // width or views. The initialiser's order is the member order of Geometry.
    Geometry Read() {
        const double p = Panel();
        return {Num(p, "x"), Num(p, "y"), Num(p, "w"), Num(p, "h"), Num(p, "item_height"), Num(p, "section_gap"),
                Num(p, "draw_y_offset"), Length(Var(p, "views")), Num(p, "return_to_dashboard") > 0.5};
    }
    // Takes room coordinates and queues a motion in window pixels. Nothing happens until a later
    // Step lets the program take the event from its queue.
    void Move(double x, double y) { h.Push(apptest::MotionEvent(int(std::lround(x * sx)), int(std::lround(y * sy)))); }
    // The motion is queued ahead of the button event, so the pointer is already at the point when
    // the press or release is handled.
    void Button(double x, double y, bool down) {
        Move(x, y);
        h.Push(apptest::LeftButtonEvent(int(std::lround(x * sx)), int(std::lround(y * sy)), down));
    }
    // A failed assertion in here returns from Step alone. The failure is recorded, but the calling
    // test goes on to its next line.
    void Step(int n = 1) { ASSERT_TRUE(h.StepFrames(n)); }
    void Click(double x, double y) {
        // Press and release each get a frame, so the program meets them in two separate steps and
        // not both at once.
        Button(x, y, true);
        Step();
        Button(x, y, false);
        Step();
    }
    // The surface keeps its old picture until update is set. Changing views or list by hand
    // therefore shows nothing until this has run.
    void Redraw() {
        Set(Panel(), "update", OwnedValue::Bool(true));
        Step();
    }
    // The panel's surface as a picture file.
    std::string Shot() {
        // The process id in the name keeps test processes that run side by side from overwriting
        // each other's picture.
        const std::string name = "kv_panel_" + std::to_string(getpid()) + ".png";
        // With the old picture removed first, a surface_save that writes nothing makes the reading
        // script fail instead of passing an earlier frame off as the present one.
        std::remove((h.SaveArea() + name).c_str());
        h.CallBuiltin("surface_save", {Var(Panel(), "surface"), name.c_str()});
        return h.SaveArea() + name;
    }
    // RRGGBB of each surface point, in order.
    std::vector<std::string> Pixels(const std::vector<std::pair<double, double>>& points) {
        std::string args;
        // Coordinates are cut to whole pixels, not rounded: 12.9 samples pixel 12.
        for (const auto& [x, y] : points) args += std::to_string(int(x)) + " " + std::to_string(int(y)) + " ";
        const std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "v = [int(a) for a in sys.argv[2].split()]\n"
            "print(' '.join('%02X%02X%02X' % img.getpixel((v[i], v[i + 1])) for i in range(0, len(v), 2)))\n",
            "", {Shot(), args});
        std::vector<std::string> hex;
        std::istringstream in(out);
        for (std::string s; in >> s;) hex.push_back(s);
        EXPECT_EQ(hex.size(), points.size()) << out;
        // A short answer has already been recorded as a failure. Filling up with empty strings
        // lets the callers index each point they asked for without running past the end.
        hex.resize(points.size());
        return hex;
    }
    // Text pixels (darker than half grey) in each surface rectangle
    // x0, y0, x1, y1 (right and bottom out): their count, leftmost and
    // rightmost x.
    struct Ink {
        // When a rectangle holds no dark pixel the count is 0 and left and right are both -1, so a
        // test of the edges should go with one of the count.
        int count, left, right;
    };
    // The limit is 384 for the sum of three channels, that is 3 x 128. A separator's grey 808080
    // sums to exactly 384 and is not counted, so lines do not pass for text.
    std::vector<Ink> Dark(const std::vector<std::vector<double>>& rects) {
        std::string args;
        for (const auto& r : rects)
            for (double v : r) args += std::to_string(int(v)) + " ";
        const std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "v = [int(a) for a in sys.argv[2].split()]\nres = []\n"
            "for i in range(0, len(v), 4):\n"
            "    xs = [x for x in range(v[i], v[i + 2]) for y in range(v[i + 1], v[i + 3]) if sum(img.getpixel((x, y))) < 384]\n"
            "    res.append('%d %d %d' % (len(xs), min(xs) if xs else -1, max(xs) if xs else -1))\n"
            "print(' '.join(res))\n",
            "", {Shot(), args});
        std::vector<Ink> ink;
        std::istringstream in(out);
        for (Ink k{}; in >> k.count >> k.left >> k.right;) ink.push_back(k);
        EXPECT_EQ(ink.size(), rects.size()) << out;
        ink.resize(rects.size());
        return ink;
    }
    // Replaces the panel's whole views array but asks for no redraw. With an empty list the header
    // loses both the entries and their gap.
    void Views(std::vector<const char*> names) {
        OwnedValue views = OwnedValue::Array({});
        for (size_t i = 0; i < names.size(); ++i) {
            OwnedValue v(names[i]);
            SET_RValue_Array(&views.v, &v.v, nullptr, int(i));
        }
        Set(Panel(), "views", views);
    }
    Rgb Colour(const char* global) { return FromColour(Global(global)); }
    // The panel's plain background: the accent colour laid thinly over the primary one. Tests
    // compare with this wherever nothing should be lit.
    Rgb Tint() { return Mix(Colour("primary"), Colour("accent"), Global("alpha_highlight")); }
    // The highlight goes over the tint, not over the bare primary colour. For one channel with
    // primary 100, accent 200 and alpha_highlight 0.1, Tint gives 110 and Lit 110 x 0.8 + 200 x
    // 0.2 = 128.
    Rgb Lit() { return Mix(Tint(), Colour("accent"), 2 * Global("alpha_highlight")); }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        const OwnedValue list = Var(Panel(), "list");
        // A list entry holds the shown name in column 0. Column 2, which other tests read, holds
        // the id of the record behind the row.
        for (int i = 0; i < Length(list); ++i) names.push_back(At(At(list, i), 0).Text());
        return names;
    }
    bool Logged(const std::string& line) const { return console.text.find(line) != std::string::npos; }
    // The tests call this before Goto, so the course already exists when the panel of the new room
    // is looked at.
    double Course(const char* name, const char* id) {
        const double c = Create("ob_course");
        Set(c, "course_name", name);
        Set(c, "unique_id", id);
        return c;
    }

    bool started = false;
    // Both stay 1 until the first Goto, which means room units and window pixels are taken as
    // equal up to then.
    double sx = 1, sy = 1;
    kvtest::CaptureConsole console;
    std::pair<tagIConsole*, tagIConsole*> saved;
};

// ---- Drawing ----------------------------------------------------------------

TEST_F(CalendarPanel, TheSurfaceShowsTheEntriesSeparatorsRowsAndTheCurrentView) {
    Goto("rm_month");
    Views({"Day", "Week", "Month"});
    Move(1270, 790);  // away from the panel
    Redraw();
    const Geometry g = Read();
    ASSERT_EQ(g.nv, 3);
    ASSERT_TRUE(g.back);
    ASSERT_GE(Length(Var(Panel(), "list")), 3);
    // Each separator runs through the middle of the gap above its block. With o 0, a header of 140
    // and a gap of 10 the list's line is at 135, and with the return entry at 100 its own line is
    // at 95.
    const double listLine = std::floor(g.o + g.Header() - g.g / 2), backLine = std::floor(g.BackTop() - g.g / 2);
    const std::vector<std::string> px = Pixels({{g.w - 3, g.o + 2 * g.ih + g.ih / 2},  // "Month", the current view
                                                {g.w - 3, g.o + g.ih / 2},               // "Day"
                                                {g.w / 2, backLine},
                                                {g.w / 2, listLine},
                                                {g.w / 2, listLine + 3},
                                                {g.w - 3, g.RowTop(1) + g.ih / 2}});
    EXPECT_TRUE(Close(px[0], Colour("accent"))) << px[0];
    EXPECT_TRUE(Close(px[1], Tint())) << px[1];
    // Compared without tolerance, unlike the blended colours around it: the line's grey has to
    // come out exactly, with nothing of the background mixed in.
    EXPECT_EQ(px[2], "808080");
    EXPECT_EQ(px[3], "808080");
    EXPECT_TRUE(Close(px[4], Tint())) << px[4];
    EXPECT_TRUE(Close(px[5], Tint())) << px[5];  // no row lit, its settings button hidden
    // Names from x = ih: "Return to dashboard" and each row's.
    const double top0 = g.RowTop(0), back = g.BackTop();
    // The rectangles leave out five pixels at the top, the bottom and the right, so that
    // separators and row edges cannot add to the count of text pixels.
    const std::vector<Ink> ink = Dark({{g.ih, back + 5, g.w - 5, back + g.ih - 5},
                                       {g.ih, top0 + 5, g.w - 5, top0 + g.ih - 5},
                                       {g.ih - 8, top0 + 5, g.ih, top0 + g.ih - 5}});
    EXPECT_GT(ink[0].count, 20);
    EXPECT_GT(ink[1].count, 20);
    EXPECT_LE(ink[1].left, g.ih + 3);
    EXPECT_EQ(ink[2].count, 0);  // between the checkbox and the name
    EXPECT_EQ(Num(Panel(), "surface_total_h"), g.Header() + Length(Var(Panel(), "list")) * g.ih);
    // Each row's widgets on its row, 5 pixels in.
    const double box = R(At(Var(Panel(), "visible_id"), 1)), settings = R(At(Var(Panel(), "settings_id"), 1));
    // Widgets are instances placed in the room, so the panel's x and y are added here, while the
    // surface samples above do without them.
    EXPECT_EQ(Num(box, "x"), std::floor(g.x + 5));
    EXPECT_EQ(Num(box, "y"), std::floor(g.y + g.RowTop(1) + 5));
    EXPECT_EQ(Num(settings, "x"), std::floor(g.x + g.w - g.ih + 5));
    EXPECT_TRUE(Num(settings, "disabled") > 0.5);

    // The day/week room: "Week" with seven days, "Day" with one, else none.
    for (const auto& [days, current] : std::vector<std::pair<double, int>>{{7, 1}, {1, 0}, {3, -1}}) {
        SCOPED_TRACE(days);
        // Set before Goto, so the day/week room is entered with this number of days already in
        // force.
        Set(First("ob_persistent"), "days", days);
        Goto("rm_day_week");
        Views({"Day", "Week", "Month"});
        Redraw();
        const Geometry d = Read();
        const std::vector<std::string> v =
            Pixels({{d.w - 3, d.o + d.ih / 2}, {d.w - 3, d.o + 1.5 * d.ih}, {d.w - 3, d.o + 2.5 * d.ih}});
        // The index -1 equals no i, so with three days all three entries have to show the plain
        // tint.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(Close(v[i], i == current ? Colour("accent") : Tint())) << i << " " << v[i];
    }
}

TEST_F(CalendarPanel, AHoveredRowIsLitWithItsSettingsButtonAndTheGripWhereReorderingIsAllowed) {
    Course("Latin", "c1");
    struct Case {
        bool student, order, grip;
    };
    // A teacher needs no permission for the grip, a student has it only with the ordering flag.
    // The three cases are those two rules and the exception.
    for (const Case& k : std::vector<Case>{{false, false, true}, {true, false, false}, {true, true, true}}) {
        SCOPED_TRACE(std::to_string(k.student) + std::to_string(k.order));
        Account(k.student, false, k.order);
        // From the second case on the program is already in rm_month. Passing through another room
        // makes it enter the month room afresh under the account just set.
        Goto("rm_day_week");
        Goto("rm_month");
        const Geometry g = Read();
        const double top = g.RowTop(1);
        Move(g.x + g.w / 2, g.y + top + g.ih / 2);
        Step(2);
        // The second sample, at the same place one row lower, shows that the highlight ends with
        // the hovered row.
        const std::vector<std::string> px = Pixels({{g.w / 2 + 40, top + 3}, {g.w / 2 + 40, g.RowTop(2) + 3}});
        EXPECT_TRUE(Close(px[0], Lit())) << px[0];
        // The grip's two 1-pixel lines, 2 and 4 pixels above the row's
        // bottom (a line may land on the pixel row above its y).
        std::vector<std::pair<double, double>> column;
        for (int up = 1; up <= 6; ++up) column.push_back({g.w / 2, top + g.ih - up});
        const std::vector<std::string> grip = Pixels(column);
        std::vector<int> grey;
        // Collects distances from the row's bottom, not colours. The check then accepts the pair 2
        // and 4 or the same pair moved up by one, but no mixture of them and no third line.
        for (int up = 1; up <= 6; ++up)
            if (grip[up - 1] == "808080") grey.push_back(up);
        if (k.grip) {
            EXPECT_TRUE(grey == std::vector<int>({2, 4}) || grey == std::vector<int>({3, 5}));
        } else {
            EXPECT_TRUE(grey.empty());
        }
        EXPECT_TRUE(Close(px[1], Tint())) << px[1];
        const OwnedValue settings = Var(Panel(), "settings_id");
        EXPECT_FALSE(Num(R(At(settings, 1)), "disabled") > 0.5);
        // Row 0 serves as the control: hovering row 1 must enable that row's button and no other.
        EXPECT_TRUE(Num(R(At(settings, 0)), "disabled") > 0.5);
        EXPECT_TRUE(Num(Panel(), "hover") > 0.5);

        // An open text-toolbar menu: nothing lit, every button hidden.
        Set(First("ob_toolbar_text"), "selected_1", 0.0);
        Step();
        EXPECT_TRUE(Close(Pixels({{g.w / 2 + 40, top + 3}})[0], Tint()));
        EXPECT_TRUE(Num(R(At(settings, 1)), "disabled") > 0.5);
        // The menu is closed again so that the redraw below depends on the pointer alone and the
        // next case does not begin with a menu open.
        Set(First("ob_toolbar_text"), "selected_1", -1.0);
        // The pointer gone: one more redraw clears hover, then none.
        Move(1270, 790);
        Step();
        EXPECT_FALSE(Num(Panel(), "hover") > 0.5);
        EXPECT_TRUE(Num(R(At(settings, 1)), "disabled") > 0.5);
    }
    Account(false);
}

TEST_F(CalendarPanel, AnEmptyListShowsItsRoomsHintAtTheTopCentred) {
    struct Case {
        const char* room;
        std::string hint;
    };
    // Keeps the amount of ink per room. If both rooms drew the same hint the two counts would
    // agree, which the last line of the test rules out.
    std::vector<int> inks;
    for (const Case& k : {Case{"rm_month", "Get started by adding a course by clicking the button below..."},
                          Case{"rm_dashboard", "Get started by adding a student by clicking the button below..."}}) {
        SCOPED_TRACE(k.room);
        Goto(k.room);
        Views({});
        Set(Panel(), "return_to_dashboard", OwnedValue::Bool(false));
        for (const char* widgets : {"visible_id", "settings_id"}) {
            const OwnedValue ids = Var(Panel(), widgets);
            // The widgets are destroyed while the array still names them. Once it has been
            // replaced by an empty one, the test would have no way to reach them.
            for (int i = 0; i < Length(ids); ++i) h.CallBuiltin("instance_destroy", {At(ids, i)});
            Set(Panel(), widgets, OwnedValue::Array({}));
        }
        Set(Panel(), "list", OwnedValue::Array({}));
        Set(Panel(), "surface_total_h", 1234.0);
        Redraw();
        // That height brings the scroll bar, whose layout narrows the panel:
        // the next frame draws at the new width.
        Redraw();
        const Geometry g = Read();
        // The hint is measured in the font it is drawn with. The drawing font is state shared by
        // the whole program, so font_main is put back after the measuring.
        h.CallBuiltin("draw_set_font", {h.Global("font_button")});
        const double line = R(h.CallBuiltin("string_height", {"M"}));
        const double height = R(h.CallBuiltin("string_height_ext", {k.hint.c_str(), -1, g.w - 10}));
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        // At y = 10, centred on w / 2, wrapped to w - 10.
        const std::vector<Ink> ink =
            Dark({{0, 10, g.w, 10 + line}, {0, 0, g.w, 9}, {0, 10, g.w, 10 + height}, {0, 10 + height + 2, g.w, g.h}});
        EXPECT_GT(ink[0].count, 50);
        EXPECT_EQ(ink[1].count, 0);
        // For centred text the left and right margins are equal, so the two edges add up to the
        // width: in a panel 200 wide, 30 and 170. A difference of 4 in the sum is 2 pixels off
        // centre.
        EXPECT_NEAR(ink[0].left + ink[0].right, g.w, 4);
        EXPECT_GE(ink[2].left, 4);
        EXPECT_LE(ink[2].right, g.w - 4);
        EXPECT_EQ(ink[3].count, 0);
        inks.push_back(ink[2].count);
        // Drawing an empty list leaves the total height alone, so the odd number set by hand is
        // still there.
        EXPECT_EQ(Num(Panel(), "surface_total_h"), 1234);
    }
    EXPECT_NE(inks[0], inks[1]);  // two texts
}

TEST_F(CalendarPanel, OnePixelOfContentMoreThanThePanelHoldsBringsTheScrollBar) {
    Goto("rm_month");
    const double p = Panel();
    Views({});
    Set(p, "return_to_dashboard", OwnedValue::Bool(false));
    // With one row, no views and no return entry the header is 0, so item_height alone is the
    // content's height and can be set to the pixel.
    Set(p, "list", OwnedValue::Array({At(Var(p, "list"), 0)}));
    const double h0 = Num(p, "h");
    struct Case {
        double content;
        bool bar, changed;
    };
    // The order matters, as each case starts from the state the last one left: exactly full has no
    // bar, one pixel more brings it, exactly full again removes it. The last field is true just
    // where the bar came or went.
    for (const auto& [content, bar, changed] : std::vector<Case>{{h0, false, false}, {h0 + 1, true, true}, {h0, false, true}}) {
        SCOPED_TRACE(content);
        Set(p, "item_height", content);
        Redraw();
        EXPECT_EQ(Num(p, "surface_total_h"), content);
        const double id = Num(p, "scrollbar_id");
        EXPECT_EQ(Exists(id), bar);
        EXPECT_EQ(First("ob_scrollbar") >= 0, bar);
        if (bar) {
            EXPECT_EQ(Num(id, "parent_id"), p);
            EXPECT_TRUE(Num(id, "draw_end") > 0.5);
        } else {
            // The panel gives up the id when the bar goes, so it does not keep the number of an
            // instance that no longer exists.
            EXPECT_EQ(id, -4);
        }
        // Its coming or going asks for another redraw.
        EXPECT_EQ(Num(p, "update") > 0.5, changed);
    }
}

TEST_F(CalendarPanel, ALostOrMisSizedSurfaceIsMadeAgainAndRedrawnInTheSameFrame) {
    Goto("rm_month");
    const double p = Panel();
    Move(1270, 790);
    Step(2);
    // No redraw may be pending here. Otherwise the new picture below could come from that one and
    // not from the check of the surface.
    ASSERT_FALSE(Num(p, "update") > 0.5);
    const double w = Num(p, "w"), ph = Num(p, "h");
    const auto surfaceWidth = [&] { return R(h.CallBuiltin("surface_get_width", {Var(p, "surface")})); };
    // Reads the geometry at each call, because the test changes the panel's width between two uses
    // and the sample point hangs on it.
    const auto accentAtCurrent = [&] {
        const Geometry g = Read();
        return Close(Pixels({{g.w - 3, g.o + 2 * g.ih + g.ih / 2}})[0], Colour("accent"));
    };
    Views({"Day", "Week", "Month"});  // drawn only by a redraw
    // The half pixel shows how the size is made whole: from a width of 300 this leaves 279.5, and
    // the surface has to be 279 wide.
    Set(p, "w", w - 20.5);
    Step();
    EXPECT_EQ(surfaceWidth(), std::floor(w - 20.5));
    EXPECT_EQ(R(h.CallBuiltin("surface_get_height", {Var(p, "surface")})), std::floor(ph));
    EXPECT_TRUE(accentAtCurrent());
    // Gives the panel its full width and a frame to settle in, so that the freed surface below is
    // the only thing wrong in the next step.
    Set(p, "w", w);
    Step();
    h.CallBuiltin("surface_free", {Var(p, "surface")});
    Views({"Day", "Week", "Month"});
    Step();
    EXPECT_TRUE(R(h.CallBuiltin("surface_exists", {Var(p, "surface")})) > 0.5);
    EXPECT_EQ(surfaceWidth(), std::floor(w));
    EXPECT_TRUE(accentAtCurrent());
}

// ---- Clicks -------------------------------------------------------------------

TEST_F(CalendarPanel, ARowClickOpensItsRowButNotOnItsWidgetsNorRightAfterThePopUp) {
    const double latin = Course("Latin", "c1");
    Goto("rm_month");
    const Geometry g = Read();
    // Offsets in the course's row: x from the panel's left, y from the row's top.
    const double boxX = 5 + (g.ih - 10) / 2, buttonX = g.w - g.ih / 2;
    struct Case {
        double x, y;
        bool opens;
        // When false, the test clears the panel's mouse_released between press and release, and
        // the release must then open nothing.
        bool released;
    } cases[] = {
        {boxX, 5, false, true},               // the checkbox's band
        {boxX, 2, true, true},                // above it, same column
        {buttonX, g.ih - 6, false, true},     // the settings button's band
        {buttonX, g.ih - 3, true, true},      // below it
        {g.w / 2, g.ih / 2, true, true},
        {g.w / 2, g.ih / 2, false, false},  // the pop-up closed by this press
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        int row = -1;
        const OwnedValue list = Var(Panel(), "list");
        // The row is found by its record's id and not by a fixed number, so the test does not
        // depend on where the panel sorts the course.
        for (int i = 0; i < Length(list); ++i)
            if (R(At(At(list, i), 2)) == latin) row = i;
        ASSERT_GE(row, 0);
        const double x = g.x + c.x, y = g.y + g.RowTop(row) + c.y;
        // A value no room has. Without it, the editor room stored by an earlier case could make a
        // click that did nothing look as if it had opened the row.
        SetGlobal("screenshot_room", -1.0);
        Button(x, y, true);
        Step();
        if (!c.released) Set(Panel(), "mouse_released", OwnedValue::Bool(false));
        Button(x, y, false);
        Step();
        EXPECT_EQ(R(h.Global("screenshot_room")) == Object("rm_course_editor"), c.opens);
        // The settings button's own click opened the pop-up, which would
        // take the next presses.
        h.CallBuiltin("instance_destroy", {Object("ob_calendar_course_selector_settings")});
        if (h.RoomName() != "rm_month") Goto("rm_month");
        Step(40);  // out of the second-click window
    }
}

TEST_F(CalendarPanel, ReturnToDashboardLeavesTheViewsOrGivesTheTeacherHisAccountBack) {
    Goto("rm_month");
    Geometry g = Read();
    const double backY = g.y + g.BackTop() + g.ih / 2;
    // The file is removed before the click, so finding it afterwards proves that the click wrote
    // it.
    std::remove(CcsPath("teach").c_str());
    Click(g.x + g.w / 2, backY);
    Step();
    EXPECT_EQ(h.RoomName(), "rm_dashboard");
    EXPECT_EQ(Num(First("ob_persistent"), "view_room"), Object("rm_dashboard"));
    EXPECT_TRUE(std::ifstream(CcsPath("teach")).good());

    // The teacher "boss" viewing a student's calendar: his own account,
    // which his account.info holds, comes back.
    SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array(
                              {OwnedValue::Bool(false), "Boss", OwnedValue::Bool(false), "boss", "pw", OwnedValue::Bool(true)})}));
    // Has to run while accounts still holds "boss": the next line overwrites the global with the
    // student's row, and from then on only the saved file knows the teacher.
    h.CallScript("sc_save_account");
    Account(true, true);
    SetGlobal("loaded_teacher_username", "boss");
    Goto("rm_month");
    g = Read();
    ASSERT_TRUE(g.back);
    Click(g.x + g.w / 2, g.y + g.BackTop() + g.ih / 2);
    Step();
    EXPECT_EQ(h.RoomName(), "rm_dashboard");
    EXPECT_EQ(Num(First("ob_persistent"), "view_room"), Object("rm_dashboard"));
    EXPECT_EQ(h.Global("loaded_student_from_teacher").Real(), 0);
    // Column 3 is the user name, so this shows that the global itself went back to the teacher,
    // not just the viewing flag.
    EXPECT_EQ(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {h.Global("accounts"), 0}), 3}).Text(), "boss");
    Account(false);
}

// ---- Dragging -------------------------------------------------------------------

TEST_F(CalendarPanel, DraggingARowExchangesItWhereItsMiddleLandsAndWritesTheOrder) {
    Course("Latin", "c1");
    Course("Maths", "c2");
    Goto("rm_month");
    const Geometry g = Read();
    const std::vector<std::string> start = Names();
    // The last part of the test exchanges rows 0 and 3 and should leave a row behind them that
    // must not move.
    ASSERT_GE(start.size(), 5u);
    const double cx = g.x + g.w / 2;
    // Grabbed near its bottom, moved down a third of a row: no exchange, and
    // the drag bar follows the pointer over the next row.
    const double sy0 = g.y + g.RowTop(0) + g.ih - 8;
    Button(cx, sy0, true);
    Step();
    // The middle of the dragged row decides. With ih 30 it starts at 15: moved by 10 it is at 25,
    // still in row 0, while the later move by 15 puts it at 30, the start of row 1.
    const double d = std::floor(g.ih / 3);
    Move(cx, sy0 + d);
    Step(2);
    EXPECT_TRUE(Num(Panel(), "dragging") > 0.5);
    EXPECT_EQ(Num(Panel(), "selected"), 0);
    // The way from the pointer up to the row's top, so it is negative: with ih 30 the press is 22
    // below the top and the value is -22.
    EXPECT_EQ(Num(Panel(), "y_offset"), g.y + g.RowTop(0) - sy0);
    EXPECT_EQ(Names(), start);
    // With ih 30 the bar covers 10 to 40, counted from row 0's top. The samples are at 35, inside
    // it, and at 43, just below it.
    const std::vector<std::string> bar = Pixels({{g.w - 3, g.RowTop(1) + d / 2}, {g.w - 3, g.RowTop(1) + d + 3}});
    EXPECT_TRUE(Close(bar[0], Lit())) << bar[0];
    EXPECT_TRUE(Close(bar[1], Tint())) << bar[1];
    // Far above the panel: the bar stays on the first row, the row in place.
    Move(cx, g.y - 200);
    Step();
    EXPECT_TRUE(Close(Pixels({{g.w - 3, g.RowTop(1) + 3}})[0], Tint()));
    EXPECT_EQ(Names(), start);
    // Down by half a row from the press: rows 0 and 1 change places.
    Move(cx, sy0 + g.ih / 2);
    Step();
    std::vector<std::string> want = start;
    std::swap(want[0], want[1]);
    EXPECT_EQ(Names(), want);
    EXPECT_EQ(Num(Panel(), "selected"), 1);
    // Removed while the row is still held, so the file read after the release can only have been
    // written by the drop.
    std::remove(CcsPath("teach").c_str());
    Button(cx, sy0 + g.ih / 2, false);
    Step();
    EXPECT_FALSE(Num(Panel(), "dragging") > 0.5);
    EXPECT_EQ(Num(Panel(), "selected"), -1);
    const OwnedValue list = Var(Panel(), "list");
    // The records carry the new order too: the two exchanged rows must hold 0 and 1 in the order
    // in which they now stand.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Num(R(At(At(list, i), 2)), "order"), i) << i;
    const std::optional<tavrin::PanelRead> read = tavrin::ReadPanel(ReadFile(CcsPath("teach")));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->order.size(), size_t(Length(list)));
    for (int i = 0; i < Length(list); ++i) {
        const double record = R(At(At(list, i), 2));
        EXPECT_EQ(CellText(read->order[i]), IdText(Var(record, "unique_id"))) << i;
    }
    Step(40);

    // Row 0 thrown to row 3 in one movement: only those two change places.
    const std::vector<std::string> before = Names();
    const double sy = g.y + g.RowTop(0) + g.ih / 2;
    Button(cx, sy, true);
    Step();
    // This short movement has a frame to itself, so the jump of three rows that follows arrives in
    // a single frame.
    Move(cx, sy + 10);
    Step();
    Move(cx, sy + 3 * g.ih);
    Step();
    Button(cx, sy + 3 * g.ih, false);
    Step();
    want = before;
    // An exchange, not a shift: A B C D E becomes D B C A E, with B and C where they were.
    std::swap(want[0], want[3]);
    EXPECT_EQ(Names(), want);
}

TEST_F(CalendarPanel, OnlyThoseAllowedToReorderCanStartADrag) {
    Course("Latin", "c1");
    struct Case {
        bool student, order;
        const char* room;
        bool drags;
    };
    for (const Case& k : std::vector<Case>{{true, false, "rm_month", false}, {true, true, "rm_month", true}}) {
        SCOPED_TRACE(std::string(k.room) + std::to_string(k.order));
        Account(k.student, false, k.order);
        // Another room comes in between so that rm_month is entered anew with the permission of
        // this case.
        Goto("rm_year");
        Goto(k.room);
        const Geometry g = Read();
        const std::vector<std::string> start = Names();
        ASSERT_GE(start.size(), 2u);
        const double cx = g.x + g.w / 2, sy = g.y + g.RowTop(0) + g.ih / 2;
        Button(cx, sy, true);
        Step();
        // A whole row down is far enough to exchange rows 0 and 1, so unchanged names mean that no
        // drag began.
        Move(cx, sy + g.ih);
        Step(2);
        EXPECT_EQ(Num(Panel(), "dragging") > 0.5, k.drags);
        Button(cx, sy + g.ih, false);
        Step();
        EXPECT_EQ(Names() != start, k.drags);
        Step(40);
    }
    Account(false);
}

// ---- Killed after the drop ----------------------------------------------------------

// The child: a drag moves the first row down by one; once the drop has been
// handled it reports its save area and the new order, and waits to be killed.
[[noreturn]] void DragThenWait(int pipeOut) {
    calendartest::CalendarRun c;
    // _exit ends the child without destructors or exit handlers, and its number tells the stage
    // that failed: 2 the start, 3 the room, 4 the instances, 5 the frame, 6 the report.
    if (!c.Start()) _exit(2);
    c.Holder("teach");
    for (const char* id : {"c1", "c2"}) {
        const double course = c.Create("ob_course");
        c.Set(course, "course_name", id);
        c.Set(course, "unique_id", id);
    }
    c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
    if (!c.h.StepFrames(2)) _exit(3);
    const double p = R(c.h.CallBuiltin("instance_find", {c.Object("ob_calendar_course_selector"), 0}));
    const double gestures = R(c.h.CallBuiltin("instance_find", {c.Object("ob_gestures"), 0}));
    CInstance* panel = CInstance::Find(int(p));
    if (panel == nullptr || gestures < 0) _exit(4);
    // The dispatcher's press point on row 0, then the pointer one row lower.
    const double y = c.Num(p, "y") + c.Num(p, "draw_y_offset"), ih = c.Num(p, "item_height");
    // Agrees with the panel's y plus RowTop(0) of Geometry for a panel without view entries but
    // with the return entry.
    const double top = y + ih + c.Num(p, "section_gap");  // below the return entry
    c.Set(gestures, "start_pos_x", c.Num(p, "x") + 20);
    c.Set(gestures, "start_pos_y", top + ih / 2);
    // Read before the drag starts, since afterwards another record stands in row 0.
    const std::string moved = IdText(c.Var(R(c.At(c.At(c.Var(p, "list"), 0), 2)), "unique_id"));
    gamedata::Perform_Event(panel, panel, 7, 23);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
    const double sy = wh / double(rooms::Run_Room->m_height), sx = ww / double(rooms::Run_Room->m_width);
    c.h.Push(apptest::MotionEvent(int((c.Num(p, "x") + 20) * sx), int((top + 1.5 * ih) * sy)));
    // Lets the program take in the queued motion between the events 23 and 24. Without this frame,
    // 24 would still find the pointer at its old place.
    if (!c.h.StepFrames(1)) _exit(5);
    gamedata::Perform_Event(panel, panel, 7, 24);
    gamedata::Perform_Event(panel, panel, 7, 25);
    // One line of parts divided by blanks: the save area, the moved id, then all ids in their new
    // order. The parent splits it at blanks, so no part may contain one.
    std::string report = c.h.SaveArea() + " " + moved;
    const OwnedValue list = c.Var(p, "list");
    for (int i = 0; i < c.Length(list); ++i) report += " " + IdText(c.Var(R(c.At(c.At(list, i), 2)), "unique_id"));
    report += "\n";
    if (write(pipeOut, report.data(), report.size()) != ssize_t(report.size())) _exit(6);
    // pause returns after a handled signal, so it is called in a loop to keep the child alive
    // until it is killed.
    for (;;) pause();
}

TEST(CalendarPanelKill, AProcessKilledRightAfterTheDropKeepsTheNewOrder) {
    // Killed as soon as the child has reported the drop.
    std::string line;
    ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(DragThenWait, 0, &line));
    std::istringstream in(line);
    std::string save, moved;
    in >> save >> moved;
    std::vector<std::string> want;
    for (std::string id; in >> id;) want.push_back(id);
    ASSERT_GE(want.size(), 5u) << line;
    // The parent has no program run of its own to ask for the path, so it is put together from the
    // save area the child reported.
    const std::optional<tavrin::PanelRead> read = tavrin::ReadPanel(ReadFile(save + "teach/ccs.info"));
    ASSERT_TRUE(read.has_value());
    std::vector<std::string> got;
    for (const auto& cell : read->order) got.push_back(CellText(cell));
    EXPECT_EQ(got, want);
    EXPECT_EQ(want[1], moved);  // the first row moved down one
    (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
}

}  // namespace
