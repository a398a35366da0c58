// Pages of a data file (a PNG page texture with two images on it) made into
// table entries by the texture chunk's work, then drawn: crop, scale,
// rotation, and the picture's colours as they were in the file.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/gfx/image_write.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::kBlack;
using kvtest::kBlue;
using kvtest::kRed;
using kvtest::SImage;

// An 8 x 8 PNG: columns 0..3 red, 4..7 blue.
std::vector<uint8_t> PagePng() {
    std::vector<uint32_t> pixels(64);
    for (int i = 0; i < 64; ++i) pixels[size_t(i)] = (i % 8) < 4 ? kRed : kBlue;
    // A name of this process's own: CTest runs this program's tests side by side.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kv_page_draw_" + std::to_string(getpid()) + ".png");
    EXPECT_TRUE(WritePNGFile(path.c_str(), pixels.data(), 8, 8));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

class PageDrawGL : public kvtest::GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        m_png = PagePng();
        // Red image: its 4 x 8 at (1, 2) in a 6 x 12 frame; blue: untrimmed.
        m_pages[0] = VXTPageEntry{0, 0, 4, 8, 1, 2, 4, 8, 6, 12, 0};
        m_pages[1] = VXTPageEntry{4, 0, 4, 8, 0, 0, 4, 8, 4, 8, 0};
        Texture_Load({{0, 0, m_png.data(), uint32_t(m_png.size()), 0, 0, 0}}, {&m_pages[0], &m_pages[1]});
    }
    void TearDown() override {
        GR_Texture_FreeGameData();
        GLPixelFixture::TearDown();
    }
    std::vector<uint8_t> m_png;
    VXTPageEntry m_pages[2];
};

TEST_F(PageDrawGL, PagesDrawAtTheirCropOffsetWithTheirOwnColours) {
    ASSERT_EQ(m_pages[0].texturePage, g_VXTextures[0]);
    ASSERT_TRUE(GR_Texture_Draw(&m_pages[0], 0, 0, 10, 10, 2, 2, 0, 0xFFFFFF, 1));
    ASSERT_TRUE(GR_Texture_Draw_Simple(&m_pages[1], 40, 40));
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(12, 14, 20, 30, kRed);
    expected.FillRect(40, 40, 44, 48, kBlue);
    ExpectImage(expected);
}

TEST_F(PageDrawGL, QuarterTurnAboutTheOrigin) {
    // A positive angle turns anticlockwise on screen: the 4 x 8 blue image at
    // (20, 40) turned a quarter lies across x 20..28, y 36..40.
    ASSERT_TRUE(GR_Texture_Draw(&m_pages[1], 0, 0, 20, 40, 1, 1, float(M_PI / 2), 0xFFFFFF, 1));
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(20, 36, 28, 40, kBlue);
    ExpectImage(expected);
}

TEST_F(PageDrawGL, PartsOfAPageStayInsideTheirImage) {
    // Asked for the whole untrimmed 6 x 12 frame at (0, 0): only the trimmed
    // red image is drawn, at its crop offset.
    ASSERT_TRUE(GR_Texture_Draw_Part(&m_pages[0], 0, 0, 6, 12, 30, 10, 1, 1, 0, 0xFFFFFF, 1));
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(31, 12, 35, 20, kRed);
    ExpectImage(expected);
}

}  // namespace
