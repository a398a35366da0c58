// The image readers (PNG, JPEG, GIF, DDS, the engine format): any input
// either fails with sizes -1 or yields width x height RGBA pixels within the
// texture limit, every byte of which is readable; header readers agree with
// the decoders on the size.
#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/gfx/image_dds.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/image_gif.h"
#include "runtime/gfx/image_jpeg.h"
#include "runtime/gfx/image_png.h"
#include "runtime/gfx/image_qoif.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void CheckPixels(const void* pixels, int width, int height) {
    if (pixels == nullptr) {
        KV_FUZZ_CHECK(width == -1 && height == -1);
        return;
    }
    KV_FUZZ_CHECK(ImageSizeAllowed(width, height));
    // Reads every byte, so a block shorter than the size is seen.
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    uint32_t sum = 0;
    for (int64_t i = 0, n = int64_t(width) * height * 4; i < n; ++i) sum += bytes[i];
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    dbg_csol = &quiet;
    if (size > (1u << 20)) return 0;
    MAX_TEXTURE_SIZE = 1024;  // keeps allocations of a fuzzed size modest
    const int length = int(size);
    int w = 0, h = 0, hw = 0, hh = 0;

    uint8_t* pixels = DecodeImageRGBA(data, int64_t(size), &w, &h);
    CheckPixels(pixels, w, h);
    FreeDecodedImage(pixels);

    // Each family on every input, whatever its first bytes.
    if (ReadPNGFileHeader(data, length, &hw, &hh)) {
        pixels = DecodePNG(data, length, &w, &h, true);
        CheckPixels(pixels, w, h);
        FreeDecodedImage(pixels);
    }
    char message[200];
    pixels = DecodeJPEG(data, length, &w, &h, message, sizeof message);
    CheckPixels(pixels, w, h);
    if (pixels != nullptr) KV_FUZZ_CHECK(ReadJPEGFileHeader(data, length, &hw, &hh) && hw == w && hh == h);
    FreeDecodedImage(pixels);

    void* gif = ReadGIFFile(data, length, &w, &h, false, true);
    CheckPixels(gif, w, h);
    if (gif != nullptr) KV_FUZZ_CHECK(ReadGIFFileHeader(data, length, &hw, &hh) && hw == w && hh == h);
    FreeGIFFile(gif);

    void* qoif = ReadQOIFFile(data, length, &w, &h);
    CheckPixels(qoif, w, h);
    FreeQOIFFile(qoif);

    int mips = 0, format = -1;
    if (ReadDDSFileHeader(data, length, &w, &h, &mips, &format)) {
        void* payload = ReadDDSFile(data, length);
        KV_FUZZ_CHECK(payload != nullptr || length <= 148);
        FreeDDSFile(payload);
    }
    return 0;
}
