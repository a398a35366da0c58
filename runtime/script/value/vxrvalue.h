#pragma once
// VXRValue: the script value as compiled application code holds it (locals,
// arguments, temporaries, results), with the script language's arithmetic,
// comparison and element access as C++ operators.
//
// Rules (other files refer to these by number):
//  X1. Same 16-byte layout as RValue, no field added; a value cell may be
//      seen as a VXRValue. A VXRValue owns what it holds (value.h V3/V5) and
//      releases it when destroyed.
//  X2. Number kinds are real, int32, int64 and bool. A bool on the left of
//      an operator first becomes a real. Integer arithmetic wraps (two's
//      complement); integer quotients truncate toward zero and remainders
//      take the sign of the dividend. The smallest integer divided by -1
//      gives itself, its remainder by -1 is 0.
//  X3. a op b is a copy of a with the compound operator applied with b.
//      A plain number operand becomes a temporary value: on the right a
//      signed integer of up to 32 bits is an int32, a wider or unsigned one
//      an int64, a floating-point number a real; on the left an integer of up
//      to 32 bits is a real and a wider one an int64. So int32 + 1 stays
//      int32 while 1 + int32 is a real.
//  X4. Comparisons are VXCompareVal (conversion.h C3) with g_KVLMathEpsilon;
//      relations raise the errors of an ordering comparison, == does not. A
//      plain number operand is a real (64-bit integers: an int64).
//  X5. Errors are runtime errors (VXError). Integer division or remainder by
//      zero raises "divide by zero" / "unable to mod by 0" and, when errors
//      are suppressed, leaves the value unchanged; real division by zero is
//      IEEE, real remainder by zero raises and then gives NaN.
//  X6. Two reals, two int32s, or a real and an int32 take no allocation and
//      call nothing but fmod for a real remainder (the inline paths below).
#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <cmath>

#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/value.h"

class VXRValue;
class VXElementRef;

// The fast paths must be inlined before the early optimisations run, or the
// values they touch stay in memory: forced, as they are small.
#define VXRV_INLINE __attribute__((always_inline))

// A plain C++ number that operators take beside values (bool excluded).
template <typename T>
concept VXPlainNumber = std::is_arithmetic_v<T> && !std::same_as<T, bool>;

// Raises "invalid type for <op> lhs=<text> (type=<kind>), rhs=<text> (type=<kind>)".
void VXOpError(const char* op, const VXRValue* lhs, const VXRValue* rhs);
// *count becomes the text of `text` (empty unless a string) repeated
// INT32_RValue(count) times (nothing for 0 or less).
void VXDuplicateMultiply(VXRValue* count, const VXRValue& text);

namespace vxrv_detail {
VXRV_INLINE inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
VXRV_INLINE inline int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
VXRV_INLINE inline int32_t Mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
VXRV_INLINE inline int64_t Add64(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
VXRV_INLINE inline int64_t Sub64(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
VXRV_INLINE inline int64_t Mul64(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
// The payload read as a real or an int32. Every inline path reads and
// writes the payload through the double member, int32s and other bits by
// bit_cast: the compiler then splits a local value into a floating-point
// payload, flags and kind, and keeps a real in a register across statements
// (one integer access makes the whole payload an integer that each real
// operation moves in and out of memory: 1.7x -> 1.3x of plain doubles).
VXRV_INLINE inline double Real(const RValue& v) { return v.val; }
VXRV_INLINE inline int32_t Int32(const RValue& v) { return int32_t(std::bit_cast<int64_t>(v.val)); }
// The real arithmetic of operator Op (only + - * / take the inline real path).
template <char Op>
VXRV_INLINE inline double RealOp(double x, double y) {
    if constexpr (Op == '+')
        return x + y;
    else if constexpr (Op == '-')
        return x - y;
    else if constexpr (Op == '*')
        return x * y;
    else
        return x / y;
}
// Bits whose kinds need more than a bitwise overwrite (release, collector hint).
constexpr uint32_t kOverwriteCare = MASK_KIND_MANAGED_OR_PTR | MASK_KIND_COLLECT_HINT;
// Kinds a store reports to the collector's write barrier (array, object).
constexpr uint32_t kBarrierKinds = (1u << VALUE_ARRAY) | (1u << VALUE_OBJECT);
}  // namespace vxrv_detail

class VXRValue : public RValue {
public:
    // ---- Construction (X1) -------------------------------------------------

    // Undefined.
    VXRV_INLINE VXRValue() { SetBits(0, 0, VALUE_UNDEFINED); }
    VXRV_INLINE VXRValue(double d) {
        val = d;  // through the double member: see TakeReal
        flags = 0;
        kind = VALUE_REAL;
    }
    // Integers: signed up to 32 bits give an int32, wider or unsigned an int64.
    template <std::integral I>
    requires(!std::same_as<I, bool>) VXRV_INLINE VXRValue(I i) {
        if constexpr (std::is_signed_v<I> && sizeof(I) <= 4)
            SetBits(int64_t(uint32_t(int32_t(i))), 0, VALUE_INT32);
        else
            SetBits(int64_t(i), 0, VALUE_INT64);
    }
    // A bool value (kind 13). A template, so pointers never turn into bools.
    template <typename B>
    requires std::same_as<B, bool> VXRV_INLINE VXRValue(B b) {
        val = b ? 1.0 : 0.0;
        flags = 0;
        kind = VALUE_BOOL;
    }
    // A string holding a copy of text (null: a string with no text).
    VXRValue(const char* text);
    // An object reference (reported to the write barrier).
    explicit VXRValue(VXObjectBase* obj);
    // A copy of a cell.
    VXRV_INLINE explicit VXRValue(const RValue& src) : RValue() { TakeCopyOf(src); }
    VXRV_INLINE VXRValue(const VXRValue& src) : RValue() { TakeCopyOf(src); }
    VXRV_INLINE VXRValue(VXRValue&& src) noexcept : RValue() {
        if (src.kind == VALUE_REAL)
            TakeReal(src);
        else
            Take(src);
        SetUndefined(&src);
    }
    VXRV_INLINE ~VXRValue() {
        if (KIND_IS_MANAGED_OR_PTR(kind)) ReleaseBits(*this);
    }

    // A string constant: the holder points at `literal`, which must outlive
    // every copy (string literals of the compiled code).
    static VXRValue Const(const char* literal);
    static VXRValue Null() {
        VXRValue v;
        v.kind = VALUE_NULL;
        return v;
    }

    // ---- Copies and assignment ---------------------------------------------

    // Fills storage that holds nothing with a copy (no release, no hint).
    void __localCopy_nodest(const VXRValue& src) { TakeCopyOf(src); }
    // Copy over a value the caller has already released: references taken,
    // and the collector hinted when undefined overwrites an array or object.
    void __localCopy(const VXRValue& src);

    // The source is read before this value is released, so a source that
    // only this value keeps alive survives.
    VXRV_INLINE VXRValue& operator=(const VXRValue* src) { return Assign(*src); }
    VXRV_INLINE VXRValue& operator=(const VXRValue& src) { return Assign(src); }
    VXRV_INLINE VXRValue& operator=(const RValue& src) { return Assign(src); }
    // A stored array or object goes to the write barrier as in a copy (this
    // value may be a container's cell). Moving a value onto itself leaves
    // it undefined.
    VXRV_INLINE VXRValue& operator=(VXRValue&& src) noexcept {
        if (kind == VALUE_REAL && src.kind == VALUE_REAL) {
            TakeReal(src);
            SetUndefined(&src);
            return *this;
        }
        const RValue old = *this;
        Take(src);
        SetUndefined(&src);
        if ((((1u << (old.kind & 0x1F)) & vxrv_detail::kOverwriteCare) |
             ((1u << (kind & 0x1F)) & vxrv_detail::kBarrierKinds)) != 0)
            MovedOver(old, *this);
        return *this;
    }
    // Kind 6 holding obj, flags unchanged; obj goes to the write barrier.
    VXRValue& operator=(VXObjectBase* obj);
    VXRValue& operator=(const char* text) { return *this = VXRValue(text); }
    template <typename T>
    requires(VXPlainNumber<T> || std::same_as<T, bool>) VXRV_INLINE VXRValue& operator=(T x) {
        return *this = VXRValue(x);
    }

    // ---- Reading -----------------------------------------------------------

    uint32_t Kind() const { return kind & KIND_MASK; }
    bool IsUndefined() const { return Kind() == VALUE_UNDEFINED; }
    double AsReal() const { return REAL_RValue_Ex(this); }
    int32_t AsInt32() const { return INT32_RValue(this); }
    int64_t AsInt64() const { return INT64_RValue(this); }
    bool AsBool() const { return BOOL_RValue(this); }
    // A value tested as a condition (if, while, !, &&, ||): the truth rule
    // of BOOL_RValue (conversion.h), its errors included: numbers above 0.5,
    // texts "true"/"false" or a number, objects that exist; an array or an
    // unset value raises.
    explicit operator bool() const { return BOOL_RValue(this); }

    // ---- Element access ----------------------------------------------------

    // Element i for reading. Not an array: "trying to index variable that is
    // not an array" (this value itself when errors are suppressed). Out of
    // range: "index out of bounds request %d maximum size is %d" (undefined).
    const VXRValue& operator[](int i) const {
        if (kind == VALUE_ARRAY && pRefArray != nullptr && i >= 0 && i < pRefArray->length)
            return static_cast<const VXRValue*>(pRefArray->m_Array)[i];
        return IndexSlow(i);
    }
    // Element i for writing: `a(i) = v`, `a(i) += v`, ... each store one
    // bracketed write (VXElementRef below).
    VXElementRef operator()(int i);
    // Element i = value, with the write-context bracket.
    void SetElement(int i, const VXRValue& value);
    // The cell of element i for a store the caller brackets itself: makes,
    // copies (copy-on-write) and grows the array as needed and leaves its
    // proxy pushed on the write-context stack; the caller stores into the
    // cell, then calls PopContextStack(1). A negative index raises "index out
    // of bounds request %d maximum size is %d" (nothing pushed); when errors
    // are suppressed a scratch cell is returned and the array is left as it
    // was. Only for the element stores' own code: a store without the pop
    // files later stores under the wrong container.
    VXRValue& ElementCellLeftOnContextStack(int i);
    // Elements of an array, 0 for other kinds.
    int ArrayLength() const { return (Kind() == VALUE_ARRAY && pRefArray != nullptr) ? pRefArray->length : 0; }

    // ---- Arithmetic (X2, X5, X6) -------------------------------------------
    // Slow paths get and give the value's bits, never its address, so that
    // locals of compiled code can live in registers. They (and the copy,
    // release and comparison slow paths) are declared cold: the compiler then
    // keeps registers for the inline number paths and moves the calls out of
    // the loops, which measured 1.6x -> 1.0x for int32 arithmetic.

    VXRV_INLINE VXRValue& operator+=(const VXRValue& r) {
        if (r.kind == VALUE_REAL) {
            if (kind == VALUE_REAL) return SetReal(D() + r.D());
            if (kind == VALUE_INT32) return SetReal(double(I()) + r.D());
        } else if (r.kind == VALUE_INT32) {
            if (kind == VALUE_INT32) return SetInt32(vxrv_detail::Add32(I(), r.I()));
            if (kind == VALUE_REAL) return SetReal(D() + double(r.I()));
        }
        return Take(AddSlow(*this, r));
    }
    VXRV_INLINE VXRValue& operator+=(int n) {
        if (kind == VALUE_INT32) return SetInt32(vxrv_detail::Add32(I(), n));
        if (kind == VALUE_REAL) return SetReal(D() + double(n));
        return Take(AddIntSlow(*this, n));
    }
    VXRV_INLINE VXRValue& operator+=(double x) {
        if (kind == VALUE_REAL) return SetReal(D() + x);
        if (kind == VALUE_INT32) return SetReal(double(I()) + x);
        return Take(AddRealSlow(*this, x));
    }
    VXRV_INLINE VXRValue& operator-=(const VXRValue& r) {
        if (r.kind == VALUE_REAL) {
            if (kind == VALUE_REAL) return SetReal(D() - r.D());
            if (kind == VALUE_INT32) return SetReal(double(I()) - r.D());
        } else if (r.kind == VALUE_INT32) {
            if (kind == VALUE_INT32) return SetInt32(vxrv_detail::Sub32(I(), r.I()));
            if (kind == VALUE_REAL) return SetReal(D() - double(r.I()));
        }
        return Take(SubSlow(*this, r));
    }
    VXRV_INLINE VXRValue& operator*=(const VXRValue& r) {
        if (r.kind == VALUE_REAL) {
            if (kind == VALUE_REAL) return SetReal(D() * r.D());
            if (kind == VALUE_INT32) return SetReal(double(I()) * r.D());
        } else if (r.kind == VALUE_INT32) {
            if (kind == VALUE_INT32) return SetInt32(vxrv_detail::Mul32(I(), r.I()));
            if (kind == VALUE_REAL) return SetReal(D() * double(r.I()));
        }
        return Take(MulSlow(*this, r));
    }
    VXRV_INLINE VXRValue& operator/=(const VXRValue& r) {
        if (r.kind == VALUE_REAL) {
            if (kind == VALUE_REAL) return SetReal(D() / r.D());
            if (kind == VALUE_INT32) return SetReal(double(I()) / r.D());
        } else if (r.kind == VALUE_INT32) {
            if (kind == VALUE_INT32 && r.I() > 0) return SetInt32(I() / r.I());
            if (kind == VALUE_REAL) return SetReal(D() / double(r.I()));
        }
        return Take(DivSlow(*this, r));
    }
    VXRV_INLINE VXRValue& operator%=(const VXRValue& r) {
        if (r.kind == VALUE_INT32) {
            if (kind == VALUE_INT32 && r.I() > 0) return SetInt32(I() % r.I());
        } else if (r.kind == VALUE_REAL && kind == VALUE_REAL && r.D() != 0.0) {
            return SetReal(std::fmod(D(), r.D()));
        }
        return Take(ModSlow(*this, r));
    }

    VXRV_INLINE VXRValue& operator++() {
        if (kind == VALUE_REAL) return SetReal(D() + 1.0);
        if (kind == VALUE_INT32) return SetInt32(vxrv_detail::Add32(I(), 1));
        return Take(StepSlow(*this, 1));
    }
    VXRV_INLINE VXRValue& operator--() {
        if (kind == VALUE_REAL) return SetReal(D() - 1.0);
        if (kind == VALUE_INT32) return SetInt32(vxrv_detail::Sub32(I(), 1));
        return Take(StepSlow(*this, -1));
    }
    VXRV_INLINE VXRValue operator++(int) {
        VXRValue before(*this);
        ++*this;
        return before;
    }
    VXRV_INLINE VXRValue operator--(int) {
        VXRValue before(*this);
        --*this;
        return before;
    }

    // A real with the flags word `f`: the inline result of an operator
    // whose left operand is a real with those flags (X3, X6).
    VXRV_INLINE static VXRValue RealWithFlags(double d, uint32_t f) {
        VXRValue v(d);
        v.flags = f;
        return v;
    }

    // The temporary a plain number becomes on the right / left (X3).
    template <VXPlainNumber N>
    VXRV_INLINE static VXRValue RightOperand(N n) {
        if constexpr (std::is_floating_point_v<N>)
            return VXRValue(double(n));
        else
            return VXRValue(n);
    }
    template <VXPlainNumber N>
    VXRV_INLINE static VXRValue LeftOperand(N n) {
        if constexpr (std::is_floating_point_v<N> || sizeof(N) <= 4)
            return VXRValue(double(n));
        else
            return VXRValue(int64_t(n));
    }
    // The temporary a plain number becomes in a comparison (X4).
    template <VXPlainNumber N>
    VXRV_INLINE static VXRValue CompareOperand(N n) {
        if constexpr (std::is_floating_point_v<N> || sizeof(N) <= 4)
            return VXRValue(double(n));
        else
            return VXRValue(int64_t(n));
    }

private:
    // The payload as a real or an int32 (see vxrv_detail).
    VXRV_INLINE double D() const { return vxrv_detail::Real(*this); }
    VXRV_INLINE int32_t I() const { return vxrv_detail::Int32(*this); }
    VXRV_INLINE void SetBits(int64_t bits, uint32_t f, uint32_t k) {
        val = std::bit_cast<double>(bits);
        flags = f;
        kind = k;
    }
    // Takes over a real's payload and flags word.
    VXRV_INLINE void TakeReal(const RValue& src) {
        val = src.val;
        flags = src.flags;
        kind = VALUE_REAL;
    }
    // A copy of src (CopyOf), reals through TakeReal.
    VXRV_INLINE void TakeCopyOf(const RValue& src) {
        if (src.kind == VALUE_REAL)
            TakeReal(src);
        else
            Take(CopyOf(src));
    }
    // Takes over bits (ownership included), field by field (the payload
    // through the double member, see vxrv_detail::Real); the flags word
    // comes along.
    VXRV_INLINE VXRValue& Take(const RValue& bits) {
        val = bits.val;
        flags = bits.flags;
        kind = bits.kind;
        return *this;
    }
    // The setters below keep the flags word.
    VXRV_INLINE VXRValue& SetReal(double d) {
        val = d;
        kind = VALUE_REAL;
        return *this;
    }
    VXRV_INLINE VXRValue& SetInt32(int32_t i) {
        val = std::bit_cast<double>(int64_t(uint32_t(i)));
        kind = VALUE_INT32;
        return *this;
    }
    // The bits of a copy of src (references taken, owned flag cleared).
    VXRV_INLINE static RValue CopyOf(const RValue& src) {
        if (KIND_IS_MANAGED_OR_PTR(src.kind)) return CopySlow(src);
        return src;
    }
    VXRV_INLINE VXRValue& Assign(const RValue& src) {
        if (kind == VALUE_REAL && src.kind == VALUE_REAL) {
            TakeReal(src);
            return *this;
        }
        if (((((1u << (kind & 0x1F)) & vxrv_detail::kOverwriteCare) |
              ((1u << (src.kind & 0x1F)) & MASK_KIND_MANAGED_OR_PTR))) == 0)
            return Take(src);
        return Take(AssignSlow(*this, src));
    }

    // Out of line, on bits (see vxrvalue.cpp).
    [[gnu::cold]] static RValue CopySlow(RValue src);
    [[gnu::cold]] static RValue AssignSlow(RValue old, RValue src);
    [[gnu::cold]] static void ReleaseBits(RValue v);
    [[gnu::cold]] static void MovedOver(RValue old, RValue now);
    [[gnu::cold]] static RValue AddSlow(RValue l, RValue r);
    [[gnu::cold]] static RValue AddIntSlow(RValue l, int n);
    [[gnu::cold]] static RValue AddRealSlow(RValue l, double x);
    [[gnu::cold]] static RValue SubSlow(RValue l, RValue r);
    [[gnu::cold]] static RValue MulSlow(RValue l, RValue r);
    [[gnu::cold]] static RValue DivSlow(RValue l, RValue r);
    [[gnu::cold]] static RValue ModSlow(RValue l, RValue r);
    [[gnu::cold]] static RValue StepSlow(RValue l, int delta);
    const VXRValue& IndexSlow(int i) const;

    // Takes no space. A type with a mutable member never makes a const
    // local a read-only declaration, and the compiler splits only writable
    // ones into registers: `const VXRValue c = ...` otherwise stays in memory.
    struct NoBytes {};
    [[no_unique_address, maybe_unused]] mutable NoBytes m_keepsConstLocalsInRegisters;
};

static_assert(sizeof(VXRValue) == sizeof(RValue), "VXRValue adds no field");

// ---- Binary operators (X3) --------------------------------------------------

// A temporary left operand is worked on in place instead of copied. Two
// reals, or a real and a plain number that becomes a real or an int32 on
// the right, give a new real at once (FAST: the operator has that inline
// path, X6), so that compiled code keeps the payload in a floating-point
// register.
template <typename N>
inline constexpr bool kVXRealOnTheRight = std::is_floating_point_v<N> || (std::is_signed_v<N> && sizeof(N) <= 4);

#define VXRVALUE_BINARY_OPERATOR(OP, FAST)                                                          \
    VXRV_INLINE inline VXRValue operator OP(const VXRValue& a, const VXRValue& b) {                 \
        if (FAST && a.kind == VALUE_REAL && b.kind == VALUE_REAL)                                   \
            return VXRValue::RealWithFlags(vxrv_detail::RealOp<#OP[0]>(a.val, b.val), a.flags);     \
        VXRValue result(a);                                                                         \
        result OP## = b;                                                                            \
        return result;                                                                              \
    }                                                                                               \
    VXRV_INLINE inline VXRValue operator OP(VXRValue&& a, const VXRValue& b) {                      \
        if (FAST && a.kind == VALUE_REAL && b.kind == VALUE_REAL)                                   \
            return VXRValue::RealWithFlags(vxrv_detail::RealOp<#OP[0]>(a.val, b.val), a.flags);     \
        a OP## = b;                                                                                 \
        return std::move(a);                                                                        \
    }                                                                                               \
    template <VXPlainNumber N>                                                                      \
    VXRV_INLINE inline VXRValue operator OP(const VXRValue& a, N b) {                               \
        if (FAST && kVXRealOnTheRight<N> && a.kind == VALUE_REAL)                                   \
            return VXRValue::RealWithFlags(vxrv_detail::RealOp<#OP[0]>(a.val, double(b)), a.flags); \
        VXRValue result(a);                                                                         \
        result OP## = VXRValue::RightOperand(b);                                                    \
        return result;                                                                              \
    }                                                                                               \
    template <VXPlainNumber N>                                                                      \
    VXRV_INLINE inline VXRValue operator OP(VXRValue&& a, N b) {                                    \
        if (FAST && kVXRealOnTheRight<N> && a.kind == VALUE_REAL)                                   \
            return VXRValue::RealWithFlags(vxrv_detail::RealOp<#OP[0]>(a.val, double(b)), a.flags); \
        a OP## = VXRValue::RightOperand(b);                                                         \
        return std::move(a);                                                                        \
    }                                                                                               \
    template <VXPlainNumber N>                                                                      \
    VXRV_INLINE inline VXRValue operator OP(N a, const VXRValue& b) {                               \
        VXRValue result = VXRValue::LeftOperand(a);                                                 \
        result OP## = b;                                                                            \
        return result;                                                                              \
    }

VXRVALUE_BINARY_OPERATOR(+, true)
VXRVALUE_BINARY_OPERATOR(-, true)
VXRVALUE_BINARY_OPERATOR(*, true)
VXRVALUE_BINARY_OPERATOR(/, true)
VXRVALUE_BINARY_OPERATOR(%, false)
#undef VXRVALUE_BINARY_OPERATOR

// ---- Comparisons (X4) -------------------------------------------------------

// VXCompareVal on copies of the bits, with g_KVLMathEpsilon.
[[gnu::cold]] int VXCompareBits(RValue a, RValue b, bool ordering);

// A real against an int32: the difference in single precision (C3).
VXRV_INLINE inline int VXCompareSingle(float x, float y) {
    const float d = x - y;
    if (d <= g_KVLMathEpsilon && d >= -g_KVLMathEpsilon) return 0;
    if (d < 0) return -1;
    return 1;  // above epsilon, or NaN
}

// VXCompareVal with g_KVLMathEpsilon; reals and int32s inline.
VXRV_INLINE inline int VXCompareOp(const RValue& a, const RValue& b, bool ordering) {
    if (a.kind == VALUE_REAL && b.kind == VALUE_REAL) {
        const double d = vxrv_detail::Real(a) - vxrv_detail::Real(b);
        if (d <= g_KVLMathEpsilon && d >= -g_KVLMathEpsilon) return 0;
        if (d < 0) return -1;
        if (d > 0) return 1;
        // NaN: the full rule tells NaN operands from infinities.
    } else if (a.kind == VALUE_INT32) {
        if (b.kind == VALUE_INT32)
            return vxrv_detail::Int32(a) == vxrv_detail::Int32(b)
                       ? 0
                       : (vxrv_detail::Int32(a) < vxrv_detail::Int32(b) ? -1 : 1);
        if (b.kind == VALUE_REAL) return VXCompareSingle(float(vxrv_detail::Int32(a)), float(vxrv_detail::Real(b)));
    } else if (a.kind == VALUE_REAL && b.kind == VALUE_INT32) {
        return VXCompareSingle(float(vxrv_detail::Real(a)), float(vxrv_detail::Int32(b)));
    }
    return VXCompareBits(a, b, ordering);
}

VXRV_INLINE inline bool operator==(const VXRValue& a, const VXRValue& b) { return VXCompareOp(a, b, false) == 0; }
VXRV_INLINE inline bool operator<(const VXRValue& a, const VXRValue& b) { return VXCompareOp(a, b, true) == -1; }
VXRV_INLINE inline bool operator<=(const VXRValue& a, const VXRValue& b) {
    const int c = VXCompareOp(a, b, true);
    return c == -1 || c == 0;
}
VXRV_INLINE inline bool operator>(const VXRValue& a, const VXRValue& b) { return VXCompareOp(a, b, true) == 1; }
VXRV_INLINE inline bool operator>=(const VXRValue& a, const VXRValue& b) {
    const int c = VXCompareOp(a, b, true);
    return c == 0 || c == 1;
}

#define VXRVALUE_COMPARISON(OP)                                   \
    template <VXPlainNumber N>                                    \
    VXRV_INLINE inline bool operator OP(const VXRValue& a, N b) { \
        return a OP VXRValue::CompareOperand(b);                  \
    }                                                             \
    template <VXPlainNumber N>                                    \
    VXRV_INLINE inline bool operator OP(N a, const VXRValue& b) { \
        return VXRValue::CompareOperand(a) OP b;                  \
    }

VXRVALUE_COMPARISON(==)
VXRVALUE_COMPARISON(<)
VXRVALUE_COMPARISON(<=)
VXRVALUE_COMPARISON(>)
VXRVALUE_COMPARISON(>=)
#undef VXRVALUE_COMPARISON

// ---- Element stores ----------------------------------------------------------

// Element i of an array value, for writing (B1 of gc_hooks.h): every
// assignment, compound assignment and step stores with the array on the
// write-context stack and pops it again, also when the operation raises.
class VXElementRef {
public:
    VXElementRef(VXRValue& array, int i) : m_array(array), m_index(i) {}
    VXElementRef(const VXElementRef&) = default;

    VXElementRef& operator=(const VXRValue& value) {
        m_array.SetElement(m_index, value);
        return *this;
    }
    VXElementRef& operator=(const VXElementRef& other) { return *this = VXRValue(other.Get()); }
    template <typename T>
    requires(!std::derived_from<T, RValue>) VXElementRef& operator=(const T& x) { return *this = VXRValue(x); }

    const VXRValue& Get() const { return std::as_const(m_array)[m_index]; }
    operator const VXRValue&() const { return Get(); }

    template <typename T>
    VXElementRef& operator+=(const T& x) {
        return Update([&](VXRValue& c) { c += x; });
    }
    template <typename T>
    VXElementRef& operator-=(const T& x) {
        return Update([&](VXRValue& c) { c -= x; });
    }
    template <typename T>
    VXElementRef& operator*=(const T& x) {
        return Update([&](VXRValue& c) { c *= x; });
    }
    template <typename T>
    VXElementRef& operator/=(const T& x) {
        return Update([&](VXRValue& c) { c /= x; });
    }
    template <typename T>
    VXElementRef& operator%=(const T& x) {
        return Update([&](VXRValue& c) { c %= x; });
    }
    VXElementRef& operator++() {
        return Update([](VXRValue& c) { ++c; });
    }
    VXElementRef& operator--() {
        return Update([](VXRValue& c) { --c; });
    }
    VXRValue operator++(int) {
        VXRValue before(Get());
        ++*this;
        return before;
    }
    VXRValue operator--(int) {
        VXRValue before(Get());
        --*this;
        return before;
    }

private:
    template <typename F>
    VXElementRef& Update(F apply) {
        VXRValue& cell = m_array.ElementCellLeftOnContextStack(m_index);
        struct Pop {
            ~Pop() { PopContextStack(1); }
        } pop;
        apply(cell);
        return *this;
    }
    VXRValue& m_array;
    int m_index;
};

inline VXElementRef VXRValue::operator()(int i) { return VXElementRef(*this, i); }

// ---- Local argument copies --------------------------------------------------

// A compiled script's own writable copies of its arguments, padded with
// undefined to the number of arguments it names. One allocation holds
// `count` pointers followed by `count` cells; pointer i addresses cell i.
class VXLocalArgs {
public:
    // count = max(given, minimum); cells 0..given-1 copy *args[i] (a null
    // pointer reads as undefined), the rest are undefined.
    VXLocalArgs(int given, int minimum, VXRValue** args);
    // Releases every cell and frees the block.
    ~VXLocalArgs();
    VXLocalArgs(const VXLocalArgs&) = delete;
    VXLocalArgs& operator=(const VXLocalArgs&) = delete;

    VXRValue& operator[](int i) { return *m_args[i]; }
    VXRValue** Args() { return m_args; }
    int Count() const { return m_count; }

private:
    int32_t m_count;
    VXRValue** m_args;
};
