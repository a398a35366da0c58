#pragma once
// The frame's timing marks and the debug overlay's switches. The graphics back
// end opens a frame when a scene begins and ends it when the scene ends; in
// between, the frame loop and the back end bracket their phases with Push and
// Pop. The overlay itself (runtime/debug/overlay) hooks into both ends of the
// frame through g_OverlayHooks. Main (rendering) thread only.
//
//  P1. Block 0 of every frame is "Total", from BeginFrame to EndFrame; at most
//      1024 blocks a frame (later pushes are ignored, their pops still close
//      the innermost open block) and at most 20 open at once (deeper pushes
//      are ignored the same way).
//  P2. Names are not copied: they must outlive the frame (literals).
//  P3. ms_DisplayFlags and ms_MinimisedFlags are the one flag set the command
//      line, the options, the built-ins and the overlay's windows share (bit
//      0x40000000: the overlay is shown); they are g_DebugOverlay's fields.
#include <cstdint>

struct TimingData {
    int64_t start = 0;  // microseconds of Timing_Time
    int64_t end = 0;
    uint32_t colour = 0;  // vertex colour: alpha in the top byte, red in the low byte
    const char* name = nullptr;
};

// What the overlay adds to the frame (null: no overlay in this program).
struct SOverlayHooks {
    // After the frame's timing started: create the windows on the first call
    // and open a Dear ImGui frame when none is open.
    void (*beginFrame)() = nullptr;
    // At the frame's end, before the statistics of the drawn frame: draw the
    // overlay when it is shown.
    void (*endFrame)() = nullptr;
    bool (*wantsMouse)() = nullptr;
    bool (*wantsKeyboard)() = nullptr;
    // A typed character (a code point) for the overlay's text input.
    void (*addChar)(unsigned int character) = nullptr;
};
extern SOverlayHooks g_OverlayHooks;

struct GraphicsPerf {
    static constexpr int kMaxBlocks = 1024;
    static constexpr int kMaxOpen = 20;
    static constexpr uint32_t kShown = 0x40000000u;

    static void Init();
    static void BeginFrame();
    static void EndFrame();
    static void Push(uint32_t colour, const char* name);
    static void Pop();
    static bool IsMouseOverDebugOverlay();
    static bool IsKeyboardDebugOverlay();

    // The screen-space drawing state (pixels, origin top left) of the debug
    // font and the overlay: matrices, no culling, depth, lighting or fog,
    // blending on. Begin saves what it changes; End puts it back.
    static void SetScreenSpace();
    static void BeginDebugDraw();
    static void SetDebugFont();
    static void EndDebugDraw();

    // The bitmap debug font's printers (x, y in pixels; vertex colours; a
    // formatted text is cut to 2047 characters). Print returns the width
    // drawn; a tab moves the pen to the next multiple of 64; codes without a
    // glyph (1-31 but tab, 137 and above) advance like a space.
    static int Print(float x, float y, float scaleX, float scaleY, uint32_t colour, const char* text, int maxChars);
    static int strwidth(const char* text, int maxChars);
    static void printf(float x, float y, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    static void cprintf(float y, float width, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Outlined: the text in the outline colour at the four diagonal offsets,
    // then in the colour; returns the width + 2 (0 for a null format).
    static int oprintf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    static void coprintf(float y, uint32_t outline, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Word-wrapped outlined text across the device (x 0x81234567 centres each
    // line); a word wider than the line breaks at the line's width. Returns
    // the last line's width.
    static int oprintf_wrap(int x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // The same for a format kept scrambled (each byte combined with the
    // program's one-byte key by exclusive or); restored before formatting.
    static int oprintf_wrap_decode(int x, float y, uint32_t outline, uint32_t colour, const char* format, ...);
    // Six vertices of a bar from (x0, 10) to (x1, 20).
    static void AddPerfBar(void* vertices, float x0, float x1, uint32_t colour);
    // The timing bars across the device, then "<fps>fps" with the frame's
    // texture swaps and vertex batches, outlined, at the top left.
    static void DisplayFPS(float fps);
    // A band over the top 100 pixels with the runtime's and the game's
    // versions, "CLOSE" and the FPS and audio switches.
    static void DisplayVersionInfo();
    // Four memory bars from y 30 to 40 (the game file, the other standard
    // allocations, the rest in use, the rest of the total) on a scale of
    // g_MaxMemory bytes across the device, tripled until the total fits.
    static void GenerateMemoryPerf();
    // One more memory bar of `size` bytes from g_LastBarEdge: six vertices.
    static void AddMemoryBar(int64_t size, uint32_t colour, void* vertices);
    // A 4-vertex strip (x, y + h), (x, y), (x + w, y + h), (x + w, y), z 0.
    static void RenderRectangle(float x, float y, float width, float height, uint32_t colour);
    // The timing bars across `width` (white: the frame; then each block) and
    // ticks at each quarter.
    static void BuildPerfDisplay(float width);
    // The texture-group debug display over the frame (bit 0x80 with the
    // overlay shown).
    static void DisplayTexGroup();

    static struct Texture* ms_pDebugFont;  // 256 x 128, null before Init
    static float ms_heightFont;            // line height of the debug font

    // This frame's blocks (P1).
    static TimingData ms_blocks[kMaxBlocks];
    static int ms_blockCount;          // blocks used this frame
    static int ms_openCount;           // open blocks
    static bool ms_inFrame;            // between frame start and frame end
    static int64_t ms_Time;            // frame start, microseconds
    static float ms_Resolution;        // microseconds of a full bar width (1/15 s)
    static int64_t ms_TimingOverflow;  // microseconds spent in the last flip
    static int ms_frameCount;          // frames ended
    static int ms_minFPS, ms_maxFPS, ms_avgFPS;
    // The drawn frame's figures, taken at its end before the overlay draws.
    static int ms_frameTextureSwaps;
    static int ms_frameVertexBatches;

    static int ms_frames;         // scenes begun (cameras and font caches count by it)
    static int64_t ms_drawCalls;  // batch draw calls of every ended frame

    // P3.
    static uint32_t& ms_DisplayFlags;
    static uint32_t& ms_MinimisedFlags;
    static float& ms_frameScale;
    static float& ms_debugAlpha;
    static bool& ms_debugGamepadEnable;
    static int32_t& ms_debugGamepadIndex;
};

// 1,000,000 / the last frame's "Total" time (fps_real).
extern float g_curRoomFPS;

// The memory bars' scale (bytes across the device; 24 MiB at first), the
// right edge of the last bar and the triangles the bars wrote.
extern int64_t g_MaxMemory;
extern float g_LastBarEdge;
extern int g_MemoryPrims;
// Microseconds of the frame spent waiting on the graphics driver (clears and
// target switches); the frame start sets it back to 0.
extern int64_t g_GLSleepTime;

// A pointer position for the two checks below, and the entry of a tap
// sequence that the next check compares with.
extern int g_PerfPosX, g_PerfPosY;
extern int g_PerfDebugCount;
// Whether (g_PerfPosX, g_PerfPosY) lies strictly inside the rectangle.
bool CheckInRect(int x, int y, int width, int height);
// The position's cell of a 10 x 10 grid over the device against sequence
// entry g_PerfDebugCount (bytes row, column, tolerance): a match counts
// on and, on reaching length, resets the counter and gives true; a miss
// resets the counter. A position off the grid changes nothing.
bool CheckSequence(int& counter, const uint8_t* sequence, int length);
