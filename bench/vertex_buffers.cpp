// Script vertex buffers against plain code doing the same work:
//  1. 100k vertices (position 3D, colour, texture coordinate: 24 bytes)
//     written with the release fast twins against plain stores of the same
//     bytes into a growing block (goal <= 1.5; also printed against stores
//     that test the capacity before each value); the debug writers, called
//     as built-ins, against the same stores (goal <= 5).
//  2. A 60k-vertex triangle list submitted unfrozen (copied into the batch)
//     and frozen (a GPU buffer) into llvmpipe, against raw GL drawing the
//     same client array or buffer object with the same program (goals <= 1.5
//     and <= 1.2).
#include <EGL/egl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "platform/egl_context.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/builtin_shaders.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/gfx/vertex_buffers.h"
#include "runtime/gfx/vertex_formats.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

namespace {

// At 24 bytes a vertex, one write pass produces 2,400,000 bytes, so nearly all of it lands in
// storage grown during the pass.
constexpr int kWriteVertices = 100000;
// Must stay a multiple of 3, because Triangles() builds whole triangles: 60000 / 3 = 20000
// triangles, or 960,000 bytes at 16 bytes a vertex.
constexpr int kDrawVertices = 60000;
constexpr int kSize = 256;

int MakeFormat(std::initializer_list<std::pair<uint32_t, uint32_t>> elements) {
    auto* f = new VertexFormat();
    uint32_t bit = 1;
    // Each element gets its own bit, in list order: 1, 2, then 4 for a three-element format. The
    // order also fixes the byte layout the writers have to follow.
    for (auto [type, usage] : elements) f->Add(type, usage, bit), bit <<= 1;
    AddVertexFormat(f);
    CreateNativeVertexFormat(f);
    return f->id;
}

// The static builds the format on the first call only. The library may enter a benchmark function
// several times while it settles the iteration count, and all those runs then share one id.
int WriteFormat() {
    static const int id = MakeFormat({{eVT_Float3, eVU_Position}, {eVT_Colour, eVU_Colour}, {eVT_Float2, eVU_TexCoord}});
    return id;
}

void BM_ReleaseTwins(benchmark::State& state) {
    const int format = WriteFormat();
    // 256 bytes hold ten vertices of 24 bytes (240), so the eleventh is the first that needs more
    // room.
    const int buffer = AllocBufferVertex(256);
    for (auto _ : state) {
        GetBufferVertex(buffer)->Realloc(256);  // each pass grows from the small block
        VXKVL_vertex_begin(buffer, format);
        for (int i = 0; i < kWriteVertices; ++i) {
            VXKVL_vertex_position_3d(buffer, float(i), 2, 3);
            VXKVL_vertex_colour(buffer, i & 0xFFFFFF, 1);
            VXKVL_vertex_texcoord(buffer, 0.5f, 0.25f);
        }
        VXKVL_vertex_end(buffer);
        benchmark::DoNotOptimize(GetBufferVertex(buffer)->data);
    }
    FreeBufferVertex(buffer);
}

// The same bytes into a block grown the same way: three stores a vertex
// after one capacity test (PerVertex), or a capacity test before each value
// as values arriving one at a time need (PerValue).
template <bool PerValue>
void PlainStores(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t capacity = 256, at = 0;
        auto* data = static_cast<uint8_t*>(KV_ALLOC(capacity));
        // Makes sure `need` bytes fit after `at`, growing by half plus 24: with 240 bytes used,
        // 240 + 24 exceeds 256, so the block becomes 256 + 128 + 24 = 408 bytes. The reallocation
        // may move the block, so `data` is captured by reference and has to be read again after
        // each call. Only the new tail is zeroed, which keeps the vertices already written.
        auto room = [&](uint32_t need) {
            if (capacity >= at + need) return;
            const uint32_t grown = capacity + capacity / 2 + 24;
            data = static_cast<uint8_t*>(KV_REALLOC(data, grown));
            std::memset(data + capacity, 0, grown - capacity);
            capacity = grown;
        };
        for (int i = 0; i < kWriteVertices; ++i) {
            const float position[3] = {float(i), 2, 3}, uv[2] = {0.5f, 0.25f};
            // Full alpha in the top byte stands for the alpha of 1 passed to the writers. The mask
            // changes nothing here, as i stays below 100000.
            const uint32_t colour = uint32_t(i & 0xFFFFFF) | 0xFF000000u;
            room(24);
            std::memcpy(data + at, position, 12);
            // `at` moves only once the vertex is complete, so after room(24) this test and the
            // next one always pass. They add comparisons and never a second growth.
            if (PerValue) room(24 - 12);
            std::memcpy(data + at + 12, &colour, 4);
            if (PerValue) room(24 - 16);
            std::memcpy(data + at + 16, uv, 8);
            at += 24;
            // Makes the compiler treat memory as observed after each vertex, so it can't drop the
            // stores or merge them across vertices.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(data);
        KV_FREE(data);
    }
}
// Plain named wrappers give each variant a simple benchmark name, which main() uses to pair the
// results.
void BM_PlainStores(benchmark::State& state) { PlainStores<false>(state); }
void BM_PlainValueStores(benchmark::State& state) { PlainStores<true>(state); }

// The debug writers through the built-in call, arguments as script values.
void BM_DebugWriters(benchmark::State& state) {
    // Guards the table set-up against running again when the library re-enters this function. It
    // has to come before the look-ups below, which find the writers by name.
    static bool registered = false;
    if (!registered) {
        Code_Variable_Init(0, 0, 0);
        InitBufferVertexFunctions();
        registered = true;
    }
    // The indices are looked up once, outside the timed loop, so the measurement covers the calls
    // and not the name search.
    int position = -1, colour = -1, texcoord = -1;
    Code_Function_Find("vertex_position_3d", &position);
    Code_Function_Find("vertex_colour", &colour);
    Code_Function_Find("vertex_texcoord", &texcoord);
    const int format = WriteFormat();
    const int buffer = AllocBufferVertex(256);
    RValue args[4];
    // The pointers stay fixed for the whole run. args[0] keeps the buffer reference, and only the
    // numbers in args[1] to args[3] are rewritten between calls.
    RValue* pointers[4] = {&args[0], &args[1], &args[2], &args[3]};
    // Overwrites the slot without releasing what it held, which is enough here because these slots
    // receive nothing but reals. Don't reuse it for slots that may hold strings or other owned
    // values.
    auto real = [](RValue& v, double d) {
        v.val = d;
        v.flags = 0;
        v.kind = VALUE_REAL;
    };
    VXSetRef(&args[0], kVertexBufferRefTag, buffer);
    RValue result;
    SetUndefined(&result);
    for (auto _ : state) {
        GetBufferVertex(buffer)->Realloc(256);
        VXKVL_vertex_begin(buffer, format);
        for (int i = 0; i < kWriteVertices; ++i) {
            real(args[1], i), real(args[2], 2), real(args[3], 3);
            // The count includes the buffer reference: 4 is the buffer plus x, y and z, while the
            // colour and texture coordinate calls pass 3.
            VXKVL_CallLegacyFunction(nullptr, nullptr, result, 4, position, pointers);
            real(args[1], i & 0xFFFFFF), real(args[2], 1);
            VXKVL_CallLegacyFunction(nullptr, nullptr, result, 3, colour, pointers);
            real(args[1], 0.5), real(args[2], 0.25);
            VXKVL_CallLegacyFunction(nullptr, nullptr, result, 3, texcoord, pointers);
        }
        VXKVL_vertex_end(buffer);
        benchmark::DoNotOptimize(GetBufferVertex(buffer)->data);
    }
    FreeBufferVertex(buffer);
}

// ---- drawing -----------------------------------------------------------------------

bool StartDevice() { return StartBenchDevice(kSize); }

// 16 bytes without padding: three floats at offset 0 and the colour at 12. This has to match
// DrawFormat(), since FilledBuffer() copies these structs as raw bytes.
struct Vertex {
    float x, y, z;
    uint32_t colour;
};

// 10k small triangles scattered over the target, 6 vertices each pair.
std::vector<Vertex> Triangles() {
    std::vector<Vertex> v;
    for (int i = 0; i < kDrawVertices / 3; ++i) {
        // The remainder by 252 keeps every corner inside the 256-pixel target: x is at most 251,
        // so x + 4 is at most 255. Triangle 36 starts at x = 252 % 252 = 0 and y = 468 % 252 =
        // 216.
        const float x = float((i * 7) % (kSize - 4)), y = float((i * 13) % (kSize - 4));
        // The unsigned product wraps, and its upper 24 bits become the colour under full alpha.
        // For i = 1 the product 0x9E3779B1 gives 0xFF9E3779.
        const uint32_t colour = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        v.push_back({x, y, 0, colour});
        v.push_back({x + 4, y, 0, colour});
        v.push_back({x, y + 4, 0, colour});
    }
    return v;
}

int DrawFormat() {
    static const int id = MakeFormat({{eVT_Float3, eVU_Position}, {eVT_Colour, eVU_Colour}});
    return id;
}

// Fills the buffer in one copy and sets by hand the fields that describe its contents, so no
// writer runs. The count, write position and elements per vertex must agree with the copied data
// and with DrawFormat(). The caller frees the returned buffer.
int FilledBuffer(bool frozen) {
    const std::vector<Vertex> source = Triangles();
    const int buffer = AllocBufferVertex(256);
    Buffer_Vertex* b = GetBufferVertex(buffer);
    b->Realloc(uint32_t(source.size() * sizeof(Vertex)));
    std::memcpy(b->data, source.data(), source.size() * sizeof(Vertex));
    b->formatId = DrawFormat();
    b->vertexCount = int(source.size());
    b->writePos = uint32_t(source.size() * sizeof(Vertex));
    b->elementsPerVertex = 2;
    // The GPU buffer has to be filled before the CPU block is freed. Clearing `data` afterwards
    // leaves no dangling pointer for later use or for FreeBufferVertex().
    if (frozen) {
        b->gpu = new VertexBuffer();
        b->gpu->Init(b->formatId, b->vertexCount, 0);
        b->gpu->UpdateFromBuffer(b->data, int(b->writePos));
        b->frozen = 1;
        KV_FREE(b->data);
        b->data = nullptr;
    }
    return buffer;
}

void Submit(benchmark::State& state, bool frozen) {
    // The device has to be running before FilledBuffer(), which creates a GPU buffer in the frozen
    // case.
    if (!StartDevice()) return state.SkipWithError("no surfaceless EGL context");
    const int buffer = FilledBuffer(frozen);
    for (auto _ : state) {
        VXKVL_Vertex_Submit(buffer, PT_TRIANGLELIST, -1, 0, -1);
        // Flush hands over whatever the batch still holds, and glFinish waits for the rendering,
        // so each iteration is charged for its own complete frame.
        Graphics::Flush();
        g_GL.glFinish();
    }
    FreeBufferVertex(buffer);
}
void BM_SubmitUnfrozen(benchmark::State& state) { Submit(state, false); }
void BM_SubmitFrozen(benchmark::State& state) { Submit(state, true); }

// The batch's program for the layout and the same vertices: a client array
// (copied each frame, as the batch copies) or a buffer object.
void Raw(benchmark::State& state, bool bufferObject) {
    if (!StartDevice()) return state.SkipWithError("no surfaceless EGL context");
    const std::vector<Vertex> source = Triangles();
    std::vector<Vertex> array(source.size());
    // Sends out any vertices still waiting in the batch before the program and attributes are
    // changed by direct GL calls.
    Graphics::Flush();
    const GLSLShader* shader = Shader_Get(g_SVSShaders[0]);
    if (shader == nullptr) return state.SkipWithError("no built-in program");
    GLuint vbo = 0;
    if (bufferObject) {
        g_GL.glGenBuffers(1, &vbo);
        g_GL.glBindBuffer(GL_ARRAY_BUFFER, vbo);
        g_GL.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(source.size() * sizeof(Vertex)), source.data(), GL_STATIC_DRAW);
    }
    g_GL.glUseProgram(shader->m_Program);
    // glUniformMatrix4fv acts on the program in use, so glUseProgram must come first. It reads
    // five consecutive matrices starting at m_CurrentMatrix[0].
    g_GL.glUniformMatrix4fv(shader->m_BuiltinUniforms[BU_Matrices], 5, GL_FALSE, Graphics::m_CurrentMatrix[0].m);
    const GLuint position = GLuint(shader->m_PositionLoc), colour = GLuint(shader->m_ColourLoc);
    // With a buffer object bound, GL takes attribute pointers as byte offsets, so a null base
    // yields 0 for the position and 12 for the colour. Without one they are real addresses in
    // `array`.
    const Vertex* base = bufferObject ? nullptr : array.data();
    for (auto _ : state) {
        if (!bufferObject) std::memcpy(array.data(), source.data(), sizeof(Vertex) * source.size());
        g_GL.glEnableVertexAttribArray(position);
        g_GL.glEnableVertexAttribArray(colour);
        g_GL.glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), &base->x);
        g_GL.glVertexAttribPointer(colour, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), &base->colour);
        g_GL.glDrawArrays(GL_TRIANGLES, 0, GLsizei(source.size()));
        g_GL.glDisableVertexAttribArray(position);
        g_GL.glDisableVertexAttribArray(colour);
        g_GL.glFinish();
    }
    if (bufferObject) {
        // A buffer left bound would make GL read later client-array pointers as offsets into it.
        g_GL.glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_GL.glDeleteBuffers(1, &vbo);
    }
    // Records the program left in use by the direct glUseProgram call, so the runtime's own record
    // agrees with the GL state.
    g_currentNativeShaderID = int(shader->m_Program);
}
void BM_RawClientArray(benchmark::State& state) { Raw(state, false); }
void BM_RawBufferObject(benchmark::State& state) { Raw(state, true); }

BENCHMARK(BM_ReleaseTwins)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStores)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainValueStores)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DebugWriters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubmitUnfrozen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawClientArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubmitFrozen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawBufferObject)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Vertex buffers, ours / reference:");
    // Pairs are matched by text, so these strings must equal the registered function names.
    // BM_PlainStores serves as the reference for two pairs.
    reporter.AddPair("100k vertices, release twins vs plain stores (goal <= 1.5)", "BM_ReleaseTwins", "BM_PlainStores", 1.5);
    reporter.AddPair("100k vertices, release twins vs plain stores tested per value", "BM_ReleaseTwins",
                     "BM_PlainValueStores");
    reporter.AddPair("100k vertices, debug writers vs plain stores (goal <= 5)", "BM_DebugWriters", "BM_PlainStores", 5);
    reporter.AddPair("60k-vertex list unfrozen vs raw client array (goal <= 1.5)", "BM_SubmitUnfrozen", "BM_RawClientArray", 1.5);
    reporter.AddPair("60k-vertex list frozen vs raw buffer object (goal <= 1.2)", "BM_SubmitFrozen", "BM_RawBufferObject", 1.2);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
