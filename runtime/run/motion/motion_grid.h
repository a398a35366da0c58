#pragma once
// Motion grids: a rectangle of the room cut into equal cells, each free or
// forbidden, and the breadth-first path search over them whose result is
// written into a path asset as straight segments. Grids live in a table
// addressed by slot number and survive room changes. Main thread only.
//
//  G1. Cell (h, v) is at h x vertical cells + v (column by column). Values:
//      0 free, -1 forbidden; positive values are distance labels that exist
//      only while a search runs and are all 0 again when it returns.
//  G2. Sizes are checked when a grid is made: cell sizes and counts are at
//      least 1 and the cell count, computed in 64 bits, at most
//      kMotionGridMaxCells; so every cell index fits an int32.
//  G3. A room coordinate's cell is (coordinate - left) / cell width in
//      integer arithmetic, truncated toward zero (so up to one cell left of
//      or above the grid still gives cell 0); coordinates are truncated to
//      integers first, NaN as 0.
//  G4. The search queue is one ring buffer of cell indices for every
//      search; its capacity is a power of two (4096 at first use), it grows
//      by doubling when one free place is left and is kept at its largest.
//  G5. A search labels each cell with the label of the cell it was reached
//      from plus one (the start is 1): the four neighbours that are free and
//      unlabelled, and with diagonals a diagonal cell whose two orthogonal
//      cells on that side are free and unlabelled too, all tested before any
//      is labelled. A path found follows the labels back and never cuts a
//      forbidden corner; with diagonals it can be a move longer than the
//      shortest.
//  G6. Functions taking a grid id do nothing (or answer -1 or false) for an
//      id naming no grid.
#include <cstdint>
#include <vector>

class CInstance;
namespace gamedata {
class CPath;
}
struct RValue;

inline constexpr int64_t kMotionGridMaxCells = int64_t(1) << 27;

class CGrid {
public:
    // Sizes as G2 allows.
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    bool Inside(int32_t h, int32_t v) const { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; }
    int32_t& Cell(int32_t h, int32_t v) { return m_cells[int64_t(h) * m_vcells + v]; }
    void ClearAll();
    // Frees (0) or forbids (-1) every cell the room rectangle touches.
    void SetRectangle(double x1, double y1, double x2, double y2, int32_t value);
    // Forbids the cells the instance covers: its box, or with `precise` (or
    // a rotated-rectangle sprite mask and no mask of its own) the cells its
    // mask meets.
    void AddInstance(CInstance* inst, bool precise);
    // The breadth-first search (G1, G4); true with the path written.
    bool FindPath(gamedata::CPath* path, double xstart, double ystart, double xgoal, double ygoal, bool diagonal);
    // Grows the search queue (G4).
    static void ReallocQueue();

    int32_t m_left, m_top;
    int32_t m_cellWidth, m_cellHeight;
    int32_t m_hcells, m_vcells;
    int32_t* m_cells;  // owned, m_cellCount values (G1)
    int32_t m_cellCount;

private:
    int32_t CellX(double x) const;
    int32_t CellY(double y) const;
    void BuildPath(gamedata::CPath* path, int32_t start, int32_t goal, double xs, double ys, double xg, double yg,
                   bool diagonal);
};

// The grid table.
extern CGrid** gridstruct;
extern int32_t gridcount;

// A new grid with every cell free in the lowest empty slot (or a new one);
// its slot. Sizes outside G2 raise a script error and make nothing (-1).
int Motion_Grid_Create(double left, double top, double hcells, double vcells, double cellWidth, double cellHeight);
void Motion_Grid_Destroy(int id);
void Motion_Grid_ClearAll(int id);
void Motion_Grid_ClearCell(int id, int h, int v);
void Motion_Grid_AddCell(int id, int h, int v);
// The cell value, -1 for no grid or a cell outside.
int Motion_Grid_GetCell(int id, int h, int v);
void Motion_Grid_ClearRectangle(int id, double x1, double y1, double x2, double y2);
void Motion_Grid_AddRectangle(int id, double x1, double y1, double x2, double y2);
void Motion_Grid_AddInstance(int id, CInstance* inst, bool precise);
// False for no grid or a null path.
bool Motion_Grid_Path(int id, gamedata::CPath* path, double xstart, double ystart, double xgoal, double ygoal,
                      bool diagonal);
// Every cell as a filled rectangle: red (255) forbidden, green (32768) free.
void Motion_Grid_Draw(int id);
// Copies the cells into a ds_grid of the same size (0 or -1 as reals).
void Motion_Grid_to_dsGrid(int id, int dsGrid);
// Sets the cells from a ds_grid of the same size: through `function` (a
// method value, or null) called with (value, h, v) when given, else
// forbidden where the value is not 0. The call may destroy either grid:
// the conversion then stops.
void Motion_Grid_from_dsGrid(int id, int dsGrid, RValue* function);
// Live grids; the highest slot holding one (-1 none) and the slot count.
int CountMpGridEntries(int& highest, int& slots);
// Shutdown: every grid, the table and the search queue.
void FINALIZE_Motion_Grid();

// The search queue's capacity (-1 before the first search).
int32_t Motion_Grid_QueueCapacity();
