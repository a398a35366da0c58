// The script grid (rules G1-G5 of ds_grid.h, D1-D5 of ds_value.h).
#include "runtime/ds/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/random.h"
#include "runtime/script/value/arguments.h"

// SetSize begins by releasing the current cells, so the members must already describe an empty
// grid when this body runs.
CDS_Grid::CDS_Grid(int width, int height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() {
    // The values go before the array, and before the sizes are zeroed, because CellCount tells the
    // loop how far to walk.
    ReleaseCells();
    KV_FREE(m_pCells);
    m_pCells = nullptr;
    m_width = 0;
    m_height = 0;
    // The proxy is detached and not deleted here.
    DS_DetachProxy(m_pProxy);
}

// Picks the object the write barrier works on. Proxy() is called only when a collectable value is
// about to be stored; for other values an existing proxy is used, and null is passed on if there
// is none.
VXObjectBase* CDS_Grid::StoreContainer(const RValue* value) {
    if (DS_IsCollectable(value)) return Proxy();
    return m_pProxy;
}

// Releases the values but neither frees the array nor resets it. The caller must free or replace
// the array straight after.
void CDS_Grid::ReleaseCells() {
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) FREE_RValue(&m_pCells[i]);
}

// Drops all contents; Resize is the one that keeps them.
void CDS_Grid::SetSize(int width, int height) {
    ReleaseCells();
    // The size may change only after the release above, which still needs the old cell count.
    m_width = width;
    m_height = height;
    const int64_t n = CellCount();
    if (n == 0) {
        KV_FREE(m_pCells);
        m_pCells = nullptr;
        return;
    }
    // Zero bytes are the real 0 (kind 0, payload 0).
    KV_FREE(m_pCells);
    // The cleared allocation matters: DS_Assign and FREE_RValue would otherwise meet random bytes
    // as if they were values.
    m_pCells = static_cast<RValue*>(KV_ALLOC(sizeof(RValue) * size_t(n)));
}

bool CDS_Grid::Resize(int width, int height) {
    // Refused before anything is touched, so a failed resize leaves the grid as it was.
    if (!SizeFits(width, height)) return false;
    RValue* old = m_pCells;
    const int oldWidth = m_width, oldHeight = m_height;
    const int64_t oldCount = CellCount();
    // Empties the grid first, so that SetSize finds nothing to release and the old cells survive
    // for the move below.
    m_pCells = nullptr;
    m_width = 0;
    m_height = 0;
    SetSize(width, height);
    // The cells inside both sizes move as raw bytes (references with them);
    // each moved cell is left as real 0 so the release below skips it.
    const int keepW = std::min(oldWidth, width), keepH = std::min(oldHeight, height);
    if (oldCount > 0 && CellCount() > 0) {
        for (int y = 0; y < keepH; ++y)
            for (int x = 0; x < keepW; ++x) {
                // Old cells are found with the old width. Going from 3 to 5 columns, cell (1, 2)
                // moves from 1 + 2 * 3 = 7 to 1 + 2 * 5 = 11.
                RValue* from = &old[int64_t(x) + int64_t(y) * oldWidth];
                *Cell(x, y) = *from;
                DS_SetRealZero(from);
            }
    }
    // Only cells outside the kept area still hold values: shrinking 4 x 4 to 3 x 3 moves 9 and
    // releases 7.
    for (int64_t i = 0; i < oldCount; ++i) FREE_RValue(&old[i]);
    KV_FREE(old);
    return true;
}

void CDS_Grid::Clear(const RValue* value) {
    DS_WriteBarrier barrier(StoreContainer(value));
    // x outer, y inner, as the visit order of the region operations.
    for (int x = 0; x < m_width; ++x)
        for (int y = 0; y < m_height; ++y) DS_Assign(Cell(x, y), value);
}

void CDS_Grid::Assign(const CDS_Grid* source) {
    // A grid assigned to itself must stop here, as SetSize would wipe the source before it is
    // read.
    if (source == this || source == nullptr) return;
    SetSize(source->m_width, source->m_height);
    // A source with a proxy may hold collectable values, so this grid needs its own before they
    // are copied in.
    if (source->m_pProxy != nullptr) Proxy();
    DS_WriteBarrier barrier(m_pProxy);
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) DS_Assign(&m_pCells[i], &source->m_pCells[i]);
}

// Does no bounds check: x and y must already be inside the grid.
void CDS_Grid::Set(int x, int y, const RValue* value) {
    DS_WriteBarrier barrier(StoreContainer(value));
    DS_Assign(Cell(x, y), value);
}

// ---------------------------------------------------------------------------
// Regions and disks (G3)
// ---------------------------------------------------------------------------

namespace {

// The inclusive range [lo, hi] of a clamped axis; empty when lo > hi.
struct Range {
    int lo, hi;
};

// The corners may come in either order. For 7 and -2 on a size of 5 the range is 0 to 4; for 6 and
// 8 it is 6 to 4, which is empty.
Range RegionAxis(int a, int b, int size) { return {std::max(std::min(a, b), 0), std::min(std::max(a, b), size - 1)}; }

// Bounding range of a disk on one axis, computed in doubles and clamped
// before it becomes an integer (NaN and huge values give an empty range).
Range DiskAxis(double centre, double r, int size) {
    // Centre 2.5 with radius 1 on a size of 10 gives 1 to 4. This is only the bounding box;
    // ForDisk tests each cell's distance.
    const double lo = std::max(std::floor(centre - r), 0.0);
    const double hi = std::min(std::ceil(centre + r), double(size) - 1.0);
    // Written as a negated <= because comparisons with NaN are false, so NaN ends here; lo > hi
    // would let it through to the integer casts.
    if (!(lo <= hi)) return {0, -1};
    return {int(lo), int(hi)};
}

}  // namespace

// f returns true to go on and false to end the whole visit, not just the current column.
template <class F>
void CDS_Grid::ForRegion(int x1, int y1, int x2, int y2, F&& f) const {
    if (CellCount() == 0) return;
    const Range rx = RegionAxis(x1, x2, m_width), ry = RegionAxis(y1, y2, m_height);
    for (int x = rx.lo; x <= rx.hi; ++x)
        for (int y = ry.lo; y <= ry.hi; ++y)
            if (!f(x, y)) return;
}

template <class F>
void CDS_Grid::ForDisk(double xm, double ym, double r, F&& f) const {
    if (CellCount() == 0) return;
    const Range rx = DiskAxis(xm, r, m_width), ry = DiskAxis(ym, r, m_height);
    const double r2 = r * r;
    for (int x = rx.lo; x <= rx.hi; ++x)
        for (int y = ry.lo; y <= ry.hi; ++y) {
            const double dx = x - xm, dy = y - ym;
            // The edge counts as inside. Centre (2, 2) with radius 1 visits (1, 2), (2, 1), (2,
            // 2), (2, 3), (3, 2) in that order. f runs only for cells that pass the distance test.
            if (dx * dx + dy * dy <= r2 && !f(x, y)) return;
        }
}

void CDS_Grid::Cell_Operation(int gridIndex, int op, int x, int y, const RValue* value) {
    // A bad position is logged and ignored, not raised. gridIndex serves only this message.
    if (!Inside(x, y)) {
        rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y, m_width,
                         m_height);
        return;
    }
    DS_WriteBarrier barrier(StoreContainer(value));
    DoOperation(op, Cell(x, y), value);
}

void CDS_Grid::Region_Operation(int op, int x1, int y1, int x2, int y2, const RValue* value) {
    // One barrier covers the whole region, since the same value goes to each cell.
    DS_WriteBarrier barrier(StoreContainer(value));
    ForRegion(x1, y1, x2, y2, [&](int x, int y) {
        DoOperation(op, Cell(x, y), value);
        return true;
    });
}

void CDS_Grid::Disk_Operation(int op, double xm, double ym, double r, const RValue* value) {
    DS_WriteBarrier barrier(StoreContainer(value));
    ForDisk(xm, ym, r, [&](int x, int y) {
        DoOperation(op, Cell(x, y), value);
        return true;
    });
}

void CDS_Grid::Grid_Operation(int op, const CDS_Grid* source, int x1, int y1, int x2, int y2, int xpos, int ypos) {
    // All in 64 bits: a position near the int32 limits must not wrap.
    const int64_t sx0 = int64_t(std::max(std::min(x1, x2), 0)) - std::min(xpos, 0);
    const int64_t sy0 = int64_t(std::max(std::min(y1, y2), 0)) - std::min(ypos, 0);
    // The step from a source column to its target column. With x1 = 0 and xpos = -1, sx0 becomes 1
    // and dx is -1: source column 1 lands in column 0, and column 0 falls off the edge.
    const int64_t dx = int64_t(std::max(xpos, 0)) - sx0;
    const int64_t dy = int64_t(std::max(ypos, 0)) - sy0;
    int64_t sx1 = std::min<int64_t>(std::max(x1, x2), int64_t(source->m_width) - 1);
    int64_t sy1 = std::min<int64_t>(std::max(y1, y2), int64_t(source->m_height) - 1);
    // Cuts the source range again so that the target stays inside this grid: with width 4 and dx =
    // 2, the last source column is 4 - 1 - 2 = 1.
    sx1 = std::min(sx1, int64_t(m_width) - 1 - dx);
    sy1 = std::min(sy1, int64_t(m_height) - 1 - dy);
    if (m_pProxy == nullptr && source->m_pProxy != nullptr) Proxy();
    DS_WriteBarrier barrier(m_pProxy);
    if (sx0 > sx1 || sy0 > sy1 || CellCount() == 0 || source->CellCount() == 0) return;
    // Walk away from the target so that a copy onto an overlapping place of
    // the same grid reads each source cell before it is overwritten.
    const bool xDown = sx0 < std::max(xpos, 0), yDown = sy0 < std::max(ypos, 0);
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        // Moving columns 0 to 2 one place right within one grid must run 2, 1, 0; going upwards,
        // column 0 would overwrite column 1 before it was read.
        const int64_t sx = xDown ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            const int64_t sy = yDown ? sy1 - j : sy0 + j;
            const int64_t tx = sx + dx, ty = sy + dy;
            if (sx < 0 || sx >= source->m_width || sy < 0 || sy >= source->m_height) continue;
            if (tx < 0 || tx >= m_width || ty < 0 || ty >= m_height) continue;
            DoOperation(op, Cell(int(tx), int(ty)), source->Cell(int(sx), int(sy)));
        }
    }
}

// ---------------------------------------------------------------------------
// Statistics and search
// ---------------------------------------------------------------------------

double CDS_Grid::Get_Sum(int x1, int y1, int x2, int y2) const {
    double sum = 0;
    ForRegion(x1, y1, x2, y2, [&](int x, int y) {
        // Each cell goes through the argument conversion, whereas the disk sums skip cells that
        // are not plain reals.
        sum += VXGetReal(Cell(x, y), 0);
        return true;
    });
    return sum;
}

double CDS_Grid::Get_Mean(int x1, int y1, int x2, int y2) const {
    double sum = 0;
    int64_t n = 0;
    ForRegion(x1, y1, x2, y2, [&](int x, int y) {
        sum += VXGetReal(Cell(x, y), 0);
        ++n;
        return true;
    });
    // An empty region gives 0 and avoids a division by zero.
    return n > 0 ? sum / double(n) : 0.0;
}

double CDS_Grid::Get_Disk_Sum(double xm, double ym, double r) const {
    double sum = 0;
    ForDisk(xm, ym, r, [&](int x, int y) {
        const RValue* c = Cell(x, y);
        if (c->kind == VALUE_REAL) sum += c->val;
        return true;
    });
    return sum;
}

double CDS_Grid::Get_Disk_Mean(double xm, double ym, double r) const {
    double sum = 0;
    int64_t n = 0;
    ForDisk(xm, ym, r, [&](int x, int y) {
        const RValue* c = Cell(x, y);
        // Skipped cells are left out of the count too: 4, a string and 8 average to 12 / 2 = 6.
        if (c->kind == VALUE_REAL) {
            sum += c->val;
            ++n;
        }
        return true;
    });
    return n > 0 ? sum / double(n) : 0.0;
}

namespace {

// The running extreme of a visit: the first cell, replaced only by a cell
// that compares strictly beyond it (-1 for the maximum: best before cell;
// 1 for the minimum). Not comparable (-2) never replaces.
struct Extreme {
    // Points into the grid and is no copy, so Finish must run before the grid changes.
    const RValue* best = nullptr;
    bool mixed = false;
    int replaceWhen;

    void Visit(const RValue* cell) {
        // The first visited cell is taken whatever its type, and may stay if nothing compares with
        // it.
        if (best == nullptr) {
            best = cell;
            return;
        }
        if ((best->kind == VALUE_STRING) != (cell->kind == VALUE_STRING)) mixed = true;
        // For the maximum, 3, 7, 7, 5 moves to the first 7 and stays there: the second 7 compares
        // equal and 5 compares the other way.
        if (DS_Compare(*best, *cell) == replaceWhen) best = cell;
    }
    void Finish(RValue* result, bool warnMixed, const char* warning) const {
        // If no cell was visited, result is left as the caller set it.
        if (best != nullptr) DS_CopyOut(result, best);
        if (warnMixed && mixed) rel_csol->Output("%s", warning);
    }
};

const char kMaxWarning[] = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
const char kMinWarning[] = "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
const char kDiskMinWarning[] =
    "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n";

}  // namespace

void CDS_Grid::Get_Max(RValue* result, int x1, int y1, int x2, int y2, bool warnMixed) const {
    Extreme e{.replaceWhen = -1};
    ForRegion(x1, y1, x2, y2, [&](int x, int y) {
        e.Visit(Cell(x, y));
        return true;
    });
    e.Finish(result, warnMixed, kMaxWarning);
}

void CDS_Grid::Get_Min(RValue* result, int x1, int y1, int x2, int y2, bool warnMixed) const {
    Extreme e{.replaceWhen = 1};
    ForRegion(x1, y1, x2, y2, [&](int x, int y) {
        e.Visit(Cell(x, y));
        return true;
    });
    e.Finish(result, warnMixed, kMinWarning);
}

void CDS_Grid::Get_Disk_Max(RValue* result, double xm, double ym, double r, bool warnMixed) const {
    Extreme e{.replaceWhen = -1};
    ForDisk(xm, ym, r, [&](int x, int y) {
        e.Visit(Cell(x, y));
        return true;
    });
    e.Finish(result, warnMixed, kMaxWarning);
}

void CDS_Grid::Get_Disk_Min(RValue* result, double xm, double ym, double r, bool warnMixed) const {
    Extreme e{.replaceWhen = 1};
    ForDisk(xm, ym, r, [&](int x, int y) {
        e.Visit(Cell(x, y));
        return true;
    });
    e.Finish(result, warnMixed, kDiskMinWarning);
}

// x and y are written only on a match. Columns are searched one after another, so a match at (0,
// 5) is found before one at (1, 0).
bool CDS_Grid::Value_Find(int x1, int y1, int x2, int y2, const RValue* value, int* x, int* y) const {
    bool found = false;
    ForRegion(x1, y1, x2, y2, [&](int cx, int cy) {
        // Any result but 0 is a miss, including the -2 of values that do not compare.
        if (DS_Compare(*Cell(cx, cy), *value) != 0) return true;
        *x = cx;
        *y = cy;
        found = true;
        // Returning false ends the search, which is what keeps the first match.
        return false;
    });
    return found;
}

bool CDS_Grid::Value_Disk_Find(double xm, double ym, double r, const RValue* value, int* x, int* y) const {
    bool found = false;
    ForDisk(xm, ym, r, [&](int cx, int cy) {
        if (DS_Compare(*Cell(cx, cy), *value) != 0) return true;
        *x = cx;
        *y = cy;
        found = true;
        return false;
    });
    return found;
}

// ---------------------------------------------------------------------------
// Shuffle and sort
// ---------------------------------------------------------------------------

void CDS_Grid::Shuffle() {
    // 8 x width x height turns (none for a grid without cells).
    for (int64_t i = 0; i < CellCount() * 8; ++i) {
        // A 2 x 2 grid takes 32 turns. The four random calls are made on each turn, even when both
        // picks turn out to be the same cell.
        const int x1 = VXRandom(m_width), x2 = VXRandom(m_width);
        const int y1 = VXRandom(m_height), y2 = VXRandom(m_height);
        if (x1 == x2 && y1 == y2) continue;
        // A raw exchange: each reference moves with its value.
        std::swap(*Cell(x1, y1), *Cell(x2, y2));
    }
}

namespace {

// The sort's column, direction and grid, while a grid sort runs.
int g_sortColumn = 0;
// The comparison captures nothing and reads these globals instead, so only one grid sort can run
// at a time.
bool g_ascending = true;
const CDS_Grid* g_pCurrGrid = nullptr;

}  // namespace

// Reorders whole rows by the values of one column; a column outside the grid leaves it unchanged.
void CDS_Grid::Sort(int column, int direction) {
    if (column < 0 || column >= m_width || CellCount() == 0) return;
    const int32_t h = m_height;
    int32_t* order = static_cast<int32_t*>(KV_ALLOC_NOCLEAR(sizeof(int32_t) * size_t(h)));
    // order[i] will name the old row that belongs at row i. Column values 5, 9, 1 sorted ascending
    // give 2, 0, 1.
    for (int32_t i = 0; i < h; ++i) order[i] = i;
    g_sortColumn = column;
    // Zero and negative directions both sort descending.
    g_ascending = direction > 0;
    g_pCurrGrid = this;
    // Row b goes before row a when its cell compares strictly before in the
    // sort's direction; pairs that do not compare (-2) keep their order.
    DS_StableMergeSort(order, h, [](int32_t b, int32_t a) {
        const int r = DS_Compare(*g_pCurrGrid->Cell(g_sortColumn, b), *g_pCurrGrid->Cell(g_sortColumn, a));
        // The -2 must be ruled out first, because as a negative number it would read as "before"
        // in an ascending sort.
        return r != -2 && (g_ascending ? r : -r) < 0;
    });
    g_pCurrGrid = nullptr;
    const size_t rowBytes = sizeof(RValue) * size_t(m_width);
    RValue* scratch = static_cast<RValue*>(KV_ALLOC_NOCLEAR(rowBytes * size_t(h)));
    // Rows are overwritten in place, so they are read from a full snapshot. Each old row is used
    // exactly once, so raw bytes carry the references over without changing any counts.
    std::memcpy(static_cast<void*>(scratch), m_pCells, rowBytes * size_t(h));
    for (int32_t i = 0; i < h; ++i)
        if (order[i] != i) std::memcpy(static_cast<void*>(Cell(0, i)), &scratch[int64_t(order[i]) * m_width], rowBytes);
    // Only the memory is freed; the values in it now belong to the grid's cells and must not be
    // released.
    KV_FREE(scratch);
    KV_FREE(order);
}
