// The workload curve editor through Tavrin's own start-up, driven by pointer
// events: adding a point on the curve and dragging it, end points that move
// only up and down and stay, deleting an inner point in the zone right of
// the box, snapping to the middle line, the quick second click, a modal
// dialog that stops presses, and the grid and path freed with the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/main_window.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/kvl/kvl.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/pointer_events.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

constexpr double kX = 200, kY = 150, kW = 300;

class CurveEditor : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Start());
        int w = 0, hh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &w, &hh);
        ASSERT_NE(rooms::Run_Room, nullptr);
        scaleX = w / double(rooms::Run_Room->m_width);
        scaleY = hh / double(rooms::Run_Room->m_height);
        editor = R(h.CallBuiltin("instance_create_layer", {kX, kY, "la_10", Object("ob_path")}));
        Set("w", kW);
        boxH = Num("h");
        ASSERT_GT(boxH, 0);
        // The owner's end points, then the path from them.
        Grid(0, 0, 0);
        Grid(1, kW, 0);
        UserEvent(0);
        ASSERT_EQ(Points(), 2);
        ASSERT_TRUE(h.StepFrames(1));
    }
    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    void Set(const char* name, const OwnedValue& v) { h.CallBuiltin("variable_instance_set", {editor, name, v}); }
    double Num(const char* name) { return R(h.CallBuiltin("variable_instance_get", {editor, name})); }
    OwnedValue GridId() { return h.CallBuiltin("variable_instance_get", {editor, "points"}); }
    OwnedValue PathId() { return h.CallBuiltin("variable_instance_get", {editor, "path"}); }
    void Grid(int row, double x, double y) {
        h.CallBuiltin("ds_grid_set", {GridId(), 0, row, x});
        h.CallBuiltin("ds_grid_set", {GridId(), 1, row, y});
    }
    void UserEvent(int n) {
        CInstance* inst = CInstance::Find(int(editor));
        gamedata::Perform_Event(inst, inst, 7, 10 + n);
    }
    int Points() { return int(R(h.CallBuiltin("path_get_number", {PathId()}))); }
    std::pair<double, double> Point(int j) {
        return {R(h.CallBuiltin("path_get_point_x", {PathId(), j})),
                R(h.CallBuiltin("path_get_point_y", {PathId(), j}))};
    }
    // Room pixels of a curve point.
    double Sx(double x) const { return kX + x; }
    double Sy(double y) const { return kY + boxH / 2 + y; }

    int Wx(double x) const { return int(std::lround(x * scaleX)); }
    int Wy(double y) const { return int(std::lround(y * scaleY)); }
    void Button(double x, double y, bool down) {
        h.Push(apptest::MotionEvent(Wx(x), Wy(y)));
        h.Push(apptest::LeftButtonEvent(Wx(x), Wy(y), down));
        ASSERT_TRUE(h.StepFrames(1));
    }
    void MoveHeld(double x, double y) {
        h.Push(apptest::MotionEvent(Wx(x), Wy(y)));
        ASSERT_TRUE(h.StepFrames(2));
    }
    // A press at (x0, y0), held to (x1, y1), released there.
    void Drag(double x0, double y0, double x1, double y1) {
        Button(x0, y0, true);
        MoveHeld(x1, y1);
        Button(x1, y1, false);
        ASSERT_TRUE(h.StepFrames(40));  // past the second-click window
    }

    TavrinHarness h;
    double editor = -1, boxH = 0, scaleX = 1, scaleY = 1;
};

TEST_F(CurveEditor, PointsAreAddedDraggedSnappedAndDeleted) {
    // A press on the middle of the flat curve adds a point there and drags
    // it: up 30 pixels.
    Drag(Sx(150), Sy(0), Sx(150), Sy(-30));
    ASSERT_EQ(Points(), 3);
    EXPECT_NEAR(Point(1).first, 150, 1);
    EXPECT_NEAR(Point(1).second, -30, 1);
    EXPECT_EQ(Num("selected"), -1);
    EXPECT_EQ(Num("dragging"), -1);

    // Within 6 pixels of the middle line it snaps to it.
    Drag(Sx(150), Sy(-30), Sx(150), Sy(-4));
    EXPECT_EQ(Point(1).second, 0);
    Drag(Sx(150), Sy(0), Sx(150), Sy(-20));

    // Held past the top edge: at the edge.
    Drag(Sx(150), Sy(-20), Sx(150), kY - 40);
    EXPECT_NEAR(Point(1).second, -boxH / 2, 1e-9);

    // An end point moves only up and down, and the delete zone keeps it.
    Drag(Sx(0), Sy(0), Sx(kW + 10), Sy(20));
    ASSERT_EQ(Points(), 3);
    EXPECT_EQ(Point(0).first, 0);
    EXPECT_NEAR(Point(0).second, 20, 1);

    // Dragged right, an inner point stops 14 pixels before the end point;
    // released 4 pixels right of the box it stays, at 5 it goes.
    Button(Sx(150), Sy(-boxH / 2), true);
    MoveHeld(Sx(kW + 4), Sy(-boxH / 2));
    EXPECT_NEAR(Point(1).first, kW - 14, 1e-9);
    Button(Sx(kW + 4), Sy(-boxH / 2), false);
    ASSERT_TRUE(h.StepFrames(40));
    ASSERT_EQ(Points(), 3);
    Drag(Sx(kW - 14), Sy(-boxH / 2), Sx(kW + 5), Sy(-boxH / 2));
    ASSERT_EQ(Points(), 2);
    EXPECT_EQ(Point(1).first, kW);

    // With a modal message open a press adds nothing.
    const OwnedValue dialog = h.CallBuiltin("instance_create_layer", {0, 0, "la_11", Object("ob_window_statement")});
    ASSERT_TRUE(h.StepFrames(1));
    Drag(Sx(100), Sy(13), Sx(100), Sy(-30));
    EXPECT_EQ(Points(), 2);
    h.CallBuiltin("instance_destroy", {dialog});
    ASSERT_TRUE(h.StepFrames(1));
}

TEST_F(CurveEditor, ASecondClickPutsAPointBackOnTheMiddleLine) {
    Drag(Sx(100), Sy(0), Sx(100), Sy(-30));
    ASSERT_EQ(Points(), 3);
    ASSERT_NEAR(Point(1).second, -30, 1);
    // Two quick clicks 4 pixels from the point.
    for (int i = 0; i < 2; ++i) {
        Button(Sx(100) + 4, Sy(-30), true);
        Button(Sx(100) + 4, Sy(-30), false);
    }
    EXPECT_EQ(Point(1).second, 0);
    EXPECT_EQ(Points(), 3);
}

TEST_F(CurveEditor, TheGridAndThePathGoWithTheEditor) {
    const OwnedValue grid = GridId(), path = PathId();
    h.CallBuiltin("instance_destroy", {editor});
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(R(h.CallBuiltin("ds_exists", {grid, 5})), 0);
    EXPECT_EQ(R(h.CallBuiltin("path_exists", {path})), 0);
}

}  // namespace
