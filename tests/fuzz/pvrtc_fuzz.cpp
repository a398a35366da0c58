// PVR files and bare PVRTC data. Input: one byte choosing the form, then the
// file, or for bare data a byte of log2 sides and the bit rate, then the
// blocks. A decoded image is never larger than its data allows, and every
// output byte is written.
#include <cstring>
#include <vector>

#include "platform/pvrtc.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::Input in(data, size);
    const bool file = (in.Byte() & 1) != 0;
    if (file) {
        const size_t rest = size > 0 ? size - 1 : 0;
        std::vector<uint8_t> bytes(data + (size - rest), data + size);
        kvplatform::SRgbaImage image;
        if (kvplatform::DecodePvr(bytes.data(), bytes.size(), &image)) {
            KV_FUZZ_CHECK(image.width >= 1 && image.width <= 16384 && image.height >= 1 && image.height <= 16384);
            KV_FUZZ_CHECK(image.pixels.size() == size_t(image.width) * size_t(image.height) * 4);
            KV_FUZZ_CHECK(kvplatform::PvrtcDataSize(image.width, image.height, false) / 2 <= bytes.size());
        }
        return 0;
    }
    const uint8_t shape = in.Byte();
    const int width = 1 << (shape & 7), height = 1 << ((shape >> 3) & 7);
    const bool twoBit = (shape & 0x40) != 0;
    const std::string blocks = in.Rest();
    // A guard byte past the image: decoding writes exactly width x height x 4.
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4 + 1, 0xA5);
    const bool ok = kvplatform::DecodePvrtc(reinterpret_cast<const uint8_t*>(blocks.data()), blocks.size(), width,
                                            height, twoBit, out.data());
    KV_FUZZ_CHECK(ok == (blocks.size() >= kvplatform::PvrtcDataSize(width, height, twoBit)));
    KV_FUZZ_CHECK(out.back() == 0xA5);
    return 0;
}
