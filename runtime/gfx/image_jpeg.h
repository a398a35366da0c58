#pragma once
// JPEG reading through libjpeg(-turbo): grey and colour images become RGBA
// with alpha 255; four-component images keep their four bytes as they come.
#include <cstdint>

#include "runtime/gfx/image_decode.h"

struct jpeg_decompress_struct;

// Any thread: a new RGBA block (KV_FREE it) or null (sizes -1). A library
// error leaves the library by a jump and gives no pixels; its text goes to
// `error` (when given, at most errorSize bytes with the terminating 0).
uint8_t* DecodeJPEG(const void* data, int length, int* width, int* height, char* error, int errorSize);
// Main thread: DecodeJPEG, then a library error is raised as a script error
// once everything is released (null when errors are switched off).
void* ReadJPEGFile(const void* data, int length, int* width, int* height, bool flag = false);
// True with the output size when the header reads and the size is allowed.
bool ReadJPEGFileHeader(const void* data, int length, int* width, int* height, bool flag = false);
bool ReadJPEGFileAsync(const void* data, int length, ImageDecodedCallback callback, int64_t user, int token,
                       bool halve = false);
inline void FreeJPEGFile(void* pixels) { FreeDecodedImage(pixels); }
// Installs the memory source on a decompressor: no fill beyond the block (the
// end of the data is an error), skips bounded by the bytes left.
void jpeg_memory_src(jpeg_decompress_struct* decompressor, const void* data, int length);
