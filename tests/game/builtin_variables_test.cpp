// The built-in variable table: ids in registration order, writable flags,
// lookup by whole name, the capacity, the direct get and set with their
// refusals, and the script layer's seams filled by start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/digest.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/global_variables.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/loaded_game.h"

namespace {

// One expected table entry. Its position in kRows is the expected id, so a row added in the middle
// shifts the ids of the rows below it: "x" is element 0 and id 0, "argument_relative" is element
// 93 and id 93.
struct Row {
    const char* name;
    // Compared with two things below, the entry's f_canSet flag and the presence of a setter, so
    // true requires both and false requires neither.
    bool writable;
};

// Every built-in in id order; true marks the writable ones.
const Row kRows[] = {
    // per-instance, ids 0 to 92
    {"x", true},
    {"y", true},
    {"xprevious", true},
    {"yprevious", true},
    {"xstart", true},
    {"ystart", true},
    {"hspeed", true},
    {"vspeed", true},
    {"direction", true},
    {"speed", true},
    {"friction", true},
    {"gravity", true},
    {"gravity_direction", true},
    {"in_collision_tree", false},
    {"object_index", false},
    {"id", false},
    {"alarm", true},
    {"solid", true},
    {"visible", true},
    {"managed", false},
    {"collision_space", false},
    {"persistent", true},
    {"depth", true},
    {"bbox_left", false},
    {"bbox_right", false},
    {"bbox_top", false},
    {"bbox_bottom", false},
    {"sprite_index", true},
    {"image_index", true},
    {"image_single", true},
    {"image_number", false},
    {"sprite_width", false},
    {"sprite_height", false},
    {"sprite_xoffset", false},
    {"sprite_yoffset", false},
    {"image_xscale", true},
    {"image_yscale", true},
    {"image_angle", true},
    {"image_alpha", true},
    {"image_blend", true},
    {"image_speed", true},
    {"mask_index", true},
    {"path_index", false},
    {"path_position", true},
    {"path_positionprevious", true},
    {"path_speed", true},
    {"path_scale", true},
    {"path_orientation", true},
    {"path_endaction", true},
    {"timeline_index", true},
    {"timeline_position", true},
    {"timeline_speed", true},
    {"timeline_running", true},
    {"timeline_loop", true},
    {"async_load", false},
    {"event_data", false},
    {"iap_data", false},
    {"phy_rotation", true},
    {"phy_position_x", true},
    {"phy_position_y", true},
    {"phy_angular_velocity", true},
    {"phy_linear_velocity_x", true},
    {"phy_linear_velocity_y", true},
    {"phy_speed_x", true},
    {"phy_speed_y", true},
    {"phy_angular_damping", true},
    {"phy_linear_damping", true},
    {"phy_bullet", true},
    {"phy_fixed_rotation", true},
    {"phy_active", true},
    {"phy_mass", false},
    {"phy_inertia", false},
    {"phy_com_x", false},
    {"phy_com_y", false},
    {"phy_speed", false},
    {"phy_dynamic", false},
    {"phy_kinematic", false},
    {"phy_sleeping", false},
    {"phy_position_xprevious", false},
    {"phy_position_yprevious", false},
    {"phy_collision_points", false},
    {"phy_collision_x", false},
    {"phy_collision_y", false},
    {"phy_col_normal_x", false},
    {"phy_col_normal_y", false},
    {"display_aa", false},
    {"delta_time", false},
    {"webgl_enabled", false},
    {"layer", true},
    {"on_ui_layer", false},
    {"in_sequence", false},
    {"sequence_instance", false},
    {"drawn_by_sequence", true},
    // global, ids 93 to 193
    {"argument_relative", false},
    {"argument", true},
    {"argument0", true},
    {"argument1", true},
    {"argument2", true},
    {"argument3", true},
    {"argument4", true},
    {"argument5", true},
    {"argument6", true},
    {"argument7", true},
    {"argument8", true},
    {"argument9", true},
    {"argument10", true},
    {"argument11", true},
    {"argument12", true},
    {"argument13", true},
    {"argument14", true},
    {"argument15", true},
    {"argument_count", false},
    {"debug_mode", false},
    {"pointer_invalid", false},
    {"pointer_null", false},
    {"undefined", false},
    {"NaN", false},
    {"infinity", false},
    {"room", true},
    {"room_first", false},
    {"room_last", false},
    {"transition_kind", true},
    {"transition_steps", true},
    {"score", true},
    {"lives", true},
    {"health", true},
    {"game_id", false},
    {"game_display_name", false},
    {"game_project_name", false},
    {"game_save_id", false},
    {"working_directory", false},
    {"temp_directory", false},
    {"cache_directory", false},
    {"program_directory", false},
    {"instance_count", false},
    {"instance_id", false},
    {"room_width", true},
    {"room_height", true},
    {"room_caption", true},
    {"room_speed", true},
    {"room_persistent", true},
    {"view_enabled", true},
    {"view_current", false},
    {"view_visible", true},
    {"view_xview", true},
    {"view_yview", true},
    {"view_wview", true},
    {"view_hview", true},
    {"view_xport", true},
    {"view_yport", true},
    {"view_wport", true},
    {"view_hport", true},
    {"view_angle", true},
    {"view_hborder", true},
    {"view_vborder", true},
    {"view_hspeed", true},
    {"view_vspeed", true},
    {"view_object", true},
    {"view_surface_id", true},
    {"view_camera", true},
    {"mouse_x", false},
    {"mouse_y", false},
    {"mouse_button", true},
    {"mouse_lastbutton", true},
    {"keyboard_key", true},
    {"keyboard_lastkey", true},
    {"keyboard_lastchar", true},
    {"keyboard_string", true},
    {"cursor_sprite", true},
    {"show_score", true},
    {"show_lives", true},
    {"show_health", true},
    {"caption_score", true},
    {"caption_lives", true},
    {"caption_health", true},
    {"fps", false},
    {"fps_real", false},
    {"current_time", false},
    {"current_year", false},
    {"current_month", false},
    {"current_day", false},
    {"current_weekday", false},
    {"current_hour", false},
    {"current_minute", false},
    {"current_second", false},
    {"event_type", false},
    {"event_number", false},
    {"event_object", false},
    {"event_action", false},
    {"error_occurred", true},
    {"error_last", true},
    {"application_surface", false},
    {"font_texture_page_size", true},
    {"audio_bus_main", false},
    // operating system, rollback, live wallpaper: ids 194 to 207
    {"os_type", false},
    {"os_device", false},
    {"os_version", false},
    {"os_browser", false},
    {"browser_width", false},
    {"browser_height", false},
    {"rollback_current_frame", false},
    {"rollback_confirmed_frame", false},
    {"rollback_event_id", false},
    {"rollback_event_param", false},
    {"rollback_game_running", false},
    {"rollback_api_server", false},
    {"wallpaper_config", false},
    {"wallpaper_subscription_data", false}};

// The built-in table is global state that several tests below extend or empty. SetUp fills the
// seams between the layers and TearDown registers the table anew, so the tests do not depend on
// their order.
class BuiltinVariables : public ::testing::Test {
protected:
    void SetUp() override { InstallRuntimeServices(); }
    // Tests that change the table leave the start-up table behind.
    void TearDown() override {
        // The capacity test installs a hook that writes into a vector local to that test. It has
        // to be gone before anything later reports an error, or the message would go to a
        // destroyed vector.
        g_ErrorServices.showMessage = nullptr;
        // Starts over from id 0 instead of appending, so it also does no harm after tests that
        // left the table alone.
        INITIALIZE_Variable_BuiltIn();
    }
};

// Walks the table and kRows in step and checks both lookup directions, name to id and id to name.
// A name registered twice would fail here, since one name can give back just one id.
TEST_F(BuiltinVariables, EveryIdNameAndWritableFlag_InRegistrationOrder) {
    // An ASSERT because the loop indexes kRows with ids up to builtin_numb; a longer table would
    // read past the end of the array.
    ASSERT_EQ(builtin_numb, int(std::size(kRows)));
    EXPECT_EQ(builtin_numb, 208);
    // The first global id, equal to the number of per-instance rows. The sections of kRows add up
    // to the total: 93 + 101 + 14 = 208.
    EXPECT_EQ(g_nStartGlobalVariables, 93);
    for (int id = 0; id < builtin_numb; ++id) {
        SCOPED_TRACE(kRows[id].name);
        EXPECT_EQ(Variable_BuiltIn_Find(kRows[id].name), id);
        EXPECT_STREQ(Variable_BuiltIn_Find_Name(id), kRows[id].name);
        EXPECT_EQ(builtin_variables[id].f_canSet, kRows[id].writable);
        // Flag and setter have to agree, so that a row marked writable has something to call and a
        // read-only row has no setter at all.
        EXPECT_EQ(builtin_variables[id].f_setroutine != nullptr, kRows[id].writable);
        EXPECT_NE(builtin_variables[id].f_getroutine, nullptr);
    }
}

// The two directions fail differently: an unknown name gives -1, an unknown id gives a fixed text
// that can be printed without a null check.
TEST_F(BuiltinVariables, LookupEdges) {
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), 93);
    EXPECT_EQ(Variable_BuiltIn_Find("never_registered"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("X"), -1) << "names are case-sensitive";
    EXPECT_EQ(Variable_BuiltIn_Find(""), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);
    // 208 is the first id after the start-up rows, 499 the last slot of the 500 the table can
    // hold, and -1 and 9999 lie outside it on either side.
    for (int id : {208, -1, 499, 9999})
        EXPECT_STREQ(Variable_BuiltIn_Find_Name(id), "<unknown built-in variable>") << id;
    // The runtime's variable names go through it for built-in ids.
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 15), "id");
    // 300 fits the capacity but has no entry, so the fallback text has to come through this
    // function as well.
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 300), "<unknown built-in variable>");
}

// A name whose 31-bit hash equals a registered name's is not that built-in.
TEST_F(BuiltinVariables, HashCollision_IsNotTheBuiltin) {
    const char* registered = "var_120";
    const char* colliding = "var_22307";
    // The precondition of the whole test. If the hash function changed, the two names would no
    // longer collide and the checks below would pass without showing anything, so the test stops
    // here.
    ASSERT_EQ(murmurhash(registered, int(std::strlen(registered)), 0) & 0x7FFFFFFF,
              murmurhash(colliding, int(std::strlen(colliding)), 0) & 0x7FFFFFFF);
    // A minimal getter. It fills in both value and kind and returns true for "answered"; having no
    // captures, it converts to the plain function pointer the table takes.
    auto get = [](CInstance*, int, RValue* v) {
        v->val = 1;
        v->kind = VALUE_REAL;
        return true;
    };
    // Registration appends, so the new entry gets the old count, 208, as its id. A null setter
    // goes with the false flag, as in the start-up rows.
    Variable_BuiltIn_Add(registered, get, nullptr, false);
    EXPECT_EQ(Variable_BuiltIn_Find(registered), 208);
    // The hash alone would find entry 208 here; -1 shows that the name itself is compared too.
    EXPECT_EQ(Variable_BuiltIn_Find(colliding), -1);
    // The script layer asks through this pointer, so the refusal has to hold there as well.
    EXPECT_EQ(g_NameServices.builtinVariableFind(colliding), -1);
    // A user variable of that name stays a user variable.
    ASSERT_TRUE(kvtest::EnsureGameLoaded());  // the game's variable tables
    // User variables get ids from 100000 up, far above the table's 500 slots, so an id tells which
    // kind it is. The colliding name has to land in that range and the registered one on its
    // built-in id.
    EXPECT_GE(Code_Variable_Find_Set(colliding, 0, 0), 100000);
    EXPECT_EQ(Code_Variable_Find_Set(registered, 0, 0), 208);
}

// From 208 entries, 292 more fill the table to 500. The loop makes 294 names, 208 to 501, so the
// last two are refused with one message each and the count stays at 500.
TEST_F(BuiltinVariables, Capacity_501stIsRefusedWithTheMessage) {
    std::vector<std::string> shown;
    // showMessage is a plain function pointer and its lambda cannot capture, so it reaches the
    // local vector through this static pointer. It is set again on each run because the vector is
    // new each time.
    static std::vector<std::string>* s_shown = nullptr;
    s_shown = &shown;
    g_ErrorServices.showMessage = [](const char* text) { s_shown->push_back(text); };
    auto get = [](CInstance*, int, RValue*) { return false; };
    std::vector<std::string> names;
    // The number in each name is the id the name would get, which lets the checks below ask for
    // extra_499 and expect 499. The names are all built before the first add, so the strings no
    // longer move while their pointers are in use.
    for (int i = builtin_numb; i < 502; ++i) names.push_back("extra_" + std::to_string(i));
    for (const std::string& n : names) Variable_BuiltIn_Add(n.c_str(), get, nullptr, false);
    EXPECT_EQ(builtin_numb, 500);
    EXPECT_EQ(shown, (std::vector<std::string>{"INTERNAL ERROR: Adding too many variables",
                                               "INTERNAL ERROR: Adding too many variables"}));
    // The last name that fits and the first one refused, on both sides of the limit.
    EXPECT_EQ(Variable_BuiltIn_Find("extra_499"), 499);
    EXPECT_EQ(Variable_BuiltIn_Find("extra_500"), -1);
}

// Ids without an entry and sets of read-only entries answer false and call
// nothing (they used to index past the table or call a null setter).
TEST_F(BuiltinVariables, DirectAccess_RefusesEmptyAndReadOnlyEntries) {
    // Picked around the edges: below zero, the first id without an entry (208), the last slot
    // (499), the first id past the capacity (500), and far beyond, up to where user variable ids
    // begin.
    for (int id : {-1, 208, 499, 500, 9999, 10000, 100000}) {
        SCOPED_TRACE(id);
        // Starts as a real so that the kind checked below can tell a cleared result from an
        // untouched one: a refused get leaves the value unset, not holding the old 5.
        VXRValue v(5.0);
        EXPECT_FALSE(Variable_GetBuiltIn_Direct(nullptr, id, ARRAY_INDEX_NO_INDEX, &v));
        EXPECT_EQ(v.Kind(), VALUE_UNSET);
        VXRValue w(5.0);
        EXPECT_FALSE(Variable_SetBuiltIn_Direct(nullptr, id, ARRAY_INDEX_NO_INDEX, &w));
    }
    // A per-instance row without self: nothing to read or write.
    VXRValue none(2.0);
    // Id 0 is "x", which has both a getter and a setter, so the missing instance is the reason for
    // the refusal in both calls.
    EXPECT_FALSE(Variable_GetBuiltIn_Direct(nullptr, 0, ARRAY_INDEX_NO_INDEX, &none));
    EXPECT_FALSE(Variable_SetBuiltIn_Direct(nullptr, 0, ARRAY_INDEX_NO_INDEX, &none));
    // The first three are global rows, which need no instance, so there the read-only entry does
    // the refusing. The other two are per-instance rows.
    for (const char* readOnly : {"argument_count", "fps", "os_type", "id", "bbox_left"}) {
        SCOPED_TRACE(readOnly);
        VXRValue w(1.0);
        EXPECT_FALSE(Variable_SetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(readOnly), ARRAY_INDEX_NO_INDEX, &w));
    }
    // A getter's answer passes through; a string result was released first.
    VXRValue v("held");
    EXPECT_TRUE(Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find("os_type"), ARRAY_INDEX_NO_INDEX, &v));
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    EXPECT_EQ(v.AsReal(), 1.0);
    // font_texture_page_size was registered with the flag clear, yet has a
    // setter: writable.
    const int page = Variable_BuiltIn_Find("font_texture_page_size");
    VXRValue size(512.0);
    // A global row, so a null instance is accepted for both the set and the get.
    EXPECT_TRUE(Variable_SetBuiltIn_Direct(nullptr, page, ARRAY_INDEX_NO_INDEX, &size));
    VXRValue back;
    EXPECT_TRUE(Variable_GetBuiltIn_Direct(nullptr, page, ARRAY_INDEX_NO_INDEX, &back));
    // Written as the real 512.0 and read back as a 64-bit integer, hence the check on v64 and not
    // on AsReal().
    EXPECT_EQ(back.Kind(), VALUE_INT64);
    EXPECT_EQ(back.v64, 512);
    // Leaves 1024 behind instead of 512 for whatever runs later in the same process.
    size = 1024.0;
    Variable_SetBuiltIn_Direct(nullptr, page, ARRAY_INDEX_NO_INDEX, &size);
}

// The script layer reaches the table through these function pointers. SetUp has just filled them,
// so the test checks that they point at the table's own functions and then calls one of them.
TEST_F(BuiltinVariables, StartUpFillsTheScriptLayersSeams) {
    EXPECT_EQ(g_NameServices.builtinVariableFind, &Variable_BuiltIn_Find);
    EXPECT_EQ(g_NameServices.builtinVariableName, &Variable_BuiltIn_Find_Name);
    EXPECT_NE(g_ObjectModelServices.builtinGet, nullptr);
    EXPECT_NE(g_ObjectModelServices.builtinSet, nullptr);
    // The script layer's own copy of the boundary between per-instance and global ids; it has to
    // equal g_nStartGlobalVariables.
    EXPECT_EQ(g_ObjectModelServices.startGlobalVariables, 93);
    // Seams that are still empty are reported by name, and none of the reported names may mention
    // the built-ins.
    for (const std::string& missing : RuntimeServicesMissing())
        EXPECT_EQ(missing.find("builtin"), std::string::npos) << missing;
    VXRValue v;
    // Comparing with null does not show that the getter works, so one value is fetched through it.
    // "infinity" is a global row and needs no instance.
    EXPECT_TRUE(g_ObjectModelServices.builtinGet(nullptr, Variable_BuiltIn_Find("infinity"), ARRAY_INDEX_NO_INDEX, &v));
    EXPECT_TRUE(std::isinf(v.AsReal()));
}

TEST_F(BuiltinVariables, FinalizeEmptiesAndInitializeStartsOver) {
    Variable_Global_Init();
    FINALIZE_Variable_Main();
    EXPECT_EQ(builtin_numb, 0);
    EXPECT_EQ(Variable_Global_DeclaredCount(), 0) << "the declared-global flags go too";
    EXPECT_EQ(Variable_BuiltIn_Find("x"), -1);
    // Even id 0 gives the fallback text, so the name lookup goes by the current count and not by
    // what a slot held before.
    EXPECT_STREQ(Variable_BuiltIn_Find_Name(0), "<unknown built-in variable>");
    // Called twice on purpose: the second call has to start over at id 0. If it appended, the
    // count would be 416 and not 208.
    INITIALIZE_Variable_BuiltIn();
    INITIALIZE_Variable_BuiltIn();
    EXPECT_EQ(builtin_numb, 208);
    EXPECT_EQ(Variable_BuiltIn_Find("wallpaper_subscription_data"), 207);
}

}  // namespace
