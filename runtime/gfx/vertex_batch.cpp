#include "runtime/gfx/vertex_batch.h"

#include <cstring>

#include "runtime/core/bits.h"
#include "runtime/core/console.h"
#include "runtime/core/hash.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/builtin_shaders.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/draw_notes.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_error.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_formats.h"

// ---- State -------------------------------------------------------------------------
//  B1. A batch is open while g_LastPrimType >= 0; it holds g_CurrentVertexCount
//      vertices of g_LastVertexSize bytes drawn with g_pLastTexture.
//  B2. Strip joins: a strip appended to a non-empty strip batch leaves 2
//      (even count) or 3 (odd count) vertices at g_LastBatchStart that the
//      next reservation, flush or JoinToPreviousStrip fill with copies of the
//      previous last vertex and the new first vertex, so the new part starts
//      at an even index and keeps its winding.

uint8_t* SrcVerts = nullptr;
int g_sizeSrcVerts = 0;
int g_maxSrcVerts = 0;
int g_LastPrimType = -1;
Texture* g_pLastTexture = nullptr;
int g_LastVertexFormat = 0;
int g_LastVertexSize = 0;
int g_CurrentVertexCount = 0;
int g_LastBatchStart = 0;
int g_numVertexBatches = 0;

namespace {

bool s_batchFills = false;  // the batch being drawn is an opaque fill (its note tells)

constexpr int kMaxDynamicVertices = 16384;

GLenum PrimMode(int primType) {
    switch (primType) {
    case PT_POINTLIST: return GL_POINTS;
    case PT_LINELIST: return GL_LINES;
    case PT_LINESTRIP: return GL_LINE_STRIP;
    case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

void CopyVertex(int from, int to) {
    memcpy(SrcVerts + size_t(to) * size_t(g_LastVertexSize), SrcVerts + size_t(from) * size_t(g_LastVertexSize),
           size_t(g_LastVertexSize));
}

// Whether the open batch writes its pixels whatever the target held: two
// triangles (a list of six vertices or a strip of four) of opaque colour,
// untextured or with a white texture, blending
// off or weighing an opaque source 1 and the destination 0, the built-in
// program, no alpha test. Whether they cover a rectangle the note decides.
bool BatchFillsOpaque() {
    const int n = g_CurrentVertexCount;
    if ((g_LastVertexFormat != 24 && g_LastVertexFormat != 16) ||
        !((n == 6 && g_LastPrimType == PT_TRIANGLELIST) || (n == 4 && g_LastPrimType == PT_TRIANGLESTRIP)))
        return false;
    if (Shader_Get(g_ActiveUserShaderM) != nullptr || g_DefaultTextureStage != 0 || g_TextureStageStale[0]) return false;
    const Texture* bound = _pLastTexture[0];
    if (g_LastVertexFormat == 24 && bound != nullptr && bound != g_pBlankTexture && bound != g_SolidWhiteTexturePtr &&
        !(bound->opaque && !bound->borrowed && bound->framebuffer == -1 && bound->texture != uint32_t(-1)))
        return false;
    if (g_States.m_AppliedRenderStates[eRS_AlphaTestEnable] != 0) return false;
    for (int i = 0; i < n; ++i)
        if (SrcVerts[size_t(i) * size_t(g_LastVertexFormat) + 15] != 0xFF) return false;
    const SAppliedRenderValues& r = g_AppliedRender;
    if (r.blendEnable == 0) return true;
    if (r.blendEquation != GL_FUNC_ADD || r.blendEquationAlpha != GL_FUNC_ADD) return false;
    auto sourceWhole = [](int f) { return f == GL_SRC_ALPHA || f == GL_ONE; };
    auto destNone = [](int f) { return f == GL_ONE_MINUS_SRC_ALPHA || f == GL_ZERO; };
    return sourceWhole(r.blendSrc) && sourceWhole(r.blendSrcAlpha) && destNone(r.blendDest) &&
           destNone(r.blendDestAlpha);
}

void CloseBatch() {
    g_LastPrimType = -1;
    g_CurrentVertexCount = 0;
    g_LastBatchStart = 0;
}

// `base` may be null: the offset then addresses the bound array buffer.
const void* At(const void* base, int offset) {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(offset));
}

// Attribute pointers of a built-in layout: 16 and 24 as themselves, any
// other value the 36-byte layout; the stride is the vertex size.
void SetBuiltinPointers(const GLSLShader* shader, int vertexFormat, const void* vertices) {
    const GLsizei stride = VertexFormatSize(vertexFormat);
    const int layout = vertexFormat == 16 || vertexFormat == 24 ? vertexFormat : 36;
    auto floats = [&](int location, int count, int offset) {
        if (location >= 0) g_GL.glVertexAttribPointer(GLuint(location), count, GL_FLOAT, GL_FALSE, stride, At(vertices, offset));
    };
    auto colour = [&](int location, int offset) {
        if (location >= 0)
            g_GL.glVertexAttribPointer(GLuint(location), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, At(vertices, offset));
    };
    floats(shader->m_PositionLoc, 3, 0);
    if (layout == 36) {
        floats(shader->m_NormalLoc, 3, 12);
        colour(shader->m_ColourLoc, 24);
        floats(shader->m_TexCoordLoc, 2, 28);
    } else {
        colour(shader->m_ColourLoc, 12);
        if (layout == 24) floats(shader->m_TexCoordLoc, 2, 16);
    }
}

// Attribute pointers of a user format: by (usage, usage index) for a shader
// with a pre-parsed list, else each element of usage 1..4 on the shader's
// own location, visited last to first so the first of a usage wins.
void SetUserFormatPointers(const GLSLShader* shader, const VertexFormat* format, const void* vertices) {
    if (format->native == nullptr) return;
    const GLsizei stride = GLsizei(format->stride);
    auto bind = [&](int location, int e) {
        const NativeVertexElement& n = format->native[e];
        g_GL.glVertexAttribPointer(GLuint(location), n.components, GLenum(n.glType), n.normalised ? GL_TRUE : GL_FALSE,
                                   stride, At(vertices, int(format->elements[e].offset)));
    };
    if (shader->m_AttribCount > 0 && shader->m_AttribLocations != nullptr) {
        for (int a = 0; a < shader->m_AttribCount; ++a) {
            const int e = FindNativeElement(format, shader->m_AttribUsages[a], shader->m_AttribUsageIndices[a]);
            if (shader->m_AttribLocations[a] >= 0 && e >= 0) bind(shader->m_AttribLocations[a], e);
        }
        return;
    }
    for (int e = format->elementCount - 1; e >= 0; --e) {
        int location = -1;
        switch (format->elements[e].usage) {
        case eVU_Position: location = shader->m_PositionLoc; break;
        case eVU_Colour: location = shader->m_ColourLoc; break;
        case eVU_Normal: location = shader->m_NormalLoc; break;
        case eVU_TexCoord: location = shader->m_TexCoordLoc; break;
        default: break;
        }
        if (location >= 0) bind(location, e);
    }
}

}  // namespace

// ---- Sizes -------------------------------------------------------------------------

int VertexFormatSize(int vertexFormat) {
    if ((vertexFormat & kVertexFormatUserBit) == 0) return vertexFormat > 0 ? vertexFormat : 1;  // 0: no size to divide by
    if (const VertexFormat* format = GetVertexFormat(vertexFormat)) return format->stride > 0 ? int(format->stride) : 1;
    dbg_csol->Output("Invalid vertex format: 0x%x\n", unsigned(vertexFormat));
    return 1;
}

// ---- Drawing -----------------------------------------------------------------------

void _DrawArray(int primType, int count, int first, const void* vertices, int vertexFormat) {
    const GLenum mode = PrimMode(primType);
    GLSLShader* shader = StartShaderBlock(vertexFormat);
    if (shader == nullptr) return;
    if ((vertexFormat & kVertexFormatUserBit) == 0) {
        SetBuiltinPointers(shader, vertexFormat, vertices);
    } else if (const VertexFormat* format = GetVertexFormat(vertexFormat)) {
        SetUserFormatPointers(shader, format, vertices);
    }
    for (int stage = 0; stage < shader->m_SamplerCount && stage < kTextureStages; ++stage) {
        if (!g_TextureStageStale[stage]) continue;
        Graphics::SetTexture(stage, _pLastTexture[stage] == g_pBlankTexture ? nullptr : _pLastTexture[stage], true);
        g_TextureStageStale[stage] = false;
    }
    DrawNote_Draw(primType, count, first, vertices, vertexFormat, shader->m_Program,
                  shader->m_SamplerCount > 1 ? shader->m_SamplerCount : 1, s_batchFills);
    g_GL.glDrawArrays(mode, first, count);
    EndShaderBlock();
}

void JoinToPreviousStrip() {
    const int s = g_LastBatchStart;
    if (g_LastPrimType != PT_TRIANGLESTRIP || s <= 0) return;
    CopyVertex(s - 1, s);
    if ((s & 1) == 0) {
        CopyVertex(s + 2, s + 1);
    } else {
        CopyVertex(s + 3, s + 1);
        CopyVertex(s + 3, s + 2);
    }
    g_LastBatchStart = 0;
}

namespace Graphics {

void* AllocVertsSlow(int primType, Texture* texture, int vertexFormat, int count) {
    int k = g_CurrentVertexCount;
    if (primType != g_LastPrimType || texture != g_pLastTexture || vertexFormat != g_LastVertexFormat ||
        primType == PT_LINESTRIP || primType == PT_TRIANGLEFAN || g_CurrentVertexCount + count > g_maxSrcVerts - 3 ||
        g_States.AnyDirty() || g_ShaderDirtyM) {
        const int old = g_CurrentVertexCount;
        Flush();
        g_LastPrimType = primType;
        g_pLastTexture = texture;
        g_LastVertexFormat = vertexFormat;
        g_LastVertexSize = VertexFormatSize(vertexFormat);
        g_maxSrcVerts = g_sizeSrcVerts / g_LastVertexSize;
        // Closed for want of room (the capacity test's margin of 3 included):
        // the store grows to hold the old and the new vertices and the margin.
        k = old + count > g_maxSrcVerts - 3 && old + count <= kMaxDynamicVertices ? old + 3 : 0;
    }
    JoinToPreviousStrip();
    if (g_LastPrimType == PT_TRIANGLESTRIP && g_CurrentVertexCount > 0) {
        const int skip = (g_CurrentVertexCount & 1) + 2;
        g_LastBatchStart = g_CurrentVertexCount;
        g_CurrentVertexCount += skip;
        k += skip;
    }
    const int64_t need = int64_t(k + count) * g_LastVertexSize;
    if (need > g_sizeSrcVerts) {
        const int size = int(NextPowerOfTwo(uint32_t(need)));
        SrcVerts = static_cast<uint8_t*>(KV_REALLOC(SrcVerts, size_t(size)));
        g_sizeSrcVerts = size;
        g_maxSrcVerts = g_sizeSrcVerts / g_LastVertexSize;
    }
    void* vertices = SrcVerts + size_t(g_CurrentVertexCount) * size_t(g_LastVertexSize);
    g_CurrentVertexCount += count;
    return vertices;
}

void FreeVerts(int count) {
    if (g_CurrentVertexCount - count < 0) {
        Hash_ReportAssert("(g_CurrentVertexCount-_FreeCount)>=0", __FILE__, __LINE__);
        g_CurrentVertexCount = 0;
        return;
    }
    g_CurrentVertexCount -= count;
}

void Flush() {
    // Without a context (a headless program) there is nothing to draw and no
    // state to send: the GL entry points are not loaded.
    if (!g_GraphicsInitialised) return;
    if (g_LastPrimType >= 0) {
        JoinToPreviousStrip();
        GLErrorReport("OpenGL Error: Graphics::Flush(1): 0x%04X\n");
        if (g_DefaultTextureStage >= 0) Graphics::SetTexture(g_DefaultTextureStage, g_pLastTexture);
        GLErrorReport("OpenGL Error: Graphics::Flush(2): 0x%04X\n");
        if (g_CurrentVertexCount != 0) {
            s_batchFills = BatchFillsOpaque();
            _DrawArray(g_LastPrimType, g_CurrentVertexCount, 0, SrcVerts, g_LastVertexFormat);
            s_batchFills = false;
        }
        GLErrorReport("OpenGL Error: Graphics::Flush(3): 0x%04X\n");
        CloseBatch();
        ++g_numVertexBatches;
    }
    g_States.Flush();
    Shader_Commit();
}

void ResetVBuffers() { CloseBatch(); }

void DrawArrayEx(int primType, int count, const void* vertices, int vertexFormat) {
    if (count <= 0) return;
    _DrawArray(primType, count, 0, vertices, vertexFormat);
}

void DrawArrayFromVB(int primType, int count, int byteOffset, int vertexFormat, Texture* texture,
                     VertexBuffer* buffer) {
    if (buffer == nullptr || count <= 0 || buffer->m_pBuffer == nullptr) return;
    Flush();
    if (g_DefaultTextureStage >= 0) SetTexture(g_DefaultTextureStage, texture);
    g_GL.glBindBuffer(GL_ARRAY_BUFFER, *buffer->m_pBuffer);
    const int size = VertexFormatSize(vertexFormat);
    _DrawArray(primType, count, byteOffset / size, nullptr, vertexFormat);
    g_GL.glBindBuffer(GL_ARRAY_BUFFER, 0);
    ++g_numVertexBatches;
}

}  // namespace Graphics

// ---- Vertex buffers ----------------------------------------------------------------

VertexBuffer::~VertexBuffer() {
    if (m_pBuffer != nullptr && g_GL.glDeleteBuffers != nullptr) g_GL.glDeleteBuffers(1, m_pBuffer);
    delete m_pBuffer;
}

bool VertexBuffer::Init(int vertexFormat, int elementCount, int flags) {
    m_VertexFormat = vertexFormat;
    m_VertexSize = VertexFormatSize(vertexFormat);
    m_ElementCount = elementCount;
    m_UsageFlags = flags;
    m_Value = 0;
    if (!g_SupportVBOs) return false;
    if (m_pBuffer != nullptr) {
        g_GL.glDeleteBuffers(1, m_pBuffer);
    } else {
        m_pBuffer = new uint32_t(0);
    }
    g_GL.glGenBuffers(1, m_pBuffer);
    return true;
}

void VertexBuffer::UpdateFromBuffer(const void* bytes, int byteCount) {
    if (!IsValid()) return;
    g_GL.glBindBuffer(GL_ARRAY_BUFFER, *m_pBuffer);
    g_GL.glBufferData(GL_ARRAY_BUFFER, byteCount, bytes, (m_UsageFlags & 2) != 0 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    g_GL.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool VertexBuffer::IsValid() const { return g_SupportVBOs && m_pBuffer != nullptr; }
