/*
 * Decodes the first image of a GIF onto a block the size of its logical screen, feeding giflib
 * from memory through ReadGifData. ReadGIFFile opens the file, checks the screen size, then lets
 * ReadWholeFile walk the records: PlaceImage draws the first image and SkipImage decodes and drops
 * the others. The read position lives in an SGifInput on the caller's stack, which must outlast
 * the giflib handle, so each reader closes the handle before it returns. FillTransparent runs
 * last, once the pixels are complete.
 */
#include "runtime/gfx/image_gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"

namespace {

// The block giflib reads from. The position stays within 0..length, because ReadGifData moves it
// only by counts that still fit.
struct SGifInput {
    const uint8_t* data;
    int length;
    int position;
};

// giflib stores the input as UserData and reads the signature and screen description during this
// call, so the screen size is known as soon as it succeeds.
GifFileType* OpenGif(SGifInput* input) {
    int error = 0;
    return DGifOpen(input, ReadGifData, &error);
}

void CloseGif(GifFileType* gif) {
    int error = 0;
    DGifCloseFile(gif, &error);
}

// Every transparent pixel (alpha 0) takes the mean colour of the opaque
// pixels of its 3 x 3 neighbourhood, when it has any.
void FillTransparent(uint8_t* pixels, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels + (int64_t(y) * width + x) * 4;
            // Only the colour of such a pixel is changed, never its alpha. A filled pixel
            // therefore still counts as transparent for its neighbours, and the result does not
            // depend on the scan order.
            if (p[3] != 0) continue;
            int sum[3] = {0, 0, 0}, count = 0;
            for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const uint8_t* q = pixels + (int64_t(ny) * width + nx) * 4;
                    if (q[3] == 0) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += q[c];
                    ++count;
                }
            }
            if (count == 0) continue;
            // The division truncates: two opaque neighbours with red 200 and 101 give 150.
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(sum[c] / count);
        }
    }
}

// Reads the image's rows (in interlaced order when it is interlaced) onto the
// screen at its offset. False on a read error.
bool PlaceImage(GifFileType* gif, uint8_t* pixels, int transparent, GifByteType* row) {
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : desc.ColorMap;
    // Without any colour map the count is 0, so every index is skipped below and the null map is
    // never read.
    const int colours = map ? map->ColorCount : 0;
    // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4, then 2,
    // 6, then 1, 3, 5, 7, 9.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
        for (int r = start; r < desc.Height; r += step) {
            // The row is read even when it falls below the screen, because the compressed data has
            // to be consumed in order.
            if (DGifGetLine(gif, row, desc.Width) != GIF_OK) return false;
            const int64_t y = int64_t(desc.Top) + r;
            if (y >= gif->SHeight) continue;
            uint8_t* out = pixels + y * gif->SWidth * 4;
            for (int x = 0; x < desc.Width; ++x) {
                const int64_t sx = int64_t(desc.Left) + x;
                if (sx >= gif->SWidth) break;
                const int index = row[x];
                // Relies on the block having been cleared when it was allocated.
                if (index >= colours) continue;  // stays transparent
                uint8_t* p = out + sx * 4;
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
                // The colour is stored for the transparent index as well, so such a pixel keeps
                // its palette colour under alpha 0 unless FillTransparent replaces it.
                p[3] = index == transparent ? 0 : 255;
            }
        }
    }
    return true;
}

// Decodes a later frame's pixels, one row at a time, and drops them: a
// damaged frame anywhere fails the file. False on a read error.
bool SkipImage(GifFileType* gif, std::vector<GifByteType>& row) {
    const GifImageDesc& desc = gif->Image;
    row.resize(size_t(desc.Width));
    // Interlacing does not matter here: the number of rows is the same and none is kept.
    for (int r = 0; r < desc.Height; ++r)
        if (DGifGetLine(gif, row.data(), desc.Width) != GIF_OK) return false;
    return true;
}

// The whole file read, every record up to the trailer and every frame's
// pixels, keeping the first image on its screen; null when there is none or
// on any error (`failed` then set). Transparency comes from the graphics
// control blocks before the first image, the last one winning.
uint8_t* ReadWholeFile(GifFileType* gif, bool* failed) {
    int transparent = -1;
    uint8_t* pixels = nullptr;
    std::vector<GifByteType> row;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    // Shared exit for every error: it frees a screen that may already be drawn, so damage after
    // the first image still gives null.
    const auto fail = [&] {
        KV_FREE(pixels);
        *failed = true;
        return nullptr;
    };
    *failed = false;
    while (type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) != GIF_OK) return fail();
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return fail();
            // giflib puts the block's length in byte 0. Bit 0 of byte 1 says that a transparent
            // index is present, and byte 4 holds it. Once the first image is placed, later control
            // blocks are ignored.
            if (pixels == nullptr && code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4 &&
                (block[1] & 1) != 0)
                transparent = block[4];
            // All sub-blocks have to be read through to the closing null before the next record
            // can be asked for.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return fail();
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) return fail();
            const GifImageDesc& desc = gif->Image;
            // Testing for zero first keeps the division valid, and the division tests the pixel
            // count without overflowing: at a height of 65535 the widest image accepted is 32768.
            if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > INT_MAX / desc.Height) return fail();
            if (pixels != nullptr) {
                if (!SkipImage(gif, row)) return fail();
                continue;
            }
            if (!ImageSizeAllowed(desc.Width, desc.Height)) return fail();
            // Sized by the screen, not the image, and multiplied in 64 bits. ReadGIFFile has
            // checked the screen size already. It has to start as zeros, since pixels outside the
            // image are never written.
            pixels = static_cast<uint8_t*>(KV_ALLOC(size_t(int64_t(gif->SWidth) * gif->SHeight * 4)));
            row.resize(size_t(desc.Width));
            if (!PlaceImage(gif, pixels, transparent, row.data())) return fail();
        }
    }
    return pixels;
}

}  // namespace

int ReadGifData(GifFileType* file, uint8_t* destination, int count) {
    auto* input = static_cast<SGifInput*>(file->UserData);
    // A request for more than remains copies nothing and leaves the position alone: with 5 bytes
    // left, asking for 8 returns 0, which giflib takes as a read error.
    if (count <= 0 || count > input->length - input->position) return 0;
    std::memcpy(destination, input->data + input->position, size_t(count));
    input->position += count;
    return count;
}

void* ReadGIFFile(const void* data, int length, int* width, int* height, bool, bool fillTransparent) {
    *width = *height = -1;
    if (data == nullptr || length <= 0) return nullptr;
    SGifInput input{static_cast<const uint8_t*>(data), length, 0};
    GifFileType* gif = OpenGif(&input);
    if (gif == nullptr) return nullptr;
    uint8_t* pixels = nullptr;
    // The screen size is checked before any record is read, so a refused size allocates no pixels.
    if (ImageSizeAllowed(gif->SWidth, gif->SHeight)) {
        bool failed = false;
        pixels = ReadWholeFile(gif, &failed);
        // Logged only for read errors and refused image sizes; a file that ends without an image
        // returns null without a message.
        if (failed) dbg_csol->Output("ReadGIF :: a GIF error occured\n");
    }
    if (pixels != nullptr) {
        *width = gif->SWidth;
        *height = gif->SHeight;
        if (fillTransparent) FillTransparent(pixels, *width, *height);
    }
    CloseGif(gif);
    return pixels;
}

// Reads no further than the screen description, so a true result says nothing about the frames
// that follow.
bool ReadGIFFileHeader(const void* data, int length, int* width, int* height, bool) {
    *width = *height = -1;
    if (data == nullptr || length <= 0) return false;
    SGifInput input{static_cast<const uint8_t*>(data), length, 0};
    GifFileType* gif = OpenGif(&input);
    if (gif == nullptr) return false;
    const bool ok = ImageSizeAllowed(gif->SWidth, gif->SHeight);
    if (ok) {
        *width = gif->SWidth;
        *height = gif->SHeight;
    }
    CloseGif(gif);
    return ok;
}

namespace {
// Fits ReadGIFFile to the decoder signature that QueueImageDecode expects.
uint8_t* DecodeGIFJob(const void* data, int length, int* width, int* height, bool) {
    return static_cast<uint8_t*>(ReadGIFFile(data, length, width, height, false, true));
}
}  // namespace

bool ReadGIFFileAsync(const void* data, int length, ImageDecodedCallback callback, int64_t user, int token,
                      bool halve) {
    return QueueImageDecode(DecodeGIFJob, data, length, callback, user, token, halve);
}
