// The particle system's records, groups, deletion and step (rules Q1..Q5 of
// physics_particles.h).
#include "runtime/physics/physics_particles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Pair behaviours, as fractions of the critical speed (one diameter a step).
constexpr float kPressure = 0.05f;
// Multiplies the pair's relative velocity, not the critical speed: at contact weight 0.5 the
// impulse is an eighth of the velocity difference.
constexpr float kViscous = 0.25f;
constexpr float kPowder = 0.05f;
constexpr float kTensile = 0.02f;
// At contact weight 1 a pair moves a quarter of each channel's difference across, because
// ApplyPairs halves this share again.
constexpr float kColourMix = 0.5f;
// Share of a spring's length error taken out in one step at full group strength.
constexpr float kSpring = 0.5f;
constexpr float kElastic = 0.25f;
constexpr float kRepulsive = 1.0f;
// Solid groups push out what is inside them by this share of its depth a step.
constexpr float kEjection = 0.5f;
// Static pressure: the relaxation, its sweeps a step, its source and bound
// (in contact weights), and its share of the critical speed.
constexpr int kStaticPressureSweeps = 8;
// Added to the contact weight in the divisor, so a particle without contacts doesn't divide by
// zero.
constexpr float kStaticPressureRelaxation = 0.01f;
constexpr float kStaticPressureSource = 0.5f;
constexpr float kStaticPressureMax = 4.0f;
constexpr float kStaticPressureScale = 0.1f;
// A solid group's particle with less than this share of the fullest
// particle's contact weight inside the group is on its surface.
constexpr float kSurfaceWeight = 0.8f;
// The most grid points a group's fill may test.
constexpr double kMaxFillPoints = double(1 << 24);
// The grid's cell numbers (keys pack y above 15 bits of x).
constexpr float kMaxCellX = 32767.0f, kMaxCellY = 65534.0f;

// The bound is applied before the cast, since converting an out-of-range float to int is
// undefined. Negative values also give 0.
int Cell(float v, float max) { return v >= 0 ? int(std::min(v, max)) : 0; }  // NaN: 0

// Counter-clockwise for a positive angle, in radians.
b2Vec2 Rotate(float angle, b2Vec2 v) {
    const float c = std::cos(angle), s = std::sin(angle);
    return b2Vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

// What share of a pair impulse each side takes: walls take none.
void Shares(uint32_t fa, uint32_t fb, float& sa, float& sb) {
    // Two free particles take half each. A free particle against a wall takes the whole impulse,
    // so the pair's relative velocity changes by the same amount as between two free ones. Two
    // walls both get 0.
    const bool wa = fa & kParticleWall, wb = fb & kParticleWall;
    sa = wa ? 0.0f : wb ? 1.0f : 0.5f;
    sb = wb ? 0.0f : wa ? 1.0f : 0.5f;
}

// Distance from `p` to the segment a-b and the nearest point.
float SegmentDistance(b2Vec2 p, b2Vec2 a, b2Vec2 b, b2Vec2& nearest) {
    const b2Vec2 e = b - a;
    const float len2 = e.LengthSquared();
    // A segment of zero length is treated as the point `a`, which avoids dividing by zero.
    float t = len2 > 0 ? b2Dot(p - a, e) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    nearest = a + t * e;
    return (p - nearest).Length();
}

// Signed distance from a local point to a shape child and its outward
// normal (local frame).
float ShapeDistance(const b2Shape* shape, int child, b2Vec2 p, b2Vec2& normal) {
    // Negative results mean the point is inside the shape. Callers bring the point into the body's
    // frame with b2MulT and turn the normal back with the body's rotation.
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        const auto* c = static_cast<const b2CircleShape*>(shape);
        const b2Vec2 d = p - c->m_p;
        const float len = d.Length();
        // A point at the centre has no direction of its own, so a fixed one stands in and the
        // length is never divided by zero.
        normal = len > b2_epsilon ? (1.0f / len) * d : b2Vec2(0, -1);
        return len - c->m_radius;
    }
    case b2Shape::e_polygon: {
        const auto* poly = static_cast<const b2PolygonShape*>(shape);
        // The largest of the signed distances to the face planes. If it is zero or less the point
        // is inside, and that face is the shortest way out.
        float best = -b2_maxFloat;
        int edge = 0;
        for (int i = 0; i < poly->m_count; ++i) {
            const float s = b2Dot(poly->m_normals[i], p - poly->m_vertices[i]);
            if (s > best) {
                best = s;
                edge = i;
            }
        }
        if (best <= 0) {
            normal = poly->m_normals[edge];
            return best - poly->m_radius;
        }
        // Outside, the plane distance is too short near a corner: for a corner at (1, 1) and a
        // point at (2, 2) the planes give 1, but the true distance is 1.41. So the nearest point
        // on the outline is searched for.
        float nearestDistance = b2_maxFloat;
        b2Vec2 nearestPoint = p;
        for (int i = 0; i < poly->m_count; ++i) {
            b2Vec2 q;
            const float d = SegmentDistance(p, poly->m_vertices[i], poly->m_vertices[(i + 1) % poly->m_count], q);
            if (d < nearestDistance) {
                nearestDistance = d;
                nearestPoint = q;
            }
        }
        const b2Vec2 d = p - nearestPoint;
        // Practically on the outline the difference vector is too short to normalize, so the face
        // normal found above is used.
        normal = nearestDistance > b2_epsilon ? (1.0f / nearestDistance) * d : poly->m_normals[edge];
        return nearestDistance - poly->m_radius;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
        b2EdgeShape e;
        // A chain is handled one child at a time, as a plain edge.
        if (shape->GetType() == b2Shape::e_chain)
            static_cast<const b2ChainShape*>(shape)->GetChildEdge(&e, child);
        else
            e = *static_cast<const b2EdgeShape*>(shape);
        b2Vec2 q;
        const float d = SegmentDistance(p, e.m_vertex1, e.m_vertex2, q);
        // An edge has two sides: the normal points to whichever side the point is on, so the
        // distance before the radius is subtracted can't be negative and has no inside.
        if (d > b2_epsilon) {
            normal = (1.0f / d) * (p - q);
        } else {
            const b2Vec2 t = e.m_vertex2 - e.m_vertex1;
            // On the line itself neither side is preferred by distance, so the normal to the right
            // of vertex1 to vertex2 is taken: an edge running along (1, 0) gives (0, -1).
            normal = b2Vec2(t.y, -t.x);
            normal.Normalize();
        }
        return d - e.m_radius;
    }
    default:
        // Other shape types report the largest distance, which lies beyond the reach tests in
        // CollideFixtures and PushOut, so they don't collide.
        normal = b2Vec2(0, -1);
        return b2_maxFloat;
    }
}

// Tests a point in the group's own frame, before rotation. Points on the boundary count as inside.
// `hull` is read for polygons only and must come from PhysicsConvexHull.
bool InsideShape(const SParticleShape& shape, const std::vector<b2Vec2>& hull, b2Vec2 p) {
    switch (shape.kind) {
    case SParticleShape::kCircle:
        return p.x * p.x + p.y * p.y <= shape.radius * shape.radius;
    case SParticleShape::kBox:
        return std::fabs(p.x) <= shape.halfWidth && std::fabs(p.y) <= shape.halfHeight;
    case SParticleShape::kPolygon:
        return PhysicsHullContains(hull, p);
    default:
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Hulls
// ---------------------------------------------------------------------------

std::vector<b2Vec2> PhysicsConvexHull(const b2Vec2* points, int count) {
    // Points closer than half the linear slop to an earlier one are dropped first, so that tiny
    // edges don't upset the wrapping. The result runs counter-clockwise, and is empty when fewer
    // than three distinct points remain, when they lie on a line, or when the area is too small.
    // Callers treat an empty hull as a failure.
    std::vector<b2Vec2> ps;
    for (int i = 0; i < count; ++i) {
        bool unique = true;
        for (size_t j = 0; j < ps.size() && unique; ++j)
            unique = b2DistanceSquared(points[i], ps[j]) >= (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        if (unique) ps.push_back(points[i]);
    }
    const int n = int(ps.size());
    if (n < 3) return {};
    // Gift wrapping from the rightmost (then lowest) point.
    int i0 = 0;
    for (int i = 1; i < n; ++i)
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    std::vector<int> hull;
    int ih = i0;
    for (;;) {
        // Without this limit, rounding that keeps the walk from returning to `i0` would make it
        // loop forever. A hull can't have more corners than there are points.
        if (int(hull.size()) >= n) return {};
        hull.push_back(ih);
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            // The candidate is the current corner itself, which gives no direction to compare
            // with, so the next point replaces it.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull.back()], v = ps[j] - ps[hull.back()];
            const float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            // Of points on one line the farthest wins, which leaves the points in the middle of an
            // edge out of the hull.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ih = ie;
        if (ie == i0) break;
    }
    if (hull.size() < 3) return {};
    std::vector<b2Vec2> out;
    for (int i : hull) out.push_back(ps[size_t(i)]);
    // The area, as the library's centroid computes it.
    float area = 0;
    // Sums the triangles fanned out from the first corner. They are positive for counter-clockwise
    // order.
    for (size_t i = 0; i < out.size(); ++i) area += 0.5f * b2Cross(out[i] - out[0], out[(i + 1) % out.size()] - out[0]);
    // Written as a negation so that a NaN area is refused as well.
    if (!(area > b2_epsilon)) return {};
    return out;
}

// Expects counter-clockwise corners: an edge along (1, 0) then has the outward normal (0, -1). A
// point is outside once it is in front of one edge; points exactly on an edge are inside.
bool PhysicsHullContains(const std::vector<b2Vec2>& hull, b2Vec2 p) {
    if (hull.size() < 3) return false;
    for (size_t i = 0; i < hull.size(); ++i) {
        const b2Vec2 e = hull[(i + 1) % hull.size()] - hull[i];
        const b2Vec2 outward(e.y, -e.x);
        if (b2Dot(outward, p - hull[i]) > 0.0f) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Records and groups
// ---------------------------------------------------------------------------

CPhysicsParticles::~CPhysicsParticles() { DestroyAllGroups(); }

// The particles stay alive without a group. Their group pointers are cleared here, as they would
// otherwise point at deleted memory. onGroupDestroyed is not called on this path.
void CPhysicsParticles::DestroyAllGroups() {
    for (CParticleGroup* g : m_groups) delete g;
    m_groups.clear();
    std::fill(m_group.begin(), m_group.end(), nullptr);
}

// A particle stands for one square of the fill grid, so a filled group's mass comes close to
// density times area.
float CPhysicsParticles::ParticleMass() const {
    const float stride = Stride();
    return m_density * stride * stride;
}

void CPhysicsParticles::Append(uint32_t flags, b2Vec2 p, b2Vec2 v, SParticleColour c, int32_t category,
                               CParticleGroup* g) {
    // These arrays run in parallel, one entry per particle. An array added here must also be
    // reordered in Permute, or its entries end up with the wrong particles after a deletion or a
    // join.
    m_flags.push_back(flags);
    m_position.push_back(p);
    m_velocity.push_back(v);
    m_colour.push_back(c);
    m_category.push_back(category);
    m_group.push_back(g);
    m_rigidLocal.push_back(b2Vec2(0, 0));
    m_staticPressure.push_back(0.0f);
    m_depth.push_back(0.0f);
    // A particle may be born already marked; noting it here makes the next Step remove it.
    if (flags & kParticleZombie) m_anyZombie = true;
}

int CPhysicsParticles::CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, SParticleColour colour,
                                      int32_t category) {
    // A limit of zero or less means no limit. The index returned below holds only until Permute
    // reorders the particles, in RemoveZombies or JoinGroups.
    if (m_maxCount > 0 && Count() >= m_maxCount) return -1;
    Append(flags, position, velocity, colour, category, nullptr);
    return Count() - 1;
}

// Fills the shape with particles at the points of a grid `Stride()` apart, then links them.
// Returns null for a polygon without a usable hull and for a fill with too many grid points; in
// both cases no particle is added.
CParticleGroup* CPhysicsParticles::CreateGroup(const SParticleGroupDef& def) {
    const SParticleShape& shape = def.shape;
    std::vector<b2Vec2> hull;
    b2Vec2 lower(0, 0), upper(0, 0);
    bool fill = true;
    switch (shape.kind) {
    case SParticleShape::kCircle:
        lower.Set(-shape.radius, -shape.radius);
        upper.Set(shape.radius, shape.radius);
        break;
    case SParticleShape::kBox:
        lower.Set(-shape.halfWidth, -shape.halfHeight);
        upper.Set(shape.halfWidth, shape.halfHeight);
        break;
    case SParticleShape::kPolygon:
        if (shape.points.empty()) {
            fill = false;  // an empty group, gone at the next step
            break;
        }
        hull = PhysicsConvexHull(shape.points.data(), int(shape.points.size()));
        // Leaves before the group is allocated, so there is nothing to undo.
        if (hull.empty()) return nullptr;
        lower = upper = hull[0];
        for (b2Vec2 p : hull) {
            lower = b2Min(lower, p);
            upper = b2Max(upper, p);
        }
        break;
    default:
        fill = false;
        break;
    }
    auto* g = new CParticleGroup();
    g->groupFlags = def.groupFlags;
    g->strength = def.strength;
    g->category = def.category;
    g->position = def.position;
    g->angle = def.angle;
    // The particles are appended at the end, so a group is one unbroken range of indices, `first`
    // included and `last` excluded. Motion, SolveRigid and ComputeDepths rely on that.
    g->first = g->last = Count();
    m_groups.push_back(g);
    const float stride = Stride();
    if (fill && stride > 0 && std::isfinite(stride)) {
        // The grid lines through the bounding box, as whole numbers. For a circle of radius 1 and
        // a stride of 0.4 they run from -2 to 2 both ways: 25 points are tested and 21 kept, as
        // the four corners at (0.8, 0.8) lie outside.
        const double fy0 = std::ceil(double(lower.y) / stride), fy1 = std::floor(double(upper.y) / stride);
        const double fx0 = std::ceil(double(lower.x) / stride), fx1 = std::floor(double(upper.x) / stride);
        // A grid of 4096 by 4096 points is just allowed. The negated comparison also refuses a NaN
        // count, and it comes before the bounds are cast to int. The group is already in the list
        // by now, so it has to be taken out again.
        if (!((fy1 - fy0 + 1) * (fx1 - fx0 + 1) <= double(kMaxFillPoints))) {
            std::erase(m_groups, g);
            delete g;
            return nullptr;
        }
        const int y0 = int(fy0), y1 = int(fy1), x0 = int(fx0), x1 = int(fx1);
        for (int iy = y0; iy <= y1; ++iy) {
            for (int ix = x0; ix <= x1; ++ix) {
                const b2Vec2 local(float(ix) * stride, float(iy) * stride);
                if (!InsideShape(shape, hull, local)) continue;
                // This ends only the row, but later rows stop at their first inside point too. The
                // group is kept with the particles that did fit.
                if (m_maxCount > 0 && Count() >= m_maxCount) break;
                const b2Vec2 r = Rotate(def.angle, local);
                // `r` is the offset after rotation, so the spin adds the speed of a turning body
                // around `def.position`.
                const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, r);
                Append(def.flags, def.position + r, v, def.colour, def.category, g);
                // The unrotated offset is stored, because SolveRigid applies the group's current
                // angle to it.
                m_rigidLocal.back() = local;
            }
        }
    }
    g->last = Count();
    g->rigidReady = true;
    LinkNewGroup(g);
    return g;
}

// Particles without a group link at full strength. Link takes the lowest value among a link's
// ends, so the weaker group decides.
float CPhysicsParticles::LinkStrength(int i) const {
    const CParticleGroup* g = m_group[size_t(i)];
    return g ? std::clamp(g->strength, 0.0f, 1.0f) : 1.0f;
}

// Makes springs, barriers and triads between `members` from their present positions. `wanted(i, j,
// k)` picks the links, with k = -1 for a pair. Existing links are not looked up, so the caller's
// test must leave out those already made, or they would act twice.
template <class Wanted>
void CPhysicsParticles::Link(const std::vector<int>& members, Wanted wanted) {
    bool any = false, elastic = false;
    for (int i : members) {
        const uint32_t f = m_flags[size_t(i)];
        any = any || (f & (kParticleSpring | kParticleElastic | kParticleBarrier));
        elastic = elastic || (f & kParticleElastic);
    }
    if (!any) return;
    const float diameter = 2.0f * m_radius;
    // Triads may span 1.4 diameters, springs and barriers one. The wider search is used only when
    // an elastic member is present.
    const float reach = elastic ? 1.4f * diameter : diameter;
    // The members by cell of `reach`.
    std::unordered_map<int64_t, std::vector<int>> cells;
    const auto key = [reach](b2Vec2 p, int dx, int dy) {
        // The nine keys around a point differ from one another, so no cell is searched twice. A
        // distant cell that happens to share a key does no harm, as its particles fail the
        // distance test.
        return (int64_t(std::floor(p.x / reach)) + dx) * 1000003 + int64_t(std::floor(p.y / reach)) + dy;
    };
    for (int i : members) cells[key(m_position[size_t(i)], 0, 0)].push_back(i);
    // Each member's nearer members of higher index.
    std::unordered_map<int, std::vector<int>> near;
    for (int i : members) {
        std::vector<int>& ni = near[i];
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                auto it = cells.find(key(m_position[size_t(i)], dx, dy));
                if (it == cells.end()) continue;
                for (int j : it->second)
                    if (j > i && b2DistanceSquared(m_position[size_t(i)], m_position[size_t(j)]) < reach * reach)
                        ni.push_back(j);
            }
        // Sorted for the binary search that looks for the third corner of a triad.
        std::sort(ni.begin(), ni.end());
    }
    for (int i : members) {
        const std::vector<int>& ni = near[i];
        const uint32_t fi = m_flags[size_t(i)];
        for (int j : ni) {
            const uint32_t fj = m_flags[size_t(j)];
            const float d = b2Distance(m_position[size_t(i)], m_position[size_t(j)]);
            // One spring particle is enough for a spring, but a barrier needs the flag on both
            // ends.
            if (d < diameter && ((fi | fj) & (kParticleSpring | kParticleBarrier)) && wanted(i, j, -1)) {
                const float strength = std::min(LinkStrength(i), LinkStrength(j));
                // The present distance becomes the rest length, so a new spring starts without
                // tension.
                if ((fi | fj) & kParticleSpring) m_springs.push_back({i, j, d, kSpring * strength});
                if (fi & fj & kParticleBarrier) m_barriers.push_back({i, j});
            }
            if (!elastic) continue;
            // `j` is a member and has its list already, so this lookup adds no entry.
            const std::vector<int>& nj = near[j];
            for (int k : ni) {
                // Corners are taken in rising order and each must be near the other two, so a
                // triangle is found once.
                if (k <= j || !std::binary_search(nj.begin(), nj.end(), k)) continue;
                if (!((fi | fj | m_flags[size_t(k)]) & kParticleElastic) || !wanted(i, j, k)) continue;
                const b2Vec2 a = m_position[size_t(i)], b = m_position[size_t(j)], c = m_position[size_t(k)];
                const b2Vec2 centre = (1.0f / 3.0f) * (a + b + c);
                const float strength = std::min({LinkStrength(i), LinkStrength(j), LinkStrength(k)});
                // The offsets from the centroid are the rest shape that ApplyLinks later tries to
                // restore.
                m_triads.push_back({i, j, k, kElastic * strength, a - centre, b - centre, c - centre});
            }
        }
    }
}

// The group's particles are new and have no links yet, so every pair and triad is accepted.
void CPhysicsParticles::LinkNewGroup(CParticleGroup* g) {
    std::vector<int> members;
    for (int i = g->first; i < g->last; ++i) members.push_back(i);
    Link(members, [](int, int, int) { return true; });
}

void CPhysicsParticles::LinkReactive() {
    // The reactive particles and what they touch, linked across groups.
    std::vector<char> member(m_flags.size(), 0);
    for (const SContact& c : m_contacts)
        if ((m_flags[size_t(c.a)] | m_flags[size_t(c.b)]) & kParticleReactive) member[size_t(c.a)] = member[size_t(c.b)] = 1;
    std::vector<int> members;
    for (size_t i = 0; i < member.size(); ++i)
        if (member[i]) members.push_back(int(i));
    // Two particles without a group don't count as together, so reactive loose particles can be
    // linked.
    const auto together = [this](int i, int j) {
        const CParticleGroup* g = m_group[size_t(i)];
        return g && g == m_group[size_t(j)];
    };
    // Links that lie wholly inside one group are left out, as LinkNewGroup and JoinGroups make
    // those. A triad passes as soon as one corner belongs elsewhere.
    Link(members, [&](int i, int j, int k) {
        uint32_t f = m_flags[size_t(i)] | m_flags[size_t(j)];
        if (k >= 0) f |= m_flags[size_t(k)];
        if (!(f & kParticleReactive)) return false;
        return k < 0 ? !together(i, j) : !(together(i, j) && together(j, k));
    });
    // The flag is used up in one step. Left standing, it would add the same links again in the
    // next.
    for (uint32_t& f : m_flags) f &= ~uint32_t(kParticleReactive);
}

// `order[i]` is the old index of the particle that moves to place i; particles not listed are
// dropped. With order {0, 2, 3} out of four, newIndex becomes {0, -1, 1, 2}. Group ranges are left
// to the caller. Contacts, near fixtures and grid cells are not remapped either: they hold old
// indices until Step builds them again.
void CPhysicsParticles::Permute(const std::vector<int>& order) {
    const size_t n = order.size();
    std::vector<int> newIndex(m_flags.size(), -1);
    for (size_t i = 0; i < n; ++i) newIndex[size_t(order[i])] = int(i);
    const auto apply = [&](auto& array) {
        std::remove_reference_t<decltype(array)> out(n);
        for (size_t i = 0; i < n; ++i) out[i] = array[size_t(order[i])];
        array.swap(out);
    };
    apply(m_flags);
    apply(m_position);
    apply(m_velocity);
    apply(m_colour);
    apply(m_category);
    apply(m_group);
    apply(m_rigidLocal);
    apply(m_staticPressure);
    apply(m_depth);
    // Overwrites the index in place and tells whether the particle survived.
    const auto remap = [&](int& i) { return (i = newIndex[size_t(i)]) >= 0; };
    // Every index is remapped, also after one that is gone.
    std::erase_if(m_springs, [&](SSpring& s) {
        const bool a = remap(s.a), b = remap(s.b);
        return !(a && b);
    });
    std::erase_if(m_triads, [&](STriad& t) {
        const bool a = remap(t.a), b = remap(t.b), c = remap(t.c);
        return !(a && b && c);
    });
    std::erase_if(m_barriers, [&](SBarrier& s) {
        const bool a = remap(s.a), b = remap(s.b);
        return !(a && b);
    });
    // Contacts of particles that went are forgotten, not ended.
    std::erase_if(m_fixtureTouch, [&](STouch& t) { return !remap(t.particle); });
    std::erase_if(m_particleTouch, [&](uint64_t& t) {
        int a = int(t >> 32), b = int(t & 0xFFFFFFFFu);
        // Stopping at the first missing particle is fine here, since the entry is erased and `t`
        // is untouched.
        if (!remap(a) || !remap(b)) return true;
        // Reordering can swap which of the two is lower, so the key is rebuilt with the lower
        // index in the upper half, as PairKey makes it.
        t = uint64_t(uint32_t(std::min(a, b))) << 32 | uint32_t(std::max(a, b));
        return false;
    });
    // New indices break the sort order that the binary searches and the list walk of the contact
    // reports depend on.
    std::sort(m_fixtureTouch.begin(), m_fixtureTouch.end());
    std::sort(m_particleTouch.begin(), m_particleTouch.end());
}

// Moves b's particles behind a's, hands them to `a` and deletes `b`, whose pointer is invalid
// afterwards. Particle indices change as well. Null or equal groups leave everything as it is.
void CPhysicsParticles::JoinGroups(CParticleGroup* a, CParticleGroup* b) {
    if (!a || !b || a == b) return;
    const int bCount = b->Count();
    // b's particles move to just after a's (before the index a->last).
    std::vector<int> order;
    order.reserve(m_flags.size());
    // Runs one past the last index, so that a group `a` at the very end still receives b's
    // particles. With a = [0, 3), b = [5, 7) and 8 particles, the order becomes 0 1 2 5 6 3 4 7.
    for (int i = 0; i <= Count(); ++i) {
        if (i == a->last)
            for (int j = b->first; j < b->last; ++j) order.push_back(j);
        if (i < Count() && (i < b->first || i >= b->last)) order.push_back(i);
    }
    // Must happen before `b` is deleted, or its particles would keep a dangling pointer.
    for (CParticleGroup*& g : m_group)
        if (g == b) g = a;
    Permute(order);
    // The ranges from the new order: the groups between the two shifted.
    std::erase(m_groups, b);
    delete b;
    for (CParticleGroup* g : m_groups) {
        int lo = Count(), hi = -1;
        for (int i = 0; i < Count(); ++i)
            if (m_group[size_t(i)] == g) {
                lo = std::min(lo, i);
                hi = i;
            }
        if (hi >= 0) {
            g->first = lo;
            g->last = hi + 1;
        } else {
            // An empty group has no particle to find its range by, so it only gets an empty range
            // within bounds.
            g->first = g->last = std::min(g->first, Count());
        }
    }
    // The offsets of b's particles were measured in b's frame; SolveRigid works them out again in
    // a's.
    a->rigidReady = false;
    // The old surface between the two may now lie inside, so the depths must be found anew.
    a->depthReady = false;
    // The two are made whole: links across them (b's particles end a).
    const int from = a->last - bCount;
    std::vector<int> members;
    for (int i = a->first; i < a->last; ++i) members.push_back(i);
    // Takes only links that cross the seam: a pair with one end on either side, a triad whose
    // corners aren't all on one side. Links within either half exist already.
    Link(members, [from](int i, int j, int k) {
        const bool si = i >= from, sj = j >= from;
        return k < 0 ? si != sj : !(si == sj && sj == (k >= from));
    });
}

// Only marks the particle. It keeps its index, and goes on being counted, until the next Step
// calls RemoveZombies, so a caller may destroy particles while looping over indices. An index out
// of range is ignored.
void CPhysicsParticles::DestroyParticle(int index) {
    if (index < 0 || index >= Count()) return;
    m_flags[size_t(index)] |= kParticleZombie;
    m_anyZombie = true;
}

// The emptied group itself goes in the next Step, through DestroyEmptyGroups.
void CPhysicsParticles::DestroyParticlesInGroup(CParticleGroup* group) {
    if (!group) return;
    for (int i = group->first; i < group->last; ++i) DestroyParticle(i);
}

// The count includes particles inside that were already marked, as they are still in the arrays.
template <class Inside>
int CPhysicsParticles::DestroyParticlesWhere(Inside inside) {
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (inside(m_position[size_t(i)])) {
            DestroyParticle(i);
            ++n;
        }
    return n;
}

int CPhysicsParticles::DestroyParticlesInCircle(b2Vec2 centre, float radius) {
    return DestroyParticlesWhere([&](b2Vec2 p) { return b2DistanceSquared(p, centre) <= radius * radius; });
}

// The box is aligned with the world axes and its border belongs to it.
int CPhysicsParticles::DestroyParticlesInBox(b2Vec2 centre, float halfWidth, float halfHeight) {
    return DestroyParticlesWhere([&](b2Vec2 p) {
        const b2Vec2 d = p - centre;
        return std::fabs(d.x) <= halfWidth && std::fabs(d.y) <= halfHeight;
    });
}

bool CPhysicsParticles::DestroyParticlesInPolygon(const std::vector<b2Vec2>& points, int* destroyed) {
    // Only the first 32 points are used. Without a hull the function returns false and leaves
    // `destroyed` unwritten, whereas a valid polygon that hits nothing returns true with 0.
    const std::vector<b2Vec2> hull = PhysicsConvexHull(points.data(), std::min(int(points.size()), 32));
    if (hull.empty()) return false;
    const int n = DestroyParticlesWhere([&](b2Vec2 p) { return PhysicsHullContains(hull, p); });
    if (destroyed) *destroyed = n;
    return true;
}

// The group's motion as if it were one body. Particles weigh the same, so plain averages are the
// mass centre and its velocity. Two particles at x = -1 and x = 1 moving at (0, -1) and (0, 1)
// give omega 1. A null or empty group yields the default value.
SParticleGroupMotion CPhysicsParticles::Motion(const CParticleGroup* g) const {
    SParticleGroupMotion m;
    if (!g || g->Count() == 0) return m;
    const float mp = ParticleMass();
    b2Vec2 sumP(0, 0), sumV(0, 0);
    for (int i = g->first; i < g->last; ++i) {
        sumP += m_position[size_t(i)];
        sumV += m_velocity[size_t(i)];
    }
    const float n = float(g->Count());
    m.mass = mp * n;
    m.centre = (1.0f / n) * sumP;
    m.velocity = (1.0f / n) * sumV;
    float inertia = 0, momentum = 0;
    for (int i = g->first; i < g->last; ++i) {
        const b2Vec2 r = m_position[size_t(i)] - m.centre;
        inertia += mp * r.LengthSquared();
        momentum += mp * b2Cross(r, m_velocity[size_t(i)] - m.velocity);
    }
    m.inertia = inertia;
    // A single particle, or several at one point, has no inertia and therefore no spin.
    m.omega = inertia > 0 ? momentum / inertia : 0.0f;
    return m;
}

// Deletes the marked particles while the others keep their order, so group ranges stay unbroken.
// With four particles and number 1 marked, `before` is {0, 1, 1, 2, 3}, and a group [1, 3) becomes
// [1, 2).
void CPhysicsParticles::RemoveZombies() {
    m_anyZombie = false;
    std::vector<int> order;
    order.reserve(m_flags.size());
    std::vector<int> before(m_flags.size() + 1, 0);  // survivors below each index
    for (int i = 0; i < Count(); ++i) {
        before[size_t(i + 1)] = before[size_t(i)];
        if (m_flags[size_t(i)] & kParticleZombie) continue;
        order.push_back(i);
        ++before[size_t(i + 1)];
    }
    if (int(order.size()) != Count()) {
        for (CParticleGroup* g : m_groups) {
            const int count = g->Count();
            // The ranges are converted before Permute shrinks the arrays, because `before` and
            // Count() here still refer to the old indices.
            g->first = before[size_t(std::min(g->first, Count()))];
            g->last = before[size_t(std::min(g->last, Count()))];
            // Losing particles can open a new surface, so the depths are due again. A group that
            // only shifted keeps its own.
            if (g->Count() != count) g->depthReady = false;
        }
        Permute(order);
    }
}

void CPhysicsParticles::DestroyEmptyGroups() {
    // Groups without particles go (the world frees their slots).
    for (size_t k = 0; k < m_groups.size();) {
        CParticleGroup* g = m_groups[k];
        if (g->Count() > 0) {
            ++k;
            continue;
        }
        // Called before the delete, so the receiver can still read the group.
        if (onGroupDestroyed) onGroupDestroyed(g);
        m_groups.erase(m_groups.begin() + std::ptrdiff_t(k));
        delete g;
    }
}

// ---------------------------------------------------------------------------
// The step
// ---------------------------------------------------------------------------

void CPhysicsParticles::BuildGrid() {
    // Puts every particle into a square cell one diameter wide and sorts the cells by key.
    // Particles in contact are then in the same cell or in neighbouring ones.
    const size_t n = m_position.size();
    m_cellSize = 2.0f * m_radius;
    m_cells.resize(n);
    if (n == 0) return;
    b2Vec2 lo = m_position[0];
    for (const b2Vec2& p : m_position) lo = b2Min(lo, p);
    // One cell of margin below the lowest particle, so column x - 1 exists for every particle and
    // its key doesn't wrap into another row.
    m_gridOrigin = lo - b2Vec2(m_cellSize, m_cellSize);
    const float inv = 1.0f / m_cellSize;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 d = m_position[i] - m_gridOrigin;
        const int cx = Cell(d.x * inv, kMaxCellX), cy = Cell(d.y * inv, kMaxCellY);
        // Row in the upper bits, column in the lower 15: column 3 of row 2 has the key 2 * 32768 +
        // 3 = 65539. Neighbours in a row therefore have consecutive keys.
        m_cells[i] = {cy << 15 | cx, int(i)};
    }
    // Ties are settled by index, so equal positions give the same contact order, and the forces
    // depend on that order.
    std::sort(m_cells.begin(), m_cells.end(),
              [](const SCell& a, const SCell& b) { return a.key < b.key || (a.key == b.key && a.index < b.index); });
}

// Lists each touching pair once, by looking from every particle only at the rest of its cell, the
// next cell in the row and the three cells of the following row. The grid it builds also serves
// ForEachInBox for the rest of the step.
int CPhysicsParticles::FindContacts() {
    m_contacts.clear();
    if (!(m_radius > 0) || !std::isfinite(m_radius)) return 0;
    BuildGrid();
    const float diameter = 2.0f * m_radius, d2 = diameter * diameter, invDiameter = 1.0f / diameter;
    const size_t n = m_cells.size();
    size_t below = 0;  // first cell of the row under the current one, from x - 1
    for (size_t s = 0; s < n; ++s) {
        const int key = m_cells[s].key;
        const int a = m_cells[s].index;
        const b2Vec2 pa = m_position[size_t(a)];
        const auto pair = [&](int b) {
            const b2Vec2 d = m_position[size_t(b)] - pa;
            const float dd = d.LengthSquared();
            // Particles at the very same point have no direction to be pushed in, so they make no
            // contact.
            if (dd >= d2 || dd <= 0) return;
            const float len = std::sqrt(dd);
            // The weight grows from 0 at one diameter apart towards 1 at the same point: with
            // radius 0.5 and a distance of 0.75 it is 0.25. The normal points from a to b.
            m_contacts.push_back({a, b, 1.0f - len * invDiameter, (1.0f / len) * d});
        };
        // The rest of this cell and the next one in the row.
        const int rowEnd = key + 1;
        for (size_t t = s + 1; t < n && m_cells[t].key <= rowEnd; ++t) pair(m_cells[t].index);
        // The three cells below: keys (x - 1 .. x + 1, y + 1).
        const int belowFirst = key + (1 << 15) - 1, belowLast = key + (1 << 15) + 1;
        while (below < n && m_cells[below].key < belowFirst) ++below;
        for (size_t t = below; t < n && m_cells[t].key <= belowLast; ++t) pair(m_cells[t].index);
    }
    return int(m_contacts.size());
}

// Visits whole cells, so it also reports particles somewhat outside the box; callers do their own
// exact test. It relies on positions not having changed since BuildGrid, which holds in Step until
// velocities are applied.
template <class Visit>
void CPhysicsParticles::ForEachInBox(b2Vec2 lower, b2Vec2 upper, Visit visit) const {
    if (m_cells.empty()) return;
    const float inv = 1.0f / m_cellSize;
    const b2Vec2 lo = lower - m_gridOrigin, hi = upper - m_gridOrigin;
    // Without this, a box wholly left of or below the grid would be clamped into its first column
    // or row.
    if (hi.x < 0 || hi.y < 0) return;
    const int x0 = Cell(lo.x * inv, kMaxCellX), y0 = Cell(lo.y * inv, kMaxCellY);
    const int x1 = Cell(hi.x * inv, kMaxCellX), y1 = Cell(hi.y * inv, kMaxCellY);
    for (int y = y0; y <= y1; ++y) {
        const int first = y << 15 | x0, last = y << 15 | x1;
        // Finds the first cell in the row's key range; the run from x0 to x1 is contiguous after
        // the sort.
        auto it =
            std::lower_bound(m_cells.begin(), m_cells.end(), first, [](const SCell& c, int k) { return c.key < k; });
        for (; it != m_cells.end() && it->key <= last; ++it) visit(it->index);
    }
}

// Changes velocities from contacts alone. Weights and pressures are summed for all particles
// first, then the contacts are applied one after another, so a later contact sees the velocities
// left by earlier ones.
void CPhysicsParticles::ApplyPairs(float dt) {
    const size_t n = m_flags.size();
    const float critical = 2.0f * m_radius / dt;
    m_weight.assign(n, 0.0f);
    for (const SContact& c : m_contacts) {
        m_weight[size_t(c.a)] += c.weight;
        m_weight[size_t(c.b)] += c.weight;
    }
    m_pressure.resize(n);
    // There is pressure only above a total contact weight of 1. A weight of 1.6 gives 0.05 * 0.6 =
    // 0.03 of the critical speed.
    for (size_t i = 0; i < n; ++i) m_pressure[i] = kPressure * critical * std::max(0.0f, m_weight[i] - 1.0f);
    if (m_allFlags & kParticleStaticPressure) {
        // Needs the weights summed above, so it can't run any earlier.
        SolveStaticPressure();
        for (size_t i = 0; i < n; ++i) m_pressure[i] += kStaticPressureScale * critical * m_staticPressure[i];
    }
    const float damping = m_damping, ejection = kEjection / dt;
    const bool apartForces = m_anySolid || (m_allFlags & kParticleRepulsive);
    for (const SContact& c : m_contacts) {
        const size_t a = size_t(c.a), b = size_t(c.b);
        const uint32_t fa = m_flags[a], fb = m_flags[b];
        CParticleGroup* ga = m_group[a];
        // SolveRigid replaces these velocities by one common motion, so forces inside the group
        // would be wasted work.
        if (ga && ga == m_group[b] && (ga->groupFlags & kParticleGroupRigid)) continue;
        float sa, sb;
        Shares(fa, fb, sa, sb);
        const float w = c.weight;
        const b2Vec2 nrm = c.normal;
        // Velocity of b as seen from a. With the normal from a to b, a negative normal part means
        // the two are approaching.
        const b2Vec2 rel = m_velocity[b] - m_velocity[a];
        const uint32_t either = fa | fb;
        // Pressure pushes apart; damping slows approaching pairs.
        float j = (m_pressure[a] + m_pressure[b]) * w;
        const float vn = b2Dot(rel, nrm);
        // Walls stop what comes at them; other pairs are damped.
        if (vn < 0) j -= (either & kParticleWall ? 1.0f : std::min(damping * w, 0.5f)) * vn;
        // Between groups: repulsive particles push harder, solid groups by
        // the depths of the pair.
        if (apartForces && !(ga && ga == m_group[b])) {
            if (either & kParticleRepulsive) j += kRepulsive * critical * w;
            j += ejection * (m_depth[a] + m_depth[b]) * w;
        }
        b2Vec2 impulse = j * nrm;
        if (either & (kParticleViscous | kParticlePowder | kParticleTensile | kParticleColourMixing)) {
            // Opposes the relative velocity in full, sideways motion included, while pressure and
            // damping act along the normal alone.
            if (either & kParticleViscous) impulse -= (kViscous * w) * rel;
            // Acts only once the two are closer than three quarters of a diameter.
            if ((either & kParticlePowder) && w > 0.25f) impulse += (kPowder * critical * (w - 0.25f)) * nrm;
            // A pull that is strongest at weight 0.5 and fades to nothing both at first touch and
            // at full overlap.
            if (either & kParticleTensile) impulse -= (kTensile * critical * w * (1.0f - w)) * nrm;
            // Both particles must have the mixing flag, unlike the three effects above.
            if ((fa & fb & kParticleColourMixing)) {
                const float k = kColourMix * w * 0.5f;
                SParticleColour& ca = m_colour[a];
                SParticleColour& cb = m_colour[b];
                const auto mix = [k](uint8_t& x, uint8_t& y) {
                    // What one side gains the other loses, so the sum is kept and neither leaves
                    // the range between the two values. At weight 0.8, k is 0.2, and 100 and 200
                    // become 120 and 180. The cast cuts off fractions, so differences below 5 no
                    // longer mix at that weight.
                    const int d = int(float(int(y) - int(x)) * k);
                    x = uint8_t(int(x) + d);
                    y = uint8_t(int(y) - d);
                };
                mix(ca.r, cb.r);
                mix(ca.g, cb.g);
                mix(ca.b, cb.b);
                mix(ca.a, cb.a);
            }
        }
        m_velocity[a] -= sa * impulse;
        m_velocity[b] += sb * impulse;
    }
}

// Pulls linked particles towards their rest shape by changing velocities; positions follow later
// in Step. Errors are divided by dt so that the share corrected in a step doesn't depend on its
// length.
void CPhysicsParticles::ApplyLinks(float dt) {
    const float inv = 1.0f / dt;
    for (const SSpring& s : m_springs) {
        const size_t a = size_t(s.a), b = size_t(s.b);
        const b2Vec2 d = m_position[b] - m_position[a];
        const float len = d.Length();
        // Coinciding ends give no direction to push in.
        if (len <= b2_epsilon) continue;
        float sa, sb;
        Shares(m_flags[a], m_flags[b], sa, sb);
        // With rest length 1, length 1.2 and strength 0.5 the ends gain a closing speed of 0.1 /
        // dt, which takes away half of the excess in one step.
        const b2Vec2 impulse = (-s.strength * (len - s.rest) * inv / len) * d;
        m_velocity[a] -= sa * impulse;
        m_velocity[b] += sb * impulse;
    }
    for (const STriad& t : m_triads) {
        const size_t a = size_t(t.a), b = size_t(t.b), c = size_t(t.c);
        const b2Vec2 centre = (1.0f / 3.0f) * (m_position[a] + m_position[b] + m_position[c]);
        const b2Vec2 qa = m_position[a] - centre, qb = m_position[b] - centre, qc = m_position[c] - centre;
        // `s` and `co` are proportional to the sine and cosine of the turn that best fits the rest
        // offsets to the present ones, so a triad can rotate freely and resists only a change of
        // shape.
        const float s = b2Cross(t.pa, qa) + b2Cross(t.pb, qb) + b2Cross(t.pc, qc);
        const float co = b2Dot(t.pa, qa) + b2Dot(t.pb, qb) + b2Dot(t.pc, qc);
        const float len = std::sqrt(s * s + co * co);
        // A collapsed triad has no definite turn, and normalizing would divide by nearly zero.
        if (len <= b2_epsilon) continue;
        b2Rot rot;
        rot.s = s / len;
        rot.c = co / len;
        const float k = t.strength * inv;
        // Each corner heads for its turned rest place. Walls aren't exempted here, but Step sets
        // their velocity to zero afterwards.
        m_velocity[a] += k * (b2Mul(rot, t.pa) - qa);
        m_velocity[b] += k * (b2Mul(rot, t.pb) - qb);
        m_velocity[c] += k * (b2Mul(rot, t.pc) - qc);
    }
}

void CPhysicsParticles::SolveRigid(float dt) {
    for (CParticleGroup* g : m_groups) {
        if (!(g->groupFlags & kParticleGroupRigid) || g->Count() == 0) continue;
        if (!g->rigidReady) {
            // After a join the offsets are measured afresh from the group's frame. Positions and
            // frame belong to the same moment here, because Step hasn't moved rigid particles yet.
            for (int i = g->first; i < g->last; ++i)
                m_rigidLocal[size_t(i)] = Rotate(-g->angle, m_position[size_t(i)] - g->position);
            g->rigidReady = true;
        }
        // Contacts, links and fixtures have changed the particles' velocities singly; averaging
        // them here turns those changes into one motion of the body.
        const SParticleGroupMotion m = Motion(g);
        // One rigid body: move the frame, place the particles in it.
        const float turn = m.omega * dt;
        const b2Vec2 centre = m.centre + dt * m.velocity;
        // The group's origin needn't be its mass centre, so it is carried around the centre by
        // this step's turn.
        g->position = centre + Rotate(turn, g->position - m.centre);
        g->angle += turn;
        const b2Rot rot(g->angle);
        for (int i = g->first; i < g->last; ++i) {
            // Placing particles from stored offsets, rather than adding up movements, keeps the
            // group from slowly losing its shape.
            const b2Vec2 p = g->position + b2Mul(rot, m_rigidLocal[size_t(i)]);
            m_position[size_t(i)] = p;
            m_velocity[size_t(i)] = m.velocity + b2Cross(m.omega, p - centre);
        }
    }
}

void CPhysicsParticles::CollideFixtures(float dt, IParticleContactListener* listener, IParticleContactFilter* filter) {
    // Three radii: a particle may move a diameter in this step and must not end nearer than one
    // radius to a fixture.
    const float r = m_radius, reach = r + 2.0f * m_radius;
    const float mass = ParticleMass();
    std::vector<SNear>& near = m_near;
    near.clear();
    // Touches left from the last step also count, so their end is reported even when no particle
    // has the listener flag any more.
    const bool listen = listener && ((m_allFlags & kParticleFixtureContactListener) || !m_fixtureTouch.empty());
    std::vector<b2Fixture*> live;
    std::vector<STouch> touching;
    for (b2Body* body = m_pWorld->GetBodyList(); body; body = body->GetNext()) {
        // Gathered before the checks for disabled bodies and sensors, since the list answers
        // whether a fixture still exists, not whether it collides.
        if (listen)
            for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) live.push_back(f);
        if (!body->IsEnabled()) continue;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            if (f->IsSensor()) continue;
            for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
                b2AABB box;
                f->GetShape()->ComputeAABB(&box, body->GetTransform(), child);
                ForEachInBox(box.lowerBound - b2Vec2(reach, reach), box.upperBound + b2Vec2(reach, reach), [&](int i) {
                    if (!(m_flags[size_t(i)] & kParticleWall)) near.push_back({i, f, child});
                });
            }
        }
    }
    // Refused pairs are taken out of m_near itself, so PushOut, which uses the same list, ignores
    // them too.
    if (filter && (m_allFlags & kParticleFixtureContactFilter))
        std::erase_if(near, [&](const SNear& c) {
            return (m_flags[size_t(c.particle)] & kParticleFixtureContactFilter) &&
                   !filter->ShouldCollideFixture(this, c.particle, c.fixture);
        });
    // Velocities: no particle ends the step closer than one radius.
    for (const SNear& c : near) {
        b2Body* body = c.fixture->GetBody();
        const b2Transform& xf = body->GetTransform();
        b2Vec2& p = m_position[size_t(c.particle)];
        b2Vec2& v = m_velocity[size_t(c.particle)];
        b2Vec2 normal;
        const float d = ShapeDistance(c.fixture->GetShape(), c.child, b2MulT(xf, p), normal);
        if (d >= reach) continue;
        // Touch is reported up to one and a half radii, a little beyond the resting distance of
        // one radius, so a resting particle doesn't flicker between begin and end.
        if (listen && d < 1.5f * r && (m_flags[size_t(c.particle)] & kParticleFixtureContactListener))
            touching.push_back({c.particle, c.fixture});
        const b2Vec2 n = b2Mul(xf.q, normal);
        const b2Vec2 surface = p - d * n;
        const float vn = b2Dot(v - body->GetLinearVelocityFromWorldPoint(surface), n);
        // The distance expected at the end of the step if neither velocity changes. Using the
        // fixture's speed at the surface point takes the body's spin into account.
        const float ahead = d + dt * vn;
        if (ahead >= r) continue;
        // Just enough speed to end at one radius. With r = 0.5, d = 0.6, vn = -1 and dt = 0.2,
        // `ahead` is 0.4 and dv is 0.5; the particle then closes at 0.5 and ends at exactly 0.5.
        const float dv = (r - ahead) / dt;
        v += dv * n;
        // The body takes the opposite momentum at the surface point, which can also turn it. Near
        // pairs handled later see its new velocity.
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-(mass * dv) * n, surface, true);
    }
    if (listen)
        ReportFixtureContacts(listener, touching, live);
    else
        m_fixtureTouch.clear();
}

void CPhysicsParticles::ReportFixtureContacts(IParticleContactListener* listener, std::vector<STouch>& touching,
                                              std::vector<b2Fixture*>& live) {
    std::sort(touching.begin(), touching.end());
    // A particle can be near several children of one fixture but counts as a single touch.
    touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
    std::sort(live.begin(), live.end());
    std::vector<STouch> old;
    // The member list is replaced before the listener is called, and the loops read the old and
    // new lists from outside the member.
    old.swap(m_fixtureTouch);
    m_fixtureTouch = touching;
    for (const STouch& t : touching)
        if (!std::binary_search(old.begin(), old.end(), t)) listener->BeginFixtureContact(this, t.particle, t.fixture);
    // A fixture that went has no contacts left to end.
    for (const STouch& t : old)
        if (!std::binary_search(touching.begin(), touching.end(), t) &&
            std::binary_search(live.begin(), live.end(), t.fixture))
            listener->EndFixtureContact(this, t.particle, t.fixture);
}

void CPhysicsParticles::FilterParticleContacts(IParticleContactFilter* filter) {
    // A contact refused here is gone for the whole step: it is neither reported nor used for
    // links, depths or forces. The filter is asked only if one of the two has the flag.
    std::erase_if(m_contacts, [&](const SContact& c) {
        return ((m_flags[size_t(c.a)] | m_flags[size_t(c.b)]) & kParticleParticleContactFilter) &&
               !filter->ShouldCollideParticles(this, c.a, c.b);
    });
}

namespace {

// The order of a and b doesn't matter: (7, 3) and (3, 7) both give 3 in the upper half and 7 in
// the lower. Keys sort by the lower index first.
uint64_t PairKey(int a, int b) {
    return uint64_t(uint32_t(std::min(a, b))) << 32 | uint32_t(std::max(a, b));
}

}  // namespace

void CPhysicsParticles::ReportParticleContacts(IParticleContactListener* listener) {
    m_touchNow.clear();
    for (const SContact& c : m_contacts)
        if ((m_flags[size_t(c.a)] | m_flags[size_t(c.b)]) & kParticleParticleContactListener)
            m_touchNow.push_back(PairKey(c.a, c.b));
    std::sort(m_touchNow.begin(), m_touchNow.end());
    // The lists stay as they are while the listener runs.
    const std::vector<uint64_t> old = m_particleTouch;
    m_particleTouch = m_touchNow;
    const std::vector<uint64_t> now = m_touchNow;
    const auto first = [](uint64_t k) { return int(k >> 32); };
    const auto second = [](uint64_t k) { return int(k & 0xFFFFFFFFu); };
    // One walk through both sorted lists.
    size_t i = 0, j = 0;
    // With old {A, B} and now {B, C}, the walk ends A, passes over B and begins C.
    while (i < now.size() || j < old.size()) {
        if (j == old.size() || (i < now.size() && now[i] < old[j])) {
            listener->BeginParticleContact(this, first(now[i]), second(now[i]));
            ++i;
        } else if (i == now.size() || old[j] < now[i]) {
            listener->EndParticleContact(this, first(old[j]), second(old[j]));
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
}

// Uses the weights that ApplyPairs has just summed, and m_staticPressure, which is kept between
// steps and moves with the particles in Permute.
void CPhysicsParticles::SolveStaticPressure() {
    // A relaxation from the last step's values: each particle's pressure
    // leans on its neighbours' and on how crowded it is, so that a column
    // carries its load down without first being squeezed.
    const size_t n = m_flags.size();
    m_staticContacts.clear();
    for (size_t k = 0; k < m_contacts.size(); ++k)
        if ((m_flags[size_t(m_contacts[k].a)] | m_flags[size_t(m_contacts[k].b)]) & kParticleStaticPressure)
            m_staticContacts.push_back(int(k));
    std::vector<float>& sp = m_staticPressure;
    for (int sweep = 0; sweep < kStaticPressureSweeps; ++sweep) {
        // Sums are gathered from the last sweep's values before any is replaced, so the result of
        // a sweep doesn't depend on the contact order.
        m_accumulated.assign(n, 0.0f);
        for (int k : m_staticContacts) {
            const SContact& c = m_contacts[size_t(k)];
            m_accumulated[size_t(c.a)] += c.weight * sp[size_t(c.b)];
            m_accumulated[size_t(c.b)] += c.weight * sp[size_t(c.a)];
        }
        for (size_t i = 0; i < n; ++i) {
            if (!(m_flags[i] & kParticleStaticPressure)) {
                // Particles without the flag are held at 0, so they hand no pressure to their
                // neighbours.
                sp[i] = 0;
                continue;
            }
            // A particle with weight 2 and neighbours still at 0 gets 0.5 * 1 / 2.01, about 0.25.
            // Below a weight of 1 the source turns negative, and the clamp keeps the result at 0
            // or above.
            const float h = (m_accumulated[i] + kStaticPressureSource * (m_weight[i] - 1.0f)) /
                            (m_weight[i] + kStaticPressureRelaxation);
            sp[i] = std::clamp(h, 0.0f, kStaticPressureMax);
        }
    }
}

void CPhysicsParticles::ComputeDepths() {
    // A solid group's depths once its particles are known: the surface (the
    // particles with fewer neighbours in the group) is 0, the rest their
    // shortest way through the group's contacts to it.
    m_anySolid = false;
    bool pending = false;
    for (CParticleGroup* g : m_groups) {
        const bool solid = (g->groupFlags & kParticleGroupSolid) && g->Count() > 0;
        m_anySolid = m_anySolid || solid;
        // Finished depths are kept from step to step. They are asked for again when the group
        // loses particles or is joined with another.
        if (g->depthReady) continue;
        if (solid) {
            pending = true;
        } else {
            // Reset because a particle may carry depths from a time when its group was solid.
            for (int i = g->first; i < g->last; ++i) m_depth[size_t(i)] = 0;
            g->depthReady = true;
        }
    }
    if (!pending) return;
    const auto inside = [this](const SContact& c) {
        const CParticleGroup* g = m_group[size_t(c.a)];
        // Contacts count only within one group that is still waiting, so neighbouring groups don't
        // hide a surface.
        return g && g == m_group[size_t(c.b)] && !g->depthReady;
    };
    m_accumulated.assign(m_flags.size(), 0.0f);
    for (const SContact& c : m_contacts)
        if (inside(c)) {
            m_accumulated[size_t(c.a)] += c.weight;
            m_accumulated[size_t(c.b)] += c.weight;
        }
    for (CParticleGroup* g : m_groups) {
        if (g->depthReady) continue;
        float fullest = 0;
        // The surface is judged against the group's own fullest particle, so it doesn't depend on
        // how tightly the group is packed.
        for (int i = g->first; i < g->last; ++i) fullest = std::max(fullest, m_accumulated[size_t(i)]);
        for (int i = g->first; i < g->last; ++i)
            m_depth[size_t(i)] = m_accumulated[size_t(i)] < kSurfaceWeight * fullest ? 0.0f : b2_maxFloat;
    }
    const float diameter = 2.0f * m_radius;
    // Passes over the contacts until no depth gets shorter. Two links of 0.8 diameters from the
    // surface end up as a depth of 1.6. Depths only fall, and each step adds a positive length, so
    // the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (const SContact& c : m_contacts) {
            if (!inside(c)) continue;
            const float len = (1.0f - c.weight) * diameter;
            float& da = m_depth[size_t(c.a)];
            float& db = m_depth[size_t(c.b)];
            if (db + len < da) {
                da = db + len;
                changed = true;
            } else if (da + len < db) {
                db = da + len;
                changed = true;
            }
        }
    }
    for (CParticleGroup* g : m_groups) {
        if (g->depthReady) continue;
        // Particles with no way to the surface, or in a group where none was light enough to be
        // one, count as depth 0 and are not pushed out by the largest float.
        for (int i = g->first; i < g->last; ++i)
            if (m_depth[size_t(i)] == b2_maxFloat) m_depth[size_t(i)] = 0;
        g->depthReady = true;
    }
}

void CPhysicsParticles::SolveBarriers(float dt) {
    // A particle whose path this step crosses a barrier segment (both ends
    // moving) takes the segment's speed where it would cross.
    const float diameter = 2.0f * m_radius;
    for (const SBarrier& s : m_barriers) {
        const size_t a = size_t(s.a), b = size_t(s.b);
        const b2Vec2 pa = m_position[a], pb = m_position[b];
        const b2Vec2 va = m_velocity[a], vb = m_velocity[b];
        // Where the ends will be if their velocities stand. The search box covers both positions,
        // and its margin of one diameter matches how far a particle may travel in a step.
        const b2Vec2 qa = pa + dt * va, qb = pb + dt * vb;
        const b2Vec2 margin(diameter, diameter);
        const b2Vec2 lower = b2Min(b2Min(pa, pb), b2Min(qa, qb)) - margin;
        const b2Vec2 upper = b2Max(b2Max(pa, pb), b2Max(qa, qb)) + margin;
        const CParticleGroup* owner = m_group[a];
        ForEachInBox(lower, upper, [&](int index) {
            const size_t c = size_t(index);
            // The segment's own ends can't cross it, and walls don't move.
            if (c == a || c == b || (m_flags[c] & kParticleWall)) return;
            const CParticleGroup* g = m_group[c];
            // Members of the barrier's own group pass freely, and particles of a rigid group get
            // their velocity from SolveRigid anyway.
            if (g && (g == owner || (g->groupFlags & kParticleGroupRigid))) return;
            // Relative to end a: the segment e0 + t e1, the particle p0 + t p1, t in [0, 1].
            const b2Vec2 e0 = pb - pa, e1 = dt * (vb - va);
            const b2Vec2 p0 = m_position[c] - pa, p1 = dt * (m_velocity[c] - va);
            // The particle is on the segment's line when cross(e, p) is 0. Both move linearly in
            // t, so this is a quadratic: qa2 * t * t + qb1 * t + qc.
            const float qa2 = b2Cross(e1, p1), qb1 = b2Cross(e0, p1) + b2Cross(e1, p0), qc = b2Cross(e0, p0);
            float roots[2];
            int count = 0;
            // When both motions are nearly parallel the quadratic term vanishes and dividing by it
            // would blow up, so the linear equation is solved. The limit is relative to the other
            // terms because their size depends on the scale of the scene.
            if (std::fabs(qa2) < b2_epsilon * (std::fabs(qb1) + std::fabs(qc) + b2_epsilon)) {
                if (qb1 != 0) roots[count++] = -qc / qb1;
            } else {
                const float disc = qb1 * qb1 - 4.0f * qa2 * qc;
                // The particle doesn't reach the line at any time.
                if (disc < 0) return;
                const float root = std::sqrt(disc);
                const float t0 = (-qb1 - root) / (2.0f * qa2), t1 = (-qb1 + root) / (2.0f * qa2);
                // The earlier crossing is tried first, as that is where the particle meets the
                // barrier.
                roots[count++] = std::min(t0, t1);
                roots[count++] = std::max(t0, t1);
            }
            for (int k = 0; k < count; ++k) {
                const float t = roots[k];
                if (!(t >= 0.0f && t <= 1.0f)) continue;
                const b2Vec2 e = e0 + t * e1, p = p0 + t * p1;
                const float ee = e.LengthSquared();
                if (ee <= 0) continue;
                // Place along the segment, 0 at end a and 1 at end b. Outside that range the
                // particle crosses the line beside the barrier, not the barrier.
                const float u = b2Dot(p, e) / ee;
                if (!(u >= 0.0f && u <= 1.0f)) continue;
                // With u = 0.25 the particle takes three quarters of a's velocity and one quarter
                // of b's, so it travels along with that point of the barrier and stays on its
                // side.
                m_velocity[c] = va + u * (vb - va);
                return;
            }
        });
    }
}

void CPhysicsParticles::PushOut() {
    // Nothing comes nearer a wall particle than the fill stride: the walls'
    // disks then close every gap between them.
    if (m_anyWall) {
        const float keep = Stride();
        for (const SContact& c : m_contacts) {
            const size_t a = size_t(c.a), b = size_t(c.b);
            const bool wa = m_flags[a] & kParticleWall, wb = m_flags[b] & kParticleWall;
            // Goes on only when exactly one of the two is a wall.
            if (wa == wb) continue;
            const size_t wall = wa ? a : b, other = wa ? b : a;
            const CParticleGroup* g = m_group[other];
            // Moving single particles would tear a rigid group out of shape.
            if (g && (g->groupFlags & kParticleGroupRigid)) continue;
            const b2Vec2 d = m_position[other] - m_position[wall];
            // Measured again, since the contact's weight dates from before the particles moved.
            const float len = d.Length();
            if (len >= keep || len <= b2_epsilon) continue;
            // Moves the free particle straight away from the wall until it is exactly `keep` from
            // its centre. Its velocity is left as it is.
            m_position[other] += ((keep - len) / len) * d;
        }
    }
    // The same pairs as in CollideFixtures, filtered and without walls, but with distances taken
    // from the new positions. This catches what the velocities left inside, such as particles near
    // two fixtures.
    for (const SNear& c : m_near) {
        const size_t i = size_t(c.particle);
        CParticleGroup* g = m_group[i];
        if (g && (g->groupFlags & kParticleGroupRigid)) continue;
        const b2Transform& xf = c.fixture->GetBody()->GetTransform();
        b2Vec2 normal;
        const float d = ShapeDistance(c.fixture->GetShape(), c.child, b2MulT(xf, m_position[i]), normal);
        if (d < m_radius) m_position[i] += (m_radius - d) * b2Mul(xf.q, normal);
    }
}

void CPhysicsParticles::Step(float dt) {
    // Comes first, before indices are gathered for the step, and also when dt is 0, so deleted
    // particles and empty groups go even while time stands still.
    if (m_anyZombie) RemoveZombies();
    DestroyEmptyGroups();
    if (!(dt > 0) || m_flags.empty() || !(m_radius > 0)) return;
    const size_t n = m_flags.size();
    const b2Vec2 gravity = (dt * m_gravityScale) * m_pWorld->GetGravity();
    uint32_t all = 0;
    for (size_t i = 0; i < n; ++i) {
        // The flags of all particles together let whole passes be skipped when no particle needs
        // them.
        all |= m_flags[i];
        if (!(m_flags[i] & kParticleWall)) m_velocity[i] += gravity;
    }
    m_allFlags = all;
    m_anyWall = all & kParticleWall;
    FindContacts();
    // The library world's listener and filter (Q7).
    const b2ContactManager& manager = m_pWorld->GetContactManager();
    // Null when the world's listener doesn't implement the particle interface; the same goes for
    // the filter. Both are then simply not used.
    auto* listener = dynamic_cast<IParticleContactListener*>(manager.m_contactListener);
    auto* filter = dynamic_cast<IParticleContactFilter*>(manager.m_contactFilter);
    // Filtering comes before reporting, so the listener doesn't hear of refused contacts.
    if (filter && (all & kParticleParticleContactFilter)) FilterParticleContacts(filter);
    if (listener && ((all & kParticleParticleContactListener) || !m_particleTouch.empty()))
        ReportParticleContacts(listener);
    else if (!listener)
        m_particleTouch.clear();
    if (all & kParticleReactive) LinkReactive();
    // Must come before ApplyPairs, which reads m_anySolid and the depths.
    ComputeDepths();
    ApplyPairs(dt);
    ApplyLinks(dt);
    // No particle moves more than one diameter a step.
    const float critical = 2.0f * m_radius / dt, critical2 = critical * critical;
    for (size_t i = 0; i < n; ++i) {
        b2Vec2& v = m_velocity[i];
        if (m_flags[i] & kParticleWall) {
            // Pair forces spare walls, but triads and a velocity given at creation don't, so walls
            // are stopped here.
            v.SetZero();
            continue;
        }
        const float s2 = v.LengthSquared();
        if (s2 > critical2) v *= critical / std::sqrt(s2);
    }
    CollideFixtures(dt, listener, filter);
    for (size_t i = 0; i < n; ++i)
        if (m_flags[i] & kParticleWall) m_velocity[i].SetZero();
    if (!m_barriers.empty()) SolveBarriers(dt);
    for (size_t i = 0; i < n; ++i) {
        const CParticleGroup* g = m_group[i];
        // Rigid groups are moved as a whole by SolveRigid, after the velocities have had their
        // last change.
        if ((m_flags[i] & kParticleWall) || (g && (g->groupFlags & kParticleGroupRigid))) continue;
        m_position[i] += dt * m_velocity[i];
    }
    SolveRigid(dt);
    // Comes last, as it corrects positions that the moves above have just set.
    PushOut();
}
