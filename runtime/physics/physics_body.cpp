// Fixture descriptions, their binding to instances and the bodies of
// instances.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/core/console.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/physics/physics_world.h"
#include "runtime/room/live_room.h"
#include "runtime/script/call/error.h"

namespace {

constexpr float kPi = 3.1415927f;

// Any missing link in the chain, be it the instance, its object or the name, gives "<undefined>",
// so the messages built from it have a string to print.
const char* ObjectNameOf(const CInstance* inst) {
    return inst && inst->m_pObject && inst->m_pObject->m_pName ? inst->m_pObject->m_pName : "<undefined>";
}

// Turns v about the origin by an angle in radians: (1, 0) turned by kPi / 2 becomes (0, 1) up to
// rounding.
b2Vec2 Rotate(float angle, b2Vec2 v) {
    const float c = std::cos(angle), s = std::sin(angle);
    return b2Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// The library shapes of one logical fixture, kept alive while its pieces
// are made.
struct SShapes {
    // The list `shapes` points into the members beside it, so a filled SShapes must not be copied
    // or moved, and `polygons` must not be resized once its elements are listed.
    b2CircleShape circle;
    b2EdgeShape edge;
    b2ChainShape chain;
    std::vector<b2PolygonShape> polygons;
    std::vector<const b2Shape*> shapes;
};

// The pieces of a description moved by d (metres); false after a failed check.
bool BuildShapes(const CPhysicsFixture& f, b2Vec2 d, CInstance* inst, SShapes& out) {
    // On success `shapes` holds one entry, or several for a polygon that had to be split. On
    // failure `out` may be half filled, so callers drop it.
    switch (f.m_shape) {
    case CPhysicsFixture::kCircle:
        if (!PhysicsCheckFinite(f.m_radius) || !PhysicsCheck(f.m_radius >= 0, "Circle radius must not be negative"))
            return false;
        out.circle.m_radius = f.m_radius;
        out.circle.m_p = f.m_centre + d;
        out.shapes.push_back(&out.circle);
        return true;
    case CPhysicsFixture::kBox: {
        const float hw = std::fabs(f.m_halfWidth), hh = std::fabs(f.m_halfHeight);
        if (!PhysicsCheckFinite(hw, hh)) return false;
        // The product is the full area, (2 * hw) * (2 * hh). Only a box with density needs one,
        // because the library divides by the area when it computes mass; a box of density 0 may be
        // a flat line.
        if (f.m_density > 0 && !PhysicsCheck(4.0f * hw * hh > b2_epsilon, "Box shape fixture has no area"))
            return false;
        out.polygons.resize(1);
        out.polygons[0].SetAsBox(hw, hh, f.m_centre + d, 0);
        out.shapes.push_back(&out.polygons[0]);
        return true;
    }
    case CPhysicsFixture::kEdge:
        // Only the first two points are used. With fewer the description is refused without a
        // message.
        if (f.m_points.size() < 2) return false;
        out.edge.SetTwoSided(f.m_points[0] + d, f.m_points[1] + d);
        out.shapes.push_back(&out.edge);
        return true;
    case CPhysicsFixture::kPolygon: {
        const int n = int(f.m_points.size());
        if (n < 3) {
            char text[VX_ERROR_MESSAGE_BYTES];
            std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", ObjectNameOf(inst));
            VXError("%s", text);
            return false;
        }
        // A fan of pieces of at most 8 points from point 0 (P2).
        std::vector<std::vector<b2Vec2>> pieces;
        // Up to the library's limit the points go in as they are. With 12 points and a limit of 8,
        // the loop below makes 0,1..7 and then 0,7..11. Neighbouring pieces share the point where
        // one ends and the next starts, so no gap opens between them. Since s stays below n - 1,
        // the last piece has at least 3 points.
        if (n <= b2_maxPolygonVertices) {
            pieces.emplace_back(f.m_points.begin(), f.m_points.end());
        } else {
            for (int s = 1; s < n - 1;) {
                const int e = std::min(s + b2_maxPolygonVertices - 2, n - 1);
                std::vector<b2Vec2> piece{f.m_points[0]};
                for (int i = s; i <= e; ++i) piece.push_back(f.m_points[size_t(i)]);
                pieces.push_back(std::move(piece));
                s = e;
            }
        }
        // Sized once for the whole set. Addresses of the elements are taken only after the loop,
        // when the vector no longer changes.
        out.polygons.resize(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            for (b2Vec2& p : pieces[i]) p += d;
            // The library's Set asserts on a degenerate polygon, so each piece is tested in its
            // moved position before it gets there.
            if (!PhysicsCheck(PolygonPieceIsValid(pieces[i].data(), int(pieces[i].size())),
                              "Polygon shape fixture has no area after welding its points"))
                return false;
            out.polygons[i].Set(pieces[i].data(), int32(pieces[i].size()));
        }
        for (const b2PolygonShape& p : out.polygons) out.shapes.push_back(&p);
        return true;
    }
    case CPhysicsFixture::kChain: {
        const int n = int(f.m_points.size());
        // A loop needs 3 points and an open chain 2, the least the library accepts.
        if (!PhysicsCheck(n >= (f.m_loop ? 3 : 2), "Chain shape fixture needs more points")) return false;
        // Works on a copy, so the description keeps its unmoved points and can be bound again with
        // another offset.
        std::vector<b2Vec2> points(f.m_points);
        for (b2Vec2& p : points) {
            p += d;
            if (!PhysicsCheckFinite(p.x, p.y)) return false;
        }
        // The library asserts that neighbouring chain points lie further apart than its slop.
        // Squared lengths are compared, which saves the root.
        for (int i = 1; i < n; ++i)
            if (!PhysicsCheck(
                    b2DistanceSquared(points[size_t(i - 1)], points[size_t(i)]) > b2_linearSlop * b2_linearSlop,
                    "Chain shape fixture points are too close together"))
                return false;
        if (f.m_loop) {
            out.chain.CreateLoop(points.data(), n);
        } else {
            // The ghost points before and after an open chain mirror the second point through the
            // first and the last but one through the last. For (0, 0), (1, 0) they are (-1, 0) and
            // (2, 0), so both ends behave as if the chain went straight on.
            const b2Vec2 prev = 2.0f * points[0] - points[1];
            const b2Vec2 next = 2.0f * points[size_t(n - 1)] - points[size_t(n - 2)];
            out.chain.CreateChain(points.data(), n, prev, next);
        }
        out.shapes.push_back(&out.chain);
        return true;
    }
    default:
        return false;
    }
}

// A body's mass as the library will compute it from its shapes, and the
// library's check on it: a positive rotational inertia about the centre.
struct SMassSum {
    // Inertia is summed about the body's origin, not its centre of mass. `centre` is a sum
    // weighted by mass, and becomes a position only when Valid divides it by the mass.
    float mass = 0, inertia = 0;
    b2Vec2 centre{0, 0};
    void Add(const b2Shape* shape, float density) {
        // Shapes without density add nothing, just as the library passes over them when it sums a
        // body's mass.
        if (density == 0) return;
        b2MassData md;
        shape->ComputeMass(&md, density);
        mass += md.mass;
        centre += md.mass * md.center;
        inertia += md.I;
    }
    void AddBody(const b2Body* body) {
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) Add(f->GetShape(), f->GetDensity());
    }
    // Moves the inertia from the origin to the centre of mass by taking off m * |c|^2. Mass 2,
    // weighted centre (4, 0) and inertia 10 give c = (2, 0) and 10 - 2 * 4 = 2, which passes;
    // inertia 8 would leave 0 and fail. With fixed rotation or no inertia the library skips this
    // step, so the answer is true.
    bool Valid(bool fixedRotation) const {
        const float m = mass > 0 ? mass : 1.0f;
        const b2Vec2 c = mass > 0 ? (1.0f / mass) * centre : b2Vec2(0, 0);
        return !(inertia > 0 && !fixedRotation) || inertia - m * b2Dot(c, c) > 0;
    }
};

constexpr char kInertiaCheck[] = "Body rotational inertia about its centre must be greater than 0";

// Whether the body (null: a new one) keeps a valid mass with `extra` shapes of `density` added.
bool MassStaysValid(const b2Body* body, const std::vector<const b2Shape*>& extra, float density, bool fixedRotation) {
    SMassSum sum;
    // Pieces already on the body count with their own density, while the new ones all share
    // `density`. Nothing is attached yet, so a refusal leaves the body as it was.
    if (body) sum.AddBody(body);
    for (const b2Shape* s : extra) sum.Add(s, density);
    return sum.Valid(fixedRotation);
}

}  // namespace

// ---------------------------------------------------------------------------
// Descriptions
// ---------------------------------------------------------------------------

std::map<int, std::unique_ptr<CPhysicsFixture>> CPhysicsFixtureFactory::ms_Fixtures;
// Raised before use, so the first id is 1. DestroyAll does not reset it, so an id is not handed
// out again after its fixture is gone.
int CPhysicsFixtureFactory::ms_LastFixtureID = 0;

// The factory owns the description. The pointer stays good while other fixtures come and go, and
// ends with DestroyFixture for this id or with DestroyAll.
CPhysicsFixture* CPhysicsFixtureFactory::CreateFixture() {
    const int id = ++ms_LastFixtureID;
    auto& slot = ms_Fixtures[id];
    slot = std::make_unique<CPhysicsFixture>(id);
    return slot.get();
}
CPhysicsFixture* CPhysicsFixtureFactory::FindFixture(int id) {
    auto it = ms_Fixtures.find(id);
    return it == ms_Fixtures.end() ? nullptr : it->second.get();
}
// False for an unknown id. Bodies already bound from the description carry on, because CreateBody
// passes its values on and the library clones the shapes.
bool CPhysicsFixtureFactory::DestroyFixture(int id) { return ms_Fixtures.erase(id) != 0; }
void CPhysicsFixtureFactory::DestroyAll() { ms_Fixtures.clear(); }

// Each shape setter starts here, so points of an earlier shape cannot leak into the new one.
// Density, friction and the other settings stay; the old radius and half sizes stay too, but are
// read only for their own kind of shape.
void CPhysicsFixture::DeleteShape() {
    m_shape = kNone;
    m_points.clear();
    m_points.shrink_to_fit();
    m_centre.SetZero();
}
// A capacity below the present number of points cuts off the last ones, and a negative one counts
// as 0 and empties the list.
void CPhysicsFixture::AllocVertices(int capacity) {
    const size_t n = size_t(capacity > 0 ? capacity : 0);
    if (m_points.size() > n) m_points.resize(n);
    m_points.reserve(n);
}
void CPhysicsFixture::SetCircleShape(float radius) {
    DeleteShape();
    m_shape = kCircle;
    m_radius = radius;
}
void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    DeleteShape();
    m_shape = kBox;
    m_halfWidth = halfWidth;
    m_halfHeight = halfHeight;
}
void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    DeleteShape();
    m_shape = kEdge;
    m_points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
}
// Starts without points. They are added afterwards, one by one through AddShapePoint or straight
// into m_points.
void CPhysicsFixture::SetPolygonShape() {
    DeleteShape();
    m_shape = kPolygon;
    AllocVertices(kMaxPolygonPoints);
}
void CPhysicsFixture::SetChainShape(bool loop) {
    DeleteShape();
    m_shape = kChain;
    m_loop = loop;
    AllocVertices(kMaxPolygonPoints);
}

// For each edge, every other point must lie on its positive side by the cross product. In (0, 0),
// (1, 0), (1, 1) the first edge gives 1 for the third point and passes; in the order (0, 0), (1,
// 1), (1, 0) it gives -1 and fails. Points in line give 0 and pass through the small tolerance. Up
// to two points have no side to test and pass.
bool CPhysicsFixture::CheckPolygonIntegrity(bool report) const {
    const size_t n = m_points.size();
    if (n <= 2) return true;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 a = m_points[i], edge = m_points[(i + 1) % n] - a;
        for (size_t k = 0; k < n; ++k) {
            if (k == i || k == (i + 1) % n) continue;
            const b2Vec2 p = m_points[k];
            // Written as a negated "greater than" so that a NaN coordinate fails too, since every
            // comparison with NaN is false.
            if (!(edge.x * (p.y - a.y) - edge.y * (p.x - a.x) > -0.00001f)) {
                if (report)
                    VXError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
                return false;
            }
        }
    }
    return true;
}

bool CPhysicsFixture::AddShapePoint(float x, float y) {
    switch (m_shape) {
    case kNone:
        VXError("physics_fixture_add_point called without shape having been set");
        return false;
    case kPolygon:
        // A full polygon refuses the point without a message.
        if (int(m_points.size()) >= kMaxPolygonPoints) return false;
        m_points.emplace_back(x, y);
        // The whole polygon is tested again after each point, because a new point changes the
        // closing edge back to point 0.
        return CheckPolygonIntegrity(true);
    case kChain:
        // Grows a full list by half, so 8 points get room for 12. Where the division rounds the
        // gain away, emplace_back makes the room itself.
        if (m_points.size() == m_points.capacity()) AllocVertices(int(m_points.size() * 3 / 2));
        m_points.emplace_back(x, y);
        return true;
    // Circles, boxes and edges get their geometry whole from their setters and take no points.
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

int CPhysicsWorld::CreateBody(CPhysicsFixture* f, CInstance* inst, float ox, float oy, bool fromObject) {
    // Binds a description to an instance: a first call makes the body, later calls add fixtures to
    // it. Returns the index of the new fixture within its body, or -1. Every check comes before
    // the body or a fixture is made, so a refused call leaves no half-built body behind.
    if (!f || !inst) return -1;
    if (f->m_shape == CPhysicsFixture::kNone) {
        char text[VX_ERROR_MESSAGE_BYTES];
        std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", ObjectNameOf(inst));
        VXError("%s", text);
        return -1;
    }
    if (!PhysicsCheckFinite(ox, oy) || !PhysicsCheckFinite(inst->i_x, inst->i_y) ||
        !PhysicsCheckFinite(inst->i_imageangle) || !PhysicsCheckFinite(f->m_density, f->m_friction) ||
        !PhysicsCheckFinite(f->m_restitution) || !PhysicsCheck(f->m_density >= 0, "Fixture density must be 0 or more"))
        return -1;
    // A negative index means no category, and both sets of bits are then 0.
    const int c = BuildCollisionBits(inst->i_objectindex);
    const uint32_t category = c >= 0 ? m_categories[c].categoryBits : 0;
    const uint32_t mask = c >= 0 ? m_categories[c].maskBits : 0;
    // Density decides first: above 0 the body is dynamic even if m_kinematic is set. The flag only
    // chooses between kinematic and static for density 0.
    const b2BodyType type = f->m_density > 0 ? b2_dynamicBody : f->m_kinematic ? b2_kinematicBody : b2_staticBody;
    // Degrees become radians with the sign turned, so an image angle of 90 gives about -1.5708.
    const float theta = -inst->i_imageangle * kPi / 180.0f;

    // One definition per piece, all with the same material. They point at the shapes, so `shapes`
    // must outlive them. The filter bits are left out here; AddFixture stores them in the record
    // instead.
    const auto pieces = [&](const SShapes& shapes) {
        std::vector<b2FixtureDef> defs(shapes.shapes.size());
        for (size_t i = 0; i < defs.size(); ++i) {
            defs[i].shape = shapes.shapes[i];
            defs[i].friction = f->m_friction;
            defs[i].restitution = f->m_restitution;
            defs[i].density = f->m_density;
            defs[i].isSensor = f->m_sensor;
        }
        return defs;
    };

    // An existing body keeps its position, damping and sleep state; of the description only the
    // shape, material, sensor flag and group count. The offset moves the shapes here whatever
    // fromObject says.
    if (CPhysicsObject* object = inst->m_pPhysicsObject; object && object->m_pBody) {
        b2Body* body = object->m_pBody;
        b2Vec2 d(ox * m_scale, oy * m_scale);
        if (d.x != 0 || d.y != 0) d = Rotate(theta, d);
        SShapes shapes;
        if (!BuildShapes(*f, d, inst, shapes)) return -1;
        // Read before AddFixture, after which the list is no longer empty. A body without fixtures
        // takes its type from this description, while one that has some keeps its type.
        const bool empty = body->GetFixtureList() == nullptr;
        if (f->m_density > 0 &&
            !PhysicsCheck(MassStaysValid(empty ? nullptr : body, shapes.shapes, f->m_density, body->IsFixedRotation()),
                          kInertiaCheck))
            return -1;
        if (empty) body->SetType(type);
        SFixtureRecord* record = object->AddFixture(pieces(shapes), category, mask, f->m_group);
        return record->index;
    }

    if (!PhysicsCheckFinite(f->m_linearDamping, f->m_angularDamping) ||
        !PhysicsCheck(f->m_linearDamping >= 0 && f->m_angularDamping >= 0, "Body damping must be 0 or more"))
        return -1;
    b2BodyDef def;
    def.type = type;
    def.angle = theta;
    def.linearDamping = f->m_linearDamping;
    def.angularDamping = f->m_angularDamping;
    def.allowSleep = true;
    def.awake = f->m_awake;
    // The body leads back to its instance through this raw address, so the instance must stay in
    // place while the body lives.
    def.userData.pointer = reinterpret_cast<uintptr_t>(inst);
    b2Vec2 position(inst->i_x, inst->i_y);
    // An offset from the object's settings moves the body instead of its shapes. With the instance
    // at (100, 50), angle 0 and offset (-16, -16), the body goes to (116, 66), and only then is it
    // scaled to metres.
    if (fromObject && (ox != 0 || oy != 0)) position -= Rotate(theta, b2Vec2(ox, oy));
    def.position = m_scale * position;
    if (!PhysicsCheckFinite(def.position.x, def.position.y)) return -1;

    b2Vec2 d(0, 0);
    if (!fromObject) {
        d.Set(ox * m_scale, oy * m_scale);
        if (d.x != 0 || d.y != 0) d = Rotate(theta, d);
    }
    SShapes shapes;
    if (!BuildShapes(*f, d, inst, shapes)) return -1;
    // The definition leaves fixed rotation at the library's default of off, hence the false.
    if (f->m_density > 0 && !PhysicsCheck(MassStaysValid(nullptr, shapes.shapes, f->m_density, false), kInertiaCheck))
        return -1;
    b2Body* body = m_pWorld->CreateBody(&def);
    auto* object = new CPhysicsObject(this, body);
    if (fromObject) {
        object->m_visualOffsetX = ox;
        object->m_visualOffsetY = oy;
    }
    // Starts equal to the present position, so a new body shows no movement from before it
    // existed.
    object->m_previous = body->GetPosition();
    object->m_collisionCategory = c;
    inst->m_pPhysicsObject = object;
    SFixtureRecord* record = object->AddFixture(pieces(shapes), category, mask, f->m_group);
    UpdateInstantiatedShapesCollisionBits();
    return record->index;
}

// Asks whether a would touch b if a stood at x, y with `angle`, without moving it; b is taken
// where it is now. The values go to the library unconverted, so they are metres and radians.
// Without a body or fixtures on either side the answer is false.
bool CPhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) {
    const CPhysicsObject* pa = a ? a->m_pPhysicsObject : nullptr;
    const CPhysicsObject* pb = b ? b->m_pPhysicsObject : nullptr;
    if (!pa || !pb || !pa->m_pBody || !pb->m_pBody) return false;
    if (!pa->m_pBody->GetFixtureList() || !pb->m_pBody->GetFixtureList()) return false;
    if (!PhysicsCheckFinite(x, y) || !PhysicsCheckFinite(angle)) return false;
    const b2Transform xa(b2Vec2(x, y), b2Rot(angle));
    const b2Transform& xb = pb->m_pBody->GetTransform();
    for (const b2Fixture* fa = pa->m_pBody->GetFixtureList(); fa; fa = fa->GetNext())
        for (const b2Fixture* fb = pb->m_pBody->GetFixtureList(); fb; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, xa, xb)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// The physics object
// ---------------------------------------------------------------------------

CPhysicsObject::~CPhysicsObject() {
    // The body goes through the world's DestroyBody and not straight to the library, so deleting
    // this object also takes its body out of the world.
    if (m_pBody && m_pWorld) m_pWorld->DestroyBody(this);
}

// One logical fixture is one record with one or more library fixtures. Indices count up per body
// and are not given out again after RemoveFixture.
SFixtureRecord* CPhysicsObject::AddFixture(const std::vector<b2FixtureDef>& pieces, uint32_t category, uint32_t mask,
                                           int16_t group) {
    auto record = std::make_unique<SFixtureRecord>();
    record->category = category;
    record->mask = mask;
    record->group = group;
    record->owner = this;
    record->index = m_nextFixtureIndex++;
    // Copied by value, so the caller's list keeps its own user data. The record's address is set
    // before CreateFixture, which copies it, and stays valid because the record lives on the heap
    // and only its owner moves into the map.
    for (b2FixtureDef def : pieces) {
        def.userData.pointer = reinterpret_cast<uintptr_t>(record.get());
        record->pieces.push_back(m_pBody->CreateFixture(&def));
    }
    SFixtureRecord* out = record.get();
    m_fixtures[out->index] = std::move(record);
    return out;
}

SFixtureRecord* CPhysicsObject::Fixture(int index) const {
    auto it = m_fixtures.find(index);
    return it == m_fixtures.end() ? nullptr : it->second.get();
}

// Compares addresses and never reads through `fixture`, so a pointer to a fixture that is already
// gone can be asked about.
bool CPhysicsObject::IsOurFixture(const b2Fixture* fixture) const {
    if (!m_pBody || !fixture) return false;
    for (const b2Fixture* f = m_pBody->GetFixtureList(); f; f = f->GetNext())
        if (f == fixture) return true;
    return false;
}

bool CPhysicsObject::RemoveFixture(int index) {
    auto it = m_fixtures.find(index);
    if (it == m_fixtures.end() || !m_pBody) return false;
    // Both worlds are told while the record and its pieces still exist. The pieces go next, and
    // the record last, because their user data points at it and the library may report ended
    // contacts while destroying them.
    if (CPhysicsWorld* world = RunningPhysicsWorld()) world->InvalidateFixture(it->second.get());
    if (m_pWorld) m_pWorld->InvalidateFixture(it->second.get());
    for (b2Fixture* piece : it->second->pieces) m_pBody->DestroyFixture(piece);
    m_fixtures.erase(it);
    return true;
}

float CPhysicsObject::GetFriction(int index) const {
    const SFixtureRecord* r = Fixture(index);
    // The pieces of a record share their material, so the first speaks for all. It exists because
    // BuildShapes succeeds only with at least one shape. An unknown index gives 0.
    return r ? r->pieces[0]->GetFriction() : 0;
}
float CPhysicsObject::GetDensity(int index) const {
    const SFixtureRecord* r = Fixture(index);
    return r ? r->pieces[0]->GetDensity() : 0;
}
float CPhysicsObject::GetRestitution(int index) const {
    const SFixtureRecord* r = Fixture(index);
    return r ? r->pieces[0]->GetRestitution() : 0;
}
void CPhysicsObject::SetFriction(int index, float v) {
    if (SFixtureRecord* r = Fixture(index); r && PhysicsCheckFinite(v))
        for (b2Fixture* p : r->pieces) p->SetFriction(v);
}
void CPhysicsObject::SetRestitution(int index, float v) {
    if (SFixtureRecord* r = Fixture(index); r && PhysicsCheckFinite(v))
        for (b2Fixture* p : r->pieces) p->SetRestitution(v);
}
void CPhysicsObject::SetDensity(int index, float v) {
    SFixtureRecord* r = Fixture(index);
    if (!r || !PhysicsCheckFinite(v) || !PhysicsCheck(v >= 0, "Fixture density must be 0 or more")) return;
    // The mass the library will compute must keep a positive inertia.
    SMassSum sum;
    // A trial sum: pieces of this record count with the new density, all others with their own.
    // Nothing is changed until it passes.
    for (const b2Fixture* f = m_pBody->GetFixtureList(); f; f = f->GetNext())
        sum.Add(f->GetShape(), RecordOf(f) == r ? v : f->GetDensity());
    if (!PhysicsCheck(sum.Valid(m_pBody->IsFixedRotation()), kInertiaCheck)) return;
    for (b2Fixture* p : r->pieces) p->SetDensity(v);
    // The library's SetDensity leaves the body's mass alone, so it is recomputed here, once for
    // all pieces. This also replaces a mass given through SetMass.
    m_pBody->ResetMassData();
}

// Makes the library judge existing contacts again and look for new pairs, which it would not do by
// itself after a change of the records' bits.
void CPhysicsObject::RefilterAll() {
    for (auto& [index, record] : m_fixtures)
        for (b2Fixture* p : record->pieces) p->Refilter();
}

// The inertia is about the body's origin, as the library expects, not about (cx, cy). Mass 0,
// centre (2, 0) and inertia 5 pass the check as 5 - 1 * 4 = 1; inertia 4 would not.
void CPhysicsObject::SetMass(float mass, float cx, float cy, float inertia) {
    if (!PhysicsCheckFinite(mass, inertia) || !PhysicsCheckFinite(cx, cy)) return;
    b2MassData md;
    md.mass = mass;
    md.center.Set(cx, cy);
    md.I = inertia;
    // The library takes a mass of 0 or less as 1.
    const float m = mass > 0 ? mass : 1.0f;
    const SMassSum sum{m, inertia, m * md.center};
    // The library ignores mass data for bodies that are not dynamic, so those need no check.
    if (m_pBody->GetType() == b2_dynamicBody && !PhysicsCheck(sum.Valid(m_pBody->IsFixedRotation()), kInertiaCheck))
        return;
    m_pBody->SetMassData(&md);
}

void CPhysicsObject::SetPosition(float x, float y) {
    if (!PhysicsCheckFinite(x, y)) return;
    m_pBody->SetTransform(b2Vec2(x, y), m_pBody->GetAngle());
    // Moving a body does not wake it in the library, and a sleeping one would not be simulated
    // from its new place.
    m_pBody->SetAwake(true);
}
void CPhysicsObject::SetRotation(float degrees) {
    // The sign is kept here, unlike the image angle in CreateBody: 180 gives kPi.
    const float a = degrees * kPi / 180.0f;
    if (!PhysicsCheckFinite(a)) return;
    m_pBody->SetTransform(m_pBody->GetPosition(), a);
    m_pBody->SetAwake(true);
}
void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    if (!PhysicsCheckFinite(vx, vy)) return;
    // A static body cannot hold a velocity, so a nonzero one first turns it kinematic, and it
    // stays so afterwards. A velocity of 0 leaves it static.
    if (vx * vx + vy * vy > 0 && m_pBody->GetType() == b2_staticBody) m_pBody->SetType(b2_kinematicBody);
    if (m_pBody->GetType() != b2_staticBody) m_pBody->SetLinearVelocity(b2Vec2(vx, vy));
    m_pBody->SetAwake(true);
}
void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    const float w = degreesPerSecond * kPi / 180.0f;
    if (!PhysicsCheckFinite(w)) return;
    // No change of type here: a static body ignores the spin.
    if (m_pBody->GetType() != b2_staticBody) m_pBody->SetAngularVelocity(w);
    m_pBody->SetAwake(true);
}
// Point and force are in world coordinates, and the last argument wakes the body. A force acts
// over the next step, while ApplyImpulse changes the velocity at once. Only dynamic bodies react
// to either.
void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
    if (m_pBody->GetType() != b2_dynamicBody || !PhysicsCheckFinite(px, py) || !PhysicsCheckFinite(fx, fy)) return;
    m_pBody->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}
void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
    if (m_pBody->GetType() != b2_dynamicBody || !PhysicsCheckFinite(px, py) || !PhysicsCheckFinite(ix, iy)) return;
    m_pBody->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}
void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
    if (m_pBody->GetType() != b2_dynamicBody || !PhysicsCheckFinite(px, py) || !PhysicsCheckFinite(fx, fy)) return;
    // The point is turned and moved, the force only turned. For a body at (5, 0) turned by 90
    // degrees, point (1, 0) becomes (5, 1) and force (1, 0) becomes (0, 1).
    const b2Vec2 p = m_pBody->GetWorldPoint(b2Vec2(px, py)), f = m_pBody->GetWorldVector(b2Vec2(fx, fy));
    m_pBody->ApplyForce(f, p, true);
}
void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
    if (m_pBody->GetType() != b2_dynamicBody || !PhysicsCheckFinite(px, py) || !PhysicsCheckFinite(ix, iy)) return;
    const b2Vec2 p = m_pBody->GetWorldPoint(b2Vec2(px, py)), i = m_pBody->GetWorldVector(b2Vec2(ix, iy));
    m_pBody->ApplyLinearImpulse(i, p, true);
}
void CPhysicsObject::ApplyTorque(float torque) {
    if (m_pBody->GetType() != b2_dynamicBody || !PhysicsCheckFinite(torque)) return;
    m_pBody->ApplyTorque(torque, true);
}
void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (m_pBody->GetType() != b2_dynamicBody || !PhysicsCheckFinite(impulse)) return;
    m_pBody->ApplyAngularImpulse(impulse, true);
}

bool CPhysicsObject::Raycast(double x1, double y1, double x2, double y2, double maxFraction, double* nx, double* ny,
                             double* fraction) const {
    const CPhysicsWorld* world = RunningPhysicsWorld();
    // The running world's scale goes before that of the body's own world; with neither,
    // coordinates count as metres.
    const float scale = world ? world->Scale() : (m_pWorld ? m_pWorld->Scale() : 1.0f);
    b2RayCastInput in;
    in.p1.Set(float(x1) * scale, float(y1) * scale);
    in.p2.Set(float(x2) * scale, float(y2) * scale);
    in.maxFraction = float(maxFraction);
    // Tested after scaling, so a product too large for a float is caught as well. The outputs are
    // written only on a hit.
    if (!std::isfinite(in.p1.x) || !std::isfinite(in.p1.y) || !std::isfinite(in.p2.x) || !std::isfinite(in.p2.y) ||
        !std::isfinite(in.maxFraction))
        return false;
    bool hit = false;
    float best = 0;
    b2Vec2 normal(0, 0);
    for (const b2Fixture* f = m_pBody->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        // A chain has one child per segment, so each is tried. The smallest fraction wins, and on
        // a tie the first one found. A ray from x = 0 to 100 that hits at 25 gives 0.25 at any
        // scale.
        for (int32 child = 0; child < shape->GetChildCount(); ++child) {
            b2RayCastOutput out;
            if (!shape->RayCast(&out, in, m_pBody->GetTransform(), child)) continue;
            if (!hit || out.fraction < best) {
                hit = true;
                best = out.fraction;
                normal = out.normal;
            }
        }
    }
    if (!hit) return false;
    *nx = normal.x;
    *ny = normal.y;
    *fraction = best;
    return true;
}

// ---------------------------------------------------------------------------
// Bodies from the object's settings
// ---------------------------------------------------------------------------

void Physics_CreateInstanceBody(CInstance* inst, rooms::CRoom* room) {
    const gamedata::CObjectKV* object = inst ? inst->m_pObject : nullptr;
    if (!object || !object->m_physicsObject) return;
    // Without a room the running world is used.
    CPhysicsWorld* world = room ? RoomPhysicsWorld(room) : RunningPhysicsWorld();
    if (!world || !Sprite_Exists(inst->i_spriteindex)) return;
    const std::vector<float>& pts = object->m_physicsShapePoints;
    // Points are x, y pairs, and an odd value at the end is left out.
    const size_t count = pts.size() / 2;
    if (count == 0) {
        dbg_csol->Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    const float scale = world->Scale(), xs = inst->i_imagescalex, ys = inst->i_imagescaley;
    // A temporary description outside the factory, whose ids start at 1. It may end with this
    // function, as the body keeps nothing that points to it.
    CPhysicsFixture f(0);
    float ox = 0, oy = 0;
    // A circle is stored as its centre in the first pair and its radius in pts[2], hence the need
    // for two pairs. The centre becomes a negative offset, which CreateBody takes off again, so
    // the body sits on the circle's centre.
    if (object->m_physicsShape == 0) {
        if (count < 2) {
            VXError("Corrupt shape data for %s\n", object->m_pName ? object->m_pName : "<undefined>");
            return;
        }
        if (std::fabs(xs - ys) > 0.0001f) {
            VXError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                    object->m_pName ? object->m_pName : "<undefined>");
            return;
        }
        f.SetCircleShape(pts[2] * scale * xs);
        ox = -pts[0] * xs;
        oy = -pts[1] * xs;
    } else {
        f.SetPolygonShape();
        // A negative scale on one axis mirrors the polygon and turns its winding round; reading
        // the points backwards, 3, 2, 1, 0 for four, restores it. Negative on both axes is a half
        // turn and keeps the winding.
        const bool reverse = (xs < 0) != (ys < 0);
        for (size_t k = 0; k < count; ++k) {
            const size_t i = reverse ? count - 1 - k : k;
            f.m_points.emplace_back(pts[2 * i] * scale * xs, pts[2 * i + 1] * scale * ys);
        }
    }
    f.SetLinearDamping(object->m_physicsLinearDamping);
    f.SetAngularDamping(object->m_physicsAngularDamping);
    f.m_awake = object->m_physicsAwake;
    f.m_kinematic = object->m_physicsKinematic;
    f.SetSensor(object->m_physicsSensor);
    f.SetCollisionGroup(object->m_physicsGroup);
    f.SetDensity(object->m_physicsDensity);
    f.SetRestitution(object->m_physicsRestitution);
    f.SetFriction(object->m_physicsFriction);
    world->CreateBody(&f, inst, ox, oy, true);
}

void Physics_DeleteInstanceObject(CInstance* inst) {
    if (!inst || !inst->m_pPhysicsObject) return;
    CPhysicsObject* object = inst->m_pPhysicsObject;
    // Cleared before the delete, so code reached from the destructor no longer finds the object
    // through the instance, and a second call does nothing.
    inst->m_pPhysicsObject = nullptr;
    delete object;
}
