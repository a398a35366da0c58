#pragma once
// The pieces of the frame recording (frame_replay.h) shared between its
// files: recording a frame's calls (frame_replay_recording.cpp), following
// the GL state and targets they leave (frame_replay_gl_state.cpp), the
// damage of kept targets (frame_replay_damage.cpp), executing a recording
// (frame_replay_run.cpp), clears made directly (frame_replay_clears.cpp)
// and the public entries (frame_replay.cpp). Main thread only.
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

#include "platform/frame_replay.h"
#include "platform/gl.h"
#include "runtime/core/console.h"
#include "runtime/gfx/draw_notes.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"

namespace kvplatform::replay {

// A recorded call: its replay function, then its arguments packed without
// padding (so equal calls are equal bytes), then any bytes it points at.
using ReplayFn = const uint8_t* (*)(const uint8_t* at);

// What a frame has done to a colour target or sampled texture so far.
enum class ETarget : uint8_t {  // Untouched first: what a new entry holds
    Untouched,                  // not written yet by the frame
    Read,                       // sampled before the frame wrote it: must stay as it is
    Clean,                      // wholly cleared by the frame, then drawn into from clean inputs
    Dirty,                      // written by the frame on top of what it held before
    Covering,                   // being rewritten by copies of whole rows (a band of them so far)
};

constexpr int kUnits = 16;  // texture units followed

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
    size_t run = 0;              // bytes of the recording already made
    bool ranEarly = false;       // some were made before the frame's end: it cannot be left out
    bool assumedErrors = false;  // error checks answered before their calls were made
    // What each query of the recording answered, in order (this frame's,
    // the last frame's).
    std::vector<SAnswer> answers, lastAnswers;
    int runs = 0;         // executed frames in a row, the last included, recording `last`
    uint64_t number = 0;  // frames begun
    bool disturbed = true;
    int width = 0, height = 0;
    SClientAttrib attribs[kAttribs];
    uint32_t attribsGiven = 0;           // bit i: attribs[i] may differ from {} (only those are emptied)
    SFewMap<ETarget> targets;            // Untouched when not there
    SFewMap<std::pair<int, int>> bands;  // rows lo..hi of each Covering target
    SFewMap<uint8_t> depthCleared;       // bit 1: depth, bit 2: stencil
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
    GLuint texture = 0;          // sampled on the first unit (0 none)
    bool sampledOthers = false;  // textures on other units too
    bool mapped = false;         // texel (x, y) shows at map[0] * x + map[1], map[2] * y + map[3]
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
    SFewMap<STargetWrites> now, last;      // by framebuffer
    SFewMap<SBox> dirtyNow, dirtyLast;     // by texture
    SFewMap<SBox> clips;                   // by framebuffer: what the executing frame writes there
    SFewMap<std::vector<SBox>> clipBoxes;  // by framebuffer: the clip as separate boxes
    uint64_t noteSeen = 0;
    uint64_t unique = 0;
};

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

constexpr SBox kAll{-(1 << 24), -(1 << 24), 1 << 24, 1 << 24};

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

// The level-0 storage of each texture last specified without pixels (the
// render targets' own), its parameters as given.
struct SBlankTexture {
    GLint internal = 0;
    GLsizei width = 0, height = 0;
    GLenum format = 0, type = 0;
};

// A clear made directly that sets every pixel of a small target to (0, 0,
// 0, 0) and nothing else (colour mask whole, no scissor, the framebuffer's
// only attachment its colour texture, one specified without pixels), on a
// rasteriser that runs on the CPU, is made by giving the texture its storage
// again from zeros: the pixels are the clear's, and the driver's threads are
// handed no scene for it (one that would also split the scene of the target
// drawn before and after, as a new surface's first clear did). False when
// the clear is to be made as it is.
constexpr size_t kZeroClearBytes = size_t(256) << 10;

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

// ---- The recording's state (frame_replay.cpp) ---------------------------------------------------

// the driver's entries
extern GLEntryPoints s_real;

// Whether this thread installed the recording (the main thread): calls of
// any other thread (a context of its own) go straight to the driver.
extern thread_local bool t_recordingThread;

// Kept across frames (from calls made at once): sizes of level 0 of
// textures, each framebuffer object's colour texture.
extern std::unordered_map<GLuint, std::pair<int, int>> s_textureSize;

extern std::unordered_map<GLuint, GLuint> s_framebufferColour;

// Framebuffer objects whose colour is not one followed texture (another
// attachment or a render buffer): drawing into them is not followed.
extern std::unordered_map<GLuint, bool> s_framebufferUnknown;

// Each framebuffer's attachments as the frames set them.
extern std::unordered_map<GLuint, std::vector<std::pair<GLenum, GLuint>>> s_framebufferAttachments;

// What the driver answered of a framebuffer with the attachments it had then
// (found by a key of both, CompleteKey), kept while none of those objects is
// specified again or deleted and the framebuffer is not deleted: a new
// surface's texture leaves what is known of the others as it was.
class SAttachmentAnswers {
public:
    const SAnswer* Find(uint64_t key) const {
        const auto it = m_kept.find(key);
        return it == m_kept.end() ? nullptr : &it->second.answer;
    }
    void Keep(uint64_t key, GLuint framebuffer, const SAnswer& answer);
    // A texture (or ~render buffer) specified again or deleted.
    void ForgetObject(GLuint object);
    void ForgetFramebuffer(GLuint framebuffer);
    void clear() { m_kept.clear(); }

private:
    struct SKept {
        GLuint framebuffer = 0;
        std::vector<GLuint> objects;  // its attachments when asked
        SAnswer answer;
    };
    std::unordered_map<uint64_t, SKept> m_kept;
};

// The framebuffers found complete (by CompleteKey).
extern SAttachmentAnswers s_framebufferComplete;

// The integers asked of framebuffers, by CompleteKey and name.
extern SAttachmentAnswers s_framebufferIntegers;

// the framebuffer that is the window
extern GLuint s_windowFramebuffer;

extern SFrame s_frame;

// The GL state a recorded frame began from, as ReadStartState read it. While
// nothing reaches the driver (a frame left out executes nothing) the next
// frame begins from the same state: it is taken from here, not read again.
extern SGLState s_start;

// s_start is the driver's state still
extern bool s_startKnown;

// Counts the occasions on which calls may have reached the driver through
// the table (made at once, executed) or the window was disturbed.
extern uint64_t s_driverCalls;

// ---- GL state and targets (frame_replay_gl_state.cpp) -------------------------------------------

uint64_t CompleteKey(GLuint framebuffer);

// The frame is not self-contained: its result depends on more than its
// calls and the targets it draws over.
void Open();

ETarget& TargetState(GLuint texture);

// The colour texture of a framebuffer (kWindow: the window; 0: not known).
GLuint ColourTarget(GLuint framebuffer);

// The colour texture the bound framebuffer draws into.
GLuint BoundTarget();

bool TargetSize(GLuint target, int* width, int* height);

// Whether writes reach every pixel of the bound target.
bool WholeTarget(GLuint target);

// A write of part of the bound target (a draw or a partial clear).
void WritePart(GLuint target);

void Sample(GLuint texture, GLuint target);

// The capabilities the frame follows are answered from what it followed.
GLboolean RecIsEnabled(GLenum cap);

void RecEnable(GLenum cap);

void RecDisable(GLenum cap);

void RecScissor(GLint x, GLint y, GLsizei width, GLsizei height);

void RecColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);

void RecDepthMask(GLboolean on);

void RecStencilMask(GLuint mask);

void RecViewport(GLint x, GLint y, GLsizei width, GLsizei height);

// A copy between framebuffers: the read framebuffer's colour is sampled;
// the draw framebuffer's is wholly determined by it when the copy covers it
// all (and nothing masks or cuts the writes), else written over in part.
// Depth and stencil copies are not followed.
void RecBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                        GLint dstY1, GLbitfield mask, GLenum filter);

void RecBindFramebuffer(GLenum target, GLuint framebuffer);

void RecActiveTexture(GLenum unit);

void RecBindTexture(GLenum target, GLuint texture);

void RecBindBuffer(GLenum target, GLuint buffer);

void RecEnableAttrib(GLuint index);

void RecDisableAttrib(GLuint index);

// Made at once, followed for the frames after.
void RecTexImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint border,
                   GLenum format, GLenum type, const void* pixels);

// Uploads into the bound texture: made at once, the texture changed.
void RecTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                      GLenum type, const void* pixels);

void RecCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                          GLsizei height);

void RecCompressedTexImage2D(GLenum target, GLint level, GLenum internal, GLsizei width, GLsizei height, GLint border,
                             GLsizei size, const void* data);

void RecFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer);

// Attachments change objects, not what is drawn: recorded like any setter,
// and followed as they are recorded (the frame's own framebuffer binding
// then says which framebuffer they change).
void RecFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);

void RecDeleteTextures(GLsizei n, const GLuint* textures);

void RecDeleteFramebuffers(GLsizei n, const GLuint* framebuffers);

// The state the frame starts from, before anything is recorded: read from
// the driver unless nothing has reached it since the last frame's was read
// (and nothing disturbed the window).
void ReadStartState();

// Whether the frame's end leaves every target it wrote fully determined by
// the frame, the window among them.
bool EndsClosed();

// Whether the frame is self-contained but for the targets it drew over,
// which go to *dirty (in the order of the frame's targets). Each must be a
// texture a known framebuffer draws into, so that its pixels can be read.
bool EndsOverDirty(std::vector<GLuint>* dirty);

// A digest of each target's pixels, read through a framebuffer drawing into
// it; the read state is put back as it was. False when one cannot be read.
bool DigestTargets(const std::vector<GLuint>& targets, std::vector<uint64_t>* digests);

// After an executed frame: whether the targets it drew over kept their
// pixels since the last executed frame, which made the same calls.
void FollowDirtyTargets(bool repeated, bool overDirty, const std::vector<GLuint>& dirty);

// ---- Recording (frame_replay_recording.cpp) -----------------------------------------------------

// The recording so far: its bytes and their count.
const uint8_t* RecordedData();

size_t RecordedSize();

// Adds `size` bytes to the recording.
void PutBytes(const void* bytes, size_t size);

// Empties the frame's recording.
void ClearCalls();

// Whether the frame's recording so far is the start of the last frame's.
bool StartsAsLast();

GLenum RecGetError();

GLenum RecCheckFramebufferStatus(GLenum target);

void RecGetIntegerv(GLenum name, GLint* data);

void RecVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalised, GLsizei stride,
                            const void* pointer);

SAttribRecord TakeAttrib(const uint8_t*& at);

void RecDrawArrays(GLenum mode, GLint first, GLsizei count);

void RecLoadMatrixf(const GLfloat* m);

void RecBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);

void RecBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);

// Where draws go: the first colour attachment (or the window's back
// buffer) is what is followed; anything else leaves the frame open.
void RecDrawBuffer(GLenum buffer);

void RecDrawBuffers(GLsizei n, const GLenum* buffers);

// ---- Executing a recording (frame_replay_run.cpp) -----------------------------------------------

extern SRunArrays s_runArrays;

void RunPending();

// The recording so far is executed; the frame's remaining calls run
// directly and the frame will be presented.
void RunRecorded();

// A GL call made outside the frame's recording: calls before it run first.
void Direct();

bool Recording();

// Executes the whole recording (nothing of it made yet) with its writes
// into the clipped framebuffers cut to their clips; the scissor is then
// left as the recording set it.
void RunClipped();

// A draw with client arrays: mode, count, the array buffer bound, the
// attribute count, then per attribute its pointer parameters, the pointer
// the runtime gave and the bytes the draw reads. The draw reads the copies;
// the attributes then point where the runtime had them point.
const uint8_t* RunClientDraw(const uint8_t* at);

// A draw whose client arrays are one interleaved array (the runtime's
// vertices): mode, count, the array buffer bound, the attribute count, the
// shared stride, per attribute its pointer parameters, the pointer the
// runtime gave and its offset into a vertex, then the span's size, the
// padding that puts it at a multiple of the stride, and the span once. Its
// vertices are read from the run's array buffer (SRunArrays).
const uint8_t* RunInterleavedClientDraw(const uint8_t* at);

// ---- Damage (frame_replay_damage.cpp) -----------------------------------------------------------

extern SDamage s_damage;

// by framebuffer
extern SFewMap<SDrawnOver> s_drawnOver;

// An upload into `texture`: the framebuffers drawing into it hold what no
// frame drew.
void ForgetDrawnOverTexture(GLuint texture);

uint64_t MixHash(uint64_t h, const void* bytes, size_t size);

// A texture changed wholly (an upload into the one bound).
void DirtyBoundTexture();

// D1 for a draw or clear of the bound framebuffer; `note` says whether the
// back end describes it.
void NoteWrite(bool clear, GLbitfield clearBits);

// D1 for a copy from the read framebuffer into the bound one.
void NoteBlit(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1,
              GLbitfield mask);

// After an executed frame: the digests of the framebuffers drawn over that
// it wrote, and whether their writes kept them.
void FollowDrawnOver(bool cut);

void FindClips();

// The frame's writes become the last frame's. A frame left out changed no
// texture: the changes of the last executed frame stay the last ones (what
// the frame's own writes would have changed did not happen).
void EndDamageFrame(bool executed);

// ---- Clears made directly (frame_replay_clears.cpp) ---------------------------------------------

extern std::unordered_map<GLuint, SBlankTexture> s_blankTextures;

void RecClear(GLbitfield bits);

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

template <auto Member>
struct Entry;

template <typename R, typename... A, R (*GLEntryPoints::*Member)(A...)>
struct Entry<Member> {
    static const uint8_t* Run(const uint8_t* at) {
        std::tuple<A...> args{Take<A>(at)...};  // braces: in order
        std::apply(s_real.*Member, args);
        return at;
    }
    static void Record(A... args) { PutValues(ReplayFn(&Run), args...); }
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

// Records a query: its replay function, its answer slot, then `values`.
template <typename... T>
void RecordQuery(ReplayFn fn, T... values) {
    PutValues(fn, s_frame.answers.size(), values...);
    s_frame.answers.emplace_back();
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

#define KV_REPLAY_DEFERRED(X)                                                                                          \
    X(glHint)                                                                                                          \
    X(glDepthRange) X(glClearColor) X(glClearDepth) X(glClearStencil) X(glDepthFunc) X(glStencilFunc) X(glStencilOp)   \
        X(glBlendFunc) X(glBlendFuncSeparate) X(glBlendEquation) X(glBlendEquationSeparate) X(glBlendColor)            \
            X(glAlphaFunc) X(glCullFace) X(glFrontFace) X(glPolygonMode) X(glLineWidth) X(glPointSize) X(glShadeModel) \
                X(glMatrixMode) X(glLoadIdentity) X(glUseProgram) X(glTexParameteri) X(glTexParameterf) X(glTexEnvi)   \
                    X(glUniform1i) X(glUniform1f) X(glUniform2f) X(glUniform3f) X(glUniform4f) X(glPixelStorei)

template <typename T>
uint64_t MixHashOf(uint64_t h, const T& v) {
    return MixHash(h, &v, sizeof v);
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

}  // namespace kvplatform::replay
