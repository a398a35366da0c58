// Array creation, comparison, copying, resizing, stack and queue edits,
// sorting and shuffling (rules B1-B3 in array_functions.h, R1-R4 in
// array_ops.h).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/vxrvalue.h"
#include "runtime/stdlib/array_functions.h"
#include "runtime/stdlib/string_builtin_support.h"

namespace {

// Implements the script built-ins that work on whole arrays or on runs of their cells. Those that
// take an array fetch it with VXGetArray, passing true when they change it and false when they
// only read it, and do nothing more on null. Positions and counts become a clamped index or an
// SArrayRun, and a built-in that can lengthen an array asks ArrayLengthAllowed before it does.
// NewResult stores a new array in the result before it is filled, so an early return after that
// still hands the script an array.
RefDynamicArrayOfRValue* NewResult(RValue& result, int length) {
    RefDynamicArrayOfRValue* array = NewScriptArray(length);
    VXSetArray(&result, array);
    return array;
}

// The run of array_shuffle / array_shuffle_ext at arguments 1 and 2; false
// after the out-of-bounds warning.
bool ReadShuffleRun(const char* name, const RefDynamicArrayOfRValue* array, int argc, RValue* args, SArrayRun* run) {
    // A missing offset means 0 and a missing count the whole length. With offset 2 on five
    // elements the default still asks for 5 cells, so ArrayRunOf has to cut the run; both callers
    // index m_Array from it without another check.
    const double offset = argc > 1 ? VXGetReal(args, 1) : 0.0;
    const double count = argc > 2 ? VXGetReal(args, 2) : double(array->length);
    if (ArrayOffsetOutside(array->length, offset)) {
        ArrayBoundsWarning(name);
        return false;
    }
    *run = ArrayRunOf(array->length, offset, count);
    return true;
}

// array_copy's destination position: a negative index counts from the end,
// clamped at 0; NaN is 0.
double DestinationPosition(double index, int length) {
    // NaN has to go first: it fails every comparison and would reach the integer casts in
    // F_ArrayCopy. With length 5, -2 gives 3, -1.5 gives 3.5 and then 3, -9 gives 0, and 7.8 gives
    // 7, which is past the end.
    if (std::isnan(index)) return 0.0;
    if (index < 0) index = std::max(index + double(length), 0.0);
    return std::trunc(index);
}

}  // namespace

// ---------------------------------------------------------------------------
// Comparison and creation
// ---------------------------------------------------------------------------

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 2) {
        VXError("array_equals :: takes 2 arguments");
        return;
    }
    RefDynamicArrayOfRValue* a = VXGetArray(args, 0, false);
    if (a == nullptr) return;
    RefDynamicArrayOfRValue* b = VXGetArray(args, 1, false);
    if (b == nullptr) return;
    // ArrayEquals answers 0 for a match, like a three-way comparison, hence the test against 0.
    VXSetBool(&result, ArrayEquals(a, b, g_KVLMathEpsilon) == 0);
}

// Works in stages: an empty result, a resize that fills it with zeros, then argument 1 written to
// each cell. A missing, zero, negative or refused size stops after the first stage and returns an
// empty array.
void F_ArrayCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = NewResult(result, 0);
    if (argc < 1) return;
    const int size = VXGetInt32(args, 0);
    if (size <= 0 || !ArrayLengthAllowed("array_create", size)) return;
    ResizeArray(array, size);  // every element the real 0
    if (argc < 2) return;
    for (int i = size - 1; i >= 0; --i) ArrayWrite(array, i, &args[1]);
}

// Fills the array by calling the method once per index, in ascending order, with the index as its
// one argument. A bad size or a missing method yields an empty array.
void F_ArrayCreateExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = NewResult(result, 0);
    if (argc < 1) return;
    CStringArgs<2> a(argc, args);
    const int size = VXGetInt32(a.get(), 0);
    RValue* method = VXGetMethod(a.get(), 1, self, other);
    if (method == nullptr || size < 1 || !ArrayLengthAllowed("array_create_ext", size)) return;
    ResizeArray(array, size);
    // ResizeArray left a real 0 here, so changing only the kind drops no reference. The cell stays
    // unset until the last call of the loop writes it.
    array->m_Array[size - 1].kind = VALUE_UNSET;
    VXRValue ret;
    for (int i = 0; i < size; ++i) {
        VXRValue index{static_cast<double>(i)};
        FREE_RValue(&ret);
        // An answer of 2 abandons the fill, but the result keeps its full length: if size is 4 and
        // the call for index 2 stops, cells 0 and 1 hold answers, cell 2 is still 0 and cell 3 is
        // unset.
        if (CALL_RValue(AsObject(self), AsObject(other), &ret, method, 1, &index) == 2) return;
        ArrayWrite(array, i, &ret);
    }
}

// ---------------------------------------------------------------------------
// Copying and resizing
// ---------------------------------------------------------------------------

void F_ArrayCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 5) {
        VXError("array_copy :: takes 5 arguments");
        return;
    }
    RefDynamicArrayOfRValue* dest = VXGetArray(args, 0, true);
    if (dest == nullptr) return;
    const double destIndex = VXGetReal(args, 1);
    RefDynamicArrayOfRValue* src = VXGetArray(args, 2, false);
    if (src == nullptr) return;
    const double srcIndex = VXGetReal(args, 3);
    const double length = VXGetReal(args, 4);
    // The run is resolved against the source's length alone, and an empty one ends the call before
    // a destination position is worked out, so it never lengthens the destination.
    const SArrayRun run = ArrayRunOf(src->length, srcIndex, length);
    if (run.n <= 0) return;
    const double position = DestinationPosition(destIndex, dest->length);
    const double end = position + run.n;
    // The end is tested as a double because casting one outside the integer's range is undefined;
    // 1e18 or more, infinity included, becomes INT64_MAX. Position 8 with a run of 4 asks for
    // length 12. Passing this test is also what lets position be cast to int below.
    if (!ArrayLengthAllowed("array_copy", end < 1e18 ? int64_t(end) : INT64_MAX)) return;
    ArrayCopyRun(dest, int(position), src, run);
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<2> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, true);
    if (array == nullptr) return;
    // A negative size counts as 0 and so empties the array.
    const int size = std::max(VXGetInt32(a.get(), 1), 0);
    if (ArrayLengthAllowed("array_resize", size)) ResizeArray(array, size);
}

// ---------------------------------------------------------------------------
// Stack and queue operations
// ---------------------------------------------------------------------------

void F_ArrayPush(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, true);
    if (array == nullptr) return;
    // All values go in with one call, so the limit is tested on the final length: 10 elements and
    // 3 values ask for 13. The sum is taken in 64 bits because an int could overflow.
    const int count = argc - 1;
    if (count > 0 && !ArrayLengthAllowed("array_push", int64_t(array->length) + count)) return;
    ArrayPush(array, args + 1, count);
}

void F_ArrayPop(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, true);
    if (array != nullptr) ArrayPop(array, &result);
}

void F_ArrayShift(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, true);
    if (array != nullptr) ArrayShift(array, &result);
}

void F_ArrayInsert(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, true);
    if (array == nullptr) return;
    if (argc < 3) {
        VXError("array_insert :: takes at least 3 arguments.");
        return;
    }
    int index = VXGetInt32(args, 1);
    const int length = array->length;
    // A negative index counts from the end and stops at the front: with length 5, -2 becomes 3 and
    // -9 becomes 0.
    if (index < 0) index = std::max(index, -length) + length;
    const int count = argc - 2;
    // An insert past the end also lengthens the array up to the index: length 3, index 10 and two
    // values ask for 12, while index 1 asks for 5.
    if (!ArrayLengthAllowed("array_insert", int64_t(std::max(index, length)) + count)) return;
    ArrayInsert(array, index, args + 2, count);
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 3) {
        VXError("array_delete :: takes 3 arguments.");
        return;
    }
    RefDynamicArrayOfRValue* array = VXGetArray(args, 0, true);
    if (array == nullptr) return;
    const double index = VXGetReal(args, 1);
    const double number = VXGetReal(args, 2);
    const int length = array->length;
    // Unlike the other run-taking built-ins, index 0 is tested too.
    if (index < -double(length) || index >= double(length)) {
        // Length 5 accepts -5 up to but not including 5. An empty array refuses even index 0,
        // whatever the count.
        ArrayBoundsWarning("array_delete");
        return;
    }
    const SArrayRun run = ArrayRunOf(length, index, number);
    ArrayDeleteBlock(array, run.BlockStart(), run.n);
}

// ---------------------------------------------------------------------------
// Sorting and shuffling
// ---------------------------------------------------------------------------

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    CStringArgs<2> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, true);
    if (array == nullptr) return;
    // Only a boolean picks a built-in order, true for ascending; a number such as 1 falls through
    // and is treated as the method argument.
    if (a[1].kind == VALUE_BOOL) {
        ArraySort(array, a[1].val > 0.5 ? cmp_ascending : cmp_descending);
        return;
    }
    RValue* method = VXGetMethod(a.get(), 1, self, other);
    if (method == nullptr) return;
    // The comparison function is called with copies of the two elements; its
    // answer is read as a 32-bit integer (reals truncated toward zero).
    auto cmp_userfunc = [&](const RValue& x, const RValue& y) {
        // A script comparison that returns x - y for 1.2 and 0.7 answers 0.5, which is read as 0,
        // so differences below 1 are lost.
        VXRValue first(x);
        VXRValue second(y);
        VXRValue answer;
        VXRValue* argv[2] = {&first, &second};
        VXKVL_CallMethod(self, other, answer, 2, *static_cast<const VXRValue*>(method), argv);
        return INT32_RValue(&answer);
    };
    ArraySort(array, cmp_userfunc);
}

// Copies the run into a new array and shuffles only that copy, so the source keeps its order. A
// run without cells gives an empty array; a null array or a bounds warning returns before result
// is set.
void F_ArrayShuffle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, false);
    SArrayRun run;
    if (array == nullptr || !ReadShuffleRun("array_shuffle", array, argc, args, &run)) return;
    RefDynamicArrayOfRValue* out = NewResult(result, run.n);
    const int first = run.BlockStart();
    for (int k = 0; k < run.n; ++k) ArrayWrite(out, k, &array->m_Array[first + k]);
    ShuffleCells(out->m_Array, run.n);
}

// Shuffles inside the script's own array, so cells outside the run keep their places: offset 1 and
// count 3 on five elements move only cells 1 to 3.
void F_ArrayShuffleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, true);
    SArrayRun run;
    if (array == nullptr || !ReadShuffleRun("array_shuffle_ext", array, argc, args, &run) || run.n <= 0) return;
    ShuffleCells(array->m_Array + run.BlockStart(), run.n);
}

// An empty array raises no error and leaves result as the caller passed it.
void F_ArrayFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, false);
    if (array != nullptr && array->length > 0) COPY_RValue(&result, &array->m_Array[0]);
}

// The length test also keeps an empty array from being read at index -1.
void F_ArrayLast(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, false);
    if (array != nullptr && array->length > 0) COPY_RValue(&result, &array->m_Array[array->length - 1]);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void InitArrayEditFunctions() {
    // The number is the argument count; -1 marks the built-ins that work from argc themselves
    // because arguments may be left out or repeated.
    Function_Add("array_equals", F_ArrayEquals, 2, false);
    Function_Add("array_create", F_ArrayCreate, -1, false);
    Function_Add("array_copy", F_ArrayCopy, 5, false);
    Function_Add("array_resize", F_ArrayResize, 2, false);
    Function_Add("array_push", F_ArrayPush, -1, false);
    Function_Add("array_pop", F_ArrayPop, 1, false);
    Function_Add("array_shift", F_ArrayShift, 1, false);
    Function_Add("array_insert", F_ArrayInsert, -1, false);
    Function_Add("array_delete", F_ArrayDelete, 3, false);
    Function_Add("array_sort", F_ArraySort, 2, false);
    Function_Add("array_shuffle", F_ArrayShuffle, -1, false);
    Function_Add("array_shuffle_ext", F_ArrayShuffleExt, -1, false);
    Function_Add("array_first", F_ArrayFirst, 1, false);
    Function_Add("array_last", F_ArrayLast, 1, false);
    Function_Add("array_create_ext", F_ArrayCreateExt, 2, false);
}
