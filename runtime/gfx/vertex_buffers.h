#pragma once
// Script vertex buffers: blocks of vertex bytes laid out by a vertex format,
// written element by element, drawn through the batch or frozen once into a
// GPU buffer, and converted from binary buffers. Debug writers check each
// call and place each element at its offset; release writers append in call
// order. Main thread only.
#include <cstdint>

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
    uint32_t currentStride = 0;  // the current format's stride while writing
    VertexBuffer* gpu = nullptr;

    // Resizes the data keeping its bytes; new bytes are zero.
    void Realloc(uint32_t size);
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
int CountVertexBuffers(int* lastIndex, int* tableSize);

// Draws `count` vertices (negative: all) from `first` of a buffer.
void VXKVL_Vertex_Submit(int buffer, int primType, int64_t texture, int first, int count);
// Fast twins of compiled code.
void VXKVL_vertex_begin(int buffer, int format);
void VXKVL_vertex_end(int buffer);
void VXKVL_vertex_position(int buffer, float x, float y);
void VXKVL_vertex_position_3d(int buffer, float x, float y, float z);
void VXKVL_vertex_colour(int buffer, int colour, float alpha);
void VXKVL_vertex_argb(int buffer, uint32_t argb);
void VXKVL_vertex_texcoord(int buffer, float u, float v);
void VXKVL_vertex_normal(int buffer, float x, float y, float z);
void VXKVL_vertex_float1(int buffer, float a);
void VXKVL_vertex_float2(int buffer, float a, float b);
void VXKVL_vertex_float3(int buffer, float a, float b, float c);
void VXKVL_vertex_float4(int buffer, float a, float b, float c, float d);
void VXKVL_vertex_ubyte4(int buffer, int a, int b, int c, int d);

// Debug (true) or release writers, submits and freeze.
void Setup_VertexBufferFunctions(bool debug);
// vertex_create_buffer .. vertex_update_buffer_from_vertex (debug set).
void InitBufferVertexFunctions();
// The binary buffers' view of vertex buffers (buffer_graphics.h).
void InstallVertexBufferServices();
