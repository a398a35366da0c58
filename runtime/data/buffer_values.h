#pragma once
// How buffers turn script values into bytes and back (the thirteen data
// types), and the small value setters the buffer code shares.
#include <cstddef>
#include <cstdint>

#include "runtime/data/buffer.h"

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
// text, or a text longer than a buffer can be.
bool EncodeValue(eBuffer_Type type, RValue* value, bool fillForm, EncodedValue& out);
// Byte width of a fixed-width type; 0 for string, text and unknown numbers.
int FixedWidth(eBuffer_Type type);
// Converts the fixed-width bytes of `type` into *value (released first):
// u32 and u64 give int64, f16/f32/f64 a real, the others an int32.
void DecodeFixed(eBuffer_Type type, const unsigned char* bytes, RValue* value);

// Setters that release what the value held first.
void SetReal(RValue* value, double d);
void SetInt32(RValue* value, int32_t i);
void SetInt64(RValue* value, int64_t i);
// A new string of n bytes (no NUL needed in them).
void SetStringBytes(RValue* value, const char* bytes, size_t n);
// A string taking `text` (from the memory manager, n bytes and a NUL) as its own.
void SetStringOwned(RValue* value, char* text, size_t n);

}  // namespace buffer_detail
