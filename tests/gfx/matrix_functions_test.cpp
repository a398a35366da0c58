// The matrix, light and gpu_ state built-ins, with numpy as the matrix oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_native.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/transforms.h"
#include "runtime/script/object/struct_model.h"
#include "tests/support/gfx_builtin_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"

using namespace gfxtest;

namespace {

using MatrixTest = FormatBuiltins;

// Builds a script array from literal numbers; the tests use it mostly for arrays of a wrong
// length.
V Arr(std::initializer_list<double> values) {
    V array = V::Array({});
    int i = 0;
    for (double d : values) {
        V item(d);
        SET_RValue_Array(&array.v, &item.v, nullptr, i++);
    }
    return array;
}

// The same for a list whose length is known only at run time, such as a matrix returned by an
// earlier call that is fed into the next one.
V FromNumbers(const std::vector<double>& values) {
    V array = V::Array({});
    for (size_t i = 0; i < values.size(); ++i) {
        V item(values[i]);
        SET_RValue_Array(&array.v, &item.v, nullptr, int(i));
    }
    return array;
}

// Sixteen numbers row by row. Points are row vectors, so a translation sits in the last row,
// elements 12 to 14.
std::vector<double> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Reads one operation with its numbers per input line and prints one line of results for each, in
// the same order. Vectors multiply from the left, so in build a point is rotated about y, x and z,
// then scaled, then moved. For fov the first two numbers are the vertical angle in degrees and the
// aspect, not a width and height.
const char* const kOracle = R"PY(
import sys, numpy as np
def rot(axis, deg):
    a = np.float32(deg) * np.float32(0.017453292); c, s = np.cos(a), np.sin(a)
    m = np.identity(4)
    if axis == 'x': m[1,1], m[1,2], m[2,1], m[2,2] = c, -s, s, c
    if axis == 'y': m[0,0], m[0,2], m[2,0], m[2,2] = c, s, -s, c
    if axis == 'z': m[0,0], m[0,1], m[1,0], m[1,1] = c, -s, s, c
    return m
def build(x, y, z, xr, yr, zr, xs, ys, zs):
    t = np.identity(4); t[3,:3] = [x, y, z]
    return rot('y', yr) @ rot('x', xr) @ rot('z', zr) @ np.diag([xs, ys, zs, 1]) @ t
def norm(v): return v / np.linalg.norm(v)
def lookat(e, a, u):
    e, a, u = map(np.array, (e, a, u)); z = norm(a - e); x = norm(np.cross(u, z)); y = np.cross(z, x)
    m = np.identity(4); m[:3,0], m[:3,1], m[:3,2] = x, y, z; m[3,:3] = [-x @ e, -y @ e, -z @ e]
    return m
def proj(kind, w, h, n, f):
    m = np.zeros((4, 4))
    if kind == 'ortho': m[0,0], m[1,1], m[2,2], m[3,2], m[3,3] = 2/w, 2/h, 1/(f-n), n/(n-f), 1
    else:
        if kind == 'persp': m[0,0], m[1,1] = 2*n/w, 2*n/h
        else:
            y = 1/np.tan(w * 0.017453292 / 2); m[0,0], m[1,1] = y / h, y
        m[2,2], m[2,3], m[3,2] = f/(f-n), 1, -n*f/(f-n)
    return m
for line in sys.stdin:
    op, *v = line.split(); v = list(map(float, v))
    if op == 'build': r = build(*v)
    elif op == 'lookat': r = lookat(v[0:3], v[3:6], v[6:9])
    elif op in ('ortho', 'persp', 'fov'): r = proj(op, *v)
    elif op == 'multiply': r = build(*v[0:9]) @ build(*v[9:18])
    elif op == 'inverse': r = np.linalg.inv(build(*v))
    elif op == 'transform': r = np.array(v[9:13]) @ build(*v[0:9])
    print(' '.join('%.9g' % x for x in np.asarray(r).flatten()))
)PY";

// Angles are turned into radians with the single-precision factor
// 0.017453292 (as the world matrices are), which for some whole degrees gives
// another float than a double-precision pi / 180 would.
TEST_F(MatrixTest, BuildTurnsDegreesWithTheSinglePrecisionFactor) {
    int differing = 0;
    for (int degrees = 1; degrees < 360; ++degrees) {
        // The angle is negated before the sine and cosine are taken, which is why element 4 is
        // expected as -sin(a), the sine of the positive angle.
        const float a = -float(degrees) * 0.017453292f;
        const float other = float(-double(degrees) * (3.14159265358979323846 / 180.0));
        if (a != other) ++differing;
        // Only the z rotation is set, with no offset and scale 1, so elements 0 and 4 are the bare
        // cosine and sine.
        std::vector<V> args = {V(0.0), V(0.0), V(0.0), V(0.0), V(0.0), V(double(degrees)), V(1.0), V(1.0), V(1.0)};
        const std::vector<double> m = Numbers(kvtest::CallBuiltin("matrix_build", args));
        ASSERT_EQ(m.size(), 16u);
        // Compared exactly, not within a tolerance: the two conversions differ only in the last
        // bits of a float, which a tolerance would hide.
        EXPECT_EQ(m[0], double(std::cos(a))) << degrees;
        EXPECT_EQ(m[4], double(-std::sin(a))) << degrees;
    }
    EXPECT_GT(differing, 0);  // the two conversions are told apart
}

// Each call's result goes into actual while the same operation is written as a line of input. One
// Python run then answers all lines, so result number n must match output line n; a new case has
// to add to both, in the same order.
TEST_F(MatrixTest, BuildersAndArithmeticAgainstNumpy) {
    // The first rows try translation and each rotation axis alone; the last two mix everything,
    // with a negative scale in one. No scale is zero, so each of these matrices can be inverted
    // below.
    const std::vector<std::vector<double>> builds = {
        {10, 20, 30, 0, 0, 0, 1, 1, 1}, {1, -2, 3, 30, 0, 0, 1, 1, 1}, {0, 0, 0, 0, 45, 0, 2, 1, 1},
        {0, 0, 0, 0, 0, 60, 1, 1, 1},   {5, 6, 7, 10, 20, 30, 1, 2, 3}, {-4, 2, 9, -75, 130, 200, 0.5, 3, -1}};
    std::ostringstream input;
    std::vector<std::vector<double>> actual;
    auto args = [](const std::vector<double>& v) {
        std::vector<V> a;
        for (double d : v) a.emplace_back(d);
        return a;
    };
    // Every number gets a leading space, so the text can follow the operation name or another list
    // directly. The stream prints six significant digits, so case values need to fit in that to
    // reach Python unchanged.
    auto text = [](const std::vector<double>& v) {
        std::ostringstream o;
        for (double d : v) o << ' ' << d;
        return o.str();
    };
    for (const auto& b : builds) {
        std::vector<V> a = args(b);
        input << "build" << text(b) << '\n';
        actual.push_back(Numbers(kvtest::CallBuiltin("matrix_build", a)));
    }
    // Eye, target and up vector. The second case looks askew with an up vector that is neither of
    // unit length nor at right angles to the view, so the builder has to correct it.
    const std::vector<std::vector<double>> lookats = {{0, 0, -10, 0, 0, 0, 0, 1, 0}, {3, 4, 5, -1, 2, 0, 0.2, 1, 0.1}};
    for (const auto& l : lookats) {
        std::vector<V> a = args(l);
        input << "lookat" << text(l) << '\n';
        actual.push_back(Numbers(kvtest::CallBuiltin("matrix_build_lookat", a)));
    }
    const std::pair<const char*, const char*> projections[] = {{"ortho", "matrix_build_projection_ortho"},
                                                               {"persp", "matrix_build_projection_perspective"},
                                                               {"fov", "matrix_build_projection_perspective_fov"}};
    for (const auto& [op, name] : projections) {
        const std::vector<double> p = {640, 480, 1, 32000};
        const std::vector<double> q = {60, 1.5, 0.1, 100};
        // Both sets go to all three builders, so fov also gets 640 as an angle; the oracle puts it
        // through the same formula, so the results still have to agree.
        for (const auto& v : {p, q}) {
            std::vector<V> a = args(v);
            input << op << text(v) << '\n';
            actual.push_back(Numbers(kvtest::CallBuiltin(name, a)));
        }
    }
    // The builds were pushed first, so actual[i] is the matrix of builds[i]. The results of
    // matrix_build are passed on here, while the oracle builds its own from the same nine numbers.
    for (size_t i = 0; i + 1 < builds.size(); ++i) {
        input << "multiply" << text(builds[i]) << text(builds[i + 1]) << '\n';
        actual.push_back(Numbers(Call("matrix_multiply", {FromNumbers(actual[i]), FromNumbers(actual[i + 1])})));
        input << "inverse" << text(builds[i + 1]) << '\n';
        actual.push_back(Numbers(Call("matrix_inverse", {FromNumbers(actual[i + 1])})));
        input << "transform" << text(builds[i]) << " 1.5 -2 3 0.5\n";
        // The four vertex values must be the same as in the text line above. Because w is passed,
        // four numbers come back, as from the oracle.
        actual.push_back(Numbers(Call("matrix_transform_vertex", {FromNumbers(actual[i]), 1.5, -2, 3, 0.5})));
    }
    std::istringstream expected(kvtest::Python(kOracle, input.str()));
    std::string line;
    for (size_t row = 0; row < actual.size(); ++row) {
        ASSERT_TRUE(std::getline(expected, line)) << row;
        std::istringstream numbers(line);
        std::vector<double> want;
        for (double d; numbers >> d;) want.push_back(d);
        // A differing length ends the test here, before the loop below would index past the
        // shorter list.
        ASSERT_EQ(actual[row].size(), want.size()) << "row " << row;
        // The tolerance is 1e-4 for values up to 1 and grows with larger ones: an expected 30
        // allows 0.003. Single-precision results could not keep a fixed 1e-4 for large elements.
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(actual[row][k], want[k], 1e-4 * std::max(1.0, std::fabs(want[k]))) << "row " << row << " element " << k;
    }
}

// Covers what matrix built-ins accept and return: the stored precision, the optional result array,
// and how bad arguments are reported without changing the caller's arrays.
TEST_F(MatrixTest, SetGetResultArraysAndErrors) {
    const std::vector<double> m = {1.1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1};
    Call("matrix_set", {2, FromNumbers(m)});
    const std::vector<double> got = Numbers(Call("matrix_get", {2}));
    // Matrices are held in single precision, so 1.1 comes back as the nearest float widened to
    // double and not as 1.1 itself.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(got[size_t(i)], double(float(m[size_t(i)])));
    EXPECT_EQ(ErrorOf([] { Call("matrix_get", {3}); }), "Illegal matrix type");
    // Two separate checks: a value that is no array gets this message, while an array of the wrong
    // length gets the one below.
    EXPECT_EQ(ErrorOf([] { Call("matrix_set", {0, 5}); }), "Illegal argument type, expecting matrix");
    EXPECT_EQ(ErrorOf([] { Call("matrix_set", {0, Arr({1, 2})}); }), "Illegal matrix");

    // A result array is written in place; a wrong one keeps its contents.
    V into = FromNumbers(std::vector<double>(16, 7));
    // With a tenth argument the matrix goes into that array and the call returns undefined.
    // Element 12 is the x offset, so it turns from 7 into 1.
    EXPECT_EQ(Call("matrix_build", {1, 2, 3, 0, 0, 0, 1, 1, 1, into}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Numbers(into)[12], 1);
    V short15 = FromNumbers(std::vector<double>(15, 7));
    EXPECT_EQ(ErrorOf([&] { Call("matrix_build", {1, 2, 3, 0, 0, 0, 1, 1, 1, short15}); }),
              "matrix_build::Illegal result matrix, expecting an array with 16 elements");
    // The length is checked before anything is written: the first element would be 1 if the matrix
    // had been stored in part.
    EXPECT_EQ(Numbers(short15)[0], 7);
    EXPECT_EQ(ErrorOf([] { Call("matrix_build", {1, 2}); }), "matrix_build::Illegal argument count expected 9 or 10 got 2");
    EXPECT_EQ(ErrorOf([] { Call("matrix_build_projection_perspective", {0, 1, 1, 2}); }),
              "matrix_build_projection_perspective() - can't have width or height of zero");

    // Singular: undefined, result array untouched.
    std::vector<double> singular = Identity();
    // Elements 4 to 7 form the second row; with 4 and 5 cleared the whole row is zero and the
    // determinant is 0.
    singular[4] = singular[5] = 0;
    V kept = FromNumbers(std::vector<double>(16, 9));
    EXPECT_EQ(Call("matrix_inverse", {FromNumbers(singular)}).Kind(), uint32_t(VALUE_UNDEFINED));
    Call("matrix_inverse", {FromNumbers(singular), kept});
    EXPECT_EQ(Numbers(kept)[0], 9);

    // Transform: w taken as 1 with four arguments; undefined w is 1.
    EXPECT_EQ(Numbers(Call("matrix_transform_vertex", {FromNumbers(Identity()), 1, 2, 3})), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Numbers(Call("matrix_transform_vertex", {FromNumbers(Identity()), 1, 2, 3, V()})),
              (std::vector<double>{1, 2, 3, 1}));
    // A matrix of other than 16 elements is refused, never read past.
    EXPECT_EQ(ErrorOf([] { Call("matrix_transform_vertex", {Arr({1, 2, 3}), 1, 2, 3}); }),
              "matrix_transform_vertex: Illegal matrix expected array with 16 elements");
    EXPECT_EQ(ErrorOf([] { Call("matrix_multiply", {Arr({1}), Arr({1})}); }), "Illegal matrix expected array with 16 elements");
}

// Checks the order in which a push multiplies, the limit of 50 entries, and what the stack holds
// once it is emptied.
TEST_F(MatrixTest, ScriptMatrixStack) {
    std::vector<double> t = Identity();
    t[12] = 1;
    std::vector<double> s = Identity();
    s[0] = s[5] = s[10] = 2;
    Call("matrix_stack_push", {FromNumbers(t)});
    Call("matrix_stack_push", {FromNumbers(s)});
    // The top holds s x t: the point 0 moves by t after scaling: (1, 0, 0).
    EXPECT_EQ(Numbers(Call("matrix_stack_top"))[12], 1);
    // The two matrices pushed above would count towards the limit, so they are cleared before
    // exactly 50 are pushed.
    Call("matrix_stack_clear");
    for (int i = 0; i < 50; ++i) Call("matrix_stack_push");
    EXPECT_EQ(ErrorOf([] { Call("matrix_stack_push"); }), "matrix_stack_push() - stack is full");
    // 49 pops leave one entry, so the stack is not yet empty; the pop after the check removes the
    // last one.
    for (int i = 0; i < 49; ++i) Call("matrix_stack_pop");
    EXPECT_EQ(Call("matrix_stack_is_empty").Real(), 0);
    Call("matrix_stack_pop");
    EXPECT_EQ(Call("matrix_stack_is_empty").Real(), 1);
    // The stack is empty at this point, and setting its top is still allowed. After the following
    // pop the top reads as identity again.
    Call("matrix_stack_set", {FromNumbers(s)});
    Call("matrix_stack_pop");
    EXPECT_EQ(Numbers(Call("matrix_stack_top")), Identity());
    EXPECT_EQ(ErrorOf([] { Call("matrix_stack_set", {Arr({1})}); }), "matrix_stack_set() - Illegal matrix");
}

TEST_F(MatrixTest, Lights) {
    // Colours are returned as unsigned 32-bit numbers with full alpha: 4278190080 is 0xFF000000,
    // opaque black.
    EXPECT_EQ(Call("draw_light_get_ambient").Real(), 4278190080.0);
    Call("draw_light_define_direction", {0, 0, 0, 2, 0xFFFFFF});
    // The first number is the enabled flag and the second tells the kind of light, 0 for a
    // direction and 1 for a point. The direction (0, 0, 2) comes back as (0, 0, 1), so it is
    // normalised when defined.
    EXPECT_EQ(Numbers(Call("draw_light_get", {0})), (std::vector<double>{0, 0, 0, 0, 1, 1, 4294967295.0}));
    Call("draw_light_define_point", {3, 1, 2, 3, 50, 0x0000FF});
    Call("draw_light_enable", {3, true});
    // Now enabled and a point light: position 1, 2, 3 and range 50 come back as given, and red
    // 0x0000FF has gained full alpha.
    EXPECT_EQ(Numbers(Call("draw_light_get", {3})), (std::vector<double>{1, 1, 1, 2, 3, 50, double(0xFF0000FFu)}));
    // Each light has one bit in the flags, so light 3 is 1 << 3 = 8.
    EXPECT_EQ(g_LightFlags & 8u, 8u);  // the back end's copy follows
    // The two values lie just outside the range on either side.
    for (int bad : {8, -1})
        EXPECT_EQ(ErrorOf([bad] { Call("draw_light_enable", {bad, true}); }),
                  "Light index out of range - must be between 0 and 7 (inclusive)");
    Call("draw_set_lighting", {true});
    EXPECT_EQ(Call("draw_get_lighting").Real(), 1);
    Call("draw_set_lighting", {false});
}

// ---- gpu_ states ------------------------------------------------------------------

TEST_F(MatrixTest, BlendPresetsAndEquationsReadBack) {
    // The value set, then the value read back. Preset 5 reads back as 1, and preset 4 as -1, the
    // answer also given below for factors that match no preset.
    const std::pair<int, int> presets[] = {{1, 1}, {5, 1}, {4, -1}, {0, 0}, {3, 3}};
    for (auto [set, get] : presets) {
        Call("gpu_set_blendmode", {set});
        EXPECT_EQ(Call("gpu_get_blendmode").Real(), get) << set;
    }
    Call("gpu_set_blendmode_ext_sepalpha", {5, 6, 2, 2});
    EXPECT_EQ(Call("gpu_get_blendmode").Real(), -1);
    Call("gpu_set_blendequation", {3});
    EXPECT_EQ(Call("gpu_get_blendequation").Real(), 3);
    // An unknown equation does not leave the 3 from above in place: it reads back as 1.
    Call("gpu_set_blendequation", {9});
    EXPECT_EQ(Call("gpu_get_blendequation").Real(), 1);
    Call("gpu_set_blendequation_sepalpha", {2, 5});
    EXPECT_EQ(Numbers(Call("gpu_get_blendequation_sepalpha")), (std::vector<double>{2, 5}));
}

// The setters differ in how strict they are: some raise an error, some print a message or ignore
// the call, and some store what they are given. Scripts can see these differences, so each is
// pinned down here.
TEST_F(MatrixTest, StateSettersCheckTheirValues) {
    for (int bad : {0, 9})
        EXPECT_EQ(ErrorOf([bad] { Call("gpu_set_stencil_func", {bad}); }),
                  "Invalid argument cmp_func - should be one of the cmpfunc_* constants");
    // Unlike the stencil function above, the depth function is not range-checked, and 9 reads back
    // as it was set.
    Call("gpu_set_zfunc", {9});
    EXPECT_EQ(Call("gpu_get_zfunc").Real(), 9);
    // The number is stored as it is, not reduced to 0 or 1, while the depth write flag below is
    // turned into a truth value: 0.7 gives 1 and is not cut to 0.
    Call("gpu_set_blendenable", {2});
    EXPECT_EQ(g_States.GetRenderState(eRS_AlphaBlendEnable), 2u);
    Call("gpu_set_zwriteenable", {0.7});
    EXPECT_EQ(g_States.GetRenderState(eRS_ZWriteEnable), 1u);
    // -1 sets all 32 bits, and the getter returns them as an unsigned number.
    Call("gpu_set_stencil_read_mask", {-1});
    EXPECT_EQ(Call("gpu_get_stencil_read_mask").Real(), 4294967295.0);

    Call("gpu_set_tex_max_aniso", {4});
    // 17 is refused with a console message and not an error, so the script runs on and all eight
    // stages keep the 4 set just before.
    Call("gpu_set_tex_max_aniso", {17});
    EXPECT_NE(dbg.text.find("gpu_set_tex_max_aniso() - value must be between 1 and 16"), std::string::npos);
    for (int stage = 0; stage < 8; ++stage) EXPECT_EQ(g_States.GetSamplerState(stage, eSamp_MaxAniso), 4u);
    Call("gpu_set_texfilter", {false});
    // Stages run from 0 to 7, so 8 is one past the end.
    Call("gpu_set_tex_filter_ext", {8, true});  // ignored
    Call("gpu_set_tex_filter_ext", {2, true});
    EXPECT_EQ(Call("gpu_get_tex_filter_ext", {2}).Real(), 1);
    // The getter without a stage still gives 0, although stage 2 has just been switched on.
    EXPECT_EQ(Call("gpu_get_tex_filter").Real(), 0);
    EXPECT_EQ(ErrorOf([] { Call("gpu_get_tex_max_mip", {1}); }), "gpu_get_texmaxmip() - shouldn't take any parameters");

    Call("gpu_set_fog", {true, 0x0000FF, 10, 20});
    // Switching fog off changes the flag alone: the colour, 30 and 40 of this call are dropped,
    // and the values of the call before are read back. 4278190335 is 0xFF0000FF, red with full
    // alpha.
    Call("gpu_set_fog", {false, 0xFF, 30, 40});
    EXPECT_EQ(Numbers(Call("gpu_get_fog")), (std::vector<double>{0, 4278190335.0, 10, 20}));
    Call("gpu_set_colourwriteenable", {Arr({1, 0, 1, 0})});
    // One bit per channel, red lowest: red and blue on gives 1 + 4 = 5. The setter is called by
    // one spelling and the getter by the other, so both must reach the same state.
    EXPECT_EQ(g_States.GetRenderState(eRS_ColorWriteEnable), 5u);
    EXPECT_EQ(Numbers(Call("gpu_get_colorwriteenable")), (std::vector<double>{1, 0, 1, 0}));
    EXPECT_EQ(ErrorOf([] { Call("gpu_set_fog", {Arr({1, 2})}); }), "gpu_set_fog() - invalid array (must be 4 values)");

    Call("gpu_set_sprite_cull", {false});
    // The global holds the opposite of the script's setting: culling off means the ignore flag is
    // on.
    EXPECT_TRUE(g_SpriteIgnoreCull);
    EXPECT_EQ(Call("gpu_get_sprite_cull").Real(), 0);
    Call("gpu_set_sprite_cull", {true});
    Call("gpu_set_depth", {-20000});
    EXPECT_EQ(Call("gpu_get_depth").Real(), -20000);
    // The depth is a global that outlives this test, so it is put back to 0.
    GR_Depth = 0;
}

TEST_F(MatrixTest, StateMapsRoundTrip) {
    // Two values unlike those set after the capture, one for a single stage and one global, so
    // that the map has something to bring back.
    Call("gpu_set_tex_mip_bias_ext", {5, 1.5});
    Call("gpu_set_stencil_ref", {42});
    const int map = int(Call("gpu_get_state").Real());
    // The map holds one entry for each saved state, so the count changes when a state is added to
    // or dropped from the set. The caller owns the map and destroys it below.
    EXPECT_EQ(GetDsMap(map)->Size(), 106);
    Call("gpu_set_tex_mip_bias_ext", {5, 0});
    Call("gpu_set_stencil_ref", {0});
    Call("gpu_set_state", {map});
    EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {5}).Real(), 1.5);
    EXPECT_EQ(Call("gpu_get_stencil_ref").Real(), 42);
    DestroyDsMap(map, true);

    // Numeric keys and unknown names are skipped; magfilter3 sets one stage.
    const int partial = CreateDsMap(2, "magfilter3", 1.0, nullptr, "nonsense", 5.0, nullptr);
    {
        // The map is reached directly here and not through a built-in, so the lock is taken by
        // hand. The inner block ends it before gpu_set_state is called.
        DS_AutoMutex lock;
        V key(7), value(1);
        GetDsMap(partial)->Add(&key.v, &value.v);
    }
    // Clears the filter on all stages, so that a 1 found afterwards can only come from the map.
    Call("gpu_set_texfilter", {false});
    Call("gpu_set_state", {partial});
    for (int stage = 0; stage < 8; ++stage)
        EXPECT_EQ(g_States.GetSamplerState(stage, eSamp_MagFilter), stage == 3 ? 1u : 0u) << stage;
    EXPECT_EQ(g_States.GetSamplerState(3, eSamp_MinFilter), 0u);
    DestroyDsMap(partial, true);

    // The stage is the digits after the key alone: a sign or a space before
    // them leaves no digits, which names stage 0; a huge stage is ignored.
    for (const char* key : {"magfilter-3", "magfilter 3", "magfilter"}) {
        // Needed on every pass, as the pass before has left stage 0 switched on.
        Call("gpu_set_texfilter", {false});
        // 99999999999 does not fit in 32 bits; if it wrapped round to a valid stage, one of the
        // min filter checks below would find a 1.
        const int odd = CreateDsMap(2, key, 1.0, nullptr, "minfilter99999999999", 1.0, nullptr);
        Call("gpu_set_state", {odd});
        for (int stage = 0; stage < 8; ++stage) {
            EXPECT_EQ(g_States.GetSamplerState(stage, eSamp_MagFilter), stage == 0 ? 1u : 0u) << key << " " << stage;
            EXPECT_EQ(g_States.GetSamplerState(stage, eSamp_MinFilter), 0u) << key << " " << stage;
        }
        DestroyDsMap(odd, true);
    }
    EXPECT_EQ(ErrorOf([] { Call("gpu_set_state", {999}); }), "gpu_set_state() - ds_map index is invalid");
}

TEST_F(MatrixTest, ScissorFromStructOrFourValues) {
    Call("gpu_set_scissor", {1, 2, 30, 40});
    V rect = Call("gpu_get_scissor");
    EXPECT_EQ(Member(rect, "w"), 30);
    // A struct without "h", and a lone number, change nothing.
    V partial;
    VXSetInstance(&partial.v);
    JS_GenericObjectConstructor(partial.v, nullptr, nullptr, 0, nullptr);
    // The 5 differs from the current x of 1, so a struct applied only in part would show in the
    // check below.
    partial.v.pObj->Add("x", 5.0, 0);
    Call("gpu_set_scissor", {partial});
    Call("gpu_set_scissor", {9});
    EXPECT_EQ(Member(Call("gpu_get_scissor"), "x"), 1);
    // The struct from the getter can be edited and handed back whole, since it has all the members
    // the setter asks for.
    rect.v.pObj->FindValue("x")->val = 8;
    Call("gpu_set_scissor", {rect});
    EXPECT_EQ(Member(Call("gpu_get_scissor"), "x"), 8);
}

// draw_texture_flush drops the GL copy of a texture (the next bind uploads it
// again) and keeps a render target; registering the family sets the draw
// colour to opaque white.
TEST_F(MatrixTest, TextureFlushAndTheDrawColourOfRegistration) {
    Texture* plain = Graphics::CreateTexture(2, 2, 0, 0, 6);
    Texture* target = Graphics::CreateTexture(4, 4, 0, 0x2, 6);
    // Binding uploads the texture and gives it a GL name. Without this its name could already be
    // -1, the mark for no GL copy, and the check after the flush would prove nothing.
    Graphics::SetTexture(0, plain);
    ASSERT_NE(plain->texture, uint32_t(-1));
    const int framebuffer = target->framebuffer;
    Call("draw_texture_flush");
    EXPECT_EQ(plain->texture, uint32_t(-1));
    EXPECT_EQ(target->framebuffer, framebuffer);
    Graphics::FreeTexture(plain);
    Graphics::FreeTexture(target);

    Stop();
    // Set to an odd colour between Stop and Start, so that the white found afterwards must come
    // from registering again.
    Draw_Color = 0x80112233u;
    Start();
    EXPECT_EQ(Draw_Color, 0xFFFFFFFFu);
}

// Each family's rows, in registration order (the fixture registers the 3D
// group, the vertex buffers, the shaders and the vertex formats in turn).
TEST_F(MatrixTest, RegistrationOrder) {
    // The lists must follow the function table row by row: a built-in added, moved or removed
    // there needs the same change at the same place here.
    const std::vector<std::vector<const char*>> families = {
        {
        "matrix_get", "matrix_set", "matrix_build_identity", "matrix_build", "matrix_build_lookat",
        "matrix_build_projection_ortho", "matrix_build_projection_perspective",
        "matrix_build_projection_perspective_fov", "matrix_multiply", "matrix_transform_vertex", "matrix_inverse",
        "draw_texture_flush", "draw_flush", "matrix_stack_push", "matrix_stack_pop", "matrix_stack_set",
        "matrix_stack_clear", "matrix_stack_top", "matrix_stack_is_empty", "gpu_set_sprite_cull",
        "gpu_set_stencil_enable", "gpu_set_stencil_func", "gpu_set_stencil_ref", "gpu_set_stencil_read_mask",
        "gpu_set_stencil_write_mask", "gpu_set_stencil_fail", "gpu_set_stencil_depth_fail", "gpu_set_stencil_pass",
        "gpu_set_blendenable", "gpu_set_depth", "gpu_set_ztestenable", "gpu_set_zfunc", "gpu_set_zwriteenable",
        "gpu_set_fog", "gpu_set_cullmode", "gpu_set_blendmode", "gpu_set_blendmode_ext",
        "gpu_set_blendmode_ext_sepalpha", "gpu_set_blendequation", "gpu_set_blendequation_sepalpha",
        "gpu_set_colorwriteenable", "gpu_set_colourwriteenable", "gpu_set_alphatestenable", "gpu_set_alphatestref",
        "gpu_set_texfilter", "gpu_set_texfilter_ext", "gpu_set_texrepeat", "gpu_set_texrepeat_ext",
        "gpu_set_tex_filter", "gpu_set_tex_filter_ext", "gpu_set_tex_repeat", "gpu_set_tex_repeat_ext",
        "gpu_set_tex_mip_filter", "gpu_set_tex_mip_filter_ext", "gpu_set_tex_mip_bias", "gpu_set_tex_mip_bias_ext",
        "gpu_set_tex_min_mip", "gpu_set_tex_min_mip_ext", "gpu_set_tex_max_mip", "gpu_set_tex_max_mip_ext",
        "gpu_set_tex_max_aniso", "gpu_set_tex_max_aniso_ext", "gpu_set_tex_mip_enable", "gpu_set_tex_mip_enable_ext",
        "gpu_get_sprite_cull", "gpu_get_stencil_enable", "gpu_get_stencil_func", "gpu_get_stencil_ref",
        "gpu_get_stencil_read_mask", "gpu_get_stencil_write_mask", "gpu_get_stencil_fail",
        "gpu_get_stencil_depth_fail", "gpu_get_stencil_pass", "gpu_get_blendenable", "gpu_get_depth",
        "gpu_get_ztestenable", "gpu_get_zfunc", "gpu_get_zwriteenable", "gpu_get_fog", "gpu_get_cullmode",
        "gpu_get_blendmode", "gpu_get_blendmode_ext", "gpu_get_blendmode_ext_sepalpha", "gpu_get_blendmode_src",
        "gpu_get_blendmode_dest", "gpu_get_blendmode_srcalpha", "gpu_get_blendmode_destalpha",
        "gpu_get_blendequation", "gpu_get_blendequation_sepalpha", "gpu_get_colorwriteenable",
        "gpu_get_colourwriteenable", "gpu_get_alphatestenable", "gpu_get_alphatestref", "gpu_get_texfilter",
        "gpu_get_texfilter_ext", "gpu_get_texrepeat", "gpu_get_texrepeat_ext", "gpu_get_tex_filter",
        "gpu_get_tex_filter_ext", "gpu_get_tex_repeat", "gpu_get_tex_repeat_ext", "gpu_get_tex_mip_filter",
        "gpu_get_tex_mip_filter_ext", "gpu_get_tex_mip_bias", "gpu_get_tex_mip_bias_ext", "gpu_get_tex_min_mip",
        "gpu_get_tex_min_mip_ext", "gpu_get_tex_max_mip", "gpu_get_tex_max_mip_ext", "gpu_get_tex_max_aniso",
        "gpu_get_tex_max_aniso_ext", "gpu_get_tex_mip_enable", "gpu_get_tex_mip_enable_ext", "gpu_push_state",
        "gpu_pop_state", "gpu_get_state", "gpu_set_state", "gpu_set_scissor", "gpu_get_scissor",
        "draw_light_define_ambient", "draw_light_define_direction", "draw_light_define_point", "draw_light_enable",
        "draw_set_lighting", "draw_light_get_ambient", "draw_light_get", "draw_get_lighting",
        },
        {
        "vertex_create_buffer", "vertex_create_buffer_ext", "vertex_delete_buffer", "vertex_begin", "vertex_end",
        "vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color", "vertex_argb", "vertex_texcoord",
        "vertex_normal", "vertex_float1", "vertex_float2", "vertex_float3", "vertex_float4", "vertex_ubyte4",
        "vertex_submit", "vertex_submit_ext", "vertex_freeze", "vertex_get_number", "vertex_get_buffer_size",
        "vertex_buffer_exists", "vertex_create_buffer_from_buffer", "vertex_create_buffer_from_buffer_ext",
        "vertex_update_buffer_from_buffer", "vertex_update_buffer_from_vertex",
        },
        {
        "shader_set", "shader_get_name", "shader_reset", "shader_current", "shader_get_uniform",
        "shader_get_sampler_index", "shader_set_uniform_i", "shader_set_uniform_i_array", "shader_set_uniform_f",
        "shader_set_uniform_f_array", "shader_set_uniform_f_buffer", "shader_set_uniform_matrix",
        "shader_set_uniform_matrix_array", "shader_is_compiled", "shaders_are_supported", "texture_set_stage",
        "texture_get_texel_width", "texture_get_texel_height",
        },
        {
        "vertex_format_begin", "vertex_format_add_position", "vertex_format_add_position_3d",
        "vertex_format_add_colour", "vertex_format_add_color", "vertex_format_add_normal",
        "vertex_format_add_textcoord", "vertex_format_add_texcoord", "vertex_format_add_custom", "vertex_format_end",
        "vertex_format_delete", "vertex_format_get_info", "vertex_format_exists",
        }};
    // The index is looked up once and then runs on through all the lists without a restart, so
    // each family must follow the one before with no other row between them.
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("matrix_get", &index));
    for (const auto& family : families)
        for (const char* name : family) {
            // Stops at the first difference, because one extra or absent row shifts all the names
            // after it.
            ASSERT_EQ(std::string(GetFunctionName(&the_functions[index])), name) << index;
            ++index;
        }
    // Counts the list itself, so dropping a name from both the table and the list is noticed too.
    EXPECT_EQ(families[0].size(), 127u);
    // Paired names share one function.
    int a = -1, b = -1;
    Code_Function_Find("gpu_set_tex_filter_ext", &a);
    Code_Function_Find("gpu_set_texfilter_ext", &b);
    // The names have rows of their own in the table, but both rows must hold the same routine, so
    // the two spellings cannot drift apart.
    EXPECT_EQ(the_functions[a].f_routine, the_functions[b].f_routine);
}

}  // namespace
