#pragma once
// The debug overlay: a Dear ImGui layer drawn over the game at the end of
// every frame in which it is shown (GraphicsPerf::ms_DisplayFlags bit
// 0x40000000), with a main menu bar and its tool windows. The graphics back
// end's scene begin and end reach it through g_OverlayHooks; the windows'
// open and collapsed states live in the shared flag set, so the command line,
// the built-ins, the menu and the close buttons always agree.
//
//  O1. Set-up runs on the first frame: the contexts, both back ends, the
//      windows (in list order) and the console output hook. Nothing is torn
//      down before the process ends.
//  O2. A Dear ImGui frame, once begun, stays open until a frame draws the
//      overlay: while it is hidden no new frame begins and no input reaches
//      Dear ImGui.
//  O3. The captured console text holds at most g_ImGuiTextBuffLimit
//      characters; whole leading lines are dropped (never part of a line).
//      Appends come from any thread, under g_ImGuiTextMutex (recursive).
#include <cstddef>
#include <cstdint>
#include <string>

class Mutex;

// The base of every overlay window.
class KVDebugWindowBase {
public:
    KVDebugWindowBase(const char* name, uint32_t bit);
    virtual ~KVDebugWindowBase() = default;
    // open <- the window's bit in the display flags.
    virtual void BeginRender();
    // The next window's collapse state and background alpha.
    virtual void PreRender();
    virtual void Render() = 0;
    virtual void PostRender() {}
    // Between the window's Begin and End: its collapse state into the
    // minimised flags.
    virtual void UpdateWindowState();
    // The display flags' bit <- open.
    virtual void EndRender();

    KVDebugWindowBase* next = nullptr;
    std::string name;
    bool open = false;
    uint32_t bit = 0;
};

extern bool g_Imgui_Inited;
extern int g_Imgui_NewFrameCount;
// The head of the window list (null before the first frame).
KVDebugWindowBase* OverlayWindows();
// The window list, made first when there is none (scripts may add debug
// views before the first frame); windows need no Dear ImGui context to exist.
KVDebugWindowBase* EnsureOverlayWindows();
extern Mutex* g_ImGuiTextMutex;
extern int g_ImGuiTextBuffLimit;

void ImGui_DoInit();
// The console output hook: appends under the mutex, then trims (O3).
void ImGui_OutputFunc(const char* text, size_t length, bool lineEnd);
// The captured console text (a copy, taken under the mutex) and its clearing.
std::string ImGui_CapturedText();
void ImGui_ClearCapturedText();
// Drops whole leading lines of `text` beyond `limit` characters (O3); exposed
// for tests.
void TrimCapturedLines(std::string& text, size_t limit);

// Queues a font (TrueType/OpenType bytes, copied) for the next frame; kind
// picks the glyph ranges (0 Greek, 1 Korean, 2 Japanese, 3 Chinese full,
// 4 Chinese simplified common, 5 Cyrillic, 6 Thai, 7 Vietnamese, else Latin).
void Debug_AddFont(const void* data, int size, int pixelSize, int rangeKind);
// Adds the queued fonts to the atlas, newest first; a font the builder
// refuses is dropped with a console line.
void ActionFontInfo();

// The frame hooks (installed into g_OverlayHooks).
void Overlay_BeginFrame();
void Overlay_EndFrame();
bool Overlay_WantsMouse();
bool Overlay_WantsKeyboard();

// How many times a Dear ImGui frame was begun (tests).
extern int g_OverlayNewFrames;
