#pragma once
// GIF reading through giflib: the first image of the file on its logical
// screen. The image sits at its offset on the screen (clipped to it); pixels
// it does not cover, pixels of the transparent index (the last graphics
// control block before the image) and indices past the colour map are
// transparent. The colour map is the global one, else the image's own.
#include <cstdint>

#include "runtime/gfx/image_decode.h"

struct GifFileType;

// Pixels of the screen size, or null (sizes -1). With fillTransparent each
// transparent pixel takes the mean colour of its opaque 3 x 3 neighbours
// (keeping alpha 0). Any thread; never raises a script error.
void* ReadGIFFile(const void* data, int length, int* width, int* height, bool flag = false,
                  bool fillTransparent = false);
// True with the logical screen size when the file opens and the size is allowed.
bool ReadGIFFileHeader(const void* data, int length, int* width, int* height, bool flag = false);
// Decodes on a job worker with fillTransparent set.
bool ReadGIFFileAsync(const void* data, int length, ImageDecodedCallback callback, int64_t user, int token,
                      bool halve = false);
inline void FreeGIFFile(void* pixels) { FreeDecodedImage(pixels); }
// giflib's input function over the memory block (UserData): copies `count`
// bytes when that many remain, else nothing; returns the bytes copied.
int ReadGifData(GifFileType* file, uint8_t* destination, int count);
