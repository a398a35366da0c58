#pragma once
// Engine operations behind the array built-ins: the run rule, sizing limits,
// in-place edits, comparison, sorting, shuffling and value identity. Nothing
// here reads an argument array; the F_ wrappers of array_functions.cpp,
// array_iteration_functions.cpp and array_edit_functions.cpp do.
//
//  R1. A run is (start, n, step): n elements visited from start, moving by
//      step (1 forwards, -1 backwards). As a block, a backward run covers
//      start - n + 1 .. start.
//  R2. Slots past the length are never shrunk away and never hold a
//      reference: pop and shrinking resize leave undefined, shift leaves the
//      unset value, delete leaves zero bytes (array.h A4).
//  R3. Script code may run inside a walk or a sort (callbacks, comparators)
//      and may resize the array: every access after a call re-reads the
//      array's storage and length, and nothing reads or writes past it.
//  R4. Lengths that scripts ask for are checked against
//      VX_MAX_SCRIPT_ARRAY_LENGTH before any storage is allocated; the
//      F_ layer turns a refusal into a script error (the allocator would
//      otherwise end the process).
#include <cstdint>
#include <functional>

#include "runtime/core/hash_map.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/value.h"

// VX_MAX_SCRIPT_ARRAY_LENGTH (array.h) bounds every length a script asks for.
inline bool ArrayLengthFits(int64_t length) { return length >= 0 && length <= VX_MAX_SCRIPT_ARRAY_LENGTH; }
// For the F_ layer: raises "<name> :: array length %lld is too large" and
// returns false when `length` does not fit.
bool ArrayLengthAllowed(const char* name, int64_t length);

// ---------------------------------------------------------------------------
// Runs (R1)
// ---------------------------------------------------------------------------

// The run rule shared by every built-in that takes an offset and a count.
// A negative (or NaN) offset counts from the end, clamped at 0; a negative
// (or NaN) count walks backwards from start.
void computeIterationValues(int length, double offset, double count, int& start, int& n, int& step);

struct SArrayRun {
    int start = 0;
    int n = 0;
    int step = 1;
    // First index of the run as a block (R1).
    int BlockStart() const { return step > 0 ? start : start - n + 1; }
};
inline SArrayRun ArrayRunOf(int length, double offset, double count) {
    SArrayRun r;
    computeIterationValues(length, offset, count, r.start, r.n, r.step);
    return r;
}

// The bounds test of run-taking built-ins: an offset other than 0 below
// -length or at or beyond length.
inline bool ArrayOffsetOutside(int length, double offset) {
    return offset != 0.0 && (offset < -double(length) || offset >= double(length));
}
// Prints "<name> :: index is not within the array bounds.\n" as a warning.
void ArrayBoundsWarning(const char* name);

// ---------------------------------------------------------------------------
// Owner token and new arrays
// ---------------------------------------------------------------------------

// Makes an array's own owner the current one while edits run, so that
// copy-on-write copies nothing; restores the previous token (also when a
// script exception passes).
class CArrayOwnerScope {
public:
    explicit CArrayOwnerScope(const RefDynamicArrayOfRValue* array) : m_saved(g_CurrentArrayOwner) {
        if (array != nullptr) g_CurrentArrayOwner = array->m_Owner;
    }
    ~CArrayOwnerScope() { g_CurrentArrayOwner = m_saved; }
    CArrayOwnerScope(const CArrayOwnerScope&) = delete;
    CArrayOwnerScope& operator=(const CArrayOwnerScope&) = delete;

private:
    int64_t m_saved;
};

// A new array owned by the current owner with `length` elements of real 0
// (length must fit, R4).
RefDynamicArrayOfRValue* NewScriptArray(int length);

// Writes a copy of `value` at `index` in place (growing the array; no
// copy-on-write), through the element writer with its barrier. False when
// the index is refused (negative; out-of-range report set).
bool ArrayWrite(RefDynamicArrayOfRValue* array, int index, RValue* value, VXObjectBase* self = nullptr);
// Makes room for `length` cells (growth by half for ARRAY_FLAG_GROW_HALF
// arrays, else exact); the length is not changed.
void ArrayReserve(RefDynamicArrayOfRValue* array, int64_t length);
// Shrinks the length to `length`, releasing the elements past it and leaving
// their slots undefined (R2).
void ArrayTruncate(RefDynamicArrayOfRValue* array, int length);

// ---------------------------------------------------------------------------
// Edits
// ---------------------------------------------------------------------------

// array_resize's body (length >= 0 and fits, R4): shrinking releases the
// elements past the new length (R2); growing past the capacity reallocates
// to exactly the new length (new cells real 0), within it regains the slots
// as they are.
void ResizeArray(RefDynamicArrayOfRValue* array, int length);
// Appends copies of values[0..count) (old length + count must fit, R4).
void ArrayPush(RefDynamicArrayOfRValue* array, RValue* values, int count);
// The last / first element moved into *out (released first); false (out
// untouched) for an empty array.
bool ArrayPop(RefDynamicArrayOfRValue* array, RValue* out);
bool ArrayShift(RefDynamicArrayOfRValue* array, RValue* out);
// Inserts copies of values[0..count) at `index` (0 <= index; index past the
// end grows the array, the slots between keeping what they hold). The final
// length must fit (R4).
void ArrayInsert(RefDynamicArrayOfRValue* array, int index, RValue* values, int count);
// Removes the block [first, first + n) (inside the array); the slots vacated
// at the end become zero bytes (R2).
void ArrayDeleteBlock(RefDynamicArrayOfRValue* array, int first, int n);
// array_copy's body: the run of src written at dest position + k for the
// k-th run element. Copying within one array reads a snapshot of the run,
// so overlapping ranges copy as if through a buffer. destPosition + n must
// fit (R4).
void ArrayCopyRun(RefDynamicArrayOfRValue* dest, int destPosition, RefDynamicArrayOfRValue* src, const SArrayRun& run);

// ---------------------------------------------------------------------------
// Comparison, sorting and shuffling
// ---------------------------------------------------------------------------

// 0 when equal: same length and every pair equal, nested arrays compared
// deeply (arrays met again inside themselves count as equal, so cycles end),
// other pairs with VXCompareVal at `epsilon` (errors off).
int ArrayEquals(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b, double epsilon);

// A sort comparison: negative keeps a before b, 0 equal, positive b first.
using TArrayCompare = std::function<int(const RValue& a, const RValue& b)>;
int cmp_ascending(const RValue& a, const RValue& b);
int cmp_descending(const RValue& a, const RValue& b);

// Sorts the array's elements with a stable merge sort over a snapshot, then
// writes the order back. `compare` may run script code that resizes or
// rewrites the array, or answers inconsistently: the sort never reads or
// writes outside the snapshot, and only the elements still inside the
// array's current length are written back (R3). When `compare` throws, the
// array is left as the comparisons left it.
void ArraySort(RefDynamicArrayOfRValue* array, const TArrayCompare& compare);

// 8 x n random transpositions of cells[0..n) with VXRandom(n).
void ShuffleCells(RValue* cells, int n);

// ---------------------------------------------------------------------------
// Value identity (HASH_RValue64)
// ---------------------------------------------------------------------------

// A table from value identity to a small number (a pass count or a seen
// mark). Unset values raise "HASH argument is unset".
class CValueIdentityTable {
public:
    // The number stored for the value's identity, or `missing`.
    int Get(const RValue* value, int missing = 0) const;
    void Set(const RValue* value, int number);
    // Marks the identity and returns true when it was not marked before.
    bool AddNew(const RValue* value);

private:
    CHashMap<uint64_t, int, 6> m_table;
};
