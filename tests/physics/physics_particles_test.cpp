// Particles of the room's world through their built-ins: group fills and
// region deletions against a Python model of the rules, counts, slots,
// joins, rigid groups against Python's mechanics from the records, momentum,
// walls, fixtures, the data records in every buffer kind, the messages; the
// flag behaviours measured by their effects.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "runtime/buffer/buffer_table.h"
#include "runtime/buffer/buffer_typed.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/python_oracle.h"

using phystest::At;
using phystest::V;

namespace {

// Calls the built-ins by name through one instance and then reads either their results or the
// world's particle arrays directly. The built-ins take and return pixels, while the arrays hold
// world units, so a stored 32.0 is pixel 320 and a stored velocity of -6 is -60 pixels per second.
// Deletions only mark particles; the next step removes them and closes the indices, which is why
// tests run one step before they count again. This constant is the world units in one pixel, and
// comparisons with array values go through it.
constexpr float kScale = 0.1f;

// A double holds a 32-bit value exactly, so flag words keep their high bits on the way into a
// script argument.
V U(uint32_t v) { return V(double(v)); }

// ds_lists of numbers, freed with the holder.
struct Lists {
    // The table indices of the lists made here. The holder owns those lists, so an index handed to
    // a built-in is good only while the holder is in scope.
    std::vector<int> ids;
    // Copies the numbers in order into a new list, registers it in the global table and returns
    // the index a script would use. An empty vector gives a valid, empty list.
    int Make(const std::vector<double>& values) {
        auto* list = new CDS_List();
        for (double v : values) {
            RValue r = RealRValue(v);
            list->Add(&r);
        }
        ids.push_back(thelists.Add(list));
        return ids.back();
    }
    // Take removes the entry from the table and hands back the pointer, so after the delete no
    // index leads to a freed list.
    ~Lists() {
        for (int id : ids) delete thelists.Take(id);
    }
};

class PhysicsParticles : public phystest::Physics {
protected:
    // Builds a room with two instances: ob_ground becomes 100001 and ob_lone 100002, the ids the
    // tests look up. A fatal failure in the base SetUp returns only from that function, so it has
    // to be checked here before a room is started on a half-built fixture.
    void SetUp() override {
        Physics::SetUp();
        if (HasFatalFailure()) return;
        Start(At("ob_ground", 320, 400) + "," + At("ob_lone", 10, 10));
        m_self = Inst(100002);
    }
    // Calls a built-in by its script name with m_self as the calling instance. Errors come out
    // through the fixture's Error wrapper where a test expects one.
    V P(const char* name, std::vector<V> args = {}) { return Call(m_self, name, std::move(args)); }
    // As P, for built-ins whose result is read as a number.
    double R(const char* name, std::vector<V> args = {}) { return Real(P(name, std::move(args))); }
    // A group of `flags` and group flags begun at (x, y), then `shape`.
    int Group(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, const std::function<void()>& shape,
              int category = 0, float vx = 0, float vy = 0, float spin = 0) {
        // Twelve arguments in the built-in's own order: flags, group flags, position, angle,
        // velocity, spin, colour, alpha, one more value left at 1, and the category. Begin opens a
        // definition and creates no particles yet.
        P("physics_particle_group_begin",
          {U(flags), U(groupFlags), x, y, angle, vx, vy, spin, 0xFFFFFF, 1, 1, category});
        // The shape built-ins add to the open definition, so the callback has to run between begin
        // and end. End does the fill and returns the group's slot.
        shape();
        return int(R("physics_particle_group_end"));
    }
    // Half extents, not full sizes: Box(30, 12) covers 60 by 24 pixels around the group's
    // position.
    void Box(float hw, float hh) { P("physics_particle_group_box", {hw, hh}); }
    void Circle(float r) { P("physics_particle_group_circle", {r}); }
    // Starts a polygon, then adds the vertices in the order given, relative to the group's
    // position. An empty vector leaves a polygon without vertices, which one test relies on.
    void Poly(const std::vector<b2Vec2>& points) {
        P("physics_particle_group_polygon");
        for (b2Vec2 p : points) P("physics_particle_group_add_point", {p.x, p.y});
    }
    // A grow buffer of alignment 1 (freed with the test's tables).
    static IBuffer* NewBuffer(int* index = nullptr, eBuffer_Format type = eBuffer_Format_Grow, int size = 16,
                              int alignment = 1) {
        // The buffer table owns the buffer; the caller gets a plain pointer for looking at the
        // bytes and, if asked for, the index that the built-ins need.
        const int i = CreateBuffer(size, type, alignment);
        if (index) *index = i;
        return GetIBuffer(i);
    }
    // Positions (pixels) of particles [first, end).
    std::vector<b2Vec2> Positions(int first = 0, int end = -1) {
        // Reads the array in index order, so results can be compared element by element with a
        // list made in fill order. A negative end stands for the present count, and marked
        // particles not yet removed are included.
        CPhysicsParticles& ps = World()->Particles();
        if (end < 0) end = ps.Count();
        std::vector<b2Vec2> out;
        for (int i = first; i < end; ++i) out.push_back((1.0f / kScale) * ps.m_position[size_t(i)]);
        return out;
    }
    static std::string Text(const std::vector<b2Vec2>& points) {
        std::ostringstream s;
        // Nine significant digits are enough for a float to survive the trip through text
        // unchanged, so Python judges the same points as the runtime.
        s.precision(9);
        for (b2Vec2 p : points) s << p.x << " " << p.y << "\n";
        return s.str();
    }
    // Each update is a sixtieth of a second, so Steps(60) simulates one second and a speed of 60
    // pixels per second covers one pixel a step.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) World()->Update(60, false);
    }
    // A box group (pixels) of `flags` and group flags.
    int BoxGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float hw, float hh, int category = 0,
                 float vx = 0, float vy = 0) {
        // The group is not turned, so its rows and columns lie along the axes. With radius 2 the
        // stride is 3 pixels, and a half extent of 13.5 gives indices -4 to 4, nine columns.
        return Group(flags, groupFlags, x, y, 0, [&] { Box(hw, hh); }, category, vx, vy);
    }
    CPhysicsParticles& Ps() { return World()->Particles(); }
    // Position in pixels.
    b2Vec2 Pos(int i) { return (1.0f / kScale) * Ps().m_position[size_t(i)]; }
    // Sum of velocities (pixels per second) of the particles `which` picks.
    b2Vec2 Momentum(const std::function<bool(int)>& which) {
        // The particles share one mass (ParticleMass takes no index), so the plain sum of
        // velocities is proportional to momentum and needs no weights.
        b2Vec2 sum(0, 0);
        for (int i = 0; i < Ps().Count(); ++i)
            if (which(i)) sum += (1.0f / kScale) * Ps().m_velocity[size_t(i)];
        return sum;
    }
    b2Vec2 Centre(const std::function<bool(int)>& which) {
        // The mean position in pixels. When nothing is picked the sum is returned undivided, which
        // is (0, 0), so there is no division by zero.
        b2Vec2 sum(0, 0);
        int n = 0;
        for (int i = 0; i < Ps().Count(); ++i)
            if (which(i)) {
                sum += Pos(i);
                ++n;
            }
        return n ? (1.0f / float(n)) * sum : sum;
    }
    // Captures the category by value and reads the arrays at call time, so one predicate stays
    // valid while particles are created, removed or renumbered. It must not outlive the fixture.
    std::function<bool(int)> OfCategory(int category) {
        return [this, category](int i) { return Ps().m_category[size_t(i)] == category; };
    }
    // The instance the built-ins are called on. It is looked up again whenever a test starts
    // another room, since it belongs to the room it came from.
    CInstance* m_self = nullptr;
};

// The fill rule: a grid of stride 0.75 x diameter in the shape's frame
// (single precision, as the runtime keeps it), points inside or on the
// shape, rows from the lowest y, placed at the group's position and angle.
constexpr char kFillModel[] = R"(
import sys, math, struct
f = lambda v: struct.unpack('f', struct.pack('f', v))[0]
scale = f(0.1)
kind, radius_px, x, y, angle = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
args = [float(v) for v in sys.argv[6:]]
radius = f(radius_px * scale)
stride = f(f(0.75 * 2.0) * radius)
def hull(pts):
    pts = sorted(set(pts))
    def half(ps):
        out = []
        for p in ps:
            while len(out) >= 2 and (out[-1][0]-out[-2][0])*(p[1]-out[-2][1]) - (out[-1][1]-out[-2][1])*(p[0]-out[-2][0]) <= 0:
                out.pop()
            out.append(p)
        return out
    lo, hi = half(pts), half(pts[::-1])
    return lo[:-1] + hi[:-1]
if kind == 'circle':
    r = abs(args[0]) * scale
    lo, hi = (-r, -r), (r, r)
    inside = lambda px, py: px*px + py*py <= r*r
elif kind == 'box':
    hw, hh = abs(args[0]) * scale, abs(args[1]) * scale
    lo, hi = (-hw, -hh), (hw, hh)
    inside = lambda px, py: abs(px) <= hw and abs(py) <= hh
else:
    pts = [(args[i] * scale, args[i+1] * scale) for i in range(0, len(args), 2)]
    h = hull(pts)
    lo = (min(p[0] for p in h), min(p[1] for p in h)); hi = (max(p[0] for p in h), max(p[1] for p in h))
    def inside(px, py):
        for i in range(len(h)):
            a, b = h[i], h[(i+1) % len(h)]
            if (b[0]-a[0])*(py-a[1]) - (b[1]-a[1])*(px-a[0]) < 0: return False
        return True
a = -angle * math.pi / 180
for iy in range(math.ceil(lo[1] / stride), math.floor(hi[1] / stride) + 1):
    for ix in range(math.ceil(lo[0] / stride), math.floor(hi[0] / stride) + 1):
        px, py = f(ix * stride), f(iy * stride)
        if not inside(px, py): continue
        wx = x * scale + math.cos(a) * px - math.sin(a) * py
        wy = y * scale + math.sin(a) * px + math.cos(a) * py
        print('%.6f %.6f' % (wx / scale, wy / scale))
)";

// Reads pairs until the first extraction that fails, normally the end of the text. Empty output
// gives an empty vector, which the caller's size check then reports.
std::vector<b2Vec2> ParsePoints(const std::string& text) {
    std::vector<b2Vec2> out;
    std::istringstream in(text);
    float x, y;
    while (in >> x >> y) out.emplace_back(x, y);
    return out;
}

}  // namespace

TEST_F(PhysicsParticles, GroupFillsEqualThePythonModel) {
    // The meaning of the numbers depends on the kind: a radius, two half extents, or the x and y
    // of each vertex in turn. They are passed to the built-ins and to the model in this same
    // order.
    struct Case {
        const char* kind;
        std::vector<float> shape;
    };
    // With radius 2 the stride is 3 pixels, so the 31 by 17 box has columns -10 to 10 and rows -5
    // to 5, 231 particles. In the flat box the model uses half extent 0 and the runtime one pixel;
    // both are less than a stride, so both yield the single column 0.
    const std::vector<Case> cases = {
        {"circle", {25}},
        {"box", {31, 17}},
        {"box", {0, 13}},  // a zero half extent is one pixel
        {"polygon", {0.37f, -30.47f, 29.37f, -7.47f, 16.37f, 24.03f, -17.63f, 25.53f, -26.63f, -9.47f}},
    };
    for (float radius : {2.0f, 3.0f})
        for (float angle : {0.0f, 30.0f, -45.0f})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.kind) + " radius " + std::to_string(radius) + " angle " +
                             std::to_string(angle));
                // The radius must be set before the group is ended, because the stride of the fill
                // comes from it: 3 pixels for radius 2, 4.5 for radius 3.
                P("physics_particle_set_radius", {radius});
                // New particles go to the end of the arrays, so the count before the fill is the
                // index of the group's first particle.
                const int before = int(R("physics_particle_count"));
                const int slot = Group(0, 0, 320, 240, angle, [&] {
                    if (std::string(c.kind) == "circle") Circle(c.shape[0]);
                    if (std::string(c.kind) == "box") Box(c.shape[0], c.shape[1]);
                    if (std::string(c.kind) == "polygon") {
                        std::vector<b2Vec2> points;
                        for (size_t i = 0; i < c.shape.size(); i += 2) points.emplace_back(c.shape[i], c.shape[i + 1]);
                        Poly(points);
                    }
                });
                // The order the script unpacks: kind, radius, x, y, angle, then the shape's
                // numbers.
                std::vector<std::string> args = {c.kind, std::to_string(radius), "320", "240", std::to_string(angle)};
                for (float v : c.shape) args.push_back(std::to_string(v));
                const std::vector<b2Vec2> expected = ParsePoints(kvtest::Python(kFillModel, "", args));
                const std::vector<b2Vec2> got = Positions(before);
                // Keeps two empty results from passing as equal. The smallest case is the flat box
                // at radius 3: 13 / 4.5 gives rows -2 to 2, five particles.
                ASSERT_GT(expected.size(), 3u);
                ASSERT_EQ(got.size(), expected.size());
                EXPECT_EQ(R("physics_particle_group_count", {slot}), double(expected.size()));
                // Compares by index, so the fill order is checked as well as the places. The
                // tolerance is in pixels and covers single precision against Python's doubles.
                for (size_t i = 0; i < got.size(); ++i) {
                    EXPECT_NEAR(got[i].x, expected[i].x, 2e-3) << i;
                    EXPECT_NEAR(got[i].y, expected[i].y, 2e-3) << i;
                }
                // The angle reads back with its sign turned: a group begun at 30 reports -30. No
                // step has run yet, so this is still the starting angle.
                EXPECT_NEAR(R("physics_particle_group_get_angle", {slot}), -angle, 1e-4);
                // Delete marks the particles and the step after it removes them. Without that step
                // the next case would start with the old ones still counted, and the closing check
                // for zero would fail.
                P("physics_particle_group_delete", {slot});
                Steps(1);
            }
    EXPECT_EQ(R("physics_particle_count"), 0);
}

TEST_F(PhysicsParticles, SettingsDefaultsAndTheMaximumCount) {
    // The stored default is 1 world unit, which at this scale reads as 10 pixels.
    EXPECT_FLOAT_EQ(R("physics_particle_get_radius"), 1.0f / kScale);
    EXPECT_EQ(R("physics_particle_get_density"), 1);
    EXPECT_EQ(R("physics_particle_get_damping"), 1);
    EXPECT_EQ(R("physics_particle_get_gravity_scale"), 1);
    EXPECT_EQ(R("physics_particle_get_max_count"), 0);
    P("physics_particle_set_radius", {4});
    P("physics_particle_set_density", {2});
    EXPECT_FLOAT_EQ(R("physics_particle_get_radius"), 4);
    P("physics_particle_set_max_count", {10});
    // At radius 4 the stride is 6 pixels, so this box has room for 13 by 13 particles, 169. The
    // limit of 10 cuts the fill short, and the group is still made with what fitted.
    const int slot = Group(0, 0, 100, 100, 0, [&] { Box(40, 40); });
    EXPECT_EQ(R("physics_particle_group_count", {slot}), 10) << "the fill stops at the maximum";
    EXPECT_EQ(R("physics_particle_create", {0, 1, 1, 0, 0, 0xFF, 1, 0}), -1) << "nothing is created";
    // Zero lifts the limit, so the create that returned -1 a moment ago now succeeds and returns
    // the next free index, 10.
    P("physics_particle_set_max_count", {0});
    EXPECT_EQ(R("physics_particle_create", {0, 1, 1, 0, 0, 0xFF, 1, 0}), 10);
    // Mass: density x (0.75 x diameter)^2 a particle.
    const float stride = 0.75f * 2.0f * 0.4f;
    // The stride is 0.6 world units, so ten particles of density 2 weigh 10 * 2 * 0.36 = 7.2. The
    // particle created singly belongs to no group and does not count.
    EXPECT_NEAR(R("physics_particle_group_get_mass", {slot}), 10 * 2 * stride * stride, 1e-5);
}

TEST_F(PhysicsParticles, RegionDeletionsEqualPythonsCounts) {
    // Without gravity the one step taken later barely moves the survivors, which lets them be
    // matched to their old places.
    P("physics_world_gravity", {0, 0});
    P("physics_particle_set_radius", {2});
    Group(0, 0, 200, 200, 10, [&] { Box(60, 45); });
    const int total = int(R("physics_particle_count"));
    // Taken once for the three deletions. Marking moves nothing and renumbers nothing, so the same
    // points stay right until the step.
    const std::string points = Text(Positions());
    // Circle (x, y, r), box (x, y, hw, hh), polygon (its hull) in pixels.
    constexpr char kCount[] = R"(
import sys
pts = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]
kind, a = sys.argv[1], [float(v) for v in sys.argv[2:]]
def inside(p):
    x, y = p
    if kind == 'circle': return (x-a[0])**2 + (y-a[1])**2 <= a[2]**2
    if kind == 'box': return abs(x-a[0]) <= a[2] and abs(y-a[1]) <= a[3]
    poly = [(a[i], a[i+1]) for i in range(0, len(a) - 1, 2)]
    sign = None
    for i in range(len(poly)):
        p0, p1 = poly[i], poly[(i+1) % len(poly)]
        c = (p1[0]-p0[0])*(y-p0[1]) - (p1[1]-p0[1])*(x-p0[0])
        if c != 0:
            if sign is None: sign = c > 0
            elif sign != (c > 0): return False
    return True
print(sum(1 for p in pts if inside(p)))
)";
    // Adds up what the three regions mark. The sum equals the number removed only because the
    // regions do not overlap: the circle ends at y 201.5 above the polygon's top at 208, and the
    // polygon's right edge stays left of the box's 221.8 over the box's height. Keep them apart
    // when changing the numbers.
    int deleted = 0;
    // Gets the wanted count from Python, runs the deletion and compares it with the growth in
    // marked particles. Arguments go to Python as text and to the built-in as numbers, so each
    // region is written twice and both must agree. A failed ASSERT in here leaves the lambda, not
    // the test.
    const auto expect = [&](std::vector<std::string> args, const std::function<void()>& remove) {
        SCOPED_TRACE(args[0]);
        const int want = std::stoi(kvtest::Python(kCount, points, args));
        ASSERT_GT(want, 0);
        // Counts the marks already set by earlier regions, so that the difference afterwards
        // belongs to this one.
        const int zombies0 = int(std::count_if(World()->Particles().m_flags.begin(), World()->Particles().m_flags.end(),
                                               [](uint32_t f) { return f & kParticleZombie; }));
        remove();
        const int zombies = int(std::count_if(World()->Particles().m_flags.begin(), World()->Particles().m_flags.end(),
                                              [](uint32_t f) { return f & kParticleZombie; }));
        EXPECT_EQ(zombies - zombies0, want);
        deleted += want;
    };
    expect({"circle", "170", "180", "21.5"}, [&] { P("physics_particle_delete_region_circle", {170, 180, 21.5}); });
    expect({"box", "235", "225", "13.2", "19.7"}, [&] {
        P("physics_particle_delete_region_box", {235, 225, 13.2, 19.7});
    });
    // A convex polygon, clockwise on screen, as a list; an odd last value is left out.
    const std::vector<double> poly = {180, 215, 215, 208, 222, 250, 175, 246};
    expect({"poly", "180", "215", "215", "208", "222", "250", "175", "246"}, [&] {
        // Nine numbers go into the list: four vertices and the lone 999. Were it used as a
        // coordinate, the hull would reach far out and the count would no longer equal Python's.
        std::vector<double> values = poly;
        values.push_back(999);
        Lists lists;
        P("physics_particle_delete_region_poly", {lists.Make(values)});
    });
    EXPECT_EQ(R("physics_particle_count"), total) << "deleted particles are counted until the next update";
    // Still holds marked and unmarked particles in their old order; the loop keeps the unmarked
    // ones, which is the order expected once the gaps close.
    const std::vector<b2Vec2> before = Positions();
    std::vector<b2Vec2> survivors;
    for (int i = 0; i < total; ++i)
        if (!(World()->Particles().m_flags[size_t(i)] & kParticleZombie)) survivors.push_back(before[size_t(i)]);
    Steps(1);
    EXPECT_EQ(R("physics_particle_count"), total - deleted);
    // The indices close up in order (positions moved by at most one step).
    const std::vector<b2Vec2> after = Positions();
    ASSERT_EQ(after.size(), survivors.size());
    // Neighbours in the fill are 3 pixels apart, so a list shifted by one index would show as a
    // distance well over the pixel allowed here.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_LT((after[i] - survivors[i]).Length(), 1.0f) << i;
    EXPECT_EQ(R("physics_particle_group_count", {0}), total - deleted);

    // Errors: no list, and a polygon without area.
    EXPECT_EQ(Error([&] { P("physics_particle_delete_region_poly", {12345}); }),
              "Data structure with index does not exist.");
    Lists lists;
    // Two vertices, so there is no area to test points against and the call has to report an
    // error. The empty list below is different and passes silently.
    const int line = lists.Make({0, 0, 10, 10});
    EXPECT_NE(Error([&] { P("physics_particle_delete_region_poly", {line}); }), "");
    const int empty = lists.Make({});
    EXPECT_EQ(Error([&] { P("physics_particle_delete_region_poly", {empty}); }), "") << "an empty list does nothing";
}

TEST_F(PhysicsParticles, SingleParticlesAndTheirDeletion) {
    // The arguments are flags, position, velocity, colour, alpha and category. The result is the
    // particle's index, which holds only until a lower one is removed.
    EXPECT_EQ(R("physics_particle_create", {0, 10, 20, 0, 0, 0xFF, 1, 0}), 0);
    EXPECT_EQ(R("physics_particle_create", {0, 30, 20, 0, 0, 0xFF, 1, 7}), 1);
    EXPECT_EQ(R("physics_particle_create", {0, 50, 20, 0, 0, 0xFF, 1, 0}), 2);
    P("physics_particle_delete", {1});
    EXPECT_EQ(R("physics_particle_count"), 3);
    Steps(1);
    EXPECT_EQ(R("physics_particle_count"), 2);
    // The particle created at index 2 has moved down to 1, so an index kept across a step may name
    // another particle.
    EXPECT_NEAR(Positions()[1].x, 50, 1e-3) << "the gap is closed";
    // An index out of range is the library's check: a script error in debug mode.
    EXPECT_NE(Error([&] { P("physics_particle_delete", {2}); }), "");
    EXPECT_NE(Error([&] { P("physics_particle_delete", {-1}); }), "");
    EXPECT_EQ(Error([&] {
                  P("physics_particle_create", {0, std::nan(""), 0, 0, 0, 0xFF, 1, 0});
              }),
              "Physics value is not a finite number");
    // A shape whose fill would be billions of particles is refused.
    P("physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 1, 1, 0});
    Box(1e8, 1e8);
    EXPECT_EQ(Error([&] { P("physics_particle_group_end"); }), "Particle group is too large to fill");
    EXPECT_EQ(R("physics_particle_count"), 2);
    // Flags: one particle, a category (0: all).
    P("physics_particle_set_flags", {0, U(kParticleWall)});
    P("physics_particle_set_flags", {99, U(kParticleWall)});  // ignored
    EXPECT_EQ(World()->Particles().m_flags[0], kParticleWall);
    // The arrays were closed up by the earlier step, so index 2 is handed out again. This is the
    // one particle of category 5; the two others have category 0.
    EXPECT_EQ(R("physics_particle_create", {0, 70, 20, 0, 0, 0xFF, 1, 5}), 2);
    P("physics_particle_set_category_flags", {5, U(kParticleViscous)});
    EXPECT_EQ(World()->Particles().m_flags[1], 0u);
    EXPECT_EQ(World()->Particles().m_flags[2], kParticleViscous);
    // Flags are replaced, not added: the wall bit on particle 0 and the viscous bit on particle 2
    // are both gone afterwards.
    P("physics_particle_set_category_flags", {0, U(kParticlePowder)});
    for (uint32_t f : World()->Particles().m_flags) EXPECT_EQ(f, kParticlePowder) << "category 0 is every particle";
}

TEST_F(PhysicsParticles, SlotsAreReusedLowestFirstAndTheTableGrows) {
    P("physics_particle_set_radius", {3});
    // The definition begun here serves most of this test, as end does not clear it. Later shape
    // calls change its shape while position, flags and the rest stay.
    P("physics_particle_group_begin", {0, 0, 100, 100, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
    Box(10, 10);
    std::vector<int> sizes;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(R("physics_particle_group_end"), i) << "the definition stays: another identical group";
        sizes.push_back(World()->ParticleGroupSlotCount());
    }
    // The sizes fit (old + 1) * 3 / 2 in whole numbers, starting from an empty table: 0, 1, 3, 6,
    // 10, 16. A change to the growth rule changes this list and the 16 checked below.
    EXPECT_EQ(sizes, (std::vector<int>{1, 3, 3, 6, 6, 6, 10, 10, 10, 10}));
    EXPECT_EQ(R("physics_particle_group_count", {0}), R("physics_particle_group_count", {9}));
    // Freed in the order 4, 2 but handed out as 2, 4, so the lowest free slot wins rather than the
    // latest one freed. A group's slot is free at once, without a step. After that slots 0 to 9
    // are full and the next group needs slot 10.
    P("physics_particle_group_delete", {4});
    P("physics_particle_group_delete", {2});
    EXPECT_EQ(R("physics_particle_group_count", {2}), 0) << "a freed slot";
    EXPECT_EQ(R("physics_particle_group_end"), 2);
    EXPECT_EQ(R("physics_particle_group_end"), 4);
    EXPECT_EQ(R("physics_particle_group_end"), 10);
    EXPECT_EQ(World()->ParticleGroupSlotCount(), 16);

    // A group emptied by single or region deletion goes at the next step.
    const int first = World()->GetParticleGroup(7)->first, n = World()->GetParticleGroup(7)->Count();
    for (int i = first; i < first + n; ++i) P("physics_particle_delete", {i});
    EXPECT_NE(World()->GetParticleGroup(7), nullptr);
    Steps(1);
    EXPECT_EQ(World()->GetParticleGroup(7), nullptr);
    EXPECT_EQ(R("physics_particle_group_end"), 7);

    // A polygon without vertices makes an empty group, freed at the next step;
    // one or two vertices fail the polygon check.
    Poly({});
    // Slots 0 to 10 are in use, slot 7 having been refilled just above, so the empty group takes
    // 11.
    EXPECT_EQ(R("physics_particle_group_end"), 11);
    EXPECT_EQ(R("physics_particle_group_count", {11}), 0);
    Steps(1);
    EXPECT_EQ(World()->GetParticleGroup(11), nullptr);
    Poly({{0, 0}, {10, 0}});
    V result;
    EXPECT_NE(Error([&] { result = P("physics_particle_group_end"); }), "");
    // Forty points keep the first 32: the last eight, far out, fill nothing.
    std::vector<b2Vec2> points;
    // The angle between points is a thirty-second of a full turn, so these 32 vertices close a
    // circle of radius 20 around the group's position.
    for (int i = 0; i < 32; ++i)
        points.emplace_back(20 * std::cos(float(i) * 0.19634954f), 20 * std::sin(float(i) * 0.19634954f));
    for (int i = 0; i < 8; ++i) points.emplace_back(500.0f + float(i), 500.0f - float(i * i));
    Poly(points);
    const int slot = int(R("physics_particle_group_end"));
    // If one of the far vertices near (500, 500) were kept, the hull would stretch towards it and
    // particles would lie far beyond 20 pixels from (100, 100).
    for (b2Vec2 p : Positions(World()->GetParticleGroup(slot)->first, World()->GetParticleGroup(slot)->last))
        EXPECT_LE((p - b2Vec2(100, 100)).Length(), 20.01f);
    // A slot that holds no group reads as 0 instead of raising an error.
    EXPECT_EQ(R("physics_particle_get_group_flags", {99}), 0);
}

TEST_F(PhysicsParticles, JoinsKeepRangesContiguous) {
    P("physics_world_gravity", {0, 0});
    P("physics_particle_set_radius", {3});
    // Each group gets its own category, which stays with a particle when it is moved in the arrays
    // and so tells later where it came from.
    const int a = Group(
        0, 0, 100, 100, 0, [&] { Box(12, 12); }, 1);
    const int b = Group(
        0, 0, 200, 100, 0, [&] { Box(9, 9); }, 2);
    const int c = Group(
        0, 0, 300, 100, 0, [&] { Box(15, 6); }, 3);
    const int na = int(R("physics_particle_group_count", {a})), nb = int(R("physics_particle_group_count", {b})),
              nc = int(R("physics_particle_group_count", {c}));
    // The particles of b lie between those of a and c in the arrays. A group is a single range
    // from first to last, so the join has to move particles and shift b, and the loops below check
    // both ranges for strays.
    P("physics_particle_group_join", {a, c});
    EXPECT_EQ(R("physics_particle_group_count", {a}), na + nc);
    EXPECT_EQ(World()->GetParticleGroup(c), nullptr) << "the joined slot is free";
    const CPhysicsParticles& ps = World()->Particles();
    const CParticleGroup* ga = World()->GetParticleGroup(a);
    const CParticleGroup* gb = World()->GetParticleGroup(b);
    for (int i = ga->first; i < ga->last; ++i)
        EXPECT_TRUE(ps.m_category[size_t(i)] == 1 || ps.m_category[size_t(i)] == 3);
    for (int i = gb->first; i < gb->last; ++i) EXPECT_EQ(ps.m_category[size_t(i)], 2);
    EXPECT_EQ(gb->Count(), nb);
    // The other way round: a later group into an earlier one's slot.
    P("physics_particle_group_join", {b, a});
    EXPECT_EQ(R("physics_particle_group_count", {b}), na + nb + nc);
    EXPECT_EQ(World()->GetParticleGroup(b)->first, 0);
    // The definition is still the last one begun, that of c, so this adds another such group, and
    // it lands in the slot that a has just left.
    EXPECT_EQ(R("physics_particle_group_end"), 0) << "the lowest free slot";
    Steps(2);
    EXPECT_EQ(R("physics_particle_count"), na + nb + nc + R("physics_particle_group_count", {0}));
}

TEST_F(PhysicsParticles, RigidGroupsMoveAsOneBodyAsPythonComputesFromTheRecords) {
    // Ground: a static box under the group.
    CInstance* ground = Inst(100001);
    // Density 0 makes the body static. With its centre at y 400 and half height 10, the top is at
    // y 390, the limit used at the end of the test.
    Bind(ground, phystest::Physics::Box(ground, 200, 10, 0));
    P("physics_particle_set_radius", {3});
    // Begun turned by 20, moving at 40 pixels per second and spinning at 90 degrees per second, so
    // that both translation and rotation are put to the test.
    const int slot = Group(
        0, kParticleGroupRigid, 320, 300, 20, [&] { Box(30, 12); }, 0, 40, 0, 90);
    const CParticleGroup* g = World()->GetParticleGroup(slot);
    // The starting places, origin and angle must be read before the first step; the Python side
    // needs them to work out how far the group has turned and where its origin went.
    const std::vector<b2Vec2> start = Positions(g->first, g->last);
    const b2Vec2 origin0(float(R("physics_particle_group_get_x", {slot})),
                         float(R("physics_particle_group_get_y", {slot})));
    const float angle0 = float(R("physics_particle_group_get_angle", {slot}));
    Steps(90);
    const std::vector<b2Vec2> now = Positions(g->first, g->last);
    // Checks a sample of pairs, every third particle against every fifth after it. In a rigid
    // motion the distances between particles do not change, however the group has moved.
    for (size_t i = 0; i < now.size(); i += 3)
        for (size_t j = i + 1; j < now.size(); j += 5)
            EXPECT_NEAR((now[i] - now[j]).Length() * kScale, (start[i] - start[j]).Length() * kScale, 1e-4);
    EXPECT_GT((now[0] - start[0]).Length(), 5) << "it moved";
    // The records (positions and velocities) into Python.
    int index;
    IBuffer* buffer = NewBuffer(&index);
    // Mask 0x6 selects positions (2) and velocities (4), which gives four floats, 16 bytes, for
    // each particle.
    P("physics_particle_group_get_data", {slot, index, 0x6});
    std::ostringstream in;
    in.precision(9);
    in << g->Count() << " " << World()->Particles().ParticleMass() << " " << kScale << "\n";
    in << start[0].x << " " << start[0].y << " " << start.back().x << " " << start.back().y << " " << origin0.x << " "
       << origin0.y << " " << angle0 << "\n";
    // Copies the floats out with memcpy, as the data is raw bytes, and ends the line after each
    // fourth, so the script gets one particle a line.
    for (int i = 0; i < g->Count() * 4; ++i) {
        float v;
        std::memcpy(&v, buffer->m_pData + 4 * i, 4);
        in << v << (i % 4 == 3 ? "\n" : " ");
    }
    constexpr char kRigid[] = R"(
import sys, math
lines = sys.stdin.read().split('\n')
n, m, scale = lines[0].split(); n = int(n); m = float(m); scale = float(scale)
s0x, s0y, e0x, e0y, ox, oy, a0 = map(float, lines[1].split())
rec = [list(map(float, l.split())) for l in lines[2:2+n]]
P = [(r[0]*scale, r[1]*scale) for r in rec]; Vv = [(r[2]*scale, r[3]*scale) for r in rec]
mass = n * m
cx = sum(p[0] for p in P) / n; cy = sum(p[1] for p in P) / n
vx = sum(v[0] for v in Vv) / n; vy = sum(v[1] for v in Vv) / n
I = sum(m * ((p[0]-cx)**2 + (p[1]-cy)**2) for p in P)
L = sum(m * ((p[0]-cx)*(v[1]-vy) - (p[1]-cy)*(v[0]-vx)) for p, v in zip(P, Vv))
w = L / I
# The turn since the start, from the first and last particles.
t = math.atan2(P[-1][1]-P[0][1], P[-1][0]-P[0][0]) - math.atan2(e0y-s0y, e0x-s0x)
t = math.atan2(math.sin(t), math.cos(t))
# The origin keeps its place in the group's frame.
c0x = (s0x + e0x) / 2 * scale; c0y = (s0y + e0y) / 2 * scale
dx, dy = ox*scale - c0x, oy*scale - c0y
mx, my = (P[0][0]+P[-1][0]) / 2, (P[0][1]+P[-1][1]) / 2
gx = mx + math.cos(t)*dx - math.sin(t)*dy; gy = my + math.sin(t)*dx + math.cos(t)*dy
print(mass, I, cx/scale, cy/scale, vx/scale, vy/scale, math.degrees(w), gx/scale, gy/scale, a0 + math.degrees(t))
)";
    // The script treats the group as point masses: centre and velocity are means, inertia is the
    // sum of m times squared distance, and spin is angular momentum over inertia. The turn comes
    // from the line between the first and last particles, so a group needs at least two.
    std::istringstream out(kvtest::Python(kRigid, in.str()));
    double mass, inertia, cx, cy, vx, vy, omega, gx, gy, angle;
    // The order must match the script's print, since the values carry no names.
    out >> mass >> inertia >> cx >> cy >> vx >> vy >> omega >> gx >> gy >> angle;
    EXPECT_NEAR(R("physics_particle_group_get_mass", {slot}), mass, 1e-4 * mass);
    EXPECT_NEAR(R("physics_particle_group_get_inertia", {slot}), inertia, 1e-3 * inertia);
    EXPECT_NEAR(R("physics_particle_group_get_centre_x", {slot}), cx, 1e-2);
    EXPECT_NEAR(R("physics_particle_group_get_centre_y", {slot}), cy, 1e-2);
    EXPECT_NEAR(R("physics_particle_group_get_vel_x", {slot}), vx, 1e-2);
    EXPECT_NEAR(R("physics_particle_group_get_vel_y", {slot}), vy, 1e-2);
    EXPECT_NEAR(R("physics_particle_group_get_ang_vel", {slot}), omega, 1e-2);
    EXPECT_NEAR(R("physics_particle_group_get_x", {slot}), gx, 1e-2);
    EXPECT_NEAR(R("physics_particle_group_get_y", {slot}), gy, 1e-2);
    // The script knows the turn only up to full circles. The remainder brings the difference into
    // -180 to 180, so 359.99 against 0 counts as 0.01 apart.
    EXPECT_NEAR(std::remainder(R("physics_particle_group_get_angle", {slot}) - angle, 360.0), 0, 1e-2);
    // The ground holds it: it rests above the box's top (y 390).
    for (b2Vec2 p : now) EXPECT_LT(p.y, 390.0f);
}

TEST_F(PhysicsParticles, WaterInZeroGravityConservesMomentum) {
    // With gravity off and no bodies in reach, only forces between particles act, and those must
    // cancel in pairs.
    P("physics_world_gravity", {0, 0});
    P("physics_particle_set_radius", {3});
    // Two overlapping blocks: pressure, damping and viscosity all act.
    Group(
        0, 0, 300, 200, 0, [&] { Box(20, 20); }, 0, 30, 10);
    Group(
        kParticleViscous, 0, 310, 205, 15, [&] { Box(20, 20); }, 0, -20, 5);
    const auto momentum = [&] {
        b2Vec2 sum(0, 0);
        for (b2Vec2 v : World()->Particles().m_velocity) sum += v;
        return sum;
    };
    const b2Vec2 before = momentum();
    const std::vector<b2Vec2> p0 = Positions();
    Steps(60);
    const b2Vec2 after = momentum();
    // Sums the speeds, not the vectors, so the tolerance grows with the amount of motion. The net
    // momentum would be a poor measure, as the opposed blocks partly cancel in it.
    double scale = 0;
    for (b2Vec2 v : World()->Particles().m_velocity) scale += v.Length();
    EXPECT_NEAR(after.x, before.x, 1e-5 * std::max(1.0, scale));
    EXPECT_NEAR(after.y, before.y, 1e-5 * std::max(1.0, scale));
    EXPECT_GT((Positions()[0] - p0[0] - b2Vec2(5, 1.6f)).Length(), 0.5f) << "the pair forces acted";
}

TEST_F(PhysicsParticles, WallsNeverMoveAndFixturesKeepParticlesOut) {
    CInstance* ground = Inst(100001);
    Bind(ground, phystest::Physics::Box(ground, 100, 10, 0));  // 220..420 x 390..410
    P("physics_particle_set_radius", {2});
    // Made first, so the wall particles have the lowest indices, and their places are recorded
    // before anything else exists. Nothing is deleted in this test, so index i names the same wall
    // particle at the end.
    Group(kParticleWall, 0, 120, 300, 0, [&] { Box(30, 4); });
    const std::vector<b2Vec2> walls = Positions();
    const int above = Group(0, 0, 120, 250, 0, [&] { Box(20, 20); });
    Group(0, 0, 320, 330, 0, [&] { Box(40, 30); });
    Group(kParticleSpring | kParticleElastic, 0, 300, 250, 0, [&] { Box(10, 10); });
    Steps(60);
    // Looked at after one second, when the block has had time to fall from y 250 onto the wall at
    // 300. Screen y grows downwards, so a smaller y is above.
    const CParticleGroup* g = World()->GetParticleGroup(above);
    for (b2Vec2 p : Positions(g->first, g->last)) EXPECT_LT(p.y, 300.0f) << "held by the wall particles";
    Steps(90);
    const std::vector<b2Vec2> now = Positions();
    for (size_t i = 0; i < walls.size(); ++i) {
        // Compared for exact equality: a wall particle must not shift even by rounding.
        EXPECT_EQ(now[i].x, walls[i].x);
        EXPECT_EQ(now[i].y, walls[i].y);
    }
    // No centre nearer the box than one radius (2 pixels), nor one through the wall.
    const float r = 2.0f;
    int onGround = 0;
    for (size_t i = walls.size(); i < now.size(); ++i) {
        const b2Vec2 p = now[i];
        // The distance from a point to the box, zero along an axis where the point is within the
        // box's span. At (430, 400) dx is 10 and dy 0; a centre inside the box gives 0 for both
        // and fails the check below.
        const float dx = std::max({220.0f - p.x, 0.0f, p.x - 420.0f});
        const float dy = std::max({390.0f - p.y, 0.0f, p.y - 410.0f});
        EXPECT_GE(std::sqrt(dx * dx + dy * dy), r * 0.99f) << i << ": " << p.x << ", " << p.y;
        // Adds one for each centre in the 20 pixels above the box, so the test cannot pass merely
        // because the water went elsewhere.
        onGround += p.y > 370 && p.y < 390;
    }
    EXPECT_GT(onGround, 50) << "water rests on the box";
}

TEST_F(PhysicsParticles, DynamicBodiesTakeTheParticlesImpulses) {
    P("physics_world_gravity", {0, 0});
    CInstance* ball = Inst(100002);
    // Density 1 makes the body dynamic, so it can answer to a push. It sits at (10, 10) with its
    // left side at x 0.
    Bind(ball, phystest::Physics::Box(ball, 10, 10, 1));
    P("physics_particle_set_radius", {2});
    // The blob's front is at about x -25 and moves at 200 pixels per second, so it reaches the
    // body after some eight steps, well within the 40 run.
    Group(
        0, 0, -40, 10, 0, [&] { Box(15, 8); }, 0, 200, 0);
    Steps(40);
    // Read from the body, so it is in world units: 0.1 is one pixel per second. Gravity is off, so
    // this speed can come only from the particles.
    EXPECT_GT(ball->m_pPhysicsObject->m_pBody->GetLinearVelocity().x, 0.1f);
}

TEST_F(PhysicsParticles, DataRecordsInEveryBufferKind) {
    // Three particles that differ in each field, with a flag above the low 16 bits, negative and
    // fractional numbers, and a negative category, so a swapped or truncated field shows in the
    // bytes.
    P("physics_particle_create", {U(kParticleWall | 0x10000), 10, 20, 30, -40, 0x0000FF, 1, 5});
    P("physics_particle_create", {0, 11.5, 21.5, 1, 2, 0x123456, 0.5, -3});
    P("physics_particle_create", {U(kParticleViscous), -1, 2, 3, 4, 0xFFFFFF, 0, 0});
    // Red with alpha 1 reads back as 0xFFFF0000.
    int index;
    IBuffer* red = NewBuffer(&index);
    // Mask 8 selects the colour alone. Script colours keep red in the low byte, while the record
    // is alpha, red, green, blue from the top, so 0x0000FF becomes 0xFFFF0000.
    P("physics_particle_get_data_particle", {0, index, 0x8});
    uint32_t colour;
    std::memcpy(&colour, red->m_pData, 4);
    EXPECT_EQ(colour, 0xFFFF0000u);
    const CPhysicsParticles& ps = World()->Particles();
    for (eBuffer_Format type : {eBuffer_Format_Grow, eBuffer_Format_Wrap, eBuffer_Format_Fixed})
        for (int alignment : {1, 4, 8})
            for (uint32_t flags = 0; flags < 64; ++flags) {
                SCOPED_TRACE(std::to_string(type) + " " + std::to_string(alignment) + " " + std::to_string(flags));
                // Both buffers share kind, size and alignment, so padding, growth and what happens
                // at the end follow the same rules for each. A full record is 28 bytes, more than
                // the 24 available, so the limits of the fixed and wrapping kinds are reached.
                IBuffer* got = NewBuffer(&index, type, 24, alignment);
                IBuffer* want = NewBuffer(nullptr, type, 24, alignment);
                // Starts at an odd offset, so alignments 4 and 8 must pad before the first value.
                got->Seek(eBuffer_Start, 3);
                want->Seek(eBuffer_Start, 3);
                P("physics_particle_get_data", {index, U(flags)});
                EXPECT_EQ(got->m_position, 3u) << "the position is restored";
                for (int i = 0; i < ps.Count(); ++i) {
                    const SParticleColour c = ps.m_colour[size_t(i)];
                    // The fields of one particle come together, in the order flags, position,
                    // velocity, colour, category, and those not selected leave no gap. Bit 32
                    // selects nothing, so masks 32 to 63 give the same bytes as 0 to 31.
                    if (flags & 1) BufferPutU32(want, ps.m_flags[size_t(i)]);
                    if (flags & 2) {
                        // Divided by the scale rather than multiplied by ten: the bytes are
                        // compared exactly, and the two can round differently.
                        BufferPutF32(want, ps.m_position[size_t(i)].x / kScale);
                        BufferPutF32(want, ps.m_position[size_t(i)].y / kScale);
                    }
                    if (flags & 4) {
                        BufferPutF32(want, ps.m_velocity[size_t(i)].x / kScale);
                        BufferPutF32(want, ps.m_velocity[size_t(i)].y / kScale);
                    }
                    if (flags & 8)
                        BufferPutU32(want, uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
                    if (flags & 16) BufferPutS32(want, ps.m_category[size_t(i)]);
                }
                // Must hold before the memcmp, which reads got's size from both buffers.
                ASSERT_EQ(got->m_size, want->m_size);
                EXPECT_EQ(std::memcmp(got->m_pData, want->m_pData, got->m_size), 0);
            }
    // Three records of flags, position and category: 16 bytes each.
    IBuffer* three = NewBuffer(&index);
    // Mask 0x13 is 1 + 2 + 16: flags in 4 bytes, position in 8, category in 4.
    P("physics_particle_get_data", {index, 0x13});
    EXPECT_EQ(three->m_usedSize, 48u);
    float y;
    int32_t category;
    // Skips one record of 16 bytes, then the flags and x of the second particle, to reach its y at
    // offset 8. The category follows at offset 12.
    std::memcpy(&y, three->m_pData + 16 + 8, 4);
    std::memcpy(&category, three->m_pData + 16 + 12, 4);
    EXPECT_FLOAT_EQ(y, 21.5f);
    EXPECT_EQ(category, -3);
    // Out of range writes nothing.
    IBuffer* none = NewBuffer(&index);
    // Index 3 is one past the last particle, and no group was made, so slot 0 is empty. Both calls
    // return without an error and leave the buffer untouched.
    P("physics_particle_get_data_particle", {3, index, 0x1f});
    P("physics_particle_group_get_data", {0, index, 0x1f});
    EXPECT_EQ(none->m_usedSize, 0u);
    // The buffer and mask are valid here and the result is still -1, so the number returned does
    // not tell whether records were written.
    EXPECT_EQ(R("physics_particle_get_data", {index, 1}), -1);
    EXPECT_EQ(Error([&] { P("physics_particle_get_data", {99999, 1}); }), "Illegal Buffer Index 99999");
}

TEST_F(PhysicsParticles, EveryBuiltInWithoutAWorld) {
    // The room from SetUp has a physics world, so it is left first, and a room is started without
    // one. That room holds a single instance, hence id 100001.
    LeaveRoom();
    Start(At("ob_lone", 10, 10), "false");
    m_self = Inst(100001);
    ASSERT_EQ(World(), nullptr);
    const std::string tail = "The current room does not have a physics world representation";
    // One built-in with the number of arguments to pass and the name its error message gives. The
    // name in the message is not always the built-in's own: physics_particle_get_data reports
    // physics_particle_data.
    struct Row {
        const char* name;
        int argc;
        const char* prefix;  // null: the plain message
        bool result;
    };
    const std::vector<Row> rows = {
        {"physics_particle_create", 8, "physics_particle_create", true},
        {"physics_particle_delete", 1, "physics_particle_delete", false},
        {"physics_particle_delete_region_circle", 3, "physics_particle_delete_region_circle", false},
        {"physics_particle_delete_region_box", 4, "physics_particle_delete_region_box", false},
        {"physics_particle_delete_region_poly", 1, "physics_particle_delete_region_poly", false},
        {"physics_particle_set_flags", 2, nullptr, false},
        {"physics_particle_set_category_flags", 2, nullptr, false},
        {"physics_particle_draw", 4, "physics_particles_draw", false},
        {"physics_particle_draw_ext", 9, nullptr, false},
        {"physics_particle_count", 0, "physics_particle_count", true},
        {"physics_particle_get_data", 2, "physics_particle_data", true},
        {"physics_particle_get_data_particle", 3, "physics_particle_get_data_particle", true},
        {"physics_particle_group_begin", 12, "physics_particle_group_begin", false},
        {"physics_particle_group_circle", 2, "physics_particle_group_circle", false},
        {"physics_particle_group_box", 3, "physics_particle_group_box", false},
        {"physics_particle_group_polygon", 1, "physics_particle_group_polygon", false},
        {"physics_particle_group_add_point", 3, "physics_particle_group_add_point", false},
        {"physics_particle_group_end", 0, "physics_particle_group_end", true},
        {"physics_particle_group_join", 2, "physics_particle_group_join", false},
        {"physics_particle_group_delete", 1, "physics_particle_group_delete", false},
        {"physics_particle_group_count", 1, "physics_particle_group_count", true},
        {"physics_particle_group_get_data", 3, "physics_particle_group_get_data", true},
        {"physics_particle_group_get_mass", 1, "physics_particle_group_get_mass", true},
        {"physics_particle_group_get_inertia", 1, "physics_particle_group_get_inertia", true},
        {"physics_particle_group_get_centre_x", 1, "physics_particle_group_get_centre_x", true},
        {"physics_particle_group_get_centre_y", 1, "physics_particle_group_get_centre_y", true},
        {"physics_particle_group_get_vel_x", 1, "physics_particle_group_get_vel_x", true},
        {"physics_particle_group_get_vel_y", 1, "physics_particle_group_get_vel_y", true},
        {"physics_particle_group_get_ang_vel", 1, nullptr, true},
        {"physics_particle_group_get_x", 1, "physics_particle_group_get_x", true},
        {"physics_particle_group_get_y", 1, "physics_particle_group_get_y", true},
        {"physics_particle_group_get_angle", 1, "physics_particle_group_get_angle", true},
        {"physics_particle_set_group_flags", 2, nullptr, false},
        {"physics_particle_get_group_flags", 1, nullptr, true},
        {"physics_particle_get_max_count", 0, "physics_particle_max_count", true},
        {"physics_particle_get_radius", 0, "physics_particle_radius", true},
        {"physics_particle_get_density", 0, "physics_particle_density", true},
        {"physics_particle_get_damping", 0, "physics_particle_damping", true},
        {"physics_particle_get_gravity_scale", 0, "physics_particle_gravity_scale", true},
        {"physics_particle_set_max_count", 1, "physics_particle_set_max_count", false},
        {"physics_particle_set_radius", 1, "physics_particle_set_radius", false},
        {"physics_particle_set_density", 1, nullptr, false},
        {"physics_particle_set_damping", 1, "physics_particle_set_damping", false},
        {"physics_particle_set_gravity_scale", 1, "physics_particle_set_gravity_scale", false},
    };
    // Guards the table against a lost row: a built-in missing from it would otherwise go untested
    // without notice.
    EXPECT_EQ(rows.size(), 44u);
    for (const Row& row : rows) {
        // The same harmless 1 for each argument. As the message must be the one about the world, a
        // complaint about a value or a missing list instead would fail the comparison.
        std::vector<V> args(size_t(row.argc), V(1.0));
        V result;
        const std::string message = Error([&] { result = P(row.name, args); });
        // For example "physics_particle_delete() " followed by the tail, or the tail alone where
        // the prefix is null.
        EXPECT_EQ(message, row.prefix ? std::string(row.prefix) + "() " + tail : tail) << row.name;
    }
}

TEST_F(PhysicsParticles, ColoursMixAndLinkedGroupsHoldTogether) {
    P("physics_world_gravity", {0, 0});
    P("physics_particle_set_radius", {3});
    const uint32_t mixing = kParticleColourMixing;
    // With radius 3 the diameter is 6, so a pair 3 pixels apart is in contact from the start. The
    // second pair has the same places and colours but no flag, for comparison.
    P("physics_particle_create", {U(mixing), 100, 100, 0, 0, 0x0000FF, 1, 0});
    P("physics_particle_create", {U(mixing), 103, 100, 0, 0, 0xFF0000, 1, 0});
    P("physics_particle_create", {0, 200, 100, 0, 0, 0x0000FF, 1, 0});
    P("physics_particle_create", {0, 203, 100, 0, 0, 0xFF0000, 1, 0});
    Steps(30);
    const CPhysicsParticles& ps = World()->Particles();
    EXPECT_GT(ps.m_colour[0].b, 0) << "red takes some blue";
    EXPECT_GT(ps.m_colour[1].r, 0);
    // The pair starts with red 255 and 0. What one gives the other takes, so the sum must stay
    // exact, with no loss to rounding.
    EXPECT_EQ(int(ps.m_colour[0].r) + int(ps.m_colour[1].r), 255) << "nothing made or lost";
    EXPECT_EQ(ps.m_colour[2].b, 0) << "without the flag, none";
    // Springy and elastic blocks thrown apart keep their size; water spreads.
    const auto extent = [&](int slot) {
        const CParticleGroup* g = World()->GetParticleGroup(slot);
        float w = 0;
        for (int i = g->first; i < g->last; ++i)
            w = std::max(w, b2Distance(ps.m_position[size_t(i)], ps.m_position[size_t(g->first)]));
        return w / kScale;
    };
    const int water = Group(0, 0, 100, 300, 0, [&] { Box(15, 15); });
    const int spring = Group(kParticleSpring, 0, 300, 300, 0, [&] { Box(15, 15); });
    const int elastic = Group(kParticleElastic, 0, 500, 300, 0, [&] { Box(15, 15); });
    // The three blocks have the same shape and fill, so one starting size serves for all of them.
    const float start = extent(spring);
    // Spin every particle outwards from its group's centre.
    for (int slot : {water, spring, elastic}) {
        const CParticleGroup* g = World()->GetParticleGroup(slot);
        // The centre is taken before the velocities are written. A speed of twice the distance
        // from it would carry a free particle to three times that distance in one second, so 1.5
        // and 2 times the start separate held blocks from spreading water.
        const SParticleGroupMotion m = ps.Motion(g);
        for (int i = g->first; i < g->last; ++i)
            World()->Particles().m_velocity[size_t(i)] = 2.0f * (ps.m_position[size_t(i)] - m.centre);
    }
    Steps(60);
    EXPECT_LT(extent(spring), 1.5f * start);
    EXPECT_LT(extent(elastic), 1.5f * start);
    EXPECT_GT(extent(water), 2.0f * start);
}

// ---------------------------------------------------------------------------
// The behaviours measured by what they do: leakage through barrier lines, the
// height of a resting column, momentum passed between groups, contacts the
// world's listener hears and its filter refuses, penetration into solid
// groups, joined groups holding together.
// ---------------------------------------------------------------------------

TEST_F(PhysicsParticles, BarrierLinesStopFastParticlesLeaking) {
    P("physics_particle_set_radius", {2});
    // A line of wall particles 3 pixels apart (diameter 4) and single
    // particles thrown at its gaps faster than their top speed (4 pixels a
    // step), each from its own height so that they reach the line at every
    // phase of a step.
    P("physics_world_gravity", {0, 0});
    struct Row {
        uint32_t line;
        bool leaks;
    } rows[] = {{kParticleWall, true}, {kParticleWall | kParticleBarrier, false}};
    // The throws are 6 pixels apart, two strides of the line. The line's particles lie at 131,
    // 134, 137 and so on, so 132.5 plus multiples of 6 aims at the middle of a gap each time.
    constexpr int kThrown = 62;
    for (const Row& row : rows) {
        P("physics_particle_delete_region_box", {320, 240, 2000, 2000});
        Steps(1);
        ASSERT_EQ(R("physics_particle_count"), 0);
        // A half height of 0.5 is less than the 3 pixel stride, so the fill gives a single row. It
        // reaches from x 131 to 509, past the outermost throw at 498.5.
        BoxGroup(row.line, 0, 320, 200, 190, 0.5f, 1);
        for (int k = 0; k < kThrown; ++k)
            P("physics_particle_create",
              {0, 132.5f + 6.0f * float(k), 150.0f + 4.0f * float(k) / kThrown, 0, 2000, 0xFFFFFF, 1, 2});
        Steps(40);
        // Particles come from above and y grows downwards, so beyond 200 is through the line.
        // Counting the stopped ones in a band of 30 pixels also catches any thrown particle that
        // ends up elsewhere.
        int leaked = 0, stopped = 0;
        for (int i = 0; i < Ps().Count(); ++i)
            if (Ps().m_category[size_t(i)] == 2) {
                leaked += Pos(i).y > 200.0f;
                stopped += Pos(i).y < 200.0f && Pos(i).y > 170.0f;
            }
        EXPECT_EQ(stopped, kThrown - leaked) << "the others stand before the line";
        if (row.leaks)
            EXPECT_GE(leaked, 5) << "without the barrier some pass";
        else
            EXPECT_EQ(leaked, 0) << "the barrier holds every one";
    }
}

TEST_F(PhysicsParticles, StaticPressureKeepsARestingColumnFromCompressing) {
    P("physics_particle_set_radius", {2});
    // Columns 9 particles wide and 49 high in tubes of barrier walls, one
    // of water, one of static-pressure particles, under gravity. Their
    // heights: the median particle's height over the floor, averaged over
    // seconds 2 to 6 as the columns slosh.
    const int water = 1, held = 2;
    // Builds one tube and fills it: two walls at 18 pixels from the axis, a floor at y 400 and the
    // column between them. The thin boxes are one particle thick, and category 9 marks them so the
    // measurements can leave them out.
    const auto column = [&](uint32_t flags, float x, int category) {
        for (float dx : {-18.0f, 18.0f}) BoxGroup(kParticleWall | kParticleBarrier, 0, x + dx, 300, 1.5f, 100, 9);
        BoxGroup(kParticleWall | kParticleBarrier, 0, x, 400, 21, 1.5f, 9);
        BoxGroup(flags, 0, x, 320, 13.5f, 73.5f, category);
    };
    column(0, 100, water);
    column(kParticleStaticPressure, 300, held);
    // nth_element puts the middle height in its place without sorting the rest. For the 441
    // particles of a column that is element 220. The category must have at least one particle.
    const auto median = [&](int category) {
        std::vector<float> h;
        for (int i = 0; i < Ps().Count(); ++i)
            if (Ps().m_category[size_t(i)] == category) h.push_back(400.0f - Pos(i).y);
        std::nth_element(h.begin(), h.begin() + std::ptrdiff_t(h.size() / 2), h.end());
        return h[h.size() / 2];
    };
    // Two seconds to settle before the first sample.
    Steps(120);
    // Indexed by category, 1 and 2, which is why it has three entries. Each sample is divided by
    // the number of samples as it is added, so the sums end as means.
    float sum[3] = {0, 0, 0};
    constexpr int kSamples = 24;
    for (int k = 0; k < kSamples; ++k) {
        Steps(10);
        for (int c : {water, held}) sum[c] += median(c) / kSamples;
    }
    EXPECT_GT(sum[held], 1.3f * sum[water]) << "water " << sum[water] << ", static pressure " << sum[held];
    for (int i = 0; i < Ps().Count(); ++i) {
        const b2Vec2 p = Pos(i);
        const int c = Ps().m_category[size_t(i)];
        if (c != 9) {
            // The side walls stand 18 pixels from the axis, so a centre further out would have
            // left its tube, and its height would not belong to the column measured.
            EXPECT_LT(std::fabs(p.x - (c == water ? 100.0f : 300.0f)), 18.0f) << "kept in its tube";
        }
    }
}

TEST_F(PhysicsParticles, RepulsiveAndReactiveParticlesPassMomentumToTheirNeighbours) {
    P("physics_particle_set_radius", {2});
    P("physics_world_gravity", {0, 0});
    // Two groups at rest side by side, touching; group 1 is then thrown to
    // the left. What group 2 carries (pixels per second, summed) measures
    // what passed between them.
    struct Row {
        // Flags for the left and right blocks, whether the left one is thrown, and the bounds on
        // the x momentum that the right one must end with. Negative means it was carried along to
        // the left.
        uint32_t a, b;
        bool thrown;
        float least, most;
    } rows[] = {
        {0, 0, false, -1, 1},                                         // water: no push at rest
        {kParticleRepulsive, 0, false, 100, 1e9f},                    // repulsive: pushed apart
        {kParticleSpring, kParticleSpring, true, -1, 1},              // not linked: left behind
        {kParticleSpring | kParticleReactive, kParticleSpring, true, -1e9f, -500},  // linked: dragged along
    };
    for (const Row& row : rows) {
        P("physics_particle_delete_region_box", {320, 240, 400, 400});
        Steps(1);
        // Seven by seven particles each. The left block's last column is at x 109 and the right
        // one's first at 112, one stride, so the two continue each other's grid and touch across
        // the seam.
        BoxGroup(row.a, 0, 100, 200, 10.5f, 10.5f, 1);
        BoxGroup(row.b, 0, 121, 200, 10.5f, 10.5f, 2);
        // One step before the throw, so that links between the blocks are made while they still
        // touch. Throwing first would start to separate them.
        Steps(1);
        for (int i = 0; i < Ps().Count(); ++i)
            EXPECT_EQ(Ps().m_flags[size_t(i)] & kParticleReactive, 0u) << "the step uses the bit up";
        if (row.thrown)
            for (int i = 0; i < Ps().Count(); ++i)
                if (Ps().m_category[size_t(i)] == 1) Ps().m_velocity[size_t(i)] = b2Vec2(-6, 0);
        // Taken after the throw, so it includes the momentum just put in: 49 particles at -60
        // pixels per second make -2940. Shared evenly, the right block would carry about half of
        // that, far beyond the -500 asked for.
        const b2Vec2 total = Momentum([](int) { return true; });
        Steps(30);
        const b2Vec2 b = Momentum(OfCategory(2));
        EXPECT_GE(b.x, row.least) << row.a << " with " << row.b;
        EXPECT_LE(b.x, row.most) << row.a << " with " << row.b;
        const b2Vec2 after = Momentum([](int) { return true; });
        EXPECT_NEAR(after.x, total.x, 1e-3f * (std::fabs(total.x) + std::fabs(b.x) + 1)) << "momentum is kept";
    }
}

namespace {

// The world's listener and filter, counting what reaches them.
class CountingListener : public CRunnerContactListener {
public:
    using CRunnerContactListener::CRunnerContactListener;
    // The overrides record and do not pass the call on to the base class, so the runner's own
    // handling does not run while this listener is installed. The index is the one at the time of
    // the call; a deletion may renumber the particle later.
    void BeginFixtureContact(CPhysicsParticles*, int index, b2Fixture*) override { fixtureBegun.push_back(index); }
    void EndFixtureContact(CPhysicsParticles*, int index, b2Fixture*) override { fixtureEnded.push_back(index); }
    void BeginParticleContact(CPhysicsParticles*, int, int) override { ++particleBegun; }
    void EndParticleContact(CPhysicsParticles*, int, int) override { ++particleEnded; }
    // Indices rather than counts, so that a contact reported twice, or for the wrong particle,
    // shows in the comparison.
    std::vector<int> fixtureBegun, fixtureEnded;
    int particleBegun = 0, particleEnded = 0;
};

class RefusingFilter : public CRunnerContactFilter {
public:
    // Keeps the flags of the particle asked about, not its index, so the test can tell afterwards
    // which kind of particle asks.
    bool ShouldCollideFixture(CPhysicsParticles* system, int index, b2Fixture*) override {
        asked.push_back(int(system->m_flags[size_t(index)]));
        return false;
    }
    bool ShouldCollideParticles(CPhysicsParticles*, int, int) override {
        ++pairsAsked;
        return false;
    }
    // Flag words in the order of the questions, with repeats, since a particle may be asked about
    // in many steps.
    std::vector<int> asked;
    int pairsAsked = 0;
};

}  // namespace

TEST_F(PhysicsParticles, ContactsReachTheWorldsListenerAndFilter) {
    P("physics_particle_set_radius", {2});
    CInstance* ground = Inst(100001);
    Bind(ground, phystest::Physics::Box(ground, 100, 10, 0));  // 220..420 x 390..410
    b2World* library = World()->World();
    // The runner's own listener and filter are kept and put back before the test ends. The
    // replacements are local objects, and the world must not be left pointing at them once they
    // are gone.
    b2ContactListener* ownListener = library->GetContactManager().m_contactListener;
    b2ContactFilter* ownFilter = library->GetContactManager().m_contactFilter;
    ASSERT_NE(dynamic_cast<IParticleContactListener*>(ownListener), nullptr);
    ASSERT_NE(dynamic_cast<IParticleContactFilter*>(ownFilter), nullptr);
    CountingListener listener(World());
    library->SetContactListener(&listener);
    // Five particles that listen, five that do not, dropped on the box.
    for (int i = 0; i < 10; ++i)
        P("physics_particle_create",
          {U(i < 5 ? uint32_t(kParticleFixtureContactListener) : 0u), 240 + 12 * i, 370, 0, 0, 0xFFFFFF, 1, 0});
    Steps(60);
    // Sorted in a copy, as the order in which the particles land is of no interest. A particle
    // reported twice would make the list longer and fail.
    std::vector<int> begun = listener.fixtureBegun;
    std::sort(begun.begin(), begun.end());
    EXPECT_EQ(begun, (std::vector<int>{0, 1, 2, 3, 4})) << "each listening particle, once";
    EXPECT_TRUE(listener.fixtureEnded.empty());
    // A deleted particle's contact is forgotten, the others keep theirs
    // under their new indices.
    P("physics_particle_delete", {2});
    Steps(1);
    EXPECT_TRUE(listener.fixtureEnded.empty());
    EXPECT_EQ(listener.fixtureBegun.size(), 5u);
    // The box goes from under them: each contact ends.
    ground->m_pPhysicsObject->m_pBody->SetTransform(b2Vec2(-100, -100), 0);
    Steps(30);
    // The four listeners left end their contacts under their new indices, 0 to 3. The others
    // landed too but carry no flag and are not reported.
    std::sort(listener.fixtureEnded.begin(), listener.fixtureEnded.end());
    EXPECT_EQ(listener.fixtureEnded, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(listener.fixtureBegun.size(), 5u);

    // Particle pairs: two listening particles meet, then are sent apart.
    P("physics_world_gravity", {0, 0});
    P("physics_particle_delete_region_box", {320, 240, 2000, 2000});
    Steps(1);
    // Only the first of the two carries the flag, which is enough for the pair to be reported.
    // They start 10 pixels apart, close by 2 pixels a step and touch at 4, so they meet after
    // about three steps.
    P("physics_particle_create", {U(kParticleParticleContactListener), 100, 100, 60, 0, 0xFFFFFF, 1, 0});
    P("physics_particle_create", {0, 110, 100, -60, 0, 0xFFFFFF, 1, 0});
    Steps(20);
    EXPECT_EQ(listener.particleBegun, 1);
    EXPECT_EQ(listener.particleEnded, 0);
    // Written straight into the array in world units, so 5 is 50 pixels per second, away from each
    // other.
    Ps().m_velocity[0] = b2Vec2(-5, 0);
    Ps().m_velocity[1] = b2Vec2(5, 0);
    Steps(10);
    EXPECT_EQ(listener.particleEnded, 1);
    library->SetContactListener(ownListener);

    // A filter that refuses: the particles that ask it fall through the
    // box and pass through each other; the others do not ask.
    ground->m_pPhysicsObject->m_pBody->SetTransform(b2Vec2(32, 40), 0);
    P("physics_particle_delete_region_box", {320, 240, 2000, 2000});
    P("physics_world_gravity", {0, 10});
    Steps(1);
    RefusingFilter filter;
    library->SetContactFilter(&filter);
    for (int i = 0; i < 10; ++i)
        P("physics_particle_create",
          {U(i < 5 ? uint32_t(kParticleFixtureContactFilter) : 0u), 240 + 12 * i, 370, 0, 0, 0xFFFFFF, 1, 0});
    Steps(60);
    // The first five ask the filter, are refused contact and fall on past the box's lower side at
    // 410. The other five come to rest above its top at 390.
    for (int i = 0; i < 10; ++i) {
        if (i < 5)
            EXPECT_GT(Pos(i).y, 410.0f) << i << " fell through";
        else
            EXPECT_LT(Pos(i).y, 390.0f) << i << " rests on the box";
    }
    // Without this the loop below would pass on an empty list. The flags recorded then show that
    // only the particles with the filter flag were asked about.
    ASSERT_FALSE(filter.asked.empty());
    for (int flags : filter.asked) EXPECT_EQ(uint32_t(flags), uint32_t(kParticleFixtureContactFilter));
    P("physics_world_gravity", {0, 0});
    P("physics_particle_delete_region_box", {320, 240, 2000, 2000});
    Steps(1);
    // Two pairs in separate rows so they cannot meet: indices 0 and 1 ask the filter, 2 and 3 do
    // not.
    for (uint32_t flags : {uint32_t(kParticleParticleContactFilter), 0u}) {
        const float y = flags ? 100.0f : 200.0f;
        P("physics_particle_create", {U(flags), 100, y, 60, 0, 0xFFFFFF, 1, 0});
        P("physics_particle_create", {0, 120, y, -60, 0, 0xFFFFFF, 1, 0});
    }
    Steps(30);
    // Free flight at one pixel a step takes them from 100 and 120 to 130 and 90, so their order is
    // reversed. The second pair may not change places.
    EXPECT_GT(Pos(0).x, Pos(1).x) << "refused: they passed through each other";
    EXPECT_LE(Pos(2).x, Pos(3).x + 0.5f) << "not asked: they met";
    EXPECT_GT(filter.pairsAsked, 0);
    library->SetContactFilter(ownFilter);
}

TEST_F(PhysicsParticles, SolidGroupsResistPenetrationByDepth) {
    P("physics_particle_set_radius", {2});
    P("physics_world_gravity", {0, 0});
    // A blob thrown at a block; how many of its particles are inside the
    // block's current bounds (less a rim of two strides) afterwards.
    const auto intruders = [&](uint32_t flags, uint32_t groupFlags) {
        P("physics_particle_delete_region_box", {320, 240, 2000, 2000});
        Steps(1);
        BoxGroup(flags, groupFlags, 300, 200, 30, 30, 1);
        BoxGroup(0, 0, 255, 200, 9, 9, 2, 2000, 0);
        Steps(40);
        // Starts with the corners reversed, so the first particle sets both. The bounds are
        // measured after the steps because the hit may have moved the block.
        b2Vec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        for (int i = 0; i < Ps().Count(); ++i)
            if (Ps().m_category[size_t(i)] == 1) {
                lo = b2Min(lo, Pos(i));
                hi = b2Max(hi, Pos(i));
            }
        int inside = 0;
        for (int i = 0; i < Ps().Count(); ++i) {
            const b2Vec2 p = Pos(i);
            // The rim of 6 pixels leaves out particles that merely rest against the surface or sit
            // between its outer rows.
            inside += Ps().m_category[size_t(i)] == 2 && p.x > lo.x + 6 && p.x < hi.x - 6 && p.y > lo.y + 6 &&
                      p.y < hi.y - 6;
        }
        return inside;
    };
    // Blocks that keep their shape: rigid, and springy elastic.
    struct Row {
        uint32_t flags, groupFlags;
    } rows[] = {{0, kParticleGroupRigid}, {kParticleSpring | kParticleElastic, 0}};
    for (const Row& row : rows) {
        // The two trials differ in the solid bit alone. The first must let a good number in, or
        // the small count in the second would prove nothing; with 20 in the soft block, at most 5
        // may enter the solid one.
        const int soft = intruders(row.flags, row.groupFlags);
        const int solid = intruders(row.flags, row.groupFlags | kParticleGroupSolid);
        EXPECT_GT(soft, 10) << row.groupFlags << ": the blob goes in";
        EXPECT_LT(solid, soft / 4 + 1) << row.groupFlags << ": " << solid << " of " << soft;
    }
}

TEST_F(PhysicsParticles, JoinedGroupsHoldTogetherLikeOne) {
    P("physics_particle_set_radius", {2});
    P("physics_world_gravity", {0, 0});
    // Two blocks side by side, touching, then pulled apart; the distance
    // between their centres afterwards.
    struct Row {
        // Flags for both blocks and whether they are joined. Each kind is run without the join as
        // well, to show that the join is what holds them.
        uint32_t flags;
        bool join;
    } rows[] = {{kParticleSpring, false}, {kParticleSpring, true}, {kParticleElastic, false},
                {kParticleElastic, true}};
    for (const Row& row : rows) {
        P("physics_particle_delete_region_box", {320, 240, 2000, 2000});
        Steps(1);
        const int a = BoxGroup(row.flags, 0, 200, 200, 10.5f, 10.5f, 1);
        const int b = BoxGroup(row.flags, 0, 221, 200, 10.5f, 10.5f, 2);
        // Joined before the first step, while the blocks are still at rest and one stride apart.
        // The particles keep their own categories, so the two halves can still be told apart in
        // the one group.
        if (row.join) P("physics_particle_group_join", {a, b});
        const float start = (Centre(OfCategory(2)) - Centre(OfCategory(1))).Length();
        // Each half moves at 40 pixels per second, so free blocks are 80 pixels further apart
        // after one second. That leaves a wide margin between the limits of 10 for held and 40 for
        // apart.
        for (int i = 0; i < Ps().Count(); ++i)
            Ps().m_velocity[size_t(i)] = b2Vec2(Ps().m_category[size_t(i)] == 1 ? -4.0f : 4.0f, 0);
        Steps(60);
        const float now = (Centre(OfCategory(2)) - Centre(OfCategory(1))).Length();
        if (row.join)
            EXPECT_LT(now, start + 10) << row.flags << ": held";
        else
            EXPECT_GT(now, start + 40) << row.flags << ": apart";
    }
}
