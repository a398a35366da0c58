// Start-up registration of every built-in family: each name once, the
// families and their rows in their fixed order (which numbers them), the
// group labels on the start-up console, and built-ins callable by name.
#include "runtime/run/builtin_registry_init.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/script/call/registry.h"
#include "runtime/stdlib/platform_stubs.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::ErrorOf;
using builtintest::V;

namespace {

// Runs the start-up registration through InitCaptured and checks the table it leaves,
// the_functions with the_numb rows. A row's index is a built-in's number, so most tests turn names
// into indices with IndexOf and compare them: as fixed rows, as direct neighbours, as offsets from
// a family's first row, or just as rising. Others read back argument counts, count the rows that
// share a handler, or call built-ins by name. One test registers again through RegisterBuiltins,
// where the camera rows push the families down.
std::string g_labels;     // what the start-up console received
std::string g_initError;  // the runtime error registration raised, if any

// InitKVLFunctions with the start-up console captured and its error kept.
void InitCaptured() {
    strtest::CaptureConsole console;
    tagIConsole* saved = init_csol;
    // The console is a local object, so init_csol must be pointed back at the saved one before
    // this function returns. ErrorOf hands a registration error back as text, so the restoring
    // line is reached after a failed registration too, and the first test then reports that text.
    init_csol = &console;
    g_initError = ErrorOf([] { InitKVLFunctions(); });
    init_csol = saved;
    g_labels = console.text;
}

using BuiltinRegistry = builtintest::Builtins<InitCaptured>;

// The -1 for an unknown name sorts below each real row. A bare "less than" check therefore passes
// for a missing name, and "index + 1" of a missing name is 0, a valid row. Tests that use a name
// as their base assert its presence first.
int IndexOf(const char* name) {
    int index = -1;
    return Code_Function_Find(name, &index) ? index : -1;
}

// The names of `expected` that are registered must have rising indices;
// absent ones (families still to come) are skipped. Returns how many are.
int ExpectRegisteredInOrder(const std::vector<const char*>& expected) {
    // Starting at -1 lets a name at row 0 pass the first comparison. A skipped name leaves
    // previous alone, so the next one is compared with the last name found: rows 5, absent and 9
    // give a check of 9 against 5 and a return value of 2.
    int previous = -1, present = 0;
    const char* previousName = "(start)";
    for (const char* name : expected) {
        const int index = IndexOf(name);
        if (index < 0) continue;
        ++present;
        EXPECT_GT(index, previous) << name << " should come after " << previousName;
        previous = index;
        previousName = name;
    }
    return present;
}

TEST_F(BuiltinRegistry, EveryNameOnce_LabelsInGroupOrder) {
    EXPECT_EQ(g_initError, "");
    // The labels are compared as one string, so a group that is missing, printed twice or out of
    // place fails here, as does a lost line end.
    EXPECT_EQ(g_labels,
              "Game..Math..Graphic..File..Resource..Interaction..3D..Particle..Misc..Time..DS..Sound..Physics.."
              "Gamepad..Buffers..Networking..Shaders..Vexo..Multiplayer..Fini\n");

    std::map<std::string, int> seen;
    for (int i = 0; i < the_numb; ++i) {
        const RFunction& f = the_functions[i];
        // This one is an assertion because the name goes into a std::string key below, which
        // cannot be built from a null pointer.
        ASSERT_NE(f.f_name, nullptr) << i;
        EXPECT_NE(f.f_routine, nullptr) << f.f_name;
        // emplace leaves an existing entry as it is, so for a repeated name it->second is still
        // the first row and the message can give both rows.
        auto [it, added] = seen.emplace(f.f_name, i);
        EXPECT_TRUE(added) << f.f_name << " registered at " << it->second << " and " << i;
        // The lookup by name has to lead back to the row being visited. This ties the search to
        // the table itself: a name that is present in the_functions but found at another index, or
        // not found, fails here.
        EXPECT_EQ(IndexOf(f.f_name), i) << f.f_name;
    }
    // One representative of every family that exists.
    for (const char* name :
         {"is_real", "abs", "string_upper", "array_push", "method", "file_exists", "http_get", "json_stringify",
          "zip_create", "variable_global_get", "gc_collect", "date_create_datetime", "ds_list_create",
          "ds_map_find_value", "ds_grid_create", "buffer_create", "md5_file", "@@NewKVLObject@@",
          "layer_text_get_wrapmode", "sprite_exists", "asset_clear_tags", "flexpanel_create_node"})
        EXPECT_GE(IndexOf(name), 0) << name;

    // The registry does report a second registration of a name.
    EXPECT_EQ(ErrorOf([] { Function_Add("abs", the_functions[0].f_routine, 1, false); }),
              "Function_Add being called twice for the same function name abs");
}

// Runs of rows that must stand next to each other, where the order of the
// Math, File and platform tables interleaves their areas.
TEST_F(BuiltinRegistry, InterleavedRowsAreAdjacent) {
    // Each inner list is an unbroken run, with nothing allowed between two of its names; the lists
    // say nothing about their places relative to each other. Many runs cross from one area to the
    // next, as "array_create_ext" to "random" or "json_parse" to "zip_unzip" do. When a built-in
    // is added inside a run, its name has to be added at the same place here.
    const std::vector<std::vector<const char*>> runs = {
        {"is_infinity", "real", "bool", "string", "@@string@@", "int64", "ptr"},
        {"weak_ref_any_alive", "method", "method_get_index", "method_get_self", "method_call", "@@array_get@@"},
        {"array_height_2d", "array_find_index"},
        {"array_intersection", "array_equals"},
        {"array_create_ext", "random"},
        {"randomize", "randomise", "abs", "round"},
        {"mean", "median", "choose", "clamp", "lerp", "string_format"},
        {"string_count", "string_hash_to_newline", "string_ext", "string_trim_start"},
        {"string_starts_with", "string_ends_with", "string_split", "string_split_ext"},
        {"string_concat_ext", "string_foreach", "angle_difference", "math_set_epsilon", "math_get_epsilon",
         "point_distance"},
        {"dot_product_normalised", "dot_product_normalized"},
        {"ini_key_delete", "ini_section_delete", "http_post_string"},
        {"http_set_connect_timeout", "json_encode"},
        {"json_parse", "zip_unzip"},
        {"zip_save", "load_csv"},
        {"variable_instance_names_count", "variable_struct_exists"},
        {"variable_get_hash", "struct_exists"},
        {"static_get", "static_set", "gc_collect"},
        {"base64_encode", "base64_decode", "md5_string_unicode"},
        {"uwp_device_touchscreen_available", "layer_get_id"},  // the layer rows close the Vexo group
        {"physics_world_create", "physics_world_gravity"},
        {"physics_set_restitution", "physics_joint_distance_create"},
        {"physics_joint_delete", "physics_particle_create"},
        {"physics_particle_set_gravity_scale", "physics_raycast", "physics_debug"},
        // The particle rows, between the 3D rows and the miscellaneous table.
        {"draw_get_lighting", "part_type_create", "part_type_destroy", "part_type_exists", "part_type_clear",
         "part_type_shape", "part_type_sprite", "part_type_subimage", "part_type_size", "part_type_size_x",
         "part_type_size_y", "part_type_scale", "part_type_life", "part_type_step", "part_type_death",
         "part_type_speed", "part_type_direction", "part_type_orientation", "part_type_gravity",
         "part_type_color_mix", "part_type_color_rgb", "part_type_color_hsv", "part_type_color1", "part_type_color2",
         "part_type_color3", "part_type_colour_mix", "part_type_colour_rgb", "part_type_colour_hsv",
         "part_type_colour1", "part_type_colour2", "part_type_colour3", "part_type_alpha1", "part_type_alpha2",
         "part_type_alpha3", "part_type_blend", "particle_add", "particle_delete", "particle_exists",
         "particle_get_info", "part_system_create",
         "part_system_destroy", "part_system_exists", "part_system_clear", "part_system_draw_order",
         "part_system_depth", "part_system_color", "part_system_colour", "part_system_position", "part_system_angle",
         "part_system_automatic_update", "part_system_automatic_draw", "part_system_update", "part_system_drawit",
         "part_system_create_layer", "part_system_get_layer", "part_system_layer", "part_system_global_space",
         "part_system_get_info", "part_particles_create", "part_particles_create_color", "part_particles_create_colour",
         "part_particles_burst", "part_particles_clear", "part_particles_count", "part_emitter_create",
         "part_emitter_destroy", "part_emitter_destroy_all", "part_emitter_enable", "part_emitter_exists",
         "part_emitter_clear", "part_emitter_region", "part_emitter_burst", "part_emitter_stream",
         "part_emitter_delay", "part_emitter_interval", "part_emitter_relative", "effect_create_below",
         "effect_create_above", "effect_create_layer", "effect_create_depth", "effect_clear", "flexpanel_create_node"},
    };
    for (const auto& run : runs) {
        for (size_t i = 1; i < run.size(); ++i) {
            // Without this check an absent predecessor would give -1 + 1 = 0 and could match a
            // name at row 0. The run's last name needs no check of its own, since its absence
            // gives -1, which cannot equal a valid index plus one.
            ASSERT_GE(IndexOf(run[i - 1]), 0) << run[i - 1];
            EXPECT_EQ(IndexOf(run[i]), IndexOf(run[i - 1]) + 1) << run[i] << " should follow " << run[i - 1];
        }
    }
    // Rows of the miscellaneous table whose neighbours are not all written.
    if (IndexOf("clipboard_get_text") >= 0) {
        // The date rows start directly after the clipboard rows, so a new row at this seam breaks
        // the check.
        EXPECT_EQ(IndexOf("date_current_datetime"), IndexOf("clipboard_get_text") + 1);
    }

    // Built-ins with two names share one handler but have their own rows.
    EXPECT_EQ(the_functions[IndexOf("randomise")].f_routine, the_functions[IndexOf("randomize")].f_routine);
}

// The game family lives in a layer run cannot name; start-up's services hand
// it over, and it keeps rows 0 to 99 ahead of the maths family.
TEST_F(BuiltinRegistry, GameFamilyFirstThroughStartUp) {
    // These are absolute rows, which hold for a table built by InitKVLFunctions alone. The sampled
    // places at 0, 62 and 99 help to locate a change: a row inserted at 70, for example, leaves
    // the first two right and moves the third to 100.
    EXPECT_EQ(IndexOf("move_random"), 0);
    EXPECT_EQ(IndexOf("instance_create_depth"), 62);
    EXPECT_EQ(IndexOf("rectangle_in_circle"), 99);
    // The maths family's first row at 100 means that exactly one hundred rows, 0 to 99, stand
    // ahead of it.
    EXPECT_EQ(IndexOf("is_real"), 100);
}

// A game's table: the camera built-ins, which the runtime registers before
// any family, take the first rows; the families follow.
TEST_F(BuiltinRegistry, CameraRowsBeforeTheFamilies) {
    // Registration writes its group labels to init_csol, so they are captured here as well. This
    // test looks only at the rows and leaves the text unread.
    strtest::CaptureConsole console;
    tagIConsole* saved = init_csol;
    init_csol = &console;
    // The fixture has already registered the families once. That camera_create then stands at row
    // 0 shows that this call starts the table afresh and does not append to it.
    RegisterBuiltins();
    init_csol = saved;
    EXPECT_EQ(IndexOf("camera_create"), 0);
    EXPECT_EQ(IndexOf("view_set_surface_id"), 47);
    // Rows 0 to 47 hold the 48 camera built-ins, so the families keep their order and move down by
    // 48: move_random from 0 to 48 and is_real from 100 to 148.
    EXPECT_EQ(IndexOf("move_random"), 48);
    EXPECT_EQ(IndexOf("is_real"), 148);
}

// Only rising order is checked here, so any number of rows may stand between two of the names.
// Absent names are skipped, which on its own would let an almost empty table pass; the lower bound
// of 15 out of the 22 names listed prevents that.
TEST_F(BuiltinRegistry, FamiliesInGroupOrder) {
    // The last row of one family before the first of the next.
    EXPECT_GE(ExpectRegisteredInOrder({"dot_product_3d_normalized", "file_bin_open", "load_csv", "part_type_create",
                                       "effect_clear", "flexpanel_create_node", "flexpanel_node_style_set_height",
                                       "event_inherited",
                                       "variable_global_exists", "date_get_timezone", "extension_get_option_value",
                                       "ds_set_precision", "ds_grid_to_mp_grid", "physics_world_create",
                                       "physics_debug", "buffer_create", "buffer_decompress",
                                       "virtual_key_add", "base64_encode", "video_get_volume", "@@NewKVLObject@@",
                                       "@@SetStatic@@"}),
              15);
}

// The miscellaneous and platform tables in their full order; rows not
// written yet are skipped, the ones present must keep their relative places.
TEST_F(BuiltinRegistry, MiscAndPlatformTablesKeepTheirOrder) {
    // The names are listed in table order, from the first row after the flex-panel rows to the
    // last extension row. The helper tolerates gaps between them, so the two counts and the
    // distance below turn this list into a check of every single row.
    const std::vector<const char*> misc = {"event_inherited",
                                           "event_perform",
                                           "event_perform_async",
                                           "event_user",
                                           "event_perform_object",
                                           "external_define",
                                           "external_call",
                                           "external_free",
                                           "window_handle",
                                           "window_device",
                                           "window_post_message",
                                           "show_debug_message",
                                           "show_debug_message_ext",
                                           "show_debug_overlay",
                                           "is_debug_overlay_open",
                                           "show_debug_log",
                                           "debug_event",
                                           "debug_get_callstack",
                                           "gif_add_surface",
                                           "gif_save",
                                           "gif_save_buffer",
                                           "gif_open",
                                           "alarm_set",
                                           "alarm_get",
                                           "variable_global_exists",
                                           "variable_global_get",
                                           "variable_global_set",
                                           "variable_instance_exists",
                                           "variable_instance_get",
                                           "variable_instance_set",
                                           "variable_instance_get_names",
                                           "variable_instance_names_count",
                                           "variable_struct_exists",
                                           "variable_struct_get",
                                           "variable_struct_set",
                                           "variable_struct_set_pre",
                                           "variable_struct_set_post",
                                           "variable_struct_get_names",
                                           "variable_struct_names_count",
                                           "variable_struct_remove",
                                           "variable_clone",
                                           "variable_get_hash",
                                           "struct_exists",
                                           "struct_exists_from_hash",
                                           "struct_get",
                                           "struct_get_from_hash",
                                           "struct_set",
                                           "struct_set_from_hash",
                                           "struct_get_names",
                                           "struct_names_count",
                                           "struct_remove",
                                           "struct_remove_from_hash",
                                           "struct_foreach",
                                           "static_get",
                                           "static_set",
                                           "gc_collect",
                                           "gc_enable",
                                           "gc_is_enabled",
                                           "gc_get_stats",
                                           "gc_target_frame_time",
                                           "gc_get_target_frame_time",
                                           "clipboard_has_text",
                                           "clipboard_set_text",
                                           "clipboard_get_text",
                                           "date_current_datetime",
                                           "date_create_datetime",
                                           "date_valid_datetime",
                                           "date_inc_year",
                                           "date_inc_month",
                                           "date_inc_week",
                                           "date_inc_day",
                                           "date_inc_hour",
                                           "date_inc_minute",
                                           "date_inc_second",
                                           "date_get_year",
                                           "date_get_month",
                                           "date_get_week",
                                           "date_get_day",
                                           "date_get_hour",
                                           "date_get_minute",
                                           "date_get_second",
                                           "date_get_weekday",
                                           "date_get_day_of_year",
                                           "date_get_hour_of_year",
                                           "date_get_minute_of_year",
                                           "date_get_second_of_year",
                                           "date_year_span",
                                           "date_month_span",
                                           "date_week_span",
                                           "date_day_span",
                                           "date_hour_span",
                                           "date_minute_span",
                                           "date_second_span",
                                           "date_compare_datetime",
                                           "date_compare_date",
                                           "date_compare_time",
                                           "date_date_of",
                                           "date_time_of",
                                           "date_datetime_string",
                                           "date_date_string",
                                           "date_time_string",
                                           "date_days_in_month",
                                           "date_days_in_year",
                                           "date_leap_year",
                                           "date_is_today",
                                           "date_set_timezone",
                                           "date_get_timezone",
                                           "game_set_speed",
                                           "game_get_speed",
                                           "extension_exists",
                                           "extension_get_version",
                                           "extension_get_options",
                                           "extension_get_option_count",
                                           "extension_get_option_names",
                                           "extension_get_option_value"};
    // Guards the list itself. If a name were dropped from it by accident, the other checks could
    // still pass with one row fewer examined.
    ASSERT_EQ(misc.size(), 115u);
    // Every row, one after the other (the flex-panel rows go before them).
    EXPECT_EQ(ExpectRegisteredInOrder(misc), 115);
    // With all 115 names present and rising, a distance of 114 between the first and the last
    // leaves no room for any other row among them. A new built-in in this stretch therefore needs
    // its name in the list and all three numbers raised by one.
    EXPECT_EQ(IndexOf("extension_get_option_value") - IndexOf("event_inherited"), 114);
    // Registered argument counts of a few rows of the table.
    const std::pair<const char*, int> counts[] = {{"event_perform_object", 3},
                                                  {"external_define", -1},
                                                  {"show_debug_message", -1},
                                                  {"show_debug_log", 1},
                                                  {"debug_event", -1},
                                                  {"debug_get_callstack", 0},
                                                  {"gif_add_surface", 3},
                                                  {"gif_open", -1},
                                                  {"alarm_get", 1},
                                                  {"variable_clone", -1},
                                                  {"struct_foreach", 2},
                                                  {"clipboard_set_text", 1},
                                                  {"date_create_datetime", 6},
                                                  {"date_get_timezone", 0},
                                                  {"game_get_speed", 2},
                                                  {"extension_get_option_value", 2}};
    // Each name here also stands in the list above, whose full presence has just been checked, so
    // IndexOf yields a real row for Function_GetArguments. The counts are part of what a
    // registration states, and a row can be in the right place with the wrong one.
    for (const auto& [name, argc] : counts) EXPECT_EQ(Function_GetArguments(IndexOf(name)), argc) << name;

    // These names are samples with other rows between them, so only their relative order is
    // tested. Ten of the fifteen have to be found, or the check would pass on skipped names.
    EXPECT_GE(
        ExpectRegisteredInOrder({"os_is_paused", "window_has_focus", "base64_encode", "base64_decode",
                                 "md5_string_unicode", "md5_string_utf8", "md5_file", "sha1_string_unicode",
                                 "sha1_string_utf8", "sha1_file", "os_is_network_connected", "push_local_notification",
                                 "ps4_share_screenshot_enable", "@@NewKVLObject@@", "@@SetStatic@@"}),
        10);
}

// The flex-panel rows: the seventy flexpanel_* built-ins in their order,
// right before the rest of the miscellaneous table, with their counts.
TEST_F(BuiltinRegistry, FlexPanelRowsOpenTheMiscTable) {
    // The list opens with twenty rows for nodes and layout, at offsets 0 to 19. Then come 25 style
    // getters at offsets 20 to 44 and their setters in the same order at 45 to 69. A setter thus
    // stands 25 rows after its getter: align_content is read at 20 and set at 45. A new style
    // property needs a row in both halves, which also widens that distance.
    const std::vector<const char*> rows = {
        "flexpanel_create_node",
        "flexpanel_delete_node",
        "flexpanel_node_insert_child",
        "flexpanel_node_remove_child",
        "flexpanel_node_remove_all_children",
        "flexpanel_node_get_num_children",
        "flexpanel_node_get_child",
        "flexpanel_node_get_child_hash",
        "flexpanel_node_get_struct",
        "flexpanel_node_get_parent",
        "flexpanel_node_get_name",
        "flexpanel_node_set_name",
        "flexpanel_node_get_data",
        "flexpanel_node_set_data",
        "flexpanel_node_get_measure_function",
        "flexpanel_node_set_measure_function",
        "flexpanel_calculate_layout",
        "flexpanel_node_layout_get_position",
        "flexpanel_set_rounding_scale",
        "flexpanel_get_rounding_scale",
        "flexpanel_node_style_get_align_content",
        "flexpanel_node_style_get_align_items",
        "flexpanel_node_style_get_align_self",
        "flexpanel_node_style_get_aspect_ratio",
        "flexpanel_node_style_get_display",
        "flexpanel_node_style_get_flex",
        "flexpanel_node_style_get_flex_grow",
        "flexpanel_node_style_get_flex_shrink",
        "flexpanel_node_style_get_flex_basis",
        "flexpanel_node_style_get_flex_direction",
        "flexpanel_node_style_get_flex_wrap",
        "flexpanel_node_style_get_gap",
        "flexpanel_node_style_get_position",
        "flexpanel_node_style_get_justify_content",
        "flexpanel_node_style_get_direction",
        "flexpanel_node_style_get_margin",
        "flexpanel_node_style_get_padding",
        "flexpanel_node_style_get_border",
        "flexpanel_node_style_get_position_type",
        "flexpanel_node_style_get_min_width",
        "flexpanel_node_style_get_max_width",
        "flexpanel_node_style_get_min_height",
        "flexpanel_node_style_get_max_height",
        "flexpanel_node_style_get_width",
        "flexpanel_node_style_get_height",
        "flexpanel_node_style_set_align_content",
        "flexpanel_node_style_set_align_items",
        "flexpanel_node_style_set_align_self",
        "flexpanel_node_style_set_aspect_ratio",
        "flexpanel_node_style_set_display",
        "flexpanel_node_style_set_flex",
        "flexpanel_node_style_set_flex_grow",
        "flexpanel_node_style_set_flex_shrink",
        "flexpanel_node_style_set_flex_basis",
        "flexpanel_node_style_set_flex_direction",
        "flexpanel_node_style_set_flex_wrap",
        "flexpanel_node_style_set_gap",
        "flexpanel_node_style_set_position",
        "flexpanel_node_style_set_justify_content",
        "flexpanel_node_style_set_direction",
        "flexpanel_node_style_set_margin",
        "flexpanel_node_style_set_padding",
        "flexpanel_node_style_set_border",
        "flexpanel_node_style_set_position_type",
        "flexpanel_node_style_set_min_width",
        "flexpanel_node_style_set_max_width",
        "flexpanel_node_style_set_min_height",
        "flexpanel_node_style_set_max_height",
        "flexpanel_node_style_set_width",
        "flexpanel_node_style_set_height",
    };
    ASSERT_EQ(rows.size(), 70u);
    const int first = IndexOf(rows.front());
    // The index of the first row is the base for all the places below. At -1, the loop would
    // expect the second name at row 0 and report a string of misleading failures.
    ASSERT_GE(first, 0);
    // Places are measured from the first row and not from the neighbour, so one extra row in the
    // table makes each name after it fail. The first failure in the output is the one that shows
    // where the row went in.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(IndexOf(rows[i]), first + int(i)) << rows[i];
    // Offset 70 is the first one past the seventy flex-panel rows, so the miscellaneous rows
    // follow with no gap.
    EXPECT_EQ(IndexOf("event_inherited"), first + 70);
    // Counts vary among the style rows, so the samples take in several shapes. The width getter
    // has 1 and the border getter 2; the setters go from 2 for align_items over 3 for margin and
    // height to 4 for position.
    const std::pair<const char*, int> counts[] = {
        {"flexpanel_create_node", -1}, {"flexpanel_delete_node", -1}, {"flexpanel_node_insert_child", 3},
        {"flexpanel_node_remove_child", 2}, {"flexpanel_node_get_child", 2}, {"flexpanel_calculate_layout", 4},
        {"flexpanel_node_layout_get_position", -1}, {"flexpanel_set_rounding_scale", 1},
        {"flexpanel_get_rounding_scale", 0}, {"flexpanel_node_style_get_width", 1},
        {"flexpanel_node_style_get_border", 2}, {"flexpanel_node_style_set_position", 4},
        {"flexpanel_node_style_set_margin", 3}, {"flexpanel_node_style_set_align_items", 2},
        {"flexpanel_node_style_set_height", 3}};
    for (const auto& [name, argc] : counts) EXPECT_EQ(Function_GetArguments(IndexOf(name)), argc) << name;
}

// The platform table: its own 79 rows, the 56 real-0 stubs, the 410
// not-supported stubs, the internal built-ins, then the Windows 8 and UWP table.
TEST_F(BuiltinRegistry, PlatformTableRowsAndPlaces) {
    // These rows fill offsets 0 to 78 from virtual_key_add. The offsets of the stubs further down
    // are counted from the same row, so a name added here moves every one of them by one.
    const std::vector<const char*> own = {"virtual_key_add",
                                          "virtual_key_delete",
                                          "virtual_key_show",
                                          "virtual_key_hide",
                                          "cloud_file_save",
                                          "cloud_string_save",
                                          "cloud_synchronise",
                                          "url_open",
                                          "url_open_ext",
                                          "url_open_full",
                                          "url_get_domain",
                                          "shop_leave_rating",
                                          "get_timer",
                                          "os_get_config",
                                          "os_get_info",
                                          "os_get_language",
                                          "os_get_region",
                                          "os_request_permission",
                                          "os_check_permission",
                                          "code_is_compiled",
                                          "display_get_dpi_x",
                                          "display_get_dpi_y",
                                          "display_set_gui_size",
                                          "display_get_gui_width",
                                          "display_get_gui_height",
                                          "display_set_gui_maximise",
                                          "display_set_gui_maximize",
                                          "Vexo_IsKeypadOpen",
                                          "device_mouse_check_button",
                                          "device_mouse_check_button_pressed",
                                          "device_mouse_check_button_released",
                                          "device_mouse_x",
                                          "device_mouse_y",
                                          "device_mouse_raw_x",
                                          "device_mouse_raw_y",
                                          "device_mouse_x_to_gui",
                                          "device_mouse_y_to_gui",
                                          "device_get_tilt_x",
                                          "device_get_tilt_y",
                                          "device_get_tilt_z",
                                          "device_is_keypad_open",
                                          "os_is_paused",
                                          "window_has_focus",
                                          "base64_encode",
                                          "base64_decode",
                                          "md5_string_unicode",
                                          "md5_string_utf8",
                                          "md5_file",
                                          "sha1_string_unicode",
                                          "sha1_string_utf8",
                                          "sha1_file",
                                          "os_is_network_connected",
                                          "os_powersave_enable",
                                          "os_lock_orientation",
                                          "os_set_orientation_lock",
                                          "kvl_release_mode",
                                          "application_surface_draw_enable",
                                          "application_surface_is_draw_enabled",
                                          "application_get_position",
                                          "application_surface_enable",
                                          "application_surface_is_enabled",
                                          "extension_stubfunc_string",
                                          "debug_input_record",
                                          "debug_input_save",
                                          "debug_input_playback",
                                          "video_open",
                                          "video_close",
                                          "video_draw",
                                          "video_set_volume",
                                          "video_pause",
                                          "video_resume",
                                          "video_enable_loop",
                                          "video_seek_to",
                                          "video_get_duration",
                                          "video_get_position",
                                          "video_get_status",
                                          "video_get_format",
                                          "video_is_looping",
                                          "video_get_volume"};
    ASSERT_EQ(own.size(), 79u);
    const int first = IndexOf("virtual_key_add");
    // The base row has to exist, because each offset in this test is taken from it or from a row
    // that follows it.
    ASSERT_GE(first, 0);
    // All 79 names are checked one by one, unlike the stubs after them, of which only some places
    // are sampled.
    for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(IndexOf(own[i]), first + int(i)) << own[i];

    // Sampled places of the stub runs, counted from the table's first row.
    const std::pair<const char*, int> places[] = {
        {"push_local_notification", 79},      {"achievement_login_status", 111},
        {"analytics_event_ext", 113},         {"qz_share", 134},
        {"ps4_share_screenshot_enable", 135}, {"xboxlive_get_user_count", 221},
        {"matchmaking_start", 332},           {"psn_tick", 350},
        {"switch_get_operation_mode", 380},   {"switch_mask_profanity", 544}};
    // An absent name gives -1 minus the base, which is negative and cannot match an offset. The
    // samples include the edges of both stub runs: 79 and 134 for the 56 rows of the first, 135
    // and 544 for the 410 rows of the second.
    for (const auto& [name, offset] : places) EXPECT_EQ(IndexOf(name) - first, offset) << name;
    // The internal built-ins begin where the three parts before them end: 79 + 56 + 410 = 545.
    EXPECT_EQ(IndexOf("@@NewKVLObject@@"), first + 545);
    // The Windows rows are placed from the last internal built-in and not from the table's first
    // row, so this check does not depend on how many internal built-ins there are.
    EXPECT_EQ(IndexOf("win8_livetile_tile_notification"), IndexOf("@@SetStatic@@") + 1);
    // The win8 rows take offsets 0 to 32 and the uwp rows 33 to 53, which makes 33 and 21 rows.
    // The same two numbers return below as the row counts of the two Windows stub handlers.
    EXPECT_EQ(IndexOf("uwp_livetile_tile_clear") - IndexOf("win8_livetile_tile_notification"), 33);
    EXPECT_EQ(IndexOf("uwp_device_touchscreen_available") - IndexOf("win8_livetile_tile_notification"), 53);

    // Each stub handler's number of rows, over the whole registry.
    std::map<TRoutine, int> rows;
    // The map is keyed by handler, and operator[] starts a new entry at 0, so a handler that no
    // row uses would read as 0 below. Names that share a handler add up under one key.
    for (int i = 0; i < the_numb; ++i) ++rows[the_functions[i].f_routine];
    // The count runs over the whole registry and still equals the length of the run from offset
    // 135 to 544. A stub that gets a real handler lowers this number but keeps its row, so the
    // places above stay valid.
    EXPECT_EQ(rows[F_Platform_Function_Not_Supported], 410);
    // The platform table accounts for 56 of these, the rows at offsets 79 to 134, and the resource
    // family for the other two.
    EXPECT_EQ(rows[F_StubFuncReal], 58);  // the two room background colour rows among them
    EXPECT_EQ(rows[F_StubFuncString], 1);
    EXPECT_EQ(rows[F_Vexo_Win8_NULL], 33);
    EXPECT_EQ(rows[F_Vexo_WinUWP_NULL], 21);

    const std::pair<const char*, int> counts[] = {
        {"virtual_key_add", 5},           {"url_open_full", 3},           {"display_set_gui_maximise", 2},
        {"device_mouse_x_to_gui", 1},     {"kvl_release_mode", 1},        {"application_get_position", 0},
        {"extension_stubfunc_string", 0}, {"analytics_event_ext", -1},    {"qzc_rewarded_ad", 6},
        {"clickable_add_ext", 8},         {"xboxone_get_user", -1},       {"win8_secondarytile_pin", 8},
        {"uwp_appbar_add_element", 7},    {"uwp_livetile_badge_clear", 0}};
    // The samples come from the table's own rows, from its stubs and from both Windows parts. Stub
    // rows carry individual counts even where they share a handler, so the handler tells nothing
    // about the count.
    for (const auto& [name, argc] : counts) EXPECT_EQ(Function_GetArguments(IndexOf(name)), argc) << name;

    // The resource rows sit between the file family and the interaction family.
    EXPECT_GT(IndexOf("sprite_exists"), IndexOf("load_csv"));
    // An absent asset_clear_tags would give -1 and satisfy this comparison. Its presence is
    // settled by the list of representatives in the first test of this fixture.
    EXPECT_LT(IndexOf("asset_clear_tags"), IndexOf("keyboard_get_numlock"));

    // The keyboard and mouse-button rows are the interaction family's.
    for (const char* name :
         {"keyboard_get_numlock", "keyboard_check_direct", "keyboard_virtual_height", "mouse_check_button_released"}) {
        // The lower bound doubles as a presence check, since the -1 of an absent name cannot
        // exceed a registered load_csv. The upper bound alone would accept it.
        EXPECT_GT(IndexOf(name), IndexOf("load_csv")) << name;
        EXPECT_LT(IndexOf(name), IndexOf("event_inherited")) << name;
    }
}

// Goes from the name to a finished result for a few families, which the index checks do not do: a
// row can be in its place and still carry another built-in's handler. The expected values are
// fixed by the input alone, so nothing here depends on the clock or the machine.
TEST_F(BuiltinRegistry, BuiltinsCallableByName) {
    EXPECT_EQ(Call("abs", {-3}).Num(), 3);
    EXPECT_EQ(Call("string_upper", {"planner"}).Text(), "PLANNER");
    // The numbered places in the first argument are filled from the arguments after it, with 0
    // being the first of them. The number 7 comes out without decimals.
    EXPECT_EQ(Call("string", {"{0}-{1}", 7, "x"}).Text(), "7-x");
    EXPECT_EQ(Call("array_length", {V::Array({1, 2, 3})}).Num(), 3);
    EXPECT_EQ(Call("typeof", {1.5}).Text(), "number");
    EXPECT_EQ(Call("md5_string_utf8", {"abc"}).Text(), "900150983cd24fb0d6963f7d28e17f72");
    // Two bytes fill only three of the four characters of a Base64 group, so the result ends in
    // one padding sign.
    EXPECT_EQ(Call("base64_encode", {"hi"}).Text(), "aGk=");
    // The inner call's result is the outer call's argument. The 29th of February exists in 2024
    // because that is a leap year, so the date is valid and the answer is 1.
    EXPECT_EQ(Call("date_leap_year", {Call("date_create_datetime", {2024, 2, 29, 0, 0, 0})}).Num(), 1);
    EXPECT_EQ(Call("json_stringify", {V::Array({"a", "b"})}).Text(), "[\"a\",\"b\"]");

    V list = Call("ds_list_create", {});
    // The handle from ds_list_create goes in as the first argument, and both values after it are
    // added by this one call, hence the size of 2.
    Call("ds_list_add", {list, 5, 6});
    EXPECT_EQ(Call("ds_list_size", {list}).Num(), 2);
    // Lists and buffers live outside the V that holds their handle, so they are given back by an
    // explicit call.
    Call("ds_list_destroy", {list});

    V buffer = Call("buffer_create", {16, 0, 1});
    EXPECT_EQ(Call("buffer_get_size", {buffer}).Num(), 16);
    Call("buffer_delete", {buffer});
}

// Engine code may call a built-in's routine directly with a result cell that
// still holds a value: each area's built-ins release it (old string dropped).
TEST_F(BuiltinRegistry, ResultsReleaseWhatTheCellHeld) {
    // Several of the calls are given an id of -1, an empty file name or an unknown variable, so
    // the handlers' paths for a thing that is not there have to release the old value as well. A
    // new area is covered by adding one of its built-ins with suitable arguments.
    const std::vector<std::pair<const char*, std::vector<V>>> calls = {
        {"buffer_exists", {-1}},
        {"buffer_get_type", {-1}},
        {"md5_string_utf8", {"abc"}},
        {"json_decode", {"[1]"}},
        {"file_exists", {""}},
        {"http_get_connect_timeout", {}},
        {"zip_create", {}},
        {"ds_exists", {-1, 1}},
        {"abs", {-3}},
        {"gc_get_target_frame_time", {}},
        {"buffer_peek", {-1, 0, 1}},
        {"variable_global_get", {"no_such_name"}},
    };
    for (const auto& [name, args] : calls) {
        const int index = IndexOf(name);
        ASSERT_GE(index, 0) << name;
        V held("held");
        // Both cells refer to one string. The copy in held stays outside the call and serves as
        // the witness: its count shows afterwards whether the routine let go of the other one.
        V result = held;  // holder count 2
        std::vector<RValue> block;
        // A routine takes its arguments as one contiguous array of RValue, so the values are taken
        // out of their V wrappers. For a call without arguments the block stays empty and the
        // count passed is 0.
        for (const V& a : args) block.push_back(a.v);
        // The routine is called straight from its row, with no self or other instance. ErrorOf
        // catches an error that it raises and the text is dropped, so the count below is checked
        // for a failing call too.
        ErrorOf([&] { the_functions[index].f_routine(result.v, nullptr, nullptr, int(block.size()), block.data()); });
        // A routine that wrote its result over the cell without releasing it would leave the count
        // at 2. With a proper release only held is left, and the count is 1.
        EXPECT_EQ(held.v.pRefString->refCount(), 1) << name;
        // json_decode answers with the id of a map it has made, so that map is destroyed here. The
        // name is wrapped in a std::string because comparing two character pointers would compare
        // addresses.
        if (std::string(name) == "json_decode") Call("ds_map_destroy", {result});
    }
}

}  // namespace
