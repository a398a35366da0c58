// Value encodings of the buffer data types.
#include "runtime/buffer/buffer_values.h"

#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

namespace buffer_detail {

namespace {

// Encodes script values as bytes for buffer writes and decodes fixed-width bytes back into values.
// EncodeValueSlow receives what the inline EncodeValue passes on: values whose kind is not real,
// and types its switch does not handle. Numbers are laid out in the EncodedValue's own bytes,
// while texts are only pointed at. Put and Get shift integers lowest byte first, so their layout
// does not depend on the host's byte order.
void Put(unsigned char* out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out[i] = uint8_t(v >> (8 * i));
}

uint64_t Get(const unsigned char* in, int n) {
    uint64_t v = 0;
    // Each byte is widened before the shift, as shifting an int by 32 or more is undefined. The
    // bytes 0x34, 0x12 give 0x1234.
    for (int i = 0; i < n; ++i) v |= uint64_t(in[i]) << (8 * i);
    return v;
}

// Copies the bit pattern without converting the number: 1.0f gives 0x3F800000.
uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

}  // namespace

bool EncodeValueSlow(eBuffer_Type type, RValue* value, bool fillForm, EncodedValue& out) {
    // Set again on each call, since an EncodedValue used before may still point at an earlier
    // text.
    out.data = out.bytes;
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
        // Only the low byte is kept: 300 is stored as 44 and -1 as 0xFF. Signed and unsigned types
        // can therefore share the encoding and differ when decoded.
        Put(out.bytes, uint32_t(VXGetInt32(value, 0)), 1);
        out.length = 1;
        return true;
    case eBuffer_U16:
        Put(out.bytes, fillForm ? uint32_t(VXGetInt32(value, 0)) : VXGetUint32(value, 0), 2);
        out.length = 2;
        return true;
    case eBuffer_S16:
        Put(out.bytes, uint32_t(VXGetInt32(value, 0)), 2);
        out.length = 2;
        return true;
    case eBuffer_U32:
        Put(out.bytes, fillForm ? uint32_t(VXGetInt32(value, 0)) : VXGetUint32(value, 0), 4);
        out.length = 4;
        return true;
    case eBuffer_S32:
        Put(out.bytes, uint32_t(VXGetInt32(value, 0)), 4);
        out.length = 4;
        return true;
    case eBuffer_F16:
        Put(out.bytes, half_from_float(FloatBits(VXGetFloat(value, 0))), 2);
        out.length = 2;
        return true;
    case eBuffer_F32:
        Put(out.bytes, FloatBits(VXGetFloat(value, 0)), 4);
        out.length = 4;
        return true;
    case eBuffer_F64: {
        double d = VXGetReal(value, 0);
        std::memcpy(out.bytes, &d, 8);
        out.length = 8;
        return true;
    }
    case eBuffer_Bool:
        out.bytes[0] = VXGetBool(value, 0) ? 1 : 0;
        out.length = 1;
        return true;
    case eBuffer_U64:
        Put(out.bytes, uint64_t(INT64_RValue(value)), 8);
        out.length = 8;
        return true;
    case eBuffer_String:
    case eBuffer_Text: {
        const char* text = VXGetString(value, 0);
        if (text == nullptr) return false;
        // A string includes its closing zero and a text does not, so "abc" takes 4 bytes or 3. The
        // sum is 64-bit, so the limit is checked before any narrowing.
        int64_t n = int64_t(std::strlen(text)) + (type == eBuffer_String ? 1 : 0);
        if (n > BUFFER_MAX_SIZE) return false;
        out.data = reinterpret_cast<const unsigned char*>(text);
        out.length = n;
        return true;
    }
    default:
        return false;
    }
}

// The caller must supply as many bytes as FixedWidth gives for the type, because no length is
// checked here. String, text and unknown types leave the value unchanged.
void DecodeFixed(eBuffer_Type type, const unsigned char* b, RValue* value) {
    switch (type) {
    case eBuffer_U8:
        VXSetInt32(value, b[0]);
        break;
    case eBuffer_S8:
        // The cast restores the sign: 0xFF becomes -1 here but 255 as u8.
        VXSetInt32(value, int8_t(b[0]));
        break;
    case eBuffer_U16:
        VXSetInt32(value, int32_t(Get(b, 2)));
        break;
    case eBuffer_S16:
        VXSetInt32(value, int16_t(Get(b, 2)));
        break;
    case eBuffer_U32:
        // An int32 would turn 0xFFFFFFFF into -1; int64 keeps 4294967295.
        VXSetInt64(value, int64_t(Get(b, 4)));
        break;
    case eBuffer_S32:
        VXSetInt32(value, int32_t(uint32_t(Get(b, 4))));
        break;
    case eBuffer_F16: {
        // The conversion works on bit patterns, so the result still has to be copied into a float:
        // 0x3C00 becomes 0x3F800000, which is 1.0.
        uint32_t bits = half_to_float(uint16_t(Get(b, 2)));
        float f;
        std::memcpy(&f, &bits, 4);
        VXSetReal(value, f);
        break;
    }
    case eBuffer_F32: {
        uint32_t bits = uint32_t(Get(b, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        VXSetReal(value, f);
        break;
    }
    case eBuffer_F64: {
        double d;
        std::memcpy(&d, b, 8);
        VXSetReal(value, d);
        break;
    }
    case eBuffer_Bool:
        // Any nonzero byte reads as 1, though encoding writes only 0 or 1.
        VXSetInt32(value, b[0] != 0 ? 1 : 0);
        break;
    case eBuffer_U64:
        // From 2^63 up the result is negative, but the bits are unchanged.
        VXSetInt64(value, int64_t(Get(b, 8)));
        break;
    default:
        break;
    }
}

}  // namespace buffer_detail
