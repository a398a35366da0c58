// Joints: the registry of joint records, the world's nine constructors, the
// value table scripts read and write, motors, and the springs' per-step
// stiffness and damping.
#include <algorithm>
#include <cmath>

#include "runtime/physics/physics_world.h"

namespace {

// Keeps one owned record per library joint under an integer id and turns caller values into
// library joints. A CPhysicsWorld constructor checks its input, returns -1 if it is refused, wakes
// both bodies and passes a filled definition to CPhysicsJointFactory::CreateJoint, which stores
// the record and lists springs with the world. A spring keeps its frequency and damping ratio in
// the record, and RefreshSprings turns them into library values from the bodies' present pose.
// Removal goes through DestroyLibraryJoint, so the dependent gears, the spring list, the record
// table and the library change together.
constexpr float kPi = 3.1415927f;

// Both library bodies awake, as every constructor and motor change leaves them.
void Wake(b2Joint* joint) {
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}
// The constructors use this form because the joint does not exist yet. Both objects must be
// non-null and already have a library body.
void Wake(CPhysicsObject* a, CPhysicsObject* b) {
    a->m_pBody->SetAwake(true);
    b->m_pBody->SetAwake(true);
}

// A static body reports mass 0 and gets 0 here, which the spring formulas read as immovable. A
// mass of 2 gives 0.5.
float InverseMass(const b2Body* body) { return body->GetMass() > 0 ? 1.0f / body->GetMass() : 0.0f; }
// The inverse rotational inertia about the centre of mass.
float InverseInertia(const b2Body* body) {
    const b2Vec2 lc = body->GetLocalCenter();
    // The library reports inertia about the body's origin, so the parallel axis term is taken off.
    // With inertia 5, mass 2 and a centre 1 away from the origin, 5 - 2 * 1 leaves 3. A body with
    // fixed rotation comes out at 0 and adds nothing to the effective mass.
    const float i = body->GetInertia() - body->GetMass() * b2Dot(lc, lc);
    return i > 0 ? 1.0f / i : 0.0f;
}

// A rope or a distance joint's length limits: a rigid rod holds its length,
// a spring or a rope only keeps the bodies from passing each other.
void SetDistanceLimits(b2DistanceJoint* j, float minLength, float maxLength) {
    // The library keeps the minimum at or below the maximum by clamping, so the minimum is dropped
    // first. Shortening a rod from 5 to 2 with the old minimum of 5 in place would leave the
    // maximum at 5. The real minimum goes in last, once the new maximum can hold it.
    j->SetMinLength(b2_linearSlop);
    j->SetMaxLength(maxLength);
    j->SetMinLength(minLength);
}
void SetRodLimits(b2DistanceJoint* j, float frequency) {
    // A frequency above 0 opens the limits so that stiffness can act between them. Otherwise both
    // limits equal the joint's length, so callers that change the length must do so before calling
    // this.
    if (frequency > 0)
        SetDistanceLimits(j, b2_linearSlop, b2_maxFloat);
    else
        SetDistanceLimits(j, j->GetLength(), j->GetLength());
}

}  // namespace

// ---------------------------------------------------------------------------
// Springs
// ---------------------------------------------------------------------------

void PhysicsSpringValues(b2Joint* joint, float frequency, float ratio, float& stiffness, float& damping) {
    // Both outputs are set before any return, so a frequency of 0 or less, or a joint type without
    // a spring, yields zeros.
    stiffness = damping = 0;
    if (!(frequency > 0)) return;
    const b2Body* ba = joint->GetBodyA();
    const b2Body* bb = joint->GetBodyB();
    const float omega = 2.0f * kPi * frequency;
    // A weld's spring resists rotation only, so it works from the bodies' inertias and needs no
    // anchor or axis.
    if (joint->GetType() == e_weldJoint) {
        b2AngularStiffness(stiffness, damping, frequency, ratio, ba, bb);
        return;
    }
    const float mA = InverseMass(ba), mB = InverseMass(bb), iA = InverseInertia(ba), iB = InverseInertia(bb);
    const b2Rot qA = ba->GetTransform().q, qB = bb->GetTransform().q;
    const b2Vec2 cA = ba->GetWorldCenter(), cB = bb->GetWorldCenter();
    float invMass = 0;
    if (joint->GetType() == e_distanceJoint) {
        // Along the rod.
        const auto* j = static_cast<const b2DistanceJoint*>(joint);
        const b2Vec2 rA = b2Mul(qA, j->GetLocalAnchorA() - ba->GetLocalCenter());
        const b2Vec2 rB = b2Mul(qB, j->GetLocalAnchorB() - bb->GetLocalCenter());
        b2Vec2 u = cB + rB - cA - rA;
        const float length = u.Length();
        // Anchors that practically coincide have no direction to normalise. A zero vector removes
        // the rotational terms and leaves just the two inverse masses.
        u = length > b2_linearSlop ? (1.0f / length) * u : b2Vec2(0, 0);
        // The cross products are lever arms: a force along the rod turns a body more the further
        // its line passes from the centre of mass.
        const float crAu = b2Cross(rA, u), crBu = b2Cross(rB, u);
        invMass = mA + iA * crAu * crAu + mB + iB * crBu * crBu;
    } else if (joint->GetType() == e_wheelJoint) {
        // Along the suspension axis.
        const auto* j = static_cast<const b2WheelJoint*>(joint);
        const b2Vec2 rA = b2Mul(qA, j->GetLocalAnchorA() - ba->GetLocalCenter());
        const b2Vec2 rB = b2Mul(qB, j->GetLocalAnchorB() - bb->GetLocalCenter());
        const b2Vec2 d = cB + rB - cA - rA;
        // The axis is stored in body A's frame and turns with it.
        const b2Vec2 ax = b2Mul(qA, j->GetLocalAxisA());
        // Body A's arm reaches to the anchor on B, hence d + rA, because the suspension force acts
        // there.
        const float sAx = b2Cross(d + rA, ax), sBx = b2Cross(rB, ax);
        invMass = mA + mB + iA * sAx * sAx + iB * sBx * sBx;
    } else {
        return;
    }
    // Two bodies that cannot move give an inverse mass of 0. The mass then becomes 0 instead of a
    // division by zero, and so do stiffness and damping.
    const float mass = invMass > 0 ? 1.0f / invMass : 0.0f;
    // For an effective mass of 2, a frequency of 1 and a ratio of 0.5, omega is about 6.283,
    // stiffness about 78.96 and damping about 12.57.
    stiffness = mass * omega * omega;
    damping = 2.0f * mass * ratio * omega;
}

// Writes the values even when they are zero, which is how SetValue switches a spring off. The
// casts rely on m_kind matching the library type the joint was created with.
void CPhysicsJoint::RefreshSpring() {
    float k, c;
    PhysicsSpringValues(m_pJoint, m_frequency, m_dampingRatio, k, c);
    switch (m_kind) {
    case kJointDistance: {
        auto* j = static_cast<b2DistanceJoint*>(m_pJoint);
        j->SetStiffness(k);
        j->SetDamping(c);
        break;
    }
    case kJointWheel: {
        auto* j = static_cast<b2WheelJoint*>(m_pJoint);
        j->SetStiffness(k);
        j->SetDamping(c);
        break;
    }
    case kJointWeld: {
        auto* j = static_cast<b2WeldJoint*>(m_pJoint);
        j->SetStiffness(k);
        j->SetDamping(c);
        break;
    }
    default:
        break;
    }
}

void CPhysicsWorld::RefreshSprings() {
    // Springs at frequency 0 or less are passed over and keep what the library last had, so
    // switching one off needs its own RefreshSpring call.
    for (CPhysicsJoint* joint : m_springs)
        if (joint->m_frequency > 0) joint->RefreshSpring();
}

// ---------------------------------------------------------------------------
// The registry
// ---------------------------------------------------------------------------

std::unordered_map<int, std::unique_ptr<CPhysicsJoint>> CPhysicsJointFactory::ms_Joints;
// Raised before use, so the first id is 1. Ids are not handed out again after a joint is
// destroyed, and -1 stays free for refusals.
int CPhysicsJointFactory::ms_LastJointID = 0;

// The single way in for all nine constructors. The table owns the record; the returned pointer is
// borrowed and ends when the joint is destroyed.
CPhysicsJoint* CPhysicsJointFactory::CreateJoint(CPhysicsWorld* world, const b2JointDef& def, int kind) {
    // Must run outside a library step, since a locked b2World does not create joints.
    b2Joint* joint = world->World()->CreateJoint(&def);
    const int id = ++ms_LastJointID;
    auto record = std::make_unique<CPhysicsJoint>(world, joint, id, kind);
    CPhysicsJoint* out = record.get();
    // The way back from a library joint to its record, read by FindJoint and DestroyLibraryJoint.
    // Moving the unique_ptr into the table does not move the record, so this address stays good.
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(out);
    ms_Joints[id] = std::move(record);
    // Only a borrowed pointer is listed, so DestroyLibraryJoint has to take it out before the
    // record is freed.
    if (out->IsSpring()) world->m_springs.push_back(out);
    return out;
}

CPhysicsJoint* CPhysicsJointFactory::FindJoint(int id) {
    auto it = ms_Joints.find(id);
    return it == ms_Joints.end() ? nullptr : it->second.get();
}

CPhysicsJoint* CPhysicsJointFactory::FindJoint(const b2Joint* joint) {
    if (!joint) return nullptr;
    auto* record = reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
    // User data of 0 means no record. Otherwise the table must hold this very record under its id,
    // or null is returned.
    return record && FindJoint(record->m_id) == record ? record : nullptr;
}

int CPhysicsJointFactory::CountIn(const CPhysicsWorld* world) {
    int n = 0;
    // Adds 1 for each record whose world matches, across the joints of all worlds.
    for (const auto& [id, record] : ms_Joints) n += record->m_pWorld == world;
    return n;
}

// Removes the gears that depend on the joint, then its record, then the library joint itself. A
// gear goes through the same function, so its own record and id are cleared too.
void CPhysicsJointFactory::DestroyLibraryJoint(CPhysicsWorld* world, b2Joint* joint) {
    // The library needs a gear gone before either joint it couples. A gear
    // is attached to the bodies of its joints, so their lists hold it.
    if (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint) {
        // Both bodies are searched because a gear may hang on either one.
        for (b2Body* body : {joint->GetBodyA(), joint->GetBodyB()}) {
            for (b2JointEdge* e = body->GetJointList(); e;) {
                auto* gear = e->joint->GetType() == e_gearJoint ? static_cast<b2GearJoint*>(e->joint) : nullptr;
                // A gear keeps pointers to the two joints it couples and would be left pointing at
                // a destroyed one.
                if (gear && (gear->GetJoint1() == joint || gear->GetJoint2() == joint)) {
                    DestroyLibraryJoint(world, gear);
                    e = body->GetJointList();  // the list changed: from its start again
                } else {
                    e = e->next;
                }
            }
        }
    }
    // Looked up while the library joint still exists, because the user data is read from it.
    CPhysicsJoint* record = FindJoint(joint);
    if (record) {
        auto& springs = record->m_pWorld->m_springs;
        // Comes before the table erase, which frees the record and would leave RefreshSprings a
        // dangling pointer.
        springs.erase(std::remove(springs.begin(), springs.end(), record), springs.end());
        ms_Joints.erase(record->m_id);
    }
    // The library also unlinks the joint from both bodies' lists and wakes them.
    world->World()->DestroyJoint(joint);
}

bool CPhysicsJointFactory::DestroyJoint(CPhysicsWorld* world, int id) {
    CPhysicsJoint* record = FindJoint(id);
    // An id that is unknown or belongs to another world is refused, so one world cannot remove
    // another's joint.
    if (!record || !world || record->m_pWorld != world) return false;
    DestroyLibraryJoint(world, record->m_pJoint);
    return true;
}

// ---------------------------------------------------------------------------
// Motors and values
// ---------------------------------------------------------------------------

void CPhysicsJoint::EnableMotor(bool on) {
    if (!m_pJoint) return;
    // Only these three kinds have a motor switch here; for others the call does nothing and does
    // not wake the bodies.
    switch (m_kind) {
    case kJointRevolute:
        Wake(m_pJoint);
        static_cast<b2RevoluteJoint*>(m_pJoint)->EnableMotor(on);
        break;
    case kJointPrismatic:
        Wake(m_pJoint);
        static_cast<b2PrismaticJoint*>(m_pJoint)->EnableMotor(on);
        break;
    case kJointWheel:
        Wake(m_pJoint);
        static_cast<b2WheelJoint*>(m_pJoint)->EnableMotor(on);
        break;
    default:
        break;
    }
}

// Indices that do not apply to the joint's kind read as 0, so a caller cannot tell them from a
// real 0. Positions and lengths are divided by the world's scale, undoing the multiplication made
// at creation.
float CPhysicsJoint::GetValue(int index) const {
    if (!m_pJoint || !m_pWorld) return 0;
    const float scale = m_pWorld->Scale();
    // Forces and torques over one library step (none in a world that does not step).
    const float step = m_pWorld->m_updateSpeed > 0 ? 1.0f / float(m_pWorld->m_updateSpeed) : 0.0f;
    b2Joint* j = m_pJoint;
    // At most one of these pointers is non-null, so the cases below can test a pointer instead of
    // the kind.
    auto* revolute = m_kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(j) : nullptr;
    auto* prismatic = m_kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(j) : nullptr;
    auto* wheel = m_kind == kJointWheel ? static_cast<b2WheelJoint*>(j) : nullptr;
    auto* distance = m_kind == kJointDistance || m_kind == kJointRope ? static_cast<b2DistanceJoint*>(j) : nullptr;
    auto* pulley = m_kind == kJointPulley ? static_cast<b2PulleyJoint*>(j) : nullptr;
    auto* friction = m_kind == kJointFriction ? static_cast<b2FrictionJoint*>(j) : nullptr;
    switch (index) {
    case 0:
        return j->GetAnchorA().x / scale;
    case 1:
        return j->GetAnchorA().y / scale;
    case 2:
        return j->GetAnchorB().x / scale;
    case 3:
        return j->GetAnchorB().y / scale;
    case 4:
        return j->GetReactionForce(step).x;
    case 5:
        return j->GetReactionForce(step).y;
    case 6:
        return j->GetReactionTorque(step);
    case 7:
        return revolute    ? revolute->GetMotorSpeed()
               : prismatic ? prismatic->GetMotorSpeed()
               : wheel     ? wheel->GetMotorSpeed()
                           : 0;
    case 8:
        // Index 8 is in radians, while the limits at 19 and 20 are in degrees.
        if (revolute) return revolute->GetJointAngle();
        if (m_kind == kJointWeld) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
        return 0;
    case 9:
        return revolute ? revolute->GetMotorTorque(step) : wheel ? wheel->GetMotorTorque(step) : 0;
    case 10:
        return revolute ? revolute->GetMaxMotorTorque() : wheel ? wheel->GetMaxMotorTorque() : 0;
    case 11:
        return prismatic ? prismatic->GetJointTranslation() / scale : wheel ? wheel->GetJointTranslation() / scale : 0;
    case 12:
        return prismatic ? prismatic->GetJointSpeed() : wheel ? wheel->GetJointLinearSpeed() : 0;
    case 13:
        return prismatic ? prismatic->GetMotorForce(step) : 0;
    case 14:
        return prismatic ? prismatic->GetMaxMotorForce() : 0;
    case 15:
        // A rope also sets the distance pointer, so the kind is tested: a rope answers 0 here and
        // gives its length at index 22.
        if (m_kind == kJointDistance) return distance->GetLength() / scale;
        return pulley ? pulley->GetLengthA() / scale : 0;
    case 16:
        return pulley ? pulley->GetLengthB() / scale : 0;
    case 17:
        // Springs answer from the record, since the library holds only the derived stiffness and
        // damping.
        return IsSpring() ? m_dampingRatio : 0;
    case 18:
        return IsSpring() ? m_frequency : 0;
    case 19:
        return revolute ? revolute->GetLowerLimit() * 180.0f / kPi : 0;
    case 20:
        return revolute ? revolute->GetUpperLimit() * 180.0f / kPi : 0;
    case 21:
        return revolute ? (revolute->IsLimitEnabled() ? 1.0f : 0.0f) : 0;
    case 22:
        return m_kind == kJointRope ? distance->GetMaxLength() / scale : 0;
    case 23:
        return friction ? friction->GetMaxTorque() : 0;
    case 24:
        return friction ? friction->GetMaxForce() : 0;
    default:
        return 0;
    }
}

void CPhysicsJoint::SetValue(int index, float value) {
    if (!m_pJoint || !m_pWorld) return;
    const float scale = m_pWorld->Scale();
    b2Joint* j = m_pJoint;
    auto* revolute = m_kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(j) : nullptr;
    auto* prismatic = m_kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(j) : nullptr;
    auto* wheel = m_kind == kJointWheel ? static_cast<b2WheelJoint*>(j) : nullptr;
    auto* distance = m_kind == kJointDistance || m_kind == kJointRope ? static_cast<b2DistanceJoint*>(j) : nullptr;
    auto* friction = m_kind == kJointFriction ? static_cast<b2FrictionJoint*>(j) : nullptr;
    // The writable indices and the kinds that accept them. The cases below dereference their
    // pointer without a test, so a new case needs its condition here as well. Anchors, reactions
    // and measured motion are read-only.
    const bool listed = (index == 7 && (revolute || prismatic || wheel)) || (index == 10 && (revolute || wheel)) ||
                        (index == 14 && prismatic) || (index == 15 && m_kind == kJointDistance) ||
                        ((index == 17 || index == 18) && IsSpring()) || (index >= 19 && index <= 21 && revolute) ||
                        (index == 22 && m_kind == kJointRope) || ((index == 23 || index == 24) && friction);
    // The finite check runs only for a listed index, so a write that does not apply is dropped
    // before its value is looked at.
    if (!listed || !PhysicsCheckFinite(value)) return;
    switch (index) {
    case 7:
        // A sleeping body would not respond to the new speed.
        Wake(j);
        if (revolute) revolute->SetMotorSpeed(value);
        if (prismatic) prismatic->SetMotorSpeed(value);
        if (wheel) wheel->SetMotorSpeed(value);
        break;
    case 10:
        if (revolute) revolute->SetMaxMotorTorque(value);
        if (wheel) wheel->SetMaxMotorTorque(value);
        break;
    case 14:
        prismatic->SetMaxMotorForce(value);
        break;
    case 15:
        distance->SetLength(value * scale);
        // The limits must follow the new length, or a rigid rod would still be held at the old
        // one.
        SetRodLimits(distance, m_frequency);
        break;
    case 17:
        // Reaches the library at the next RefreshSprings, and only while the frequency is above 0.
        m_dampingRatio = value;
        break;
    case 18:
        m_frequency = value;
        // Crossing 0 changes the rod between rigid and springy, so its limits are set again. A
        // wheel or weld has no such limits.
        if (m_kind == kJointDistance) SetRodLimits(distance, m_frequency);
        // A spring switched off is rigid again.
        if (!(value > 0)) RefreshSpring();
        break;
    case 19:
    case 20: {
        // Only one side comes from the value; the other is read back from the library in radians.
        // A value of 90 becomes about 1.5708.
        const float lower = index == 19 ? value * kPi / 180.0f : revolute->GetLowerLimit();
        const float upper = index == 20 ? value * kPi / 180.0f : revolute->GetUpperLimit();
        // A refused pair leaves both limits alone, so the order of two writes matters. To go from
        // 0..30 to 60..90 the upper limit must be written first, because 60 against the old 30 is
        // refused.
        if (PhysicsCheck(lower <= upper, "Joint lower limit must not be above its upper limit"))
            revolute->SetLimits(lower, upper);
        break;
    }
    case 21:
        revolute->EnableLimit(value > 0.5f);
        break;
    case 22:
        // Works in either direction, longer or shorter, since the minimum is lowered before the
        // maximum changes.
        SetDistanceLimits(distance, b2_linearSlop, value * scale);
        break;
    case 23:
        if (PhysicsCheck(value >= 0, "Friction joint maximum torque must be 0 or more")) friction->SetMaxTorque(value);
        break;
    case 24:
        if (PhysicsCheck(value >= 0, "Friction joint maximum force must be 0 or more")) friction->SetMaxForce(value);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The world's constructors
// ---------------------------------------------------------------------------

namespace {

// Stops at the first value that is not finite. Callers pass scaled values, so a product that
// overflowed to infinity is caught too.
bool FiniteAll(std::initializer_list<float> values) {
    for (float v : values)
        if (!PhysicsCheckFinite(v)) return false;
    return true;
}

}  // namespace

int CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       bool collide) {
    const b2Vec2 pa(ax * m_scale, ay * m_scale), pb(bx * m_scale, by * m_scale);
    // As in the other constructors, the checks come before Wake, so a refused call leaves the
    // bodies asleep and uses up no id.
    if (!FiniteAll({pa.x, pa.y, pb.x, pb.y})) return -1;
    Wake(a, b);
    b2DistanceJointDef def;
    // Takes the distance between the two world anchors as the length and as both limits.
    def.Initialize(a->m_pBody, b->m_pBody, pa, pb);
    def.collideConnected = collide;
    // Rigid: the length held between equal limits, no stiffness.
    def.stiffness = def.damping = 0;
    return CPhysicsJointFactory::CreateJoint(this, def, kJointDistance)->m_id;
}

int CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                   float maxLength, bool collide) {
    const b2Vec2 pa(ax * m_scale, ay * m_scale), pb(bx * m_scale, by * m_scale);
    const float length = maxLength * m_scale;
    if (!FiniteAll({pa.x, pa.y, pb.x, pb.y, length})) return -1;
    Wake(a, b);
    b2DistanceJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    // Filled in by hand because Initialize would take the present distance between the anchors as
    // the length, not the one asked for.
    def.localAnchorA = a->m_pBody->GetLocalPoint(pa);
    def.localAnchorB = b->m_pBody->GetLocalPoint(pb);
    def.collideConnected = collide;
    // Slack up to its length: only the upper limit acts.
    def.length = length;
    def.minLength = b2_linearSlop;
    def.maxLength = length;
    def.stiffness = def.damping = 0;
    return CPhysicsJointFactory::CreateJoint(this, def, kJointRope)->m_id;
}

int CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                                       bool limit, float maxMotorTorque, float motorSpeed, bool motor, bool collide) {
    const b2Vec2 p(x * m_scale, y * m_scale);
    // The limits are compared even when limit is false, so a reversed pair is refused either way.
    // They reach the library unconverted and must be radians, unlike values 19 and 20.
    if (!FiniteAll({p.x, p.y, lower, upper, maxMotorTorque, motorSpeed}) ||
        !PhysicsCheck(lower <= upper, "Joint lower limit must not be above its upper limit"))
        return -1;
    Wake(a, b);
    b2RevoluteJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, p);
    def.collideConnected = collide;
    def.enableLimit = limit;
    def.lowerAngle = lower;
    def.upperAngle = upper;
    def.enableMotor = motor;
    def.motorSpeed = motorSpeed;
    def.maxMotorTorque = maxMotorTorque;
    return CPhysicsJointFactory::CreateJoint(this, def, kJointRevolute)->m_id;
}

int CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, float lower, float upper, bool limit, float maxMotorForce,
                                        float motorSpeed, bool motor, bool collide) {
    const b2Vec2 p(x * m_scale, y * m_scale);
    // Travel limits are lengths and are scaled like positions; the axis is a direction and is not.
    const float lo = lower * m_scale, hi = upper * m_scale;
    if (!FiniteAll({p.x, p.y, axisX, axisY, lo, hi, maxMotorForce, motorSpeed}) ||
        !PhysicsCheck(lo <= hi, "Joint lower limit must not be above its upper limit"))
        return -1;
    Wake(a, b);
    b2PrismaticJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, p, b2Vec2(axisX, axisY));
    def.collideConnected = collide;
    def.enableLimit = limit;
    def.lowerTranslation = lo;
    def.upperTranslation = hi;
    def.enableMotor = motor;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    return CPhysicsJointFactory::CreateJoint(this, def, kJointPrismatic)->m_id;
}

int CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx, float gby,
                                     float lax, float lay, float lbx, float lby, float ratio, bool collide) {
    const b2Vec2 ga(gax * m_scale, gay * m_scale), gb(gbx * m_scale, gby * m_scale);
    // The ratio must be strictly above the library's epsilon, since the library divides by it when
    // it works out the rope constraint.
    if (!FiniteAll({ga.x, ga.y, gb.x, gb.y, lax, lay, lbx, lby, ratio}) ||
        !PhysicsCheck(ratio > b2_epsilon, "Pulley joint ratio must be greater than 0"))
        return -1;
    Wake(a, b);
    // The local anchors are metres in each body's own frame.
    const b2Vec2 pa = a->m_pBody->GetWorldPoint(b2Vec2(lax, lay));
    const b2Vec2 pb = b->m_pBody->GetWorldPoint(b2Vec2(lbx, lby));
    b2PulleyJointDef def;
    // Initialize expects world anchors and takes each side's rope length from its present distance
    // to the ground anchor.
    def.Initialize(a->m_pBody, b->m_pBody, ga, gb, pa, pb, ratio);
    def.collideConnected = collide;
    return CPhysicsJointFactory::CreateJoint(this, def, kJointPulley)->m_id;
}

int CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                    bool motor, float maxMotorTorque, float motorSpeed, float frequency,
                                    float dampingRatio, bool collide) {
    const b2Vec2 p(x * m_scale, y * m_scale);
    if (!FiniteAll({p.x, p.y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio})) return -1;
    Wake(a, b);
    b2WheelJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, p, b2Vec2(axisX, axisY));
    def.collideConnected = collide;
    def.enableMotor = motor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.stiffness = def.damping = 0;
    CPhysicsJoint* joint = CPhysicsJointFactory::CreateJoint(this, def, kJointWheel);
    // Set after creation because the definition has no such fields. The joint starts without
    // stiffness and gets it at the next RefreshSprings.
    joint->m_frequency = frequency;
    joint->m_dampingRatio = dampingRatio;
    return joint->m_id;
}

int CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* j1, CPhysicsJoint* j2,
                                   float ratio) {
    // Gears couple revolute and prismatic joints only, the same two types DestroyLibraryJoint
    // searches for gears. A missing or unsuitable joint gives -1 before any check that carries a
    // message.
    const auto coupled = [](const CPhysicsJoint* j) {
        return j && j->m_pJoint && (j->m_kind == kJointRevolute || j->m_kind == kJointPrismatic);
    };
    if (!coupled(j1) || !coupled(j2)) return -1;
    if (!FiniteAll({ratio}) ||
        !PhysicsCheck(j1->m_pWorld == this && j2->m_pWorld == this, "Gear joint needs two joints of this world"))
        return -1;
    Wake(a, b);
    b2GearJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    // The gear keeps both pointers for its whole life, so neither joint may be destroyed before
    // it.
    def.joint1 = j1->m_pJoint;
    def.joint2 = j2->m_pJoint;
    def.ratio = ratio;
    def.collideConnected = false;
    return CPhysicsJointFactory::CreateJoint(this, def, kJointGear)->m_id;
}

int CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                                   float frequency, float dampingRatio, bool collide) {
    const b2Vec2 p(x * m_scale, y * m_scale);
    // The sign is flipped on the way in: 90 degrees becomes about -1.5708 radians, and index 8
    // reads that value back.
    const float reference = -referenceDegrees * kPi / 180.0f;
    if (!FiniteAll({p.x, p.y, reference, frequency, dampingRatio})) return -1;
    Wake(a, b);
    b2WeldJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, p);
    // Must follow Initialize, which sets the reference to the bodies' present relative angle.
    def.referenceAngle = reference;
    def.collideConnected = collide;
    def.stiffness = def.damping = 0;
    CPhysicsJoint* joint = CPhysicsJointFactory::CreateJoint(this, def, kJointWeld);
    joint->m_frequency = frequency;
    joint->m_dampingRatio = dampingRatio;
    return joint->m_id;
}

int CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                       float maxTorque, bool collide) {
    const b2Vec2 p(x * m_scale, y * m_scale);
    // Zero is allowed for both and gives a joint that resists nothing; SetValue applies the same
    // lower bound.
    if (!FiniteAll({p.x, p.y, maxForce, maxTorque}) ||
        !PhysicsCheck(maxForce >= 0, "Friction joint maximum force must be 0 or more") ||
        !PhysicsCheck(maxTorque >= 0, "Friction joint maximum torque must be 0 or more"))
        return -1;
    Wake(a, b);
    b2FrictionJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, p);
    def.collideConnected = collide;
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    return CPhysicsJointFactory::CreateJoint(this, def, kJointFriction)->m_id;
}
