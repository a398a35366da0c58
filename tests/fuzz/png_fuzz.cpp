// PNG files as the splash and the GL windows' textures read them: any input
// either fails with the image untouched or yields width x height RGBA pixels
// of at most 16384 a side.
#include "platform/png_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvplatform::SRgbaImage image;
    image.width = -1;
    if (!kvplatform::ReadPng(data, size, &image)) {
        KV_FUZZ_CHECK(image.width == -1 && image.pixels.empty());
        return 0;
    }
    KV_FUZZ_CHECK(image.width >= 1 && image.width <= kvplatform::kPngMaxSide);
    KV_FUZZ_CHECK(image.height >= 1 && image.height <= kvplatform::kPngMaxSide);
    KV_FUZZ_CHECK(image.pixels.size() == size_t(image.width) * size_t(image.height) * 4);
    return 0;
}
