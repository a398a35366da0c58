// Sequence elements of room layers (see sequence_draw.h).
#include "runtime/draw/scene/sequence_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/core/matrix.h"
#include "runtime/draw/scene/layer_draw.h"
#include "runtime/draw/scene/text_item_draw.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_draw_ready.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/sequence/builtin_tracks.h"
#include "runtime/sequence/play/playback.h"
#include "runtime/sequence/seq_stack.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/track_eval.h"

using namespace rooms;
using namespace sequences;

namespace {

// The store a track shows (its link chain followed), as its key class; null
// when the track has none of that class.
template <class K>
const CKeyFrameStore<K>* StoreOf(CSequenceBaseTrack* track) {
    IKeyframeStore* s = track->getKeyframes();
    return s != nullptr && s->m_keyType == K::kType ? static_cast<const CKeyFrameStore<K>*>(s) : nullptr;
}
// A keyframe's length: up to the next keyframe (or `length` after the
// last) for a stretched one, else its own.
template <class K>
float SpanOf(const CKeyFrameStore<K>* store, const Keyframe<K>* key, float length) {
    if (!key->m_stretch) return key->m_length;
    const auto& list = store->m_keyframes;
    const size_t i = size_t(std::find(list.begin(), list.end(), key) - list.begin());
    return (i + 1 < list.size() ? list[i + 1]->m_key : length) - key->m_key;
}

}  // namespace

int32_t g_SeqClippingMaskDepth = 0;

namespace {

constexpr vxMatrix kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// Comparison functions and stencil operations (as text items number them).
constexpr uint32_t kEqual = 3, kGreater = 5;
constexpr uint32_t kKeep = 1, kIncrement = 7, kDecrement = 8;

// The world matrix as the walk composes it. Only what draws through the
// device world (text, instances, particle systems, nine-slices, sprites
// whose transform is not a plain scale and turn) hands it to the device
// first (SyncWorld); plain sprites fold it into their own position, scale
// and angle, so a track costs no batch flush. A world that only moves,
// scales and turns in the plane (the usual one) is kept as its six planar
// entries. Each track's world lives on the walk's stack (SWorldScope), so
// going into a track and back out moves one pointer.
struct SLogicalWorld {
    // When planar: entries 0, 1, 4, 5, 12 and 13 of the matrix (the rest
    // the identity's; a[6] and a[7] unused); else the whole matrix.
    alignas(16) float a[8];
    bool planar;
    vxMatrix full;
};
struct SSeqWorld {
    const SLogicalWorld* logical = nullptr;  // what the walk has composed
    vxMatrix device;                         // what the device holds
    bool deviceIsIdentity = true;            // device == identity
    bool deviceChanged = false;              // SyncWorld changed it in this element
};
SSeqWorld g_seqWorld;

constexpr int kPlanarEntries[6] = {0, 1, 4, 5, 12, 13};

bool SameMatrix(const vxMatrix& a, const vxMatrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

// Only x and y move, scale and turn: rows 0, 1 and 3 in x and y, the rest
// the identity's (either zero counts; NaN never does).
#if defined(__SSE2__)
// IsPlanar of the matrix's rows as a mask (all set when planar).
[[gnu::always_inline]] inline __m128 PlanarMask(__m128 r0, __m128 r1, __m128 r2, __m128 r3) {
    const __m128 z = _mm_cmpeq_ps(_mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 3, 2)), _mm_setzero_ps());  // 2 3 6 7
    const __m128 k = _mm_cmpeq_ps(r2, _mm_setr_ps(0, 0, 1, 0));                                        // 8 9 10 11
    const __m128 w = _mm_cmpeq_ps(_mm_shuffle_ps(r3, r3, _MM_SHUFFLE(3, 2, 3, 2)), _mm_setr_ps(0, 1, 0, 1));  // 14 15
    return _mm_and_ps(_mm_and_ps(z, k), w);
}
[[gnu::always_inline]] inline bool IsPlanar(__m128 r0, __m128 r1, __m128 r2, __m128 r3) {
    return _mm_movemask_ps(PlanarMask(r0, r1, r2, r3)) == 0xF;
}
[[gnu::always_inline]] inline bool IsPlanar(const float* m) {
    return IsPlanar(_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12));
}
#else
bool IsPlanar(const float* m) {
    return m[2] == 0 && m[3] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 0 && m[9] == 0 && m[10] == 1 && m[11] == 0 &&
           m[14] == 0 && m[15] == 1;
}
#endif

void SetWorld(SLogicalWorld& w, const vxMatrix& m) {
    w.planar = IsPlanar(m.m);
    if (!w.planar) {
        w.full = m;
        return;
    }
    for (int i = 0; i < 6; ++i) w.a[i] = m.m[kPlanarEntries[i]];
    w.a[6] = w.a[7] = 0;
}

vxMatrix MatrixOf(const SLogicalWorld& w) {
    if (!w.planar) return w.full;
    vxMatrix m = kIdentity;
    for (int i = 0; i < 6; ++i) m.m[kPlanarEntries[i]] = w.a[i];
    return m;
}

[[gnu::noinline]] void ComposeFull(SLogicalWorld& out, const vxMatrix& m, const SLogicalWorld& world) {
    vxMatrix product;
    vxMatrix::Multiply(product, m, MatrixOf(world));
    SetWorld(out, product);
}

// out = a x b of two planar matrices, in the plane: the same sums as the
// full product, less the terms that are zero. `a` is a whole matrix, `b`
// and `out` planar entries (0, 1, 4, 5, 12, 13, then two unused).
#if defined(__SSE2__)
// ComposePlanar in registers: a's rows 0, 1 and 3 (r0, r1, r3) onto b's
// rows (row0 = b0 b1 b0 b1, row1 = b4 b5 b4 b5) and move (b12 b13 0 0):
// the product's (0 1 4 5) in `rows`, (12 13) in `move`. The same products
// and sums, in the same order, two rows at once: (a0 a0 a4 a4) row0 +
// (a1 a1 a5 a5) row1, and a12 row0 + a13 row1 + move.
struct SPlanarProduct {
    __m128 rows, move;
};
[[gnu::always_inline]] inline SPlanarProduct ComposeRows(__m128 r0, __m128 r1, __m128 r3, __m128 row0, __m128 row1,
                                                         __m128 move) {
    return {_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(r0, r1, _MM_SHUFFLE(0, 0, 0, 0)), row0),
                       _mm_mul_ps(_mm_shuffle_ps(r0, r1, _MM_SHUFFLE(1, 1, 1, 1)), row1)),
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(r3, r3, _MM_SHUFFLE(0, 0, 0, 0)), row0),
                                  _mm_mul_ps(_mm_shuffle_ps(r3, r3, _MM_SHUFFLE(1, 1, 1, 1)), row1)),
                       move)};
}

// ComposeRows under the identity world: each entry a x 1 + b x 0 as there,
// the products by 0 kept so that signed zeros and infinities come out as
// they do there (the sums' order aside, which only tells two NaNs apart).
[[gnu::always_inline]] inline SPlanarProduct UnderIdentity(__m128 r0, __m128 r1, __m128 r3) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 rows = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(1, 0, 1, 0));     // a0 a1 a4 a5
    const __m128 others = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(0, 1, 0, 1));   // a1 a0 a5 a4
    const __m128 move = _mm_shuffle_ps(r3, r3, _MM_SHUFFLE(1, 0, 1, 0));     // a12 a13 a12 a13
    const __m128 crossed = _mm_shuffle_ps(r3, r3, _MM_SHUFFLE(0, 1, 0, 1));  // a13 a12 a13 a12
    return {_mm_add_ps(rows, _mm_mul_ps(others, zero)),
            _mm_add_ps(_mm_add_ps(move, _mm_mul_ps(crossed, zero)), zero)};
}

// (x, y) under planar rows and move, in lanes 0 and 1: (x w0 + y w2) + w4
// and (x w1 + y w3) + w5.
[[gnu::always_inline]] inline __m128 PointUnder(float x, float y, __m128 rows, __m128 move) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), _mm_movelh_ps(rows, rows)),
                                 _mm_mul_ps(_mm_set1_ps(y), _mm_movehl_ps(rows, rows))),
                      move);
}
// The same with x and y in lanes 0 and 1 of `xy`.
[[gnu::always_inline]] inline __m128 PointUnder(__m128 xy, __m128 rows, __m128 move) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(xy, xy, _MM_SHUFFLE(0, 0, 0, 0)), _mm_movelh_ps(rows, rows)),
                                 _mm_mul_ps(_mm_shuffle_ps(xy, xy, _MM_SHUFFLE(1, 1, 1, 1)), _mm_movehl_ps(rows, rows))),
                      move);
}
#endif

[[gnu::always_inline]] inline void ComposePlanar(float* out, const float* a, const float* b) {
#if defined(__SSE2__)
    const __m128 w = _mm_load_ps(b);
    const SPlanarProduct product = ComposeRows(_mm_loadu_ps(a), _mm_loadu_ps(a + 4), _mm_loadu_ps(a + 12),
                                               _mm_movelh_ps(w, w), _mm_movehl_ps(w, w), _mm_load_ps(b + 4));
    _mm_store_ps(out, product.rows);
    _mm_store_ps(out + 4, product.move);
#else
    out[0] = a[0] * b[0] + a[1] * b[2];
    out[1] = a[0] * b[1] + a[1] * b[3];
    out[2] = a[4] * b[0] + a[5] * b[2];
    out[3] = a[4] * b[1] + a[5] * b[3];
    out[4] = a[12] * b[0] + a[13] * b[2] + b[4];
    out[5] = a[12] * b[1] + a[13] * b[3] + b[5];
    out[6] = out[7] = 0;
#endif
}

// out = m x world.
[[gnu::always_inline]] inline void Compose(SLogicalWorld& out, const vxMatrix& m, const SLogicalWorld& world) {
    if (world.planar && IsPlanar(m.m)) {
        out.planar = true;
        ComposePlanar(out.a, m.m, world.a);
        return;
    }
    ComposeFull(out, m, world);
}

void SyncWorld() {
    const vxMatrix logical = MatrixOf(*g_seqWorld.logical);
    if (SameMatrix(logical, g_seqWorld.device)) return;
    Graphics::SetMatrix(eMT_World, logical.m);
    g_seqWorld.deviceChanged = true;
    g_seqWorld.device = logical;
    g_seqWorld.deviceIsIdentity = SameMatrix(logical, kIdentity);
}

// A world of its own for the life of the scope: the composed one times a
// matrix, or one put in its place; the one before afterwards.
struct SWorldScope {
    enum EReplace { kReplace };
    SLogicalWorld world;
    const SLogicalWorld* outer = g_seqWorld.logical;
    explicit SWorldScope(const vxMatrix& m) {
        Compose(world, m, *outer);
        g_seqWorld.logical = &world;
    }
    SWorldScope(const vxMatrix& m, EReplace) {
        SetWorld(world, m);
        g_seqWorld.logical = &world;
    }
    ~SWorldScope() { g_seqWorld.logical = outer; }
    SWorldScope(const SWorldScope&) = delete;
    SWorldScope& operator=(const SWorldScope&) = delete;
};

// A sprite at (px, py) under the planar world `w` (entries 0, 1, 4, 5, 12,
// 13) through CSprite::Draw, the world taken apart into the scale along its
// rows and a turn. False for a world that is not a scale and a turn (skewed,
// degenerate): it must go through the device world.
[[gnu::noinline]] bool DrawSpriteDecomposed(CSprite* sprite, int32_t frame, float px, float py, const float* w,
                                            uint32_t colour, float alpha) {
    uint32_t b1, b2;  // either zero counts
    std::memcpy(&b1, w + 1, 4);
    std::memcpy(&b2, w + 2, 4);
    if (((b1 | b2) & 0x7FFFFFFFu) == 0) {  // not turned
        sprite->Draw(float(frame), px, py, w[0], w[3], 0, colour, alpha);
        return true;
    }
    // Rows (sx cos, -sx sin) and (sy sin, sy cos).
    const float sx = std::sqrt(w[0] * w[0] + w[1] * w[1]);
    if (!(sx > 0)) return false;
    const float c = w[0] / sx, sn = -w[1] / sx;
    const float sy = w[2] * sn + w[3] * c;
    if (std::fabs(w[2] * c - w[3] * sn) > 1e-5f * (std::fabs(sy) + 1)) return false;  // skewed
    sprite->Draw(float(frame), px, py, sx, sy, std::atan2(sn, c) * (180.0f / 3.14159265358979f), colour, alpha);
    return true;
}

#if defined(__SSE2__)
// The culling radius of a sprite under the planar world `w`: its own scaled
// as DrawSpriteDecomposed's CSprite::Draw would scale it; for a world that
// is not a scale and a turn, by the root of the squares of the four entries
// (no direction is stretched more).
[[gnu::noinline]] float RadiusUnder(const CSprite* sprite, const float* w) {
    const float r = float(sprite->m_cullRadius);
    uint32_t b1, b2;
    std::memcpy(&b1, w + 1, 4);
    std::memcpy(&b2, w + 2, 4);
    if (((b1 | b2) & 0x7FFFFFFFu) == 0) return spritedraw::ScaledRadius(r, w[0], w[3]);
    const float sx = std::sqrt(w[0] * w[0] + w[1] * w[1]);
    if (sx > 0) {
        const float c = w[0] / sx, sn = -w[1] / sx;
        const float sy = w[2] * sn + w[3] * c;
        if (!(std::fabs(w[2] * c - w[3] * sn) > 1e-5f * (std::fabs(sy) + 1)))
            return spritedraw::ScaledRadius(r, sx, sy);
    }
    return std::fabs(r) * std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2] + w[3] * w[3]);
}
#endif

// A sprite drawn with its origin at (x, y) under the planar world `w`
// (16-byte aligned) when the device world is the identity: a bitmap frame
// the common case draws with its corners moved by the world itself, any
// other through DrawSpriteDecomposed. False when it must go through the
// device world.
[[gnu::always_inline]] inline bool DrawSpriteUnder(CSprite* sprite, int32_t frame, float x, float y, const float* w,
                                                   uint32_t colour, float alpha) {
#if defined(__SSE2__)
    const __m128 rows = _mm_load_ps(w);
    const __m128 p = PointUnder(x, y, rows, _mm_load_ps(w + 4));
    if (spritedraw::DrawReadyFrameTransformed(
            sprite, frame, p, rows, [sprite, w] { return RadiusUnder(sprite, w); },
            Graphics::QuadColourVector(colour, alpha)))
        return true;
    return DrawSpriteDecomposed(sprite, frame, _mm_cvtss_f32(p), _mm_cvtss_f32(_mm_shuffle_ps(p, p, 0x55)), w, colour,
                                alpha);
#else
    return DrawSpriteDecomposed(sprite, frame, x * w[0] + y * w[2] + w[4], x * w[1] + y * w[3] + w[5], w, colour,
                                alpha);
#endif
}

// Parameter and audio-effect tracks never have a node; disabled tracks
// neither.
bool IsParameterTrack(int32_t type) {
    return (type >= eSTT_Real && type <= eSTT_String) || type == eSTT_AudioEffect;
}
bool HasNode(const CSequenceBaseTrack* track) { return !IsParameterTrack(track->m_type) && track->enabled(); }

// The element's colour times the node's multiply plus add: 0xBBGGRR with
// each channel limited to 0..255, and the alpha limited above by 1.
[[gnu::noinline]] uint32_t TintedColour(const CLayerSequenceElement* e, const TrackEvalNode* node, float* alpha) {
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        const float channel = float((e->m_imageBlend >> (8 * c)) & 0xFF) * (node->m_eval.m_colorMultiply[c] + node->m_eval.m_colorAdd[c]);
        colour |= uint32_t(std::clamp(channel, 0.0f, 255.0f)) << (8 * c);
    }
    *alpha = std::min(e->m_imageAlpha * (node->m_eval.m_colorMultiply[3] + node->m_eval.m_colorAdd[3]), 1.0f);
    return colour;
}

[[gnu::always_inline]] inline uint32_t TrackColour(const CLayerSequenceElement* e, const TrackEvalNode* node,
                                                   float* alpha) {
#if defined(__SSE2__)
    // The eight comparisons at once (as floats: either zero, no NaN).
    const __m128 same = _mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(node->m_eval.m_colorMultiply), _mm_set1_ps(1)),
                                   _mm_cmpeq_ps(_mm_loadu_ps(node->m_eval.m_colorAdd), _mm_setzero_ps()));
    const bool untinted = _mm_movemask_ps(same) == 0xF;
#else
    const float* mul = node->m_eval.m_colorMultiply;
    const float* add = node->m_eval.m_colorAdd;
    const bool untinted = mul[0] == 1 && mul[1] == 1 && mul[2] == 1 && mul[3] == 1 && add[0] == 0 && add[1] == 0 &&
                          add[2] == 0 && add[3] == 0;
#endif
    if (untinted) {  // the usual track
        *alpha = std::min(e->m_imageAlpha, 1.0f);
        return e->m_imageBlend & 0xFFFFFF;
    }
    return TintedColour(e, node, alpha);
}

// GraphicFrame of a sprite with its own sequence: its frames track's image
// at the local position.
[[gnu::noinline]] int32_t SequencedFrame(const CSequence* own, const TrackEvalNode* node, float local, float outerSpeed,
                                       float head, float previousHead) {
    float f = own->m_playbackSpeedType != 0 ? own->m_playbackSpeed * float(g_GameTimer.GetFPS()) : own->m_playbackSpeed;
    if (outerSpeed != 0) f /= outerSpeed;
    float value = local * f;
    if ((node->m_eval.m_flags & eEV_ImageSpeed) && node->m_eval.m_animDistance >= 0) value = f * node->m_eval.m_animDistance;
    if (!(std::fabs(value) < 1e15f)) value = 0;  // NaN and positions no frame count reaches
    float direction = previousHead > head ? -1.0f : 1.0f;
    bool wrapped = false, finished = false;
    HandleSequenceWrapping(own, value, direction, finished, wrapped);
    CSequenceBaseTrack* first = own->m_tracks.first;
    if (first == nullptr || first->m_type != eSTT_SpriteFrames) return 0;
    const CKeyFrameStore<CSpriteFramesTrackKey>* frames = StoreOf<CSpriteFramesTrackKey>(first);
    const auto* frameKey = frames ? frames->GetKeyframeAtFrame(value, own->m_length) : nullptr;
    const CSpriteFramesTrackKey* data = frameKey ? frameKey->FirstKey() : nullptr;
    return data ? data->m_imageIndex : -1;
}

// A position in frames truncated to a whole frame and wrapped into
// `frames` (at least 2), in 32 bits while the position fits them; NaN and
// positions no frame count reaches show frame 0.
[[gnu::always_inline]] inline int32_t WholeFrame(float value, int32_t frames) {
    const float size = std::fabs(value);
    int32_t r;
    if (size < 2147483648.0f) [[likely]]
        r = int32_t(value) % frames;
    else
        r = size < 1e15f ? int32_t(int64_t(value) % frames) : 0;
    return r < 0 ? r + frames : r;
}

// GraphicFrame of every track but the usual one.
[[gnu::noinline]] int32_t AnyGraphicFrame(const CSprite* sprite, const TrackEvalNode* node,
                                          const CKeyFrameStore<CGraphicTrackKey>& store,
                                          const Keyframe<CGraphicTrackKey>* key, float head, float previousHead,
                                          const CSequence* outer) {
    const int32_t frames = sprite->m_numFrames;
    if (node->m_eval.m_flags & eEV_ImageIndex) {
        const float index = node->m_eval.m_imageIndex;  // NaN shows frame 0, as CSprite::Draw does
        return index != index ? 0 : int32_t(std::clamp(std::trunc(index), 0.0f, float(frames - 1)));
    }
    const float span = key->m_stretch ? SpanOf(&store, key, outer->m_length) - 1 : key->m_length;
    const float local = std::min(std::max(head, key->m_key), key->m_key + span) - key->m_key;
    const float outerSpeed = outer->m_playbackSpeed;
    if (sprite->m_pSequence != nullptr)
        return SequencedFrame(sprite->m_pSequence, node, local, outerSpeed, head, previousHead);
    float f;
    if (sprite->m_playbackSpeedType != 0) {
        f = sprite->m_playbackSpeed;
    } else {
        // Equal finite speeds divide to exactly 1.
        const float speed = sprite->m_playbackSpeed;
        f = outerSpeed == 0                                        ? speed
            : speed == outerSpeed && std::fabs(speed) < HUGE_VALF ? 1.0f
                                                                   : speed / outerSpeed;
    }
    float value = local * f;
    if ((node->m_eval.m_flags & eEV_ImageSpeed) && node->m_eval.m_animDistance >= 0) value = f * node->m_eval.m_animDistance;
    return WholeFrame(value, frames);
}

// The speed the sprite of GraphicFrame's usual track plays at: the
// sequence's own when finite and non-zero, else NaN (which no speed equals).
inline float UsualSpeed(const CSequence* sequence) {
    const float speed = sequence->m_playbackSpeed;
    return speed != 0 && std::fabs(speed) < HUGE_VALF ? speed : NAN;
}

// The frame a graphic track shows of `sprite`: -1 for none (and, from a
// sprite's own sequence, whatever image its key names). The usual track
// (the node sets neither image index nor speed, the key does not stretch,
// the sprite has no sequence of its own and plays in frames per second at
// `usualSpeed`, UsualSpeed(outer)) shows the frame of its position in the
// key: AnyGraphicFrame's sums with a speed ratio of exactly 1, without the
// tests they need for the rest.
[[gnu::always_inline]] inline int32_t GraphicFrame(const CSprite* sprite, const TrackEvalNode* node,
                                                 const CKeyFrameStore<CGraphicTrackKey>& store,
                                                 const Keyframe<CGraphicTrackKey>* key, float head, float previousHead,
                                                 const CSequence* outer, float usualSpeed) {
    const int32_t frames = sprite->m_numFrames;
    if (frames < 2) return 0;
    if ((node->m_eval.m_flags & (eEV_ImageIndex | eEV_ImageSpeed)) == 0 && !key->m_stretch &&
        sprite->m_pSequence == nullptr && sprite->m_playbackSpeedType == 0 && sprite->m_playbackSpeed == usualSpeed)
        [[likely]]
        return WholeFrame(std::min(std::max(head, key->m_key), key->m_key + key->m_length) - key->m_key, frames);
    return AnyGraphicFrame(sprite, node, store, key, head, previousHead, outer);
}

// The mask or subject child of a clip mask with its node.
struct SClipPart {
    CSequenceBaseTrack* track = nullptr;
    TrackEvalNode* node = nullptr;
};

void SetClipStates(uint32_t colourMask, uint32_t zWrite, uint32_t pass) {
    g_States.SetRenderState(eRS_ColorWriteEnable, colourMask);
    g_States.SetRenderState(eRS_ZWriteEnable, zWrite);
    g_States.SetRenderState(eRS_StencilPass, pass);
}

void AlphaTestAboveZero() {
    g_States.SetRenderState(eRS_AlphaTestEnable, 1);
    g_States.SetRenderState(eRS_AlphaRef, 0);
    g_States.SetRenderState(eRS_AlphaFunc, kGreater);
}

}  // namespace

namespace {

void DrawInstance(const tagVXRECT& rect, CLayer* layer, CLayerSequenceElement* element,
                  const CSequenceInstance* instance, CSequence* sequence) {
    DrawSequence(rect, layer, element, instance->m_pActiveTracks, instance->m_headPosition,
                 instance->m_lastHeadPosition, instance->m_headDirection, sequence, false);
}

// An element placed, scaled or turned in the room: its instance under the
// element's own world.
[[gnu::noinline]] void DrawPlacedInstance(const tagVXRECT& rect, CLayer* layer, CLayerSequenceElement* element,
                                          const CSequenceInstance* instance, CSequence* sequence) {
    vxMatrix rotation, m = kIdentity;
    vxMatrix::SetZRotation(rotation, element->m_imageAngle);
    m.m[0] = element->m_imageScaleX;
    m.m[5] = element->m_imageScaleY;
    vxMatrix::Multiply(m, m, rotation);
    m.m[12] = element->m_x;
    m.m[13] = element->m_y;
    SWorldScope elementWorld(m);
    DrawInstance(rect, layer, element, instance, sequence);
}

}  // namespace

void DrawLayerSequenceElement(const tagVXRECT& rect, CLayer* layer, CLayerSequenceElement* element) {
    EvaluateLayerSequenceElement(element, true);
    CSequenceInstance* instance = Sequence_GetInstanceFromID(element->m_instanceIndex);
    if (instance == nullptr || instance->m_pActiveTracks == nullptr) return;
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex);
    if (sequence == nullptr) return;
    // The device world as found on every way out (a draw event may throw),
    // and the walk of an element whose instance drew this one as it was.
    struct SRestore {
        const SLogicalWorld& base;
        const SLogicalWorld* outer = g_seqWorld.logical;
        bool outerChanged = g_seqWorld.deviceChanged;
        ~SRestore() {
            g_seqWorld.logical = &base;
            if (g_seqWorld.deviceChanged) SyncWorld();
            g_seqWorld.logical = outer;
            g_seqWorld.deviceChanged = outerChanged;
        }
    };
    SLogicalWorld baseWorld;
    SRestore restore{baseWorld};
    std::memcpy(g_seqWorld.device.m, Graphics::GetMatrixPtr(eMT_World), sizeof g_seqWorld.device.m);
    SetWorld(baseWorld, g_seqWorld.device);
    g_seqWorld.logical = &baseWorld;
    g_seqWorld.deviceIsIdentity = SameMatrix(g_seqWorld.device, kIdentity);
    g_seqWorld.deviceChanged = false;
    CSeqStackPush push(sequence);
    if (element->m_x != 0 || element->m_y != 0 || element->m_imageAngle != 0 || element->m_imageScaleX != 1 ||
        element->m_imageScaleY != 1)
        DrawPlacedInstance(rect, layer, element, instance, sequence);
    else
        DrawInstance(rect, layer, element, instance, sequence);
}

void DrawSequence(const tagVXRECT& rect, CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                  float head, float previousHead, float direction, CSequence* sequence, bool skipOrigin) {
    if (sequence == nullptr) return;
    if (skipOrigin || (sequence->m_xorigin == 0 && sequence->m_yorigin == 0)) {
        DrawTrackList(rect, layer, element, node, head, previousHead, direction, sequence->m_tracks.first, sequence);
        return;
    }
    vxMatrix shift = kIdentity;
    shift.m[12] = -sequence->m_xorigin;
    shift.m[13] = -sequence->m_yorigin;
    SWorldScope scope(shift);
    DrawTrackList(rect, layer, element, node, head, previousHead, direction, sequence->m_tracks.first, sequence);
}

namespace {

// A nine-slice track: through the device world, less the node's scale,
// which the nine-slice takes as its size instead.
[[gnu::noinline]] void DrawNineSliceTrack(CLayer* layer, const TrackEvalNode* node, CSprite* sprite, float frame,
                                          uint32_t colour, float alpha) {
    const float ox = float(sprite->m_xOrigin), oy = float(sprite->m_yOrigin);
    const float* n = node->m_eval.m_matrix.m;
    const float sx = std::sqrt(n[0] * n[0] + n[1] * n[1]), sy = std::sqrt(n[4] * n[4] + n[5] * n[5]);
    const auto near1 = [](float s) { return s >= 0.999f && s <= 1.001f; };
    if (!near1(sx) || !near1(sy)) {
        vxMatrix unscaled = MatrixOf(*g_seqWorld.logical);
        for (int c = 0; c < 4; ++c) {
            unscaled.m[c] /= sx;
            unscaled.m[4 + c] /= sy;
        }
        SWorldScope scope(unscaled, SWorldScope::kReplace);
        SyncWorld();
        sprite->Draw(frame, ox * sx + layer->m_xoffset, oy * sy + layer->m_yoffset, sx, sy, 0, colour, alpha);
        return;
    }
    SyncWorld();
    sprite->Draw(frame, ox + layer->m_xoffset, oy + layer->m_yoffset, 1, 1, 0, colour, alpha);
}

// HandleSequenceGraphic's body, which the walk calls directly (the usual
// track). `local`: the node's matrix when the walk has not composed it into
// the world (a track without children: composed in registers, and into a
// world of its own only when the sprite goes through the device), else null.
[[gnu::always_inline]] inline void DrawGraphicTrack(CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                                                    CSequenceBaseTrack* track, float head, float previousHead,
                                                    CSequence* sequence, const vxMatrix* local) {
    const CKeyFrameStore<CGraphicTrackKey>* store = StoreOf<CGraphicTrackKey>(track);
    const Keyframe<CGraphicTrackKey>* key = store ? store->GetKeyframeAtFrame(head, sequence->m_length) : nullptr;
    const CGraphicTrackKey* data = key ? key->FirstKey() : nullptr;
    CSprite* sprite = data ? Sprite_Data(data->m_spriteIndex) : nullptr;
    if (sprite == nullptr) return;
    const int32_t frame = GraphicFrame(sprite, node, *store, key, head, previousHead, sequence, UsualSpeed(sequence));
    float alpha;
    const uint32_t colour = TrackColour(element, node, &alpha);
    alpha = std::max(alpha, 0.0f);
    const float x = float(sprite->m_xOrigin) + layer->m_xoffset, y = float(sprite->m_yOrigin) + layer->m_yoffset;
    const bool nineSlice = sprite->m_pNineSlice != nullptr && sprite->NineSliceEnabled();
    const SLogicalWorld& world = *g_seqWorld.logical;
    if (!nineSlice && g_seqWorld.deviceIsIdentity && world.planar) {
        if (local == nullptr) {
            if (DrawSpriteUnder(sprite, frame, x, y, world.a, colour, alpha)) return;
        } else if (IsPlanar(local->m)) {
            alignas(16) float w[8];
            ComposePlanar(w, local->m, world.a);
            if (DrawSpriteUnder(sprite, frame, x, y, w, colour, alpha)) return;
        }
    }
    std::optional<SWorldScope> own;
    if (local != nullptr) own.emplace(*local);
    if (nineSlice) {
        DrawNineSliceTrack(layer, node, sprite, float(frame), colour, alpha);
        return;
    }
    SyncWorld();
    sprite->Draw(float(frame), x, y, 1, 1, 0, colour, alpha);
}

#if defined(__SSE2__)
// The culling radius of RadiusUnder from the world's rows in a vector.
[[gnu::noinline]] float RadiusUnderRows(const CSprite* sprite, __m128 rows) {
    alignas(16) float w[4];
    _mm_store_ps(w, rows);
    return RadiusUnder(sprite, w);
}

// Where a run of leaf tracks stopped: the first track it left to the walk,
// with the node that track would take.
struct SLeafRun {
    CSequenceBaseTrack* track;
    TrackEvalNode* node;
};

// A track DrawLeafRun may draw: a visible graphic track without children,
// with a node.
[[gnu::always_inline]] inline bool IsLeafGraphic(const CSequenceBaseTrack* track, const TrackEvalNode* node) {
    return track->m_type == eSTT_Graphic && track->enabled() && track->visible() && track->m_tracks.first == nullptr &&
           node != nullptr;
}

// DrawGraphicTrack of consecutive leaf graphic tracks (the usual sequence:
// a list of sprites), with what every one of them reads of the element, the
// view and the world worked out once: while the device world is the
// identity, the composed world planar and the view flat. A track this does
// not draw the usual way (a tinted, nine-slice, turned-in-depth or not
// ready one; anything but a leaf graphic track) ends the run before it has
// done anything for it, and the walk draws it; nothing drawn here calls out
// of the sprite code, so what was worked out holds through the run.
template <bool kIdentityWorld>
SLeafRun DrawLeafTracks(CLayer* layer, CLayerSequenceElement* element, CSequenceBaseTrack* track, TrackEvalNode* node,
                        float head, float previousHead, CSequence* sequence, const SLogicalWorld& world,
                        const spritedraw::SCullPlanes& planes) {
    const __m128 w01 = _mm_load_ps(world.a), w2 = _mm_load_ps(world.a + 4);
    const __m128 row0 = _mm_movelh_ps(w01, w01), row1 = _mm_movehl_ps(w01, w01);
    const float axisSq = planes.axisSq;
    const bool ignoreCull = g_SpriteIgnoreCull;
    const __m128i colours = Graphics::QuadColourVector(element->m_imageBlend & 0xFFFFFF,
                                                       std::max(std::min(element->m_imageAlpha, 1.0f), 0.0f));
    const float xOffset = layer->m_xoffset, yOffset = layer->m_yoffset;
    const __m128 offset = _mm_setr_ps(xOffset, yOffset, 0, 0);
    const float usualSpeed = UsualSpeed(sequence);
    const float length = sequence->m_length;
    // Nothing in the run changes the depth, so every quad takes the same.
    const texquad::SQuadTail tail = texquad::QuadTail(colours);
    // After the run's first quad the batch stays open for the next.
    bool batchOpen = false;
    for (; track != nullptr && IsLeafGraphic(track, node); track = track->m_pNext) {
        TrackEvalNode* const trackNode = node;
        const CKeyFrameStore<CGraphicTrackKey>* store = StoreOf<CGraphicTrackKey>(track);
        const Keyframe<CGraphicTrackKey>* key = store ? store->GetKeyframeAtFrame(head, length) : nullptr;
        const CGraphicTrackKey* data = key ? key->FirstKey() : nullptr;
        CSprite* sprite = data ? Sprite_Data(data->m_spriteIndex) : nullptr;
        if (sprite == nullptr) {
            node = node->m_pNext;
            continue;
        }
        // Untinted and planar, in one test.
        const float* m = trackNode->m_eval.m_matrix.m;
        const __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r3 = _mm_loadu_ps(m + 12);
        const __m128 untinted =
            _mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(trackNode->m_eval.m_colorMultiply), _mm_set1_ps(1)),
                       _mm_cmpeq_ps(_mm_loadu_ps(trackNode->m_eval.m_colorAdd), _mm_setzero_ps()));
        if (_mm_movemask_ps(_mm_and_ps(untinted, PlanarMask(r0, r1, _mm_loadu_ps(m + 8), r3))) != 0xF) break;
        // ReadyFrame leaves nine-slice sprites to the walk as well.
        const int32_t frame = GraphicFrame(sprite, trackNode, *store, key, head, previousHead, sequence, usualSpeed);
        const auto [page, entry] = spritedraw::ReadyFrame<true>(sprite, frame);  // nothing here moves the view
        if (entry == nullptr) break;
        node = node->m_pNext;
        // The node's world, as ComposePlanar makes it, and the sprite's
        // origin under it, as DrawSpriteUnder places it.
        const SPlanarProduct product =
            kIdentityWorld ? UnderIdentity(r0, r1, r3) : ComposeRows(r0, r1, r3, row0, row1, w2);
        const __m128 rows = product.rows;
        const __m128 origin = _mm_cvtepi32_ps(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(sprite->m_xOrigin), _mm_cvtsi32_si128(sprite->m_yOrigin)));
        const __m128 p = PointUnder(_mm_add_ps(origin, offset), rows, product.move);
        // CulledBy's test on a flat view's four planes, with what it reads
        // of the view taken once.
        const __m128 d =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(planes.a), _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0))),
                                  _mm_mul_ps(_mm_load_ps(planes.b), _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)))),
                       _mm_load_ps(planes.c));
        const __m128 behind = _mm_cmplt_ps(d, _mm_setzero_ps());
        if (_mm_movemask_ps(behind) != 0 && !ignoreCull) {
            const float r = RadiusUnderRows(sprite, rows);
            if (r >= 0 &&
                _mm_movemask_ps(_mm_and_ps(behind, _mm_cmpgt_ps(_mm_mul_ps(d, d), _mm_set1_ps(axisSq * r * r)))) != 0)
                continue;
        }
        texquad::FixCrop(page);
        const texquad::STransformedPage quad = texquad::TransformedPage(page, entry, origin, p, rows);
        if (void* v = batchOpen ? Graphics::MoreVerts(entry->texture, 6) : nullptr) [[likely]] {
            texquad::WriteTransformedPage(static_cast<float*>(v), quad, tail);
        } else {
            batchOpen = true;
            v = Graphics::AllocVerts(PT_TRIANGLELIST, entry->texture, 24, 6);
            texquad::WriteTransformedPage(static_cast<float*>(v), quad, tail);
        }
    }
    return {track, node};
}

// The planar world with the identity's entries, bit for bit.
bool IsIdentityWorld(const SLogicalWorld& world) {
    static constexpr float kEntries[8] = {1, 0, 0, 1, 0, 0, 0, 0};
    return std::memcmp(world.a, kEntries, sizeof kEntries) == 0;
}

[[gnu::noinline]] SLeafRun DrawLeafRun(CLayer* layer, CLayerSequenceElement* element, CSequenceBaseTrack* track,
                                       TrackEvalNode* node, float head, float previousHead, CSequence* sequence) {
    const SLogicalWorld& world = *g_seqWorld.logical;
    if (!g_seqWorld.deviceIsIdentity || !world.planar) return {track, node};
    // The planes read from memory as the sprites draw (a register each
    // would push the world out of registers).
    const spritedraw::SCullPlanes& planes = spritedraw::CullPlanes();
    if (planes.used > 4) return {track, node};
    if (IsIdentityWorld(world))
        return DrawLeafTracks<true>(layer, element, track, node, head, previousHead, sequence, world, planes);
    return DrawLeafTracks<false>(layer, element, track, node, head, previousHead, sequence, world, planes);
}
#endif

using FTrackHandler = void (*)(const tagVXRECT&, CLayer*, CLayerSequenceElement*, TrackEvalNode*,
                               CSequenceBaseTrack*, float, float, float, CSequence*);

// Null for groups and the rest, which draw only their children.
FTrackHandler HandlerOf(int32_t type) {
    switch (type) {
        case eSTT_Graphic: return HandleSequenceGraphic;
        case eSTT_Sequence: return HandleSequenceSequence;
        case eSTT_ClipMask: return HandleSequenceClipMask;
        case eSTT_Instance: return HandleSequenceInstance;
        case eSTT_Text: return HandleSequenceText;
        case eSTT_Particle: return HandleSequenceParticle;
        default: return nullptr;
    }
}

}  // namespace

void PushTrackMatrix(vxMatrix* saved, TrackEvalNode* node) {
    Graphics::GetMatrix(eMT_World, saved->m);
    vxMatrix world;
    vxMatrix::Multiply(world, node->m_eval.m_matrix, *saved);
    Graphics::SetMatrix(eMT_World, world.m);
}

void DrawTrackList(const tagVXRECT& rect, CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* firstNode,
                   float head, float previousHead, float direction, CSequenceBaseTrack* firstTrack,
                   CSequence* sequence) {
    if (sequence == nullptr) return;
    TrackEvalNode* node = firstNode;
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->m_pNext) {
#if defined(__SSE2__)
        if (IsLeafGraphic(track, node)) {
            const SLeafRun run = DrawLeafRun(layer, element, track, node, head, previousHead, sequence);
            if (run.track == nullptr) break;
            track = run.track, node = run.node;
        }
#endif
        if (!HasNode(track)) continue;
        TrackEvalNode* const trackNode = node;
        if (node != nullptr) node = node->m_pNext;
        // Hidden tracks, mask children (their clip mask draws them) and
        // tracks past the last node draw nothing.
        const int32_t type = track->m_type;
        if (!track->visible() || trackNode == nullptr || type == eSTT_ClipMask_Mask || type == eSTT_ClipMask_Subject)
            continue;
        // The next track and node load while this one draws.
        __builtin_prefetch(track->m_pNext);
        __builtin_prefetch(node);
        if (type == eSTT_Graphic && track->m_tracks.first == nullptr) {
            // Nothing a sprite draws reads the draw path, and nothing after
            // it the track's world: neither is set up.
            DrawGraphicTrack(layer, element, trackNode, track, head, previousHead, sequence, &trackNode->m_eval.m_matrix);
            continue;
        }
        CSeqStackPush push(track);
        SWorldScope world(trackNode->m_eval.m_matrix);
        if (type == eSTT_Graphic)
            DrawGraphicTrack(layer, element, trackNode, track, head, previousHead, sequence, nullptr);
        else if (const FTrackHandler handler = HandlerOf(type))
            handler(rect, layer, element, trackNode, track, head, previousHead, direction, sequence);
        if (track->m_tracks.first != nullptr)
            DrawTrackList(rect, layer, element, trackNode->m_pSubtree, head, previousHead, direction,
                          track->m_tracks.first, sequence);
    }
}

KV_SEQUENCE_HANDLER(HandleSequenceGraphic) {
    (void)rect, (void)direction;
    DrawGraphicTrack(layer, element, node, track, head, previousHead, sequence, nullptr);
}

KV_SEQUENCE_HANDLER(HandleSequenceSequence) {
    const CKeyFrameStore<CSequenceTrackKey>* store = StoreOf<CSequenceTrackKey>(track);
    const Keyframe<CSequenceTrackKey>* key = store ? store->GetKeyframeAtFrame(head, sequence->m_length) : nullptr;
    const CSequenceTrackKey* data = key ? key->FirstKey() : nullptr;
    CSequence* inner = data ? g_SequenceManager.GetSequenceFromID(data->m_sequenceIndex) : nullptr;
    if (inner == nullptr) return;
    CSeqStackPush pushKey(key), pushData(data), pushInner(inner);
    const float span = SpanOf(store, key, sequence->m_length);
    const float at = std::trunc(head);
    if (at < key->m_key || at >= key->m_key + span) return;
    auto local = [&](float h) { return std::min(std::max(h, key->m_key), key->m_key + span - 1) - key->m_key; };
    float f = 1;
    if (sequence->m_playbackSpeed != 0)
        f = sequence->m_playbackSpeedType != 0 ? inner->m_playbackSpeed
                                               : inner->m_playbackSpeed / sequence->m_playbackSpeed;
    if (node->m_eval.m_flags & eEV_ImageSpeed) f *= node->m_eval.m_imageSpeed;
    float innerHead = local(head) * f;
    float innerDirection = previousHead > head ? -1.0f : 1.0f;
    bool wrapped = false, finished = false;
    HandleSequenceWrapping(inner, innerHead, innerDirection, finished, wrapped);
    const float innerPrevious = local(previousHead) * f;
    (void)direction;
    DrawTrackList(rect, layer, element, node->m_pSubtree, innerHead, innerPrevious, innerDirection, inner->m_tracks.first,
                  inner);
}

KV_SEQUENCE_HANDLER(HandleSequenceClipMask) {
    (void)head, (void)previousHead, (void)direction;
    SClipPart mask, subject;
    TrackEvalNode* childNode = node->m_pSubtree;
    for (CSequenceBaseTrack* child = track->m_tracks.first; child != nullptr && (!mask.track || !subject.track);
         child = child->m_pNext) {
        if (!HasNode(child)) continue;
        if (child->m_type == eSTT_ClipMask_Mask && !mask.track) mask = {child, childNode};
        if (child->m_type == eSTT_ClipMask_Subject && !subject.track) subject = {child, childNode};
        if (childNode != nullptr) childNode = childNode->m_pNext;
    }
    // Without either part (or its node) there is nothing to clip: drawn as
    // nothing, the stencil untouched.
    if (!mask.node || !subject.node) return;
    const int32_t d = g_SeqClippingMaskDepth;
    if (d == 0) g_States.SaveStates();
    auto drawPart = [&](const SClipPart& part) {
        CSeqStackPush push(part.track);
        DrawTrackList(rect, layer, element, part.node->m_pSubtree, head, previousHead, direction,
                      part.track->m_tracks.first, sequence);
    };
    // Mask pass: where the mask draws (alpha above 0), stencil d becomes d + 1.
    AlphaTestAboveZero();
    g_States.SetRenderState(eRS_StencilEnable, 1);
    g_States.SetRenderState(eRS_StencilFunc, kEqual);
    g_States.SetRenderState(eRS_StencilRef, uint32_t(d));
    SetClipStates(0, 0, kIncrement);
    g_SeqClippingMaskDepth = d + 1;
    drawPart(mask);
    // Subject pass: only where the stencil holds d + 1.
    g_SeqClippingMaskDepth = d;
    if (d == 0) {
        SetClipStates(g_States.PeekPrevState(eRS_ColorWriteEnable), g_States.PeekPrevState(eRS_ZWriteEnable), kKeep);
        g_States.SetRenderState(eRS_AlphaTestEnable, g_States.PeekPrevState(eRS_AlphaTestEnable));
        g_States.SetRenderState(eRS_AlphaRef, g_States.PeekPrevState(eRS_AlphaRef));
        g_States.SetRenderState(eRS_AlphaFunc, g_States.PeekPrevState(eRS_AlphaFunc));
    } else {
        g_States.SetRenderState(eRS_StencilPass, kKeep);
    }
    g_States.SetRenderState(eRS_StencilRef, uint32_t(d + 1));
    drawPart(subject);
    // Un-mask pass: the mask's marks back to d.
    SetClipStates(0, 0, kDecrement);
    AlphaTestAboveZero();
    g_SeqClippingMaskDepth = d + 1;
    drawPart(mask);
    g_SeqClippingMaskDepth = d;
    if (d == 0) g_States.RestoreStates(true);
}

KV_SEQUENCE_HANDLER(HandleSequenceInstance) {
    (void)rect, (void)layer, (void)node, (void)previousHead, (void)direction;
    const CKeyFrameStore<CInstanceTrackKey>* store = StoreOf<CInstanceTrackKey>(track);
    const Keyframe<CInstanceTrackKey>* key = store ? store->GetKeyframeAtFrame(head, sequence->m_length) : nullptr;
    if (key == nullptr) return;
    CSeqStackPush pushKey(key);
    CSequenceInstance* instance = Sequence_GetInstanceFromID(element->m_instanceIndex);
    if (instance == nullptr) return;
    SWorldScope scope(kIdentity, SWorldScope::kReplace);
    for (const auto& [channel, data] : key->m_channels) {
        CSeqStackPush pushChannel(data);
        const auto found = instance->m_trackInstances.find(CSeqStackSnapshot(g_SeqStack));
        if (found == instance->m_trackInstances.end() || found->second.m_instanceID < 0) continue;
        CInstance* inst = CInstance::Find(found->second.m_instanceID);
        if (!InstanceDrawable(inst) || !(inst->m_Instflags & INSTANCE_FLAG_DRAWN_BY_SEQUENCE)) continue;
        SyncWorld();
        DrawInstanceBody(inst);
    }
}

KV_SEQUENCE_HANDLER(HandleSequenceParticle) {
    (void)rect, (void)layer, (void)head, (void)previousHead, (void)direction, (void)sequence;
    if (element->m_instanceIndex == -1) return;
    CSequenceInstance* instance = Sequence_GetInstanceFromID(element->m_instanceIndex);
    CSeqStackPush push(track);
    if (instance == nullptr) return;
    const auto found = instance->m_trackParticles.find(CSeqStackSnapshot(g_SeqStack));
    if (found == instance->m_trackParticles.end() || found->second.m_ps == -1) return;
    float alpha;
    const uint32_t colour = TrackColour(element, node, &alpha);
    SyncWorld();
    ::ParticleSystem_Draw(found->second.m_ps, colour, alpha);
}

KV_SEQUENCE_HANDLER(HandleSequenceText) {
    (void)rect, (void)layer, (void)previousHead, (void)direction;
    const CKeyFrameStore<CTextTrackKey>* store = StoreOf<CTextTrackKey>(track);
    const Keyframe<CTextTrackKey>* key = store ? store->GetKeyframeAtFrame(head, sequence->m_length) : nullptr;
    const CTextTrackKey* data = key ? key->FirstKey() : nullptr;
    if (data == nullptr || !data->m_text || data->m_text->empty()) return;
    float alpha;
    const uint32_t colour = TrackColour(element, node, &alpha);
    const uint64_t flags = node->m_eval.m_paramsSet;
    const bool framed = (flags & ParamBit(eT_FrameSize)) != 0;
    SyncWorld();
    DrawTextItem(data->m_text->c_str(), data->m_fontIndex, colour, alpha, framed ? int(node->m_eval.m_frameSizeX) : -1,
                 framed ? int(node->m_eval.m_frameSizeY) : -1, data->m_alignment, data->m_wrap, data->m_wrapMode,
                 (flags & ParamBit(eT_CharacterSpacing)) ? node->m_eval.m_characterSpacing : 0, (flags & ParamBit(eT_LineSpacing)) ? node->m_eval.m_lineSpacing : 0,
                 (flags & ParamBit(eT_ParagraphSpacing)) ? node->m_eval.m_paragraphSpacing : 0, &node->m_eval.m_fontEffects, false);
}
