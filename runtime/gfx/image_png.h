#pragma once
// PNG reading through libpng: any colour type and depth becomes 8-bit RGBA
// (grey to RGB, palette expanded with its transparency as alpha, 16-bit
// channels reduced to their high byte, alpha 255 where the file has none).
#include <cstdint>

#include "runtime/gfx/image_decode.h"

// State of one PNG decode.
struct vxPNGFile {
    bool error = false;             // set when the decode failed
    const uint8_t* data = nullptr;  // the encoded file (not owned)
    int32_t length = 0;
    int32_t width = 0, height = 0;  // from the header; after halving, the final size
    void* readState = nullptr;      // libpng's decoder objects while a decode runs
    void* info = nullptr;
    void* endInfo = nullptr;
    uint8_t* pixels = nullptr;  // height x width x 4; caller's destination or allocated here
    uint8_t** rows = nullptr;   // height row pointers into pixels
    int32_t position = 0;       // next byte the read function takes
    bool ownsPixels = false;    // pixels allocated by the decoder
    int32_t maxSide = 0;        // largest side accepted; 0: MAX_TEXTURE_SIZE
};

// The shared decoder slot: at most one image, filled by ReadPNGFile or
// ReadPNGFilePreallocated, emptied by FreePNGFile. Main thread only.
extern vxPNGFile* g_pPNGFile;

// Decodes into the shared slot and returns its pixels; while the slot still
// holds an image (no FreePNGFile since), that image is returned and `data` is
// not read. Null with sizes -1 on failure (the slot is emptied). With `halve`
// the texture scale is applied.
uint8_t* ReadPNGFile(const void* data, int length, int* width, int* height, bool halve);
// The same into the caller's `destination` of height x width x 4 bytes (sized
// from this file's header); FreePNGFile never frees it.
uint8_t* ReadPNGFilePreallocated(const void* data, int length, int* width, int* height, void* destination, bool halve);
// Decodes into the caller's record instead of the shared slot (into its pixels
// when the caller set them; pixels of an earlier decode into the record are
// released first); release it with FreePNG. Null for a null record or data.
uint8_t* ReadPNGFileCustomContext(vxPNGFile* record, const void* data, int length, int* width, int* height, bool halve);
// True with the size when the header reads and the size is allowed; false with
// -1, -1 otherwise. Nothing stays allocated.
bool ReadPNGFileHeader(const void* data, int length, int* width, int* height, bool flag = false);
void FreePNGFile();
// Releases the record's decoder objects and row array, and its pixels when
// asked and allocated by the decoder.
void FreePNG(vxPNGFile* record, bool freePixels);
// The decode (whole image) and header steps on a record whose data and length
// are set. False (error flag set) on failure.
bool ReadPNG(vxPNGFile* record);
bool ReadPNGHeader(vxPNGFile* record);
// On the main thread, over a texture's PNG source bytes: the header's size
// and format 6 into the texture (false when it does not read), or the whole
// image decoded and uploaded with its levels as the texture's new GL texture
// (its name, or -1 when the decode fails).
struct Texture;
bool getTextureInfo(Texture* texture);
int loadTexture(Texture* texture);
// A new RGBA block (KV_FREE it) through a private record; any thread.
uint8_t* DecodePNG(const void* data, int length, int* width, int* height, bool halve);
// Decodes on a job worker (see QueueImageDecode).
bool ReadPNGFileAsync(const void* data, int length, ImageDecodedCallback callback, int64_t user, int token, bool halve);
