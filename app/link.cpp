// Tavrin's one link unit: fills the link record from the code list's tables
// (app/code.h).
#include "app/link.h"

#include "app/code.h"

namespace tavrin {

void InitLink(SLLVMVars* vars) { kvl_InitLLVM(vars); }

}  // namespace tavrin
