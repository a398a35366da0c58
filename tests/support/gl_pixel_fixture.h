#pragma once
// The pixel-test fixture: a surfaceless EGL context (framebuffer 0 an FBO of
// kWidth x kHeight, or a pbuffer of that size kept as a window is, cleared
// to opaque black) with the runtime's graphics device started on it, so a
// test draws through the runtime (batch, states, shaders), reads the target
// back top row first and compares it with an image built from the test's own
// geometry, per channel within a bound. On a mismatch the actual, expected
// and difference images are written as PNGs to the test output folder
// ($KV_TEST_OUTPUT_DIR, else gl_test_output/ in the working folder), one
// sub-folder per test.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/egl_context.h"
#include "platform/png_file.h"
#include "runtime/core/console.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"

namespace kvtest {

// Opaque colours as the runtime writes them (0xAABBGGRR).
inline constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u,
                          kBlue = 0xFFFF0000u;

// RGBA8 pixels, rows top first.
struct SImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    SImage() = default;
    // Filled with `colour` (0xAABBGGRR).
    SImage(int w, int h, uint32_t colour) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4) {
        FillRect(0, 0, w, h, colour);
    }
    uint8_t* At(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    uint32_t Pixel(int x, int y) const {
        const uint8_t* p = At(x, y);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // Pixels x0 <= x < x1, y0 <= y < y1 (clipped).
    void FillRect(int x0, int y0, int x1, int y1, uint32_t colour) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                uint8_t* p = At(x, y);
                p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16),
                p[3] = uint8_t(colour >> 24);
            }
    }
};

class GLPixelFixture : public testing::Test {
protected:
    static constexpr int kWidth = 64, kHeight = 64;

    void SetUp() override { OpenContext(kWidth, kHeight); }
    // The context with a framebuffer of width x height standing for the window.
    void OpenContext(int width, int height, kvplatform::EglWindow window = kvplatform::EglWindow::kFramebufferObject) {
        ASSERT_TRUE(kvplatform::EglContext_Create(width, height, window)) << "no surfaceless EGL context";
        if (g_GL.glDrawArrays == nullptr) {
            const char* missing = nullptr;
            ASSERT_TRUE(GL_LoadEntryPoints(
                [](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }, &missing))
                << missing;
        }
        // The probe's report is not this test's business.
        tagIConsole* saved = dbg_csol;
        dbg_csol = &g_dummyConsole;
        const bool started = GR_D3D_Init(nullptr, width, height, 0);
        dbg_csol = saved;
        ASSERT_TRUE(started);
        // The framebuffer that stands for the window is width x height.
        g_DeviceWidth = g_DisplayWidth = width;
        g_DeviceHeight = g_DisplayHeight = height;
        // The window entry of the render-target stack: the FBO that stands
        // for framebuffer 0, or the pbuffer's framebuffer 0 itself.
        bindFBO(int(kvplatform::EglContext_Framebuffer()), width, height);
        ResetView(width, height);
        // A store already grown, as after the first frames: like reservations
        // share a batch from the start.
        Graphics::AllocVerts(PT_POINTLIST, nullptr, 36, Graphics::GetMaxDynamicVertexCount());
        Graphics::ResetVBuffers();
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
        Graphics::Flush();
        m_started = true;
    }
    void TearDown() override {
        if (m_started) {
            Graphics::Flush();
            // The built-in font's pages live in this context: the font goes
            // with it, as at the program's quit, and text state is reset.
            FINALIZE_Graphics_Text();
            GR_D3D_End();
            FINALIZE_Graphics_Display();
        }
        kvplatform::EglContext_Destroy();
    }

    // Viewport and two-dimensional view over the whole target, world identity.
    void ResetView(int width = kWidth, int height = kHeight) {
        GR_D3D_Set_View_Port(0, 0, width, height);
        GR_D3D_Set_View_Area(0, 0, float(width), float(height), 0);
        GR_3D_Transform_Set_Identity();
    }

    // A rectangle x0..x1, y0..y1 in view units as two triangles through the
    // batch, in the 16-byte layout (or 24 with a texture: uv 0..1).
    static void Quad(float x0, float y0, float x1, float y1, uint32_t colour, Texture* texture = nullptr, float z = 0) {
        struct V16 {
            float x, y, z;
            uint32_t colour;
        };
        struct V24 {
            float x, y, z;
            uint32_t colour;
            float u, v;
        };
        const float xs[6] = {x0, x1, x1, x1, x0, x0}, ys[6] = {y0, y0, y1, y1, y1, y0};
        const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
        if (texture == nullptr) {
            auto* v = static_cast<V16*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, 16, 6));
            for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], z, colour};
        } else {
            auto* v = static_cast<V24*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture, 24, 6));
            for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], z, colour, us[i], vs[i]};
        }
    }

    // The current target (after a flush), top row first.
    static SImage ReadBack(int width = kWidth, int height = kHeight) {
        Graphics::Flush();
        SImage image;
        image.width = width, image.height = height;
        image.rgba.resize(size_t(width) * size_t(height) * 4);
        std::vector<uint8_t> rows(image.rgba.size());
        g_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_GL.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        const size_t row = size_t(width) * 4;
        for (int y = 0; y < height; ++y)
            std::copy_n(&rows[size_t(height - 1 - y) * row], row, &image.rgba[size_t(y) * row]);
        return image;
    }

    // Compares the target with `expected`, each channel within `bound`.
    // Alpha is compared unless `alpha` is false.
    void ExpectImage(const SImage& expected, int bound = 0, bool alpha = true) {
        CompareImages(ReadBack(expected.width, expected.height), expected, bound, alpha);
    }
    void CompareImages(const SImage& actual, const SImage& expected, int bound, bool alpha) {
        ASSERT_EQ(actual.width, expected.width);
        ASSERT_EQ(actual.height, expected.height);
        SImage difference(actual.width, actual.height, 0xFF000000u);
        int wrong = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < actual.height; ++y)
            for (int x = 0; x < actual.width; ++x) {
                bool bad = false;
                for (int c = 0; c < (alpha ? 4 : 3); ++c) {
                    const int delta = std::abs(int(actual.At(x, y)[c]) - int(expected.At(x, y)[c]));
                    if (delta > bound) bad = true;
                    if (c < 3) difference.At(x, y)[c] = uint8_t(std::min(255, delta * 8));
                }
                if (bad && wrong++ == 0) firstX = x, firstY = y;
            }
        if (wrong == 0) return;
        const std::string folder = WriteFailureImages(actual, expected, difference);
        ADD_FAILURE() << wrong << " pixels off by more than " << bound << "; first at (" << firstX << ", " << firstY
                      << "): actual " << std::hex << actual.Pixel(firstX, firstY) << ", expected "
                      << expected.Pixel(firstX, firstY) << std::dec << "; images in " << folder;
    }

private:
    static std::string WriteFailureImages(const SImage& actual, const SImage& expected, const SImage& difference) {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        const char* root = std::getenv("KV_TEST_OUTPUT_DIR");
        std::filesystem::path folder = root != nullptr && *root != '\0'
                                           ? std::filesystem::path(root)
                                           : std::filesystem::current_path() / "gl_test_output";
        std::string test = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(test.begin(), test.end(), '/', '_');  // parameterised names
        folder /= test;
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        for (auto [name, image] : {std::pair{"actual.png", &actual}, std::pair{"expected.png", &expected},
                                   std::pair{"difference.png", &difference}})
            kvplatform::WritePngFile((folder / name).c_str(), image->width, image->height, image->rgba.data());
        return folder.string();
    }

    bool m_started = false;
};

// The pixel fixture's context as a member of another fixture (e.g. a run-room
// test): started and stopped by hand.
struct GLPixelContext : GLPixelFixture {
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    void TestBody() override {}
    using GLPixelFixture::CompareImages;
    using GLPixelFixture::kHeight;
    using GLPixelFixture::kWidth;
    using GLPixelFixture::Quad;
    using GLPixelFixture::ReadBack;
};

}  // namespace kvtest
