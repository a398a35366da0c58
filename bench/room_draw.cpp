// A frame of a room of 1,000 sprite instances' worth of sprite elements on 5
// layers at 1280 x 720, drawn by Draw_Room through the application surface
// and presented, against a minimal GL program drawing the same 1,000 quads
// from one buffer with the same page in one call (goal <= 1.3x). Both draw
// into the same window-system surface (a pbuffer: framebuffer 0, its pixels
// kept as a window's) and wait for the GPU (llvmpipe here); draw calls per
// frame are counted.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/core/gui_space.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/builtin_shaders.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/support/test_sprites.h"

namespace {

// The reference's vertex shader holds half of the width and height as literals, 640 and 360, so a
// new window size must be changed there too.
constexpr int kWidth = 1280, kHeight = 720, kQuads = 1000, kLayers = 5, kSize = 16;

int64_t g_drawCalls = 0;
decltype(g_GL.glDrawArrays) g_realDrawArrays = nullptr;
// Stands in for glDrawArrays in the runtime's function table and passes each call on. Draws made
// through other GL entry points aren't counted.
void CountingDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ++g_drawCalls;
    g_realDrawArrays(mode, first, count);
}

// Everything both sides draw from: the room for Draw_Room, and a program and buffer with the same
// positions for the reference. The sprite and the global room pointer refer to memory inside this
// object, so it must stay at one address for as long as they are used.
struct SScene {
    bool started = false;
    int page = -1;
    VXTPageEntry entry{};
    // The sprite wants a list of entry pointers; this single pointer serves as a list of one.
    VXTPageEntry* pointer = &entry;
    std::unique_ptr<rooms::CRoom> room;
    std::vector<float> xs, ys;
    // The reference's program and buffer.
    GLuint program = 0, buffer = 0;
    GLint aPos = -1, aUV = -1;

    // The device must exist before the texture page is made, and the positions before
    // StartReference copies them into its buffer. started becomes true only when the last step
    // succeeds.
    bool Start() {
        if (!StartBenchDevice(kWidth, kHeight, kvplatform::EglWindow::kPbuffer)) return false;
        // The window: framebuffer 0.
        bindFBO(int(kvplatform::EglContext_Framebuffer()), kWidth, kHeight);
        std::vector<uint32_t> pixels(64 * 64, 0xFF80FF80u);
        page = GR_Texture_Create_And_Fill(64, 64, pixels.data(), uint32_t(pixels.size() * 4), 6, 0);
        if (page < 0) return false;
        // The sprite uses a 16 x 16 part of the 64 x 64 page, which the reference matches with
        // texture coordinates from 0 to 0.25.
        entry = VXTPageEntry{0, 0, kSize, kSize, 0, 0, kSize, kSize, kSize, kSize, int16_t(page)};
        Sprite_Init();
        rooms::CLayerManager::Init();
        GuiSpace_Reset(kWidth, kHeight);
        CreateDefaultCamera();
        CSprite& s = testsprites::Add("bench");
        s.m_width = s.m_height = kSize;
        s.m_ppTPE = &pointer;
        // 32 is more than the sprite's diagonal of about 22.6, so the radius covers it from any
        // corner.
        s.m_cullRadius = 2 * kSize;
        room = std::make_unique<rooms::CRoom>();
        room->m_width = kWidth;
        room->m_height = kHeight;
        // A borrowed pointer: the room stays owned by this object.
        rooms::Run_Room = room.get();
        for (int i = 0; i < kQuads; ++i) {
            // Spreads the quads while keeping each one wholly inside the window. Number 35 gets x
            // = 1295 mod 1264 = 31 and y = 1855 mod 704 = 447.
            xs.push_back(float((i * 37) % (kWidth - kSize)));
            ys.push_back(float((i * 53) % (kHeight - kSize)));
        }
        for (int l = 0; l < kLayers; ++l) {
            rooms::CLayer* layer = rooms::CLayerManager::AddLayer(room.get(), 100 * l, "bench");
            // Deals the quads out in turn: layer 0 takes 0, 5, 10 and so on, layer 1 takes 1, 6,
            // 11, which makes 200 on each layer.
            for (int i = l; i < kQuads; i += kLayers) {
                rooms::CLayerSpriteElement* e = rooms::CLayerManager::GetNewSpriteElement();
                // Index 0 relies on the bench sprite being the first one added after Sprite_Init.
                e->m_spriteIndex = 0;
                e->m_x = xs[size_t(i)];
                e->m_y = ys[size_t(i)];
                e->m_imageSpeed = 0;
                rooms::CLayerManager::AddNewElement(room.get(), layer, e, false);
            }
        }
        // The real function has to be saved before the table entry is replaced, or the counter
        // would call itself. The reference draws through the same table, so its calls are counted
        // too.
        g_realDrawArrays = g_GL.glDrawArrays;
        g_GL.glDrawArrays = CountingDrawArrays;
        started = StartReference();
        return started;
    }

    // The compile status isn't read here: a shader that failed to compile makes the link fail, and
    // StartReference checks that.
    static GLuint Compile(GLenum kind, const char* text) {
        const GLuint shader = g_GL.glCreateShader(kind);
        g_GL.glShaderSource(shader, 1, &text, nullptr);
        g_GL.glCompileShader(shader);
        return shader;
    }

    bool StartReference() {
        // Maps window pixels to clip space with y pointing down: (0, 0) becomes (-1, 1) and (1280,
        // 720) becomes (1, -1).
        const char* vs =
            "#version 120\nattribute vec2 pos; attribute vec2 uv; varying vec2 v;\n"
            "void main() { v = uv; gl_Position = vec4(pos.x / 640.0 - 1.0, 1.0 - pos.y / 360.0, 0.0, 1.0); }\n";
        const char* fs =
            "#version 120\nuniform sampler2D tex; varying vec2 v;\nvoid main() { gl_FragColor = texture2D(tex, v); }\n";
        program = g_GL.glCreateProgram();
        g_GL.glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
        g_GL.glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
        g_GL.glLinkProgram(program);
        GLint linked = 0;
        g_GL.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) return false;
        aPos = g_GL.glGetAttribLocation(program, "pos");
        aUV = g_GL.glGetAttribLocation(program, "uv");
        std::vector<float> v;
        const float u1 = float(kSize) / 64;
        for (int i = 0; i < kQuads; ++i) {
            const float l = xs[size_t(i)], t = ys[size_t(i)], r = l + kSize, b = t + kSize;
            // Two triangles per quad, each vertex being x, y, u, v. That is 16 bytes, the stride
            // BM_MinimalGL gives for its attributes, and 6,000 vertices or 96,000 bytes in all.
            const float q[6][4] = {{l, t, 0, 0}, {r, t, u1, 0}, {l, b, 0, u1},
                                   {l, b, 0, u1}, {r, t, u1, 0}, {r, b, u1, u1}};
            for (const auto& p : q) v.insert(v.end(), p, p + 4);
        }
        g_GL.glGenBuffers(1, &buffer);
        g_GL.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        g_GL.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        g_GL.glBindBuffer(GL_ARRAY_BUFFER, 0);
        return true;
    }
};

// One scene for all benchmarks, since the GL device, sprite table and room it sets up are global.
SScene& Scene() {
    static SScene scene;
    return scene;
}

// Shared by the three Draw_Room variants, which differ in the g_GuiSpace flags they set around it.
void DrawRoomFrames(benchmark::State& state) {
    SScene& s = Scene();
    if (!s.started && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    Draw_Room();  // the application surface made (or freed)
    // Waits for the warm-up frame to finish, then the counter is cleared, so neither its time nor
    // its draws reach the result.
    g_GL.glFinish();
    g_drawCalls = 0;
    for (auto _ : state) {
        Draw_Room();
        g_GL.glFinish();
    }
    state.counters["draw_calls_per_frame"] = double(g_drawCalls) / double(state.iterations());
}

void BM_DrawRoom(benchmark::State& state) { DrawRoomFrames(state); }

// Where the frame's time goes: the same frame without presenting the
// application surface, and with the application surface off (the room
// drawn straight into the window).
void BM_DrawRoomUnpresented(benchmark::State& state) {
    // The flag is global, so it is set back afterwards for the benchmarks that follow. A skipped
    // run returns normally and restores it as well.
    g_GuiSpace.surfaceAutoDraw = false;
    DrawRoomFrames(state);
    g_GuiSpace.surfaceAutoDraw = true;
}

void BM_DrawRoomWithoutSurface(benchmark::State& state) {
    g_GuiSpace.surfaceEnabled = false;
    DrawRoomFrames(state);
    g_GuiSpace.surfaceEnabled = true;
}

void BM_MinimalGL(benchmark::State& state) {
    SScene& s = Scene();
    if (!s.started && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    RTexture* t = GR_Texture_Get(s.page, false, false, false, true);
    // What the runtime's state cache believes is bound, given back after the
    // loop: left changed, the runtime's next frame would skip binding its own
    // program, buffer and page and draw with the reference's.
    GLint program = 0, buffer = 0, texture = 0;
    g_GL.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    g_GL.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    g_GL.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    g_drawCalls = 0;
    for (auto _ : state) {
        // All the state is set again in every turn, so each frame bears the full cost of a small
        // program's setup and not just the draw.
        g_GL.glUseProgram(s.program);
        g_GL.glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
        g_GL.glEnableVertexAttribArray(GLuint(s.aPos));
        g_GL.glEnableVertexAttribArray(GLuint(s.aUV));
        g_GL.glVertexAttribPointer(GLuint(s.aPos), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        // The texture coordinates start 8 bytes into each vertex, after the two position floats.
        g_GL.glVertexAttribPointer(GLuint(s.aUV), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
        g_GL.glBindTexture(GL_TEXTURE_2D, t->texture->texture);
        g_GL.glDrawArrays(GL_TRIANGLES, 0, kQuads * 6);
        // Waits for the GPU just as DrawRoomFrames does; without it, the two sides would not be
        // timing the same thing.
        g_GL.glFinish();
    }
    // Switches off an attribute array only if the runtime doesn't list it as enabled. If aPos is 0
    // and the runtime has 0 in its list, the array stays on, because the runtime believes it is.
    for (GLint location : {s.aPos, s.aUV}) {
        bool runtimes = false;
        for (int i = 0; i < g_EnabledAttribCount; ++i) runtimes |= g_EnabledAttribs[i] == location;
        if (!runtimes) g_GL.glDisableVertexAttribArray(GLuint(location));
    }
    g_GL.glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    g_GL.glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffer));
    g_GL.glUseProgram(GLuint(program));
    state.counters["draw_calls_per_frame"] = double(g_drawCalls) / double(state.iterations());
}

BENCHMARK(BM_DrawRoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRoomUnpresented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRoomWithoutSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalGL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Room drawing, ours / reference:");
    reporter.AddPair("Draw_Room of 1,000 sprites on 5 layers at 1280x720 vs one-call GL (goal <= 1.3)",
                     "BM_DrawRoom", "BM_MinimalGL", 1.3);
    // This pair and the next give no limit: they show where the time goes and set no goal.
    reporter.AddPair("The same frame without presenting the application surface", "BM_DrawRoomUnpresented",
                     "BM_MinimalGL");
    reporter.AddPair("The same frame with the application surface off", "BM_DrawRoomWithoutSurface",
                     "BM_MinimalGL");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
