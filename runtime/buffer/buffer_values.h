#pragma once
// How buffers turn script values into bytes and back (the thirteen data
// types), and the small value setters the buffer code shares.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/buffer/buffer.h"
#include "runtime/script/value/conversion.h"

namespace buffer_detail {

// One value encoded for a write: fixed-width types in `bytes`, texts pointing
// at the value's own text (valid while the value and the string nursery are).
struct EncodedValue {
    unsigned char bytes[8];
    const unsigned char* data = bytes;
    int64_t length = 0;
};

// Encodes `value` as `type` (1..13). `fillForm` reads u16 and u32 through the
// signed accessor, as Fill does. False for a bad type, a value that gives no
// text, or a text longer than a buffer can be. Reals are encoded inline (the
// accessors' own truncation rules); other kinds go through the accessors.
inline bool EncodeValue(eBuffer_Type type, RValue* value, bool fillForm, EncodedValue& out);
bool EncodeValueSlow(eBuffer_Type type, RValue* value, bool fillForm, EncodedValue& out);
// Byte width of a fixed-width type; 0 for string, text and unknown numbers.
inline int FixedWidth(eBuffer_Type type) {
    static constexpr int8_t kWidths[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    return type >= 0 && type <= 13 ? kWidths[type] : 0;
}
// Converts the fixed-width bytes of `type` into *value (released first):
// u32 and u64 give int64, f16/f32/f64 a real, the others an int32.
void DecodeFixed(eBuffer_Type type, const unsigned char* bytes, RValue* value);

// ---- inline fast path ----------------------------------------------------------

inline bool EncodeValue(eBuffer_Type type, RValue* value, bool fillForm, EncodedValue& out) {
    if (value->kind != VALUE_REAL) return EncodeValueSlow(type, value, fillForm, out);
    const double d = value->val;
    out.data = out.bytes;
    auto put = [&out](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out.bytes[i] = uint8_t(v >> (8 * i));
        out.length = n;
        return true;
    };
    // VXGetInt32 / VXGetUint32 of a real.
    auto asInt32 = [d] { return uint32_t(int32_t(RealToInt64(d))); };
    auto asUint32 = [d] { return d < 0.0 ? uint32_t(RealToInt32(d)) : uint32_t(RealToInt64(d)); };
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
        return put(asInt32(), 1);
    case eBuffer_S16:
        return put(asInt32(), 2);
    case eBuffer_U16:
        return put(fillForm ? asInt32() : asUint32(), 2);
    case eBuffer_S32:
        return put(asInt32(), 4);
    case eBuffer_U32:
        return put(fillForm ? asInt32() : asUint32(), 4);
    case eBuffer_F32:
    case eBuffer_F16: {
        float f = float(d);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return type == eBuffer_F32 ? put(bits, 4) : put(half_from_float(bits), 2);
    }
    case eBuffer_F64: {
        std::memcpy(out.bytes, &d, 8);
        out.length = 8;
        return true;
    }
    case eBuffer_Bool:
        return put(d > 0.5 ? 1 : 0, 1);
    case eBuffer_U64:
        return put(uint64_t(RealToInt64(d)), 8);
    default:
        return EncodeValueSlow(type, value, fillForm, out);
    }
}

}  // namespace buffer_detail
