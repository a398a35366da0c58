// A frame of a hand-built running room on a real context: layers drawn by
// decreasing depth through the application surface presented in the window,
// views with their own cameras and ports, clip rectangles, the application
// surface switched off and on again at its old size, and the letterbox.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>

#include <memory>
#include <vector>

#include "runtime/core/bitmap.h"
#include "runtime/core/gui_space.h"
#include "runtime/core/timing.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/scene/layer_draw.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/loaded_game.h"
#include "tests/support/sprite_draw_fixture.h"
#include "tests/support/test_sprites.h"

namespace {

using namespace kvtest;
using rooms::CLayer;
using rooms::CLayerManager;
using rooms::CLayerSpriteElement;

class FrameDrawGL : public SpriteDrawGL {
protected:
    void SetUp() override {
        SpriteDrawGL::SetUp();
        if (HasFatalFailure()) return;
        m_ready = true;
        Sprite_Init();
        CLayerManager::Init();
        GuiSpace_Reset(kWidth, kHeight);
        CreateDefaultCamera();  // as the loader does
        g_bUsingAppSurface = true;
        g_KeepAspectRatio = false;
        m_room = std::make_unique<rooms::CRoom>();
        m_room->m_width = kWidth;
        m_room->m_height = kHeight;
        rooms::Run_Room = m_room.get();
        m_page = Page(16, 4, [](int x, int) {
            static const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
            return colours[x / 4];
        });
    }
    void TearDown() override {
        if (m_ready) {
            rooms::Run_Room = nullptr;
            m_room.reset();
            CLayerManager::Close();
            for (int i = 0; i < Sprite_Number(); ++i)
                if (CSprite* s = Sprite_Data(i)) s->m_ppTPE = nullptr, s->m_numFrames = 0;
            Sprite_Init();
            g_CM.Clean();
            GR_Surface_FreeAll();
        }
        SpriteDrawGL::TearDown();
    }

    // A table sprite of one solid 4 x 4 colour (0 red .. 3 white) scaled to
    // size x size where the element draws it.
    int SolidSprite(int colour) {
        auto& entry = m_entries.emplace_back(std::make_unique<VXTPageEntry>(Entry(m_page, 4 * colour, 0, 4, 4)));
        auto& pointer = m_pointers.emplace_back(std::make_unique<VXTPageEntry*>(entry.get()));
        CSprite& s = testsprites::Add();
        s.m_width = s.m_height = 4;
        s.m_ppTPE = pointer.get();
        s.m_cullRadius = 64;
        return Sprite_Number() - 1;
    }

    CLayerSpriteElement* SpriteAt(CLayer* layer, int sprite, float x, float y, float size) {
        CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
        e->m_spriteIndex = sprite;
        e->m_x = x;
        e->m_y = y;
        e->m_imageScaleX = e->m_imageScaleY = size / 4;
        e->m_imageSpeed = 0;
        CLayerManager::AddNewElement(m_room.get(), layer, e, false);
        return e;
    }

    // One frame as the frame loop draws it, read back from the window.
    SImage Frame() {
        Draw_Room();
        Graphics::Flush();
        return ReadBack();
    }

    bool m_ready = false;
    std::unique_ptr<rooms::CRoom> m_room;
    int m_page = -1;
    std::vector<std::unique_ptr<VXTPageEntry>> m_entries;
    std::vector<std::unique_ptr<VXTPageEntry*>> m_pointers;
};

TEST_F(FrameDrawGL, LayersDrawFromGreatestDepthThroughTheApplicationSurface) {
    // Added front layer first: the walk goes by depth, not by creation.
    CLayer* front = CLayerManager::AddLayer(m_room.get(), 0, "front");
    CLayer* back = CLayerManager::AddLayer(m_room.get(), 100, "back");
    SpriteAt(back, SolidSprite(0), 8, 8, 32);
    SpriteAt(front, SolidSprite(1), 16, 16, 8);
    front->m_xoffset = 4;  // layer offsets move their elements
    CLayer* hidden = CLayerManager::AddLayer(m_room.get(), -10, "hidden");
    SpriteAt(hidden, SolidSprite(2), 0, 0, 64);
    hidden->m_visible = false;

    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(8, 8, 40, 40, kRed);
    expected.FillRect(20, 16, 28, 24, kGreen);
    CompareImages(Frame(), expected, 0, false);
    EXPECT_TRUE(GR_Surface_Exists(g_GuiSpace.applicationSurface));
    EXPECT_EQ(StackSP, 0);
}

// The cursor quad: 64 x 64 centred on the point, the cursor texture's
// pixels under white at the given alpha.
TEST_F(FrameDrawGL, TheHardwareCursorIsASixtyFourPixelQuadCentredOnThePoint) {
    Texture* const cursor = g_MouseCursor;
    g_MouseCursor = GR_Texture_Get(Page(4, 4, [](int, int) { return kGreen; }), true, true, true, false)->texture;
    Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
    DrawHardwareCursor(0, 0, 1);
    Graphics::Flush();
    const SImage shown = ReadBack();
    g_MouseCursor = cursor;
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(0, 0, 32, 32, kGreen);
    CompareImages(shown, expected, 0, false);
}

// The surface layer sees the frame making the application surface, and no
// other surface.
TEST_F(FrameDrawGL, TheFrameFlagsTheApplicationSurfaceWhileItMakesIt) {
    static std::vector<bool> flags;
    static decltype(g_GL.glGenTextures) real;
    flags.clear();
    real = g_GL.glGenTextures;
    g_GL.glGenTextures = [](GLsizei n, GLuint* names) {
        flags.push_back(g_creatingApplicationSurface);
        real(n, names);
    };
    GR_Surface_FreeAll();
    Frame();
    const int other = GR_Surface_Create(8, 8, -1, 6);
    g_GL.glGenTextures = real;
    ASSERT_GE(other, 0);
    ASSERT_GE(flags.size(), 2u);
    EXPECT_TRUE(flags.front()) << "the application surface's texture";
    EXPECT_FALSE(flags.back()) << "a surface made after the frame";
    EXPECT_FALSE(g_creatingApplicationSurface);
    EXPECT_TRUE(GR_Surface_Exists(g_GuiSpace.applicationSurface));
}

// The cursor sprite follows the mouse of this step, not the pointer's live
// position.
TEST_F(FrameDrawGL, TheCursorSpriteIsDrawnAtTheStepsMousePosition) {
    const SWindowInput savedInput = g_WindowInput;
    g_WindowInput.stepMouseX = [](int) { return 10; };
    g_WindowInput.stepMouseY = [](int) { return 20; };
    g_WindowInput.liveMouseX = [] { return 40; };
    g_WindowInput.liveMouseY = [] { return 44; };
    const int savedCursor = Cursor_Sprite;
    Cursor_Sprite = SolidSprite(1);
    const SImage shown = Frame();
    Cursor_Sprite = savedCursor;
    g_WindowInput = savedInput;
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(10, 20, 14, 24, kGreen);
    CompareImages(shown, expected, 0, false);
}

TEST_F(FrameDrawGL, BackgroundsFillWithTheirColourOrDrawTheirSpriteFromItsCorner) {
    auto background = [&](CLayer* layer, int sprite, uint32_t blend, float alpha, float scale) {
        rooms::CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
        e->m_pBackground = new rooms::CBackKV2;
        e->m_pBackground->visible = true;
        e->m_pBackground->index = sprite;
        e->m_pBackground->blend = blend;
        e->m_pBackground->alpha = alpha;
        e->m_pBackground->xscale = e->m_pBackground->yscale = scale;
        CLayerManager::AddNewElement(m_room.get(), layer, e, false);
    };
    background(CLayerManager::AddLayer(m_room.get(), 200, "fill"), -1, 0xFF0000, 1.5f, 1);  // blue, alpha clamped
    CLayer* middle = CLayerManager::AddLayer(m_room.get(), 100, "sprite");
    const int red = SolidSprite(0);
    Sprite_Data(red)->m_xOrigin = Sprite_Data(red)->m_yOrigin = 2;  // ignored for a background
    background(middle, red, 0xFFFFFF, 1, 2);
    middle->m_xoffset = middle->m_yoffset = 8;
    SImage expected(kWidth, kHeight, kBlue);
    expected.FillRect(8, 8, 16, 16, kRed);
    CompareImages(Frame(), expected, 0, true);
    EXPECT_EQ(Sprite_Data(red)->m_xOrigin, 2);
}

TEST_F(FrameDrawGL, BackgroundOfANineSliceSpriteRaisesItsOwnErrorAndDrawsNothing) {
    CLayer* layer = CLayerManager::AddLayer(m_room.get(), 0, "back");
    const int red = SolidSprite(0);
    CSprite* sprite = Sprite_Data(red);
    sprite->m_xOrigin = 2;
    rooms::CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
    e->m_pBackground = new rooms::CBackKV2;
    e->m_pBackground->visible = true;
    e->m_pBackground->index = red;
    e->m_pBackground->blend = 0xFFFFFF;
    e->m_pBackground->alpha = 1;
    e->m_pBackground->xscale = e->m_pBackground->yscale = 1;
    CLayerManager::AddNewElement(m_room.get(), layer, e, false);
    sprite->m_pNineSlice = new CNineSliceData();
    sprite->m_pNineSlice->enabled = true;

    EXPECT_EQ(ErrorOf([&] {
                  DrawRoomLayers({0, 0, float(kWidth), float(kHeight)}, 3);
              }),
              "Background can't draw sprites that have nine-slice drawing enabled\n");
    Graphics::Flush();
    CompareImages(ReadBack(), SImage(kWidth, kHeight, kBlack), 0, false);
    EXPECT_EQ(sprite->m_xOrigin, 2) << "the origin is the sprite's own again";
    NineSlice_Delete(sprite->m_pNineSlice);
    sprite->m_pNineSlice = nullptr;
}

TEST_F(FrameDrawGL, TilesDrawTheirSourcePartWhenVisible) {
    CLayer* layer = CLayerManager::AddLayer(m_room.get(), 0, "tiles");
    layer->m_yoffset = 4;
    const int page = SolidSprite(0);  // frame 0 is the 4 x 4 red block
    rooms::CLayerTileElement* tile = CLayerManager::GetNewTileElement();
    tile->m_visible = true;
    tile->m_index = page;
    tile->m_x = 40, tile->m_y = 0, tile->m_w = 2, tile->m_h = 2;
    tile->m_imageScaleX = tile->m_imageScaleY = 4;
    CLayerManager::AddNewElement(m_room.get(), layer, tile, false);
    rooms::CLayerOldTilemapElement* old = CLayerManager::GetNewOldTilemapElement();
    old->m_slabs = CLayerManager::GetTilesFromPool(2);
    old->m_slabs.m_pFirst->m_used = 2;
    old->m_slabs.m_pFirst->tiles[0] = {0, 0, page, 0, 0, 4, 4, 0, 0, 2, 2, 0xFFFFFF, 1, 1};
    old->m_slabs.m_pFirst->tiles[1] = {20, 0, page, 0, 0, 4, 4, 0, 0, 2, 2, 0xFFFFFF, 1, 0};  // hidden
    CLayerManager::AddNewElement(m_room.get(), layer, old, false);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(40, 4, 48, 12, kRed);
    expected.FillRect(0, 4, 8, 12, kRed);
    CompareImages(Frame(), expected, 0, false);
}

TEST_F(FrameDrawGL, ViewsDrawTheRoomThroughTheirCamerasIntoTheirPorts) {
    CLayer* layer = CLayerManager::AddLayer(m_room.get(), 0, "l");
    SpriteAt(layer, SolidSprite(0), 0, 0, 16);
    SpriteAt(layer, SolidSprite(2), 32, 0, 16);
    m_room->m_enableViews = true;
    // View 0 shows room x 0-32 in the left half; view 1 room x 32-64 at
    // twice the size (a 16-wide view into a 32-wide port) in the right half.
    const float rects[2][4] = {{0, 0, 32, 64}, {32, 0, 16, 32}};
    for (int i = 0; i < 2; ++i) {
        rooms::CViewKV& v = *m_room->m_views[i];
        v.visible = true;
        v.portX = 32 * i, v.portY = 0, v.portWidth = 32, v.portHeight = 64;
        CCamera* c = g_CM.CreateCamera();
        c->SetViewX(rects[i][0]);
        c->SetViewY(rects[i][1]);
        c->SetViewWidth(rects[i][2]);
        c->SetViewHeight(rects[i][3]);
        c->SetViewDirty();
        v.cameraId = c->GetID();
    }
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(0, 0, 16, 16, kRed);
    expected.FillRect(32, 0, 64, 32, kBlue);
    const SImage image = Frame();
    CompareImages(image, expected, 0, false);
    EXPECT_EQ(Current_View, 0);
    EXPECT_EQ(g_CM.GetActiveCamera(), nullptr);
}

TEST_F(FrameDrawGL, ViewWithATargetSurfaceDrawsIntoTheWholeSurfaceOnly) {
    CLayer* layer = CLayerManager::AddLayer(m_room.get(), 0, "l");
    SpriteAt(layer, SolidSprite(0), 0, 0, 8);
    m_room->m_enableViews = true;
    const int target = GR_Surface_Create(16, 16, -1, 6);
    ASSERT_GE(target, 0);
    rooms::CViewKV& v = *m_room->m_views[0];
    v.visible = true;
    v.portX = 32, v.portY = 32, v.portWidth = 8, v.portHeight = 8;  // ignored for a surface
    v.surfaceId = target;
    CCamera* c = g_CM.CreateCamera();
    c->SetViewWidth(16);
    c->SetViewHeight(16);
    c->SetViewDirty();
    v.cameraId = c->GetID();
    // What the view's pass sees: the surface's texture as the view's, and
    // the camera's extents as the culling rectangle. The UI layers' layout
    // hook (installed with them at start-up) is the one call inside that
    // pass, so a probe stands in for it for this frame and the hooks are put
    // back after it.
    static Texture* seenTexture;
    static float seenExtents[4];
    seenTexture = nullptr;
    const SFrameDrawHooks savedHooks = g_FrameDrawHooks;
    g_FrameDrawHooks.layoutUILayers = [](const tagVXRECT&, int flags) {
        if (flags != rooms::kPassUIView) return;
        seenTexture = g_CurrViewSurfaceTexture;
        std::copy(g_roomExtents, g_roomExtents + 4, seenExtents);
    };
    const SImage shown = Frame();
    g_FrameDrawHooks = savedHooks;
    CompareImages(shown, SImage(kWidth, kHeight, kBlack), 0, false);
    EXPECT_EQ(seenTexture, GR_Texture_Get_Surface(GR_Surface_Get_Texture(target)));
    EXPECT_EQ(g_CurrViewSurfaceTexture, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(seenExtents[i], i < 2 ? 0.0f : 16.0f, 1.0f) << i;
    std::unique_ptr<IBitmap> shot(GR_Surface_Screenshot_Part(target, 0, 0, 16, 16));
    ASSERT_NE(shot, nullptr);
    int stride = 0;
    void* row = nullptr;
    const auto* px = static_cast<const uint32_t*>(shot->LockBits(0, &row, &stride));
    const uint32_t inside = px[4 * stride / 4 + 4], outside = px[12 * stride / 4 + 12];
    shot->UnlockBits(const_cast<uint32_t*>(px));
    EXPECT_EQ(inside & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_NE(outside & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_EQ(StackSP, 0);
}

TEST_F(FrameDrawGL, ClipRectangleScissorsOnlyItsElement) {
    CLayer* layer = CLayerManager::AddLayer(m_room.get(), 0, "l");
    CLayerSpriteElement* clipped = SpriteAt(layer, SolidSprite(0), 0, 0, 64);
    clipped->m_pClipRect = new float[4]{10, 20, 19, 29};  // 10 x 10 at (10, 20)
    SpriteAt(layer, SolidSprite(1), 40, 40, 8);           // no clip: the whole target again
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(10, 20, 20, 30, kRed);
    expected.FillRect(40, 40, 48, 48, kGreen);
    CompareImages(Frame(), expected, 0, false);
}

TEST_F(FrameDrawGL, SurfaceSwitchedOffAndOnComesBackAtItsOldSize) {
    // The window's drawing region, as the platform keeps it.
    static int regionW, regionH;
    regionW = 640, regionH = 480;
    const SWindowPlatform savedPlatform = g_WindowPlatform;
    g_WindowPlatform.regionWidth = [] { return regionW; };
    g_WindowPlatform.regionHeight = [] { return regionH; };
    g_WindowPlatform.setRegion = [](int w, int h) { regionW = w, regionH = h; };
    struct SRestore {
        SWindowPlatform saved;
        ~SRestore() { g_WindowPlatform = saved; }
    } restore{savedPlatform};

    g_GuiSpace.applicationWidth = 32;
    g_GuiSpace.applicationHeight = 16;
    Frame();
    const int first = g_GuiSpace.applicationSurface;
    ASSERT_TRUE(GR_Surface_Exists(first));
    EXPECT_EQ(GR_Surface_Get_Width(first), 32);
    EXPECT_EQ(GR_Window_Get_Region_Width(), 32) << "the region takes the new surface's size";
    EXPECT_EQ(GR_Window_Get_Region_Height(), 16);
    regionW = 640, regionH = 480;
    Frame();
    EXPECT_EQ(GR_Window_Get_Region_Width(), 640) << "only a frame that makes the surface sets the region";

    GuiSpace_SurfaceEnable(false);  // as application_surface_enable does
    Frame();
    EXPECT_FALSE(GR_Surface_Exists(first));
    EXPECT_EQ(g_GuiSpace.applicationSurface, kNoApplicationSurface);
    EXPECT_EQ(g_GuiSpace.applicationWidth, kWidth);
    EXPECT_FALSE(g_bUsingAppSurface);

    GuiSpace_SurfaceEnable(true);
    Frame();
    ASSERT_TRUE(GR_Surface_Exists(g_GuiSpace.applicationSurface));
    EXPECT_EQ(GR_Surface_Get_Width(g_GuiSpace.applicationSurface), 32);
    EXPECT_EQ(GR_Surface_Get_Height(g_GuiSpace.applicationSurface), 16);
    EXPECT_TRUE(g_bUsingAppSurface);
    EXPECT_EQ(GR_Window_Get_Region_Width(), 32);
    EXPECT_EQ(GR_Window_Get_Region_Height(), 16);
}

TEST_F(FrameDrawGL, CameraCacheReusesWithinEpsilonAndReplacesTheOldest) {
    ResetCameraCache();
    const int savedFrames = GraphicsPerf::ms_frames;
    GraphicsPerf::ms_frames = 100;
    CCamera* camera = g_CM.CreateCamera();
    UpdateCamera(0, 0, 64, 64, 0, camera);
    EXPECT_EQ(FindCachedCamera(0, 0, 64, 64.000001f, 0), CachedCameraSlot(0));
    EXPECT_EQ(FindCachedCamera(0, 0, 64, 65, 0), nullptr);
    for (int w = 1; w < 16; ++w) UpdateCamera(0, 0, float(w), 8, 0, camera);
    // All 16 stamped this frame: a 17th rectangle takes slot 0.
    UpdateCamera(0, 0, 100, 8, 0, camera);
    EXPECT_EQ(CachedCameraSlot(0)->GetViewWidth(), 100);
    EXPECT_EQ(CachedCameraSlot(1)->GetViewWidth(), 1);
    // Next frame, slots 0-3 are used again: the next new one takes slot 4.
    GraphicsPerf::ms_frames = 101;
    for (float w : {100.0f, 1.0f, 2.0f, 3.0f}) EXPECT_NE(FindCachedCamera(0, 0, w, 8, 0), nullptr);
    UpdateCamera(0, 0, 200, 8, 0, camera);
    EXPECT_EQ(CachedCameraSlot(4)->GetViewWidth(), 200);
    EXPECT_EQ(CachedCameraSlot(5)->GetViewWidth(), 5);
    // A cached rectangle is copied into the camera, matrices and all.
    CCamera* other = g_CM.CreateCamera();
    UpdateCamera(0, 0, 2, 8, 0, other);
    EXPECT_EQ(other->GetViewWidth(), 2);
    EXPECT_EQ(other->GetViewMat().m[12], CachedCameraSlot(2)->GetViewMat().m[12]);
    GraphicsPerf::ms_frames = savedFrames;
    ResetCameraCache();
}

TEST_F(FrameDrawGL, PerspectiveCamerasLookAtTheRectangleAndSetTheViewArea) {
    ResetCameraCache();
    CCamera* camera = g_CM.CreateCamera();
    vxMatrix perspective;
    vxMatrix::PerspectiveLH(perspective, 1.0f, -1.0f, 1.0f, 32000.0f);
    camera->SetProjMat(perspective);
    ASSERT_FALSE(camera->Is2D());
    UpdateCamera(10, 20, 200, 100, 0, camera);
    EXPECT_EQ(FindCachedCamera(10, 20, 200, 100, 0), nullptr) << "perspective cameras are not cached";
    const float area[] = {g_ViewAreaX, g_ViewAreaY, g_ViewAreaW, g_ViewAreaH, g_ViewAreaA};
    const float expected[] = {10, 20, 200, 100, 0};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(area[i], expected[i]) << i;
    const float extents[] = {10 - 0.999f, 20 - 0.999f, 210 + 0.999f, 120 + 0.999f};  // culling margin
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(g_roomExtents[i], extents[i], 1e-3f) << i;
    // The eye sits w in front of the rectangle's centre.
    const vxVector3 eye = camera->GetCamPos();
    EXPECT_NEAR(eye.x, 110, 1e-3f);
    EXPECT_NEAR(eye.y, 70, 1e-3f);
    EXPECT_NEAR(eye.z, -200, 1e-3f);
    // At the room plane the projection covers exactly the rectangle.
    vxMatrix viewProj;
    vxMatrix::Multiply(viewProj, camera->GetViewMat(), camera->GetProjMat());
    auto project = [&](float x, float y) {
        const float* m = viewProj.m;
        const float cx = x * m[0] + y * m[4] + m[12], cy = x * m[1] + y * m[5] + m[13];
        const float cw = x * m[3] + y * m[7] + m[15];
        return std::array<float, 2>{cx / cw, cy / cw};
    };
    const auto corner = project(210, 120);
    EXPECT_NEAR(std::fabs(corner[0]), 1, 1e-4f);
    EXPECT_NEAR(std::fabs(corner[1]), 1, 1e-4f);
    ResetCameraCache();
}

TEST_F(FrameDrawGL, KeptAspectLetterboxesThePresentedSurface) {
    struct Case {
        float sw, sh, w, h;
        bool keep;
        float x, y, rw, rh;
    } cases[] = {
        {400, 300, 800, 800, true, 0, 100, 800, 600},  // bars top and bottom
        {300, 400, 800, 800, true, 100, 0, 600, 800},  // bars left and right
        {400, 300, 800, 600, true, 0, 0, 800, 600},    // same aspect
        {400, 300, 800, 800, false, 0, 0, 800, 800},   // stretched
    };
    for (const Case& c : cases) {
        float r[4];
        AspectAdjustedRect(c.sw, c.sh, 0, 0, c.w, c.h, c.keep, r);
        EXPECT_FLOAT_EQ(r[0], c.x);
        EXPECT_FLOAT_EQ(r[1], c.y);
        EXPECT_FLOAT_EQ(r[2], c.rw);
        EXPECT_FLOAT_EQ(r[3], c.rh);
    }
    // A 64 x 32 surface in the 64 x 64 window: bars of 16 above and below.
    g_KeepAspectRatio = true;
    g_GuiSpace.applicationWidth = 64;
    g_GuiSpace.applicationHeight = 32;
    m_room->m_height = 32;
    CLayer* layer = CLayerManager::AddLayer(m_room.get(), 0, "l");
    SpriteAt(layer, SolidSprite(3), 0, 0, 64);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(0, 16, 64, 48, kWhite);
    CompareImages(Frame(), expected, 0, false);
}

// Presenting with reset states writes the surface into the window once,
// blending turned off in GL itself (the recorded value stays on), and then
// sends every recorded state again, those it never touched too. A surface
// shown one texel a pixel is copied (no pixel shaded); one stretched is drawn
// as one quad.
TEST_F(FrameDrawGL, PresentationWritesTheSurfaceOnceAndThenSendsEveryRecordedState) {
    const struct {
        const char* name;
        int size;
        bool copied;
    } cases[] = {
        {"one texel a pixel", kWidth, true},
        {"stretched", kWidth / 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int surface = GR_Surface_Create(c.size, c.size, -1, 6);
        ASSERT_GE(surface, 0);
        ASSERT_TRUE(VXKVL_surface_set_target(surface, -1));
        GR_Draw_Clear(kGreen);
        ASSERT_TRUE(VXKVL_surface_reset_target());
        GR_Draw_Clear(kBlack);
        Graphics::Flush();
        GLCallLog log;
        RenderSurface_AspectAdjusted(surface, 0, 0, float(kWidth), float(kHeight), false, false, true);
        int blendOff = -1, write = -1, blendOn = -1, depthFunc = -1, blits = 0;
        for (int i = 0; i < int(log.Calls().size()); ++i) {
            const SGLCall& call = log.Calls()[size_t(i)];
            const bool writes = call.name == "glDrawArrays" || call.name == "glBlitFramebuffer";
            if (call.name == "glDisable" && call.args[0] == GL_BLEND && write < 0) blendOff = i;
            if (writes) write = i;
            blits += call.name == "glBlitFramebuffer" ? 1 : 0;
            if (write >= 0 && !writes && call.name == "glEnable" && call.args[0] == GL_BLEND) blendOn = i;
            if (write >= 0 && call.name == "glDepthFunc") depthFunc = i;
        }
        EXPECT_EQ(log.DrawCalls(), c.copied ? 0 : 1);
        EXPECT_EQ(blits > 0, c.copied);
        EXPECT_GE(blendOff, 0);
        EXPECT_GT(blendOn, write);
        EXPECT_GT(depthFunc, write);  // the depth function was never changed
        EXPECT_EQ(g_States.GetRenderState(eRS_AlphaBlendEnable), 1u);
        EXPECT_TRUE(g_GL.glIsEnabled(GL_BLEND));
        CompareImages(ReadBack(), SImage(kWidth, kHeight, kGreen), 0, false);
        GR_Surface_Free(surface, false);
    }
}

}  // namespace

// A clock that moves 7 microseconds each time it is read.
static int64_t g_steppingNow = 0;
static int64_t SteppingClock() { return g_steppingNow += 7; }

TEST_F(FrameDrawGL, WaitOnTheDriverIsCountedForTheFrameAndClearedAtFrameStart) {
    struct SRestore {
        STimingClock saved = g_TimingClock;
        ~SRestore() { g_TimingClock = saved; }
    } restore;
    g_TimingClock.time = SteppingClock;
    m_room->m_clearDisplayBuffer = true;
    g_GLSleepTime = 0;
    Frame();
    ASSERT_TRUE(g_bUsingAppSurface);
    // The depth clear and the return from the application surface each read
    // the clock twice.
    EXPECT_GE(g_GLSleepTime, 2 * 7);
    GraphicsPerf::BeginFrame();
    EXPECT_EQ(g_GLSleepTime, 0);
    GraphicsPerf::EndFrame();
}
