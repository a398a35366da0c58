// The overlay's renderer and tool windows in pixels: scissored commands, the
// reset-render-state callback, the texture window's checkerboard, alpha view
// and zoom, the flex-panel boxes in their colours, and the console's history
// and completion driven key by key through the input state.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/core/memory_manager.h"
#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/debug/overlay/overlay_backends.h"
#include "runtime/debug/overlay/overlay_frame.h"
#include "runtime/debug/overlay/overlay_plot.h"
#include "runtime/debug/overlay/resource_windows.h"
#include "runtime/debug/overlay/stat_windows.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/run/input/input_state.h"
#include "runtime/script/call/registry.h"
#include "tests/support/all_builtins.h"
#include "tests/support/run_room_gl_fixture.h"

namespace {

constexpr const char* kGame = R"({
  "rooms": [{"name": "rm", "width": 64, "height": 64}],
  "room_order": ["rm"]
})";

class OverlayWindowsGL : public runtest::RunRoomGL {
protected:
    void SetUp() override {
        RunRoomGL::SetUp();
        StartRoom(kGame, {});
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::ms_MinimisedFlags = 0;
        g_MouseX = g_MouseY = 63;
        Frame();  // set-up, and a Dear ImGui frame left open by the hidden overlay
    }
    void TearDown() override {
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::ms_MinimisedFlags = 0;
        std::memset(g_IO_KeyDown, 0, sizeof g_IO_KeyDown);
        RunRoomGL::TearDown();
    }
    // A frame; `during` runs while its Dear ImGui frame is open.
    template <typename During>
    static void Frame(During during) {
        Graphics::SceneBegin();
        during();
        Graphics::SceneEnd();
    }
    static void Frame() {
        Frame([] {});
    }
    static KVDebugWindowBase* Window(const char* name) {
        for (KVDebugWindowBase* w = OverlayWindows(); w; w = w->next)
            if (w->name == name) return w;
        return nullptr;
    }
    static bool Near(const uint8_t* p, int r, int g, int b, int tolerance = 3) {
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
    static std::string Rgb(const uint8_t* p) {
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
};

// ---- the renderer on draw data of its own ----

// A draw list over the overlay's font atlas, and draw data of it alone.
struct OwnDrawData {
    ImDrawList list{ImGui::GetDrawListSharedData()};
    ImDrawList* lists[1] = {&list};
    ImDrawData data;
    OwnDrawData() {
        list._ResetForNewFrame();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
        list.PushClipRect(ImVec2(0, 0), ImVec2(64, 64));
        list.AddRectFilled(ImVec2(0, 0), ImVec2(64, 64), IM_COL32(0, 0, 0, 255));
    }
    ImDrawData* Data() {
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.TotalVtxCount = list.VtxBuffer.Size;
        data.TotalIdxCount = list.IdxBuffer.Size;
        data.DisplayPos = ImVec2(0, 0);
        data.DisplaySize = ImVec2(64, 64);
        data.FramebufferScale = ImVec2(1, 1);
        return &data;
    }
};

kvtest::SImage Drawn(ImDrawData* data) {
    Graphics::SceneBegin();
    ImGui_ImplKVGFX_RenderDrawData(data);
    Graphics::Flush();
    Graphics::SceneEnd();
    return kvtest::GLPixelContext::ReadBack();
}

TEST_F(OverlayWindowsGL, CommandsDrawOnlyInsideTheirClipRectangles) {
    ASSERT_NE(ImGui::GetIO().Fonts->TexID, nullptr);
    OwnDrawData own;
    own.list.PushClipRect(ImVec2(10, 10), ImVec2(20, 30));
    own.list.AddRectFilled(ImVec2(0, 0), ImVec2(64, 64), IM_COL32(255, 0, 0, 255));
    own.list.PopClipRect();
    own.list.PushClipRect(ImVec2(40, 40), ImVec2(40, 60));  // empty: skipped
    own.list.AddRectFilled(ImVec2(0, 0), ImVec2(64, 64), IM_COL32(0, 255, 0, 255));
    own.list.PopClipRect();
    const kvtest::SImage image = Drawn(own.Data());
    struct {
        int x, y;
        bool red;
    } cases[] = {{15, 20, true},  {10, 10, true}, {19, 29, true},  {9, 20, false},
                 {20, 20, false}, {15, 9, false}, {15, 30, false}, {40, 50, false}};
    for (const auto& c : cases) {
        const uint8_t* p = image.At(c.x, c.y);
        EXPECT_TRUE(c.red ? Near(p, 255, 0, 0) : Near(p, 0, 0, 0)) << c.x << "," << c.y << ": " << Rgb(p);
    }
}

TEST_F(OverlayWindowsGL, ResetRenderStateCallbackPutsTheScreenSpaceBack) {
    // A callback that leaves a projection the overlay cannot draw with.
    auto breakProjection = [](const ImDrawList*, const ImDrawCmd*) {
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Graphics::SetMatrices(nullptr, identity, identity);
    };
    for (const bool reset : {true, false}) {
        OwnDrawData own;
        own.list.AddCallback(breakProjection, nullptr);
        if (reset) own.list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        own.list.AddRectFilled(ImVec2(30, 30), ImVec2(40, 40), IM_COL32(0, 255, 0, 255));
        const kvtest::SImage image = Drawn(own.Data());
        const uint8_t* p = image.At(35, 35);
        EXPECT_EQ(Near(p, 0, 255, 0), reset) << "reset " << reset << ": " << Rgb(p);
    }
}

// ---- the texture window ----

// The screen rectangle of the first draw command using `texture` in `window`.
bool ImageRect(ImGuiWindow* window, ImTextureID texture, ImVec2* min, ImVec2* max) {
    const ImDrawList* list = window->DrawList;
    unsigned offset = 0;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.TextureId == texture && cmd.ElemCount > 0 && !cmd.UserCallback) {
            *min = ImVec2(1e9f, 1e9f);
            *max = ImVec2(-1e9f, -1e9f);
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[int(cmd.IdxOffset + i)]];
                min->x = std::min(min->x, v.pos.x);
                min->y = std::min(min->y, v.pos.y);
                max->x = std::max(max->x, v.pos.x);
                max->y = std::max(max->y, v.pos.y);
            }
            return true;
        }
        offset += cmd.ElemCount;
    }
    return false;
}

TEST_F(OverlayWindowsGL, TextureWindowShowsTheCheckerboardTheAlphaAndAZoom) {
    std::vector<uint8_t> alpha(64 * 64, 0x80);
    const int index = GR_Texture_Create_Bytes(64, 64, alpha.data());
    ASSERT_GE(index, 0);
    auto* view = static_cast<KVTextureView*>(Window("Texture"));
    ASSERT_NE(view, nullptr);
    view->selected = index;
    view->tooltipZoom = false;
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | 0x400;
    GraphicsPerf::ms_debugAlpha = 1.0f;
    Frame();
    Frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Textures");
    ASSERT_NE(window, nullptr);
    const ImTextureID texture = static_cast<ImTextureID>(GR_Texture_Get_NoLoad(index)->texture);
    ImVec2 min, max;
    ASSERT_TRUE(ImageRect(window, texture, &min, &max));
    // Move the window so that the image's top left is on screen at (2, 2).
    const ImVec2 to(window->Pos.x - min.x + 2, window->Pos.y - min.y + 2);
    Frame([&] { ImGui::SetWindowPos("Textures", to); });
    Frame();
    kvtest::SImage image = GlContext::ReadBack();
    // 32-pixel cells, light at the top left: half-white over light 127 and dark 31.
    EXPECT_TRUE(Near(image.At(10, 10), 191, 191, 191, 4)) << Rgb(image.At(10, 10));
    EXPECT_TRUE(Near(image.At(40, 10), 143, 143, 143, 4)) << Rgb(image.At(40, 10));
    EXPECT_TRUE(Near(image.At(40, 40), 191, 191, 191, 4)) << Rgb(image.At(40, 40));
    // The alpha channel as grey over white.
    view->drawAlpha = true;
    Frame();
    Frame();
    image = GlContext::ReadBack();
    EXPECT_TRUE(Near(image.At(10, 10), 128, 128, 128, 3)) << Rgb(image.At(10, 10));
    EXPECT_TRUE(Near(image.At(40, 10), 128, 128, 128, 3)) << Rgb(image.At(40, 10));
    // Zoom: over the image a tooltip shows 128 / 2^zoom pixels of it.
    view->drawAlpha = false;
    view->tooltipZoom = true;
    g_MouseX = 20;
    g_MouseY = 20;
    Frame();
    Frame();
    ImGuiWindow* tooltip = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::strncmp(w->Name, "##Tooltip", 9) == 0 && w->WasActive) tooltip = w;
    ASSERT_NE(tooltip, nullptr);
    ImVec2 zmin, zmax;
    ASSERT_TRUE(ImageRect(window, texture, &min, &max));
    ASSERT_TRUE(ImageRect(tooltip, texture, &zmin, &zmax));
    const float shown = max.x - min.x;
    const float zoomed = zmax.x - zmin.x;
    EXPECT_FLOAT_EQ(zoomed, std::floor(std::min(float(1 << view->zoom) * 64, 256.0f)));
    // The tooltip's texture span is 128 / 2^zoom of the shown width.
    const ImDrawList* list = tooltip->DrawList;
    float u0 = 1e9f, u1 = -1e9f;
    for (const ImDrawCmd& cmd : list->CmdBuffer)
        if (cmd.TextureId == texture)
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[int(cmd.IdxOffset + i)]];
                u0 = std::min(u0, v.uv.x);
                u1 = std::max(u1, v.uv.x);
            }
    EXPECT_NEAR(u1 - u0, 128.0f / float(1 << view->zoom) / shown, 1e-4);
    GraphicsPerf::ms_debugAlpha = 0.8f;
    GR_Texture_Free(index);
}

// ---- the flex-panel window ----

TEST_F(OverlayWindowsGL, MemoryWindowGraphsTheHeapFiguresTheDebuggerReportsOverAThousandFrames) {
    auto* view = dynamic_cast<KVMemoryView*>(Window("Memory"));
    ASSERT_NE(view, nullptr);
    // A high-water mark well above what is in use now.
    MemoryManager::Free(MemoryManager::Alloc(size_t(64) << 20, __FILE__, __LINE__, false));
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | 0x200;
    Frame();
    // The heap moves while a frame draws: the figure lies between the
    // readings before and after the frame.
    uint64_t before = 0, after = 0, freeList = 0, peak = 0;
    Debug_QueryHeapMem(before, freeList, peak);
    Frame();
    Debug_QueryHeapMem(after, freeList, peak);
    ASSERT_FALSE(view->freeBytes.empty());
    EXPECT_EQ(view->freeBytes.back(), double(freeList) / 1048576.0) << "the bytes in the free lists";
    const double low = double(std::min(before, after)) / 1048576.0, high = double(std::max(before, after)) / 1048576.0;
    EXPECT_GE(view->allocated.back(), low - 0.5) << "the heap's bytes in use";
    EXPECT_LE(view->allocated.back(), high + 0.5) << "the heap's bytes in use";
    // The graphs' x axis spans 1000 frames from the start on, however few
    // points there are yet.
    const float frameStep = overlay_plot::LastPlotPoint(1, 0).x - overlay_plot::LastPlotPoint(0, 0).x;
    EXPECT_GT(frameStep, 0.0f);
    EXPECT_LT(frameStep, 1.0f);
}

// The window outlives a game: the quit frees every node, its root too, and
// the window makes its root again for the next game.
TEST_F(OverlayWindowsGL, TheFlexPanelWindowMakesItsRootAgainAfterAQuitFreedTheNodes) {
    auto* view = static_cast<KVFlexPanelView*>(Window("FlexPanel"));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->ConvertJSONToFLEXPANEL()) << view->error;
    ASSERT_NE(view->root, nullptr);
    FreeAllFlexPanels();
    EXPECT_FALSE(view->ConvertJSONToFLEXPANEL()) << view->error;
    ASSERT_NE(view->root, nullptr);
    EXPECT_EQ(FLEXPANEL_Node_At(FLEXPANEL_Get_Index(view->root)), view->root) << "a node of the new table";
}

TEST_F(OverlayWindowsGL, FlexPanelBoxesAtTheirRectanglesInTheirColours) {
    auto* view = static_cast<KVFlexPanelView*>(Window("FlexPanel"));
    ASSERT_NE(view, nullptr);
    std::strcpy(
        view->source.data(),
        R"({"width": 40, "height": 40, "padding": 5, "nodes": [{"flex": 1, "padding": 5, "nodes": [{"flex": 1}]}]})");
    view->needsConversion = true;
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | 0x1000;
    Frame();
    Frame([] {
        ImGui::SetWindowSize("FlexPanel", ImVec2(200, 120));
        ImGui::SetWindowPos("FlexPanel", ImVec2(-96, -12));
    });
    Frame();
    ASSERT_TRUE(view->error.empty()) << view->error;
    const kvtest::SImage image = GlContext::ReadBack();
    // Each colour's bounding box on screen.
    struct Box {
        int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
    };
    auto boxOf = [&](uint32_t colour) {
        Box b;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* p = image.At(x, y);
                if (p[0] == (colour & 0xff) && p[1] == ((colour >> 8) & 0xff) && p[2] == ((colour >> 16) & 0xff)) {
                    b.x0 = std::min(b.x0, x);
                    b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x);
                    b.y1 = std::max(b.y1, y);
                }
            }
        return b;
    };
    const Box root = boxOf(g_colours[0]), child = boxOf(g_colours[1]), grandchild = boxOf(g_colours[2]);
    ASSERT_GE(root.x1, 0) << "the root's colour is on screen";
    ASSERT_GE(child.x1, 0);
    ASSERT_GE(grandchild.x1, 0);
    // 40 x 40 at scale 1, each box 5 pixels inside its parent (its 1-pixel
    // outline drawn over the edge).
    EXPECT_NEAR(root.x1 - root.x0, 38, 1);
    EXPECT_NEAR(root.y1 - root.y0, 38, 1);
    EXPECT_NEAR(child.x0 - root.x0, 5, 1);
    EXPECT_NEAR(child.y0 - root.y0, 5, 1);
    EXPECT_NEAR(child.x1 - child.x0, 28, 1);
    EXPECT_NEAR(grandchild.x0 - child.x0, 5, 1);
    EXPECT_NEAR(grandchild.x1 - grandchild.x0, 18, 1);
}

// ---- the console, key by key ----

class ConsoleKeys : public OverlayWindowsGL {
protected:
    void SetUp() override {
        OverlayWindowsGL::SetUp();
        kvtest::InitAllBuiltinsQuiet();
        ImGui_ClearCapturedText();
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | 0x4;
        for (int i = 0; i < 3; ++i) Frame();
    }
    void TearDown() override {
        FINALIZE_Code_Function();
        OverlayWindowsGL::TearDown();
    }
    static void Type(const char* text) {
        for (const char* c = text; *c; ++c) {
            g_OverlayHooks.addChar(static_cast<unsigned char>(*c));
            Frame();
        }
    }
    static void Press(int code) {
        g_IO_KeyDown[code] = 1;
        Frame();
        g_IO_KeyDown[code] = 0;
        Frame();
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(ConsoleKeys, EnterRunsAndUpBringsTheLastCommandBack) {
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the console's line has the keyboard when it appears";
    Type("abs -4");
    Press(13);
    std::string captured = ImGui_CapturedText();
    EXPECT_EQ(Count(captured, ">abs -4\n"), 1) << captured;
    EXPECT_NE(captured.find("\n4\n"), std::string::npos) << captured;
    Type("abs -5");
    Press(13);
    // Up twice: the command before the last; Enter runs it again.
    Press(38);
    Press(38);
    Press(13);
    captured = ImGui_CapturedText();
    EXPECT_EQ(Count(captured, ">abs -4\n"), 2) << captured;
    EXPECT_EQ(Count(captured, ">abs -5\n"), 1) << captured;
    // Down after Up wraps forward through the history.
    Press(38);
    Press(40);
    Press(13);
    captured = ImGui_CapturedText();
    EXPECT_EQ(Count(captured, ">abs -4\n") + Count(captured, ">abs -5\n"), 4) << captured;
}

TEST_F(ConsoleKeys, TabCompletesFromTheCandidatesInTheirOrder) {
    Type("string_lengt");
    Press(9);
    bool listed = false;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::strcmp(w->Name, "input_popup") == 0 && w->WasActive) listed = true;
    EXPECT_TRUE(listed) << "Tab opens the candidates";
    // The list takes the focus as it appears; the line takes it back.
    Frame();
    Frame();
    // Enter takes the selected (first) candidate; the next Enter runs it.
    Press(13);
    for (int i = 0; i < 3; ++i) Frame();
    ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetActiveID());
    ASSERT_NE(state, nullptr) << "the line keeps the keyboard";
    char line[64] = {};
    ImTextStrToUtf8(line, int(sizeof line), state->TextW.Data, nullptr);
    EXPECT_STREQ(line, "string_length") << "the first candidate: the word itself, beginning with it and shortest";
    Type(" hello");
    Press(13);
    const std::string captured = ImGui_CapturedText();
    EXPECT_NE(captured.find(">string_length hello\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find("\n5\n"), std::string::npos) << captured;
}

}  // namespace
