#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "runtime/core/bitmap.h"
#include "runtime/core/memory_manager.h"

namespace {

// A block from the memory manager with a header for width x height pixels of
// `bits` bits, `rowBytes` bytes of rows and the given row offset.
SDIB* MakeBlock(int width, int height, int bits, int rowBytes, uint32_t offset = kSDIBHeaderSize) {
    auto* b = static_cast<SDIB*>(MemoryManager::Alloc(size_t(offset) + size_t(rowBytes), __FILE__, __LINE__, true));
    b->offset = offset;
    b->headerSize = 40;
    b->width = width;
    b->height = height;
    b->planes = 1;
    b->bitCount = static_cast<uint16_t>(bits);
    return b;
}

}  // namespace

TEST(Bitmap, StridesRoundUpForSubBytePixels) {
    struct Case {
        TPixelFormat format;
        int width;
        int64_t stride;
    } cases[] = {
        {ePF_1Bit, 3, 1},  {ePF_1Bit, 8, 1},  {ePF_1Bit, 9, 2},   {ePF_1Bit, 0, 0},
        {ePF_4Bit, 3, 2},  {ePF_4Bit, 4, 2},  {ePF_8Bit, 3, 3},   {ePF_15Bit, 3, 6},
        {ePF_16Bit, 3, 6}, {ePF_24Bit, 3, 9}, {ePF_32Bit, 3, 12}, {ePF_32Bit, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BitmapStride(c.format, c.width), c.stride) << c.format << " w=" << c.width;
        TBitmap b;
        b.SetPixelFormat(c.format);
        b.SetWidth(c.width);
        b.SetHeight(2);
        EXPECT_EQ(b.Stride(), c.stride);
    }
    const int bits[] = {1, 4, 8, 15, 16, 24, 32, 2, 0};
    const TPixelFormat formats[] = {ePF_1Bit,  ePF_4Bit,  ePF_8Bit,  ePF_15Bit, ePF_16Bit,
                                    ePF_24Bit, ePF_32Bit, ePF_32Bit, ePF_32Bit};
    for (size_t i = 0; i < std::size(bits); ++i) EXPECT_EQ(GetTPixelFormat(bits[i]), formats[i]) << bits[i];
}

TEST(Bitmap, LockBits_AllocatesOnceAndPointsAtRows) {
    std::unique_ptr<IBitmap> bitmap(IBitmap::Create());
    auto* b = static_cast<TBitmap*>(bitmap.get());
    EXPECT_EQ(b->ChangeCount(), -1);
    EXPECT_EQ(b->GetPixelFormat(), ePF_32Bit);
    EXPECT_EQ(b->GetNative(), nullptr);
    b->SetWidth(4);
    b->SetHeight(4);
    EXPECT_EQ(b->ChangeCount(), 1);

    void* row = nullptr;
    int stride = 0;
    auto* first = static_cast<uint8_t*>(b->LockBits(1, &row, &stride));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(b->BlockSize(), 116);
    EXPECT_EQ(static_cast<uint8_t*>(row), first + 16);
    EXPECT_EQ(stride, 16);
    EXPECT_EQ(b->Block()->offset, 52u);
    EXPECT_EQ(first, reinterpret_cast<uint8_t*>(b->Block()) + 52);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(first[i], 0);
    EXPECT_EQ(b->LockBits(0, nullptr, nullptr), first);  // no new block
    EXPECT_EQ(b->ChangeCount(), 1);

    b->LockBits(4, &row, nullptr);
    EXPECT_EQ(row, nullptr);  // past the last row
    b->LockBits(-1, &row, nullptr);
    EXPECT_EQ(row, nullptr);

    // Grown after the block was made: the rows would not fit, so no rows.
    b->SetHeight(5);
    EXPECT_EQ(b->LockBits(0, &row, &stride), nullptr);
    b->Clear();
    EXPECT_EQ(b->Block(), nullptr);
    EXPECT_NE(b->LockBits(4, &row, &stride), nullptr);
    EXPECT_EQ(b->BlockSize(), 52 + 80);
    EXPECT_EQ(b->ChangeCount(), 3);

    // A size that would need a huge block gives nothing.
    TBitmap huge;
    huge.SetWidth(1 << 20);
    huge.SetHeight(1 << 20);
    EXPECT_EQ(huge.LockBits(0, &row, &stride), nullptr);
    EXPECT_EQ(huge.Block(), nullptr);
}

TEST(Bitmap, SetDIB_ChecksTheHeaderAgainstTheSize) {
    TBitmap b;
    SDIB* good = MakeBlock(3, 2, 32, 24);
    ASSERT_TRUE(b.SetDIB(good, 52 + 24));
    EXPECT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(b.GetHeight(), 2);
    EXPECT_EQ(b.Stride(), 12);
    EXPECT_EQ(b.ChangeCount(), -1);
    void* row = nullptr;
    EXPECT_EQ(static_cast<uint8_t*>(b.LockBits(1, &row, nullptr)), reinterpret_cast<uint8_t*>(good) + 52);

    // Replacing the block frees the old one (the sanitizer build sees a leak otherwise).
    ASSERT_TRUE(b.SetDIB(MakeBlock(1, 1, 32, 8, 56), 64));
    EXPECT_EQ(static_cast<uint8_t*>(b.LockBits(0, nullptr, nullptr)), reinterpret_cast<uint8_t*>(b.Block()) + 56);

    struct Bad {
        int width, height, rowBytes;
        uint32_t offset;
        int size;
    } bad[] = {
        {3, 2, 24, 52, 52 + 23},                  // rows one byte short
        {3, 3, 24, 52, 52 + 24},                  // one row too many
        {-1, 2, 24, 52, 52 + 24},                 // negative width
        {2, -2, 24, 52, 52 + 24},                 // negative height
        {1, 1, 4, 40, 52 + 4},                    // rows inside the header
        {1, 1, 4, 9999, 52 + 4},                  // offset past the block
        {0x7FFFFFFF, 0x7FFFFFFF, 4, 52, 52 + 4},  // huge header, small block
        {0, 0, 0, 52, 40},                        // smaller than a header
    };
    for (const auto& c : bad) {
        TBitmap t;
        SDIB* block = MakeBlock(c.width, c.height, 32, c.rowBytes + 64);
        block->offset = c.offset;
        EXPECT_FALSE(t.SetDIB(block, c.size)) << c.width << "x" << c.height << " size " << c.size;
        EXPECT_EQ(t.Block(), nullptr);
        EXPECT_EQ(t.GetWidth(), 0);
    }
    TBitmap none;
    EXPECT_FALSE(none.SetDIB(nullptr, 100));
}

TEST(Bitmap, FromBitmap_CopiesBlockAndReadsHeaderFormat) {
    TBitmap empty;
    empty.SetWidth(7);
    empty.SetHeight(5);
    TBitmap copy;
    copy.FromBitmap(&empty);
    EXPECT_EQ(copy.Block(), nullptr);
    EXPECT_EQ(copy.GetWidth(), 7);
    EXPECT_EQ(copy.GetHeight(), 5);
    EXPECT_EQ(copy.ChangeCount(), 0);

    // A 1-bit block of 9 x 2 pixels (2 bytes a row), in a block large enough
    // for SetDIB's 32-bit view of the same header.
    SDIB* block = MakeBlock(9, 2, 1, 72);
    reinterpret_cast<uint8_t*>(block)[52 + 3] = 0x5A;
    TBitmap src;
    ASSERT_TRUE(src.SetDIB(block, 52 + 72));
    EXPECT_EQ(src.GetPixelFormat(), ePF_32Bit);
    TBitmap dst;
    dst.FromBitmap(&src);
    ASSERT_NE(dst.Block(), nullptr);
    EXPECT_NE(dst.Block(), src.Block());
    EXPECT_EQ(dst.GetPixelFormat(), ePF_1Bit);
    EXPECT_EQ(dst.Stride(), 2);
    EXPECT_EQ(dst.GetWidth(), 9);
    EXPECT_EQ(dst.GetHeight(), 2);
    void* row = nullptr;
    dst.LockBits(1, &row, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(row)[1], 0x5A);

    // A source whose header was made to lie about its size copies nothing.
    block->height = 1000;
    TBitmap liar;
    liar.FromBitmap(&src);
    EXPECT_EQ(liar.Block(), nullptr);
}

TEST(BitmapLoader, WrapsPixelsAsOneFrame) {
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::unique_ptr<IBitmapLoader> loader(IBitmapLoader::Create(pixels, 2, 2));
    EXPECT_FALSE(loader->Animated());
    ASSERT_EQ(loader->GetFrameCount(), 1);
    std::unique_ptr<IBitmap> frame(loader->Create(0));
    ASSERT_NE(frame, nullptr);
    auto* t = static_cast<TBitmap*>(frame.get());
    EXPECT_EQ(t->GetWidth(), 2);
    EXPECT_EQ(t->GetHeight(), 2);
    EXPECT_EQ(t->GetPixelFormat(), ePF_32Bit);
    EXPECT_EQ(t->Stride(), 8);
    EXPECT_EQ(t->ChangeCount(), -1);
    EXPECT_EQ(t->Block()->headerSize, 40u);
    EXPECT_EQ(t->Block()->planes, 1);
    EXPECT_EQ(t->Block()->bitCount, 32);
    EXPECT_EQ(std::memcmp(t->LockBits(0, nullptr, nullptr), pixels, 16), 0);
    EXPECT_EQ(loader->Create(1), nullptr);
    EXPECT_EQ(loader->Create(-1), nullptr);

    std::unique_ptr<IBitmapLoader> file(IBitmapLoader::Create("picture.png"));
    EXPECT_EQ(file->GetFrameCount(), 0);
    EXPECT_EQ(file->Create(0), nullptr);
    std::unique_ptr<IBitmapLoader> bytes(IBitmapLoader::Create(pixels, 16));
    EXPECT_EQ(bytes->GetFrameCount(), 0);

    for (auto [w, h] : {std::pair{-1, 2}, std::pair{2, -1}, std::pair{1 << 16, 1 << 16}}) {
        BitmapLoader bad(pixels, w, h);
        EXPECT_EQ(bad.GetFrameCount(), 0) << w << "x" << h;
    }
    BitmapLoader noPixels(nullptr, 2, 2);
    EXPECT_EQ(noPixels.GetFrameCount(), 0);
}

// Sizes whose byte counts overflow 64 bits must be refused, not wrap into
// "fits": a zero-width header accepts any height, and widening it afterwards
// once made row pointers land far outside the block.
TEST(Bitmap, SizeProductsThatOverflowAreRefused) {
    const int widths[] = {0x7FFFFFFF, 0x40000000, 0x20000001};
    for (int width : widths) {
        TBitmap b;
        ASSERT_TRUE(b.SetDIB(MakeBlock(0, 0x7FFFFFFF, 32, 0), kSDIBHeaderSize)) << width;
        b.SetWidth(width);
        void* row = reinterpret_cast<void*>(1);
        int stride = 0;
        EXPECT_EQ(b.LockBits(0x7FFFFFFE, &row, &stride), nullptr) << width;
        EXPECT_EQ(row, nullptr) << width;

        TBitmap fresh;
        fresh.SetWidth(width);
        fresh.SetHeight(0x7FFFFFFF);
        EXPECT_EQ(fresh.LockBits(0, &row, &stride), nullptr) << width;
        EXPECT_EQ(fresh.Block(), nullptr) << width;

        BitmapLoader loader(widths, width, 0x7FFFFFFF);
        EXPECT_EQ(loader.GetFrameCount(), 0) << width;
    }
    // A row wider than a stride can report gives nothing even with no rows.
    TBitmap wide;
    wide.SetWidth(0x7FFFFFFF);
    wide.SetHeight(0);
    EXPECT_EQ(wide.LockBits(0, nullptr, nullptr), nullptr);
}

// A block LockBits made describes its rows, so a copy keeps the image.
TEST(Bitmap, FromBitmap_OfALockedBitmapKeepsItsImage) {
    for (TPixelFormat format : {ePF_8Bit, ePF_24Bit, ePF_32Bit}) {
        TBitmap src;
        src.SetPixelFormat(format);
        src.SetWidth(3);
        src.SetHeight(2);
        void* row = nullptr;
        ASSERT_NE(src.LockBits(1, &row, nullptr), nullptr);
        static_cast<uint8_t*>(row)[2] = 0xA7;
        EXPECT_EQ(src.Block()->headerSize, 40u);
        EXPECT_EQ(src.Block()->planes, 1);
        TBitmap copy;
        copy.FromBitmap(&src);
        ASSERT_NE(copy.Block(), nullptr) << format;
        EXPECT_EQ(copy.GetWidth(), 3);
        EXPECT_EQ(copy.GetHeight(), 2);
        EXPECT_EQ(copy.GetPixelFormat(), format);
        EXPECT_EQ(copy.Stride(), src.Stride());
        copy.LockBits(1, &row, nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(row)[2], 0xA7) << format;
    }
}
