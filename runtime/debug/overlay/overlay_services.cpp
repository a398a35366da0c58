// Compiled into every program by `kelvane` (runtime/CMakeLists.txt), not into
// kv_overlay: run's InstallRuntimeServices calls this, and nothing linked
// before run would pull it out of a static library.
#include "runtime/debug/overlay/debug_view_functions.h"
#include "runtime/debug/overlay/debug_views.h"
#include "runtime/debug/overlay/overlay_backends.h"
#include "runtime/debug/overlay/overlay_frame.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/run/input/keyboard_mouse_events.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/value/handles.h"

void InstallOverlayServices() {
    g_OverlayHooks.beginFrame = Overlay_BeginFrame;
    g_OverlayHooks.endFrame = Overlay_EndFrame;
    g_OverlayHooks.wantsMouse = Overlay_WantsMouse;
    g_OverlayHooks.wantsKeyboard = Overlay_WantsKeyboard;
    g_OverlayHooks.addChar = [](unsigned int character) {
        if (g_Imgui_Inited) ImGui_ImplKV_AddChar(character);
    };
    // The texture-group debug display prints with the debug font.
    g_DebugOverlayText.lineHeight = 15;
    g_DebugOverlayText.width = [](const char* text) { return GraphicsPerf::strwidth(text, 0x7fffffff); };
    g_DebugOverlayText.print = [](int x, int y, const char* text, uint32_t outline, uint32_t colour) {
        GraphicsPerf::oprintf(float(x), float(y), outline, colour, "%s", text);
    };
    // The game gets no mouse or keyboard event the shown overlay takes.
    g_MouseEventServices.overlayOwnsMouse = GraphicsPerf::IsMouseOverDebugOverlay;
    g_MouseEventServices.overlayOwnsKeyboard = GraphicsPerf::IsKeyboardDebugOverlay;
    // scene <- overlay: the debug-view built-ins' bodies.
    InstallDebugViewBuiltins();
    // Handles tagged "dbgref" are valid below the references made so far.
    g_HandleServices.debugRefCapacity = [] { return int(g_numDbgRefs); };
}
