#pragma once
// The text form of the data structures (ds_*_write / ds_*_read): the
// upper-case hexadecimal spelling of a little-endian byte stream (CStream)
// that starts with an int32 version, each value inside written as an int32
// kind and a payload. Texts are stored inside the application's files, so
// the layouts below are a stored format.
//
//  X1. Layouts after the version (counts are int32):
//        stack    103  count; values bottom first
//        queue    203  tail; head; slot count; every slot from 0
//        list     303  count; values
//        map      403  count; (key, value) pairs in iteration order
//        priority 503  count; priorities; values
//        grid     603  width; height; cells column by column (x outer)
//  X2. Values: kind (low 24 bits of the kind word: nesting marks are never
//      written), then 0 real / 13 bool: real; 1 string: int32 length and the
//      bytes up to the terminator (absent: length 0); 2 array: int32 count
//      and that many values; 3 pointer / 10 int64 / 15 reference: int64; 7
//      int32: int32; 5 undefined: nothing. Any other kind is written bare
//      (with "Attempting to WriteValue for unsupported type %d\n" on the
//      debug console) and reads back undefined.
//  X3. Readers accept versions x01, x02 and x03 of their kind; x02 reads
//      arrays of count 1 as "length, values" and others as rows, x01 reads
//      every array as rows; the legacy flag reads every value as kind, real
//      and string (the value becomes the string). Maps also read the older
//      character form ("f:key:value,...").
//  X4. Reading is all or nothing. Every count and length is checked against
//      the bytes that remain before anything is allocated, arrays nest at
//      most DS_TEXT_MAX_DEPTH deep, and queue indices must lie within their
//      slots. A text that fails any check, runs out early or has the wrong
//      version is refused (false): the structure is left as it was, except
//      a map, which is emptied first whatever the text holds.
//  X5. Writing nests arrays at most DS_TEXT_MAX_DEPTH deep: a deeper array
//      (an array holding itself, for one) is written as undefined, so what
//      is written always reads back.
#include <cstdint>

#include "runtime/core/stream.h"
#include "runtime/script/value/value.h"

// Read modes (X3).
enum eDsTextMode : int {
    DS_TEXT_CURRENT = 0,
    DS_TEXT_LEGACY = 1,
    DS_TEXT_ROWS = 2,       // version x01
    DS_TEXT_TWO_SHAPE = 3,  // version x02
};

// Deepest array nesting the form carries (X4, X5).
inline constexpr int DS_TEXT_MAX_DEPTH = 256;

// Appends one value (X2, X5) at the stream's position.
void WriteValue(CStream& stream, const RValue& value);
// Reads one value at the stream's position into `value` (released first).
// False when the bytes are cut short or malformed (X4); the value is then
// undefined and the position is left where reading stopped.
bool ReadValue(RValue& value, CStream& stream, int mode);
