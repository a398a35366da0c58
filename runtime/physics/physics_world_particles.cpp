// The world's particle operations (P6): pixels and degrees at the edge, the
// group definition scripts assemble, the group slot table, the data
// records written into buffers.
#include <cmath>

#include "runtime/buffer/buffer_typed.h"
#include "runtime/gfx/primitives.h"
#include "runtime/physics/physics_world.h"

namespace {

constexpr float kPi = 3.1415927f;
// Shared by the assembled group polygon and the polygon region delete; both drop further points
// without a report.
constexpr int kMaxGroupPolygonPoints = 32;

// Red is taken from the lowest byte, so 0xFF8040 gives r 0x40, g 0x80, b 0xFF. The top byte of
// colour is ignored, since alpha comes from its own argument.
SParticleColour ColourOf(uint32_t colour, float alpha) {
    SParticleColour c;
    c.r = uint8_t(colour & 0xFF);
    c.g = uint8_t(colour >> 8 & 0xFF);
    c.b = uint8_t(colour >> 16 & 0xFF);
    c.a = uint8_t(Graphics::AlphaByte(alpha));
    return c;
}

}  // namespace

// Frees the slots directly, so a later lookup by slot finds null at once. The table keeps its
// size. The group is still written to after its particles are destroyed, so that call must leave
// the group object alive.
void CPhysicsWorld::DestroyParticleGroups() {
    for (CParticleGroup*& g : m_groupSlots) {
        if (!g) continue;
        m_pParticles->DestroyParticlesInGroup(g);
        g->slot = -1;
        g = nullptr;
    }
}

int CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float xSpeed, float ySpeed, uint32_t colour,
                                  float alpha, int category) {
    const float s = m_scale;
    // The products are tested rather than the arguments, because a finite pixel value can still
    // overflow once scaled. A failed position check skips the speed check, so one call reports at
    // most one error.
    if (!PhysicsCheckFinite(x * s, y * s) || !PhysicsCheckFinite(xSpeed * s, ySpeed * s)) return -1;
    return m_pParticles->CreateParticle(flags, b2Vec2(x * s, y * s), b2Vec2(xSpeed * s, ySpeed * s),
                                        ColourOf(colour, alpha), category);
}

void CPhysicsWorld::DeleteParticle(int index) {
    // An index out of range is reported here, while SetParticleFlags ignores it silently.
    if (PhysicsCheck(index >= 0 && index < m_pParticles->Count(), "Particle index is out of range"))
        m_pParticles->DestroyParticle(index);
}

// Fills the shared definition that EndParticleGroup reads. The shape is left as it was, so a shape
// call has to follow when a new one is wanted. Nothing is checked for finiteness until
// EndParticleGroup.
void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xSpeed,
                                       float ySpeed, float angularSpeed, uint32_t colour, float alpha, float strength,
                                       int category) {
    SParticleGroupDef& d = m_groupDef;
    d.flags = flags;
    d.groupFlags = groupFlags;
    d.position.Set(x * m_scale, y * m_scale);
    // Script angles turn the opposite way from the y-down frame, hence the minus: 90 degrees
    // becomes about -1.57 radians.
    d.angle = -angle * kPi / 180.0f;
    d.linearVelocity.Set(xSpeed * m_scale, ySpeed * m_scale);
    d.angularVelocity = angularSpeed * kPi / 180.0f;
    d.colour = ColourOf(colour, alpha);
    d.strength = strength;
    d.category = category;
}

void CPhysicsWorld::ParticleGroupCircle(float radius) {
    // A fresh shape drops the points and sizes of the previous one. A negative radius counts as
    // positive, but zero stays zero, unlike the box sizes.
    m_groupDef.shape = SParticleShape{};
    m_groupDef.shape.kind = SParticleShape::kCircle;
    m_groupDef.shape.radius = std::fabs(radius) * m_scale;
}

void CPhysicsWorld::ParticleGroupBox(float halfWidth, float halfHeight) {
    m_groupDef.shape = SParticleShape{};
    m_groupDef.shape.kind = SParticleShape::kBox;
    // A zero half size becomes one pixel, so a box given 0 and -5 has half sizes of 1 and 5 pixels
    // before scaling.
    m_groupDef.shape.halfWidth = (halfWidth == 0 ? 1.0f : std::fabs(halfWidth)) * m_scale;
    m_groupDef.shape.halfHeight = (halfHeight == 0 ? 1.0f : std::fabs(halfHeight)) * m_scale;
}

void CPhysicsWorld::ParticleGroupPoly() {
    m_groupDef.shape = SParticleShape{};
    m_groupDef.shape.kind = SParticleShape::kPolygon;
}

// Points are converted with the scale in force at the time of the call. Without a preceding
// ParticleGroupPoly, or once 32 points are held, the point is ignored.
void CPhysicsWorld::ParticleGroupAddPoint(float x, float y) {
    SParticleShape& shape = m_groupDef.shape;
    if (shape.kind != SParticleShape::kPolygon || int(shape.points.size()) >= kMaxGroupPolygonPoints) return;
    shape.points.emplace_back(x * m_scale, y * m_scale);
}

// Returns the lowest empty index but does not reserve it: the caller must store its group there
// before asking again, or the same slot is handed out twice.
int CPhysicsWorld::GetFreeParticleGroupSlot() {
    for (size_t i = 0; i < m_groupSlots.size(); ++i)
        if (!m_groupSlots[i]) return int(i);
    const size_t n = m_groupSlots.size();
    // The added 3 makes even an empty table grow: 0, 1, 3, 6, 10. Index n is then the first of the
    // new null entries.
    m_groupSlots.resize((3 * n + 3) / 2, nullptr);
    return int(n);
}

// Validates the assembled definition, creates the group and files it in a slot. The slot is taken
// last, so a refused group neither occupies an entry nor grows the table.
int CPhysicsWorld::EndParticleGroup() {
    const SParticleShape& shape = m_groupDef.shape;
    if (shape.kind == SParticleShape::kPolygon && !shape.points.empty()) {
        bool finite = true;
        for (b2Vec2 p : shape.points) finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        // The finite test comes first, so the hull routine never receives a NaN or infinity. An
        // empty hull means too few distinct points or no area.
        const bool valid = finite && !PhysicsConvexHull(shape.points.data(), int(shape.points.size())).empty();
        if (!PhysicsCheck(valid, "Particle group polygon needs 3 or more points enclosing an area")) return -1;
    }
    const SParticleGroupDef& d = m_groupDef;
    const bool finite = std::isfinite(d.position.x) && std::isfinite(d.position.y) && std::isfinite(d.angle) &&
                        std::isfinite(d.linearVelocity.x) && std::isfinite(d.linearVelocity.y) &&
                        std::isfinite(d.angularVelocity) && std::isfinite(shape.radius) &&
                        std::isfinite(shape.halfWidth) && std::isfinite(shape.halfHeight);
    if (!PhysicsCheck(finite, "Physics value is not a finite number")) return -1;
    CParticleGroup* g = m_pParticles->CreateGroup(m_groupDef);
    if (!PhysicsCheck(g != nullptr, "Particle group is too large to fill")) return -1;
    const int slot = GetFreeParticleGroupSlot();
    m_groupSlots[size_t(slot)] = g;
    // The group and the table refer to each other; code that clears one must clear the other.
    g->slot = slot;
    return slot;
}

// Null stands for a negative slot, one past the table and a free one alike, so callers need just
// one test.
CParticleGroup* CPhysicsWorld::GetParticleGroup(int slot) const {
    return slot >= 0 && slot < int(m_groupSlots.size()) ? m_groupSlots[size_t(slot)] : nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int a, int b) {
    CParticleGroup* ga = GetParticleGroup(a);
    CParticleGroup* gb = GetParticleGroup(b);
    // Joining a group to itself must stop here, or the surviving group would lose its own slot.
    if (!ga || !gb || ga == gb) return;
    // Slot b is released before the join, because gb may not outlive it. The combined group stays
    // reachable through slot a.
    m_groupSlots[size_t(b)] = nullptr;
    gb->slot = -1;
    m_pParticles->JoinGroups(ga, gb);
}

void CPhysicsWorld::DeleteParticleGroup(int slot) {
    CParticleGroup* g = GetParticleGroup(slot);
    if (!g) return;
    m_pParticles->DestroyParticlesInGroup(g);
    m_groupSlots[size_t(slot)] = nullptr;
    g->slot = -1;
}

void CPhysicsWorld::DeleteParticleCircleRegion(float x, float y, float radius) {
    m_pParticles->DestroyParticlesInCircle(b2Vec2(x * m_scale, y * m_scale), std::fabs(radius) * m_scale);
}

void CPhysicsWorld::DeleteParticleBoxRegion(float x, float y, float halfWidth, float halfHeight) {
    m_pParticles->DestroyParticlesInBox(b2Vec2(x * m_scale, y * m_scale), std::fabs(halfWidth) * m_scale,
                                        std::fabs(halfHeight) * m_scale);
}

// Reads x, y pairs. With 40 pairs, the first 32 are used, which is xy[0] to xy[63].
void CPhysicsWorld::DeleteParticlePolyRegion(const float* xy, int pairs) {
    std::vector<b2Vec2> points;
    bool finite = true;
    for (int i = 0; i < pairs && i < kMaxGroupPolygonPoints; ++i) {
        points.emplace_back(xy[2 * i] * m_scale, xy[2 * i + 1] * m_scale);
        finite = finite && std::isfinite(points.back().x) && std::isfinite(points.back().y);
    }
    int destroyed = 0;
    // The short circuit keeps non-finite points away from the particle system. The count of
    // destroyed particles is required by the call but not used.
    PhysicsCheck(finite && m_pParticles->DestroyParticlesInPolygon(points, &destroyed),
                 "Particle region polygon needs 3 or more points enclosing an area");
}

void CPhysicsWorld::SetParticleFlags(int index, uint32_t flags) {
    if (index >= 0 && index < m_pParticles->Count()) m_pParticles->SetFlags(index, flags);
}

void CPhysicsWorld::SetParticleCategoryFlags(int category, uint32_t flags) {
    CPhysicsParticles& ps = *m_pParticles;
    // Category 0 selects every particle, so particles whose own category is 0 cannot be addressed
    // alone.
    for (int i = 0; i < ps.Count(); ++i)
        if (category == 0 || ps.m_category[size_t(i)] == category) ps.SetFlags(i, flags);
}

void CPhysicsWorld::SetParticleGroupFlags(int slot, uint32_t groupFlags) {
    if (CParticleGroup* g = GetParticleGroup(slot)) m_pParticles->SetGroupFlags(g, groupFlags);
}

uint32_t CPhysicsWorld::GetParticleGroupFlags(int slot) const {
    const CParticleGroup* g = GetParticleGroup(slot);
    // A result of 0 can mean a free slot as well as a group with no flags set.
    return g ? g->groupFlags : 0;
}

// ---- data records --------------------------------------------------------------

void CPhysicsWorld::GetParticleData(IBuffer* buffer, uint32_t flags, int first, int end) {
    const CPhysicsParticles& ps = *m_pParticles;
    const int count = ps.Count();
    // An empty particle system also returns here, as first 0 is not below count 0. The buffer and
    // its position are then untouched.
    if (!buffer || first < 0 || first >= count || end < first || end > count) return;
    const int start = int(buffer->m_position);
    const float inv = 1.0f / m_scale;
    for (int i = first; i < end; ++i) {
        const size_t k = size_t(i);
        if (flags & 0x1) BufferPutU32(buffer, ps.m_flags[k]);
        if (flags & 0x2) {
            BufferPutF32(buffer, ps.m_position[k].x * inv);
            BufferPutF32(buffer, ps.m_position[k].y * inv);
        }
        if (flags & 0x4) {
            BufferPutF32(buffer, ps.m_velocity[k].x * inv);
            BufferPutF32(buffer, ps.m_velocity[k].y * inv);
        }
        if (flags & 0x8) {
            const SParticleColour c = ps.m_colour[k];
            // Alpha is highest and blue lowest here, so red and blue sit in swapped places
            // compared with the colour ColourOf takes.
            BufferPutU32(buffer, uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        }
        if (flags & 0x10) BufferPutS32(buffer, ps.m_category[k]);
    }
    // Goes back to where writing began, so the caller can read the records at once; a second call
    // without moving on overwrites them.
    buffer->Seek(eBuffer_Start, start);
}

void CPhysicsWorld::GetParticleData(IBuffer* buffer, uint32_t flags) {
    GetParticleData(buffer, flags, 0, m_pParticles->Count());
}

void CPhysicsWorld::GetParticleDataParticle(int index, IBuffer* buffer, uint32_t flags) {
    GetParticleData(buffer, flags, index, index + 1);
}

void CPhysicsWorld::GetParticleDataGroup(int slot, IBuffer* buffer, uint32_t flags) {
    // The group's particles lie next to each other in the arrays, with last one past the final
    // index.
    if (const CParticleGroup* g = GetParticleGroup(slot)) GetParticleData(buffer, flags, g->first, g->last);
}

// ---- group getters ---------------------------------------------------------------

int CPhysicsWorld::GetParticleGroupCount(int slot) const {
    const CParticleGroup* g = GetParticleGroup(slot);
    return g ? g->Count() : 0;
}
// Mass and inertia are returned in the library's units, without pixel conversion. A free slot
// passes null on, so Motion has to accept a null group.
float CPhysicsWorld::GetParticleGroupMass(int slot) const { return m_pParticles->Motion(GetParticleGroup(slot)).mass; }
float CPhysicsWorld::GetParticleGroupInertia(int slot) const {
    return m_pParticles->Motion(GetParticleGroup(slot)).inertia;
}
// This is the centre from Motion, whereas GetParticleGroupX reads the position stored in the
// group.
float CPhysicsWorld::GetParticleGroupCentreX(int slot) const {
    return m_pParticles->Motion(GetParticleGroup(slot)).centre.x / m_scale;
}
float CPhysicsWorld::GetParticleGroupCentreY(int slot) const {
    return m_pParticles->Motion(GetParticleGroup(slot)).centre.y / m_scale;
}
float CPhysicsWorld::GetParticleGroupVelocityX(int slot) const {
    return m_pParticles->Motion(GetParticleGroup(slot)).velocity.x / m_scale;
}
float CPhysicsWorld::GetParticleGroupVelocityY(int slot) const {
    return m_pParticles->Motion(GetParticleGroup(slot)).velocity.y / m_scale;
}
float CPhysicsWorld::GetParticleGroupOmega(int slot) const {
    // Radians become degrees: 1 radian per second gives about 57.3.
    return m_pParticles->Motion(GetParticleGroup(slot)).omega * 180.0f / kPi;
}
float CPhysicsWorld::GetParticleGroupX(int slot) const {
    const CParticleGroup* g = GetParticleGroup(slot);
    // A free slot gives 0, which is also a valid coordinate, so the result alone does not show
    // whether the group exists.
    return g ? g->position.x / m_scale : 0.0f;
}
float CPhysicsWorld::GetParticleGroupY(int slot) const {
    const CParticleGroup* g = GetParticleGroup(slot);
    return g ? g->position.y / m_scale : 0.0f;
}
float CPhysicsWorld::GetParticleGroupAngle(int slot) const {
    const CParticleGroup* g = GetParticleGroup(slot);
    return g ? g->angle * 180.0f / kPi : 0.0f;
}
