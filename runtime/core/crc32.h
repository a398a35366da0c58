#pragma once
// CRC-32 of the runtime: the reflected polynomial 0xEDB88320, started from
// 0xFFFFFFFF and NOT inverted at the end, so every result is the bitwise
// complement of the usual (zlib) CRC-32 of the same bytes:
//     CalcCRC(data, n, start) == ~crc32(~start, data, n)
// Map keys, value hashes, buffer_crc32 and packet checks all rely on this form.
#include <cstdint>

// Kept for the start-up sequence and the map constructors, which call it before
// any CRC. The tables are built at compile time, so it has nothing left to do
// and a CRC taken before it is still right.
void InitFastCRC();
// Self-test: every entry of the byte table equals its bit-by-bit definition.
bool CheckFastCRC();

// Bytes of a zero-terminated text, without the terminator.
uint32_t CalcCRC(const char* text);
uint32_t CalcCRC(const char* text, uint32_t start);
// Same as CalcCRC(text). A null text counts as empty in every text form.
uint32_t CalcCRC_string(const char* text);

// `length` bytes; a length of 0 or less gives 0xFFFFFFFF (or `start`).
uint32_t CalcCRC(const void* data, int64_t length);
uint32_t CalcCRC(const void* data, int64_t length, uint32_t start);

// The 4 or 8 bytes of the value, little-endian.
uint32_t CalcCRC(int32_t value);
uint32_t CalcCRC(int64_t value);

// A text pointer with any integer other than a uint32_t start is almost always
// a byte count meant for the (data, length) form; make that a compile error
// instead of a silent CRC of the wrong bytes (cast the pointer to const void*).
template <class T>
uint32_t CalcCRC(const char* text, T notAStart) = delete;
