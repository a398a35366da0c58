// Motion grids: the table, cells and rectangles, instances, the path search
// against a plain breadth-first search on random grids, the queue's growth,
// drawing, the ds_grid conversions and the checks of grid creation.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/game/game_assets.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/run/motion/motion_grid.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/method.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

using gamedata::CPath;
using Points = std::vector<std::pair<float, float>>;

Points PointsOf(const CPath& path) {
    Points out;
    for (int i = 0; i < path.GetCount(); ++i) out.push_back({path.GetPoint(i).x, path.GetPoint(i).y});
    return out;
}

using kvtest::ErrorOf;

class MotionGrid : public insttest::Instances {
protected:
    void TearDown() override {
        FINALIZE_Motion_Grid();
        Instances::TearDown();
    }
    // Cells of grid `id` as rows of '#' (forbidden) and '.', row by row.
    static std::string Picture(int id) {
        std::string out;
        const CGrid* g = gridstruct[id];
        for (int v = 0; v < g->m_vcells; ++v) {
            for (int h = 0; h < g->m_hcells; ++h) out += Motion_Grid_GetCell(id, h, v) < 0 ? '#' : '.';
            out += '\n';
        }
        return out;
    }
};

// The moves of the shortest path between two cells over free cells: the
// four neighbours, and with `diagonal` the four diagonals whose two
// orthogonal neighbours are both free; -1 when unreachable.
int PlainSearch(const std::vector<int>& cells, int H, int V, int start, int goal, bool diagonal) {
    std::vector<int> dist(cells.size(), -1);
    std::deque<int> queue{start};
    dist[size_t(start)] = 0;
    auto freeAt = [&](int h, int v) { return h >= 0 && h < H && v >= 0 && v < V && cells[size_t(h * V + v)] == 0; };
    while (!queue.empty()) {
        const int c = queue.front();
        queue.pop_front();
        const int h = c / V, v = c % V;
        for (int dh = -1; dh <= 1; ++dh)
            for (int dv = -1; dv <= 1; ++dv) {
                if ((dh == 0 && dv == 0) || (!diagonal && dh && dv)) continue;
                if (!freeAt(h + dh, v + dv) || (dh && dv && !(freeAt(h + dh, v) && freeAt(h, v + dv)))) continue;
                const int n = (h + dh) * V + v + dv;
                if (dist[size_t(n)] < 0) {
                    dist[size_t(n)] = dist[size_t(c)] + 1;
                    queue.push_back(n);
                }
            }
    }
    return dist[size_t(goal)];
}

TEST_F(MotionGrid, TableReusesTheLowestEmptySlotAndCounts) {
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 1);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 2);
    Motion_Grid_Destroy(1);
    Motion_Grid_Destroy(1);
    int highest = 0, slots = 0;
    EXPECT_EQ(CountMpGridEntries(highest, slots), 2);
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(slots, 3);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 1);
    // Ids naming no grid, and cells outside, do nothing.
    for (int id : {-1, 3, 99}) {
        Motion_Grid_AddCell(id, 0, 0);
        EXPECT_EQ(Motion_Grid_GetCell(id, 0, 0), -1);
        CPath path;
        EXPECT_FALSE(Motion_Grid_Path(id, &path, 0, 0, 4, 4, false));
    }
    Motion_Grid_AddCell(0, 2, 0);
    Motion_Grid_AddCell(0, 1, 1);
    EXPECT_EQ(Motion_Grid_GetCell(0, 1, 1), -1);
    EXPECT_EQ(Motion_Grid_GetCell(0, 2, 0), -1) << "outside";
    Motion_Grid_ClearCell(0, 1, 1);
    EXPECT_EQ(Motion_Grid_GetCell(0, 1, 1), 0);
}

// Sizes below 1, and cell counts that do not fit, make nothing.
TEST_F(MotionGrid, CreationRefusesSizesThatCannotMakeAGrid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double h, v, w, ht;
        const char* error;
    } cases[] = {{0, 4, 8, 8, "at least 1"},     {4, -1, 8, 8, "at least 1"},       {4, 4, 0, 8, "at least 1"},
                 {4, 4, 8, 0.5, "at least 1"},   {nan, 4, 8, 8, "at least 1"},      {65536, 65536, 1, 1, "too many"},
                 {1e10, 1e10, 1, 1, "too many"}, {2147483647, 2, 1, 1, "too many"}, {8192, 16385, 1, 1, "too many"}};
    for (const Case& c : cases) {
        int id = -1;  // stays when the error is thrown
        EXPECT_NE(ErrorOf([&] { id = Motion_Grid_Create(0, 0, c.h, c.v, c.w, c.ht); }).find(c.error), std::string::npos)
            << c.h << " x " << c.v;
        EXPECT_EQ(id, -1);
    }
    EXPECT_EQ(gridcount, 0);
    EXPECT_EQ(Motion_Grid_Create(-10, -10, 1, 1, 1, 1), 0);
}

TEST_F(MotionGrid, RectanglesTouchTheCellsTheyCover) {
    const int id = Motion_Grid_Create(0, 0, 4, 3, 32, 32);
    Motion_Grid_AddRectangle(id, -40, 10, -5, 20);  // -40 / 32 and -5 / 32 truncate to -1 and 0
    EXPECT_EQ(Picture(id), "#...\n....\n....\n");
    Motion_Grid_AddRectangle(id, 200, 90, 70, 40);  // corners swapped, clamped on the right
    EXPECT_EQ(Picture(id), "#...\n..##\n..##\n");
    Motion_Grid_ClearRectangle(id, 100, 70, 100, 70);
    EXPECT_EQ(Picture(id), "#...\n..##\n..#.\n");
    Motion_Grid_AddRectangle(id, 1000, 0, 2000, 100);
    EXPECT_EQ(Picture(id), "#...\n..##\n..#.\n") << "entirely right of the grid";
    Motion_Grid_ClearAll(id);
    EXPECT_EQ(Picture(id), "....\n....\n....\n");
}

// Box only: every cell of the box; a rotated-rectangle mask: only the cells
// the rotated mask meets.
TEST_F(MotionGrid, InstancesForbidTheirBoxOrTheCellsTheirMaskMeets) {
    const int precise = AddSprite(0, 0, 63, 63, 32, 32, SPRITE_MASK_PRECISE);
    const int rotated = AddSprite(0, 0, 63, 7, 32, 4, SPRITE_MASK_ROTATED_RECT);
    CInstance* a = Make(AddObject("a", gamedata::OBJECT_FLAG_VISIBLE, precise), 64, 64);
    CInstance* b = Make(AddObject("b", gamedata::OBJECT_FLAG_VISIBLE, rotated), 64, 64);
    b->SetImageAngle(45);
    const int id = Motion_Grid_Create(0, 0, 8, 8, 16, 16);
    Motion_Grid_AddInstance(id, a, false);
    EXPECT_EQ(Picture(id), "........\n........\n..####..\n..####..\n..####..\n..####..\n........\n........\n");
    Motion_Grid_ClearAll(id);
    Motion_Grid_AddInstance(id, b, false);
    const std::string diagonal = Picture(id);
    EXPECT_EQ(diagonal[2 * 9 + 2], '.') << "a box corner the rotated bar misses\n" << diagonal;
    EXPECT_EQ(diagonal[2 * 9 + 5], '#') << diagonal;
    EXPECT_EQ(diagonal[5 * 9 + 2], '#') << diagonal;
}

TEST_F(MotionGrid, PathsOnAnEmpty3By3Grid) {
    const int id = Motion_Grid_Create(0, 0, 3, 3, 32, 32);
    CPath path;
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 16, 16, 80, 80, false));
    EXPECT_EQ(PointsOf(path), (Points{{16, 16}, {16, 48}, {16, 80}, {48, 80}, {80, 80}}));
    EXPECT_EQ(path.GetKind(), 0);
    EXPECT_FALSE(path.GetClosed());
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 16, 16, 80, 80, true));
    EXPECT_EQ(PointsOf(path), (Points{{16, 16}, {48, 48}, {80, 80}}));
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 3, 5, 20, 30, true));
    EXPECT_EQ(PointsOf(path), (Points{{3, 5}, {20, 30}})) << "start and goal in one cell";
    EXPECT_EQ(Picture(id), "...\n...\n...\n");
}

// A diagonal is open only while both orthogonal cells on its side are
// still unlabelled: here the move from (1, 1) up-right to (2, 0) is refused
// because (2, 1) was already reached round the other side of (1, 2), so
// (2, 0) is labelled one step later and the path goes through (1, 0).
TEST_F(MotionGrid, DiagonalsNeedUnlabelledOrthogonalCells) {
    const int id = Motion_Grid_Create(0, 0, 3, 4, 32, 32);
    Motion_Grid_AddCell(id, 0, 0);
    Motion_Grid_AddCell(id, 1, 2);
    CPath path;
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 16, 112, 80, 16, true));
    EXPECT_EQ(PointsOf(path), (Points{{16, 112}, {16, 80}, {16, 48}, {48, 48}, {48, 16}, {80, 16}}));
    EXPECT_EQ(Picture(id), "#..\n...\n.#.\n...\n");
}

TEST_F(MotionGrid, BlockedOrOutsideEndsLeaveThePathAlone) {
    const int id = Motion_Grid_Create(0, 0, 3, 3, 32, 32);
    Motion_Grid_AddCell(id, 2, 2);
    Motion_Grid_AddRectangle(id, 0, 64, 64, 64);
    CPath path;
    path.AddPoint(1, 2, 3);
    const Points before = PointsOf(path);
    EXPECT_FALSE(Motion_Grid_Path(id, &path, 16, 16, 80, 80, false)) << "goal forbidden";
    EXPECT_FALSE(Motion_Grid_Path(id, &path, 80, 80, 16, 16, false)) << "start forbidden";
    EXPECT_FALSE(Motion_Grid_Path(id, &path, 16, 16, 200, 16, false)) << "goal outside";
    EXPECT_FALSE(Motion_Grid_Path(id, &path, 16, -40, 16, 16, false)) << "start outside";
    Motion_Grid_ClearRectangle(id, 0, 64, 95, 95);
    Motion_Grid_AddRectangle(id, 32, 0, 32, 95);  // column 1
    EXPECT_FALSE(Motion_Grid_Path(id, &path, 16, 16, 80, 80, true)) << "walled off";
    EXPECT_FALSE(Motion_Grid_Path(id, &path, 16, 16, 80, 80, false));
    EXPECT_EQ(Picture(id), ".#.\n.#.\n.#.\n");
    EXPECT_EQ(PointsOf(path), before);
    EXPECT_FALSE(Motion_Grid_Path(id, nullptr, 16, 16, 16, 16, false));
}

// Random grids: without diagonals the path is as long as the plain
// search's shortest; with them it is no shorter than the shortest with
// diagonals and no longer than the shortest without (a diagonal is taken only
// into cells whose orthogonal neighbours are still unlabelled). Every step
// moves to a free neighbour (diagonals never across a forbidden corner), and
// the cells are as they were.
TEST_F(MotionGrid, RandomGridPathsStayWithinTheirBoundsWithoutCornerCutting) {
    std::mt19937 rng(17);
    int found = 0;
    for (int round = 0; round < 60; ++round) {
        const int H = 5 + int(rng() % 40), V = 5 + int(rng() % 40), cell = 1 + int(rng() % 20);
        const int left = int(rng() % 100) - 50, top = int(rng() % 100) - 50;
        const bool diagonal = round % 2;
        const int id = Motion_Grid_Create(left, top, H, V, cell, cell);
        std::vector<int> cells(size_t(H * V), 0);
        const unsigned density = 15 + rng() % 30;
        for (int h = 0; h < H; ++h)
            for (int v = 0; v < V; ++v)
                if (rng() % 100 < density) {
                    Motion_Grid_AddCell(id, h, v);
                    cells[size_t(h * V + v)] = -1;
                }
        const std::string before = Picture(id);
        for (int pair = 0; pair < 10; ++pair) {
            const int hs = int(rng() % H), vs = int(rng() % V), hg = int(rng() % H), vg = int(rng() % V);
            if (cells[size_t(hs * V + vs)] || cells[size_t(hg * V + vg)]) continue;
            const double xs = left + hs * cell + cell / 2, ys = top + vs * cell, xg = left + hg * cell,
                         yg = top + vg * cell;
            CPath path;
            const bool ok = Motion_Grid_Path(id, &path, xs, ys, xg, yg, diagonal);
            const int expect = PlainSearch(cells, H, V, hs * V + vs, hg * V + vg, diagonal);
            const int longest = PlainSearch(cells, H, V, hs * V + vs, hg * V + vg, false);
            SCOPED_TRACE(testing::Message() << "round " << round << " from " << hs << "," << vs << " to " << hg << ","
                                            << vg << " diagonal " << diagonal);
            ASSERT_EQ(ok, expect >= 0);
            EXPECT_EQ(Picture(id), before) << "labels left behind";
            if (!ok) continue;
            ++found;
            const Points p = PointsOf(path);
            const int moves = int(p.size()) - 1;
            if (expect == 0) {
                ASSERT_EQ(p.size(), 2u);
            } else {
                ASSERT_GE(moves, expect);
                ASSERT_LE(moves, longest);
            }
            // Cells of the centres between the ends, with the ends' cells.
            std::vector<std::pair<int, int>> walk{{hs, vs}};
            for (size_t i = 1; i + 1 < p.size(); ++i)
                walk.push_back(
                    {int(std::floor((p[i].first - left) / cell)), int(std::floor((p[i].second - top) / cell))});
            walk.push_back({hg, vg});
            for (size_t i = 1; i < walk.size(); ++i) {
                const auto [h0, v0] = walk[i - 1];
                const auto [h1, v1] = walk[i];
                const int dh = h1 - h0, dv = v1 - v0;
                if (expect == 0) break;
                ASSERT_TRUE(std::abs(dh) <= 1 && std::abs(dv) <= 1 && (dh || dv) && (diagonal || !(dh && dv)));
                ASSERT_EQ(cells[size_t(h1 * V + v1)], 0);
                if (dh && dv) {
                    ASSERT_TRUE(cells[size_t(h1 * V + v0)] == 0 && cells[size_t(h0 * V + v1)] == 0);
                }
            }
        }
        Motion_Grid_Destroy(id);
    }
    EXPECT_GT(found, 100);
}

// The queue starts at 4096 entries and doubles when one free place is
// left; it keeps its size for later searches.
TEST_F(MotionGrid, SearchQueueGrowsAndStays) {
    const int id = Motion_Grid_Create(0, 0, 1100, 1100, 1, 1);
    CPath path;
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 1, 1, 2, 2, false));
    EXPECT_EQ(Motion_Grid_QueueCapacity(), 4096);
    // From the centre with diagonals the frontier is a square ring of 8d
    // cells: more than 4095 wait well before the corner is reached.
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 550, 550, 0, 0, true));
    EXPECT_EQ(int(path.GetCount()), 551);
    EXPECT_EQ(Motion_Grid_QueueCapacity(), 8192);
    ASSERT_TRUE(Motion_Grid_Path(id, &path, 1, 1, 2, 2, false));
    EXPECT_EQ(Motion_Grid_QueueCapacity(), 8192);
}

// The cells reach the back end's rectangle: two triangles a cell in the
// batch, filled, every corner the cell's colour with the draw alpha.
TEST_F(MotionGrid, DrawFillsEveryCellRedOrGreen) {
    kvtest::GfxNoOp noop;
    noop.Start();
    Graphics::ResetVBuffers();
    const int32_t alpha = Draw_Alpha;
    Draw_Alpha = 128;
    // The last cell drawn: the six vertices the batch holds last.
    const auto lastCell = [](uint32_t colour) {
        EXPECT_EQ(g_LastPrimType, PT_TRIANGLELIST);
        std::vector<SPrimVertex> v(6);
        memcpy(v.data(), SrcVerts + size_t(g_CurrentVertexCount - 6) * sizeof(SPrimVertex), sizeof(SPrimVertex) * 6);
        std::array<float, 4> b{v[0].x, v[0].y, v[0].x, v[0].y};
        for (const SPrimVertex& p : v) {
            b[0] = std::min(b[0], p.x), b[2] = std::max(b[2], p.x);
            b[1] = std::min(b[1], p.y), b[3] = std::max(b[3], p.y);
            EXPECT_EQ(p.colour, colour);
        }
        return b;
    };
    const int id = Motion_Grid_Create(10, 20, 2, 1, 8, 4);
    Motion_Grid_AddCell(id, 1, 0);
    Motion_Grid_Draw(id);
    const std::array<float, 4> forbidden = lastCell(0x800000FFu);
    EXPECT_NEAR(forbidden[0], 18, 0.02f);
    EXPECT_NEAR(forbidden[1], 20, 0.02f);
    EXPECT_NEAR(forbidden[2], 26, 1.05f);
    EXPECT_NEAR(forbidden[3], 24, 1.05f);
    Motion_Grid_ClearCell(id, 1, 0);
    Motion_Grid_Draw(id);
    EXPECT_NEAR(lastCell(0x80008000u)[0], 18, 0.02f);
    Graphics::ResetVBuffers();
    Draw_Alpha = alpha;
    noop.Stop();
}

class MotionGridDs : public MotionGrid {
protected:
    void TearDown() override {
        FreeAllDataStructures();
        MotionGrid::TearDown();
    }
    static int NewDsGrid(int w, int h) { return thegrids.Add(new CDS_Grid(w, h)); }
    static void SetReal(int ds, int x, int y, double v) {
        RValue value;
        value.val = v, value.flags = 0, value.kind = VALUE_REAL;
        thegrids.Get(ds)->Set(x, y, &value);
    }
};

TEST_F(MotionGridDs, ConversionsBothWays) {
    const int id = Motion_Grid_Create(0, 0, 3, 2, 8, 8);
    const int ds = NewDsGrid(3, 2);
    SetReal(ds, 0, 0, 2);
    SetReal(ds, 2, 1, std::numeric_limits<double>::quiet_NaN());
    SetReal(ds, 1, 1, -0.0);
    Motion_Grid_from_dsGrid(id, ds, nullptr);
    EXPECT_EQ(Picture(id), "#..\n..#\n") << "not 0 (NaN too) forbids";
    const int back = NewDsGrid(3, 2);
    Motion_Grid_to_dsGrid(id, back);
    EXPECT_EQ(thegrids.Get(back)->Cell(0, 0)->val, -1);
    EXPECT_EQ(thegrids.Get(back)->Cell(1, 0)->val, 0);
    EXPECT_EQ(thegrids.Get(back)->Cell(2, 1)->val, -1);
    const int small = NewDsGrid(2, 2);
    EXPECT_EQ(ErrorOf([&] { Motion_Grid_to_dsGrid(id, small); }),
              "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    EXPECT_EQ(ErrorOf([&] { Motion_Grid_to_dsGrid(id, 77); }), "Invalid source or destination grid");
    EXPECT_EQ(ErrorOf([&] { Motion_Grid_from_dsGrid(5, ds, nullptr); }),
              "ds_grid_to_mp_grid :: Invalid source or destination grid");
    EXPECT_EQ(ErrorOf([&] { Motion_Grid_from_dsGrid(id, small, nullptr); }),
              "ds_grid_to_mp_grid :: Error, grid sizes do not match");
}

// The function sees (value, h, v) row by row and forbids where it answers
// true; when it destroys the motion grid the conversion stops at once.
int g_calls = 0, g_destroyAtCall = -1, g_gridToDestroy = -1;
std::vector<std::array<double, 3>> g_args;
void ForbidDiagonal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ASSERT_EQ(argc, 3);
    g_args.push_back({args[0].val, args[1].val, args[2].val});
    result.val = args[1].val == args[2].val ? 1 : 0, result.flags = 0, result.kind = VALUE_REAL;
    if (++g_calls == g_destroyAtCall) Motion_Grid_Destroy(g_gridToDestroy);
}

TEST_F(MotionGridDs, FunctionDecidesEachCellAndMayDestroyTheGrid) {
    const int id = Motion_Grid_Create(0, 0, 3, 3, 8, 8);
    const int ds = NewDsGrid(3, 3);
    SetReal(ds, 2, 0, 7);
    RValue method;
    method.kind = VALUE_UNDEFINED;
    VXSetScriptRef(&method);
    static_cast<CScriptRef*>(method.pObj)->m_pNativeFunc = ForbidDiagonal;
    g_calls = 0, g_destroyAtCall = -1, g_args.clear();
    Motion_Grid_from_dsGrid(id, ds, &method);
    EXPECT_EQ(Picture(id), "#..\n.#.\n..#\n");
    ASSERT_EQ(g_args.size(), 9u);
    EXPECT_EQ(g_args[1], (std::array<double, 3>{0, 1, 0})) << "row by row";
    EXPECT_EQ(g_args[2], (std::array<double, 3>{7, 2, 0}));
    g_calls = 0, g_destroyAtCall = 4, g_gridToDestroy = id;
    Motion_Grid_from_dsGrid(id, ds, &method);
    EXPECT_EQ(g_calls, 4) << "no call after the grid went";
    EXPECT_EQ(gridstruct[id], nullptr);
    FREE_RValue(&method);
}

}  // namespace
