// Tavrin's one link unit: the records and tables of the code list.
#include "app/link.h"

#include "app/app_code.h"
#include "runtime/kvl/kvl.h"

KVL_APPLICATION(TAVRIN_VARIABLES, TAVRIN_BUILTINS, TAVRIN_CODE);

namespace tavrin {

void InitLink(SLLVMVars* vars) { kvl_InitLLVM(vars); }

}  // namespace tavrin
