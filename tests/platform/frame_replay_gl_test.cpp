// Frames left out when the window already shows them: sequences of frames
// drawn through the runtime (clears, quads, surfaces drawn into and
// composited, textures changed between and inside frames, read-backs,
// drawing on top of the last frame) give the same pixels after every frame
// with the recording as without it, and the frames that repeat a
// self-contained frame, or one that drew over targets it left as they were,
// are the only ones left out.
#include "platform/frame_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "platform/egl_context.h"
#include "platform/gl.h"
#include "runtime/core/console.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/stdlib/video_functions.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/loaded_game.h"

namespace kp = kvplatform;

namespace {

using kvtest::kBlack;
using kvtest::kBlue;
using kvtest::kGreen;
using kvtest::kRed;
using kvtest::kWhite;

constexpr int kFrames = 30;

// The fixture's drawing helpers, for the scenes below.
struct Pixels : kvtest::GLPixelFixture {
    using GLPixelFixture::kHeight;
    using GLPixelFixture::kWidth;
    using GLPixelFixture::Quad;
};

struct SScene {
    const char* name;
    // Draws frame `n` (the window's framebuffer bound before and after).
    std::function<void(int n, int surface, int picture)> draw;
    // Runs before frame `n`, outside it (may be empty).
    std::function<void(int n, int surface, int picture)> before;
    bool leavesFramesOut;      // some frames repeat a self-contained one
    bool cutsTargets = false;  // some frames draw a kept target only where it changed
};

class FrameReplay : public kvtest::GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(kvtest::LoadGame());  // the game's variable tables
        g_currSurfID = 0;
        g_GuiSpace.applicationSurface = kNoApplicationSurface;
        Draw_Alpha = 255;
        Draw_Color = 0xFFFFFFFFu;
        m_console = dbg_csol;
        dbg_csol = &g_dummyConsole;
    }
    void TearDown() override {
        kp::FrameReplay_Uninstall();
        if (m_console != nullptr) dbg_csol = m_console;
        while (StackSP > 0) VXKVL_surface_reset_target();
        GR_Surface_FreeAll();
        GLPixelFixture::TearDown();
    }

    // The window's pixels as they stand (read past the runtime's table, so
    // that reading is no GL call of the recording's).
    static std::vector<uint8_t> Window() {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, kp::EglContext_Framebuffer());
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The window after each frame of `scene`, with or without the recording.
    std::vector<std::vector<uint8_t>> Run(const SScene& scene, bool replay) {
        GR_Surface_FreeAll();
        if (replay) kp::FrameReplay_Install();  // before the surfaces, whose sizes it follows
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
        const int surface = GR_Surface_Create(kWidth / 2, kHeight / 2, -1, 6);
        const int picture = GR_Surface_Create(8, 8, -1, 6);
        EXPECT_TRUE(VXKVL_surface_set_target(picture, -1));
        GR_Draw_Clear(kGreen);
        VXKVL_surface_reset_target();
        Graphics::Flush();
        std::vector<std::vector<uint8_t>> frames;
        for (int n = 0; n < kFrames; ++n) {
            if (scene.before) {
                scene.before(n, surface, picture);
                Graphics::Flush();
            }
            kp::FrameReplay_BeginFrame(kp::EglContext_Framebuffer(), kWidth, kHeight);
            ResetView();
            scene.draw(n, surface, picture);
            Graphics::Flush();
            kp::FrameReplay_EndFrame(true);
            frames.push_back(Window());
        }
        m_counts = kp::FrameReplay_Counts();
        kp::FrameReplay_Uninstall();
        return frames;
    }

    kp::SFrameReplayCounts m_counts;
    tagIConsole* m_console = nullptr;
};

void Composite(int surface) {
    GR_Surface_DrawStretched(surface, 0, 0, float(Pixels::kWidth), float(Pixels::kHeight), 0xFFFFFF, 1);
}

// The surface blitted to the view's top left corner, one texel a pixel, its
// rows flipped as the window's projection shows them (the copy asks GL for
// the viewport on the way).
void CopyToOrigin(int surface) {
    Graphics::Flush();
    const Texture* texture = GR_Texture_Get_Surface(GR_Surface_Get_Texture(surface));
    ASSERT_NE(texture, nullptr);
    const int w = GR_Surface_Get_Width(surface), h = GR_Surface_Get_Height(surface);
    GLint viewport[4] = {0, 0, 0, 0};
    g_GL.glGetIntegerv(GL_VIEWPORT, viewport);
    const int x0 = viewport[0], y0 = viewport[1] + viewport[3];
    g_GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(texture->framebuffer));
    g_GL.glBlitFramebuffer(0, 0, w, h, x0, y0, x0 + w, y0 - h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g_GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
}

// A surface of the window's size, made before the first frame.
int s_windowSized = -1;
void MakeWindowSized(int n, int, int) {
    if (n == 0) s_windowSized = GR_Surface_Create(Pixels::kWidth, Pixels::kHeight, -1, 6);
}

// The picture redrawn (green, a red mark at `x`), shown in the surface
// beside a white quad, the surface composited in the cleared window.
void PictureInSurface(int surface, int picture, float x) {
    VXKVL_surface_set_target(picture, -1);
    GR_Draw_Clear(kGreen);
    Pixels::Quad(x, 0, x + 2, 2, kRed);
    VXKVL_surface_reset_target();
    VXKVL_surface_set_target(surface, -1);
    GR_Draw_Clear(kBlue);
    GR_Surface_DrawStretched(picture, 4, 4, 16, 16, 0xFFFFFF, 1);
    Pixels::Quad(24, 4, 28, 8, kWhite);
    VXKVL_surface_reset_target();
    GR_Draw_Clear(kBlack);
    Composite(surface);
}

// A cleared window with a quad, and with `another` a second quad after it.
void QuadThenAnother(bool another) {
    GR_Draw_Clear(kBlack);
    Pixels::Quad(8, 8, 24, 24, kRed);
    Graphics::Flush();
    if (another) Pixels::Quad(30, 30, 40, 40, kWhite);
}

const SScene kScenes[] = {
    {"TheSameFrame",
     [](int, int, int) {
         GR_Draw_Clear(kBlue);
         Pixels::Quad(8, 8, 24, 24, kRed);
     },
     nullptr, true},
    {"AQuadThatChangesColourEveryThirdFrame",
     [](int n, int, int) {
         GR_Draw_Clear(kBlack);
         Pixels::Quad(8, 8, 40, 40, (n / 3) % 2 == 0 ? kRed : kWhite);
     },
     nullptr, true},
    {"AQuadThatMovesEveryFrame",
     [](int n, int, int) {
         GR_Draw_Clear(kBlack);
         Pixels::Quad(float(n * 3), 8, float(n * 3 + 10), 18, kRed);
     },
     nullptr, false},
    {"AQuadThatMovesAndThenStandsStill",
     [](int n, int, int) {
         GR_Draw_Clear(kBlack);
         const float x = float(std::min(n, 12) * 3);
         Pixels::Quad(x, 8, x + 10, 18, kRed);
     },
     nullptr, true},
    {"ASurfaceDrawnIntoAndComposited",
     [](int n, int surface, int) {
         VXKVL_surface_set_target(surface, -1);
         GR_Draw_Clear(kBlue);
         Pixels::Quad(2, 2, 12, 12, n < 5 ? kRed : kGreen);
         VXKVL_surface_reset_target();
         GR_Draw_Clear(kBlack);
         Composite(surface);
     },
     nullptr, true},
    // Targets wholly cleared in each frame and drawn alike but for a part:
    // only that part is drawn again, the rest kept from the last frame.
    {"ASurfaceClearedEachFrameWithAQuadThatMoves",
     [](int n, int surface, int) {
         VXKVL_surface_set_target(surface, -1);
         GR_Draw_Clear(kBlue);
         Pixels::Quad(0, 0, 20, 20, 0x80FFFFFFu);
         Pixels::Quad(float(n % 6) * 4, 10, float(n % 6) * 4 + 6, 16, kRed);
         Pixels::Quad(18, 2, 30, 14, 0x8000FF00u);
         VXKVL_surface_reset_target();
         GR_Draw_Clear(kBlack);
         Composite(surface);
     },
     nullptr, false, true},
    {"ASurfaceShowingAPictureRedrawnEachFrame",
     [](int n, int surface, int picture) { PictureInSurface(surface, picture, float(n % 4) * 2); }, nullptr, false,
     true},
    // One batch of quads across the whole surface, one of them another
    // colour each frame, another quad put in its middle every third frame,
    // all under a translucent cover: only the quads that differ are drawn
    // again (the batch's box is the whole surface).
    {"ABatchOfQuadsAcrossASurfaceOneOfWhichChanges",
     [](int n, int surface, int) {
         VXKVL_surface_set_target(surface, -1);
         GR_Draw_Clear(kBlue);
         for (int i = 0; i < 64; ++i) {
             const float x = float(i % 8) * 4, y = float(i / 8) * 4;
             Pixels::Quad(x, y, x + 3, y + 3, i == (n * 9) % 64 ? kRed : 0x80FFFFFFu);
             if (i == 27 && n % 3 == 0) Pixels::Quad(13, 13, 18, 18, 0x8000FF00u);
         }
         Pixels::Quad(0, 0, 32, 32, 0x40FFFFFFu);
         VXKVL_surface_reset_target();
         GR_Draw_Clear(kBlack);
         Composite(surface);
     },
     nullptr, false, true},
    // Changes in two far corners, under two translucent covers: each is
    // drawn again in a box of its own, every pixel blended as often as
    // when the frame is drawn whole.
    {"TwoCornersOfASurfaceChangeUnderTranslucentCovers",
     [](int n, int surface, int) {
         VXKVL_surface_set_target(surface, -1);
         GR_Draw_Clear(kBlue);
         Pixels::Quad(0, 0, 4, 4, n % 2 == 0 ? kRed : kGreen);
         Pixels::Quad(12, 12, 20, 20, kWhite);
         Pixels::Quad(28, 28, 32, 32, n % 2 == 0 ? kGreen : kRed);
         Pixels::Quad(0, 0, 32, 32, 0x40FFFFFFu);
         Pixels::Quad(2, 2, 30, 30, 0x40FF0000u);
         VXKVL_surface_reset_target();
         GR_Draw_Clear(kBlack);
         Composite(surface);
     },
     nullptr, false, true},
    // A room pass into the application surface: its depth and stencil
    // cleared first, then its background covering it, then a quad that
    // moves: only where the quad was and is is drawn again.
    {"ASurfaceWhoseDepthIsClearedBeforeItsBackground",
     [](int n, int surface, int) {
         VXKVL_surface_set_target(surface, -1);
         Graphics::Clear(0, 1.0f, 0, eClear_Depth | eClear_Stencil);
         Pixels::Quad(0, 0, float(Pixels::kWidth), float(Pixels::kHeight), kBlue);
         Graphics::Flush();  // a batch of its own, as a background layer's
         Pixels::Quad(2, 2, 12, 12, 0x80FFFFFFu);
         Pixels::Quad(float(n % 6) * 4, 16, float(n % 6) * 4 + 6, 22, kRed);
         VXKVL_surface_reset_target();
         GR_Draw_Clear(kBlack);
         Composite(surface);
     },
     nullptr, false, true},
    // A picture redrawn alike in each frame but now and then, shown in a
    // surface: frames between the changes are left out, and the first frame
    // after them draws again where the picture changed.
    {"APictureThatChangesNowAndThenShownInASurface",
     [](int n, int surface, int picture) { PictureInSurface(surface, picture, float((n / 5) % 4) * 2); }, nullptr, true,
     true},
    // A surface never cleared, drawn over alike in every frame by a
    // translucent quad (its pixels change until the blend settles) and by a
    // picture that is drawn again at frame 25: its writes are left out only
    // while they would leave its pixels as they are.
    {"ASurfaceDrawnOverAlikeUntilItsPixelsSettle",
     [](int n, int surface, int picture) {
         if (n == 25) {
             VXKVL_surface_set_target(picture, -1);
             GR_Draw_Clear(kRed);
             VXKVL_surface_reset_target();
         }
         VXKVL_surface_set_target(surface, -1);
         Pixels::Quad(0, 0, 16, 16, 0x80FFFFFFu);
         GR_Surface_DrawStretched(picture, 20, 20, 8, 8, 0xFFFFFF, 1);
         VXKVL_surface_reset_target();
         GR_Draw_Clear(kBlack);
         Composite(surface);
         Pixels::Quad(float(n), 40, float(n + 4), 44, kWhite);
     },
     nullptr, false, true},
    {"TheWindowNotClearedUnderATranslucentQuad", [](int, int, int) { Pixels::Quad(0, 0, 32, 32, 0x20FFFFFFu); },
     nullptr, false},
    {"ASurfaceDrawnIntoWithoutAClear",
     [](int n, int surface, int) {
         VXKVL_surface_set_target(surface, -1);
         Pixels::Quad(float(n), 0, float(n + 1), 4, kWhite);
         VXKVL_surface_reset_target();
         GR_Draw_Clear(kBlack);
         Composite(surface);
     },
     nullptr, false},
    {"APictureChangedBetweenFrames",
     [](int, int, int picture) {
         GR_Draw_Clear(kBlack);
         Composite(picture);
     },
     [](int n, int, int picture) {
         if (n % 4 != 3) return;
         VXKVL_surface_set_target(picture, -1);
         GR_Draw_Clear(n % 8 == 3 ? kRed : kBlue);
         VXKVL_surface_reset_target();
     },
     true},
    {"APictureDrawnBeforeItIsShownInTheSameFrame",
     [](int n, int, int picture) {
         VXKVL_surface_set_target(picture, -1);
         GR_Draw_Clear(n < 6 ? kRed : kWhite);
         VXKVL_surface_reset_target();
         GR_Draw_Clear(kBlack);
         Composite(picture);
     },
     nullptr, true},
    {"APictureShownAndThenDrawnOver",
     [](int, int, int picture) {
         GR_Draw_Clear(kBlack);
         Composite(picture);
         VXKVL_surface_set_target(picture, -1);
         Pixels::Quad(0, 0, 4, 4, 0x40FFFFFFu);
         VXKVL_surface_reset_target();
     },
     nullptr, false},
    {"ASurfaceCopiedOverTheWholeWindow",
     [](int n, int, int) {
         VXKVL_surface_set_target(s_windowSized, -1);
         GR_Draw_Clear(kBlue);
         Pixels::Quad(2, 2, 12, 12, n < 5 ? kRed : kGreen);
         VXKVL_surface_reset_target();
         CopyToOrigin(s_windowSized);
     },
     MakeWindowSized, true},
    // A room's background layer: the surface is covered each frame by an
    // opaque quad, never cleared, then shown. Once two frames in a row leave
    // its pixels as they were, the frame is left out.
    {"ASurfaceCoveredWithoutAClearAndComposited",
     [](int n, int surface, int) {
         VXKVL_surface_set_target(surface, -1);
         Pixels::Quad(0, 0, float(Pixels::kWidth), float(Pixels::kHeight), n < 6 ? kRed : kBlue);
         Pixels::Quad(2, 2, 12, 12, kGreen);
         VXKVL_surface_reset_target();
         GR_Draw_Clear(kBlack);
         Composite(surface);
     },
     nullptr, true},
    {"ASurfaceDrawnIntoWithoutAClearAndCopiedOverTheWholeWindow",
     [](int, int, int) {
         VXKVL_surface_set_target(s_windowSized, -1);
         Pixels::Quad(0, 0, 32, 32, 0x20FFFFFFu);
         VXKVL_surface_reset_target();
         CopyToOrigin(s_windowSized);
     },
     MakeWindowSized, false},
    {"ASurfaceCopiedWhereAViewportThatMovesPutsIt",
     [](int n, int surface, int) {
         VXKVL_surface_set_target(surface, -1);
         GR_Draw_Clear(kRed);
         VXKVL_surface_reset_target();
         GR_Draw_Clear(kBlack);
         const int offset = (n / 3) % 2 == 0 ? 0 : 8;
         GR_D3D_Set_View_Port(offset, offset, Pixels::kWidth, Pixels::kHeight);
         CopyToOrigin(surface);
     },
     nullptr, true},
    {"APixelReadInTheFrame",
     [](int n, int surface, int) {
         VXKVL_surface_set_target(surface, -1);
         GR_Draw_Clear(n < 4 ? kRed : kBlue);
         VXKVL_surface_reset_target();
         RValue pixel{};
         GR_D3D_GetPixel(1, 1, &pixel);
         GR_Draw_Clear(kBlack);
         Composite(surface);
     },
     nullptr, false},
    {"AFrameThatChangesOnlyAfterItsFirstCalls",
     [](int n, int, int) {
         GR_Draw_Clear(kBlack);
         Pixels::Quad(0, 0, 32, 32, kRed);
         Graphics::Flush();
         Pixels::Quad(8, 8, 24, 24, (n / 3) % 2 == 0 ? 0x80FFFFFFu : 0x80FF0000u);
     },
     nullptr, true},
    // Frames whose calls are the start of the last frame's, or go on past its end.
    {"FramesEndingEarlierThanTheFirstTwo", [](int n, int, int) { QuadThenAnother(n < 2); }, nullptr, true},
    {"FramesEndingLaterThanTheFirstTwo", [](int n, int, int) { QuadThenAnother(n >= 2); }, nullptr, true},
    {"AClearThatChangesColourAfterTheLastQuery",
     [](int n, int, int) {
         GR_Draw_Clear(kBlack);
         Pixels::Quad(0, 0, 8, 8, kBlue);
         Graphics::Flush();
         GLint viewport[4] = {};
         g_GL.glGetIntegerv(GL_VIEWPORT, viewport);  // answered as the last frame's while its calls are the same
         Graphics::Flush();
         // Past the frame's last query: only its end compares these calls.
         const float red = (n / 3) % 2 == 0 ? 1.0f : 0.0f;
         g_GL.glClearColor(red, 0, 1, 1);
         g_GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
     },
     nullptr, true},
};

class FrameReplayScenes : public FrameReplay, public testing::WithParamInterface<SScene> {};

TEST_P(FrameReplayScenes, EveryFrameShowsWhatItDraws) {
    const SScene& scene = GetParam();
    const auto drawn = Run(scene, false);
    ASSERT_FALSE(HasFailure());
    const auto replayed = Run(scene, true);
    ASSERT_EQ(drawn.size(), replayed.size());
    for (size_t n = 0; n < drawn.size(); ++n) EXPECT_TRUE(drawn[n] == replayed[n]) << "frame " << n;
    // The scenes change what they show, so a frame left out wrongly shows.
    bool changes = false;
    for (size_t n = 1; n < drawn.size(); ++n) changes = changes || drawn[n] != drawn[n - 1];
    EXPECT_TRUE(changes || scene.leavesFramesOut);
    EXPECT_EQ(m_counts.executed + m_counts.skipped, uint64_t(kFrames));
    if (scene.leavesFramesOut)
        EXPECT_GT(m_counts.skipped, 0u);
    else
        EXPECT_EQ(m_counts.skipped, 0u);
    if (scene.cutsTargets) {
        EXPECT_GT(m_counts.clipped, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, FrameReplayScenes, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<SScene>& info) { return std::string(info.param.name); });

// The batch's quads (client arrays) drawn around a draw from a vertex
// buffer, whose attributes point into that buffer between them: every
// frame shows what it draws with the recording as without it, the buffer's
// quad included, and a draw after the frames finds the attributes where
// the runtime left them.
TEST_F(FrameReplay, BatchQuadsAroundAVertexBufferDraw) {
    struct SVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(SVertex) == 24);
    const uint32_t blue = 0xFFFF0000u;  // red, green, blue, alpha in memory
    const SVertex quad[6] = {{40, 4, 0, blue, 0, 0},  {56, 4, 0, blue, 1, 0}, {40, 20, 0, blue, 0, 1},
                             {40, 20, 0, blue, 0, 1}, {56, 4, 0, blue, 1, 0}, {56, 20, 0, blue, 1, 1}};
    VertexBuffer buffer;
    if (!buffer.Init(24, 6, 0)) GTEST_SKIP() << "no vertex buffers";
    buffer.UpdateFromBuffer(quad, int(sizeof quad));
    const SScene scene{"BatchQuadsAroundAVertexBufferDraw",
                       [&](int n, int, int) {
                           GR_Draw_Clear(kBlack);
                           Pixels::Quad(float(n % 5) * 4, 30, float(n % 5) * 4 + 6, 36, kRed);
                           Graphics::DrawArrayFromVB(PT_TRIANGLELIST, 6, 0, 24, nullptr, &buffer);
                           Pixels::Quad(4, 44, 12, 52, n % 2 == 0 ? kGreen : kWhite);
                           Pixels::Quad(20, 44, 28, 52, kGreen);
                       },
                       nullptr, false};
    const auto drawn = Run(scene, false);
    ASSERT_FALSE(HasFailure());
    const auto replayed = Run(scene, true);
    ASSERT_EQ(drawn.size(), replayed.size());
    for (size_t n = 0; n < drawn.size(); ++n) EXPECT_TRUE(drawn[n] == replayed[n]) << "frame " << n;
    EXPECT_EQ(m_counts.skipped, 0u);
    // The buffer's quad is in the last frame (row 0 of the read is the
    // window's bottom row).
    const auto& last = replayed.back();
    const size_t at = (size_t(kHeight - 1 - 12) * kWidth + 48) * 4;
    EXPECT_EQ(last[at + 2], 255) << "blue";
    EXPECT_EQ(last[at + 0], 0) << "red";
    // A frame after the recording's frames, drawn directly, finds the
    // runtime's own pointers.
    kp::FrameReplay_Install();
    for (int n = 0; n < 3; ++n) {
        kp::FrameReplay_BeginFrame(kp::EglContext_Framebuffer(), kWidth, kHeight);
        ResetView();
        scene.draw(n, 0, 0);
        Graphics::Flush();
        kp::FrameReplay_EndFrame(true);
    }
    kp::FrameReplay_Uninstall();
    ResetView();
    GR_Draw_Clear(kBlack);
    Pixels::Quad(0, 0, 16, 16, kRed);
    Graphics::Flush();
    const auto direct = Window();
    const size_t red = (size_t(kHeight - 1 - 8) * kWidth + 8) * 4;
    EXPECT_EQ(direct[red + 0], 255);
    EXPECT_EQ(direct[red + 2], 0);
}

// Clears made directly of small targets with the recording in place: a new
// surface, and a painted one cleared to nothing, show nothing over the
// window; a clear to a colour shows it; a large target the same.
TEST_F(FrameReplay, DirectClearsOfTargetsGiveTheirPixels) {
    kp::FrameReplay_Install();
    const auto shown = [&](int surface) {
        GR_Draw_Clear(kBlue);
        Composite(surface);
        Graphics::Flush();
        const auto window = Window();
        const size_t at = (size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
        return uint32_t(window[at]) | uint32_t(window[at + 1]) << 8 | uint32_t(window[at + 2]) << 16 | 0xFF000000u;
    };
    for (const int size : {16, 300}) {
        const int painted = GR_Surface_Create(size, size, -1, 6);
        EXPECT_EQ(shown(painted), kBlue) << size << ": new";
        ASSERT_TRUE(VXKVL_surface_set_target(painted, -1));
        GR_Draw_Clear(kRed);
        VXKVL_surface_reset_target();
        EXPECT_EQ(shown(painted), kRed) << size << ": painted";
        ASSERT_TRUE(VXKVL_surface_set_target(painted, -1));
        GR_Draw_Clear_Alpha(0, 0);
        VXKVL_surface_reset_target();
        EXPECT_EQ(shown(painted), kBlue) << size << ": cleared to nothing";
        ASSERT_TRUE(VXKVL_surface_set_target(painted, -1));
        GR_Draw_Clear_Alpha(0x00FF00, 0.5f);
        VXKVL_surface_reset_target();
        EXPECT_NE(shown(painted), kBlue) << size << ": cleared to half green";
        GR_Surface_Free(painted, false);
        // A surface made where the painted one was.
        EXPECT_EQ(shown(GR_Surface_Create(size, size, -1, 6)), kBlue) << size << ": made again";
    }
    kp::FrameReplay_Uninstall();
}

TEST_F(FrameReplay, ADisturbanceOrAQueryOutsideTheFramesMakesTheNextFrameDrawn) {
    const SScene still = kScenes[0];
    kp::FrameReplay_Install();
    auto frame = [&] {
        kp::FrameReplay_BeginFrame(kp::EglContext_Framebuffer(), kWidth, kHeight);
        ResetView();
        still.draw(0, -1, -1);
        Graphics::Flush();
        return kp::FrameReplay_EndFrame(true);
    };
    // Frames drawn before one is left out (at most 8).
    auto drawnBeforeOneIsLeftOut = [&] {
        int drawn = 0;
        while (drawn < 8 && frame()) ++drawn;
        return drawn;
    };
    // The first frames may set state the later ones find set already.
    EXPECT_LE(drawnBeforeOneIsLeftOut(), 4);
    EXPECT_FALSE(frame());
    kp::FrameReplay_Disturb();  // an expose, the platform's own drawing
    EXPECT_EQ(drawnBeforeOneIsLeftOut(), 2);
    g_GL.glGetError();  // any call of the runtime's outside a frame
    EXPECT_EQ(drawnBeforeOneIsLeftOut(), 2);
    // A frame that is not presented is made; the next ones are drawn again.
    kp::FrameReplay_BeginFrame(kp::EglContext_Framebuffer(), kWidth, kHeight);
    still.draw(0, -1, -1);
    Graphics::Flush();
    EXPECT_TRUE(kp::FrameReplay_EndFrame(false));
    EXPECT_EQ(drawnBeforeOneIsLeftOut(), 2);
    // Another size of the window.
    kp::FrameReplay_BeginFrame(kp::EglContext_Framebuffer(), kWidth - 1, kHeight);
    still.draw(0, -1, -1);
    Graphics::Flush();
    EXPECT_TRUE(kp::FrameReplay_EndFrame(true));
}

// Frames left out one after another each begin from the state the driver
// still holds; state the platform changes past the table (announced by a
// disturbance) is followed: here a surface's texture bound to a unit the
// frames never bind, so that drawing into the surface also samples it, which
// no frame left out may do.
TEST_F(FrameReplay, StateChangedPastTheTableIsReadAgainAfterADisturbance) {
    const SScene& scene = kScenes[4];  // a surface drawn into and composited
    GR_Surface_FreeAll();
    kp::FrameReplay_Install();
    const int surface = GR_Surface_Create(kWidth / 2, kHeight / 2, -1, 6);
    Graphics::Flush();
    auto frame = [&] {
        kp::FrameReplay_BeginFrame(kp::EglContext_Framebuffer(), kWidth, kHeight);
        ResetView();
        scene.draw(10, surface, -1);
        Graphics::Flush();
        return kp::FrameReplay_EndFrame(true);
    };
    int drawn = 0;
    while (drawn < 8 && frame()) ++drawn;
    ASSERT_LE(drawn, 4);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame()) << "left out, each from the state read before";
    const Texture* texture = GR_Texture_Get_Surface(GR_Surface_Get(surface)->colourTexture);
    ASSERT_NE(texture, nullptr);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE7);
    glBindTexture(GL_TEXTURE_2D, texture->texture);
    glActiveTexture(GLenum(active));
    kp::FrameReplay_Disturb();
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(frame()) << "drawn into while sampled: drawn " << i;
    glActiveTexture(GL_TEXTURE7);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GLenum(active));
    kp::FrameReplay_Disturb();
    drawn = 0;
    while (drawn < 8 && frame()) ++drawn;
    EXPECT_LE(drawn, 4) << "left out again once the unit is free";
}

// A surface made between frames (the last one made freed), as a view that
// pages makes its items' surfaces, beside a picture redrawn only now and then
// and a quad that moves every frame: what the driver said of the picture's
// framebuffer stands, so a new surface costs the frames no more than the
// disturbance it is (the frame after it drawn whole): the frame that next
// draws into the picture is still cut to what changed.
TEST_F(FrameReplay, ASurfaceMadeBetweenFramesLeavesWhatIsKnownOfTheOthers) {
    int made = -1;
    bool make = true;
    const SScene scene{"ASurfaceMadeBetweenFrames",
                       [](int n, int surface, int picture) {
                           if (n % 4 == 2) {
                               VXKVL_surface_set_target(picture, -1);
                               GR_Draw_Clear(n % 8 == 2 ? kRed : kBlue);
                               VXKVL_surface_reset_target();
                           }
                           VXKVL_surface_set_target(surface, -1);
                           GR_Draw_Clear(kBlack);
                           GR_Surface_DrawStretched(picture, 4, 4, 8, 8, 0xFFFFFF, 1);
                           VXKVL_surface_reset_target();
                           GR_Draw_Clear(kBlack);
                           Composite(surface);
                           Pixels::Quad(float(n), 40, float(n + 4), 44, kWhite);
                       },
                       [&](int n, int, int) {
                           if (n % 4 != 0) return;
                           if (!make) return kp::FrameReplay_Disturb();
                           if (made >= 0) GR_Surface_Free(made, false);
                           made = GR_Surface_Create(8, 8, -1, 6);
                       },
                       false};
    const auto drawn = Run(scene, false);
    ASSERT_FALSE(HasFailure());
    made = -1;
    const auto replayed = Run(scene, true);
    const uint64_t cutWithSurfaces = m_counts.clipped;
    ASSERT_EQ(drawn.size(), replayed.size());
    for (size_t n = 0; n < drawn.size(); ++n) EXPECT_TRUE(drawn[n] == replayed[n]) << "frame " << n;
    EXPECT_EQ(m_counts.skipped, 0u);
    make = false;
    Run(scene, true);
    EXPECT_GT(m_counts.clipped, uint64_t(kFrames / 2));
    EXPECT_EQ(cutWithSurfaces, m_counts.clipped) << "frames cut to what changed";
}

TEST_F(FrameReplay, CallsOfAnotherThreadGoToTheDriver) {
    kp::FrameReplay_Install();
    auto frame = [&](bool withWorker) {
        kp::FrameReplay_BeginFrame(kp::EglContext_Framebuffer(), kWidth, kHeight);
        ResetView();
        kScenes[0].draw(0, -1, -1);
        // A thread with no context of the main thread's: its calls reach
        // the driver (doing nothing there) and nothing of the recording.
        if (withWorker)
            std::thread([] {
                g_GL.glGetError();
                g_GL.glClear(GL_COLOR_BUFFER_BIT);
            }).join();
        Graphics::Flush();
        return kp::FrameReplay_EndFrame(true);
    };
    int drawn = 0;
    while (drawn < 8 && frame(false)) ++drawn;
    EXPECT_LE(drawn, 4);
    EXPECT_FALSE(frame(true));
}

TEST_F(FrameReplay, UninstallingGivesTheDriversEntriesBack) {
    const GLEntryPoints before = g_GL;
    kp::FrameReplay_Install();
    EXPECT_TRUE(kp::FrameReplay_Installed());
    EXPECT_NE(g_GL.glDrawArrays, before.glDrawArrays);
    kp::FrameReplay_Uninstall();
    EXPECT_FALSE(kp::FrameReplay_Installed());
    EXPECT_EQ(g_GL.glDrawArrays, before.glDrawArrays);
    EXPECT_EQ(g_GL.glGetError, before.glGetError);
}

}  // namespace
