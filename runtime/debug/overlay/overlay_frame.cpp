/*
 * Runs the debug overlay's frame. Overlay_BeginFrame sets up Dear ImGui, the window list and
 * queued fonts on demand and opens a frame; Overlay_EndFrame adds the menu bar, draws the open
 * windows and submits the result. A frame that is not drawn stays open, and further begins leave
 * it alone. Window visibility is kept in the GraphicsPerf flags, copied into the windows before
 * drawing and back afterwards. Console output is collected apart from this, in a text buffer under
 * its own mutex.
 */
#include "runtime/debug/overlay/overlay_frame.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/threads.h"
#include "runtime/debug/overlay/debug_views.h"
#include "runtime/debug/overlay/overlay_backends.h"
#include "runtime/debug/overlay/overlay_windows.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_options.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/run/run_commands.h"

bool g_Imgui_Inited = false;
// A flag rather than a running count: 1 from ImGui::NewFrame until Overlay_EndFrame has rendered,
// otherwise 0.
int g_Imgui_NewFrameCount = 0;
Mutex* g_ImGuiTextMutex = nullptr;
// In bytes. A long last line can exceed it, because trimming removes whole lines only.
int g_ImGuiTextBuffLimit = 10240;
// Total of Dear ImGui frames started; unlike the flag above it does not go back to 0 when a frame
// ends.
int g_OverlayNewFrames = 0;

namespace {

constexpr uint32_t kShown = GraphicsPerf::kShown;
KVDebugWindowBase* g_pDebugWindows = nullptr;
std::string g_ImGuiTextBuff;

// The language lets exactly one thread initialise the local static, even when several arrive
// together. The mutex is never freed, so output during shutdown still finds it.
Mutex& TextMutex() {
    // Made on first use: output may arrive from any thread before the first frame.
    static Mutex* mutex = g_ImGuiTextMutex = new Mutex("g_ImGuiTextMutex");
    return *mutex;
}

// A font waiting for the next Overlay_BeginFrame, with its own copy of the file's bytes.
struct FontRecord {
    std::vector<unsigned char> data;
    int pixelSize = 0;
    int rangeKind = -1;
};
std::vector<FontRecord> g_pFontInfo;  // oldest first; added newest first
ImFont* g_pFont = nullptr;

// Greek and Coptic with the Latin basics (1.86 has no table of its own).
const ImWchar kGreekRanges[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};

// Dear ImGui keeps the returned pointer instead of copying the table, so each table must have
// static lifetime. Unknown kinds, including the record's default of -1, get the default ranges.
const ImWchar* RangesOf(int kind) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    switch (kind) {
    case 0:
        return kGreekRanges;
    case 1:
        return atlas->GetGlyphRangesKorean();
    case 2:
        return atlas->GetGlyphRangesJapanese();
    case 3:
        return atlas->GetGlyphRangesChineseFull();
    case 4:
        return atlas->GetGlyphRangesChineseSimplifiedCommon();
    case 5:
        return atlas->GetGlyphRangesCyrillic();
    case 6:
        return atlas->GetGlyphRangesThai();
    case 7:
        return atlas->GetGlyphRangesVietnamese();
    default:
        return atlas->GetGlyphRangesDefault();
    }
}


void MenuBar() {
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("Debug")) {
        // MenuItem flips open directly and EndRender later carries it to the display flags. The
        // menu must therefore run after BeginRender, which would overwrite the click.
        for (KVDebugWindowBase* w = g_pDebugWindows; w; w = w->next)
            ImGui::MenuItem(w->name.c_str(), nullptr, &w->open);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Views")) {
        for (DBGView* v = DebugViewWindow()->first; v; v = static_cast<DBGView*>(v->next))
            ImGui::MenuItem(v->name.c_str(), nullptr, &v->visible);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("System")) {
        float& scale = GraphicsPerf::ms_frameScale;
        if (ImGui::BeginMenu("Scale")) {
            // Ticked for any scale up to 0.5, while the entries below need an exact match. A new
            // scale reaches the layout with the next frame's DisplaySize.
            if (ImGui::MenuItem("x0.5", nullptr, scale <= 0.5f)) scale = 0.5f;
            static const float kScales[] = {1, 2, 3, 4};
            static const char* const kLabels[] = {"x1", "x2", "x3", "x4"};
            for (int i = 0; i < 4; ++i)
                if (ImGui::MenuItem(kLabels[i], nullptr, scale == kScales[i])) scale = kScales[i];
            ImGui::EndMenu();
        }
        float& alpha = GraphicsPerf::ms_debugAlpha;
        if (ImGui::BeginMenu("Alpha")) {
            if (ImGui::MenuItem("0.5", nullptr, alpha <= 0.5f)) alpha = 0.5f;
            if (ImGui::MenuItem("0.8", nullptr, alpha == 0.8f)) alpha = 0.8f;
            if (ImGui::MenuItem("1.0", nullptr, alpha == 1.0f)) alpha = 1.0f;
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    ImGui::SameLine(ImGui::GetWindowWidth() - 400.0f);
    ImGui::Text("Kelvane v%d.%d.%d.%d", 2026, 0, 0, 32908);
    if (gamedata::g_GameData.headerOffset != 0) {
        const gamedata::SGameOptions& o = gamedata::g_Options;
        ImGui::SameLine();
        ImGui::Text(" - v%d.%d.%d.%d %s", o.versionMajor, o.versionMinor, o.versionRevision, o.versionBuild,
                    gamedata::g_GameData.gameName.c_str());
    }
    ImGui::EndMainMenuBar();
}

}  // namespace

KVDebugWindowBase::KVDebugWindowBase(const char* windowName, uint32_t windowBit) : name(windowName), bit(windowBit) {}

void KVDebugWindowBase::BeginRender() {
    // A window with bit 0 has no flag and keeps its own open value. kShown is masked out because
    // it belongs to the overlay as a whole; a window whose bit included it would otherwise open
    // whenever the overlay is shown.
    if (bit != 0) open = (bit & GraphicsPerf::ms_DisplayFlags & ~kShown) != 0;
}

void KVDebugWindowBase::PreRender() {
    // Imposed every frame, so the flags decide the collapsed state. UpdateWindowState has to store
    // the user's change, or the next frame would undo it.
    ImGui::SetNextWindowCollapsed((bit & GraphicsPerf::ms_MinimisedFlags & ~kShown) != 0, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(GraphicsPerf::ms_debugAlpha);
}

// Asks about the current Dear ImGui window, so it must be called between that window's Begin and
// End.
void KVDebugWindowBase::UpdateWindowState() {
    if (ImGui::IsWindowCollapsed())
        GraphicsPerf::ms_MinimisedFlags |= bit & ~kShown;
    else
        GraphicsPerf::ms_MinimisedFlags &= ~(bit & ~kShown);
}

void KVDebugWindowBase::EndRender() {
    if (bit == 0) return;
    // Makes a change to open last beyond this frame. For bit 0x100 only that flag is set or
    // cleared; the other windows' flags stay as they are.
    if (open)
        GraphicsPerf::ms_DisplayFlags |= bit & ~kShown;
    else
        GraphicsPerf::ms_DisplayFlags &= ~(bit & ~kShown);
}

// Drops whole lines from the front once the text exceeds the limit. With limit 5, "abc\ndef\n" has
// 8 bytes and an excess of 3; the first line ends at offset 4, so 4 bytes go and "def\n" remains.
void TrimCapturedLines(std::string& text, size_t limit) {
    const size_t n = text.size();
    if (n <= limit) return;
    const size_t excess = n - limit;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        size_t after = i + 1;
        // "\n\r" and "\r\n" are one line end.
        if (after < n && (text[after] == '\n' || text[after] == '\r') && text[after] != c) ++after;
        if (after > excess) {
            text.erase(0, after);
            return;
        }
        // Steps past both characters of a pair, so that the second is not taken for another line
        // end.
        i = after - 1;
    }
    // The excess lies inside the last line: nothing is dropped this time.
}

// The length decides how much is taken, so the text need not end in a zero. Appending and trimming
// share one lock, so readers do not see the untrimmed text.
void ImGui_OutputFunc(const char* text, size_t length, bool lineEnd) {
    MutexHolder hold(&TextMutex());
    g_ImGuiTextBuff.append(text, length);
    if (lineEnd) g_ImGuiTextBuff.push_back('\n');
    TrimCapturedLines(g_ImGuiTextBuff, size_t(g_ImGuiTextBuffLimit > 0 ? g_ImGuiTextBuffLimit : 0));
}

// Returns a copy made under the lock, which the caller can read while other threads go on writing.
std::string ImGui_CapturedText() {
    MutexHolder hold(&TextMutex());
    return g_ImGuiTextBuff;
}

void ImGui_ClearCapturedText() {
    MutexHolder hold(&TextMutex());
    g_ImGuiTextBuff.clear();
}

void ImGui_DoInit() {
    if (g_Imgui_Inited) return;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    ImGuiIO& io = ImGui::GetIO();
    // Window places and sizes persist in the save area, not wherever the
    // program happened to be started.
    static const std::string iniPath = std::string(GetSavePrePend()) + "imgui.ini";
    // Dear ImGui stores only this pointer, which is why the path is a static string.
    io.IniFilename = iniPath.c_str();
    // The FreeType builder checks the font files it is given.
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImGui_ImplKV_Init();
    ImGui_ImplKVGFX_Init();
    g_Imgui_Inited = true;
    // This only permits gamepad navigation; it works in frames where the platform back end also
    // reports a gamepad.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    // Called for its side effect: g_ImGuiTextMutex is set before console output is routed here.
    TextMutex();
    g_pOutputFunc = ImGui_OutputFunc;
}

// Copies the bytes, so the caller may free them at once. It needs no Dear ImGui context; the font
// waits in the queue until a frame begins.
void Debug_AddFont(const void* data, int size, int pixelSize, int rangeKind) {
    if (!data || size <= 0) return;
    FontRecord record;
    record.data.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    record.pixelSize = pixelSize;
    record.rangeKind = rangeKind;
    g_pFontInfo.push_back(std::move(record));
}

void ActionFontInfo() {
    if (g_pFontInfo.empty()) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Merging keeps a glyph that is already present, so going newest first lets the newest font
    // win where two of them cover the same character.
    for (auto it = g_pFontInfo.rbegin(); it != g_pFontInfo.rend(); ++it) {
        // Merge mode needs an existing font to merge into.
        if (atlas->Fonts.empty()) atlas->AddFontDefault();
        ImFontConfig config;
        config.MergeMode = true;
        // The bytes belong to the record's vector; otherwise the atlas would try to free them
        // itself.
        config.FontDataOwnedByAtlas = false;
        ImFont* font = atlas->AddFontFromMemoryTTF(it->data.data(), int(it->data.size()), float(it->pixelSize), &config,
                                                   RangesOf(it->rangeKind));
        // Built after each font, not once at the end, so a failure can be pinned on the font just
        // added, whose configuration is the last in the list.
        if (!font || !atlas->Build()) {
            // The builder refused the file: forget it and rebuild without it.
            dbg_csol->Output("Debug overlay: a font could not be used and was dropped\n");
            atlas->ConfigData.pop_back();
            atlas->ClearTexData();
            atlas->Build();
        } else {
            g_pFont = font;
        }
        // The old texture no longer matches the atlas. Dropping it makes ImGui_ImplKVGFX_NewFrame,
        // which follows in the same Overlay_BeginFrame, upload the new one.
        ImGui_ImplKVGFX_DestroyFontsTexture();
    }
    // The atlas no longer reads the copied bytes once built into its texture data.
    g_pFontInfo.clear();
}

void Overlay_BeginFrame() {
    // Timing marks of a program that draws nothing open no overlay.
    if (!g_GraphicsInitialised) return;
    if (!g_Imgui_Inited) ImGui_DoInit();
    EnsureOverlayWindows();
    // Only the first call opens the frame. Fonts come first because the atlas is locked while a
    // frame is open, and both back ends must have run before ImGui::NewFrame.
    if (g_Imgui_Inited && g_Imgui_NewFrameCount == 0) {
        ActionFontInfo();
        ImGui_ImplKV_NewFrame();
        ImGui_ImplKVGFX_NewFrame();
        ImGui::NewFrame();
        ++g_OverlayNewFrames;
        g_Imgui_NewFrameCount = 1;
    }
}

void Overlay_EndFrame() {
    // Leaves an open frame open: the flag stays 1, so widgets added so far are kept until a later
    // call draws them.
    if (!g_Imgui_Inited || (GraphicsPerf::ms_DisplayFlags & kShown) == 0 || !Draw_Automatic) return;
    if (g_Imgui_NewFrameCount == 0) return;
    // Read before the menu bar can change the scale, so this frame is drawn at the scale it was
    // laid out with.
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(GraphicsPerf::ms_frameScale, GraphicsPerf::ms_frameScale);
    for (KVDebugWindowBase* w = g_pDebugWindows; w; w = w->next) w->BeginRender();
    MenuBar();
    for (KVDebugWindowBase* w = g_pDebugWindows; w; w = w->next) {
        if (!w->open) continue;
        w->PreRender();
        w->Render();
        w->PostRender();
    }
    ImGui::Render();
    ImGui_ImplKVGFX_RenderDrawData(ImGui::GetDrawData());
    g_Imgui_NewFrameCount = 0;
    for (KVDebugWindowBase* w = g_pDebugWindows; w; w = w->next) w->EndRender();
}

KVDebugWindowBase* OverlayWindows() { return g_pDebugWindows; }

// Links the windows in the order they were created, which is also their drawing order and their
// order in the "Debug" menu. The tail pointer starts at the list head, so the first window needs
// no special case.
KVDebugWindowBase* EnsureOverlayWindows() {
    if (!g_pDebugWindows) {
        KVDebugWindowBase** tail = &g_pDebugWindows;
        for (KVDebugWindowBase* window : CreateOverlayWindows()) {
            *tail = window;
            tail = &window->next;
        }
    }
    return g_pDebugWindows;
}

// The flag is tested first because GetIO needs a context. ImGui::NewFrame works out the answer, so
// it describes the latest frame begun.
bool Overlay_WantsMouse() { return g_Imgui_Inited && ImGui::GetIO().WantCaptureMouse; }
bool Overlay_WantsKeyboard() { return g_Imgui_Inited && ImGui::GetIO().WantCaptureKeyboard; }
