#pragma once
// The dynamic vertex batch: every immediate-mode draw reserves vertices here;
// consecutive reservations of one primitive kind, texture and vertex layout
// (with no render state or shader change between them) are drawn with one
// glDrawArrays when something changes or the frame ends. Triangle strips of
// separate reservations are joined with degenerate vertices.
//
// `Graphics` is a namespace (not a class) so that the parts of the back end
// can each declare their members in their own header.
//
// Vertex format values: 16 (position float3, colour RGBA8), 24 (+ texture
// float2 at 16), 36 (position, normal float3 at 12, colour at 24, texture at
// 28); any other value without bit 0x1000000 is drawn as 36. A value with
// that bit is a user vertex format id. Main thread only.
#include <cstdint>

#include "runtime/gfx/render_states.h"

struct Texture;
extern bool g_ShaderDirtyM;  // shader_manager.h

enum ePrimType {
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

inline constexpr int kVertexFormatUserBit = 0x1000000;

// Batch state (see the reservation rules in vertex_batch.cpp).
extern uint8_t* SrcVerts;        // client-side store, null until the first reservation
extern int g_sizeSrcVerts;       // bytes, a power of two once allocated
extern int g_maxSrcVerts;        // capacity in vertices of the current layout
extern int g_LastPrimType;       // kind of the open batch, -1 when closed
extern Texture* g_pLastTexture;  // null: the blank texture
extern int g_LastVertexFormat;
extern int g_LastVertexSize;      // bytes
extern int g_CurrentVertexCount;  // joining vertices included
extern int g_LastBatchStart;      // first joining vertex of the last appended strip, 0 none
extern int g_numVertexBatches;    // draw calls issued; read and reset by the performance display

// The back end's own record of a script vertex buffer's GL buffer.
struct VertexBuffer {
    int m_UsageFlags = 0;           // 2: contents change often
    uint32_t* m_pBuffer = nullptr;  // heap record of the GL buffer name; null: none
    int m_VertexFormat = 0;
    int m_VertexSize = 0;
    int m_ElementCount = 0;
    uint64_t m_Value = 0;

    ~VertexBuffer();
    // Returns whether buffer objects are supported.
    bool Init(int vertexFormat, int elementCount, int flags);
    void UpdateFromBuffer(const void* bytes, int byteCount);
    bool IsValid() const;
    void Lock() {}
    void Unlock() {}
};

namespace Graphics {

// Room for `count` vertices of `vertexFormat` drawn as `primType` with
// `texture` (null: none); the caller writes every byte. Valid until the next
// reservation or flush. The common case (the open batch goes on: same kind,
// texture and layout, room left, nothing pending, no strip to join) is
// inline; everything else is AllocVertsSlow.
void* AllocVertsSlow(int primType, Texture* texture, int vertexFormat, int count);
[[gnu::always_inline]] inline void* AllocVerts(int primType, Texture* texture, int vertexFormat, int count) {
    if (primType == g_LastPrimType && texture == g_pLastTexture && vertexFormat == g_LastVertexFormat &&
        primType != PT_LINESTRIP && primType != PT_TRIANGLEFAN && primType != PT_TRIANGLESTRIP &&
        g_CurrentVertexCount + count <= g_maxSrcVerts - 3 && !g_States.AnyDirty() && !g_ShaderDirtyM) {
        void* vertices = SrcVerts + g_CurrentVertexCount * g_LastVertexSize;
        g_CurrentVertexCount += count;
        return vertices;
    }
    return AllocVertsSlow(primType, texture, vertexFormat, count);
}
// For a caller whose last reservation was of the same kind (a list: no
// strip, no fan) and layout, with nothing set, flushed or reserved since:
// that reservation left the batch open for them with nothing pending, so
// AllocVerts would go on in the open batch when the texture is its own and
// there is room. Room for `count` more vertices in that case, else null (and
// the caller goes to AllocVerts). A caller that keeps values in vector
// registers keeps them there on this path: it calls nothing.
[[gnu::always_inline]] inline void* MoreVerts(Texture* texture, int count) {
    if (texture != g_pLastTexture || g_CurrentVertexCount + count > g_maxSrcVerts - 3) return nullptr;
    void* vertices = SrcVerts + g_CurrentVertexCount * g_LastVertexSize;
    g_CurrentVertexCount += count;
    return vertices;
}
// Gives back `count` of the last reserved vertices.
void FreeVerts(int count);
// Draws the open batch, then applies pending render states and commits a
// pending shader. Call before any state change that must not reach the
// vertices already reserved.
void Flush();
// Discards the open batch undrawn.
void ResetVBuffers();
// Draws a caller-owned client array at once (first vertex 0).
void DrawArrayEx(int primType, int count, const void* vertices, int vertexFormat);
void DrawArrayFromVB(int primType, int count, int byteOffset, int vertexFormat, Texture* texture, VertexBuffer* buffer);
inline int GetMaxDynamicVertexCount() { return 16384; }
inline int GetMaxDynamicVertexSpace() { return 16384 * 36; }
inline bool IsSupportedNativePrimtype(int) { return true; }
// Members with no work in this back end.
inline int GetFVF() { return 0; }
inline int FVFSize() { return 0; }
inline void VBLinkLast() {}
inline void VBUnLast() {}
// No vertex buffers of the batch's own here: nothing to add or find.
inline void* AddVertexBuffer(int, int) { return nullptr; }
inline void* FindVBSpace(int, int) { return nullptr; }

}  // namespace Graphics

// Writes the pending joining vertices of a strip batch now.
void JoinToPreviousStrip();
// Draws `count` vertices from `first` out of `vertices` (client memory, or
// an offset into the bound array buffer).
void _DrawArray(int primType, int count, int first, const void* vertices, int vertexFormat);
// Vertex size in bytes of a format value (a built-in value is its own size;
// 0 counts as 1); a user format id naming no format prints "Invalid vertex
// format" and gives 1.
int VertexFormatSize(int vertexFormat);
inline void FreeAllVertexData() {}
