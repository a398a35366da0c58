// STAND-IN until the secure map files are written: saving does nothing and
// loading gives the no-map handle (index -1). The secure map code replaces
// this file (same functions).
#include "runtime/data/ds_functions.h"

void F_DsMapSecureSave(RValue& result, CInstance*, CInstance*, int, RValue*) { dsfn::SetReal(result, 0); }
void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int, RValue*) {
    dsfn::SetHandle(result, DS_TAG_MAP, -1);
}
void F_DsMapSecureLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue*) {
    dsfn::SetHandle(result, DS_TAG_MAP, -1);
}
void F_DsMapSecureSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue*) { dsfn::SetReal(result, -1); }
