/*
 * Lets scripts reach functions of native modules through a numeric index. Defining one checks the
 * described signature and passes it to the module layer, whose answer is the index that a later
 * call takes as its first argument, with the function's own arguments behind it. Freeing goes by
 * module name, not by index. No state is kept here.
 */
#include "runtime/ext/external_functions.h"

#include "runtime/ext/dll.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

namespace {

constexpr int kTextType = 1;  // argument and return type 1: text; others: number

}  // namespace

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set before the checks, so each error return leaves -1 as the script's result.
    VXSetReal(&result, -1);
    if (argc < 5) {
        VXError("Wrong number of arguments to external_define()");
        return;
    }
    const char* module = VXGetString(args, 0);
    const char* function = VXGetString(args, 1);
    const int callType = VXGetInt32(args, 2);
    const int returnType = VXGetInt32(args, 3);
    const int count = VXGetInt32(args, 4);
    // Five fixed arguments plus one type per declared argument: a count of 2 needs argc 7.
    if (count < 0 || argc != count + 5) {
        VXError("Wrong number of arguments to external_define()");
        return;
    }
    if (count > DLL_MAX_ARGUMENTS) {
        VXError("DLL functions can have at most 16 arguments");
        return;
    }
    bool textArguments[DLL_MAX_ARGUMENTS + 1] = {};
    for (int i = 0; i < count; ++i) {
        const int type = VXGetInt32(args, 5 + i);
        // Above four arguments each type must be exactly 0; type 2 passes as a number with four
        // arguments but is refused with five.
        if (count > 4 && type != 0) {
            VXError("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        textArguments[i] = type == kTextType;
    }
    const int id = DLL_Define(module, function, callType, count, textArguments, returnType == kTextType);
    if (id == -1) {
        VXError("Error defining an external function.");
        return;
    }
    VXSetReal(&result, id);
}

void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int id = argc > 0 ? VXGetInt32(args, 0) : -1;
    if (id < 0) {
        VXSetReal(&result, -1);
        return;
    }
    // The index is skipped: argc 3 passes two arguments on.
    DLL_Call(self, other, id, argc - 1, args + 1, &result);
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int, RValue* args) { DLL_Free(VXGetString(args, 0)); }

void InitExternalFunctions() {
    Function_Add("external_define", F_ExternalDefine, -1, false);
    Function_Add("external_call", F_ExternalCall, -1, false);
    Function_Add("external_free", F_ExternalFree, 1, false);
}
