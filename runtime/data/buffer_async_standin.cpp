// Stand-in until the asynchronous save and load groups exist: no request is
// ever started. Saves and loads answer -1 (no request id), a group end -1, a
// group option 0 (not recognised); a group begin does nothing.
#include "runtime/data/buffer_async.h"

namespace {

void SetReal(RValue& r, double d)
{
    r.val = d;
    r.flags = 0;
    r.kind = VALUE_REAL;
}

}  // namespace

void F_BUFFER_Save_Async(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, -1); }
void F_BUFFER_Load_Async(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, -1); }
void F_BUFFER_Async_Group_Begin(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_BUFFER_Async_Group_End(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, -1); }
void F_BUFFER_Async_Group_Option(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, 0); }
