// STAND-IN(particles), STAND-IN(sequence) (see layer_standins.h).
#include "runtime/room/layer_standins.h"

#include <cstring>
#include <memory>

#include "runtime/core/seams.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"

namespace rooms {

namespace {

// Backs the particle, sequence and tile entry points with tables and call records that last as
// long as the process. Nearly all of that state sits in function-local statics, created on first
// use and reached through accessors that return references, so callers read and reset the same
// containers the code fills. Sequence instances live in slots whose index is their id, while draw
// calls for tiles go to a hook if one is set and are recorded otherwise.
std::vector<CParticleSystemInstance>& ParticleInstances() {
    static std::vector<CParticleSystemInstance> instances;
    return instances;
}

}  // namespace

// ---- particle systems ----

CParticleSystemInstance* RParticleSystemManager::Get(int32_t handle) {
    // Entries that never got a handle hold -1, so negative handles are turned away before the
    // search. The first entry with the handle wins, and the pointer is good only until an instance
    // is added or the table is cleared.
    if (handle < 0) return nullptr;
    for (CParticleSystemInstance& i : ParticleInstances())
        if (i.m_handle == handle) return &i;
    return nullptr;
}

void ParticleSystem_AddInstance_StandIn(int32_t handle, int32_t asset) {
    ParticleInstances().push_back({handle, asset});
}

void ParticleSystem_Clear_StandIn() { ParticleInstances().clear(); }

// ---- sequences ----

CSequenceInstance* CSequenceManager::GetNewInstance() {
    auto& slots = standin::SequenceInstances();
    size_t i = 0;
    while (i < slots.size() && slots[i]) ++i;
    // Freed slots are used again first: with slots 0 and 2 taken, the new instance gets id 1, and
    // with none free the table grows. Growth moves only the owning pointers, so instances already
    // handed out stay where they are.
    if (i == slots.size()) slots.emplace_back();
    slots[i] = std::make_unique<CSequenceInstance>();
    slots[i]->m_id = int32_t(i);
    return slots[i].get();
}

void CSequenceManager::FreeInstance(CSequenceInstance* instance) {
    if (!instance) return;
    auto& slots = standin::SequenceInstances();
    const size_t i = size_t(instance->m_id);
    // The slot is emptied only if it still holds this very instance, and it is kept as null so the
    // ids of the others don't shift. An m_id of -1 becomes a huge index and fails the range check.
    if (i < slots.size() && slots[i].get() == instance) slots[i].reset();
}

void CSequenceManager::EvaluateLayerSequenceElement(CLayerSequenceElement*, bool) {
    ++Sequence_EvaluateCount_StandIn();
}

void CSequenceManager::HandleInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype) {
    // Only the id is stored, so the record remains readable after the instance is freed.
    if (instance) Sequence_Events_StandIn().push_back({instance->m_id, type, subtype});
}

CSequenceInstance::~CSequenceInstance() { delete m_pEvalNodeRoot; }

void CSequenceInstance::SetNodeRoot(TrackEvalNode* root) {
    // Setting the same root again must do nothing, or the delete below would free the tree that is
    // about to be kept.
    if (root == m_pEvalNodeRoot) return;
    delete m_pEvalNodeRoot;
    m_pEvalNodeRoot = root;
}

void CSequenceInstance::SetupInstances(const CSequenceBaseTrack* firstTrack, int32_t object, int32_t replacement,
                                       int32_t) {
    // The stack depth is taken at the time of the call, since g_SeqStack changes as drawing goes
    // on. The track is kept as a bare pointer and the last argument is not recorded.
    Sequence_SetupCalls_StandIn().push_back({m_id, firstTrack, object, replacement, g_SeqStack.m_count});
}

int32_t Sequence_AddAsset_StandIn(const char* name, float length) {
    CSequence* sequence = sequences::g_SequenceManager.GetNewSequence();
    sequence->m_name = name;
    sequence->m_length = length;
    sequence->m_isAsset = true;
    return sequence->m_index;
}

// Also empties the particle draw records, but leaves the running particle instances and the tile
// draw records alone.
void Sequence_Clear_StandIn() {
    sequences::g_SequenceManager.Clean();
    standin::SequenceInstances().clear();
    Sequence_Events_StandIn().clear();
    Sequence_SetupCalls_StandIn().clear();
    Sequence_EvaluateCount_StandIn() = 0;
    ParticleDraws_StandIn().clear();
}

std::vector<SSequenceEvent>& Sequence_Events_StandIn() {
    static std::vector<SSequenceEvent> events;
    return events;
}

std::vector<SSetupInstancesCall>& Sequence_SetupCalls_StandIn() {
    static std::vector<SSetupInstancesCall> calls;
    return calls;
}

// Returned by reference so that evaluation can count up and Sequence_Clear_StandIn can set it back
// to 0.
int32_t& Sequence_EvaluateCount_StandIn() {
    static int32_t count = 0;
    return count;
}

// ---- particle system drawing ----

void ParticleSystem_Draw(int32_t system, uint32_t colour, float alpha) {
    ParticleDraws_StandIn().push_back({system, colour, alpha});
}

std::vector<SParticleDrawCall>& ParticleDraws_StandIn() {
    static std::vector<SParticleDrawCall> calls;
    return calls;
}

// ---- tile drawing ----

STileDrawHooks g_TileDrawHooks;
KV_SEAM(rooms::g_TileDrawHooks, tilemap, tile);

std::vector<STileDrawCall>& TileDraws_StandIn() {
    static std::vector<STileDrawCall> calls;
    return calls;
}

void DrawLayerTilemapElement(const float* rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth) {
    // A hook replaces the recording entirely. The two hooks are tested separately, so one kind of
    // call can be forwarded while the other is still recorded.
    if (g_TileDrawHooks.tilemap) return g_TileDrawHooks.tilemap(rect, layer, element, x, y, depth);
    TileDraws_StandIn().push_back({true, element, -1, 0, 0, x, y, depth});
}

void DrawTile(const float* rect, int32_t tileset, uint32_t value, int32_t frame, float x, float y, float depth) {
    if (g_TileDrawHooks.tile) return g_TileDrawHooks.tile(rect, tileset, value, frame, x, y, depth);
    // The false flag marks a single tile, which has no element; tilemap records carry the element
    // and a tileset of -1 instead.
    TileDraws_StandIn().push_back({false, nullptr, tileset, value, frame, x, y, depth});
}

}  // namespace rooms
