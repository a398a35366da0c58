#pragma once
// Font test material: a little image holding FONT entries, and a fake
// sprite table for sprite fonts.
#include <cstdint>
#include <cstring>
#include <string>
#include <ostream>
#include <utility>
#include <vector>

#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "tests/support/gfx_noop_fixture.h"

namespace kvtest {

// A little image: texts, a page entry, glyph records and one FONT entry.
struct FontImage {
    std::vector<uint8_t> b = std::vector<uint8_t>(8, 0);  // offset 0 means none
    uint32_t entry = 0, chunk = 0, page = 0;
    std::vector<uint32_t> glyphs, entries;

    uint32_t Here() const { return uint32_t(b.size()); }
    void U16(uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void U32(uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    void Patch(uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
    uint32_t Text(const char* t) {
        const uint32_t at = Here();
        b.insert(b.end(), t, t + std::strlen(t) + 1);
        while (b.size() % 4) b.push_back(0);
        return at;
    }
    // ch, advance, height, and pairs {other, amount}.
    void Glyph(uint16_t ch, int16_t shift, int16_t h, std::vector<std::pair<uint16_t, int16_t>> pairs = {}) {
        glyphs.push_back(Here());
        for (int16_t f : {int16_t(ch), int16_t(1), int16_t(2), int16_t(shift), h, shift, int16_t(0), int16_t(0),
                          int16_t(pairs.size())})
            U16(uint16_t(f));
        for (auto [o, a] : pairs) {
            U16(o);
            U16(uint16_t(a));
        }
    }
    // An entry over the glyphs written so far and a chunk listing every
    // entry after it (`chunk` and `entry` name the last ones).
    void Entry(int version, float size, int32_t lineHeight, const char* resourceName = "fnt_test") {
        const uint32_t name = Text(resourceName), face = Text("Test Face");
        page = Here();
        for (int16_t f : {0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0}) U16(uint16_t(f));
        U16(0);
        entry = Here();
        U32(name);
        U32(face);
        if (version <= 16)
            U32(uint32_t(int32_t(size)));
        else
            F32(size);
        U32(1);                                 // bold
        U32(0);                                 // italic
        U32(32u | 2u << 16 | 3u << 24);         // first 32, charset 2, antialias 2
        U32(126);
        U32(page);
        F32(1.0f);
        F32(2.0f);
        if (version > 16) {
            U32(3);  // ascender offset
            U32(11);
            U32(0);  // SDF spread
            U32(uint32_t(lineHeight));
        }
        U32(uint32_t(glyphs.size()));
        for (uint32_t g : glyphs) U32(g);
        entries.push_back(entry);
        chunk = Here();
        U32(uint32_t(entries.size()));
        for (uint32_t e : entries) U32(e);
    }
    bool Load(int version, SFontChunkError* error = nullptr) {
        return Font_Load(b.data(), uint32_t(b.size()), chunk, 4 + 4 * uint32_t(entries.size()), version, error);
    }
};

// Sprites of the fake sprite table: sprite 0 has 3 frames of 10 x 12 whose
// images span [2 + i, 6 + 2i); sprite 1 has no frame images.
// One frame drawn through the sprite services: frame, place, scale, angle.
struct SpriteFrameCall {
    int frame;
    float x, y, xs, ys, angle;
    bool operator==(const SpriteFrameCall&) const = default;
};
inline std::vector<SpriteFrameCall> g_spriteFrameCalls;

struct FakeSprites {
    FakeSprites() {
        g_spriteFrameCalls.clear();
        g_FontSpriteServices.origin = [](int, float* x, float* y) {
            *x = 4;
            *y = 6;
        };
        g_FontSpriteServices.draw = [](int, int frame, float x, float y, float xs, float ys, float angle, uint32_t,
                                       float) { g_spriteFrameCalls.push_back({frame, x, y, xs, ys, angle}); };
        g_FontSpriteServices.exists = [](int s) { return s == 0 || s == 1; };
        g_FontSpriteServices.name = [](int s) { return s == 0 ? "spr_digits" : "spr_empty"; };
        g_FontSpriteServices.frames = [](int s) { return s == 0 ? 3 : 0; };
        g_FontSpriteServices.width = [](int) { return 10; };
        g_FontSpriteServices.height = [](int) { return 12; };
        g_FontSpriteServices.frameEdges = [](int, int frame, float* left, float* right) {
            *left = float(2 + frame);
            *right = float(6 + 2 * frame);
        };
    }
    ~FakeSprites() { g_FontSpriteServices = SFontSpriteServices{}; }
};

inline std::ostream& operator<<(std::ostream& o, const SpriteFrameCall& c) {
    return o << "{" << c.frame << " " << c.x << "," << c.y << " " << c.xs << "x" << c.ys << " " << c.angle << "}";
}

// A vertex of the batch as text writes it.
struct BatchVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The vertices waiting in the batch, then the batch emptied.
inline std::vector<BatchVertex> TakeBatch() {
    const auto* v = reinterpret_cast<const BatchVertex*>(SrcVerts);
    std::vector<BatchVertex> out(v, v + g_CurrentVertexCount);
    Graphics::Flush();
    return out;
}
// The top-left corners of the quads waiting in the batch, then the batch emptied.
inline std::vector<std::pair<float, float>> TakeCorners() {
    std::vector<std::pair<float, float>> out;
    const std::vector<BatchVertex> v = TakeBatch();
    for (size_t i = 0; i < v.size(); i += 6) out.emplace_back(v[i].x, v[i].y);
    return out;
}

// Graphics without a context and font 0 of a little FONT chunk on a 64 x 32
// page texture (x scale 1, y scale 1), its glyphs made by Glyphs(); the
// batch store already grown so a line stays one batch.
class PageFontFixture : public GfxNoOpFixture {
protected:
    virtual void Glyphs(FontImage& image) = 0;
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
        Font_Init();
        const int page = GR_Texture_Create_Empty(64, 32, false, false, 6);
        Glyphs(m_image);
        m_image.Entry(17, 12.0f, 0);
        const int16_t index = int16_t(page);
        std::memcpy(&m_image.b[m_image.page + 20], &index, 2);
        ASSERT_TRUE(m_image.Load(17));
        m_font = Font_Data(0);
        m_font->m_scaleY = 1.0f;
        m_font->m_ascenderOffset = 0;
        Graphics::AllocVerts(PT_POINTLIST, nullptr, 36, Graphics::GetMaxDynamicVertexCount());
        Graphics::ResetVBuffers();
        Graphics::Flush();
    }
    void TearDown() override {
        Graphics::Flush();
        FINALIZE_Graphics_Text();
        FINALIZE_Font_Main();
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }

    FontImage m_image;
    CFontKV* m_font = nullptr;
};

// Every glyph of " abcdef" advances 5 and is 5 x 15 (line height 15).
class FiveByFifteenFont : public PageFontFixture {
protected:
    void Glyphs(FontImage& image) override {
        for (char c : std::string(" abcdef")) image.Glyph(uint16_t(c), 5, 15);
    }
};

}  // namespace kvtest
