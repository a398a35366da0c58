#include "platform/frame_replay_parts.h"

namespace kvplatform::replay {

const uint8_t* RecordedData() { return s_frame.matching ? s_frame.last.data() : s_frame.calls.data(); }

size_t RecordedSize() { return s_frame.matching ? s_frame.matched : s_frame.calls.size(); }

void PutBytes(const void* bytes, size_t size) {
    SFrame& f = s_frame;
    if (size == 0) return;
    if (f.matching) {
        if (size <= f.last.size() - f.matched && std::memcmp(f.last.data() + f.matched, bytes, size) == 0) {
            f.matched += size;
            return;
        }
        f.matching = false;
        f.calls.clear();
        if (f.matched != 0) std::memcpy(f.calls.Extend(f.matched), f.last.data(), f.matched);
    }
    std::memcpy(f.calls.Extend(size), bytes, size);
}

void ClearCalls() {
    s_frame.calls.clear();
    s_frame.run = 0;
    s_frame.matching = true;
    s_frame.matched = 0;
}

bool StartsAsLast() { return s_frame.matching; }

namespace {

// A query the frame's drawing asks (an error check, a framebuffer's
// completeness, a state value): its place among the frame's queries; made,
// it keeps what GL answered.
SAnswer& AnswerSlot(const uint8_t*& at) {
    static SAnswer s_spare;  // a query recorded before the frame's answers were cleared
    const size_t index = Take<size_t>(at);
    return index < s_frame.answers.size() ? s_frame.answers[index] : s_spare;
}

const uint8_t* RunErrorCheck(const uint8_t* at) {
    const GLenum error = s_real.glGetError();
    AnswerSlot(at).values[0] = GLint(error);
    // Answered "no error" as it was recorded: what the drawing met is told
    // now.
    if (error != GL_NO_ERROR && s_frame.assumedErrors)
        dbg_csol->Output("OpenGL Error: 0x%04X (met as the frame was drawn)\n", unsigned(error));
    return at;
}

const uint8_t* RunStatusCheck(const uint8_t* at) {
    SAnswer& slot = AnswerSlot(at);
    slot.values[0] = GLint(s_real.glCheckFramebufferStatus(Take<GLenum>(at)));
    return at;
}

const uint8_t* RunIntegerQuery(const uint8_t* at) {
    SAnswer& slot = AnswerSlot(at);
    s_real.glGetIntegerv(Take<GLenum>(at), slot.values);
    return at;
}

// A query while recording (already recorded, its answer slot last) is
// answered without making the calls before it when the last two executed
// frames began as this one (the same GL state) and recorded these same calls
// before the same query: GL answers alike for alike calls on alike state.
// With `expected`, only when the last frame's answer was that one. Otherwise
// the calls so far are made and GL answers (the frame is then executed
// whatever follows).
const SAnswer& Answer(const SAnswer* expected) {
    SFrame& f = s_frame;
    const size_t index = f.answers.size() - 1;
    if (f.runs >= 2 && !f.disturbed && index < f.lastAnswers.size() &&
        (expected == nullptr || f.lastAnswers[index] == *expected) && StartsAsLast()) {
        f.answers[index] = f.lastAnswers[index];
        return f.answers[index];
    }
    f.ranEarly = true;
    RunPending();  // the query itself among them
    return f.answers[index];
}

}  // namespace

GLenum RecGetError() {
    if (!Recording()) {
        Direct();
        return s_real.glGetError();
    }
    RecordQuery(&RunErrorCheck);
    const SAnswer none{{GLint(GL_NO_ERROR)}};
    // A frame that differs from the last is not made up to each of its
    // error checks (that would leave nothing of it to cut to what changed):
    // the check answers "no error", and an error is told when the frame is
    // drawn.
    if (!StartsAsLast() || s_frame.runs < 2 || s_frame.disturbed) {
        s_frame.assumedErrors = true;
        s_frame.answers.back() = none;
        return GL_NO_ERROR;
    }
    return GLenum(Answer(&none).values[0]);
}

GLenum RecCheckFramebufferStatus(GLenum target) {
    if (!Recording()) {
        Direct();
        return s_real.glCheckFramebufferStatus(target);
    }
    RecordQuery(&RunStatusCheck, target);
    const SAnswer complete{{GLint(GL_FRAMEBUFFER_COMPLETE)}};
    // A framebuffer found complete stays so until an attachment or a
    // texture changes.
    const GLuint framebuffer = target == GL_READ_FRAMEBUFFER ? s_frame.readFramebuffer : s_frame.framebuffer;
    if (s_framebufferComplete.Find(CompleteKey(framebuffer)) != nullptr) {
        s_frame.answers.back() = complete;
        return GL_FRAMEBUFFER_COMPLETE;
    }
    const GLenum status = GLenum(Answer(&complete).values[0]);
    if (status == GL_FRAMEBUFFER_COMPLETE) s_framebufferComplete.Keep(CompleteKey(framebuffer), framebuffer, complete);
    return status;
}

namespace {

// How many integers a state query answered inside frames gives (0: any
// other name, asked at once).
int IntegerQueryCount(GLenum name) {
    switch (name) {
    case GL_VIEWPORT:
    case GL_SCISSOR_BOX:
        return 4;
    case GL_SAMPLE_BUFFERS:
    case GL_SAMPLES:
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
    case GL_ALPHA_BITS:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

void RecGetIntegerv(GLenum name, GLint* data) {
    const int count = IntegerQueryCount(name);
    if (count == 0 || data == nullptr || !Recording()) {
        Direct();
        s_real.glGetIntegerv(name, data);
        return;
    }
    RecordQuery(&RunIntegerQuery, name);
    // The viewport and scissor box are followed from the frame's start.
    if (name == GL_VIEWPORT || name == GL_SCISSOR_BOX) {
        SAnswer& followed = s_frame.answers.back();
        std::copy_n(name == GL_VIEWPORT ? s_frame.viewport : s_frame.scissorBox, 4, followed.values);
        std::copy_n(followed.values, count, data);
        return;
    }
    // The others are the draw framebuffer's, known once asked of the same
    // attachments.
    const uint64_t key = CompleteKey(s_frame.framebuffer) * 31 + name;
    if (const SAnswer* known = s_framebufferIntegers.Find(key)) {
        s_frame.answers.back() = *known;
        std::copy_n(known->values, count, data);
        return;
    }
    const SAnswer answer = Answer(nullptr);
    s_framebufferIntegers.Keep(key, s_frame.framebuffer, answer);
    std::copy_n(answer.values, count, data);
}

namespace {

// Recorded as they are (from a buffer object the pointer is an offset);
// client memory is copied by the draws that read it.
// A pointer into an array buffer, made when executed; the attributes no
// longer point as the run's draws last pointed them.
const uint8_t* RunAttribPointer(const uint8_t* at) {
    at = Entry<&GLEntryPoints::glVertexAttribPointer>::Run(at);
    s_runArrays.pointed = false;
    return at;
}

}  // namespace

void RecVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalised, GLsizei stride,
                            const void* pointer) {
    const bool recorded = Recording();
    if (recorded && s_frame.arrayBuffer == 0 && index < kAttribs) {
        s_runArrays.owed = true;  // made by the draws that read it, and at the run's end
    } else if (recorded) {
        PutValues(ReplayFn(&RunAttribPointer), index, size, type, normalised, stride, pointer);
    } else {
        Direct();
        s_real.glVertexAttribPointer(index, size, type, normalised, stride, pointer);
    }
    if (index >= kAttribs) return;
    SClientAttrib& a = s_frame.attribs[index];
    s_frame.attribsGiven |= uint32_t(1) << index;
    if (recorded)
        a = {true, s_frame.arrayBuffer == 0, size, type, normalised, stride, pointer};
    else
        a = {};
}

namespace {

size_t TypeSize(GLenum type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
        return 4;
    default:
        return 0;
    }
}

}  // namespace

SAttribRecord TakeAttrib(const uint8_t*& at) {
    SAttribRecord r;
    r.index = Take<GLuint>(at);
    r.size = Take<GLint>(at);
    r.type = Take<GLenum>(at);
    r.normalised = Take<GLboolean>(at);
    r.stride = Take<GLsizei>(at);
    r.pointer = Take<const void*>(at);
    return r;
}

namespace {

void PutAttrib(int index, const SClientAttrib& a) {
    Put(GLuint(index));
    Put(a.size);
    Put(a.type);
    Put(a.normalised);
    Put(a.stride);
    Put(a.pointer);
}

// The enabled client attributes read one interleaved array: the same
// stride, each within a vertex of the lowest. Its first byte and the bytes a
// vertex of it reaches.
bool InterleavedClients(const uint8_t** low, size_t* stride, size_t* reach) {
    uintptr_t base = 0;
    *stride = 0;
    bool any = false;
    for (int i = 0; i < kAttribs; ++i) {
        const SClientAttrib& a = s_frame.attribs[i];
        if (!s_frame.attribEnabled[i] || !a.client) continue;
        const size_t element = size_t(a.size) * TypeSize(a.type);
        const size_t step = a.stride > 0 ? size_t(a.stride) : element;
        const uintptr_t p = reinterpret_cast<uintptr_t>(a.pointer);
        if (!any) {
            base = p;
            *stride = step;
            any = true;
        }
        if (step != *stride) return false;
        base = std::min(base, p);
    }
    *reach = 0;
    for (int i = 0; i < kAttribs; ++i) {
        const SClientAttrib& a = s_frame.attribs[i];
        if (!s_frame.attribEnabled[i] || !a.client) continue;
        const size_t element = size_t(a.size) * TypeSize(a.type);
        const size_t offset = size_t(reinterpret_cast<uintptr_t>(a.pointer) - base);
        if (offset + element > *stride) return false;
        *reach = std::max(*reach, offset + element);
    }
    *low = reinterpret_cast<const uint8_t*>(base);
    return any;
}

}  // namespace

void RecDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (s_frame.active) NoteWrite(false, 0);
    bool recordable = Recording() && first >= 0 && count > 0;
    for (int i = 0; i < kAttribs && recordable; ++i) {
        const SClientAttrib& a = s_frame.attribs[i];
        if (s_frame.attribEnabled[i] &&
            (!a.set || (a.client && (a.pointer == nullptr || TypeSize(a.type) == 0 || a.size < 1 || a.size > 4))))
            recordable = false;
    }
    if (!recordable) {
        Direct();
        s_real.glDrawArrays(mode, first, count);
        return;
    }
    const GLuint target = BoundTarget();
    for (GLuint texture : s_frame.units) Sample(texture, target);
    WritePart(target);
    const uint8_t need = uint8_t((s_frame.depthTest ? 1 : 0) | (s_frame.stencilTest ? 2 : 0));
    if ((s_frame.depthCleared[s_frame.framebuffer] & need) != need) Open();

    int clients = 0;
    for (int i = 0; i < kAttribs; ++i) clients += s_frame.attribEnabled[i] && s_frame.attribs[i].client ? 1 : 0;
    if (clients == 0) {
        Entry<&GLEntryPoints::glDrawArrays>::Record(mode, first, count);
        return;
    }
    const uint8_t* low = nullptr;
    size_t shared = 0, reach = 0;
    if (InterleavedClients(&low, &shared, &reach)) {
        Put(ReplayFn(&RunInterleavedClientDraw));
        Put(mode);
        Put(count);
        Put(s_frame.arrayBuffer);
        Put(clients);
        Put(GLsizei(shared));
        for (int i = 0; i < kAttribs; ++i) {
            const SClientAttrib& a = s_frame.attribs[i];
            if (!s_frame.attribEnabled[i] || !a.client) continue;
            PutAttrib(i, a);
            Put(size_t(static_cast<const uint8_t*>(a.pointer) - low));
        }
        const size_t bytes = size_t(count - 1) * shared + reach;
        Put(bytes);
        // The span at a multiple of the stride in the recording (the
        // padding's size comes first).
        static const uint8_t kZeros[256] = {};
        const size_t after = RecordedSize() + sizeof(uint32_t);
        const uint32_t pad = shared <= sizeof kZeros ? uint32_t((shared - after % shared) % shared) : 0;
        Put(pad);
        PutBytes(kZeros, pad);
        PutBytes(low + size_t(first) * shared, bytes);
        return;
    }
    Put(ReplayFn(&RunClientDraw));
    Put(mode);
    Put(count);
    Put(s_frame.arrayBuffer);
    Put(clients);
    for (int i = 0; i < kAttribs; ++i) {
        const SClientAttrib& a = s_frame.attribs[i];
        if (!s_frame.attribEnabled[i] || !a.client) continue;
        const size_t element = size_t(a.size) * TypeSize(a.type);
        const size_t stride = a.stride > 0 ? size_t(a.stride) : element;
        const size_t bytes = size_t(count - 1) * stride + element;
        PutAttrib(i, a);
        Put(bytes);
        PutBytes(static_cast<const uint8_t*>(a.pointer) + size_t(first) * stride, bytes);
    }
}

namespace {

const uint8_t* RunLoadMatrix(const uint8_t* at) {
    s_real.glLoadMatrixf(reinterpret_cast<const GLfloat*>(at));
    return at + 16 * sizeof(GLfloat);
}

}  // namespace

void RecLoadMatrixf(const GLfloat* m) {
    if (!Recording() || m == nullptr) {
        Direct();
        s_real.glLoadMatrixf(m);
        return;
    }
    RecordWithBytes(&RunLoadMatrix, m, 16 * sizeof(GLfloat));
}

namespace {

const uint8_t* RunBufferData(const uint8_t* at) {
    const GLenum target = Take<GLenum>(at);
    const GLsizeiptr size = Take<GLsizeiptr>(at);
    const GLenum usage = Take<GLenum>(at);
    s_real.glBufferData(target, size, at, usage);
    return at + size_t(size);
}

}  // namespace

void RecBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (!Recording() || data == nullptr || size < 0 || target != GL_ARRAY_BUFFER) {
        Direct();
        s_real.glBufferData(target, size, data, usage);
        return;
    }
    RecordWithBytes(&RunBufferData, data, size_t(size), target, size, usage);
}

namespace {

const uint8_t* RunBufferSubData(const uint8_t* at) {
    const GLenum target = Take<GLenum>(at);
    const GLintptr offset = Take<GLintptr>(at);
    const GLsizeiptr size = Take<GLsizeiptr>(at);
    s_real.glBufferSubData(target, offset, size, at);
    return at + size_t(size);
}

}  // namespace

void RecBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    if (!Recording() || data == nullptr || size < 0 || target != GL_ARRAY_BUFFER) {
        Direct();
        s_real.glBufferSubData(target, offset, size, data);
        return;
    }
    RecordWithBytes(&RunBufferSubData, data, size_t(size), target, offset, size);
}

void RecDrawBuffer(GLenum buffer) {
    Entry<&GLEntryPoints::glDrawBuffer>::Deferred(buffer);
    if (buffer != GL_BACK && buffer != GL_COLOR_ATTACHMENT0) Open();
}

namespace {

const uint8_t* RunDrawBuffers(const uint8_t* at) {
    const GLsizei n = Take<GLsizei>(at);
    s_real.glDrawBuffers(n, reinterpret_cast<const GLenum*>(at));
    return at + size_t(n) * sizeof(GLenum);
}

}  // namespace

void RecDrawBuffers(GLsizei n, const GLenum* buffers) {
    if (!Recording() || n < 0 || (n > 0 && buffers == nullptr)) {
        Direct();
        s_real.glDrawBuffers(n, buffers);
        return;
    }
    RecordWithBytes(&RunDrawBuffers, buffers, size_t(n) * sizeof(GLenum), n);
    if (n != 1 || buffers[0] != GL_COLOR_ATTACHMENT0) Open();
}

}  // namespace kvplatform::replay
