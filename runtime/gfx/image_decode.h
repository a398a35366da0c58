#pragma once
// Image decoding: what the readers of every file kind share.
//
// A decoded image is width x height pixels of 4 bytes in the order red,
// green, blue, alpha (0xAABBGGRR as a little-endian word), rows from the top,
// no padding. Every pixel array a reader returns is one memory-manager block
// (KV_FREE, or the family's Free... function), except the shared PNG slot's
// (FreePNGFile).
//
// Bounds every reader keeps:
//   1. no read outside the encoded block and no write outside the array it
//      allocated (or the caller's destination, sized by the caller);
//   2. sizes are multiplied in 64 bits, and a side of 0 or above
//      MAX_TEXTURE_SIZE is refused before any pixel memory is allocated;
//   3. failure is a null result, never a script error on a job worker.
#include <cstdint>

// Largest texture side the device takes (2048 until the context probe reads
// the driver's figure).
extern int MAX_TEXTURE_SIZE;
// The global texture scale: a power of two, 1 at start ("texture_global_scale").
extern int g_TextureScale;

// Frees a pixel array a reader returned (null does nothing).
void FreeDecodedImage(void* pixels);

// True when both sides are 1..limit (MAX_TEXTURE_SIZE when limit is 0).
bool ImageSizeAllowed(int64_t width, int64_t height, int64_t limit = 0);

// Called on the job worker with the pixels (null on failure; the callback's
// owner frees them with KV_FREE), their size and the caller's value.
using ImageDecodedCallback = void (*)(void* pixels, int width, int height, int64_t user);
// A decoder that may run on a job worker: a new RGBA block or null.
using ImageDecodeFunction = uint8_t* (*)(const void* data, int length, int* width, int* height, bool halve);
// Queues `decode` of the block (which must stay alive until the callback) as a
// job under `token` (-1 none); the job sets the size to -1, decodes and calls
// back on the worker. False for a null callback or data, a zero length, or
// when the job could not be queued.
bool QueueImageDecode(ImageDecodeFunction decode, const void* data, int length, ImageDecodedCallback callback,
                      int64_t user, int token, bool halve);

// Halves 4-byte (RGBA) or 3-byte (RGB) pixels by averaging 2 x 2 blocks
// (16.16 fixed-point steps). Destination and source may be the same array.
// Nothing happens when a destination side is 0 or less.
void HalfTextureRGBA(int destWidth, int destHeight, void* dest, int sourceWidth, int sourceHeight, const void* source);
void HalfTextureRGB(int destWidth, int destHeight, void* dest, int sourceWidth, int sourceHeight, const void* source);
// Halves RGBA pixels in place while the texture scale is above 1 (each round
// needs both sides >= 2) and updates the size.
void ApplyTextureScale(void* pixels, int* width, int* height);

// ---- The entry point of the texture side -------------------------------------

enum class EImageKind { None, PNG, JPEG, GIF, DDS, QOIF };

// The file kind by its first bytes: the PNG signature, FF D8 FF, "GIF8",
// "DDS ", "fioq" or "2zoq".
EImageKind ImageKindOf(const void* data, int64_t length);
// Decodes a PNG, JPEG, GIF or engine-format file into a new RGBA array
// (KV_FREE it); null (sizes -1) for other kinds (DDS is a compressed payload)
// and failures. Never raises a script error, so any thread may call it.
uint8_t* DecodeImageRGBA(const void* data, int64_t length, int* width, int* height);
