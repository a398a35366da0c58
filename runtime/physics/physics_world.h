#pragma once
// Room physics on Box2D: a room's world (CPhysicsWorld), the reusable fixture
// descriptions scripts build (CPhysicsFixture), and the body of an instance
// (CPhysicsObject).
//
//  P1. Units: the world's scale is metres per pixel. Positions go into the
//      library multiplied by it and come back divided by it. Body angles are
//      radians in the room's y-down frame; image_angle = angle * -180 / pi.
//  P2. A logical fixture (one index of a body) is one or more library
//      fixtures of the same body: a polygon of 9 to 32 points is a fan of
//      convex pieces of at most 8 points. Every piece's user data points at
//      its SFixtureRecord, which holds the logical fixture's 32-bit category
//      and mask and its 16-bit group; the world's contact filter applies
//      them (the library's own 16-bit filter is not used).
//  P3. Every value a script can give that the library checks with an
//      assertion is checked here first (PhysicsCheck): with physics_debug on
//      a failed check is a script error naming it, off it is the runtime's
//      fatal error. The library call is then not made.
//  P4. Collision events run after every library step of the update, never
//      while the library world is locked.
//  P5. Joints live in one registry (CPhysicsJointFactory) for the run: ids
//      from 1, never given twice, each record as long as its library joint.
//      Every path that destroys a library joint (script, body, world) goes
//      through the registry, and a gear goes before either joint it couples.
//      A rope is a distance joint without stiffness whose record says rope.
//      Springs keep frequency and damping ratio in the record; before every
//      library step the world turns them into stiffness and damping with the
//      joint's current effective mass.
//  P6. Each world has its particle system (physics_particles.h), stepped
//      after every library step. Scripts name particle groups by slot; a
//      slot is freed when its group is deleted, joined into another or
//      emptied (the step that removes its last particle), and the lowest
//      free slot is taken first. The table grows from n to (3n + 3) / 2.
#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/physics/physics_particles.h"

class CInstance;
class CSprite;
class IBuffer;
class CPhysicsWorld;
class CPhysicsObject;
class CPhysicsJoint;

namespace rooms {
class CRoom;
}

// ---------------------------------------------------------------------------
// Checks (P3)
// ---------------------------------------------------------------------------

// Whether physics_debug is on (process-wide).
extern bool g_PhysicsDebugMode;
// False after reporting `what` when `ok` is false (P3).
bool PhysicsCheck(bool ok, const char* what);
bool PhysicsCheckFinite(float v);
bool PhysicsCheckFinite(float a, float b);
// The library's polygon test: after welding, a hull of 3 or more points
// with area. `points` are metres; at most 8.
bool PolygonPieceIsValid(const b2Vec2* points, int count);

// ---------------------------------------------------------------------------
// Fixture descriptions
// ---------------------------------------------------------------------------

class CPhysicsFixture {
public:
    enum EShape { kNone = -1, kCircle = 0, kEdge = 1, kPolygon = 2, kChain = 3, kBox = 4 };
    static constexpr int kMaxPolygonPoints = 32;

    explicit CPhysicsFixture(int id) : m_id(id) {}

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // Polygon (convex, clockwise on screen, at most 32) or chain point.
    bool AddShapePoint(float x, float y);
    bool CheckPolygonIntegrity(bool report) const;
    void DeleteShape();
    // Room for `capacity` points (those kept that fit).
    void AllocVertices(int capacity);
    // The material and body settings bindings made afterwards take.
    void SetDensity(float v) { m_density = v; }
    void SetRestitution(float v) { m_restitution = v; }
    void SetFriction(float v) { m_friction = v; }
    // The low 16 bits of `group`, signed.
    void SetCollisionGroup(int group) { m_group = int16_t(uint16_t(group)); }
    void SetSensor(bool on) { m_sensor = on; }
    void SetLinearDamping(float v) { m_linearDamping = v; }
    void SetAngularDamping(float v) { m_angularDamping = v; }

    float m_linearDamping = 0, m_angularDamping = 0;
    bool m_awake = true, m_kinematic = false, m_loop = false;
    int m_id;
    EShape m_shape = kNone;
    float m_radius = 0;                       // circle
    b2Vec2 m_centre{0, 0};                    // circle centre, box centre
    float m_halfWidth = 0, m_halfHeight = 0;  // box
    std::vector<b2Vec2> m_points;             // polygon, chain, edge (metres)
    float m_friction = 0.2f, m_restitution = 0, m_density = 0;
    bool m_sensor = false;
    int16_t m_group = 0;
};

class CPhysicsFixtureFactory {
public:
    static CPhysicsFixture* CreateFixture();
    static CPhysicsFixture* FindFixture(int id);
    static bool DestroyFixture(int id);
    static void DestroyAll();

private:
    static std::map<int, std::unique_ptr<CPhysicsFixture>> ms_Fixtures;
    static int ms_LastFixtureID;
};

// ---------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------

// One logical fixture (P2).
struct SFixtureRecord {
    uint32_t category = 0, mask = 0;
    int16_t group = 0;
    CPhysicsObject* owner = nullptr;
    int index = -1;
    std::vector<b2Fixture*> pieces;
};

SFixtureRecord* RecordOf(const b2Fixture* fixture);
CInstance* InstanceOf(const b2Body* body);

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body) : m_pWorld(world), m_pBody(body) {}
    ~CPhysicsObject();

    SFixtureRecord* AddFixture(const std::vector<b2FixtureDef>& pieces, uint32_t category, uint32_t mask,
                               int16_t group);
    SFixtureRecord* Fixture(int index) const;
    // Whether the library fixture is one of this body's.
    bool IsOurFixture(const b2Fixture* fixture) const;
    bool RemoveFixture(int index);
    float GetFriction(int index) const;
    float GetDensity(int index) const;
    float GetRestitution(int index) const;
    void SetFriction(int index, float v);
    void SetDensity(int index, float v);
    void SetRestitution(int index, float v);

    void SetMass(float mass, float cx, float cy, float inertia);
    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    // Nearest hit of the segment (pixels) with this body.
    bool Raycast(double x1, double y1, double x2, double y2, double maxFraction, double* nx, double* ny,
                 double* fraction) const;
    void DebugRender(float factor) const;
    // Writes the records' filters into the pieces' contacts (Refilter).
    void RefilterAll();

    CPhysicsWorld* m_pWorld;
    b2Body* m_pBody;
    float m_visualOffsetX = 0, m_visualOffsetY = 0;
    b2Vec2 m_previous{0, 0};
    int m_collisionCategory = -1;
    int m_nextFixtureIndex = 0;
    std::map<int, std::unique_ptr<SFixtureRecord>> m_fixtures;
};

// ---------------------------------------------------------------------------
// Joints (P5)
// ---------------------------------------------------------------------------

// The script's joint kinds (the library's type numbers, and 10 for ropes).
enum EPhysicsJointKind : int {
    kJointRevolute = 1,
    kJointPrismatic = 2,
    kJointDistance = 3,
    kJointPulley = 4,
    kJointGear = 6,
    kJointWheel = 7,
    kJointWeld = 8,
    kJointFriction = 9,
    kJointRope = 10,
};

class CPhysicsJoint {
public:
    CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, int id, int kind)
        : m_pWorld(world), m_pJoint(joint), m_id(id), m_kind(kind) {}

    void EnableMotor(bool on);
    float GetValue(int index) const;
    void SetValue(int index, float value);
    bool IsSpring() const { return m_kind == kJointDistance || m_kind == kJointWheel || m_kind == kJointWeld; }
    // Stiffness and damping from frequency and damping ratio (P5).
    void RefreshSpring();

    CPhysicsWorld* m_pWorld;
    b2Joint* m_pJoint;
    int m_id;
    int m_kind;
    float m_frequency = 0, m_dampingRatio = 0;  // springs
};

// The stiffness and damping of a spring of `frequency` (Hz) and damping
// `ratio` on the library joint, with its current effective mass.
void PhysicsSpringValues(b2Joint* joint, float frequency, float ratio, float& stiffness, float& damping);

class CPhysicsJointFactory {
public:
    // Creates the library joint in the world and its record with the next id.
    static CPhysicsJoint* CreateJoint(CPhysicsWorld* world, const b2JointDef& def, int kind);
    // The gears on the joint first, then the joint; false when the id names none.
    static bool DestroyJoint(CPhysicsWorld* world, int id);
    // A library joint of the world, through its record when it has one.
    static void DestroyLibraryJoint(CPhysicsWorld* world, b2Joint* joint);
    static CPhysicsJoint* FindJoint(int id);
    static CPhysicsJoint* FindJoint(const b2Joint* joint);
    // The records of one world.
    static int CountIn(const CPhysicsWorld* world);

private:
    static std::unordered_map<int, std::unique_ptr<CPhysicsJoint>> ms_Joints;
    static int ms_LastJointID;
};

// ---------------------------------------------------------------------------
// The world
// ---------------------------------------------------------------------------

struct ContactsStackEntry {
    static constexpr int kMaxManifolds = 8;
    int manifoldCount = 0;
    SFixtureRecord* fixtureA = nullptr;  // null once removed
    SFixtureRecord* fixtureB = nullptr;
    b2Manifold manifolds[kMaxManifolds];
    struct World {
        b2Vec2 normal;
        b2Vec2 points[2];
    } worldManifolds[kMaxManifolds];
};

// The contacts of a step; a pair is found by a hash of its two fixtures
// (records), so that a step of many contacts does not search its entries.
class ContactsStack {
public:
    void Push(b2Contact* contact);
    ContactsStackEntry* Pop();
    int Count() const { return m_count; }
    ContactsStackEntry* At(int i) { return &m_entries[size_t(i)]; }

private:
    struct Slot {
        const SFixtureRecord* a = nullptr;  // the lower address of the pair
        const SFixtureRecord* b = nullptr;
        int entry = -1;
        uint32_t stamp = 0;  // valid while equal to m_stamp
    };
    int Find(const SFixtureRecord* a, const SFixtureRecord* b) const;
    void Insert(const SFixtureRecord* a, const SFixtureRecord* b, int entry);

    std::vector<ContactsStackEntry> m_entries = std::vector<ContactsStackEntry>(10);
    int m_count = 0;
    std::vector<Slot> m_slots = std::vector<Slot>(64);
    uint32_t m_stamp = 1;
};

// The world's listener and filter; particles with the listener and filter
// bits reach them too (physics_particles.h Q7), which report nothing and let
// every particle contact act.
class CRunnerContactListener : public b2ContactListener, public IParticleContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_pWorld(world) {}
    void BeginContact(b2Contact* contact) override;
    // Ends of contacts and contacts before solving are not reported.
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_pWorld;
};

// The categories, groups and masks of the records (P2).
class CRunnerContactFilter : public b2ContactFilter, public IParticleContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_pWorld(world) {}
    static uint32_t TranslateColour(const b2Color& colour);
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
    // An outline circle of `radius` (metres) about each centre, each in its
    // particle's colour (red in the lowest byte) at the current alpha.
    void DrawParticles(const b2Vec2* centres, float radius, const SParticleColour* colours, int32 count);

private:
    CPhysicsWorld* m_pWorld;
};

struct SCollisionCategorySlot {
    int32_t object = -1;
    uint32_t categoryBits = 0, maskBits = 0;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int updateSpeed);
    explicit CPhysicsWorld(CPhysicsWorld* other);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // One game step at `roomSpeed` steps per second (P4).
    void Update(int roomSpeed, bool followPaths);
    void UpdatePaths();
    void PreProcess();
    void TransferPhysicalPositions();
    void DispatchContactEvents();
    static void ApplyVisualOffset(float angle, const b2Vec2& offset, b2Vec2& result);
    void RegisterContactResult(b2Contact* contact) { m_contacts.Push(contact); }
    void InvalidateFixture(SFixtureRecord* fixture);
    ContactsStackEntry* GetValidCollisionData(CInstance* inst);
    int GetCurrentContactPointCount(CInstance* inst);
    bool GetCurrentContactPosition(CInstance* inst, int n, float& x, float& y);
    bool GetCurrentContactNormal(CInstance* inst, int n, float& x, float& y);
    void SetGravity(float x, float y);
    void DestroyBody(CPhysicsObject* object);
    // Deletes the physics object of every body's instance (the world goes).
    void DestroyBodies();
    void DebugRender(uint32_t flags);
    static void SetDebugMode(bool on) { g_PhysicsDebugMode = on; }

    // Bodies and fixtures.
    int CreateBody(CPhysicsFixture* fixture, CInstance* inst, float ox, float oy, bool fromObject);
    bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle);

    // Joints: positions in pixels; each returns the new joint id, or -1.
    int CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by, bool collide);
    int CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by, float maxLength,
                        bool collide);
    int CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                            bool limit, float maxMotorTorque, float motorSpeed, bool motor, bool collide);
    int CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             float lower, float upper, bool limit, float maxMotorForce, float motorSpeed, bool motor,
                             bool collide);
    int CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx, float gby, float lax,
                          float lay, float lbx, float lby, float ratio, bool collide);
    int CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY, bool motor,
                         float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio, bool collide);
    int CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* j1, CPhysicsJoint* j2, float ratio);
    int CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees, float frequency,
                        float dampingRatio, bool collide);
    int CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce, float maxTorque,
                            bool collide);
    void DeleteJoint(int id) { CPhysicsJointFactory::DestroyJoint(this, id); }
    // Every joint left in the library world (the world goes).
    void DestroyJoints();
    // The springs' stiffness and damping, before a library step (P5).
    void RefreshSprings();
    std::vector<CPhysicsJoint*> m_springs;

    // Collision categories.
    int GetCollisionCategory(int object) const;
    int AssignCollisionCategory(int object);
    int BuildCollisionBits(int object);
    int FindBaseObjectForCollisions(int object, int partnerCount) const;
    void UpdateInstantiatedShapesCollisionBits();

    // Particles (P6): positions and lengths in pixels, angles in degrees.
    int CreateParticle(uint32_t flags, float x, float y, float xSpeed, float ySpeed, uint32_t colour, float alpha,
                       int category);
    void DeleteParticle(int index);
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xSpeed,
                            float ySpeed, float angularSpeed, uint32_t colour, float alpha, float strength,
                            int category);
    void ParticleGroupCircle(float radius);
    void ParticleGroupBox(float halfWidth, float halfHeight);
    void ParticleGroupPoly();
    void ParticleGroupAddPoint(float x, float y);
    // The new group's slot; -1 after a polygon the library refuses.
    int EndParticleGroup();
    int GetFreeParticleGroupSlot();
    CParticleGroup* GetParticleGroup(int slot) const;
    void JoinParticleGroups(int a, int b);
    void DeleteParticleGroup(int slot);
    void DeleteParticleCircleRegion(float x, float y, float radius);
    void DeleteParticleBoxRegion(float x, float y, float halfWidth, float halfHeight);
    void DeleteParticlePolyRegion(const float* xy, int pairs);
    void SetParticleFlags(int index, uint32_t flags);
    void SetParticleCategoryFlags(int category, uint32_t flags);
    void SetParticleGroupFlags(int slot, uint32_t groupFlags);
    uint32_t GetParticleGroupFlags(int slot) const;
    void GetParticleData(IBuffer* buffer, uint32_t flags);
    void GetParticleDataParticle(int index, IBuffer* buffer, uint32_t flags);
    void GetParticleDataGroup(int slot, IBuffer* buffer, uint32_t flags);
    void GetParticleData(IBuffer* buffer, uint32_t flags, int first, int end);
    int GetParticleGroupCount(int slot) const;
    float GetParticleGroupMass(int slot) const;
    float GetParticleGroupInertia(int slot) const;
    float GetParticleGroupCentreX(int slot) const;
    float GetParticleGroupCentreY(int slot) const;
    float GetParticleGroupVelocityX(int slot) const;
    float GetParticleGroupVelocityY(int slot) const;
    float GetParticleGroupOmega(int slot) const;
    float GetParticleGroupX(int slot) const;
    float GetParticleGroupY(int slot) const;
    float GetParticleGroupAngle(int slot) const;
    void DrawParticles(uint32_t typeFlags, int category, CSprite* sprite, int frame);
    void DrawParticlesExt(uint32_t typeFlags, int category, CSprite* sprite, int frame, float xScale, float yScale,
                          float angle, uint32_t colour, float alpha);
    CPhysicsParticles& Particles() { return *m_pParticles; }
    int ParticleGroupSlotCount() const { return int(m_groupSlots.size()); }

    b2World* World() { return m_pWorld.get(); }
    float Scale() const { return m_scale; }
    void SetScale(float scale) { m_scale = scale; }

    ContactsStack m_contacts;
    ContactsStackEntry* m_pCurrentContact = nullptr;
    int m_updateSpeed;
    int m_iterations = 10;
    float m_scale;
    bool m_paused = false;
    SCollisionCategorySlot m_categories[32];

private:
    void Init();
    // The particles of every group slot go, the slots are cleared (P6).
    void DestroyParticleGroups();

    std::unique_ptr<b2World> m_pWorld;
    std::unique_ptr<CPhysicsParticles> m_pParticles;
    SParticleGroupDef m_groupDef;
    std::vector<CParticleGroup*> m_groupSlots;
    std::unique_ptr<CPhysicsDebugRender> m_pDebugRender;
    std::unique_ptr<CRunnerContactListener> m_pListener;
    std::unique_ptr<CRunnerContactFilter> m_pFilter;
};

// The running room's world, or null.
CPhysicsWorld* RunningPhysicsWorld();
// A room's world, or null.
CPhysicsWorld* RoomPhysicsWorld(rooms::CRoom* room);

// Object settings become a body (instance creation, object change).
void Physics_CreateInstanceBody(CInstance* inst, rooms::CRoom* room);
// The instance's physics object goes (its body first).
void Physics_DeleteInstanceObject(CInstance* inst);
// The movement phase of a room with a world; false when it has none.
bool Physics_HandleMovement(bool anyPath);
// Hooks of the game and room layers, the instance variables.
void InstallPhysicsServices();
