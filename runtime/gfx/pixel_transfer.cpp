/*
 * Moves blocks of pixels and depth values between GPU textures and memory, and copies one texture
 * into another's framebuffer. The grab functions return a KV_ALLOC block that the caller has to
 * free, or null when they refuse or fail. Queued vertices are flushed before the GPU is read or
 * written, so earlier drawing is included. The functions borrow the shared GL state and afterwards
 * return to g_CurrentFrameBuffer, the saved attachments or the saved matrices.
 */
#include "runtime/gfx/pixel_transfer.h"

#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_error.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"

namespace {

// P2: the byte size of a w x h block of `bpp`, 0 when refused.
size_t BlockBytes(int w, int h, int bpp) {
    if (!ImageSizeAllowed(w, h)) return 0;
    // Multiplied in 64 bits, because 30000 x 30000 x 4 is 3,600,000,000, more than an int holds.
    return size_t(int64_t(w) * int64_t(h) * bpp);
}

// The pending GL error code, 0 for none.
GLenum TakeError() { return g_GL.glGetError != nullptr ? g_GL.glGetError() : GL_NO_ERROR; }

// Looks up how glReadPixels and glTexSubImage2D should describe pixels of this texture format; the
// internal format is not needed for transfers.
void ReadFormat(int format, int* bpp, GLenum* pixelFormat, GLenum* type) {
    int internal, f, t;
    ConvertTexFormat(format, &internal, &f, &t);
    *bpp = TextureFormatBytes(format);
    *pixelFormat = GLenum(f);
    *type = GLenum(t);
}

}  // namespace

namespace Graphics {

// Reads from the target bound now; the first two parameters are ignored. The result has its top
// row first, with no padding between rows.
uint8_t* GrabScreenRect(int, int, int x, int y, int w, int h, int* format) {
    if (!GL_EntryPointsLoaded()) return nullptr;
    // The format of the target bound now (the stack's top is the one saved below it).
    const int fmt = g_CurrentFrameBufferFormat;
    int bpp;
    GLenum pixelFormat, type;
    ReadFormat(fmt, &bpp, &pixelFormat, &type);
    const size_t bytes = BlockBytes(w, h, bpp);
    if (bytes == 0) return nullptr;
    Flush();
    const size_t row = size_t(w) * size_t(bpp);
    auto* result = static_cast<uint8_t*>(KV_ALLOC(bytes));
    // The block has no room for padding: three 2-byte pixels are 6 bytes, but an alignment of 4
    // would make GL write rows 8 bytes apart.
    g_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (g_RenderTargetActive == -1) {
        // A surface holds its picture the right way up: read as it stands.
        g_GL.glReadPixels(x, y, w, h, pixelFormat, type, result);
    } else {
        auto* rows = static_cast<uint8_t*>(KV_ALLOC(bytes));
        // GL counts window rows from the bottom. In a window 720 high, y = 100 and h = 50 start at
        // GL row 570.
        g_GL.glReadPixels(x, GR_Window_Get_Height() - y - h, w, h, pixelFormat, type, rows);
        // Rows arrived bottom first, so row 0 of the result is the last one read.
        for (int i = 0; i < h; ++i) memcpy(result + size_t(i) * row, rows + size_t(h - 1 - i) * row, row);
        KV_FREE(rows);
    }
    // The caller needs the format to know how many bytes a pixel takes.
    if (format != nullptr) *format = fmt;
    return result;
}

uint8_t* Texture_GrabRect(Texture* texture, int x, int y, int w, int h) {
    // The sums are made in 64 bits, so a large x or y cannot wrap round and pass the test.
    if (texture == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t(x) + w > texture->width ||
        int64_t(y) + h > texture->height)
        return nullptr;  // outside the texture: nothing
    int bpp;
    GLenum pixelFormat, type;
    ReadFormat(texture->format, &bpp, &pixelFormat, &type);
    const size_t bytes = BlockBytes(w, h, bpp);
    if (bytes == 0) return nullptr;
    const size_t row = size_t(w) * size_t(bpp);
    // A texture that was never a render target can be served from its CPU-side pixels, which is
    // done when it has no GL texture or the texture scale is not 1. One with a framebuffer may
    // have been drawn to, so it is read from the GPU.
    if (texture->framebuffer == -1 && (g_TextureScale != 1 || texture->texture == uint32_t(-1))) {
        bool decoded = false;
        const uint8_t* pixels = _GetCPUSideTextureData(texture, &decoded);
        if (pixels != nullptr) {
            const size_t stride = size_t(texture->width) * size_t(bpp);
            auto* result = static_cast<uint8_t*>(KV_ALLOC(bytes));
            // Picks the rectangle out of full-width rows: with a 100-pixel width, 4 bytes a pixel,
            // x = 2 and y = 3, the first byte copied is at 1208.
            for (int r = 0; r < h; ++r)
                memcpy(result + size_t(r) * row, pixels + size_t(y + r) * stride + size_t(x) * size_t(bpp), row);
            // Pixels decoded just for this call are released; otherwise they still belong to the
            // texture.
            if (decoded) FreeDecodedImage(const_cast<uint8_t*>(pixels));
            return result;
        }
    }
    // Also reached when no CPU-side pixels were found, and then only an uploaded texture can still
    // be read.
    if (texture->texture == uint32_t(-1) || !GL_EntryPointsLoaded()) return nullptr;
    Flush();
    // Discards an earlier error so that the check after attaching does not blame the wrong call.
    TakeError();
    g_GL.glFlush();
    // glReadPixels reads from framebuffers only, so the texture is attached to a temporary one.
    GLuint framebuffer = 0;
    g_GL.glGenFramebuffers(1, &framebuffer);
    g_GL.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    g_GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->texture, 0);
    uint8_t* result = nullptr;
    if (const GLenum error = TakeError(); error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glFramebufferTexture2DOES(2): 0x%04X\n", unsigned(error));
    } else {
        result = static_cast<uint8_t*>(KV_ALLOC(bytes));
        g_GL.glFlush();
        g_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_GL.glReadPixels(x, y, w, h, pixelFormat, type, result);
        if (const GLenum readError = TakeError(); readError != GL_NO_ERROR) {
            dbg_csol->Output("OpenGL Error: glReadPixels(2): 0x%04X\n", unsigned(readError));
            // After a failed read the contents cannot be relied on, so the block is freed and the
            // caller gets null.
            KV_FREE(result);
            result = nullptr;
        }
    }
    // Deleting the bound framebuffer makes GL fall back to framebuffer 0, which is why the current
    // target is bound after this and not before.
    g_GL.glDeleteFramebuffers(1, &framebuffer);
    // The current target is bound again on every path.
    g_GL.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
    GLErrorCheck("glBindFramebufferOES(1)");
    return result;
}

// Reads through the surface's own framebuffer, so no temporary one is needed, and the rows are
// kept in stored order.
uint8_t* Surface_GrabRect(Texture* texture, int x, int y, int w, int h) {
    if (texture == nullptr || texture->framebuffer == -1 || !GL_EntryPointsLoaded()) return nullptr;
    int bpp;
    GLenum pixelFormat, type;
    ReadFormat(texture->format, &bpp, &pixelFormat, &type);
    const size_t bytes = BlockBytes(w, h, bpp);
    if (bytes == 0) return nullptr;
    Flush();
    g_GL.glFlush();
    TakeError();
    g_GL.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(texture->framebuffer));
    if (const GLenum error = TakeError(); error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glBindFramebufferOES(1): 0x%04X\n", unsigned(error));
        // A bind that GL rejects leaves the former framebuffer bound, so there is nothing to put
        // back.
        return nullptr;
    }
    auto* result = static_cast<uint8_t*>(KV_ALLOC(bytes));
    g_GL.glFlush();
    g_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_GL.glReadPixels(x, y, w, h, pixelFormat, type, result);
    // Bound back before the errors are examined, so the early returns below also leave the right
    // target in place.
    g_GL.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
    if (const GLenum error = TakeError(); error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glReadPixels: 0x%04X\n", unsigned(error));
        KV_FREE(result);
        return nullptr;
    }
    // A second error flag left by binding the current target back.
    if (const GLenum error = TakeError(); error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glBindFramebufferOES(2): 0x%04X\n", unsigned(error));
        KV_FREE(result);
        return nullptr;
    }
    return result;
}

// Returns width x height floats from -1 to 1. The depth texture is borrowed into the framebuffer
// bound now and the former attachment is put back afterwards.
float* Surface_GrabDepth(Texture* depth) {
    if (depth == nullptr || !(g_SupportPackedDepthStencil || g_SupportDepthTexture) || depth->texture == uint32_t(-1) ||
        !GL_EntryPointsLoaded())
        return nullptr;
    const size_t bytes = BlockBytes(depth->width, depth->height, 4);
    if (bytes == 0) return nullptr;
    Flush();
    g_GL.glFlush();
    // Has to be saved before the next attach replaces it.
    const SDepthAttachment before = CurrentDepthAttachment();
    const GLenum attachment = g_SupportPackedDepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    g_GL.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, depth->texture, 0);
    // A stencil renderbuffer beside it is set aside for the read.
    GLint stencilType = GL_NONE, stencil = 0;
    // Framebuffer 0 belongs to the window system and has no attachment objects to query or detach.
    if (g_CurrentFrameBuffer != 0) {
        g_GL.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
        if (stencilType == GL_RENDERBUFFER) {
            g_GL.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                       GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencil);
            g_GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
    }
    float* result = nullptr;
    const GLenum status = g_GL.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        result = static_cast<float*>(KV_ALLOC(bytes));
        g_GL.glFlush();
        // Each value is a 4-byte float, so this alignment adds no padding.
        g_GL.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        g_GL.glReadPixels(0, 0, depth->width, depth->height, GL_DEPTH_COMPONENT, GL_FLOAT, result);
        if (const GLenum error = TakeError(); error != GL_NO_ERROR) {
            dbg_csol->Output("OpenGL Error Check: glReadPixels: 0x%04X\n", unsigned(error));
            KV_FREE(result);
            result = nullptr;
        } else {
            const size_t count = size_t(depth->width) * size_t(depth->height);
            // Maps the stored range 0..1 to -1..1, so 0.75 becomes 0.5; Surface_SetDepth does the
            // reverse.
            for (size_t i = 0; i < count; ++i) result[i] = 2.0f * result[i] - 1.0f;
        }
    } else {
        dbg_csol->Output("OpenGL Framebuffer Error: 0x%x\n", unsigned(status));
    }
    // Runs whether or not the read worked: depth first, then the stencil renderbuffer that was set
    // aside.
    ReattachCurrentDepth(before);
    if (stencilType == GL_RENDERBUFFER)
        g_GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, GLuint(stencil));
    return result;
}

// Writes a block of w x h pixels at (x, y), cutting off whatever falls outside the texture.
void Surface_SetRect(const void* pixels, Texture* texture, int x, int y, int w, int h) {
    if (pixels == nullptr || texture == nullptr || texture->texture == uint32_t(-1) || w <= 0 || h <= 0) return;
    Flush();
    int bpp;
    GLenum pixelFormat, type;
    ReadFormat(texture->format, &bpp, &pixelFormat, &type);
    // With x = -3, w = 10 and a texture 5 wide, 3 source columns are skipped, 7 remain, and the
    // right edge cuts them to 5.
    const int skipLeft = x < 0 ? -x : 0, skipTop = y < 0 ? -y : 0;
    const int64_t x0 = x + skipLeft, y0 = y + skipTop;
    int64_t width = int64_t(w) - skipLeft, height = int64_t(h) - skipTop;
    if (x0 + width > texture->width) width = texture->width - x0;
    if (y0 + height > texture->height) height = texture->height - y0;
    if (width <= 0 || height <= 0) return;
    g_GL.glBindTexture(GL_TEXTURE_2D, texture->texture);
    // The texture was bound directly, so the remembered binding no longer holds and must be set
    // again by the next draw.
    SetLastTextureDirty();
    // The new pixels may contain transparency, so the texture no longer counts as opaque.
    texture->opaque = false;
    g_GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto* source = static_cast<const uint8_t*>(pixels);
    // Nothing was cut off, so the source rows lie exactly as GL expects and one call is enough.
    if (width == w && height == h) {
        g_GL.glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x0), GLint(y0), w, h, pixelFormat, type, source);
        return;
    }
    // Source rows are still w pixels apart while only `width` are uploaded, so each row is sent
    // alone. With 3 columns skipped at 4 bytes a pixel, the first row starts at byte 12.
    for (int64_t r = 0; r < height; ++r) {
        const size_t offset = size_t(((r + skipTop) * w + skipLeft) * bpp);
        g_GL.glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x0), GLint(y0 + r), GLsizei(width), 1, pixelFormat, type,
                             source + offset);
    }
}

// `values` must hold width x height floats from -1 to 1 and covers the whole texture.
bool Surface_SetDepth(const float* values, Texture* depth) {
    if (values == nullptr || depth == nullptr || depth->texture == uint32_t(-1)) return false;
    const size_t bytes = BlockBytes(depth->width, depth->height, 4);
    if (bytes == 0) return false;
    Flush();
    // The texture bound before is remembered and bound again at the end.
    GLint previous = 0;
    g_GL.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    g_GL.glBindTexture(GL_TEXTURE_2D, depth->texture);
    GLErrorCheck("glBindTexture 1");
    SetLastTextureDirty();
    const size_t count = size_t(depth->width) * size_t(depth->height);
    // Converted in a copy, so the caller's array stays as it was: 0.5 is stored as 0.75.
    std::vector<float> copy(values, values + count);
    for (float& v : copy) v = 0.5f * v + 0.5f;
    g_GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g_GL.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, depth->width, depth->height, GL_DEPTH_COMPONENT, GL_FLOAT,
                         copy.data());
    GLErrorCheck("glTexSubImage2D");
    g_GL.glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    GLErrorCheck("glBindTexture 2");
    return true;
}

// Copies by drawing a textured quad into the destination's framebuffer, so w and h apply to both
// the source and the destination rectangle.
void SurfaceCopy(Texture* dest, int x, int y, Texture* source, int sourceX, int sourceY, int w, int h) {
    if (dest == nullptr || source == nullptr || dest->framebuffer == -1 || source->width <= 0 || source->height <= 0)
        return;
    Flush();
    // The projection set below replaces the current matrices, so all three are saved.
    float world[16], view[16], projection[16];
    GetMatrix(eMT_World, world);
    GetMatrix(eMT_View, view);
    GetMatrix(eMT_Projection, projection);
    g_GL.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(dest->framebuffer));
    const int active = g_RenderTargetActive;
    // Marked -1 only while the projection is built, so it comes out as for a surface; the real
    // value returns straight after.
    g_RenderTargetActive = -1;
    GR_3D_Projection_Ortho(0, 0, float(dest->width), float(dest->height), 0);
    g_RenderTargetActive = active;
    // Viewport and scissor cover the whole destination, so the clipping of the current target does
    // not cut the copy.
    g_GL.glViewport(0, 0, dest->width, dest->height);
    g_GL.glScissor(0, 0, dest->width, dest->height);
    const float sw = float(source->width), sh = float(source->height);
    const float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
    // Texture coordinates are fractions of the source size: sourceX = 16 in a 64-pixel-wide source
    // gives 0.25. White at each corner leaves the colours unchanged.
    DrawIt_Color(source, fx, fy, fx + fw, fy, fx + fw, fy + fh, fx, fy + fh, float(sourceX) / sw, float(sourceY) / sh,
                 float(sourceX + w) / sw, float(sourceY + h) / sh, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The quad is only queued until now; it has to be drawn while the destination and its
    // projection are still set.
    Flush();
    SetMatrices(world, view, projection);
    SetViewPort(old_view_port_x, old_view_port_y, old_view_port_w, old_view_port_h);
    g_GL.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
}

}  // namespace Graphics
