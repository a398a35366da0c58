// The splash picture: its placement (centred with proportions kept, on both
// drawing paths, or stretched), where the view finds "splash.png", a picture
// decoded ahead, and the picture the build writes beside the program.
#include "platform/splash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/file_support.h"
#include "tests/support/gl_view_fixture.h"

namespace kp = kvplatform;
namespace sd = kvplatform::standin;

namespace {

TEST(SplashPlacement, MarginsAreTruncatedAndEqual) {
    const struct {
        int tw, th, vw, vh;
        kp::SSplashRect want;
    } cases[] = {
        {1000, 500, 800, 600, {0, 100, 800, 500}},  // wider picture: bars above and below
        {100, 200, 200, 100, {75, 0, 125, 100}},    // taller picture: bars left and right
        {480, 400, 1280, 800, {160, 0, 1120, 800}},
        {64, 64, 300, 300, {0, 0, 300, 300}},  // same aspect: the whole view
        {3, 1, 100, 100, {0, 33, 100, 67}},    // 100 - trunc(33.3) = 67, halved and truncated
    };
    for (const auto& c : cases) {
        const kp::SSplashRect r = kp::Splash_ProportionalRect(c.tw, c.th, c.vw, c.vh);
        EXPECT_EQ(r.x1, c.want.x1) << c.tw << "x" << c.th;
        EXPECT_EQ(r.y1, c.want.y1) << c.tw << "x" << c.th;
        EXPECT_EQ(r.x2, c.want.x2) << c.tw << "x" << c.th;
        EXPECT_EQ(r.y2, c.want.y2) << c.tw << "x" << c.th;
    }
}

class Splash : public kvtest::GLViewFixture {
protected:
    void TearDown() override {
        sd::g_UsingGL2 = 1;
        GLViewFixture::TearDown();
    }
    // Black bars left and right of a square picture, red over blue.
    void ExpectCentredSquare() {
        EXPECT_TRUE(Near(At(10, 50), 0, 0, 0));
        EXPECT_TRUE(Near(At(48, 50), 0, 0, 0));
        EXPECT_TRUE(Near(At(152, 50), 0, 0, 0));
        EXPECT_TRUE(Near(At(190, 50), 0, 0, 0));
        EXPECT_TRUE(Near(At(52, 5), 255, 0, 0));
        EXPECT_TRUE(Near(At(147, 45), 255, 0, 0));
        EXPECT_TRUE(Near(At(52, 55), 0, 0, 255));
        EXPECT_TRUE(Near(At(147, 95), 0, 0, 255));
    }
};

TEST_F(Splash, BeginRenderDrawsItCentredOnBlackOnBothPaths) {
    kp::GLView_SetSplashFile(TwoBandPng("square.png", 100, 100, 0xFF0000, 0x0000FF).c_str());
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        sd::g_UsingGL2 = mode;
        glClearColor(0, 0, 0, 1);
        kp::GLView_BeginRender(true);
        ExpectCentredSquare();
        kp::GLView_EndRender(0, 0, true, true);
    }
    // Any other mode draws nothing over the clear.
    sd::g_UsingGL2 = 2;
    glClearColor(0, 1, 0, 1);
    kp::GLView_BeginRender(true);
    EXPECT_TRUE(Near(At(100, 50), 0, 255, 0));
}

TEST_F(Splash, StretchedFillsTheView) {
    sd::STexture texture;
    ASSERT_TRUE(kp::Splash_LoadFile(TwoBandPng("wide.png", 40, 10, 0xFF0000, 0x0000FF).c_str(), &texture));
    kp::GLView_BindFramebuffer0();
    glViewport(0, 0, kWidth, kHeight);
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        sd::g_UsingGL2 = mode;
        glClear(GL_COLOR_BUFFER_BIT);
        kp::Splash_DrawStretched(texture, kWidth, kHeight);
        EXPECT_TRUE(Near(At(1, 1), 255, 0, 0));
        EXPECT_TRUE(Near(At(198, 40), 255, 0, 0));
        EXPECT_TRUE(Near(At(1, 98), 0, 0, 255));
        EXPECT_TRUE(Near(At(198, 60), 0, 0, 255));
    }
    sd::g_UsingGL2 = 1;
    // One quad (x, y, w, h) in the current matrices.
    sd::BeginDraw(kWidth, kHeight);
    sd::FillRect(0, 0, float(kWidth), float(kHeight), 0x000000, 1);
    kp::Splash_DrawImage(texture.id, 20, 10, 40, 80);
    EXPECT_TRUE(Near(At(40, 20), 255, 0, 0));
    EXPECT_TRUE(Near(At(40, 80), 0, 0, 255));
    EXPECT_TRUE(Near(At(19, 50), 0, 0, 0));
    EXPECT_TRUE(Near(At(61, 50), 0, 0, 0));
    sd::FreeTexture(&texture);
}

// The stretched picture is drawn by fixed function in either graphics mode
// (no program bound, texturing left on): the same pixels, filtering between
// texels included.
TEST_F(Splash, StretchedDrawsTheSamePixelsBothWays) {
    constexpr int kW = 7, kH = 5;
    std::vector<uint8_t> picture(kW * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &picture[size_t(y * kW + x) * 4];
            p[0] = uint8_t(x * 37), p[1] = uint8_t(y * 61), p[2] = uint8_t((x + y) * 23), p[3] = 255;
        }
    const std::string path = m_dir + "/odd.png";
    ASSERT_TRUE(kp::WritePngFile(path.c_str(), kW, kH, picture.data()));
    sd::STexture texture;
    ASSERT_TRUE(kp::Splash_LoadFile(path.c_str(), &texture));
    kp::GLView_BindFramebuffer0();
    glViewport(0, 0, kWidth, kHeight);
    std::vector<uint8_t> drawn[2];
    for (int mode : {0, 1}) {
        sd::g_UsingGL2 = mode;
        glUseProgram(0);
        glDisable(GL_TEXTURE_2D);
        glClear(GL_COLOR_BUFFER_BIT);
        kp::Splash_DrawStretched(texture, kWidth, kHeight);
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(program, 0) << mode;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << mode;
        drawn[mode] = kp::GLView_ReadPixels(0, 0, kWidth, kHeight);
    }
    sd::g_UsingGL2 = 1;
    ASSERT_EQ(drawn[0].size(), size_t(kWidth * kHeight * 4));
    size_t differing = 0;
    for (size_t i = 0; i < drawn[0].size(); ++i) differing += drawn[0][i] != drawn[1][i];
    EXPECT_EQ(differing, 0u);
    sd::FreeTexture(&texture);
}

TEST_F(Splash, TheViewLoadsSplashPngFromTheWorkingFolderAndDrawsItStretched) {
    kp::GLView_Destroy();
    TwoBandPng("splash.png", 8, 8, 0x00FF00, 0xFF00FF);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    const bool created = kp::GLView_Create(nullptr, kWidth, kHeight);
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_TRUE(created);
    EXPECT_TRUE(Near(At(2, 2), 0, 255, 0));
    EXPECT_TRUE(Near(At(197, 97), 255, 0, 255));
}

TEST_F(Splash, AMissingFileIsLookedUpBesideTheExecutable) {
    const std::string exe = GetExeName();
    const std::string name = "kv_splash_lookup_" + std::to_string(getpid()) + ".png";
    const std::string beside = exe.substr(0, exe.rfind('/') + 1) + name;
    const std::vector<uint8_t> white(2 * 2 * 4, 255);
    ASSERT_TRUE(kp::WritePngFile(beside.c_str(), 2, 2, white.data()));
    sd::STexture texture;
    const bool found = kp::Splash_LoadFile(("no/such/folder/" + name).c_str(), &texture);
    std::remove(beside.c_str());
    EXPECT_TRUE(found);
    EXPECT_EQ(texture.width, 2);
    sd::FreeTexture(&texture);
    EXPECT_FALSE(kp::Splash_LoadFile(("no/such/folder/" + name).c_str(), &texture));
    EXPECT_EQ(texture.id, 0u);
}

// A picture decoded ahead (while the window is made) is the one loaded from
// that file; one decoded for another file does not stand in for it.
TEST_F(Splash, APrefetchedPictureLoadsOnlyForItsOwnFile) {
    const std::string wide = TwoBandPng("wide.png", 40, 10, 0xFF0000, 0x0000FF);
    const std::string tall = TwoBandPng("tall.png", 10, 30, 0x00FF00, 0xFF00FF);
    sd::STexture texture;
    kp::Splash_Prefetch(wide.c_str());
    ASSERT_TRUE(kp::Splash_LoadFile(wide.c_str(), &texture));
    EXPECT_EQ(texture.width, 40);
    EXPECT_EQ(texture.height, 10);
    sd::FreeTexture(&texture);
    kp::Splash_Prefetch(wide.c_str());
    ASSERT_TRUE(kp::Splash_LoadFile(tall.c_str(), &texture));
    EXPECT_EQ(texture.width, 10);
    EXPECT_EQ(texture.height, 30);
    sd::FreeTexture(&texture);
    // A file that cannot be decoded loads nothing, prefetched or not.
    const std::string broken = m_dir + "/broken.png";
    std::ofstream(broken) << "not a picture";
    kp::Splash_Prefetch(broken.c_str());
    EXPECT_FALSE(kp::Splash_LoadFile(broken.c_str(), &texture));
    EXPECT_EQ(texture.id, 0u);
}

TEST_F(Splash, TheBuildWritesTavrinsSplashBesideTheProgram) {
    const std::string path = std::string(KV_BINARY_DIR) + "/app/splash.png";
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    kp::SRgbaImage image;
    ASSERT_TRUE(kp::ReadPng(bytes.data(), bytes.size(), &image)) << path;
    EXPECT_EQ(image.width, 480);
    EXPECT_EQ(image.height, 400);
    // Through the view's data setter, centred in 200 x 100: 120 x 100 wide.
    kp::GLView_SetSplashData(bytes.data(), bytes.size());
    kp::GLView_BeginRender(true);
    EXPECT_TRUE(Near(At(38, 50), 0, 0, 0));
    EXPECT_TRUE(Near(At(161, 50), 0, 0, 0));
    const kvtest::SPixel top = At(100, 1);
    EXPECT_TRUE(Near(top, image.pixels[(240 + 480) * 4], image.pixels[(240 + 480) * 4 + 1],
                     image.pixels[(240 + 480) * 4 + 2], 4));
}

}  // namespace
