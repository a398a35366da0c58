#pragma once
// STAND-IN(particles), STAND-IN(sequence): what the
// layer built-ins call of subjects before those subjects exist, with the
// signatures they will have: the font count (fonts), the particle
// system manager (particles), the sequence manager (sequences), the tilemap
// and tile drawers and the draw depth (room drawing and the graphics back
// end). Each keeps only the state the layer built-ins read or write, so
// tests can fill it; by default there are no fonts, particle
// system instances or sequences.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/draw/sequence_standins.h"

namespace rooms {

class CLayer;
struct CLayerTilemapElement;

// ---- particle systems (STAND-IN(particles): the particles subject replaces this) ----
struct CParticleSystemInstance {
    int32_t m_handle = -1;
    int32_t m_asset = -1;  // index of its particle system asset
};
struct RParticleSystemManager {
    // The running instance with that handle, or null (negative or unknown).
    static CParticleSystemInstance* Get(int32_t handle);
};
// Test hooks: a running instance of `asset` under `handle` / none.
void ParticleSystem_AddInstance_StandIn(int32_t handle, int32_t asset);
void ParticleSystem_Clear_StandIn();

// ---- sequences (STAND-IN(sequence): the sequences subject replaces this) ----
// Instances and their node trees stand for playback's; the sequences are the
// sequence layer's.
using ::CSequence;
struct CLayerSequenceElement;

struct CSequenceInstance {
    CSequenceInstance() = default;
    ~CSequenceInstance();
    CSequenceInstance(const CSequenceInstance&) = delete;
    CSequenceInstance& operator=(const CSequenceInstance&) = delete;

    // Sets up the instances of the instance tracks from `firstTrack` on with
    // `object` overridden by `replacement` (an object index or an instance
    // id); this records the call, with the draw path it saw.
    void SetupInstances(const CSequenceBaseTrack* firstTrack, int32_t object, int32_t replacement, int32_t depth);
    // Replaces the node tree (owned; null for none).
    void SetNodeRoot(TrackEvalNode* root);

    int32_t m_id = -1;
    int32_t m_sequenceIndex = -1;
    float m_headPosition = 0, m_lastHeadPosition = 0;
    float m_headDirection = 1;  // +1 or -1
    float m_speedScale = 1;
    bool m_paused = false, m_finished = false;
    TrackEvalNode* m_pEvalNodeRoot = nullptr;  // the evaluated tree (owned), null before evaluation
    // Instances and particle systems made for instance and particle tracks,
    // filed under the draw path of the track's occurrence.
    std::map<CSeqStackSnapshot, CSeqTrackInstanceInfo> m_trackInstances;
    std::map<CSeqStackSnapshot, CSeqTrackParticleInfo> m_trackParticles;
    void Pause() { m_paused = true; }
    void Play() { m_paused = false; }
};
// One event raised on a sequence instance (HandleInstanceEvent).
struct SSequenceEvent {
    int32_t instance, type, subtype;
};
// One SetupInstances call as recorded: the sequence instance, its arguments
// and how deep g_SeqStack was.
struct SSetupInstancesCall {
    int32_t instance;
    const CSequenceBaseTrack* firstTrack;
    int32_t object, replacement, stackDepth;
};
namespace standin {
// Slot i holds the instance of id i; freed ones leave a null slot. Inline
// so that drawing finds an element's instance without a call.
inline std::vector<std::unique_ptr<CSequenceInstance>>& SequenceInstances() {
    static std::vector<std::unique_ptr<CSequenceInstance>> slots;
    return slots;
}
}  // namespace standin
struct CSequenceManager {
    // A new instance in the first free slot.
    static CSequenceInstance* GetNewInstance();
    static void FreeInstance(CSequenceInstance* instance);
    static CSequenceInstance* GetInstanceFromID(int32_t id) {
        auto& slots = standin::SequenceInstances();
        return id >= 0 && size_t(id) < slots.size() ? slots[size_t(id)].get() : nullptr;
    }
    // The sequence an instance plays: the sequence layer's table.
    static CSequence* GetSequenceFromID(int32_t index) { return sequences::g_SequenceManager.GetSequenceFromID(index); }
    // Brings the element's instance and node tree up to date for drawing.
    // This leaves the tree as built and counts the calls.
    static void EvaluateLayerSequenceElement(CLayerSequenceElement* element, bool forDrawing);
    // Records the event (the sequences subject calls the sequence's method).
    static void HandleInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
};
// Test hooks: adds a sequence of the game data to the sequence table (its
// index) / empties the table, the instances and the records.
int32_t Sequence_AddAsset_StandIn(const char* name, float length);
void Sequence_Clear_StandIn();
std::vector<SSequenceEvent>& Sequence_Events_StandIn();
std::vector<SSetupInstancesCall>& Sequence_SetupCalls_StandIn();
int32_t& Sequence_EvaluateCount_StandIn();

// ---- particle system drawing (STAND-IN(particles): the particles subject draws) ----
struct SParticleDrawCall {
    int32_t system;
    uint32_t colour;
    float alpha;
};
// Records the call (ParticleSystem_Draw of the particles subject).
void ParticleSystem_Draw(int32_t system, uint32_t colour, float alpha);
std::vector<SParticleDrawCall>& ParticleDraws_StandIn();

// ---- tile drawing: the scene layer's, through these hooks ----
// Without hooks (the room layer alone) each call is recorded instead.
struct STileDrawHooks {
    void (*tilemap)(const float* roomExtents, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                    float depth) = nullptr;
    void (*tile)(const float* roomExtents, int32_t tileset, uint32_t value, int32_t frame, float x, float y,
                 float depth) = nullptr;
};
extern STileDrawHooks g_TileDrawHooks;
// One call as made while no hook is set.
struct STileDrawCall {
    bool tilemap;  // DrawLayerTilemapElement, else DrawTile
    const CLayerTilemapElement* element;
    int32_t tileset;
    uint32_t value;
    int32_t frame;
    float x, y, depth;
};
void DrawLayerTilemapElement(const float* roomExtents, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth);
void DrawTile(const float* roomExtents, int32_t tileset, uint32_t value, int32_t frame, float x, float y, float depth);
std::vector<STileDrawCall>& TileDraws_StandIn();

}  // namespace rooms
