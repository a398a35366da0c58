/*
 * Keeps a bitmap's rows in a single allocation behind a 52-byte header, and turns a caller's
 * pixels into such blocks. A loader copies the pixels once, then copies its block again for each
 * bitmap it hands out, so no two objects share memory. A bitmap gets its block from LockBits on
 * first use, from SetDIB by adoption, or from FromBitmap by copying and rereading the header
 * through Setup. Setting the size or format changes only the stride and never the block, so these
 * belong before the first LockBits.
 */
#include "runtime/core/bitmap.h"

#include <cstring>

#include "runtime/core/memory_manager.h"

// ---- internal helpers ------------------------------------------------------

namespace {

// Bytes of `rows` rows of `stride` bytes; -1 when either is negative or the
// product overflows or passes kMaxBitmapBytes.
int64_t RowBytes(int64_t stride, int64_t rows) {
    // The cap of 2^30 also lets callers add the header size and still fit an int. For example,
    // 20000 x 20000 pixels at 4 bytes need 1.6e9 bytes and give -1.
    int64_t bytes = 0;
    if (stride < 0 || rows < 0 || __builtin_mul_overflow(stride, rows, &bytes) || bytes > kMaxBitmapBytes) return -1;
    return bytes;
}

// The first row of a block when its header describes rows of `stride` bytes
// (stride < 0: 4 x width) that lie wholly inside `size` bytes; else null.
uint8_t* CheckedRows(SDIB* block, int64_t size, TPixelFormat format) {
    // The size must cover the header before any field of it is read.
    if (!block || size < kSDIBHeaderSize) return nullptr;
    if (block->width < 0 || block->height < 0) return nullptr;
    if (block->offset < uint32_t(kSDIBHeaderSize) || block->offset > size) return nullptr;
    int64_t stride = BitmapStride(format, block->width);
    // Dividing avoids a product that could overflow. With size 452, offset 52 and stride 40, at
    // most 400 / 40 = 10 rows pass. A zero stride (width 0) skips the division, and any height is
    // then accepted.
    if (stride > 0 && block->height > (size - block->offset) / stride) return nullptr;
    return reinterpret_cast<uint8_t*>(block) + block->offset;
}

// Bits per pixel of a format: the inverse of GetTPixelFormat.
uint16_t FormatBits(TPixelFormat format) {
    switch (format) {
    case ePF_1Bit:
        return 1;
    case ePF_4Bit:
        return 4;
    case ePF_8Bit:
        return 8;
    case ePF_15Bit:
        return 15;
    case ePF_16Bit:
        return 16;
    case ePF_24Bit:
        return 24;
    default:
        return 32;
    }
}

// The row offset counts from the block's start, so it stays valid in the copy. The source must
// hold at least `size` bytes.
SDIB* CopyBlock(const SDIB* block, int size) {
    auto* copy = static_cast<SDIB*>(MemoryManager::Alloc(size_t(size), __FILE__, __LINE__, false));
    std::memcpy(copy, block, size_t(size));
    return copy;
}

}  // namespace

TPixelFormat GetTPixelFormat(int bits) {
    switch (bits) {
    case 1:
        return ePF_1Bit;
    case 4:
        return ePF_4Bit;
    case 8:
        return ePF_8Bit;
    case 15:
        return ePF_15Bit;
    case 16:
        return ePF_16Bit;
    case 24:
        return ePF_24Bit;
    // An unknown bit count is treated as 32, so Setup then demands four bytes per pixel from the
    // block.
    default:
        return ePF_32Bit;
    }
}

int64_t BitmapStride(TPixelFormat format, int64_t width) {
    if (width < 0) return -1;
    switch (format) {
    case ePF_1Bit:
        // Nine 1-bit pixels take (9 + 7) / 8 = 2 bytes, and five 4-bit pixels take 3. Rows are not
        // padded to four bytes as in a BMP file.
        return (width + 7) / 8;
    case ePF_4Bit:
        return (width + 1) / 2;
    case ePF_8Bit:
        return width;
    case ePF_15Bit:
    case ePF_16Bit:
        return 2 * width;
    case ePF_24Bit:
        return 3 * width;
    default:
        return 4 * width;
    }
}

// ---- TBitmap ---------------------------------------------------------------

IBitmap* IBitmap::Create() { return new TBitmap(); }

TBitmap::~TBitmap() { FreeBlock(); }

// Size, format and stride are kept, so the next LockBits makes a fresh block of the same shape.
void TBitmap::FreeBlock() {
    MemoryManager::Free(m_block);
    m_block = nullptr;
    m_blockSize = 0;
    m_bits = nullptr;
}

// A negative width gives stride -1, which LockBits refuses through RowBytes.
void TBitmap::Create() { m_stride = BitmapStride(m_format, m_width); }

void TBitmap::SetWidth(int width) {
    m_width = width;
    Create();
    // The count starts at -1, so the first change brings it to 0.
    ++m_changes;
}

void TBitmap::SetHeight(int height) {
    m_height = height;
    Create();
    ++m_changes;
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    m_format = format;
    Create();
    ++m_changes;
}

void* TBitmap::LockBits(int row, void** rowPointer, int* stride) {
    if (rowPointer) *rowPointer = nullptr;
    const int64_t rows = RowBytes(m_stride, m_height);
    // The stride needs its own test: with height 0 the byte total is 0 however wide the row, yet
    // the stride is handed out as an int.
    if (m_width < 0 || rows < 0 || m_stride > INT32_MAX) return nullptr;
    // The block is made once; later calls return the same rows until something frees or replaces
    // it.
    if (!m_block) {
        m_blockSize = static_cast<int>(rows + kSDIBHeaderSize);
        m_block = static_cast<SDIB*>(MemoryManager::Alloc(size_t(m_blockSize), __FILE__, __LINE__, true));
        // The header describes the rows, so a copy made from the block
        // (FromBitmap) reads back this bitmap's size and format.
        m_block->offset = kSDIBHeaderSize;
        m_block->headerSize = 40;
        m_block->width = m_width;
        m_block->height = m_height;
        m_block->planes = 1;
        m_block->bitCount = FormatBits(m_format);
        m_bits = reinterpret_cast<uint8_t*>(m_block) + kSDIBHeaderSize;
    } else if (rows > m_blockSize - (m_bits - reinterpret_cast<uint8_t*>(m_block))) {
        return nullptr;  // resized after the block was made: the rows would not fit
    }
    if (stride) *stride = static_cast<int>(m_stride);
    // A row out of range leaves the null stored at the top, while the call still returns the first
    // row.
    if (rowPointer && row >= 0 && row < m_height) *rowPointer = m_bits + m_stride * row;
    return m_bits;
}

void TBitmap::Clear() {
    FreeBlock();
    ++m_changes;
}

bool TBitmap::SetDIB(SDIB* block, int size) {
    // Handing a bitmap its own block is allowed; freeing it first would leave `block` dangling.
    if (block != m_block) FreeBlock();
    // The header's bit count is not consulted: the rows are measured, and later read, as 32-bit.
    uint8_t* bits = CheckedRows(block, size, ePF_32Bit);
    if (!bits) {
        MemoryManager::Free(block);
        m_block = nullptr;
        m_blockSize = 0;
        m_bits = nullptr;
        return false;
    }
    m_block = block;
    m_blockSize = size;
    m_bits = bits;
    m_width = block->width;
    m_height = block->height;
    m_format = ePF_32Bit;
    m_stride = 4 * int64_t(m_width);
    return true;
}

bool TBitmap::Setup() {
    if (!m_block) return false;
    // Here the header decides the format, unlike in SetDIB, so copies of 8-bit or 24-bit blocks
    // keep theirs.
    TPixelFormat format = GetTPixelFormat(m_block->bitCount);
    uint8_t* bits = CheckedRows(m_block, m_blockSize, format);
    if (!bits) {
        FreeBlock();
        return false;
    }
    m_bits = bits;
    m_width = m_block->width;
    m_height = m_block->height;
    m_format = format;
    m_stride = BitmapStride(format, m_width);
    return true;
}

void TBitmap::FromBitmap(IBitmap* source) {
    // Must come before FreeBlock, which would destroy the very pixels to be copied.
    if (source == this) {
        ++m_changes;
        return;
    }
    FreeBlock();
    ++m_changes;
    if (!source) return;
    // Works for any IBitmap, so a source without a block still passes on its size. When there is a
    // block, Setup overwrites these with the header's values.
    m_width = source->GetWidth();
    m_height = source->GetHeight();
    auto* from = dynamic_cast<TBitmap*>(source);
    if (from && from->m_block) {
        m_block = CopyBlock(from->m_block, from->m_blockSize);
        m_blockSize = from->m_blockSize;
        Setup();
    }
    // Needed when no block was copied, since the width has changed but the stride has not.
    Create();
}

// ---- BitmapLoader ----------------------------------------------------------

IBitmapLoader* IBitmapLoader::Create(const void* pixels, int width, int height) {
    return new BitmapLoader(pixels, width, height);
}
IBitmapLoader* IBitmapLoader::Create(const char* fileName) { return new BitmapLoader(fileName); }
IBitmapLoader* IBitmapLoader::Create(const void* data, int size) { return new BitmapLoader(data, size); }

BitmapLoader::BitmapLoader(const void* pixels, int width, int height) {
    const int64_t bytes = RowBytes(BitmapStride(ePF_32Bit, width), height);
    // Returning here leaves a null block and no frames, so Create(frame) yields null. A null
    // pointer is accepted when there are no bytes to copy, as for width 0.
    if (bytes < 0 || (bytes > 0 && !pixels)) return;
    // For 2 x 3 pixels the rows take 8 * 3 = 24 bytes and the block 76.
    m_blockSize = static_cast<int>(bytes + kSDIBHeaderSize);
    m_block = static_cast<SDIB*>(MemoryManager::Alloc(size_t(m_blockSize), __FILE__, __LINE__, true));
    m_block->offset = kSDIBHeaderSize;
    m_block->headerSize = 40;
    m_block->width = width;
    m_block->height = height;
    m_block->planes = 1;
    m_block->bitCount = 32;
    m_block->compression = 0;
    // One SDIB past the start is byte 52, the offset stored above.
    if (bytes > 0) std::memcpy(m_block + 1, pixels, size_t(bytes));
    m_frameCount = 1;
}

// Both leave the defaults: no block and a frame count of 0.
BitmapLoader::BitmapLoader(const char*) {}
BitmapLoader::BitmapLoader(const void*, int) {}

BitmapLoader::~BitmapLoader() { MemoryManager::Free(m_block); }

IBitmap* BitmapLoader::Create(int frame) {
    if (frame < 0 || frame >= m_frameCount || !m_block) return nullptr;
    auto* bitmap = new TBitmap();
    // SetDIB owns the copy from here and frees it on failure, so only the bitmap is deleted. The
    // loader keeps its own block for further calls.
    if (!bitmap->SetDIB(CopyBlock(m_block, m_blockSize), m_blockSize)) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}
