#include "platform/frame_replay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gl.h"
#include "runtime/core/console.h"
#include "runtime/gfx/draw_notes.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"

namespace kvplatform {

namespace {

// ---- Types --------------------------------------------------------------------

// A recorded call: its replay function, then its arguments packed without
// padding (so equal calls are equal bytes), then any bytes it points at.
using ReplayFn = const uint8_t* (*)(const uint8_t* at);

// What a frame has done to a colour target or sampled texture so far.
enum class ETarget : uint8_t {  // Untouched first: what a new entry holds
    Untouched,  // not written yet by the frame
    Read,       // sampled before the frame wrote it: must stay as it is
    Clean,      // wholly cleared by the frame, then drawn into from clean inputs
    Dirty,      // written by the frame on top of what it held before
    Covering,   // being rewritten by copies of whole rows (a band of them so far)
};

constexpr int kUnits = 16;    // texture units followed
constexpr int kAttribs = 16;  // vertex attributes followed
constexpr GLuint kWindow = ~GLuint(0);  // the window's colour buffer among the textures
// A frame recording more than this is executed as it goes.
constexpr size_t kRecordLimit = size_t(1) << 23;

// A query's answer: an error, a framebuffer status or up to four integers.
struct SAnswer {
    GLint values[4] = {};
    bool operator==(const SAnswer&) const = default;
};

struct SClientAttrib {
    bool set = false;  // given by this frame (else unknown: the draw runs at once)
    bool client = false;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalised = GL_FALSE;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};

// A recording's bytes: appended to in place (a call's bytes are made room
// for once and stored), emptied without giving the storage back.
class SCallBytes {
public:
    const uint8_t* data() const { return m_bytes.get(); }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }
    // Keeps the first `n` (at most size()) bytes.
    void Truncate(size_t n) { m_size = n; }
    void swap(SCallBytes& other) {
        m_bytes.swap(other.m_bytes);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }
    // Room for `n` more bytes, at the end.
    uint8_t* Extend(size_t n) {
        if (n > m_capacity - m_size) Grow(n);
        uint8_t* at = m_bytes.get() + m_size;
        m_size += n;
        return at;
    }

private:
    // Storage not written is left untouched (not made resident).
    void Grow(size_t n) {
        const size_t capacity = std::max(m_capacity * 2, std::max<size_t>(m_size + n, 4096));
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[capacity]);
        if (m_size != 0) std::memcpy(bytes.get(), m_bytes.get(), m_size);
        m_bytes = std::move(bytes);
        m_capacity = capacity;
    }
    std::unique_ptr<uint8_t[]> m_bytes;  // m_size of m_capacity used
    size_t m_size = 0, m_capacity = 0;
};

// What a frame follows per target or framebuffer: the handful a frame uses,
// kept in order of first use and found by a walk; emptied for the next frame
// without giving the storage back.
template <typename V>
class SFewMap {
public:
    using Entry = std::pair<GLuint, V>;
    // The entry of `key`, made with V{} when there is none.
    V& operator[](GLuint key) {
        for (Entry& e : m_entries)
            if (e.first == key) return e.second;
        return m_entries.emplace_back(key, V{}).second;
    }
    const V* Find(GLuint key) const {
        for (const Entry& e : m_entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    void erase(GLuint key) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].first != key) continue;
            m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
            return;
        }
    }
    void clear() { m_entries.clear(); }
    bool Empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
};

// ---- State --------------------------------------------------------------------

GLEntryPoints s_real;  // the driver's entries
bool s_installed = false;
// Whether this thread installed the recording (the main thread): calls of
// any other thread (a context of its own) go straight to the driver.
thread_local bool t_recordingThread = false;

// Kept across frames (from calls made at once): sizes of level 0 of
// textures, each framebuffer object's colour texture.
std::unordered_map<GLuint, std::pair<int, int>> s_textureSize;
std::unordered_map<GLuint, GLuint> s_framebufferColour;
// Framebuffer objects whose colour is not one followed texture (another
// attachment or a render buffer): drawing into them is not followed.
std::unordered_map<GLuint, bool> s_framebufferUnknown;
// Each framebuffer's attachments as the frames set them, and the
// framebuffers the driver found complete with the attachments they had
// then (a key of both), no texture specified again since.
std::unordered_map<GLuint, std::vector<std::pair<GLenum, GLuint>>> s_framebufferAttachments;
std::unordered_set<uint64_t> s_framebufferComplete;
std::unordered_map<uint64_t, SAnswer> s_framebufferIntegers;  // by key and name

uint64_t CompleteKey(GLuint framebuffer) {
    uint64_t h = 0xCBF29CE484222325ull ^ framebuffer;
    const auto it = s_framebufferAttachments.find(framebuffer);
    if (it != s_framebufferAttachments.end())
        for (const auto& [attachment, object] : it->second)
            h = (h ^ (uint64_t(attachment) << 32 | object)) * 0x100000001B3ull;
    return h;
}
GLuint s_windowFramebuffer = 0;  // the framebuffer that is the window

// The GL state a frame follows (its bindings, switches and masks).
struct SGLState {
    GLuint framebuffer = 0, readFramebuffer = 0, arrayBuffer = 0;
    GLuint units[kUnits] = {};
    int activeUnit = 0;
    bool scissor = false, depthTest = false, stencilTest = false, depthMask = true;
    GLint scissorBox[4] = {};
    GLint viewport[4] = {};
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLuint stencilMask = ~GLuint(0);
    bool attribEnabled[kAttribs] = {};
};

// The frame, its GL state as it has left it so far among the rest.
struct SFrame : SGLState {
    bool active = false;     // inside a frame
    bool recording = false;  // its calls are being recorded (not yet run directly)
    bool closed = true;      // self-contained so far
    // Self-contained so far but for targets it draws over without clearing
    // them first (and reads back after): its result then depends only on
    // what those targets held when it began.
    bool overDirty = true;
    // This frame's recording and the last frame's. While the recording is
    // the start of the last one it is compared as it is made and not
    // written (its bytes are last's first `matched`); from the first byte
    // that differs, last's start is copied to `calls` and the rest written
    // after it.
    SCallBytes calls, last;
    bool matching = true;
    size_t matched = 0;
    size_t run = 0;  // bytes of the recording already made
    bool ranEarly = false;  // some were made before the frame's end: it cannot be left out
    bool assumedErrors = false;  // error checks answered before their calls were made
    // What each query of the recording answered, in order (this frame's,
    // the last frame's).
    std::vector<SAnswer> answers, lastAnswers;
    int runs = 0;  // executed frames in a row, the last included, recording `last`
    uint64_t number = 0;  // frames begun
    bool disturbed = true;
    int width = 0, height = 0;
    SClientAttrib attribs[kAttribs];
    uint32_t attribsGiven = 0;  // bit i: attribs[i] may differ from {} (only those are emptied)
    SFewMap<ETarget> targets;                // Untouched when not there
    SFewMap<std::pair<int, int>> bands;      // rows lo..hi of each Covering target
    SFewMap<uint8_t> depthCleared;           // bit 1: depth, bit 2: stencil
    // The targets that frames drawing over them left as they were: the
    // targets of the last executed frame that drew over some, and a digest
    // of each one's pixels after it. `dirtyKept`: the same frame executed
    // twice in a row left every one of them with the same pixels, so
    // executing it again would change nothing.
    std::vector<GLuint> dirtyTargets;
    std::vector<uint64_t> dirtyDigests;
    bool dirtyKept = false;
    SFrameReplayCounts counts;
};
SFrame s_frame;

// The frame is not self-contained: its result depends on more than its
// calls and the targets it draws over.
void Open() {
    s_frame.closed = false;
    s_frame.overDirty = false;
}

// The GL state a recorded frame began from, as ReadStartState read it. While
// nothing reaches the driver (a frame left out executes nothing) the next
// frame begins from the same state: it is taken from here, not read again.
SGLState s_start;
bool s_startKnown = false;  // s_start is the driver's state still

// Counts the occasions on which calls may have reached the driver through
// the table (made at once, executed) or the window was disturbed.
uint64_t s_driverCalls = 0;

// ---- Recording ------------------------------------------------------------------

// The recording so far: its bytes and their count.
const uint8_t* RecordedData() { return s_frame.matching ? s_frame.last.data() : s_frame.calls.data(); }
size_t RecordedSize() { return s_frame.matching ? s_frame.matched : s_frame.calls.size(); }

// Adds `size` bytes to the recording.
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

// PutBytes for a size known when compiling: the usual case, a call the
// same as the last frame's, is compared in line.
template <size_t N>
void PutFixed(const void* bytes) {
    SFrame& f = s_frame;
    if (f.matching && N <= f.last.size() - f.matched && std::memcmp(f.last.data() + f.matched, bytes, N) == 0) {
        f.matched += N;
        return;
    }
    PutBytes(bytes, N);
}

template <typename T>
void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    PutFixed<sizeof(T)>(&value);
}

// Values stored one after another from `at`.
template <typename... T>
void PutAt(uint8_t* at, const T&... values) {
    static_assert((std::is_trivially_copyable_v<T> && ...));
    ((std::memcpy(at, &values, sizeof(T)), at += sizeof(T)), ...);
}

// Values added to the recording one after another, packed.
template <typename... T>
void PutValues(const T&... values) {
    uint8_t bytes[(sizeof(T) + ...)];
    PutAt(bytes, values...);
    PutFixed<sizeof bytes>(bytes);
}

// Empties the frame's recording.
void ClearCalls() {
    s_frame.calls.clear();
    s_frame.run = 0;
    s_frame.matching = true;
    s_frame.matched = 0;
}

// Whether the frame's recording so far is the start of the last frame's.
bool StartsAsLast() { return s_frame.matching; }

// A call: its replay function, its values, then the bytes it points at.
template <typename... T>
void RecordWithBytes(ReplayFn fn, const void* bytes, size_t size, T... values) {
    PutValues(fn, values...);
    PutBytes(bytes, size);
}

template <typename T>
T Take(const uint8_t*& at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

// Makes the recorded calls not made yet.
// The vertices of the calls being executed. The recording goes into an
// array buffer of ours, made for the run at its first interleaved draw, and each
// interleaved draw reads its vertices from there: its vertices stand at a
// multiple of their stride in the recording, so the draws of one layout
// share one set of attribute pointers and differ only in their first
// vertex, and the driver neither uploads nor sets up the arrays for each.
// The runtime's client pointers are not made while recording (the draws that
// read them point the attributes themselves); the end of a run gives them
// back as the runtime left them, with its array buffer.
struct SRunArrays {
    GLuint buffer = 0;
    const uint8_t* base = nullptr;  // the recording of the run
    size_t size = 0;
    bool uploaded = false;
    bool pointed = false;         // the attributes point into the buffer as `layout` says
    std::vector<uint8_t> layout;  // the stride, the origin and the attributes' records
    bool touched = false;         // attributes pointed elsewhere than the runtime had them
    bool owed = false;            // client pointers the runtime gave were not made
};
SRunArrays s_runArrays;

void GiveBackClientPointers() {
    SRunArrays& v = s_runArrays;
    // The buffer lives for one run: no GL object of ours stands between
    // frames (the device counts what is left when it ends).
    if (v.buffer != 0) {
        s_real.glDeleteBuffers(1, &v.buffer);
        v.buffer = 0;
    }
    if (!v.touched && !v.owed) return;
    v.touched = v.owed = v.pointed = false;
    s_real.glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int i = 0; i < kAttribs; ++i) {
        const SClientAttrib& a = s_frame.attribs[i];
        if (a.set && a.client) s_real.glVertexAttribPointer(GLuint(i), a.size, a.type, a.normalised, a.stride, a.pointer);
    }
    s_real.glBindBuffer(GL_ARRAY_BUFFER, s_frame.arrayBuffer);
}

void RunPending() {
    SFrame& f = s_frame;
    const uint8_t* at = RecordedData() + f.run;
    const uint8_t* end = RecordedData() + RecordedSize();
    if (at < end) {
        s_startKnown = false;
        ++s_driverCalls;
    }
    s_runArrays.base = RecordedData();
    s_runArrays.size = RecordedSize();
    s_runArrays.uploaded = false;
    while (at < end) {
        const ReplayFn fn = Take<ReplayFn>(at);
        at = fn(at);
    }
    f.run = RecordedSize();
    GiveBackClientPointers();
}

// The recording so far is executed; the frame's remaining calls run
// directly and the frame will be presented.
void RunRecorded() {
    if (!s_frame.recording) return;
    s_startKnown = false;  // direct calls follow
    s_frame.recording = false;
    Open();
    RunPending();
    ClearCalls();
}

// A GL call made outside the frame's recording: calls before it run first.
void Direct() {
    s_startKnown = false;
    ++s_driverCalls;
    if (s_frame.recording) RunRecorded();
    if (!s_frame.active) s_frame.disturbed = true;
}

bool Recording() {
    if (s_frame.recording && RecordedSize() > kRecordLimit) RunRecorded();
    return s_frame.recording;
}

// ---- Generic entries -------------------------------------------------------------

template <auto Member>
struct Entry;

template <typename R, typename... A, R (*GLEntryPoints::*Member)(A...)>
struct Entry<Member> {
    static const uint8_t* Run(const uint8_t* at) {
        std::tuple<A...> args{Take<A>(at)...};  // braces: in order
        std::apply(s_real.*Member, args);
        return at;
    }
    static void Record(A... args) {
        PutValues(ReplayFn(&Run), args...);
    }
    // A setter of absolute state: recorded while recording, else direct.
    static R Deferred(A... args) {
        if constexpr (std::is_void_v<R>) {
            if (Recording()) {
                Record(args...);
                return;
            }
        }
        Direct();
        return (s_real.*Member)(args...);
    }
    // Needs its effect or result at once.
    static R Immediate(A... args) {
        Direct();
        return (s_real.*Member)(args...);
    }
};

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

// Records a query: its replay function, its answer slot, then `values`.
template <typename... T>
void RecordQuery(ReplayFn fn, T... values) {
    PutValues(fn, s_frame.answers.size(), values...);
    s_frame.answers.emplace_back();
}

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
    if (s_framebufferComplete.count(CompleteKey(framebuffer)) != 0) {
        s_frame.answers.back() = complete;
        return GL_FRAMEBUFFER_COMPLETE;
    }
    const GLenum status = GLenum(Answer(&complete).values[0]);
    if (status == GL_FRAMEBUFFER_COMPLETE) s_framebufferComplete.insert(CompleteKey(framebuffer));
    return status;
}

// How many integers a state query answered inside frames gives (0: any
// other name, asked at once).
int IntegerQueryCount(GLenum name) {
    switch (name) {
    case GL_VIEWPORT:
    case GL_SCISSOR_BOX: return 4;
    case GL_SAMPLE_BUFFERS:
    case GL_SAMPLES:
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
    case GL_ALPHA_BITS: return 1;
    default: return 0;
    }
}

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
    if (const auto it = s_framebufferIntegers.find(key); it != s_framebufferIntegers.end()) {
        s_frame.answers.back() = it->second;
        std::copy_n(it->second.values, count, data);
        return;
    }
    const SAnswer answer = Answer(nullptr);
    s_framebufferIntegers[key] = answer;
    std::copy_n(answer.values, count, data);
}

// What g_GL holds for an entry while installed: the main thread's calls to
// `Rec` (the recording's entry), any other thread's to the driver.
template <auto Member, auto Rec>
struct Gate;

template <typename R, typename... A, R (*GLEntryPoints::*Member)(A...), R (*Rec)(A...)>
struct Gate<Member, Rec> {
    static R Call(A... args) { return t_recordingThread ? Rec(args...) : (s_real.*Member)(args...); }
};

template <auto Member, auto Rec>
void SetGate() {
    g_GL.*Member = &Gate<Member, Rec>::Call;
}

#define KV_REPLAY_DEFERRED(X)                                                                      \
    X(glHint) X(glDepthRange) X(glClearColor) X(glClearDepth) X(glClearStencil) X(glDepthFunc)     \
    X(glStencilFunc) X(glStencilOp) X(glBlendFunc) X(glBlendFuncSeparate) X(glBlendEquation)       \
    X(glBlendEquationSeparate) X(glBlendColor) X(glAlphaFunc) X(glCullFace) X(glFrontFace)         \
    X(glPolygonMode) X(glLineWidth) X(glPointSize) X(glShadeModel) X(glMatrixMode)                 \
    X(glLoadIdentity) X(glUseProgram) X(glTexParameteri) X(glTexParameterf)          \
    X(glTexEnvi) X(glUniform1i) X(glUniform1f) X(glUniform2f) X(glUniform3f)       \
    X(glUniform4f) X(glPixelStorei)

// ---- Entries that follow state ----------------------------------------------------

ETarget& TargetState(GLuint texture) {
    return s_frame.targets[texture];
}

// The colour texture of a framebuffer (kWindow: the window; 0: not known).
GLuint ColourTarget(GLuint framebuffer) {
    if (framebuffer == s_windowFramebuffer) return kWindow;
    if (s_framebufferUnknown.count(framebuffer) != 0) return 0;
    const auto it = s_framebufferColour.find(framebuffer);
    return it == s_framebufferColour.end() ? 0 : it->second;
}

// The colour texture the bound framebuffer draws into.
GLuint BoundTarget() { return ColourTarget(s_frame.framebuffer); }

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

// Whether writes reach every pixel of the bound target.
bool WholeTarget(GLuint target) {
    int width = 0, height = 0;
    if (target == 0 || !TargetSize(target, &width, &height)) return false;
    if (!s_frame.scissor) return true;
    const GLint* b = s_frame.scissorBox;
    return b[0] <= 0 && b[1] <= 0 && b[0] + b[2] >= width && b[1] + b[3] >= height;
}

// A write of part of the bound target (a draw or a partial clear).
void WritePart(GLuint target) {
    if (target == 0) {
        Open();
        return;
    }
    ETarget& state = TargetState(target);
    if (state == ETarget::Untouched || state == ETarget::Covering) state = ETarget::Dirty;
    if (state == ETarget::Read) Open();
}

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

void ApplyCapability(GLenum cap, bool on) {
    if (cap == GL_SCISSOR_TEST) s_frame.scissor = on;
    if (cap == GL_DEPTH_TEST) s_frame.depthTest = on;
    if (cap == GL_STENCIL_TEST) s_frame.stencilTest = on;
}

// The capabilities the frame follows are answered from what it followed.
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

void RecScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    Entry<&GLEntryPoints::glScissor>::Deferred(x, y, width, height);
    s_frame.scissorBox[0] = x;
    s_frame.scissorBox[1] = y;
    s_frame.scissorBox[2] = width;
    s_frame.scissorBox[3] = height;
}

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

// ---- Damage -----------------------------------------------------------------------
//  D1. Every write of a frame into a framebuffer (a draw, a clear, a copy) is
//      kept as a hash of what made it (the back end's note, the framebuffer,
//      the textures bound, viewport, scissor and masks) and the box of
//      pixels it may change; a write the back end left no note for makes its
//      framebuffer unknown for the frame.
//  D2. Each texture's changed box is the union of the writes into it, or the
//      whole texture for an upload.
//  D3. A framebuffer whose frame begins by setting all of it, as the last
//      frame's did (a clear or fill of all its colour, after any clears of
//      all of its depth or stencil; the depth and stencil cleared there too
//      when a write tests them), and whose writes are known in both frames, changes
//      only inside its damage: the boxes of writes that differ between the
//      two frames (past their common start and end; paired one to one when
//      the middle counts agree) and, for writes alike in both, the part of
//      their box that shows a texture's changed box of either frame. Every
//      pixel outside it is written by the same writes in the same order from
//      the same texels, so the frame executes with its writes into that
//      framebuffer cut to the damage (scissored) and keeps the rest as the
//      last frame left it. The window's own buffer is not kept between
//      presents: it is always drawn whole.

struct SBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    void Add(const SBox& b) {
        if (b.Empty()) return;
        if (Empty()) {
            *this = b;
            return;
        }
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    SBox Cut(const SBox& b) const {
        SBox c{std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
        return c.Empty() ? SBox{} : c;
    }
    int64_t Area() const { return Empty() ? 0 : int64_t(x1 - x0) * int64_t(y1 - y0); }
    bool operator==(const SBox&) const = default;
};

// Damage as a few boxes that do not overlap (each pixel in one at most, so
// that a write drawn once per box draws each pixel once): a box added joins
// the ones near it, and past kMost boxes the two whose join grows least are
// joined.
struct SBoxes {
    static constexpr size_t kMost = 8;
    static constexpr int kNear = 8;  // boxes closer than this are joined
    std::vector<SBox> boxes;

    static bool Near(const SBox& a, const SBox& b) {
        return a.x0 < b.x1 + kNear && b.x0 < a.x1 + kNear && a.y0 < b.y1 + kNear && b.y0 < a.y1 + kNear;
    }
    void Add(const SBox& b) {
        if (b.Empty()) return;
        boxes.push_back(b);
        Settle(boxes.size() - 1);
        while (boxes.size() > kMost) {
            size_t bi = 0, bj = 1;
            int64_t least = INT64_MAX;
            for (size_t i = 0; i < boxes.size(); ++i)
                for (size_t j = i + 1; j < boxes.size(); ++j) {
                    SBox u = boxes[i];
                    u.Add(boxes[j]);
                    const int64_t growth = u.Area() - boxes[i].Area() - boxes[j].Area();
                    if (growth < least) least = growth, bi = i, bj = j;
                }
            boxes[bi].Add(boxes[bj]);
            boxes.erase(boxes.begin() + std::ptrdiff_t(bj));
            Settle(bi);
        }
    }
    // Joins box `at` with every box near it, until none is.
    void Settle(size_t at) {
        for (size_t i = 0; i < boxes.size();) {
            if (i == at || !Near(boxes[i], boxes[at])) {
                ++i;
                continue;
            }
            boxes[at].Add(boxes[i]);
            boxes.erase(boxes.begin() + std::ptrdiff_t(i));
            if (i < at) --at;
            i = 0;
        }
    }
    SBox Bound() const {
        SBox b;
        for (const SBox& x : boxes) b.Add(x);
        return b;
    }
    int64_t Area() const {
        int64_t a = 0;
        for (const SBox& x : boxes) a += x.Area();
        return a;
    }
    void CutTo(const SBox& c) {
        for (SBox& x : boxes) x = x.Cut(c);
        std::erase_if(boxes, [](const SBox& x) { return x.Empty(); });
    }
};

struct SWrite {
    uint64_t hash = 0;
    SBox box;
    GLuint texture = 0;  // sampled on the first unit (0 none)
    bool sampledOthers = false;  // textures on other units too
    bool mapped = false;  // texel (x, y) shows at map[0] * x + map[1], map[2] * y + map[3]
    float map[4] = {};
    bool clear = false;
    GLbitfield clearBits = 0;
    bool fills = false;  // writes every pixel of its box whatever it held
    // Its pieces (N6 of the draw notes) in its target's list: [piecesBegin,
    // piecesEnd), none when it is not noted piece by piece.
    uint32_t piecesBegin = 0, piecesEnd = 0;
};

// A piece of a write: the hash of its vertices and of the write's state and
// bindings, and the box it may change.
struct SPiece {
    uint64_t hash = 0;
    SBox box;
};

struct STargetWrites {
    std::vector<SWrite> writes;
    std::vector<SPiece> pieces;
    bool unknown = false;
    bool depthUsed = false;  // some write tested depth or stencil
    int width = 0, height = 0;
};

struct SDamage {
    SFewMap<STargetWrites> now, last;  // by framebuffer
    SFewMap<SBox> dirtyNow, dirtyLast;  // by texture
    SFewMap<SBox> clips;  // by framebuffer: what the executing frame writes there
    SFewMap<std::vector<SBox>> clipBoxes;  // by framebuffer: the clip as separate boxes
    uint64_t noteSeen = 0;
    uint64_t unique = 0;
};
SDamage s_damage;

// What D4 (below) knows of a framebuffer drawn over.
struct SDrawnOver {
    uint64_t digest = 0;
    bool digested = false;  // `digest` is of the pixels as they stand
    bool kept = false;      // the writes of hash `writes` leave them as they are
    uint64_t writes = 0;
    // A framebuffer whose pixels the frames keep changing is read back less
    // often: after `misses` digests in a row that found it changed, it rests
    // `rest` executed frames undigested (it is then never taken as kept, so
    // its writes are made), then two digests in a row tell again.
    int misses = 0;
    int rest = 0;
};
constexpr int kDigestMissesBeforeRest = 3, kLongestDigestRest = 16;
SFewMap<SDrawnOver> s_drawnOver;  // by framebuffer
std::vector<GLuint> s_drawnOverCut;  // this frame's framebuffers whose writes are left out

// An upload into `texture`: the framebuffers drawing into it hold what no
// frame drew.
void ForgetDrawnOverTexture(GLuint texture) {
    for (const auto& entry : s_drawnOver)
        if (ColourTarget(entry.first) == texture) s_drawnOver[entry.first] = {};
}

bool DigestTargets(const std::vector<GLuint>& targets, std::vector<uint64_t>* digests);

constexpr SBox kAll{-(1 << 24), -(1 << 24), 1 << 24, 1 << 24};

uint64_t MixHash(uint64_t h, const void* bytes, size_t size) { return DrawNote_Mix(h, bytes, size); }
template <typename T>
uint64_t MixHashOf(uint64_t h, const T& v) {
    return MixHash(h, &v, sizeof v);
}

// A texture changed wholly (an upload into the one bound).
void DirtyBoundTexture() {
    GLint texture = 0;
    s_real.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    if (texture != 0) s_damage.dirtyNow[GLuint(texture)] = kAll;
    if (texture != 0) ForgetDrawnOverTexture(GLuint(texture));
}

// D1 for a draw or clear of the bound framebuffer; `note` says whether the
// back end describes it.
void NoteWrite(bool clear, GLbitfield clearBits) {
    SFrame& f = s_frame;
    SDamage& d = s_damage;
    const GLuint framebuffer = f.framebuffer;
    STargetWrites& t = d.now[framebuffer];
    const GLuint colour = ColourTarget(framebuffer);
    if (!TargetSize(colour, &t.width, &t.height)) t.unknown = true;
    const SDrawNote& n = g_DrawNote;
    const bool fresh = n.serial != d.noteSeen && n.clear == clear;
    d.noteSeen = n.serial;
    SBox cut{0, 0, t.width, t.height};
    if (f.scissor) cut = cut.Cut({f.scissorBox[0], f.scissorBox[1], f.scissorBox[0] + f.scissorBox[2],
                                   f.scissorBox[1] + f.scissorBox[3]});
    SWrite w;
    w.clear = clear;
    w.clearBits = clearBits;
    if (f.depthTest || f.stencilTest) t.depthUsed = true;
    uint64_t h = fresh ? n.hash : MixHashOf(0x9E3779B97F4A7C15ull, ++d.unique);
    if (!fresh) t.unknown = true;
    if (fresh && !n.opaque) h = MixHashOf(h, ++d.unique);
    const int samplers = fresh ? std::clamp(n.samplers, 0, kUnits) : kUnits;
    // What the write's state and bindings add to a hash.
    const auto bindings = [&](uint64_t k) {
        k = MixHashOf(k, framebuffer);
        k = MixHashOf(k, colour);
        k = MixHash(k, f.units, sizeof(GLuint) * size_t(samplers));
        k = MixHashOf(k, f.scissor);
        if (f.scissor) k = MixHash(k, f.scissorBox, sizeof f.scissorBox);
        k = MixHash(k, f.viewport, sizeof f.viewport);
        k = MixHash(k, f.colourMask, sizeof f.colourMask);
        k = MixHashOf(k, f.depthMask);
        k = MixHashOf(k, f.depthTest);
        k = MixHashOf(k, f.stencilTest);
        return MixHashOf(k, f.stencilMask);
    };
    w.hash = bindings(h);
    const GLint* v = f.viewport;
    SBox box = clear ? cut : SBox{v[0], v[1], v[0] + v[2], v[1] + v[3]};
    if (fresh && !clear && n.bounded) {
        // Device coordinates to pixels, two pixels of margin for lines,
        // points and rounding.
        const float sx = float(v[2]) * 0.5f, sy = float(v[3]) * 0.5f;
        const SBox drawn{int(std::floor(float(v[0]) + (n.ndc[0] + 1) * sx)) - 2,
                         int(std::floor(float(v[1]) + (n.ndc[1] + 1) * sy)) - 2,
                         int(std::ceil(float(v[0]) + (n.ndc[2] + 1) * sx)) + 2,
                         int(std::ceil(float(v[1]) + (n.ndc[3] + 1) * sy)) + 2};
        box = box.Cut(drawn);
        const GLboolean* m = f.colourMask;
        w.fills = n.fills && m[0] && m[1] && m[2] && m[3] && !f.depthTest && !f.stencilTest &&
                  float(v[0]) + (n.ndc[0] + 1) * sx <= 0 && float(v[1]) + (n.ndc[1] + 1) * sy <= 0 &&
                  float(v[0]) + (n.ndc[2] + 1) * sx >= float(t.width) &&
                  float(v[1]) + (n.ndc[3] + 1) * sy >= float(t.height);
        w.texture = samplers > 0 ? f.units[0] : 0;
        for (int u = 1; u < samplers; ++u) w.sampledOthers |= f.units[u] != 0;
        int tw = 0, th = 0;
        if (n.mapped && w.texture != 0 && TargetSize(w.texture, &tw, &th) && tw > 0 && th > 0) {
            w.mapped = true;
            w.map[0] = n.map[0] * sx / float(tw);
            w.map[1] = float(v[0]) + (n.map[1] + 1) * sx;
            w.map[2] = n.map[2] * sy / float(th);
            w.map[3] = float(v[1]) + (n.map[3] + 1) * sy;
        }
    } else if (!clear) {
        for (int u = 0; u < samplers; ++u) w.sampledOthers |= f.units[u] != 0;
    }
    w.box = box.Cut(cut);
    if (fresh && !clear && n.bounded && n.opaque && !n.pieces.empty()) {
        const uint64_t state = bindings(n.state);
        const float sx = float(v[2]) * 0.5f, sy = float(v[3]) * 0.5f;
        w.piecesBegin = uint32_t(t.pieces.size());
        for (const SDrawPiece& p : n.pieces) {
            const SBox drawn{int(std::floor(float(v[0]) + (p.ndc[0] + 1) * sx)) - 2,
                             int(std::floor(float(v[1]) + (p.ndc[1] + 1) * sy)) - 2,
                             int(std::ceil(float(v[0]) + (p.ndc[2] + 1) * sx)) + 2,
                             int(std::ceil(float(v[1]) + (p.ndc[3] + 1) * sy)) + 2};
            t.pieces.push_back({MixHashOf(state, p.hash), w.box.Cut(drawn)});
        }
        w.piecesEnd = uint32_t(t.pieces.size());
    }
    t.writes.push_back(w);
    if (colour != 0 && colour != kWindow) d.dirtyNow[colour].Add(w.box.Empty() ? SBox{} : w.box);
}

// D1 for a copy from the read framebuffer into the bound one.
void NoteBlit(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
              GLint dstY1, GLbitfield mask) {
    SFrame& f = s_frame;
    SDamage& d = s_damage;
    STargetWrites& t = d.now[f.framebuffer];
    const GLuint colour = ColourTarget(f.framebuffer);
    if (!TargetSize(colour, &t.width, &t.height)) t.unknown = true;
    const GLuint source = ColourTarget(f.readFramebuffer);
    if (source == 0 || source == kWindow || (mask & ~GLbitfield(GL_COLOR_BUFFER_BIT)) != 0) t.unknown = true;
    SBox cut{0, 0, t.width, t.height};
    if (f.scissor) cut = cut.Cut({f.scissorBox[0], f.scissorBox[1], f.scissorBox[0] + f.scissorBox[2],
                                   f.scissorBox[1] + f.scissorBox[3]});
    SWrite w;
    const GLint args[9] = {srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, GLint(mask)};
    uint64_t h = MixHash(0x3C6EF372FE94F82Bull, args, sizeof args);
    h = MixHashOf(h, f.framebuffer);
    h = MixHashOf(h, colour);
    h = MixHashOf(h, source);
    h = MixHashOf(h, f.scissor);
    if (f.scissor) h = MixHash(h, f.scissorBox, sizeof f.scissorBox);
    h = MixHash(h, f.colourMask, sizeof f.colourMask);
    w.hash = h;
    w.box = SBox{std::min(dstX0, dstX1), std::min(dstY0, dstY1), std::max(dstX0, dstX1), std::max(dstY0, dstY1)}.Cut(cut);
    w.texture = source == kWindow ? 0 : source;
    if (srcX1 != srcX0 && srcY1 != srcY0 && source != 0 && source != kWindow) {
        w.mapped = true;
        w.map[0] = float(dstX1 - dstX0) / float(srcX1 - srcX0);
        w.map[1] = float(dstX0) - w.map[0] * float(srcX0);
        w.map[2] = float(dstY1 - dstY0) / float(srcY1 - srcY0);
        w.map[3] = float(dstY0) - w.map[2] * float(srcY0);
    }
    t.writes.push_back(w);
    if (colour != 0 && colour != kWindow) d.dirtyNow[colour].Add(w.box);
}

// What texture `texture` changed by in this frame and the last (empty: not).
SBox TextureChange(GLuint texture) {
    SBox b;
    if (const SBox* now = s_damage.dirtyNow.Find(texture)) b.Add(*now);
    if (const SBox* last = s_damage.dirtyLast.Find(texture)) b.Add(*last);
    return b;
}

// Where a write alike in both frames may show something else (D3).
SBox AlikeDamage(const SWrite& w) {
    if (w.clear || w.fills || w.box.Empty()) return {};
    if (w.sampledOthers) return w.box;
    if (w.texture == 0) return {};
    const SBox changed = TextureChange(w.texture);
    if (changed.Empty()) return {};
    if (!w.mapped) return w.box;
    const float ax = w.map[0] * float(changed.x0) + w.map[1], bx = w.map[0] * float(changed.x1) + w.map[1];
    const float ay = w.map[2] * float(changed.y0) + w.map[3], by = w.map[2] * float(changed.y1) + w.map[3];
    const SBox shown{int(std::floor(std::min(ax, bx))) - 2, int(std::floor(std::min(ay, by))) - 2,
                     int(std::ceil(std::max(ax, bx))) + 2, int(std::ceil(std::max(ay, by))) + 2};
    return w.box.Cut(shown);
}

// Marks in keptA and keptB the elements of a longest common subsequence
// of a (n of them) and b (m), found by the greedy walk of the edit graph
// that stops after the fewest insertions and deletions; false when more than
// `limit` would be needed.
bool CommonSubsequence(const uint64_t* a, int n, const uint64_t* b, int m, int limit, std::vector<uint8_t>& keptA,
                       std::vector<uint8_t>& keptB) {
    keptA.assign(size_t(n), 0);
    keptB.assign(size_t(m), 0);
    const int most = std::min(limit, n + m);
    const int offset = most + 1;
    static std::vector<int> v, trace;  // the furthest x of each diagonal; v after each step d
    v.assign(size_t(2 * most + 3), 0);
    trace.clear();
    int steps = -1;
    for (int d = 0; d <= most && steps < 0; ++d) {
        for (int k = -d; k <= d; k += 2) {
            int x = k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)])
                        ? v[size_t(offset + k + 1)]
                        : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) ++x, ++y;
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) steps = d;
        }
        trace.insert(trace.end(), v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    if (steps < 0) return false;
    // Back from the end: each step's diagonal run is common to both.
    int x = n, y = m;
    for (int d = steps; d >= 0; --d) {
        int px = 0, py = 0;
        if (d > 0) {
            const int* prev = trace.data() + size_t((d - 1) * (d - 1)) + size_t(d - 1);  // k = 0 of step d - 1
            const int k = x - y;
            const int pk = k == -d || (k != d && prev[k - 1] < prev[k + 1]) ? k + 1 : k - 1;
            px = prev[pk];
            py = px - pk;
            // The run after the step starts at the step's end.
            const int sx = pk == k + 1 ? px : px + 1, sy = sx - k;
            while (x > sx && y > sy) {
                --x, --y;
                keptA[size_t(x)] = keptB[size_t(y)] = 1;
            }
        } else {
            while (x > 0 && y > 0) {
                --x, --y;
                keptA[size_t(x)] = keptB[size_t(y)] = 1;
            }
        }
        x = px;
        y = py;
    }
    return true;
}

// Writes [beginA, endA) of the last frame's and [beginB, endB) of this
// frame's into a framebuffer, taken as the sequences of what they draw one
// after another (a write noted piece by piece: its pieces; any other write:
// itself). A pixel outside every element that is not common to both
// sequences is drawn by the same elements in the same order in both frames:
// the damage is the boxes of the others, and where a common one shows a
// changed texture (D3). False when the sequences differ too much to say.
bool PieceDamage(const STargetWrites& last, size_t beginA, size_t endA, const STargetWrites& now, size_t beginB,
                 size_t endB, SBoxes* damage) {
    struct SElement {
        uint64_t hash;
        SBox box;
        uint32_t write;
    };
    static std::vector<SElement> elementsA, elementsB;
    static std::vector<uint64_t> hashesA, hashesB;
    static std::vector<uint8_t> keptA, keptB;
    const auto gather = [](const STargetWrites& t, size_t begin, size_t end, std::vector<SElement>& elements,
                           std::vector<uint64_t>& hashes) {
        elements.clear();
        hashes.clear();
        for (size_t i = begin; i < end; ++i) {
            const SWrite& w = t.writes[i];
            if (w.piecesEnd == w.piecesBegin) {
                elements.push_back({w.hash, w.box, uint32_t(i)});
                continue;
            }
            for (uint32_t p = w.piecesBegin; p < w.piecesEnd; ++p)
                elements.push_back({t.pieces[p].hash, t.pieces[p].box, uint32_t(i)});
        }
        for (const SElement& e : elements) hashes.push_back(e.hash);
    };
    gather(last, beginA, endA, elementsA, hashesA);
    gather(now, beginB, endB, elementsB, hashesB);
    // A few hundred edits: a walk of a few hundred diagonals.
    constexpr int kEditLimit = 256;
    if (!CommonSubsequence(hashesA.data(), int(hashesA.size()), hashesB.data(), int(hashesB.size()), kEditLimit,
                           keptA, keptB))
        return false;
    for (size_t i = 0; i < elementsA.size(); ++i)
        if (!keptA[i]) damage->Add(elementsA[i].box);
    for (size_t i = 0; i < elementsB.size(); ++i) {
        const SElement& e = elementsB[i];
        damage->Add(keptB[i] ? AlikeDamage(now.writes[e.write]).Cut(e.box) : e.box);
    }
    return true;
}

// The writes that a framebuffer's frame begins with to set all of it (D3):
// clears of all of its depth or stencil, then a clear or fill of all its
// colour; their count (0: the frame does not begin so), and in *cleared the
// buffers those clears set.
size_t WholeStart(const STargetWrites& t, GLbitfield* cleared) {
    const SBox whole{0, 0, t.width, t.height};
    GLbitfield bits = 0;
    for (size_t i = 0; i < t.writes.size(); ++i) {
        const SWrite& w = t.writes[i];
        if (w.box != whole) return 0;
        if (w.clear) bits |= w.clearBits;
        if (w.clear ? (w.clearBits & GL_COLOR_BUFFER_BIT) != 0 : w.fills) {
            *cleared = bits;
            return i + 1;
        }
        if (!w.clear) return 0;
    }
    return 0;
}

// D3 for one framebuffer; false when it must be drawn whole.
bool TargetDamage(const STargetWrites& t, const STargetWrites& l, SBoxes* damage) {
    if (t.unknown || l.unknown || t.width != l.width || t.height != l.height || t.writes.empty() || l.writes.empty())
        return false;
    const SBox whole{0, 0, t.width, t.height};
    GLbitfield cleared = 0;
    const size_t start = WholeStart(t, &cleared);
    if (start == 0 || start > l.writes.size()) return false;
    for (size_t i = 0; i < start; ++i)
        if (t.writes[i].hash != l.writes[i].hash) return false;
    constexpr GLbitfield kDepthStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    if ((t.depthUsed || l.depthUsed) && (cleared & kDepthStencil) != kDepthStencil) return false;
    const std::vector<SWrite>& a = l.writes;
    const std::vector<SWrite>& b = t.writes;
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head].hash == b[head].hash) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail].hash == b[b.size() - 1 - tail].hash)
        ++tail;
    SBoxes& d = *damage;
    d.boxes.clear();
    for (size_t i = 0; i < head; ++i) d.Add(AlikeDamage(b[i]));
    for (size_t i = 0; i < tail; ++i) d.Add(AlikeDamage(b[b.size() - 1 - i]));
    const size_t midA = a.size() - head - tail, midB = b.size() - head - tail;
    if (midA + midB != 0 && PieceDamage(l, head, head + midA, t, head, head + midB, &d)) {
        d.CutTo(whole);
        return d.Area() * 10 < whole.Area() * 9;
    }
    for (size_t i = 0; i < midB; ++i) {
        const SWrite& now = b[head + i];
        if (midA == midB && a[head + i].hash == now.hash) {
            d.Add(AlikeDamage(now));
        } else {
            d.Add(now.box);
            if (midA == midB) d.Add(a[head + i].box);
        }
    }
    if (midA != midB)
        for (size_t i = 0; i < midA; ++i) d.Add(a[head + i].box);
    d.CutTo(whole);
    // A cut that spares little is not worth its scissor changes.
    return d.Area() * 10 < whole.Area() * 9;
}

// ---- Targets drawn over alike --------------------------------------------------------
//  D4. A framebuffer that frames draw into without clearing it first (a
//      surface that widgets stamp themselves into every frame) keeps its
//      pixels when the writes of a frame, executed from them, left them as
//      they were (a digest of its pixels after each executed frame, the one
//      before it taken with nothing else writing it between). While the next
//      frames make the same writes, from textures that do not change in
//      them, executing the writes again would change nothing: they are left
//      out, the framebuffer cut to nothing. An upload into its texture, a
//      disturbance or a frame not cut to its damage forgets what is known.


uint64_t WritesHash(const STargetWrites& t) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const SWrite& w : t.writes) h = MixHashOf(h, w.hash);
    return h;
}

// Whether the writes of `t` are known well enough to stand for what they do
// to the framebuffer from its pixels: every one noted, no depth or stencil
// test, each sampling at most the first unit, from a texture this frame
// does not change.
bool WritesRepeatable(const STargetWrites& t) {
    if (t.unknown || t.depthUsed || t.writes.empty()) return false;
    for (const SWrite& w : t.writes) {
        if (w.sampledOthers) return false;
        if (w.texture == 0) continue;
        const SBox* changed = s_damage.dirtyNow.Find(w.texture);
        if (changed != nullptr && !changed->Empty()) return false;
    }
    return true;
}

// After an executed frame: the digests of the framebuffers drawn over that
// it wrote, and whether their writes kept them.
void FollowDrawnOver(bool cut) {
    if (!cut) {
        s_drawnOver.clear();
        return;
    }
    static std::vector<GLuint> framebuffers, textures;
    static std::vector<uint64_t> digests;
    framebuffers.clear();
    textures.clear();
    for (const auto& [framebuffer, t] : s_damage.now) {
        if (framebuffer == s_windowFramebuffer) continue;
        if (s_damage.clips.Find(framebuffer) != nullptr) {
            // Cut to its damage, it was drawn again in part: only a
            // framebuffer whose writes were left out stays as it was.
            if (std::find(s_drawnOverCut.begin(), s_drawnOverCut.end(), framebuffer) == s_drawnOverCut.end())
                s_drawnOver.erase(framebuffer);
            continue;
        }
        const GLuint colour = ColourTarget(framebuffer);
        if (colour == 0 || colour == kWindow) continue;
        GLbitfield cleared = 0;
        if (WholeStart(t, &cleared) != 0 || !WritesRepeatable(t)) {
            s_drawnOver.erase(framebuffer);
            continue;
        }
        if (const SDrawnOver* known = s_drawnOver.Find(framebuffer); known != nullptr && known->rest > 0) {
            SDrawnOver& resting = s_drawnOver[framebuffer];
            --resting.rest;
            resting.digested = resting.kept = false;
            continue;
        }
        framebuffers.push_back(framebuffer);
        textures.push_back(colour);
    }
    if (framebuffers.empty()) return;
    if (!DigestTargets(textures, &digests)) {
        for (GLuint framebuffer : framebuffers) s_drawnOver.erase(framebuffer);
        return;
    }
    for (size_t i = 0; i < framebuffers.size(); ++i) {
        SDrawnOver& state = s_drawnOver[framebuffers[i]];
        state.kept = state.digested && state.digest == digests[i];
        if (state.kept) {
            state.misses = 0;
        } else if (state.digested && ++state.misses >= kDigestMissesBeforeRest) {
            state.rest = std::min(state.misses - kDigestMissesBeforeRest + 1, kLongestDigestRest);
        }
        state.writes = WritesHash(*s_damage.now.Find(framebuffers[i]));
        state.digest = digests[i];
        state.digested = true;
    }
}

// D4 for one framebuffer in FindClips: its writes left out.
bool DrawnOverKept(GLuint framebuffer, const STargetWrites& t) {
    const SDrawnOver* state = s_drawnOver.Find(framebuffer);
    if (state == nullptr || !state->kept || !WritesRepeatable(t) || state->writes != WritesHash(t)) return false;
    // Nothing else writes its texture in the frame.
    const GLuint colour = ColourTarget(framebuffer);
    for (const auto& entry : s_damage.now)
        if (entry.first != framebuffer && ColourTarget(entry.first) == colour) return false;
    if (std::find(s_drawnOverCut.begin(), s_drawnOverCut.end(), framebuffer) == s_drawnOverCut.end())
        s_drawnOverCut.push_back(framebuffer);
    return true;
}

void FindClips() {
    SDamage& d = s_damage;
    d.clips.clear();
    s_drawnOverCut.clear();
    // A cut target changes only inside its cut: the textures drawn from it
    // change by that much. Targets drawn from others are cut again with
    // what those cuts left changed (a few rounds: chains are short).
    for (int round = 0; round < 3; ++round) {
        bool changed = false;
        for (const auto& [framebuffer, t] : d.now) {
            if (framebuffer == s_windowFramebuffer) continue;
            const STargetWrites* l = d.last.Find(framebuffer);
            SBoxes boxes;
            if (l == nullptr || !TargetDamage(t, *l, &boxes)) {
                if (!DrawnOverKept(framebuffer, t)) continue;
                boxes.boxes.clear();
            }
            const SBox damage = boxes.Bound();
            if (d.clips.Find(framebuffer) == nullptr) changed = true;
            SBox& clip = d.clips[framebuffer];
            if (!(clip == damage)) changed = true;
            clip = damage;
            d.clipBoxes[framebuffer] = std::move(boxes.boxes);
            const GLuint colour = ColourTarget(framebuffer);
            if (colour != 0 && colour != kWindow) d.dirtyNow[colour] = damage;
        }
        if (!changed) break;
    }
}

// The frame's writes become the last frame's. A frame left out changed no
// texture: the changes of the last executed frame stay the last ones (what
// the frame's own writes would have changed did not happen).
void EndDamageFrame(bool executed) {
    SDamage& d = s_damage;
    std::swap(d.now, d.last);
    d.now.clear();
    if (executed) std::swap(d.dirtyNow, d.dirtyLast);
    d.dirtyNow.clear();
    d.clips.clear();
    d.clipBoxes.clear();
}

// While a recording executes cut to the clips: the scissor the recording
// asks for, cut to the bound framebuffer's clip.
struct SClipRun {
    GLuint framebuffer = 0;
    bool scissor = false;
    GLint box[4] = {};
    decltype(GLEntryPoints::glEnable) enable = nullptr;
    decltype(GLEntryPoints::glDisable) disable = nullptr;
    decltype(GLEntryPoints::glScissor) scissorBox = nullptr;
    decltype(GLEntryPoints::glBindFramebuffer) bind = nullptr;
    decltype(GLEntryPoints::glDrawArrays) draw = nullptr;
    decltype(GLEntryPoints::glClear) clear = nullptr;
    decltype(GLEntryPoints::glBlitFramebuffer) blit = nullptr;
    SFewMap<uint32_t> next;  // by clipped framebuffer: its writes executed so far
};
SClipRun s_clipRun;

void ApplyClip() {
    SClipRun& r = s_clipRun;
    const SBox* clip = s_damage.clips.Find(r.framebuffer);
    if (clip == nullptr) {
        r.scissorBox(r.box[0], r.box[1], r.box[2], r.box[3]);
        (r.scissor ? r.enable : r.disable)(GL_SCISSOR_TEST);
        return;
    }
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
    for (const SBox& b : *boxes) {
        const SBox c = b.Cut(reach);
        if (c.Empty()) continue;
        r.scissorBox(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
        write();
    }
    ApplyClip();
}
void ClipDraw(GLenum mode, GLint first, GLsizei count) {
    WriteInBoxes([&] { s_clipRun.draw(mode, first, count); });
}
void ClipClear(GLbitfield bits) {
    WriteInBoxes([&] { s_clipRun.clear(bits); });
}
// Copies are made with the clip's bounding box (its write is counted).
void ClipBlit(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
              GLint dstY1, GLbitfield mask, GLenum filter) {
    NextWrite();
    s_clipRun.blit(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}
void ClipBind(GLenum target, GLuint framebuffer) {
    s_clipRun.bind(target, framebuffer);
    if (target != GL_FRAMEBUFFER && target != GL_DRAW_FRAMEBUFFER) return;
    s_clipRun.framebuffer = framebuffer;
    ApplyClip();
}

// Executes the whole recording (nothing of it made yet) with its writes
// into the clipped framebuffers cut to their clips; the scissor is then
// left as the recording set it.
void RunClipped() {
    SClipRun& r = s_clipRun;
    r.enable = s_real.glEnable;
    r.disable = s_real.glDisable;
    r.scissorBox = s_real.glScissor;
    r.bind = s_real.glBindFramebuffer;
    r.draw = s_real.glDrawArrays;
    r.clear = s_real.glClear;
    r.blit = s_real.glBlitFramebuffer;
    r.next.clear();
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
    r.scissorBox(r.box[0], r.box[1], r.box[2], r.box[3]);
    (r.scissor ? r.enable : r.disable)(GL_SCISSOR_TEST);
}

// The level-0 storage of each texture last specified without pixels (the
// render targets' own), its parameters as given.
struct SBlankTexture {
    GLint internal = 0;
    GLsizei width = 0, height = 0;
    GLenum format = 0, type = 0;
};
std::unordered_map<GLuint, SBlankTexture> s_blankTextures;

// The bytes of a pixel uploaded as `format` and `type`; 0 for a pair not
// listed.
size_t UploadPixelBytes(GLenum format, GLenum type) {
    if (type == GL_UNSIGNED_SHORT_4_4_4_4) return 2;
    const size_t channels = format == GL_RED ? 1 : format == GL_RG ? 2 : format == GL_RGBA || format == GL_BGRA ? 4 : 0;
    const size_t bytes = type == GL_UNSIGNED_BYTE ? 1 : type == GL_HALF_FLOAT ? 2 : type == GL_FLOAT ? 4 : 0;
    return channels * bytes;
}

// A clear made directly that sets every pixel of a small target to (0, 0,
// 0, 0) and nothing else (colour mask whole, no scissor, the framebuffer's
// only attachment its colour texture, one specified without pixels), on a
// rasteriser that runs on the CPU, is made by giving the texture its storage
// again from zeros: the pixels are the clear's, and the driver's threads are
// handed no scene for it (one that would also split the scene of the target
// drawn before and after, as a new surface's first clear did). False when
// the clear is to be made as it is.
constexpr size_t kZeroClearBytes = size_t(256) << 10;
bool ClearAsZeros(GLbitfield bits) {
    if (!g_RasterisesOnCpu || (bits & GL_COLOR_BUFFER_BIT) == 0) return false;
    GLint framebuffer = 0;
    s_real.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer == 0 || s_framebufferUnknown.count(GLuint(framebuffer)) != 0) return false;
    const auto colour = s_framebufferColour.find(GLuint(framebuffer));
    if (colour == s_framebufferColour.end()) return false;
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
        if (whole && (s_frame.stencilMask & 0xFF) == 0xFF) cleared |= 2;
    }
}

// A copy between framebuffers: the read framebuffer's colour is sampled;
// the draw framebuffer's is wholly determined by it when the copy covers it
// all (and nothing masks or cuts the writes), else written over in part.
// Depth and stencil copies are not followed.
void RecBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                        GLint dstY1, GLbitfield mask, GLenum filter) {
    if (s_frame.active) NoteBlit(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask);
    if (!Recording()) {
        Direct();
        s_real.glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
        return;
    }
    Entry<&GLEntryPoints::glBlitFramebuffer>::Record(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask,
                                                     filter);
    if ((mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0) Open();
    if ((mask & GL_COLOR_BUFFER_BIT) == 0) return;
    const GLuint source = ColourTarget(s_frame.readFramebuffer);
    const GLuint target = BoundTarget();
    if (source == 0) Open();
    Sample(source, target);
    int width = 0, height = 0;
    const GLboolean* m = s_frame.colourMask;
    const int lo = std::min(dstY0, dstY1), hi = std::max(dstY0, dstY1);
    // Whole rows of the target, every pixel of them written.
    const bool rows = target != 0 && TargetSize(target, &width, &height) && std::min(dstX0, dstX1) <= 0 &&
                      std::max(dstX0, dstX1) >= width && WholeTarget(target) && m[0] && m[1] && m[2] && m[3];
    if (!rows) {
        WritePart(target);
        return;
    }
    ETarget& state = TargetState(target);
    if (state == ETarget::Read) Open();
    if (state == ETarget::Clean || state == ETarget::Dirty) return;  // stays what it was
    // Untouched or Covering: the band grows by copies next to or over it
    // (row by row, either way); when it spans the target, the target is
    // wholly the copies'.
    auto band = std::make_pair(lo, hi);
    if (state == ETarget::Covering) {
        const auto& [bandLo, bandHi] = s_frame.bands[target];
        if (hi < bandLo || lo > bandHi) {
            state = ETarget::Dirty;  // a gap that something else may fill
            return;
        }
        band = {std::min(lo, bandLo), std::max(hi, bandHi)};
    }
    if (band.first <= 0 && band.second >= height) {
        state = ETarget::Clean;
        s_frame.bands.erase(target);
    } else {
        state = ETarget::Covering;
        s_frame.bands[target] = band;
    }
}

void RecBindFramebuffer(GLenum target, GLuint framebuffer) {
    Entry<&GLEntryPoints::glBindFramebuffer>::Deferred(target, framebuffer);
    if (target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER) s_frame.framebuffer = framebuffer;
    if (target == GL_FRAMEBUFFER || target == GL_READ_FRAMEBUFFER) s_frame.readFramebuffer = framebuffer;
}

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
    if (index < kAttribs) s_frame.attribEnabled[index] = true;
}

void RecDisableAttrib(GLuint index) {
    Entry<&GLEntryPoints::glDisableVertexAttribArray>::Deferred(index);
    if (index < kAttribs) s_frame.attribEnabled[index] = false;
}

// Recorded as they are (from a buffer object the pointer is an offset);
// client memory is copied by the draws that read it.
// A pointer into an array buffer, made when executed; the attributes no
// longer point as the run's draws last pointed them.
const uint8_t* RunAttribPointer(const uint8_t* at) {
    at = Entry<&GLEntryPoints::glVertexAttribPointer>::Run(at);
    s_runArrays.pointed = false;
    return at;
}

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

size_t TypeSize(GLenum type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT: return 4;
    default: return 0;
    }
}

// An attribute's pointer parameters as a client draw records them: its
// index, size, type, normalisation, stride and the pointer the runtime gave.
struct SAttribRecord {
    GLuint index;
    GLint size;
    GLenum type;
    GLboolean normalised;
    GLsizei stride;
    const void* pointer;
};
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
void PutAttrib(int index, const SClientAttrib& a) {
    Put(GLuint(index));
    Put(a.size);
    Put(a.type);
    Put(a.normalised);
    Put(a.stride);
    Put(a.pointer);
}

// A draw with client arrays: mode, count, the array buffer bound, the
// attribute count, then per attribute its pointer parameters, the pointer
// the runtime gave and the bytes the draw reads. The draw reads the copies;
// the attributes then point where the runtime had them point.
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
    s_real.glDrawArrays(mode, 0, count);
    const uint8_t* end = at;
    at = first;
    for (int i = 0; i < n; ++i) {
        const SAttribRecord r = TakeAttrib(at);
        at += Take<size_t>(at);
        s_real.glVertexAttribPointer(r.index, r.size, r.type, r.normalised, r.stride, r.pointer);
    }
    if (buffer != 0) s_real.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    return end;
}

// A draw whose client arrays are one interleaved array (the runtime's
// vertices): mode, count, the array buffer bound, the attribute count, the
// shared stride, per attribute its pointer parameters, the pointer the
// runtime gave and its offset into a vertex, then the span's size, the
// padding that puts it at a multiple of the stride, and the span once. Its
// vertices are read from the run's array buffer (SRunArrays).
const uint8_t* RunInterleavedClientDraw(const uint8_t* at) {
    const GLenum mode = Take<GLenum>(at);
    const GLsizei count = Take<GLsizei>(at);
    const GLuint buffer = Take<GLuint>(at);
    const int n = Take<int>(at);
    const GLsizei shared = Take<GLsizei>(at);
    const uint8_t* records = at;
    constexpr size_t kRecord = sizeof(GLuint) + sizeof(GLint) + sizeof(GLenum) + sizeof(GLboolean) + sizeof(GLsizei) +
                               sizeof(const void*) + sizeof(size_t);
    at += size_t(n) * kRecord;
    const size_t bytes = Take<size_t>(at);
    at += Take<uint32_t>(at);
    const uint8_t* data = at;
    SRunArrays& v = s_runArrays;
    if (v.buffer == 0) s_real.glGenBuffers(1, &v.buffer);
    s_real.glBindBuffer(GL_ARRAY_BUFFER, v.buffer);
    if (!v.uploaded) {
        s_real.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size), v.base, GL_STREAM_DRAW);
        v.uploaded = true;
    }
    const size_t offset = size_t(data - v.base);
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

// Calls passing an array of values: the values are recorded with them.
template <auto Member, typename T, int N>
struct ArrayEntry;

template <auto Member, typename T, int N>
const uint8_t* RunArray(const uint8_t* at) {
    const GLint location = Take<GLint>(at);
    const GLsizei count = Take<GLsizei>(at);
    (s_real.*Member)(location, count, reinterpret_cast<const T*>(at));
    return at + size_t(count) * N * sizeof(T);
}

template <auto Member, typename T, int N>
void RecArray(GLint location, GLsizei count, const T* values) {
    if (!Recording() || count < 0 || (count > 0 && values == nullptr)) {
        Direct();
        (s_real.*Member)(location, count, values);
        return;
    }
    RecordWithBytes(&RunArray<Member, T, N>, values, size_t(count) * N * sizeof(T), location, count);
}

template <auto Member, int N>
const uint8_t* RunMatrix(const uint8_t* at) {
    const GLint location = Take<GLint>(at);
    const GLsizei count = Take<GLsizei>(at);
    const GLboolean transpose = Take<GLboolean>(at);
    (s_real.*Member)(location, count, transpose, reinterpret_cast<const GLfloat*>(at));
    return at + size_t(count) * N * N * sizeof(GLfloat);
}

template <auto Member, int N>
void RecMatrix(GLint location, GLsizei count, GLboolean transpose, const GLfloat* values) {
    if (!Recording() || count < 0 || (count > 0 && values == nullptr)) {
        Direct();
        (s_real.*Member)(location, count, transpose, values);
        return;
    }
    RecordWithBytes(&RunMatrix<Member, N>, values, size_t(count) * N * N * sizeof(GLfloat), location, count, transpose);
}

const uint8_t* RunLoadMatrix(const uint8_t* at) {
    s_real.glLoadMatrixf(reinterpret_cast<const GLfloat*>(at));
    return at + 16 * sizeof(GLfloat);
}

void RecLoadMatrixf(const GLfloat* m) {
    if (!Recording() || m == nullptr) {
        Direct();
        s_real.glLoadMatrixf(m);
        return;
    }
    RecordWithBytes(&RunLoadMatrix, m, 16 * sizeof(GLfloat));
}

const uint8_t* RunBufferData(const uint8_t* at) {
    const GLenum target = Take<GLenum>(at);
    const GLsizeiptr size = Take<GLsizeiptr>(at);
    const GLenum usage = Take<GLenum>(at);
    s_real.glBufferData(target, size, at, usage);
    return at + size_t(size);
}

void RecBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (!Recording() || data == nullptr || size < 0 || target != GL_ARRAY_BUFFER) {
        Direct();
        s_real.glBufferData(target, size, data, usage);
        return;
    }
    RecordWithBytes(&RunBufferData, data, size_t(size), target, size, usage);
}

const uint8_t* RunBufferSubData(const uint8_t* at) {
    const GLenum target = Take<GLenum>(at);
    const GLintptr offset = Take<GLintptr>(at);
    const GLsizeiptr size = Take<GLsizeiptr>(at);
    s_real.glBufferSubData(target, offset, size, at);
    return at + size_t(size);
}

void RecBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    if (!Recording() || data == nullptr || size < 0 || target != GL_ARRAY_BUFFER) {
        Direct();
        s_real.glBufferSubData(target, offset, size, data);
        return;
    }
    RecordWithBytes(&RunBufferSubData, data, size_t(size), target, offset, size);
}

// Where draws go: the first colour attachment (or the window's back
// buffer) is what is followed; anything else leaves the frame open.
void RecDrawBuffer(GLenum buffer) {
    Entry<&GLEntryPoints::glDrawBuffer>::Deferred(buffer);
    if (buffer != GL_BACK && buffer != GL_COLOR_ATTACHMENT0) Open();
}

const uint8_t* RunDrawBuffers(const uint8_t* at) {
    const GLsizei n = Take<GLsizei>(at);
    s_real.glDrawBuffers(n, reinterpret_cast<const GLenum*>(at));
    return at + size_t(n) * sizeof(GLenum);
}

void RecDrawBuffers(GLsizei n, const GLenum* buffers) {
    if (!Recording() || n < 0 || (n > 0 && buffers == nullptr)) {
        Direct();
        s_real.glDrawBuffers(n, buffers);
        return;
    }
    RecordWithBytes(&RunDrawBuffers, buffers, size_t(n) * sizeof(GLenum), n);
    if (n != 1 || buffers[0] != GL_COLOR_ATTACHMENT0) Open();
}

// Made at once, followed for the frames after.
void RecTexImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint border,
                   GLenum format, GLenum type, const void* pixels) {
    Direct();
    s_real.glTexImage2D(target, level, internal, width, height, border, format, type, pixels);
    if (target != GL_TEXTURE_2D) return;
    GLint texture = 0;
    s_real.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    if (level == 0 && pixels == nullptr && border == 0)
        s_blankTextures[GLuint(texture)] = {internal, width, height, format, type};
    else
        s_blankTextures.erase(GLuint(texture));
    if (level != 0) return;
    if (texture != 0) s_textureSize[GLuint(texture)] = {width, height};
    s_framebufferComplete.clear();
    s_framebufferIntegers.clear();
    if (texture != 0) s_damage.dirtyNow[GLuint(texture)] = kAll;
    if (texture != 0) ForgetDrawnOverTexture(GLuint(texture));
}

// Uploads into the bound texture: made at once, the texture changed.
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

// The framebuffer an attachment call changes when it is a colour
// attachment (0: none to follow); other colour attachments than the first
// make the framebuffer unknown.
GLuint AttachedFramebuffer(GLenum target, GLenum attachment, bool recorded) {
    // Another depth or stencil buffer has not been cleared by the frame.
    if (recorded && attachment != GL_COLOR_ATTACHMENT0) s_frame.depthCleared.erase(s_frame.framebuffer);
    if (attachment < GL_COLOR_ATTACHMENT0 || attachment > GL_COLOR_ATTACHMENT15) return 0;
    GLint framebuffer = 0;
    if (recorded && target != GL_READ_FRAMEBUFFER) {
        framebuffer = GLint(s_frame.framebuffer);
    } else if (recorded) {
        Open();  // read framebuffers are not followed
        return 0;
    } else {
        s_real.glGetIntegerv(target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING,
                             &framebuffer);
    }
    if (framebuffer == 0) return 0;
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
    auto& list = s_framebufferAttachments[GLuint(framebuffer)];
    for (auto& entry : list)
        if (entry.first == attachment) {
            entry.second = object;
            return;
        }
    list.emplace_back(attachment, object);
}

void RecFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer) {
    const bool recorded = Recording();
    Entry<&GLEntryPoints::glFramebufferRenderbuffer>::Deferred(target, attachment, renderbufferTarget, renderbuffer);
    FollowAttachment(target, attachment, ~renderbuffer);
    const GLuint framebuffer = AttachedFramebuffer(target, attachment, recorded);
    if (framebuffer != 0) s_framebufferColour.erase(framebuffer);
    if (framebuffer != 0 && renderbuffer != 0) s_framebufferUnknown[framebuffer] = true;
}

// Attachments change objects, not what is drawn: recorded like any setter,
// and followed as they are recorded (the frame's own framebuffer binding
// then says which framebuffer they change).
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

void RecDeleteTextures(GLsizei n, const GLuint* textures) {
    Direct();
    s_framebufferComplete.clear();
    s_framebufferIntegers.clear();
    for (GLsizei i = 0; i < n && textures != nullptr; ++i) {
        s_textureSize.erase(textures[i]);
        s_blankTextures.erase(textures[i]);
    }
    s_real.glDeleteTextures(n, textures);
}

void RecDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    Direct();
    s_framebufferComplete.clear();
    s_framebufferIntegers.clear();
    for (GLsizei i = 0; i < n && framebuffers != nullptr; ++i) s_framebufferAttachments.erase(framebuffers[i]);
    for (GLsizei i = 0; i < n && framebuffers != nullptr; ++i) {
        s_framebufferColour.erase(framebuffers[i]);
        s_framebufferUnknown.erase(framebuffers[i]);
        s_drawnOver.erase(framebuffers[i]);
    }
    s_real.glDeleteFramebuffers(n, framebuffers);
}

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

// The state the frame starts from, before anything is recorded: read from
// the driver unless nothing has reached it since the last frame's was read
// (and nothing disturbed the window).
void ReadStartState() {
    SFrame& f = s_frame;
    if (!s_startKnown || f.disturbed) ReadDriverState(s_start);
    s_startKnown = true;
    static_cast<SGLState&>(f) = s_start;
    for (uint32_t given = f.attribsGiven; given != 0; given &= given - 1) f.attribs[__builtin_ctz(given)] = {};
    f.attribsGiven = 0;
    f.targets.clear();
    f.bands.clear();
    f.depthCleared.clear();
}

// Whether the frame's end leaves every target it wrote fully determined by
// the frame, the window among them.
bool EndsClosed() {
    if (!s_frame.closed) return false;
    for (const auto& [texture, state] : s_frame.targets)
        if (state == ETarget::Dirty || state == ETarget::Covering) return false;
    const ETarget* window = s_frame.targets.Find(kWindow);
    return window != nullptr && *window == ETarget::Clean;
}

// Whether the frame is self-contained but for the targets it drew over,
// which go to *dirty (in the order of the frame's targets). Each must be a
// texture a known framebuffer draws into, so that its pixels can be read.
bool EndsOverDirty(std::vector<GLuint>* dirty) {
    dirty->clear();
    if (!s_frame.overDirty) return false;
    for (const auto& [texture, state] : s_frame.targets) {
        if (state != ETarget::Dirty && state != ETarget::Covering) continue;
        if (texture == kWindow || s_textureSize.count(texture) == 0) return false;
        dirty->push_back(texture);
    }
    const ETarget* window = s_frame.targets.Find(kWindow);
    return !dirty->empty() && window != nullptr && *window == ETarget::Clean;
}

// A digest of each target's pixels, read through a framebuffer drawing into
// it; the read state is put back as it was. False when one cannot be read.
bool DigestTargets(const std::vector<GLuint>& targets, std::vector<uint64_t>* digests) {
    digests->clear();
    GLint readFramebuffer = 0, packBuffer = 0, packAlignment = 4;
    s_real.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    s_real.glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    s_real.glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    if (packBuffer != 0) s_real.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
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
        for (const auto& [fb, colour] : s_framebufferColour)
            if (colour == texture && s_framebufferUnknown.count(fb) == 0) framebuffer = fb;
        const auto size = s_textureSize.find(texture);
        if (framebuffer == 0 || size == s_textureSize.end() || size->second.first <= 0 || size->second.second <= 0) {
            read = false;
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
    if (s_real.glGetError() != GL_NO_ERROR) read = false;
    return read;
}

// After an executed frame: whether the targets it drew over kept their
// pixels since the last executed frame, which made the same calls.
void FollowDirtyTargets(bool repeated, bool overDirty, const std::vector<GLuint>& dirty) {
    SFrame& f = s_frame;
    std::vector<uint64_t> digests;
    if (!repeated || !overDirty || !DigestTargets(dirty, &digests)) {
        f.dirtyTargets.clear();
        f.dirtyDigests.clear();
        f.dirtyKept = false;
        return;
    }
    f.dirtyKept = !f.dirtyDigests.empty() && f.dirtyTargets == dirty && f.dirtyDigests == digests;
    f.dirtyTargets = dirty;
    f.dirtyDigests = std::move(digests);
}

}  // namespace

// ---- Public -------------------------------------------------------------------------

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
