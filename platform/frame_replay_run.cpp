/*
 * Replays the recorded GL calls: each entry is a function pointer followed by its packed
 * arguments, and the function returns the address of the next entry. RunPending walks the entries
 * not yet made, while RunRecorded and Direct end recording so that a direct call stays in order
 * behind the recorded ones. RunClipped does the same walk with some of the s_real pointers swapped
 * for wrappers that keep writes inside the damage boxes. The two client draws at the end read
 * vertex bytes out of the recording itself, through array state shared over one run.
 */
#include "platform/frame_replay_parts.h"

namespace kvplatform::replay {

SRunArrays s_runArrays;

namespace {

void GiveBackClientPointers() {
    SRunArrays& v = s_runArrays;
    // The buffer lives for one run: no GL object of ours stands between
    // frames (the device counts what is left when it ends).
    if (v.buffer != 0) {
        s_real.glDeleteBuffers(1, &v.buffer);
        v.buffer = 0;
    }
    // Touched means an interleaved draw moved the pointers to the run's buffer; owed means the
    // drawing gave a client pointer that was recorded without a GL call.
    if (!v.touched && !v.owed) return;
    v.touched = v.owed = v.pointed = false;
    // glVertexAttribPointer takes its pointer as an offset while an array buffer is bound, so
    // client addresses need binding 0.
    s_real.glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int i = 0; i < kAttribs; ++i) {
        const SClientAttrib& a = s_frame.attribs[i];
        if (a.set && a.client)
            s_real.glVertexAttribPointer(GLuint(i), a.size, a.type, a.normalised, a.stride, a.pointer);
    }
    s_real.glBindBuffer(GL_ARRAY_BUFFER, s_frame.arrayBuffer);
}

}  // namespace

void RunPending() {
    SFrame& f = s_frame;
    // The progress is a byte offset, not an address: when a frame stops matching the last one,
    // PutBytes copies the matched prefix to the other store, and the offset still names the same
    // entry. A query may therefore run half a frame and a later call go on from there.
    const uint8_t* at = RecordedData() + f.run;
    const uint8_t* end = RecordedData() + RecordedSize();
    if (at < end) {
        s_startKnown = false;
        ++s_driverCalls;
    }
    s_runArrays.base = RecordedData();
    s_runArrays.size = RecordedSize();
    // The recording may have grown or changed stores since an earlier run, so its bytes are
    // uploaded afresh.
    s_runArrays.uploaded = false;
    while (at < end) {
        const ReplayFn fn = Take<ReplayFn>(at);
        at = fn(at);
    }
    f.run = RecordedSize();
    GiveBackClientPointers();
}

void RunRecorded() {
    if (!s_frame.recording) return;
    s_startKnown = false;  // direct calls follow
    s_frame.recording = false;
    Open();
    // The bytes must outlive this walk; ClearCalls then also takes the offset back to 0.
    RunPending();
    ClearCalls();
}

void Direct() {
    s_startKnown = false;
    ++s_driverCalls;
    // Recorded calls reach GL before the caller's own, which keeps the order the drawing asked
    // for.
    if (s_frame.recording) RunRecorded();
    if (!s_frame.active) s_frame.disturbed = true;
}

bool Recording() {
    // Asking can itself run the recording: past the limit it is executed and the answer is false,
    // so callers go direct. The size is tested before an entry is added, so the last one may
    // overshoot the limit.
    if (s_frame.recording && RecordedSize() > kRecordLimit) RunRecorded();
    return s_frame.recording;
}

namespace {

// Holds the real entry points and the scissor state the drawing believes it set, while GL holds
// that state cut to the clip.
SClipRun s_clipRun;

void ApplyClip() {
    SClipRun& r = s_clipRun;
    const SBox* clip = s_damage.clips.Find(r.framebuffer);
    if (clip == nullptr) {
        r.scissorBox(r.box[0], r.box[1], r.box[2], r.box[3]);
        (r.scissor ? r.enable : r.disable)(GL_SCISSOR_TEST);
        return;
    }
    // With a clip of 10,10 to 50,50 and a scissor of 0,0 sized 30x30, the cut is 10,10 to 30,30,
    // set as glScissor(10, 10, 20, 20). Without overlap the sizes are held at 0, since GL rejects
    // negative ones.
    SBox b = *clip;
    if (r.scissor) b = b.Cut({r.box[0], r.box[1], r.box[0] + r.box[2], r.box[1] + r.box[3]});
    r.enable(GL_SCISSOR_TEST);
    r.scissorBox(b.x0, b.y0, std::max(b.x1 - b.x0, 0), std::max(b.y1 - b.y0, 0));
}

void ClipEnable(GLenum cap) {
    if (cap != GL_SCISSOR_TEST) return s_clipRun.enable(cap);
    s_clipRun.scissor = true;
    ApplyClip();
}

void ClipDisable(GLenum cap) {
    if (cap != GL_SCISSOR_TEST) return s_clipRun.disable(cap);
    s_clipRun.scissor = false;
    ApplyClip();
}

void ClipScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    GLint* b = s_clipRun.box;
    b[0] = x;
    b[1] = y;
    b[2] = width;
    b[3] = height;
    ApplyClip();
}

// The write of the bound framebuffer that the call being executed makes
// (the frame's writes there come in the order they were noted); null when
// the framebuffer is not cut to boxes.
const SWrite* NextWrite() {
    SClipRun& r = s_clipRun;
    if (s_damage.clipBoxes.Find(r.framebuffer) == nullptr) return nullptr;
    const STargetWrites* t = s_damage.now.Find(r.framebuffer);
    // The count advances even past the noted writes; skipping one would pair later calls with the
    // wrong box.
    const uint32_t index = r.next[r.framebuffer]++;
    return t != nullptr && index < t->writes.size() ? &t->writes[index] : nullptr;
}

// Makes a write of the bound framebuffer, cut to the boxes of its clip it
// may change: once per box it reaches (the boxes do not overlap), not at
// all when it reaches none.
template <typename F>
void WriteInBoxes(const F& write) {
    SClipRun& r = s_clipRun;
    const SWrite* w = NextWrite();
    const std::vector<SBox>* boxes = s_damage.clipBoxes.Find(r.framebuffer);
    if (w == nullptr || boxes == nullptr) return write();
    const SBox asked = r.scissor ? SBox{r.box[0], r.box[1], r.box[0] + r.box[2], r.box[1] + r.box[3]} : kAll;
    const SBox reach = w->box.Cut(asked);
    int reached = 0;
    for (const SBox& b : *boxes) reached += b.Cut(reach).Empty() ? 0 : 1;
    if (reached == 0) return;
    if (reached == 1 && boxes->size() == 1) return write();  // the scissor is that box already
    // For boxes 0,0 to 10,10 and 20,0 to 30,10, a write reaching 5,0 to 25,10 is made twice, with
    // scissors 5,0 and 20,0, both 5x10. As the boxes are disjoint, no pixel is blended twice.
    for (const SBox& b : *boxes) {
        const SBox c = b.Cut(reach);
        if (c.Empty()) continue;
        r.scissorBox(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
        write();
    }
    // Puts the bounding scissor back, or the next call would stay cut to the last box.
    ApplyClip();
}

void ClipDraw(GLenum mode, GLint first, GLsizei count) {
    WriteInBoxes([&] { s_clipRun.draw(mode, first, count); });
}

void ClipClear(GLbitfield bits) {
    WriteInBoxes([&] { s_clipRun.clear(bits); });
}

// Copies are made with the clip's bounding box (its write is counted).
void ClipBlit(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1,
              GLbitfield mask, GLenum filter) {
    NextWrite();
    s_clipRun.blit(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

void ClipBind(GLenum target, GLuint framebuffer) {
    s_clipRun.bind(target, framebuffer);
    // Binding only the read framebuffer leaves the target of writes, and so the clip, as it was.
    if (target != GL_FRAMEBUFFER && target != GL_DRAW_FRAMEBUFFER) return;
    s_clipRun.framebuffer = framebuffer;
    ApplyClip();
}

}  // namespace

void RunClipped() {
    SClipRun& r = s_clipRun;
    // The real pointers are saved before the swap; the wrappers call through them and would
    // otherwise call themselves.
    r.enable = s_real.glEnable;
    r.disable = s_real.glDisable;
    r.scissorBox = s_real.glScissor;
    r.bind = s_real.glBindFramebuffer;
    r.draw = s_real.glDrawArrays;
    r.clear = s_real.glClear;
    r.blit = s_real.glBlitFramebuffer;
    r.next.clear();
    // Tracking begins from the state the frame started in, as the recording holds only changes to
    // it.
    r.framebuffer = s_start.framebuffer;
    r.scissor = s_start.scissor;
    std::copy_n(s_start.scissorBox, 4, r.box);
    s_real.glEnable = &ClipEnable;
    s_real.glDisable = &ClipDisable;
    s_real.glScissor = &ClipScissor;
    s_real.glBindFramebuffer = &ClipBind;
    s_real.glDrawArrays = &ClipDraw;
    s_real.glClear = &ClipClear;
    if (r.blit != nullptr) s_real.glBlitFramebuffer = &ClipBlit;
    ApplyClip();
    RunPending();
    s_real.glDrawArrays = r.draw;
    s_real.glClear = r.clear;
    s_real.glBlitFramebuffer = r.blit;
    s_real.glEnable = r.enable;
    s_real.glDisable = r.disable;
    s_real.glScissor = r.scissorBox;
    s_real.glBindFramebuffer = r.bind;
    // GL is left with the scissor the drawing asked for, without the clip.
    r.scissorBox(r.box[0], r.box[1], r.box[2], r.box[3]);
    (r.scissor ? r.enable : r.disable)(GL_SCISSOR_TEST);
}

const uint8_t* RunClientDraw(const uint8_t* at) {
    const GLenum mode = Take<GLenum>(at);
    const GLsizei count = Take<GLsizei>(at);
    const GLuint buffer = Take<GLuint>(at);
    const int n = Take<int>(at);
    s_real.glBindBuffer(GL_ARRAY_BUFFER, 0);  // ours may be bound (SRunArrays)
    s_runArrays.pointed = false;
    const uint8_t* first = at;
    for (int i = 0; i < n; ++i) {
        const SAttribRecord r = TakeAttrib(at);
        const size_t bytes = Take<size_t>(at);
        s_real.glVertexAttribPointer(r.index, r.size, r.type, r.normalised, r.stride, at);
        at += bytes;
    }
    // Starts at vertex 0 because RecDrawArrays copied the bytes from the draw's first vertex on.
    s_real.glDrawArrays(mode, 0, count);
    const uint8_t* end = at;
    // A second pass over the same records gives the attributes their original pointers back, so
    // none is left pointing into the recording.
    at = first;
    for (int i = 0; i < n; ++i) {
        const SAttribRecord r = TakeAttrib(at);
        at += Take<size_t>(at);
        s_real.glVertexAttribPointer(r.index, r.size, r.type, r.normalised, r.stride, r.pointer);
    }
    if (buffer != 0) s_real.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    return end;
}

const uint8_t* RunInterleavedClientDraw(const uint8_t* at) {
    const GLenum mode = Take<GLenum>(at);
    const GLsizei count = Take<GLsizei>(at);
    const GLuint buffer = Take<GLuint>(at);
    const int n = Take<int>(at);
    const GLsizei shared = Take<GLsizei>(at);
    const uint8_t* records = at;
    // Must equal what PutAttrib and the offset after it write, field by field; sizeof a struct
    // could include padding.
    constexpr size_t kRecord = sizeof(GLuint) + sizeof(GLint) + sizeof(GLenum) + sizeof(GLboolean) + sizeof(GLsizei) +
                               sizeof(const void*) + sizeof(size_t);
    at += size_t(n) * kRecord;
    const size_t bytes = Take<size_t>(at);
    at += Take<uint32_t>(at);
    const uint8_t* data = at;
    SRunArrays& v = s_runArrays;
    if (v.buffer == 0) s_real.glGenBuffers(1, &v.buffer);
    s_real.glBindBuffer(GL_ARRAY_BUFFER, v.buffer);
    // The whole recording goes up once per run, and later interleaved draws only index into it.
    if (!v.uploaded) {
        s_real.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size), v.base, GL_STREAM_DRAW);
        v.uploaded = true;
    }
    const size_t offset = size_t(data - v.base);
    // With a stride of 24 and data at byte 480, the pointers start at 0 and the draw begins at
    // vertex 20, so draws of one layout share their pointers. Strides over 256 get no padding: 300
    // at byte 1000 puts 1000 into the pointers and draws from vertex 0.
    const bool aligned = offset % size_t(shared) == 0;
    const size_t origin = aligned ? 0 : offset;
    // The pointers are made again only for another layout.
    static std::vector<uint8_t> layout;
    layout.resize(sizeof shared + sizeof origin + size_t(n) * kRecord);
    std::memcpy(layout.data(), &shared, sizeof shared);
    std::memcpy(layout.data() + sizeof shared, &origin, sizeof origin);
    std::memcpy(layout.data() + sizeof shared + sizeof origin, records, size_t(n) * kRecord);
    if (!v.pointed || layout != v.layout) {
        const uint8_t* r = records;
        for (int i = 0; i < n; ++i) {
            const SAttribRecord a = TakeAttrib(r);
            const size_t within = Take<size_t>(r);
            s_real.glVertexAttribPointer(a.index, a.size, a.type, a.normalised, shared,
                                         reinterpret_cast<const void*>(origin + within));
        }
        // Swapping keeps both allocations in use; the old layout left in the static is overwritten
        // by the next draw.
        v.layout.swap(layout);
        v.pointed = true;
    }
    v.touched = true;
    s_real.glDrawArrays(mode, aligned ? GLint(offset / size_t(shared)) : 0, count);
    // With no array buffer of the runtime's bound, ours may stay: whatever
    // the recording points at a buffer binds that buffer first.
    if (buffer != 0) s_real.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    return data + bytes;
}

}  // namespace kvplatform::replay
