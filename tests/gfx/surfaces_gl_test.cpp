// Surfaces on a real context: the table (ids, depth, sizes), the target
// stack (pushes, rebinds, errors, cameras and views restored), drawing into
// a surface and drawing it, first clears, pixel reads at the edges, freeing,
// and the buffer layer's surface hooks.
#include "runtime/gfx/surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl.h"
#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/core/bitmap.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/stdlib/video_functions.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

using kvtest::ErrorOf;
using kvtest::kBlack;
using kvtest::kBlue;
using kvtest::kGreen;
using kvtest::kRed;
using kvtest::kWhite;
using kvtest::SImage;

constexpr char kStackFull[] =
    "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
constexpr char kUnbalanced[] = "Unbalanced surface stack. you are trying to pop a surface that has not been set.";

// Every case on both stand-ins for the window: an FBO, and a pbuffer that
// keeps its pixels as a real window does (where the rasteriser is on the
// CPU, RGBA8 surfaces are then stored in its channel order).
class Surfaces : public kvtest::GLPixelFixture, public testing::WithParamInterface<kvplatform::EglWindow> {
protected:
    void SetUp() override {
        OpenContext(kWidth, kHeight, GetParam());
        if (HasFatalFailure()) return;
        ASSERT_TRUE(kvtest::LoadGame());  // the game's variable tables: script errors are thrown
        g_currSurfID = 0;
        g_createsurfacedepthbuffers = true;
        g_GuiSpace.applicationSurface = kNoApplicationSurface;
        g_CoordFixScaleX = g_CoordFixScaleY = 0;
        g_GLCoordFixScaleY = -1;
        Draw_Alpha = 255;
        Draw_Color = 0xFFFFFFFFu;
        m_console = dbg_csol;
        dbg_csol = &m_capture;
    }
    void TearDown() override {
        if (m_console != nullptr) dbg_csol = m_console;
        while (StackSP > 0) VXKVL_surface_reset_target();
        for (int stage = 1; stage < 4; ++stage) currenttargets[stage] = -1;
        GR_Surface_FreeAll();
        g_BufferGraphics = SBufferGraphicsServices();
        g_VideoSurfaces = SVXVideoSurfaces();
        GLPixelFixture::TearDown();
    }
    static void Fill(uint32_t colourWithAlpha) { GR_Draw_Clear(colourWithAlpha); }

    kvtest::CaptureConsole m_capture;
    tagIConsole* m_console = nullptr;
};

TEST_P(Surfaces, IdsSizesAndDepth) {
    EXPECT_EQ(GR_Surface_Create(8, 8, -1, 6), 0);
    EXPECT_EQ(GR_Surface_Create(8, 8, -1, 6), 1);
    EXPECT_EQ(GR_Surface_Create(8, 8, -1, 6), 2);
    GR_Surface_Free(1, false);
    EXPECT_FALSE(GR_Surface_Exists(1));
    EXPECT_EQ(GR_Surface_Create(8, 8, -1, 6), 3);
    EXPECT_TRUE(GR_Surface_Has_Depth(3));

    g_createsurfacedepthbuffers = false;
    const int flat = GR_Surface_Create(8, 4, -1, 6);
    EXPECT_FALSE(GR_Surface_Has_Depth(flat));
    EXPECT_EQ(GR_Surface_Get_Texture_Depth(flat), -1);
    EXPECT_EQ(GR_Surface_Get_Height(flat), 4);
    EXPECT_EQ(GR_Surface_Get_Format(flat), 6);
    EXPECT_EQ(GR_Surface_Get_Width(77), -1);

    // Sizes the device cannot hold fail and leave no record; a failed resize
    // deletes the surface.
    const int count = GR_Surface_Count();
    for (auto [w, h] :
         {std::pair{MAX_TEXTURE_SIZE + 1, 8}, std::pair{8, 0}, std::pair{-4, 8}, std::pair{1 << 20, 1 << 20}})
        EXPECT_EQ(GR_Surface_Create(w, h, -1, 6), -1) << w << " x " << h;
    EXPECT_EQ(GR_Surface_Count(), count);
    EXPECT_FALSE(GR_Surface_Resize(flat, MAX_TEXTURE_SIZE + 1, 8));
    EXPECT_FALSE(GR_Surface_Exists(flat));
}

// Shutting the texture table down takes the surface records with it, as
// they are: the target set is not reset.
TEST_P(Surfaces, EndingTheTextureTableForgetsTheSurfacesAsTheyAre) {
    const int id = GR_Surface_Create(8, 8, -1, 6);
    GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(VXKVL_surface_set_target(id, -1));
    const int saved = countRenderBufferStack();
    GR_Texture_End();
    EXPECT_EQ(GR_Surface_Count(), 0);
    EXPECT_EQ(StackSP, 1);
    EXPECT_EQ(countRenderBufferStack(), saved);
}

// The surface's storage: the unsized RGBA in the window's channel order on
// a CPU rasteriser under a window that keeps blue, green, red, alpha, RGBA8
// elsewhere; 8 bits a channel either way.
TEST_P(Surfaces, StorageFollowsTheWindowsChannelOrder) {
    EXPECT_EQ(g_WindowStoresBGRA, GetParam() == kvplatform::EglWindow::kPbuffer);
    const int s = GR_Surface_Create(8, 8, -1, 6);
    const RTexture* entry = GR_Texture_Get(GR_Surface_Get_Texture(s), false, false, false, true);
    ASSERT_NE(entry, nullptr);
    Graphics::Flush();
    g_GL.glBindTexture(GL_TEXTURE_2D, entry->texture->texture);
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, g_RasterisesOnCpu && g_WindowStoresBGRA ? GL_RGBA : GL_RGBA8);
    for (GLenum size : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE}) {
        GLint bits = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, size, &bits);
        EXPECT_EQ(bits, 8) << size;
    }
    g_GL.glBindTexture(GL_TEXTURE_2D, 0);
    SetLastTextureDirty();
}

TEST_P(Surfaces, SettingTheSameTargetTwicePushesTwiceAndRebindsOnce) {
    const int s = GR_Surface_Create(16, 16, -1, 6);
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    kvtest::GLCallLog log;
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    EXPECT_EQ(StackSP, 2);
    EXPECT_TRUE(log.Of("glBindFramebuffer").empty());
    EXPECT_TRUE(VXKVL_surface_reset_target());
    EXPECT_EQ(VXKVL_surface_get_target(), s);  // still drawing into it
    EXPECT_TRUE(log.Of("glBindFramebuffer").empty());
    EXPECT_TRUE(VXKVL_surface_reset_target());
    EXPECT_EQ(VXKVL_surface_get_target(), -1);
    EXPECT_EQ(g_RenderTargetActive, 1);
    EXPECT_EQ(ErrorOf([] { VXKVL_surface_reset_target(); }), kUnbalanced);
}

TEST_P(Surfaces, StackLimitsStagesAndMissingSurfaces) {
    const int a = GR_Surface_Create(8, 8, -1, 6), b = GR_Surface_Create(8, 8, -1, 6);
    for (int i = 0; i < kSurfaceStackMax; ++i) ASSERT_TRUE(VXKVL_surface_set_target(i % 2 == 0 ? a : b, -1)) << i;
    EXPECT_EQ(ErrorOf([a] { VXKVL_surface_set_target(a, -1); }), kStackFull);
    EXPECT_EQ(StackSP, kSurfaceStackMax);
    while (StackSP > 0) ASSERT_TRUE(VXKVL_surface_reset_target());

    EXPECT_EQ(ErrorOf([] { VXKVL_surface_set_target(42, -1); }), "Trying to set a surface target that does not exist.");
    EXPECT_EQ(ErrorOf([a] { VXKVL_surface_set_target(a, 42); }),
              "Trying to use a depth buffer of a surface target that does not exist.");

    EXPECT_EQ(ErrorOf([a] { EXPECT_FALSE(VXKVL_surface_set_target_ext(4, a, -1)); }), "");
    EXPECT_NE(m_capture.text.find("surface_set_target failing as stage not valid 4 0"), std::string::npos);
    EXPECT_EQ(VXKVL_surface_get_target_ext(4), -1);

    ASSERT_TRUE(VXKVL_surface_set_target(a, -1));
    ASSERT_TRUE(VXKVL_surface_set_target_ext(1, b, -1));
    EXPECT_EQ(StackSP, 1);  // extra colour targets are not pushed
    EXPECT_EQ(VXKVL_surface_get_target_ext(1), b);
    EXPECT_TRUE(FindActiveSurface(b));
    EXPECT_TRUE(VXKVL_surface_reset_target());
    EXPECT_EQ(VXKVL_surface_get_target_ext(1), -1);  // the entry held the targets before
}

TEST_P(Surfaces, ResizeKeepsIdAndFormatButNotWhileTargeted) {
    const int s = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    EXPECT_EQ(ErrorOf([s] { GR_Surface_Resize(s, 16, 16); }),
              "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
              "surface stack.");
    EXPECT_EQ(GR_Surface_Get_Width(s), 8);
    ASSERT_TRUE(VXKVL_surface_reset_target());
    EXPECT_TRUE(GR_Surface_Resize(s, 16, 12));
    EXPECT_EQ(GR_Surface_Get_Width(s), 16);
    EXPECT_EQ(GR_Surface_Get_Height(s), 12);
    EXPECT_EQ(GR_Surface_Get_Format(s), 6);
}

// A surface is cleared to transparent black when first set; what is drawn
// into it comes out the right way up where the surface is drawn.
TEST_P(Surfaces, DrawnIntoAndDrawnOnTheWindow) {
    const int s = GR_Surface_Create(16, 16, -1, 6);
    const int inner = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    VXKVL_draw_set_colour(0x0000FF);
    VXKVL_draw_rectangle(0, 0, 8, 4, false);  // red band at the top
    ASSERT_TRUE(VXKVL_surface_set_target(inner, -1));
    Fill(kBlue);
    ASSERT_TRUE(VXKVL_surface_reset_target());
    GR_Surface_DrawSimple(inner, 8, 8);  // blue square at the bottom right, after the nested target
    ASSERT_TRUE(VXKVL_surface_reset_target());

    ResetView();
    GR_Surface_DrawSimple(s, 20, 30);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(20, 30, 28, 34, kRed);
    expected.FillRect(28, 38, 36, 46, kBlue);
    ExpectImage(expected, 0, false);

    // Stretched to 32 x 32; width 0 draws nothing.
    Fill(kBlack);
    GR_Surface_DrawStretched(s, 0, 0, 32, 32, 0xFFFFFF, 1.0f);
    const int before = g_CurrentVertexCount;
    GR_Surface_DrawStretched(s, 0, 0, 0, 32, 0xFFFFFF, 1.0f);
    EXPECT_EQ(g_CurrentVertexCount, before);
    SImage stretched(kWidth, kHeight, kBlack);
    stretched.FillRect(0, 0, 16, 8, kRed);
    stretched.FillRect(16, 16, 32, 32, kBlue);
    ExpectImage(stretched, 0, false);

    EXPECT_EQ(ErrorOf([] { VXKVL_draw_surface_part_ext(99, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1); }),
              "Trying to use non-existing surface.");
}

// The draw alpha blends a drawn surface over what is below it.
TEST_P(Surfaces, DrawAlphaBlendsTheSurface) {
    const int s = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    Fill(kBlue);
    ASSERT_TRUE(VXKVL_surface_reset_target());
    ResetView();
    Fill(kWhite);
    Draw_Alpha = 128;
    GR_Surface_DrawSimple(s, 4, 4);
    Draw_Alpha = 255;
    const SImage image = ReadBack();
    const uint8_t* p = image.At(6, 6);
    EXPECT_NEAR(p[0], 127, 2);
    EXPECT_NEAR(p[1], 127, 2);
    EXPECT_EQ(p[2], 255);
}

// A texel times a vertex colour blends into a surface as onto the window:
// the draw alpha, a colour's alpha and a grey colour. (A CPU rasteriser's
// fast path for blue-first textures and targets drew such quads as nothing.)
TEST_P(Surfaces, DrawAlphaAndColourBlendTheSurfaceIntoASurface) {
    const int s = GR_Surface_Create(8, 8, -1, 6);
    const int target = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    Fill(kBlue);
    ASSERT_TRUE(VXKVL_surface_reset_target());
    const struct {
        const char* name;
        std::function<void()> draw;
        int rgba[4];
    } cases[] = {
        {"at the draw alpha",
         [s] {
             VXKVL_draw_set_alpha(0.5f);
             GR_Surface_DrawSimple(s, 0, 0);
             VXKVL_draw_set_alpha(1);
         },
         {128, 128, 255, 191}},
        {"at its own alpha", [s] { GR_Surface_Draw(s, 0, 0, 1, 1, 0, 0xFFFFFF, 0.5f); }, {128, 128, 255, 191}},
        {"grey", [s] { GR_Surface_Draw(s, 0, 0, 1, 1, 0, 0x808080, 1); }, {0, 0, 128, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(VXKVL_surface_set_target(target, -1));
        Fill(kWhite);
        c.draw();
        ASSERT_TRUE(VXKVL_surface_reset_target());
        Graphics::Flush();
        uint8_t* p = Graphics::Surface_GrabRect(GR_Texture_Get_Surface(GR_Surface_Get_Texture(target)), 2, 2, 1, 1);
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], c.rgba[i], 2) << "channel " << i;
        KV_FREE(p);
    }
}

// Where the copy takes the place of the white quad it writes exactly what the
// quad draws, alpha included; wherever a placement or state would make the
// quad draw anything else it refuses and draws nothing.
TEST_P(Surfaces, CopyStretchedWritesWhatTheQuadDrawsOrNothing) {
    const int s = GR_Surface_Create(24, 16, -1, 6);
    std::vector<uint8_t> texels(24 * 16 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 37 + i / 4 * 11 + 5);
    Graphics::Surface_SetRect(texels.data(), GR_Texture_Get_Surface(GR_Surface_Get_Texture(s)), 0, 0, 24, 16);
    auto set = [](uint32_t state, uint32_t value) { return [=] { g_States.SetRenderState(state, value); }; };
    const struct {
        const char* name;
        float x, y, w, h;
        std::function<void()> setup;
        bool copies;
    } cases[] = {
        {"at the origin", 0, 0, 24, 16, nullptr, true},
        {"at whole pixels", 13, 40, 24, 16, nullptr, true},
        {"turned half round", 13, 40, 24, 16, [] { GR_D3D_Set_View_Area(0, 0, 64, 64, 180); }, true},
        {"filtered", 5, 6, 24, 16,
         [] {
             g_States.SetSamplerState(0, eSamp_MagFilter, 1);
             g_States.SetSamplerState(0, eSamp_MinFilter, 1);
         },
         true},
        {"half a pixel over", 0.5f, 0, 24, 16, nullptr, false},
        {"stretched", 0, 0, 48, 32, nullptr, false},
        {"a quarter turn", 13, 20, 24, 16, [] { GR_D3D_Set_View_Area(0, 0, 64, 64, 90); }, false},
        {"past the viewport", 48, 0, 24, 16, nullptr, false},
        {"inside a smaller viewport only in part", 0, 0, 24, 16, [] { GR_D3D_Set_View_Port(0, 0, 16, 64); }, false},
        {"blended", 0, 0, 24, 16, set(eRS_AlphaBlendEnable, 1), false},
        {"alpha tested", 0, 0, 24, 16, set(eRS_AlphaTestEnable, 1), false},
        {"fogged", 0, 0, 24, 16, set(eRS_FogEnable, 1), false},
        {"culled", 0, 0, 24, 16, set(eRS_CullMode, 2), false},
        {"red and green only", 0, 0, 24, 16, set(eRS_ColorWriteEnable, 3), false},
        {"depth tested", 0, 0, 24, 16, set(eRS_ZEnable, 1), false},
        {"stencil tested", 0, 0, 24, 16, set(eRS_StencilEnable, 1), false},
        {"marked vertices", 0, 0, 24, 16, [] { g_MarkVerts = true; }, false},
        {"under a scissor cutting it", 13, 40, 24, 16, [] { Graphics::ScissorRect(20, 44, 30, 8); }, true},
    };
    // Both ways of copying: one flipped copy, and one copy a row where the
    // driver rasterises on the CPU.
    const bool onCpu = g_RasterisesOnCpu;
    for (bool rows : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rows ? ", row by row" : ", at once"));
            g_RasterisesOnCpu = rows;
            ResetView();
            g_States.SaveStates();
            g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
            if (c.setup) c.setup();
            Fill(0x80402010u);
            const SImage cleared = ReadBack();
            GR_Surface_DrawStretched(s, c.x, c.y, c.w, c.h, 0xFFFFFF, 1);
            const SImage quad = ReadBack();
            Fill(0x80402010u);
            const bool copied = GR_Surface_CopyStretched(s, c.x, c.y, c.w, c.h);
            EXPECT_EQ(copied, c.copies);
            CompareImages(ReadBack(), copied ? quad : cleared, 0, true);
            g_MarkVerts = false;
            g_States.RestoreStates(true);
        }
    g_RasterisesOnCpu = onCpu;
    // Never into a surface.
    ResetView();
    const int target = GR_Surface_Create(64, 64, -1, 6);
    ASSERT_TRUE(VXKVL_surface_set_target(target, -1));
    EXPECT_FALSE(GR_Surface_CopyStretched(s, 0, 0, 24, 16));
    ASSERT_TRUE(VXKVL_surface_reset_target());
}

// A part of (-2, -2, 4, 4): the first two rows and columns are transparent,
// the lower right 2 x 2 is the surface's top left.
TEST_P(Surfaces, ScreenshotPartsOutsideTheSurfaceAreTransparent) {
    const int s = GR_Surface_Create(10, 10, -1, 6);
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    Fill(kBlue);
    VXKVL_draw_set_colour(0x0000FF);
    VXKVL_draw_rectangle(0, 0, 2, 2, false);
    ASSERT_TRUE(VXKVL_surface_reset_target());

    IBitmap* bitmap = GR_Surface_Screenshot_Part(s, -2, -2, 4, 4);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 4);
    int stride = 0;
    const auto* bits = static_cast<const uint8_t*>(bitmap->LockBits(0, nullptr, &stride));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint32_t pixel;
            memcpy(&pixel, bits + y * stride + x * 4, 4);
            EXPECT_EQ(pixel, x >= 2 && y >= 2 ? kRed : 0u) << x << ", " << y;
        }
    bitmap->UnlockBits(nullptr);
    delete bitmap;

    IBitmap* inside = GR_Surface_Screenshot_Part(s, 8, 8, 2, 2);
    ASSERT_NE(inside, nullptr);
    uint32_t corner;
    memcpy(&corner, inside->LockBits(0, nullptr, nullptr), 4);
    EXPECT_EQ(corner, kBlue);
    delete inside;
    EXPECT_EQ(GR_Surface_Screenshot_Part(s, 0, 0, MAX_TEXTURE_SIZE + 1, 1), nullptr);

    const int wide = GR_Surface_Create(4, 4, -1, 14);
    if (wide < 0) GTEST_SKIP() << "no rgba16float surfaces on this device";
    EXPECT_EQ(GR_Surface_Screenshot_Part(wide, 0, 0, 4, 4), nullptr);
    EXPECT_NE(m_capture.text.find("can't add surface with format surface_rgba16float, must be surface_rgba8unorm"),
              std::string::npos);
}

// Without the camera table's hooks (gfx alone) a reset gives the view area
// back as it was when the target was set.
TEST_P(Surfaces, ResetRestoresTheViewThatWasCurrent) {
    // Another suite's game start-up may have left the scene's hooks in.
    const SSurfaceCameraHooks savedHooks = g_SurfaceCameraHooks;
    void (*const savedGuiView)() = g_pSetGuiView;
    g_SurfaceCameraHooks = SSurfaceCameraHooks{};
    g_pSetGuiView = nullptr;
    const int s = GR_Surface_Create(16, 16, -1, 6);
    ResetView();
    vxMatrix before;
    Graphics::GetMatrix(eMT_View, before.m);
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    ASSERT_TRUE(VXKVL_surface_reset_target());
    vxMatrix after;
    Graphics::GetMatrix(eMT_View, after.m);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after.m[i], before.m[i]) << i;
    EXPECT_EQ(g_ViewPortW, kWidth);
    // And the pixels agree: a quad over the whole view covers the window.
    Quad(0, 0, kWidth, kHeight, kRed);
    ExpectImage(SImage(kWidth, kHeight, kRed));

    // The last reset of the GUI pass goes back to the GUI view.
    const SVXGuiSpace savedGui = g_GuiSpace;
    GuiSpace_SetSize(100, 50);
    g_GuiSpace.inGuiZone = true;
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    ASSERT_TRUE(VXKVL_surface_reset_target());
    EXPECT_EQ(g_ViewPortW, kWidth);
    EXPECT_FLOAT_EQ(g_ViewAreaW, 100);
    EXPECT_FLOAT_EQ(g_ViewAreaH, 50);
    g_GuiSpace = savedGui;
    g_SurfaceCameraHooks = savedHooks;
    g_pSetGuiView = savedGuiView;
}

// Freeing a surface's textures leaves no index behind that a later surface's
// textures could take.
// Each way a record leaves the table, right after a look-up found it: the
// surface is gone at once, and stays gone after others are made and found.
TEST_P(Surfaces, ASurfaceIsGoneForLookUpsOnceItsRecordLeaves) {
    const char* ways[] = {"freed", "all freed", "a failed resize"};
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(ways[way]);
        const int id = GR_Surface_Create(8, 8, -1, 6);
        ASSERT_GE(id, 0);
        ASSERT_EQ(GR_Surface_Get_Width(id), 8);
        if (way == 0)
            GR_Surface_Free(id, true);
        else if (way == 1)
            GR_Surface_FreeAll();
        else
            EXPECT_FALSE(GR_Surface_Resize(id, MAX_TEXTURE_SIZE + 1, 8));
        EXPECT_FALSE(GR_Surface_Exists(id));
        EXPECT_EQ(GR_Surface_Get_Width(id), -1);
        const int next = GR_Surface_Create(4, 2, -1, 6);
        EXPECT_EQ(GR_Surface_Get_Height(next), 2);
        EXPECT_FALSE(GR_Surface_Exists(id));
        GR_Surface_Free(next, true);
    }
}

TEST_P(Surfaces, FreeingTexturesLeavesNoStaleIndex) {
    const int a = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(GR_Texture_Free_Only(a));
    EXPECT_EQ(GR_Surface_Get_Width(a), 0);
    const int b = GR_Surface_Create(8, 8, -1, 6);
    const int bColour = GR_Surface_Get_Texture(b), bDepth = GR_Surface_Get_Texture_Depth(b);
    GR_Surface_Free(a, true);
    EXPECT_NE(GR_Texture_Get_Surface(bColour), nullptr);
    EXPECT_NE(GR_Texture_Get_Surface(bDepth), nullptr);

    // A surface that is the current target is reset before it goes.
    ASSERT_TRUE(VXKVL_surface_set_target(b, -1));
    GR_Surface_Free(b, true);
    EXPECT_EQ(StackSP, 0);
    EXPECT_EQ(g_RenderTargetActive, 1);

    const int app = GR_Surface_Create(20, 10, -1, 6);
    g_GuiSpace.applicationSurface = app;
    GR_Surface_Free(app, false);  // kept without force
    EXPECT_TRUE(GR_Surface_Exists(app));
    g_GuiSpace.applicationWidth = 20;
    GR_Surface_FreeAll();
    EXPECT_EQ(g_GuiSpace.applicationSurface, kNoApplicationSurface);
    EXPECT_EQ(GR_Surface_Get_Width(kNoApplicationSurface), 20);
    EXPECT_EQ(GR_Surface_Count(), 0);
}

TEST_P(Surfaces, BufferAndVideoHooks) {
    InstallSurfaceServices();
    const int s = GR_Surface_Create(2, 2, -1, 6);
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    Fill(kRed);
    ASSERT_TRUE(VXKVL_surface_reset_target());
    Buffer_Standard buffer(0, eBuffer_Format_Grow, 1);
    buffer.GetSurface(s);
    ASSERT_EQ(buffer.m_usedSize, 16u);
    uint32_t pixel;
    memcpy(&pixel, buffer.m_pData + 12, 4);
    EXPECT_EQ(pixel, kRed);

    // Written back and read through a bitmap.
    for (int i = 0; i < 4; ++i) memcpy(buffer.m_pData + i * 4, &kBlue, 4);
    buffer.SetSurface(s, 0);
    IBitmap* bitmap = GR_Surface_Screenshot_Part(s, 0, 0, 2, 2);
    ASSERT_NE(bitmap, nullptr);
    memcpy(&pixel, bitmap->LockBits(0, nullptr, nullptr), 4);
    EXPECT_EQ(pixel, kBlue);
    delete bitmap;

    const int video = g_VideoSurfaces.create(4, 4, 6, true);
    EXPECT_TRUE(g_VideoSurfaces.exists(video));
    EXPECT_FALSE(GR_Surface_Has_Depth(video));
    EXPECT_TRUE(g_createsurfacedepthbuffers);
    g_VideoSurfaces.free(video);
    EXPECT_FALSE(g_VideoSurfaces.exists(video));
}

// video_draw's frame surface: while the video's size is unknown the 1 x 1
// surface has depth buffers as the depth switch says; the surface of the
// known size never has them, and the switch is left as the script set it.
TEST_P(Surfaces, VideoFrameSurfacesFollowTheDepthSwitchUntilTheSizeIsKnown) {
    InstallSurfaceServices();
    static int width = 0;
    g_VideoPlayer.ready = [] { return 0; };
    g_VideoPlayer.status = [] { return 2; };
    g_VideoPlayer.size = [](int* w, int* h) { *w = *h = width; };
    g_VideoPlayer.draw = [](void*, int, int) { return 1; };
    const auto frameSurface = [] {
        RValue result;
        result.kind = VALUE_UNDEFINED;
        F_video_draw(result, nullptr, nullptr, 0, nullptr);
        const int id = int(int32_t(uint32_t(result.pRefArray->m_Array[1].v64)));
        FREE_RValue(&result);
        return id;
    };
    for (const bool depthSwitch : {false, true}) {
        SCOPED_TRACE(depthSwitch);
        VideoFunctions_Reset();
        width = 0;
        g_createsurfacedepthbuffers = depthSwitch;
        const int unsized = frameSurface();
        ASSERT_TRUE(GR_Surface_Exists(unsized));
        EXPECT_EQ(GR_Surface_Has_Depth(unsized), depthSwitch);
        width = 4;
        const int sized = frameSurface();
        ASSERT_TRUE(GR_Surface_Exists(sized));
        EXPECT_FALSE(GR_Surface_Has_Depth(sized));
        EXPECT_EQ(g_createsurfacedepthbuffers, depthSwitch);
    }
    VideoFunctions_Reset();
    g_VideoPlayer = SVXVideoPlayer();
}

// The pixel at (x, y) of a surface's colour (0 when unreadable).
uint32_t PixelOf(int s, int x, int y) {
    uint8_t* pixel = Graphics::Surface_GrabRect(GR_Texture_Get_Surface(GR_Surface_Get_Texture(s)), x, y, 1, 1);
    uint32_t value = 0;
    if (pixel != nullptr) memcpy(&value, pixel, 4);
    KV_FREE(pixel);
    return value;
}
uint32_t CentrePixel(int s) { return PixelOf(s, 8, 8); }

Texture* DepthOf(int s) { return GR_Texture_Get_Surface(GR_Surface_Get_Texture_Depth(s)); }

// A surface made with depth has its depth buffer's storage from the start,
// attached to its framebuffer whenever it is the target; freeing the
// surface deletes it.
TEST_P(Surfaces, DepthBuffersComeAndGoWithTheirSurface) {
    const int s = GR_Surface_Create(16, 12, -1, 6);
    Texture* depth = DepthOf(s);
    ASSERT_NE(depth, nullptr);
    const GLuint name = depth->texture;
    ASSERT_NE(name, GLuint(-1));
    GLint width = 0, height = 0, bits = 0;
    g_GL.glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &bits);
    g_GL.glBindTexture(GL_TEXTURE_2D, 0);
    SetLastTextureDirty();
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 12);
    EXPECT_GT(bits, 0);
    ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
    GLint type = GL_NONE, attached = 0;
    g_GL.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    g_GL.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(type, GL_TEXTURE);
    EXPECT_EQ(GLuint(attached), name);
    ASSERT_TRUE(VXKVL_surface_reset_target());
    GR_Surface_Free(s, false);
    EXPECT_FALSE(GR_Surface_Exists(s));
    EXPECT_EQ(g_GL.glIsTexture(name), GL_FALSE);
}

// Depth and stencil drawn into a surface: whole clears, a clear of part,
// a clear through another surface, tests, values written, and a copy into
// it, each seen in the surface's pixels left (4, 8) and right (12, 8).
TEST_P(Surfaces, DrawingWithDepthIntoASurface) {
    auto tested = [](uint32_t zfunc) {
        g_States.SetRenderState(eRS_ZEnable, 1);
        g_States.SetRenderState(eRS_ZFunc, zfunc);
    };
    auto stencilled = [](uint32_t func, uint32_t ref) {
        g_States.SetRenderState(eRS_StencilEnable, 1);
        g_States.SetRenderState(eRS_StencilFunc, func);
        g_States.SetRenderState(eRS_StencilRef, ref);
    };
    auto untested = [] {
        g_States.SetRenderState(eRS_ZEnable, 0);
        g_States.SetRenderState(eRS_ZFunc, 4);
        g_States.SetRenderState(eRS_StencilEnable, 0);
        g_States.SetRenderState(eRS_StencilFunc, 8);
        g_States.SetRenderState(eRS_StencilRef, 0);
    };
    auto set = [](int s, int depth = -1) { ASSERT_TRUE(VXKVL_surface_set_target(s, depth)); };
    auto reset = [] { ASSERT_TRUE(VXKVL_surface_reset_target()); };
    auto colourOf = [](int s) { return GR_Texture_Get_Surface(GR_Surface_Get_Texture(s)); };
    struct SCase {
        const char* name;
        std::function<void(int a, int b)> run;  // draws into a
        uint32_t left, right;
    };
    const SCase cases[] = {
        {"depth-tested draws after a whole clear",
         [&](int a, int) {
             set(a);
             GR_Draw_Clear_Ext(true, kBlack, true, 1.0f, true, 0);
             tested(2);  // less
             Quad(0, 0, 8, 16, kRed, nullptr, 100);
             Quad(0, 0, 16, 16, kGreen, nullptr, 200);  // hidden where red is nearer
             untested();
             reset();
         },
         kRed, kGreen},
        {"a clear of part",
         [&](int a, int) {
             set(a);
             GR_Draw_Clear_Ext(true, kBlack, true, 1.0f, false, 0);
             GR_D3D_Set_View_Port(0, 0, 8, 16);
             GR_Draw_Clear_Depth(-1);  // nearest, left half only
             GR_D3D_Set_View_Port(0, 0, 16, 16);
             tested(2);
             Quad(0, 0, 16, 16, kRed, nullptr, 100);
             untested();
             reset();
         },
         kBlack, kRed},
        {"stencil-tested draws after a stencil clear",
         [&](int a, int) {
             set(a);
             GR_Draw_Clear_Ext(true, kBlack, false, 0.0f, true, 3);
             stencilled(3, 3);  // equal
             Quad(0, 0, 8, 16, kRed);
             stencilled(3, 2);
             Quad(0, 0, 16, 16, kGreen);
             untested();
             reset();
         },
         kRed, kBlack},
        {"a depth cleared through another surface",
         [&](int a, int b) {
             set(a);
             GR_Draw_Clear_Ext(true, kBlack, true, 1.0f, false, 0);
             reset();
             set(b, a);
             GR_Draw_Clear_Ext(false, 0, true, -1.0f, false, 0);
             reset();
             set(a);
             tested(2);
             Quad(0, 0, 16, 16, kRed, nullptr, 100);
             untested();
             reset();
         },
         kBlack, kBlack},
        {"values written, then tested",
         [&](int a, int) {
             set(a);
             Fill(kBlack);
             reset();
             std::vector<float> values(16 * 16, 1.0f);
             for (int y = 0; y < 16; ++y)
                 for (int x = 0; x < 8; ++x) values[size_t(y * 16 + x)] = -1.0f;
             ASSERT_TRUE(Graphics::Surface_SetDepth(values.data(), DepthOf(a)));
             set(a);
             tested(2);
             Quad(0, 0, 16, 16, kRed, nullptr, 100);
             untested();
             reset();
         },
         kBlack, kRed},
        {"copied into with the depth test on",
         [&](int a, int b) {
             set(b);
             Fill(kRed);
             reset();
             set(a);
             GR_Draw_Clear_Ext(true, kBlue, true, 1.0f, false, 0);
             GR_D3D_Set_View_Port(0, 0, 8, 16);
             GR_Draw_Clear_Depth(-1);
             GR_D3D_Set_View_Port(0, 0, 16, 16);
             reset();
             tested(2);
             Graphics::SurfaceCopy(colourOf(a), 0, 0, colourOf(b), 0, 0, 16, 16);
             untested();
         },
         kBlue, kRed},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int a = GR_Surface_Create(16, 16, -1, 6), b = GR_Surface_Create(16, 16, -1, 6);
        c.run(a, b);
        Graphics::Flush();
        EXPECT_EQ(PixelOf(a, 4, 8), c.left);
        EXPECT_EQ(PixelOf(a, 12, 8), c.right);
        GR_Surface_FreeAll();
    }
}

// A texture flush releases what can be uploaded again; a surface's depth
// cannot, so it stays with the surface (made or not), as its colour does.
TEST_P(Surfaces, TextureFlushesLeaveSurfaceDepths) {
    const std::pair<const char*, std::function<void(Texture*)>> flushes[] = {
        {"every texture", [](Texture*) { Graphics::TextureFlush(false); }},
        {"the depth texture itself", [](Texture* depth) { Graphics::FlushTexture(depth); }},
    };
    for (const auto& [name, flush] : flushes) {
        SCOPED_TRACE(name);
        const int s = GR_Surface_Create(16, 16, -1, 6);
        Texture* depth = DepthOf(s);
        ASSERT_TRUE(VXKVL_surface_set_target(s, -1));
        GR_Draw_Clear_Ext(true, kBlack, true, 1.0f, false, 0);
        flush(depth);
        g_States.SetRenderState(eRS_ZEnable, 1);
        g_States.SetRenderState(eRS_ZFunc, 2);  // less
        Quad(0, 0, 16, 16, kRed, nullptr, 100);
        Graphics::Flush();
        flush(depth);
        Quad(0, 0, 16, 16, kGreen, nullptr, 200);  // farther: hidden
        g_States.SetRenderState(eRS_ZEnable, 0);
        g_States.SetRenderState(eRS_ZFunc, 4);
        EXPECT_NE(depth->texture, uint32_t(-1));
        float* depths = Graphics::Surface_GrabDepth(depth);
        EXPECT_NE(depths, nullptr);
        KV_FREE(depths);
        ASSERT_TRUE(VXKVL_surface_reset_target());
        EXPECT_EQ(CentrePixel(s), kRed);
        GR_Surface_FreeAll();
    }
}

// A depth read attaches the depth it reads to the bound framebuffer for a
// while; afterwards that framebuffer has its own depth again, not the one
// attached last anywhere (here the nested surface's, cleared nearest).
TEST_P(Surfaces, DepthReadsLeaveTheTargetItsOwnDepth) {
    for (bool own : {true, false}) {
        SCOPED_TRACE(own ? "its own read" : "another's");
        const int a = GR_Surface_Create(16, 16, -1, 6), b = GR_Surface_Create(16, 16, -1, 6);
        ASSERT_TRUE(VXKVL_surface_set_target(a, -1));
        GR_Draw_Clear_Ext(true, kBlack, true, 1.0f, false, 0);
        ASSERT_TRUE(VXKVL_surface_set_target(b, -1));
        GR_Draw_Clear_Ext(true, kBlack, true, -1.0f, false, 0);
        ASSERT_TRUE(VXKVL_surface_reset_target());
        float* depths = Graphics::Surface_GrabDepth(DepthOf(own ? a : b));
        EXPECT_NE(depths, nullptr);
        KV_FREE(depths);
        g_States.SetRenderState(eRS_ZEnable, 1);
        g_States.SetRenderState(eRS_ZFunc, 2);  // less
        Quad(0, 0, 16, 16, kRed, nullptr, 100);
        g_States.SetRenderState(eRS_ZEnable, 0);
        g_States.SetRenderState(eRS_ZFunc, 4);
        ASSERT_TRUE(VXKVL_surface_reset_target());
        EXPECT_EQ(CentrePixel(a), kRed);
        GR_Surface_FreeAll();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, Surfaces,
                         testing::Values(kvplatform::EglWindow::kFramebufferObject, kvplatform::EglWindow::kPbuffer),
                         [](const testing::TestParamInfo<kvplatform::EglWindow>& info) {
                             return info.param == kvplatform::EglWindow::kPbuffer ? "Pbuffer" : "FramebufferObject";
                         });

}  // namespace
