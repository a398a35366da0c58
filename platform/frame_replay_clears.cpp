/*
 * Handles glClear for the frame recorder: the call is recorded or made at once, then noted as a
 * write and entered in the frame's account of which targets and depth or stencil buffers it has
 * wholly cleared. When the call is made at once and GL rasterises on the CPU, a clear to all zeros
 * of a small enough texture may become an upload of zeros instead. That path asks the driver for
 * its state, so pending calls must have run first.
 */
#include "platform/frame_replay_parts.h"

namespace kvplatform::replay {

std::unordered_map<GLuint, SBlankTexture> s_blankTextures;

namespace {

// The bytes of a pixel uploaded as `format` and `type`; 0 for a pair not
// listed.
size_t UploadPixelBytes(GLenum format, GLenum type) {
    // A packed type holds all four channels in its two bytes, so it must not reach the per-channel
    // product below.
    if (type == GL_UNSIGNED_SHORT_4_4_4_4) return 2;
    const size_t channels = format == GL_RED ? 1 : format == GL_RG ? 2 : format == GL_RGBA || format == GL_BGRA ? 4 : 0;
    const size_t bytes = type == GL_UNSIGNED_BYTE ? 1 : type == GL_HALF_FLOAT ? 2 : type == GL_FLOAT ? 4 : 0;
    return channels * bytes;
}

// False means no GL state was changed and the caller still has to make the real clear.
bool ClearAsZeros(GLbitfield bits) {
    if (!g_RasterisesOnCpu || (bits & GL_COLOR_BUFFER_BIT) == 0) return false;
    GLint framebuffer = 0;
    s_real.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer == 0 || s_framebufferUnknown.count(GLuint(framebuffer)) != 0) return false;
    const auto colour = s_framebufferColour.find(GLuint(framebuffer));
    if (colour == s_framebufferColour.end()) return false;
    // The upload sets only the one colour texture, so a framebuffer with anything else attached
    // takes the real clear.
    if (const auto a = s_framebufferAttachments.find(GLuint(framebuffer)); a != s_framebufferAttachments.end())
        for (const auto& [attachment, object] : a->second)
            if (attachment != GL_COLOR_ATTACHMENT0 && object != 0) return false;
    const auto blank = s_blankTextures.find(colour->second);
    if (blank == s_blankTextures.end()) return false;
    const SBlankTexture& t = blank->second;
    const size_t pixel = UploadPixelBytes(t.format, t.type);
    // Rows padded to the widest unpack alignment.
    const size_t bytes = ((size_t(t.width) * pixel + 7) & ~size_t(7)) * size_t(t.height);
    if (pixel == 0 || t.width <= 0 || t.height <= 0 || bytes > kZeroClearBytes) return false;
    GLfloat value[4] = {1, 1, 1, 1};
    s_real.glGetFloatv(GL_COLOR_CLEAR_VALUE, value);
    GLboolean mask[4] = {};
    s_real.glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    if (value[0] != 0 || value[1] != 0 || value[2] != 0 || value[3] != 0 || !mask[0] || !mask[1] || !mask[2] ||
        !mask[3] || s_real.glIsEnabled(GL_SCISSOR_TEST))
        return false;
    GLint bound = 0;
    s_real.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    void* zeros = std::calloc(bytes, 1);
    if (zeros == nullptr) return false;
    s_real.glBindTexture(GL_TEXTURE_2D, colour->second);
    s_real.glTexImage2D(GL_TEXTURE_2D, 0, t.internal, t.width, t.height, 0, t.format, t.type, zeros);
    s_real.glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    std::free(zeros);
    return true;
}

}  // namespace

void RecClear(GLbitfield bits) {
    if (Recording()) {
        Entry<&GLEntryPoints::glClear>::Record(bits);
    } else {
        Direct();
        if (!ClearAsZeros(bits)) s_real.glClear(bits);
    }
    if (s_frame.active) NoteWrite(true, bits);
    const GLuint target = BoundTarget();
    const bool whole = WholeTarget(target);
    if ((bits & GL_COLOR_BUFFER_BIT) != 0) {
        const GLboolean* m = s_frame.colourMask;
        if (whole && m[0] && m[1] && m[2] && m[3]) {
            ETarget& state = TargetState(target);
            // The frame has already used the target's earlier pixels, so this clear comes too late
            // for them; it still counts for what follows.
            if (state == ETarget::Read) Open();
            state = ETarget::Clean;
        } else {
            WritePart(target);
        }
    }
    uint8_t& cleared = s_frame.depthCleared[s_frame.framebuffer];
    if ((bits & GL_DEPTH_BUFFER_BIT) != 0) {
        if (whole && s_frame.depthMask) cleared |= 1;
    }
    if ((bits & GL_STENCIL_BUFFER_BIT) != 0) {
        // Each of the low eight stencil bits must be writable: a mask of 0x7F leaves the buffer
        // uncounted.
        if (whole && (s_frame.stencilMask & 0xFF) == 0xFF) cleared |= 2;
    }
}

}  // namespace kvplatform::replay
