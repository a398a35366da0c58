// The out-of-line side of VXRValue: the kind rules of the compound
// operators, element access, errors, string repetition and local argument
// copies.
#include "runtime/script/vxrvalue.h"

#include "runtime/script/array.h"
#include "runtime/script/error.h"
#include "runtime/script/gc_hooks.h"
#include "runtime/script/string.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

// Integer quotient and remainder of a non-zero divisor (X2: the smallest
// integer by -1 wraps instead of trapping).
inline int32_t Div32(int32_t a, int32_t b) { return b == -1 ? int32_t(0u - uint32_t(a)) : a / b; }
inline int32_t Mod32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
// The -1 case negates in unsigned arithmetic, where overflow wraps. INT64_MIN / -1 therefore gives
// INT64_MIN back, while the plain division would be undefined. A zero divisor must be rejected by
// the caller.
inline int64_t Div64(int64_t a, int64_t b) { return b == -1 ? int64_t(0ull - uint64_t(a)) : a / b; }
inline int64_t Mod64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

inline bool IsIntegerKind(uint32_t k) { return k == VALUE_INT32 || k == VALUE_INT64; }

// The other side of an integer operation, widened to 64 bits.
inline int64_t Widened(const RValue& r) { return (r.kind & KIND_MASK) == VALUE_INT32 ? r.v32 : r.v64; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and copies
// ---------------------------------------------------------------------------

VXRValue::VXRValue(const char* text) {
    // The cell gets a defined kind before it is handed to VXSetString, which would otherwise
    // receive uninitialised memory.
    SetRaw(0, VALUE_UNDEFINED);
    VXSetString(this, text);
}

VXRValue::VXRValue(VXObjectBase* obj) {
    SetRaw(0, VALUE_OBJECT);
    pObj = obj;
    // An object newly stored in a cell is reported to the collector against the top of the
    // write-context stack. A null object has nothing to report.
    if (obj != nullptr) DeterminePotentialRoot(GetContextStackTop(), obj);
}

VXRValue VXRValue::Const(const char* literal) {
    VXRValue v;
    VXConstString(&v, literal);
    return v;
}

// Copies src over this cell without releasing what the cell held, so a caller must already have
// dealt with an old value that needs freeing. The old kind and bits are saved first because the
// collector hint further down needs them after kind has been overwritten.
void VXRValue::__localCopy(const VXRValue& src) {
    const uint32_t oldKind = kind;
    const RValue old = *this;
    // A copied pointer loses the owned flag, so the source cell stays the one that is marked as
    // owner. Other kinds keep their flags as they are.
    flags = (src.kind & 0x1F) == VALUE_PTR ? (src.flags & ~RVALUE_FLAG_OWNED) : src.flags;
    kind = src.kind;
    // Managed payloads are left to COPY_RValue_do__Post. Flags and kind are already set at that
    // point, and the raw 64-bit copy at the end is only for the remaining kinds.
    if (KIND_IS_MANAGED(src.kind)) {
        COPY_RValue_do__Post(this, &src);
        return;
    }
    // Overwriting a collectable value with undefined is taken as a sign that it may now be
    // garbage. Masking with 0x1F keeps the shift below 32, so the single bit can be tested against
    // the mask of kinds that deserve a hint.
    if ((src.kind & KIND_MASK) == VALUE_UNDEFINED && ((1u << (oldKind & 0x1F)) & MASK_KIND_COLLECT_HINT) != 0) {
        if ((oldKind & 0x1F) == VALUE_ARRAY) {
            if (old.pRefArray != nullptr) GCCollectHint(ArrayProxyObject(old.pRefArray->m_pProxy));
        } else {
            GCCollectHint(old.pObj);
        }
    }
    v64 = src.v64;
}

// Takes over the bits of src instead of copying the payload. If this holds a string and src holds
// 5, the string is kept in old, this becomes 5, src becomes undefined, and the string is released
// last. That order matters when src is stored inside the value being replaced, because src must be
// read and cleared before its container can go away.
VXRValue& VXRValue::MoveAssignSlow(VXRValue& src) {
    // Without this test a self-move would set the cell to undefined and then release its own
    // payload.
    if (&src == this) return *this;
    RValue old = *this;
    *static_cast<RValue*>(this) = src;
    // Ownership has moved, so src is only marked undefined. Freeing it here would release the
    // payload that this cell now holds.
    SetUndefined(&src);
    if ((kind & KIND_MASK) == VALUE_UNDEFINED && ((1u << (old.kind & 0x1F)) & MASK_KIND_COLLECT_HINT) != 0) {
        if ((old.kind & 0x1F) == VALUE_ARRAY) {
            if (old.pRefArray != nullptr) GCCollectHint(ArrayProxyObject(old.pRefArray->m_pProxy));
        } else {
            GCCollectHint(old.pObj);
        }
    }
    if (KIND_IS_MANAGED_OR_PTR(old.kind)) FREE_RValue__Pre(&old);
    return *this;
}

// Releases the old payload before the overwrite, then reports the new object to the collector as
// the constructor does.
VXRValue& VXRValue::operator=(VXObjectBase* obj) {
    if (KIND_IS_MANAGED_OR_PTR(kind)) FREE_RValue__Pre(this);
    kind = VALUE_OBJECT;
    pObj = obj;
    DeterminePotentialRoot(GetContextStackTop(), obj);
    return *this;
}

// ---------------------------------------------------------------------------
// Element access
// ---------------------------------------------------------------------------

const VXRValue& VXRValue::IndexSlow(int i) const {
    // One shared cell serves all failed reads, which is why it is const and why a caller must not
    // cast that away to write through it.
    static const VXRValue s_undefined;
    if (Kind() != VALUE_ARRAY) {
        VXError("trying to index variable that is not an array");
        return *this;
    }
    const RefDynamicArrayOfRValue* array = pRefArray;
    // An array cell without storage counts as length 0, so any index into it takes the error path
    // and reports a maximum size of 0.
    const int length = array != nullptr ? array->length : 0;
    if (i >= 0 && i < length) return static_cast<const VXRValue*>(array->m_Array)[i];
    VXError("index out of bounds request %d maximum size is %d", i, length);
    return s_undefined;
}

// Returns a cell to write to and leaves exactly one entry on the write-context stack. The caller
// has to pop that entry after the write, as SetElement does.
VXRValue& VXRValue::operator()(int i) {
    // Where writes go that must not reach the array (errors suppressed).
    static thread_local VXRValue s_scratch;
    RValue* cell = ARRAY_LVAL_RValue(this, i);
    // Read after ARRAY_LVAL_RValue, so it names the array the cell holds once that call has
    // finished.
    RefDynamicArrayOfRValue* array = Kind() == VALUE_ARRAY ? pRefArray : nullptr;
    if (cell == nullptr) {
        // An immutable array has already raised its own error.
        if (array == nullptr || (array->m_flags & ARRAY_FLAG_IMMUTABLE) == 0)
            VXError("index out of bounds request %d maximum size is %d", i, ArrayLength());
        // The scratch cell is reset on each use, so a value from an earlier discarded write cannot
        // be read back through it.
        s_scratch = VXRValue();
        cell = &s_scratch;
    }
    // An entry is pushed even when there is no array, as a null, so the caller's single pop
    // balances on every path.
    PushContextStack(array != nullptr ? ArrayProxyObject(array->m_pProxy) : nullptr);
    return *static_cast<VXRValue*>(cell);
}

void VXRValue::SetElement(int i, const VXRValue& value) {
    // `value` may be an element of this array, which may move as it grows.
    const VXRValue copy(value);
    VXRValue& cell = (*this)(i);
    COPY_RValue(&cell, &copy);  // reported with the array on the write-context stack
    PopContextStack(1);
}

// ---------------------------------------------------------------------------
// Errors and string repetition
// ---------------------------------------------------------------------------

void VXOpError(const char* op, const VXRValue* lhs, const VXRValue* rhs) {
    // Both texts are named locals so the pointers from c_str() stay valid until VXError has
    // formatted the message.
    const VXValueText left(*lhs);
    const VXValueText right(*rhs);
    VXError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, left.c_str(), int(lhs->kind & KIND_MASK),
            right.c_str(), int(rhs->kind & KIND_MASK));
}

// Replaces the number in count with text repeated that many times. For 3 and "ab", length is 2,
// total is 6 and 7 bytes are allocated. Zero or a negative count gives an empty string, as does a
// text argument that is not a string. When the result would be too long, count keeps its old
// value.
void VXDuplicateMultiply(VXRValue* count, const VXRValue& text) {
    // The repeat count must be read first, since the same cell receives the result.
    const int32_t n = INT32_RValue(count);
    const char* s = text.Kind() == VALUE_STRING ? RValueText(&text) : "";
    const size_t length = std::strlen(s);
    const size_t total = n > 0 ? length * size_t(n) : 0;
    // A holder's size has 31 bits.
    if (total >= size_t(REFSTRING_SIZE_MASK)) {
        VXError("unable to repeat a string of %zu bytes %d times: the result is too long", length, n);
        return;
    }
    char* out = static_cast<char*>(VXAlloc(int(total + 1)));
    // An empty text makes total 0, so the loop body is not entered. That also matters because a
    // step of 0 would never end.
    for (size_t at = 0; at < total; at += length) std::memcpy(out + at, s, length);
    out[total] = '\0';
    RefString* holder = RefString::Create(out, uint32_t(total));
    if (KIND_IS_MANAGED_OR_PTR(count->kind)) FREE_RValue__Pre(count);
    count->pRefString = holder;
    count->flags = 0;
    count->kind = VALUE_STRING;
}

// ---------------------------------------------------------------------------
// Compound operators (slow paths)
// ---------------------------------------------------------------------------

VXRValue& VXRValue::AddSlow(const VXRValue& r) {
    uint32_t lk = Kind();
    const uint32_t rk = r.Kind();
    // A bool keeps its number in val, just like a real, so it can share that case. The result is
    // then a real, not a bool.
    if (lk == VALUE_BOOL) lk = VALUE_REAL;
    switch (lk) {
    case VALUE_STRING:
        if (rk == VALUE_STRING)
            VXKVL_AddString(*this, r);
        else
            VXError("unable to add a number to string");
        return *this;
    case VALUE_INT32:
        if (rk == VALUE_REAL) return SetReal(double(v32) + r.val);
        if (rk == VALUE_INT64) {
            SetRaw64(vxrv_detail::Add64(v32, r.v64));
            return *this;
        }
        SetInt32(vxrv_detail::Add32(v32, INT32_RValue(&r)));
        return *this;
    case VALUE_INT64:
        if (rk == VALUE_REAL) return SetReal(double(v64) + r.val);
        SetRaw64(vxrv_detail::Add64(v64, INT64_RValue(&r)));
        return *this;
    case VALUE_REAL:
        return SetReal(val + REAL_RValue_Ex(&r));
    default:
        VXOpError("+=", this, &r);
        return *this;
    }
}

// Same rules as AddSlow for a right side known to be an int, which spares building a cell for it.
// An int32 stays int32 and an int64 stays int64.
VXRValue& VXRValue::AddIntSlow(int n) {
    switch (Kind()) {
    case VALUE_STRING:
        VXError("unable to add a number to string");
        return *this;
    case VALUE_INT32:
        SetInt32(vxrv_detail::Add32(v32, n));
        return *this;
    case VALUE_INT64:
        SetRaw64(vxrv_detail::Add64(v64, n));
        return *this;
    case VALUE_REAL:
    case VALUE_BOOL:
        return SetReal(val + double(n));
    default: {
        // This cell exists only so VXOpError can print the right operand, which therefore shows up
        // as a real in the message.
        const VXRValue right{double(n)};
        VXOpError("+=", this, &right);
        return *this;
    }
    }
}

// With a real on the right, both integer kinds turn into a real; an int64 beyond 2^53 may lose low
// digits in that conversion.
VXRValue& VXRValue::AddRealSlow(double x) {
    switch (Kind()) {
    case VALUE_STRING:
        VXError("unable to add a number to string");
        return *this;
    case VALUE_INT32:
        return SetReal(double(v32) + x);
    case VALUE_INT64:
        return SetReal(double(v64) + x);
    case VALUE_REAL:
    case VALUE_BOOL:
        return SetReal(val + x);
    default: {
        const VXRValue right(x);
        VXOpError("+=", this, &right);
        return *this;
    }
    }
}

VXRValue& VXRValue::SubSlow(const VXRValue& r) {
    uint32_t lk = Kind();
    const uint32_t rk = r.Kind();
    if (lk == VALUE_BOOL) lk = VALUE_REAL;
    switch (lk) {
    // Unlike +=, a string on the left is converted to a number here and the cell ends up real.
    case VALUE_STRING: {
        // Both operands are read before the free, because r may be this same cell, as in a -= a.
        const double a = REAL_RValue_Ex(this);
        const double b = REAL_RValue_Ex(&r);
        FREE_RValue__Pre(this);
        return SetReal(a - b);
    }
    case VALUE_INT32:
        if (rk == VALUE_REAL) return SetReal(double(v32) - r.val);
        if (rk == VALUE_INT64) {
            SetRaw64(vxrv_detail::Sub64(v32, r.v64));
            return *this;
        }
        SetInt32(vxrv_detail::Sub32(v32, INT32_RValue(&r)));
        return *this;
    case VALUE_INT64:
        if (rk == VALUE_REAL) return SetReal(double(v64) - r.val);
        SetRaw64(vxrv_detail::Sub64(v64, INT64_RValue(&r)));
        return *this;
    case VALUE_REAL:
        return SetReal(val - REAL_RValue_Ex(&r));
    default:
        VXOpError("-=", this, &r);
        return *this;
    }
}

VXRValue& VXRValue::MulSlow(const VXRValue& r) {
    uint32_t lk = Kind();
    const uint32_t rk = r.Kind();
    // Repetition works in one direction only: 3 * "ab" gives "ababab", while "ab" * 3 reaches the
    // default case and raises.
    if (rk == VALUE_STRING && (lk == VALUE_REAL || lk == VALUE_BOOL || IsIntegerKind(lk))) {
        VXDuplicateMultiply(this, r);
        return *this;
    }
    if (lk == VALUE_BOOL) lk = VALUE_REAL;
    switch (lk) {
    case VALUE_INT32:
        if (rk == VALUE_INT64) {
            SetRaw64(vxrv_detail::Mul64(v32, r.v64));
            return *this;
        }
        if (rk == VALUE_INT32) {
            SetInt32(vxrv_detail::Mul32(v32, r.v32));
            return *this;
        }
        // Right kinds other than the two integers, bool included, make the product real.
        return SetReal(double(v32) * REAL_RValue_Ex(&r));
    case VALUE_INT64:
        if (IsIntegerKind(rk)) {
            SetRaw64(vxrv_detail::Mul64(v64, Widened(r)));
            return *this;
        }
        return SetReal(double(v64) * REAL_RValue_Ex(&r));
    case VALUE_REAL:
        return SetReal(val * REAL_RValue_Ex(&r));
    default:
        VXOpError("*=", this, &r);
        return *this;
    }
}

// Integer pairs divide as integers and truncate toward zero, so 7 / 2 is 3, and one int64 operand
// makes the result int64. Other accepted pairs divide as reals. An integer divisor of zero raises
// and leaves the left cell alone, whereas a real one is not tested, so 1 / 0.0 gives infinity.
VXRValue& VXRValue::DivSlow(const VXRValue& r) {
    uint32_t lk = Kind();
    const uint32_t rk = r.Kind();
    if (lk == VALUE_BOOL) lk = VALUE_REAL;
    switch (lk) {
    case VALUE_STRING: {
        const double a = REAL_RValue_Ex(this);
        const double b = REAL_RValue_Ex(&r);
        FREE_RValue__Pre(this);
        return SetReal(a / b);
    }
    case VALUE_INT32:
        if (IsIntegerKind(rk)) {
            const int64_t d = Widened(r);
            if (d == 0) {
                VXError("divide by zero");
                return *this;
            }
            if (rk == VALUE_INT64)
                SetRaw64(Div64(v32, d));
            else
                SetInt32(Div32(v32, r.v32));
            return *this;
        }
        return SetReal(double(v32) / REAL_RValue_Ex(&r));
    case VALUE_INT64:
        // Leaving the switch leads to the shared VXOpError call below it.
        if (rk == VALUE_PTR) break;
        if (IsIntegerKind(rk)) {
            const int64_t d = Widened(r);
            if (d == 0) {
                VXError("divide by zero");
                return *this;
            }
            SetRaw64(Div64(v64, d));
            return *this;
        }
        return SetReal(double(v64) / REAL_RValue_Ex(&r));
    case VALUE_REAL:
        if (rk == VALUE_PTR) break;
        return SetReal(val / REAL_RValue_Ex(&r));
    default:
        break;
    }
    VXOpError("/=", this, &r);
    return *this;
}

// Integer pairs use the integer remainder, and other accepted pairs use fmod. Both take the sign
// of the left operand, so -7 mod 3 is -1.
VXRValue& VXRValue::ModSlow(const VXRValue& r) {
    uint32_t lk = Kind();
    const uint32_t rk = r.Kind();
    if (lk == VALUE_BOOL) lk = VALUE_REAL;
    // A real divisor: zero raises, then (errors suppressed) fmod gives NaN.
    auto realDivisor = [&r]() {
        const double d = REAL_RValue_Ex(&r);
        if (d == 0.0) VXError("unable to mod by 0");
        return d;
    };
    switch (lk) {
    case VALUE_STRING: {
        // The divisor is fetched, and its zero error raised, while the string is still in place;
        // only then is the string released.
        const double d = realDivisor();
        const double a = REAL_RValue_Ex(this);
        FREE_RValue__Pre(this);
        return SetReal(std::fmod(a, d));
    }
    case VALUE_INT32:
    case VALUE_INT64:
        if (rk == VALUE_PTR) break;
        if (IsIntegerKind(rk)) {
            const int64_t d = Widened(r);
            if (d == 0) {
                VXError("unable to mod by 0");
                return *this;
            }
            // Only two int32 operands keep an int32 result. With any int64 involved both sides are
            // widened first.
            if (lk == VALUE_INT32 && rk == VALUE_INT32)
                SetInt32(Mod32(v32, r.v32));
            else
                SetRaw64(Mod64(Widened(*this), d));
            return *this;
        }
        {
            const double d = realDivisor();
            return SetReal(std::fmod(lk == VALUE_INT32 ? double(v32) : double(v64), d));
        }
    case VALUE_REAL:
        if (rk == VALUE_PTR) break;
        {
            const double d = realDivisor();
            return SetReal(std::fmod(val, d));
        }
    default:
        break;
    }
    VXOpError("%=", this, &r);
    return *this;
}

// Adds delta to the cell in place. A string is converted to a number and becomes real, where
// AddIntSlow would raise an error. The op text is used only in the error message.
VXRValue& VXRValue::StepSlow(int delta, const char* op) {
    switch (Kind()) {
    case VALUE_STRING: {
        const double a = REAL_RValue_Ex(this);
        FREE_RValue__Pre(this);
        return SetReal(a + delta);
    }
    case VALUE_INT32:
        SetInt32(vxrv_detail::Add32(v32, delta));
        return *this;
    case VALUE_INT64:
        SetRaw64(vxrv_detail::Add64(v64, delta));
        return *this;
    case VALUE_REAL:
    case VALUE_BOOL:
        return SetReal(val + delta);
    default:
        // A step has no right operand, so the cell itself is printed on both sides.
        VXOpError(op, this, this);
        return *this;
    }
}

// ---------------------------------------------------------------------------
// Local argument copies
// ---------------------------------------------------------------------------

VXLocalArgs::VXLocalArgs(int given, int minimum, VXRValue** args) : m_count(0), m_args(nullptr) {
    if (given < 0) given = 0;
    const int count = given > minimum ? given : minimum;
    if (count <= 0) return;
    // count pointers, then count cells (8 + 16 bytes each).
    m_args = static_cast<VXRValue**>(VXAlloc(count * int(sizeof(VXRValue*) + sizeof(VXRValue))));
    // The cells follow the pointer table in the same block. For three arguments the block has 72
    // bytes and the cells start at byte 24.
    VXRValue* cells = reinterpret_cast<VXRValue*>(m_args + count);
    for (int i = 0; i < count; ++i) {
        if (i < given && args != nullptr && args[i] != nullptr)
            new (&cells[i]) VXRValue(*args[i]);
        else
            new (&cells[i]) VXRValue();
        m_args[i] = &cells[i];
    }
    m_count = count;
}

// Finds the cells through m_count, so that value must not change after construction.
VXLocalArgs::~VXLocalArgs() {
    if (m_args == nullptr) return;
    VXRValue* cells = reinterpret_cast<VXRValue*>(m_args + m_count);
    for (int i = 0; i < m_count; ++i) {
        if (KIND_IS_MANAGED_OR_PTR(cells[i].kind)) FREE_RValue__Pre(&cells[i]);
        // Clearing the cell after the release keeps its own destructor from releasing the payload
        // a second time.
        SetUndefined(&cells[i]);
        cells[i].~VXRValue();
    }
    VXFree(m_args);
}
