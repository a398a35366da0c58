/*
 * Describes each draw or clear in the one shared g_DrawNote, so that whoever intercepts the GL
 * call can tell whether it repeats an earlier one and which part of the target it touches. A draw
 * is hashed in stages: primitive, format, program, matrix and applied states first, then the
 * counts and the vertices, split into pieces where the primitive allows. The same vertices are
 * then projected to find their box, whether they fill it, and whether position follows texture
 * coordinate. Each stage that cannot be proved returns early with its flag still false, so readers
 * must test the flags before using the fields behind them. The next note overwrites this one.
 */
#include "runtime/gfx/draw_notes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/gfx/vertex_batch.h"

SDrawNote g_DrawNote;

namespace {

// The high and low halves of the 128-bit product folded together: every bit
// of either factor reaches every bit of the result.
inline uint64_t Fold(uint64_t a, uint64_t b) {
    // One factor is widened before the multiply; a plain 64-bit product would drop the high half
    // that the next line folds in.
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return uint64_t(p) ^ uint64_t(p >> 64);
}
inline uint64_t Load8(const uint8_t* p) {
    uint64_t w;
    // Copied rather than read through a cast, since vertex bytes need not be aligned to eight.
    std::memcpy(&w, p, sizeof w);
    return w;
}
constexpr uint64_t kMix0 = 0xA0761D6478BD642Full, kMix1 = 0xE7037ED1A0B428DBull, kMix2 = 0x8EBC6AF09C88C6E3ull,
                   kMix3 = 0x589965CC75374CC3ull;

}  // namespace

// Eight bytes a step (four lanes a step over long runs, which the vertex
// arrays and the read-back targets are), the length folded in with the tail.
uint64_t DrawNote_Mix(uint64_t h, const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    const uint64_t length = size;
    if (size >= 64) {
        // Four lanes with different starting values, so the same 16 bytes in two lanes do not
        // produce equal lane values that could cancel in the final xor.
        uint64_t a = h ^ kMix0, b = h ^ kMix1, c = h ^ kMix2, d = h ^ kMix3;
        do {
            a = Fold(a ^ Load8(p), kMix1) + Load8(p + 8);
            b = Fold(b ^ Load8(p + 16), kMix2) + Load8(p + 24);
            c = Fold(c ^ Load8(p + 32), kMix3) + Load8(p + 40);
            d = Fold(d ^ Load8(p + 48), kMix0) + Load8(p + 56);
            p += 64;
            size -= 64;
        } while (size >= 64);
        h = Fold(a ^ kMix2, b ^ kMix3) ^ Fold(c ^ kMix0, d ^ kMix1);
    }
    for (; size >= 8; p += 8, size -= 8) h = Fold(h ^ Load8(p), kMix1) + kMix0;
    // The last 0 to 7 bytes, padded with zeros. 150 bytes, for instance, take two steps of 64 and
    // two of 8, which leaves a tail of 6.
    uint64_t tail = 0;
    std::memcpy(&tail, p, size);
    // Mixing in the length separates inputs that differ only in trailing zero bytes. The remaining
    // size is below 8, so it fits the three bits freed by the shift: 150 bytes give 150 * 8 + 6 =
    // 1206.
    return Fold(h ^ tail ^ kMix2, (length << 3 | size) ^ kMix3);
}

namespace {

uint64_t Mix(uint64_t h, const void* bytes, size_t size) { return DrawNote_Mix(h, bytes, size); }
template <typename T>
uint64_t MixValue(uint64_t h, const T& v) {
    // Hashes the object's raw bytes, so T must be a plain type without padding; the callers pass
    // integers and floats.
    return Mix(h, &v, sizeof v);
}

// The state every call shares: the applied render and sampler states and
// the combined matrix.
uint64_t StateHash(uint64_t h) {
    // The applied states are read, not the pending ones, so a note describes its call only when
    // the states have been flushed before it is made.
    h = Mix(h, g_States.m_AppliedRenderStates, sizeof g_States.m_AppliedRenderStates);
    h = Mix(h, g_States.m_AppliedSamplerStates, sizeof g_States.m_AppliedSamplerStates);
    return h;
}

float Read(const uint8_t* at) {
    float v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

void DrawNote_Draw(int primType, int count, int first, const void* vertices, int vertexFormat, uint32_t program,
                   int samplers, bool opaqueFill) {
    SDrawNote& n = g_DrawNote;
    ++n.serial;
    n.clear = false;
    // Cleared first, because the early returns below rely on these already being false.
    n.bounded = n.mapped = n.fills = false;
    n.opaque = g_ActiveUserShader == nullptr;
    n.samplers = samplers;
    n.pieces.clear();
    float m[16];
    Graphics::GetMatrix(eMT_WorldViewProj, m);
    uint64_t h = 0xCBF29CE484222325ull;
    h = MixValue(h, primType);
    h = MixValue(h, vertexFormat);
    h = MixValue(h, program);
    h = Mix(h, m, sizeof m);
    h = StateHash(h);
    // Taken before the count, first vertex and vertex data go in, so two calls that differ only in
    // those still share `state` and can be compared piece by piece.
    n.state = h;
    h = MixValue(h, count);
    h = MixValue(h, first);
    // Built-in layouts only: the position is three floats at the start.
    const bool builtin = (vertexFormat & kVertexFormatUserBit) == 0 && vertexFormat >= 16;
    if (vertices == nullptr || !builtin || count <= 0) {
        // What the vertices hold is not known here: a new call every time.
        n.hash = MixValue(h, n.serial);
        n.opaque = false;
        return;
    }
    // For built-in layouts the format number is also the vertex size in bytes.
    const int stride = vertexFormat;
    // Byte offset of the texture coordinates, or -1 for the 16-byte layout, which has none.
    const int uvAt = vertexFormat == 24 ? 16 : vertexFormat == 16 ? -1 : 28;
    const auto* base = static_cast<const uint8_t*>(vertices) + size_t(first) * size_t(stride);
    // N6: the vertices of one piece; 0 when the call is not a list of
    // independent primitives.
    const int piece = primType == PT_TRIANGLELIST ? (count % 6 == 0 ? 6 : count % 3 == 0 ? 3 : 0)
                      : primType == PT_LINELIST   ? (count % 2 == 0 ? 2 : 0)
                      : primType == PT_POINTLIST  ? 1
                                                  : 0;
    if (piece == 0) {
        h = Mix(h, base, size_t(count) * size_t(stride));
    } else {
        const size_t bytes = size_t(piece) * size_t(stride);
        n.pieces.resize(size_t(count / piece));
        for (size_t i = 0; i < n.pieces.size(); ++i) {
            // Every piece starts from the same seed, so a quad keeps its hash when it moves to
            // another place in the list. With 12 triangle-list vertices there are two pieces of 6,
            // with 9 three pieces of 3; 10 fit neither and are hashed whole above.
            n.pieces[i].hash = Mix(0xCBF29CE484222325ull, base + i * bytes, bytes);
            h = MixValue(h, n.pieces[i].hash);
        }
    }
    n.hash = h;
    float box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    float uvBox[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < count; ++i) {
        const uint8_t* v = base + size_t(i) * size_t(stride);
        const float x = Read(v), y = Read(v + 4), z = Read(v + 8);
        const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
        // Written as a negated test so that a NaN w also ends here. The hash stays valid; only the
        // box and the pieces are given up.
        if (!(w > 1e-6f)) {  // behind the eye or degenerate: unbounded
            n.pieces.clear();
            return;
        }
        const float cx = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w;
        const float cy = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
        if (!std::isfinite(cx) || !std::isfinite(cy)) {
            n.pieces.clear();
            return;
        }
        box[0] = std::min(box[0], cx);
        box[1] = std::min(box[1], cy);
        box[2] = std::max(box[2], cx);
        box[3] = std::max(box[3], cy);
        if (piece != 0) {
            float* b = n.pieces[size_t(i / piece)].ndc;
            // The first vertex of a piece sets its box and the others widen it. With pieces of 6,
            // vertex 7 belongs to piece 1 and widens the box that vertex 6 began.
            if (i % piece == 0) {
                b[0] = b[2] = cx;
                b[1] = b[3] = cy;
            } else {
                b[0] = std::min(b[0], cx);
                b[1] = std::min(b[1], cy);
                b[2] = std::max(b[2], cx);
                b[3] = std::max(b[3], cy);
            }
        }
        if (uvAt >= 0) {
            const float u = Read(v + uvAt), t = Read(v + uvAt + 4);
            // A NaN coordinate loses each comparison and leaves the box alone; the line test
            // further down then fails on it, so the call is not marked as mapped.
            uvBox[0] = std::min(uvBox[0], u);
            uvBox[1] = std::min(uvBox[1], t);
            uvBox[2] = std::max(uvBox[2], u);
            uvBox[3] = std::max(uvBox[3], t);
        }
    }
    std::copy_n(box, 4, n.ndc);
    n.bounded = true;
    const bool list = primType == PT_TRIANGLELIST && count == 6, strip = primType == PT_TRIANGLESTRIP && count == 4;
    if (opaqueFill && (list || strip)) {
        // N5: each triangle three corners of the box, the corners they leave
        // out opposite each other (the two halves of one diagonal).
        int missing[2] = {-1, -1};
        bool corners = true;
        for (int t = 0; t < 2 && corners; ++t) {
            int seen = 0;
            for (int i = 0; i < 3; ++i) {
                // A list takes vertices 0-2 and 3-5, a strip 0-2 and 1-3.
                const uint8_t* v = base + size_t(list ? t * 3 + i : t + i) * size_t(stride);
                const float x = Read(v), y = Read(v + 4), z = Read(v + 8);
                const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
                const float cx = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w;
                const float cy = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
                // Compared exactly, without tolerance: a vertex even slightly off a corner leaves
                // `fills` false.
                const bool left = cx == box[0], right = cx == box[2], low = cy == box[1], high = cy == box[3];
                if (!(left || right) || !(low || high)) corners = false;
                // Corners are numbered 0 left-low, 1 right-low, 2 left-high, 3 right-high. In a
                // box of no width every vertex counts as right, so three different corners are
                // never seen.
                seen |= 1 << ((right ? 1 : 0) | (high ? 2 : 0));
            }
            if (__builtin_popcount(unsigned(seen)) != 3) corners = false;
            // Three vertices mark at most three of the four bits, so one is always left for the
            // count of trailing zeros, which is undefined on 0.
            missing[t] = __builtin_ctz(unsigned(~seen & 15));
        }
        // Opposite corners are 0 and 3 or 1 and 2, and both pairs xor to 3. A strip through
        // corners 0, 1, 2, 3 misses 3 and then 0, so it fills; two triangles missing the same
        // corner give 0 and do not.
        n.fills = corners && (missing[0] ^ missing[1]) == 3;
    }
    // A texture box without extent on either axis would make the slopes below divide by zero.
    if (uvAt < 0 || !(uvBox[2] > uvBox[0]) || !(uvBox[3] > uvBox[1])) return;
    // N3: a straight line through the corners of both boxes on each axis,
    // which every vertex must lie on (the sign tells a flip).
    float map[4];
    bool fits[2] = {false, false};
    for (int flipX = 0; flipX < 2 && !fits[0]; ++flipX) {
        // For x from -1 to 1 and u from 0 to 1 the slope is 2 and the offset -1, so u = 0.5 must
        // land on 0. Flipped, they are -2 and 1.
        const float a = (flipX ? box[0] - box[2] : box[2] - box[0]) / (uvBox[2] - uvBox[0]);
        map[0] = a;
        map[1] = (flipX ? box[2] : box[0]) - a * uvBox[0];
        fits[0] = true;
        for (int i = 0; i < count && fits[0]; ++i) {
            const uint8_t* v = base + size_t(i) * size_t(stride);
            const float x = Read(v), y = Read(v + 4), z = Read(v + 8);
            const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
            const float cx = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w;
            // The tolerance is in device units: across a viewport 2000 pixels wide it is a tenth
            // of a pixel.
            fits[0] = std::fabs(cx - (map[0] * Read(v + uvAt) + map[1])) <= 1e-4f;
        }
    }
    // Tried separately from x, so an image mirrored on one axis alone still maps. One turned by 90
    // degrees fails, as its x follows v.
    for (int flipY = 0; flipY < 2 && !fits[1]; ++flipY) {
        const float c = (flipY ? box[1] - box[3] : box[3] - box[1]) / (uvBox[3] - uvBox[1]);
        map[2] = c;
        map[3] = (flipY ? box[3] : box[1]) - c * uvBox[1];
        fits[1] = true;
        for (int i = 0; i < count && fits[1]; ++i) {
            const uint8_t* v = base + size_t(i) * size_t(stride);
            const float x = Read(v), y = Read(v + 4), z = Read(v + 8);
            const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
            const float cy = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
            fits[1] = std::fabs(cy - (map[2] * Read(v + uvAt + 4) + map[3])) <= 1e-4f;
        }
    }
    // `map` keeps an earlier call's values here and means nothing while `mapped` is false.
    if (!fits[0] || !fits[1]) return;
    std::copy_n(map, 4, n.map);
    n.mapped = true;
}

void DrawNote_Clear(uint32_t mask, uint32_t colour, float depth, uint32_t stencil) {
    SDrawNote& n = g_DrawNote;
    ++n.serial;
    n.clear = true;
    // `ndc`, `map` and `state` are not reset and still hold the last draw's values.
    n.bounded = n.mapped = n.fills = false;
    n.opaque = true;
    n.samplers = 0;
    n.pieces.clear();
    // A different seed from the draws', to keep clears and draws apart.
    uint64_t h = 0x84222325CBF29CE4ull;
    h = MixValue(h, mask);
    // Colour, depth and stencil are hashed even when the mask leaves them out, so a change in an
    // unused value also counts as a different clear.
    h = MixValue(h, colour);
    h = MixValue(h, depth);
    h = MixValue(h, stencil);
    n.hash = StateHash(h);
}
