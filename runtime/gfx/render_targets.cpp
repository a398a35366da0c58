/*
 * Switches drawing between the window and the framebuffers of textures, and remembers the targets
 * to come back to. A save raises the stack count and starts a fresh entry without binding
 * anything; SetRenderTarget then fills that entry through bindFBO, and RestoreRenderTarget binds
 * the entry below it and lowers the count. The g_CurrentFrameBuffer and g_CurrFBO globals mirror
 * the framebuffer, format and size of the target bound this way. The batch is flushed before a
 * target changes, and extra colour targets are detached while their framebuffer is still bound.
 */
#include "runtime/gfx/render_targets.h"

#include <algorithm>

#include "runtime/core/console.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"

int g_RenderTargetActive = 1;
int g_CurrentFrameBuffer = 0;
int g_CurrentFrameBufferFormat = 6;
int g_CurrFBOWidth = 1024, g_CurrFBOHeight = 768;
int g_CurrentDepthTexture = 0;
int g_maxColAttachments = 1;
int g_defaultDrawBuffer = GL_BACK;

namespace {

constexpr RenderTargetEntry kFreshEntry = {0, {0, 0, 0, 0}, {6, 6, 6, 6}, -1, -1};
constexpr int kMaxSaved = kRenderTargetStackSize - 1;

struct SStack {
    RenderTargetEntry entries[kRenderTargetStackSize];
    int count = 0;
    bool initialised = false;
    SStack() { std::fill(std::begin(entries), std::end(entries), kFreshEntry); }
};
SStack s_stack;

void ReportError(const char* tag) { GLErrorCheck(tag); }

// Rewrites entry 0 only; higher entries keep their old contents until a push overwrites them.
// Nothing is bound in OpenGL, and `initialised` stays as it was.
void ResetStack() {
    s_stack.count = 0;
    s_stack.entries[0] = kFreshEntry;
    s_stack.entries[0].width = g_DeviceWidth;
    s_stack.entries[0].height = g_DeviceHeight;
    g_CurrFBOWidth = g_DeviceWidth;
    g_CurrFBOHeight = g_DeviceHeight;
}

// Must run before an entry is read, because the first initialisation resets the stack and gives
// entry 0 the device size.
void EnsureInitialised() {
    if (!s_stack.initialised) initRenderBufferStack();
}

// Detaches the current entry's extra colour targets (slots 1..limit-1).
void DetachExtraColourTargets(RenderTargetEntry& entry) {
    // Acts on whatever is bound to GL_FRAMEBUFFER, so the entry's own framebuffer must still be
    // bound; both callers detach before they bind the next one. Clearing the slot as well keeps
    // the entry and the GL attachments in step.
    for (int slot = 1; slot < g_maxColAttachments; ++slot) {
        if (entry.colour[slot] == 0) continue;
        g_GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + slot), GL_TEXTURE_2D, 0, 0);
        entry.colour[slot] = 0;
    }
}

// A packed format keeps depth and stencil in one image, so one attachment point serves both;
// without it this names depth alone.
GLenum DepthAttachment() { return g_SupportPackedDepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT; }

// Name 0 detaches, which is how ReattachCurrentDepth puts back an empty attachment.
void AttachDepthTexture(GLuint name) {
    g_GL.glFramebufferTexture2D(GL_FRAMEBUFFER, DepthAttachment(), GL_TEXTURE_2D, name, 0);
    ReportError("CGL_FRAMEBUFFER_TEXTURE2D");
}

// A stencil renderbuffer of its own (a device with separate 8-bit stencil
// but no packed depth-stencil).
void AttachStencil(const Texture* depth) {
    if (depth->stencilRenderbuffer == uint32_t(-1)) return;
    g_GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->stencilRenderbuffer);
    ReportError("CGL_FRAMEBUFFER_RENDERBUFFER");
}

// A colour target that carries the depth flag itself gives its depth
// renderbuffer: its own colour texture as the depth attachment would leave
// the framebuffer incomplete, and nothing would be drawn into it.
void AttachDepth(const Texture* depth) {
    if (depth->texture != uint32_t(-1) && depth->framebuffer == -1) {
        // A depth texture of its own.
        AttachDepthTexture(depth->texture);
        g_CurrentDepthTexture = int(depth->texture);
    } else if (depth->depthRenderbuffer != uint32_t(-1)) {
        g_GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->depthRenderbuffer);
        ReportError("CGL_FRAMEBUFFER_RENDERBUFFER");
    }
    AttachStencil(depth);
}

}  // namespace

void initRenderBufferStack() {
    ResetStack();
    GLint value = 1;
    // Without the entry point loaded, the defaults of one attachment and GL_BACK stand.
    if (g_GL.glGetIntegerv != nullptr) {
        g_GL.glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &value);
        // Entries have four colour slots, so a driver that offers 8 attachments is held to 4; the
        // lower bound keeps index 0 usable.
        g_maxColAttachments = std::clamp(int(value), 1, 4);
        // Preset again so that a query that writes nothing leaves GL_BACK and not the attachment
        // count.
        value = GL_BACK;
        g_GL.glGetIntegerv(GL_DRAW_BUFFER, &value);
        g_defaultDrawBuffer = value;
    }
    // Without this, each EnsureInitialised would reset the stack and lose the saved targets.
    s_stack.initialised = true;
}

void clearRenderBufferStack() { ResetStack(); }

int countRenderBufferStack() { return s_stack.count; }

bool pushRenderBufferStack() {
    EnsureInitialised();
    if (s_stack.count >= kMaxSaved) return false;
    ReportError("pushRenderBufferStack #1");
    ++s_stack.count;
    // The new current entry starts with framebuffer 0, whatever is still bound in OpenGL. Until
    // bindFBO fills it, SetRenderTarget with an index above 0 attaches nothing.
    s_stack.entries[s_stack.count] = kFreshEntry;
    return true;
}

// With two targets saved this returns 2 and leaves 1; with none it returns 0. Only the count
// changes, so binding the uncovered target is the caller's work, as in RestoreRenderTarget.
int popRenderBufferStack() {
    EnsureInitialised();
    const int had = s_stack.count;
    if (s_stack.count > 0) --s_stack.count;
    return had;
}

// Gives the latest saved target, not the current one, and by value, so later pushes don't alter
// it. With nothing saved the caller gets a fresh entry with sizes of -1.
RenderTargetEntry topRenderBufferStack() {
    EnsureInitialised();
    return s_stack.count > 0 ? s_stack.entries[s_stack.count - 1] : kFreshEntry;
}

int topRenderBufferStackFormat() {
    EnsureInitialised();
    return s_stack.count > 0 ? s_stack.entries[s_stack.count - 1].format[0] : 6;
}

// The reference names one array slot: after a push or pop it no longer refers to the current
// target, so fetch it again.
RenderTargetEntry& currentRenderBufferEntry() {
    EnsureInitialised();
    return s_stack.entries[s_stack.count];
}

void DBG_BIND_FRAMEBUFFER_AT(int framebuffer, const char* file, int line) {
    if (framebuffer == -1) dbg_csol->Output("File: %s\n, Line: %d\n\n", file, line);
    g_GL.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
}

// Makes a framebuffer current and records it in the top entry, overwriting what the entry held. It
// saves nothing, so a caller that wants to come back must push first.
void bindFBO(int framebuffer, int width, int height, int format) {
    RenderTargetEntry& entry = currentRenderBufferEntry();
    // Has to precede the bind, since detaching works on the bound framebuffer. Framebuffer 0 is
    // the window, which has no texture attachments to remove.
    if (entry.framebuffer != 0 && g_maxColAttachments >= 2) DetachExtraColourTargets(entry);
    DBG_BIND_FRAMEBUFFER(framebuffer);
    entry.framebuffer = framebuffer;
    entry.width = width;
    entry.height = height;
    entry.format[0] = format;
    g_CurrentFrameBuffer = framebuffer;
    g_CurrentFrameBufferFormat = format;
    g_CurrFBOWidth = width;
    g_CurrFBOHeight = height;
    // Comes last because it reads the entry just written and sets the draw buffers of the
    // framebuffer just bound.
    _UpdateActiveDrawBuffers();
}

void _UpdateActiveDrawBuffers() {
    const RenderTargetEntry& entry = currentRenderBufferEntry();
    // Colour attachment names are not valid for the window's framebuffer, so it gets back the draw
    // buffer read at initialisation.
    if (entry.framebuffer == 0) {
        g_GL.glDrawBuffer(GLenum(g_defaultDrawBuffer));
        return;
    }
    GLenum buffers[4] = {GL_COLOR_ATTACHMENT0};
    int count = 1;
    // Used slots are packed without gaps: colour {0, 12, 0, 7} with four attachments gives
    // attachments 0, 1 and 3 and a count of 3, so the third shader output goes to attachment 3.
    for (int slot = 1; slot < g_maxColAttachments; ++slot)
        if (entry.colour[slot] != 0) buffers[count++] = GLenum(GL_COLOR_ATTACHMENT0 + slot);
    g_GL.glDrawBuffers(count, buffers);
}

// Gives a texture its own framebuffer, clears it to transparent black, and then binds the previous
// target again. A texture with no GL name yet is left alone.
void _SetupRenderTargetFBO(Texture* texture, int width, int height) {
    if (texture == nullptr || texture->texture == uint32_t(-1)) return;
    texture->opaque = false;
    g_GL.glBindTexture(GL_TEXTURE_2D, texture->texture);
    // The bind above went straight to OpenGL, so the record of the last bound textures no longer
    // matches and has to be marked.
    SetLastTextureDirty();
    // OpenGL's default minifying filter reads mipmaps; a linear filter lets a texture with a
    // single level be sampled.
    g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLuint framebuffer = 0;
    g_GL.glGenFramebuffers(1, &framebuffer);
    texture->framebuffer = int(framebuffer);
    ReportError("glGenFramebuffersOES");
    DBG_BIND_FRAMEBUFFER(texture->framebuffer);
    ReportError("glBindFramebufferOES(1)");
    g_GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->texture, 0);
    ReportError("glFramebufferTexture2DOES");
    g_GL.glViewport(0, 0, width, height);
    g_GL.glScissor(0, 0, width, height);
    g_GL.glClearColor(0, 0, 0, 0);
    g_GL.glClearDepth(1);
    // The scissor test limits glClear, so it is switched off to let the clear cover the whole
    // surface.
    g_GL.glDisable(GL_SCISSOR_TEST);
    g_GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    g_GL.glEnable(GL_SCISSOR_TEST);
    Graphics::SetViewPort(old_view_port_x, old_view_port_y, old_view_port_w, old_view_port_h);
    // Checked before the rebind below, while the new framebuffer is still the bound one. An
    // incomplete result is only logged.
    const GLenum status = g_GL.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        dbg_csol->Output("CreateTexture(): Ooops frame buffer Kaput(1) 0x%04x (%d)\n", status, int(status));
    DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
    ReportError("glBindFramebufferOES(2)");
}

// Answers true only while at least one target is saved. The texture may be the target itself,
// matched by framebuffer, or an extra colour target, matched by GL texture name.
bool isTextureBoundAsRenderTarget(const Texture* texture) {
    if (texture == nullptr || texture->framebuffer == 0 || !s_stack.initialised || s_stack.count < 1) return false;
    const RenderTargetEntry& entry = s_stack.entries[s_stack.count];
    if (texture->framebuffer == entry.framebuffer) return true;
    for (int slot = 1; slot < 4; ++slot)
        if (entry.colour[slot] != 0 && uint32_t(entry.colour[slot]) == texture->texture) return true;
    return false;
}

SDepthAttachment CurrentDepthAttachment() {
    SDepthAttachment before;
    if (g_CurrentFrameBuffer == 0) return before;  // the window's own buffers: no attachments
    g_GL.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, DepthAttachment(), GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                               &before.type);
    // With GL_NONE there is no object to name, so the name stays 0.
    if (before.type != GL_NONE)
        g_GL.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, DepthAttachment(),
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &before.name);
    return before;
}

void ReattachCurrentDepth(const SDepthAttachment& before) {
    if (g_CurrentFrameBuffer == 0) return;
    if (before.type == GL_RENDERBUFFER) {
        g_GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(), GL_RENDERBUFFER, GLuint(before.name));
        ReportError("CGL_FRAMEBUFFER_RENDERBUFFER");
        return;
    }
    // A type of GL_NONE leads to name 0, so whatever the read attached is detached again.
    AttachDepthTexture(before.type == GL_TEXTURE ? GLuint(before.name) : 0);
}

namespace Graphics {

bool SaveRenderTarget() { return pushRenderBufferStack(); }

// Index 0 changes the framebuffer, while a higher index adds a colour target to the current one;
// index 0 must therefore come first, because bindFBO drops the extra targets. A null texture
// changes no target and still returns true.
bool SetRenderTarget(int index, Texture* texture, Texture* depth) {
    // Vertices already batched belong to the old target, so they must be drawn before anything is
    // bound.
    Flush();
    EnsureInitialised();
    if (index < 0 || index >= g_maxColAttachments) return false;
    if (texture == nullptr) return true;
    texture->opaque = false;  // drawn into from now on
    // A texture can reach this point without a GL object, and both the attachment and the
    // framebuffer need one.
    if (texture->texture == uint32_t(-1)) {
        FlushTexture(texture);
        _CreateTexture(texture, true, 0, nullptr, 0, 0);
    }
    RenderTargetEntry& entry = currentRenderBufferEntry();
    if (index > 0) {
        // Extra targets need a texture framebuffer as the current target; on the window the
        // request is passed over and the result is still true.
        if (entry.framebuffer != 0 && entry.framebuffer != -1) {
            g_GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + index), GL_TEXTURE_2D,
                                        texture->texture, 0);
            entry.colour[index] = int(texture->texture);
            _UpdateActiveDrawBuffers();
        }
    } else {
        // A texture without a framebuffer (-1) is not bound: a name GL never
        // gave is refused (or becomes an empty framebuffer on a compatibility
        // context), and what is drawn next would be lost.
        if (texture->framebuffer != 0 && texture->framebuffer != -1) {
            bindFBO(texture->framebuffer, texture->width, texture->height, texture->format);
            g_RenderTargetActive = -1;
        }
        // Without a separate depth texture the colour target supplies its own depth, if its flags
        // say it has any.
        Texture* depthTexture = depth != nullptr ? depth : texture;
        if (depthTexture->flags & kTextureFlagDepthBuffer) AttachDepth(depthTexture);
    }
    // An incomplete framebuffer is logged but does not change the return value.
    const GLenum status = g_GL.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) dbg_csol->Output("Framebuffer error: 0x%x\n", status);
    return true;
}

bool RestoreRenderTarget() {
    ReportError("RestoreRenderTarget #1");
    Flush();
    EnsureInitialised();
    if (s_stack.count == 0) return false;
    // Done before the bind below, while the surface being left is still the bound framebuffer.
    DetachExtraColourTargets(s_stack.entries[s_stack.count]);
    const RenderTargetEntry& saved = s_stack.entries[s_stack.count - 1];
    // Draw buffers are part of a framebuffer object's own state, so the restored surface keeps the
    // set it had and needs no update here.
    DBG_BIND_FRAMEBUFFER(saved.framebuffer);
    g_CurrentFrameBuffer = saved.framebuffer;
    g_CurrentFrameBufferFormat = saved.format[0];
    g_CurrFBOWidth = saved.width;
    g_CurrFBOHeight = saved.height;
    // Must come before the count is tested below: from two saved targets the count drops to 1 and
    // a surface stays active, from one it drops to 0 and the window does.
    popRenderBufferStack();
    ReportError("RestoreRenderTarget #2");
    // The window only when its own entry is current again; a nested surface
    // restored to an outer one stays a surface.
    g_RenderTargetActive = s_stack.count == 0 ? 1 : -1;
    return true;
}

}  // namespace Graphics
