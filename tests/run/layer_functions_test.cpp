// The layer built-ins against a game written by kvpack: the registration
// table, the shared rules (defaults, wrong counts, failure texts, target
// room), layers, and the element families of backgrounds, sprites, tiles,
// instances, particle systems, texts and sequences. Tilemaps and tile data
// are in layer_functions_tilemap_test.cpp.
#include "runtime/script/object/object.h"
#include "tests/run/layer_functions_fixture.h"
#include "tests/support/rvalue_test_support.h"

#include <cmath>
#include <utility>

namespace layerfntest {
namespace {

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

// The layer built-ins in their registration order, with their counts.
const std::vector<std::pair<const char*, int>> kRows = {
    {"layer_get_id", 1},
    {"layer_get_id_at_depth", 1},
    {"layer_get_depth", 1},
    {"layer_create", 2},
    {"layer_destroy", 1},
    {"layer_destroy_instances", 1},
    {"layer_add_instance", 2},
    {"layer_has_instance", 2},
    {"layer_set_visible", 2},
    {"layer_get_visible", 1},
    {"layer_exists", 1},
    {"layer_x", 2},
    {"layer_y", 2},
    {"layer_get_x", 1},
    {"layer_get_y", 1},
    {"layer_hspeed", 2},
    {"layer_vspeed", 2},
    {"layer_get_hspeed", 1},
    {"layer_get_vspeed", 1},
    {"layer_get_flexpanel_node", 1},
    {"layer_script_begin", 2},
    {"layer_script_end", 2},
    {"layer_shader", 2},
    {"layer_get_script_begin", 1},
    {"layer_get_script_end", 1},
    {"layer_get_shader", 1},
    {"layer_set_target_room", 1},
    {"layer_get_target_room", 0},
    {"layer_reset_target_room", 0},
    {"layer_get_all", 0},
    {"layer_get_all_elements", 1},
    {"layer_get_name", 1},
    {"layer_depth", 2},
    {"layer_get_element_layer", 1},
    {"layer_get_element_type", 1},
    {"layer_element_move", 2},
    {"layer_force_draw_depth", 2},
    {"layer_is_draw_depth_forced", 0},
    {"layer_get_forced_depth", 0},
    {"layer_get_type", 1},
    {"layer_background_get_id", 1},
    {"layer_background_exists", 2},
    {"layer_background_create", 2},
    {"layer_background_destroy", 1},
    {"layer_background_visible", 2},
    {"layer_background_htiled", 2},
    {"layer_background_vtiled", 2},
    {"layer_background_xscale", 2},
    {"layer_background_yscale", 2},
    {"layer_background_stretch", 2},
    {"layer_background_blend", 2},
    {"layer_background_alpha", 2},
    {"layer_background_index", 2},
    {"layer_background_speed", 2},
    {"layer_background_sprite", 2},
    {"layer_background_change", 2},
    {"layer_background_get_visible", 1},
    {"layer_background_get_sprite", 1},
    {"layer_background_get_htiled", 1},
    {"layer_background_get_vtiled", 1},
    {"layer_background_get_xscale", 1},
    {"layer_background_get_yscale", 1},
    {"layer_background_get_stretch", 1},
    {"layer_background_get_blend", 1},
    {"layer_background_get_alpha", 1},
    {"layer_background_get_index", 1},
    {"layer_background_get_speed", 1},
    {"layer_sprite_get_id", 2},
    {"layer_sprite_exists", 2},
    {"layer_sprite_create", 4},
    {"layer_sprite_destroy", 1},
    {"layer_sprite_change", 2},
    {"layer_sprite_index", 2},
    {"layer_sprite_speed", 2},
    {"layer_sprite_xscale", 2},
    {"layer_sprite_yscale", 2},
    {"layer_sprite_angle", 2},
    {"layer_sprite_blend", 2},
    {"layer_sprite_alpha", 2},
    {"layer_sprite_x", 2},
    {"layer_sprite_y", 2},
    {"layer_sprite_get_sprite", 1},
    {"layer_sprite_get_index", 1},
    {"layer_sprite_get_speed", 1},
    {"layer_sprite_get_xscale", 1},
    {"layer_sprite_get_yscale", 1},
    {"layer_sprite_get_angle", 1},
    {"layer_sprite_get_blend", 1},
    {"layer_sprite_get_alpha", 1},
    {"layer_sprite_get_x", 1},
    {"layer_sprite_get_y", 1},
    {"instance_activate_layer", 1},
    {"instance_deactivate_layer", 1},
    {"layer_tilemap_get_id", 1},
    {"layer_tilemap_exists", 2},
    {"layer_tilemap_get_colmask", 1},
    {"layer_tilemap_set_colmask", 2},
    {"layer_tilemap_create", 6},
    {"layer_tilemap_destroy", 1},
    {"tilemap_tileset", 2},
    {"tilemap_x", 2},
    {"tilemap_y", 2},
    {"tilemap_set", 4},
    {"tilemap_set_at_pixel", 4},
    {"tileset_get_texture", 1},
    {"tileset_get_uvs", 1},
    {"tileset_get_name", 1},
    {"tileset_get_info", 1},
    {"tilemap_get_tileset", 1},
    {"tilemap_get_tile_width", 1},
    {"tilemap_get_tile_height", 1},
    {"tilemap_get_width", 1},
    {"tilemap_get_height", 1},
    {"tilemap_set_width", 2},
    {"tilemap_set_height", 2},
    {"tilemap_get_x", 1},
    {"tilemap_get_y", 1},
    {"tilemap_get", 3},
    {"tilemap_get_at_pixel", 3},
    {"tilemap_get_cell_x_at_pixel", 3},
    {"tilemap_get_cell_y_at_pixel", 3},
    {"tilemap_clear", 2},
    {"draw_tilemap", 3},
    {"draw_tile", 5},
    {"tilemap_set_global_mask", 1},
    {"tilemap_get_global_mask", 0},
    {"tilemap_set_mask", 2},
    {"tilemap_get_mask", 1},
    {"tilemap_get_frame", 1},
    {"tile_set_empty", 1},
    {"tile_set_index", 2},
    {"tile_set_flip", 2},
    {"tile_set_mirror", 2},
    {"tile_set_rotate", 2},
    {"tile_get_empty", 1},
    {"tile_get_index", 1},
    {"tile_get_flip", 1},
    {"tile_get_mirror", 1},
    {"tile_get_rotate", 1},
    {"layer_tile_exists", 2},
    {"layer_tile_create", 8},
    {"layer_tile_destroy", 1},
    {"layer_tile_change", 2},
    {"layer_tile_xscale", 2},
    {"layer_tile_yscale", 2},
    {"layer_tile_blend", 2},
    {"layer_tile_alpha", 2},
    {"layer_tile_x", 2},
    {"layer_tile_y", 2},
    {"layer_tile_region", 5},
    {"layer_tile_visible", 2},
    {"layer_tile_get_sprite", 1},
    {"layer_tile_get_xscale", 1},
    {"layer_tile_get_yscale", 1},
    {"layer_tile_get_blend", 1},
    {"layer_tile_get_alpha", 1},
    {"layer_tile_get_x", 1},
    {"layer_tile_get_y", 1},
    {"layer_tile_get_region", 1},
    {"layer_tile_get_visible", 1},
    {"layer_instance_get_instance", 1},
    {"layer_sequence_create", 4},
    {"layer_sequence_destroy", 1},
    {"layer_sequence_exists", 2},
    {"layer_sequence_x", 2},
    {"layer_sequence_y", 2},
    {"layer_sequence_angle", 2},
    {"layer_sequence_xscale", 2},
    {"layer_sequence_yscale", 2},
    {"layer_sequence_alpha", 2},
    {"layer_sequence_blend", 2},
    {"layer_sequence_headpos", 2},
    {"layer_sequence_headdir", 2},
    {"layer_sequence_pause", 1},
    {"layer_sequence_play", 1},
    {"layer_sequence_speedscale", 2},
    {"layer_sequence_get_x", 1},
    {"layer_sequence_get_y", 1},
    {"layer_sequence_get_angle", 1},
    {"layer_sequence_get_xscale", 1},
    {"layer_sequence_get_yscale", 1},
    {"layer_sequence_get_headpos", 1},
    {"layer_sequence_get_headdir", 1},
    {"layer_sequence_get_sequence", 1},
    {"layer_sequence_get_instance", 1},
    {"layer_sequence_is_paused", 1},
    {"layer_sequence_is_finished", 1},
    {"layer_sequence_get_speedscale", 1},
    {"layer_sequence_get_length", 1},
    {"sequence_instance_exists", 1},
    {"layer_particle_xscale", 2},
    {"layer_particle_yscale", 2},
    {"layer_particle_angle", 2},
    {"layer_particle_blend", 2},
    {"layer_particle_alpha", 2},
    {"layer_particle_x", 2},
    {"layer_particle_y", 2},
    {"layer_particle_get_id", 2},
    {"layer_particle_get_instance", 1},
    {"layer_particle_get_system", 1},
    {"layer_particle_get_xscale", 1},
    {"layer_particle_get_yscale", 1},
    {"layer_particle_get_angle", 1},
    {"layer_particle_get_blend", 1},
    {"layer_particle_get_alpha", 1},
    {"layer_particle_get_x", 1},
    {"layer_particle_get_y", 1},
    {"layer_text_get_id", 2},
    {"layer_text_exists", 2},
    {"layer_text_create", 5},
    {"layer_text_destroy", 1},
    {"layer_text_x", 2},
    {"layer_text_y", 2},
    {"layer_text_angle", 2},
    {"layer_text_xscale", 2},
    {"layer_text_yscale", 2},
    {"layer_text_blend", 2},
    {"layer_text_alpha", 2},
    {"layer_text_font", 2},
    {"layer_text_xorigin", 2},
    {"layer_text_yorigin", 2},
    {"layer_text_origin", 2},
    {"layer_text_text", 2},
    {"layer_text_halign", 2},
    {"layer_text_valign", 2},
    {"layer_text_charspacing", 2},
    {"layer_text_linespacing", 2},
    {"layer_text_paragraphspacing", 2},
    {"layer_text_framew", 2},
    {"layer_text_frameh", 2},
    {"layer_text_wrap", 2},
    {"layer_text_wrapmode", 2},
    {"layer_text_get_x", 1},
    {"layer_text_get_y", 1},
    {"layer_text_get_xscale", 1},
    {"layer_text_get_yscale", 1},
    {"layer_text_get_angle", 1},
    {"layer_text_get_blend", 1},
    {"layer_text_get_alpha", 1},
    {"layer_text_get_font", 1},
    {"layer_text_get_xorigin", 1},
    {"layer_text_get_yorigin", 1},
    {"layer_text_get_origin", 1},
    {"layer_text_get_text", 1},
    {"layer_text_get_halign", 1},
    {"layer_text_get_valign", 1},
    {"layer_text_get_charspacing", 1},
    {"layer_text_get_linespacing", 1},
    {"layer_text_get_paragraphspacing", 1},
    {"layer_text_get_framew", 1},
    {"layer_text_get_frameh", 1},
    {"layer_text_get_wrap", 1},
    {"layer_text_get_wrapmode", 1},
};

// The rows must sit side by side in the function table. The test looks up the first name and then
// compares by offset, so a built-in inserted, dropped or swapped in registration shifts the later
// rows and fails here. A new row has to be added to kRows at the same place and both uses of 253
// raised with it. The closing check uses offsets 54 and 55, which are layer_background_sprite and
// layer_background_change in kRows.
TEST_F(LayerFns, Registration_AllRowsInOrderWithTheirCounts) {
    ASSERT_EQ(kRows.size(), 253u);
    int first = -1;
    // This has to be an assertion and not an expectation: first stays -1 when the name is missing,
    // and the loop below would then index in front of the table.
    ASSERT_TRUE(Code_Function_Find("layer_get_id", &first));
    // Guards the loop's upper end. The last slot read is first + 252, so the table must hold at
    // least first + 253 entries.
    ASSERT_GE(the_numb, first + 253);
    for (size_t i = 0; i < kRows.size(); ++i) {
        // The expectations below do not stop the loop, so one run reports the mismatching rows
        // together. With a row missing in the middle, the lowest reported number is the place to
        // look and the later ones only follow from it.
        const RFunction& f = the_functions[first + int(i)];
        EXPECT_STREQ(f.f_name, kRows[i].first) << i;
        EXPECT_EQ(f.f_argnumb, kRows[i].second) << kRows[i].first;
    }
    // One handler serves two names.
    EXPECT_EQ(the_functions[first + 54].f_routine, the_functions[first + 55].f_routine);
}

// ---------------------------------------------------------------------------
// Shared rules: wrong counts, defaults, failure texts
// ---------------------------------------------------------------------------

struct SCountCase {
    // One row of the wrong-count test: a built-in, arguments whose number it refuses, the exact
    // error text, and the number its result still holds after the refusal.
    const char* name;
    std::vector<V> args;
    const char* message;
    double result;  // what stays with errors only recorded
};

// A row is run twice because the two outcomes cannot be seen in one call. The first run lets the
// error be raised and compares its text. The second only records the error, so the call comes back
// and its result can be read.
TEST_F(LayerFns, WrongCount_MessageFormsAndTheResultLeft) {
    // The texts are compared whole and are not uniform, so the function name in a message cannot
    // be derived from the name called. layer_background_change reports itself as
    // layer_background_sprite, since both names share one handler; layer_text_create says
    // layer_textitem_create, tile_get_flip says tilemap_tile_get_flip, two of the tile rows put
    // the name in quotes, and tilemap_set ends in a line break. The results differ too: -1 in many
    // rows, but 0 or 1 in others.
    const std::vector<SCountCase> cases = {
        {"layer_get_id", {}, "layer_get_id() - takes a single argument", -1},
        {"layer_get_depth", {}, "layer_get_depth() - wrong number of arguments", -1},
        {"layer_get_name", {}, "layer_get_name() - takes a layer name or ID", -1},
        {"layer_get_all", {1}, "layer_get_all() - doesn't take any arguments", -1},
        {"layer_create", {}, "layer_create() - must have at least 1 argument", -1},
        {"layer_depth", {1}, "layer_depth() - wrong number of parameters", -1},
        {"layer_element_move", {1}, "layer_element_move() - takes two parameters", -1},
        {"layer_force_draw_depth", {1}, "layer_force_draw_depth() - takes two parameters", 0},
        {"layer_get_visible", {}, "layer_get_visible() - wrong number of arguments", 0},
        {"instance_activate_layer", {}, "instance_activate_layer() - wrong number of arguments", 0},
        {"layer_background_change", {1, 2, 3}, "layer_background_sprite() - wrong number of arguments", -1},
        {"layer_background_get_xscale", {}, "layer_background_get_xscale() - wrong number of arguments", -1},
        {"layer_sprite_index", {1}, "layer_sprite_index() - wrong number of arguments", 0},
        {"layer_tile_xscale", {1}, "\"layer_tile_xscale\"() - wrong number of arguments", -1},
        {"layer_tile_get_visible", {}, "\"layer_tile_get_visible\"() - wrong number of arguments", -1},
        {"layer_tile_region", {1}, "layer_tile_region() - wrong number of arguments", -1},
        {"layer_tile_exists", {1, 2, 3}, "layer_tile_exists() - takes one or two parameters", 0},
        {"layer_text_create", {1}, "layer_textitem_create() - wrong number of arguments", -1},
        {"layer_text_angle", {1, 2, 3}, "layer_text_angle() - wrong number of arguments", -1},
        {"layer_text_get_font", {}, "layer_text_get_font() - wrong number of arguments", 0},
        {"layer_text_get_alpha", {}, "layer_text_get_alpha() - wrong number of arguments", -1},
        {"layer_particle_get_xscale", {}, "layer_particle_get_xscale() - wrong number of arguments", -1},
        {"layer_sequence_get_headdir", {}, "layer_sequence_get_headdir() - wrong number of arguments", 1},
        {"tilemap_set", {1}, "tilemap_set() - wrong number of arguments\n", 0},
        {"tile_get_flip", {}, "tilemap_tile_get_flip() - wrong number of arguments", -1},
        {"tile_set_flip", {}, "tile_set_flip() - wrong number of arguments", -1},
    };
    for (const SCountCase& c : cases) {
        std::vector<V> args = c.args;
        // Runs before suppression is switched on, because the text can only be caught from an
        // error that is really raised.
        EXPECT_EQ(ErrorOf([&] { Call(c.name, args); }), c.message) << c.name;
        g_fSuppressErrors = true;
        const V left = Call(c.name, args);
        // Some built-ins preset a typed reference and others a plain real. For a reference the
        // number is the id part, so layer_get_id with no arguments compares the id of its
        // reference with -1, while layer_get_visible compares the real 0.
        EXPECT_EQ(left.Kind() == VALUE_REF ? RefOf(left).second : left.Real(), c.result) << c.name;
        // Both flags are global and outlive the call. They are put back before the next row, whose
        // first run needs a raised error again.
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
    }
}

// Built-ins that do not check their count keep their default with fewer
// arguments and read nothing past those passed.
TEST_F(LayerFns, NoCheck_FewerArgumentsKeepTheDefault) {
    // Sets a value that the next call could wrongly overwrite. The call without arguments must
    // leave the target at 2, which the getter then shows. Room 2 also stays the target for the
    // remaining calls of this test.
    Call("layer_set_target_room", {2});
    Call("layer_set_target_room", {});
    EXPECT_EQ(Call("layer_get_target_room", {}).Real(), 2);
    const std::vector<std::pair<const char*, double>> cases = {
        {"layer_get_type", -1},   {"layer_sprite_x", 0},   {"layer_text_x", 0},
        {"layer_text_yscale", 0}, {"layer_text_get_x", 0}, {"layer_tilemap_set_colmask", -1},
    };
    // A name is called with no argument and then with a single id. For the setters in the list one
    // argument is still too few. For layer_get_type and layer_text_get_x it is the full count, but
    // the id of a sprite gives them nothing to report, so the default comes back there as well.
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(Call(name, {}).Real(), expected) << name;
        EXPECT_EQ(Call(name, {SpriteId()}).Real(), name == std::string("layer_text_get_x") ? 0 : expected) << name;
    }
    // The getter's default is a sprite reference holding -1, whereas layer_tilemap_set_colmask in
    // the list above leaves the plain real -1. Comparing the tag as well as the id keeps the two
    // apart.
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_colmask", {})), std::make_pair(kRefSprite, -1));
    // Too few arguments must pass without a word for this group, unlike the built-ins of the
    // wrong-count test, which raise an error.
    EXPECT_EQ(m_warnings.text, "");
}

struct SMissingCase {
    // One row for a call whose arguments are complete but name something that is not there. The
    // call still returns, so result and warning can be checked from a single run.
    const char* name;
    std::vector<V> args;
    double result;
    const char* warning;  // "" silent
};

// An id that names no element, a layer that does not exist, an element of
// another kind: the default result and the family's failure.
TEST_F(LayerFns, Missing_DefaultsAndFailureTexts) {
    // Three ways to miss: an id that no element has, the id of a real sprite handed to other
    // families, and a layer name that is not in the room. The sprite's id shows that a lookup
    // checks the kind of the element and not only that one exists.
    const V none = 9999, sprite = SpriteId(), noLayer = "nope";
    // The defaults belong to the family, so they must not be unified. A missing alpha reads 0 for
    // backgrounds and particle systems but 1 for texts, and a missing blend reads 0 for particle
    // systems but 16777215 for texts. layer_tile_exists answers 0 for the sprite when a layer is
    // given, yet 1 for the same id passed alone. The layer_background_xscale row pairs an unknown
    // id with text that is no number and still expects the silent default.
    const std::vector<SMissingCase> cases = {
        {"layer_get_depth", {noLayer}, -1, "layer_get_depth() - layer not found in current room\n"},
        {"layer_get_visible", {noLayer}, 0, "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_get_name", {noLayer}, -1, "layer_get_name() - can't find specified layer\n"},
        {"layer_get_all_elements", {noLayer}, -1, "layer_get_all_elements() - can't find specified layer\n"},
        {"layer_destroy", {noLayer}, -1, "layer_destroy() - layer not found in current room\n"},
        {"layer_destroy_instances", {noLayer}, -1, "layer_destroy_instances() - can't find specified layer\n"},
        {"layer_depth", {noLayer, 3}, -1, "layer_depth() - can't find specified layer\n"},
        {"layer_has_instance",
         {noLayer, 0},
         0,
         "layer_has_instance() - could not find specified layer in current room\n"},
        {"layer_has_instance", {"Instances", 123456}, 0, "layer_has_instance() - could not find specified instance\n"},
        {"layer_get_element_layer", {none}, -1, "layer_get_element_layer() - can't find specified element\n"},
        {"layer_get_element_type", {none}, -1, "layer_get_element_type() - can't find specified element\n"},
        {"layer_element_move", {none, "Assets"}, -1, "layer_element_move() - can't find specified element\n"},
        {"layer_element_move", {sprite, noLayer}, -1, "layer_element_move() - can't find target layer\n"},
        {"layer_tile_create",
         {noLayer, 0, 0, 0, 0, 0, 8, 8},
         -1,
         "layer_tile_create() - could not find specified layer in current room\n"},
        {"layer_exists", {noLayer}, 0, ""},
        {"layer_get_type", {noLayer}, -1, ""},
        {"layer_x", {noLayer, 1}, -1, ""},
        {"layer_get_hspeed", {noLayer}, 0, ""},
        {"layer_get_x", {noLayer}, 0, ""},
        {"instance_deactivate_layer", {noLayer}, 0, ""},
        {"layer_background_get_visible", {none}, 1, ""},
        {"layer_background_get_xscale", {none}, 1, ""},
        {"layer_background_get_alpha", {none}, 0, ""},
        {"layer_background_get_index", {none}, -1, ""},
        {"layer_background_exists", {"Assets", sprite}, 0, ""},
        {"layer_background_xscale", {none, "not a number"}, -1, ""},
        {"layer_sprite_get_speed", {none}, 0, ""},
        {"layer_sprite_index", {none, 2}, 0, ""},
        {"layer_sprite_y", {none, 2}, 0, ""},
        {"layer_tile_get_xscale", {sprite}, 1, ""},
        {"layer_tile_exists", {"Assets", sprite}, 0, ""},
        {"layer_tile_exists", {sprite}, 1, ""},
        {"layer_particle_get_alpha", {none}, 0, ""},
        {"layer_particle_get_blend", {none}, 0, ""},
        {"layer_particle_get_xscale", {none}, 1, ""},
        {"layer_particle_get_x", {none}, 0, ""},
        {"layer_text_get_blend", {none}, 16777215, ""},
        {"layer_text_get_alpha", {none}, 1, ""},
        {"layer_text_get_framew", {none}, -1, ""},
        {"layer_text_halign", {none, 1}, 0, ""},
        {"layer_text_angle", {none, 1}, -1, ""},
        {"layer_sequence_get_headdir", {none}, 1, ""},
        {"layer_sequence_get_headpos", {none}, -1, ""},
        {"layer_sequence_x", {sprite, 1}, -1, "layer_sequence_x() - invalid sequence element specified"},
        {"layer_sequence_blend", {none, 1}, -1, "layer_sequence_blend() - invalid sequence element specified"},
    };
    for (const SMissingCase& c : cases) {
        // The warnings of earlier rows pile up in one text, so without this a silent row would
        // fail for what the row before it printed.
        m_warnings.text.clear();
        EXPECT_EQ(Call(c.name, c.args).Real(), c.result) << c.name;
        // A warning may have other text around it and is searched for as a part, while a silent
        // row must leave the text completely empty.
        if (*c.warning)
            EXPECT_THAT(m_warnings.text, HasSubstr(c.warning)) << c.name;
        else
            EXPECT_EQ(m_warnings.text, "") << c.name;
    }
    // Typed defaults.
    m_warnings.text.clear();
    // These results are references, so the tag is checked with the id; reading them as a number,
    // as the loop does, would not show a wrong tag.
    EXPECT_EQ(RefOf(Call("layer_get_id", {"nope"})), std::make_pair(kRefLayer, -1));
    // The tile is a real element, only not one that stands for an instance. The id in the default
    // is -4 here, where the other references checked in this block hold -1.
    EXPECT_EQ(RefOf(Call("layer_instance_get_instance", {TileId()})), std::make_pair(kRefInstance, -4));
    EXPECT_EQ(RefOf(Call("layer_get_script_begin", {noLayer})), std::make_pair(kRefScript, -1));
    EXPECT_EQ(RefOf(Call("layer_background_get_sprite", {none})), std::make_pair(kRefSprite, -1));
    EXPECT_EQ(RefOf(Call("layer_particle_get_instance", {none})), std::make_pair(kRefParticleInstance, -1));
    // The one case in this block whose default is neither a number nor a reference: the result is
    // undefined, so only the kind can be compared.
    EXPECT_EQ(Call("layer_get_flexpanel_node", {"no ui"}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(m_warnings.text, "");
}

struct SErrorCase {
    // One row for a failure that is raised as an error. The rows before this test return a default
    // and at most warn, so a built-in moved from one group to the other changes whether a script
    // goes on.
    const char* name;
    std::vector<V> args;
    const char* message;
};

// The comparison is exact, line breaks included: the texts for a missing layer end in one for
// sprites and texts but not for backgrounds and sequences. The sequence rows show that an unknown
// layer, an unknown name and a struct of the wrong sort are told apart only as layer or sequence.
TEST_F(LayerFns, Errors_ExactTexts) {
    V plain;  // a struct that is no sequence
    // Builds an ordinary struct so that layer_sequence_create receives an object argument. It must
    // be refused with the same text as a sequence name that does not exist.
    VXSetObject(&plain.v, VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT));
    plain.Root();
    const std::vector<SErrorCase> cases = {
        {"layer_add_instance",
         {"nope", 100001},
         "layer_add_instance() - could not find specified layer in current room"},
        {"layer_add_instance", {"Assets", 123456}, "layer_add_instance() - could not find specified instance"},
        {"layer_background_create",
         {"nope", 1},
         "layer_background_create() - could not find specified layer in current room"},
        {"layer_sprite_create",
         {"nope", 0, 0, 1},
         "layer_sprite_create() - could not find specified layer in current room\n"},
        {"layer_text_create",
         {"nope", 0, 0, 0, "x"},
         "layer_textitem_create() - could not find specified layer in current room\n"},
        {"layer_sequence_create",
         {"nope", 0, 0, 0},
         "layer_sequence_create() - could not find specified layer in current room"},
        {"layer_sequence_create",
         {"Assets", 0, 0, "no such"},
         "layer_sequence_create() - couldn't find specified sequence\n"},
        {"layer_sequence_create",
         {"Assets", 0, 0, plain},
         "layer_sequence_create() - couldn't find specified sequence\n"},
        {"layer_script_begin", {"Assets", V()}, "layer_script_begin :: invalid script reference"},
        {"layer_script_end", {"Assets", "text"}, "layer_script_end :: invalid script reference"},
    };
    for (const SErrorCase& c : cases) {
        std::vector<V> args = c.args;
        EXPECT_EQ(ErrorOf([&] { Call(c.name, args); }), c.message) << c.name;
    }
    // A font index equal to the number of fonts is refused by the argument getter.
    SetFonts(1);
    // With one font the only valid index is 0, so 1 is the first one past the end and catches a
    // bound check that is off by one. Only the presence of an error is checked, as its wording
    // belongs to the argument getter.
    EXPECT_THAT(ErrorOf([&] { Call("layer_text_create", {"Assets", 0, 0, 1, "x"}); }), Not(IsEmpty()));
    // The same call with font 0 succeeds. That proves the error above came from the font index and
    // not from the layer, the position or the text.
    EXPECT_EQ(ErrorOf([&] { Call("layer_text_create", {"Assets", 0, 0, 0, "x"}); }), "");
}

// ---------------------------------------------------------------------------
// Target room
// ---------------------------------------------------------------------------

TEST_F(LayerFns, TargetRoom_TemplateKeptPersistentAndUnknown) {
    // A template: a layer created there is there when the room is entered.
    Call("layer_set_target_room", {1});
    // The two lookups show that names are resolved in the target room: Plain belongs to room 1,
    // and Assets, which other tests find in the current room, is out of reach while room 1 is the
    // target.
    EXPECT_EQ(Call("layer_exists", {"Plain"}).Real(), 1);
    EXPECT_EQ(Call("layer_exists", {"Assets"}).Real(), 0);
    const int id = RefOf(Call("layer_create", {33, "Added"})).second;
    // Reads the stored room directly, so the check does not depend on the target setting that the
    // built-ins go through.
    EXPECT_EQ(rooms::CLayerManager::GetLayerFromID(rooms::Room_Data(1), id)->m_depth, 33);
    // New elements there get no run-time data and are removed at once.
    const double sprite = Call("layer_sprite_create", {"Added", 0, 0, 1}).Real();
    // Run-time data is prepared only for a room that is running. The same call in the current room
    // sets this flag, as the test on new elements shows.
    EXPECT_FALSE(rooms::CLayerManager::GetElementFromID(rooms::Room_Data(1), int(sprite))->m_bRuntimeDataInitialised);
    Call("layer_sprite_destroy", {sprite});
    // The removal is visible at once and the next check finds the deletion list empty. The list is
    // for the current room, where elements are still in use during the step, so a template must
    // not add to it.
    EXPECT_EQ(rooms::CLayerManager::GetElementFromID(rooms::Room_Data(1), int(sprite)), nullptr);
    EXPECT_TRUE(rooms::g_LayerElementDeletedList.empty());
    Call("layer_reset_target_room", {});
    EnterRoom(1);
    // The id given out while the room was only a template is still the layer's id after entering,
    // so a script may keep it across the change. The lower-case spelling also shows that letter
    // case does not matter in the lookup.
    EXPECT_EQ(RefOf(Call("layer_get_id", {"added"})).second, id);

    // A kept persistent room is reached as its live copy.
    rooms::CRoom kept;
    // The copy plays the part of a persistent room that was left and kept. It starts equal to the
    // template, so a layer found in just one of the two afterwards tells which of them the
    // built-in changed.
    kept.Assign(rooms::Room_Data(2), false, false);
    kept.m_persistent = true;
    // The list is indexed by room number, so it needs three entries before slot 2 can be filled.
    rooms::Run_Room_List.resize(3, nullptr);
    rooms::Run_Room_List[2] = &kept;
    Call("layer_set_target_room", {2});
    Call("layer_create", {1, "Live"});
    // The new layer must be in the kept copy and, by the next check, absent from the template.
    // Writing to the template instead would lose the change, because the kept copy is what the
    // game returns to.
    EXPECT_NE(rooms::CLayerManager::GetLayerFromName(&kept, "Live"), nullptr);
    EXPECT_EQ(rooms::CLayerManager::GetLayerFromName(rooms::Room_Data(2), "Live"), nullptr);
    // The slot points at a local variable of this test, so it is cleared before that variable goes
    // out of scope. Otherwise the list would keep a dangling pointer for whatever runs next.
    rooms::Run_Room_List[2] = nullptr;

    // An index that names no room acts on the current room.
    Call("layer_set_target_room", {9999});
    // The number is kept as given, without a check or a reset, so the getter reports 9999 although
    // calls fall back to the current room.
    EXPECT_EQ(Call("layer_get_target_room", {}).Real(), 9999);
    EXPECT_EQ(Call("layer_exists", {"Map"}).Real(), 1);
}

// Without a room there is nothing to search, and the built-ins must return instead of following a
// null room. The first group answers silently with its defaults, and the calls after it warn or
// raise an error.
TEST_F(LayerFns, NoRoom_DefaultsAndTheReportsOfMissingRoom) {
    LeaveRoom();
    EXPECT_EQ(RefOf(Call("layer_get_id", {"Assets"})).second, -1);
    EXPECT_EQ(Call("layer_get_all", {}).Real(), -1);
    // The default for a missing background scale is 1 here too, so having no room and having no
    // such element look the same to a script.
    EXPECT_EQ(Call("layer_background_get_xscale", {0}).Real(), 1);
    EXPECT_EQ(m_warnings.text, "");
    Call("layer_get_depth", {"Assets"});
    EXPECT_THAT(m_warnings.text, HasSubstr("layer_get_depth() - layer not found in current room\n"));
    // The two warnings differ: a layer lookup reports the layer as not found, while the element
    // lookup names the room itself as invalid. The text is not cleared in between, which does no
    // harm as only a part of it is searched for.
    Call("layer_get_element_type", {0});
    EXPECT_THAT(m_warnings.text, HasSubstr("layer_get_element_type() - room is invalid\n"));
    EXPECT_EQ(ErrorOf([] {
                  Call("layer_add_instance", {"Assets", 100001});
              }),
              "layer_add_instance() - could not find specified layer in current room");
    // The layer is made, in no room, and its id used.
    const int id = RefOf(Call("layer_create", {0})).second;
    EXPECT_GT(id, 0);
    // The id counter moves on even though no room holds the layer. Two calls in a row must give
    // neighbouring ids and not the same one again.
    EXPECT_EQ(RefOf(Call("layer_create", {0})).second, id + 1);
}

// ---------------------------------------------------------------------------
// Layers
// ---------------------------------------------------------------------------

TEST_F(LayerFns, Layers_FindByNameDepthAndLists) {
    // Layer names are compared without regard to case: ASSETS finds the layer stored as Assets.
    // The id found here is then used as a reference and as a plain number, and both forms must
    // lead to the same layer.
    const int assets = RefOf(Call("layer_get_id", {"ASSETS"})).second;
    EXPECT_EQ(assets, Layer("Assets")->m_id);
    EXPECT_EQ(Call("layer_get_depth", {LayerRef(assets)}).Real(), -100);
    EXPECT_EQ(Call("layer_get_depth", {assets}).Real(), -100);  // a plain id
    EXPECT_EQ(Call("layer_get_name", {LayerRef(assets)}).Text(), "Assets");
    EXPECT_EQ(Call("layer_get_type", {"Assets"}).Real(), 1);
    // Two layers of one name: the first of the list.
    Call("layer_create", {-200, "assets"});
    // Since case does not count, Assets and assets are one name for the lookup, and the result is
    // whatever the room's own search for that name meets first.
    EXPECT_EQ(RefOf(Call("layer_get_id", {"Assets"})).second, Layer("assets")->m_id);

    // A dynamic layer at a depth is not listed; it has no name.
    const rooms::CLayer* dynamic = rooms::CLayerManager::AddDynamicLayer(&R(), 77);
    // The layer is found by its id and gives an empty text. That differs from the -1 returned when
    // no layer is found at all.
    EXPECT_EQ(Call("layer_get_name", {dynamic->m_id}).Text(), "");
    std::vector<std::pair<int, int>> only = Refs(Call("layer_get_id_at_depth", {77}));
    // No match does not give an empty array but one entry, a layer reference holding -1. The
    // dynamic layer at this very depth must not show up in its place.
    EXPECT_EQ(only, (std::vector<std::pair<int, int>>{{kRefLayer, -1}}));
    const int a = RefOf(Call("layer_create", {77, "A"})).second;
    const int b = RefOf(Call("layer_create", {77, "B"})).second;
    // With real layers at depth 77 the placeholder entry disappears. Both are listed, A before B,
    // and the dynamic layer is still left out.
    EXPECT_EQ(Refs(Call("layer_get_id_at_depth", {77})),
              (std::vector<std::pair<int, int>>{{kRefLayer, a}, {kRefLayer, b}}));
    std::vector<int> all;
    for (auto [tag, id] : Refs(Call("layer_get_all", {}))) all.push_back(id);
    std::vector<int> expected;
    // The expected ids are gathered by walking the room's own list and skipping dynamic layers, so
    // the comparison fixes the order as well as the contents.
    for (rooms::CLayer* l = R().m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext)
        if (!l->m_dynamic) expected.push_back(l->m_id);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(all.size(), expected.size());
}

TEST_F(LayerFns, LayerCreate_IdsNamesAndPassKinds) {
    // Both the counter and the watermark are set, so the next id is known in advance: 25 is the
    // last one used and 26 follows.
    rooms::CLayerManager::m_CurrentLayerID = 25;
    rooms::CLayerManager::SetLayerIndexWatermark(25);
    const int id = RefOf(Call("layer_create", {100})).second;
    EXPECT_EQ(id, 26);
    // A layer created without a name is named after its id in hexadecimal, and 26 is 1a.
    EXPECT_EQ(Call("layer_get_name", {id}).Text(), "_layer_1a");
    // The pass kind comes from the name alone. The marker may stand anywhere in it, the longer
    // gui_gui_layer wins over the gui_layer it contains and gives 4 instead of 2, and case matters
    // here although it does not when a layer is looked up, so GUI_LAYER stays at 1.
    const std::vector<std::pair<const char*, double>> kinds = {
        {"my gui_layer", 2}, {"gui_gui_layer top", 4}, {"GUI_LAYER", 1}, {"plain", 1}};
    for (const auto& [name, kind] : kinds) {
        Call("layer_create", {5, name});
        EXPECT_EQ(Call("layer_get_type", {name}).Real(), kind) << name;
    }
    // The pass kind is set after the layer took its place as a room layer.
    EXPECT_EQ(Layer("my gui_layer")->m_pPrev->m_passKind, 1);
    // A layer made by a script must not count as dynamic; otherwise it would be missing from
    // layer_get_all and layer_get_id_at_depth.
    EXPECT_FALSE(Layer("plain")->m_dynamic);
}

TEST_F(LayerFns, LayerFields_OffsetsSpeedsScriptsShaderVisibility) {
    // The offset has a fraction on purpose, so a field or conversion that cut it to a whole number
    // would return 3 and fail.
    Call("layer_x", {"Assets", 3.5});
    Call("layer_vspeed", {"Assets", -2});
    EXPECT_EQ(Call("layer_get_x", {"Assets"}).Real(), 3.5);
    EXPECT_EQ(Call("layer_get_vspeed", {"Assets"}).Real(), -2);
    Call("layer_shader", {"Assets", 4});
    // The setter takes a plain number, but the getter hands it back as a shader reference, so the
    // tag is part of the check.
    EXPECT_EQ(RefOf(Call("layer_get_shader", {"Assets"})), std::make_pair(kRefShader, 4));
    // A layer without a begin script gives its stored real -1.
    V begin = Call("layer_get_script_begin", {"Assets"});
    EXPECT_EQ(begin.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(begin.Real(), -1);
    // The script instance is shared by the layer manager and made only when needed. Asking for a
    // script that is not set must not create it, and neither must storing -1 two lines further
    // down; the first real script index does.
    EXPECT_EQ(rooms::CLayerManager::m_pScriptInstance, nullptr);
    Call("layer_script_end", {"Assets", -1});
    EXPECT_EQ(rooms::CLayerManager::m_pScriptInstance, nullptr);
    Call("layer_script_end", {"Assets", 3});
    EXPECT_NE(rooms::CLayerManager::m_pScriptInstance, nullptr);
    // Read as a number, so the check holds for the script index itself; the unset begin script
    // above is checked for its kind as well.
    EXPECT_EQ(Call("layer_get_script_end", {"Assets"}).Real(), 3);
    // Visibility.
    Call("layer_set_visible", {"Assets", false});
    EXPECT_EQ(Call("layer_get_visible", {"Assets"}).Real(), 0);
    // The getter alone could agree with a setter that wrote to the wrong place, so the layer's own
    // field is checked too.
    EXPECT_FALSE(Layer("Assets")->m_visible);
}

// The depth is limited to the range from -16000 to 16000: 20000 becomes 16000 and -20000 becomes
// -16000. The second call also shows that the depth is stored when forcing is switched off, so the
// flag and the value have to be read separately.
TEST_F(LayerFns, ForcedDepth_ClampedAndReported) {
    Call("layer_force_draw_depth", {true, 20000});
    EXPECT_EQ(Call("layer_is_draw_depth_forced", {}).Real(), 1);
    EXPECT_EQ(Call("layer_get_forced_depth", {}).Real(), 16000);
    Call("layer_force_draw_depth", {false, -20000});
    EXPECT_EQ(Call("layer_is_draw_depth_forced", {}).Real(), 0);
    EXPECT_EQ(Call("layer_get_forced_depth", {}).Real(), -16000);
}

TEST_F(LayerFns, Elements_ListTypeLayerAndMove) {
    const rooms::CLayer* assets = Layer("Assets");
    std::vector<double> ids;
    // The expected list is read from the layer's links, front to back, so the array must follow
    // the order of the elements and not the order of their ids.
    for (rooms::CLayerElementBase* e = assets->m_elements.m_pFirst; e; e = e->m_pNext) ids.push_back(e->m_id);
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {"Assets"})), ids);
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(Call("layer_get_element_type", {SpriteId()}).Real(), 4);
    V layer = Call("layer_get_element_layer", {SpriteId()});
    // The layer comes back as a plain real here, while layer_get_id returns a layer reference. A
    // script that tests the type of the value sees the difference.
    EXPECT_EQ(layer.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(layer.Real(), assets->m_id);

    // An instance whose destruction began this step is not listed.
    Inst(100001)->m_Instflags |= INSTANCE_FLAG_MARKED;
    // The layer holds two instances, and marking one leaves a single id in the array. The element
    // itself is still linked, so the filter works on the instance's flag.
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {"Instances"})).size(), 1u);
    // The mark is taken off again because the instance is not really being destroyed, and the
    // steps below should work on an ordinary room.
    Inst(100001)->m_Instflags &= ~INSTANCE_FLAG_MARKED;
    Call("layer_create", {3, "Empty"});
    // An existing layer without elements gives an empty array. Only a layer that cannot be found
    // gives -1, so a script can tell the two apart.
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {"Empty"})), std::vector<double>{});

    // Moving an instance element onto a GUI-space layer sets its layer flags.
    Call("layer_create", {0, "x gui_gui_layer"});
    const double element = ElementIdOf(100003);
    // Moving the element must also update the instance behind it. A name with gui_gui_layer gives
    // the pass kind 4, and the instance then needs the UI flags next to the ordinary layer flag,
    // as the checks below require.
    Call("layer_element_move", {element, "x gui_gui_layer"});
    const CInstance* inst = Inst(100003);
    EXPECT_EQ(inst->m_nLayerID, Layer("x gui_gui_layer")->m_id);
    EXPECT_EQ(inst->m_Instflags & (INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI),
              uint32_t(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI));
    // The element keeps its id through the move: the number taken before it still finds the
    // element, now on the new layer.
    EXPECT_EQ(Call("layer_get_element_layer", {element}).Real(), Layer("x gui_gui_layer")->m_id);
    EXPECT_NE(Layer("Others"), nullptr);  // the layer left empty stays
}

// The layer's instances are destroyed by the game library's rule: one
// deactivated is left alone (its element goes with the others).
TEST_F(LayerFns, Instances_DestroyLeavesDeactivatedOnes) {
    // The order of the first calls matters: the instance has to be on the layer before the layer
    // is deactivated, or it would stay active and be destroyed.
    Call("layer_add_instance", {"Assets", 100001});
    Call("instance_deactivate_layer", {"Assets"});
    // Stops the test if the instance is still active, since the checks that follow would then say
    // nothing about deactivated ones.
    ASSERT_TRUE(Inst(100001)->m_Instflags & INSTANCE_FLAG_DEACTIVATED);
    Call("layer_destroy_instances", {"Assets"});
    EXPECT_FALSE(Inst(100001)->m_Instflags & INSTANCE_FLAG_MARKED);
    // The instance survives but is no longer on the layer, so activating that layer later cannot
    // be expected to bring it back.
    EXPECT_EQ(Call("layer_has_instance", {"Assets", 100001}).Real(), 0);
    // layer_has_instance warns when it cannot find the instance at all. Silence therefore shows
    // that the deactivated instance is still known and only its element is gone.
    EXPECT_EQ(m_warnings.text, "");
}

TEST_F(LayerFns, Instances_AddHasDestroyAndActivation) {
    // Adding to the layer it is on removes it and adds it again.
    Call("layer_add_instance", {"Instances", 100001});
    EXPECT_EQ(Inst(100001)->m_nLayerID, Layer("Instances")->m_id);
    Call("layer_add_instance", {"Assets", 100001});
    // Checked from both sides: the new layer has the instance and the old one has let go of it, so
    // an instance is not left on two layers at once.
    EXPECT_EQ(Call("layer_has_instance", {"Assets", 100001}).Real(), 1);
    EXPECT_EQ(Call("layer_has_instance", {"Instances", 100001}).Real(), 0);
    EXPECT_EQ(m_warnings.text, "");
    // By object: ob_b descends from ob_a.
    EXPECT_EQ(Call("layer_has_instance", {"Instances", 0}).Real(), 1);  // ob_a through ob_b
    EXPECT_EQ(Call("layer_has_instance", {"Instances", 2}).Real(), 0);  // ob_c is elsewhere
    // An object index matches through the instances of that object, so the same index 2 gives 0
    // for one layer and 1 for the layer that holds such an instance.
    EXPECT_EQ(Call("layer_has_instance", {"Others", 2}).Real(), 1);

    // Deactivating twice: the second call stops at the first instance.
    Call("instance_deactivate_layer", {"Assets"});
    EXPECT_TRUE(Inst(100001)->m_Instflags & INSTANCE_FLAG_DEACTIVATED);
    // The list collects the instances whose state was changed. It holds exactly this one, so
    // neither the layer's other elements nor a second entry for the same instance may get in.
    EXPECT_EQ(g_InstanceActivateDeactive, std::vector<CInstance*>{Inst(100001)});
    // Emptied by hand so that the second call can be judged on its own: an entry found afterwards
    // could only come from that call.
    g_InstanceActivateDeactive.clear();
    Call("instance_deactivate_layer", {"Assets"});
    EXPECT_TRUE(g_InstanceActivateDeactive.empty());
    Call("instance_activate_layer", {"Assets"});
    EXPECT_FALSE(Inst(100001)->m_Instflags & INSTANCE_FLAG_DEACTIVATED);
    // Activation adds to the same list. It was empty after the repeated deactivation, so the
    // single entry belongs to this call.
    EXPECT_EQ(g_InstanceActivateDeactive, std::vector<CInstance*>{Inst(100001)});

    // Destroying the instances keeps the other elements and the layer.
    Call("layer_destroy_instances", {"Assets"});
    EXPECT_TRUE(Inst(100001)->m_Instflags & INSTANCE_FLAG_MARKED);
    // Assets starts with five elements and the added instance makes six. Back at five, only the
    // instance's element has gone.
    EXPECT_EQ(Layer("Assets")->m_elements.m_Count, 5);
    // Another room: an element for the id, unchecked.
    Call("layer_set_target_room", {1});
    // No instance with this number is needed. A room that is not running stores just the id, while
    // the same call in the current room raises an error for an unknown instance.
    Call("layer_add_instance", {"Plain", 424242});
    EXPECT_EQ(rooms::CLayerManager::GetLayerFromName(rooms::Room_Data(1), "Plain")->m_elements.m_Count, 1);
    // The target is still room 1, so the current room is passed to the check directly. It has been
    // through a move, a deactivation and a destruction by now, and an empty text means that
    // nothing was found wrong with it.
    EXPECT_EQ(roomtest::CheckRoom(R()), "");
}

// An instance alone on a dynamic layer added to that same layer (a script
// passing its own layer): the layer it was left empty by for a moment stays
// in the room and holds it again, in this room and in another one.
TEST_F(LayerFns, Instances_AddBackToTheirOwnDynamicLayer) {
    CInstance* inst = Inst(100003);
    // Takes the instance off its layer so that it can be added again by depth alone. The depth is
    // set before the add, because the layer is chosen from it.
    rooms::CLayerManager::RemoveInstance(&R(), inst);
    inst->i_depth = 500;
    rooms::CLayerManager::AddInstance(&R(), inst);
    rooms::CLayer* dynamic = rooms::CLayerManager::GetLayerFromID(&R(), inst->m_nLayerID);
    ASSERT_NE(dynamic, nullptr);
    // The whole test depends on the layer being dynamic and holding just this instance, so a
    // different setup must stop here instead of passing by accident.
    ASSERT_TRUE(dynamic->m_dynamic);
    const int32_t id = dynamic->m_id;
    Call("layer_add_instance", {LayerRef(id), 100003});
    // Compares the pointer and not only the id. A layer removed and built anew under the same
    // number would leave the pointer held here dangling, and code holding such a pointer across
    // the call would break in the same way.
    EXPECT_EQ(rooms::CLayerManager::GetLayerFromID(&R(), id), dynamic);
    EXPECT_EQ(inst->m_nLayerID, id);
    EXPECT_EQ(dynamic->m_elements.m_Count, 1);
    EXPECT_EQ(Call("layer_has_instance", {LayerRef(id), 100003}).Real(), 1);
    // The layer was empty for a moment, so a deletion may have been begun for it. The flag must
    // not stay behind on a layer that is in use again.
    EXPECT_FALSE(dynamic->m_deleting);
    EXPECT_EQ(roomtest::CheckRoom(R()), "");
    // The template of another room: a stored instance's element alone on a
    // dynamic layer there.
    rooms::CRoom* other = rooms::Room_Data(1);
    rooms::CLayer* stored = rooms::CLayerManager::AddDynamicLayer(other, 80);
    Call("layer_set_target_room", {1});
    // The first of these two calls only puts the element on the layer. The second is the case
    // under test: the element leaves the layer empty and must come back to the same one.
    Call("layer_add_instance", {LayerRef(stored->m_id), 424242});
    Call("layer_add_instance", {LayerRef(stored->m_id), 424242});
    EXPECT_EQ(rooms::CLayerManager::GetLayerFromID(other, stored->m_id), stored);
    // One element and not two: the repeated add replaces the old entry for this id instead of
    // putting another beside it.
    EXPECT_EQ(stored->m_elements.m_Count, 1);
    EXPECT_EQ(rooms::CLayerManager::GetLayerIDForInstance(other, 424242), stored->m_id);
    EXPECT_EQ(roomtest::CheckRoom(*other), "");
}

TEST_F(LayerFns, LayerDepth_MovesTheLayerAndQueuesItsInstances) {
    // Entries from setting up the room would hide what this test looks for, so the queue starts
    // empty.
    g_InstanceChangeDepth.clear();
    Call("layer_depth", {"Instances", 0});  // unchanged
    EXPECT_TRUE(g_InstanceChangeDepth.empty());
    Call("layer_depth", {"Instances", -500});
    EXPECT_EQ(Layer("Instances")->m_depth, -500);
    // Both instances of the layer are queued by one depth change. Their own depth already holds
    // the new value after the call, as the next check shows, so the queue is not what carries the
    // number.
    EXPECT_EQ(g_InstanceChangeDepth.size(), 2u);
    EXPECT_EQ(Inst(100001)->i_depth, -500);
    // A second change before the queue is worked off. The instances are still waiting in it, so
    // adding them again would raise the count from 2 to 4.
    Call("layer_depth", {"Instances", -600});
    EXPECT_EQ(g_InstanceChangeDepth.size(), 2u);  // each instance once
    EXPECT_EQ(roomtest::CheckRoom(R()), "");
}

// Destroying in the current room marks the element; it is still found until
// the frame applies its queued changes after the step phase.
TEST_F(LayerFns, Destroy_DeferredInTheCurrentRoom) {
    const double sprite = SpriteId();
    // The destroy built-ins share one removal by id, so the tilemap version is used on a sprite to
    // show that the kind is not checked.
    Call("layer_tilemap_destroy", {sprite});  // any kind
    EXPECT_EQ(Call("layer_sprite_exists", {"Assets", sprite}).Real(), 1);
    // The call only adds the element to the list, and one entry means one removal later.
    EXPECT_EQ(rooms::g_LayerElementDeletedList.size(), 1u);
    // A field can still be read from an element that is waiting to be removed, so script code
    // running later in the same step keeps working with the id.
    EXPECT_EQ(Call("layer_sprite_get_x", {sprite}).Real(), 1);
    // Stands in for the point in the frame where queued changes are applied. From here on the
    // lookups must miss, and the type falls back to the -1 used for an unknown element.
    UpdateActiveLists();
    EXPECT_EQ(Call("layer_sprite_exists", {"Assets", sprite}).Real(), 0);
    EXPECT_EQ(Call("layer_get_element_type", {sprite}).Real(), -1);
    EXPECT_EQ(roomtest::CheckRoom(R()), "");
}

TEST_F(LayerFns, NewElements_TakeTheNextIdAfterActiveInstances) {
    // Puts an instance element on the layer first. Without it there would be nothing for the new
    // sprite to line up behind.
    Call("layer_add_instance", {"Assets", 100002});
    const double sprite = Call("layer_sprite_create", {"Assets", 1, 2, 1}).Real();
    // The counter holds the next free id, so the element just made has the one below it.
    EXPECT_EQ(sprite, rooms::CLayerManager::m_CurrentElementID - 1);
    const rooms::CLayer* assets = Layer("Assets");
    EXPECT_EQ(assets->m_elements.m_pFirst->m_type, rooms::eLayerElementType_Instance);
    // A new element goes behind the leading instance element and in front of the older ones. That
    // is why searches running from the front meet newer elements first.
    EXPECT_EQ(assets->m_elements.m_pFirst->m_pNext->m_id, int(sprite));
    EXPECT_TRUE(rooms::CLayerManager::GetElementFromID(&R(), int(sprite))->m_bRuntimeDataInitialised);
}

// ---------------------------------------------------------------------------
// Backgrounds, sprites, tiles
// ---------------------------------------------------------------------------

TEST_F(LayerFns, Backgrounds_CreateFindIndexAndFields) {
    Call("layer_create", {1, "Back"});
    const double first = Call("layer_background_create", {"Back", 1}).Real();
    const double second = Call("layer_background_create", {"Back", 2}).Real();
    // Unnamed match: the background nearest the end of the list.
    EXPECT_EQ(Call("layer_background_get_id", {"Back"}).Real(), first);
    // A background named like its layer wins.
    auto* named = static_cast<rooms::CLayerElementBase*>(rooms::CLayerManager::GetElementFromID(&R(), int(second)));
    // The name goes to the newer background, the one the unnamed rule would not pick, so the
    // result can only come from the name. The lower-case spelling shows that case is ignored here
    // as well.
    named->m_pName = "back";
    EXPECT_EQ(Call("layer_background_get_id", {"Back"}).Real(), second);
    // A new background has the 32 blend bits set, and the getter reads them as an unsigned number:
    // 2 to the power of 32, less 1. A signed reading would give -1.
    EXPECT_EQ(Call("layer_background_get_blend", {first}).Real(), 4294967295.0);
    EXPECT_EQ(Call("layer_background_get_alpha", {first}).Real(), 1);
    EXPECT_EQ(RefOf(Call("layer_background_get_sprite", {first})), std::make_pair(kRefSprite, 1));
    Call("layer_background_change", {first, SpriteRef(3)});
    EXPECT_EQ(RefOf(Call("layer_background_get_sprite", {first})), std::make_pair(kRefSprite, 3));
    // The frame wraps on the sprite's frame count (4), and stays on a missing sprite.
    Call("layer_background_change", {first, 1});
    // With four frames, 5 wraps to 1 and -1 wraps to 3, so negative input counts back from the
    // end. The value 2.5 lies inside the range and keeps its fraction.
    const std::vector<std::pair<double, double>> frames = {{5, 1}, {-1, 3}, {2.5, 2.5}};
    for (auto [in, out] : frames) {
        Call("layer_background_index", {first, in});
        EXPECT_EQ(Call("layer_background_get_index", {first}).Real(), out) << in;
    }
    Call("layer_background_change", {first, 99});
    // There is no sprite 99 to give a frame count, so there is nothing to wrap on and 7 is stored
    // as it is. This also keeps the wrap from dividing by a count that does not exist.
    Call("layer_background_index", {first, 7});
    EXPECT_EQ(Call("layer_background_get_index", {first}).Real(), 7);
    // Flags read back as 1 or 0.
    Call("layer_background_htiled", {first, true});
    EXPECT_EQ(Call("layer_background_get_htiled", {first}).Real(), 1);
    // The destroy of this family takes any kind.
    Call("layer_set_target_room", {0});  // the template: removed at once
    Call("layer_background_destroy", {TemplateSpriteId()});
    // Checked straight after the call with no update in between, because a template's elements are
    // not queued for removal.
    EXPECT_EQ(Call("layer_sprite_exists", {"Assets", TemplateSpriteId()}).Real(), 0);
}

TEST_F(LayerFns, Sprites_CreateFieldsAndFrames) {
    const double s = Call("layer_sprite_create", {"Assets", 10, 20, 2}).Real();
    const std::vector<std::pair<const char*, double>> fresh = {
        {"layer_sprite_get_x", 10},     {"layer_sprite_get_y", 20},
        {"layer_sprite_get_sprite", 2}, {"layer_sprite_get_blend", 4294967295.0},
        {"layer_sprite_get_alpha", 1},  {"layer_sprite_get_xscale", 1},
        {"layer_sprite_get_speed", 1},  {"layer_sprite_get_index", 0},
    };
    // These are the values of a sprite nobody has touched yet: the given position and sprite, no
    // tint, full alpha, scale and speed 1, and frame 0.
    for (const auto& [name, value] : fresh) EXPECT_EQ(Call(name, {s}).Real(), value) << name;
    // A sprite element gives its sprite as a plain real, while layer_background_get_sprite gives a
    // sprite reference, so the two getters are not interchangeable.
    EXPECT_EQ(Call("layer_sprite_get_sprite", {s}).Kind(), uint32_t(VALUE_REAL));
    // Frames on a sprite with a four-keyframe frames track wrap and move the
    // animation position; without a track they stay as given.
    Call("layer_sprite_index", {s, 5.5});
    // Four keyframes make the frame wrap at 4, so 5.5 becomes 1.5 with its fraction kept.
    EXPECT_EQ(Call("layer_sprite_get_index", {s}).Real(), 1.5);
    auto* e = static_cast<rooms::CLayerSpriteElement*>(rooms::CLayerManager::GetElementFromID(&R(), int(s)));
    // Frame 1.5 is half way through the second keyframe, which gives 2 + 0.5 * 2 = 3. The position
    // is measured along the track and so differs from the frame number.
    EXPECT_EQ(e->m_sequencePos, 3);  // second keyframe starts at 2, length 2
    Call("layer_sprite_change", {s, 1});
    // The setter answers 0 although it did its work; the stored frame is checked on the next line.
    // The value stays 5.5 there, because a sprite element wraps on its frames track and this
    // sprite has none.
    EXPECT_EQ(Call("layer_sprite_index", {s, 5.5}).Real(), 0);
    EXPECT_EQ(Call("layer_sprite_get_index", {s}).Real(), 5.5);
    // The first element of a name decides.
    e->m_pName = "spr";
    EXPECT_EQ(Call("layer_sprite_get_id", {"Assets", "SPR"}).Real(), s);
    rooms::CLayerElementBase* tile = rooms::CLayerManager::GetElementFromID(&R(), int(TileId()));
    tile->m_pName = "spr";
    rooms::CLayer* assets = Layer("Assets");
    // The tile is moved to the front so that it is the first element with the shared name. It has
    // to be unlinked before it is linked again, or the list would hold it twice.
    assets->m_elements.Unlink(tile);
    assets->m_elements.Prepend(tile);
    // The search ends at the first element with the name, even though its kind is wrong, and does
    // not go on to the sprite that would fit. Names should therefore be unique on a layer across
    // all kinds.
    EXPECT_EQ(Call("layer_sprite_get_id", {"Assets", "spr"}).Real(), -1);
    EXPECT_EQ(Call("layer_particle_get_id", {"Assets", "spr"}).Real(), -1);
    EXPECT_EQ(Call("layer_particle_get_id", {"Assets", "ps"}).Real(), ParticleId());
    // An empty name is a name like any other: it finds the element named so.
    tile->m_pName = "";
    e->m_pName = "";
    EXPECT_EQ(Call("layer_sprite_get_id", {"Assets", ""}).Real(), -1) << "the tile comes first";
    assets->m_elements.Unlink(tile);
    assets->m_elements.Append(tile);
    // With the tile now behind the sprite the same lookup succeeds, so the order of the list alone
    // decided the result before.
    EXPECT_EQ(Call("layer_sprite_get_id", {"Assets", ""}).Real(), s);
    tile->m_pName = nullptr;
}

// Element ids read as the 64-bit integer of the real cut to 32 bits: the
// fraction drops, whole multiples of 2^32 wrap, and NaN is 0.
TEST_F(LayerFns, ElementIds_RealsCutTo32Bits) {
    const double s = Call("layer_sprite_create", {"Assets", 10, 20, 2}).Real();
    // Gives the element an x that differs from the getter's default of 0, so reading 77 proves
    // that the element was found.
    Call("layer_sprite_x", {s, 77});
    const double wrap = 4294967296.0;
    // Once cut to 32 bits these ids are all s: 0.75 is dropped, and one or three times 2 to the
    // power of 32 vanishes with the upper half.
    for (double id : {s, s + 0.75, s + wrap, s - wrap, s + 3 * wrap})
        EXPECT_EQ(Call("layer_sprite_get_x", {id}).Real(), 77) << id;
    // Outside the 64-bit range the conversion saturates before the cut.
    const std::pair<double, double> same[] = {
        {std::nan(""), 0}, {1e300, -1}, {-1e300, 0}, {2147483648.0 + s, s - 2147483648.0}};
    // Two calls are compared instead of a fixed number. The largest 64-bit integer has its low 32
    // bits set and reads as -1, the smallest has them clear and reads as 0, and s + 2147483648
    // crosses the sign bit and becomes s - 2147483648.
    for (const auto& [id, cut] : same)
        EXPECT_EQ(Call("layer_sprite_get_x", {id}).Real(), Call("layer_sprite_get_x", {cut}).Real()) << id;
}

// Setters and getters take the lookup cache's hit without a call and leave
// everything else to the general path: every outcome (error, result, the
// fields after, a held result released) is the same with the element in the
// cache and without.
TEST_F(LayerFns, CacheHit_SameOutcomesAsTheGeneralPath) {
    auto* sprite =
        static_cast<rooms::CLayerSpriteElement*>(rooms::CLayerManager::GetElementFromID(&R(), int(SpriteId())));
    auto* background = static_cast<rooms::CLayerBackgroundElement*>(Layer("Background")->m_elements.m_pFirst);
    // Checks the kind before the background data is used, because the cast above takes the first
    // element of the layer on trust.
    ASSERT_EQ(background->m_type, uint32_t(rooms::eLayerElementType_Background));
    rooms::CBackKV2& back = *background->m_pBackground;
    // Puts the fields that the cases write back to a fixed start. Without this the second run of a
    // case would begin with the values of the first, and a setter that did nothing would look as
    // if it had worked.
    auto reset = [&] {
        sprite->m_imageScaleX = 1;
        sprite->m_imageBlend = 7;
        back.alpha = 0.5f;
        back.visible = false;
    };
    const double s = sprite->m_id, b = background->m_id, t = TextId();
    // Makes an argument of the 32-bit integer kind. A plain number becomes a real, so this is how
    // the cases reach the handling of another number kind.
    auto int32 = [](double d) { return V(rvtest::Int32(int32_t(d))); };
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<V> args;
    };
    // The first case is the plain hit, and the others each step off it in one way: a value that is
    // an integer, a text or NaN, an id with a fraction or shifted by 2 to the power of 32, an
    // element of the wrong kind, or a wrong count. The blends go past the signed range with
    // 4278190335, below zero with -1.5 and past 64 bits with 1e20.
    const Case cases[] = {
        {"layer_sprite_xscale", {s, 2.5}},
        {"layer_sprite_xscale", {s, int32(3)}},
        {"layer_sprite_xscale", {s, "4"}},
        {"layer_sprite_xscale", {s, nan}},
        {"layer_sprite_xscale", {s + 0.5, 2}},
        {"layer_sprite_xscale", {s + 4294967296.0, 2}},
        {"layer_sprite_xscale", {int32(s), 2}},
        {"layer_sprite_xscale", {t, 2}},
        {"layer_sprite_xscale", {s}},
        {"layer_sprite_xscale", {s, 2, 3}},
        {"layer_sprite_blend", {s, 255}},
        {"layer_sprite_blend", {s, 4278190335.0}},
        {"layer_sprite_blend", {s, -1.5}},
        {"layer_sprite_blend", {s, 1e20}},
        {"layer_sprite_get_xscale", {s}},
        {"layer_sprite_get_xscale", {s + 0.5}},
        {"layer_sprite_get_xscale", {int32(s)}},
        {"layer_sprite_get_xscale", {t}},
        {"layer_sprite_get_xscale", {}},
        {"layer_sprite_get_xscale", {s, 1}},
        {"layer_sprite_get_blend", {s}},
        {"layer_background_alpha", {b, 0.25}},
        {"layer_background_visible", {b, 1}},
        {"layer_background_get_alpha", {b}},
        {"layer_background_get_alpha", {s}},
    };
    // Runs one case from a clean start and packs what can be observed into a text. The caller then
    // only compares two texts, and a difference shows in the failure output.
    auto outcome = [&](const Case& c, bool cached, bool heldResult) {
        reset();
        rooms::CLayerElementBase* named = nullptr;
        if (!c.args.empty() && c.args[0].Kind() != VALUE_STRING)
            named = rooms::CLayerManager::GetElementFromID(&R(), ArgInt32(&c.args[0].v, 0));
        // Set after the lookup above, so it decides what the cache holds whatever that lookup left
        // there. Without the cached flag it is emptied, which forces the general path.
        R().m_Layers.m_pLastElementLookedUp = cached ? named : nullptr;
        std::vector<V> args = c.args;
        std::vector<RValue*> pointers;
        // The pointers are taken once the vector is complete. Adding to it later could move its
        // elements and leave the pointers dangling.
        for (V& a : args) pointers.push_back(&a.v);
        int index = -1;
        EXPECT_TRUE(Code_Function_Find(c.name, &index));
        V result;
        // Starts the call with a text already in the result. A path that writes its result without
        // releasing the old value would leak it, and an empty result would not show that.
        if (heldResult) VXSetString(&result.v, "held");
        RefString* held = heldResult ? result.v.pRefString : nullptr;
        // An extra reference keeps the text alive after the call so that its count can be read. It
        // goes from 2 to 1 when the call lets go of its own, and the one left is given back below.
        if (held) held->inc();
        const std::string error = ErrorOf([&] {
            VXKVL_CallLegacyFunction(nullptr, nullptr, result.v, int(pointers.size()), index, pointers.data());
        });
        if (held) {
            EXPECT_EQ(held->refCount(), 1) << c.name << ": the held result is released";
            held->dec();
        }
        // Joining the values as text also makes NaN comparable: the scale set to NaN prints the
        // same in both runs, while NaN compared as a number is not equal to itself.
        return error + " | " + std::to_string(result.Kind()) + " " + std::to_string(result.v.val) + " | " +
               std::to_string(sprite->m_imageScaleX) + " " + std::to_string(sprite->m_imageBlend) + " " +
               std::to_string(back.alpha) + " " + std::to_string(back.visible);
    };
    for (const Case& c : cases)
        for (bool held : {false, true}) {
            // The run without the cache sets the standard, so no expected values are written down
            // for the cases. If the general path changes its behaviour, the cached path has to
            // follow.
            const std::string general = outcome(c, false, held);
            EXPECT_EQ(outcome(c, true, held), general) << c.name << " " << c.args.size() << " held " << held;
        }
}

TEST_F(LayerFns, Tiles_CreateRegionVisibleAndInstanceElements) {
    const double t = Call("layer_tile_create", {"Assets", 1, 2, 3, 4, 5, 6, 7}).Real();
    EXPECT_EQ(Call("layer_tile_get_blend", {t}).Real(), 4294967295.0);
    EXPECT_EQ(Call("layer_tile_get_visible", {t}).Real(), 1);
    // The last four arguments of the create call come back as the region, in the order they were
    // given.
    EXPECT_EQ(Reals(Call("layer_tile_get_region", {t})), (std::vector<double>{4, 5, 6, 7}));
    Call("layer_tile_region", {t, 16, 32, 8, 8});
    EXPECT_EQ(Reals(Call("layer_tile_get_region", {t})), (std::vector<double>{16, 32, 8, 8}));
    Call("layer_tile_visible", {t, 0});
    EXPECT_EQ(Call("layer_tile_get_visible", {t}).Real(), 0);
    // A value of 0.25 switches the tile on, so the number is neither cut to 0 nor compared with
    // one half.
    Call("layer_tile_visible", {t, 0.25});
    EXPECT_EQ(Call("layer_tile_get_visible", {t}).Real(), 1);
    EXPECT_EQ(Call("layer_tile_exists", {"Assets", t}).Real(), 1);
    // Instance elements: the id, live or not.
    EXPECT_EQ(RefOf(Call("layer_instance_get_instance", {ElementIdOf(100002)})), std::make_pair(kRefInstance, 100002));
    Call("layer_set_target_room", {1});
    Call("layer_add_instance", {"Plain", 555555});
    // The layer is reached in the stored room because the new element's id is not returned by
    // layer_add_instance. The element is the first one there.
    const rooms::CLayerElementBase* stored =
        rooms::CLayerManager::GetLayerFromName(rooms::Room_Data(1), "Plain")->m_elements.m_pFirst;
    // No instance 555555 exists, yet its id is returned. The element answers from the number it
    // stores and does not look for a live instance.
    EXPECT_EQ(RefOf(Call("layer_instance_get_instance", {stored->m_id})), std::make_pair(kRefInstance, 555555));
}

// ---------------------------------------------------------------------------
// Particle systems, texts, sequences
// ---------------------------------------------------------------------------

TEST_F(LayerFns, Particles_FieldsInstanceAndSystem) {
    const double p = ParticleId();
    Call("layer_particle_blend", {p, -1});
    // The blend is kept as 32 bits and read without a sign, so -1 comes back as 4294967295 and not
    // as it was given.
    EXPECT_EQ(Call("layer_particle_get_blend", {p}).Real(), 4294967295.0);
    Call("layer_particle_x", {p, 12.5});
    EXPECT_EQ(Call("layer_particle_get_x", {p}).Real(), 12.5);
    auto* e = static_cast<rooms::CLayerParticleElement*>(rooms::CLayerManager::GetElementFromID(&R(), int(p)));
    // Written straight into the element so that a known number can be expected.
    // layer_particle_get_instance follows it, while layer_particle_get_system does not and still
    // gives -1, so the two getters read different things.
    e->m_systemID = 7;
    EXPECT_EQ(RefOf(Call("layer_particle_get_instance", {p})), std::make_pair(kRefParticleInstance, 7));
    EXPECT_EQ(RefOf(Call("layer_particle_get_system", {p})), std::make_pair(kRefParticleSystem, -1));
}

TEST_F(LayerFns, Texts_FieldsAlignmentAndText) {
    // Font 1 is used below, and an index equal to the number of fonts is refused, so two fonts are
    // the least that will do.
    SetFonts(2);
    const double t = Call("layer_text_create", {"Assets", 1, 2, 1, ""}).Real();
    EXPECT_EQ(Call("layer_text_get_text", {t}).Text(), "");
    EXPECT_EQ(RefOf(Call("layer_text_get_font", {t})), std::make_pair(kRefFont, 1));
    Call("layer_text_halign", {t, 1});
    // Only the low eight bits of the alignment are kept: 258 is 256 + 2 and reads back as 2. The
    // horizontal value set just before must not be disturbed by it.
    Call("layer_text_valign", {t, 258});
    V h = Call("layer_text_get_halign", {t});
    // The alignment getters return a 32-bit integer, unlike the neighbouring getters that are read
    // as reals, which is why the integer member is compared here.
    EXPECT_EQ(h.Kind(), uint32_t(VALUE_INT32));
    EXPECT_EQ(h.v.v32, 1);
    EXPECT_EQ(Call("layer_text_get_valign", {t}).v.v32, 2);
    Call("layer_text_text", {t, "new"});
    EXPECT_EQ(Call("layer_text_get_text", {t}).Text(), "new");
    // The file's text lies in the data file and is replaced without a free.
    Call("layer_text_text", {TextId(), "replaced"});
    EXPECT_EQ(Call("layer_text_get_text", {TextId()}).Text(), "replaced");
    Call("layer_text_wrap", {t, true});
    Call("layer_text_framew", {t, 100});
    EXPECT_EQ(Call("layer_text_get_wrap", {t}).Real(), 1);
    EXPECT_EQ(Call("layer_text_get_framew", {t}).Real(), 100);
    // Only the width was set, so the height must still hold the -1 it was created with.
    EXPECT_EQ(Call("layer_text_get_frameh", {t}).Real(), -1);
    EXPECT_EQ(Call("layer_text_exists", {"Assets", t}).Real(), 1);
    EXPECT_EQ(Call("layer_text_get_id", {"Assets", "txt"}).Real(), TextId());
    // An element built directly, not by layer_text_create, has a null text pointer. That differs
    // from the empty text of the element above, so code that reads the field has to allow for
    // both.
    rooms::CLayerTextElement never;
    EXPECT_EQ(never.m_pText, nullptr);
}

TEST_F(LayerFns, Sequences_PlacementPlaybackAndExistence) {
    const double s = SequenceId();
    Call("layer_sequence_x", {s, 4});
    Call("layer_sequence_angle", {s, 90});
    auto* e = static_cast<rooms::CLayerSequenceElement*>(rooms::CLayerManager::GetElementFromID(&R(), int(s)));
    // Each of the two setters leaves its own mark for a changed field. Exactly bits 14 and 8 are
    // expected, so a setter that marked nothing, or marked too much, fails here.
    EXPECT_EQ(e->m_spare[0], (1u << 14) | (1u << 8));
    EXPECT_EQ(Call("layer_sequence_get_x", {s}).Real(), 4);
    // The element holds only an index; the playback state lives in the instance. The test keeps
    // this pointer to look behind the built-ins further down.
    sequences::CSequenceInstance* inst = sequences::Sequence_GetInstanceFromID(e->m_instanceIndex);
    ASSERT_NE(inst, nullptr);
    // The head: at least 0, at most the length (10); the same place changes nothing.
    const std::vector<std::pair<double, double>> heads = {{-5, 0}, {25, 10}, {3.5, 3.5}};
    for (auto [in, out] : heads) {
        Call("layer_sequence_headpos", {s, in});
        EXPECT_EQ(Call("layer_sequence_get_headpos", {s}).Real(), out) << in;
    }
    // Moving the head is recorded in the second word, as bit 16.
    EXPECT_EQ(e->m_spare[1], 1u << 16);
    e->m_spare[1] = 0;
    // The head already stands at 3.5 from the last pass of the loop. The mark was cleared on the
    // line before, so it would come back if an unchanged position counted as a move.
    Call("layer_sequence_headpos", {s, 3.5});
    EXPECT_EQ(e->m_spare[1], 0u);
    // Only the sign of the direction is used, so -3 gives -1 and 0.1 gives 1. Zero keeps what was
    // there before, which is why it appears twice: after a forward start it reads 1 and after -3
    // it reads -1. The order of the rows matters for this.
    const std::vector<std::pair<double, double>> dirs = {{0, 1}, {-3, -1}, {0, -1}, {0.1, 1}};
    for (auto [in, out] : dirs) {
        Call("layer_sequence_headdir", {s, in});
        EXPECT_EQ(Call("layer_sequence_get_headdir", {s}).Real(), out) << in;
    }
    // Playing a finished sequence restarts it at its end (backwards) or start.
    inst->m_finished = true;
    Call("layer_sequence_headdir", {s, -1});
    Call("layer_sequence_play", {s});
    // The length is 10 and playback runs backwards, so the restart begins at 9, one before the
    // end, although layer_sequence_headpos lets the head stand at 10.
    EXPECT_EQ(inst->m_headPosition, 9);
    EXPECT_FALSE(inst->m_finished);
    Call("layer_sequence_pause", {s});
    EXPECT_EQ(Call("layer_sequence_is_paused", {s}).Real(), 1);
    Call("layer_sequence_play", {s});  // unfinished: only resumes
    // The instance is no longer finished, so the head keeps its place. A restart would put it at 9
    // too, so this check alone does not separate the two cases.
    EXPECT_EQ(inst->m_headPosition, 9);
    EXPECT_EQ(Call("layer_sequence_get_length", {s}).Real(), 10);
    // The element's playback speed is the instance's speed scale, when its
    // sequence exists.
    for (const auto& [sequence, scale] : std::vector<std::pair<int, double>>{{0, 2}, {99, 1}}) {
        auto* other = rooms::CLayerManager::GetNewSequenceElement();
        // Sequence 0 exists and takes the playback speed of 2 as its scale. There is no sequence
        // 99, so in that pass the same speed is passed over and the scale reads 1.
        other->m_sequenceIndex = sequence;
        other->m_playbackSpeed = 2;
        const int32_t id = rooms::CLayerManager::AddNewElement(&R(), Layer("Assets"), other, true);
        EXPECT_EQ(Call("layer_sequence_get_speedscale", {id}).Real(), scale) << sequence;
        // Takes the extra element out again within the same pass, so that the existence checks
        // below run on the room as it was.
        rooms::CLayerManager::RemoveElement(&R(), id, false, false, true);
    }

    EXPECT_EQ(Call("layer_sequence_exists", {"Assets", s}).Real(), 1);
    EXPECT_EQ(Call("layer_sequence_exists", {"Assets", V()}).Real(), 0);
    EXPECT_EQ(Call("sequence_instance_exists", {0}).Real(), 1);
    // A new sequence is a plain number the others accept.
    const double made = Call("layer_sequence_create", {"Assets", 1, 2, "seq"}).Real();
    EXPECT_EQ(Call("layer_sequence_get_x", {made}).Real(), 1);
    // Destroying raises the destroy event at once and removes later.
    seqtest::LogEventMethods(sequences::g_SequenceManager.GetSequenceFromName("seq"));
    Call("layer_sequence_destroy", {made});
    // The log has its entry directly after the call, with no update in between, so the event does
    // not wait for the removal. One entry means that it was raised once.
    ASSERT_EQ(seqtest::MethodLog().size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix and leaves the rest of the entry open.
    EXPECT_EQ(seqtest::MethodLog()[0].rfind("event_destroy:", 0), 0u);
    // The event has run, but the element is only waiting for removal, so a script can still find
    // it until the end of the step.
    EXPECT_EQ(Call("layer_sequence_exists", {"Assets", made}).Real(), 1);
    // Another room: no instance until it is entered, so it does not exist.
    Call("layer_set_target_room", {1});
    const double there = Call("layer_sequence_create", {"Plain", 0, 0, 0}).Real();
    // The same number 0 gave 1 in the current room earlier in this test. The answer depends on the
    // target room, where no instance has been made yet.
    EXPECT_EQ(Call("sequence_instance_exists", {0}).Real(), 0);
    // The element is there, but the head position belongs to an instance, so the getter falls back
    // to -1 as it does for an unknown id.
    EXPECT_EQ(Call("layer_sequence_get_headpos", {there}).Real(), -1);
    // Destroying any element id there removes it at once (a tilemap too).
    const double map = RefOf(Call("layer_tilemap_get_id", {"Map"})).second;
    Call("layer_sequence_destroy", {map});
    // The target is still the other room, so the tilemap is gone without an update, although a
    // sequence built-in was used to destroy it.
    EXPECT_EQ(Call("layer_tilemap_exists", {"Map", map}).Real(), 0);
}

}  // namespace
}  // namespace layerfntest
