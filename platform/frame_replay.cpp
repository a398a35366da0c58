#include "platform/frame_replay.h"

#include "platform/frame_replay_parts.h"

namespace kvplatform::replay {

GLEntryPoints s_real;

bool s_installed = false;

thread_local bool t_recordingThread = false;

std::unordered_map<GLuint, std::pair<int, int>> s_textureSize;

std::unordered_map<GLuint, GLuint> s_framebufferColour;

std::unordered_map<GLuint, bool> s_framebufferUnknown;

std::unordered_map<GLuint, std::vector<std::pair<GLenum, GLuint>>> s_framebufferAttachments;

SAttachmentAnswers s_framebufferComplete;

SAttachmentAnswers s_framebufferIntegers;

GLuint s_windowFramebuffer = 0;

SFrame s_frame;

SGLState s_start;

bool s_startKnown = false;

uint64_t s_driverCalls = 0;

}  // namespace kvplatform::replay

namespace kvplatform {

using namespace replay;

void FrameReplay_Install() {
    if (s_installed || !GL_EntryPointsLoaded()) return;
    s_real = g_GL;
    s_installed = true;
    t_recordingThread = true;
    s_runArrays = {};  // a buffer of an earlier context is not this one's
    s_blankTextures.clear();
    s_textureSize.clear();
    s_framebufferColour.clear();
    s_framebufferUnknown.clear();
    s_damage = {};
    s_drawnOver.clear();
    s_framebufferComplete.clear();
    s_framebufferIntegers.clear();
    s_framebufferAttachments.clear();
    s_frame = {};
    s_startKnown = false;
    ++s_driverCalls;
    // Every entry needs its effect at once unless it is listed below; an
    // optional entry the context lacks stays missing.
#define KV_REPLAY_IMMEDIATE(name) SetGate<&GLEntryPoints::name, &Entry<&GLEntryPoints::name>::Immediate>();
    KV_GL_ENTRY_POINTS(KV_REPLAY_IMMEDIATE)
#define KV_REPLAY_OPTIONAL(name) \
    if (s_real.name != nullptr) KV_REPLAY_IMMEDIATE(name)
    KV_GL_OPTIONAL_ENTRY_POINTS(KV_REPLAY_OPTIONAL)
#undef KV_REPLAY_OPTIONAL
#undef KV_REPLAY_IMMEDIATE
#define KV_REPLAY_DEFER(name) SetGate<&GLEntryPoints::name, &Entry<&GLEntryPoints::name>::Deferred>();
    KV_REPLAY_DEFERRED(KV_REPLAY_DEFER)
#undef KV_REPLAY_DEFER
    SetGate<&GLEntryPoints::glGetError, &RecGetError>();
    SetGate<&GLEntryPoints::glCheckFramebufferStatus, &RecCheckFramebufferStatus>();
    SetGate<&GLEntryPoints::glDrawBuffer, &RecDrawBuffer>();
    SetGate<&GLEntryPoints::glDrawBuffers, &RecDrawBuffers>();
    SetGate<&GLEntryPoints::glEnable, &RecEnable>();
    SetGate<&GLEntryPoints::glIsEnabled, &RecIsEnabled>();
    SetGate<&GLEntryPoints::glDisable, &RecDisable>();
    SetGate<&GLEntryPoints::glScissor, &RecScissor>();
    SetGate<&GLEntryPoints::glViewport, &RecViewport>();
    SetGate<&GLEntryPoints::glTexSubImage2D, &RecTexSubImage2D>();
    SetGate<&GLEntryPoints::glCopyTexSubImage2D, &RecCopyTexSubImage2D>();
    SetGate<&GLEntryPoints::glCompressedTexImage2D, &RecCompressedTexImage2D>();
    SetGate<&GLEntryPoints::glColorMask, &RecColorMask>();
    SetGate<&GLEntryPoints::glDepthMask, &RecDepthMask>();
    SetGate<&GLEntryPoints::glStencilMask, &RecStencilMask>();
    SetGate<&GLEntryPoints::glClear, &RecClear>();
    SetGate<&GLEntryPoints::glBindFramebuffer, &RecBindFramebuffer>();
    SetGate<&GLEntryPoints::glBlitFramebuffer, &RecBlitFramebuffer>();
    SetGate<&GLEntryPoints::glGetIntegerv, &RecGetIntegerv>();
    SetGate<&GLEntryPoints::glActiveTexture, &RecActiveTexture>();
    SetGate<&GLEntryPoints::glBindTexture, &RecBindTexture>();
    SetGate<&GLEntryPoints::glBindBuffer, &RecBindBuffer>();
    SetGate<&GLEntryPoints::glEnableVertexAttribArray, &RecEnableAttrib>();
    SetGate<&GLEntryPoints::glDisableVertexAttribArray, &RecDisableAttrib>();
    SetGate<&GLEntryPoints::glVertexAttribPointer, &RecVertexAttribPointer>();
    SetGate<&GLEntryPoints::glDrawArrays, &RecDrawArrays>();
    SetGate<&GLEntryPoints::glUniform1fv, &RecArray<&GLEntryPoints::glUniform1fv, GLfloat, 1>>();
    SetGate<&GLEntryPoints::glUniform2fv, &RecArray<&GLEntryPoints::glUniform2fv, GLfloat, 2>>();
    SetGate<&GLEntryPoints::glUniform3fv, &RecArray<&GLEntryPoints::glUniform3fv, GLfloat, 3>>();
    SetGate<&GLEntryPoints::glUniform4fv, &RecArray<&GLEntryPoints::glUniform4fv, GLfloat, 4>>();
    SetGate<&GLEntryPoints::glUniform1iv, &RecArray<&GLEntryPoints::glUniform1iv, GLint, 1>>();
    SetGate<&GLEntryPoints::glUniform2iv, &RecArray<&GLEntryPoints::glUniform2iv, GLint, 2>>();
    SetGate<&GLEntryPoints::glUniform3iv, &RecArray<&GLEntryPoints::glUniform3iv, GLint, 3>>();
    SetGate<&GLEntryPoints::glUniform4iv, &RecArray<&GLEntryPoints::glUniform4iv, GLint, 4>>();
    SetGate<&GLEntryPoints::glUniformMatrix2fv, &RecMatrix<&GLEntryPoints::glUniformMatrix2fv, 2>>();
    SetGate<&GLEntryPoints::glUniformMatrix3fv, &RecMatrix<&GLEntryPoints::glUniformMatrix3fv, 3>>();
    SetGate<&GLEntryPoints::glUniformMatrix4fv, &RecMatrix<&GLEntryPoints::glUniformMatrix4fv, 4>>();
    SetGate<&GLEntryPoints::glLoadMatrixf, &RecLoadMatrixf>();
    SetGate<&GLEntryPoints::glBufferData, &RecBufferData>();
    SetGate<&GLEntryPoints::glBufferSubData, &RecBufferSubData>();
    SetGate<&GLEntryPoints::glTexImage2D, &RecTexImage2D>();
    SetGate<&GLEntryPoints::glFramebufferTexture2D, &RecFramebufferTexture2D>();
    SetGate<&GLEntryPoints::glFramebufferRenderbuffer, &RecFramebufferRenderbuffer>();
    SetGate<&GLEntryPoints::glDeleteTextures, &RecDeleteTextures>();
    SetGate<&GLEntryPoints::glDeleteFramebuffers, &RecDeleteFramebuffers>();
}

void FrameReplay_Uninstall() {
    if (!s_installed) return;
    FrameReplay_Flush();
    if (s_runArrays.buffer != 0) s_real.glDeleteBuffers(1, &s_runArrays.buffer);
    s_runArrays = {};
    g_GL = s_real;
    s_real = {};
    s_installed = false;
    s_damage = {};
    s_drawnOver.clear();
    t_recordingThread = false;
    s_frame = {};
    s_startKnown = false;
    ++s_driverCalls;
}

bool FrameReplay_Installed() { return s_installed; }

void FrameReplay_BeginFrame(unsigned window, int width, int height) {
    if (!s_installed) return;
    if (window != s_windowFramebuffer) s_frame.disturbed = true;
    s_windowFramebuffer = window;
    if (s_frame.active) {
        FrameReplay_Flush();  // a nested frame: the outer one runs as it goes
        // Neither frame's writes are the window's whole story.
        s_damage.now.clear();
        s_damage.last.clear();
    }
    SFrame& f = s_frame;
    if (width != f.width || height != f.height) f.disturbed = true;
    f.width = width;
    f.height = height;
    ++f.number;
    f.active = true;
    // Always recorded: a frame that changes only a part of a target is
    // executed cut to that part.
    f.recording = true;
    if (f.recording) ReadStartState();
    f.closed = f.overDirty = f.recording;
    f.ranEarly = false;
    f.assumedErrors = false;
    ClearCalls();
    f.answers.clear();
}

bool FrameReplay_EndFrame(bool present) {
    SFrame& f = s_frame;
    if (!s_installed || !f.active) return true;
    f.active = false;
    const bool whole = f.recording;
    f.recording = false;
    const bool closed = whole && EndsClosed();
    // A frame that draws over targets it does not clear first repeats what
    // the window shows once the same frame, executed twice in a row, left
    // those targets as they were: from the same pixels the same calls make
    // the same pixels again.
    std::vector<GLuint> dirty;
    const bool overDirty = whole && !closed && EndsOverDirty(&dirty);
    const bool same = (closed || overDirty) && StartsAsLast() && RecordedSize() == f.last.size();
    const bool settled = closed || (f.dirtyKept && f.dirtyTargets == dirty);
    if (present && same && settled && f.runs >= 2 && !f.disturbed && !f.ranEarly) {
        ++f.counts.skipped;
        EndDamageFrame(false);
        return false;
    }
    const bool cut = whole && present && !f.disturbed && f.run == 0;
    if (whole) {
        // Nothing of it made yet: the kept targets are cut to what changed.
        if (cut) FindClips();
        if (!s_damage.clips.Empty()) {
            ++f.counts.clipped;
            RunClipped();
        } else {
            RunPending();
        }
    }
    FollowDrawnOver(cut);
    EndDamageFrame(true);
    ++f.counts.executed;
    // After a disturbance the targets may hold what no frame drew: their
    // pixels count from this frame on.
    if (f.disturbed) f.dirtyDigests.clear();
    FollowDirtyTargets(present && same, overDirty, dirty);
    if (!whole) {
        f.runs = 0;  // its calls are not known; the last recording stays to compare with
    } else {
        // After a disturbance the frame starts a run of its own (the state it
        // began from may differ from the last frame's).
        f.runs = !present || !(closed || overDirty) ? 0 : same && !f.disturbed ? f.runs + 1 : 1;
        if (f.matching)
            f.last.Truncate(f.matched);  // the recording is last's start
        else
            f.last.swap(f.calls);
        f.lastAnswers.swap(f.answers);
    }
    f.disturbed = !present;
    ClearCalls();
    return true;
}

void FrameReplay_Flush() {
    if (s_installed) RunRecorded();
}

void FrameReplay_Disturb() {
    FrameReplay_Flush();
    s_drawnOver.clear();
    s_startKnown = false;
    s_frame.disturbed = true;
    ++s_driverCalls;
}

uint64_t FrameReplay_DriverCalls() { return s_installed ? s_driverCalls : ++s_driverCalls; }

SFrameReplayCounts FrameReplay_Counts() { return s_frame.counts; }

}  // namespace kvplatform
