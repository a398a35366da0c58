/*
 * Keeps a shadow of the GL state while a frame's calls are recorded and judges whether the frame's
 * result depends on what its targets held before. ReadStartState seeds s_frame and clears the
 * per-frame target states, so it has to run before a frame's calls are followed. The Rec wrappers
 * pass each call on and update the shadow, while blits and samples move targets between ETarget
 * states, and Open marks the frame as unfit. EndsClosed and EndsOverDirty read the verdict;
 * FollowDirtyTargets then compares leftover targets by pixel digest. The framebuffer and texture
 * maps outlive a frame and change with attach, upload and delete calls.
 */
#include "platform/frame_replay_parts.h"

namespace kvplatform::replay {

// Folds the framebuffer name and its attachment list into one number, so a changed attachment
// leads to another key. The result depends on the order of the list, which FollowAttachment keeps
// steady by updating entries in place. A framebuffer without a list gives the start value mixed
// with its name.
uint64_t CompleteKey(GLuint framebuffer) {
    uint64_t h = 0xCBF29CE484222325ull ^ framebuffer;
    const auto it = s_framebufferAttachments.find(framebuffer);
    // The attachment point fills the upper 32 bits and the object the lower 32, so the same object
    // moved to another point changes the hash.
    if (it != s_framebufferAttachments.end())
        for (const auto& [attachment, object] : it->second)
            h = (h ^ (uint64_t(attachment) << 32 | object)) * 0x100000001B3ull;
    return h;
}

// Stores the answer along with the objects attached at this moment, because a hashed key cannot be
// searched for an object when ForgetObject needs it. A key that is already present is overwritten,
// which is why the object list is emptied before it is filled.
void SAttachmentAnswers::Keep(uint64_t key, GLuint framebuffer, const SAnswer& answer) {
    SKept& k = m_kept[key];
    k.framebuffer = framebuffer;
    k.objects.clear();
    if (const auto it = s_framebufferAttachments.find(framebuffer); it != s_framebufferAttachments.end())
        for (const auto& [attachment, object] : it->second) k.objects.push_back(object);
    k.answer = answer;
}

// Compares with the values in the attachment list, where textures stand under their name and
// renderbuffers under the complement of theirs. A texture name passed in therefore does not hit a
// renderbuffer of the same number.
void SAttachmentAnswers::ForgetObject(GLuint object) {
    std::erase_if(m_kept, [&](const auto& entry) {
        const std::vector<GLuint>& objects = entry.second.objects;
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    });
}

void SAttachmentAnswers::ForgetFramebuffer(GLuint framebuffer) {
    std::erase_if(m_kept, [&](const auto& entry) { return entry.second.framebuffer == framebuffer; });
}

// Rules out both ways a frame can qualify at its end: EndsClosed needs closed and EndsOverDirty
// needs overDirty.
void Open() {
    s_frame.closed = false;
    s_frame.overDirty = false;
}

ETarget& TargetState(GLuint texture) { return s_frame.targets[texture]; }

// Gives the texture or kWindow that colour output lands in, or 0 when that is not known. The
// unknown mark is tested before the colour map, so a framebuffer with a second colour attachment
// gives 0 even if its first one is followed.
GLuint ColourTarget(GLuint framebuffer) {
    if (framebuffer == s_windowFramebuffer) return kWindow;
    if (s_framebufferUnknown.count(framebuffer) != 0) return 0;
    const auto it = s_framebufferColour.find(framebuffer);
    return it == s_framebufferColour.end() ? 0 : it->second;
}

GLuint BoundTarget() { return ColourTarget(s_frame.framebuffer); }

// On false the outputs are left as they were, so they must not be used then.
bool TargetSize(GLuint target, int* width, int* height) {
    if (target == kWindow) {
        *width = s_frame.width;
        *height = s_frame.height;
        return true;
    }
    const auto it = s_textureSize.find(target);
    if (it == s_textureSize.end()) return false;
    *width = it->second.first;
    *height = it->second.second;
    return true;
}

// True when a write is not cut off by the scissor anywhere in the target. A target of unknown size
// counts as not whole, which sends the caller down the cautious path.
bool WholeTarget(GLuint target) {
    int width = 0, height = 0;
    if (target == 0 || !TargetSize(target, &width, &height)) return false;
    if (!s_frame.scissor) return true;
    const GLint* b = s_frame.scissorBox;
    // The box is x, y, width, height. For an 800 by 600 target, {0, 0, 800, 600} passes and {10,
    // 0, 790, 600} fails on its left edge, although it reaches the right one.
    return b[0] <= 0 && b[1] <= 0 && b[0] + b[2] >= width && b[1] + b[3] >= height;
}

// Notes a write that may leave some of the target's old pixels. A target that cannot be named
// opens the frame, since there is no state to track it by.
void WritePart(GLuint target) {
    if (target == 0) {
        Open();
        return;
    }
    ETarget& state = TargetState(target);
    // A Clean target stays Clean, because whatever shows around the new pixels was also written by
    // this frame.
    if (state == ETarget::Untouched || state == ETarget::Covering) state = ETarget::Dirty;
    // The frame has already read the earlier content and now changes it, so running the same calls
    // again would read something else.
    if (state == ETarget::Read) Open();
}

// Notes that the frame reads a texture while drawing to the target. Reading a Clean texture costs
// nothing, since its content came from this frame.
void Sample(GLuint texture, GLuint target) {
    if (texture == 0) return;
    if (texture == target) {
        Open();  // drawn into while sampled
        return;
    }
    ETarget& state = TargetState(texture);
    if (state == ETarget::Untouched) state = ETarget::Read;
    // What it reads depends on what the target held before the frame.
    if (state == ETarget::Dirty || state == ETarget::Covering) s_frame.closed = false;
}

namespace {

void ApplyCapability(GLenum cap, bool on) {
    if (cap == GL_SCISSOR_TEST) s_frame.scissor = on;
    if (cap == GL_DEPTH_TEST) s_frame.depthTest = on;
    if (cap == GL_STENCIL_TEST) s_frame.stencilTest = on;
}

}  // namespace

// While recording, the three followed capabilities are answered from the shadow, without asking
// the driver. Other capabilities go through Direct and then to the driver.
GLboolean RecIsEnabled(GLenum cap) {
    if (Recording()) {
        if (cap == GL_SCISSOR_TEST) return s_frame.scissor ? GL_TRUE : GL_FALSE;
        if (cap == GL_DEPTH_TEST) return s_frame.depthTest ? GL_TRUE : GL_FALSE;
        if (cap == GL_STENCIL_TEST) return s_frame.stencilTest ? GL_TRUE : GL_FALSE;
    }
    Direct();
    return s_real.glIsEnabled(cap);
}

void RecEnable(GLenum cap) {
    Entry<&GLEntryPoints::glEnable>::Deferred(cap);
    ApplyCapability(cap, true);
}

void RecDisable(GLenum cap) {
    Entry<&GLEntryPoints::glDisable>::Deferred(cap);
    ApplyCapability(cap, false);
}

// The box is kept even while the scissor test is off, because WholeTarget relies on it as soon as
// the test is enabled.
void RecScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    Entry<&GLEntryPoints::glScissor>::Deferred(x, y, width, height);
    s_frame.scissorBox[0] = x;
    s_frame.scissorBox[1] = y;
    s_frame.scissorBox[2] = width;
    s_frame.scissorBox[3] = height;
}

// RecBlitFramebuffer needs all four channels on before it counts a copy as covering; a masked
// channel would keep its old values.
void RecColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    Entry<&GLEntryPoints::glColorMask>::Deferred(r, g, b, a);
    s_frame.colourMask[0] = r;
    s_frame.colourMask[1] = g;
    s_frame.colourMask[2] = b;
    s_frame.colourMask[3] = a;
}

void RecDepthMask(GLboolean on) {
    Entry<&GLEntryPoints::glDepthMask>::Deferred(on);
    s_frame.depthMask = on != GL_FALSE;
}

void RecStencilMask(GLuint mask) {
    Entry<&GLEntryPoints::glStencilMask>::Deferred(mask);
    s_frame.stencilMask = mask;
}

void RecViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    Entry<&GLEntryPoints::glViewport>::Deferred(x, y, width, height);
    s_frame.viewport[0] = x;
    s_frame.viewport[1] = y;
    s_frame.viewport[2] = width;
    s_frame.viewport[3] = height;
}

// Passes the copy on, then works out what it does to the colour target. Copies spanning full rows
// are gathered into one vertical band until they cover the target; any other copy is a partial
// write.
void RecBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                        GLint dstY1, GLbitfield mask, GLenum filter) {
    // Runs before the recording test, so that copies sent straight to the driver are noted as
    // well.
    if (s_frame.active) NoteBlit(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask);
    if (!Recording()) {
        Direct();
        s_real.glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
        return;
    }
    Entry<&GLEntryPoints::glBlitFramebuffer>::Record(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask,
                                                     filter);
    // Depth and stencil contents have no ETarget state, so a copy of them cannot be followed.
    if ((mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0) Open();
    if ((mask & GL_COLOR_BUFFER_BIT) == 0) return;
    const GLuint source = ColourTarget(s_frame.readFramebuffer);
    const GLuint target = BoundTarget();
    // An unknown source may hold anything. Sample returns early on 0, so the frame has to be
    // opened here.
    if (source == 0) Open();
    Sample(source, target);
    // TargetSize fills these in inside the rows test, ahead of the comparisons with width; height
    // is needed again for the band.
    int width = 0, height = 0;
    const GLboolean* m = s_frame.colourMask;
    // The corners of a blit may be swapped to mirror the image, so the edges are sorted: dstY0 =
    // 600 and dstY1 = 0 give lo = 0 and hi = 600.
    const int lo = std::min(dstY0, dstY1), hi = std::max(dstY0, dstY1);
    // Whole rows of the target, every pixel of them written.
    const bool rows = target != 0 && TargetSize(target, &width, &height) && std::min(dstX0, dstX1) <= 0 &&
                      std::max(dstX0, dstX1) >= width && WholeTarget(target) && m[0] && m[1] && m[2] && m[3];
    if (!rows) {
        WritePart(target);
        return;
    }
    ETarget& state = TargetState(target);
    // Overwriting a target that the frame read earlier opens the frame even when the copy covers
    // all of it, because the next run would read the new content.
    if (state == ETarget::Read) Open();
    if (state == ETarget::Clean || state == ETarget::Dirty) return;  // stays what it was
    // Untouched or Covering: the band grows by copies next to or over it
    // (row by row, either way); when it spans the target, the target is
    // wholly the copies'.
    auto band = std::make_pair(lo, hi);
    if (state == ETarget::Covering) {
        const auto& [bandLo, bandHi] = s_frame.bands[target];
        // Touching bands may join, so equality is not a gap. In a target 600 high, 0 to 200
        // followed by 200 to 600 merges into 0 to 600, while 0 to 200 followed by 300 to 600 makes
        // the target Dirty.
        if (hi < bandLo || lo > bandHi) {
            state = ETarget::Dirty;  // a gap that something else may fill
            return;
        }
        band = {std::min(lo, bandLo), std::max(hi, bandHi)};
    }
    // The copy may reach past the target's edges, hence the inequalities rather than an exact
    // match.
    if (band.first <= 0 && band.second >= height) {
        state = ETarget::Clean;
        s_frame.bands.erase(target);
    } else {
        state = ETarget::Covering;
        s_frame.bands[target] = band;
    }
}

// GL_FRAMEBUFFER binds for both drawing and reading, so it passes both tests and updates both
// fields.
void RecBindFramebuffer(GLenum target, GLuint framebuffer) {
    Entry<&GLEntryPoints::glBindFramebuffer>::Deferred(target, framebuffer);
    if (target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER) s_frame.framebuffer = framebuffer;
    if (target == GL_FRAMEBUFFER || target == GL_READ_FRAMEBUFFER) s_frame.readFramebuffer = framebuffer;
}

// The unit is stored without a range check; RecBindTexture tests it before indexing units.
void RecActiveTexture(GLenum unit) {
    Entry<&GLEntryPoints::glActiveTexture>::Deferred(unit);
    s_frame.activeUnit = int(unit - GL_TEXTURE0);
}

void RecBindTexture(GLenum target, GLuint texture) {
    Entry<&GLEntryPoints::glBindTexture>::Deferred(target, texture);
    if (target != GL_TEXTURE_2D) {
        Open();  // other kinds are not followed
    } else if (s_frame.activeUnit >= 0 && s_frame.activeUnit < kUnits) {
        s_frame.units[s_frame.activeUnit] = texture;
    } else {
        Open();
    }
}

void RecBindBuffer(GLenum target, GLuint buffer) {
    Entry<&GLEntryPoints::glBindBuffer>::Deferred(target, buffer);
    if (target == GL_ARRAY_BUFFER) s_frame.arrayBuffer = buffer;
}

void RecEnableAttrib(GLuint index) {
    Entry<&GLEntryPoints::glEnableVertexAttribArray>::Deferred(index);
    // An index beyond the shadow array is passed on but not followed.
    if (index < kAttribs) s_frame.attribEnabled[index] = true;
}

void RecDisableAttrib(GLuint index) {
    Entry<&GLEntryPoints::glDisableVertexAttribArray>::Deferred(index);
    if (index < kAttribs) s_frame.attribEnabled[index] = false;
}

// Runs directly rather than being recorded, then refreshes what is remembered about the texture.
// The name is read from the driver's binding after the upload.
void RecTexImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint border,
                   GLenum format, GLenum type, const void* pixels) {
    Direct();
    s_real.glTexImage2D(target, level, internal, width, height, border, format, type, pixels);
    if (target != GL_TEXTURE_2D) return;
    GLint texture = 0;
    s_real.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    // Remembers the parameters of a texture that got storage but no pixels. Any other upload, at
    // another level too, removes the entry because the texture no longer counts as blank.
    if (level == 0 && pixels == nullptr && border == 0)
        s_blankTextures[GLuint(texture)] = {internal, width, height, format, type};
    else
        s_blankTextures.erase(GLuint(texture));
    // The followed size and the kept framebuffer answers concern level 0 only, so uploads to other
    // levels stop here.
    if (level != 0) return;
    if (texture != 0) s_textureSize[GLuint(texture)] = {width, height};
    // New storage may change whether a framebuffer holding this texture is complete, and
    // CompleteKey would not show it, as it hashes names and not formats or sizes.
    s_framebufferComplete.ForgetObject(GLuint(texture));
    s_framebufferIntegers.ForgetObject(GLuint(texture));
    if (texture != 0) s_damage.dirtyNow[GLuint(texture)] = kAll;
    if (texture != 0) ForgetDrawnOverTexture(GLuint(texture));
}

// A partial upload cannot change the texture's size or format, so the size map and the kept
// framebuffer answers are left alone here.
void RecTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                      GLenum type, const void* pixels) {
    Direct();
    s_real.glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
    DirtyBoundTexture();
}

void RecCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                          GLsizei height) {
    Direct();
    s_real.glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
    DirtyBoundTexture();
}

void RecCompressedTexImage2D(GLenum target, GLint level, GLenum internal, GLsizei width, GLsizei height, GLint border,
                             GLsizei size, const void* data) {
    Direct();
    s_real.glCompressedTexImage2D(target, level, internal, width, height, border, size, data);
    DirtyBoundTexture();
}

namespace {

// The framebuffer an attachment call changes when it is a colour
// attachment (0: none to follow); other colour attachments than the first
// make the framebuffer unknown.
GLuint AttachedFramebuffer(GLenum target, GLenum attachment, bool recorded) {
    // Another depth or stencil buffer has not been cleared by the frame.
    if (recorded && attachment != GL_COLOR_ATTACHMENT0) s_frame.depthCleared.erase(s_frame.framebuffer);
    // Depth and stencil points do not alter the colour target, so there is nothing more to follow
    // for them.
    if (attachment < GL_COLOR_ATTACHMENT0 || attachment > GL_COLOR_ATTACHMENT15) return 0;
    GLint framebuffer = 0;
    if (recorded && target != GL_READ_FRAMEBUFFER) {
        framebuffer = GLint(s_frame.framebuffer);
    } else if (recorded) {
        Open();  // read framebuffers are not followed
        return 0;
    } else {
        // Outside recording the shadow binding is not relied on, so the driver is asked which
        // framebuffer is bound.
        s_real.glGetIntegerv(target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING,
                             &framebuffer);
    }
    if (framebuffer == 0) return 0;
    // Attaching to the first colour point again does not lift this mark; RecDeleteFramebuffers
    // does.
    if (attachment != GL_COLOR_ATTACHMENT0) {
        s_framebufferUnknown[GLuint(framebuffer)] = true;
        return 0;
    }
    return GLuint(framebuffer);
}

// The attachment list of the framebuffer bound to `target`, as the frame
// follows its bindings.
void FollowAttachment(GLenum target, GLenum attachment, GLuint object) {
    GLint framebuffer = GLint(target == GL_READ_FRAMEBUFFER ? s_frame.readFramebuffer : s_frame.framebuffer);
    if (!s_frame.recording)
        s_real.glGetIntegerv(target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING,
                             &framebuffer);
    // Creates an empty list for a framebuffer seen for the first time.
    auto& list = s_framebufferAttachments[GLuint(framebuffer)];
    for (auto& entry : list)
        if (entry.first == attachment) {
            // Replaced in place, so each attachment point appears once and the order that
            // CompleteKey depends on stays the same. Detaching stores the given value too and does
            // not remove the entry.
            entry.second = object;
            return;
        }
    list.emplace_back(attachment, object);
}

}  // namespace

void RecFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer) {
    // Taken before the call is passed on, so that AttachedFramebuffer judges by the mode the call
    // arrived in.
    const bool recorded = Recording();
    Entry<&GLEntryPoints::glFramebufferRenderbuffer>::Deferred(target, attachment, renderbufferTarget, renderbuffer);
    // Texture and renderbuffer names are separate number spaces in GL. The complement keeps them
    // apart in the shared list: texture 5 is stored as 5, renderbuffer 5 as 0xFFFFFFFA.
    FollowAttachment(target, attachment, ~renderbuffer);
    const GLuint framebuffer = AttachedFramebuffer(target, attachment, recorded);
    if (framebuffer != 0) s_framebufferColour.erase(framebuffer);
    // A colour renderbuffer is no texture that could be sampled or sized here, so the
    // framebuffer's target becomes unknown. Detaching with 0 only drops the followed texture.
    if (framebuffer != 0 && renderbuffer != 0) s_framebufferUnknown[framebuffer] = true;
}

void RecFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
    const bool recorded = Recording();
    Entry<&GLEntryPoints::glFramebufferTexture2D>::Deferred(target, attachment, textarget, texture, level);
    FollowAttachment(target, attachment, texture);
    const GLuint framebuffer = AttachedFramebuffer(target, attachment, recorded);
    if (framebuffer == 0) return;
    s_drawnOver.erase(framebuffer);
    // Level 0 of a 2D texture is followed; anything else is not known.
    if (texture != 0 && textarget == GL_TEXTURE_2D && level == 0)
        s_framebufferColour[framebuffer] = texture;
    else
        s_framebufferColour.erase(framebuffer);
}

// GL may hand out a deleted name again, so everything remembered under it has to go, or a new
// texture would inherit the old size and answers.
void RecDeleteTextures(GLsizei n, const GLuint* textures) {
    Direct();
    for (GLsizei i = 0; i < n && textures != nullptr; ++i) {
        s_framebufferComplete.ForgetObject(textures[i]);
        s_framebufferIntegers.ForgetObject(textures[i]);
        s_textureSize.erase(textures[i]);
        s_blankTextures.erase(textures[i]);
    }
    s_real.glDeleteTextures(n, textures);
}

// Names can be reused here too: a new framebuffer must not start with the old attachment list,
// colour texture or unknown mark.
void RecDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    Direct();
    for (GLsizei i = 0; i < n && framebuffers != nullptr; ++i) {
        s_framebufferComplete.ForgetFramebuffer(framebuffers[i]);
        s_framebufferIntegers.ForgetFramebuffer(framebuffers[i]);
        s_framebufferAttachments.erase(framebuffers[i]);
    }
    for (GLsizei i = 0; i < n && framebuffers != nullptr; ++i) {
        s_framebufferColour.erase(framebuffers[i]);
        s_framebufferUnknown.erase(framebuffers[i]);
        s_drawnOver.erase(framebuffers[i]);
    }
    s_real.glDeleteFramebuffers(n, framebuffers);
}

namespace {

// The driver's state a frame starts from.
void ReadDriverState(SGLState& s) {
    GLint value = 0;
    s_real.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
    s.framebuffer = GLuint(value);
    s_real.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
    s.readFramebuffer = GLuint(value);
    s_real.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    s.arrayBuffer = GLuint(value);
    s_real.glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    const GLenum active = GLenum(value);
    s.activeUnit = int(active - GL_TEXTURE0);
    // The 2D binding can be queried only for the active unit, so each unit is made active in turn.
    // The original unit was saved above and is restored after the loop, leaving the driver as it
    // was found.
    for (int u = 0; u < kUnits; ++u) {
        s_real.glActiveTexture(GLenum(GL_TEXTURE0 + u));
        s_real.glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        s.units[u] = GLuint(value);
    }
    s_real.glActiveTexture(active);
    s.scissor = s_real.glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
    s.depthTest = s_real.glIsEnabled(GL_DEPTH_TEST) != GL_FALSE;
    s.stencilTest = s_real.glIsEnabled(GL_STENCIL_TEST) != GL_FALSE;
    s_real.glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
    s_real.glGetIntegerv(GL_VIEWPORT, s.viewport);
    s_real.glGetBooleanv(GL_COLOR_WRITEMASK, s.colourMask);
    GLboolean depthMask = GL_TRUE;
    s_real.glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    s.depthMask = depthMask != GL_FALSE;
    s_real.glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    s.stencilMask = GLuint(value);
    for (int i = 0; i < kAttribs; ++i) {
        GLint enabled = 0;
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        s.attribEnabled[i] = enabled != 0;
    }
}

}  // namespace

// Puts the shadow in step with the start state and empties the per-frame records. The driver is
// queried only if no start state is known or the frame was disturbed; otherwise s_start is reused,
// which avoids the many queries.
void ReadStartState() {
    SFrame& f = s_frame;
    if (!s_startKnown || f.disturbed) ReadDriverState(s_start);
    s_startKnown = true;
    // Assigns only the SGLState part of the frame, so the other members of SFrame keep their
    // values.
    static_cast<SGLState&>(f) = s_start;
    // Visits just the attributes whose bit is set, clearing the lowest bit each round: 0b1010
    // resets attributes 1 and 3. The loop condition also keeps zero away from __builtin_ctz, which
    // is undefined for it.
    for (uint32_t given = f.attribsGiven; given != 0; given &= given - 1) f.attribs[__builtin_ctz(given)] = {};
    f.attribsGiven = 0;
    f.targets.clear();
    f.bands.clear();
    f.depthCleared.clear();
}

// True when the frame's result rests on nothing from before it: no target was left partly written
// and the window was fully covered. Targets that were merely read do not prevent this.
bool EndsClosed() {
    if (!s_frame.closed) return false;
    for (const auto& [texture, state] : s_frame.targets)
        if (state == ETarget::Dirty || state == ETarget::Covering) return false;
    const ETarget* window = s_frame.targets.Find(kWindow);
    return window != nullptr && *window == ETarget::Clean;
}

// The weaker verdict: partly written textures are allowed and listed for comparison, but the
// window must still be Clean. On false the list may be partly filled, so it is only meaningful on
// true.
bool EndsOverDirty(std::vector<GLuint>* dirty) {
    dirty->clear();
    if (!s_frame.overDirty) return false;
    for (const auto& [texture, state] : s_frame.targets) {
        if (state != ETarget::Dirty && state != ETarget::Covering) continue;
        // A dirty window, or a texture of unknown size, cannot be digested by DigestTargets, so
        // the frame does not qualify.
        if (texture == kWindow || s_textureSize.count(texture) == 0) return false;
        dirty->push_back(texture);
    }
    const ETarget* window = s_frame.targets.Find(kWindow);
    // With no dirty target there is nothing to compare, and the case belongs to EndsClosed.
    return !dirty->empty() && window != nullptr && *window == ETarget::Clean;
}

// Reads each texture back through a framebuffer that has it attached and hashes the pixels, in the
// order of the targets. On false the digests may be incomplete. The read binding, pack buffer and
// pack alignment are saved first and restored on every path.
bool DigestTargets(const std::vector<GLuint>& targets, std::vector<uint64_t>* digests) {
    digests->clear();
    GLint readFramebuffer = 0, packBuffer = 0, packAlignment = 4;
    s_real.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    s_real.glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    s_real.glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
    // instead of writing to s_pixels.
    if (packBuffer != 0) s_real.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Four bytes per pixel make every row a multiple of 4, so no padding is added and the size is
    // exactly width * height * 4; 3 by 2 pixels take 24 bytes.
    s_real.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    static std::vector<uint8_t> s_pixels;
    // Everything drawn so far is finished first: the software rasteriser
    // has been seen to answer a read of a target whose draws its threads
    // still had in hand with the pixels from before them (one frame's draw
    // then seemed to leave the target as it was).
    s_real.glFinish();
    bool read = true;
    for (GLuint texture : targets) {
        GLuint framebuffer = 0;
        // Framebuffers marked unknown are skipped; if several others hold the texture, the last
        // one visited is used.
        for (const auto& [fb, colour] : s_framebufferColour)
            if (colour == texture && s_framebufferUnknown.count(fb) == 0) framebuffer = fb;
        const auto size = s_textureSize.find(texture);
        if (framebuffer == 0 || size == s_textureSize.end() || size->second.first <= 0 || size->second.second <= 0) {
            read = false;
            // Leaves the loop instead of returning, so that the bindings below are still restored.
            break;
        }
        const auto [width, height] = size->second;
        s_pixels.resize(size_t(width) * size_t(height) * 4);
        s_real.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        s_real.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, s_pixels.data());
        digests->push_back(MixHash(0x9E3779B97F4A7C15ull, s_pixels.data(), s_pixels.size()));
    }
    s_real.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    s_real.glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (packBuffer != 0) s_real.glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    // An error still pending from an earlier call also makes the result false, which errs on the
    // side of not trusting the digests.
    if (s_real.glGetError() != GL_NO_ERROR) read = false;
    return read;
}

// Decides whether the dirty targets came out the same as at the previous call, and keeps this
// call's digests for the next one.
void FollowDirtyTargets(bool repeated, bool overDirty, const std::vector<GLuint>& dirty) {
    SFrame& f = s_frame;
    std::vector<uint64_t> digests;
    // The order of the tests matters for cost: DigestTargets waits for the driver and reads pixels
    // back, so it runs only for a repeated frame that ended over dirty targets. A failure drops
    // the old digests, and the comparison starts afresh.
    if (!repeated || !overDirty || !DigestTargets(dirty, &digests)) {
        f.dirtyTargets.clear();
        f.dirtyDigests.clear();
        f.dirtyKept = false;
        return;
    }
    // Must be worked out before the new values are stored. The first digest of a series has
    // nothing to match and gives false; the same targets with equal digests at the next call give
    // true. The lists are compared in order.
    f.dirtyKept = !f.dirtyDigests.empty() && f.dirtyTargets == dirty && f.dirtyDigests == digests;
    f.dirtyTargets = dirty;
    f.dirtyDigests = std::move(digests);
}

}  // namespace kvplatform::replay
