// STAND-IN until the grids are written: there are no grids, so there is
// nothing to free and no grid built-in to register. The grid code replaces
// this file (same functions).
#include "runtime/data/ds_handles.h"

void FreeAllDsGrids() {}
void InitDsGridFunctions() {}
void DeleteDsGrid(CDS_Grid*) {}
