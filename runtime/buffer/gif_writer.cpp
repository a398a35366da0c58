// Animated GIF writers over giflib; their output goes into buffers.
#include "runtime/buffer/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/neuquant.h"

namespace gif {

namespace {

constexpr int kMaxCanvas = 65535;  // G2
constexpr int kInitialBufferSize = 16384;
constexpr int kQuantiserSampling = 30;

std::vector<GifFileType*> g_Writers;  // G1; null = empty slot

int BufferOf(const GifFileType* writer) { return int(reinterpret_cast<intptr_t>(writer->UserData)); }

// giflib's output: appended to the writer's buffer. A buffer a script has
// deleted meanwhile, or one that cannot grow, fails the write.
// The buffer grows by doubling here (a grow buffer's raw writes would
// resize it to the byte each time); Finish trims it to the file.
int WriteGif(GifFileType* writer, const GifByteType* bytes, int count) {
    IBuffer* buffer = GetIBuffer(BufferOf(writer));
    if (buffer == nullptr) return 0;
    const int64_t end = int64_t(buffer->m_position) + count;
    if (end > int64_t(buffer->m_size)) {
        const int64_t grown = std::min<int64_t>(std::max<int64_t>(end, int64_t(buffer->m_size) * 2), BUFFER_MAX_SIZE);
        if (grown < end) return 0;
        buffer->Resize(int(grown));
    }
    return buffer->WriteArray(eBuffer_U8, bytes, count) == BUFFER_OK ? count : 0;
}

// A new 256-entry map of the fixed palette (G3), or null.
ColorMapObject* FixedMap() {
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) FixedColour(i, colours[i].Red, colours[i].Green, colours[i].Blue);
    return GifMakeMapObject(256, colours);
}

// The three blocks of G4 on a fresh extension list; false when one could
// not be made (the list is then freed).
bool MakeExtensions(int delay, int& count, ExtensionBlock*& blocks) {
    static const unsigned char kLoop[3] = {1, 0, 0};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    const size_t controlLength = EGifGCBToExtension(&control, controlBytes);
    count = 0;
    blocks = nullptr;
    if (GifAddExtensionBlock(&count, &blocks, APPLICATION_EXT_FUNC_CODE, 11,
                             reinterpret_cast<unsigned char*>(const_cast<char*>("NETSCAPE2.0"))) == GIF_OK &&
        GifAddExtensionBlock(&count, &blocks, CONTINUE_EXT_FUNC_CODE, 3, const_cast<unsigned char*>(kLoop)) == GIF_OK &&
        GifAddExtensionBlock(&count, &blocks, GRAPHICS_EXT_FUNC_CODE, int(controlLength), controlBytes) == GIF_OK)
        return true;
    GifFreeExtensions(&count, &blocks);
    return false;
}

// Source pixel of canvas (x, y), or null when it lies outside the frame.
const uint32_t* SourceRow(const Frame& f, int64_t y) {
    const int64_t sy = y + f.yOffset;
    if (sy < 0 || sy >= f.height) return nullptr;
    return f.pixels + sy * int64_t(f.width);
}

// The columns [first, last) of the canvas whose source column is inside
// the frame.
void CoveredColumns(const Frame& f, int canvasWidth, int64_t& first, int64_t& last) {
    first = std::max<int64_t>(0, -int64_t(f.xOffset));
    last = std::min<int64_t>(canvasWidth, int64_t(f.width) - f.xOffset);
    if (last < first) last = first;
}

void RasterFixed(const Frame& f, int width, int height, GifByteType* raster) {
    int64_t first = 0, last = 0;
    CoveredColumns(f, width, first, last);
    for (int64_t y = 0; y < height; ++y) {
        const uint32_t* row = SourceRow(f, y);
        if (row == nullptr) continue;
        GifByteType* out = raster + y * width;
        // G3 on the packed pixel: red's top 3 bits stay in place, green's
        // top 3 go to bits 2-4, blue's top 2 to bits 0-1.
        const uint32_t* in = row + f.xOffset;
        for (int64_t x = first; x < last; ++x) {
            const uint32_t p = in[x];
            out[x] = GifByteType((p & 0xE0) | ((p >> 11) & 0x1C) | ((p >> 22) & 3));
        }
    }
}

// Quantises the canvas into `raster` and `map`; false when it is too small.
bool RasterQuantised(const Frame& f, int width, int height, GifByteType* raster, ColorMapObject* map) {
    const size_t count = size_t(width) * size_t(height);
    std::unique_ptr<uint32_t[]> canvas(new (std::nothrow) uint32_t[count]());
    if (!canvas) return false;
    int64_t first = 0, last = 0;
    CoveredColumns(f, width, first, last);
    for (int64_t y = 0; y < height; ++y)
        if (const uint32_t* row = SourceRow(f, y); row != nullptr && last > first)
            std::memcpy(&canvas[size_t(y) * width + first], row + first + f.xOffset, size_t(last - first) * 4);

    auto quantiser = std::make_unique<NeuQuant>(kQuantiserSampling);
    if (!quantiser->SetPixels(canvas.get(), size_t(width), size_t(height))) return false;
    quantiser->Init();
    for (int k = 0; k < 256; ++k) quantiser->Colour(k, map->Colors[k].Red, map->Colors[k].Green, map->Colors[k].Blue);
    // Colours repeat: answers are kept in a direct-mapped table by colour
    // (a key above 24 bits marks an empty slot).
    constexpr int kCacheBits = 16;
    std::vector<uint32_t> keys(size_t(1) << kCacheBits, ~0u);
    std::vector<GifByteType> answers(size_t(1) << kCacheBits);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = canvas[i] & 0xFFFFFF;
        const uint32_t slot = (p * 2654435761u) >> (32 - kCacheBits);
        if (keys[slot] != p) {
            keys[slot] = p;
            answers[slot] = GifByteType(quantiser->Map(int(p >> 16), int((p >> 8) & 0xFF), int(p & 0xFF)));
        }
        raster[i] = answers[slot];
    }
    return true;
}

// giflib's close leaves the frames to their maker.
void FreeFrames(SavedImage* images, int count) {
    for (int i = 0; i < count; ++i) {
        GifFreeMapObject(images[i].ImageDesc.ColorMap);
        std::free(images[i].RasterBits);
        GifFreeExtensions(&images[i].ExtensionBlockCount, &images[i].ExtensionBlocks);
    }
    std::free(images);
}

// Closes a writer without encoding and frees its frames and buffer.
void Discard(GifFileType* writer) {
    FreeFrames(writer->SavedImages, writer->ImageCount);
    writer->SavedImages = nullptr;
    writer->ImageCount = 0;
    const int buffer = BufferOf(writer);
    int error = 0;
    EGifCloseFile(writer, &error);
    FreeIBuffer(buffer);
}

}  // namespace

void FixedColour(int index, uint8_t& red, uint8_t& green, uint8_t& blue) {
    static const uint8_t kBlue[4] = {31, 95, 159, 223};
    const int r = (index >> 5) & 7, g = (index >> 2) & 7, b = index & 3;
    red = uint8_t((r + 0.5) * 255 * 0.125);
    green = uint8_t((g + 0.5) * 255 * 0.125);
    blue = kBlue[b];
}

int Open(int width, int height, int background) {
    if (width < 1 || width > kMaxCanvas || height < 1 || height > kMaxCanvas) return -1;
    size_t slot = 0;
    while (slot < g_Writers.size() && g_Writers[slot] != nullptr) ++slot;
    if (slot == g_Writers.size()) g_Writers.resize(g_Writers.empty() ? 1 : g_Writers.size() * 2, nullptr);

    const int buffer = CreateBuffer(kInitialBufferSize, eBuffer_Format_Grow, 1);
    if (buffer < 0) return -1;
    int error = 0;
    GifFileType* writer = EGifOpen(reinterpret_cast<void*>(intptr_t(buffer)), WriteGif, &error);
    ColorMapObject* map = writer != nullptr ? FixedMap() : nullptr;
    if (map == nullptr) {
        if (writer != nullptr) EGifCloseFile(writer, &error);
        FreeIBuffer(buffer);
        return -1;
    }
    writer->SWidth = width;
    writer->SHeight = height;
    writer->SColorResolution = 8;
    writer->SBackGroundColor = background & 0xFF;
    writer->SColorMap = map;
    writer->ExtensionBlockCount = 0;
    writer->ExtensionBlocks = nullptr;
    g_Writers[slot] = writer;
    return int(slot);
}

bool IsOpen(int handle) { return handle >= 0 && size_t(handle) < g_Writers.size() && g_Writers[handle] != nullptr; }

AddResult AddFrame(int handle, const Frame& f) {
    if (!IsOpen(handle)) return AddResult::NoWriter;
    GifFileType* writer = g_Writers[handle];
    const int width = writer->SWidth, height = writer->SHeight;
    const size_t count = size_t(width) * size_t(height);  // G2: at most 2^32 - 2^17 + 1
    if (f.quantise && count < size_t(NeuQuant::kMinPixels)) return AddResult::TooSmall;

    auto* raster = static_cast<GifByteType*>(std::malloc(count));  // giflib frees it
    ColorMapObject* map = f.quantise ? GifMakeMapObject(256, nullptr) : FixedMap();
    int extensionCount = 0;
    ExtensionBlock* extensions = nullptr;
    bool built = raster != nullptr && map != nullptr && MakeExtensions(f.delay, extensionCount, extensions);
    if (built) {
        std::memset(raster, f.quantise ? 0 : writer->SBackGroundColor, count);
        if (f.quantise)
            built = RasterQuantised(f, width, height, raster, map);
        else
            RasterFixed(f, width, height, raster);
    }
    SavedImage* image = built ? GifMakeSavedImage(writer, nullptr) : nullptr;
    if (image == nullptr) {
        std::free(raster);
        GifFreeMapObject(map);
        GifFreeExtensions(&extensionCount, &extensions);
        return AddResult::NoMemory;
    }
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = width;
    image->ImageDesc.Height = height;
    image->ImageDesc.Interlace = false;
    image->ImageDesc.ColorMap = map;
    image->RasterBits = raster;
    image->ExtensionBlockCount = extensionCount;
    image->ExtensionBlocks = extensions;
    return AddResult::Added;
}

int Finish(int handle) {
    if (!IsOpen(handle)) return -1;
    GifFileType* writer = g_Writers[handle];
    g_Writers[handle] = nullptr;
    const int buffer = BufferOf(writer);
    SavedImage* images = writer->SavedImages;
    const int count = writer->ImageCount;
    // Writing the screen descriptor replaces the global map by a copy.
    ColorMapObject* screenMap = writer->SColorMap;
    if (EGifSpew(writer) == GIF_OK) {  // written and closed
        FreeFrames(images, count);
        GifFreeMapObject(screenMap);
        if (IBuffer* b = GetIBuffer(buffer)) b->Resize(int(b->m_usedSize));
        return buffer;
    }
    // giflib closes the writer only once everything was written.
    if (writer->SColorMap != screenMap) GifFreeMapObject(screenMap);
    Discard(writer);
    return -1;
}

void CloseAll() {
    for (GifFileType*& writer : g_Writers) {
        if (writer != nullptr) Discard(writer);
        writer = nullptr;
    }
}

}  // namespace gif
