#pragma once
// In-memory bitmaps: IBitmap (size, pixel format and one block of pixel rows
// behind a BMP-style header) with its implementation TBitmap, and
// IBitmapLoader, whose BitmapLoader wraps a caller's 32-bit pixels as one
// frame. Image files are decoded by the graphics back end, not here.
//
// Every block is checked before its header is trusted: the rows must lie
// inside the block, and no block beyond kMaxBitmapBytes is ever allocated.
#include <cstdint>

// The pixel block: this header (a BMP header without its two signature
// bytes, little-endian), then the rows, unpadded, first row at `offset`.
struct SDIB {
    uint32_t fileSize;  // not maintained
    uint16_t reserved1;
    uint16_t reserved2;
    uint32_t offset;       // of the first row from the block start; 52 in blocks made here
    uint32_t headerSize;   // 40
    int32_t width;         // pixels
    int32_t height;        // pixels
    uint16_t planes;       // 1
    uint16_t bitCount;     // bits per pixel
    uint32_t compression;  // 0
    uint8_t rest[20];      // not read
};
static_assert(sizeof(SDIB) == 52, "SDIB must match the stored header");

constexpr int kSDIBHeaderSize = 52;
constexpr int64_t kMaxBitmapBytes = int64_t(1) << 30;

enum TPixelFormat {
    ePF_1Bit = 1,
    ePF_4Bit = 2,
    ePF_8Bit = 3,
    ePF_15Bit = 4,
    ePF_16Bit = 5,
    ePF_24Bit = 6,
    ePF_32Bit = 7,
};

// 1, 4, 8, 15, 16, 24 bits give formats 1 to 6; anything else 7.
TPixelFormat GetTPixelFormat(int bits);
// Bytes per row: 1- and 4-bit rows round up to whole bytes; -1 for a negative width.
int64_t BitmapStride(TPixelFormat format, int64_t width);

// Virtual slots in this order: destructor, deleting destructor, SetWidth,
// GetWidth, SetHeight, GetHeight, SetPixelFormat, GetPixelFormat, LockBits,
// UnlockBits, FromBitmap, Clear, GetNative, SetDIB.
class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() = 0;
    virtual void SetPixelFormat(TPixelFormat format) = 0;
    virtual TPixelFormat GetPixelFormat() = 0;
    // The first pixel row, allocating a zero-filled block on first use.
    // *stride gets the row stride and *rowPointer the given row (null outside
    // the bitmap) when asked. Null when the size is unusable.
    virtual void* LockBits(int row, void** rowPointer, int* stride) = 0;
    virtual void UnlockBits(void* bits) = 0;
    virtual void FromBitmap(IBitmap* source) = 0;
    virtual void Clear() = 0;
    virtual void* GetNative() = 0;
    // Takes ownership of a block from the memory manager of `size` bytes.
    // False (block freed, bitmap left empty) when its header does not
    // describe 32-bit rows lying inside the block.
    virtual bool SetDIB(SDIB* block, int size) = 0;

    // A new empty TBitmap: no block, format 7, size 0.
    static IBitmap* Create();
};

class TBitmap : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void SetWidth(int width) override;
    int GetWidth() override { return m_width; }
    void SetHeight(int height) override;
    int GetHeight() override { return m_height; }
    void SetPixelFormat(TPixelFormat format) override;
    TPixelFormat GetPixelFormat() override { return m_format; }
    void* LockBits(int row, void** rowPointer, int* stride) override;
    void UnlockBits(void*) override {}
    void FromBitmap(IBitmap* source) override;
    void Clear() override;
    void* GetNative() override { return nullptr; }
    bool SetDIB(SDIB* block, int size) override;

    // Recomputes the stride from width and format.
    void Create();
    // Takes first row, size, format and stride from the block's own header;
    // false (block freed) when the header does not fit the block.
    bool Setup();

    SDIB* Block() const { return m_block; }
    int BlockSize() const { return m_blockSize; }
    int64_t Stride() const { return m_stride; }
    int32_t ChangeCount() const { return m_changes; }

private:
    void FreeBlock();

    SDIB* m_block = nullptr;  // owned
    int m_blockSize = 0;
    uint8_t* m_bits = nullptr;  // first row, inside m_block
    TPixelFormat m_format = ePF_32Bit;
    int m_width = 0;
    int m_height = 0;
    int64_t m_stride = 0;
    int32_t m_changes = -1;
};

// Virtual slots in this order: destructor, deleting destructor, Animated,
// GetFrameCount, Create(frame).
class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool Animated() = 0;
    virtual int GetFrameCount() = 0;
    // A new TBitmap owning a copy of the frame, or null for a frame not below the count.
    virtual IBitmap* Create(int frame) = 0;

    // One frame of width x height 32-bit pixels (copied, byte order kept).
    static IBitmapLoader* Create(const void* pixels, int width, int height);
    // No decoding here: these loaders report no frames.
    static IBitmapLoader* Create(const char* fileName);
    static IBitmapLoader* Create(const void* data, int size);
};

class BitmapLoader : public IBitmapLoader {
public:
    // No frame when the size is negative, too large or pixels is null.
    BitmapLoader(const void* pixels, int width, int height);
    explicit BitmapLoader(const char* fileName);
    BitmapLoader(const void* data, int size);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool Animated() override { return false; }
    int GetFrameCount() override { return m_frameCount; }
    IBitmap* Create(int frame) override;

private:
    SDIB* m_block = nullptr;  // owned
    int m_blockSize = 0;
    int m_frameCount = 0;
};
