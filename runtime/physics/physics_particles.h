#pragma once
// The soft-body particle system of a physics world: fluid, powder, springy
// and elastic particles and rigid clumps that collide with each other and
// with the world's fixtures.
//
//  Q1. Particles are records in parallel arrays indexed 0 .. Count() - 1.
//      The particles of one group always hold one contiguous index range
//      [first, last); creation appends, a join moves particles so that the
//      range stays whole.
//  Q2. Deleting marks a particle with the zombie flag; it keeps its index
//      and is counted until the next Step, which removes every marked
//      particle, closes the gaps (order kept) and destroys the groups left
//      without particles (the world hears of it and frees their slots).
//  Q3. Units are the library's: metres, seconds, kilograms. A particle's
//      mass is density x (0.75 x diameter)^2, the area its fill stride
//      gives it.
//  Q4. Step runs once per library sub-step, after the rigid step: gravity,
//      the pairs closer than one diameter (a uniform grid of cells one
//      diameter wide), the filter and listener of the particle pairs, the
//      links reactive particles make, the pair behaviours, springs and
//      triads, the fixtures (filter, reaction impulses on dynamic bodies,
//      listener), the barriers, positions, rigid groups as one body each,
//      then the push-out from fixtures and walls. Wall particles never move.
//  Q5. Flag bits not listed in EParticleFlag are kept, returned and drawn,
//      but change nothing in the step.
//  Q6. Links (springs, triads, barrier segments) join particles closer
//      than their reach when a group is made, when two groups are joined
//      (only links across the two) and at the step after a particle turned
//      reactive (only links across groups, each with a reactive particle;
//      the step then clears the reactive bit, as the library does).
//  Q7. The filter and listener are those of the library world (its
//      b2ContactListener and b2ContactFilter, when they also derive from
//      the particle interfaces below). A particle with a filter bit asks
//      the filter before each of its contacts acts; a particle with a
//      listener bit reports the contacts it begins and ends, step by step.
//      Both are called inside the step: they may mark particles for
//      deletion, but make, join or delete no groups and make no particles.
#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum EParticleFlag : uint32_t {
    kParticleWater = 0,
    kParticleZombie = 1u << 1,
    kParticleWall = 1u << 2,
    kParticleSpring = 1u << 3,
    kParticleElastic = 1u << 4,
    kParticleViscous = 1u << 5,
    kParticlePowder = 1u << 6,
    kParticleTensile = 1u << 7,
    kParticleColourMixing = 1u << 8,
    kParticleBarrier = 1u << 10,
    kParticleStaticPressure = 1u << 11,
    kParticleReactive = 1u << 12,
    kParticleRepulsive = 1u << 13,
    kParticleFixtureContactListener = 1u << 14,
    kParticleParticleContactListener = 1u << 15,
    kParticleFixtureContactFilter = 1u << 16,
    kParticleParticleContactFilter = 1u << 17,
};
enum EParticleGroupFlag : uint32_t {
    kParticleGroupSolid = 1,
    kParticleGroupRigid = 2,
};

class CPhysicsParticles;

// Contacts of particles with the listener bits (Q7). A particle-fixture
// contact is a particle within 1.5 radii of a fixture's shape.
class IParticleContactListener {
public:
    virtual ~IParticleContactListener() = default;
    virtual void BeginFixtureContact(CPhysicsParticles* /*system*/, int /*index*/, b2Fixture* /*fixture*/) {}
    virtual void EndFixtureContact(CPhysicsParticles* /*system*/, int /*index*/, b2Fixture* /*fixture*/) {}
    virtual void BeginParticleContact(CPhysicsParticles* /*system*/, int /*a*/, int /*b*/) {}
    virtual void EndParticleContact(CPhysicsParticles* /*system*/, int /*a*/, int /*b*/) {}
};

// Whether the contacts of particles with the filter bits act (Q7).
class IParticleContactFilter {
public:
    virtual ~IParticleContactFilter() = default;
    virtual bool ShouldCollideFixture(CPhysicsParticles* /*system*/, int /*index*/, b2Fixture* /*fixture*/) {
        return true;
    }
    virtual bool ShouldCollideParticles(CPhysicsParticles* /*system*/, int /*a*/, int /*b*/) { return true; }
};

struct SParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A group's fill shape, in the group's own frame (metres).
struct SParticleShape {
    enum EKind { kNone, kCircle, kBox, kPolygon } kind = kNone;
    float radius = 0;                     // circle
    float halfWidth = 0, halfHeight = 0;  // box
    std::vector<b2Vec2> points;           // polygon, as given (at most 32)
};

// What a group is made from.
struct SParticleGroupDef {
    uint32_t flags = 0, groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    SParticleColour colour;
    float strength = 1;
    int32_t category = 0;
    SParticleShape shape;
};

struct CParticleGroup {
    int first = 0, last = 0;  // Q1
    uint32_t groupFlags = 0;
    float strength = 1;
    int32_t category = 0;
    int slot = -1;  // the world's slot, -1 once freed
    // The group's frame: where its origin is and how far it has turned.
    // Rigid groups move it with their particles; others keep the def's.
    b2Vec2 position{0, 0};
    float angle = 0;
    // Rigid groups: whether the particles' places in the frame are known.
    bool rigidReady = false;
    // Solid groups: whether the particles' depths are known.
    bool depthReady = false;
    int Count() const { return last - first; }
};

// Mass properties of a group, from its particles.
struct SParticleGroupMotion {
    float mass = 0, inertia = 0;
    b2Vec2 centre{0, 0}, velocity{0, 0};
    float omega = 0;
};

class CPhysicsParticles {
public:
    explicit CPhysicsParticles(b2World* world) : m_pWorld(world) {}
    ~CPhysicsParticles();
    CPhysicsParticles(const CPhysicsParticles&) = delete;
    CPhysicsParticles& operator=(const CPhysicsParticles&) = delete;

    // Settings.
    float Radius() const { return m_radius; }
    void SetRadius(float r) { m_radius = r; }
    float Density() const { return m_density; }
    void SetDensity(float d) { m_density = d; }
    float Damping() const { return m_damping; }
    void SetDamping(float d) { m_damping = d; }
    float GravityScale() const { return m_gravityScale; }
    void SetGravityScale(float g) { m_gravityScale = g; }
    int MaxCount() const { return m_maxCount; }  // 0: no maximum
    void SetMaxCount(int n) { m_maxCount = n < 0 ? 0 : n; }
    float ParticleMass() const;
    float Stride() const { return 0.75f * 2.0f * m_radius; }

    int Count() const { return int(m_flags.size()); }
    // The new particle's index, -1 at the maximum count.
    int CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, SParticleColour colour, int32_t category);
    // A new group filled from the def's shape (Q1); null when the shape is
    // a polygon without area or its fill would test more than 2^24 grid
    // points (the caller reports it).
    CParticleGroup* CreateGroup(const SParticleGroupDef& def);
    // Group b's particles join a (Q1); b goes at once.
    void JoinGroups(CParticleGroup* a, CParticleGroup* b);
    // Marks a particle, a group's particles, or those inside a shape (Q2).
    void DestroyParticle(int index);
    void DestroyParticlesInGroup(CParticleGroup* group);
    int DestroyParticlesInCircle(b2Vec2 centre, float radius);
    int DestroyParticlesInBox(b2Vec2 centre, float halfWidth, float halfHeight);
    // The convex hull of the points (at most 32 used); false when it has no area.
    bool DestroyParticlesInPolygon(const std::vector<b2Vec2>& points, int* destroyed);
    SParticleGroupMotion Motion(const CParticleGroup* group) const;
    void SetFlags(int index, uint32_t flags) {
        m_flags[size_t(index)] = flags;
        if (flags & kParticleZombie) m_anyZombie = true;
    }
    // A group that becomes rigid takes its particles' places as they are.
    void SetGroupFlags(CParticleGroup* group, uint32_t groupFlags) {
        if ((groupFlags ^ group->groupFlags) & kParticleGroupRigid) group->rigidReady = false;
        if ((groupFlags ^ group->groupFlags) & kParticleGroupSolid) group->depthReady = false;
        group->groupFlags = groupFlags;
    }

    // One library sub-step of `dt` seconds (Q4).
    void Step(float dt);
    // The pairs closer than one diameter among the current positions, into
    // the contact list: the step's neighbour search on its own.
    int FindContacts();
    // Called for each group the step destroys (Q2), before it is freed.
    std::function<void(CParticleGroup*)> onGroupDestroyed;
    // Every group, freed now without the callback (the world goes).
    void DestroyAllGroups();

    // The records (Q1).
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_position, m_velocity;
    std::vector<SParticleColour> m_colour;
    std::vector<int32_t> m_category;
    std::vector<CParticleGroup*> m_group;   // null for single particles
    std::vector<CParticleGroup*> m_groups;  // in creation order

private:
    struct SContact {
        int a, b;
        float weight;   // 1 - distance / diameter
        b2Vec2 normal;  // from a to b
    };
    struct SSpring {
        int a, b;
        float rest, strength;
    };
    struct STriad {
        int a, b, c;
        float strength;
        b2Vec2 pa, pb, pc;  // rest positions about their centroid
    };
    struct SBarrier {
        int a, b;
    };
    struct SCell {
        int key, index;
    };
    // A particle touching a fixture (listener), in (particle, fixture) order.
    struct STouch {
        int particle;
        b2Fixture* fixture;
        bool operator<(const STouch& o) const {
            return particle < o.particle || (particle == o.particle && fixture < o.fixture);
        }
        bool operator==(const STouch& o) const { return particle == o.particle && fixture == o.fixture; }
    };
    // A particle within reach of a fixture's child this step.
    struct SNear {
        int particle;
        b2Fixture* fixture;
        int child;
    };

    void Append(uint32_t flags, b2Vec2 p, b2Vec2 v, SParticleColour c, int32_t category, CParticleGroup* g);
    // Reorders the records: new index i holds old index order[i]; links follow.
    void Permute(const std::vector<int>& order);
    void RemoveZombies();
    template <class Inside>
    int DestroyParticlesWhere(Inside inside);
    void DestroyEmptyGroups();
    void BuildGrid();
    template <class Visit>
    void ForEachInBox(b2Vec2 lower, b2Vec2 upper, Visit visit) const;
    void ApplyPairs(float dt);
    void ApplyLinks(float dt);
    void SolveRigid(float dt);
    void CollideFixtures(float dt, IParticleContactListener* listener, IParticleContactFilter* filter);
    void PushOut();
    // Links among `members` (Q6) that `wanted` allows: it is given the
    // particles of a pair (c = -1) or of a triad.
    template <class Wanted>
    void Link(const std::vector<int>& members, Wanted wanted);
    void LinkNewGroup(CParticleGroup* g);
    void LinkReactive();
    float LinkStrength(int i) const;
    void FilterParticleContacts(IParticleContactFilter* filter);
    void ReportParticleContacts(IParticleContactListener* listener);
    void ReportFixtureContacts(IParticleContactListener* listener, std::vector<STouch>& touching,
                               std::vector<b2Fixture*>& live);
    void SolveStaticPressure();
    void ComputeDepths();
    void SolveBarriers(float dt);

    b2World* m_pWorld;
    float m_radius = 1, m_density = 1, m_damping = 1, m_gravityScale = 1;
    int m_maxCount = 0;
    std::vector<SContact> m_contacts;
    std::vector<SSpring> m_springs;
    std::vector<STriad> m_triads;
    std::vector<SCell> m_cells;  // sorted by key
    std::vector<SBarrier> m_barriers;
    std::vector<float> m_weight, m_pressure;
    std::vector<float> m_staticPressure, m_depth;  // records, kept from step to step
    std::vector<float> m_accumulated;
    std::vector<int> m_staticContacts;       // contacts of static-pressure particles
    std::vector<STouch> m_fixtureTouch;      // listened contacts of the last step
    std::vector<uint64_t> m_particleTouch;  // pairs (lower index << 32 | higher), sorted
    std::vector<uint64_t> m_touchNow;
    uint32_t m_allFlags = 0;  // every particle's flags, or'ed, this step
    bool m_anySolid = false;
    std::vector<SNear> m_near;
    std::vector<b2Vec2> m_rigidLocal;  // rigid particles' place in their group's frame
    float m_cellSize = 2;
    b2Vec2 m_gridOrigin{0, 0};
    bool m_anyZombie = false;
    bool m_anyWall = false;
};

// Convex hull of `points` (points closer than half the linear slop are one),
// counter-clockwise in y-up terms; empty when there is no hull.
std::vector<b2Vec2> PhysicsConvexHull(const b2Vec2* points, int count);
// Whether the point is inside (or on) the hull.
bool PhysicsHullContains(const std::vector<b2Vec2>& hull, b2Vec2 p);
