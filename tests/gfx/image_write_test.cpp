// The image writers, every PNG checked by pngcheck and read back by Pillow,
// every BMP read back by Pillow; a pure-red and a pure-blue image through
// each writer and reader keep their colours.
#include "runtime/gfx/image_write.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/image_png.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"

namespace {

using Bytes = std::string;

// The length 4 is given because both literals hold zero bytes: built from the pointer alone, kRed
// would end after one byte and kBlue would be empty.
const Bytes kRed("\xff\x00\x00\xff", 4), kBlue("\x00\x00\xff\xff", 4);

// A 5 x 3 image: pure red, pure blue, then varied colours and alphas.
Bytes Sample() {
    Bytes px = kRed + kBlue;
    // For i from 2 to 14 every value stays within 0 to 255, so the casts lose nothing: i = 14
    // gives 238, 129, 70 and 252. These alphas stay below 255, so a writer that dropped alpha
    // would be noticed.
    for (int i = 2; i < 15; ++i) px += Bytes{char(i * 17), char(255 - i * 9), char(i * 5), char(i * 18)};
    return px;
}

// What Pillow decodes the file to, as RGBA bytes.
Bytes PillowRGBA(const std::string& path) {
    const std::string hex = kvtest::Python(
        "import sys\nfrom PIL import Image\n"
        "print(Image.open(sys.argv[1]).convert('RGBA').tobytes().hex())\n",
        "", {path});
    Bytes out;
    // Two hex digits make one byte; the bound i + 1 leaves a lone last character, such as a line
    // end, unread.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The single quotes keep a path with spaces, such as "day one", one argument; only exit status 0
// counts as a pass.
bool PngCheck(const std::string& path) { return std::system(("pngcheck -q '" + path + "' > /dev/null").c_str()) == 0; }

// Points dbg_csol at a capturing console during each test, so that the messages of a failed write
// can be searched.
class ImageWrite : public buftest::ScratchFolders {
protected:
    void SetUp() override {
        buftest::ScratchFolders::SetUp();
        m_saved = dbg_csol;
        dbg_csol = &m_console;
    }
    void TearDown() override {
        // The global pointer is put back here because m_console dies with the fixture.
        dbg_csol = m_saved;
        buftest::EmptyBufferTable();
        buftest::ScratchFolders::TearDown();
    }

    std::string Scratch(const std::string& name) { return root + "/" + name; }

    kvtest::CaptureConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(ImageWrite, Png32IntoTheSaveAreaCreatesItsFolder) {
    const Bytes px = Sample();
    // With -1 as the last argument the name is a file path, and a relative one lands under the
    // save area.
    ASSERT_TRUE(WritePNG32("shots/day one/picture.png", px.data(), 5, 3, -1));
    const std::string path = save + "shots/day one/picture.png";
    EXPECT_TRUE(PngCheck(path));
    EXPECT_EQ(PillowRGBA(path), px);
    // Read back by our own reader: red stays red, blue stays blue.
    const Bytes file = filetest::ReadAll(path);
    int w = 0, h = 0;
    uint8_t* decoded = DecodePNG(file.data(), int(file.size()), &w, &h, false);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(decoded), 8), kRed + kBlue);
    // The decoded pixels belong to the caller and are released with KV_FREE, as are the CreateBMP
    // results below.
    KV_FREE(decoded);
}

TEST_F(ImageWrite, Png32IntoABufferAtItsPosition) {
    const Bytes px = Sample();
    // Four bytes are just filled by "head", so the PNG must both start at position 4 and make the
    // buffer grow.
    const int index = CreateBuffer(4, eBuffer_Format_Grow, 1);
    ASSERT_GE(index, 0);
    ASSERT_EQ(Buffer_Write_Array(index, reinterpret_cast<const unsigned char*>("head"), 4), 0);
    ASSERT_TRUE(WritePNG32(nullptr, px.data(), 5, 3, index));
    IBuffer* buffer = GetIBuffer(index);
    const Bytes written(reinterpret_cast<char*>(buffer->m_pData), buffer->m_usedSize);
    EXPECT_EQ(written.substr(0, 4), "head");
    const std::string path = Scratch("buffer.png");
    filetest::WriteAll(path, written.substr(4));
    EXPECT_TRUE(PngCheck(path));
    EXPECT_EQ(PillowRGBA(path), px);

    // A fixed buffer too small for the file: a failed stage, no line break.
    const int small = CreateBuffer(40, eBuffer_Format_Fixed, 1);
    // 40 bytes hold the PNG signature and header chunk (8 + 25 = 33) but not the whole file. The
    // text searched for stops before the stage name, so it fits whichever stage fails.
    EXPECT_FALSE(WritePNG32(nullptr, px.data(), 5, 3, small));
    EXPECT_NE(m_console.text.find("[write_png_file] Error during writing"), std::string::npos);
    // No such buffer: the buffer error, nothing written.
    EXPECT_NE(kvtest::ErrorOf([&] { WritePNG32(nullptr, px.data(), 5, 3, 99); }).find("Illegal Buffer Index 99"),
              std::string::npos);
}

TEST_F(ImageWrite, Png32Failures) {
    const Bytes px = Sample();
    // A width of zero is already refused at the header stage, and here the message does end in a
    // line break.
    EXPECT_FALSE(WritePNG32("empty.png", px.data(), 0, 3, -1));
    EXPECT_NE(m_console.text.find("[write_png_file] Error during writing header\n"), std::string::npos);
    EXPECT_FALSE(WritePNG32("/proc/no/such/place.png", px.data(), 5, 3, -1));
}

TEST_F(ImageWrite, BitmapSaveToFileKeepsRedAndBlue) {
    // The bitmap's colour number has red in its lowest byte, so 0x0000FF is red; it carries no
    // alpha, yet the file must come out opaque.
    for (const auto& [colour, expected] : {std::pair{0x0000FFu, kRed}, std::pair{0xFF0000u, kBlue}}) {
        SCOPED_TRACE(colour);
        CBitmap32 bitmap(3, 2, colour);
        const std::string path = Scratch("bitmap.png");
        ASSERT_TRUE(bitmap.SaveToFile(path.c_str()));
        EXPECT_TRUE(PngCheck(path));
        Bytes want;
        for (int i = 0; i < 6; ++i) want += expected;
        EXPECT_EQ(PillowRGBA(path), want);
    }
    CBitmap32 bitmap(1, 1, 0u);
    EXPECT_FALSE(bitmap.SaveToFile("/proc/no/such/place.png"));
    EXPECT_NE(m_console.text.find("[write_png_file] File /proc/no/such/place.png could not be opened for writing\n"),
              std::string::npos);
}

TEST_F(ImageWrite, BmpRowsBottomUpPaddedAndInColour) {
    // 1 x 1: 54 header bytes, 3 pixel bytes and 1 byte of padding.
    int size = 0;
    uint8_t* bmp = CreateBMP(kRed.data(), 1, 1, &size, 4);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(size, 58);
    const Bytes file(reinterpret_cast<char*>(bmp), size_t(size));
    KV_FREE(bmp);
    EXPECT_EQ(file.substr(0, 2), "BM");
    // Unpacking starts after "BM": file size 58, pixels at 54, a 40-byte info header, 1 x 1 with a
    // positive height (rows bottom-up), 24 bits, 4 bytes of image. The pixel is stored blue first,
    // so red reads 00 00 ff, then the padding byte.
    EXPECT_EQ(kvtest::Python("import sys, struct\n"
                             "d = sys.stdin.buffer.read()\n"
                             "print(struct.unpack_from('<IHHIIiiHHII', d, 2), d[54:].hex())\n",
                             file),
              "(58, 0, 0, 54, 40, 1, 1, 1, 24, 0, 4) 0000ff00");

    // 3 x 2 from 4-byte and 3-byte pixels: Pillow sees the same colours.
    const Bytes px = kRed + kBlue + Bytes("\x10\x20\x30\xff", 4) + Bytes("\x01\x02\x03\xff", 4) + kBlue + kRed;
    Bytes rgb;
    for (size_t i = 0; i < px.size(); i += 4) rgb += px.substr(i, 3);
    for (int bytes : {4, 3}) {
        SCOPED_TRACE(bytes);
        bmp = CreateBMP(bytes == 4 ? px.data() : rgb.data(), 3, 2, &size, bytes);
        ASSERT_NE(bmp, nullptr);
        // Three pixels take 9 bytes, padded to 12 per row, so the file has 78 bytes. The two rows
        // differ, so a wrong row order would show.
        EXPECT_EQ(size, 54 + 2 * 12);
        const std::string path = Scratch("image.bmp");
        filetest::WriteAll(path, Bytes(reinterpret_cast<char*>(bmp), size_t(size)));
        KV_FREE(bmp);
        EXPECT_EQ(PillowRGBA(path), px);
    }
    // No pixels: only the header.
    bmp = CreateBMP(nullptr, 0, 4, &size, 4);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(size, 54);
    KV_FREE(bmp);
    // Two bytes per pixel is refused: the result is null and size is reset to 0 from the 54 of the
    // call before.
    EXPECT_EQ(CreateBMP(px.data(), 1, 1, &size, 2), nullptr);
    EXPECT_EQ(size, 0);
}

}  // namespace
