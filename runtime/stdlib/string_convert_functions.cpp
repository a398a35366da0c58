// String built-ins that turn values into text, fill placeholders, split,
// join and concatenate, and call a function per character. Registered by
// InitStringFunctions (string_functions.cpp), except "string" and
// "@@string@@", which InitStringConversionFunctions at the bottom registers.
#include <string>
#include <vector>

#include "runtime/script/call/registry.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/stdlib/string_builtin_support.h"
#include "runtime/stdlib/string_functions.h"

namespace {

bool IsArray(const RValue& v) { return KindOf(&v) == VALUE_ARRAY && v.pRefArray != nullptr; }

// A 64-bit integer from a real argument, truncated (NaN gives 0).
int64_t IntegerArg(const RValue* args, int i) { return RealToInt64(VXGetReal(args, i)); }

// result becomes a new array of strings made from the pieces, stamped with
// the current array owner and sized once.
void SetStringArray(RValue& result, const std::vector<std::string_view>& pieces) {
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    array->m_Owner = g_CurrentArrayOwner;
    const int32_t n = int32_t(pieces.size());
    if (n > 0) {
        ARRAY_SetCapacity(array, n);
        array->length = n;
        // Cells start as the real 0 (array.h A4); strings need no barrier.
        for (int32_t i = 0; i < n; ++i) VXCreateString(&array->m_Array[i], pieces[size_t(i)]);
    }
    VXSetArray(&result, array);
}

// result becomes a one-element array holding a copy of `value`.
void SetSingleElementArray(RValue& result, RValue* value) {
    SetStringArray(result, {});
    SET_RValue_Array(&result, value, nullptr, 0);
}

// The texts of a run of array elements, appended in the order taken with
// `delimiter` between them. Each text is appended as soon as it is read: a
// struct's text conversion may run script code that changes the array, so
// nothing is kept across elements and the length is checked every time.
void AppendElements(CStringOut& out, RefDynamicArrayOfRValue* array, const SStringRun& run,
                    std::string_view delimiter) {
    for (int64_t k = 0; k < run.count; ++k) {
        const int64_t index = run.backward ? run.start - k : run.start + k;
        if (index < 0 || index >= array->length) break;
        if (k > 0) out.Append(delimiter);
        out.Append(StringArg(array->m_Array, int(index)));
    }
}

// string_join_ext and string_concat_ext over an array with an optional
// offset (args[offsetArg]) and length (the next argument).
void JoinSlice(RValue& result, const char* name, RefDynamicArrayOfRValue* array, const RValue* args, int argc,
               int offsetArg, std::string_view delimiter) {
    const int64_t n = array->length;
    const int64_t offset = argc > offsetArg ? IntegerArg(args, offsetArg) : 0;
    const int64_t length = argc > offsetArg + 1 ? IntegerArg(args, offsetArg + 1) : n;
    if (offset != 0 && (offset < -n || offset >= n)) {
        VXWarning("%s :: index is not within the array bounds.\n", name);
        return;  // the result stays undefined
    }
    SStringRun run;
    if (n == 0 || !StringComputeRun(n, offset, length, &run)) run.count = 0;
    OutResult(result, name, [&](CStringOut& out) { AppendElements(out, array, run, delimiter); });
}

// Split pieces of s with the given delimiters and optional arguments 2
// (remove_empty) and 3 (max_splits).
void Split(RValue& result, RValue* args, int argc, const std::vector<std::string_view>& delimiters) {
    const std::string_view s = StringArg(args, 0);
    const bool removeEmpty = argc > 2 ? VXGetBool(args, 2) : false;
    const double maxSplits = argc > 3 ? VXGetReal(args, 3) : 2147483647.0;
    if (argc > 3 && maxSplits <= 0) {
        SetSingleElementArray(result, &args[0]);
        return;
    }
    std::vector<std::string_view> pieces;
    StringSplit(s, delimiters, removeEmpty, maxSplits, pieces);
    SetStringArray(result, pieces);
}

// Values released when a per-character call ends, also by an exception.
struct SForEachCall {
    RValue args[2];
    RValue ret;
    SForEachCall() {
        SetUndefined(&args[0]);
        SetUndefined(&args[1]);
        SetUndefined(&ret);
    }
    ~SForEachCall() {
        FREE_RValue(&args[0]);
        FREE_RValue(&ret);
    }
    SForEachCall(const SForEachCall&) = delete;
    SForEachCall& operator=(const SForEachCall&) = delete;
};

// Calls method(character, position); false when a script exception is
// unwinding afterwards.
bool CallForCharacter(CInstance* self, CInstance* other, RValue* method, std::string_view character, int64_t position) {
    SForEachCall call;
    VXCreateString(&call.args[0], character);
    call.args[1].val = double(position);
    call.args[1].kind = VALUE_REAL;
    return CALL_RValue(AsObject(self), AsObject(other), &call.ret, method, 2, call.args) != 2;
}

}  // namespace

void StringFromArguments(RValue& result, int argc, RValue* args, bool escapes) {
    if (argc <= 0) {
        VXCreateString(&result, "");
        return;
    }
    if (args[0].kind != VALUE_STRING) {
        const VXValueText text(args[0]);
        VXCreateString(&result, std::string_view(text.c_str(), size_t(text.length())));
        return;
    }
    if (argc < 2) {
        ShareStringResult(result, args[0]);
        return;
    }
    const std::string_view format = StringArg(args, 0);
    std::vector<std::string_view> items;
    items.reserve(size_t(argc - 1));
    for (int i = 1; i < argc; ++i) items.push_back(StringArg(args, i));
    OutResult(result, "string", [&](CStringOut& out) {
        StringExpandPlaceholders(format, items.data(), int64_t(items.size()), escapes, out);
    });
}

void F_String(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    StringFromArguments(result, argc, args, true);
}

void F_StringInternal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    StringFromArguments(result, argc, args, false);
}

void F_StringExt(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    if (KindOf(&args[0]) != VALUE_STRING) {
        VXError("string_ext :: argument 0 is not a string");
        return;
    }
    if (!IsArray(args[1])) {
        VXError("string_ext :: argument 1 is not an array");
        return;
    }
    // The items are copied: converting one element may run script code
    // (a struct's toString) that changes the array.
    RefDynamicArrayOfRValue* array = args[1].pRefArray;
    std::vector<std::string> texts;
    for (int i = 0; i < array->length; ++i) texts.emplace_back(StringArg(array->m_Array, i));
    const std::vector<std::string_view> items(texts.begin(), texts.end());
    const std::string_view format = StringArg(args.get(), 0);
    OutResult(result, "string_ext", [&](CStringOut& out) {
        StringExpandPlaceholders(format, items.data(), int64_t(items.size()), true, out);
    });
}

void F_StringSplit(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    const std::string_view delimiter = StringArg(args.get(), 1);
    if (delimiter.empty()) {
        SetSingleElementArray(result, &args[0]);
        return;
    }
    Split(result, args.get(), argc, {delimiter});
}

void F_StringSplitExt(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    if (!IsArray(args[1])) {
        VXError("string_split_ext :: argument 1 is not an array");
        SetStringArray(result, {});
        return;
    }
    RefDynamicArrayOfRValue* array = args[1].pRefArray;
    std::vector<std::string> texts;
    for (int i = 0; i < array->length; ++i) texts.emplace_back(StringArg(array->m_Array, i));
    Split(result, args.get(), argc, std::vector<std::string_view>(texts.begin(), texts.end()));
}

void F_StringJoin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 1) {
        VXCreateString(&result, "");
        return;
    }
    const std::string_view delimiter = StringArg(args, 0);
    OutResult(result, "string_join", [&](CStringOut& out) {
        for (int i = 1; i < argc; ++i) {
            if (i > 1) out.Append(delimiter);
            out.Append(StringArg(args, i));
        }
    });
}

void F_StringJoinExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) {
        VXCreateString(&result, "");
        return;
    }
    if (!IsArray(args[1])) {
        VXError("string_join_ext :: argument 1 is not an array");
        return;
    }
    const std::string_view delimiter = StringArg(args, 0);
    JoinSlice(result, "string_join_ext", args[1].pRefArray, args, argc, 2, delimiter);
}

void F_StringConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) {
        VXError("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    if (argc == 1 && args[0].kind == VALUE_STRING) {
        ShareStringResult(result, args[0]);
        return;
    }
    OutResult(result, "string_concat", [&](CStringOut& out) {
        for (int i = 0; i < argc; ++i) out.Append(StringArg(args, i));
    });
}

void F_StringConcatExt(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<1> args(argc, rawArgs);
    if (!IsArray(args[0])) {
        VXError("string_concat_ext :: argument 0 is not an array");
        return;
    }
    JoinSlice(result, "string_concat_ext", args[0].pRefArray, args.get(), argc, 1, {});
}

void F_StringForEach(RValue&, CInstance* self, CInstance* other, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    RValue* method = VXGetMethod(args.get(), 1, self, other);
    if (method == nullptr) return;
    const int64_t n = int64_t(StringCharCount(s));
    const int64_t position = argc > 2 ? IntegerArg(args.get(), 2) : 1;
    const int64_t length = argc > 3 ? IntegerArg(args.get(), 3) : n;
    SStringRun run;
    if (!StringComputeRun(n, StringZeroBasedIndex(position), length, &run)) {
        VXWarning("string_foreach :: index is not within the string bounds.\n");
        return;
    }
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    const char* p = StringWalk(begin, end, run.start);
    for (int64_t k = 0; k < run.count && p < end; ++k) {
        const char* next = Utf8Next(p, end);
        const int64_t at = run.backward ? run.start + 1 - k : run.start + 1 + k;
        if (!CallForCharacter(self, other, method, std::string_view(p, size_t(next - p)), at)) return;
        if (run.backward) {
            if (p == begin) break;
            p = Utf8Prev(begin, p);
        } else {
            p = next;
        }
    }
}

void InitStringConversionFunctions() {
    Function_Add("string", F_String, -1, false);
    Function_Add("@@string@@", F_StringInternal, -1, false);
}
