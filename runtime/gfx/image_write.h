#pragma once
// Image writers: 32-bit pixels as an 8-bit RGBA PNG (libpng) into a file or
// a binary buffer, and 24-bit BMP files in memory. Pixels are 4 bytes red,
// green, blue, alpha (3-byte sources red, green, blue), rows from the top.
#include <cstdint>

// Writes the PNG to the save-area file `path` (its folder created), or with a
// null path into the binary buffer `bufferIndex` at its position. False when
// the file cannot be opened, the buffer has no room, or a libpng stage fails
// (each stage prints its message on the debug console).
bool WritePNG32(const char* path, const void* pixels, int width, int height, int bufferIndex);
// Writes the PNG to `path` as given (C library file, no save-area mapping).
bool WritePNGFile(const char* path, const void* pixels, int width, int height);
// A 24-bit BMP file (bottom row first, rows padded to 4 bytes) of the pixels
// (`bytesPerPixel` of 3 or 4 each, red first) in a new memory-manager block;
// its size in *fileSize. A side of 0 or less writes only the 54-byte header;
// null (size 0) for fewer than 3 bytes a pixel or a file above 2 GB.
uint8_t* CreateBMP(const void* pixels, int width, int height, int* fileSize, int bytesPerPixel);
