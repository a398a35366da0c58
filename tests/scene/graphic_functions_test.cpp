// The graphics registration table: 332 names, counts and places, third in
// the start-up order; and the display and window built-ins over a fake
// platform window.
#include "runtime/draw/scene/graphic_functions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/draw/scene/display_functions.h"
#include "runtime/draw/scene/window_region.h"
#include "tests/support/all_builtins.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::ErrorOf;
using builtintest::V;

namespace {

// Registration order: name and argument count (v: any number).
const char* const kExpected =
    "display_get_width:0 display_get_height:0 display_get_frequency:0 display_get_orientation:0 display_reset:2 "
    "display_mouse_get_x:0 display_mouse_get_y:0 display_mouse_set:2 draw_enable_drawevent:1 "
    "display_set_windows_alternate_sync:1 display_set_ui_visibility:1 display_set_timing_method:1 "
    "display_get_timing_method:0 display_set_sleep_margin:1 display_get_sleep_margin:0 window_set_visible:1 "
    "window_get_visible:0 window_set_fullscreen:1 window_get_fullscreen:0 window_set_showicons:1 "
    "window_get_showicons:0 window_set_stayontop:1 window_get_stayontop:0 window_set_sizeable:1 "
    "window_get_sizeable:0 window_set_showborder:1 window_get_showborder:0 window_set_caption:1 "
    "window_get_caption:0 window_set_cursor:1 window_get_cursor:0 window_set_color:1 window_set_colour:1 "
    "window_get_color:0 window_get_colour:0 window_enable_borderless_fullscreen:1 "
    "window_get_borderless_fullscreen:0 window_set_min_width:1 window_set_max_width:1 window_set_min_height:1 "
    "window_set_max_height:1 window_set_position:2 window_set_size:2 window_set_rectangle:4 window_center:0 "
    "window_default:0 window_get_x:0 window_get_y:0 window_get_width:0 window_get_height:0 "
    "window_get_visible_rects:4 window_minimise:0 window_minimize:0 window_restore:0 window_mouse_get_x:0 "
    "window_mouse_get_y:0 window_mouse_set:2 window_mouse_set_locked:1 window_mouse_get_locked:0 "
    "window_mouse_get_delta_x:0 window_mouse_get_delta_y:0 window_view_mouse_get_x:1 window_view_mouse_get_y:1 "
    "window_view_mouse_set:3 window_views_mouse_get_x:0 window_views_mouse_get_y:0 window_views_mouse_set:2 "
    "screen_save:1 screen_save_part:5 draw_getpixel:2 draw_getpixel_ext:2 draw_set_color:1 draw_set_colour:1 "
    "draw_set_alpha:1 draw_get_color:0 draw_get_colour:0 draw_get_alpha:0 make_color_rgb:3 make_colour_rgb:3 "
    "make_color_hsv:3 make_colour_hsv:3 color_get_red:1 colour_get_red:1 color_get_green:1 colour_get_green:1 "
    "color_get_blue:1 colour_get_blue:1 color_get_hue:1 colour_get_hue:1 color_get_saturation:1 "
    "colour_get_saturation:1 color_get_value:1 colour_get_value:1 merge_color:3 merge_colour:3 draw_clear:1 "
    "draw_clear_alpha:2 draw_clear_depth:1 draw_clear_stencil:1 draw_clear_ext:v draw_point:2 draw_line:4 "
    "draw_line_width:5 draw_rectangle:5 draw_roundrect:5 draw_roundrect_ext:7 draw_triangle:7 draw_circle:4 "
    "draw_ellipse:5 draw_arrow:5 draw_button:5 draw_healthbar:11 draw_path:4 draw_point_color:3 "
    "draw_point_colour:3 draw_line_color:6 draw_line_colour:6 draw_line_width_color:7 draw_line_width_colour:7 "
    "draw_rectangle_color:9 draw_rectangle_colour:9 draw_roundrect_color:7 draw_roundrect_colour:7 "
    "draw_roundrect_color_ext:9 draw_roundrect_colour_ext:9 draw_triangle_color:10 draw_triangle_colour:10 "
    "draw_circle_color:6 draw_circle_colour:6 draw_ellipse_color:7 draw_ellipse_colour:7 "
    "draw_get_circle_precision:0 draw_set_circle_precision:1 draw_primitive_begin:1 "
    "draw_primitive_begin_texture:2 draw_primitive_end:0 draw_vertex:2 draw_vertex_color:4 draw_vertex_colour:4 "
    "draw_vertex_texture:4 draw_vertex_texture_color:6 draw_vertex_texture_colour:6 sprite_get_uvs:2 "
    "font_get_uvs:2 font_get_info:1 font_cache_glyph:2 sprite_get_texture:2 sprite_get_info:1 "
    "sprite_get_convex_hull:v font_get_texture:1 font_enable_sdf:2 font_get_sdf_enabled:1 font_sdf_spread:2 "
    "font_get_sdf_spread:1 font_enable_effects:2 texture_get_width:1 texture_get_height:1 texture_preload:1 "
    "texture_set_priority:2 texture_global_scale:1 texture_get_uvs:1 texturegroup_add:3 texturegroup_delete:1 "
    "draw_get_font:0 draw_set_font:1 draw_get_halign:0 draw_set_halign:1 draw_get_valign:0 draw_set_valign:1 "
    "string_width:1 string_height:1 string_width_ext:3 string_height_ext:3 draw_text:3 draw_text_ext:5 "
    "draw_text_transformed:6 draw_text_ext_transformed:8 draw_text_color:8 draw_text_colour:8 "
    "draw_text_transformed_color:11 draw_text_transformed_colour:11 draw_text_ext_color:10 "
    "draw_text_ext_colour:10 draw_text_ext_transformed_color:13 draw_text_ext_transformed_colour:13 draw_self:0 "
    "draw_sprite:4 draw_sprite_ext:9 draw_sprite_pos:11 draw_sprite_stretched:6 draw_sprite_stretched_ext:8 "
    "draw_sprite_part:8 draw_sprite_part_ext:12 draw_sprite_general:16 draw_sprite_tiled:4 "
    "draw_sprite_tiled_ext:8 shader_enable_corner_id:1 surface_create:v surface_create_ext:3 "
    "surface_format_is_supported:1 surface_get_format:1 surface_resize:3 surface_free:1 surface_exists:1 "
    "surface_get_width:1 surface_get_height:1 surface_get_texture:1 surface_get_texture_depth:1 "
    "surface_get_target:0 surface_get_target_depth:0 surface_set_target:v surface_get_target_ext:1 "
    "surface_set_target_ext:2 surface_reset_target:0 surface_depth_disable:1 surface_get_depth_disable:0 "
    "surface_has_depth:1 draw_surface:3 draw_surface_ext:8 draw_surface_stretched:5 "
    "draw_surface_stretched_ext:7 draw_surface_part:7 draw_surface_part_ext:11 draw_surface_general:15 "
    "draw_surface_tiled:3 draw_surface_tiled_ext:7 surface_save:2 surface_save_part:6 surface_getpixel:3 "
    "surface_getpixel_ext:3 surface_copy:4 surface_copy_part:8 skeleton_animation_set:1 "
    "skeleton_animation_get:0 skeleton_animation_mix:3 skeleton_animation_set_ext:2 "
    "skeleton_animation_get_ext:1 skeleton_animation_get_duration:1 skeleton_animation_get_frames:1 "
    "skeleton_animation_clear:1 skeleton_skin_set:2 skeleton_skin_get:2 skeleton_skin_create:2 "
    "skeleton_attachment_set:2 skeleton_attachment_get:2 skeleton_attachment_create:8 "
    "skeleton_attachment_create_colour:10 skeleton_attachment_create_color:10 skeleton_attachment_replace:8 "
    "skeleton_attachment_replace_colour:10 skeleton_attachment_replace_color:10 skeleton_attachment_destroy:1 "
    "skeleton_attachment_exists:1 skeleton_collision_draw_set:1 skeleton_bone_data_get:2 "
    "skeleton_bone_data_set:2 skeleton_bone_state_get:2 skeleton_bone_state_set:2 draw_skeleton:11 "
    "draw_skeleton_time:11 draw_skeleton_instance:11 draw_skeleton_collision:9 "
    "draw_enable_skeleton_blendmodes:1 draw_get_enable_skeleton_blendmodes:0 "
    "draw_enable_skeleton_blend_override:1 draw_get_enable_skeleton_blend_override:0 skeleton_animation_list:2 "
    "skeleton_skin_list:2 skeleton_bone_list:2 skeleton_slot_list:2 skeleton_slot_data:2 "
    "skeleton_slot_data_instance:1 skeleton_slot_colour_set:3 skeleton_slot_color_set:3 "
    "skeleton_slot_colour_get:1 skeleton_slot_color_get:1 skeleton_slot_alpha_get:1 "
    "skeleton_animation_get_frame:1 skeleton_animation_set_frame:2 skeleton_animation_is_looping:1 "
    "skeleton_animation_is_finished:1 skeleton_animation_get_position:1 skeleton_animation_set_position:2 "
    "skeleton_animation_get_event_frames:2 skeleton_get_minmax:0 skeleton_get_num_bounds:0 "
    "skeleton_get_bounds:1 skeleton_find_slot:3 draw_enable_swf_aa:1 draw_set_swf_aa_level:1 "
    "draw_get_swf_aa_level:0 draw_enable_svg_aa:1 draw_set_svg_aa_level:1 draw_get_svg_aa_level:0 "
    "vector_sprite_cache_limit:1 vector_sprite_cache_prune_fraction:1 vector_sprite_cache_prune_age:1 "
    "vector_sprite_cache_get_limit:0 vector_sprite_cache_get_prune_fraction:0 "
    "vector_sprite_cache_get_prune_age:0 vector_sprite_cache_get_used:0 vector_sprite_cache_get_max_used:0 "
    "vector_sprite_cache_get_oldest_entry_age:0 ref_create:v dbg_view:v dbg_section:v dbg_slider:v "
    "dbg_drop_down:v dbg_watch:v dbg_same_line:0 dbg_button:v dbg_text_input:v dbg_checkbox:v dbg_colour:v "
    "dbg_color:v dbg_text:1 dbg_text_separator:v dbg_sprite:v dbg_view_delete:1 dbg_view_exists:1 "
    "dbg_section_delete:1 dbg_section_exists:1 dbg_slider_int:v dbg_add_font_glyphs:v dbg_sprite_button:v "
    "dbg_set_view:1 dbg_set_section:1 dbg_control_delete:1 dbg_control_exists:1 dbg_get_gamepad_input:0 "
    "is_mouse_over_debug_overlay:v is_keyboard_used_debug_overlay:v";

// One expected registration. `argc` is the exact argument count, or -1 where the list says v, the
// value the registry itself stores for a function taking any number of arguments.
struct Row {
    std::string name;
    int argc;
};

// Splits the list on whitespace and each token at its last colon, keeping the order of the text,
// because a row's position is part of what is tested. For example "display_reset:2" becomes
// {"display_reset", 2} and "draw_clear_ext:v" becomes {"draw_clear_ext", -1}.
std::vector<Row> ExpectedRows() {
    std::vector<Row> rows;
    std::istringstream in(kExpected);
    std::string token;
    while (in >> token) {
        const size_t colon = token.rfind(':');
        const std::string count = token.substr(colon + 1);
        rows.push_back({token.substr(0, colon), count == "v" ? -1 : std::atoi(count.c_str())});
    }
    return rows;
}

// Looks the name up in the registry holding all the built-ins, so the result is a position in the
// whole function table, not in the graphics rows. An unknown name gives -1, which callers must
// rule out before indexing `the_functions`.
int IndexOf(const char* name) {
    int index = -1;
    return Code_Function_Find(name, &index) ? index : -1;
}

using GraphicRegistry = builtintest::Builtins<kvtest::InitAllBuiltinsQuiet>;

// Compares three things row by row: the expected list, the global function table from the first
// graphics entry onward, and the graphics module's own row table. A row added, dropped or moved
// therefore has to be changed in the list above as well.
TEST_F(GraphicRegistry, AllRowsInOrderWithTheirCountsThirdAtStartUp) {
    const std::vector<Row> rows = ExpectedRows();
    // This has to stop the test rather than just record a failure, because the loop below uses the
    // expected list's length to index the module's row table.
    ASSERT_EQ(rows.size(), size_t(kGraphicFunctionRows));
    const int first = IndexOf("display_get_width");
    // A missing first name would give -1, and the loop would then read before the start of the
    // function table.
    ASSERT_GE(first, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const RFunction& f = the_functions[first + int(i)];
        // The expected name is a std::string, so the comparison is of the text and not of
        // pointers. The position is printed because one missing row shifts every later one, and
        // the first mismatch is the one to look at.
        EXPECT_EQ(f.f_name, rows[i].name) << "position " << i;
        EXPECT_EQ(f.f_argnumb, rows[i].argc) << rows[i].name;
        EXPECT_EQ(GraphicFunctionRows()[i].name, rows[i].name);
    }
    // Third: right after the math family, right before the file family.
    EXPECT_EQ(first, IndexOf("dot_product_3d_normalized") + 1);
    // Together with the check on the first row this pins both ends of the family: nothing may be
    // registered between its last row and the file functions.
    EXPECT_EQ(IndexOf("is_keyboard_used_debug_overlay") + 1, IndexOf("file_bin_open"));
    // Fixed offsets worked out by hand from the list: display_get_width is 0, draw_getpixel_ext is
    // 70, so the two spellings of the draw colour setter come at 71 and 72. They do not depend on
    // the parsing above.
    EXPECT_EQ(IndexOf("draw_set_color"), first + 71);
    EXPECT_EQ(IndexOf("draw_set_colour"), first + 72);
}

// Alternative spellings must be separate entries with the same routine pointer, so that neither
// spelling can drift away from the other in behaviour.
TEST_F(GraphicRegistry, ColourPairsShareOneFunction) {
    const char* const pairs[][2] = {
        {"window_set_color", "window_set_colour"},
        {"window_get_color", "window_get_colour"},
        {"window_minimise", "window_minimize"},
        {"draw_set_color", "draw_set_colour"},
        {"make_color_hsv", "make_colour_hsv"},
        {"draw_text_ext_transformed_color", "draw_text_ext_transformed_colour"},
        {"skeleton_slot_colour_get", "skeleton_slot_color_get"},
        {"dbg_colour", "dbg_color"},
    };
    for (const auto& p : pairs) {
        const int a = IndexOf(p[0]), b = IndexOf(p[1]);
        // Both lookups must succeed before the table is indexed. Two missing names would otherwise
        // both be -1 and would compare the same bogus entry with itself.
        ASSERT_GE(a, 0) << p[0];
        ASSERT_GE(b, 0) << p[1];
        EXPECT_EQ(the_functions[a].f_routine, the_functions[b].f_routine) << p[0];
        EXPECT_NE(a, b);
    }
    // Every display, window, draw-state, primitive, asset-information,
    // convex-hull, text, font, texture, sprite-drawing and surface row has a
    // body of its own kind.
    for (int i = 0; i < kGraphicFunctionRows; ++i) {
        const SGraphicFunctionRow& row = GraphicFunctionRows()[i];
        const bool built = i <= 231 || i >= 288;
        EXPECT_EQ(row.standIn, !built) << row.name;
    }
}

// A sample of calls that can only pass if the registered routine does real work: a setting that
// reads back, a measured width and a raised error.
TEST_F(GraphicRegistry, TextAndSpriteRowsReachTheirBodies) {
    Call("draw_set_halign", {2});
    EXPECT_EQ(Call("draw_get_halign", {}).Real(), 2);
    // The alignment is put back to 0 by hand, so the changed value does not carry into the calls
    // that follow.
    Call("draw_set_halign", {0});
    EXPECT_GT(Call("string_width", {"HI"}).Real(), 0) << "the built-in font measures";
    // Only the word "sprite" is looked for, which leaves the rest of the error's wording free to
    // change.
    EXPECT_NE(ErrorOf([] { Call("draw_sprite", {0, 0, 0, 0}); }).find("sprite"), std::string::npos)
        << "no sprite 0 to draw";
}

// ---- the display and window built-ins over a fake window ----

struct FakeWindow {
    // `sizeCalls` counts changes of size, not calls: a request equal to `lastW` and `lastH` is not
    // counted. Both start at 0.
    int sizeCalls = 0, lastW = 0, lastH = 0;
    // Hiding and showing are counted separately, since the cursor value -1 goes to one callback
    // and a shape to the other. `lastShape` is the value last given to the show callback.
    int hides = 0, shows = 0, lastShape = 0;
    std::string caption;
};
// Global because the platform callbacks are lambdas without captures and have no other way to
// reach the record.
FakeWindow g_fake;

// Replaces the global window platform with one that records into `g_fake`, so that the built-ins
// run without a real window, and puts the old one back afterwards.
class DisplayBuiltins : public GraphicRegistry {
protected:
    void SetUp() override {
        GraphicRegistry::SetUp();
        // Saved before anything is overwritten, since TearDown restores the platform from this
        // copy.
        m_platform = g_WindowPlatform;
        g_fake = FakeWindow{};
        // Starting from a fresh value drops every callback of the previous platform, so the ones
        // not assigned below cannot reach a real window.
        g_WindowPlatform = SWindowPlatform{};
        g_WindowPlatform.setSize = [](int w, int h) {
            if (w == g_fake.lastW && h == g_fake.lastH) return;  // the platform ignores its current size
            ++g_fake.sizeCalls;
            g_fake.lastW = w;
            g_fake.lastH = h;
        };
        g_WindowPlatform.hideCursor = [] { ++g_fake.hides; };
        g_WindowPlatform.showCursor = [](int c) {
            ++g_fake.shows;
            g_fake.lastShape = c;
        };
        g_WindowPlatform.setCaption = [](const char* t) { g_fake.caption = t; };
        // Stands in for the query of the visible part of a window. The buffer comes from malloc
        // and is handed over through `out`. The fake keeps no pointer to it and never frees it, so
        // whoever receives it must release it with free.
        g_WindowPlatform.visibleRects = [](double l, double t, double r, double b, double** out) {
            *out = static_cast<double*>(std::malloc(8 * sizeof(double)));
            const double screen[4] = {0, 0, 1920, 1080};
            // True unless the rectangle lies wholly to one side of the 1920x1080 screen. Touching
            // an edge still counts, as the comparisons are strict: a left edge of 1920 overlaps,
            // one of 1921 does not.
            const bool overlap = !(r < screen[0] || screen[2] < l || b < screen[1] || screen[3] < t);
            // Four values for the window, then four for the screen. A window at 100, 100, 200, 200
            // lies inside the screen and is its own overlap, so it comes through unchanged. One
            // starting at x 2000 gives four zeros in front of the screen.
            const double rect[8] = {overlap ? l : 0, overlap ? t : 0, overlap ? r : 0, overlap ? b : 0,
                                    screen[0],       screen[1],       screen[2],       screen[3]};
            std::memcpy(*out, rect, sizeof rect);
            return 1;
        };
        // The cursor value and the mouse lock live outside `g_fake`, so resetting the record does
        // not reset them. They are set after the fake is installed, which keeps any cursor call
        // made by unlocking away from the saved platform.
        g_WindowCursorValue = 0;
        GR_Window_Mouse_Set_Locked(false);
    }
    void TearDown() override {
        // Unlocking comes before the saved platform is restored, so any cursor change it causes
        // still lands on the fake. A lock left on would also make the next user's cursor calls be
        // ignored.
        GR_Window_Mouse_Set_Locked(false);
        g_WindowPlatform = m_platform;
        GraphicRegistry::TearDown();
    }
    SWindowPlatform m_platform;
};

TEST_F(DisplayBuiltins, SizesCursorsAndLock) {
    // The fake would have counted this request, because 600 differs from its last height of 0. A
    // count of zero therefore shows that the built-in itself dropped it.
    Call("window_set_size", {0, 600});
    EXPECT_EQ(g_fake.sizeCalls, 0) << "a non-positive size is ignored";
    Call("window_set_size", {800, 600});
    // The same size again leaves the count at 1. The fake ignores its current size too, so this
    // holds whether or not the built-in passes the repeat on.
    Call("window_set_size", {800, 600});
    EXPECT_EQ(g_fake.sizeCalls, 1);

    EXPECT_EQ(Call("window_get_cursor", {}).Real(), 0);
    Call("window_set_cursor", {-4});
    // The fake counts every show call, so a count of 1 after two identical requests means that the
    // built-in skips a value already in force.
    Call("window_set_cursor", {-4});
    EXPECT_EQ(g_fake.shows, 1);
    EXPECT_EQ(g_fake.lastShape, -4);
    Call("window_set_cursor", {-1});
    EXPECT_EQ(g_fake.hides, 1);
    // Makes the cursor visible again first. With -1 still in force, the lock below would have
    // nothing to hide, and neither the value nor the second hide would prove anything.
    Call("window_set_cursor", {0});
    Call("window_mouse_set_locked", {V::Bool(true)});
    EXPECT_EQ(Call("window_get_cursor", {}).Real(), -1) << "locking hides the cursor";
    EXPECT_EQ(g_fake.hides, 2);
    // The kind is checked as well as the value, because Real() alone would not tell a bool from
    // the number 1.
    EXPECT_TRUE(Call("window_mouse_get_locked", {}).v.kind == VALUE_BOOL && Call("window_mouse_get_locked", {}).Real());
    Call("window_set_cursor", {-4});
    EXPECT_EQ(Call("window_get_cursor", {}).Real(), -1) << "a cursor set while locked is ignored";
}

TEST_F(DisplayBuiltins, StoredSettingsAndTheirRanges) {
    // Must come before the first caption is set, as it tests the state at start. After that the
    // text is checked in two places: what the getter returns and what reached the platform.
    EXPECT_EQ(Call("window_get_caption", {}).Text(), "") << "no caption yet";
    Call("window_set_caption", {"Planner"});
    EXPECT_EQ(Call("window_get_caption", {}).Text(), "Planner");
    EXPECT_EQ(g_fake.caption, "Planner");

    EXPECT_EQ(Call("display_get_timing_method", {}).Real(), 1);
    // 3 is refused and leaves the method at 1, rather than being clamped to 2. The valid 2 that
    // follows shows that the setter does work, and the 1 after it restores the starting value.
    Call("display_set_timing_method", {3});
    EXPECT_EQ(Call("display_get_timing_method", {}).Real(), 1);
    Call("display_set_timing_method", {2});
    EXPECT_EQ(Call("display_get_timing_method", {}).Real(), 2);
    Call("display_set_timing_method", {1});

    // These levels are clamped to 0..1 instead of refused: 2 is stored as 1 and -0.5 as 0. The
    // prune fraction below likewise turns -1 into 0.
    Call("draw_set_swf_aa_level", {2});
    EXPECT_EQ(Call("draw_get_swf_aa_level", {}).Real(), 1);
    Call("draw_set_svg_aa_level", {-0.5});
    EXPECT_EQ(Call("draw_get_svg_aa_level", {}).Real(), 0);
    Call("vector_sprite_cache_prune_fraction", {-1});
    EXPECT_EQ(Call("vector_sprite_cache_get_prune_fraction", {}).Real(), 0);
    Call("vector_sprite_cache_prune_age", {-5});
    EXPECT_EQ(Call("vector_sprite_cache_get_prune_age", {}).v.v32, -5) << "the age is not clamped";
    EXPECT_EQ(Call("vector_sprite_cache_get_oldest_entry_age", {}).v.v64, -1) << "an empty cache";

    // Written through one spelling and read through the other. The stored colour gains an opaque
    // alpha byte, 0x123456 becoming 0xFF123456, and the getter returns it without that byte.
    Call("window_set_colour", {0x123456});
    EXPECT_EQ(g_OutsideViewColour, 0xFF123456u);
    EXPECT_EQ(Call("window_get_color", {}).Real(), 0x123456);

    EXPECT_EQ(Call("window_get_fullscreen", {}).Real(), 0);
    Call("window_set_fullscreen", {V::Bool(true)});
    EXPECT_EQ(Call("window_get_fullscreen", {}).Real(), 1) << "the request reads back at once";
    // Takes the fullscreen request back, so that it does not stay pending after the check.
    Call("window_set_fullscreen", {V::Bool(false)});
    EXPECT_EQ(Call("window_get_showborder", {}).Real(), 1);
    EXPECT_EQ(Call("display_set_ui_visibility", {1}).Real(), 0);
}

TEST_F(DisplayBuiltins, VisibleRectsAreTheOverlapThenTheScreen) {
    const V rects = Call("window_get_visible_rects", {100, 100, 200, 200});
    // `pRefArray` is meaningful only when the value is an array, so any other kind has to end the
    // test here.
    ASSERT_EQ(rects.Kind(), VALUE_ARRAY);
    std::vector<double> got;
    for (int i = 0; i < rects.v.pRefArray->length; ++i) got.push_back(rects.v.pRefArray->m_Array[i].val);
    // The built-in returns one flat array of eight numbers, not nested rectangles: the window's
    // four edges, then the screen's, in the order the platform wrote them.
    EXPECT_EQ(got, (std::vector<double>{100, 100, 200, 200, 0, 0, 1920, 1080}));
}

}  // namespace
