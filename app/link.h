#pragma once
// Tavrin's link unit (app/link.cpp): fills the link record of the program's
// code list, which the host's start-up passes to the loader.
struct SLLVMVars;

namespace tavrin {

void InitLink(SLLVMVars* vars);

}  // namespace tavrin
