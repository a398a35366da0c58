// The platform's own 2D drawing once the runtime's graphics are up:
// rectangles, textures and text (the runtime's font) go through the vertex
// batch (draw calls seen by the GL call log), text after them on top.
#include "platform/gl_standin.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/gl_call_log.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::SImage;

using GLStandinBatch = kvtest::GLPixelFixture;

TEST_F(GLStandinBatch, RectanglesAndTexturesDrawThroughTheBatch) {
    namespace standin = kvplatform::standin;
    std::vector<uint8_t> red(2 * 2 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    standin::STexture texture;
    ASSERT_TRUE(standin::LoadRgba(red.data(), 2, 2, &texture));
    kvtest::GLCallLog log;
    standin::BeginDraw(kWidth, kHeight);
    standin::FillRect(0, 0, 32, 64, 0x0000FF, 1.0f);       // blue, 0xRRGGBB
    standin::FillRect(0, 0, 16, 16, 0x00FF00, 0.5f);       // half green over it
    standin::DrawTexture(texture, 32, 0, 64, 32);
    standin::EndDraw();
    EXPECT_EQ(log.DrawCounts(), std::vector<int>({12, 6}));
    SImage expected(kWidth, kHeight, 0xFF000000u);
    expected.FillRect(0, 0, 32, 64, 0xFFFF0000u);
    expected.FillRect(0, 0, 16, 16, 0xFF7F8000u);
    expected.FillRect(32, 0, 64, 32, 0xFF0000FFu);
    ExpectImage(expected, 1, false);

    // Text goes through the runtime's font into the batch after the
    // rectangle, so it lands on top, its line's top at y.
    log.Clear();
    standin::FillRect(0, 32, 64, 64, 0xFFFFFF, 1.0f);
    standin::DrawText(2, 40, "Wg", 0x000000, 1.0f);
    standin::EndDraw();
    EXPECT_GE(log.DrawCalls(), 2);
    const SImage after = ReadBack();
    int dark = 0, outside = 0;
    const int bottom = 40 + int(standin::LineHeight()) + 2;
    for (int y = 32; y < 64; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool isDark = after.At(x, y)[0] < 128;
            dark += isDark ? 1 : 0;
            outside += isDark && (y < 39 || y > bottom) ? 1 : 0;
        }
    EXPECT_GT(dark, 10);  // the glyphs are on the white rectangle
    EXPECT_EQ(outside, 0) << "within the line below y";
    EXPECT_GT(standin::TextWidth("Wg"), standin::TextWidth("W"));
    standin::FreeTexture(&texture);
    standin::ReleaseContextResources();
}

}  // namespace
