#pragma once
// The engine's texture format: a 12-byte header ("fioq", uint16 width,
// uint16 height, 4 bytes) and a run-length and difference coded op stream,
// optionally wrapped in bzip2 under the magic "2zoq" (header word 8 the
// unpacked length, then a bzip2 stream unpacking to a whole "fioq" file).
#include <cstdint>

#include "runtime/gfx/image_decode.h"

// Pixels or null (sizes -1). Fails unless the input holds every op of
// width x height pixels (runs are cut at the last pixel), the size is allowed,
// and for "2zoq" the stream unpacks to at most the declared length and the
// inner header has the outer size. Any thread.
void* ReadQOIFFile(const void* data, int length, int* width, int* height, bool flag = false);
// Width and height from offsets 4 and 6 (the caller checked the magic);
// false for a block shorter than the header.
bool ReadQOIFFileHeader(const void* data, int length, int* width, int* height, bool flag = false);
// Decodes nothing: always null.
void* ReadQOIFFilePreallocated(const void* data, int length, int* width, int* height, void* destination,
                               bool flag = false);
bool ReadQOIFFileAsync(const void* data, int length, ImageDecodedCallback callback, int64_t user, int token,
                       bool halve = false);
inline void FreeQOIFFile(void* pixels) { FreeDecodedImage(pixels); }
