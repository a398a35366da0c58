// The window module: letterbox offsets, window <-> room conversions through
// views (against numpy), which view a position belongs to, the empty
// drawable and empty view, displays and the window's return onto one.
#include "runtime/draw/scene/window_region.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "runtime/core/gui_space.h"
#include "runtime/draw/camera.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/run/runtime_services.h"
#include "tests/support/python_oracle.h"

namespace {

// Feeds the window module made-up screen sizes, views and pointer positions and checks the whole
// numbers it returns. Screen sets the drawable and the application surface, Room makes the running
// room, and View adds a camera and a view to it, so Room has to be called before View. The module
// reads its state from globals and hooks, which the fixture saves and puts back around each test.
// The pointer position sits in the two variables here, where hooks that capture nothing can read
// it.
int g_mouseX = 0, g_mouseY = 0;

// Each test starts from a 1280 x 960 drawable over a 640 x 480 surface, which have the same shape,
// so there are no bars until a test asks for another size.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        InstallRuntimeServices();
        // Saved after the services are installed and before the hooks are replaced, so TearDown
        // puts back the installed ones.
        m_input = g_WindowInput;
        m_platform = g_WindowPlatform;
        // Pointer 0 is the one that moves; other numbers read as 0.
        g_WindowInput.stepMouseX = [](int d) { return d == 0 ? g_mouseX : 0; };
        g_WindowInput.stepMouseY = [](int d) { return d == 0 ? g_mouseY : 0; };
        // Cameras and views live in global tables, so whatever an earlier test left there is
        // cleared first.
        g_CM.Clean();
        INITIALIZE_Graphics_Window();
        m_keep = g_KeepAspectRatio;
        m_dw = g_DeviceWidth;
        m_dh = g_DeviceHeight;
        m_gui = g_GuiSpace;
        rooms::g_GuiDisplay.displayScaleX = rooms::g_GuiDisplay.displayScaleY = 1;
        Screen(1280, 960, 640, 480, true);
    }
    void TearDown() override {
        // Cleared before the room is freed, so the global never points at a destroyed room.
        rooms::Run_Room = nullptr;
        m_room.reset();
        g_CM.Clean();
        GR_View_Undefine_All();
        g_KeepAspectRatio = m_keep;
        g_DeviceWidth = m_dw;
        g_DeviceHeight = m_dh;
        g_GuiSpace = m_gui;
        g_WindowInput = m_input;
        g_WindowPlatform = m_platform;
    }
    // dw and dh are the drawable, aw and ah the application surface; keep asks for bars instead of
    // stretching.
    static void Screen(int dw, int dh, int aw, int ah, bool keep) {
        g_DeviceWidth = dw;
        g_DeviceHeight = dh;
        g_GuiSpace.applicationWidth = aw;
        g_GuiSpace.applicationHeight = ah;
        g_KeepAspectRatio = keep;
        g_bUsingAppSurface = true;
    }
    // A new room replaces and frees the one before it. All its views start hidden, so the ones a
    // test adds through View are the candidates.
    rooms::CRoom* Room(int w, int h) {
        m_room = std::make_unique<rooms::CRoom>();
        m_room->m_width = w;
        m_room->m_height = h;
        for (auto* v : m_room->m_views) v->visible = false;
        rooms::Run_Room = m_room.get();
        return m_room.get();
    }
    // A visible view of the room with a 2D camera of the rectangle.
    int View(int index, float px, float py, float pw, float ph, float vx, float vy, float vw, float vh,
             float angle = 0) {
        CCamera* c = g_CM.CreateCamera();
        c->SetViewX(vx);
        c->SetViewY(vy);
        c->SetViewWidth(vw);
        c->SetViewHeight(vh);
        c->SetViewAngle(angle);
        // Built after the rectangle and angle are set, since the matrices are made from them.
        c->BuildView();
        m_room->m_views[index]->visible = true;
        m_room->m_views[index]->cameraId = c->GetID();
        // The view is entered twice with the same camera: in the room's own list and in the window
        // module's table, which holds the port and the view rectangle.
        GR_Window_View_Define(index, px, py, pw, ph, vx, vy, vw, vh, angle, -1, c->GetID());
        return c->GetID();
    }
    std::unique_ptr<rooms::CRoom> m_room;
    SWindowInput m_input;
    SWindowPlatform m_platform;
    SVXGuiSpace m_gui;
    bool m_keep = false;
    int m_dw = 0, m_dh = 0;
};

// For 1280 x 720 the scale is 720 / 480 = 1.5, the picture 640 x 1.5 = 960 wide, and each bar
// (1280 - 960) / 2 = 160, so the right edge is 1120. At 643 wide the bar is 1.5 and rounds to 2.
TEST_F(Window, LetterboxOffsetsAndTheCoveredRectangle) {
    const struct {
        int dw, dh, aw, ah;
        bool keep;
        int left, top, right, bottom;
    } cases[] = {
        {1280, 720, 640, 480, true, 160, 0, 1120, 720},
        {1280, 720, 640, 480, false, 0, 0, 1280, 720},
        {640, 960, 640, 480, true, 0, 240, 640, 720},
        {641, 480, 640, 480, true, 0, 0, 640, 480},  // half a pixel each side: ties to even
        {643, 480, 640, 480, true, 2, 0, 642, 480},
        {0, 0, 640, 480, true, 0, 0, 0, 0},  // minimised: nothing to divide by
    };
    for (const auto& c : cases) {
        Screen(c.dw, c.dh, c.aw, c.ah, c.keep);
        // Started at -9, so an output that is never written shows; even the minimised window must
        // write its zeros.
        int l = -9, t = -9, r = -9, b = -9;
        Get_FullScreenOffset(&l, &t, &r, &b);
        EXPECT_EQ(l, c.left) << c.dw << "x" << c.dh << " keep " << c.keep;
        EXPECT_EQ(t, c.top) << c.dw << "x" << c.dh;
        EXPECT_EQ(r, c.right) << c.dw << "x" << c.dh;
        EXPECT_EQ(b, c.bottom) << c.dw << "x" << c.dh;
    }
}

TEST_F(Window, RotatedViewConversionsMatchNumpy) {
    Room(2000, 2000);
    Screen(1280, 720, 640, 480, true);  // bars of 160 at the sides
    // Port 400 x 300 at (40, 30), showing 200 x 150 of the room from (300, 200), turned by 30
    // degrees.
    View(0, 40, 30, 400, 300, 300, 200, 200, 150, 30);
    // The script works out the same conversion on its own in double precision. Window (180, 10)
    // gives int(20 x 640 / 960) - 40 = -27 and int(10 x 480 / 720) - 30 = -24, so positions
    // outside the port are covered too. int() cuts towards zero, also after the 0.5 is added.
    const std::string out = kvtest::Python(R"(
import numpy as np
vx, vy, vw, vh, ang = 300.0, 200.0, 200.0, 150.0, 30.0
px0, py0, pw, ph = 40.0, 30.0, 400.0, 300.0
aw, ah, dw, dh, offx = 640.0, 480.0, 1280.0, 720.0, 160
cx, cy = vx + vw / 2, vy + vh / 2
a = np.float32(ang) * np.float32(-0.017453292)
eye = np.array([cx, cy, -16000.0]); at = np.array([cx, cy, 0.0]); up = np.array([np.sin(a), np.cos(a), 0.0])
z = (at - eye) / np.linalg.norm(at - eye); x = np.cross(up, z); x /= np.linalg.norm(x); y = np.cross(z, x)
V = np.identity(4); V[:3, 0] = x; V[:3, 1] = y; V[:3, 2] = z
V[3, :3] = [-x.dot(eye), -y.dot(eye), -z.dot(eye)]
P = np.zeros((4, 4)); P[0, 0] = 2 / vw; P[1, 1] = 2 / vh; P[2, 2] = 1 / 32000.0; P[3, 3] = 1
M = np.linalg.inv(V @ P)
for wx in range(180, 1100, 97):
    for wy in range(10, 700, 83):
        px = int(aw / (dw - 2 * offx) * (wx - offx)) - int(px0)
        py = int(ah / dh * wy) - int(py0)
        nx, ny = px / pw * 2 - 1, py / ph * 2 - 1
        rx = int(M[0, 0] * nx + M[1, 0] * ny + M[3, 0] + 0.5)
        ry = int(M[0, 1] * nx + M[1, 1] * ny + M[3, 1] + 0.5)
        print(wx, wy, px, py, rx, ry)
)");
    std::istringstream in(out);
    int wx, wy, px, py, rx, ry, n = 0;
    while (in >> wx >> wy >> px >> py >> rx >> ry) {
        ++n;
        int gx = -1, gy = -1;
        // With false the result is relative to the port's corner; with true, below, it is a room
        // position.
        GR_Window_View_Convert(0, wx, wy, &gx, &gy, false);
        EXPECT_EQ(gx, px) << wx << "," << wy;
        EXPECT_EQ(gy, py) << wx << "," << wy;
        GR_Window_View_Convert(0, wx, wy, &gx, &gy, true);
        // The camera keeps single-precision matrices: a half-way value may round the other way.
        EXPECT_NEAR(gx, rx, 1) << wx << "," << wy;
        EXPECT_NEAR(gy, ry, 1) << wx << "," << wy;
        // And back: the room position maps into the window near where it came from.
        int bx = 0, by = 0;
        // The way back ends in application surface pixels, not window pixels: the port's corner is
        // added again, hence + 40 and + 30. One room unit covers 400 / 200 = 2 of them, so a
        // position rounded to whole units can miss by about that much.
        GR_Window_View_Convert_World(0, float(gx), float(gy), &bx, &by);
        EXPECT_NEAR(bx, px + 40, 2) << wx << "," << wy;
        EXPECT_NEAR(by, py + 30, 2) << wx << "," << wy;
    }
    // Ten columns by nine rows. Without this count, a script that printed nothing would pass with
    // no comparison made.
    EXPECT_EQ(n, 90);
}

TEST_F(Window, ThePositionGoesThroughTheTopmostViewUnderIt) {
    Screen(640, 480, 640, 480, false);
    Room(1000, 1000);
    View(1, 0, 0, 320, 240, 0, 0, 320, 240);
    View(2, 160, 120, 320, 240, 500, 500, 320, 240);
    int rx = 0, ry = 0;
    // The ports overlap from (160, 120) to (320, 240), and the higher view number wins there.
    EXPECT_EQ(GR_Window_Views_Get_ID(200, 150), 2) << "both contain it";
    GR_Window_Views_Convert(200, 150, &rx, &ry, true);
    // 500 + (200 - 160) = 540, and 500 + (150 - 120) = 530 below.
    EXPECT_EQ(rx, 540);
    EXPECT_EQ(ry, 530);
    EXPECT_EQ(GR_Window_Views_Get_ID(10, 10), 1);
    GR_Window_Views_Convert(10, 10, &rx, &ry, true);
    EXPECT_EQ(rx, 10);
    // Outside every port: through the lowest-numbered candidate.
    EXPECT_EQ(GR_Window_Views_Get_ID(600, 20), -1);
    // View 1 maps one to one from the origin, so the position comes back unchanged; view 2 would
    // have given (940, 400).
    GR_Window_Views_Convert(600, 20, &rx, &ry, true);
    EXPECT_EQ(rx, 600);
    EXPECT_EQ(ry, 20);
    EXPECT_NE(GetViewForMouse(200, 150, &rx, &ry, true), nullptr);
    // A view drawing into a surface is no candidate.
    m_room->m_views[2]->surfaceId = 3;
    // With view 2 out of the running, the same point now belongs to view 1 beneath it.
    EXPECT_EQ(GR_Window_Views_Get_ID(200, 150), 1);
}

TEST_F(Window, WithoutViewsTheRoomSizeScalesAndWithoutARoomTheWindowStands) {
    Screen(1280, 720, 640, 480, true);
    int rx = 0, ry = 0;
    // No room is running yet, so there is no room size to scale to.
    GR_Window_Views_Convert(400, 100, &rx, &ry, true);
    EXPECT_EQ(rx, 240) << "no room: minus the bar";
    EXPECT_EQ(ry, 100);
    Room(320, 240);
    GR_Window_Views_Convert(400, 100, &rx, &ry, true);
    EXPECT_EQ(rx, 80);  // (400 - 160) x 320 / 960
    EXPECT_EQ(ry, 33);  // 100 x 240 / 720
    g_mouseX = 400;
    g_mouseY = 100;
    // The pointer hook supplies 400, which takes the same path as the call above and gives the
    // same 80.
    EXPECT_EQ(GR_Window_Views_Mouse_Get_X(0), 80);
    EXPECT_EQ(GR_Window_Views_Mouse_Get_Y(12), 0) << "no pointer 12";
}

TEST_F(Window, AnEmptyDrawableOrViewLeavesTheOutputsUntouched) {
    Room(1000, 1000);
    View(0, 0, 0, 320, 240, 0, 0, 320, 240);
    View(1, 0, 0, 0, 0, 0, 0, 320, 240);  // empty port
    View(2, 0, 0, 320, 240, 0, 0, 0, 0);  // empty view rectangle
    g_mouseX = 50;
    g_mouseY = 60;
    // View 9 was never defined, and 40 lies beyond the end of the table. Both are refused like the
    // empty ones.
    const struct {
        const char* what;
        int dw, dh, view;
    } cases[] = {
        {"minimised window", 0, 0, 0},
        {"empty port", 640, 480, 1},
        {"undefined view", 640, 480, 9},
        {"view out of range", 640, 480, 40},
    };
    for (const auto& c : cases) {
        Screen(c.dw, c.dh, 640, 480, true);
        // -7 is no plausible result, so it shows whether the outputs were written.
        int rx = -7, ry = -7;
        GR_Window_View_Convert(c.view, 50, 60, &rx, &ry, true);
        EXPECT_EQ(rx, -7) << c.what;
        EXPECT_EQ(ry, -7) << c.what;
        // The getter hands back the window position itself when the conversion has nothing to work
        // with.
        EXPECT_EQ(GR_Window_View_Mouse_Get_X(c.view), 50) << c.what << ": the window position stands";
    }
    Screen(0, 0, 640, 480, true);
    int rx = -7, ry = -7;
    GR_Window_Views_Convert(50, 60, &rx, &ry, true);
    EXPECT_EQ(rx, -7) << "no infinity becomes a position";
    Screen(640, 480, 640, 480, true);
    int wx = 0, wy = 0;
    GR_Window_View_Convert_World(2, 10.5f, 11.5f, &wx, &wy);
    EXPECT_EQ(wx, 10) << "an empty view rectangle gives the rounded position (ties to even)";
    EXPECT_EQ(wy, 12);
}

TEST_F(Window, DisplaysOfAWindowAndItsReturnOntoTheNearest) {
    // Eight numbers describe a display, and the last four are its left, top, right and bottom
    // edges: the second display below runs from 1920 to 3840.
    const double one[8] = {0, 0, 0, 0, 0, 0, 1920, 1080};
    // The window lies wholly to the right of the display. That gives -1 unless the last argument
    // asks for the nearest one, and with no displays it is -1 even then.
    EXPECT_EQ(GetDisplayFromWindow(3000, 100, 300, 200, 1, one, false), -1);
    EXPECT_EQ(GetDisplayFromWindow(3000, 100, 300, 200, 1, one, true), 0);
    EXPECT_EQ(GetDisplayFromWindow(3000, 100, 300, 200, 0, one, true), -1);
    const double two[16] = {0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3840, 1080};
    // The window spans 1800 to 2100: 120 columns on the first display, 180 on the second. The next
    // one spans 1820 to 2020, with 100 on each.
    EXPECT_EQ(GetDisplayFromWindow(1800, 0, 300, 200, 2, two, false), 1) << "more of it on the second";
    EXPECT_EQ(GetDisplayFromWindow(1820, 0, 200, 200, 2, two, false), 0) << "a tie goes to the first";

    // Static, so the hooks below can reach the position without capturing anything.
    static int s_x, s_y;
    s_x = 3000, s_y = 100;
    g_DeviceWidth = 300;
    g_DeviceHeight = 200;
    g_WindowPlatform.getX = [] { return s_x; };
    g_WindowPlatform.getY = [] { return s_y; };
    g_WindowPlatform.setPosition = [](int x, int y) { s_x = x, s_y = y; };
    // The rectangles go out in a block from malloc, as a local array would be gone on return; the
    // result is the number of displays.
    g_WindowPlatform.visibleRects = [](double, double, double, double, double** out) {
        *out = static_cast<double*>(std::malloc(8 * sizeof(double)));
        const double screen[8] = {0, 0, 0, 0, 0, 0, 1920, 1080};
        std::memcpy(*out, screen, sizeof screen);
        return 1;
    };
    EnsureWindowIsVisible();
    // Moved just far enough for its right edge to meet the display's: 1920 - 300 = 1620. The
    // height already fits, so y stays.
    EXPECT_EQ(s_x, 1620);
    EXPECT_EQ(s_y, 100);
}

TEST_F(Window, ViewTableCountsDefinedEntries) {
    GR_Window_View_Define(3, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1, -1);
    GR_Window_View_Define(3, 0, 0, 2, 2, 0, 0, 1, 1, 0, -1, -1);
    GR_Window_View_Define(32, 0, 0, 2, 2, 0, 0, 1, 1, 0, -1, -1);
    GR_Window_View_Define(-1, 0, 0, 2, 2, 0, 0, 1, 1, 0, -1, -1);
    // Defining view 3 again replaces its values without counting twice, and 32 and -1 fall outside
    // the table and are ignored.
    EXPECT_EQ(_views_count, 1);
    EXPECT_EQ(_views[3].portWidth, 2);
    GR_Window_View_UnDefine(3);
    GR_Window_View_UnDefine(3);
    // Removing the same view twice lowers the count once, so it cannot drop below 0.
    EXPECT_EQ(_views_count, 0);
    int gx = 0, gy = 0;
    Screen(800, 600, 640, 480, false);
    g_GuiSpace.guiWidth = 400;
    g_GuiSpace.guiHeight = -1;
    GR_Window_GUI_Convert(799, 599, &gx, &gy);
    // 799 x 400 / 800 = 399.5, cut down to 399.
    EXPECT_EQ(gx, 399);
    EXPECT_EQ(gy, 599) << "a negative GUI size follows the window";
}

}  // namespace
