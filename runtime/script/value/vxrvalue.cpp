// The out-of-line side of VXRValue: the kind rules of the compound
// operators, element access, errors, string repetition and local argument
// copies.
#include "runtime/script/value/vxrvalue.h"

#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

// Integer quotient and remainder of a non-zero divisor (X2: the smallest
// integer by -1 wraps instead of trapping).
inline int32_t Div32(int32_t a, int32_t b) { return b == -1 ? int32_t(0u - uint32_t(a)) : a / b; }
// The remainder by -1 is 0 for every a, so the division that would overflow for the smallest
// integer is never run.
inline int32_t Mod32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int64_t Div64(int64_t a, int64_t b) { return b == -1 ? int64_t(0ull - uint64_t(a)) : a / b; }
inline int64_t Mod64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

inline bool IsIntegerKind(uint32_t k) { return k == VALUE_INT32 || k == VALUE_INT64; }

// The other side of an integer operation, widened to 64 bits.
inline int64_t Widened(const RValue& r) { return (r.kind & KIND_MASK) == VALUE_INT32 ? r.v32 : r.v64; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and copies
// ---------------------------------------------------------------------------

namespace {

// The collector hint when undefined overwrites an array, object or accessor.
void HintOverwritten(const RValue& old) {
    // Looks only at the old bits, so it must get a copy taken before the cell is overwritten. A
    // null array is skipped because its proxy has to be read from it; an accessor's payload is
    // passed on through pObj like an object's.
    if (((1u << (old.kind & 0x1F)) & MASK_KIND_COLLECT_HINT) == 0) return;
    if ((old.kind & 0x1F) == VALUE_ARRAY) {
        if (old.pRefArray != nullptr) GCCollectHint(ArrayProxyObject(old.pRefArray->m_pProxy));
    } else {
        GCCollectHint(old.pObj);
    }
}

}  // namespace

VXRValue::VXRValue(const char* text) {
    // Makes the cell undefined first, so VXSetString gets a kind with nothing to release.
    SetBits(0, 0, VALUE_UNDEFINED);
    VXSetString(this, text);
}

VXRValue::VXRValue(VXObjectBase* obj) {
    SetBits(0, 0, VALUE_OBJECT);
    pObj = obj;
    if (obj != nullptr) DeterminePotentialRoot(GetContextStackTop(), obj);
}

VXRValue VXRValue::Const(const char* literal) {
    VXRValue v;
    VXConstString(&v, literal);
    return v;
}

RValue VXRValue::CopySlow(RValue src) {
    RValue copy;
    // The local cell is uninitialised, so the variant that does not look at the destination is
    // needed; COPY_RValue would read a random kind and might release it.
    COPY_RValue_nodest(&copy, &src);
    return copy;
}

// Releases what `old` held while working on a copy of its bits. The caller must store the result
// over its cell and must not release the old bits again.
RValue VXRValue::AssignSlow(RValue old, RValue src) {
    RValue cell = old;
    COPY_RValue(&cell, &src);
    return cell;
}

// The caller has already tested that the kind is managed or a pointer. Only the parameter is
// touched, so the caller's own cell still shows the old bits and has to be overwritten.
void VXRValue::ReleaseBits(RValue v) { FREE_RValue__Pre(&v); }

// Takes no reference for `now`, since a move carries the count along with the bits. What remains
// is to tell the collector about an array or object that came in, or one that undefined replaced,
// and then to release the old bits. Strings and numbers need no report.
void VXRValue::MovedOver(RValue old, RValue now) {
    switch (now.kind & 0x1F) {
    case VALUE_ARRAY:
        if (now.pRefArray != nullptr)
            DeterminePotentialRoot(GetContextStackTop(), ArrayProxyObject(now.pRefArray->m_pProxy));
        break;
    case VALUE_OBJECT:
        if (now.pObj != nullptr) DeterminePotentialRoot(GetContextStackTop(), now.pObj);
        break;
    case VALUE_UNDEFINED:
        HintOverwritten(old);
        break;
    default:
        break;
    }
    if (KIND_IS_MANAGED_OR_PTR(old.kind)) FREE_RValue__Pre(&old);
}

// Does not release what the cell held, so it must not own a string or a pointee at this point.
void VXRValue::__localCopy(const VXRValue& src) {
    // Saved because flags and kind are overwritten before HintOverwritten needs the old kind.
    const RValue old = *this;
    flags = (src.kind & 0x1F) == VALUE_PTR ? (src.flags & ~RVALUE_FLAG_OWNED) : src.flags;
    kind = src.kind;
    if (KIND_IS_MANAGED(src.kind)) {
        // Copies the payload and takes the reference, but relies on flags and kind having been set
        // above.
        COPY_RValue_do__Post(this, &src);
        return;
    }
    if ((src.kind & KIND_MASK) == VALUE_UNDEFINED) HintOverwritten(old);
    v64 = src.v64;
}

VXRValue& VXRValue::operator=(VXObjectBase* obj) {
    // Must come before the new kind is written, because the release goes by the kind still in the
    // cell.
    if (KIND_IS_MANAGED_OR_PTR(kind)) FREE_RValue__Pre(this);
    kind = VALUE_OBJECT;
    pObj = obj;
    DeterminePotentialRoot(GetContextStackTop(), obj);
    return *this;
}

int VXCompareBits(RValue a, RValue b, bool ordering) { return VXCompareVal(a, b, g_KVLMathEpsilon, ordering); }

// ---------------------------------------------------------------------------
// Element access
// ---------------------------------------------------------------------------

const VXRValue& VXRValue::IndexSlow(int i) const {
    // Static because a reference to it is returned, and const so that no caller can change what
    // later failed reads get.
    static const VXRValue s_undefined;
    if (Kind() != VALUE_ARRAY) {
        VXError("trying to index variable that is not an array");
        // With errors suppressed, indexing a value that is no array yields the value itself.
        return *this;
    }
    const RefDynamicArrayOfRValue* array = pRefArray;
    // A null array counts as empty, so every index into it is reported with a maximum size of 0.
    const int length = array != nullptr ? array->length : 0;
    if (i >= 0 && i < length) return static_cast<const VXRValue*>(array->m_Array)[i];
    VXError("index out of bounds request %d maximum size is %d", i, length);
    return s_undefined;
}

VXRValue& VXRValue::ElementCellLeftOnContextStack(int i) {
    // Where writes go that must not reach the array (errors suppressed).
    static thread_local VXRValue s_scratch;
    RValue* cell = ARRAY_LVAL_RValue(this, i);
    // Read only after ARRAY_LVAL_RValue, which is given this value and could leave it with a
    // different array.
    RefDynamicArrayOfRValue* array = Kind() == VALUE_ARRAY ? pRefArray : nullptr;
    if (cell == nullptr) {
        // An immutable array has already raised its own error.
        if (array == nullptr || (array->m_flags & ARRAY_FLAG_IMMUTABLE) == 0)
            VXError("index out of bounds request %d maximum size is %d", i, ArrayLength());
        // Reset on each use, so that a value written here after an earlier failure is not seen by
        // the next caller.
        s_scratch = VXRValue();
        cell = &s_scratch;
    }
    // Pushes one entry on every path, null when there is no array, so the caller can pop exactly
    // one whatever happened. The entry has to stay until the write to the returned cell is done.
    PushContextStack(array != nullptr ? ArrayProxyObject(array->m_pProxy) : nullptr);
    return *static_cast<VXRValue*>(cell);
}

void VXRValue::SetElement(int i, const VXRValue& value) {
    // `value` may be an element of this array, which may move as it grows.
    const VXRValue copy(value);
    VXRValue& cell = ElementCellLeftOnContextStack(i);
    COPY_RValue(&cell, &copy);  // reported with the array on the write-context stack
    // Balances the push made by ElementCellLeftOnContextStack, and comes after the copy because
    // the write barrier needs the entry.
    PopContextStack(1);
}

// ---------------------------------------------------------------------------
// Errors and string repetition
// ---------------------------------------------------------------------------

namespace {

void OpError(const char* op, const RValue& lhs, const RValue& rhs) {
    // Both texts are held in locals so that the pointers handed to VXError stay valid during the
    // call.
    const VXValueText left(lhs);
    const VXValueText right(rhs);
    VXError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, left.c_str(), int(lhs.kind & KIND_MASK),
            right.c_str(), int(rhs.kind & KIND_MASK));
}

// Turns `count` into the text repeated that many times: 3 and "ab" give length 2, total 6 and
// "ababab". A count of zero or less gives an empty string, as does a right side that is not a
// string. On the length error `count` keeps its old value.
void DuplicateMultiply(RValue& count, const RValue& text) {
    const int32_t n = INT32_RValue(&count);
    const char* s = (text.kind & KIND_MASK) == VALUE_STRING ? RValueText(&text) : "";
    const size_t length = std::strlen(s);
    const size_t total = n > 0 ? length * size_t(n) : 0;
    // A holder's size has 31 bits.
    if (total >= size_t(REFSTRING_SIZE_MASK)) {
        VXError("unable to repeat a string of %zu bytes %d times: the result is too long", length, n);
        return;
    }
    // The check above keeps total below 0x7FFFFFFF, so total + 1, with room for the closing zero,
    // still fits an int.
    char* out = static_cast<char*>(VXAlloc(int(total + 1)));
    // With an empty text total is 0 and the loop does not start; otherwise a step of 0 would never
    // end it.
    for (size_t at = 0; at < total; at += length) std::memcpy(out + at, s, length);
    out[total] = '\0';
    // The holder takes over `out` without copying it, so the buffer must not be freed here.
    RefString* holder = RefString::Create(out, uint32_t(total));
    if (KIND_IS_MANAGED_OR_PTR(count.kind)) FREE_RValue__Pre(&count);
    count.pRefString = holder;
    count.flags = 0;
    count.kind = VALUE_STRING;
}

// Setters on bits; the flags word stays.
inline void BitsReal(RValue& v, double d) {
    v.val = d;
    v.kind = VALUE_REAL;
}
// Writes the whole payload with a zero upper half, so nothing of the former value stays behind: -1
// is stored as 0x00000000FFFFFFFF.
inline void BitsInt32(RValue& v, int32_t i) {
    v.v64 = int64_t(uint32_t(i));
    v.kind = VALUE_INT32;
}
inline void BitsInt64(RValue& v, int64_t i) {
    v.v64 = i;
    v.kind = VALUE_INT64;
}

// A string on the left of - / % ++ -- becomes a real: its text is read
// first (which may raise), then the holder released.
inline void StringToReal(RValue& l, double d) {
    FREE_RValue__Pre(&l);
    BitsReal(l, d);
}

// A real divisor of %: zero raises, then (errors suppressed) fmod gives NaN.
double ModDivisor(const RValue& r) {
    const double d = REAL_RValue_Ex(&r);
    // The comparison also catches -0.0.
    if (d == 0.0) VXError("unable to mod by 0");
    return d;
}

}  // namespace

void VXOpError(const char* op, const VXRValue* lhs, const VXRValue* rhs) { OpError(op, *lhs, *rhs); }

void VXDuplicateMultiply(VXRValue* count, const VXRValue& text) {
    // The work is done on plain bits and written back word by word, because DuplicateMultiply has
    // already released the old contents; an assignment would release them a second time.
    RValue bits = *count;
    DuplicateMultiply(bits, text);
    count->v64 = bits.v64;
    count->flags = bits.flags;
    count->kind = bits.kind;
}

// ---------------------------------------------------------------------------
// Compound operators (slow paths, on bits: l is owned, r borrowed)
// ---------------------------------------------------------------------------

namespace {

// Plus and Minus supply the arithmetic for AddOrSubtract, so the kind rules for both operators
// stand in one place.
struct Plus {
    static int32_t I32(int32_t a, int32_t b) { return vxrv_detail::Add32(a, b); }
    static int64_t I64(int64_t a, int64_t b) { return vxrv_detail::Add64(a, b); }
    static double Real(double a, double b) { return a + b; }
};
struct Minus {
    static int32_t I32(int32_t a, int32_t b) { return vxrv_detail::Sub32(a, b); }
    static int64_t I64(int64_t a, int64_t b) { return vxrv_detail::Sub64(a, b); }
    static double Real(double a, double b) { return a - b; }
};

// + and - on a number on the left (lk: a bool already counts as a real): an
// int32 stays int32 unless r is a real or an int64, an int64 stays int64
// unless r is a real, a real takes r as a real.
template <typename Op>
void AddOrSubtract(RValue& l, const RValue& r, uint32_t lk, uint32_t rk, const char* opName) {
    switch (lk) {
    // Only the left side's bool was turned into a real by the caller. A bool on the right still
    // has its own kind, so it goes through INT32_RValue and the result stays int32.
    case VALUE_INT32:
        if (rk == VALUE_REAL)
            BitsReal(l, Op::Real(double(l.v32), r.val));
        else if (rk == VALUE_INT64)
            BitsInt64(l, Op::I64(l.v32, r.v64));
        else
            BitsInt32(l, Op::I32(l.v32, INT32_RValue(&r)));
        break;
    // Going to double can cost digits beyond 2^53: 9007199254740993 becomes 9007199254740992
    // before the real is added.
    case VALUE_INT64:
        if (rk == VALUE_REAL)
            BitsReal(l, Op::Real(double(l.v64), r.val));
        else
            BitsInt64(l, Op::I64(l.v64, INT64_RValue(&r)));
        break;
    case VALUE_REAL:
        BitsReal(l, Op::Real(l.val, REAL_RValue_Ex(&r)));
        break;
    default:
        // With errors suppressed l comes back unchanged.
        OpError(opName, l, r);
        break;
    }
}

}  // namespace

// The sides are not treated alike: a string on the left accepts only a string, while a number on
// the left converts a string on the right to a number. Every path returns l, even after an error,
// so the caller can store the result without a test.
RValue VXRValue::AddSlow(RValue l, RValue r) {
    uint32_t lk = l.kind & KIND_MASK;
    const uint32_t rk = r.kind & KIND_MASK;
    if (lk == VALUE_BOOL) lk = VALUE_REAL;
    if (lk != VALUE_STRING)
        AddOrSubtract<Plus>(l, r, lk, rk, "+=");
    else if (rk == VALUE_STRING)
        VXKVL_AddString(l, r);
    else
        VXError("unable to add a number to string");
    return l;
}

RValue VXRValue::AddIntSlow(RValue l, int n) {
    switch (l.kind & KIND_MASK) {
    case VALUE_STRING:
        VXError("unable to add a number to string");
        break;
    case VALUE_INT32:
        BitsInt32(l, vxrv_detail::Add32(l.v32, n));
        break;
    case VALUE_INT64:
        BitsInt64(l, vxrv_detail::Add64(l.v64, n));
        break;
    case VALUE_REAL:
    case VALUE_BOOL:
        // A bool keeps its number in val as a real does, so both share this line and the result is
        // a real.
        BitsReal(l, l.val + double(n));
        break;
    default:
        // The int is wrapped as a real only to be shown in the message.
        OpError("+=", l, VXRValue(double(n)));
        break;
    }
    return l;
}

RValue VXRValue::AddRealSlow(RValue l, double x) {
    switch (l.kind & KIND_MASK) {
    case VALUE_STRING:
        VXError("unable to add a number to string");
        break;
    case VALUE_INT32:
        // Here an integer does not keep its kind: int32 2 plus 0.5 gives the real 2.5.
        BitsReal(l, double(l.v32) + x);
        break;
    case VALUE_INT64:
        BitsReal(l, double(l.v64) + x);
        break;
    case VALUE_REAL:
    case VALUE_BOOL:
        BitsReal(l, l.val + x);
        break;
    default:
        OpError("+=", l, VXRValue(x));
        break;
    }
    return l;
}

RValue VXRValue::SubSlow(RValue l, RValue r) {
    uint32_t lk = l.kind & KIND_MASK;
    if (lk == VALUE_BOOL) lk = VALUE_REAL;
    if (lk == VALUE_STRING) {
        // The left text is read before the right side, and both before the holder is released:
        // "10" minus "4" gives the real 6.
        const double a = REAL_RValue_Ex(&l);
        StringToReal(l, a - REAL_RValue_Ex(&r));
    } else {
        AddOrSubtract<Minus>(l, r, lk, r.kind & KIND_MASK, "-=");
    }
    return l;
}

RValue VXRValue::MulSlow(RValue l, RValue r) {
    uint32_t lk = l.kind & KIND_MASK;
    const uint32_t rk = r.kind & KIND_MASK;
    // Repetition works only with the string on the right. A string on the left falls through to
    // the error in the switch below.
    if (rk == VALUE_STRING && (lk == VALUE_REAL || lk == VALUE_BOOL || IsIntegerKind(lk))) {
        DuplicateMultiply(l, r);
        return l;
    }
    if (lk == VALUE_BOOL) lk = VALUE_REAL;
    switch (lk) {
    // Stricter than + and -: only an integer on the right keeps an integer result, so an int32
    // times a bool becomes a real.
    case VALUE_INT32:
        if (rk == VALUE_INT64)
            BitsInt64(l, vxrv_detail::Mul64(l.v32, r.v64));
        else if (rk == VALUE_INT32)
            BitsInt32(l, vxrv_detail::Mul32(l.v32, r.v32));
        else
            BitsReal(l, double(l.v32) * REAL_RValue_Ex(&r));
        break;
    case VALUE_INT64:
        // An int32 on the right is widened first, because only the low half of its payload is its
        // value.
        if (IsIntegerKind(rk))
            BitsInt64(l, vxrv_detail::Mul64(l.v64, Widened(r)));
        else
            BitsReal(l, double(l.v64) * REAL_RValue_Ex(&r));
        break;
    case VALUE_REAL:
        BitsReal(l, l.val * REAL_RValue_Ex(&r));
        break;
    default:
        OpError("*=", l, r);
        break;
    }
    return l;
}

// Zero is an error only between integers. Where the divisor is taken as a real, division follows
// IEEE 754, so 1 / 0.0 gives infinity.
RValue VXRValue::DivSlow(RValue l, RValue r) {
    uint32_t lk = l.kind & KIND_MASK;
    const uint32_t rk = r.kind & KIND_MASK;
    if (lk == VALUE_BOOL) lk = VALUE_REAL;
    switch (lk) {
    case VALUE_STRING: {
        const double a = REAL_RValue_Ex(&l);
        StringToReal(l, a / REAL_RValue_Ex(&r));
        return l;
    }
    case VALUE_INT32:
        // Two integers give an integer cut toward zero: 7 / 2 is 3 and -7 / 2 is -3. The result is
        // int32 only if both sides are.
        if (IsIntegerKind(rk)) {
            const int64_t d = Widened(r);
            if (d == 0)
                VXError("divide by zero");  // suppressed: the value stays
            else if (rk == VALUE_INT64)
                BitsInt64(l, Div64(l.v32, d));
            else
                BitsInt32(l, Div32(l.v32, r.v32));
            return l;
        }
        BitsReal(l, double(l.v32) / REAL_RValue_Ex(&r));
        return l;
    case VALUE_INT64:
        // Leaves the switch for the shared OpError at the end, with l untouched.
        if (rk == VALUE_PTR) break;
        if (IsIntegerKind(rk)) {
            const int64_t d = Widened(r);
            if (d == 0)
                VXError("divide by zero");
            else
                BitsInt64(l, Div64(l.v64, d));
            return l;
        }
        BitsReal(l, double(l.v64) / REAL_RValue_Ex(&r));
        return l;
    case VALUE_REAL:
        if (rk == VALUE_PTR) break;
        BitsReal(l, l.val / REAL_RValue_Ex(&r));
        return l;
    default:
        break;
    }
    OpError("/=", l, r);
    return l;
}

RValue VXRValue::ModSlow(RValue l, RValue r) {
    uint32_t lk = l.kind & KIND_MASK;
    const uint32_t rk = r.kind & KIND_MASK;
    if (lk == VALUE_BOOL) lk = VALUE_REAL;
    switch (lk) {
    case VALUE_STRING: {
        // The divisor is read before the left text, so a zero divisor raises first.
        const double d = ModDivisor(r);
        StringToReal(l, std::fmod(REAL_RValue_Ex(&l), d));
        return l;
    }
    case VALUE_INT32:
    case VALUE_INT64:
        if (rk == VALUE_PTR) break;
        // The result takes the sign of the left side: -7 % 3 is -1. If either side is int64, both
        // are widened and the result is int64.
        if (IsIntegerKind(rk)) {
            const int64_t d = Widened(r);
            if (d == 0)
                VXError("unable to mod by 0");  // suppressed: the value stays
            else if (lk == VALUE_INT32 && rk == VALUE_INT32)
                BitsInt32(l, Mod32(l.v32, r.v32));
            else
                BitsInt64(l, Mod64(Widened(l), d));
            return l;
        }
        {
            const double d = ModDivisor(r);
            // fmod also follows the sign of the left side; int32 7 % 2.5 gives the real 2.
            BitsReal(l, std::fmod(lk == VALUE_INT32 ? double(l.v32) : double(l.v64), d));
        }
        return l;
    case VALUE_REAL:
        if (rk == VALUE_PTR) break;
        {
            const double d = ModDivisor(r);
            BitsReal(l, std::fmod(l.val, d));
        }
        return l;
    default:
        break;
    }
    OpError("%=", l, r);
    return l;
}

// Serves both ++ and --, with delta as the signed step. Integers keep their width, while a bool or
// a string turns into a real: "5" stepped by 1 becomes 6.
RValue VXRValue::StepSlow(RValue l, int delta) {
    switch (l.kind & KIND_MASK) {
    case VALUE_STRING:
        StringToReal(l, REAL_RValue_Ex(&l) + delta);
        break;
    case VALUE_INT32:
        BitsInt32(l, vxrv_detail::Add32(l.v32, delta));
        break;
    case VALUE_INT64:
        BitsInt64(l, vxrv_detail::Add64(l.v64, delta));
        break;
    case VALUE_REAL:
    case VALUE_BOOL:
        BitsReal(l, l.val + delta);
        break;
    default:
        // There is no right operand, so l is shown on both sides of the message.
        OpError(delta > 0 ? "++" : "--", l, l);
        break;
    }
    return l;
}

// ---------------------------------------------------------------------------
// Local argument copies
// ---------------------------------------------------------------------------

VXLocalArgs::VXLocalArgs(int given, int minimum, VXRValue** args) : m_count(0), m_args(nullptr) {
    // A negative count is taken as 0, and missing arguments are filled up to `minimum`: 2 given
    // with a minimum of 4 makes 4 cells, the last two undefined, in one block of 4 * 24 = 96
    // bytes.
    if (given < 0) given = 0;
    const int count = given > minimum ? given : minimum;
    // Leaves m_args null, which tells the destructor that there is nothing to free.
    if (count <= 0) return;
    // count pointers, then count cells (8 + 16 bytes each).
    m_args = static_cast<VXRValue**>(VXAlloc(count * int(sizeof(VXRValue*) + sizeof(VXRValue))));
    VXRValue* cells = reinterpret_cast<VXRValue*>(m_args + count);
    for (int i = 0; i < count; ++i) {
        // A null args array or a null entry counts as an argument not given. The memory is raw, so
        // each cell is constructed in place and not assigned.
        if (i < given && args != nullptr && args[i] != nullptr)
            new (&cells[i]) VXRValue(*args[i]);
        else
            new (&cells[i]) VXRValue();
        m_args[i] = &cells[i];
    }
    m_count = count;
}

VXLocalArgs::~VXLocalArgs() {
    if (m_args == nullptr) return;
    // Finds the cells by their position behind the pointers, so a pointer changed in m_args does
    // not affect which cells are released.
    VXRValue* cells = reinterpret_cast<VXRValue*>(m_args + m_count);
    for (int i = 0; i < m_count; ++i) {
        if (KIND_IS_MANAGED_OR_PTR(cells[i].kind)) FREE_RValue__Pre(&cells[i]);
        // Leaves nothing for the destructor on the next line to release, so each reference is
        // dropped once.
        SetUndefined(&cells[i]);
        cells[i].~VXRValue();
    }
    // Pointers and cells share one block, so this single call frees both and must come last.
    VXFree(m_args);
}
