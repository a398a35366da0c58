#pragma once
// STAND-IN(sequence) until the sequences subject: the animation-curve manager (a
// manager of the same kind as the room's sequence manager record) and the
// script objects through which scripts see sequences, sequence instances,
// tracks, curves, channels, points, keyframes and key data. The curve data
// is plain engine data; a script object is a proxy that names its sequence
// or curve by id, or shares its channel, so the collector never has to
// reach into the managers.
//  1. Ids of sequences and curves are never given twice, so a proxy whose
//     id no longer names its object refers to nothing.
//  2. Each look-up makes a new proxy: two look-ups of one sequence give two
//     structs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/object/object.h"

struct CSequence;
struct CSequenceBaseTrack;

struct CCurvePoint {
    float m_x = 0, m_value = 0;
};

struct CAnimCurveChannel {
    std::string m_name;
    std::vector<CCurvePoint> m_points;  // sorted by m_x
    // Linear between the points around `x`; the first or last point's value
    // beyond them; 0 without points.
    float Evaluate(float x) const;
};

struct CAnimCurve {
    int32_t m_id = -1;
    std::string m_name;
    bool m_isEditorMade = false;  // from the game data: scripts may not free it
    std::vector<std::shared_ptr<CAnimCurveChannel>> m_channels;  // null entries possible
};

class CAnimCurveManager {
public:
    // A new empty curve made at run time (the next id), never null.
    CAnimCurve* GetNewCurve();
    CAnimCurve* GetCurveFromID(int32_t id) const;
    // Removes and frees the curve; nothing for one the manager does not hold.
    void FreeCurve(CAnimCurve* curve);
    bool IsLiveCurve(const CAnimCurve* curve) const;
    // The reference bound: one past the highest id given.
    int32_t GetCurveCount() const { return int32_t(m_curves.size()); }
    // Test hooks: a curve of the game data (its id) / none at all.
    int32_t AddAsset_StandIn(const char* name);
    void Clear_StandIn() { m_curves.clear(); }

private:
    std::vector<std::unique_ptr<CAnimCurve>> m_curves;  // slot i holds id i; freed: null
};
extern CAnimCurveManager g_AnimCurveManager;

// A script object standing for an engine object of the sequences subject:
// `m_kind` says which (OBJECT_KIND_SEQUENCE, _SEQUENCE_INSTANCE,
// _SEQUENCE_TRACK, _ANIMCURVE, _ANIMCURVE_CHANNEL, _ANIMCURVE_POINT,
// _KEYFRAME, _TRACK_KEY), `m_pClass` the class name scripts see.
class CSequenceObjectProxy : public VXObjectBase {
public:
    // Takes a slot; `className` is a constant text.
    CSequenceObjectProxy(int kind, const char* className);

    int32_t m_id = -1;                             // sequence, instance or curve id
    const void* m_pTarget = nullptr;               // the sequence or curve m_id named when made
    std::shared_ptr<CAnimCurveChannel> m_channel;  // channels
    CSequenceBaseTrack* m_pTrack = nullptr;        // tracks made from engine tracks (not owned)
};

// Proxies; null arguments are not allowed.
CSequenceObjectProxy* MakeSequenceObject(CSequence* sequence);
CSequenceObjectProxy* MakeSequenceInstanceObject(int32_t instanceId);
CSequenceObjectProxy* MakeCurveObject(CAnimCurve* curve);
CSequenceObjectProxy* MakeChannelObject(std::shared_ptr<CAnimCurveChannel> channel);
// The proxy of a value when it is an object of that kind, else null.
CSequenceObjectProxy* SequenceObjectOf(const RValue& value, int kind);
// What a proxy names while its manager still holds it, else null.
CSequence* SequenceOfObject(const CSequenceObjectProxy* proxy);
CAnimCurve* CurveOfObject(const CSequenceObjectProxy* proxy);

// Whether the curve of that id exists (AnimCurve_Find, _Name and _List of
// the asset look-up are declared in resource_functions.h).
bool AnimCurve_Exists(int index);
