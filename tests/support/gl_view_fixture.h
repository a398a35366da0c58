#pragma once
// A game view on an EGL surfaceless context (framebuffer 0 an FBO of
// kWidth x kHeight) for pixel tests, and reading its pixels top row first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "platform/gl_view.h"
#include "platform/png_file.h"

namespace kvtest {

struct SPixel {
    int r, g, b, a;
};

class GLViewFixture : public testing::Test {
protected:
    static constexpr int kWidth = 200, kHeight = 100;

    void SetUp() override {
        char pattern[] = "/tmp/kv_gl_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ASSERT_TRUE(kvplatform::GLView_Create(nullptr, kWidth, kHeight));
    }
    void TearDown() override {
        kvplatform::GLView_Destroy();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // The pixel at (x, y) of framebuffer 0, y down from the top.
    static SPixel At(int x, int y) {
        kvplatform::GLView_BindFramebuffer0();
        const std::vector<uint8_t> p = kvplatform::GLView_ReadPixels(x, kHeight - 1 - y, 1, 1);
        return {p[0], p[1], p[2], p[3]};
    }
    static bool Near(SPixel p, int r, int g, int b, int tolerance = 2) {
        return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
    }
    // A PNG in the test folder of width x height whose top half is `top`
    // and bottom half `bottom` (0xRRGGBB, opaque).
    std::string TwoBandPng(const char* name, int width, int height, uint32_t top, uint32_t bottom) const {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y) {
            const uint32_t c = y < height / 2 ? top : bottom;
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = 255;
            }
        }
        const std::string path = m_dir + "/" + name;
        EXPECT_TRUE(kvplatform::WritePngFile(path.c_str(), width, height, pixels.data()));
        return path;
    }

    std::string m_dir;
};

}  // namespace kvtest
