#pragma once
// Pixel tests of sprite drawing: page textures made from a pixel function,
// bitmap sprites over page entries on them, the debug console captured,
// runtime errors thrown. Sprites, entries, nine-slice objects and textures
// are freed after each test.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/draw/sprite/nine_slice.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/loaded_game.h"

namespace kvtest {

class SpriteDrawGL : public GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        // The variable tables and the slot names of a game, as the loader makes them.
        ASSERT_TRUE(kvtest::LoadGame()) << gamedata::g_GameData.loadError;
        InstallRuntimeServices();
        m_console = dbg_csol;
        dbg_csol = &m_capture;
    }
    void TearDown() override {
        for (auto& s : m_sprites) {
            if (s->m_pNineSlice != nullptr) NineSlice_Delete(s->m_pNineSlice);
            s->m_pNineSlice = nullptr;
            s->m_ppTPE = nullptr;
            s->m_pTextures = nullptr;
            s->m_numTextures = 0;
            s->SetSequence(nullptr);
        }
        m_sprites.clear();
        for (int t : m_textures) GR_Texture_Free(t);
        dbg_csol = m_console;
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        kvtest::UnloadGame();
        Code_Variable_Shutdown();
        VXObjectBase::FreeAll();
        GLPixelFixture::TearDown();
    }

    // A w x h page texture, pixel (x, y) = colour(x, y) (0xAABBGGRR).
    int Page(int w, int h, const std::function<uint32_t(int, int)>& colour) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = colour(x, y);
        const int t = GR_Texture_Create_And_Fill(w, h, pixels.data(), uint32_t(pixels.size() * 4), 6, 0);
        EXPECT_GE(t, 0);
        m_textures.push_back(t);
        return t;
    }

    // An untrimmed page entry: the w x h image at (x, y) of `page`.
    static VXTPageEntry Entry(int page, int x, int y, int w, int h) {
        return VXTPageEntry{int16_t(x), int16_t(y), int16_t(w), int16_t(h), 0, 0, int16_t(w), int16_t(h),
                            int16_t(w), int16_t(h), int16_t(page)};
    }

    // Four 4 x 4 frames on a page of their own: red, green, blue, white.
    std::vector<VXTPageEntry> FourColourFrames() {
        const int page = Page(16, 4, [](int x, int) {
            static const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
            return colours[x / 4];
        });
        std::vector<VXTPageEntry> frames;
        for (int i = 0; i < 4; ++i) frames.push_back(Entry(page, 4 * i, 0, 4, 4));
        return frames;
    }

    // A bitmap sprite of w x h frames over `entries` (kept by the fixture).
    CSprite* Sprite(int w, int h, std::vector<VXTPageEntry> entries, int xOrigin = 0, int yOrigin = 0) {
        auto& store = m_entries.emplace_back(std::make_unique<std::vector<VXTPageEntry>>(std::move(entries)));
        auto& pointers = m_pointers.emplace_back(std::make_unique<std::vector<VXTPageEntry*>>());
        for (VXTPageEntry& e : *store) pointers->push_back(&e);
        auto& s = m_sprites.emplace_back(std::make_unique<CSprite>());
        s->m_pName = "spr";
        s->m_width = w, s->m_height = h;
        s->m_xOrigin = xOrigin, s->m_yOrigin = yOrigin;
        s->m_numFrames = int(store->size());
        s->m_ppTPE = pointers->data();
        s->m_cullRadius = 2 * (w + h);
        return s.get();
    }

    CaptureConsole m_capture;

private:
    tagIConsole* m_console = nullptr;
    std::vector<int> m_textures;
    std::vector<std::unique_ptr<std::vector<VXTPageEntry>>> m_entries;
    std::vector<std::unique_ptr<std::vector<VXTPageEntry*>>> m_pointers;
    std::vector<std::unique_ptr<CSprite>> m_sprites;
};

}  // namespace kvtest
