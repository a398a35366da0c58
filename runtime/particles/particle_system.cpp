// Run-time particle systems: the registry, systems and their emitters, the
// layer elements that place them in the running room, and what a room
// change does to them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "runtime/core/console.h"
#include "runtime/core/random.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"

using rooms::CLayer;
using rooms::CLayerManager;
using rooms::CLayerParticleElement;
using rooms::CRoom;

// Keeps the running particle systems in a registry, each record owning its emitters and naming the
// layer element that stands for it in the running room. Ids below kParticleIdRoomMin index one
// array directly, while the others are found by binary search in a second array sorted by id.
// System and element refer to each other by id, so both sides are updated together. At a room
// change ParticleSystem_RemoveAllFromLayers must run before ParticleSystem_AddAllToLayers, which
// reads the layer names the first one saved. Depth changes are queued and take effect in
// ParticleSystem_ApplyDepthChanges.
int32_t activeParticleEmitters = 0;

namespace {

// Ids of systems whose depth was set but whose element has not been moved yet; an id is in here at
// most once.
std::vector<uint32_t> g_ParticleDepthChange;
// Indexed by registry position, not by id, so the entries fit only while the registry keeps its
// order between saving and reading them. An empty entry means the system is placed by its depth.
std::vector<std::optional<std::string>> persistentsystemlayernames;

// Doesn't depend on NDEBUG as assert does, so the checks that use it stop the program in release
// builds too.
[[noreturn]] void Fatal(const char* what) {
    std::fprintf(stderr, "assertion failed: %s\n", what);
    std::abort();
}

RParticleSystem* NewRecord(int32_t id) {
    auto* s = new RParticleSystem();
    s->id = id;
    return s;
}

CRoom* RunRoom() { return rooms::Run_Room; }

// A new particle element for the system, at depth 0 of the running room.
int32_t PlaceAtDepth(RParticleSystem* s, int32_t depth) {
    CRoom* room = RunRoom();
    if (!room) return -1;
    CLayerParticleElement* e = CLayerManager::GetNewParticleElement();
    // The element must carry the system's id, since that is its link back to the record.
    e->m_systemID = s->id;
    const int32_t id = CLayerManager::AddNewElementAtDepth(room, depth, e, true, true);
    // An element the room did not take still belongs to this code and goes back to the pool.
    if (id < 0) CLayerManager::ReturnElementToPool(e);
    return id;
}

// The id is dropped even when no room is running, so the record can't go on naming an element of a
// room that is gone.
void RemoveElementOf(RParticleSystem* s) {
    if (s->elementId != -1 && RunRoom()) CLayerManager::RemoveElement(RunRoom(), s->elementId, true, false, false);
    s->elementId = -1;
}

// Frees the particles and the list's memory but leaves the emitter and its settings. Clearing the
// list also keeps ~SEmitter from deleting the same particles again.
void FreeParticles(SEmitter* e) {
    for (RParticle* p : e->particles) delete p;
    e->particles.clear();
    e->particles.shrink_to_fit();
    e->count = 0;
}

// Resets settings only: created, the particle list and count are left alone, so an emitter cleared
// while in use stays created and keeps its living particles. Unit 1 selects whole frames in
// ParticleTimer_Draw.
void ClearEmitterFields(SEmitter& e) {
    e.draining = false;
    e.name.clear();
    e.hasName = false;
    e.enabled = true;
    e.mode = -1;
    e.number = 0;
    e.relative = false;
    e.delayMin = e.delayMax = e.delayLeft = 0;
    e.delayUnit = 1;
    e.intervalMin = e.intervalMax = e.intervalLeft = 0;
    e.intervalUnit = 1;
    e.xMin = e.xMax = e.yMin = e.yMax = 0;
    e.distribution = e.shape = 0;
    e.type = 0;
}

void FreeEmitters(RParticleSystem* s) {
    for (SEmitter* e : s->emitters) {
        // A destroyed emitter was already taken off the count by ParticleSystem_Emitter_Destroy,
        // so only those still created are subtracted here.
        if (e->created) --activeParticleEmitters;
        delete e;
    }
    s->emitters.clear();
    s->emitters.shrink_to_fit();
}

// Puts a record back to its defaults while keeping its identity: the id, the element and the
// room-end flag survive. The emitters must be freed before the assignment, which would otherwise
// overwrite the only pointers to them.
void ResetSystemFields(RParticleSystem* s) {
    for (SEmitter* e : s->emitters) FreeParticles(e);
    FreeEmitters(s);
    const int32_t id = s->id, element = s->elementId;
    const bool destroy = s->destroyAtRoomEnd;
    *s = RParticleSystem();
    s->id = id;
    s->elementId = element;
    s->destroyAtRoomEnd = destroy;
    // In a 4x4 matrix the indices divisible by 5 (0, 5, 10, 15) are the diagonal, so this is the
    // identity.
    for (int k = 0; k < 16; ++k) s->matrix.m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
}

}  // namespace

// The emitter owns its particles, so deleting an emitter is enough to free them.
SEmitter::~SEmitter() {
    for (RParticle* p : particles) delete p;
}

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

RParticleSystemManager g_particleSystemManager(2);

RParticleSystemManager::RParticleSystemManager(size_t initialCapacity) : m_initialCapacity(initialCapacity) {}

// At program end: the records and both arrays are freed. (The running room
// may already be gone by then, so its elements are left to it.)
RParticleSystemManager::~RParticleSystemManager() {
    // Slots may be null: destroyed direct systems leave holes, and the room array has spare
    // capacity at its end.
    for (const std::vector<RParticleSystem*>* slots : {&m_roomSystems, &m_directSystems})
        for (RParticleSystem* s : *slots)
            if (s) {
                FreeEmitters(s);
                delete s;
            }
}

// Gives the first position whose id is not below the one sought, or m_roomCount if there is none.
// For stored ids r, r+2, r+5 and a search for r+3, mid 1 moves lo to 2, mid 2 moves hi to 2, and
// the result is 2, where r+3 would be inserted.
size_t RParticleSystemManager::LowerBound(int32_t id) const {
    size_t lo = 0, hi = m_roomCount;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (m_roomSystems[mid]->id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

RParticleSystem* RParticleSystemManager::Get(int32_t id) {
    if (id < 0) return nullptr;
    // The slot of a destroyed direct system is null, so a stale id gives null until the slot is
    // used again.
    if (id < kParticleIdRoomMin) return size_t(id) < m_directCount ? m_directSystems[size_t(id)] : nullptr;
    // Repeated lookups of one room system skip the search. The cached pointer survives shifts and
    // resizes of the array because only pointers move, not records; it must be dropped when its
    // record is deleted.
    if (m_lastHit && m_lastHit->id == id) return m_lastHit;
    RParticleSystem* found = nullptr;
    if (Find(id, &found, nullptr)) m_lastHit = found;
    return found;
}

// Either output may be null. The position is set on a miss too, and is then the place where the id
// belongs.
bool RParticleSystemManager::Find(int32_t id, RParticleSystem** out, size_t* position) {
    const size_t at = LowerBound(id);
    const bool hit = at < m_roomCount && m_roomSystems[at]->id == id;
    if (out) *out = hit ? m_roomSystems[at] : nullptr;
    if (position) *position = at;
    return hit;
}

// For ids chosen by the caller: an id from the direct range or one already present aborts the
// program. A full array doubles, for instance from 2 to 4 to 8 slots.
RParticleSystem* RParticleSystemManager::Insert(int32_t id) {
    if (id < kParticleIdRoomMin) Fatal("id >= PARTICLE_ID_ROOM_MIN");
    if (Find(id, nullptr, nullptr)) Fatal("!Find(id, NULL, NULL)");
    // (A room array never sized yet starts at the initial capacity.)
    if (m_roomCount == size_t(m_roomCapacity)) Resize(m_roomCapacity ? size_t(m_roomCapacity) * 2 : m_initialCapacity);
    const size_t at = LowerBound(id);
    // Moves from the end downwards, so that no pointer is overwritten before it has been copied.
    for (size_t i = m_roomCount; i > at; --i) m_roomSystems[i] = m_roomSystems[i - 1];
    m_roomSystems[at] = NewRecord(id);
    ++m_roomCount;
    return m_roomSystems[at];
}

// Only deletes the record and gives up its place; ParticleSystem_Destroy frees the emitters and
// removes the layer element beforehand.
void RParticleSystemManager::Remove(int32_t id) {
    if (id < 0) return;
    if (id < kParticleIdRoomMin) {
        if (size_t(id) < m_directCount) {
            delete m_directSystems[size_t(id)];
            // The slot stays as a hole, because closing it would change the ids of the systems
            // behind it.
            m_directSystems[size_t(id)] = nullptr;
        }
        return;
    }
    // Must happen before the record is deleted, or Get could return a freed pointer for this id.
    if (m_lastHit && m_lastHit->id == id) m_lastHit = nullptr;
    size_t at;
    if (!Find(id, nullptr, &at)) return;
    delete m_roomSystems[at];
    for (size_t i = at + 1; i < m_roomCount; ++i) m_roomSystems[i - 1] = m_roomSystems[i];
    m_roomSystems[--m_roomCount] = nullptr;
    // Halves the capacity only once a quarter or less is in use: with 8 slots, dropping to 2
    // systems leaves 4 slots. The slack keeps alternating inserts and removals from resizing each
    // time.
    if (m_roomCount > 0 && m_roomCount <= size_t(m_roomCapacity) / 4) Resize(size_t(m_roomCapacity) / 2);
}

void RParticleSystemManager::RemoveAll() {
    for (size_t i = 0; i < m_roomCount; ++i) delete m_roomSystems[i];
    // Has to be zero before Resize, which never goes below the entries in use.
    m_roomCount = 0;
    Resize(m_initialCapacity);
    // Slots that survive the resize still hold pointers to deleted records.
    std::fill(m_roomSystems.begin(), m_roomSystems.end(), nullptr);
    for (size_t i = 0; i < m_directCount; ++i) delete m_directSystems[i];
    m_directSystems.clear();
    m_directSystems.shrink_to_fit();
    m_directCapacity = 0;
    m_directCount = 0;
    m_lastHit = nullptr;
}

void RParticleSystemManager::Resize(size_t n) {
    // Never below the entries in use.
    const size_t capacity = std::max(n, m_roomCount);
    // New slots are null, and m_roomCapacity always follows the vector's size, which Insert
    // compares with the count.
    m_roomSystems.resize(capacity, nullptr);
    m_roomSystems.shrink_to_fit();
    m_roomCapacity = int32_t(capacity);
}

// Walks both arrays as one sequence, direct slots first: with 3 direct slots, position 4 is room
// entry 1. Null means a hole or a position past the end, so callers must test the result.
RParticleSystem* RParticleSystemManager::At(size_t position) const {
    if (position < m_directCount) return m_directSystems[position];
    position -= m_directCount;
    return position < m_roomCount ? m_roomSystems[position] : nullptr;
}

// Takes the lowest free direct slot and creates the record there at once, so the id is in use on
// return. With slots 0 and 2 filled it gives 1; with no hole the array grows by one.
int32_t RParticleSystemManager::GetNext() {
    size_t id = 0;
    while (id < m_directCount && m_directSystems[id]) ++id;
    if (id == m_directCount) {
        ++m_directCount;
        m_directSystems.resize(m_directCount, nullptr);
        m_directCapacity = int32_t(m_directCount);
    }
    // Get picks the array by comparing the id with this limit, so a direct id that reached it
    // would be looked up in the wrong one.
    if (id >= size_t(kParticleIdRoomMin)) Fatal("id < PARTICLE_ID_ROOM_MIN");
    m_directSystems[id] = NewRecord(int32_t(id));
    return int32_t(id);
}

int32_t ParticleSystem_Number() { return int32_t(g_particleSystemManager.Count()); }

int32_t CountParticleSystems(int32_t& highest, int32_t& size) {
    int32_t n = 0;
    highest = -1;
    const size_t count = g_particleSystemManager.Count();
    for (size_t p = 0; p < count; ++p)
        if (g_particleSystemManager.At(p)) {
            // n counts the systems that exist, while highest is a position in the sequence of At
            // and not an id. An empty registry gives 0, -1 and a size of 0.
            ++n;
            highest = int32_t(p);
        }
    size = int32_t(count);
    return n;
}

// ---------------------------------------------------------------------------
// Systems
// ---------------------------------------------------------------------------

// The record half of a creation: the id taken, the system cleared.
static RParticleSystem* MakeRecord(int32_t id, bool persistent) {
    // -1 asks for the next free direct id; any other id goes to Insert, which aborts if it is a
    // direct id or already taken.
    RParticleSystem* s =
        id == -1 ? g_particleSystemManager.Get(g_particleSystemManager.GetNext()) : g_particleSystemManager.Insert(id);
    ResetSystemFields(s);
    s->destroyAtRoomEnd = !persistent;
    return s;
}

// For an element made elsewhere. Its m_id is copied now, so it must already have its final id.
int32_t ParticleSystem_CreateWithElement(CLayerParticleElement* element, bool persistent, int32_t id) {
    RParticleSystem* s = MakeRecord(id, persistent);
    element->m_systemID = s->id;
    s->elementId = element->m_id;
    return s->id;
}

// The element is placed first and the record made last, so a layer that can't be found or used
// returns -1 without taking an id. With layer -1, or a layer of a room that isn't running, the
// element goes to depth 0 of the running room; with no running room the system has no element.
int32_t ParticleSystem_Create(int32_t layer, bool persistent, int32_t id) {
    CRoom* running = RunRoom();
    CLayer* target = nullptr;
    bool onRunning = false;
    if (layer != -1) {
        CRoom* room = rooms::GetTargetRoomObj();
        if (!room) return -1;
        target = CLayerManager::GetLayerFromID(room, layer);
        if (!target) return -1;
        onRunning = room == running;
    }
    int32_t element = -1;
    CLayerParticleElement* e = nullptr;
    if (onRunning) {
        e = CLayerManager::GetNewParticleElement();
        element = CLayerManager::AddNewElement(running, target, e, true);
        if (element < 0) {
            CLayerManager::ReturnElementToPool(e);
            return -1;
        }
    } else if (running) {
        e = CLayerManager::GetNewParticleElement();
        element = CLayerManager::AddNewElementAtDepth(running, 0, e, true, true);
        if (element < 0) {
            CLayerManager::ReturnElementToPool(e);
            // The pool has the element back, so the system's id must not be written into it below.
            e = nullptr;
        }
    }
    RParticleSystem* s = MakeRecord(id, persistent);
    if (e) e->m_systemID = s->id;
    s->elementId = element;
    // Keeps the record's depth in step with the layer, since later placement by depth reads it.
    if (onRunning) s->depth = float(target->m_depth);
    return s->id;
}

bool ParticleSystem_Exists(int32_t id) { return g_particleSystemManager.Get(id) != nullptr; }

void ParticleSystem_Destroy(int32_t id) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return;
    // The reset frees the emitters but keeps elementId, which the next call needs to find the
    // element.
    ResetSystemFields(s);
    RemoveElementOf(s);
    g_particleSystemManager.Remove(id);
}

void ParticleSystem_DestroyAll() {
    // Goes backwards because destroying a room system moves the later ones down by one; going
    // forwards would skip the neighbour.
    for (size_t p = g_particleSystemManager.Count(); p-- > 0;)
        if (RParticleSystem* s = g_particleSystemManager.At(p)) ParticleSystem_Destroy(s->id);
    // Also drops the empty direct slots, so new ids start at 0 again.
    g_particleSystemManager.RemoveAll();
}

// Frees the emitters and resets the settings, but the id stays valid. With replace set and a room
// running, the system also moves to depth 0 unless its layer is already there.
void ParticleSystem_Clear(int32_t id, bool replace) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return;
    ResetSystemFields(s);
    if (!replace || !RunRoom()) return;
    CLayer* layer = nullptr;
    // Without an element the layer stays null, and the system gets a new element below.
    if (s->elementId != -1) CLayerManager::GetElementFromID(RunRoom(), s->elementId, &layer);
    if (layer && layer->m_depth == 0) return;
    RemoveElementOf(s);
    s->elementId = PlaceAtDepth(s, 0);
}

// Setters do nothing for an unknown id. The body sees the record as s, the parameter list must
// contain one named id, and a comma in the body has to be inside parentheses.
#define SYSTEM_SETTER(name, params, body)                     \
    void name params {                                        \
        RParticleSystem* s = g_particleSystemManager.Get(id); \
        if (!s) return;                                       \
        body;                                                 \
    }
SYSTEM_SETTER(ParticleSystem_Position, (int32_t id, float x, float y), s->x = x; s->y = y)
SYSTEM_SETTER(ParticleSystem_Angle, (int32_t id, float angle), s->angle = angle)
SYSTEM_SETTER(ParticleSystem_Color, (int32_t id, uint32_t colour, float alpha), s->colour = colour; s->alpha = alpha)
SYSTEM_SETTER(ParticleSystem_DrawOrder, (int32_t id, bool oldToNew), s->oldToNew = oldToNew)
SYSTEM_SETTER(ParticleSystem_GlobalSpace, (int32_t id, bool on), s->globalSpace = on)
SYSTEM_SETTER(ParticleSystem_AutomaticUpdate, (int32_t id, bool on), s->autoUpdate = on)
SYSTEM_SETTER(ParticleSystem_AutomaticDraw, (int32_t id, bool on), s->autoDraw = on)
SYSTEM_SETTER(ParticleSystem_SetMatrix, (int32_t id, const vxMatrix& matrix), s->matrix = matrix)
#undef SYSTEM_SETTER

int32_t ParticleSystem_GetLayer(int32_t id) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    // -1 stands for an unknown system, no running room and a system without an element alike.
    if (!s || !RunRoom() || s->elementId == -1) return -1;
    CLayer* layer = nullptr;
    if (!CLayerManager::GetElementFromID(RunRoom(), s->elementId, &layer) || !layer) return -1;
    return layer->m_id;
}

// The old element goes first, so when the layer isn't found, or belongs to a room that isn't
// running, the system ends up on no layer and keeps its previous depth.
void ParticleSystem_Layer(int32_t id, int32_t layerId) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return;
    RemoveElementOf(s);
    CRoom* room = rooms::GetTargetRoomObj();
    CLayer* layer = room ? CLayerManager::GetLayerFromID(room, layerId) : nullptr;
    if (!layer || room != RunRoom()) return;
    CLayerParticleElement* e = CLayerManager::GetNewParticleElement();
    e->m_systemID = s->id;
    const int32_t element = CLayerManager::AddNewElement(room, layer, e, true);
    if (element < 0) {
        CLayerManager::ReturnElementToPool(e);
        return;
    }
    s->elementId = element;
    s->depth = float(layer->m_depth);
}

// Stores the depth and queues the move, leaving the element where it is for now. Setting 5 and
// then 9 queues the id once, and the system is later placed at 9.
void ParticleSystem_Depth(int32_t id, float depth) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return;
    s->depth = depth;
    if (std::find(g_ParticleDepthChange.begin(), g_ParticleDepthChange.end(), uint32_t(id)) ==
        g_ParticleDepthChange.end()) {
        // Applying the queue swaps its memory away, so the next change reserves again.
        if (g_ParticleDepthChange.capacity() == 0) g_ParticleDepthChange.reserve(32);
        g_ParticleDepthChange.push_back(uint32_t(id));
    }
}

// Replaces the element instead of moving it. The depth is a float but layers use whole depths,
// hence TruncInt.
void ParticleSystem_ChangeDepth(int32_t id) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return;
    RemoveElementOf(s);
    s->elementId = PlaceAtDepth(s, TruncInt(s->depth));
}

void ParticleSystem_ApplyDepthChanges() {
    std::vector<uint32_t> ids;
    // Swapping first leaves the queue empty, so a depth set while this loop runs waits for the
    // next call instead of changing the list being walked. Ids destroyed in the meantime are
    // ignored by ParticleSystem_ChangeDepth.
    ids.swap(g_ParticleDepthChange);
    for (uint32_t id : ids) ParticleSystem_ChangeDepth(int32_t(id));
}

// First half of a room change: systems bound to the room are destroyed, and persistent ones leave
// their layers and have the layer name saved for ParticleSystem_AddAllToLayers.
void ParticleSystem_RemoveAllFromLayers() {
    persistentsystemlayernames.resize(g_particleSystemManager.Count());
    CRoom* room = RunRoom();
    for (size_t p = 0; p < g_particleSystemManager.Count();) {
        RParticleSystem* s = g_particleSystemManager.At(p);
        if (!s) {
            ++p;
            continue;
        }
        CLayer* layer = nullptr;
        rooms::CLayerElementBase* element = nullptr;
        if (s->elementId != -1 && room) element = CLayerManager::GetElementFromID(room, s->elementId, &layer);
        if (s->destroyAtRoomEnd) {
            // An element on a layer that isn't dynamic stays in the room. Cutting the link on both
            // sides keeps ParticleSystem_Destroy from removing it.
            if (layer && !layer->m_dynamic && element) {
                static_cast<CLayerParticleElement*>(element)->m_systemID = -1;
                s->elementId = -1;
            }
            // Read before the destroy call, which frees the record.
            const bool roomScoped = s->id >= kParticleIdRoomMin;
            ParticleSystem_Destroy(s->id);
            // A room system's removal pulls the next one into position p, so p must stay; a direct
            // slot only becomes null, so p moves on.
            if (!roomScoped) ++p;
            continue;
        }
        RemoveElementOf(s);
        if (p < persistentsystemlayernames.size()) {
            // Only the name of a layer that isn't dynamic is kept; a system from a dynamic or
            // unnamed layer is placed by depth in the next room.
            if (layer && layer->m_pName && !layer->m_dynamic)
                persistentsystemlayernames[p] = std::string(layer->m_pName);
            else
                persistentsystemlayernames[p].reset();
        }
        ++p;
    }
}

// Second half of a room change: each system without an element gets one in the running room, on
// the layer with the saved name or else by its depth. Without a running room nothing is placed,
// yet the saved names are dropped.
void ParticleSystem_AddAllToLayers() {
    const size_t count = g_particleSystemManager.Count();
    // Systems may have been added since the names were saved; they get empty entries, which keeps
    // the index below in range.
    if (persistentsystemlayernames.size() < count) persistentsystemlayernames.resize(count);
    CRoom* room = RunRoom();
    for (size_t p = 0; p < count && room; ++p) {
        RParticleSystem* s = g_particleSystemManager.At(p);
        // A system that already has an element, such as one created in the new room, stays where
        // it is.
        if (!s || s->elementId != -1) continue;
        CLayer* layer = nullptr;
        if (persistentsystemlayernames[p]) {
            layer = CLayerManager::GetLayerFromName(room, persistentsystemlayernames[p]->c_str());
            if (!layer)
                layer = CLayerManager::AddLayer(room, TruncInt(s->depth), persistentsystemlayernames[p]->c_str());
        }
        CLayerParticleElement* e = CLayerManager::GetNewParticleElement();
        e->m_systemID = s->id;
        int32_t id = layer ? CLayerManager::AddNewElement(room, layer, e, true) : -1;
        // Reached both when no name was saved and when the named layer did not take the element.
        if (id < 0) id = CLayerManager::AddNewElementAtDepth(room, TruncInt(s->depth), e, true, true);
        if (id < 0) CLayerManager::ReturnElementToPool(e);
        s->elementId = id;
    }
    persistentsystemlayernames.clear();
}

void INITIALIZE_Particle_Main() {
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    g_particleSystemManager.RemoveAll();
    // Direct ids start at 0 again, so an id left in the queue would move a new system that has
    // nothing to do with it.
    g_ParticleDepthChange.clear();
    persistentsystemlayernames.clear();
    ps_below = ps_above = -1;
}

void FINALIZE_Particle_Main() {
    for (size_t p = 0; p < g_particleSystemManager.Count(); ++p)
        if (RParticleSystem* s = g_particleSystemManager.At(p)) {
            // Emptying the emitters here leaves ParticleSystem_DestroyAll with only records and
            // elements to remove.
            for (SEmitter* e : s->emitters) FreeParticles(e);
            FreeEmitters(s);
        }
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    g_particleSystemManager.RemoveAll();
    // Unlike INITIALIZE_Particle_Main, this also drops the particle assets and the textures.
    CParticleSystem::DestroyAll();
    g_ParticleDepthChange.clear();
    persistentsystemlayernames.clear();
    ps_below = ps_above = -1;
    extern void Part_FreeTextures();
    Part_FreeTextures();
}

// ---------------------------------------------------------------------------
// Emitters
// ---------------------------------------------------------------------------

SEmitter* ParticleSystem_Emitter_Get(int32_t id, int32_t index, bool any) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s || index < 0 || size_t(index) >= s->emitters.size()) return nullptr;
    SEmitter* e = s->emitters[size_t(index)];
    // A destroyed emitter keeps its slot, so index and pointer can be good while the emitter no
    // longer counts as existing; any set to true returns such a slot too.
    return any || e->created ? e : nullptr;
}

// Reuses the first slot that is neither created nor draining, so indices of other emitters don't
// change. With slot 0 in use, slot 1 draining and slot 2 free, the result is 2. Passing over
// draining slots keeps a new emitter apart from the particles of a destroyed one.
int32_t ParticleSystem_Emitter_Create(int32_t id) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return -1;
    size_t i = 0;
    while (i < s->emitters.size() && (s->emitters[i]->created || s->emitters[i]->draining)) ++i;
    if (i == s->emitters.size()) s->emitters.push_back(new SEmitter());
    SEmitter* e = s->emitters[i];
    e->created = true;
    ClearEmitterFields(*e);
    ++activeParticleEmitters;
    return int32_t(i);
}

void ParticleSystem_Emitter_Clear(int32_t id, int32_t index) {
    if (SEmitter* e = ParticleSystem_Emitter_Get(id, index, false)) ClearEmitterFields(*e);
}

// The particles are not freed: the slot is marked as draining and its index stays reserved. A
// second call finds no created emitter and returns, so the active count drops just once.
void ParticleSystem_Emitter_Destroy(int32_t id, int32_t index) {
    SEmitter* e = ParticleSystem_Emitter_Get(id, index, false);
    if (!e) return;
    e->name.clear();
    e->hasName = false;
    e->created = false;
    e->draining = true;
    --activeParticleEmitters;
}

void ParticleSystem_Emitter_DestroyAll(int32_t id) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return;
    // Slots that aren't created are skipped by the call, and the list keeps its length.
    for (size_t i = s->emitters.size(); i-- > 0;) ParticleSystem_Emitter_Destroy(id, int32_t(i));
}

bool ParticleSystem_Emitter_Exists(int32_t id, int32_t index) {
    return ParticleSystem_Emitter_Get(id, index, false) != nullptr;
}

void ParticleSystem_Emitter_Enable(int32_t id, int32_t index, bool on) {
    if (SEmitter* e = ParticleSystem_Emitter_Get(id, index, false)) e->enabled = on;
}

void ParticleSystem_Emitter_Relative(int32_t id, int32_t index, bool on) {
    if (SEmitter* e = ParticleSystem_Emitter_Get(id, index, false)) e->relative = on;
}

// The bounds are stored as given, without sorting them.
void ParticleSystem_Emitter_Region(int32_t id, int32_t index, float xmin, float xmax, float ymin, float ymax,
                                   int32_t shape, int32_t distribution) {
    SEmitter* e = ParticleSystem_Emitter_Get(id, index, false);
    if (!e) return;
    e->xMin = xmin;
    e->xMax = xmax;
    e->yMin = ymin;
    e->yMax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

void ParticleSystem_Emitter_Burst(int32_t id, int32_t index, int32_t type, float number) {
    SEmitter* e = ParticleSystem_Emitter_Get(id, index, false);
    // A disabled emitter ignores bursts, though its settings can still be changed.
    if (!e || !e->enabled) return;
    // The region is passed as a corner and a size: x from 10 to 50 becomes 10 and 40. The system
    // must exist here, because its emitter was just found.
    EmitParticles(*g_particleSystemManager.Get(id), *e, e->shape, e->distribution, type, e->xMin, e->yMin,
                  e->xMax - e->xMin, e->yMax - e->yMin, number);
}

void ParticleSystem_Emitter_Stream(int32_t id, int32_t index, int32_t type, float number) {
    if (!g_particleSystemManager.Get(id)) {
        dbg_csol->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    // Unlike the other emitter calls, this one accepts a slot whose emitter is not created.
    SEmitter* e = ParticleSystem_Emitter_Get(id, index, true);
    if (!e) {
        dbg_csol->Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    // Nothing is emitted here; type and number are only stored.
    e->type = type;
    e->number = number;
}

// A timer's time: a whole number of frames below the spread, or seconds.
// A spread of less than one frame adds nothing.
double ParticleTimer_Draw(double min, double max, int32_t unit, bool interval) {
    // The bounds may come in either order.
    const double lo = std::min(min, max), spread = std::max(min, max) - lo;
    if (spread == 0) return lo;
    if (unit == 1) {
        // For a delay from 10 to 14.5 the spread is 4.5 and whole is 4, giving 10 + VXRandom(4).
        // Intervals narrow the spread to float first, which can round it up: 3.99999999 becomes 4
        // and counts as 4 frames instead of 3.
        const int32_t whole = interval ? TruncInt(float(spread)) : TruncInt(spread);
        return whole > 0 ? lo + VXRandom(whole) : lo;
    }
    return lo + fVXRandom(spread);
}

void ParticleSystem_Emitter_Delay(int32_t id, int32_t index, float min, float max, int32_t unit) {
    SEmitter* e = ParticleSystem_Emitter_Get(id, index, false);
    if (!e) return;
    e->delayMin = min;
    e->delayMax = max;
    e->delayUnit = unit;
    // The time left is drawn at once, so setting a delay replaces whatever was left of the
    // previous one.
    e->delayLeft = ParticleTimer_Draw(e->delayMin, e->delayMax, unit, false);
}

void ParticleSystem_Emitter_Interval(int32_t id, int32_t index, float min, float max, int32_t unit) {
    SEmitter* e = ParticleSystem_Emitter_Get(id, index, false);
    if (!e) return;
    e->intervalMin = min;
    e->intervalMax = max;
    e->intervalUnit = unit;
    // The last argument selects the float rounding that only intervals use.
    e->intervalLeft = ParticleTimer_Draw(e->intervalMin, e->intervalMax, unit, true);
}
