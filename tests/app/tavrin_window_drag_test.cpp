// Moving and resizing by the pointer in the running program, in the course
// editor room (its window resizable): the full window dragged by its title
// bar from six pixels on, within its limits, its footer buttons following
// and answering at their new places; a drag begun on the close box or in the
// body moving nothing; the corner grip growing the window between its
// opening size and the room less 20, with the resize cursor over it; and a
// question or message dialog over the window dragged by its own title bar,
// its buttons following, while the window under it stays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/app/course_editor_run.h"
#include "tests/app/pointer_events.h"

namespace {

using apptest::R;

class WindowDrag : public apptest::CourseEditorRoom {
protected:
    void SetUp() override {
        apptest::CourseEditorRoom::SetUp();
        OpenCourse(true);
        ASSERT_EQ(h.RoomName(), "rm_course_editor");
        win = Window();
        ASSERT_GE(win, 0);
        roomW = rooms::Run_Room->m_width;
        roomH = rooms::Run_Room->m_height;
        ASSERT_TRUE(h.StepFrames(40));  // out of any second-click window
    }

    void At(double x, double y) { h.Push(apptest::MotionEvent(int(std::lround(x * sx)), int(std::lround(y * sy)))); }
    void Down(double x, double y) {
        At(x, y);
        h.Push(apptest::LeftButtonEvent(int(std::lround(x * sx)), int(std::lround(y * sy)), true));
        ASSERT_TRUE(h.StepFrames(1));
    }
    void MoveTo(double x, double y, int frames = 1) {
        At(x, y);
        ASSERT_TRUE(h.StepFrames(frames));
    }
    void Up(double x, double y) {
        At(x, y);
        h.Push(apptest::LeftButtonEvent(int(std::lround(x * sx)), int(std::lround(y * sy)), false));
        ASSERT_TRUE(h.StepFrames(1));
        ASSERT_TRUE(h.StepFrames(40));
    }
    // A press at (px, py), the pointer moved by (dx, dy) in a step after the
    // drag began, then the release there.
    void Drag(double px, double py, double dx, double dy) {
        Down(px, py);
        MoveTo(px + dx, py + dy, 2);
        Up(px + dx, py + dy);
    }

    struct Box {
        double x, y, w, h;
    };
    Box Of(double id) { return {Num(id, "x"), Num(id, "y"), Num(id, "w"), Num(id, "h")}; }

    // The footer buttons where the window's layout puts them.
    void ExpectFooterFollows() {
        const Box f = Of(win), ok = Of(Num(win, "button_0")), cancel = Of(Num(win, "button_1"));
        EXPECT_EQ(cancel.x, std::floor(f.x + f.w - cancel.w - 5));
        EXPECT_EQ(cancel.y, std::floor(f.y + f.h - cancel.h - 5));
        EXPECT_EQ(ok.x, std::floor(f.x + f.w - ok.w - cancel.w - 15));
        EXPECT_EQ(ok.y, cancel.y);
    }

    std::string Pixel(double x, double y) { return apptest::SurfacePixel(h, "window_drag", int(x), int(y)); }

    double win = -1, roomW = 0, roomH = 0;
};

TEST_F(WindowDrag, TheTitleBarMovesTheWindowFromSixPixelsWithinItsLimitsAndTheButtonsFollow) {
    const Box start = Of(win);
    const double bar = Num(win, "header_h");
    EXPECT_EQ(bar, M);
    const double px = std::floor(start.x) + 40, py = std::floor(start.y) + 4;

    Down(px, py);
    MoveTo(px + 5, py, 3);
    EXPECT_EQ(Num(win, "x"), start.x) << "5 pixels are no drag";
    MoveTo(px + 6, py);
    EXPECT_TRUE(bool(R(Var(win, "dragging"))));
    EXPECT_EQ(Num(win, "x"), start.x) << "the drag starts; the first move is a step later";
    MoveTo(px + 6, py);
    EXPECT_EQ(Num(win, "x"), start.x + 6);

    struct Limit {
        double mx, my, x, y;
    } limits[] = {
        {px + 100, py + 60, start.x + 100, start.y + 60},  // the pressed point stays under the pointer
        {-3000, py, 2 * M - start.w, start.y},             // far left: two middle rows stay inside
        {3000, py, roomW - 2 * M, start.y},                // far right
        {px, -3000, start.x, E},                           // far up: a row below the top
        {px, 3000, start.x, roomH - M},                    // far down: the title bar above the bottom
        {px + 100, py + 60, start.x + 100, start.y + 60},
    };
    for (const Limit& l : limits) {
        SCOPED_TRACE(testing::Message() << l.mx << ", " << l.my);
        MoveTo(l.mx, l.my);
        EXPECT_EQ(Num(win, "x"), l.x);
        EXPECT_EQ(Num(win, "y"), l.y);
        EXPECT_EQ(Num(win, "w"), start.w);
        EXPECT_EQ(Num(win, "h"), start.h);
        ExpectFooterFollows();
    }
    Up(px + 100, py + 60);
    EXPECT_FALSE(bool(R(Var(win, "dragging"))));
    const Box moved = Of(win);
    EXPECT_EQ(moved.x, start.x + 100);

    // Drawn there: the title bar's colour at the new header, left of the
    // close box, and not at the old one.
    const std::string header = apptest::RgbText(Num(win, "color"));
    EXPECT_EQ(Pixel(moved.x + 2, moved.y + 2), header);
    EXPECT_NE(Pixel(start.x + 4, start.y + 2), header);

    // Cancel answers where it is drawn now: the room is left.
    const Box cancel = Of(Num(win, "button_1"));
    Press(cancel.x + cancel.w / 2, cancel.y + cancel.h / 2);
    ASSERT_TRUE(h.StepFrames(6));
    EXPECT_NE(h.RoomName(), "rm_course_editor");
}

TEST_F(WindowDrag, ADragBegunOnTheCloseBoxOrTheBodyMovesNothingAndTheCloseBoxDoesNotClose) {
    const Box start = Of(win);
    const double bar = Num(win, "header_h");
    struct Case {
        const char* what;
        double px, py;
    } cases[] = {
        {"the close box", start.x + start.w - bar / 2, start.y + bar / 2},
        {"the title bar's far end by the close box", start.x + start.w - bar + 1, start.y + bar / 2},
        {"the frame's left edge below the header", start.x + 1, start.y + bar + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drag(c.px, c.py, -120, 90);
        const Box now = Of(win);
        EXPECT_EQ(now.x, start.x);
        EXPECT_EQ(now.y, start.y);
        EXPECT_EQ(now.w, start.w);
        EXPECT_EQ(now.h, start.h);
        EXPECT_EQ(h.RoomName(), "rm_course_editor");
        EXPECT_TRUE(Exists(win));
    }
}

TEST_F(WindowDrag, TheCornerGripResizesBetweenTheOpeningSizeAndTheRoomWithItsCursor) {
    SwitchTo(0);  // the editing page: its item editor makes the window resizable
    ASSERT_TRUE(h.StepFrames(2));
    ASSERT_EQ(Count("ob_course_editor"), 1);
    const Box start = Of(win);
    EXPECT_TRUE(bool(R(Var(win, "resizable"))));
    EXPECT_EQ(Num(win, "w_start"), start.w);
    EXPECT_EQ(Num(win, "h_start"), start.h);
    const double gx = start.x + start.w - 2, gy = start.y + start.h - 2;
    MoveTo(gx, gy, 2);
    EXPECT_EQ(R(h.CallBuiltin("window_get_cursor")), -8) << "the resize cursor over the grip";

    // The window opens as large as the room allows at most; shrink the
    // opening size so there is room to grow.
    Set(win, "w_start", start.w - 200);
    Set(win, "h_start", start.h - 150);
    Down(gx, gy);
    MoveTo(gx + 6, gy);
    EXPECT_TRUE(bool(R(Var(win, "resizing"))));
    EXPECT_FALSE(bool(R(Var(win, "dragging"))));
    struct Step {
        double mx, my, w, h;
    } steps[] = {
        {gx - 40, gy - 30, start.w - 40, start.h - 30},        // by the pointer's distance from the press
        {gx - 3000, gy - 3000, start.w - 200, start.h - 150},  // never below the opening size
        {gx + 3000, gy + 3000, roomW - 20, roomH - 20},        // at most the room less 20
        {gx - 60, gy - 50, start.w - 60, start.h - 50},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.mx << ", " << s.my);
        MoveTo(s.mx, s.my);
        EXPECT_EQ(Num(win, "w"), s.w);
        EXPECT_EQ(Num(win, "h"), s.h);
        EXPECT_EQ(Num(win, "x"), start.x) << "the corner stays";
        EXPECT_EQ(Num(win, "y"), start.y);
        ExpectFooterFollows();
    }
    Up(gx - 60, gy - 50);
    EXPECT_FALSE(bool(R(Var(win, "resizing"))));

    // Drawn at the new size: the frame's bottom edge in the window's colour.
    const Box now = Of(win);
    const std::string frame = apptest::RgbText(Num(win, "color"));
    const std::string edge[] = {Pixel(now.x + now.w / 2, now.y + now.h - 1), Pixel(now.x + now.w / 2, now.y + now.h)};
    EXPECT_TRUE(edge[0] == frame || edge[1] == frame) << edge[0] << " " << edge[1] << " against " << frame;

    // A press on the header never resizes, even a window only a header high.
    Set(win, "h", Num(win, "header_h"));
    Set(win, "h_start", Num(win, "header_h"));
    Drag(now.x + now.w - 1, now.y + Num(win, "header_h") - 1, 30, 30);
    EXPECT_EQ(Num(win, "w"), now.w);
    EXPECT_EQ(Num(win, "h"), Num(win, "header_h"));
}

TEST_F(WindowDrag, ADialogOverTheWindowMovesByItsTitleBarAndTheWindowStays) {
    const Box window = Of(win);
    struct Case {
        const char* object;
        const char* buttons[2];
        double inset[2];  // from the right edge to each button's left edge, less its width
    } cases[] = {
        {"ob_window_question", {"button_0", "button_1"}, {10, 5}},
        {"ob_window_statement", {"button", nullptr}, {5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        const double d = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_11", Object(c.object)}));
        Set(d, "title", "Drag");
        Set(d, "text", "Moved by its title bar");
        ASSERT_TRUE(h.StepFrames(2));
        const Box start = Of(d);
        const double px = std::floor(start.x) + 20, py = std::floor(start.y) + 4;
        Down(px, py);
        MoveTo(px + 6, py);
        MoveTo(px - 90, py + 70);
        EXPECT_EQ(Num(d, "x"), start.x - 90);
        EXPECT_EQ(Num(d, "y"), start.y + 70);
        const Box now = Of(d);
        const double second = c.buttons[1] ? Num(Num(d, c.buttons[1]), "w") : 0;
        for (int i = 0; i < 2 && c.buttons[i]; ++i) {
            const Box b = Of(Num(d, c.buttons[i]));
            EXPECT_EQ(b.x, now.x + now.w - c.inset[i] - b.w - (i == 0 ? second : 0)) << c.buttons[i];
            EXPECT_EQ(b.y, now.y + now.h - 5 - b.h) << c.buttons[i];
        }
        Up(px - 90, py + 70);
        EXPECT_FALSE(bool(R(Var(d, "dragging"))));

        // The window's title bar is no target while the dialog is open.
        Drag(std::floor(window.x) + 40, std::floor(window.y) + 4, 80, 60);
        EXPECT_EQ(Num(win, "x"), window.x);
        EXPECT_EQ(Num(win, "y"), window.y);
        h.CallBuiltin("instance_destroy", {d});
        ASSERT_TRUE(h.StepFrames(1));
    }
}

}  // namespace
