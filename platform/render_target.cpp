/*
 * Builds a framebuffer object from a colour texture and a depth-and-stencil render buffer, then
 * hands the texture out for drawing. Construction runs the whole set-up and settles one flag,
 * which the bind and unbind calls test, so after a failed set-up they leave GL's bindings alone.
 * Saving reads pixels back from whichever framebuffer is bound at the time.
 */
#include "platform/render_target.h"

#include <cstdio>
#include <vector>

#include "platform/gl.h"
#include "platform/gl_standin.h"
#include "platform/gl_view.h"
#include "platform/png_file.h"

namespace kvplatform {

GLRenderTarget::GLRenderTarget(double width, double height) : m_width(width), m_height(height) { Create(); }

// Needs the GL context current; a name still 0 was never made.
GLRenderTarget::~GLRenderTarget() {
    if (m_framebuffer != 0) glDeleteFramebuffers(1, &m_framebuffer);
    if (m_depthStencil != 0) glDeleteRenderbuffers(1, &m_depthStencil);
    if (m_texture != 0) glDeleteTextures(1, &m_texture);
    m_ok = false;
}

bool GLRenderTarget::Create() {
    // A width of 640.9 gives 640 pixels here, while Width() still reports about 640.9.
    const int width = int(m_width), height = int(m_height);
    standin::STexture colour;
    // On failure m_texture stays 0, which attaches no colour image below, so the completeness
    // check fails.
    if (standin::LoadRgba(nullptr, width, height, &colour)) m_texture = colour.id;

    glGenRenderbuffers(1, &m_depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    m_ok = status == GL_FRAMEBUFFER_COMPLETE;
    if (!m_ok) std::printf("Frame buffer error prior to depth generation 0x%04x (%d)\n", status, status);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencil);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Replaces the colour-only result: m_ok describes the framebuffer with both attachments.
    m_ok = status == GL_FRAMEBUFFER_COMPLETE;
    if (!m_ok) std::printf("Ooops frame buffer Kaput 0x%04x (%d)\n", status, status);
    GLView_BindFramebuffer0();
    return m_ok;
}

void GLRenderTarget::UnbindRenderTarget() {
    if (m_ok) GLView_BindFramebuffer0();
}

void GLRenderTarget::BindTexture() {
    if (m_ok) glBindTexture(GL_TEXTURE_2D, m_texture);
}

void GLRenderTarget::UnbindTexture() {
    if (m_ok) glBindTexture(GL_TEXTURE_2D, 0);
}

bool GLRenderTarget::SaveToPng(const char* path) {
    BindRenderTarget();
    const int width = int(m_width), height = int(m_height);
    // Sizes below 1 truncate to 0 and stop here, before any pixels are read.
    if (width <= 0 || height <= 0) return false;
    const std::vector<uint8_t> pixels = GLView_ReadPixels(0, 0, width, height);
    const bool ok = WritePngFile(path, width, height, pixels.data());
    UnbindRenderTarget();
    return ok;
}

}  // namespace kvplatform
