// Buffer files, memory blocks, base64, digests, compression, file headers
// and surfaces. Python's hashlib, zlib and base64 are the oracles.
#include <gtest/gtest.h>

#include <dirent.h>
#include <cstring>
#include <string>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/core/memory_manager.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

using buftest::Hex;
using buftest::Python;
using buftest::ReadAll;
using buftest::Value;
using buftest::WriteAll;

namespace {

// The tests below share two folder strings and a console log that the base class supplies: `save`
// stands for the save area, `game` for the bundle, and `console` collects what the runtime prints.
// A test plants a file in one folder with WriteAll or reads one back with ReadAll, while the
// buffer calls in between use the bare relative name. Expected digests, encodings and streams are
// mostly computed by Python, so the runtime is not checked against itself.
class BufferIO : public buftest::ScratchFolders {
protected:
    // A fixed buffer holding `bytes` (all used).
    static std::unique_ptr<IBuffer> Holding(const std::string& bytes, eBuffer_Format type = eBuffer_Format_Fixed,
                                            int capacity = -1) {
        // A negative capacity means "just as large as the bytes". A larger one leaves unused room
        // behind them, which tells used-size ranges from capacity ranges. It must not be smaller
        // than the text, since the memcpy below copies all of it.
        auto b = std::make_unique<Buffer_Standard>(capacity < 0 ? int(bytes.size()) : capacity, type, 1);
        std::memcpy(b->m_pData, bytes.data(), bytes.size());
        // Copying straight into m_pData bypasses Write, so the used size has to be set by hand;
        // Save and Base64encode take their range from it.
        b->m_usedSize = uint32_t(bytes.size());
        return b;
    }
    // Counts the entries of one folder without descending, so a subfolder counts as one. Names
    // starting with a dot are left out, and a folder that cannot be opened gives 0.
    int FilesIn(const std::string& folder) {
        int n = 0;
        DIR* d = opendir(folder.c_str());
        while (dirent* e = d ? readdir(d) : nullptr)
            if (e->d_name[0] != '.') ++n;
        if (d) closedir(d);
        return n;
    }
};

TEST_F(BufferIO, Save_ExportRangeOfTheUsedBytes) {
    auto b = Holding("0123456789", eBuffer_Format_Fixed, 100);
    struct Case {
        int offset, size;
        const char* want;
    } cases[] = {
        {20, -1, "9"},          // an offset past the used bytes becomes the last one
        {0, -1, "0123456789"},  // not the capacity
        {-5, 3, "012"},
        {4, 100, "456789"},
    };
    // Each case writes the same file again, so "012" after "0123456789" also shows that the older,
    // longer content is replaced and not just overwritten at the front.
    for (const Case& c : cases) {
        ASSERT_TRUE(b->Save("out.bin", c.offset, c.size));
        EXPECT_EQ(ReadAll(save + "out.bin"), c.want) << c.offset << " " << c.size;
    }
    // No byte is used although the capacity is 8, so the file must exist and be empty.
    Buffer_Standard empty(8, eBuffer_Format_Fixed, 1);
    ASSERT_TRUE(empty.Save("sub/empty.bin", 0, -1));  // folders are created
    EXPECT_TRUE(buftest::Exists(save + "sub/empty.bin"));
    EXPECT_EQ(ReadAll(save + "sub/empty.bin"), "");
    // The two entries are out.bin and the folder sub.
    EXPECT_EQ(FilesIn(save), 2);                                // no temporary files left beside them
    EXPECT_FALSE(b->Save("/etc/kvbuffer-outside.bin", 0, -1));  // outside the save area
}

TEST_F(BufferIO, Load_SaveAreaBeforeBundleAndRanges) {
    WriteAll(game + "data.bin", "bundle");
    Buffer_Standard grow;
    // After the file name come the offset in the file, the size (-1 for the rest) and the offset
    // in the buffer. A growing buffer takes on the size of the file, here 6.
    ASSERT_TRUE(grow.Load("data.bin", 0, -1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(grow.m_pData), grow.m_size), "bundle");
    EXPECT_EQ(grow.m_usedSize, 6u);
    EXPECT_EQ(grow.m_position, 0u);

    // Now both folders hold the name with different content, and the copy in the save area wins.
    WriteAll(save + "data.bin", "saved!!");
    Buffer_Standard again;
    ASSERT_TRUE(again.Load("data.bin", 0, -1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(again.m_pData), again.m_size), "saved!!");

    auto fixed = Holding("..........");
    ASSERT_TRUE(fixed->Load("data.bin", 2, 3, 8));  // "ved" cut to the 2 bytes of room
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fixed->m_pData), 10), "........ve");
    ASSERT_TRUE(fixed->Load("data.bin", 50, -1, 0));  // nothing to copy, still found
    EXPECT_FALSE(fixed->Load("missing.bin", 0, -1, 0));
    EXPECT_FALSE(fixed->Load("https://example.invalid/data.bin", 0, -1, 0));
    // The bytes are still those of the first load: neither the empty range nor the two failures
    // touched the buffer.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fixed->m_pData), 10), "........ve");

    char* block = nullptr;
    int length = 0;
    auto wrap = Holding("abcdef", eBuffer_Format_Wrap);
    // In a wrap buffer of 6 bytes, offset -2 is position 4, so four bytes run e, f and then a, b
    // from the start.
    ASSERT_TRUE(wrap->SaveToFileInMemory(&block, &length, -2, 4, 1));
    EXPECT_EQ(std::string(block, size_t(length)), "efab");
    // The block belongs to the caller, who releases it with KV_FREE.
    KV_FREE(block);
    EXPECT_FALSE(wrap->SaveToFileInMemory(nullptr, &length, 0, -1, 0));
}

TEST_F(BufferIO, Digests_WholeCapacityAndWrapRanges) {
    Buffer_Standard zeros(4, eBuffer_Format_Fixed, 1);  // nothing used: still 4 zero bytes
    Value md5, sha1, crc;
    // Here -1 runs to the capacity, whereas Save stops at the used bytes.
    zeros.MD5(&md5.v, 0, -1);
    EXPECT_EQ(md5.Text(), Python("import hashlib; print(hashlib.md5(bytes(4)).hexdigest())"));

    auto abc = Holding("abc");
    abc->CRC32(&crc.v, 0, -1);
    // The usual CRC-32 of "abc" is 891568578, and 4294967295 - 891568578 = 3403398717.
    EXPECT_EQ(crc.Real(), 3403398717.0);  // complement of the usual CRC-32
    abc->SHA1(&sha1.v, 0, -1);
    EXPECT_EQ(sha1.Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // Wrap: from offset 8 (given as -2) for 14 bytes runs 8 9 0..9 0 1.
    auto wrap = Holding("0123456789", eBuffer_Format_Wrap);
    wrap->MD5(&md5.v, -2, 14);
    EXPECT_EQ(md5.Text(), Python("import hashlib; print(hashlib.md5(b\"89012345678901\").hexdigest())"));
    // The same range as above, given as offset 8 instead of -2. XOR with 0xFFFFFFFF turns zlib's
    // result into the complemented form the buffer reports.
    wrap->CRC32(&crc.v, 8, 14);
    EXPECT_EQ(crc.Real(), std::stod(Python("import zlib; print(zlib.crc32(b\"89012345678901\") ^ 0xFFFFFFFF)")));
    // Other types clamp: offset past the end becomes the last byte.
    auto fixed = Holding("0123456789");
    // Offset 50 becomes 9, which leaves one byte of the five asked for.
    fixed->SHA1(&sha1.v, 50, 5);
    EXPECT_EQ(sha1.Text(), Python("import hashlib; print(hashlib.sha1(b\"9\").hexdigest())"));

    Buffer_Standard none(0, eBuffer_Format_Grow, 1);
    // The preset text shows that MD5 leaves its result alone when the buffer has no bytes. CRC32
    // does store one: the usual CRC of nothing is 0, whose complement is 4294967295.
    Value kept("kept");
    none.MD5(&kept.v, 0, -1);
    EXPECT_EQ(kept.Text(), "kept");
    none.CRC32(&crc.v, 0, -1);
    EXPECT_EQ(crc.Real(), 4294967295.0);
}

TEST_F(BufferIO, Base64_EncodeExportRangeAndDecode) {
    // The length 8 is spelled out because the text starts with a zero byte, which would otherwise
    // end it at once. With a capacity of 32, the result also shows that -1 stops at the used
    // bytes.
    auto b = Holding(std::string("\x00\xff\x10hello", 8), eBuffer_Format_Fixed, 32);
    Value text;
    b->Base64encode(&text.v, 1, -1);
    EXPECT_EQ(text.Text(), Python("import base64; print(base64.b64encode(b\"\\xff\\x10hello\").decode())"));
    Buffer_Standard empty(4, eBuffer_Format_Fixed, 1);
    empty.Base64encode(&text.v, 0, -1);
    EXPECT_EQ(text.Text(), "");

    Buffer_Standard grow;
    // Four characters give three bytes, and the empty buffer is sized to exactly those.
    ASSERT_TRUE(grow.Base64decode("AQID", 0, -1));
    EXPECT_EQ(grow.m_size, 3u);
    EXPECT_EQ(grow.m_usedSize, 3u);
    EXPECT_EQ(grow.m_position, 0u);
    EXPECT_EQ(Hex(grow.m_pData, 3), "010203");
    EXPECT_FALSE(grow.Base64decode("", 0, -1));
    EXPECT_FALSE(grow.Base64decode("=abc", 0, -1));

    // Decoding stops at the blank: only the one decoded byte is copied, not
    // the three the length estimate allows for.
    Buffer_Standard stop;
    // "YW" carries 12 bits: one whole byte, 0x61, and 4 spare bits that are dropped.
    ASSERT_TRUE(stop.Base64decode("YW Jj", 0, -1));
    EXPECT_EQ(stop.m_size, 1u);
    EXPECT_EQ(stop.m_pData[0], 'a');

    auto fixed = Holding("......");
    ASSERT_TRUE(fixed->Base64decode("YWJj", 4, -1));  // cut to the room left
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fixed->m_pData), 6), "....ab");
}

TEST_F(BufferIO, Compress_ZlibStreamsBothWays) {
    auto zeros = Holding(std::string(1000, '\0'));
    unsigned int length = 0;
    unsigned char* block = zeros->Compress(0, -1, length);
    ASSERT_NE(block, nullptr);
    // These two bytes are the zlib header of a stream with a 32 KB window and the default level.
    EXPECT_EQ(block[0], 0x78);
    EXPECT_EQ(block[1], 0x9C);
    EXPECT_EQ(Python("import zlib; print(len(zlib.decompress(bytes.fromhex(\"" + Hex(block, length) + "\"))))"),
              "1000");
    // The buffer is built on the block itself, with true as the last argument, and the test does
    // not free the block afterwards. The block of `one` below is not handed over, so it is freed
    // there.
    Buffer_Standard in(block, int(length), eBuffer_Format_Grow, 1, true);
    in.m_usedSize = length;
    unsigned int outLength = 0;
    unsigned char* out = in.Decompress(outLength);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(outLength, 1000u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 1000), std::string(1000, '\0'));
    KV_FREE(out);

    // One byte: below zlib's worst-case bound of n + n/100 + 12.
    auto one = Holding("x");
    block = one->Compress(0, -1, length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Python("import zlib; print(zlib.decompress(bytes.fromhex(\"" + Hex(block, length) + "\")).decode())"),
              "x");
    KV_FREE(block);

    // Incompressible bytes of every size class fit the block of
    // n + n/100 + 12 and come back whole.
    uint32_t seed = 12345;
    // The division is an integer one, so 99 gives a limit of 99 + 0 + 12 = 111 and 100 gives 100 +
    // 1 + 12 = 113. The pair 65535 and 65536 sits on either side of the 16-bit limit.
    for (int n : {1, 7, 99, 100, 1000, 65535, 65536, 300000}) {
        std::string noise(size_t(n), '\0');
        // A linear congruential generator that wraps modulo 2^32. The top byte is taken because
        // the low bits of such a generator repeat after short periods. The fixed seed gives the
        // same noise on each run.
        for (char& c : noise) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
        // The temporary buffer is destroyed at the end of this statement, so the returned block
        // has to be an allocation of its own.
        block = Holding(noise)->Compress(0, -1, length);
        ASSERT_NE(block, nullptr) << n;
        EXPECT_LE(length, unsigned(n + n / 100 + 12)) << n;
        Buffer_Standard packedNoise(block, int(length), eBuffer_Format_Grow, 1, true);
        packedNoise.m_usedSize = length;
        out = packedNoise.Decompress(outLength);
        ASSERT_NE(out, nullptr) << n;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), outLength), noise) << n;
        KV_FREE(out);
    }

    // A stream from the oracle, larger than the first output step.
    std::string hex = Python("import zlib; print(zlib.compress(bytes(range(256)) * 200, 9).hex())");
    std::string bytes;
    // Two hex digits make one byte; the i + 1 in the condition keeps substr from starting on half
    // a pair.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    auto packed = Holding(bytes);
    out = packed->Decompress(outLength);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(outLength, 51200u);
    // ASSERT ends the test at the first wrong byte instead of reporting thousands. The source
    // repeats 0 to 255, 200 times: 51200 bytes.
    for (unsigned i = 0; i < outLength; ++i) ASSERT_EQ(out[i], i % 256) << i;
    KV_FREE(out);

    Buffer_Standard empty(16, eBuffer_Format_Fixed, 1);
    // Nothing is used, so there is no block, and the length left over from the noise is reset to
    // 0.
    EXPECT_EQ(empty.Compress(0, -1, length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(BufferIO, Decompress_BadStreamsFailWithTheMessage) {
    // Starts at a value other than 0, so the check below proves that a failure writes the length.
    unsigned int length = 7;
    auto junk = Holding("not a zlib stream");
    EXPECT_EQ(junk->Decompress(length), nullptr);
    EXPECT_EQ(length, 0u);
    // A zlib header read as a big-endian 16-bit number must be divisible by 31. "no" is 0x6E6F =
    // 28271, which leaves 30, so inflate stops with Z_DATA_ERROR (-3).
    EXPECT_EQ(console, "inflate failed with error:-3 incorrect header check\n");

    // Without this, the search at the end would find the message of the first failure.
    console.clear();
    auto zeros = Holding(std::string(100, 'z'));
    unsigned char* block = zeros->Compress(0, -1, length);
    // A zlib stream ends with a 4-byte Adler-32 checksum. Cutting 3 bytes leaves the compressed
    // data complete but the checksum unfinished, so the end of the stream is not reached.
    auto cut = Holding(std::string(reinterpret_cast<char*>(block), length - 3));  // no trailer
    KV_FREE(block);
    EXPECT_EQ(cut->Decompress(length), nullptr);
    EXPECT_NE(console.find("inflate failed with error:"), std::string::npos);
}

TEST_F(BufferIO, FileHeader_ChecksMagicVersionAndLength) {
    // Twenty bytes: the magic, version 1 as a little-endian 32-bit number and 12 more. The length
    // is given because the zeros in the version would otherwise end the string after 5 characters.
    std::string header(
        "BUFF\x01\0\0\0"
        "abcdefghijkl",
        20);
    WriteAll(save + "ok.buf", header + "payload");
    WriteAll(save + "v2.buf", std::string("BUFF\x02\0\0\0"
                                          "abcdefghijkl",
                                          20));
    // Magic and version are right, but 11 bytes are fewer than the 20 of a header.
    WriteAll(save + "short.buf", std::string("BUFF\x01\0\0\0"
                                             "abc",
                                             11));
    BufferFileHeader h{};
    ASSERT_TRUE(IBuffer::GetBufferFileHeader("ok.buf", h));
    // The header arrives byte for byte, and the payload behind it does no harm.
    EXPECT_EQ(std::memcmp(&h, header.data(), 20), 0);
    EXPECT_FALSE(IBuffer::GetBufferFileHeader("v2.buf", h));
    EXPECT_FALSE(IBuffer::GetBufferFileHeader("short.buf", h));
    EXPECT_FALSE(IBuffer::GetBufferFileHeader("missing.buf", h));
    EXPECT_FALSE(IBuffer::GetBufferFileHeader("http://example.invalid/ok.buf", h));

    std::string b64 =
        Python("import base64; print(base64.b64encode(b\"BUFF\\x01\\0\\0\\0abcdefghijklmore\").decode())");
    BufferFileHeader g{};
    ASSERT_TRUE(IBuffer::GetBufferFileHeaderFromBase64(b64.c_str(), g));
    EXPECT_EQ(std::memcmp(&g, header.data(), 20), 0);
    // Twelve characters with one padding sign hold 8 bytes, too few for a header.
    EXPECT_FALSE(IBuffer::GetBufferFileHeaderFromBase64("QlVGRgEAAAA=", g));  // header cut short
}

// ---- surfaces through a fake graphics back end -------------------------------

struct FakeSurface {
    static inline unsigned char pixels[2 * 3 * 4];  // 2 x 3, rgba8
    static inline unsigned char uploaded[2 * 3 * 4];
    static inline int clears = 0;
    // Only surface 5 exists; the depth texture of -1 stands for a surface without one.
    static bool Get(int id, SBufferSurface* s) {
        if (id != 5) return false;
        s->width = 2;
        s->height = 3;
        s->colourTexture = 40;
        s->depthTexture = -1;
        return true;
    }
    static int Format(int) { return 6; }
    // Returns a fresh block on each call and copies 24 bytes whatever the rectangle, so w * h must
    // be at least 6.
    static unsigned char* Grab(int, int, int, int w, int h) {
        auto* p = static_cast<unsigned char*>(KV_ALLOC(size_t(w * h * 4)));
        std::memcpy(p, pixels, sizeof pixels);
        return p;
    }
    static void Set(const unsigned char* bytes, int, int, int, int, int) {
        std::memcpy(uploaded, bytes, sizeof uploaded);
    }
    // The count tells the test whether SetSurface went through with an upload or gave up before
    // it.
    static void Clear(int) { ++clears; }
};

TEST_F(BufferIO, Surfaces_RowsWhileTheyFit) {
    for (int i = 0; i < 24; ++i) FakeSurface::pixels[i] = uint8_t(i);
    // These hooks are global and must be in place before the first surface call.
    g_BufferGraphics.surfaceGet = FakeSurface::Get;
    g_BufferGraphics.textureFormat = FakeSurface::Format;
    g_BufferGraphics.grabRect = FakeSurface::Grab;
    g_BufferGraphics.setRect = FakeSurface::Set;
    g_BufferGraphics.clearPendingClear = FakeSurface::Clear;

    Buffer_Standard fixed(20, eBuffer_Format_Fixed, 1);  // two 8-byte rows fit, the third does not
    fixed.GetSurface(5);
    EXPECT_EQ(fixed.m_position, 16u);
    EXPECT_EQ(Hex(fixed.m_pData, 16), Hex(FakeSurface::pixels, 16));
    Buffer_Standard grow(0, eBuffer_Format_Grow, 1);
    grow.GetSurface(5);
    EXPECT_EQ(grow.m_usedSize, 24u);
    EXPECT_FALSE(grow.GetSurfaceDepth(5));  // no depth texture

    // The capacity of 20 is too small for 2 * 3 * 4 = 24 bytes, so the whole call is dropped and
    // not cut to rows as GetSurface does.
    fixed.SetSurface(5, 0);  // needs 24 bytes of capacity
    EXPECT_EQ(FakeSurface::clears, 0);
    // Makes the first byte differ from the 0 that was grabbed, so the upload is known to come from
    // the buffer.
    grow.m_pData[0] = 99;
    grow.SetSurface(5, 0);
    EXPECT_EQ(FakeSurface::uploaded[0], 99);
    EXPECT_EQ(FakeSurface::clears, 1);
    grow.SetSurface(7, 0);  // no such surface
    EXPECT_EQ(FakeSurface::clears, 1);
    // Puts the default services back, so that no later test runs against the fakes. The checks
    // above are EXPECTs, which carry on after a failure, so this line is still reached.
    g_BufferGraphics = SBufferGraphicsServices();
}

}  // namespace
