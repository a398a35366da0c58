#pragma once
// Render targets: framebuffers for render-target textures, the current
// target's colour attachments, and the stack of saved targets. Main thread.
//
//  T1. Entry 0 is the window's framebuffer; entry `count` is the current
//      target; entries below it are the saved ones (count - 1 the latest).
//      The count never exceeds 99, so the current entry lies inside the 100.
//  T2. Colour slot 0 is never used (attachment 0 is the framebuffer's own
//      texture); slots 1..3 hold extra colour targets' GL names, 0 for none.
//  T3. g_RenderTargetActive is 1 exactly while the window entry is the
//      current target and -1 while a surface's framebuffer is bound.
#include <cstdint>

struct Texture;

struct RenderTargetEntry {
    int framebuffer;    // 0 before anything was recorded
    int colour[4];      // T2
    int format[4];      // eTextureFormat; all start 6
    int width, height;  // -1 in a fresh entry
};

constexpr int kRenderTargetStackSize = 100;

extern int g_RenderTargetActive;  // T3
extern int g_CurrentFrameBuffer;
extern int g_CurrentFrameBufferFormat;
extern int g_CurrFBOWidth, g_CurrFBOHeight;  // size of the current target
extern int g_CurrentDepthTexture;            // GL name of the attached depth texture
extern int g_maxColAttachments;              // at most 4; 1 until queried
extern int g_defaultDrawBuffer;              // draw buffer when the stack was initialised

void initRenderBufferStack();
void clearRenderBufferStack();
int countRenderBufferStack();
// False with 99 targets already saved.
bool pushRenderBufferStack();
// Lowers the count (never below 0); returns the count it had.
int popRenderBufferStack();
RenderTargetEntry topRenderBufferStack();
int topRenderBufferStackFormat();
// The current entry (the stack initialised first).
RenderTargetEntry& currentRenderBufferEntry();
void bindFBO(int framebuffer, int width, int height, int format = 6);
void _UpdateActiveDrawBuffers();
void _SetupRenderTargetFBO(Texture* texture, int width, int height);
bool isTextureBoundAsRenderTarget(const Texture* texture);
// What the bound framebuffer has at the attachment a depth read uses (GL's
// object type and name), for ReattachCurrentDepth.
struct SDepthAttachment {
    int type = 0;  // GL_NONE, GL_TEXTURE or GL_RENDERBUFFER
    int name = 0;
};
SDepthAttachment CurrentDepthAttachment();
// The current target's depth attachment put back after a read through it,
// as `before` was.
void ReattachCurrentDepth(const SDepthAttachment& before);
// Binds to GL_FRAMEBUFFER; -1 is reported with the position recorded by the
// macro below.
void DBG_BIND_FRAMEBUFFER_AT(int framebuffer, const char* file, int line);
#define DBG_BIND_FRAMEBUFFER(fb) DBG_BIND_FRAMEBUFFER_AT((fb), __FILE__, __LINE__)

namespace Graphics {

bool SaveRenderTarget();
// False for an index outside 0..g_maxColAttachments-1.
bool SetRenderTarget(int index, Texture* texture, Texture* depth);
// False with nothing saved.
bool RestoreRenderTarget();

}  // namespace Graphics
