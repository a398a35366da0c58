#pragma once
// The built-ins that reach native modules directly: external_define,
// external_call, external_free. They check their arguments and raise their
// own errors; the module layer (dll.h) never does.
#include "runtime/script/value/value.h"

// (module, function, call type, return type, n, n argument types) -> the
// function's index; argument type and return type 1 mean text.
void F_ExternalDefine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// (index, arguments...): DLL_Call; a negative index gives -1 without a call.
void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExternalFree(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// external_define, external_call, external_free.
void InitExternalFunctions();
