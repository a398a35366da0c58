#pragma once
// The evaluated state of a track at a head position, and the tree of
// evaluation nodes that mirrors a playing sequence's tracks.
//
//  E1. Bit 1 << k of the set-parameter and held-parameter masks belongs to
//      the parameter of built-in kind k (builtin_tracks.h).
//  E2. An evaluation clears the origin, the set-parameter mask and the
//      explicit-value flags, then writes what the parameter sub-tracks
//      drive; anything else keeps the value it had (a script's included).
//  E3. An evaluate-once sub-track writes its parameter in the first
//      evaluation that reaches it and is skipped afterwards while its bit
//      stays held; only kinds below 32 other than the origin are ever held.
//  E4. Nodes are collected objects: a node never frees its links.
#include <cstdint>

#include "runtime/core/font_effect_params.h"
#include "runtime/core/matrix.h"
#include "runtime/sequence/sequence_base.h"

namespace sequences {

class CSequence;
class CSequenceBaseTrack;

// Explicit-value flags.
enum : uint8_t { eEV_OriginX = 1, eEV_OriginY = 2, eEV_ImageSpeed = 4, eEV_ImageIndex = 8 };

constexpr uint64_t ParamBit(int kind) { return uint64_t(1) << (kind & 63); }

struct TrackEval {
    vxMatrix m_matrix{};  // local transform; all zero until first built
    float m_lastHead = -1;
    uint8_t m_flags = 0;       // explicit-value flags
    uint64_t m_heldMask = 0;   // E3
    uint64_t m_paramsSet = 0;  // E1, E2
    float m_posx = 0, m_posy = 0;
    float m_rotation = 0;
    float m_scalex = 1, m_scaley = 1;
    float m_colorMultiply[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    float m_colorAdd[4] = {0, 0, 0, 0};
    float m_xorigin = 0, m_yorigin = 0;
    float m_gain = 1, m_pitch = 1;
    float m_falloffRef = 100, m_falloffMax = 10000, m_falloffFactor = 1;
    float m_imageIndex = 0, m_imageSpeed = 1;
    float m_animDistance = 0;  // frames travelled in the current key; -1 for none
    FontEffectParams m_fontEffects;
    // What the track shows or plays, by the track's type.
    int32_t m_spriteIndex = 0;
    int32_t m_emitterIndex = 0, m_soundIndex = 0;
    int32_t m_particleSystemID = 0;
    int32_t m_instanceID = 0;
    CSequence* m_pSequence = nullptr;
    int32_t m_sequenceID = 0;
    float m_frameSizeX = 0, m_frameSizeY = 0;
    float m_characterSpacing = 0, m_lineSpacing = 0, m_paragraphSpacing = 0;
};

// m = m x T(-originX, -originY) S(scaleX, scaleY) R(rotation) T(x, y).
void MultiplyTrackMatrix(vxMatrix& m, float x, float y, float scaleX, float scaleY, float rotation, float originX,
                         float originY);
// The eval's matrix rebuilt from its transform fields.
void RebuildTrackMatrix(TrackEval& eval);

class TrackEvalNode : public CSequenceBaseClass {
public:
    TrackEvalNode();
    void ForEachChild(ChildFn fn, void* ctx) override;

    CSequenceBaseTrack* m_pTrack = nullptr;
    TrackEval m_eval;
    TrackEvalNode* m_pNext = nullptr;
    TrackEvalNode* m_pParent = nullptr;
    TrackEvalNode* m_pSubtree = nullptr;  // first child
};

// Samples the parameter sub-tracks of `track` at `head` into `eval`
// (E2, E3); inheritMask lists the kinds whose held state may carry over.
void EvaluateTrack(CSequenceBaseTrack* track, float head, float length, TrackEval& eval, uint32_t inheritMask);

}  // namespace sequences
