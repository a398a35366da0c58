// Array element access and length built-ins (rules B1-B2 in
// array_functions.h; storage rules in array.h and array_ops.h).
#include "runtime/stdlib/array_functions.h"

#include "runtime/buffer/buffer.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/vxrvalue.h"
#include "runtime/stdlib/string_builtin_support.h"

namespace {

// Reads and writes single array elements, one or two levels deep, and reports array lengths, for
// script built-ins and for the direct-call VXKVL forms. Writes resolve their array argument
// through Follow and then go to WriteElement for one level or Set2D for two, except
// array_set_post, which does its own read and write. Reads end in GET_RValue, whose false answer
// becomes a range error. Writes run inside a CArrayOwnerScope on the outer array, and the shared
// write helpers get their error texts as an SWriteNames.
inline uint32_t Kind(const RValue* v) { return v->kind & KIND_MASK; }
// Compares the whole kind word, unlike Kind(), which masks it first. Null is accepted, so the
// answer of Follow can be passed straight in.
inline bool IsArrayWord(const RValue* v) { return v != nullptr && v->kind == VALUE_ARRAY; }
inline bool HasStorage(const RValue* v) { return IsArrayWord(v) && v->pRefArray != nullptr; }
// Gives 0 for anything without storage, null included, so error messages and length built-ins can
// ask without checking first.
inline int LengthOf(const RValue* v) { return HasStorage(v) ? v->pRefArray->length : 0; }

// Follows a by-reference argument (B2): the cell it points at, the argument
// itself when it is no pointer, or null when the pointer is refused.
RValue* Follow(RValue* arg) {
    if (Kind(arg) != VALUE_PTR) return arg;
    // The stamp is compared only while g_fDoWallpaper is set. Null also comes back when the
    // pointer itself is null, so callers have to test the cell before using it.
    if (g_fDoWallpaper && !PointerStampMatches(arg)) return nullptr;
    return static_cast<RValue*>(arg->ptr);
}

// The texts of one element-writing built-in.
struct SWriteNames {
    const char* takes;  // wrong count / array without storage
    const char* notArray;
    const char* notEntry;  // two-level forms: element i is no array
    const char* range;     // "... variable Index [%d] out of range [%d]"
};

// notEntry is null in the one-level sets because ArraySetCommon and WriteElement do not read it. A
// range text needs exactly two %d, the index first and the length second.
constexpr SWriteNames kSet = {"array_set :: takes 3 arguments", "array_set :: argument 0 is not an array", nullptr,
                              "array_set :: variable Index [%d] out of range [%d]"};
constexpr SWriteNames kSetPre = {"array_set_pre :: takes 3 arguments", "array_set_pre :: argument 0 is not an array",
                                 nullptr, "array_set_pre :: variable Index [%d] out of range [%d]"};
constexpr SWriteNames kSet2D = {"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                                "array_set_2D :: first referenced entry is not an array",
                                "array_set_2d :: variable Index [%d] out of range [%d]"};
constexpr SWriteNames kSet2DPre = {"array_set_2d_pre :: takes 4 arguments",
                                   "array_set_2d_pre :: argument 0 is not an array",
                                   "array_set_2D_pre :: first referenced entry is not an array",
                                   "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
constexpr SWriteNames kSet2DPost = {"array_set_2d_post :: takes 4 arguments",
                                    "array_set_2d_post :: argument 0 is not an array",
                                    "array_set_2D_post :: first referenced entry is not an array",
                                    "array_set_2d_post :: variable Index [%d] out of range [%d]"};

void RangeError(const char* format, int index, int length) {
    VXError(format, index, length);  // NOLINT: formats are the constants above
}

// Writes value at index of the array in `cell` in place (B1), refusing
// indices below 0 or past the longest array a script may make.
bool WriteElement(const SWriteNames& names, RValue* cell, int index, RValue* value, VXObjectBase* self) {
    RefDynamicArrayOfRValue* array = cell->pRefArray;
    // An index past the current end is accepted, since the write may lengthen the array. The
    // length it would need is index + 1, taken in 64 bits because INT_MAX + 1 overflows an int.
    if (index < 0 || !ArrayLengthFits(int64_t(index) + 1)) {
        RangeError(names.range, index, array->length);
        return false;
    }
    // This has to be a named object: a temporary would end at its semicolon, before ArrayWrite
    // runs.
    CArrayOwnerScope owner(array);
    return ArrayWrite(array, index, value, self);
}

// array_get's read (with by-reference result when asked) of cell `v`.
void ReadElement(RValue& result, RValue* v, CInstance* self, int index, bool byReference) {
    if (!GET_RValue(&result, v, AsObject(self), index, byReference, false))
        VXError("array_get :: Index [%d] out of range [%d]", index, LengthOf(v));
}

void ArrayGetCommon(RValue& result, CInstance* self, int argc, RValue* args, bool followPointer) {
    CStringArgs<2> a(argc, args);
    // Without followPointer a by-reference argument stays a pointer and ends in the error below. A
    // refused pointer makes v null, and the message then shows the kind of the argument itself.
    RValue* v = followPointer ? Follow(&a[0]) : &a[0];
    if (!IsArrayWord(v)) {
        const uint32_t word = v != nullptr ? v->kind : a[0].kind;
        VXError("array_get :: argument 0 is not an array %d(%08x)", int(word), word);
        return;
    }
    if (v->pRefArray == nullptr) {
        VXError("array_get :: takes 2 arguments");
        return;
    }
    // Clearing the sign bit turns -1 into 2147483647, so a negative index becomes a position past
    // the end, and the range message shows that number instead of -1.
    const int index = VXGetInt32(a.get(), 1) & 0x7FFFFFFF;
    // The third argument counts only in the pointer-following form. It is read from args after the
    // argc test because the wrapper is made for two arguments.
    const bool byReference = followPointer && argc > 2 && VXGetBool(args, 2);
    ReadElement(result, v, self, index, byReference);
}

// array_set and array_set_pre; true when the element was written. The
// "takes" message is chosen over "not an array" when argument 0 (followed
// or, with !messageFromFollowed, as passed) has the array kind.
bool ArraySetCommon(const SWriteNames& names, CInstance* self, int argc, RValue* args, bool messageFromFollowed) {
    RValue* v = argc >= 1 ? Follow(&args[0]) : nullptr;
    if (argc == 3 && HasStorage(v)) return WriteElement(names, v, VXGetInt32(args, 1), &args[2], AsObject(self));
    // Take a reference to an array passed with only two arguments: array_set_pre judges the array
    // it points at and reports the argument count, while array_set judges the pointer and reports
    // that argument 0 is not an array.
    const RValue* chooser = messageFromFollowed ? v : (argc >= 1 ? &args[0] : nullptr);
    VXError("%s", IsArrayWord(chooser) ? names.takes : names.notArray);
    return false;
}

// The two-level write: element i of the array in `cell` is made an array
// when it is none (growing the outer array), then value goes to its element
// j. With `old`, element j's previous value is read into it first; the
// write happens even when that read is out of range, and the range error
// follows the write.
void Set2D(const SWriteNames& names, RValue* cell, int i, int j, RValue* value, VXObjectBase* self, RValue* old) {
    if (cell == nullptr || Kind(cell) != VALUE_ARRAY) {
        VXError("%s", names.notArray);
        return;
    }
    RefDynamicArrayOfRValue* outer = cell->pRefArray;
    // An array without storage ends the call with no message.
    if (outer == nullptr) return;
    if (i < 0 || !ArrayLengthFits(int64_t(i) + 1)) {
        RangeError(names.range, i, outer->length);
        return;
    }
    CArrayOwnerScope owner(outer);
    RValue reference;
    SetUndefined(&reference);
    // Asks for element i by reference, so reference.ptr is the address of the cell inside outer.
    // The write below therefore reaches the inner array stored there and not a copy of the cell.
    if (!GET_RValue(&reference, cell, self, i, true, true)) {
        RangeError(names.range, i, outer->length);
        return;
    }
    auto* innerCell = static_cast<RValue*>(reference.ptr);
    if (innerCell == nullptr || Kind(innerCell) != VALUE_ARRAY || innerCell->pRefArray == nullptr) {
        VXError("%s", names.notEntry);
        return;
    }
    RefDynamicArrayOfRValue* inner = innerCell->pRefArray;
    // Taken before the write, which can lengthen inner. With length 2, j = 5 and old given, the
    // read fails, the value is still written, and the message says Index [5] out of range [2].
    const int innerLength = inner->length;
    bool readInside = true;
    if (old != nullptr) readInside = j >= 0 && GET_RValue(old, innerCell, self, j);
    // A j that can never be written stops here with one error. The error after the write is for a
    // j that was writable but had no previous value to read.
    if (j < 0 || !ArrayLengthFits(int64_t(j) + 1)) {
        RangeError(names.range, j, innerLength);
        return;
    }
    ArrayWrite(inner, j, value, self);
    if (!readInside) RangeError(names.range, j, innerLength);
}

}  // namespace

// ---------------------------------------------------------------------------
// Direct-call forms
// ---------------------------------------------------------------------------

void VXKVL_array_get(RValue& result, RValue* array, int index, bool) {
    // Unlike VXKVL_array_set, this follows no pointer and raises no error for a value that is not
    // an array; it only clears result. The unnamed bool is ignored.
    if (!HasStorage(array)) {
        FREE_RValue(&result);
        return;
    }
    ReadElement(result, array, nullptr, index & 0x7FFFFFFF, false);
}

void VXKVL_array_set(RValue* array, int index, RValue* value) {
    // A refused pointer arrives as null and is reported as not being an array.
    RValue* v = Follow(array);
    if (!IsArrayWord(v)) {
        VXError("%s", kSet.notArray);
        return;
    }
    if (v->pRefArray == nullptr) {
        VXError("%s", kSet.takes);
        return;
    }
    WriteElement(kSet, v, index, value, nullptr);
}

// Set2D itself reports a null from Follow. The two null arguments mean no self object and no
// previous value wanted.
void VXKVL_array_set_2D(RValue* array, int i, int j, RValue* value) {
    Set2D(kSet2D, Follow(array), i, j, value, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Element access
// ---------------------------------------------------------------------------

void F_ArrayGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ArrayGetCommon(result, self, argc, args, true);
}

void F_ArrayGetSanitised(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ArrayGetCommon(result, self, argc, args, false);
}

void F_ArraySet(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    ArraySetCommon(kSet, self, argc, args, false);
}

void F_ArraySetPre(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // The value is returned only if it was written; after an error result is not touched.
    if (ArraySetCommon(kSetPre, self, argc, args, true)) COPY_RValue(&result, &args[2]);
}

// Returns the element's old value and overwrites it, so the read must come before the write. That
// read is also the range test, which means the element must already exist: on an array of 3, index
// 3 is an error here, while array_set would go on to write it.
void F_ArraySetPost(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CStringArgs<3> a(argc, args);
    RValue* v = Follow(&a[0]);
    const int index = VXGetInt32(a.get(), 1);
    if (v == nullptr || Kind(v) != VALUE_ARRAY) {
        VXError("trying to index a variable which is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = v->pRefArray;
    const bool inside = index >= 0 && array != nullptr && GET_RValue(&result, v, AsObject(self), index);
    if (!inside) {
        RangeError("array_set_post :: variable Index [%d] out of range [%d]", index, LengthOf(v));
        return;
    }
    CArrayOwnerScope owner(array);
    ArrayWrite(array, index, &a[2], AsObject(self));
}

// Reads row i and then element j of that row. Unlike the two-level writes it does not turn a
// missing or non-array row into an array; each case gets its own error.
void F_ArrayGet2D(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue* v = argc >= 1 ? Follow(&args[0]) : nullptr;
    if (argc != 3 || !HasStorage(v)) {
        VXError("%s",
                IsArrayWord(v) ? "array_get_2D :: takes 3 arguments" : "array_get_2D :: argument 0 is not an array");
        return;
    }
    const int i = VXGetInt32(args, 1);
    const int j = VXGetInt32(args, 2);
    // Holds the row beyond the block below, because the owner scope covers only the outer read
    // while the second read and its message still need the row.
    VXRValue inner;
    bool inside;
    {
        CArrayOwnerScope owner(v->pRefArray);
        inside = i >= 0 && GET_RValue(&inner, v, AsObject(self), i);
    }
    if (!inside) {
        RangeError("array_get_2d :: variable Index [%d] out of range [%d]", i, LengthOf(v));
        return;
    }
    if (!HasStorage(&inner)) {
        VXError("array_get_2D :: first referenced entry is not an array");
        return;
    }
    if (j < 0 || !GET_RValue(&result, &inner, AsObject(self), j))
        RangeError("array_get_2d :: variable Index [%d] out of range [%d]", j, LengthOf(&inner));
}

void F_ArraySet2D(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (argc != 4) {
        VXError("%s", kSet2D.takes);
        return;
    }
    Set2D(kSet2D, Follow(&args[0]), VXGetInt32(args, 1), VXGetInt32(args, 2), &args[3], AsObject(self), nullptr);
}

void F_ArraySet2DPre(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    if (argc != 4) {
        VXError("%s", kSet2DPre.takes);
        return;
    }
    Set2D(kSet2DPre, Follow(&args[0]), VXGetInt32(args, 1), VXGetInt32(args, 2), &args[3], AsObject(self), nullptr);
    // Set2D returns no success flag, so the value is copied to result after an error too, unlike
    // in F_ArraySetPre.
    COPY_RValue(&result, &args[3]);
}

void F_ArraySet2DPost(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue* v = argc >= 1 ? Follow(&args[0]) : nullptr;
    if (argc != 4 || !HasStorage(v)) {
        VXError("%s", IsArrayWord(v) ? kSet2DPost.takes : kSet2DPost.notArray);
        return;
    }
    // Passing result as old makes Set2D read the previous element into it before writing. An array
    // without storage was already reported above, so it does not reach the silent return in Set2D.
    Set2D(kSet2DPost, v, VXGetInt32(args, 1), VXGetInt32(args, 2), &args[3], AsObject(self), &result);
}

void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    // The number stays in force after this call returns, until something stores another one.
    g_CurrentArrayOwner = VXGetInt64(a.get(), 0);
}

// ---------------------------------------------------------------------------
// Lengths
// ---------------------------------------------------------------------------

void F_ArrayLength1D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // No pointer is followed and no error raised: a missing argument or anything but an array with
    // storage has length 0.
    VXSetReal(&result, argc >= 1 ? LengthOf(&args[0]) : 0);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The height is the outer array's length, that is, the number of rows; any argument count
    // other than 1 gives 0.
    VXSetReal(&result, argc == 1 ? LengthOf(&args[0]) : 0);
}

void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<2> a(argc, args);
    const int n = VXGetInt32(a.get(), 1);
    int length = 0;
    // An n below the outer length also proves that storage exists, so pRefArray can be read. For
    // [[4, 6], 5], n = 0 gives 2, n = 1 gives 0 because that entry is no array, and n = 2 gives 0.
    if (n >= 0 && n < LengthOf(&a[0])) length = LengthOf(&a[0].pRefArray->m_Array[n]);
    VXSetReal(&result, length);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void InitArrayFunctions() {
    // The two one-level getters differ in one point: the @@ name follows by-reference arguments
    // and can return a reference, the plain name does neither. array_length and array_length_1d
    // share one function.
    Function_Add("@@array_get@@", F_ArrayGet, 2, false);
    Function_Add("array_get", F_ArrayGetSanitised, 2, false);
    Function_Add("array_set", F_ArraySet, 3, false);
    Function_Add("array_set_pre", F_ArraySetPre, 3, false);
    Function_Add("array_set_post", F_ArraySetPost, 3, false);
    Function_Add("@@array_get_2D@@", F_ArrayGet2D, 2, false);
    Function_Add("array_set_2D", F_ArraySet2D, 3, false);
    Function_Add("array_set_2D_pre", F_ArraySet2DPre, 3, false);
    Function_Add("array_set_2D_post", F_ArraySet2DPost, 3, false);
    Function_Add("@@array_set_owner@@", F_ArraySetOwner, 1, false);
    Function_Add("array_length", F_ArrayLength1D, 1, false);
    Function_Add("array_length_1d", F_ArrayLength1D, 1, false);
    Function_Add("array_length_2d", F_ArrayLength2D, 2, false);
    Function_Add("array_height_2d", F_ArrayHeight2D, 1, false);
}
