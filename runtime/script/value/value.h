#pragma once
// The script value: a 16-byte tagged cell that every variable, argument,
// array element and data-structure entry holds.
//
// Layout and rules (other files refer to these by number):
//  V1. 16 bytes: an 8-byte payload, a 32-bit flags word, a 32-bit kind word.
//      The kind is the low 24 bits of the kind word; the upper 8 bits are zero
//      in every value the runtime makes (containers may set bits 30/31 as
//      nesting marks and clear them before handing the value out).
//  V2. Kind VALUE_UNSET (0xFFFFFF) marks a cell that was never written.
//  V3. Strings (1), arrays (2) and objects (6) are the managed kinds: a copy
//      takes a string or array reference and reports arrays and objects to
//      the collector's write barrier; a release drops the reference. The test
//      is the bit mask 0x46 over the low 5 bits of the kind word, so the
//      unset kind is never managed. Everything else is copied bitwise.
//  V4. Objects are never reference-counted; the collector owns them. An
//      array's reference count only decides copy-on-write; its storage is
//      owned by its collector proxy.
//  V5. A pointer value (3) with RVALUE_FLAG_OWNED owns its pointee (a class
//      derived from VXOwnedPointee); releasing the value destroys it. Copies
//      never own: COPY_RValue and DEEP_COPY_RValue clear the flag in the copy,
//      so the pointee is destroyed exactly once, by the original.
//  V6. The undefined value is payload 0, flags 0, kind 5 (g_undefinedRV).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename T>
class _RefThing;
using RefString = _RefThing<const char*>;
struct RefDynamicArrayOfRValue;
class VXObjectBase;
class GCArrayThing;
class CInstance;
class IBuffer;
class ISerialStream;

// Kinds (low 24 bits of the kind word).
enum : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_REF = 15,
    VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t KIND_MASK = 0x00FFFFFF;
// Low 5 bits of the kind word select a bit in these masks.
constexpr uint32_t MASK_KIND_MANAGED = 0x46;         // string, array, object
constexpr uint32_t MASK_KIND_MANAGED_OR_PTR = 0x4E;  // + pointer (owned flag)
constexpr uint32_t MASK_KIND_COLLECT_HINT = 0x844;   // array, object, accessor

// Flags word.
enum : uint32_t {
    RVALUE_FLAG_ENUMERABLE = 1,
    RVALUE_FLAG_CONFIGURABLE = 2,
    RVALUE_FLAG_WRITABLE = 4,
    RVALUE_FLAG_OWNED = 8,  // pointer value owns its pointee (V5)
};

// Base of everything an owned pointer value may point at (V5): releasing the
// value calls the deleting destructor.
class VXOwnedPointee {
public:
    virtual ~VXOwnedPointee() = default;
};

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefString* pRefString;
        RefDynamicArrayOfRValue* pRefArray;
        VXObjectBase* pObj;
    };
    uint32_t flags;
    uint32_t kind;

    // Serial form: kind word, then the payload by kind (see value.cpp).
    // Returns false when the stream refuses a write.
    bool Serialise(ISerialStream* out) const;
    // Reads one value written by Serialise. The payload is replaced without
    // releasing the old one (the cell must hold nothing); the flags word is
    // kept except for RVALUE_FLAG_OWNED, which bytes can never grant. Returns
    // false for truncated or malformed bytes; the value is then undefined.
    bool DeSerialise(ISerialStream* in);
};

static_assert(sizeof(RValue) == 16, "RValue must stay 16 bytes");
static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "RValue layout: payload, flags, kind");
static_assert(std::is_trivially_copyable_v<RValue>, "RValue is copied bitwise");
static_assert(std::is_standard_layout_v<RValue>);

extern RValue g_undefinedRV;

// The string holder (string.h has its rules S1-S3 and everything else about
// strings); here so that copy and release of strings inline.
constexpr uint32_t REFSTRING_CONST_BIT = 0x80000000u;
constexpr uint32_t REFSTRING_SIZE_MASK = 0x7FFFFFFFu;

template <>
class _RefThing<const char*> {
public:
    const char* m_thing;  // zero-terminated text, or null
    std::atomic<int32_t> m_refCount;
    uint32_t m_size;  // length in bytes; bit 31: constant text

    _RefThing(const char* text, uint32_t size) : m_thing(text), m_refCount(1), m_size(size) {}
    _RefThing(const _RefThing&) = delete;
    _RefThing& operator=(const _RefThing&) = delete;

    // A new holder with reference count 1 taking `text` as it is (owned
    // unless `size` has REFSTRING_CONST_BIT).
    static _RefThing* Create(const char* text, uint32_t size);

    const char* get() const { return m_thing; }
    uint32_t size() const { return m_size & REFSTRING_SIZE_MASK; }
    bool isConst() const { return (m_size & REFSTRING_CONST_BIT) != 0; }
    int32_t refCount() const { return m_refCount.load(std::memory_order_relaxed); }

    void inc() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the text (unless constant) and
    // the holder.
    void dec() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
    }

private:
    void destroy();
};

static_assert(sizeof(std::atomic<int32_t>) == 4, "holder count stays 32-bit");

inline uint32_t KindOf(const RValue* v) { return v->kind & KIND_MASK; }
inline bool KIND_IS_MANAGED(uint32_t kindWord) { return ((1u << (kindWord & 0x1F)) & MASK_KIND_MANAGED) != 0; }
inline bool KIND_IS_MANAGED_OR_PTR(uint32_t kindWord) {
    return ((1u << (kindWord & 0x1F)) & MASK_KIND_MANAGED_OR_PTR) != 0;
}

inline void SetUndefined(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}

// A real value, flags clear.
inline RValue RealRValue(double d) {
    RValue v{};
    v.val = d;
    v.kind = VALUE_REAL;
    return v;
}

// A 64-bit integer value, flags clear.
inline RValue Int64RValue(int64_t i) {
    RValue v{};
    v.v64 = i;
    v.kind = VALUE_INT64;
    return v;
}

// Releases what a cell holds (V3/V5). Callers call it only when the kind is
// managed or a pointer; the kind word is left as it was, so the caller writes
// a new kind afterwards.
void FREE_RValue__Pre(RValue* v);

// Releases the cell when needed and leaves it undefined.
inline void FREE_RValue(RValue* v) {
    if ((v->kind & 0x1F) == VALUE_STRING) {
        if (v->pRefString != nullptr) v->pRefString->dec();
    } else if (KIND_IS_MANAGED_OR_PTR(v->kind)) {
        FREE_RValue__Pre(v);
    }
    SetUndefined(v);
}

// Second half of the copy: copies the payload of a managed src and takes the
// reference / reports to the barrier. dst's flags and kind are set by the
// caller; dst's old contents are not released.
void COPY_RValue_do__Post(RValue* dst, const RValue* src);
// Full copy out of line (release of dst, collector hint, reference).
void COPY_RValue__Slow(RValue* dst, const RValue* src);

// The copy every cell write uses: releases dst, then copies src into it.
// A copy that is a plain store: dst holds nothing to release or to tell
// the collector of, and src nothing to count (no write-barrier container
// is read for it).
inline bool RValue_CopyIsPlain(const RValue* dst, const RValue* src) {
    return (((1u << (dst->kind & 0x1F)) & (MASK_KIND_MANAGED_OR_PTR | MASK_KIND_COLLECT_HINT)) |
            ((1u << (src->kind & 0x1F)) & MASK_KIND_MANAGED_OR_PTR)) == 0;
}

inline void COPY_RValue(RValue* dst, const RValue* src) {
    if (dst == src) return;
    if (RValue_CopyIsPlain(dst, src)) {
        *dst = *src;
        return;
    }
    // A string into a cell that needs no release: take the reference here.
    if ((src->kind & 0x1F) == VALUE_STRING &&
        ((1u << (dst->kind & 0x1F)) & (MASK_KIND_MANAGED_OR_PTR | MASK_KIND_COLLECT_HINT)) == 0) {
        if (src->pRefString != nullptr) src->pRefString->inc();
        *dst = *src;
        return;
    }
    COPY_RValue__Slow(dst, src);
}

// Copy into a cell that holds nothing yet (no release, no collector hint).
void COPY_RValue_nodest(RValue* dst, const RValue* src);

// Copies flags and kind; strings share the holder, arrays are copied whole
// for the current owner. dst is not released first.
void DEEP_COPY_RValue(RValue* dst, const RValue* src);

uint32_t HASH_RValue(const RValue* v);
uint64_t HASH_RValue64(const RValue* v);

// Printable names; never fail ("unknown" / -1).
const char* KindName(const RValue* v);
const char* KindName(uint32_t kindWord);  // kind 6 answers "struct"
const char* RefName(int tag);
int Name2Ref(const char* name);

// Typed little-endian stream through which the serial form goes. The binary
// buffer provides one (with its alignment rule); tests use a memory stream.
// Every Read* returns false, changing nothing, when the bytes run out.
class ISerialStream {
public:
    virtual ~ISerialStream() = default;
    virtual bool WriteU32(uint32_t v) = 0;
    virtual bool WriteS32(int32_t v) = 0;
    virtual bool WriteF64(double v) = 0;
    virtual bool WriteU64(uint64_t v) = 0;
    // Text followed by one zero byte; null is stored as the text "\x04".
    virtual bool WriteString(const char* text) = 0;
    virtual bool ReadS32(int32_t* v) = 0;
    virtual bool ReadF64(double* v) = 0;
    virtual bool ReadU64(uint64_t* v) = 0;
    // Reads up to the next zero byte; *text is a VXAlloc'd copy the caller
    // frees with VXFree. False when no zero byte is left before the end.
    virtual bool ReadString(char** text) = 0;
    // Bytes that can still be read (used to refuse impossible counts).
    virtual uint64_t BytesRemaining() const = 0;
};
