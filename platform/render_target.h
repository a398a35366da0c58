#pragma once
// An off-screen target: an RGBA8 colour texture, a 24/8 depth-and-stencil
// render buffer and a framebuffer object joining them, made on the current
// context. The game view keeps one sized like its drawable. Main thread only.
#include <cstdint>

namespace kvplatform {

class GLRenderTarget {
public:
    // Makes the target of width x height pixels (truncated); IsOk() says
    // whether its framebuffer is complete.
    GLRenderTarget(double width, double height);
    ~GLRenderTarget();
    GLRenderTarget(const GLRenderTarget&) = delete;
    GLRenderTarget& operator=(const GLRenderTarget&) = delete;

    // Drawing goes to the view's own framebuffer: nothing to do.
    void BindRenderTarget() {}
    // When ok: binds framebuffer 0 (the view's).
    void UnbindRenderTarget();
    // When ok: the colour texture (or none) on the 2D target.
    void BindTexture();
    void UnbindTexture();
    // Reads width x height RGBA pixels from (0, 0) of the bound framebuffer
    // and writes them as a PNG with GL's top row at the top of the image;
    // false when the file could not be written.
    bool SaveToPng(const char* path);

    bool IsOk() const { return m_ok; }
    unsigned TextureName() const { return m_texture; }
    unsigned DepthTextureName() const { return m_depthStencil; }  // a render buffer
    unsigned RenderBuffer() const { return m_framebuffer; }       // the framebuffer object
    float Width() const { return float(m_width); }
    float Height() const { return float(m_height); }
    float AspectWbyH() const { return float(m_width) / float(m_height); }

private:
    bool Create();

    double m_width, m_height;
    unsigned m_texture = 0, m_depthStencil = 0, m_framebuffer = 0;
    bool m_ok = false;
};

}  // namespace kvplatform
