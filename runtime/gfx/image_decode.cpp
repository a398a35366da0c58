/*
 * Picks a decoder by a file's first bytes and supplies what the decoders share: the size limit,
 * halving of pixels, and decoding on a job worker. DecodeImageRGBA runs in the calling thread and
 * returns the new block. QueueImageDecode instead wraps the arguments in a heap record that passes
 * to the job, which hands the pixels to a callback. MAX_TEXTURE_SIZE and g_TextureScale are
 * globals read at the time of each call, so a change affects later calls.
 */
#include "runtime/gfx/image_decode.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/image_gif.h"
#include "runtime/gfx/image_jpeg.h"
#include "runtime/gfx/image_png.h"
#include "runtime/gfx/image_qoif.h"

// Weak: the graphics context's capabilities own the figure once they are
// linked in; until then (and in programs without them) the start value holds.
__attribute__((weak)) int MAX_TEXTURE_SIZE = 2048;
int g_TextureScale = 1;

void FreeDecodedImage(void* pixels) { KV_FREE(pixels); }

bool ImageSizeAllowed(int64_t width, int64_t height, int64_t limit) {
    if (limit <= 0) limit = MAX_TEXTURE_SIZE;
    return width >= 1 && height >= 1 && width <= limit && height <= limit;
}

namespace {

// N is the number of bytes per pixel. Each output pixel averages the source pixel at its scaled
// position with the right, lower and diagonal neighbours. Halving in place works because output is
// written from the front and never gets ahead of the pixels still to be read: output pixel 1 of a
// row 4 wide reads pixels 2 and 3.
template <int N>
void HalfTexture(int destWidth, int destHeight, void* dest, int sourceWidth, int sourceHeight, const void* source) {
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    auto* out = static_cast<uint8_t*>(dest);
    const auto* in = static_cast<const uint8_t*>(source);
    // 16.16 fixed point keeps the fraction for odd sizes: 5 pixels to 2 gives a step of 2.5
    // (163840), so output pixel 1 starts at source pixel 2.
    const int64_t stepX = (int64_t(sourceWidth) << 16) / destWidth;
    const int64_t stepY = (int64_t(sourceHeight) << 16) / destHeight;
    for (int y = 0; y < destHeight; ++y) {
        const int64_t sy = std::min<int64_t>((y * stepY) >> 16, sourceHeight - 1);
        const int64_t sy1 = std::min<int64_t>(sy + 1, sourceHeight - 1);  // never past the last row
        const uint8_t* row0 = in + sy * sourceWidth * N;
        const uint8_t* row1 = in + sy1 * sourceWidth * N;
        uint8_t* o = out + int64_t(y) * destWidth * N;
        for (int x = 0; x < destWidth; ++x) {
            const int64_t sx = std::min<int64_t>((x * stepX) >> 16, sourceWidth - 1);
            const int64_t sx1 = std::min<int64_t>(sx + 1, sourceWidth - 1);
            for (int c = 0; c < N; ++c) {
                const int sum = row0[sx * N + c] + row0[sx1 * N + c] + row1[sx * N + c] + row1[sx1 * N + c];
                // Four bytes sum to at most 1020, so the shifted mean fits in a byte; the fraction
                // is dropped.
                o[x * N + c] = uint8_t(sum >> 2);
            }
        }
    }
}

}  // namespace

void HalfTextureRGBA(int destWidth, int destHeight, void* dest, int sourceWidth, int sourceHeight, const void* source) {
    HalfTexture<4>(destWidth, destHeight, dest, sourceWidth, sourceHeight, source);
}

void HalfTextureRGB(int destWidth, int destHeight, void* dest, int sourceWidth, int sourceHeight, const void* source) {
    HalfTexture<3>(destWidth, destHeight, dest, sourceWidth, sourceHeight, source);
}

void ApplyTextureScale(void* pixels, int* width, int* height) {
    // With a scale of 4, 100 x 60 becomes 50 x 30 and then 25 x 15. The block keeps its allocated
    // size; only the front of it is used afterwards.
    for (int scale = g_TextureScale; scale > 1 && *width >= 2 && *height >= 2; scale /= 2) {
        const int w = *width / 2, h = *height / 2;
        HalfTextureRGBA(w, h, pixels, *width, *height, pixels);
        *width = w;
        *height = h;
    }
}

namespace {

// One queued decode; deleted by the job (or by its clean-up when the job is
// removed unrun).
struct SImageJob {
    ImageDecodeFunction decode;
    const void* data;
    int length;
    bool halve;
    ImageDecodedCallback callback;
    int64_t user;
};

// Runs the decoder and passes ownership of the pixels to the callback. The record is freed only
// after the callback has returned, since its fields are used until then.
void RunImageJob(int64_t argument) {
    auto* job = reinterpret_cast<SImageJob*>(argument);
    int width = -1, height = -1;
    uint8_t* pixels = job->decode(job->data, job->length, &width, &height, job->halve);
    // A decoder may have stored a size before it failed, so the callback gets -1 for both sides
    // with null pixels.
    if (pixels == nullptr) width = height = -1;
    job->callback(pixels, width, height, job->user);
    delete job;
}

// A job removed before it ran frees its record without calling back, so its owner gets no notice
// from here.
void DropImageJob(int64_t argument) { delete reinterpret_cast<SImageJob*>(argument); }

}  // namespace

bool QueueImageDecode(ImageDecodeFunction decode, const void* data, int length, ImageDecodedCallback callback,
                      int64_t user, int token, bool halve) {
    if (callback == nullptr || data == nullptr || length <= 0 || g_pJobMan == nullptr) return false;
    auto* job = new SImageJob{decode, data, length, halve, callback, user};
    // Once queued, the record belongs to the job and a worker may already have deleted it, so it
    // is touched here only when queuing failed.
    if (g_pJobMan->AddNewJob(RunImageJob, DropImageJob, reinterpret_cast<int64_t>(job), token) < 0) {
        delete job;
        return false;
    }
    return true;
}

EImageKind ImageKindOf(const void* data, int64_t length) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto* b = static_cast<const uint8_t*>(data);
    // Four bytes cover every signature below except the PNG one, which has its own length test.
    if (b == nullptr || length < 4) return EImageKind::None;
    if (length >= 8 && std::memcmp(b, kPng, 8) == 0) return EImageKind::PNG;
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return EImageKind::JPEG;
    if (std::memcmp(b, "GIF8", 4) == 0) return EImageKind::GIF;
    if (std::memcmp(b, "DDS ", 4) == 0) return EImageKind::DDS;
    if (std::memcmp(b, "fioq", 4) == 0 || std::memcmp(b, "2zoq", 4) == 0) return EImageKind::QOIF;
    return EImageKind::None;
}

uint8_t* DecodeImageRGBA(const void* data, int64_t length, int* width, int* height) {
    *width = *height = -1;
    // The decoders take an int length, so a larger block is refused before the cast could cut it
    // short.
    if (length > INT32_MAX) return nullptr;
    const int n = int(length);
    switch (ImageKindOf(data, length)) {
    case EImageKind::PNG:
        return DecodePNG(data, n, width, height, false);
    case EImageKind::JPEG:
        return DecodeJPEG(data, n, width, height, nullptr, 0);
    case EImageKind::GIF:
        return static_cast<uint8_t*>(ReadGIFFile(data, n, width, height, false, false));
    case EImageKind::QOIF:
        return static_cast<uint8_t*>(ReadQOIFFile(data, n, width, height, false));
    // DDS ends up here too, recognised but not decoded to pixels.
    default:
        return nullptr;
    }
}
