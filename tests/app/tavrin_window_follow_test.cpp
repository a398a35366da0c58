// A full window follows the program's window: the course editor opened at
// 1280x800, then the program's window made smaller (and larger again), is
// laid out as it opens for the new size, capped to it: its close box,
// footer buttons and resize grip are drawn inside the room, and a click
// where Cancel is drawn closes it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <sstream>
#include <string>

#include "platform/main_window.h"
#include "tests/app/course_editor_run.h"
#include "tests/app/pointer_events.h"

namespace {

using apptest::R;

class FullWindowFollow : public apptest::CourseEditorRoom {
protected:
    struct Rect {
        double x, y, w, h;
    };
    Rect Of(double id) { return {Num(id, "x"), Num(id, "y"), Num(id, "w"), Num(id, "h")}; }
    // The program's window made w x h, as a user or window manager does;
    // the room takes the size in the frame after.
    void Resize(int width, int height) {
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), width, height);
        ASSERT_TRUE(h.StepFrames(3));
    }
};

TEST_F(FullWindowFollow, TheCourseEditorIsLaidOutAgainInsideASmallerOrLargerWindow) {
    Resize(1280, 800);
    OpenCourse(false);
    ASSERT_EQ(h.RoomName(), "rm_course_editor");
    const double win = Window();
    const double e = E, m = M, g = R(h.Global("event_height_min"));
    const double openW = std::floor(59 * e), openH = std::floor(35 * e);
    struct Case {
        int w, h;
    } cases[] = {{900, 600}, {640, 420}, {1280, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Resize(c.w, c.h);
        ASSERT_EQ(rooms::Run_Room->m_width, c.w);
        // As it opens, capped to the room: the width at the room less 20,
        // the height at the room less two rows; centred.
        const Rect f = Of(win);
        const double w = std::min(openW, c.w - 20.0), hh = std::min(openH, c.h - 2 * e);
        EXPECT_EQ(f.w, w);
        EXPECT_EQ(f.h, hh);
        EXPECT_EQ(f.x, std::max(0.0, std::floor((c.w - w) / 2)));
        EXPECT_EQ(f.y, std::max(e, std::floor((c.h - hh) / 2)));
        EXPECT_EQ(Num(win, "w_start"), w) << "a resize by the grip starts from the new size";
        const Rect ok = Of(Num(win, "button_0")), cancel = Of(Num(win, "button_1"));
        EXPECT_EQ(cancel.x, std::floor(f.x + f.w - cancel.w - 5));
        EXPECT_EQ(cancel.y, std::floor(f.y + f.h - cancel.h - 5));
        EXPECT_EQ(ok.x, std::floor(f.x + f.w - ok.w - cancel.w - 15));
        // Drawn where they are: the close box's red under the pointer, the
        // footer buttons' faces in the window colour and the grip's dark
        // grey, all inside the room.
        const double closeX = f.x + f.w - m / 2, closeY = f.y + 3;
        h.Push(apptest::MotionEvent(int(closeX), int(closeY)));
        ASSERT_TRUE(h.StepFrames(2));
        const std::string colour = apptest::RgbText(Num(win, "color"));
        // The grip's longer line passes through its middle, (x + w - g / 2
        // - 1, y + h - g / 2 - 1).
        const std::string out = apptest::SurfacePython(
            h, "follow",
            "a = list(map(int, sys.argv[2:]))\n"
            "def at(x, y):\n"
            "  return '%02X%02X%02X' % img.getpixel((x, y)) if 0 <= x < img.width and 0 <= y < img.height else 'outside'\n"
            "for i in range(0, 6, 2): print(at(a[i], a[i+1]))\n"
            "near = [at(a[6] + dx, a[7] + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]\n"
            "print('404040' if '404040' in near else near[4])\n",
            {std::to_string(int(closeX)), std::to_string(int(closeY)), std::to_string(int(ok.x + 2)),
             std::to_string(int(ok.y + ok.h / 2)), std::to_string(int(cancel.x + cancel.w - 3)),
             std::to_string(int(cancel.y + cancel.h / 2)), std::to_string(int(std::floor(f.x + f.w - g / 2 - 1))),
             std::to_string(int(std::floor(f.y + f.h - g / 2 - 1)))});
        std::istringstream lines(out);
        std::string close, okFace, cancelFace, grip;
        lines >> close >> okFace >> cancelFace >> grip;
        EXPECT_EQ(close, apptest::RgbText(200)) << out;
        EXPECT_EQ(okFace, colour) << out;
        EXPECT_EQ(cancelFace, colour) << out;
        EXPECT_EQ(grip, "404040") << out;
    }
    // Cancel, clicked where it is drawn after one more shrink, closes the
    // window.
    Resize(900, 600);
    const Rect cancel = Of(Num(Window(), "button_1"));
    ASSERT_TRUE(h.StepFrames(30));  // past the second-click window
    Press(cancel.x + cancel.w / 2, cancel.y + cancel.h / 2);
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_NE(h.RoomName(), "rm_course_editor");
}

}  // namespace
