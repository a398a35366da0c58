/*
 * Connects Dear ImGui to the runtime in both directions. Once a frame the platform half copies
 * display size, time step, mouse, keys and gamepad into ImGuiIO, which has to happen before
 * ImGui::NewFrame reads them. After ImGui::Render the renderer half walks the draw lists and
 * passes their triangles to the runtime's vertex batch, with a scissor rectangle for each command.
 * Each half hangs a heap record on ImGuiIO whose presence marks it as initialised, so both Init
 * functions need a current context and accept one call per context.
 */
#include "runtime/debug/overlay/overlay_backends.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/game/builtin_game_state.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/run/input/input_state.h"

namespace {

struct RendererData {
    // Null until the first frame and again after the fonts change; ImGui_ImplKVGFX_NewFrame
    // uploads the atlas when it finds null here.
    Texture* fontTexture = nullptr;
};
struct PlatformData {
    unsigned char initialised = 0;
};

// What the renderer saves around its drawing (shared with the debug drawing
// state of the timing display).
struct SavedState {
    uint32_t depthTest = 0, lighting = 0, fog = 0, cullMode = 0;
};
float g_old_view[16];
float g_old_projection[16];

// Prints the message and ends the process, for back-end calls made in the wrong order. Because it
// does not return, callers can use a pointer straight after testing it.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "Assertion failed in Graphics_Perf: %s\n", what);
    std::abort();
}

// Null before the renderer's Init or without a context; the context is tested first because GetIO
// needs one.
RendererData* Renderer() {
    return ImGui::GetCurrentContext() ? static_cast<RendererData*>(ImGui::GetIO().BackendRendererUserData) : nullptr;
}

// Reads the four states that ImGui_ImplKVGFX_RenderDrawData writes back one by one after drawing.
void RememberStates(SavedState& saved) {
    saved.depthTest = g_States.GetRenderState(eRS_ZEnable);
    saved.cullMode = g_States.GetRenderState(eRS_CullMode);
    saved.lighting = g_States.GetRenderState(eRS_Lighting);
    saved.fog = g_States.GetRenderState(eRS_FogEnable);
}

// Dear ImGui's named keys (1.86) and the runtime key codes they are read from.
struct NamedKey {
    int imgui;
    int code;
};
// Init turns this table into Dear ImGui's KeyMap, whose values are indices into the KeysDown array
// filled each frame. Both Enter keys read code 13, so the overlay cannot tell them apart.
constexpr NamedKey kNamedKeys[] = {
    {ImGuiKey_Tab, 9},        {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38},
    {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},    {ImGuiKey_PageDown, 34},   {ImGuiKey_Home, 36},
    {ImGuiKey_End, 35},       {ImGuiKey_Insert, 45},    {ImGuiKey_Delete, 46},     {ImGuiKey_Backspace, 8},
    {ImGuiKey_Space, 32},     {ImGuiKey_Enter, 13},     {ImGuiKey_Escape, 27},     {ImGuiKey_KeyPadEnter, 13},
    {ImGuiKey_A, 65},         {ImGuiKey_C, 67},         {ImGuiKey_V, 86},          {ImGuiKey_X, 88},
    {ImGuiKey_Y, 89},         {ImGuiKey_Z, 90},
};

// The pad the overlay reads, or null: the configured slot when it holds a
// connected pad, else (index -1) the first connected pad.
KVGamePad* OverlayPad() {
    const int index = GraphicsPerf::ms_debugGamepadIndex;
    // A configured slot without a connected pad gives null; it does not fall back to another pad.
    if (index >= 0) {
        KVGamePad* pad = KVGamePad::Get(index);
        return pad && pad->IsConnected() ? pad : nullptr;
    }
    // Only -1 asks for the search below; other negative values select no pad.
    if (index != -1) return nullptr;
    for (int slot = 0; slot < KVGamePad::msGamePadCount; ++slot) {
        KVGamePad* pad = KVGamePad::Get(slot);
        if (pad && pad->IsConnected()) return pad;
    }
    return nullptr;
}

// The code is translated for this pad slot first. A negative result counts as not pressed, so
// ButtonDown is not asked about it.
bool PadButton(KVGamePad* pad, int slot, int code) {
    const int button = TranslateGamepadButtonM(slot, code);
    return button >= 0 && pad->ButtonDown(button);
}

float PadAxis(KVGamePad* pad, int slot, int code) {
    const int axis = TranslateGamepadAxisM(slot, code);
    const float value = axis >= 0 ? pad->AxisValue(axis) : 0.0f;
    // Dead zone: a resting stick that reports 0.06 becomes exactly 0, while -0.4 passes through
    // unchanged.
    return std::fabs(value) <= 0.1f ? 0.0f : value;
}

void FeedGamepad(ImGuiIO& io) {
    // Cleared first so that each early return below, for instance after the pad was unplugged,
    // leaves Dear ImGui without a gamepad.
    io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
    if (!GamepadSupportedM() || !GraphicsPerf::ms_debugGamepadEnable) return;
    KVGamePad* pad = OverlayPad();
    if (!pad) return;
    const int slot = KVGamePad::SlotOf(pad);
    struct ButtonInput {
        int nav;
        int code;
    };
    // The navigation inputs 1.86 has; start, back, the stick buttons and the
    // right stick have none.
    constexpr ButtonInput kButtons[] = {
        {ImGuiNavInput_Activate, 32769},  {ImGuiNavInput_Cancel, 32770},    {ImGuiNavInput_Menu, 32771},
        {ImGuiNavInput_Input, 32772},     {ImGuiNavInput_DpadLeft, 32783},  {ImGuiNavInput_DpadRight, 32784},
        {ImGuiNavInput_DpadUp, 32781},    {ImGuiNavInput_DpadDown, 32782},  {ImGuiNavInput_FocusPrev, 32773},
        {ImGuiNavInput_FocusNext, 32774}, {ImGuiNavInput_TweakSlow, 32775}, {ImGuiNavInput_TweakFast, 32776},
    };
    for (const ButtonInput& b : kButtons) io.NavInputs[b.nav] = PadButton(pad, slot, b.code) ? 1.0f : 0.0f;
    const float x = PadAxis(pad, slot, 32785);
    const float y = PadAxis(pad, slot, 32786);
    // Directions are sent fully on or off. After the dead zone only the sign counts, so x = 0.3
    // gives LStickRight 1 and LStickLeft 0.
    io.NavInputs[ImGuiNavInput_LStickLeft] = x < 0 ? 1.0f : 0.0f;
    io.NavInputs[ImGuiNavInput_LStickRight] = x > 0 ? 1.0f : 0.0f;
    io.NavInputs[ImGuiNavInput_LStickUp] = y < 0 ? 1.0f : 0.0f;
    io.NavInputs[ImGuiNavInput_LStickDown] = y > 0 ? 1.0f : 0.0f;
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
}

// Dear ImGui's command as at most 16383 plain vertices a reservation (whole
// triangles), position scaled, z 0.
void DrawCommand(const ImDrawList* list, const ImDrawCmd& cmd, const ImVec2& scale) {
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // AllocVerts below is given the stride as the literal 24, so a change to Vertex has to stop
    // the build here.
    static_assert(sizeof(Vertex) == 24);
    constexpr unsigned kChunk = 16383;  // a multiple of 3, within the batch's limit
    Texture* texture = static_cast<Texture*>(cmd.TextureId);
    const ImDrawIdx* indices = list->IdxBuffer.Data + cmd.IdxOffset;
    const ImDrawVert* source = list->VtxBuffer.Data + cmd.VtxOffset;
    // A command with 39999 indices goes out as 16383, 16383 and 7233 vertices. Each part divides
    // by 3, so no triangle is split between two reservations.
    for (unsigned done = 0; done < cmd.ElemCount;) {
        const unsigned count = cmd.ElemCount - done < kChunk ? cmd.ElemCount - done : kChunk;
        auto* out = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture, 24, int(count)));
        for (unsigned i = 0; i < count; ++i) {
            // Indices count from the command's VtxOffset, which source already includes; the
            // RendererHasVtxOffset flag set in Init promises this to Dear ImGui.
            const ImDrawVert& v = source[indices[done + i]];
            out[i] = Vertex{v.pos.x * scale.x, v.pos.y * scale.y, 0.0f, v.col, v.uv.x, v.uv.y};
        }
        done += count;
    }
}

}  // namespace

int OverlayKeyCodeOf(int imguiKey) {
    for (const NamedKey& k : kNamedKeys)
        if (k.imgui == imguiKey) return k.code;
    return -1;
}

bool ImGui_ImplKVGFX_Init() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.BackendRendererUserData) Fail("Already initialized a renderer backend!");
    io.BackendRendererUserData = new RendererData();
    io.BackendRendererName = "imgui_impl_kv_gfx";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return true;
}

void ImGui_ImplKVGFX_NewFrame() {
    RendererData* data = Renderer();
    if (!data) Fail("Did you call ImGui_ImplOpenGL2_Init()?");
    if (!data->fontTexture) ImGui_ImplKVGFX_CreateFontsTexture();
}

bool ImGui_ImplKVGFX_CreateFontsTexture() {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Builds the atlas first if that has not happened yet. The pixels stay the atlas's property
    // and are not freed here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    Texture* texture = Graphics::CreateTextureFromData(pixels, width, height, 6);
    Renderer()->fontTexture = texture;
    // The texture pointer itself is the id. Draw commands carry it back as TextureId, where
    // DrawCommand casts it to Texture again.
    io.Fonts->SetTexID(static_cast<ImTextureID>(texture));
    return true;
}

void ImGui_ImplKVGFX_DestroyFontsTexture() {
    RendererData* data = Renderer();
    // Does nothing before Init or when no texture was uploaded, as when fonts are queued before
    // the first frame.
    if (!data || !data->fontTexture) return;
    // The id is cleared before the texture is freed, so the atlas does not keep a pointer to a
    // dead texture.
    ImGui::GetIO().Fonts->SetTexID(nullptr);
    Graphics::FreeTexture(data->fontTexture);
    data->fontTexture = nullptr;
}

bool ImGui_ImplKVGFX_CreateDeviceObjects() { return ImGui_ImplKVGFX_CreateFontsTexture(); }
void ImGui_ImplKVGFX_DestroyDeviceObjects() { ImGui_ImplKVGFX_DestroyFontsTexture(); }

void ImGui_ImplKVGFX_SetupRenderState() {
    Graphics::GetMatrix(eMT_Projection, g_old_projection);
    Graphics::GetMatrix(eMT_View, g_old_view);
    GraphicsPerf::SetScreenSpace();
}

void ImGui_ImplKVGFX_RenderDrawData(ImDrawData* drawData) {
    const int fbWidth = int(drawData->DisplaySize.x * drawData->FramebufferScale.x);
    const int fbHeight = int(drawData->DisplaySize.y * drawData->FramebufferScale.y);
    // Returns before any state is saved, so an empty display leaves nothing to restore.
    if (fbWidth == 0 || fbHeight == 0) return;
    g_States.SaveStates();
    SavedState saved;
    RememberStates(saved);
    ImGui_ImplKVGFX_SetupRenderState();
    const ImVec2 origin = drawData->DisplayPos;
    const ImVec2 scale = drawData->FramebufferScale;
    for (int n = 0; n < drawData->CmdListsCount; ++n) {
        const ImDrawList* list = drawData->CmdLists[n];
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list->CmdBuffer[c];
            if (cmd.UserCallback) {
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState)
                    ImGui_ImplKVGFX_SetupRenderState();
                else
                    cmd.UserCallback(list, &cmd);
                continue;
            }
            // Clip rectangles come in Dear ImGui's display units and become framebuffer pixels
            // here. With origin 0 and scale 2, x from 100 to 250 becomes 200 to 500, a scissor 300
            // pixels wide.
            const float minX = (cmd.ClipRect.x - origin.x) * scale.x, minY = (cmd.ClipRect.y - origin.y) * scale.y;
            const float maxX = (cmd.ClipRect.z - origin.x) * scale.x, maxY = (cmd.ClipRect.w - origin.y) * scale.y;
            // The negated comparisons skip a rectangle with a NaN edge as well as an empty one.
            if (!(minX < maxX) || !(minY < maxY)) continue;
            // Triangles still batched from the previous command must be drawn before the scissor
            // changes, or they would be clipped to this command's rectangle.
            Graphics::Flush();
            Graphics::ScissorRect(int(minX), int(minY), int(maxX - minX), int(maxY - minY));
            DrawCommand(list, cmd, scale);
        }
    }
    g_States.SetRenderState(eRS_CullMode, saved.cullMode);
    g_States.SetRenderState(eRS_ZEnable, saved.depthTest);
    g_States.SetRenderState(eRS_Lighting, saved.lighting);
    g_States.SetRenderState(eRS_FogEnable, saved.fog);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    Graphics::SetMatrices(nullptr, g_old_view, g_old_projection);
    g_States.RestoreStates(false);
    // Flushed before the scissor grows to the whole device, so that triangles still batched are
    // not drawn with the wider rectangle.
    Graphics::Flush();
    Graphics::ScissorRect(0, 0, g_DeviceWidth, g_DeviceHeight);
}

bool ImGui_ImplKV_Init() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.BackendPlatformUserData) Fail("Already initialized a platform backend!");
    io.BackendPlatformUserData = new PlatformData();
    io.BackendPlatformName = "imgui_impl_KV";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    for (const NamedKey& k : kNamedKeys) io.KeyMap[k.imgui] = k.code;
    return true;
}

// Characters that arrive before the overlay is set up are dropped, so the input code can call this
// at any time on the main thread.
void ImGui_ImplKV_AddChar(unsigned int character) {
    if (!ImGui::GetCurrentContext() || !ImGui::GetIO().BackendPlatformUserData) return;
    ImGui::GetIO().AddInputCharacter(character);
}

void ImGui_ImplKV_NewFrame() {
    if (!ImGui::GetCurrentContext() || !ImGui::GetIO().BackendPlatformUserData)
        Fail("Did you call ImGui_ImplKV_Init()?");
    ImGuiIO& io = ImGui::GetIO();
    const float frameScale = GraphicsPerf::ms_frameScale;
    // Layout happens in units of frameScale device pixels: a 1920 pixel wide device at scale 2 is
    // 960 units wide. The mouse position below is divided by the same factor, otherwise the
    // pointer would miss the widgets as drawn.
    io.DisplaySize = ImVec2(float(g_DeviceWidth) / frameScale, float(g_DeviceHeight) / frameScale);
    // 1.86 wants a positive step: a zero delta goes as one microsecond.
    const int64_t delta = g_KVL_DeltaTime > 0 ? g_KVL_DeltaTime : 1;
    // The delta is in microseconds and Dear ImGui wants seconds: 16667 becomes about 0.0167.
    io.DeltaTime = float(double(delta) / 1000000.0);
    io.MousePos = ImVec2(float(g_MouseX) / frameScale, float(g_MouseY) / frameScale);
    // The runtime numbers mouse buttons from 1, Dear ImGui from 0.
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = IO_Button_Down(b + 1, 0) != 0;
    io.MouseWheelH = g_IO_WheelX[0];
    io.MouseWheel = g_IO_WheelY[0];
    // KeysDown is indexed by runtime key code, the same numbering that Init stored in KeyMap.
    for (int code = 0; code < 256; ++code) io.KeysDown[code] = g_IO_KeyDown[code] != 0;
    // Modifiers follow the keys every frame (a released Ctrl is released at once).
    io.KeyCtrl = g_IO_KeyDown[17] != 0;
    io.KeyShift = g_IO_KeyDown[16] != 0;
    io.KeyAlt = g_IO_KeyDown[18] != 0;
    io.KeySuper = g_IO_KeyDown[91] != 0 || g_IO_KeyDown[92] != 0;
    FeedGamepad(io);
}
