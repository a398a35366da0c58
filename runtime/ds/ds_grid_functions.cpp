// The ds_grid built-ins, the direct calls of compiled code, the grid
// services of load_csv and the switch between the guarded and release forms
// of cell access. Registration order (the table at the bottom) fixes the
// built-ins' index numbers.
//
// "Validated" handles pass the handle check of VXGetRef; after a check's
// error that returns (errors suppressed) a built-in does nothing more.
#include <cstdint>

#include "runtime/core/seams.h"
#include "runtime/ds/ds_functions.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/io/filesystem.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/vxrvalue.h"

// Connects script calls, compiled code and the CSV loader to the CDS_Grid objects held in the
// table thegrids. A built-in typically resolves its handle with GridArg, converts the remaining
// arguments and passes the work to one CDS_Grid method, with families of built-ins sharing a
// helper that takes a small code. The flag here is shared state: Setup_SetupDataStructureFunctions
// sets it while swapping the script forms of cell access, the direct calls test it each time, and
// the extremes use it to allow their mixed-kind warning. Errors may return, so a failed lookup has
// to be followed by an exit.
bool g_DsGridDebugMode = true;
void (*g_pMotionGridFromDsGrid)(int motionGrid, int dsGrid, RValue* function) = nullptr;
KV_SEAM_POINTER(g_pMotionGridFromDsGrid);

// The table does the bounds check, so callers may pass an unchecked index but must test the
// returned pointer for null.
CDS_Grid* DS_GridGet(int index) { return thegrids.Get(index); }

namespace {

// The five numbers are, in order, grid index, x, y, width and height. They travel as variable
// arguments, so a call that passes them in another order still compiles and prints a misleading
// message.
const char kWriteOutside[] = "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";
const char kReadOutside[] = "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n";

// The validated grid of args[i], its index through `index`; null after the
// check's error.
CDS_Grid* GridArg(const RValue* args, int i, int* index = nullptr) {
    // Giving VXGetRef the used count and the slots makes it check the index against the live table
    // as well as the handle's kind. A negative return means the check failed and its error was
    // already raised.
    const int idx = VXGetRef(args, i, int(DS_TAG_GRID), thegrids.used, thegrids.Slots());
    // Written on failure too, so the caller's index is then negative; callers look at the returned
    // pointer before using it.
    if (index != nullptr) *index = idx;
    return idx < 0 ? nullptr : thegrids.entries[idx];
}

// The grid of args[0] read without any error (release forms), or null.
CDS_Grid* QuietGridArg(const RValue* args) {
    // The zero count and null slots leave the table out of VXGetRef's check, so DS_GridGet has to
    // do the range and empty-slot test here. The release forms rely on the resulting null.
    return DS_GridGet(VXGetRef(args, 0, int(DS_TAG_GRID), 0, nullptr, true, true));
}

// A new grid's index, or -1 after the size error of `name`.
int CreateGrid(const char* name, int width, int height) {
    // This test has to stand apart from SizeFits, which accepts negative sizes as having no cells.
    // A zero is allowed: 0 by 5 makes a real grid with a valid index and no cells.
    if (width < 0 || height < 0) {
        VXError("%s :: invalid ds_grid size (%d, %d)", name, width, height);
        return -1;
    }
    // The arguments widen to 64 bits before they are multiplied. 65536 by 65536 gives 4294967296
    // and is refused, where a 32-bit product would wrap to 0 and pass.
    if (!CDS_Grid::SizeFits(width, height)) {
        VXError("%s :: ds_grid size (%d, %d) is too large", name, width, height);
        return -1;
    }
    // The table owns the grid from here on; it is deleted after Take has handed it back.
    return thegrids.Add(new CDS_Grid(width, height));
}

// ---- handles and size --------------------------------------------------------------

void F_DsGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The result is a grid handle of -1 before the arguments are converted, so an error raised by
    // a conversion or by CreateGrid finds it already set to the failure value.
    VXSetRef(&result, DS_TAG_GRID, -1);
    const int width = VXGetInt32(args, 0), height = VXGetInt32(args, 1);
    VXSetRef(&result, DS_TAG_GRID, CreateGrid("ds_grid_create", width, height));
}

void F_DsGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    int index = -1;
    // Take gives the grid up from the table and the delete then runs its destructor. The index
    // comes from GridArg, so it is used only once the handle has passed its check.
    if (GridArg(args, 0, &index) != nullptr) delete thegrids.Take(index);
}

void F_DsGridCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // The destination is args[0] and is checked first, so with two bad handles the destination's
    // error comes first, and if that error returns the source is not looked at.
    CDS_Grid* dest = GridArg(args, 0);
    if (dest == nullptr) return;
    if (CDS_Grid* source = GridArg(args, 1)) dest->Assign(source);
}

void F_DsGridResize(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    const int width = VXGetInt32(args, 1), height = VXGetInt32(args, 2);
    // Resize changes nothing when it returns false, so the grid keeps its old size and cells after
    // this error. Sizes below 1 count as fitting and therefore do not reach the error; they leave
    // the grid without cells.
    if (!g->Resize(width, height)) VXError("ds_grid_resize :: ds_grid size (%d, %d) is too large", width, height);
}

void F_DsGridWidth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* g = GridArg(args, 0)) VXSetReal(&result, g->Width());
}

void F_DsGridHeight(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* g = GridArg(args, 0)) VXSetReal(&result, g->Height());
}

void F_DsGridClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* g = GridArg(args, 0)) g->Clear(&args[1]);
}

// ---- cell access -------------------------------------------------------------------

// The guarded forms: the cell of a validated grid, or null after the
// out-of-bounds warning (`format` says reading or writing).
CDS_Grid* GuardedCell(RValue* args, const char* format, int* x, int* y) {
    // The index is kept beside the pointer because the warning prints it and the grid itself does
    // not know its own number.
    int index = -1;
    CDS_Grid* g = GridArg(args, 0, &index);
    if (g == nullptr) return nullptr;
    *x = VXGetInt32(args, 1);
    *y = VXGetInt32(args, 2);
    // x and y are written before this test so the warning can show them, but after the handle
    // check. Callers may read them only when the returned grid is not null.
    if (g->Inside(*x, *y)) return g;
    VXWarning(format, index, *x, *y, g->Width(), g->Height());
    return nullptr;
}

void F_DsGridSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
    int x, y;
    if (CDS_Grid* g = GuardedCell(args, kWriteOutside, &x, &y)) g->Set(x, y, &args[3]);
}

// Gives back the value just stored, while F_DsGridSetPost gives back the one it replaced. With 5
// in the cell and 7 passed in, this returns 7 and the other returns 5. Both stay guarded whatever
// the debug mode, since the mode switch replaces only the plain set and get.
void F_DsGridSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int x, y;
    CDS_Grid* g = GuardedCell(args, kWriteOutside, &x, &y);
    if (g == nullptr) return;
    g->Set(x, y, &args[3]);
    DS_CopyOut(&result, &args[3]);
}

void F_DsGridSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int x, y;
    CDS_Grid* g = GuardedCell(args, kWriteOutside, &x, &y);
    if (g == nullptr) return;
    // The old value must be copied out before Set, which overwrites the cell; in the other order
    // the result would be the new value.
    DS_CopyOut(&result, g->Cell(x, y));
    g->Set(x, y, &args[3]);
}

void F_DsGridGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int x, y;
    if (CDS_Grid* g = GuardedCell(args, kReadOutside, &x, &y)) DS_CopyOut(&result, g->Cell(x, y));
}

// Release forms: nothing is reported; outside the grid or without one a
// write is skipped and a read gives undefined.
void F_DsGridSetRelease(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* g = QuietGridArg(args);
    if (g == nullptr) return;
    const int x = VXGetInt32(args, 1), y = VXGetInt32(args, 2);
    if (g->Inside(x, y)) g->Set(x, y, &args[3]);
}

// The undefined result comes from leaving result untouched on both exits, so it depends on the
// caller passing in an undefined result.
void F_DsGridGetRelease(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* g = QuietGridArg(args);
    if (g == nullptr) return;
    const int x = VXGetInt32(args, 1), y = VXGetInt32(args, 2);
    if (g->Inside(x, y)) DS_CopyOut(&result, g->Cell(x, y));
}

// The bounds test is left to Cell_Operation, which is why the index is passed along: it is needed
// only for the message printed when the cell lies outside.
void CellOperation(RValue* args, int op) {
    int index = -1;
    CDS_Grid* g = GridArg(args, 0, &index);
    if (g == nullptr) return;
    g->Cell_Operation(index, op, VXGetInt32(args, 1), VXGetInt32(args, 2), &args[3]);
}

void F_DsGridAdd(RValue&, CInstance*, CInstance*, int, RValue* args) { CellOperation(args, 2); }
void F_DsGridMultiply(RValue&, CInstance*, CInstance*, int, RValue* args) { CellOperation(args, 3); }

// ---- regions, disks and grid to grid ----------------------------------------------

void RegionOperation(RValue* args, int op) {
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    g->Region_Operation(op, VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3), VXGetInt32(args, 4),
                        &args[5]);
}

void F_DsGridSetRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { RegionOperation(args, 1); }
void F_DsGridAddRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { RegionOperation(args, 2); }
void F_DsGridMultiplyRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { RegionOperation(args, 3); }

void DiskOperation(RValue* args, int op) {
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    // Centre and radius stay doubles, so a disk may be centred between cells. With centre (0.5, 0)
    // and radius 0.5, cells (0, 0) and (1, 0) both have squared distance 0.25 and are inside.
    g->Disk_Operation(op, VXGetReal(args, 1), VXGetReal(args, 2), VXGetReal(args, 3), &args[4]);
}

void F_DsGridSetDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { DiskOperation(args, 1); }
void F_DsGridAddDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { DiskOperation(args, 2); }
void F_DsGridMultiplyDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { DiskOperation(args, 3); }

void GridOperation(RValue* args, int op) {
    CDS_Grid* dest = GridArg(args, 0);
    if (dest == nullptr) return;
    // The source is resolved second and may be the same grid as dest; Grid_Operation is written to
    // handle overlapping copies within one grid.
    CDS_Grid* source = GridArg(args, 1);
    if (source == nullptr) return;
    // Arguments 2 to 5 are corners in the source, 6 and 7 the place in dest where the region's
    // first cell lands. Swapping the pairs would still compile, as they are all plain ints.
    dest->Grid_Operation(op, source, VXGetInt32(args, 2), VXGetInt32(args, 3), VXGetInt32(args, 4), VXGetInt32(args, 5),
                         VXGetInt32(args, 6), VXGetInt32(args, 7));
}

void F_DsGridSetGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { GridOperation(args, 1); }
void F_DsGridAddGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { GridOperation(args, 2); }
void F_DsGridMultiplyGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { GridOperation(args, 3); }

// ---- statistics --------------------------------------------------------------------

// A region's grid and corners (args 1-4).
struct RegionArgs {
    CDS_Grid* grid;
    int x1, y1, x2, y2;
};

// With a failed handle the grid is null, the corners stay 0 and no other argument is converted, so
// one bad call does not raise further errors. Callers must test grid before using the rest.
RegionArgs RegionOf(RValue* args) {
    RegionArgs r{GridArg(args, 0), 0, 0, 0, 0};
    if (r.grid == nullptr) return r;
    r.x1 = VXGetInt32(args, 1);
    r.y1 = VXGetInt32(args, 2);
    r.x2 = VXGetInt32(args, 3);
    r.y2 = VXGetInt32(args, 4);
    return r;
}

// A disk's grid, centre and radius (args 1-3).
struct DiskArgs {
    CDS_Grid* grid;
    double xm, ym, r;
};

// Works like RegionOf, but reads three doubles, which puts the first argument after the disk at
// index 4 rather than 5.
DiskArgs DiskOf(RValue* args) {
    DiskArgs d{GridArg(args, 0), 0, 0, 0};
    if (d.grid == nullptr) return d;
    d.xm = VXGetReal(args, 1);
    d.ym = VXGetReal(args, 2);
    d.r = VXGetReal(args, 3);
    return d;
}

void F_DsGridGetSum(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const RegionArgs a = RegionOf(args);
    if (a.grid != nullptr) VXSetReal(&result, a.grid->Get_Sum(a.x1, a.y1, a.x2, a.y2));
}

void F_DsGridGetMax(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const RegionArgs a = RegionOf(args);
    // The mode is read at the time of the call, so a switch takes effect here without replacing
    // the function. If the clamped region has no cell, result keeps what the caller passed in.
    if (a.grid != nullptr) a.grid->Get_Max(&result, a.x1, a.y1, a.x2, a.y2, g_DsGridDebugMode);
}

void F_DsGridGetMin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const RegionArgs a = RegionOf(args);
    if (a.grid != nullptr) a.grid->Get_Min(&result, a.x1, a.y1, a.x2, a.y2, g_DsGridDebugMode);
}

void F_DsGridGetMean(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const RegionArgs a = RegionOf(args);
    if (a.grid != nullptr) VXSetReal(&result, a.grid->Get_Mean(a.x1, a.y1, a.x2, a.y2));
}

void F_DsGridGetDiskSum(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const DiskArgs d = DiskOf(args);
    // Unlike the region sum, which raises for a cell that is not a number, the disk sum skips
    // cells that are not plain reals.
    if (d.grid != nullptr) VXSetReal(&result, d.grid->Get_Disk_Sum(d.xm, d.ym, d.r));
}

void F_DsGridGetDiskMax(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const DiskArgs d = DiskOf(args);
    if (d.grid != nullptr) d.grid->Get_Disk_Max(&result, d.xm, d.ym, d.r, g_DsGridDebugMode);
}

void F_DsGridGetDiskMin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const DiskArgs d = DiskOf(args);
    if (d.grid != nullptr) d.grid->Get_Disk_Min(&result, d.xm, d.ym, d.r, g_DsGridDebugMode);
}

void F_DsGridGetDiskMean(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const DiskArgs d = DiskOf(args);
    if (d.grid != nullptr) VXSetReal(&result, d.grid->Get_Disk_Mean(d.xm, d.ym, d.r));
}

// ---- value search ------------------------------------------------------------------

// `what`: 0 exists (1/0), 1 column, 2 row (-1 when absent).
void ValueSearch(RValue& result, RValue* args, int what) {
    const RegionArgs a = RegionOf(args);
    if (a.grid == nullptr) return;
    int x = -1, y = -1;
    const bool found = a.grid->Value_Find(a.x1, a.y1, a.x2, a.y2, &args[5], &x, &y);
    // For codes 1 and 2, absence is tested before the column or row is chosen, so -1 marks no
    // match and cannot be confused with a real position, which starts at 0.
    VXSetReal(&result, what == 0 ? (found ? 1 : 0) : !found ? -1 : what == 1 ? x : y);
}

void F_DsGridValueExists(RValue& result, CInstance*, CInstance*, int, RValue* args) { ValueSearch(result, args, 0); }
void F_DsGridValueX(RValue& result, CInstance*, CInstance*, int, RValue* args) { ValueSearch(result, args, 1); }
void F_DsGridValueY(RValue& result, CInstance*, CInstance*, int, RValue* args) { ValueSearch(result, args, 2); }

// The disk twin of ValueSearch with the same codes and answers; the value sought is args[4]
// because a disk takes one argument fewer than a region.
void DiskValueSearch(RValue& result, RValue* args, int what) {
    const DiskArgs d = DiskOf(args);
    if (d.grid == nullptr) return;
    int x = -1, y = -1;
    const bool found = d.grid->Value_Disk_Find(d.xm, d.ym, d.r, &args[4], &x, &y);
    VXSetReal(&result, what == 0 ? (found ? 1 : 0) : !found ? -1 : what == 1 ? x : y);
}

void F_DsGridValueDiskExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DiskValueSearch(result, args, 0);
}
void F_DsGridValueDiskX(RValue& result, CInstance*, CInstance*, int, RValue* args) { DiskValueSearch(result, args, 1); }
void F_DsGridValueDiskY(RValue& result, CInstance*, CInstance*, int, RValue* args) { DiskValueSearch(result, args, 2); }

// ---- shuffle, text form, sort, motion grids ------------------------------------------

void F_DsGridShuffle(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* g = GridArg(args, 0)) g->Shuffle();
}

void F_DsGridWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The result is left untouched when the handle check fails, so no text is produced for a
    // missing grid.
    if (CDS_Grid* g = GridArg(args, 0)) dsfn::WriteText(result, g);
}

void F_DsGridRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    // A null from TextArg leaves the grid as it was. The argc test comes first so that args[2] is
    // read only when it was really passed; without it the legacy flag is false.
    if (const char* text = dsfn::TextArg(args, 1)) g->ReadFromString(text, argc > 2 && VXGetReal(args, 2) > 0);
}

void F_DsGridSort(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    const int column = VXGetInt32(args, 1);
    // Sort expects a direction of 1 or -1, so the script's flag is mapped: true sorts ascending,
    // false descending.
    g->Sort(column, VXGetBool(args, 2) ? 1 : -1);
}

void F_DsGridToMpGrid(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    // This built-in is registered with a count of -1, so it tests the count itself before touching
    // args[0] and args[1].
    if (argc < 2) {
        VXError("ds_grid_to_mp_grid :: takes 2 or 3 arguments");
        return;
    }
    // Both grids are taken as plain numbers with no handle check here; an index is passed on as it
    // is.
    const int dsGrid = RealToInt32(VXGetReal(args, 0));
    const int motionGrid = RealToInt32(VXGetReal(args, 1));
    RValue* function = argc > 2 ? VXGetMethod(args, 2, self, other) : nullptr;
    // Tested after the arguments are converted, so a bad argument is reported ahead of the missing
    // hook.
    if (g_pMotionGridFromDsGrid == nullptr) {
        VXError("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return;
    }
    // The order flips here: the script passes the ds grid first, the hook takes the motion grid
    // first. The function is null when only two arguments were given.
    g_pMotionGridFromDsGrid(motionGrid, dsGrid, function);
}

// ---- load_csv ----------------------------------------------------------------------

int FileGridCreate(int width, int height) {
    if (width < 0 || height < 0 || !CDS_Grid::SizeFits(width, height)) return -1;
    return thegrids.Add(new CDS_Grid(width, height));
}

void FileGridSetString(int grid, int x, int y, const char* text) {
    CDS_Grid* g = DS_GridGet(grid);
    // A field that falls outside the grid, or an index without a grid, is dropped silently.
    if (g == nullptr || !g->Inside(x, y)) return;
    RValue v;
    // Puts v into a defined state before VXCreateString fills it.
    SetUndefined(&v);
    VXCreateString(&v, text);
    g->Set(x, y, &v);
    // Set stored a copy in the cell, so the local value still holds its own string and has to be
    // released here, or each loaded field would leak one.
    FREE_RValue(&v);
}

void FileGridDestroy(int grid) { delete thegrids.Take(grid); }

}  // namespace

// Until this has run, the load_csv service table does not point at the three functions above.
void InstallGridFileServices() {
    g_FileGridServices.create = FileGridCreate;
    g_FileGridServices.setString = FileGridSetString;
    g_FileGridServices.destroy = FileGridDestroy;
}

// ---------------------------------------------------------------------------
// Debug and release forms
// ---------------------------------------------------------------------------

void Setup_SetupDataStructureFunctions(bool debug) {
    // The flag and the two replacements must change together. If only one side changed, script
    // calls would follow one mode and compiled code the other for the same grid. Before the first
    // call they already agree: the flag starts true and the registration installs the guarded
    // forms.
    g_DsGridDebugMode = debug;
    Function_Replace("ds_grid_set", debug ? F_DsGridSet : F_DsGridSetRelease);
    Function_Replace("ds_grid_get", debug ? F_DsGridGet : F_DsGridGetRelease);
}

// ---------------------------------------------------------------------------
// Direct calls of compiled code
// ---------------------------------------------------------------------------

void VXKVL_ds_grid_create(VXRValue& result, int width, int height) {
    VXSetRef(&result, DS_TAG_GRID, -1);
    VXSetRef(&result, DS_TAG_GRID, CreateGrid("ds_grid_create", width, height));
}

// Takes a plain index, so no handle kind is checked. With debug mode off a missing grid or outside
// cell is ignored; with it on, a missing grid is an error and an outside cell only a warning, and
// neither writes anything.
void VXKVL_ds_grid_set(int grid, int x, int y, const VXRValue& value) {
    CDS_Grid* g = DS_GridGet(grid);
    if (!g_DsGridDebugMode) {
        if (g != nullptr && g->Inside(x, y)) g->Set(x, y, &value);
        return;
    }
    if (g == nullptr) return VXError("Data structure with index does not exist.");
    if (!g->Inside(x, y)) return VXWarning(kWriteOutside, grid, x, y, g->Width(), g->Height());
    g->Set(x, y, &value);
}

void VXKVL_ds_grid_get(VXRValue& result, int grid, int x, int y) {
    // The old contents are released up front, ahead of every early return, so DS_CopyOut does not
    // write over a value that still owns something.
    FREE_RValue(&result);
    CDS_Grid* g = DS_GridGet(grid);
    if (!g_DsGridDebugMode) {
        if (g != nullptr && g->Inside(x, y)) DS_CopyOut(&result, g->Cell(x, y));
        return;
    }
    if (g == nullptr) return VXError("Data structure with index does not exist.");
    if (!g->Inside(x, y)) return VXWarning(kReadOutside, grid, x, y, g->Width(), g->Height());
    DS_CopyOut(&result, g->Cell(x, y));
}

// ---------------------------------------------------------------------------
// Table services and registration
// ---------------------------------------------------------------------------

void FreeAllDsGrids() {
    // Each grid is taken out of its slot before it is deleted, so the table does not keep a
    // pointer to freed memory. Where a slot yields null, the delete does nothing.
    for (int i = 0; i < thegrids.used; ++i) delete thegrids.Take(i);
}

// Works on the pointer alone and does not touch the table, so whoever calls it has to deal with
// the slot.
void DeleteDsGrid(CDS_Grid* grid) { delete grid; }

// The number is the argument count including the handle: a region store takes the grid, four
// corners and the value, which makes 6. Moving, inserting or removing a line shifts the index
// numbers of the built-ins after it.
void InitDsGridFunctions() {
    Function_Add("ds_grid_create", F_DsGridCreate, 2, true);
    Function_Add("ds_grid_destroy", F_DsGridDestroy, 1, true);
    Function_Add("ds_grid_copy", F_DsGridCopy, 2, true);
    Function_Add("ds_grid_resize", F_DsGridResize, 3, true);
    Function_Add("ds_grid_width", F_DsGridWidth, 1, true);
    Function_Add("ds_grid_height", F_DsGridHeight, 1, true);
    Function_Add("ds_grid_clear", F_DsGridClear, 2, true);
    Function_Add("ds_grid_set", F_DsGridSet, 4, true);
    Function_Add("ds_grid_set_pre", F_DsGridSetPre, 4, true);
    Function_Add("ds_grid_set_post", F_DsGridSetPost, 4, true);
    Function_Add("ds_grid_add", F_DsGridAdd, 4, true);
    Function_Add("ds_grid_multiply", F_DsGridMultiply, 4, true);
    Function_Add("ds_grid_set_region", F_DsGridSetRegion, 6, true);
    Function_Add("ds_grid_add_region", F_DsGridAddRegion, 6, true);
    Function_Add("ds_grid_multiply_region", F_DsGridMultiplyRegion, 6, true);
    Function_Add("ds_grid_set_disk", F_DsGridSetDisk, 5, true);
    Function_Add("ds_grid_add_disk", F_DsGridAddDisk, 5, true);
    Function_Add("ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5, true);
    Function_Add("ds_grid_set_grid_region", F_DsGridSetGridRegion, 8, true);
    Function_Add("ds_grid_add_grid_region", F_DsGridAddGridRegion, 8, true);
    Function_Add("ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8, true);
    Function_Add("ds_grid_get", F_DsGridGet, 3, true);
    Function_Add("ds_grid_get_sum", F_DsGridGetSum, 5, true);
    Function_Add("ds_grid_get_max", F_DsGridGetMax, 5, true);
    Function_Add("ds_grid_get_min", F_DsGridGetMin, 5, true);
    Function_Add("ds_grid_get_mean", F_DsGridGetMean, 5, true);
    Function_Add("ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4, true);
    Function_Add("ds_grid_get_disk_max", F_DsGridGetDiskMax, 4, true);
    Function_Add("ds_grid_get_disk_min", F_DsGridGetDiskMin, 4, true);
    Function_Add("ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4, true);
    Function_Add("ds_grid_value_exists", F_DsGridValueExists, 6, true);
    Function_Add("ds_grid_value_x", F_DsGridValueX, 6, true);
    Function_Add("ds_grid_value_y", F_DsGridValueY, 6, true);
    Function_Add("ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5, true);
    Function_Add("ds_grid_value_disk_x", F_DsGridValueDiskX, 5, true);
    Function_Add("ds_grid_value_disk_y", F_DsGridValueDiskY, 5, true);
    Function_Add("ds_grid_shuffle", F_DsGridShuffle, 1, true);
    Function_Add("ds_grid_write", F_DsGridWrite, 1, true);
    Function_Add("ds_grid_read", F_DsGridRead, 2, true);
    Function_Add("ds_grid_sort", F_DsGridSort, 3, true);
    Function_Add("ds_grid_to_mp_grid", F_DsGridToMpGrid, -1, true);
}
