// Frames that a hover redraws only in part (the frame recording cuts the
// application surface to what changed) show what the same frames show drawn
// whole: the pointer walked from cell to cell over the month grid and over
// the day/week view, the application surface after each frame cut to its
// damage compared with the same frame drawn again whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/frame_replay.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"

namespace {

using calendartest::R;

struct HoverRedrawRun : calendartest::ViewRun {
    // Points along the middle of the rows of `object`'s rectangle (`rows`
    // rows, `columns` a row).
    std::vector<std::pair<int, int>> Cells(const char* object, int rows, int columns) {
        const double id = One(object);
        const double x = c.Num(id, "x"), y = c.Num(id, "y"), w = c.Num(id, "w"), h = c.Num(id, "h");
        std::vector<std::pair<int, int>> points;
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < columns; ++k)
                points.emplace_back(int(x + w * (k + 0.5) / columns), int(y + h * (r + 0.5) / rows));
        return points;
    }
    // The application surface as the last frame left it.
    std::string Surface(const char* stem) { return apptest::SurfaceRegionDigest(c.h, stem, 0, 0, 2048, 2048); }
    // Walks the pointer from point to point, the surface after each move
    // compared with the same frame drawn whole; the frames cut to their
    // damage are counted in `cut`.
    void Walk(const std::vector<std::pair<int, int>>& points, const char* stem, uint64_t* cut) {
        for (size_t i = 1; i < points.size(); ++i) {
            // Reading the surface disturbs the recording: two frames at the
            // last point draw it whole and settle it.
            PointerAt(points[i - 1].first, points[i - 1].second);
            PointerAt(points[i - 1].first, points[i - 1].second);
            const uint64_t before = kvplatform::FrameReplay_Counts().clipped;
            PointerAt(points[i].first, points[i].second);
            *cut += kvplatform::FrameReplay_Counts().clipped - before;
            const std::string kept = Surface(stem);
            kvplatform::FrameReplay_Disturb();
            ASSERT_TRUE(c.h.StepFrames(1));
            EXPECT_EQ(kept, Surface(stem)) << stem << ": hovered at " << points[i].first << "," << points[i].second;
        }
    }
};

class HoverRedraw : public ::testing::Test, protected HoverRedrawRun {};

TEST_F(HoverRedraw, CellsHoveredInTheMonthAndDayWeekViewsShowWhatTheFramesShowDrawnWhole) {
    Begin();
    ASSERT_TRUE(kvplatform::FrameReplay_Installed());
    c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
    ASSERT_TRUE(c.h.StepFrames(3));
    ASSERT_EQ(c.h.RoomName(), "rm_month");
    uint64_t cut = 0;
    Walk(Cells("ob_month", 2, 7), "month", &cut);
    EXPECT_GT(cut, 0u);  // the hover's frames were cut to what changed

    c.Set(Persistent(), "days", 7);
    c.h.CallBuiltin("room_goto", {c.Object("rm_day_week")});
    ASSERT_TRUE(c.h.StepFrames(3));
    ASSERT_EQ(c.h.RoomName(), "rm_day_week");
    Walk(Cells("ob_days_top", 1, 7), "strip", &cut);
    Walk(Cells("ob_days_bottom", 2, 7), "area", &cut);
}

// The day changes while the month view is shown: the day check moves
// today's mark to the new day's cell, and the frames after it, cut to what
// changed, show what the same frames drawn whole show. (The case's clock
// starts seconds before midnight and runs on.)
TEST_F(HoverRedraw, ANewDayMovesTodaysMarkAndTheFramesShowWhatTheyShowDrawnWhole) {
    Begin();
    c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
    ASSERT_TRUE(c.h.StepFrames(3));
    ASSERT_EQ(c.h.RoomName(), "rm_month");
    const double month = One("ob_month");
    const double x = c.Num(month, "x"), y = c.Num(month, "y"), cw = c.Num(month, "w") / 7, rh = c.Num(month, "h") / 6;
    const std::string accent = apptest::RgbText(R(c.h.Global("accent")));
    // The corner of the cell of `day` in the shown six weeks.
    const auto corner = [&](double day) {
        const int d = int(day - c.Num(month, "view_start_date"));
        return apptest::SurfacePixel(c.h, "new_day", int(x + (d % 7) * cw + 2), int(y + (d / 7) * rh + 2));
    };
    const double before = R(c.h.Global("today"));
    ASSERT_TRUE(c.h.StepFrames(2));
    ASSERT_EQ(corner(before), accent) << "no mark on today";
    // The day check runs every 15 seconds of frames; midnight comes first.
    for (int i = 0; i < 6000 && R(c.h.Global("today")) == before; ++i) {
        ASSERT_TRUE(c.h.StepFrames(1));
        usleep(2000);
    }
    ASSERT_EQ(R(c.h.Global("today")), before + 1) << "the day did not change";
    ASSERT_TRUE(c.h.StepFrames(2));
    const std::string kept = Surface("new_day");
    EXPECT_EQ(corner(before + 1), accent) << "the new day is not marked";
    EXPECT_NE(corner(before), accent) << "yesterday is still marked as today";
    kvplatform::FrameReplay_Disturb();
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(kept, Surface("new_day"));
}

}  // namespace
