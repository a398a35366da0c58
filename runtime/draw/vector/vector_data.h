#pragma once
// Reading SWF and vector streams into the records of vector_shapes.h
// (CSprite::BuildSWFData, BuildVectorData, LoadFromVXSFile in sprite.h).
//
// Both streams are 32-bit little-endian words; byte blocks are padded to a
// multiple of 4. Every count and length is checked against the bytes left
// and every index against its array before anything is kept (V2, V4).
#include <cstdint>

#include "runtime/draw/vector/vector_shapes.h"

// Where and why a stream was refused: the byte offset from the stream's
// start of the word at fault.
struct VectorStreamFault {
    uint64_t offset = 0;
    const char* what = "";
};

// The next bit of a run-length mask: a run byte holds the bit in bit 7 and
// n in bits 0-6, standing for n + 1 equal bits. `cursor` walks the bytes of
// `data` (`length` of them); once they are used up every further bit is 0.
bool GetValFromRLE(const uint8_t*& cursor, bool& value, int& remaining, const uint8_t* data, int length);
