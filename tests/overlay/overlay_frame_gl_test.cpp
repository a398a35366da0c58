// The debug overlay on a real context: the frame hooks the graphics back end
// calls at scene begin and end, through the program's own services; the
// window list, the shared flags, the menu bar's pixels, the scale, the
// zero-size display, and the renderer's saved states.
#include <gtest/gtest.h>

#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>

#include "runtime/core/memory_manager.h"
#include "runtime/debug/overlay/overlay_backends.h"
#include "runtime/debug/overlay/overlay_frame.h"
#include "runtime/debug/overlay/overlay_plot.h"
#include "runtime/debug/overlay/stat_windows.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/keyboard_mouse_events.h"
#include "tests/support/capture_console.h"
#include "tests/support/run_room_gl_fixture.h"

namespace {

// One room of 64 by 64 is the whole game, so the pixel tests read positions from 0 to 63, and text
// that starts at x 64 falls outside the picture.
constexpr const char* kOverlayGame = R"({
  "rooms": [{"name": "rm", "width": 64, "height": 64}],
  "room_order": ["rm"]
})";

// Gives each test a started room with the overlay hidden, nothing collapsed and a scale of 1.
// Those three are static members that outlive a test, so they are reset on both sides of it. The
// mouse position, the key array and Dear ImGui's own state are not reset here, so a test that
// depends on them sets them itself.
class OverlayFrameGL : public runtest::RunRoomGL {
protected:
    // The flags are cleared after the room has started, so whatever start-up left in them cannot
    // reach the test.
    void SetUp() override {
        RunRoomGL::SetUp();
        StartRoom(kOverlayGame, {});
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::ms_MinimisedFlags = 0;
        GraphicsPerf::ms_frameScale = 1.0f;
    }
    void TearDown() override {
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::ms_MinimisedFlags = 0;
        GraphicsPerf::ms_frameScale = 1.0f;
        // Close the frame a hidden overlay left open, so the next test starts alike.
        RunRoomGL::TearDown();
    }
    // Runs the two hooks with no game drawing between them. A flag or mouse position set before
    // the call is what both hooks see; a test that needs to draw or inspect something inside the
    // scene calls the hooks itself.
    static void Frame() {
        Graphics::SceneBegin();
        Graphics::SceneEnd();
    }
    // Walks the linked window list and compares names. The result is null both for an unknown name
    // and for a list not made yet, so callers assert on it before they use it.
    static KVDebugWindowBase* Window(const char* name) {
        for (KVDebugWindowBase* w = OverlayWindows(); w; w = w->next)
            if (w->name == name) return w;
        return nullptr;
    }
};

TEST_F(OverlayFrameGL, HiddenOverlayMakesTheWindowsAndKeepsOneImGuiFrameOpen) {
    Frame();
    ASSERT_TRUE(g_Imgui_Inited);
    ASSERT_NE(Window("Log"), nullptr);
    // The counter keeps running across tests, so its value after the first frame is the base and
    // only a change from it counts.
    const int begun = g_OverlayNewFrames;
    EXPECT_EQ(g_Imgui_NewFrameCount, 1);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(g_OverlayNewFrames, begun) << "a hidden overlay begins no new Dear ImGui frame";
    // Block 0 of every frame is "Total"; the frame rate is measured.
    EXPECT_STREQ(GraphicsPerf::ms_blocks[0].name, "Total");
    EXPECT_GT(g_curRoomFPS, 0.0f);
}

TEST_F(OverlayFrameGL, ShownOverlayDrawsTheMenuBarOverTheGame) {
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown;
    Frame();  // closes the frame a hidden earlier one left open, draws
    Frame();
    const kvtest::SImage image = GlContext::ReadBack();
    const ImVec4 bar = ImGui::GetStyle().Colors[ImGuiCol_MenuBarBg];
    // Two rows down at x 40 is inside the menu bar.
    const uint8_t* top = image.At(40, 2);
    // Style colours are floats from 0 to 1. Multiplying by 255 and adding 0.5 rounds to the
    // nearest byte: 0.14 gives 35.7, then 36.2, cut to 36. The tolerance of 2 allows for rounding
    // on the way through the GPU.
    EXPECT_NEAR(top[0], int(bar.x * 255 + 0.5f), 2);
    EXPECT_NEAR(top[1], int(bar.y * 255 + 0.5f), 2);
    const uint8_t* below = image.At(40, 50);
    // The three channels joined with OR are zero only if each one is, so this asks for pure black.
    EXPECT_EQ(below[0] | below[1] | below[2], 0) << "the game below the bar stays as drawn";
    EXPECT_EQ(g_Imgui_NewFrameCount, 0) << "a drawn overlay closes its Dear ImGui frame";
}

TEST_F(OverlayFrameGL, WindowBitsFollowOpenAndCloseBothWays) {
    // 0x4 is the bit of the "Log" window; setting it is what opens the window, with no call on the
    // window itself.
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | 0x4;
    Frame();
    Frame();
    KVDebugWindowBase* log = Window("Log");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->open);
    // The close button writes `open`; the frame's end writes it back.
    log->open = false;
    // Called directly rather than through a frame, so only the copy from `open` back to the flags
    // runs. With `open` false it must take 0x4 out and leave kShown in place.
    log->EndRender();
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, GraphicsPerf::kShown);
    // Hiding the overlay leaves the window bits alone.
    GraphicsPerf::ms_DisplayFlags |= 0x4;
    GraphicsPerf::ms_DisplayFlags &= ~GraphicsPerf::kShown;
    Frame();
    // kShown was the only bit removed by hand, so exactly 0x4 must be left after a hidden frame.
    // That way the window is open again when the overlay is next shown.
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x4u);
}

TEST_F(OverlayFrameGL, ScaleDividesTheDisplayAndTheMouse) {
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown;
    GraphicsPerf::ms_frameScale = 2.0f;
    g_MouseX = 40;
    g_MouseY = 20;
    // Two frames, because the first may only finish one that was begun earlier with other values.
    Frame();
    Frame();
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.DisplaySize.x, float(g_DeviceWidth) / 2);
    EXPECT_EQ(io.DisplaySize.y, float(g_DeviceHeight) / 2);
    // The mouse is divided by the same scale as the display, 40 / 2 = 20 and 20 / 2 = 10. If only
    // one of them were scaled, the pointer would hit widgets away from where it is seen.
    EXPECT_EQ(io.MousePos.x, 20.0f);
    EXPECT_EQ(io.MousePos.y, 10.0f);
    EXPECT_EQ(io.DeltaTime > 0, true) << "1.86 wants a positive time step";
}

// Modifiers are fed every frame, so a Ctrl let go with no other key held
// is let go for the overlay too (it stayed held until some key came down).
TEST_F(OverlayFrameGL, AReleasedCtrlIsReleasedWhenNoKeyIsHeld) {
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown;
    // The runtime keeps Ctrl under key code 17; the overlay reads it from this array.
    g_IO_KeyDown[17] = 1;
    Frame();
    Frame();
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    // No other key is down at this point, which is the case under test: the release has to arrive
    // without another key event to carry it.
    g_IO_KeyDown[17] = 0;
    Frame();
    Frame();
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
}

TEST_F(OverlayFrameGL, EveryWindowDrawsOpenWithoutAudioOrTextures) {
    // One bit for each window in the list. The loop below expects every listed window to be open,
    // so a window added to the list needs its bit here too.
    constexpr uint32_t kAll = 0x2 | 0x4 | 0x10 | 0x200 | 0x80 | 0x400 | 0x1000 | 0x100;
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | kAll;
    for (int i = 0; i < 8; ++i) Frame();  // the frame-time window waits five frames
    for (KVDebugWindowBase* w = OverlayWindows(); w; w = w->next) EXPECT_TRUE(w->open) << w->name;
    // Equality, not a mask test: drawing the windows may neither drop a bit nor add one.
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, GraphicsPerf::kShown | kAll);
    EXPECT_TRUE(g_audioPlotRange.debugModeOn) << "the mix plot asks the audio engine for its debug signal";
}

TEST_F(OverlayFrameGL, TheMixPlotReportsARefusedDebugModeAsTheAudioLayerDoes) {
    // No audio engine here: switching its debug mode on is refused, and the
    // refusal is the audio layer's warning on the release console.
    kvtest::CaptureConsole release, debug;
    // The consoles are global pointers and the captures are locals, so the old pointers must be
    // back before the test returns. For that reason no ASSERT stands between the swap and the
    // restore, as it would leave early.
    tagIConsole* savedRelease = rel_csol;
    tagIConsole* savedDebug = dbg_csol;
    rel_csol = &release;
    dbg_csol = &debug;
    // The flag is global and an earlier test may have left it on; then the engine would not be
    // asked again and no warning would appear.
    g_audioPlotRange.debugModeOn = false;
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | 0x10;
    Frame();
    Frame();
    rel_csol = savedRelease;
    dbg_csol = savedDebug;
    // The flag goes on even though the request was refused. That is why the second frame does not
    // ask again.
    EXPECT_TRUE(g_audioPlotRange.debugModeOn);
    EXPECT_NE(release.text.find("Error: Audio engine is in an uninitialised state\n"), std::string::npos)
        << release.text;
    // The first and the last match share a position only if the text occurs once. Both would also
    // agree if it were missing, which the check above rules out.
    EXPECT_EQ(release.text.find("Error: Audio engine"), release.text.rfind("Error: Audio engine")) << "asked once";
    EXPECT_EQ(debug.text.find("debug mode"), std::string::npos) << debug.text;
}

TEST_F(OverlayFrameGL, FrameTimeWindowWaitsFiveFramesAndCollapsedFlagsCollapse) {
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | 0x2 | 0x4;
    GraphicsPerf::ms_MinimisedFlags = 0x4;  // the console collapsed
    Frame();                                // closes the Dear ImGui frame an earlier hidden one left open
    KVDebugWindowBase* fps = Window("FPS");
    ASSERT_NE(fps, nullptr);
    // The cast is unchecked, so it relies on the window named "FPS" being a KVFPSWindow.
    const auto* counter = static_cast<KVFPSWindow*>(fps);
    // Read after the first frame instead of written as a number, so the loop covers just the
    // frames still to be skipped.
    const int waiting = counter->framesToSkip;
    for (int i = 0; i < waiting; ++i) {
        Frame();
        // The lookup gives null until the window has been begun once, so "not made yet" and "made
        // but inactive" both count as not shown. Dear ImGui hashes a title only from "###" on, so
        // this finds the window whatever its visible text is.
        EXPECT_EQ(ImGui::FindWindowByName("###FPS") != nullptr && ImGui::FindWindowByName("###FPS")->Active, false)
            << "frame " << i;
    }
    Frame();
    Frame();
    ImGuiWindow* shown = ImGui::FindWindowByName("###FPS");
    ASSERT_NE(shown, nullptr);
    // Dear ImGui copies Active into WasActive when a frame begins, so this tells whether the
    // window was drawn in the frame before the last begin. Hence the two frames above.
    EXPECT_TRUE(shown->WasActive);
    // The window listed as "Log" has the Dear ImGui title "console"; the two lookups use different
    // names for it.
    ImGuiWindow* console = ImGui::FindWindowByName("console");
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->Collapsed);
    EXPECT_EQ(GraphicsPerf::ms_MinimisedFlags, 0x4u) << "a collapsed window keeps its bit";
    // The bit also works the other way: clearing it must unfold a window that is already
    // collapsed.
    GraphicsPerf::ms_MinimisedFlags = 0;
    Frame();
    Frame();
    EXPECT_FALSE(ImGui::FindWindowByName("console")->Collapsed);
}

TEST_F(OverlayFrameGL, PlotLinesMapTheirLimitsOntoThePlotArea) {
    Frame();  // the hidden overlay leaves its Dear ImGui frame open
    // Begin is only legal inside an open Dear ImGui frame, so the test stops here if there is
    // none.
    ASSERT_EQ(g_Imgui_NewFrameCount, 1);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(60, 60));
    ImGui::Begin("plot probe");
    ASSERT_TRUE(overlay_plot::BeginPlot("##probe", ImVec2(-1, 50)));
    overlay_plot::SetupAxesLimits(0, 10, 0, 1);
    const double ys[3] = {0, 0.5, 1};
    overlay_plot::PlotLine("line", ys, 3, 0, 5);
    overlay_plot::EndPlot();
    ImGui::End();
    // Read after the plot and its window have ended, so the mapping must outlast both. (0, 0) and
    // (10, 1) are the corners of the limits set above. A linear mapping puts (5, 0.5) halfway
    // between them on both axes, and as screen y grows downwards, the larger value has the smaller
    // y.
    const ImVec2 low = overlay_plot::LastPlotPoint(0, 0), high = overlay_plot::LastPlotPoint(10, 1);
    const ImVec2 mid = overlay_plot::LastPlotPoint(5, 0.5);
    EXPECT_LT(low.x, high.x);
    EXPECT_GT(low.y, high.y) << "y grows upwards";
    EXPECT_FLOAT_EQ(mid.x, (low.x + high.x) / 2);
    EXPECT_FLOAT_EQ(mid.y, (low.y + high.y) / 2);
}

TEST_F(OverlayFrameGL, TheGameGetsNoMouseTheShownOverlayTakes) {
    ASSERT_NE(g_MouseEventServices.overlayOwnsMouse, nullptr) << "start-up wires the dispatch to the overlay";
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown;
    g_MouseX = 10;
    g_MouseY = 5;  // over the menu bar
    // Dear ImGui works out hovering as a frame begins, from windows it already knows, so the
    // answer needs a few frames to settle after the pointer moves.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(g_MouseEventServices.overlayOwnsMouse());
    g_MouseY = 50;  // over the game
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(g_MouseEventServices.overlayOwnsMouse());
    // No frame runs between hiding the overlay and asking, and the pointer is back over the bar.
    // The answer must therefore come from the flag itself and not from what Dear ImGui last worked
    // out.
    GraphicsPerf::ms_DisplayFlags = 0;
    g_MouseY = 5;
    EXPECT_FALSE(g_MouseEventServices.overlayOwnsMouse()) << "a hidden overlay takes nothing";
}

TEST_F(OverlayFrameGL, ZeroSizeDisplayDrawsNothingAndLeavesStatesAlone) {
    ImDrawData empty;
    empty.DisplaySize = ImVec2(0, 0);
    empty.FramebufferScale = ImVec2(1, 1);
    // A known value and the stack depth are taken first. A save without its restore would show as
    // a deeper stack, and a state set on the way as a changed value.
    g_States.SetRenderState(eRS_ZEnable, 1);
    const int depth = g_States.StackDepth();
    ImGui_ImplKVGFX_RenderDrawData(&empty);
    EXPECT_EQ(g_States.GetRenderState(eRS_ZEnable), 1u);
    EXPECT_EQ(g_States.StackDepth(), depth);
}

TEST_F(OverlayFrameGL, AFrameEndLeavesTheWorldMatrixTheIdentity) {
    Graphics::SceneBegin();
    // Elements 12 and 13 hold a move by (5, 7), so a world matrix left as it was fails the
    // identity check below.
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 7, 0, 1};
    float view[16], projection[16];
    Graphics::SetMatrices(world, nullptr, nullptr);
    // Read after the world matrix is set, so the comparison covers only what SceneEnd does.
    Graphics::GetMatrix(eMT_View, view);
    Graphics::GetMatrix(eMT_Projection, projection);
    g_States.SetRenderState(eRS_CullMode, 2);
    const int depth = g_States.StackDepth();
    Graphics::SceneEnd();
    float after[16];
    Graphics::GetMatrix(eMT_World, after);
    // In a flat 4 by 4 array the diagonal is at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    Graphics::GetMatrix(eMT_View, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], view[i]) << i;
    Graphics::GetMatrix(eMT_Projection, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], projection[i]) << i;
    EXPECT_EQ(g_States.GetRenderState(eRS_CullMode), 2u);
    EXPECT_EQ(g_States.StackDepth(), depth);
}

TEST_F(OverlayFrameGL, DrawingRestoresTheGamesRenderStates) {
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | 0x4;
    // One frame goes first, so the measured one starts with no older Dear ImGui frame still to be
    // closed. The states are set only after it.
    Frame();
    g_States.SetRenderState(eRS_ZEnable, 1);
    g_States.SetRenderState(eRS_CullMode, 2);
    const int depth = g_States.StackDepth();
    Graphics::SceneBegin();
    Graphics::SceneEnd();
    EXPECT_EQ(g_States.GetRenderState(eRS_ZEnable), 1u);
    EXPECT_EQ(g_States.GetRenderState(eRS_CullMode), 2u);
    EXPECT_EQ(g_States.StackDepth(), depth);
}

}  // namespace

namespace {

TEST_F(OverlayFrameGL, DebugFontPrintsItsGlyphsWhereThePenIs) {
    ASSERT_NE(GraphicsPerf::ms_pDebugFont, nullptr) << "the graphics start-up loads the debug font";
    // The glyph cell of @ is 13 high, and 13 + 2 = 15.
    EXPECT_EQ(GraphicsPerf::ms_heightFont, 15.0f) << "the height of @ plus 2";
    // Widths: a tab at pen 10 goes to 64, then "A" is 11 wide.
    EXPECT_EQ(GraphicsPerf::strwidth("A!", 100), 18);
    // The second argument limits how many characters are counted: "A" alone is 11, and the "!"
    // adds 7 to make the 18 above.
    EXPECT_EQ(GraphicsPerf::strwidth("A!", 1), 11);
    Graphics::SceneBegin();
    GraphicsPerf::BeginDebugDraw();
    // Print returns how far the pen moved, not where it ended: the tab takes it from 10 to 64, "A"
    // to 75, and 75 - 10 = 65.
    EXPECT_EQ(GraphicsPerf::Print(10, 20, 1, 1, 0xffffffffu, "\tA", 10), 65);
    // The lowest byte of the colour is red, which is why the count below reads channel 0.
    GraphicsPerf::Print(2, 2, 1, 1, 0xff0000ffu, "@", 10);
    EXPECT_EQ(GraphicsPerf::oprintf(0, 0, 0, 0xffffffffu, nullptr), 0);
    Graphics::Flush();
    GraphicsPerf::EndDebugDraw();
    Graphics::SceneEnd();
    const kvtest::SImage image = GlContext::ReadBack();
    int red = 0, elsewhere = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool lit = image.At(x, y)[0] > 64;
            // The glyph is printed at (2, 2), so its 13 by 13 cell covers 2 to 14 both ways.
            const bool inGlyph = x >= 2 && x < 15 && y >= 2 && y < 15;
            (inGlyph ? red : elsewhere) += lit ? 1 : 0;
        }
    EXPECT_GT(red, 10) << "the @ glyph is drawn in its 13 x 13 cell";
    EXPECT_EQ(elsewhere, 0) << "the tab's text lies beyond the 64-pixel target";
}

TEST_F(OverlayFrameGL, RectangleBannerAndMemoryBars) {
    Graphics::SceneBegin();
    GraphicsPerf::BeginDebugDraw();
    GraphicsPerf::RenderRectangle(8, 8, 16, 16, 0xff0000ffu);
    // The memory scale triples from one byte until the total fits; the four
    // bars together span the total.
    // Other threads (the GL driver's, the job workers) allocate too, so the
    // total the bars were built from lies between a read before and one after.
    g_MaxMemory = 1;
    const int64_t before = MemoryManager::m_Total.load();
    GraphicsPerf::GenerateMemoryPerf();
    const int64_t after = MemoryManager::m_Total.load();
    const int64_t low = std::min(before, after), high = std::max(before, after);
    EXPECT_GE(g_MaxMemory, low);
    // Example: a total of 100 takes the scale through 1, 3, 9, 27, 81 to 243. It is then at least
    // the total, while a third of it, 81, is still below.
    EXPECT_LT(g_MaxMemory / 3, high);
    // Four bars of two triangles each.
    EXPECT_EQ(g_MemoryPrims, 8);
    // The right end of the last bar is the total's share of the scale across the device. With a
    // total of 100, a scale of 243 and a width of 64 that is about 26.3.
    const auto edge = [](int64_t total) { return float(double(total) / double(g_MaxMemory) * g_DeviceWidth); };
    EXPECT_GE(g_LastBarEdge, edge(low) - 0.01f);
    EXPECT_LE(g_LastBarEdge, edge(high) + 0.01f);
    // The scale is global and was forced down to 1 above, so it must not stay at whatever the
    // tripling reached.
    g_MaxMemory = 25165824;
    Graphics::Flush();
    GraphicsPerf::EndDebugDraw();
    Graphics::SceneEnd();
    kvtest::SImage image = GlContext::ReadBack();
    EXPECT_GT(image.At(10, 10)[0], 200);
    // Tells a size from a corner: with 16 as width and height the rectangle ends at 24 and covers
    // (22, 22); with (16, 16) as its far corner it would not.
    EXPECT_GT(image.At(22, 22)[0], 200);
    EXPECT_LT(image.At(26, 10)[0], 200) << "right of the rectangle";

    // The banner's switch lines: "FPS : ON" at (10, 10), "AUDIO : OFF" at (10, 30).
    GraphicsPerf::ms_DisplayFlags = 0x40000008u | 0x2u;
    Graphics::SceneBegin();
    GraphicsPerf::BeginDebugDraw();
    GraphicsPerf::DisplayVersionInfo();
    Graphics::Flush();
    GraphicsPerf::EndDebugDraw();
    // Cleared before SceneEnd, so the overlay draws no windows over the banner.
    GraphicsPerf::ms_DisplayFlags = 0;
    Graphics::SceneEnd();
    image = GlContext::ReadBack();
    // Counts bright pixels in columns 10 to 59 of the given rows, y1 excluded. Asking for blue as
    // well as red keeps pure red, the colour of the rectangle above, out of the count.
    const auto litIn = [&](int y0, int y1) {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 10; x < 60; ++x) lit += image.At(x, y)[0] > 200 && image.At(x, y)[2] > 200 ? 1 : 0;
        return lit;
    };
    EXPECT_GT(litIn(10, 24), 10);
    EXPECT_GT(litIn(30, 44), 10);

    // A scrambled format prints as the plain one does.
    std::string scrambled = "AB %d";
    // XOR with the same byte undoes itself. A "Z" is 0x5A and would turn into a zero that ends the
    // text early, so the sample must not contain one.
    for (char& c : scrambled) c = char(c ^ 0x5A);
    Graphics::SceneBegin();
    GraphicsPerf::BeginDebugDraw();
    EXPECT_EQ(GraphicsPerf::oprintf_wrap_decode(0, 0, 0, 0xffffffffu, scrambled.c_str(), 7),
              GraphicsPerf::oprintf_wrap(0, 0, 0, 0xffffffffu, "AB %d", 7));
    Graphics::Flush();
    GraphicsPerf::EndDebugDraw();
    Graphics::SceneEnd();
}

TEST_F(OverlayFrameGL, TextureGroupDisplayPrintsWithTheDebugFont) {
    ASSERT_NE(g_DebugOverlayText.print, nullptr) << "start-up gives the display its printer";
    // The same 18 as GraphicsPerf::strwidth gives, so both measure with one font.
    EXPECT_EQ(g_DebugOverlayText.width("A!"), 18);
}

}  // namespace
