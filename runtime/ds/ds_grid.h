#pragma once
// CDS_Grid: the script grid (ds_grid), a rectangle of values addressed by
// column x and row y from 0. Value rules D1, D3-D5 of ds_value.h (no marks).
//
//  G1. Cell (x, y) lives at x + y * width (rows one after another). A width
//      or height below 1 means no cells; the two numbers are kept as given
//      and every operation then visits nothing.
//  G2. Sizes are multiplied in 64 bits and capped at DS_MAX_ELEMENTS cells
//      (SizeFits); SetSize and Resize are only given sizes that fit, so the
//      cell count always fits an int32 and never wraps.
//  G3. A region is two corners in either order, clamped to the grid; a disk
//      is a centre and a radius (doubles): the cells of the clamped bounding
//      box with (x - xm)^2 + (y - ym)^2 <= r^2. Both are visited column by
//      column: x outer ascending, y inner ascending.
//  G4. Operation codes (DoOperation of ds_value.h): 1 set, 2 add, 3 multiply.
//      Stores create the proxy first for a collectable operand and run
//      inside the write barrier.
//  G5. Main thread only; no lock.
#include <cstdint>

#include "runtime/ds/ds_value.h"

class CDS_Grid {
public:
    // SetSize(width, height); the size must fit (G2).
    CDS_Grid(int width, int height);
    // Releases every cell, frees the storage, detaches the proxy.
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Whether a grid of this size may be made (G2); negative sizes fit (no
    // cells).
    static bool SizeFits(int64_t width, int64_t height) {
        return width < 1 || height < 1 || width * height <= DS_MAX_ELEMENTS;
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Number of cells (G1).
    int64_t CellCount() const { return (m_width < 1 || m_height < 1) ? 0 : int64_t(m_width) * m_height; }
    bool Inside(int x, int y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    // The cell; the caller has checked Inside.
    RValue* Cell(int x, int y) const { return &m_pCells[int64_t(x) + int64_t(y) * m_width]; }

    // Releases every cell; then either frees the storage (a size below 1) or
    // makes width x height cells of real 0. The proxy stays.
    void SetSize(int width, int height);
    // Keeps the cells inside both sizes at their place, new cells real 0.
    // False (nothing changed) when the size does not fit.
    bool Resize(int width, int height);
    // Every cell becomes a copy of the value.
    void Clear(const RValue* value);
    // Becomes a copy of the source's size and cells.
    void Assign(const CDS_Grid* source);
    // Stores a copy in a cell, no bounds check (the caller checks).
    void Set(int x, int y, const RValue* value);

    // The operation on one cell. Outside the grid it prints "Grid %d, index
    // out of bounds writing [%d,%d] - size is [%d,%d]\n" with `gridIndex` on
    // the release console and changes nothing.
    void Cell_Operation(int gridIndex, int op, int x, int y, const RValue* value);
    void Region_Operation(int op, int x1, int y1, int x2, int y2, const RValue* value);
    void Disk_Operation(int op, double xm, double ym, double r, const RValue* value);
    // The operation from the source's region onto this grid with the
    // region's first cell at (xpos, ypos). Overlapping copies within one
    // grid read every source cell before it is overwritten.
    void Grid_Operation(int op, const CDS_Grid* source, int x1, int y1, int x2, int y2, int xpos, int ypos);

    // Sum and mean of a region, cells read with the script number accessor
    // (which raises for cells that are not numbers); 0 for no cells.
    double Get_Sum(int x1, int y1, int x2, int y2) const;
    double Get_Mean(int x1, int y1, int x2, int y2) const;
    // Sum and mean over the disk's plain reals (kind word exactly 0); other
    // cells are skipped and not counted.
    double Get_Disk_Sum(double xm, double ym, double r) const;
    double Get_Disk_Mean(double xm, double ym, double r) const;
    // result (released first) becomes a copy of the first greatest (least)
    // cell; untouched when the region or disk has no cell. `warnMixed`:
    // print `mixedWarning` on the release console once when a string met a
    // non-string.
    void Get_Max(RValue* result, int x1, int y1, int x2, int y2, bool warnMixed) const;
    void Get_Min(RValue* result, int x1, int y1, int x2, int y2, bool warnMixed) const;
    void Get_Disk_Max(RValue* result, double xm, double ym, double r, bool warnMixed) const;
    void Get_Disk_Min(RValue* result, double xm, double ym, double r, bool warnMixed) const;
    // The first cell equal to the value (D4) in visiting order: true and
    // its position, or false.
    bool Value_Find(int x1, int y1, int x2, int y2, const RValue* value, int* x, int* y) const;
    bool Value_Disk_Find(double xm, double ym, double r, const RValue* value, int* x, int* y) const;
    // The same as the built-ins ask: found or not, and its column or row
    // (-1 when none).
    bool Value_Exists(int x1, int y1, int x2, int y2, const RValue* value) const {
        int x = -1, y = -1;
        return Value_Find(x1, y1, x2, y2, value, &x, &y);
    }
    int Value_X(int x1, int y1, int x2, int y2, const RValue* value) const {
        int x = -1, y = -1;
        return Value_Find(x1, y1, x2, y2, value, &x, &y) ? x : -1;
    }
    int Value_Y(int x1, int y1, int x2, int y2, const RValue* value) const {
        int x = -1, y = -1;
        return Value_Find(x1, y1, x2, y2, value, &x, &y) ? y : -1;
    }
    bool Value_Disk_Exists(double xm, double ym, double r, const RValue* value) const {
        int x = -1, y = -1;
        return Value_Disk_Find(xm, ym, r, value, &x, &y);
    }
    int Value_Disk_X(double xm, double ym, double r, const RValue* value) const {
        int x = -1, y = -1;
        return Value_Disk_Find(xm, ym, r, value, &x, &y) ? x : -1;
    }
    int Value_Disk_Y(double xm, double ym, double r, const RValue* value) const {
        int x = -1, y = -1;
        return Value_Disk_Find(xm, ym, r, value, &x, &y) ? y : -1;
    }

    // 8 x width x height exchanges of two cells drawn with VXRandom.
    void Shuffle();
    // Orders the rows by the cells of one column: direction 1 ascending, -1
    // descending. A column outside the grid does nothing. Rows move whole as
    // raw bytes; the sort is a merge sort over row numbers, so a comparison
    // that is not a strict order cannot send it outside the grid.
    void Sort(int column, int direction);

    // Text form (version 603), see ds_text.h.
    void WriteToString(const char*& out);
    bool ReadFromString(const char* text, bool legacy);

    // Every cell, row by row, for the collector.
    template <class F>
    void ForEachValue(F&& f) {
        const int64_t n = CellCount();
        for (int64_t i = 0; i < n; ++i) f(&m_pCells[i]);
    }
    DS_COLLECTOR_VISITS(m_pProxy)
    DS_GCProxy* Proxy() { return DS_EnsureProxy(m_pProxy, DS_TYPE_GRID, this); }

    RValue* m_pCells = nullptr;  // owned, CellCount() cells
    int32_t m_width = 0;
    int32_t m_height = 0;
    DS_GCProxy* m_pProxy = nullptr;  // null until a collectable value arrives

private:
    // The write barrier container for storing `value`: the proxy, made first
    // when the value is collectable.
    VXObjectBase* StoreContainer(const RValue* value);
    void ReleaseCells();
    template <class F>
    void ForRegion(int x1, int y1, int x2, int y2, F&& f) const;
    template <class F>
    void ForDisk(double xm, double ym, double r, F&& f) const;
};

// Debug mode as the grid built-ins see it (on at start). Changed only
// through Setup_SetupDataStructureFunctions.
extern bool g_DsGridDebugMode;

// Registers the guarded (debug true) or release forms behind "ds_grid_set"
// and "ds_grid_get" and records the mode for the direct calls and the
// mixed-kind warnings of the extremes. The run layer's debug-mode switch
// calls it.
void Setup_SetupDataStructureFunctions(bool debug);

// The grid of an index, or null (outside the used count or an empty slot).
CDS_Grid* DS_GridGet(int index);

// Installs the grid services of load_csv (g_FileGridServices). Done by the
// grid registration; callable on its own.
void InstallGridFileServices();

// The motion-grid copy behind ds_grid_to_mp_grid (motion grid index, ds grid
// index, method or null). Installed from the motion planning at start-up; while
// null, no motion grid exists and the call raises the copy's invalid-grid
// error.
extern void (*g_pMotionGridFromDsGrid)(int motionGrid, int dsGrid, RValue* function);

// Direct calls of compiled code.
class VXRValue;
// result becomes the handle of a new grid (or -1 after the size error).
void VXKVL_ds_grid_create(VXRValue& result, int width, int height);
// Cell access by plain index; debug mode decides errors and warnings.
void VXKVL_ds_grid_set(int grid, int x, int y, const VXRValue& value);
void VXKVL_ds_grid_get(VXRValue& result, int grid, int x, int y);
