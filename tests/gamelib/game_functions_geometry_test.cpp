// The geometry test built-ins: their edge cases as a table, and random
// shapes on a small integer grid (so that edges and corners are met often)
// checked against Shapely, whose contains / covers / touches / intersects
// are mapped onto each built-in's rule for edges. Also the registration of
// all one hundred game built-ins, in order, with their argument counts.
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/gamelib/game_functions.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"

namespace {

using builtintest::Call;
using builtintest::V;

using GameGeometry = builtintest::Builtins<InitGameFunctions>;

// The expected table is one string of name and count pairs, compared with the_functions by
// position. Inserting or moving a registration therefore fails at that row and at the rows after
// it. A count of -1 stands for built-ins whose number of arguments varies, such as
// instance_destroy, which is called elsewhere with none, one or two.
TEST_F(GameGeometry, AllOneHundredRowsInOrderWithTheirCounts) {
    const char* kRows =
        "move_random 2 place_free 2 place_empty 2 place_meeting 3 place_snapped 2 move_snap 2 move_towards_point 3 "
        "move_contact_solid 2 move_contact_all 2 move_outside_solid 2 move_outside_all 2 move_and_collide 5 "
        "move_bounce_solid 1 move_bounce_all 1 move_wrap 3 motion_set 2 motion_add 2 distance_to_point 2 "
        "distance_to_object 1 sphere_is_visible 4 path_start 4 path_end 0 mp_linear_step 4 mp_linear_path 5 "
        "mp_linear_step_object 4 mp_linear_path_object 5 mp_potential_settings 4 mp_potential_step 4 "
        "mp_potential_path 6 mp_potential_step_object 4 mp_potential_path_object 6 mp_grid_create 6 "
        "mp_grid_destroy 1 mp_grid_clear_all 1 mp_grid_clear_cell 3 mp_grid_clear_rectangle 5 mp_grid_add_cell 3 "
        "mp_grid_get_cell 3 mp_grid_add_rectangle 5 mp_grid_add_instances 3 mp_grid_path 7 mp_grid_draw 1 "
        "mp_grid_to_ds_grid 1 collision_point 5 collision_point_list 7 collision_rectangle 7 "
        "collision_rectangle_list 9 collision_circle 6 collision_circle_list 8 collision_ellipse 7 "
        "collision_ellipse_list 9 collision_line 7 collision_line_list 9 instance_find 2 instance_exists 1 "
        "instance_number 1 instance_position 3 instance_position_list 4 instance_nearest 3 instance_furthest 3 "
        "instance_place 3 instance_place_list 5 instance_create_depth -1 instance_create_layer -1 instance_copy 1 "
        "instance_change 2 instance_destroy -1 position_empty 2 position_meeting 3 position_destroy 2 "
        "position_change 4 instance_id_get 1 instance_deactivate_all 1 instance_deactivate_object 1 "
        "instance_deactivate_region 6 instance_activate_all 0 instance_activate_object 1 instance_activate_region 5 "
        "room_goto 1 room_goto_previous 0 room_goto_next 0 room_previous 1 room_next 1 room_restart 0 game_end -1 "
        "game_restart 0 game_load 1 game_save 1 game_save_buffer 1 game_load_buffer 1 game_change 2 sleep 1 "
        "scheduler_resolution_set 1 scheduler_resolution_get 0 point_in_rectangle 6 point_in_triangle 8 "
        "point_in_circle 5 rectangle_in_rectangle 8 rectangle_in_triangle 10 rectangle_in_circle 7";
    std::istringstream in(kRows);
    std::string name;
    int argc = 0, row = 0;
    // Checked first and fatally, since the loop below indexes the_functions by row.
    ASSERT_EQ(the_numb, 100);
    while (in >> name >> argc) {
        // Stops before reading past the table if the string lists more rows than are registered.
        ASSERT_LT(row, the_numb);
        EXPECT_EQ(the_functions[row].f_name, name) << row;
        EXPECT_EQ(the_functions[row].f_argnumb, argc) << name;
        ++row;
    }
    // The stream loop ends quietly at the first pair that does not parse, so a name without its
    // count would cut the comparison short. This count proves that all the pairs were read.
    EXPECT_EQ(row, 100);
}

// The edge cases each rule fixes.
TEST_F(GameGeometry, EdgesAndCornersFollowEachRule) {
    struct Case {
        const char* name;
        std::vector<V> args;
        double expected;
    };
    // The rectangle tests answer 0 for apart, 1 when the first shape lies wholly within the second
    // and 2 for any other meeting. The order of the shapes matters: 0,0..100,100 against
    // 40,40..60,60 gives 2, because the first rectangle surrounds the second instead of lying in
    // it.
    const Case cases[] = {
        {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},  // corners are not reordered
        {"point_in_rectangle", {10, 0, 0, 0, 10, 10}, 1},
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},  // on the edge
        {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},  // the first vertex
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},  // the edge opposite the first vertex
        {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},  // an edge at the first vertex
        {"point_in_triangle", {1, 1, 0, 0, 1, 1, 2, 2}, 0},    // degenerate
        {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {10, 10, 0, 0, 0, 0, 10, 10}, 1},   // normalised
        {"rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}, 2},  // one shared edge
        {"rectangle_in_rectangle", {0, 0, 100, 100, 40, 40, 60, 60}, 2},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 11, 0, 20, 10}, 0},
        {"rectangle_in_triangle", {0, 10, 10, 20, 0, 0, 20, 0, 0, 10}, 0},  // touching along an edge only
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 20, 0, 0, 20}, 1},
        {"rectangle_in_triangle", {-5, -5, 5, 5, 0, 0, 20, 0, 0, 20}, 2},
        {"rectangle_in_circle", {-3, -4, 3, 4, 0, 0, 5}, 1},  // corners on the circle
        {"rectangle_in_circle", {-3, -4, 3, 5, 0, 0, 5}, 2},
        {"rectangle_in_circle", {6, 0, 8, 1, 0, 0, 5}, 0},
    };
    // The results are small whole numbers held as doubles, so exact comparison is right. The trace
    // names the built-in, as all the rows fail on the same line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call(c.name, c.args).Real(), c.expected);
    }
}

// Random shapes against Shapely. Each case is one line of numbers; the
// oracle answers one number a line, or "skip" where the built-in's rule for
// an edge has no Shapely predicate (a point on the triangle edge opposite
// the first vertex, a rectangle corner on a triangle's boundary, shapes that
// only touch a triangle, a corner exactly on the circle).
const char* const kOracle = R"(
import sys, math
from shapely.geometry import Point, Polygon, LineString, box
for line in sys.stdin:
    kind, *v = line.split()
    v = [float(x) for x in v]
    if kind == 'pr':
        px, py, x1, y1, x2, y2 = v
        print(int(box(x1, y1, x2, y2).covers(Point(px, py))))
    elif kind == 'pc':
        px, py, cx, cy, r = v
        print(int(Point(px, py).distance(Point(cx, cy)) <= r))
    elif kind == 'pt':
        px, py, x1, y1, x2, y2, x3, y3 = v
        t = Polygon([(x1, y1), (x2, y2), (x3, y3)])
        p = Point(px, py)
        if t.area == 0: print(0)
        elif t.contains(p): print(1)
        elif LineString([(x2, y2), (x3, y3)]).intersects(p): print('skip')
        elif t.touches(p): print(1)
        else: print(0)
    elif kind == 'rr':
        s = box(min(v[0], v[2]), min(v[1], v[3]), max(v[0], v[2]), max(v[1], v[3]))
        d = box(min(v[4], v[6]), min(v[5], v[7]), max(v[4], v[6]), max(v[5], v[7]))
        print(1 if d.covers(s) else 2 if s.intersects(d) else 0)
    elif kind == 'rt':
        sx1, sy1, sx2, sy2, x1, y1, x2, y2, x3, y3 = v
        t = Polygon([(x1, y1), (x2, y2), (x3, y3)])
        r = box(min(sx1, sx2), min(sy1, sy2), max(sx1, sx2), max(sy1, sy2))
        corners = [Point(sx1, sy1), Point(sx2, sy1), Point(sx2, sy2), Point(sx1, sy2)]
        if t.area == 0 or any(t.boundary.intersects(c) for c in corners): print('skip')
        elif all(t.contains(c) for c in corners): print(1)
        elif r.intersection(t).area > 0: print(2)
        elif r.disjoint(t): print(0)
        else: print('skip')
    elif kind == 'rc':
        sx1, sy1, sx2, sy2, cx, cy, r = v
        c = Point(cx, cy)
        corners = [Point(sx1, sy1), Point(sx2, sy1), Point(sx2, sy2), Point(sx1, sy2)]
        d = box(sx1, sy1, sx2, sy2).distance(c)
        if any(abs(p.distance(c) - r) < 1e-9 for p in corners) or abs(d - r) < 1e-9: print('skip')
        elif d > r: print(0)
        elif all(p.distance(c) <= r for p in corners): print(1)
        else: print(2)
)";

// Works in three passes: draw all the rows, send them to one Python process as text, then call the
// built-ins and compare in the same order. Rows and answers are paired only by position.
TEST_F(GameGeometry, RandomShapesMatchShapely) {
    struct Row {
        const char* kind;
        const char* name;
        std::vector<double> args;
    };
    std::vector<Row> rows;
    // A fixed seed makes each run of one build meet the same shapes, so a failure can be repeated.
    // The standard leaves the method of uniform_int_distribution open, so another standard library
    // may draw other shapes.
    std::mt19937 rng(11);
    // Both bounds are included, and the result is a whole number held as a double.
    auto n = [&rng](int lo, int hi) { return double(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    // Six rows a round give 2400 rows in all.
    for (int i = 0; i < 400; ++i) {
        const double a = n(0, 8), b = n(0, 8);
        // The second corner is the first plus 1 to 6, so the corners are in ascending order. The
        // built-in does not reorder them while the oracle's box would accept either order, so
        // swapped corners would make the two disagree.
        rows.push_back({"pr", "point_in_rectangle", {n(-1, 9), n(-1, 9), a, b, a + n(1, 6), b + n(1, 6)}});
        // The radius may be 0. Then only a point equal to the centre is inside, which the oracle's
        // distance <= r answers the same way.
        rows.push_back({"pc", "point_in_circle", {n(-6, 6), n(-6, 6), n(-2, 2), n(-2, 2), n(0, 5)}});
        // The vertices are drawn freely, so some triangles have no area. The oracle answers 0 for
        // those, as the degenerate row of the edge case table does.
        rows.push_back(
            {"pt", "point_in_triangle", {n(0, 8), n(0, 8), n(0, 8), n(0, 8), n(0, 8), n(0, 8), n(0, 8), n(0, 8)}});
        // Corners in either order, never of zero size.
        auto other = [&n](double v) { return v + (n(0, 1) ? 1 : -1) * n(1, 5); };
        // Each of these is one corner, and other() steps 1 to 5 away from it to either side. From
        // 3 the opposite corner lies in -2..2 or 4..8, so both orders of corners reach the
        // built-in's normalising.
        const double c = n(0, 8), d = n(0, 8), e = n(0, 8), f = n(0, 8);
        rows.push_back({"rr", "rectangle_in_rectangle", {c, d, other(c), other(d), e, f, other(e), other(f)}});
        // The triangle and the circle rows share this first corner, and each draws its own width
        // and height of 1 to 4.
        const double sx = n(0, 8), sy = n(0, 8);
        rows.push_back(
            {"rt",
             "rectangle_in_triangle",
             {sx, sy, sx + n(1, 4), sy + n(1, 4), n(0, 10), n(0, 10), n(0, 10), n(0, 10), n(0, 10), n(0, 10)}});
        // A radius of 0 is possible here too. With the centre inside the rectangle the distance is
        // 0 and equals the radius, so the oracle skips the row.
        rows.push_back({"rc", "rectangle_in_circle", {sx, sy, sx + n(1, 4), sy + n(1, 4), n(0, 8), n(0, 8), n(0, 6)}});
    }
    // One line a row: the kind, which picks the oracle's branch, then the numbers in the
    // built-in's argument order. std::to_string keeps six decimals, which loses nothing on whole
    // numbers.
    std::string input;
    for (const Row& r : rows) {
        input += r.kind;
        for (double v : r.args) input += " " + std::to_string(v);
        input += "\n";
    }
    const kvtest::PythonResult oracle = kvtest::RunPython(kOracle, input, {}, true);
    // Fatal, with the output shown: after a failed script the answers could not be paired with the
    // rows.
    ASSERT_EQ(oracle.status, 0) << oracle.out;
    std::istringstream answers(oracle.out);
    int checked = 0;
    for (const Row& r : rows) {
        std::string expected;
        // The answer is read before the skip test, because a skipped row has its own line too.
        // Passing over a row without reading would shift all later answers by one.
        ASSERT_TRUE(answers >> expected) << "oracle output ends early";
        if (expected == "skip") continue;
        std::vector<V> args(r.args.begin(), r.args.end());
        const double got = Call(r.name, args).Real();
        // The cast to int only shortens the message; the drawn arguments are all whole.
        std::string shown;
        for (double v : r.args) shown += std::to_string(int(v)) + " ";
        EXPECT_EQ(got, std::stod(expected)) << r.name << "(" << shown << ")";
        ++checked;
    }
    // Keeps the test from passing by skipping. The kinds pr, pc and rr have no skip and give 1200
    // checks, so more than 800 of the other 1200 rows must be checked as well.
    EXPECT_GT(checked, 2000);
}

}  // namespace
