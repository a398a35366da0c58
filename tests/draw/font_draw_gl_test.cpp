// Text on screen: the built-in default font drawn plainly, twice as wide and
// as a gradient; every glyph's pixels land one for one where its page image
// says, coloured by the vertex colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/image_png.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

class FontDrawGL : public kvtest::GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        if (HasFatalFailure()) return;
        GR_Texture_Init();
        int w = 0, h = 0;
        uint8_t* page = DecodePNG(Font_builtin.png, int(Font_builtin.pngLength), &w, &h, false);
        ASSERT_NE(page, nullptr);
        m_page.assign(page, page + size_t(w) * size_t(h) * 4);
        KV_FREE(page);
        m_font = new CFontKV(Font_builtin);
    }
    void TearDown() override {
        FINALIZE_Graphics_Text();
        Font_Init();
        CFontKV::Free(m_font);
        GR_Texture_End();
        GLPixelFixture::TearDown();
    }
    // The page's alpha under a glyph's image, or 0 outside it.
    uint8_t Coverage(const VXGlyph2* g, int x, int y) const {
        if (x < 0 || y < 0 || x >= g->w || y >= g->h) return 0;
        return m_page[(size_t(g->y + y) * 256 + size_t(g->x + x)) * 4 + 3];
    }
    // What "Hi" drawn at (2, 4) with x scale `sx` shows: each channel of the
    // colour the glyph's pixel has at that column (from `colourAt`) times
    // its coverage, over black.
    template <class F>
    kvtest::SImage Expected(float sx, F colourAt) const {
        kvtest::SImage image(kWidth, kHeight, kvtest::kBlack);
        float pen = 2.0f;
        for (int ch : {'H', 'i'}) {
            const VXGlyph2* g = m_font->GetGlyph(ch, false);
            for (int y = 0; y < g->h; ++y)
                for (int x = -1; x < int(float(g->w + 1) * sx); ++x) {
                    // The quad starts one pixel left of the pen whatever the
                    // scale and carries a one-texel border.
                    const int a = Coverage(g, int(std::floor(float(x + 1) / sx)) - 1, y);
                    if (a == 0) continue;  // a neighbour's border: leave its pixels
                    const uint32_t c = colourAt(int(pen) + x);
                    uint8_t* p = image.At(int(pen) + x, 4 + y);
                    for (int k = 0; k < 3; ++k) p[k] = uint8_t(((c >> (8 * k)) & 0xFF) * a / 255);
                }
            pen += float(g->shift) * sx;
        }
        return image;
    }

    std::vector<uint8_t> m_page;
    CFontKV* m_font = nullptr;
};

TEST_F(FontDrawGL, GlyphsLandOneForOneAndScaleAcross) {
    const std::vector<uint32_t> text = Font_DecodeUTF8("Hi");
    m_font->Draw_String(2, 4, text.data(), 0x40C0FF, 1.0f);
    Graphics::Flush();
    ExpectImage(Expected(1.0f, [](int) { return 0x40C0FFu; }), 2, false);

    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    m_font->m_scaleX = 2.0f;
    g_States.SetSamplerState(0, eSamp_MagFilter, 0);  // point sampling: whole texels
    g_States.SetSamplerState(0, eSamp_MinFilter, 0);
    m_font->Draw_String(2, 4, text.data(), 0xFFFFFF, 1.0f);
    Graphics::Flush();
    ExpectImage(Expected(2.0f, [](int) { return 0xFFFFFFu; }), 2, false);
}

TEST_F(FontDrawGL, GradientsRunAcrossTheLine) {
    const std::vector<uint32_t> text = Font_DecodeUTF8("Hi");
    // Red on the left to blue on the right across 18 pixels, the same above
    // and below: each column's colour is the mix at its place in the line.
    m_font->Draw_String_Color(2, 4, text.data(), 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0f);
    Graphics::Flush();
    const kvtest::SImage actual = ReadBack();
    // Left of 'H' mostly red, right of 'i' mostly blue.
    const VXGlyph2* h = m_font->GetGlyph('H', false);
    int redLeft = 0, blueRight = 0;
    for (int y = 4; y < 4 + h->h; ++y) {
        const uint8_t* l = actual.At(3, y);
        const uint8_t* r = actual.At(2 + 9 + 5, y);
        redLeft += l[0] > 2 * l[2];
        blueRight += r[2] > 2 * r[0];
    }
    EXPECT_GT(redLeft, 3);
    EXPECT_GT(blueRight, 3);
}

TEST_F(FontDrawGL, AlignedAndTurnedTextLandsWhereThePlainLineWould) {
    const int index = Font_AddFont(new CFontKV(Font_builtin));
    ASSERT_GE(index, 0);
    GR_Text_Set_Font(index);
    Draw_Color = 0xFFFFFFFF;
    Draw_Alpha = 255;
    // "Hi" is 18 wide and 21 high: centred on (32, 32) it is the plain line at (23, 22).
    GR_Text_Draw(23, 22, "Hi", -1, -1);
    Graphics::Flush();
    const kvtest::SImage plain = ReadBack();
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) lit += plain.At(x, y)[0] > 128;
    ASSERT_GT(lit, 30);
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    GR_Text_Set_HAlign(1);
    GR_Text_Set_VAlign(1);
    GR_Text_Draw(32, 32, "Hi", -1, -1);
    Graphics::Flush();
    CompareImages(ReadBack(), plain, 0, false);

    // Turned by 180 degrees about (44, 44): the plain line at (44, 44) point for point through that centre.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    GR_Text_Set_HAlign(0);
    GR_Text_Set_VAlign(0);
    GR_Text_Draw_Transformed(44, 44, "Hi", -1, -1, 1, 1, 180);
    Graphics::Flush();
    kvtest::SImage expected(kWidth, kHeight, kvtest::kBlack);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int sx = 88 - x - 1 - 21, sy = 88 - y - 1 - 22;  // the plain line was drawn at (23, 22)
            if (sx >= 0 && sy >= 0 && sx < kWidth && sy < kHeight) std::memcpy(expected.At(x, y), plain.At(sx, sy), 4);
        }
    CompareImages(ReadBack(), expected, 2, false);
}

}  // namespace
