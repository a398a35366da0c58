// Array walks: searches, tests, folds, filters, maps, reversal, duplicate
// removal, and the combinations of several arrays (rules B1-B3 in
// array_functions.h, R1-R4 in array_ops.h).
//
// Callbacks run script code that may change the array being walked: the
// run is fixed before the first call, every step re-reads the array's
// storage, and a step whose index has fallen past the current length ends
// the walk (R3).
#include <cstdint>
#include <vector>

#include "runtime/core/console.h"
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

// How a built-in reports an out-of-bounds offset (B3).
enum class EWarn { Warning, DebugConsole };

// Reads the run at args[at] and args[at + 1] (defaults 0 and the length).
// False when the offset is out of bounds (after the warning): the built-in
// then stops with its starting value. An empty run visits nothing.
bool ReadRun(const char* name, EWarn warn, const RefDynamicArrayOfRValue* array, int argc, RValue* args, int at,
             SArrayRun* run) {
    const int length = array->length;
    const double offset = argc > at ? VXGetReal(args, at) : 0.0;
    const double count = argc > at + 1 ? VXGetReal(args, at + 1) : double(length);
    if (ArrayOffsetOutside(length, offset)) {
        if (warn == EWarn::Warning)
            ArrayBoundsWarning(name);
        else
            dbg_csol->Output("%s :: index is not within the array bounds.\n", name);
        return false;
    }
    *run = ArrayRunOf(length, offset, count);
    return true;
}

// Array index of the k-th visited element, or -1 once it lies past the
// array's current length (R3).
inline int VisitIndex(const RefDynamicArrayOfRValue* array, const SArrayRun& run, int k) {
    const int index = run.start + k * run.step;
    return index >= 0 && index < array->length ? index : -1;
}

// Calls a callback with the caller's self and other (a bound self replaces
// self) on copies of its arguments.
class CCallback {
public:
    CCallback(CInstance* self, CInstance* other, RValue* method)
        : m_self(AsObject(self)), m_other(AsObject(other)), m_method(method) {}

    // (element copy, index) into *ret, reset to undefined first. False when
    // a script exception is unwinding.
    bool Call(const RValue& element, int index, RValue* ret) {
        VXRValue argv[2] = {VXRValue(element), VXRValue(double(index))};
        return Invoke(argv, 2, ret);
    }
    // (accumulator, element copy, index) into *ret.
    bool Call(const RValue& accumulator, const RValue& element, int index, RValue* ret) {
        VXRValue argv[3] = {VXRValue(accumulator), VXRValue(element), VXRValue(double(index))};
        return Invoke(argv, 3, ret);
    }

private:
    bool Invoke(VXRValue* argv, int argc, RValue* ret) {
        FREE_RValue(ret);
        return CALL_RValue(m_self, m_other, ret, m_method, argc, argv) != 2;
    }

    VXObjectBase* m_self;
    VXObjectBase* m_other;
    RValue* m_method;
};

// The array (argument 0) and callback (argument 1) of a callback walk.
struct SCallbackArgs {
    RefDynamicArrayOfRValue* array = nullptr;
    RValue* method = nullptr;
};

// Reads the array (argument 0; the modifying reader with `modify`) and the
// run at arguments runAt and runAt + 1. False when the built-in stops with
// its starting value.
bool OpenWalk(const char* name, bool modify, int argc, RValue* args, int runAt, RefDynamicArrayOfRValue** array,
              SArrayRun* run) {
    CStringArgs<1> a(argc, args);
    *array = VXGetArray(a.get(), 0, modify);
    return *array != nullptr && ReadRun(name, EWarn::Warning, *array, argc, args, runAt, run);
}

// Reads the array (argument 0; the modifying reader with `modify`), the
// callback (argument 1) and the run at arguments runAt and runAt + 1. False
// when the built-in stops with its starting value.
bool OpenCallbackWalk(const char* name, bool modify, CInstance* self, CInstance* other, int argc, RValue* args,
                      int runAt, EWarn warn, SCallbackArgs* in, SArrayRun* run) {
    CStringArgs<2> a(argc, args);
    in->array = VXGetArray(a.get(), 0, modify);
    if (in->array == nullptr) return false;
    in->method = VXGetMethod(a.get(), 1, self, other);
    return in->method != nullptr && ReadRun(name, warn, in->array, argc, args, runAt, run);
}

// Walks the run calling the callback on each element; step(k, index, ret)
// gets the element's index read again after the call (the call may have
// changed the array) and returns false to end the walk. The walk also ends
// when a script exception is unwinding or the index has fallen past the
// array's length (R3).
template <typename Step>
void WalkCalls(const SCallbackArgs& in, const SArrayRun& run, CCallback& callback, Step step) {
    VXRValue ret;
    for (int k = 0; k < run.n; ++k) {
        int index = VisitIndex(in.array, run, k);
        if (index < 0 || !callback.Call(in.array->m_Array[index], index, &ret)) return;
        index = VisitIndex(in.array, run, k);
        if (index < 0 || !step(k, index, static_cast<const RValue&>(ret))) return;
    }
}

// WalkCalls for predicates: step(index, truth).
template <typename Step>
void WalkTests(const SCallbackArgs& in, const SArrayRun& run, CCallback& callback, Step step) {
    WalkCalls(in, run, callback, [&](int, int index, const RValue& ret) { return step(index, BOOL_RValue(&ret)); });
}

// A new empty result array in `result` (the current owner's).
RefDynamicArrayOfRValue* NewResult(RValue& result) {
    RefDynamicArrayOfRValue* array = NewScriptArray(0);
    VXSetArray(&result, array);
    return array;
}

bool ValueEquals(const RValue& a, const RValue& b) { return VXCompareVal(a, b, g_KVLMathEpsilon, false) == 0; }

// Callback walks whose answer is one index or truth: find_index, any, all.
// Returns the index of the first element whose test equals `want`, or -1.
int FirstWhereCallbackIs(const char* name, bool want, CInstance* self, CInstance* other, int argc, RValue* args) {
    SCallbackArgs in;
    SArrayRun run;
    if (!OpenCallbackWalk(name, false, self, other, argc, args, 2, EWarn::Warning, &in, &run)) return -1;
    CCallback callback(self, other, in.method);
    int found = -1;
    WalkTests(in, run, callback, [&](int index, bool truth) {
        if (truth == want) found = index;
        return found < 0;
    });
    return found;
}

// array_get_index and array_contains: the first visited element equal to
// argument 1, or -1.
int FindValue(const char* name, int argc, RValue* args) {
    CStringArgs<2> a(argc, args);
    RefDynamicArrayOfRValue* array = nullptr;
    SArrayRun run;
    if (!OpenWalk(name, false, argc, args, 2, &array, &run)) return -1;
    for (int k = 0; k < run.n; ++k) {
        const int index = run.start + k * run.step;  // no script runs: the run stays inside
        if (ValueEquals(array->m_Array[index], a[1])) return index;
    }
    return -1;
}

// Raises the error of a combination built-in called with fewer than two
// arguments and reads every argument as an array; false after an error.
bool ReadArrays(const char* name, int argc, RValue* args, std::vector<RefDynamicArrayOfRValue*>* arrays) {
    if (argc < 2) {
        VXError("%s :: needs at least 2 arguments to operate on", name);
        return false;
    }
    for (int i = 0; i < argc; ++i) {
        RefDynamicArrayOfRValue* array = VXGetArray(args, i, false);
        if (array == nullptr) return false;
        arrays->push_back(array);
    }
    return true;
}

// result becomes a new array of copies of `cells`, written from the last to
// the first; false (after the error) when it would be too long (R4).
bool SetCellsResult(const char* name, RValue& result, const std::vector<const RValue*>& cells) {
    if (!ArrayLengthAllowed(name, int64_t(cells.size()))) return false;
    RefDynamicArrayOfRValue* out = NewResult(result);
    ResizeArray(out, int(cells.size()));
    for (size_t k = cells.size(); k-- > 0;) ArrayWrite(out, int(k), const_cast<RValue*>(cells[k]));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Searches and tests
// ---------------------------------------------------------------------------

void F_ArrayFindIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    VXSetReal(&result, -1);
    VXSetReal(&result, FirstWhereCallbackIs("array_find_index", true, self, other, argc, args));
}

void F_ArrayGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    VXSetReal(&result, FindValue("array_get_index", argc, args));
}

void F_ArrayContains(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, false);
    VXSetBool(&result, FindValue("array_contains", argc, args) >= 0);
}

void F_ArrayContainsExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, false);
    CStringArgs<2> a(argc, args);
    RefDynamicArrayOfRValue* array = VXGetArray(a.get(), 0, false);
    if (array == nullptr) return;
    RefDynamicArrayOfRValue* values = VXGetArray(a.get(), 1, false);
    if (values == nullptr) return;
    if (values->length == 0) {
        VXSetBool(&result, true);
        return;
    }
    const bool requireAll = argc > 2 && VXGetBool(args, 2);
    SArrayRun run;
    if (!ReadRun("array_contains_ext", EWarn::Warning, array, argc, args, 3, &run)) return;
    auto equalsAny = [&](const RValue& element) {
        for (int v = 0; v < values->length; ++v)
            if (ValueEquals(element, values->m_Array[v])) return true;
        return false;
    };
    int matches = 0;
    for (int k = 0; k < run.n; ++k) {
        const int index = VisitIndex(array, run, k);
        if (index < 0) break;
        if (!equalsAny(array->m_Array[index])) continue;
        if (!requireAll) {
            VXSetBool(&result, true);
            return;
        }
        ++matches;
    }
    VXSetBool(&result, requireAll && matches == values->length);
}

void F_ArrayAny(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    VXSetBool(&result, false);
    VXSetBool(&result, FirstWhereCallbackIs("array_any", true, self, other, argc, args) >= 0);
}

void F_ArrayAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    VXSetBool(&result, true);
    VXSetBool(&result, FirstWhereCallbackIs("array_all", false, self, other, argc, args) < 0);
}

void F_ArrayForEach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    SCallbackArgs in;
    SArrayRun run;
    if (!OpenCallbackWalk("array_for_each", false, self, other, argc, args, 2, EWarn::Warning, &in, &run)) return;
    CCallback callback(self, other, in.method);
    WalkCalls(in, run, callback, [](int, int, const RValue&) { return true; });
}

// ---------------------------------------------------------------------------
// Folding
// ---------------------------------------------------------------------------

void F_ArrayReduce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    SCallbackArgs in;
    SArrayRun run;
    if (!OpenCallbackWalk("array_reduce", false, self, other, argc, args, 3, EWarn::DebugConsole, &in, &run)) return;
    const bool hasInitial = argc >= 3;
    if (!hasInitial && in.array->length == 0) {
        VXError("array_reduce :: called with both empty array and no initial value");
        return;
    }
    VXRValue accumulator;
    int first = 0;
    if (hasInitial) {
        accumulator = args[2];
    } else if (run.n > 0) {
        accumulator = in.array->m_Array[run.start];
        first = 1;
    }
    CCallback callback(self, other, in.method);
    VXRValue ret;
    for (int k = first; k < run.n; ++k) {
        const int index = VisitIndex(in.array, run, k);
        if (index < 0) break;
        if (!callback.Call(accumulator, in.array->m_Array[index], index, &ret)) return;
        accumulator = std::move(ret);
    }
    COPY_RValue(&result, &accumulator);
}

// ---------------------------------------------------------------------------
// New arrays
// ---------------------------------------------------------------------------

void F_ArrayFilter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RefDynamicArrayOfRValue* out = NewResult(result);
    SCallbackArgs in;
    SArrayRun run;
    if (!OpenCallbackWalk("array_filter", false, self, other, argc, args, 2, EWarn::Warning, &in, &run)) return;
    ResizeArray(out, run.n);
    CCallback callback(self, other, in.method);
    int kept = 0;
    WalkTests(in, run, callback, [&](int index, bool keep) {
        if (keep) ArrayWrite(out, kept++, &in.array->m_Array[index]);
        return true;
    });
    ArrayTruncate(out, kept);
}

void F_ArrayMap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RefDynamicArrayOfRValue* out = NewResult(result);
    if (argc < 2) {
        VXError("array_map : requires at least 2 arguments");
        return;
    }
    SCallbackArgs in;
    SArrayRun run;
    if (!OpenCallbackWalk("array_map", false, self, other, argc, args, 2, EWarn::Warning, &in, &run)) return;
    ResizeArray(out, run.n);
    CCallback callback(self, other, in.method);
    WalkCalls(in, run, callback,
              [&](int k, int, const RValue& ret) { return ArrayWrite(out, k, const_cast<RValue*>(&ret)); });
}

void F_ArrayCopyWhile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RefDynamicArrayOfRValue* out = NewResult(result);
    SCallbackArgs in;
    SArrayRun run;
    if (!OpenCallbackWalk("array_copy_while", false, self, other, argc, args, 2, EWarn::Warning, &in, &run)) return;
    ResizeArray(out, run.n);
    CCallback callback(self, other, in.method);
    int copied = 0;
    WalkTests(in, run, callback, [&](int index, bool keep) {
        if (keep) ArrayWrite(out, copied++, &in.array->m_Array[index]);
        return keep;
    });
    ArrayTruncate(out, copied);
}

void F_ArrayUnique(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* out = NewResult(result);
    RefDynamicArrayOfRValue* array = nullptr;
    SArrayRun run;
    if (!OpenWalk("array_unique", false, argc, args, 1, &array, &run)) return;
    ResizeArray(out, run.n);
    CValueIdentityTable seen;
    int kept = 0;
    for (int k = 0; k < run.n; ++k) {
        RValue* element = &array->m_Array[run.start + k * run.step];
        if (seen.AddNew(element)) ArrayWrite(out, kept++, element);
    }
    ArrayTruncate(out, kept);
}

void F_ArrayReverse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* out = NewResult(result);
    RefDynamicArrayOfRValue* array = nullptr;
    SArrayRun run;
    if (!OpenWalk("array_reverse", false, argc, args, 1, &array, &run)) return;
    ResizeArray(out, run.n);
    for (int k = 0; k < run.n; ++k) ArrayWrite(out, run.n - 1 - k, &array->m_Array[run.start + k * run.step]);
}

// ---------------------------------------------------------------------------
// In place
// ---------------------------------------------------------------------------

void F_ArrayFilterExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    VXSetReal(&result, 0);
    SCallbackArgs in;
    SArrayRun run;
    if (!OpenCallbackWalk("array_filter_ext", true, self, other, argc, args, 2, EWarn::Warning, &in, &run)) return;
    CCallback callback(self, other, in.method);
    int kept = 0;
    int position = run.start;
    WalkTests(in, run, callback, [&](int index, bool keep) {
        if (position >= in.array->length) return false;
        if (keep) {
            ArrayWrite(in.array, position, &in.array->m_Array[index]);
            position += run.step;
            ++kept;
        }
        return true;
    });
    VXSetReal(&result, kept);
}

void F_ArrayMapExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    VXSetReal(&result, 0);
    SCallbackArgs in;
    SArrayRun run;
    if (!OpenCallbackWalk("array_map_ext", true, self, other, argc, args, 2, EWarn::Warning, &in, &run)) return;
    CCallback callback(self, other, in.method);
    int mapped = 0;
    WalkCalls(in, run, callback, [&](int, int index, const RValue& ret) {
        ArrayWrite(in.array, index, const_cast<RValue*>(&ret));
        ++mapped;
        return true;
    });
    VXSetReal(&result, mapped);
}

void F_ArrayUniqueExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    RefDynamicArrayOfRValue* array = nullptr;
    SArrayRun run;
    if (!OpenWalk("array_unique_ext", true, argc, args, 1, &array, &run)) return;
    CValueIdentityTable seen;
    std::vector<VXRValue> distinct;
    for (int k = 0; k < run.n; ++k) {
        const RValue& element = array->m_Array[run.start + k * run.step];
        if (seen.AddNew(&element)) distinct.emplace_back(element);
    }
    for (size_t k = 0; k < distinct.size(); ++k) ArrayWrite(array, run.start + int(k) * run.step, &distinct[k]);
    VXSetReal(&result, double(distinct.size()));
}

void F_ArrayReverseExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    RefDynamicArrayOfRValue* array = nullptr;
    SArrayRun run;
    if (!OpenWalk("array_reverse_ext", true, argc, args, 1, &array, &run)) return;
    if (run.n < 2) {
        VXSetReal(&result, run.n);
        return;
    }
    RValue* cells = array->m_Array + run.BlockStart();
    for (int lo = 0, hi = run.n - 1; lo < hi; ++lo, --hi) std::swap(cells[lo], cells[hi]);
    VXSetReal(&result, run.n);
}

// ---------------------------------------------------------------------------
// Several arrays
// ---------------------------------------------------------------------------

void F_ArrayConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    std::vector<RefDynamicArrayOfRValue*> arrays;
    if (!ReadArrays("array_concat", argc, args, &arrays)) return;
    int64_t total = 0;
    for (const RefDynamicArrayOfRValue* array : arrays) total += array->length;
    if (!ArrayLengthAllowed("array_concat", total)) return;
    std::vector<const RValue*> cells;
    cells.reserve(size_t(total));
    for (const RefDynamicArrayOfRValue* array : arrays)
        for (int i = 0; i < array->length; ++i) cells.push_back(&array->m_Array[i]);
    SetCellsResult("array_concat", result, cells);
}

void F_ArrayUnion(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    std::vector<RefDynamicArrayOfRValue*> arrays;
    if (!ReadArrays("array_union", argc, args, &arrays)) return;
    CValueIdentityTable seen;
    std::vector<const RValue*> cells;
    for (const RefDynamicArrayOfRValue* array : arrays)
        for (int i = 0; i < array->length; ++i)
            if (seen.AddNew(&array->m_Array[i])) cells.push_back(&array->m_Array[i]);
    SetCellsResult("array_union", result, cells);
}

void F_ArrayIntersection(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    std::vector<RefDynamicArrayOfRValue*> arrays;
    if (!ReadArrays("array_intersection", argc, args, &arrays)) return;
    // Pass numbers: an identity present in arguments 2..i has number i - 1.
    CValueIdentityTable passes;
    for (int i = 0; i < arrays[1]->length; ++i) passes.Set(&arrays[1]->m_Array[i], 1);
    for (size_t a = 2; a < arrays.size(); ++a) {
        const RefDynamicArrayOfRValue* array = arrays[a];
        for (int i = 0; i < array->length; ++i)
            if (passes.Get(&array->m_Array[i]) == int(a) - 1) passes.Set(&array->m_Array[i], int(a));
    }
    const int inAll = int(arrays.size()) - 1;
    std::vector<const RValue*> cells;
    const RefDynamicArrayOfRValue* first = arrays[0];
    for (int i = 0; i < first->length; ++i) {
        if (passes.Get(&first->m_Array[i]) != inAll) continue;
        cells.push_back(&first->m_Array[i]);
        passes.Set(&first->m_Array[i], -1);  // each value once
    }
    SetCellsResult("array_intersection", result, cells);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void InitArrayIterationFunctions() {
    Function_Add("array_find_index", F_ArrayFindIndex, -1, false);
    Function_Add("array_get_index", F_ArrayGetIndex, -1, false);
    Function_Add("array_contains", F_ArrayContains, -1, false);
    Function_Add("array_contains_ext", F_ArrayContainsExt, -1, false);
    Function_Add("array_any", F_ArrayAny, -1, false);
    Function_Add("array_all", F_ArrayAll, -1, false);
    Function_Add("array_foreach", F_ArrayForEach, -1, false);
    Function_Add("array_reduce", F_ArrayReduce, -1, false);
    Function_Add("array_filter", F_ArrayFilter, -1, false);
    Function_Add("array_filter_ext", F_ArrayFilterExt, -1, false);
    Function_Add("array_map", F_ArrayMap, -1, false);
    Function_Add("array_map_ext", F_ArrayMapExt, -1, false);
    Function_Add("array_copy_while", F_ArrayCopyWhile, -1, false);
    Function_Add("array_unique", F_ArrayUnique, -1, false);
    Function_Add("array_unique_ext", F_ArrayUniqueExt, -1, false);
    Function_Add("array_reverse", F_ArrayReverse, -1, false);
    Function_Add("array_reverse_ext", F_ArrayReverseExt, -1, false);
    Function_Add("array_concat", F_ArrayConcat, -1, false);
    Function_Add("array_union", F_ArrayUnion, -1, false);
    Function_Add("array_intersection", F_ArrayIntersection, -1, false);
}
