// Bitmap blocks (DIB headers and their rows: TBitmap::SetDIB, Setup through
// FromBitmap, LockBits after resizing) and raw 32-bit pixels
// (BitmapLoader). Input: a new width (4 bytes), height (4 bytes) and format
// (1 byte) to resize to, a loader width and height (1 byte each), then the
// block. Every row pointer handed out is touched at both ends; pixels a
// loader wraps come back unchanged.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/bitmap.h"
#include "runtime/core/memory_manager.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

volatile uint8_t g_sink;

// Blocks the fuzzer lets LockBits allocate (the reader allows up to
// kMaxBitmapBytes, which would make each input slow).
constexpr int64_t kMaxFuzzBlock = int64_t(1) << 22;

// Touches the first and last byte of a few rows that LockBits hands out.
void TouchRows(TBitmap& bitmap) {
    const int64_t stride = bitmap.Stride();
    if (bitmap.Block() == nullptr && stride > 0 && bitmap.GetHeight() > kMaxFuzzBlock / stride) return;
    int rowStride = 0;
    void* row = nullptr;
    if (bitmap.LockBits(0, &row, &rowStride) == nullptr) return;
    const int height = bitmap.GetHeight();
    for (int y : {0, 1, height / 2, height - 2, height - 1}) {
        if (bitmap.LockBits(y, &row, &rowStride) == nullptr || row == nullptr || rowStride <= 0) continue;
        const auto* bytes = static_cast<const uint8_t*>(row);
        g_sink = bytes[0];
        g_sink = bytes[rowStride - 1];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    kvfuzz::Input in(data, size);
    const int width = int(in.U32()), height = int(in.U32());
    const TPixelFormat format = TPixelFormat(in.Byte() % 7 + 1);
    const int loaderWidth = in.Byte() % 32, loaderHeight = in.Byte() % 32;
    const std::string block = in.Rest();

    // A block as the graphics back end hands it over.
    TBitmap bitmap;
    auto* dib = static_cast<SDIB*>(MemoryManager::Alloc(block.size(), __FILE__, __LINE__, false));
    if (!block.empty()) std::memcpy(dib, block.data(), block.size());
    if (bitmap.SetDIB(dib, int(block.size()))) {
        TouchRows(bitmap);
        TBitmap copy;
        copy.FromBitmap(&bitmap);  // reads the format from the header
        TouchRows(copy);
        copy.SetWidth(width);
        copy.SetHeight(height);
        copy.SetPixelFormat(format);
        TouchRows(copy);
    }
    bitmap.SetWidth(width);
    TouchRows(bitmap);
    bitmap.SetHeight(height);
    bitmap.SetPixelFormat(format);
    TouchRows(bitmap);

    // Raw pixels: the loader's frame holds them unchanged.
    std::vector<uint8_t> pixels(size_t(loaderWidth) * loaderHeight * 4);
    for (size_t i = 0; i < pixels.size() && i < block.size(); ++i) pixels[i] = uint8_t(block[i]);
    BitmapLoader loader(pixels.data(), loaderWidth, loaderHeight);
    KV_FUZZ_CHECK(loader.GetFrameCount() == 1);
    std::unique_ptr<IBitmap> frame(loader.Create(0));
    KV_FUZZ_CHECK(frame != nullptr);
    const void* bits = frame->LockBits(0, nullptr, nullptr);
    KV_FUZZ_CHECK(bits != nullptr);
    KV_FUZZ_CHECK(pixels.empty() || std::memcmp(bits, pixels.data(), pixels.size()) == 0);
    TouchRows(*static_cast<TBitmap*>(frame.get()));
    return 0;
}
