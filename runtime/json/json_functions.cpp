// JSON built-ins: each reads its arguments, calls one engine function
// (json.h) and writes the result; script errors are raised here.
#include <json-c/json.h>

#include <string>

#include "runtime/ds/ds_value.h"
#include "runtime/io/file_functions.h"
#include "runtime/json/json.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

namespace {

// json_encode(map [, pretty]): "" unless the map lives.
void F_JsonEncode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Without an argument the index is -1, which takes the same path as a map that no longer
    // lives: the result is the empty string, not an error.
    const int index = argc >= 1 ? VXGetRef(args, 0, int(DS_TAG_MAP), 0, nullptr, true, true) : -1;
    const bool pretty = argc >= 2 && VXGetBool(args, 1);
    JSON_EncodeMapText(index, pretty, &result);
}

// json_decode(text): a new map; never an error.
void F_JsonDecode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    int index;
    // The argument's kind picks the path, not its content: the string "12" is parsed as text,
    // while the number 12 goes straight into "default". A missing argument counts as 0.
    if (argc >= 1 && KindOf(&args[0]) == VALUE_STRING)
        index = JSON_DecodeText(RValueText(&args[0]));
    else
        index = JSON_DecodeNumber(argc >= 1 ? VXGetRealNoErr(args, 0) : 0.0);
    VXSetRef(&result, int(DS_TAG_MAP), index);
}

// json_stringify(value [, pretty [, filter]]).
void F_JsonStringify(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc < 1) {
        VXError("json_stringify expects a parameter");
        return;
    }
    const bool pretty = argc >= 2 && VXGetBool(args, 1);
    // A third argument that is not callable is ignored without an error, and the text is written
    // unfiltered.
    RValue* filter = argc >= 3 && RValue_IsCallable(&args[2]) ? VXGetMethod(args, 2, self, other) : nullptr;
    JSON_Stringify(&args[0], pretty, filter, &result);  // unwinding: the exception goes on
}

// json_parse(text [, reviver [, keep markers]]).
void F_JsonParse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // Unlike json_decode, a number is refused here rather than wrapped.
    if (argc < 1 || KindOf(&args[0]) != VALUE_STRING) {
        VXError("json_parse : expects a string argument");
        return;
    }
    RValue* reviver = argc >= 2 && RValue_IsCallable(&args[1]) ? VXGetMethod(args, 1, self, other) : nullptr;
    const bool keepMarkers = argc >= 3 && VXGetBool(args, 2);
    // The text is borrowed from the argument, not copied, so args[0] must keep its string until
    // the parse returns.
    const RefString* holder = args[0].pRefString;
    const char* text = holder != nullptr ? holder->m_thing : nullptr;  // no text: undefined
    // JSON_ParseText needs an output that holds nothing, so the old result is released first.
    FREE_RValue(&result);
    // Only a syntax error is raised here; on Unwinding the reviver's own exception is already on
    // its way.
    if (JSON_ParseText(text, reviver, keepMarkers, &result) == eJsonStatus::SyntaxError)
        VXError("JSON parse error : %s", g_pJsonParseError);
}

}  // namespace

void InitJsonFunctions() {
    Function_Add("json_encode", F_JsonEncode, -1, false);
    Function_Add("json_decode", F_JsonDecode, 1, false);
    Function_Add("json_stringify", F_JsonStringify, -1, false);
    Function_Add("json_parse", F_JsonParse, 1, false);
}

// EncodeObject and the error report reach this layer only through these pointers, so install them
// before either encodes a value.
void InstallJsonServices() {
    g_pEncodeValue = JSON_EncodeMember;
    g_ErrorServices.jsonEncode = JSON_PrettyText;
}
