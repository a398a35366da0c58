// Motion grids, their table and the grid path search.
#include "runtime/run/motion/motion_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_options.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/primitives.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/conversion.h"

// Keeps a table of cell grids addressed by slot number and finds routes across one of them. The
// free functions turn an id into a grid through GridOf and forward to CGrid, which edits cells or
// searches them. A search uses the grid's own cells as its scratch space and one queue shared by
// all grids, so two searches must not overlap. FindPath spreads labels outward from the start,
// BuildPath follows them back from the goal, and the labels are wiped last. The ds_grid
// conversions copy cell by cell and may run script code between cells.
CGrid** gridstruct = nullptr;
int32_t gridcount = 0;

namespace {

constexpr int32_t kFree = 0;
constexpr int32_t kForbidden = -1;
constexpr float kPointSpeed = 100;
constexpr int32_t kFirstQueueSize = 4096;
constexpr uint32_t kRed = 255, kGreen = 32768;

// The search queue (G4).
int32_t* g_pPathBuff = nullptr;
// Negative means no buffer exists yet, which is what makes QueueReset allocate one.
int32_t g_path_currsize = -1;
int32_t g_path_head = 0, g_path_tail = 0, g_path_queue_count = 0;

// Allocates before the first search only; later searches keep the buffer, at whatever size it has
// grown to, and just rewind the indices.
void QueueReset() {
    if (g_path_currsize < 0) CGrid::ReallocQueue();
    g_path_head = g_path_tail = g_path_queue_count = 0;
}
void QueuePush(int32_t cell) {
    // Growing while one place is still unused keeps the head from landing on the tail. At capacity
    // 4096 the buffer doubles once 4095 cells are waiting, before the next one is written.
    if (g_path_queue_count == g_path_currsize - 1) CGrid::ReallocQueue();
    g_pPathBuff[g_path_head] = cell;
    // The mask wraps the index because the capacity is a power of two: (4095 + 1) & 4095 is 0.
    g_path_head = (g_path_head + 1) & (g_path_currsize - 1);
    ++g_path_queue_count;
}
// Does not test for an empty queue; the caller must have seen a count above 0, as the loop in
// FindPath does.
int32_t QueuePop() {
    const int32_t cell = g_pPathBuff[g_path_tail];
    g_path_tail = (g_path_tail + 1) & (g_path_currsize - 1);
    --g_path_queue_count;
    return cell;
}

// Null for a negative id, an id past the table and an emptied slot alike. Slots are reused, so an
// id kept after its grid is destroyed may later name a different grid.
CGrid* GridOf(int id) { return id >= 0 && id < gridcount ? gridstruct[id] : nullptr; }

// A double truncated toward zero into the int32 range, NaN as 0.
int64_t Trunc(double v) { return Instance_TruncInt(v); }

}  // namespace

// ---- CGrid ------------------------------------------------------------------------

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : m_left(left),
      m_top(top),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight),
      m_hcells(hcells),
      m_vcells(vcells),
      m_cells(nullptr),
      m_cellCount(int32_t(int64_t(hcells) * vcells)) {
    // Nothing is checked here; the sizes must already have passed Motion_Grid_Create. At the
    // largest cell count, 2^27, this asks for 512 MiB.
    m_cells = static_cast<int32_t*>(KV_ALLOC(size_t(m_cellCount) * sizeof(int32_t)));
    ClearAll();
}

CGrid::~CGrid() { KV_FREE(m_cells); }

// Filling bytes with zero works because a free cell is the integer 0; it would not do for another
// free value.
void CGrid::ClearAll() { std::memset(m_cells, 0, size_t(m_cellCount) * sizeof(int32_t)); }

// The result may lie outside the grid, so callers clip it or test it with Inside. With left 100
// and width 32, x = 163.9 becomes 163, then 63 / 32 = 1. The subtraction is done in 64 bits and
// clamped, since x = 2e9 with left = -2e9 and width 1 gives 4e9, beyond int32.
int32_t CGrid::CellX(double x) const {
    return int32_t(std::clamp<int64_t>((Trunc(x) - m_left) / m_cellWidth, INT32_MIN, INT32_MAX));
}
int32_t CGrid::CellY(double y) const {
    return int32_t(std::clamp<int64_t>((Trunc(y) - m_top) / m_cellHeight, INT32_MIN, INT32_MAX));
}

// The corners may come in any order, and the cell range is clipped to the grid. A rectangle wholly
// outside leaves an empty range: in a grid of 10 columns, cells 12 to 15 become 12 to 9 and
// nothing is written.
void CGrid::SetRectangle(double x1, double y1, double x2, double y2, int32_t value) {
    const int32_t hfrom = std::max(0, std::min(CellX(x1), CellX(x2)));
    const int32_t hto = std::min(std::max(CellX(x1), CellX(x2)), m_hcells - 1);
    const int32_t vfrom = std::max(0, std::min(CellY(y1), CellY(y2)));
    const int32_t vto = std::min(std::max(CellY(y1), CellY(y2)), m_vcells - 1);
    for (int32_t h = hfrom; h <= hto; ++h)
        for (int32_t v = vfrom; v <= vto; ++v) Cell(h, v) = value;
}

// Only ever forbids cells, so calls for several instances add up and an instance that moves away
// leaves its cells forbidden until they are cleared.
void CGrid::AddInstance(CInstance* inst, bool precise) {
    // Pulls each edge slightly inward so a box ending exactly on a cell border does not claim the
    // next cell. With left 0 and width 32, a box from 32 to 64 covers column 1 alone; with eps 0,
    // as in compatibility mode, it covers columns 1 and 2.
    const double eps = g_Collision_Compatibility_Mode ? 0 : 0.0001;
    // The stored box can lag behind the instance's position, so it is brought up to date before
    // its edges are read.
    if (inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) inst->Compute_BoundingBox(true);
    const SInstanceBBox& b = inst->i_bbox;
    // Trunc turns NaN into 0, so without this test an undefined box would be taken for one
    // touching the first row or column.
    if (std::isnan(b.left) || std::isnan(b.top) || std::isnan(b.right) || std::isnan(b.bottom)) return;
    // The offset is divided in floating point and truncated afterwards, whereas CellX truncates
    // the coordinate before dividing. The bounds are then clipped to the grid.
    const int64_t hfrom = std::max<int64_t>(0, Trunc((b.left + eps - m_left) / m_cellWidth));
    const int64_t hto = std::min<int64_t>(Trunc((b.right - eps - m_left) / m_cellWidth), m_hcells - 1);
    const int64_t vfrom = std::max<int64_t>(0, Trunc((b.top + eps - m_top) / m_cellHeight));
    const int64_t vto = std::min<int64_t>(Trunc((b.bottom - eps - m_top) / m_cellHeight), m_vcells - 1);
    if (hto < hfrom || vto < vfrom) return;
    bool test = precise;
    // The sprite's collision kind counts only when the instance has no mask of its own; otherwise
    // the precise argument alone decides. A missing sprite leaves the choice to that argument too.
    if (inst->i_maskindex < 0) {
        const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
        test = precise || (sprite && sprite->m_colCheck == SPRITE_MASK_ROTATED_RECT);
    }
    for (int32_t h = int32_t(hfrom); h <= hto; ++h) {
        for (int32_t v = int32_t(vfrom); v <= vto; ++v) {
            int32_t& cell = Cell(h, v);
            if (!test) {
                cell = kForbidden;
                continue;
            }
            // The mask test cannot change a cell that is already forbidden, so its cost is saved.
            if (cell == kForbidden) continue;
            const float x1 = float(m_left + int64_t(h) * m_cellWidth), y1 = float(m_top + int64_t(v) * m_cellHeight);
            // The far edge is one less than the next cell's start: at width 32 and left 0, column
            // 0 is tested from 0 to 31, so a mask starting at 32 does not forbid it. The 64-bit
            // products keep large grids from overflowing.
            const float x2 = float(m_left + int64_t(h + 1) * m_cellWidth - 1);
            const float y2 = float(m_top + int64_t(v + 1) * m_cellHeight - 1);
            if (inst->Collision_Rectangle(x1, y1, x2, y2, true)) cell = kForbidden;
        }
    }
}

// Unrolls the ring so the oldest cell lands at index 0. With capacity 4096, tail 4000 and 4095
// cells waiting, entries 4000 to 4095 and then 0 to 3998 move to 0 to 4094, and the head becomes
// 4095. On the first call the count is 0, so the missing old buffer is not read.
void CGrid::ReallocQueue() {
    const int32_t size = g_path_currsize < 0 ? kFirstQueueSize : g_path_currsize * 2;
    int32_t* buffer = static_cast<int32_t*>(KV_ALLOC_NOCLEAR(size_t(size) * sizeof(int32_t)));
    int32_t n = 0;
    for (int32_t i = 0; i < g_path_queue_count; ++i)
        buffer[n++] = g_pPathBuff[(g_path_tail + i) & (g_path_currsize - 1)];
    KV_FREE(g_pPathBuff);
    g_pPathBuff = buffer;
    // Must follow the copy, whose mask needs the old capacity.
    g_path_currsize = size;
    g_path_tail = 0;
    g_path_head = n;
}

bool CGrid::FindPath(gamedata::CPath* path, double xs, double ys, double xg, double yg, bool diagonal) {
    if (!path) return false;
    const int32_t hs = CellX(xs), vs = CellY(ys), hg = CellX(xg), vg = CellY(yg);
    // Inside comes first because Cell does no bounds check of its own. A forbidden start or goal
    // fails here, before any label or queue is touched.
    if (!Inside(hs, vs) || !Inside(hg, vg) || Cell(hs, vs) < 0 || Cell(hg, vg) < 0) return false;
    const int32_t V = m_vcells, lastH = m_hcells - 1, lastV = m_vcells - 1;
    const int32_t start = hs * V + vs, goal = hg * V + vg;
    int32_t* cells = m_cells;
    // A label above 0 makes the start count as not free, so the search does not enter it again.
    cells[start] = 1;
    QueueReset();
    QueuePush(start);
    bool found = false;
    while (g_path_queue_count > 0) {
        const int32_t c = QueuePop();
        // If start and goal share a cell, this holds for the first cell taken out, and BuildPath
        // writes just the two exact positions.
        if (c == goal) {
            BuildPath(path, start, goal, xs, ys, xg, yg, diagonal);
            found = true;
            break;
        }
        // With 10 cells per column, index 37 is column 3, row 7; its left neighbour is 27 and its
        // upper neighbour 36.
        const int32_t h = c / V, v = c % V, next = cells[c] + 1;
        const bool left = h > 0 && cells[c - V] == kFree, right = h < lastH && cells[c + V] == kFree;
        // The row tests are needed because neighbouring indices cross columns: from row 0, c - 1
        // is the bottom cell of the previous column.
        const bool up = v > 0 && cells[c - 1] == kFree, down = v < lastV && cells[c + 1] == kFree;
        // A diagonal is open when both orthogonal cells on its side are free
        // by the tests above, made before any neighbour is labelled (G5).
        bool downLeft = false, upLeft = false, downRight = false, upRight = false;
        if (diagonal) {
            // The index needs no bounds test of its own, as down and left are true only when that
            // row and column exist.
            downLeft = down && left && cells[c - V + 1] == kFree;
            upLeft = up && left && cells[c - V - 1] == kFree;
            downRight = down && right && cells[c + V + 1] == kFree;
            upRight = up && right && cells[c + V - 1] == kFree;
        }
        // Cells are labelled when queued, not when taken out, so each enters the queue at most
        // once per search and the loop must end.
        const auto visit = [cells, next](bool free, int32_t n) {
            if (!free) return;
            cells[n] = next;
            QueuePush(n);
        };
        visit(left, c - V);
        visit(right, c + V);
        visit(up, c - 1);
        visit(down, c + 1);
        visit(downLeft, c - V + 1);
        visit(upLeft, c - V - 1);
        visit(downRight, c + V + 1);
        visit(upRight, c + V - 1);
    }
    // Runs whether or not a path was found, and only after BuildPath has read the labels. A label
    // left behind would make the cell look occupied to the next search. Forbidden cells are
    // negative and stay as they are. The scan covers the whole grid, even for a short path.
    for (int32_t i = 0; i < m_cellCount; ++i)
        if (cells[i] > 0) cells[i] = kFree;
    return found;
}

// Needs the labels of a search that reached the goal. Each step goes to a neighbour whose label is
// one lower: a goal labelled 4 leads through cells labelled 3 and 2 to the start at 1, giving four
// points.
void CGrid::BuildPath(gamedata::CPath* path, int32_t start, int32_t goal, double xs, double ys, double xg, double yg,
                      bool diagonal) {
    const int32_t V = m_vcells, lastH = m_hcells - 1, lastV = m_vcells - 1;
    const int32_t* cells = m_cells;
    // Points from the goal back to the start, reversed at the end.
    std::vector<gamedata::SPathPoint> points{{float(xg), float(yg), kPointSpeed}};
    for (int32_t c = goal; c != start;) {
        const int32_t h = c / V, v = c % V, want = cells[c] - 1;
        const bool hasLeft = h > 0, hasRight = h<lastH, hasUp = v> 0, hasDown = v < lastV;
        // The inside flag is tested before the cell is read, so a neighbour beyond the edge is not
        // looked up.
        auto is = [cells, want](bool inside, int32_t n) { return inside && cells[n] == want; };
        // A diagonal step back never passes a forbidden corner.
        auto open = [cells](bool inside, int32_t n) { return inside && cells[n] != kForbidden; };
        int32_t n = -1;
        // Orthogonal neighbours are tried before diagonal ones, so a straight step wins when both
        // carry the wanted label. Either choice takes one label off, so the number of moves is the
        // same.
        if (is(hasLeft, c - V))
            n = c - V;
        else if (is(hasRight, c + V))
            n = c + V;
        else if (is(hasUp, c - 1))
            n = c - 1;
        else if (is(hasDown, c + 1))
            n = c + 1;
        else if (diagonal && is(hasDown && hasLeft, c - V + 1) && open(true, c + 1) && open(true, c - V))
            n = c - V + 1;
        else if (diagonal && is(hasDown && hasRight, c + V + 1) && open(true, c + 1) && open(true, c + V))
            n = c + V + 1;
        else if (diagonal && is(hasUp && hasLeft, c - V - 1) && open(true, c - 1) && open(true, c - V))
            n = c - V - 1;
        else if (diagonal && is(hasUp && hasRight, c + V - 1) && open(true, c - 1) && open(true, c + V))
            n = c + V - 1;
        if (n < 0) break;  // labels always lead back; kept finite regardless
        c = n;
        // Cells in between contribute their centres: with left 0 and width 32, column 3 gives 96 +
        // 16 = 112. The start cell is left out because the exact start position is added after the
        // loop.
        if (c != start)
            points.push_back({float(m_left + (c / V) * double(m_cellWidth) + m_cellWidth * 0.5),
                              float(m_top + (c % V) * double(m_cellHeight) + m_cellHeight * 0.5), kPointSpeed});
    }
    points.push_back({float(xs), float(ys), kPointSpeed});
    std::reverse(points.begin(), points.end());
    // The path asset is first changed here, so a search that fails leaves its previous points in
    // place.
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->SetPoints(std::move(points));
}

// ---- The table ----------------------------------------------------------------------

int Motion_Grid_Create(double left, double top, double hcells, double vcells, double cellWidth, double cellHeight) {
    // Truncating before the checks means a size of 0.9, or NaN, becomes 0 and is refused.
    const int64_t h = Trunc(hcells), v = Trunc(vcells), w = Trunc(cellWidth), ht = Trunc(cellHeight);
    if (h < 1 || v < 1 || w < 1 || ht < 1) {
        VXError("mp_grid_create: cell counts and cell sizes must be at least 1");
        return -1;
    }
    // Both factors fit in int32, so their 64-bit product cannot overflow before it is compared.
    if (h * v > kMotionGridMaxCells) {
        VXError("mp_grid_create: %lld x %lld cells is too many (at most %lld)", (long long)h, (long long)v,
                (long long)kMotionGridMaxCells);
        return -1;
    }
    int id = 0;
    while (id < gridcount && gridstruct[id]) ++id;
    // The table grows by one slot when no slot is empty, and the new slot is filled right after.
    // It does not shrink before shutdown, so the ids of other grids stay valid.
    if (id == gridcount) {
        gridstruct = static_cast<CGrid**>(KV_REALLOC(gridstruct, size_t(gridcount + 1) * sizeof(CGrid*)));
        ++gridcount;
    }
    gridstruct[id] =
        new CGrid(int32_t(Trunc(left)), int32_t(Trunc(top)), int32_t(h), int32_t(v), int32_t(w), int32_t(ht));
    return id;
}

void Motion_Grid_Destroy(int id) {
    if (CGrid* grid = GridOf(id)) {
        // The slot is emptied before the delete, so the table holds no pointer to a dying grid.
        gridstruct[id] = nullptr;
        delete grid;
    }
}

void Motion_Grid_ClearAll(int id) {
    if (CGrid* grid = GridOf(id)) grid->ClearAll();
}

void Motion_Grid_ClearCell(int id, int h, int v) {
    if (CGrid* grid = GridOf(id); grid && grid->Inside(h, v)) grid->Cell(h, v) = kFree;
}

void Motion_Grid_AddCell(int id, int h, int v) {
    if (CGrid* grid = GridOf(id); grid && grid->Inside(h, v)) grid->Cell(h, v) = kForbidden;
}

// The answer for a bad id or position equals the forbidden value, so a caller cannot tell the two
// apart.
int Motion_Grid_GetCell(int id, int h, int v) {
    CGrid* grid = GridOf(id);
    return grid && grid->Inside(h, v) ? grid->Cell(h, v) : -1;
}

void Motion_Grid_ClearRectangle(int id, double x1, double y1, double x2, double y2) {
    if (CGrid* grid = GridOf(id)) grid->SetRectangle(x1, y1, x2, y2, kFree);
}

void Motion_Grid_AddRectangle(int id, double x1, double y1, double x2, double y2) {
    if (CGrid* grid = GridOf(id)) grid->SetRectangle(x1, y1, x2, y2, kForbidden);
}

void Motion_Grid_AddInstance(int id, CInstance* inst, bool precise) {
    if (CGrid* grid = GridOf(id); grid && inst) grid->AddInstance(inst, precise);
}

bool Motion_Grid_Path(int id, gamedata::CPath* path, double xs, double ys, double xg, double yg, bool diagonal) {
    CGrid* grid = GridOf(id);
    return grid && grid->FindPath(path, xs, ys, xg, yg, diagonal);
}

// Each rectangle runs to the next cell's start, without the one-unit inset that AddInstance uses,
// so neighbouring rectangles share an edge.
void Motion_Grid_Draw(int id) {
    CGrid* grid = GridOf(id);
    if (!grid) return;
    for (int32_t h = 0; h < grid->m_hcells; ++h) {
        for (int32_t v = 0; v < grid->m_vcells; ++v) {
            const float x1 = float(grid->m_left + int64_t(h) * grid->m_cellWidth);
            const float y1 = float(grid->m_top + int64_t(v) * grid->m_cellHeight);
            const float x2 = float(grid->m_left + int64_t(h + 1) * grid->m_cellWidth);
            const float y2 = float(grid->m_top + int64_t(v + 1) * grid->m_cellHeight);
            const uint32_t c = grid->Cell(h, v) < 0 ? kRed : kGreen;
            GR_Draw_Rectangle_Ext(x1, y1, x2, y2, c, c, c, c, false);
        }
    }
}

// Both grids of a conversion, of the same size; else the error and false.
static bool GridPair(int id, int dsGrid, const char* invalid, const char* mismatch, CGrid*& grid, CDS_Grid*& ds) {
    // Both outputs are assigned before any check and may be null when the answer is false, so
    // callers must return at once then.
    grid = GridOf(id);
    ds = thegrids.Get(dsGrid);
    if (!grid || !ds) {
        VXError("%s", invalid);
        return false;
    }
    if (ds->Width() != grid->m_hcells || ds->Height() != grid->m_vcells) {
        VXError("%s", mismatch);
        return false;
    }
    return true;
}

void Motion_Grid_to_dsGrid(int id, int dsGrid) {
    CGrid* grid;
    CDS_Grid* ds;
    if (!GridPair(id, dsGrid, "Invalid source or destination grid",
                  "Error, grid sizes do not match (mp_grid_to_ds_grid) ", grid, ds))
        return;
    for (int32_t v = 0; v < grid->m_vcells; ++v) {
        for (int32_t h = 0; h < grid->m_hcells; ++h) {
            RValue value;
            value.val = double(grid->Cell(h, v));
            value.flags = 0;
            value.kind = VALUE_REAL;
            ds->Set(h, v, &value);
        }
    }
}

void Motion_Grid_from_dsGrid(int id, int dsGrid, RValue* function) {
    CGrid* grid;
    CDS_Grid* ds;
    if (!GridPair(id, dsGrid, "ds_grid_to_mp_grid :: Invalid source or destination grid",
                  "ds_grid_to_mp_grid :: Error, grid sizes do not match", grid, ds))
        return;
    const int32_t hcells = grid->m_hcells, vcells = grid->m_vcells;
    for (int32_t v = 0; v < vcells; ++v) {
        for (int32_t h = 0; h < hcells; ++h) {
            bool forbid;
            if (function) {
                RValue args[3];
                args[0] = *ds->Cell(h, v);  // the callee never releases its arguments
                args[1].val = h, args[1].flags = 0, args[1].kind = VALUE_REAL;
                args[2].val = v, args[2].flags = 0, args[2].kind = VALUE_REAL;
                RValue result;
                // Starting as undefined gives the result a valid kind to read and free, whatever
                // the call does with it.
                result.val = 0, result.flags = 0, result.kind = VALUE_UNDEFINED;
                const int code = CALL_RValue(g_pGlobal, g_pGlobal, &result, function, 3, args);
                // The answer is taken before the result is released, and the release comes before
                // the early returns so that neither skips it. Cells converted before such a return
                // keep their new values.
                forbid = BOOL_RValue(&result);
                FREE_RValue(&result);
                if (code == 2) return;  // an exception is unwinding
                // The call may have destroyed either grid (or made new ones
                // in their slots): look both up again.
                if (GridOf(id) != grid || thegrids.Get(dsGrid) != ds) return;
            } else {
                const double value = REAL_RValue_Ex(ds->Cell(h, v));
                forbid = value != 0;  // NaN forbids too
            }
            grid->Cell(h, v) = forbid ? kForbidden : kFree;
        }
    }
}

// Slots holding a grid, nothing and a grid give 2 live, highest 2 and 3 slots.
int CountMpGridEntries(int& highest, int& slots) {
    int live = 0;
    highest = -1;
    for (int i = 0; i < gridcount; ++i)
        if (gridstruct[i]) {
            ++live;
            highest = i;
        }
    slots = gridcount;
    return live;
}

// Puts every variable back to its starting value, so a later create or search begins from an empty
// table and a fresh queue. Empty slots are null, which delete accepts.
void FINALIZE_Motion_Grid() {
    for (int i = 0; i < gridcount; ++i) delete gridstruct[i];
    KV_FREE(gridstruct);
    gridstruct = nullptr;
    gridcount = 0;
    KV_FREE(g_pPathBuff);
    g_pPathBuff = nullptr;
    g_path_currsize = -1;
    g_path_head = g_path_tail = g_path_queue_count = 0;
}

int32_t Motion_Grid_QueueCapacity() { return g_path_currsize; }
