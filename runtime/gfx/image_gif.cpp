#include "runtime/gfx/image_gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"

namespace {

struct SGifInput {
    const uint8_t* data;
    int length;
    int position;
};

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
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(sum[c] / count);
        }
    }
}

// Reads the image's rows (in interlaced order when it is interlaced) onto the
// screen at its offset. False on a read error.
bool PlaceImage(GifFileType* gif, uint8_t* pixels, int transparent, GifByteType* row) {
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : desc.ColorMap;
    const int colours = map ? map->ColorCount : 0;
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
        for (int r = start; r < desc.Height; r += step) {
            if (DGifGetLine(gif, row, desc.Width) != GIF_OK) return false;
            const int64_t y = int64_t(desc.Top) + r;
            if (y >= gif->SHeight) continue;
            uint8_t* out = pixels + y * gif->SWidth * 4;
            for (int x = 0; x < desc.Width; ++x) {
                const int64_t sx = int64_t(desc.Left) + x;
                if (sx >= gif->SWidth) break;
                const int index = row[x];
                if (index >= colours) continue;  // stays transparent
                uint8_t* p = out + sx * 4;
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
                p[3] = index == transparent ? 0 : 255;
            }
        }
    }
    return true;
}

// The first image on its screen; null when there is none or on any error
// (`failed` then set for errors after the file opened).
uint8_t* DecodeFirstImage(GifFileType* gif, bool* failed) {
    int transparent = -1;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    *failed = true;
    while (type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) != GIF_OK) return nullptr;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return nullptr;
            while (block != nullptr) {
                if (code == GRAPHICS_EXT_FUNC_CODE && block[0] == 4 && (block[1] & 1) != 0) transparent = block[4];
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return nullptr;
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK || !ImageSizeAllowed(gif->Image.Width, gif->Image.Height)) {
                return nullptr;
            }
            const int64_t bytes = int64_t(gif->SWidth) * gif->SHeight * 4;
            auto* pixels = static_cast<uint8_t*>(KV_ALLOC(size_t(bytes)));
            auto* row = static_cast<GifByteType*>(KV_ALLOC(size_t(gif->Image.Width)));
            const bool placed = PlaceImage(gif, pixels, transparent, row);
            KV_FREE(row);
            if (placed) {
                *failed = false;
                return pixels;
            }
            KV_FREE(pixels);
            return nullptr;
        }
    }
    *failed = false;  // a file without an image
    return nullptr;
}

}  // namespace

int ReadGifData(GifFileType* file, uint8_t* destination, int count) {
    auto* input = static_cast<SGifInput*>(file->UserData);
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
    if (ImageSizeAllowed(gif->SWidth, gif->SHeight)) {
        bool failed = false;
        pixels = DecodeFirstImage(gif, &failed);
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
uint8_t* DecodeGIFJob(const void* data, int length, int* width, int* height, bool) {
    return static_cast<uint8_t*>(ReadGIFFile(data, length, width, height, false, true));
}
}  // namespace

bool ReadGIFFileAsync(const void* data, int length, ImageDecodedCallback callback, int64_t user, int token,
                      bool halve) {
    return QueueImageDecode(DecodeGIFJob, data, length, callback, user, token, halve);
}
