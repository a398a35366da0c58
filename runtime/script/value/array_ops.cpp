// Engine operations behind the array built-ins (rules R1-R4 in array_ops.h).
#include "runtime/script/value/array_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/core/random.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/vxrvalue.h"

namespace {

inline VXObjectBase* ProxyObject(RefDynamicArrayOfRValue* array) { return ArrayProxyObject(array->m_pProxy); }

// The view is a bare value around the record: it counts no reference, so it must not be released
// like a variable.
inline RValue ArrayView(RefDynamicArrayOfRValue* array) {
    RValue view;
    view.pRefArray = array;
    view.flags = 0;
    view.kind = VALUE_ARRAY;
    return view;
}

// Brackets direct cell stores so that the write barrier sees the array.
class CContextPush {
public:
    explicit CContextPush(RefDynamicArrayOfRValue* array) { PushContextStack(ProxyObject(array)); }
    ~CContextPush() { PopContextStack(1); }
    // Copying is deleted because two destructors would pop the context stack twice for one push.
    CContextPush(const CContextPush&) = delete;
    CContextPush& operator=(const CContextPush&) = delete;
};

// Overwrites the cell without releasing it, so it suits cells whose reference has already moved
// elsewhere.
inline void SetUnsetCell(RValue* cell) {
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNSET;
}

// One pass of the bottom-up merge sort: runs of `width` in `from` merged
// into `to`. Only indices into the snapshot move; a comparison that answers
// inconsistently changes the order, never the bounds.
void MergePass(const std::vector<VXRValue>& snapshot, const std::vector<int>& from, std::vector<int>& to, size_t width,
               const TArrayCompare& compare) {
    // With n = 5 and width = 2 the first round merges [0, 2) with [2, 4); in the second, mid and
    // hi are both clamped to 5, so the lone run [4, 5) is copied through unchanged.
    const size_t n = from.size();
    for (size_t lo = 0; lo < n; lo += 2 * width) {
        const size_t mid = std::min(lo + width, n);
        const size_t hi = std::min(lo + 2 * width, n);
        size_t i = lo, j = mid, k = lo;
        while (i < mid && j < hi) {
            // Stable: the right element goes first only when strictly after.
            if (compare(snapshot[size_t(from[i])], snapshot[size_t(from[j])]) > 0)
                to[k++] = from[j++];
            else
                to[k++] = from[i++];
        }
        while (i < mid) to[k++] = from[i++];
        while (j < hi) to[k++] = from[j++];
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------

void computeIterationValues(int length, double offset, double count, int& start, int& n, int& step) {
    start = 0;
    n = length;
    step = 1;
    if (length <= 0) {
        n = 0;
        return;
    }
    // Clamping is done in double so that a huge or infinite script number is cut to range before
    // the conversion to int. For length 5, offset 9 gives start 4, -2 gives 3 and -9 gives 0.
    double s;
    if (offset >= 0)
        s = std::min(offset, double(length - 1));
    else
        s = std::isnan(offset) ? 0.0 : std::max(double(length) + offset, 0.0);
    start = int(s);
    if (count >= 0) {
        n = int(std::min(count, double(length - start)));
        return;
    }
    // A backward run includes start itself, so at most start + 1 elements remain down to index 0.
    // With start 3, a count of -10 gives n = 4 and visits 3, 2, 1, 0.
    const double back = std::isnan(count) ? double(start + 1) : std::min(-count, double(start + 1));
    n = int(back);
    step = -1;
}

// The length is 64-bit so that a sum such as old length + count can be tested before it is
// narrowed to int.
bool ArrayLengthAllowed(const char* name, int64_t length) {
    if (ArrayLengthFits(length)) return true;
    VXError("%s :: array length %lld is too large", name, static_cast<long long>(length));
    return false;
}

void ArrayBoundsWarning(const char* name) { VXWarning("%s :: index is not within the array bounds.\n", name); }

// ---------------------------------------------------------------------------
// New arrays and writes
// ---------------------------------------------------------------------------

RefDynamicArrayOfRValue* NewScriptArray(int length) {
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    // Stamping the current owner meets the first condition of A1, so later writes under the same
    // owner happen in place.
    array->m_Owner = g_CurrentArrayOwner;
    if (length > 0) {
        ARRAY_SetCapacity(array, length);  // zero cells: real 0 (A4)
        array->length = length;
    }
    return array;
}

// If the writer decided to copy (A1), the copy would land in the local view and the array would
// stay unchanged. The edits below therefore install CArrayOwnerScope before calling this.
bool ArrayWrite(RefDynamicArrayOfRValue* array, int index, RValue* value, VXObjectBase* self) {
    if (index < 0) return false;
    RValue view = ArrayView(array);
    // Cleared first so that a report left by an earlier access is not taken for a failure of this
    // write.
    g_fIndexOutOfRange = false;
    SET_RValue_Array(&view, value, self, index);
    return !g_fIndexOutOfRange;
}

void ArrayReserve(RefDynamicArrayOfRValue* array, int64_t length) {
    if (length <= array->capacity) return;
    int64_t capacity = length;
    // Half growth from capacity 10 for length 11 gives 15. From capacity 1 for length 2 it gives
    // 1, so the requested length wins.
    if ((array->m_flags & ARRAY_FLAG_GROW_HALF) != 0)
        capacity = std::max<int64_t>(int64_t(array->capacity) * 3 / 2, length);
    ARRAY_SetCapacity(array, int32_t(std::min<int64_t>(capacity, 0x7FFFFFFF)));
}

void ArrayTruncate(RefDynamicArrayOfRValue* array, int length) {
    // Elements are released while the old length still covers them; the capacity stays, so a later
    // growth can reuse the slots.
    for (int i = std::max(length, 0); i < array->length; ++i) FREE_RValue(&array->m_Array[i]);
    if (length < array->length) array->length = std::max(length, 0);
}

// ---------------------------------------------------------------------------
// Edits
// ---------------------------------------------------------------------------

void ResizeArray(RefDynamicArrayOfRValue* array, int length) {
    if (length < 0) length = 0;
    if (length <= array->length) {
        ArrayTruncate(array, length);
        return;
    }
    // Storage has to grow before the length does, since readers trust any index below length to
    // lie inside the block.
    if (length > array->capacity) ARRAY_SetCapacity(array, length);
    array->length = length;
}

void ArrayPush(RefDynamicArrayOfRValue* array, RValue* values, int count) {
    // Set ahead of the count test, so even an empty push switches the array to growth by half.
    array->m_flags |= ARRAY_FLAG_GROW_HALF;
    if (count <= 0) return;
    CArrayOwnerScope owner(array);
    const int base = array->length;
    ArrayReserve(array, int64_t(base) + count);  // the storage grows once
    constexpr uint32_t kBarrierKinds = (1u << VALUE_ARRAY) | (1u << VALUE_OBJECT);
    // Going from the last value down, the first write already brings the length to its final
    // value. With base 3 and two values, index 4 is written first and sets length 5, then index 3
    // is filled.
    for (int k = count - 1; k >= 0; --k) {
        RValue* value = &values[k];
        if (((1u << (value->kind & 0x1F)) & kBarrierKinds) != 0) {
            ArrayWrite(array, base + k, value);  // through the write barrier
            continue;
        }
        // A slot past the length holds no reference (R2) and no property.
        COPY_RValue(&array->m_Array[base + k], value);
        if (array->length < base + k + 1) array->length = base + k + 1;
    }
}

bool ArrayPop(RefDynamicArrayOfRValue* array, RValue* out) {
    if (array->length <= 0) return false;
    RValue* last = &array->m_Array[array->length - 1];
    // The copy is made before the release, so a value referenced from this slot alone survives the
    // move to out.
    COPY_RValue(out, last);
    FREE_RValue(last);  // the slot stays undefined (R2)
    --array->length;
    return true;
}

bool ArrayShift(RefDynamicArrayOfRValue* array, RValue* out) {
    if (array->length <= 0) return false;
    RValue* cells = array->m_Array;
    COPY_RValue(out, &cells[0]);
    FREE_RValue(&cells[0]);
    const int rest = array->length - 1;
    // The raw move transfers references without counting them. For [a, b, c] it leaves [b, c, c],
    // so the last cell is a duplicate that must be overwritten, not released.
    std::memmove(static_cast<void*>(cells), cells + 1, sizeof(RValue) * size_t(rest));
    SetUnsetCell(&cells[rest]);  // R2
    array->length = rest;
    return true;
}

void ArrayInsert(RefDynamicArrayOfRValue* array, int index, RValue* values, int count) {
    if (count <= 0) return;
    const int oldLength = array->length;
    // For index past the end the gap needs room too: length 3, index 5 and two values reserve 7
    // cells. Cell pointers are taken after this call because it may move the block.
    ArrayReserve(array, int64_t(std::max(oldLength, index)) + count);
    if (index < oldLength) {
        RValue* cells = array->m_Array;
        // The slots past the length hold no references (R2): overwriting
        // them with the moved block loses nothing.
        std::memmove(static_cast<void*>(cells + index + count), cells + index,
                     sizeof(RValue) * size_t(oldLength - index));
        // The moved cells now own the old references, so the gap is zeroed to keep the writes
        // below from releasing them a second time. Length 5, index 2, count 3 moves cells 2..4 to
        // 5..7 and zeroes 2..4.
        std::memset(static_cast<void*>(cells + index), 0, sizeof(RValue) * size_t(count));
        array->length = oldLength + count;
    }
    CArrayOwnerScope owner(array);
    for (int k = count - 1; k >= 0; --k) ArrayWrite(array, index + k, &values[k]);
}

void ArrayDeleteBlock(RefDynamicArrayOfRValue* array, int first, int n) {
    const int length = array->length;
    if (first < 0 || n <= 0 || first >= length) return;
    n = std::min(n, length - first);
    RValue* cells = array->m_Array;
    for (int i = first; i < first + n; ++i) FREE_RValue(&cells[i]);
    // Length 6, first 1, n 2: cells 3..5 slide to 1..3, and cells 4 and 5 are zeroed because their
    // old bytes would repeat references already moved.
    std::memmove(static_cast<void*>(cells + first), cells + first + n, sizeof(RValue) * size_t(length - first - n));
    std::memset(static_cast<void*>(cells + length - n), 0, sizeof(RValue) * size_t(n));
    array->length = length - n;
}

void ArrayCopyRun(RefDynamicArrayOfRValue* dest, int destPosition, RefDynamicArrayOfRValue* src, const SArrayRun& run) {
    if (run.n <= 0) return;
    CArrayOwnerScope owner(dest);
    // The snapshot is read without a bounds test, so within one array the run must lie inside the
    // length.
    if (dest == src) {
        std::vector<VXRValue> snapshot;
        snapshot.reserve(size_t(run.n));
        for (int k = 0; k < run.n; ++k) snapshot.emplace_back(src->m_Array[run.start + k * run.step]);
        for (int k = run.n - 1; k >= 0; --k) ArrayWrite(dest, destPosition + k, &snapshot[size_t(k)]);
        return;
    }
    // Writing the last element first lets the destination grow to its final size at once. A run
    // with start 4, n 3, step -1 puts source cells 4, 3, 2 at destPosition, + 1, + 2.
    for (int k = run.n - 1; k >= 0; --k) {
        const int from = run.start + k * run.step;
        if (from >= 0 && from < src->length) ArrayWrite(dest, destPosition + k, &src->m_Array[from]);
    }
}

// ---------------------------------------------------------------------------
// Comparison, sorting and shuffling
// ---------------------------------------------------------------------------

int ArrayEquals(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b, double epsilon) {
    using Pair = std::pair<RefDynamicArrayOfRValue*, RefDynamicArrayOfRValue*>;
    struct PairHash {
        size_t operator()(const Pair& p) const {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    struct Frame {
        RefDynamicArrayOfRValue* a;
        RefDynamicArrayOfRValue* b;
        int next;
    };
    // The pairs being compared, innermost last, on a stack of their own (any
    // nesting); a pair met again inside itself counts as equal, so arrays
    // holding themselves compare without end.
    std::vector<Frame> stack;
    // Holds just the pairs now on the stack; a pair is erased when its frame ends, so the same two
    // arrays met later as siblings are compared again.
    std::unordered_set<Pair, PairHash> open;
    // Returns false when the pair is already known to differ; true means equal so far, with the
    // elements left to the loop. A null array equals only another null.
    auto enter = [&](RefDynamicArrayOfRValue* x, RefDynamicArrayOfRValue* y) {
        if (x == nullptr || y == nullptr) return x == y;
        if (x->length != y->length) return false;
        if (open.insert({x, y}).second) stack.push_back({x, y, 0});
        return true;
    };
    if (!enter(a, b)) return 1;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // The position advances before enter runs, because its push may reallocate the stack and
        // invalidate frame.
        const int i = frame.next++;
        if (i >= frame.a->length || i >= frame.b->length) {
            open.erase({frame.a, frame.b});
            stack.pop_back();
            continue;
        }
        const RValue& ea = frame.a->m_Array[i];
        const RValue& eb = frame.b->m_Array[i];
        const bool equal = ea.kind == VALUE_ARRAY && eb.kind == VALUE_ARRAY ? enter(ea.pRefArray, eb.pRefArray)
                                                                            : VXCompareVal(ea, eb, epsilon, false) == 0;
        if (!equal) return 1;
    }
    return 0;
}

int cmp_ascending(const RValue& a, const RValue& b) { return VXCompareVal(a, b, g_KVLMathEpsilon, false); }
// Negating leaves 0 as 0, so equal elements keep their original order in a descending sort too.
int cmp_descending(const RValue& a, const RValue& b) { return -VXCompareVal(a, b, g_KVLMathEpsilon, false); }

void ArraySort(RefDynamicArrayOfRValue* array, const TArrayCompare& compare) {
    const int n = array->length;
    if (n < 2) return;
    // Comparisons read these copies, so script code that rewrites the array's cells does not
    // change what is being sorted.
    std::vector<VXRValue> snapshot;
    snapshot.reserve(size_t(n));
    for (int i = 0; i < n; ++i) snapshot.emplace_back(array->m_Array[i]);
    std::vector<int> order(static_cast<size_t>(n)), scratch(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    // Widths double until one run covers everything: n = 5 takes passes of 1, 2 and 4. After each
    // swap, order holds the latest result.
    for (size_t width = 1; width < size_t(n); width *= 2) {
        MergePass(snapshot, order, scratch, width, compare);
        order.swap(scratch);
    }
    // The comparisons may have resized the array (R3): write back only what
    // still fits.
    const int keep = std::min(n, array->length);
    // Elements are stored directly here, without ArrayWrite, so the array is pushed as the
    // barrier's context for the loop. Cells the comparisons appended past n stay untouched.
    CContextPush context(array);
    for (int i = 0; i < keep; ++i) COPY_RValue(&array->m_Array[i], &snapshot[size_t(order[size_t(i)])]);
}

void ShuffleCells(RValue* cells, int n) {
    if (n <= 0) return;
    // Computed in 64 bits because n * 8 can overflow int. Swapping whole cells moves references
    // without changing counts, and drawing the same index twice is harmless.
    const int64_t swaps = int64_t(n) * 8;
    for (int64_t k = 0; k < swaps; ++k) {
        const int i = VXRandom(n);
        const int j = VXRandom(n);
        std::swap(cells[i], cells[j]);
    }
}

// ---------------------------------------------------------------------------
// Value identity
// ---------------------------------------------------------------------------

int CValueIdentityTable::Get(const RValue* value, int missing) const {
    // Preset to missing, which relies on Find leaving number alone when the key is absent.
    int number = missing;
    m_table.Find(HASH_RValue64(value), number);
    return number;
}

void CValueIdentityTable::Set(const RValue* value, int number) { m_table.Insert(HASH_RValue64(value), number); }

// Presence of the key decides, not its number: an identity stored earlier by Set counts as marked
// even with 0.
bool CValueIdentityTable::AddNew(const RValue* value) {
    const uint64_t key = HASH_RValue64(value);
    int number = 0;
    if (m_table.Find(key, number)) return false;
    m_table.Insert(key, 1);
    return true;
}
