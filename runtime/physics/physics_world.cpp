// The room's physics world: the step, the position transfer, the contacts
// gathered during the step and the collision events raised after it.
#include "runtime/physics/physics_world.h"

#include <cmath>
#include <cstdio>

#include "runtime/core/console.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/physics/physics_particles.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/script/call/error.h"

namespace {
constexpr float kPi = 3.1415927f;
}  // namespace

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

bool g_PhysicsDebugMode = false;

// Callers test the result and skip the library call when it is false. Both failure branches can
// return here, so the check alone does not keep a bad value from the library.
bool PhysicsCheck(bool ok, const char* what) {
    if (ok) return true;
    if (g_PhysicsDebugMode) {
        VXError("%s", what);
    } else {
        // The library would have stopped the program here: the runtime's
        // fatal error, with the same words, ends the game instead.
        g_ReturnCode = 1;
        Error_Show(what, true);
    }
    return false;
}

bool PhysicsCheckFinite(float v) { return PhysicsCheck(std::isfinite(v), "Physics value is not a finite number"); }
// The second value is not tested once the first has failed, so one call reports one error.
bool PhysicsCheckFinite(float a, float b) { return PhysicsCheckFinite(a) && PhysicsCheckFinite(b); }

// The count is tested before any point is read, and the points before the hull is built, so the
// hull code sees neither an oversized array nor NaN. An empty hull means the points span no usable
// polygon.
bool PolygonPieceIsValid(const b2Vec2* points, int count) {
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    return !PhysicsConvexHull(points, count).empty();
}

// ---------------------------------------------------------------------------
// Contacts
// ---------------------------------------------------------------------------

SFixtureRecord* RecordOf(const b2Fixture* fixture) {
    // The user data holds the record's address as an integer. A fixture that was given none yields
    // null, which Push and ShouldCollide both test for.
    return fixture ? reinterpret_cast<SFixtureRecord*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer)
                   : nullptr;
}
CInstance* InstanceOf(const b2Body* body) {
    return body ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

namespace {
// The two addresses are multiplied by different constants, so (a, b) and (b, a) hash differently
// and callers must pass a pair in one fixed order. The shift folds high bits into the low ones,
// which are what the slot mask keeps.
size_t PairHash(const SFixtureRecord* a, const SFixtureRecord* b) {
    const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(a)) * 0x9E3779B97F4A7C15ull) ^
                       (uint64_t(reinterpret_cast<uintptr_t>(b)) * 0xC2B2AE3D27D4EB4Full);
    return size_t(h ^ (h >> 29));
}
}  // namespace

// Linear probing from the hashed slot. A slot with an older stamp counts as empty and ends the
// search with -1. The mask works as a modulo only while the number of slots is a power of two,
// which doubling preserves.
int ContactsStack::Find(const SFixtureRecord* a, const SFixtureRecord* b) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t i = PairHash(a, b) & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.stamp != m_stamp) return -1;
        if (s.a == a && s.b == b) return s.entry;
    }
}

void ContactsStack::Insert(const SFixtureRecord* a, const SFixtureRecord* b, int entry) {
    // Push has already counted the new entry, so the table grows when more than half its slots
    // would be taken: with 64 slots, the 33rd pair doubles it to 128.
    if (size_t(m_count) * 2 > m_slots.size()) {
        // Grown: the slots are filled again from the entries in use.
        m_slots.assign(m_slots.size() * 2, Slot{});
        m_stamp = 1;
        for (int e = 0; e < m_count; ++e) {
            const ContactsStackEntry& x = m_entries[size_t(e)];
            // The pair being inserted already has its entry in the list, so it is left out here
            // and placed once, below. Entries keep the contact's own order of fixtures, which is
            // why both orders are compared. Entries that lost a fixture to InvalidateFixture can
            // no longer be looked up and are dropped from the table.
            if (x.fixtureA && x.fixtureB && (x.fixtureA != a || x.fixtureB != b) && (x.fixtureA != b || x.fixtureB != a)) {
                const bool lower = x.fixtureA < x.fixtureB;
                Insert(lower ? x.fixtureA : x.fixtureB, lower ? x.fixtureB : x.fixtureA, e);
            }
        }
    }
    const size_t mask = m_slots.size() - 1;
    size_t i = PairHash(a, b) & mask;
    while (m_slots[i].stamp == m_stamp) i = (i + 1) & mask;
    m_slots[i] = {a, b, entry, m_stamp};
}

// Gathers contacts into one entry per pair of fixtures. A pair reported again, for instance in a
// later sub-step of the same Update, adds a manifold to its entry, so it still raises one round of
// events.
void ContactsStack::Push(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    SFixtureRecord* ra = RecordOf(fa);
    SFixtureRecord* rb = RecordOf(fb);
    if (!ra || !rb) return;
    b2WorldManifold wm;
    const b2Manifold* manifold = contact->GetManifold();
    // World points are worked out now, from the current transforms, because later sub-steps move
    // the bodies before the events read them.
    wm.Initialize(manifold, fa->GetBody()->GetTransform(), fa->GetShape()->m_radius, fb->GetBody()->GetTransform(),
                  fb->GetShape()->m_radius);
    // Sorting by address lets the lookup find the pair whichever fixture the library calls A. The
    // entry itself keeps the contact's order, which GetCurrentContactNormal relies on for the
    // sign.
    const SFixtureRecord* lo = ra < rb ? ra : rb;
    const SFixtureRecord* hi = ra < rb ? rb : ra;
    ContactsStackEntry* entry = nullptr;
    if (const int found = Find(lo, hi); found >= 0) {
        entry = &m_entries[size_t(found)];
        // Further manifolds of a full entry are dropped; those already stored stay.
        if (entry->manifoldCount >= ContactsStackEntry::kMaxManifolds) {
            dbg_csol->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
    } else {
        if (m_count == int(m_entries.size())) m_entries.resize(m_entries.size() + 10);
        const int index = m_count++;
        entry = &m_entries[size_t(index)];
        // Entries are reused from step to step and still hold the previous pair's data, so the
        // count has to be reset here.
        entry->manifoldCount = 0;
        entry->fixtureA = ra;
        entry->fixtureB = rb;
        Insert(lo, hi, index);
    }
    const int k = entry->manifoldCount++;
    entry->manifolds[k] = *manifold;
    entry->worldManifolds[k].normal = wm.normal;
    // Both points are copied even when the manifold has fewer; readers go by its pointCount.
    entry->worldManifolds[k].points[0] = wm.points[0];
    entry->worldManifolds[k].points[1] = wm.points[1];
}

// Hands out the newest entry first, and null when none are left. The returned entry stays in the
// storage and keeps its contents until a later Push takes its place.
ContactsStackEntry* ContactsStack::Pop() {
    if (m_count == 0) return nullptr;
    // Once the step's entries are handed out, the pairs are forgotten.
    if (--m_count == 0 && ++m_stamp == 0) {
        m_slots.assign(m_slots.size(), Slot{});
        m_stamp = 1;
    }
    return &m_entries[size_t(m_count)];
}

// Sensors have no collision response and so get no PostSolve; this is where their contacts are
// recorded. Solid pairs are left to PostSolve, otherwise their first contact would be registered
// twice.
void CRunnerContactListener::BeginContact(b2Contact* contact) {
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        m_pWorld->RegisterContactResult(contact);
}
// Called for each step in which a solid contact is solved, so bodies that stay in touch are
// registered again in each Update and keep raising collision events. The impulse is not used.
void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
    m_pWorld->RegisterContactResult(contact);
}

// Fixtures sharing a non-zero group are decided by its sign alone: positive collides, negative
// does not. Otherwise each side's mask must contain the other's category: category 1 with mask 2
// meets category 2 with mask 1, but not category 2 with mask 0.
bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const SFixtureRecord* ra = RecordOf(a);
    const SFixtureRecord* rb = RecordOf(b);
    if (!ra || !rb) return false;
    if (ra->group == rb->group && ra->group != 0) return ra->group > 0;
    return (ra->category & rb->mask) != 0 && (rb->category & ra->mask) != 0;
}

// ---------------------------------------------------------------------------
// The world
// ---------------------------------------------------------------------------

CPhysicsWorld::CPhysicsWorld(float scale, int updateSpeed)
    : m_updateSpeed(updateSpeed), m_scale(scale), m_pWorld(std::make_unique<b2World>(b2Vec2(0, 10))) {
    Init();
}

// Takes over the settings and gravity only. Bodies, joints, particles, pending contacts and
// collision categories are not copied, and the new world starts unpaused.
CPhysicsWorld::CPhysicsWorld(CPhysicsWorld* other)
    : m_updateSpeed(other->m_updateSpeed),
      m_iterations(other->m_iterations),
      m_scale(other->m_scale),
      m_pWorld(std::make_unique<b2World>(other->m_pWorld->GetGravity())) {
    Init();
}

// Both constructors call this once m_pWorld exists, since the particles and the library hooks are
// attached to it. The library keeps plain pointers to the listener, filter and debug renderer, so
// the members must own them for as long as the world uses them.
void CPhysicsWorld::Init() {
    m_paused = false;
    m_pParticles = std::make_unique<CPhysicsParticles>(m_pWorld.get());
    // A group destroyed by any route empties its slot, so no slot is left pointing at freed
    // memory. The slot is cleared only if it still holds this very group, as it may have been
    // given to another.
    m_pParticles->onGroupDestroyed = [this](CParticleGroup* g) {
        if (g->slot >= 0 && g->slot < int(m_groupSlots.size()) && m_groupSlots[size_t(g->slot)] == g)
            m_groupSlots[size_t(g->slot)] = nullptr;
        g->slot = -1;
    };
    m_groupSlots.clear();
    m_pCurrentContact = nullptr;
    m_pListener = std::make_unique<CRunnerContactListener>(this);
    m_pWorld->SetContactListener(m_pListener.get());
    m_pFilter = std::make_unique<CRunnerContactFilter>();
    m_pWorld->SetContactFilter(m_pFilter.get());
    for (SCollisionCategorySlot& slot : m_categories) slot = SCollisionCategorySlot{};
    m_pDebugRender = std::make_unique<CPhysicsDebugRender>(this);
    m_pWorld->SetDebugDraw(m_pDebugRender.get());
}

// The order matters: the listener is detached so that freeing bodies reports nothing back into a
// world being torn down, and the particles, built on the library world, go before it.
CPhysicsWorld::~CPhysicsWorld() {
    DestroyParticleGroups();
    m_pWorld->SetContactListener(nullptr);
    // Every instance with a body here, in the running room or not, forgets
    // its physics object before the library frees the bodies.
    DestroyBodies();
    DestroyJoints();
    m_pParticles.reset();
    m_pWorld.reset();
}

// Takes the head of the list afresh each time, because destroying one joint can take others with
// it and a saved next pointer could dangle.
void CPhysicsWorld::DestroyJoints() {
    while (b2Joint* joint = m_pWorld->GetJointList()) CPhysicsJointFactory::DestroyLibraryJoint(this, joint);
}

void CPhysicsWorld::DestroyBodies() {
    for (b2Body* body = m_pWorld->GetBodyList(); body;) {
        b2Body* next = body->GetNext();
        // The body is compared as well, since the instance may by now have a physics object with a
        // different body, which must survive.
        if (CInstance* inst = InstanceOf(body); inst && inst->m_pPhysicsObject && inst->m_pPhysicsObject->m_pBody == body) {
            CPhysicsObject* object = inst->m_pPhysicsObject;
            // The instance lets go of the object before it is deleted, so nothing that runs during
            // the deletion can reach it through the instance.
            inst->m_pPhysicsObject = nullptr;
            delete object;
        }
        body = next;
    }
}

// Leaves the object without body or fixtures, so a second call returns at once.
void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (!object || !object->m_pBody) return;
    // Pending contacts forget the body's fixtures before the library frees them.
    for (auto& [index, record] : object->m_fixtures) InvalidateFixture(record.get());
    // Its joints through the registry (their gears first), then the body.
    while (b2JointEdge* edge = object->m_pBody->GetJointList())
        CPhysicsJointFactory::DestroyLibraryJoint(this, edge->joint);
    m_pWorld->DestroyBody(object->m_pBody);
    object->m_pBody = nullptr;
    // The records go last because the fixtures' user data points at them until the library has
    // freed the body.
    object->m_fixtures.clear();
}

void CPhysicsWorld::SetGravity(float x, float y) {
    m_pWorld->SetGravity(b2Vec2(x, y));
    // Sleeping bodies are not integrated and would hang in place under a new gravity, so they are
    // woken. Zero gravity gives them nothing to react to and they stay asleep.
    if (x == 0 && y == 0) return;
    for (b2Body* body = m_pWorld->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody) body->SetAwake(true);
}

// One game step: path followers are moved, previous positions saved, the simulation advanced in
// sub-steps, instances updated from their bodies, and the collision events raised last. The events
// wait until then because the library locks the world during Step, when bodies can't be created or
// destroyed, and so that handlers see the new positions.
void CPhysicsWorld::Update(int roomSpeed, bool followPaths) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_PhysicsWorldUpdate);
    if (roomSpeed <= 0) return;
    // Comes before the pause test, so instances keep following their paths while the simulation is
    // paused.
    if (followPaths) UpdatePaths();
    if (m_paused) return;
    PreProcess();
    // Number of sub-steps, the last possibly partial, that cover one game step. At an update speed
    // of 60, a room speed of 30 gives 2, two steps of 1/60 s; 40 gives 1.5, one of 1/60 s and one
    // of 1/120 s.
    float d = float(m_updateSpeed) / float(roomSpeed);
    if (m_updateSpeed > 0) {
        while (d > 0) {
            RefreshSprings();
            const float dt = (1.0f / float(m_updateSpeed)) * std::min(1.0f, d);
            m_pWorld->Step(dt, m_iterations, m_iterations);
            m_pParticles->Step(dt);
            d -= 1.0f;
        }
    }
    // Runs even when the update speed is 0 and no step was taken, so forces applied meanwhile do
    // not pile up.
    m_pWorld->ClearForces();
    TransferPhysicalPositions();
    DispatchContactEvents();
}

void CPhysicsWorld::UpdatePaths() {
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) return;
    for (CInstance* inst = room->m_Active.m_pFirst; inst;) {
        // Read first, because the event below runs script that may take the instance off the
        // active list.
        CInstance* next = inst->m_pNextActive;
        if (inst->pPath && inst->pPath->i_pathindex >= 0) {
            if (inst->Adapt_Path()) gamedata::Perform_Event(inst, inst, 7, 8);
            // Fetched after the event, whose script may have removed or replaced the physics
            // object.
            CPhysicsObject* object = inst->m_pPhysicsObject;
            // Static and kinematic bodies are put where the path is. A dynamic body stays with the
            // solver, and unless the world is paused, TransferPhysicalPositions then overwrites
            // the path position with the body's.
            if (object && object->m_pBody && object->m_pBody->GetType() != b2_dynamicBody)
                object->SetPosition(inst->i_x * m_scale, inst->i_y * m_scale);
        }
        inst = next;
    }
}

// Runs once per Update, not per sub-step, so the previous position is the one at the start of the
// game step. Instances marked for destruction lose their physics object here, before they can take
// part in the simulation.
void CPhysicsWorld::PreProcess() {
    for (b2Body* body = m_pWorld->GetBodyList(); body;) {
        // Saved before the deletion below, which may free this body and its link.
        b2Body* next = body->GetNext();
        if (CInstance* inst = InstanceOf(body); inst && inst->m_pPhysicsObject) {
            if (inst->m_Instflags & INSTANCE_FLAG_MARKED) {
                CPhysicsObject* object = inst->m_pPhysicsObject;
                inst->m_pPhysicsObject = nullptr;
                delete object;
            } else {
                inst->m_pPhysicsObject->m_previous = body->GetPosition();
            }
        }
        body = next;
    }
}

void CPhysicsWorld::ApplyVisualOffset(float angle, const b2Vec2& offset, b2Vec2& result) {
    if (offset.x == 0 && offset.y == 0) {
        result = offset;
        return;
    }
    const float c = std::cos(angle), s = std::sin(angle);
    // Rotates the offset with the body: (3, 0) turned a quarter becomes (0, 3), so the image keeps
    // its place relative to the shape.
    result.Set(offset.x * c - offset.y * s, offset.x * s + offset.y * c);
}

void CPhysicsWorld::TransferPhysicalPositions() {
    for (b2Body* body = m_pWorld->GetBodyList(); body; body = body->GetNext()) {
        CInstance* inst = InstanceOf(body);
        if (!inst || !inst->m_pPhysicsObject) continue;
        const CPhysicsObject* object = inst->m_pPhysicsObject;
        const float a = body->GetAngle();
        b2Vec2 offset;
        ApplyVisualOffset(a, b2Vec2(object->m_visualOffsetX, object->m_visualOffsetY), offset);
        const b2Vec2 p = body->GetPosition();
        // The offset is added after the division because it is in pixels, not in world units.
        inst->i_x = p.x / m_scale + offset.x;
        inst->i_y = p.y / m_scale + offset.y;
        inst->MarkBBoxDirty();
        // Image angles run the other way from body angles, hence the minus: a body angle of pi/2
        // gives -90.
        inst->SetImageAngle(a * -180.0f / kPi);
    }
}

void CPhysicsWorld::DispatchContactEvents() {
    constexpr uint32_t kGone = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_ROLLBACK_DESTROY;
    while (ContactsStackEntry* entry = m_contacts.Pop()) {
        // An earlier event in this loop may have destroyed a body, and InvalidateFixture then
        // cleared its fixtures in the entries still waiting.
        if (!entry->fixtureA || !entry->fixtureB || !entry->fixtureA->owner || !entry->fixtureB->owner) continue;
        const b2Body* ba = entry->fixtureA->owner->m_pBody;
        const b2Body* bb = entry->fixtureB->owner->m_pBody;
        if (!ba || !bb) continue;
        CInstance* a = InstanceOf(ba);
        CInstance* b = InstanceOf(bb);
        // Published for the duration of both events; the phy_ contact variables read their points
        // from it.
        m_pCurrentContact = entry;
        try {
            if (a && b && !(a->m_Instflags & kGone) && !(b->m_Instflags & kGone)) {
                // Each side gets its own event, with the other as partner and the other's object
                // index as the event's number.
                gamedata::Perform_Event(a, b, 4, b->i_objectindex);
                gamedata::Perform_Event(b, a, 4, a->i_objectindex);
            }
        } catch (...) {
            // A script error leaves the loop early. The rest of the contacts are thrown away, or
            // the next Update would raise events for pairs of this step, and the error is passed
            // on.
            m_pCurrentContact = nullptr;
            while (m_contacts.Pop()) {
            }
            throw;
        }
        m_pCurrentContact = nullptr;
    }
}

// Clears the references but keeps the entry, so the positions of the others do not shift. The
// current contact is handled separately because it has been popped and the loop no longer reaches
// it.
void CPhysicsWorld::InvalidateFixture(SFixtureRecord* fixture) {
    for (int i = 0; i < m_contacts.Count(); ++i) {
        ContactsStackEntry* e = m_contacts.At(i);
        if (e->fixtureA == fixture) e->fixtureA = nullptr;
        if (e->fixtureB == fixture) e->fixtureB = nullptr;
    }
    if (m_pCurrentContact) {
        if (m_pCurrentContact->fixtureA == fixture) m_pCurrentContact->fixtureA = nullptr;
        if (m_pCurrentContact->fixtureB == fixture) m_pCurrentContact->fixtureB = nullptr;
    }
}

// Gives the current contact only to an instance that owns one of its two fixtures. A third
// instance that a collision event's script switches to gets null, and so no contact data.
ContactsStackEntry* CPhysicsWorld::GetValidCollisionData(CInstance* inst) {
    ContactsStackEntry* e = m_pCurrentContact;
    if (!e || !inst) return nullptr;
    const auto owns = [inst](const SFixtureRecord* r) {
        return r && r->owner && r->owner->m_pBody && InstanceOf(r->owner->m_pBody) == inst;
    };
    return owns(e->fixtureA) || owns(e->fixtureB) ? e : nullptr;
}

int CPhysicsWorld::GetCurrentContactPointCount(CInstance* inst) {
    const ContactsStackEntry* e = GetValidCollisionData(inst);
    if (!e) return 0;
    int n = 0;
    for (int k = 0; k < e->manifoldCount; ++k) n += e->manifolds[k].pointCount;
    return n;
}

namespace {
// Manifold and point of contact point n; false past the last.
bool Locate(const ContactsStackEntry* e, int n, int& k, int& point) {
    if (n < 0) return false;
    int p = 0;
    for (k = 0; k < e->manifoldCount; ++k) {
        const int count = e->manifolds[k].pointCount;
        // Points are numbered across the manifolds in order: with counts of 2 and 1, point 2 is
        // past the first manifold (p is then 2) and becomes point 0 of the second.
        if (n < p + count) {
            point = n - p;
            return true;
        }
        p += count;
    }
    return false;
}
}  // namespace

bool CPhysicsWorld::GetCurrentContactPosition(CInstance* inst, int n, float& x, float& y) {
    const ContactsStackEntry* e = GetValidCollisionData(inst);
    int k, point;
    if (!e || !Locate(e, n, k, point)) return false;
    x = e->worldManifolds[k].points[point].x / m_scale;
    y = e->worldManifolds[k].points[point].y / m_scale;
    return true;
}

bool CPhysicsWorld::GetCurrentContactNormal(CInstance* inst, int n, float& x, float& y) {
    const ContactsStackEntry* e = GetValidCollisionData(inst);
    int k, point;
    if (!e || !Locate(e, n, k, point)) return false;
    // A unit direction, so it is not scaled, and points of the same manifold share it.
    x = e->worldManifolds[k].normal.x;
    y = e->worldManifolds[k].normal.y;
    // The library's normal points from fixture A to fixture B. It is reversed for the owner of B,
    // so each of the two instances sees it point toward the other.
    if (inst->m_pPhysicsObject && e->fixtureB && e->fixtureB->owner == inst->m_pPhysicsObject) {
        x = -x;
        y = -y;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Collision categories
// ---------------------------------------------------------------------------

namespace {
// The partners of an object in the pair set, one per key.
std::vector<int> PartnersOf(int object) {
    std::vector<int> out;
    for (uint64_t key : gamedata::g_col_pairs) {
        // A key packs two object indices, one in each half, and the object may be in either. The
        // else keeps an object paired with itself from being listed twice.
        const int hi = int(int32_t(key >> 32)), lo = int(int32_t(key & 0xFFFFFFFFu));
        if (hi == object)
            out.push_back(lo);
        else if (lo == object)
            out.push_back(hi);
    }
    return out;
}
// Counts by the same rule as PartnersOf, a self pair once, so the result can be compared with the
// size of that list.
int PairCount(int object) {
    int n = 0;
    for (uint64_t key : gamedata::g_col_pairs)
        if (int(int32_t(key >> 32)) == object || int(int32_t(key & 0xFFFFFFFFu)) == object) ++n;
    return n;
}
}  // namespace

int CPhysicsWorld::GetCollisionCategory(int object) const {
    for (int k = 0; k < 32; ++k)
        if (m_categories[k].object == object) return k;
    return -1;
}

// Returns the object's existing slot or claims the first free one, marked by object -1. Slot k
// owns bit k, so slot 5 has category 32, and the mask starts empty. There are only 32 bits: a 33rd
// object raises an error and gets -1.
int CPhysicsWorld::AssignCollisionCategory(int object) {
    if (const int k = GetCollisionCategory(object); k >= 0) return k;
    for (int k = 0; k < 32; ++k) {
        if (m_categories[k].object != -1) continue;
        m_categories[k] = {object, 1u << k, 0};
        return k;
    }
    char text[VX_ERROR_MESSAGE_BYTES];
    std::snprintf(text, sizeof text,
                  "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                  "overheads where possible.",
                  gamedata::Object_Name(object));
    VXError("%s", text);
    return -1;
}

// Climbs to the highest ancestor reached through parents with the same number of pairs, so that
// related objects share one of the scarce categories. With 3 partners, a parent with 3 and a
// grandparent with 5, the parent is chosen. Only the counts are compared, and the guard ends the
// climb if the parent links form a loop.
int CPhysicsWorld::FindBaseObjectForCollisions(int object, int partnerCount) const {
    int base = object;
    for (int guard = 0; guard < 10000; ++guard) {
        const gamedata::CObjectKV* o = gamedata::Object_Data(base);
        const int parent = o ? o->m_ParentIndex : -1;
        if (parent < 0 || !gamedata::Object_Data(parent)) break;
        if (PairCount(parent) != partnerCount) break;
        base = parent;
    }
    return base;
}

// Returns the category slot, or -1 if the object has no partners or no slot is left. Both masks
// are widened because ShouldCollide asks both sides: slots 0 and 2 add 4 to the mask of slot 0 and
// 1 to that of slot 2. A partner without a slot yet is passed over.
int CPhysicsWorld::BuildCollisionBits(int object) {
    const std::vector<int> partners = PartnersOf(object);
    if (partners.empty()) return -1;
    const int c = AssignCollisionCategory(FindBaseObjectForCollisions(object, int(partners.size())));
    if (c < 0) return -1;
    for (int d : partners)
        for (int k = 0; k < 32; ++k)
            if (m_categories[k].object == d) {
                m_categories[c].maskBits |= m_categories[k].categoryBits;
                m_categories[k].maskBits |= m_categories[c].categoryBits;
            }
    return c;
}

// Fixture records hold copies of the bits, and building another object can widen a mask after they
// were made; this brings them up to date. Objects with a negative category keep the filters they
// have.
void CPhysicsWorld::UpdateInstantiatedShapesCollisionBits() {
    for (b2Body* body = m_pWorld->GetBodyList(); body; body = body->GetNext()) {
        CInstance* inst = InstanceOf(body);
        CPhysicsObject* object = inst ? inst->m_pPhysicsObject : nullptr;
        if (!object || object->m_collisionCategory < 0) continue;
        const SCollisionCategorySlot& slot = m_categories[object->m_collisionCategory];
        bool changed = false;
        for (auto& [index, record] : object->m_fixtures) {
            // Compared before the record is overwritten, so refiltering is done just for objects
            // whose bits really changed.
            changed = changed || record->category != slot.categoryBits || record->mask != slot.maskBits;
            record->category = slot.categoryBits;
            record->mask = slot.maskBits;
        }
        if (changed) object->RefilterAll();
    }
}

// ---------------------------------------------------------------------------
// The running room's world
// ---------------------------------------------------------------------------

CPhysicsWorld* RoomPhysicsWorld(rooms::CRoom* room) { return room ? room->m_pPhysicsWorld : nullptr; }
// Null when no room is running or the room has no world, so callers test it before use.
CPhysicsWorld* RunningPhysicsWorld() { return RoomPhysicsWorld(rooms::Run_Room); }
