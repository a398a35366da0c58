/*
 * Times the phases of a frame as coloured blocks, derives the frame rate figures from them, and
 * draws text, bars and rectangles in screen pixels for debugging. BeginFrame resets the block list
 * and opens the root block, Push and Pop fill the list through a small index stack, and EndFrame
 * closes the root, takes the statistics and calls the overlay hook. The text printers format into
 * a string and end in Print, which writes one textured quad per visible glyph into the batch
 * buffer. State is static or global and has no locking. Init has to run before text is drawn,
 * because it creates the font texture.
 */
#include "runtime/gfx/graphics_perf.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/matrix.h"
#include "runtime/core/seams.h"
#include "runtime/core/timing.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/stdlib/debug_output_functions.h"

SOverlayHooks g_OverlayHooks;
KV_SEAM(g_OverlayHooks, beginFrame, endFrame, wantsMouse, wantsKeyboard, addChar);
float g_curRoomFPS = 0;
int64_t g_MaxMemory = 25165824;
float g_LastBarEdge = 0;
int g_MemoryPrims = 0;
int64_t g_GLSleepTime = 0;
int g_PerfPosX = 0, g_PerfPosY = 0;
int g_PerfDebugCount = 0;

TimingData GraphicsPerf::ms_blocks[GraphicsPerf::kMaxBlocks];
int GraphicsPerf::ms_blockCount = 0;
int GraphicsPerf::ms_openCount = 0;
bool GraphicsPerf::ms_inFrame = false;
int64_t GraphicsPerf::ms_Time = 0;
float GraphicsPerf::ms_Resolution = 66666.664f;
int64_t GraphicsPerf::ms_TimingOverflow = 0;
int GraphicsPerf::ms_frameCount = 0;
// The two extremes start at the opposite ends of the int range, so the first frame counted in
// EndFrame replaces both.
int GraphicsPerf::ms_minFPS = 2147483647;
int GraphicsPerf::ms_maxFPS = -2147483647 - 1;
int GraphicsPerf::ms_avgFPS = 30;
int GraphicsPerf::ms_frameTextureSwaps = 0;
int GraphicsPerf::ms_frameVertexBatches = 0;
int GraphicsPerf::ms_frames = 0;
int64_t GraphicsPerf::ms_drawCalls = 0;
uint32_t& GraphicsPerf::ms_DisplayFlags = g_DebugOverlay.displayFlags;
uint32_t& GraphicsPerf::ms_MinimisedFlags = g_DebugOverlay.minimisedFlags;
float& GraphicsPerf::ms_frameScale = g_DebugOverlay.frameScale;
float& GraphicsPerf::ms_debugAlpha = g_DebugOverlay.alpha;
bool& GraphicsPerf::ms_debugGamepadEnable = g_DebugOverlay.gamepadNavigation;
int32_t& GraphicsPerf::ms_debugGamepadIndex = g_DebugOverlay.gamepadIndex;

Texture* GraphicsPerf::ms_pDebugFont = nullptr;
float GraphicsPerf::ms_heightFont = 14;

// Written at build time by tools/debugfontgen.
extern const uint8_t kDebugFontAlpha[256 * 128];
// One row per character from code 32 on: left, top, width and height in texels of the 256 x 128
// font sheet. Row 0 is the space, whose width also serves codes that have no glyph.
extern const uint8_t GeneralFontTable[105][4];

namespace {

// The stack of open blocks, innermost last (indices into ms_blocks).
int TimingStack[GraphicsPerf::kMaxOpen];

// What the debug drawing state saved.
struct SavedDebugState {
    uint32_t depthTest = 0, cullMode = 0, lighting = 0, fog = 0;
    float view[16] = {}, projection[16] = {};
};
// There is one save slot, so debug drawing can't be nested: a second BeginDebugDraw before
// EndDebugDraw would overwrite the states and matrices saved by the first.
SavedDebugState g_debugSaved;

struct DebugVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The allocations below pass the vertex size as a plain 24 and the quads are written through this
// struct, so a field added here must change both the assertion and those calls.
static_assert(sizeof(DebugVertex) == 24);

// Codes 32 to 136 map to the table's 105 rows. The parameter is unsigned so that bytes above 127
// don't become negative; callers cast before calling.
const uint8_t* Glyph(unsigned char c) { return c >= 32 && c <= 136 ? GeneralFontTable[c - 32] : nullptr; }

// The formatted text, cut to 2047 characters.
std::string Format(const char* format, va_list args) {
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

}  // namespace

// May be called again: the texture is made only while the pointer is null, and the frame state is
// reset each time. The texels are white with the glyph shapes in the alpha byte alone.
void GraphicsPerf::Init() {
    if (!ms_pDebugFont) {
        std::vector<uint8_t> pixels(size_t(256) * 128 * 4, 0xff);
        for (size_t i = 0; i < size_t(256) * 128; ++i) pixels[i * 4 + 3] = kDebugFontAlpha[i];
        ms_pDebugFont = Graphics::CreateTextureFromData(pixels.data(), 256, 128, 6);
    }
    ms_heightFont = float(GeneralFontTable['@' - 32][3] + 2);
    ms_Resolution = 66666.664f;
    ms_openCount = 0;
    ms_inFrame = false;
    ms_frames = 0;
    ms_drawCalls = 0;
}

void GraphicsPerf::BeginFrame() {
    ms_openCount = 0;
    // Must be set before the Push below, since Push calls BeginFrame whenever no frame is open and
    // the two would otherwise recurse without end.
    ms_inFrame = true;
    ms_Time = Timing_Time();
    ms_blockCount = 0;
    // The frame's own counters start again (the ended frame's were summed).
    g_numTextureSwaps = 0;
    g_numVertexBatches = 0;
    g_GLSleepTime = 0;
    // The hook runs before "Total" is pushed. A Push made inside it would take block 0, which
    // EndFrame and BuildPerfDisplay read as the whole frame.
    if (g_OverlayHooks.beginFrame) g_OverlayHooks.beginFrame();
    Push(0xff000080u, "Total");
}

void GraphicsPerf::Push(uint32_t colour, const char* name) {
    if (!ms_inFrame) BeginFrame();
    // P1: a push past either limit is ignored.
    if (ms_blockCount >= kMaxBlocks || ms_openCount >= kMaxOpen) return;
    TimingData& block = ms_blocks[ms_blockCount];
    // Start and end begin equal, so a block that hasn't been popped yet has length 0 rather than
    // an end left over from an earlier frame.
    block.start = block.end = Timing_Time();
    block.colour = colour;
    block.name = name;
    // The stack keeps the block's index, not its order of closing, so ms_blocks stays in push
    // order and a parent comes before its children.
    TimingStack[ms_openCount++] = ms_blockCount++;
}

void GraphicsPerf::Pop() {
    if (ms_openCount <= 0) return;
    ms_blocks[TimingStack[--ms_openCount]].end = Timing_Time();
}

// Expects the pushes made during the frame to have been popped, so that the Pop here closes
// "Total" and block 0 holds the frame's length. Without an open frame it starts one first, which
// gives block 0 valid times.
void GraphicsPerf::EndFrame() {
    if (!ms_inFrame) BeginFrame();
    Pop();
    const int64_t frameTime = ms_blocks[0].end - ms_blocks[0].start;
    ms_openCount = 0;
    // The first 101 frames ended are left out of the statistics. The span also includes
    // ms_TimingOverflow, which g_curRoomFPS further down leaves out. A span of 16667 microseconds
    // gives 59 fps.
    if (ms_frameCount > 100) {
        // A frame shorter than the clock's step counts as one microsecond.
        const int64_t span = std::max<int64_t>(frameTime + ms_TimingOverflow, 1);
        const int fps = int(std::min<int64_t>(1000000 / span, 1000000));
        if (fps < ms_minFPS) ms_minFPS = fps;
        if (fps > ms_maxFPS) ms_maxFPS = fps;
        // A running average in which the newest frame weighs half: from 30, a frame at 59 fps
        // gives 44 and another one gives 51.
        ms_avgFPS = int((int64_t(fps) + ms_avgFPS) / 2);
    }
    ++ms_frameCount;
    // Copied before the texture group display and the overlay hook run, so that their own swaps
    // and batches stay out of the frame's figures.
    ms_frameTextureSwaps = g_numTextureSwaps;
    ms_frameVertexBatches = g_numVertexBatches;
    if ((ms_DisplayFlags & 0x40000080u) == 0x40000080u) DisplayTexGroup();
    if (g_OverlayHooks.endFrame) g_OverlayHooks.endFrame();
    // Added after the hook, so this total does include batches counted while the overlay drew. The
    // counter is then cleared so they aren't added twice.
    ms_drawCalls += g_numVertexBatches;
    g_numVertexBatches = 0;
    // A frame shorter than the clock's step reads as one microsecond.
    g_curRoomFPS = 1000000.0f / float(frameTime > 0 ? frameTime : 1);
    // The debug drawing state is entered and left once: the states come
    // back as they were and the world matrix is the identity again.
    if (g_GraphicsInitialised) {
        BeginDebugDraw();
        EndDebugDraw();
    }
    ms_inFrame = false;
}

// The hook is asked only while the overlay is shown. With the overlay hidden or no hook installed
// the answer is false; the keyboard check below works the same way.
bool GraphicsPerf::IsMouseOverDebugOverlay() {
    return (ms_DisplayFlags & kShown) != 0 && g_OverlayHooks.wantsMouse && g_OverlayHooks.wantsMouse();
}

bool GraphicsPerf::IsKeyboardDebugOverlay() {
    return (ms_DisplayFlags & kShown) != 0 && g_OverlayHooks.wantsKeyboard && g_OverlayHooks.wantsKeyboard();
}

void GraphicsPerf::SetScreenSpace() {
    const int w = g_DeviceWidth, h = g_DeviceHeight;
    vxMatrix view{}, projection{}, world{};
    for (int k = 0; k < 4; ++k) view.m[5 * k] = world.m[5 * k] = 1.0f;
    // The projection is centred on the origin, so the view moves pixel (0, 0) to the top left
    // corner: on a 1280 x 720 device by about -640 and -360. The negative height given to OrthoLH
    // makes y grow downwards. The depth offset of 16000 puts the small z values used here well
    // inside the range 1 to 32000.
    view.m[12] = -float(w / 2) - 1.0f / float(w > 0 ? w : 1);
    view.m[13] = -float(h / 2) + 1.0f / float(h > 0 ? h : 1);
    view.m[14] = 16000.0f;
    vxMatrix::OrthoLH(projection, float(w), -float(h), 1.0f, 32000.0f);
    Graphics::SetMatrices(world.m, view.m, projection.m);
    g_States.SetRenderState(eRS_CullMode, 0);
    g_States.SetRenderState(eRS_ZEnable, 0);
    g_States.SetRenderState(eRS_Lighting, 0);
    g_States.SetRenderState(eRS_FogEnable, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
}

void GraphicsPerf::BeginDebugDraw() {
    g_States.SaveStates();
    SavedDebugState& s = g_debugSaved;
    // These have to be read before SetScreenSpace, which overwrites all four states and the
    // matrices.
    s.depthTest = g_States.GetRenderState(eRS_ZEnable);
    s.cullMode = g_States.GetRenderState(eRS_CullMode);
    s.lighting = g_States.GetRenderState(eRS_Lighting);
    s.fog = g_States.GetRenderState(eRS_FogEnable);
    Graphics::GetMatrix(eMT_View, s.view);
    Graphics::GetMatrix(eMT_Projection, s.projection);
    SetScreenSpace();
    SetDebugFont();
}

void GraphicsPerf::SetDebugFont() { g_States.SetTexture(0, ms_pDebugFont); }

void GraphicsPerf::EndDebugDraw() {
    g_States.SetTexture(0, nullptr);
    const SavedDebugState& s = g_debugSaved;
    g_States.SetRenderState(eRS_ZEnable, s.depthTest);
    g_States.SetRenderState(eRS_CullMode, s.cullMode);
    g_States.SetRenderState(eRS_Lighting, s.lighting);
    g_States.SetRenderState(eRS_FogEnable, s.fog);
    // Blending isn't among the separately saved values; it is set on here, before RestoreStates
    // brings back what SaveStates stored.
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    Graphics::SetMatrices(nullptr, s.view, s.projection);
    g_States.RestoreStates(false);
}

// Draws at most maxChars characters at whole pixel positions. Null or empty text, or a limit of
// zero or less, draws nothing and returns 0. Only scaleX affects the pen; there is no line break
// handling, so a newline advances like a space.
int GraphicsPerf::Print(float x, float y, float scaleX, float scaleY, uint32_t colour, const char* text, int maxChars) {
    if (!text) return 0;
    const int n = std::min(int(std::strlen(text)), maxChars);
    if (n <= 0) return 0;
    // Room is taken for every character up front, as spaces and tabs are only found during the
    // loop. The unused tail is given back at the end: "a b" reserves 18 vertices, writes 12 and
    // returns 6.
    auto* out = static_cast<DebugVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, ms_pDebugFont, 24, 6 * n));
    int used = 0;
    float pen = std::trunc(x);
    const float top = std::trunc(y);
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            // Rounds up to a tab stop: a pen at 10 goes to 64 and one at 65 goes to 128. A pen
            // already on a stop, such as 64, stays there.
            pen = std::trunc((pen + 63) / 64) * 64;
            continue;
        }
        const uint8_t* g = Glyph(c);
        if (!g || c == ' ') {
            pen += float(GeneralFontTable[0][2]) * scaleX;
            continue;
        }
        const float w = float(g[2]) * scaleX, h = float(g[3]) * scaleY;
        const float u0 = float(g[0]) / 256, v0 = float(g[1]) / 128;
        const float u1 = float(g[0] + g[2]) / 256, v1 = float(g[1] + g[3]) / 128;
        DebugVertex* q = out + 6 * used++;
        q[0] = {pen, top, 0.7f, colour, u0, v0};
        q[1] = {pen + w, top, 0.7f, colour, u1, v0};
        q[2] = {pen + w, top + h, 0.7f, colour, u1, v1};
        q[3] = q[2];
        q[4] = {pen, top + h, 0.7f, colour, u0, v1};
        q[5] = q[0];
        pen += w;
    }
    if (used < n) Graphics::FreeVerts(6 * (n - used));
    return int(std::trunc(pen - x));
}

// Measures at scale 1 without drawing. A tab counts as one space here, while Print moves to a tab
// stop, so the two agree only for text without tabs.
int GraphicsPerf::strwidth(const char* text, int maxChars) {
    int width = 0;
    for (int i = 0; text && text[i] && i < maxChars; ++i) {
        const uint8_t* g = Glyph(static_cast<unsigned char>(text[i]));
        width += g ? g[2] : GeneralFontTable[0][2];
    }
    return width;
}

void GraphicsPerf::printf(float x, float y, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    Print(x, y, 1, 1, colour, text.c_str(), int(text.size()));
}

void GraphicsPerf::cprintf(float y, float width, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    // Text 100 pixels wide in a width of 640 gives 270.5, which Print truncates to 270.
    const float x = (width + 1 - float(strwidth(text.c_str(), int(text.size())))) * 0.5f;
    Print(x, y, 1, 1, colour, text.c_str(), int(text.size()));
}

namespace {

// The coloured text is printed last so that it lies over its four outline copies. The 2 added to
// the width covers the outline's pixel on either side.
int Outlined(float x, float y, uint32_t outline, uint32_t colour, const std::string& text) {
    const int n = int(text.size());
    GraphicsPerf::Print(x - 1, y - 1, 1, 1, outline, text.c_str(), n);
    GraphicsPerf::Print(x + 1, y - 1, 1, 1, outline, text.c_str(), n);
    GraphicsPerf::Print(x - 1, y + 1, 1, 1, outline, text.c_str(), n);
    GraphicsPerf::Print(x + 1, y + 1, 1, 1, outline, text.c_str(), n);
    return GraphicsPerf::Print(x, y, 1, 1, colour, text.c_str(), n) + 2;
}

}  // namespace

int GraphicsPerf::oprintf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    return Outlined(x, y, outline, colour, text);
}

void GraphicsPerf::coprintf(float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    const int x = ((g_DeviceWidth - strwidth(text.c_str(), int(text.size()))) + 1) / 2;
    Outlined(float(x), y, outline, colour, text);
}

namespace {

// The scrambled formats' key.
constexpr unsigned char kFormatKey = 0x5A;

int WrapLines(int x, float y, uint32_t outline, uint32_t colour, const std::string& text);

}  // namespace

int GraphicsPerf::oprintf_wrap(int x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    return WrapLines(x, y, outline, colour, text);
}

int GraphicsPerf::oprintf_wrap_decode(int x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    if (!format) return 0;
    std::string plain(format);
    // Exclusive or is its own inverse, so the same step scrambles and restores. A plain format
    // can't contain the key's own byte: it would scramble to zero and end the string early. Only
    // the format is restored; string arguments are printed as passed.
    for (char& c : plain) c = char(static_cast<unsigned char>(c) ^ kFormatKey);
    va_list args;
    va_start(args, format);
    const std::string text = Format(plain.c_str(), args);
    va_end(args);
    return WrapLines(x, y, outline, colour, text);
}

namespace {

// Greedy wrapping: each pass finds the longest piece that fits, prints it and moves y down one
// line. With 10-pixel glyphs and 100 pixels available, "hello world foo" overflows at the "d",
// goes back to the first space and prints "hello", then "world foo", and returns 90.
int WrapLines(int x, float y, uint32_t outline, uint32_t colour, const std::string& text) {
    const int available = g_DeviceWidth - 4;
    if (text.empty() || available < 0) return 0;
    auto widthOf = [](char c) {
        const uint8_t* g = Glyph(static_cast<unsigned char>(c));
        return g ? int(g[2]) : int(GeneralFontTable[0][2]);
    };
    int last = 0;
    size_t at = 0;
    const size_t n = text.size();
    while (at < n) {
        while (at < n && (text[at] == ' ' || text[at] == '\n')) ++at;
        if (at >= n) break;
        size_t end = at;
        int width = 0;
        size_t breakAt = std::string::npos;  // where the last run of spaces began
        int breakWidth = 0;
        while (end < n && text[end] != '\n') {
            // Only the first space of a run is remembered, which keeps the spaces before a wrap
            // out of the line and its measured width.
            if (text[end] == ' ' && (end == at || text[end - 1] != ' ')) {
                breakAt = end;
                breakWidth = width;
            }
            const int w = widthOf(text[end]);
            if (width + w > available) break;
            width += w;
            ++end;
        }
        // Goes back to the last space only if the line stopped inside a word. At a space, a
        // newline or the end of the text the piece is already whole, and without an earlier space
        // the word is split where it stopped fitting.
        if (end < n && text[end] != ' ' && text[end] != '\n' && breakAt != std::string::npos && breakAt > at) {
            end = breakAt;
            width = breakWidth;
        } else if (end == at) {
            // A glyph wider than the line: it takes a line of its own.
            width = widthOf(text[end]);
            // At least one character has to be consumed in each pass, otherwise the outer loop
            // would never end.
            ++end;
        }
        const std::string line = text.substr(at, end - at);
        const int lx = x == int(0x81234567) ? (available - width) / 2 : x;
        const int count = int(line.size());
        // An outline of 0 means no outline here, unlike in Outlined, which draws its four copies
        // for any value.
        if (outline != 0) {
            GraphicsPerf::Print(float(lx - 1), y, 1, 1, outline, line.c_str(), count);
            GraphicsPerf::Print(float(lx + 1), y, 1, 1, outline, line.c_str(), count);
            GraphicsPerf::Print(float(lx), y - 1, 1, 1, outline, line.c_str(), count);
            GraphicsPerf::Print(float(lx), y + 2, 1, 1, outline, line.c_str(), count);
        }
        GraphicsPerf::Print(float(lx), y, 1, 1, colour, line.c_str(), count);
        y += float(GeneralFontTable['@' - 32][3] + 2);
        last = width;
        at = end;
    }
    return last;
}

}  // namespace

namespace {

// Six vertices of a bar from (x0, y0) to (x1, y1), z 0.5.
void Bar(void* vertices, float x0, float x1, float y0, float y1, uint32_t colour) {
    auto* q = static_cast<DebugVertex*>(vertices);
    q[0] = {x0, y0, 0.5f, colour, 0, 0};
    q[1] = {x1, y0, 0.5f, colour, 0, 0};
    q[2] = {x1, y1, 0.5f, colour, 0, 0};
    q[3] = q[2];
    q[4] = {x0, y1, 0.5f, colour, 0, 0};
    q[5] = q[0];
}

}  // namespace

void GraphicsPerf::AddPerfBar(void* vertices, float x0, float x1, uint32_t colour) {
    Bar(vertices, x0, x1, 10, 20, colour);
}

void GraphicsPerf::BuildPerfDisplay(float width) {
    const int n = ms_blockCount;
    // Six vertices for the white frame bar and six per block. Inner blocks were pushed after their
    // parents, so their bars also come later in the buffer.
    auto* bars = static_cast<DebugVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, 24, 6 + 6 * n));
    const float frame = n > 0 ? float(ms_blocks[0].end - ms_blocks[0].start) : 0.0f;
    // A full width stands for ms_Resolution microseconds: a frame of 16667 fills a quarter, 320
    // pixels of 1280, and ends at the second tick.
    AddPerfBar(bars, 0, frame / ms_Resolution * width, 0xffffffffu);
    for (int i = 0; i < n; ++i)
        AddPerfBar(bars + 6 * (i + 1), float(ms_blocks[i].start - ms_Time) / ms_Resolution * width,
                   float(ms_blocks[i].end - ms_Time) / ms_Resolution * width, ms_blocks[i].colour);
    auto* ticks = static_cast<DebugVertex*>(Graphics::AllocVerts(PT_LINELIST, nullptr, 24, 10));
    // Whole-pixel quarters: a width of 1366 gives steps of 341, so the last tick is at 1364 rather
    // than at the edge.
    const int q = int(std::trunc(width)) / 4;
    for (int k = 0; k < 5; ++k) {
        ticks[2 * k] = {float(k * q), 8, 0.4f, 0xffffffffu, 0, 0};
        ticks[2 * k + 1] = {float(k * q), 20, 0.4f, 0xffffffffu, 0, 0};
    }
}

void GraphicsPerf::DisplayTexGroup() {
    BeginDebugDraw();
    TextureGroupInfo_DrawDebugDisplay();
    // The queued geometry has to be drawn while the debug states are in force; EndDebugDraw
    // replaces them.
    Graphics::Flush();
    EndDebugDraw();
}

void GraphicsPerf::DisplayFPS(float fps) {
    BuildPerfDisplay(float(g_DeviceWidth));
    oprintf(0, 0, 0xff000000u, 0xffffffffu, "%dfps\t\t(%d)(%d)", int(fps), g_numTextureSwaps, g_numVertexBatches);
}

void GraphicsPerf::RenderRectangle(float x, float y, float width, float height, uint32_t colour) {
    auto* v = static_cast<DebugVertex*>(Graphics::AllocVerts(PT_TRIANGLESTRIP, nullptr, 24, 4));
    v[0] = {x, y + height, 0, colour, 0, 0};
    v[1] = {x, y, 0, colour, 0, 0};
    v[2] = {x + width, y + height, 0, colour, 0, 0};
    v[3] = {x + width, y, 0, colour, 0, 0};
}

void GraphicsPerf::AddMemoryBar(int64_t size, uint32_t colour, void* vertices) {
    // Bars are chained through g_LastBarEdge, so whoever starts a new row must reset it. On the 24
    // MiB scale and a 1280-pixel device, 6 MiB adds 320 pixels. The caller provides room for six
    // vertices, and g_MaxMemory must not be zero.
    const float x0 = g_LastBarEdge;
    const float x1 = x0 + float(double(size) / double(g_MaxMemory) * g_DeviceWidth);
    Bar(vertices, x0, x1, 30, 40, colour);
    g_LastBarEdge = x1;
    g_MemoryPrims += 2;
}

bool CheckInRect(int x, int y, int width, int height) {
    return g_PerfPosX > x && g_PerfPosX < x + width && g_PerfPosY > y && g_PerfPosY < y + height;
}

bool CheckSequence(int& counter, const uint8_t* sequence, int length) {
    if (g_DeviceWidth <= 0 || g_DeviceHeight <= 0 || !sequence || length <= 0) return false;
    const int column = g_PerfPosX * 10 / g_DeviceWidth, row = g_PerfPosY * 10 / g_DeviceHeight;
    // Negative positions need their own test because integer division rounds towards zero: x = -5
    // would otherwise land in column 0.
    if (g_PerfPosX < 0 || g_PerfPosY < 0 || column >= 10 || row >= 10) return false;
    // An index outside the sequence gives no entry and counts as a miss. g_PerfDebugCount is only
    // read here, so it advances with the matches only if the caller passes it as the counter.
    const int entry = g_PerfDebugCount >= 0 && g_PerfDebugCount < length ? g_PerfDebugCount : -1;
    const uint8_t* e = entry >= 0 ? sequence + 3 * entry : nullptr;
    // The tolerance applies to row and column separately, so an entry at row 4, column 4 with
    // tolerance 1 accepts the 3 x 3 cells around it.
    if (!e || std::abs(row - int(e[0])) > int(e[2]) || std::abs(column - int(e[1])) > int(e[2])) {
        counter = 0;
        return false;
    }
    if (++counter < length) return false;
    counter = 0;
    return true;
}
