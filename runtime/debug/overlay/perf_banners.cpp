// The debug font's version banner and memory bars: the parts of the timing
// display that read the game data (its name, version and file size).
#include "runtime/core/memory_manager.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_options.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/vertex_batch.h"

void GraphicsPerf::DisplayVersionInfo() {
    const float width = float(g_DeviceWidth);
    RenderRectangle(0, 0, width, 100, 0xc0000000u);
    cprintf(40, width, 0xffffffffu, "Vexo Games Runner v%d.%d(%d)[%s]%c", 2026, 0, 0, "r32908", ' ');
    if (gamedata::g_GameData.headerOffset != 0)
        cprintf(54, width, 0xffffffffu, "Game : %s v%d.%d", gamedata::g_GameData.gameName.c_str(),
                gamedata::g_Options.versionMajor, gamedata::g_Options.versionMinor);
    printf(width - 80, 80, 0xffffffffu, "CLOSE");
    if ((ms_DisplayFlags & 0x40000008u) != 0) {
        printf(10, 10, 0xffffffffu, (ms_DisplayFlags & 0x40000002u) != 0 ? "FPS : ON" : "FPS : OFF");
        printf(10, 30, 0xffffffffu, (ms_DisplayFlags & 0x40000010u) != 0 ? "AUDIO : ON" : "AUDIO : OFF");
    }
}

void GraphicsPerf::GenerateMemoryPerf() {
    const int64_t total = MemoryManager::m_Total.load();
    // The scale is kept in 64 bits: tripling past 2 GiB must not wrap.
    while (g_MaxMemory < total) g_MaxMemory *= 3;
    g_MemoryPrims = 0;
    g_LastBarEdge = 0;
    auto* bars = static_cast<uint8_t*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, 24, 24));
    const int64_t file = int64_t(gamedata::g_GameData.image.Length());
    const int64_t standard = MemoryManager::m_StandardSize.load();
    const int64_t inUse = MemoryManager::m_InUse.load();
    AddMemoryBar(file, 0xffff0000u, bars);
    AddMemoryBar(standard - file, 0xff00ff00u, bars + 6 * 24);
    AddMemoryBar(inUse - standard, 0xffffff00u, bars + 12 * 24);
    AddMemoryBar(total - inUse, 0xff808080u, bars + 18 * 24);
}
