#pragma once
// Script vertex buffers: blocks of vertex bytes laid out by a vertex format,
// written element by element, drawn through the batch or frozen once into a
// GPU buffer, and converted from binary buffers. Debug writers check each
// call and place each element at its offset; release writers append in call
// order. Main thread only.
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct VertexBuffer;
struct VertexFormat;

inline constexpr int kVertexBufferRefTag = 0x8000002;

struct Buffer_Vertex {
    uint8_t* data = nullptr;  // null once frozen
    uint32_t capacity = 0;
    uint32_t writePos = 0;
    int32_t elementCounter = 0;
    uint32_t elementsPerVertex = 0;
    int32_t writtenBits = 0;
    int32_t vertexCount = 0;
    uint8_t frozen = 0;
    int32_t currentFormatId = -1;
    int32_t formatId = -1;
    VertexFormat* currentFormat = nullptr;
    uint32_t currentStride = 0;                             // the current format's stride while writing
    const struct VertexElement* currentElements = nullptr;  // and its elements
    // Release writers store at once while writePos is below this: room is
    // left for a vertex and the widest value. 0 unless being written.
    uint32_t releaseLimit = 0;
    VertexBuffer* gpu = nullptr;

    // Resizes the data keeping its bytes; new bytes are zero.
    void Realloc(uint32_t size);
    // After a change of data, capacity, current format or frozen flag.
    void UpdateReleaseLimit();
    // Debug writers: the address of the next unwritten element of `usage`
    // (0: any) and `type`, claimed; null after raising the error.
    uint8_t* FindNextUsage(uint32_t usage, uint32_t type, const char* name);
    uint8_t* FindNextType(uint32_t type);
};

extern Buffer_Vertex** g_VertexBuffers;
extern int g_VertexBufferCount;

int AllocBufferVertex(uint32_t size);
Buffer_Vertex* GetBufferVertex(int index);
bool FreeBufferVertex(int index);
void FreeAllBufferVertex();
void InvalidateFrozenVBs();
// A format being deleted: buffers being written with it keep its id but no
// longer its record (their writers then report the format invalid).
void VertexBuffers_ForgetFormat(const VertexFormat* format);
int CountVertexBuffers(int* lastIndex, int* tableSize);

// Draws `count` vertices (negative: all) from `first` of a buffer.
void VXKVL_Vertex_Submit(int buffer, int primType, int64_t texture, int first, int count);
// The release writers' store: inline, so that bulk filling from compiled
// code is a table read, one test, the store and the counters. Indices that
// name no buffer being written, and growth, take the out-of-line path.
namespace vxvertex {
void ReleaseWriteSlow(int index, const void* bytes, uint32_t size);

// Values of 4 bytes each (floats or one word), stored straight from
// registers.
template <class... T>
[[gnu::always_inline]] inline void ReleaseWrite(int index, T... values) {
    static_assert(((sizeof(T) == 4) && ...));
    constexpr uint32_t kSize = 4 * sizeof...(T);
    if (uint32_t(index) < uint32_t(g_VertexBufferCount)) [[likely]] {
        Buffer_Vertex* b = g_VertexBuffers[index];
        if (b != nullptr && b->writePos < b->releaseLimit) [[likely]] {
            uint8_t* at = b->data + b->writePos;
            ((std::memcpy(at, &values, 4), at += 4), ...);
            b->writePos += kSize;
            if (uint32_t(++b->elementCounter) >= b->elementsPerVertex) {
                b->elementCounter = 0;
                ++b->vertexCount;
            }
            return;
        }
    }
    const uint32_t words[] = {std::bit_cast<uint32_t>(values)...};
    ReleaseWriteSlow(index, words, kSize);
}

// The stored words of the colour writers (both variants).
// Alpha times 255, clamped to 0..255 (NaN: 0) and truncated; without
// branches where the processor has scalar maximum and minimum (which give
// their second operand for a NaN).
inline uint32_t ColourWord(int colour, double alpha) {
    const double scaled = alpha * 255.0;
#if defined(__SSE2__)
    const __m128d low = _mm_max_sd(_mm_set_sd(scaled), _mm_setzero_pd());
    const int a = _mm_cvttsd_si32(_mm_min_sd(low, _mm_set_sd(255.0)));
#else
    const int a = scaled >= 256.0 ? 255 : scaled >= 0.0 ? int(scaled) : 0;
#endif
    return (uint32_t(colour) & 0xFFFFFF) | uint32_t(a) << 24;
}
inline uint32_t ArgbWord(uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16); }
inline uint32_t UByte4Word(int a, int b, int c, int d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
}  // namespace vxvertex

// Fast twins of compiled code.
void VXKVL_vertex_begin(int buffer, int format);
void VXKVL_vertex_end(int buffer);
inline void VXKVL_vertex_position(int buffer, float x, float y) { vxvertex::ReleaseWrite(buffer, x, y); }
inline void VXKVL_vertex_position_3d(int buffer, float x, float y, float z) { vxvertex::ReleaseWrite(buffer, x, y, z); }
inline void VXKVL_vertex_colour(int buffer, int colour, float alpha) {
    vxvertex::ReleaseWrite(buffer, vxvertex::ColourWord(colour, alpha));
}
inline void VXKVL_vertex_argb(int buffer, uint32_t argb) { vxvertex::ReleaseWrite(buffer, vxvertex::ArgbWord(argb)); }
inline void VXKVL_vertex_texcoord(int buffer, float u, float v) { vxvertex::ReleaseWrite(buffer, u, v); }
inline void VXKVL_vertex_normal(int buffer, float x, float y, float z) { vxvertex::ReleaseWrite(buffer, x, y, z); }
inline void VXKVL_vertex_float1(int buffer, float a) { vxvertex::ReleaseWrite(buffer, a); }
inline void VXKVL_vertex_float2(int buffer, float a, float b) { vxvertex::ReleaseWrite(buffer, a, b); }
inline void VXKVL_vertex_float3(int buffer, float a, float b, float c) { vxvertex::ReleaseWrite(buffer, a, b, c); }
inline void VXKVL_vertex_float4(int buffer, float a, float b, float c, float d) {
    vxvertex::ReleaseWrite(buffer, a, b, c, d);
}
inline void VXKVL_vertex_ubyte4(int buffer, int a, int b, int c, int d) {
    vxvertex::ReleaseWrite(buffer, vxvertex::UByte4Word(a, b, c, d));
}

// Debug (true) or release writers, submits and freeze.
void Setup_VertexBufferFunctions(bool debug);
// vertex_create_buffer .. vertex_update_buffer_from_vertex (debug set).
void InitBufferVertexFunctions();
// The binary buffers' view of vertex buffers (buffer_graphics.h).
void InstallVertexBufferServices();
