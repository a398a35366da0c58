// The resource built-ins: their registration order and counts, asset lookup
// across kinds, and calling scripts and built-ins by index.
#include <algorithm>
#include <cfenv>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_assets.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/resource_fixture.h"
#include "tests/support/test_sprites.h"

namespace {

using V = kvtest::OwnedValue;
using kvtest::ErrorOf;

// "name/count" of every resource built-in, in registration order.
const char* const kRows[] = {
    "sprite_exists/1", "sprite_get_name/1", "sprite_get_number/1", "sprite_get_width/1", "sprite_get_height/1",
    "sprite_get_xoffset/1", "sprite_get_yoffset/1", "sprite_get_bbox_mode/1", "sprite_get_bbox_left/1",
    "sprite_get_bbox_right/1", "sprite_get_bbox_top/1", "sprite_get_bbox_bottom/1", "sprite_collision_mask/9",
    "sprite_set_cache_size/2", "sprite_set_cache_size_ext/3", "font_set_cache_size/2", "sprite_get_tpe/2",
    "sprite_set_offset/3", "sprite_set_bbox_mode/2", "sprite_set_bbox/5", "sprite_set_alpha_from_sprite/2",
    "sprite_add/6", "sprite_add_ext/5", "sprite_create_from_surface/9", "sprite_add_from_surface/8",
    "sprite_replace/7", "sprite_save_strip/2", "sprite_delete/1", "sprite_duplicate/1", "sprite_assign/2",
    "sprite_merge/2", "sprite_save/3", "sprite_prefetch/1", "sprite_prefetch_multi/1", "sprite_flush/1",
    "sprite_flush_multi/1", "sprite_set_speed/3", "sprite_get_speed_type/1", "sprite_get_speed/1",
    "sprite_get_nineslice/1", "sprite_set_nineslice/2", "sprite_nineslice_create/0", "texture_is_ready/1",
    "texture_prefetch/1", "texture_flush/1", "texturegroup_get_textures/1", "texturegroup_get_sprites/1",
    "texturegroup_get_fonts/1", "texturegroup_get_tilesets/1", "texturegroup_get_names/0", "texturegroup_load/-1",
    "texturegroup_unload/1", "texturegroup_get_status/1", "texturegroup_set_mode/-1", "texturegroup_exists/1",
    "texture_debug_messages/1", "font_exists/1", "font_get_name/1", "font_get_fontname/1", "font_get_size/1",
    "font_get_bold/1", "font_get_italic/1", "font_get_first/1", "font_get_last/1", "font_add_enable_aa/1",
    "font_add_get_enable_aa/0", "font_add/6", "font_add_sprite/4", "font_add_sprite_ext/4", "font_replace_sprite/5",
    "font_replace_sprite_ext/5", "font_delete/1", "script_exists/1", "script_get_name/1", "script_execute/-1",
    "script_execute_ext/-1", "path_exists/1", "path_get_name/1", "path_get_length/1", "path_get_kind/1",
    "path_get_closed/1", "path_get_precision/1", "path_get_number/1", "path_get_point_x/2", "path_get_point_y/2",
    "path_get_point_speed/2", "path_get_x/2", "path_get_y/2", "path_get_speed/2", "path_set_kind/2",
    "path_set_closed/2", "path_set_precision/2", "path_add/0", "path_duplicate/1", "path_assign/2", "path_append/2",
    "path_delete/1", "path_add_point/4", "path_insert_point/5", "path_change_point/5", "path_delete_point/2",
    "path_clear_points/1", "path_reverse/1", "path_mirror/1", "path_flip/1", "path_rotate/2", "path_rescale/3",
    "path_shift/3", "timeline_exists/1", "timeline_get_name/1", "timeline_add/0", "timeline_delete/1",
    "timeline_moment_clear/2", "timeline_clear/1", "timeline_moment_add_script/3", "timeline_size/1",
    "timeline_max_moment/1", "object_exists/1", "object_get_name/1", "object_get_sprite/1", "object_get_solid/1",
    "object_get_visible/1", "object_get_persistent/1", "object_get_mask/1", "object_get_parent/1",
    "object_get_physics/1", "object_is_ancestor/2", "object_set_sprite/2", "object_set_solid/2",
    "object_set_visible/2", "object_set_persistent/2", "object_set_mask/2", "room_exists/1", "room_get_name/1",
    "room_get_info/1", "room_set_width/2", "room_set_height/2", "room_set_persistent/2",
    "room_set_background_color/3", "room_set_background_colour/3", "room_set_viewport/7", "room_get_viewport/2",
    "room_set_view_enabled/2", "room_add/0", "room_duplicate/1", "room_assign/2", "room_instance_add/4",
    "room_instance_clear/1", "room_get_camera/2", "room_set_camera/3", "asset_get_index/1", "asset_get_type/1",
    "asset_get_ids/1", "animcurve_get/1", "animcurve_get_channel/2", "animcurve_get_channel_index/2",
    "animcurve_channel_evaluate/2", "sequence_create/0", "sequence_destroy/1", "sequence_get/1", "sequence_exists/1",
    "animcurve_create/0", "animcurve_destroy/1", "animcurve_exists/1", "animcurve_channel_new/0",
    "animcurve_point_new/0", "sequence_keyframe_new/1", "sequence_keyframedata_new/1", "sequence_track_new/1",
    "sequence_get_objects/1", "sequence_instance_override_object/3", "fx_create/1", "fx_get_name/1",
    "fx_get_parameter_names/1", "fx_get_parameter/2", "fx_get_parameters/1", "fx_get_single_layer/1",
    "fx_set_parameter/-1", "fx_set_parameters/2", "fx_set_single_layer/2", "layer_set_fx/2", "layer_get_fx/1",
    "layer_clear_fx/1", "layer_enable_fx/2", "layer_fx_is_enabled/1", "tag_get_asset_ids/2", "tag_get_assets/1",
    "asset_get_tags/1", "asset_add_tags/2", "asset_remove_tags/2", "asset_has_tags/2", "asset_has_any_tag/2",
    "asset_clear_tags/1"
};

// What the recording built-in saw on its last call.
std::vector<double> g_seenArgs;
// Holds the constructor flag as F_Record found it; -1 means the built-in has not run yet.
int g_seenFlag = -1;
// Answers 1000 plus the number of values it was given, so the result alone tells a test how many
// arrived: two values give 1002, none gives 1000. The old list is dropped first, so g_seenArgs
// describes the last call only. It reads nothing but val, so the recorded list has meaning for
// real arguments only.
void F_Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    g_seenArgs.clear();
    for (int i = 0; i < argc; ++i) g_seenArgs.push_back(args[i].val);
    // The flag is stored while the call is still running, because the tests expect another value
    // in it once script_execute has returned.
    g_seenFlag = g_VXCConstructorCalledFromNew;
    VXSetReal(&result, 1000 + argc);
}

using restest::Call;
using restest::Ref;
// Splits the 64 bits of a reference into its upper word, the tag, and its lower word, the index.
// Anything that is not a reference gives {0, -99}, a pair no expectation uses, so a plain number
// can't pass for a reference.
std::pair<int, int> RefOf(const V& v) {
    if (v.Kind() != VALUE_REF) return {0, -99};
    // The lower word is cut out as unsigned and then read as signed, so an index stored as
    // 0xFFFFFFFF comes back as -1 instead of 4294967295.
    return {int(uint32_t(uint64_t(v.v.v64) >> 32)), int(int32_t(uint32_t(v.v.v64)))};
}
// Builds the array 0, 1, ..., n - 1. Each element equals its own position, so a callee or a test
// can tell from a value alone whether it sits in the right cell; n = 0 gives an empty array.
V Numbers(int n) {
    V a = V::Array({});
    for (int i = 0; i < n; ++i) {
        V item(i);
        SET_RValue_Array(&a.v, &item.v, nullptr, i);
    }
    return a;
}

// Objects "shared" and "ob"; sprite "shared" (slot 0) and "spr" (slot 1);
// sprite slot 2 empty; scripts "move" (id 100000) and "jump" (100002),
// slot 1 empty. Object "ob" is solid, shows "spr" and has "shared" as parent.
// Path "pth": open, (0, 0) speed 100 to (10, 0) speed 50. Timeline "tl": empty.
class ResourceFns : public restest::ResourceFixture {
protected:
    // Registers the recording built-in, loads the assets from the JSON text and then fills the
    // sprite table by hand. The index in "raw": 1 depends on the order of the Add calls below:
    // "shared" takes slot 0 and "spr" slot 1.
    void SetUp() override {
        ResourceFixture::SetUp();
        // The index depends on what else is registered, so the tests take it from m_record and
        // never write it as a number.
        m_record = int(kvtest::BuiltinIndex("resource_test_record", F_Record));
        // The two names stand in the same order as in code_names below, which gives "move" code
        // index 0 and "jump" code index 1.
        SetCode({"kvl_Script_move", "kvl_Script_jump"});
        // The null in "scripts" keeps slot 1 empty and pushes "jump" to slot 2. Its id (100002)
        // and its code index (1) therefore differ in their offset, and a test can tell which of
        // the two an answer used.
        ASSERT_TRUE(Load(R"({"code_names": ["kvl_Script_move", "kvl_Script_jump"],
            "scripts": ["move", null, "jump"], "objects": [{"name": "shared"},
                        {"name": "ob", "parent": "shared", "solid": true, "sprite": {"raw": 1}}],
            "paths": [{"name": "pth", "closed": 0, "points": [[0, 0, 100], [10, 0, 50]]}],
            "timelines": [{"name": "tl"}],
            "rooms": [{"name": "rm"}], "room_order": ["rm"]})"));
        testsprites::Clear();
        testsprites::Add("shared");
        // The fields are written through this reference before the next Add, so nothing here
        // relies on the reference outliving a change of the table.
        CSprite& spr = testsprites::Add("spr");
        // The numbers from here to the box differ from each other, so a getter that reads a
        // neighbouring field gives a wrong answer instead of a lucky one. The y origin is not set,
        // and the getter test expects 0 for it.
        spr.m_numFrames = 3;
        spr.m_width = 16;
        spr.m_height = 8;
        spr.m_xOrigin = 4;
        // The order is left, top, right, bottom, as the getter test reads it back: left 1, top 2,
        // right 14, bottom 7.
        spr.m_bbox = {1, 2, 14, 7};
        // Adding a sprite and deleting it again leaves an empty slot inside the table. That is a
        // different case from an index beyond its end, such as 99, and the tests try both.
        testsprites::Add("gone");
        Sprite_Delete(2);
        // The tests that run scripts compare the flag with 0 after a call, so each one has to
        // start from 0.
        g_VXCConstructorCalledFromNew = 0;
        g_seenArgs.clear();
    }
    // Undoes the state kept in globals before the base fixture takes down its own. Tests that
    // change other globals, such as g_onCall or g_OriginalNumberOfSprites, put those back
    // themselves.
    void TearDown() override {
        testsprites::Clear();
        gamedata::FINALIZE_TagManager();
        // Many tests raise errors on purpose; both error flags are cleared here so that none of it
        // carries over into the next test.
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        ResourceFixture::TearDown();
    }
    // Function table index of F_Record, passed to the built-ins as the callee; -1 until SetUp has
    // registered it.
    int m_record = -1;
};

// Finds the first built-in by name and expects the others right behind it, one table entry per
// row. A built-in registered in between shifts every later row and fails from there on.
TEST_F(ResourceFns, RegistersEveryRowInOrderWithItsCount) {
    int first = -1;
    // Asserted, not just expected, because the loop uses the index to read the table.
    ASSERT_TRUE(Code_Function_Find("sprite_exists", &first));
    int i = 0;
    for (const char* row : kRows) {
        const std::string text = row;
        const std::string name = text.substr(0, text.find('/'));
        SCOPED_TRACE(name);
        // Stops the test before the table is read past its last entry.
        ASSERT_LT(first + i, the_numb);
        EXPECT_EQ(the_functions[first + i].f_name, name);
        // The part after the slash is the argument count. It may be negative: "script_execute/-1"
        // gives -1, the count of the built-ins that take a varying number of arguments.
        EXPECT_EQ(the_functions[first + i].f_argnumb, std::stoi(text.substr(text.find('/') + 1)));
        ++i;
    }
    // Guards the list itself. A row lost from the end of kRows would go unnoticed in the loop,
    // which only checks the rows it is given.
    EXPECT_EQ(i, 193);
}

// Covers lookup by name, by reference and by kind. Names are searched through several kinds, so
// the order of that search decides which asset wins when two share a name.
TEST_F(ResourceFns, LooksAssetsUpAcrossKinds) {
    // Both assets called "shared" have index 0, so only the tag in the pair shows which one was
    // found.
    EXPECT_EQ(RefOf(Call("asset_get_index", {"shared"})), std::make_pair(kAssetRefTag + kAssetObject, 0))
        << "an object hides a sprite of the same name";
    EXPECT_EQ(RefOf(Call("asset_get_index", {"spr"})), std::make_pair(kAssetRefTag + kAssetSprite, 1));
    EXPECT_EQ(RefOf(Call("asset_get_index", {"jump"})), std::make_pair(kAssetRefTag + kAssetScript, 100002));
    EXPECT_EQ(Call("asset_get_index", {Ref(kAssetRefTag + kAssetSprite, 1)}).Real(), 1) << "a plain number";
    EXPECT_EQ(Call("asset_get_index", {"nothing"}).Real(), -1);
    // An instance reference is no asset reference, and it is answered with -1 just like an unknown
    // name, without an error.
    EXPECT_EQ(Call("asset_get_index", {Ref(0x4000001, 100001)}).Real(), -1);

    EXPECT_EQ(Call("asset_get_type", {"spr"}).Real(), kAssetSprite);
    EXPECT_EQ(Call("asset_get_type", {"sprite_exists"}).Real(), kAssetScript) << "built-ins are scripts";
    // The type is taken from the reference's tag alone: the fixture's JSON has a single room, yet
    // index 4 still answers as a room.
    EXPECT_EQ(Call("asset_get_type", {Ref(kAssetRefTag + kAssetRoom, 4)}).Real(), kAssetRoom);
    EXPECT_EQ(Call("asset_get_type", {Ref(0x4000001, 100001)}).Real(), -1) << "an instance";
    EXPECT_EQ(Call("asset_get_type", {Ref(0x2000001, 0)}).Real(), -1) << "a buffer";
    EXPECT_EQ(Call("asset_get_type", {"nothing"}).Real(), -1);

    EXPECT_EQ(BuiltInScriptFind("@@NewKVLObject@@"), -1);
    EXPECT_GE(BuiltInScriptFind("sprite_exists"), 0);
    // A null name stands for nothing found. It is the answer for a negative index, for an empty
    // slot and for an unknown kind, so callers have to check for it.
    EXPECT_EQ(ResourceGetName(-1, kAssetObject), nullptr);
    EXPECT_STREQ(ResourceGetName(1, kAssetObject), "ob");
    EXPECT_STREQ(ResourceGetName(100002, kAssetScript), "jump");
    EXPECT_EQ(ResourceGetName(100001, kAssetScript), nullptr) << "an empty script slot";
    EXPECT_EQ(ResourceGetName(0, kAssetUnknown), nullptr);
    // 13 is the last kind with a name of its own here; 14 already falls to "unknown" and does not
    // fail.
    EXPECT_STREQ(ResourceGetTypeName(13), "tile set");
    EXPECT_STREQ(ResourceGetTypeName(14), "unknown");

    RValue constant{};
    EXPECT_TRUE(Code_Constant_Find("spr", &constant)) << "the constant lookup goes through the same chain";
}

// The ids come back as references of the asked kind, in slot order.
TEST_F(ResourceFns, ListsIdsOfAKind) {
    // Turns the returned array into (tag, index) pairs. It reads the array's length directly, so
    // the built-in must answer with an array even when it has nothing to list.
    auto ids = [](int type) {
        V array = Call("asset_get_ids", {type});
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < array.v.pRefArray->length; ++i) out.push_back(RefOf(V(array.v.pRefArray->m_Array[i])));
        return out;
    };
    const int script = kAssetRefTag + kAssetScript;
    // The empty slot 1 is listed too: 100001 appears here although script_exists answers 0 for it.
    // A script that walks the ids has to test each one before it uses it.
    EXPECT_EQ(ids(kAssetScript), (std::vector<std::pair<int, int>>{{script, 100000}, {script, 100001}, {script, 100002}}));
    EXPECT_EQ(ids(kAssetObject).size(), 2u);
    // A kind without a listing, a negative kind and one past the last all give an empty array, not
    // an error.
    for (int type : {12, -1, 14}) EXPECT_TRUE(ids(type).empty()) << type;
}

// Runs the same argument through both built-ins, because they disagree on what they accept:
// script_exists looks at scripts alone, while script_get_name also answers with the name of a
// built-in.
TEST_F(ResourceFns, ScriptExistsAndNames) {
    struct Case {
        V arg;
        double exists;
        std::string name;
    };
    // The fallback text depends on the range. A negative index and an empty script slot read
    // "<undefined>", while the_numb, the first index past the function table, reads "<unknown>".
    const Case cases[] = {
        {100000, 1, "move"},
        {100001, 0, "<undefined>"},
        {-1, 0, "<undefined>"},
        {V(double(the_numb)), 0, "<unknown>"},
        {V(double(m_record)), 0, "resource_test_record"},  // script_exists asks the script table only
        {Ref(kAssetRefTag + kAssetScript, 100002), 1, "jump"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("script_exists", {c.arg}).Real(), c.exists) << c.name;
        EXPECT_EQ(Call("script_get_name", {c.arg}).Text(), c.name);
    }
    EXPECT_EQ(Call("script_exists", {Ref(kAssetRefTag + kAssetSprite, 0)}).Real(), 0) << "quiet: no error";
    EXPECT_NE(ErrorOf([] { Call("script_get_name", {Ref(kAssetRefTag + kAssetSprite, 0)}); }).find("incorrect type"),
              std::string::npos)
        << "loose: a reference of another kind";
}

// Follows one call to a built-in and one to a script, then the ways the callee can be absent.
TEST_F(ResourceFns, ExecutesBuiltinsAndScriptsByIndex) {
    // The callee's index is not passed on: of the three arguments 7 and 8 arrive, so F_Record
    // answers 1000 + 2.
    EXPECT_EQ(Call("script_execute", {m_record, 7, 8}).Real(), 1002);
    EXPECT_EQ(g_seenArgs, (std::vector<double>{7, 8}));
    EXPECT_EQ(g_seenFlag, 1) << "the constructor flag is set for the call";
    EXPECT_EQ(g_VXCConstructorCalledFromNew, 0) << "and restored";

    EXPECT_EQ(Call("script_execute", {100002, 1, 2, 3}).Real(), 1) << "script 'jump' answers its code index";
    // Each recorded call is a pair of code index and argument count, so {1, 3} says that "jump"
    // ran once, with three values.
    EXPECT_EQ(gametest::g_calls, (std::vector<std::pair<int, int>>{{1, 3}}));

    // 100001 lies inside the script table but its slot is empty, so this error comes from the
    // missing script and not from a range check.
    EXPECT_EQ(ErrorOf([] { Call("script_execute", {100001}); }), "Trying to execute non-existing script.");
    EXPECT_EQ(g_VXCConstructorCalledFromNew, 0) << "restored after the error";
    EXPECT_NE(ErrorOf([] { Call("script_execute", {}); }), "") << "no index: the reference error";
    EXPECT_NE(ErrorOf([] { Call("script_execute_ext", {}); }), "");
}

// A script run by script_execute works on copies: what it writes into its
// arguments stays out of the caller's values; its result is what it returns.
struct SeenByScript {
    // The first argument as the script found it, before the script overwrote it.
    double first = 0;
    // Whether the last argument pointer leads into the published Argument block.
    bool pointsIntoArgument = false;
    // The published argument count during the call; -1 means that no script has stored one.
    int count = -1;
};
SeenByScript g_seenByScript;
// Script "jump" (id 100002) runs `fn` for the scope's lifetime.
class JumpRuns {
public:
    // Swaps the function pointer of the script in slot 2, the one with id 100002, and keeps the
    // old pointer. The fixture must have loaded its scripts before, since the slot is read at
    // once.
    explicit JumpRuns(PFUNC_KVL_SCRIPT fn) : m_jump(gamedata::Script_Data(2)) {
        // Compile comes first because the next line already goes through m_pFunc.
        m_jump->Compile();
        m_saved = m_jump->m_pFunc->pScript;
        m_jump->m_pFunc->pScript = fn;
    }
    // Puts the old function back also when a failed assertion leaves the test early, so the script
    // never stays redirected after the scope.
    ~JumpRuns() { m_jump->m_pFunc->pScript = m_saved; }

private:
    // Borrowed from the script table and never released here; it has to outlive this object.
    gamedata::CScript* m_jump;
    PFUNC_KVL_SCRIPT m_saved = nullptr;
};
// Needs at least one argument, as it reads the first and the last without looking at argc.
VXRValue& Scribble(CInstance*, CInstance*, VXRValue& result, int argc, VXRValue** args) {
    // Everything is recorded before the first argument is overwritten below. Checking the last
    // pointer covers the far end of the block: with ten values it must be the address of
    // Argument[9].
    g_seenByScript = {args[0]->val, static_cast<RValue*>(args[argc - 1]) == &Argument[argc - 1], g_ArgumentCount};
    // The test passes 7 here, so a -5 found in the caller's value afterwards could only have come
    // from this line.
    args[0]->val = -5;
    VXSetString(&result, "done");
    return result;
}

// The arguments are kept in a vector outside the call, so that the test can look at the caller's
// own values once the script has written to its copies.
TEST_F(ResourceFns, ExecutePassesTheScriptCopies) {
    JumpRuns scribble(Scribble);
    RValue* const savedArgument = Argument;
    for (int extra : {0, 8}) {  // the protocol's pointers, then its wide block
        std::vector<V> args = {100002, 7, "text"};
        for (int i = 0; i < extra; ++i) args.emplace_back(i);
        V result = kvtest::CallBuiltin("script_execute", args);
        EXPECT_EQ(result.Text(), "done") << extra;
        EXPECT_EQ(args[1].Real(), 7) << "the caller's value is not the script's copy";
        // Only the vector holds the string. A count of 2 would mean that a copy was never
        // released, and a lower one that something was released which the copy did not own.
        EXPECT_EQ(args[2].v.pRefString->refCount(), 1) << "copies take no reference";
        EXPECT_EQ(g_seenByScript.first, 7);
        EXPECT_TRUE(g_seenByScript.pointsIntoArgument);
        // The callee is left out of the count: three arguments with no extra ones give 2, and with
        // eight extra ones 10.
        EXPECT_EQ(g_seenByScript.count, 2 + extra);
        EXPECT_EQ(Argument, savedArgument) << "restored";
    }
}

// A script that raises: the call's argument block, its count and the
// constructor flag all go back to the caller's, on the usual path (the
// protocol's pointers) and on the wide one.
VXRValue& Raise(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) {
    // Stored before the raise, so the test can tell that the script really ran and did not fail
    // before it was entered.
    g_seenByScript.count = g_ArgumentCount;
    VXErrorC("raised by the script");
    return result;
}

// Gives the caller a recognisable state first and checks after each raised error that exactly this
// state is back, with no value, one value and eight values passed.
TEST_F(ResourceFns, ExecuteRestoresTheCallStateWhenTheScriptRaises) {
    JumpRuns raise(Raise);
    RValue outer[2];
    Argument = outer;
    g_ArgumentCount = 2;
    // 3 is neither the 1 set during a call nor the 0 of a cleared flag, so only a real restore of
    // the old value passes.
    g_VXCConstructorCalledFromNew = 3;
    for (int extra : {0, 1, 8}) {
        std::vector<V> args = {100002};
        for (int i = 0; i < extra; ++i) args.emplace_back(i);
        // Reset in each round, so a count left from the round before can't satisfy the check.
        g_seenByScript.count = -1;
        EXPECT_EQ(ErrorOf([&] { kvtest::CallBuiltin("script_execute", args); }), "raised by the script") << extra;
        EXPECT_EQ(g_seenByScript.count, extra) << "the script ran on its own block";
        EXPECT_EQ(Argument, outer) << extra;
        EXPECT_EQ(g_ArgumentCount, 2) << extra;
        EXPECT_EQ(g_VXCConstructorCalledFromNew, 3) << extra;
    }
    // Argument still points at the local array here, which ends with this function; the globals
    // must let go of it before that.
    Argument = nullptr;
    g_ArgumentCount = 0;
    g_VXCConstructorCalledFromNew = 0;
}

// Every count of passed values, each with a missing (null) pointer at every
// place after the callee: the script sees copies of the values (undefined for
// a missing one) in the published block, the count, the constructor flag and
// script_execute running; what it writes stays out of the caller's values,
// and the caller's call state and running built-in are back afterwards.
struct Observed {
    // The arguments as they arrived, taken before the script overwrites them.
    std::vector<RValue> values;
    // True only if every argument pointer leads to the Argument cell at its own position.
    bool pointsIntoArgument = false;
    int count = -1;
    // The constructor flag during the call; script_execute is expected to have set it to 1.
    int flag = -1;
    // The built-in marked as running while the script executes. The test compares its name,
    // because the entry belongs to the function table.
    const RFunction* running = nullptr;
};
Observed g_observed;
// Takes a picture of the call state, copies each argument and then spoils the original. The result
// is the number of arguments, so the test can check the count twice, by the answer and by the
// published value.
VXRValue& Observe(CInstance*, CInstance*, VXRValue& result, int argc, VXRValue** args) {
    // Replaces the whole record, so no values of an earlier call remain. The pointer check starts
    // as true because the loop can only turn it off.
    g_observed = {{}, true, g_ArgumentCount, g_VXCConstructorCalledFromNew, g_pFunction};
    for (int i = 0; i < argc; ++i) {
        g_observed.values.push_back(*args[i]);
        g_observed.pointsIntoArgument &= static_cast<RValue*>(args[i]) == &Argument[i];
        // Done after the copy two lines above. In a string cell this overwrites the bits of the
        // pointer, and the test then checks that the caller's string still has its text and a
        // count of 1.
        args[i]->val = -5;
    }
    VXSetReal(&result, argc);
    return result;
}

// Goes through every pair of count and missing position: argc 3, for example, is run with nothing
// missing, with value 1 missing and with value 2 missing.
TEST_F(ResourceFns, ExecuteGivesEveryCountCopiesOfItsValues) {
    JumpRuns observe(Observe);
    int execute = -1;
    ASSERT_TRUE(Code_Function_Find("script_execute", &execute));
    RValue outer[1];
    // Only the address of this entry matters: it plays the caller's running built-in, and the same
    // address must be back in g_pFunction after each call.
    RFunction outerRunning{"outer", F_Record, 0, false, {}};
    // argc counts the callee too, so the smallest call passes no values at all. The upper end goes
    // past kFrameArgs, so calls at that size and just above it are both covered.
    for (int argc = 1; argc <= vxcall::kFrameArgs + 2; ++argc) {
        for (int missing = 0; missing < argc; ++missing) {  // 0: none missing
            std::vector<V> values = {100002};
            // Every third value is a string and the others are reals that name their position:
            // argc 4 gives {100002, 11, "text", 13}. Values, kinds and references are thereby
            // checked in the same call.
            for (int i = 1; i < argc; ++i) values.push_back(i % 3 == 2 ? V("text") : V(10 + i));
            std::vector<RValue*> pointers;
            // The pointers are taken only after the vector is complete, because a vector that
            // grows may move its elements and leave earlier pointers behind.
            for (V& v : values) pointers.push_back(&v.v);
            if (missing > 0) pointers[size_t(missing)] = nullptr;
            // The caller's state is set afresh in every round, so a restore that fails once does
            // not spoil the rounds after it.
            Argument = outer;
            g_ArgumentCount = 1;
            g_VXCConstructorCalledFromNew = 3;
            g_pFunction = &outerRunning;
            // Starts out as a string, so the test also covers a result that has to replace an
            // earlier value of another kind.
            V result("old");
            // Called directly and not through Call, because only this way can a null pointer stand
            // among the arguments.
            VXKVL_CallLegacyFunction(nullptr, nullptr, result.v, argc, execute, pointers.data());
            const std::string where = std::to_string(argc) + " values, missing " + std::to_string(missing);
            EXPECT_EQ(result.Real(), argc - 1) << where;
            EXPECT_EQ(g_observed.count, argc - 1) << where;
            EXPECT_EQ(g_observed.flag, 1) << where;
            // Asserted because the next line reads the name through this pointer.
            ASSERT_NE(g_observed.running, nullptr);
            EXPECT_STREQ(g_observed.running->f_name, "script_execute") << where;
            EXPECT_TRUE(g_observed.pointsIntoArgument) << where;
            ASSERT_EQ(g_observed.values.size(), size_t(argc - 1)) << where;
            for (int i = 1; i < argc; ++i) {
                // values[0] is the callee, which the script never sees, so value i of the caller
                // is argument i - 1 of the script.
                const RValue& seen = g_observed.values[size_t(i - 1)];
                if (i == missing) {
                    EXPECT_EQ(seen.kind, VALUE_UNDEFINED) << where;
                } else {
                    EXPECT_EQ(seen.kind, values[size_t(i)].v.kind) << where;
                    // Compares the raw 64 bits. For a real that means the exact same number, and
                    // for a string the same string object, not merely equal text.
                    EXPECT_EQ(seen.v64, values[size_t(i)].v.v64) << where << ", value " << i;
                }
                // Runs for the missing position as well: there the value was not passed, but it
                // still has to be untouched.
                if (i % 3 == 2)
                    EXPECT_EQ(values[size_t(i)].Text(), "text") << where;
                else
                    EXPECT_EQ(values[size_t(i)].Real(), 10 + i) << where << ": the caller's value stays";
                if (i % 3 == 2) {
                    EXPECT_EQ(values[size_t(i)].v.pRefString->refCount(), 1) << where;
                }
            }
            EXPECT_EQ(Argument, outer) << where;
            EXPECT_EQ(g_ArgumentCount, 1) << where;
            EXPECT_EQ(g_VXCConstructorCalledFromNew, 3) << where;
            EXPECT_EQ(g_pFunction, &outerRunning) << where;
        }
    }
    // The call state points at locals of this test, which end with it, so all of it is cleared.
    Argument = nullptr;
    g_ArgumentCount = 0;
    g_VXCConstructorCalledFromNew = 0;
    g_pFunction = nullptr;
}

// The callee as the loose script reference reads it: a script reference, a
// real truncated, anything else through the reference's own checks; more
// arguments than the call keeps pointers for on the stack.
TEST_F(ResourceFns, ExecuteReadsTheCalleeAsALooseReference) {
    // One callee and ten values, so "jump" is expected to see 10 arguments.
    std::vector<V> ten = {100002};
    for (int i = 0; i < 10; ++i) ten.emplace_back(i);
    struct Case {
        std::vector<V> args;
        int argc;  // the script "jump" saw; -1: an error
        const char* error;
    };
    // 100002.75 is cut to 100002 and runs "jump", and -1.5 is cut to -1, which is no script.
    // 2147583650 is beyond a signed 32-bit index and must not end up at "jump" either. The sprite
    // reference carries the right index, but its tag decides.
    Case cases[] = {
        {{Ref(kAssetRefTag + kAssetScript, 100002), 4}, 1, ""},
        {{100002.75, 4, 5}, 2, ""},
        {ten, 10, ""},
        {{-1.5}, -1, "Trying to execute non-existing script."},
        {{V(2147483648.0 + 100002)}, -1, "Trying to execute non-existing script."},
        {{Ref(kAssetRefTag + kAssetSprite, 100002)}, -1, "incorrect type"},
    };
    for (Case& c : cases) {
        // Cleared for each case because the checks compare the whole list of calls, not just its
        // last entry.
        gametest::g_calls.clear();
        const std::string error = ErrorOf([&] { kvtest::CallBuiltin("script_execute", c.args); });
        if (c.argc < 0) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // A refused callee must be refused before anything runs, so no call may have been
            // recorded.
            EXPECT_TRUE(gametest::g_calls.empty());
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(gametest::g_calls, (std::vector<std::pair<int, int>>{{1, c.argc}}));
        }
    }
}

// The arguments are the callee, the array, and optionally an offset and a count. What arrives at
// the callee is compared with the expected slice.
TEST_F(ResourceFns, ExecuteExtPassesASliceOfTheArray) {
    struct Case {
        std::vector<V> extra;  // after the array
        std::vector<double> passed;
        std::string error;
    };
    // All cases use the array 0..4. Offset 1 with count 2 passes {1, 2}, and offset 1 with count 9
    // is cut to the four elements left. Offset 5 equals the length, which is still allowed and
    // passes nothing; 6 and -1 are outside and raise an error.
    const Case cases[] = {
        {{}, {0, 1, 2, 3, 4}, ""},
        {{2}, {2, 3, 4}, ""},
        {{5}, {}, ""},
        {{1, 2}, {1, 2}, ""},
        {{1, 9}, {1, 2, 3, 4}, ""},
        {{6}, {}, "array base offset 6 is out of range 0..5"},
        {{-1}, {}, "array base offset -1 is out of range 0..5"},
    };
    for (const Case& c : cases) {
        std::vector<V> args = {m_record, Numbers(5)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // A value that no case expects. The case with an empty slice therefore passes only if the
        // built-in was really called and emptied the list.
        g_seenArgs = {-1};
        const std::string error = ErrorOf([&] { kvtest::CallBuiltin("script_execute_ext", args); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (c.error.empty()) {
            EXPECT_EQ(g_seenArgs, c.passed) << c.extra.size();
        }
    }
    EXPECT_EQ(ErrorOf([&] { Call("script_execute_ext", {m_record, 3}); }),
              "script_execute_ext : argument 2 is not an array");
    // Together with the check above, this fixes the order: once an offset is given, its range is
    // looked at before the kind of the second argument, so the same wrong value gives a different
    // message.
    EXPECT_NE(ErrorOf([&] { Call("script_execute_ext", {m_record, 3, 1}); }).find("out of range 0..0"),
              std::string::npos)
        << "a non-array counts as length 0 for the offset checks";
    EXPECT_EQ(Call("script_execute_ext", {m_record}).Real(), 1000) << "the index alone: no arguments";
    // Script 100000 answers its code index, 0; that it ran at all shows in the recorded pair {0,
    // 3} on the next line.
    EXPECT_EQ(Call("script_execute_ext", {100000, Numbers(3)}).Real(), 0);
    EXPECT_EQ(gametest::g_calls.back(), std::make_pair(0, 3));
    EXPECT_EQ(ErrorOf([] { Call("script_execute_ext", {100001, Numbers(2)}); }), "Trying to execute non-existing script.");
    EXPECT_EQ(g_VXCConstructorCalledFromNew, 0);
}

TEST_F(ResourceFns, ExecuteExtBeyondTheStackBlock) {
    // Takes two neighbouring sizes and a much larger one. With 300 elements the result must be
    // 1300 and the last recorded value 299, so both the count and the far end of the array are
    // checked.
    for (int n : {128, 129, 300}) {
        EXPECT_EQ(Call("script_execute_ext", {m_record, Numbers(n)}).Real(), 1000 + n);
        ASSERT_EQ(int(g_seenArgs.size()), n);
        EXPECT_EQ(g_seenArgs.back(), n - 1);
    }
    V strings = V::Array({"a", "b"});
    // Only the count is checked here: F_Record reads val, which says nothing useful about a
    // string.
    EXPECT_EQ(Call("script_execute_ext", {m_record, strings}).Real(), 1002) << "copies take and drop references";
}

// The block is the callee's own copy: what it stores there is released
// when the call ends (the leak checker sees any that is not), and the array
// passed keeps its elements.
TEST_F(ResourceFns, ExecuteExtReleasesWhatTheCalleeStores) {
    // The hook runs while the script is being called, so Argument is the block made for this call.
    // It replaces the first cell with a new string that nobody but the block refers to.
    gametest::g_onCall = [](int, CInstance*) {
        // What the cell holds is released before the new value goes in, so the hook itself loses
        // nothing.
        FREE_RValue(&Argument[0]);
        VXCreateString(&Argument[0], "stored by the callee");
    };
    for (int n : {3, 20, 200}) {
        V numbers = Numbers(n);
        EXPECT_EQ(Call("script_execute_ext", {100002, numbers}).Real(), 1) << n;
        // The caller's first element is still a real, so the string went into the copy and not
        // into the array.
        EXPECT_EQ(numbers.v.pRefArray->m_Array[0].kind, uint32_t(VALUE_REAL)) << n;
    }
    // From here on no hook runs, so the 150 strings test only the references that the call itself
    // takes and gives back.
    gametest::g_onCall = nullptr;
    V strings = V::Array({});
    for (int i = 0; i < 150; ++i) {
        V item("s");
        SET_RValue_Array(&strings.v, &item.v, nullptr, i);
    }
    EXPECT_EQ(Call("script_execute_ext", {100002, strings}).Real(), 1) << "references taken and dropped";
    EXPECT_EQ(gametest::g_calls.back(), std::make_pair(1, 150));
}

// The block's copies are made four cells at a time with the rest one by one:
// a string at any place (first lanes, last lane, the tail, either side of
// the frame block's size and of the thread's argument stack) gets its
// reference while the call runs, and what the callee stores at any place is
// released when it ends.
int g_place = 0;
// The string placed in the array; the hook recognises it by its address.
RefString* g_passed = nullptr;
// The value the hook stores in another cell. It points at a local of the test, so it is valid only
// while that test runs.
RValue* g_stored = nullptr;
// Reference count seen by the hook, or -1 if the cell at g_place did not hold the passed string.
int g_countDuringCall = 0;
// Two strings are followed through each call: one the caller passes at a chosen place and one the
// callee stores at the mirrored place. Both counts must be back at their old values afterwards.
TEST_F(ResourceFns, ExecuteExtCopiesManagedElementsAtEveryPlace) {
    V text("passed");
    V stored("stored");
    g_passed = text.v.pRefString;
    g_stored = &stored.v;
    gametest::g_onCall = [](int, CInstance*) {
        // The count is read before the hook changes any cell, because with an odd number of values
        // the place and its mirror can be the same cell.
        g_countDuringCall = Argument[g_place].kind == VALUE_STRING && Argument[g_place].pRefString == g_passed
                                ? g_passed->refCount()
                                : -1;
        // Counted from the other end: with 17 values and the string at 0 the callee fills cell 16.
        // With 5 values and the string at 2 it is cell 2 again, so the callee replaces the passed
        // string itself.
        const int other = g_ArgumentCount - 1 - g_place;  // another place, filled by the callee
        FREE_RValue(&Argument[other]);
        // The copy takes a reference of its own on the stored string, which the block has to drop
        // at the end; the test checks that the count is 1 again.
        COPY_RValue(&Argument[other], g_stored);
    };
    // The sizes come largely in pairs or small steps around a limit, such as 16 and 17, 128 and
    // 129, 4096 and 4097, so that one value more moves the block elsewhere.
    for (int n : {1, 5, 8, 16, 17, 128, 129, 200, 4096, 4097}) {
        for (int place : {0, 1, 2, 3, 4, 5, 6, 7, n / 2, n - 2, n - 1}) {
            // Short arrays don't have all of these places. With one value n - 2 is -1 and is
            // skipped, and only place 0 remains.
            if (place < 0 || place >= n) continue;
            SCOPED_TRACE(testing::Message() << n << " values, string at " << place);
            V numbers = Numbers(n);
            SET_RValue_Array(&numbers.v, &text.v, nullptr, place);
            g_place = place;
            g_countDuringCall = 0;
            // Read after the string was put into the array, so the array's own reference is
            // already part of it and the call can add exactly one.
            const int before = g_passed->refCount();  // arrays of earlier rounds wait for the collector
            EXPECT_EQ(Call("script_execute_ext", {100002, numbers}).Real(), 1);
            EXPECT_EQ(g_countDuringCall, before + 1) << "the block's copy takes a reference";
            EXPECT_EQ(g_passed->refCount(), before) << "and drops it";
            EXPECT_EQ(stored.v.pRefString->refCount(), 1) << "what the callee stored is released";
        }
    }
    gametest::g_onCall = nullptr;
}

// Arrays and structs are managed kinds as well: a copy of each at every lane
// of a step and in the tail, in the frame's block and on the argument stack,
// reaches the callee and is released after (the leak checker sees any that
// is not).
RValue* g_expected = nullptr;
bool g_heldDuringCall = false;
// Uses one array and one struct as the passed value, and looks for that very object in the
// callee's block.
TEST_F(ResourceFns, ExecuteExtCopiesArraysAndStructsAtEveryLane) {
    V array = Numbers(2);
    V object;
    // Turns the still unset value into an empty struct, so a second managed kind besides the array
    // can be passed.
    JS_StandardBuiltInObjectConstructor(object.v, nullptr, nullptr, 0, nullptr);
    gametest::g_onCall = [](int, CInstance*) {
        // Set back at the start of every call, so a hit from the round before does not count.
        g_heldDuringCall = false;
        for (int i = 0; i < g_ArgumentCount; ++i)
            if (Argument[i].kind == g_expected->kind && Argument[i].v64 == g_expected->v64) g_heldDuringCall = true;
    };
    for (V* value : {&array, &object}) {
        // With four cells per step, 6 values make one full step and a tail of two, and 27 make six
        // steps and a tail of three.
        for (int n : {6, 27}) {
            for (int place : {0, 1, 2, 3, 4, 5, 6, 7, n - 1}) {
                if (place >= n) continue;
                SCOPED_TRACE(testing::Message() << "kind " << value->Kind() << " at " << place << " of " << n);
                V numbers = Numbers(n);
                SET_RValue_Array(&numbers.v, &value->v, nullptr, place);
                g_expected = &value->v;
                // Only the array's count is read and compared. For the struct the test relies on
                // finding the object in the block, and the 0 here is not used.
                const int before = value == &array ? array.v.pRefArray->m_refCount : 0;
                EXPECT_EQ(Call("script_execute_ext", {100002, numbers}).Real(), 1);
                EXPECT_TRUE(g_heldDuringCall);
                if (value == &array) {
                    EXPECT_EQ(array.v.pRefArray->m_refCount, before) << "the array is left as it was";
                }
            }
        }
    }
    gametest::g_onCall = nullptr;
}

// Values of the plain kinds, the unset kind (kind word 31 in its low bits)
// included, reach the callee bit for bit, and telling them from managed ones
// raises no floating-point exception.
std::vector<RValue> g_kindsSeen;
// Fills an array with cells of every plain kind and compares the callee's cells with the array's
// byte by byte.
TEST_F(ResourceFns, ExecuteExtPassesPlainKindsBitwise) {
    const uint32_t kinds[] = {VALUE_REAL, VALUE_UNDEFINED, VALUE_INT32, VALUE_INT64, VALUE_NULL,
                              VALUE_BOOL, VALUE_REF, VALUE_UNSET};
    // Copies the whole block out during the call, as the cells are no longer the callee's once it
    // has ended.
    gametest::g_onCall = [](int, CInstance*) { g_kindsSeen.assign(Argument, Argument + g_ArgumentCount); };
    // There are eight kinds, so 9 values repeat the first one, and with 30 every kind appears at
    // three places or more.
    for (int n : {9, 30}) {
        std::vector<RValue> passed;
        V array = V::Array({});
        for (int i = 0; i < n; ++i) {
            RValue v;
            // Read as a double these bits are 2.0 plus a tiny step for each i, so a copy that
            // rounded on its way would lose the difference between neighbours.
            v.v64 = 0x4000000000000000ull + uint64_t(i);
            v.flags = 0;
            v.kind = kinds[i % std::size(kinds)];
            passed.push_back(v);
            SET_RValue_Array(&array.v, &v, nullptr, i);
        }
        // Takes the cells as the array holds them. The comparison then covers only the way from
        // the array to the callee, not what storing them may have changed.
        for (int i = 0; i < n; ++i) passed[size_t(i)] = array.v.pRefArray->m_Array[i];
        // Cleared right before the call, so that exceptions raised while the values were being
        // built are not counted against it.
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(Call("script_execute_ext", {100002, array}).Real(), 1);
        EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_INEXACT | FE_OVERFLOW)) << n;
        ASSERT_EQ(g_kindsSeen.size(), size_t(n));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(std::memcmp(&g_kindsSeen[size_t(i)], &passed[size_t(i)], sizeof(RValue)), 0) << n << " " << i;
    }
    gametest::g_onCall = nullptr;
}

// Blocks too big for the frame come from the thread's argument stack in call
// order: a call the callee makes takes the cells after its caller's and
// leaves the caller's as they were, and the cells come back also when a
// callee raises an error, so the next call of the same size gets the same.
std::vector<RValue*> g_blocks;
// Set by the outer call after its inner call has returned: true if its count and all its cells are
// still what they were.
bool g_outerIntact = false;
// First one call makes another from inside its callee, then many calls end in an error. The
// addresses collected in g_blocks show where each block was placed.
TEST_F(ResourceFns, ExecuteExtNestsBlocksAndGivesThemBack) {
    g_blocks.clear();
    gametest::g_onCall = [](int, CInstance*) {
        g_blocks.push_back(Argument);
        // Only the outermost call goes on from here. The inner one finds two entries and returns,
        // which ends the nesting after one level.
        if (g_blocks.size() != 1) return;
        V inner = Numbers(300);
        EXPECT_EQ(Call("script_execute_ext", {100002, inner}).Real(), 1);
        // The count must be 200 again although the inner call published 300, and each cell must
        // still equal its position.
        g_outerIntact = g_ArgumentCount == 200;
        for (int i = 0; i < g_ArgumentCount; ++i) g_outerIntact &= Argument[i].val == i;
    };
    V numbers = Numbers(200);
    EXPECT_EQ(Call("script_execute_ext", {100002, numbers}).Real(), 1);
    ASSERT_EQ(g_blocks.size(), 2u);
    // The outer block takes 200 cells, so the inner one may start at the first cell behind it or
    // later, but not inside it.
    EXPECT_GE(g_blocks[1], g_blocks[0] + 200) << "the inner block lies after the outer one";
    EXPECT_TRUE(g_outerIntact);

    gametest::g_onCall = [](int, CInstance*) {
        g_blocks.push_back(Argument);
        VXErrorC("raised by the callee");
    };
    for (int round = 0; round < 40; ++round)  // 40 blocks of 200 would not fit if any were kept
        EXPECT_EQ(ErrorOf([&] { Call("script_execute_ext", {100002, numbers}); }), "raised by the callee");
    // g_blocks has kept growing since the first part. Its last entry equals the very first one, so
    // the failed calls before it left no cells taken.
    EXPECT_EQ(g_blocks.back(), g_blocks[0]) << "every block given back";
    EXPECT_EQ(g_VXCConstructorCalledFromNew, 0);
    gametest::g_onCall = nullptr;
}

// The getters differ in how they treat a missing sprite: the loose ones answer -1, the strict ones
// raise an error, and sprite_exists answers 0 even for a reference of another kind.
TEST_F(ResourceFns, SpriteGettersByStrength) {
    const V spr = Ref(kAssetRefTag + kAssetSprite, 1);
    struct Case {
        const char* name;
        double value;
    };
    for (const Case& c : {Case{"sprite_get_number", 3}, {"sprite_get_width", 16}, {"sprite_get_height", 8},
                          {"sprite_get_xoffset", 4}, {"sprite_get_yoffset", 0}, {"sprite_get_bbox_left", 1},
                          {"sprite_get_bbox_top", 2}, {"sprite_get_bbox_right", 14}, {"sprite_get_bbox_bottom", 7}})
        EXPECT_EQ(Call(c.name, {spr}).Real(), c.value) << c.name;
    // Covers a deleted slot inside the table, an index beyond its end and a negative one; all of
    // them must be treated alike.
    for (int missing : {2, 99, -1}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(Call("sprite_get_number", {missing}).Real(), -1) << "loose";
        EXPECT_EQ(Call("sprite_get_width", {missing}).Real(), -1);
        EXPECT_NE(ErrorOf([&] { Call("sprite_get_height", {missing}); }).find("invalid reference"), std::string::npos)
            << "strict: an empty slot counts as outside";
    }
    // Loose covers only a missing sprite. A reference of the wrong kind is an error for this
    // getter as well.
    EXPECT_NE(ErrorOf([] { Call("sprite_get_number", {Ref(kAssetRefTag + kAssetObject, 1)}); }).find("incorrect type"),
              std::string::npos);
    EXPECT_EQ(Call("sprite_exists", {2}).Real(), 0);
    EXPECT_EQ(Call("sprite_exists", {Ref(kAssetRefTag + kAssetObject, 1)}).Real(), 0) << "quiet";
    EXPECT_EQ(Call("sprite_get_name", {1}).Text(), "spr");
}

// The cache sizes have nothing to set: the built-ins answer 0 and the
// compiled-code twin leaves the sprite as it was.
TEST_F(ResourceFns, CacheSizeSettersChangeNothing) {
    const V spr = Ref(kAssetRefTag + kAssetSprite, 1);
    EXPECT_EQ(Call("sprite_set_cache_size", {spr, 64}).Real(), 0);
    EXPECT_EQ(Call("sprite_set_cache_size_ext", {spr, 0, 64}).Real(), 0);
    EXPECT_EQ(Call("font_set_cache_size", {0, 64}).Real(), 0);
    VXKVL_sprite_set_cache_size(1, 64);
    EXPECT_EQ(Call("sprite_get_number", {spr}).Real(), 3);
    EXPECT_EQ(Call("sprite_get_width", {spr}).Real(), 16);
}

// Reads the properties that came from the JSON, then changes some of them and checks that the rest
// stay.
TEST_F(ResourceFns, ObjectPropertiesAndAncestry) {
    const V ob = Ref(kAssetRefTag + kAssetObject, 1), shared = Ref(kAssetRefTag + kAssetObject, 0);
    V exists = Call("object_exists", {5});
    // The kind is checked as well, because a plain 0 would look the same to Real().
    EXPECT_EQ(exists.Kind(), VALUE_BOOL);
    EXPECT_EQ(exists.Real(), 0);
    EXPECT_EQ(RefOf(Call("object_get_sprite", {ob})), std::make_pair(kAssetRefTag + kAssetSprite, 1));
    // An absent mask is still a sprite reference, with index -1, and not a plain -1; the missing
    // parent below is an object reference in the same way.
    EXPECT_EQ(RefOf(Call("object_get_mask", {ob})), std::make_pair(kAssetRefTag + kAssetSprite, -1));
    EXPECT_EQ(RefOf(Call("object_get_parent", {ob})), std::make_pair(kAssetRefTag + kAssetObject, 0));
    EXPECT_EQ(RefOf(Call("object_get_parent", {shared})), std::make_pair(kAssetRefTag + kAssetObject, -1));
    EXPECT_EQ(Call("object_get_solid", {ob}).Real(), 1);
    EXPECT_EQ(Call("object_get_solid", {shared}).Real(), 0);
    EXPECT_EQ(Call("object_is_ancestor", {ob, shared}).Real(), 1);
    EXPECT_EQ(Call("object_is_ancestor", {shared, ob}).Real(), 0);
    EXPECT_EQ(Call("object_is_ancestor", {ob, ob}).Real(), 0) << "not its own ancestor";

    // Solid goes from on to off and persistent from off to on, so a setter that only adds or only
    // clears would be noticed.
    Call("object_set_solid", {ob, V::Bool(false)});
    Call("object_set_persistent", {ob, V::Bool(true)});
    Call("object_set_sprite", {ob, Ref(kAssetRefTag + kAssetSprite, 0)});
    EXPECT_EQ(Call("object_get_solid", {ob}).Real(), 0);
    EXPECT_EQ(Call("object_get_persistent", {ob}).Real(), 1);
    EXPECT_EQ(Call("object_get_visible", {ob}).Real(), 1) << "other bits kept";
    EXPECT_EQ(RefOf(Call("object_get_sprite", {ob})).second, 0);
    EXPECT_NE(ErrorOf([] { Call("object_get_solid", {7}); }).find("invalid reference"), std::string::npos);
}

// Checks the stored points and the values in between first, then the edits, because rotating
// changes the coordinates the first part relies on.
TEST_F(ResourceFns, PathPropertiesAndEdits) {
    const V pth = Ref(kAssetRefTag + kAssetPath, 0);
    struct Case {
        const char* name;
        std::vector<V> extra;
        double value;
    };
    // The path runs from (0, 0) to (10, 0), so its length is 10. Halfway, x is 5 and the speed
    // lies between 100 and 50, at 75. Point 2 is past the last one and answers x 0 and speed 1,
    // without an error.
    const Case cases[] = {
        {"path_get_length", {}, 10},     {"path_get_kind", {}, 0},           {"path_get_closed", {}, 0},
        {"path_get_precision", {}, 4},   {"path_get_number", {}, 2},         {"path_get_point_x", {1}, 10},
        {"path_get_point_speed", {0}, 100}, {"path_get_point_x", {2}, 0},    {"path_get_point_speed", {2}, 1},
        {"path_get_x", {0.5}, 5},        {"path_get_speed", {0.5}, 75},
    };
    for (const Case& c : cases) {
        std::vector<V> args = {pth};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_FLOAT_EQ(kvtest::CallBuiltin(c.name, args).Real(), c.value) << c.name;
    }
    EXPECT_NE(ErrorOf([] { Call("path_get_length", {9}); }).find("invalid reference"), std::string::npos);

    // The precision is kept within 0..8: 12 is stored as 8, -3 as 0, and 6 stays as it is.
    for (auto [set, stored] : {std::pair{12, 8}, {-3, 0}, {6, 6}}) {
        Call("path_set_precision", {pth, set});
        EXPECT_EQ(Call("path_get_precision", {pth}).Real(), stored) << set;
    }
    // The turn is about the middle of the path, (5, 0). The first point lies 5 to the left of it
    // and moves to (5, 5); the second lies 5 to the right and moves to (5, -5).
    Call("path_rotate", {pth, 90});
    EXPECT_NEAR(Call("path_get_point_x", {pth, 0}).Real(), 5, 1e-4);
    EXPECT_NEAR(Call("path_get_point_y", {pth, 0}).Real(), 5, 1e-4) << "counter-clockwise on a y-down screen";
    EXPECT_NEAR(Call("path_get_point_y", {pth, 1}).Real(), -5, 1e-4);

    const V copy = Call("path_duplicate", {pth});
    EXPECT_EQ(copy.Kind(), VALUE_REAL) << "a plain number";
    EXPECT_EQ(RefOf(Call("path_add", {})).first, kAssetRefTag + kAssetPath);
    // Index 9 was never in the table and fails as a reference. The deleted copy below still has
    // its slot, so it gets past that check and each built-in reports it in its own words.
    EXPECT_EQ(ErrorOf([&] { Call("path_append", {pth, 9}); }).find("invalid reference") != std::string::npos, true);
    Call("path_delete", {copy});
    EXPECT_EQ(ErrorOf([&] { Call("path_append", {pth, copy}); }), "Appending a non-existing path.");
    EXPECT_EQ(Call("path_get_number", {pth}).Real(), 2) << "the destination is left as it was";
    EXPECT_EQ(ErrorOf([&] { Call("path_delete", {copy}); }), "Trying to delete non-existing path.");
    EXPECT_EQ(ErrorOf([&] { Call("path_duplicate", {copy}); }), "Trying to duplicate non-existing path.");
    EXPECT_EQ(ErrorOf([&] { Call("path_assign", {pth, pth}); }), "ERROR: Can not assign a path to itself!");
}

// Moments are added out of step order, 30 before 10, so the largest step can't simply be the one
// added last.
TEST_F(ResourceFns, TimelineMoments) {
    const V tl = Ref(kAssetRefTag + kAssetTimeline, 0);
    EXPECT_EQ(Call("timeline_size", {tl}).Real(), 0);
    Call("timeline_moment_add_script", {tl, 30, 100000});
    Call("timeline_moment_add_script", {tl, 10, 100002});
    Call("timeline_moment_add_script", {tl, 10, 100000});
    EXPECT_EQ(Call("timeline_size", {tl}).Real(), 2) << "the same step keeps one moment";
    EXPECT_EQ(Call("timeline_max_moment", {tl}).Real(), 30);
    // With the moment at step 30 gone, the maximum falls back to 10, the only step left.
    Call("timeline_moment_clear", {tl, 30});
    EXPECT_EQ(Call("timeline_max_moment", {tl}).Real(), 10);

    const V added = Call("timeline_add", {});
    EXPECT_EQ(RefOf(added).first, kAssetRefTag + kAssetTimeline);
    // The first delete answers 1; the second finds the slot empty and raises an error instead of
    // answering 0.
    EXPECT_EQ(Call("timeline_delete", {added}).Real(), 1);
    EXPECT_EQ(ErrorOf([&] { Call("timeline_delete", {added}); }), "Trying to delete non-existing timeline.");
}

// Assets are named here by reference, by name and by number with a type. The tags add up from step
// to step, so the later expectations depend on the earlier calls and their order.
TEST_F(ResourceFns, AssetTags) {
    const V spr = Ref(kAssetRefTag + kAssetSprite, 1);
    EXPECT_EQ(Call("asset_add_tags", {spr, V::Array({"red", "big"})}).Real(), 1);
    EXPECT_EQ(Call("asset_add_tags", {"spr", "red"}).Real(), 0) << "already there";
    // One new tag is enough for the answer 1: "red" is already there, and "Red" counts as another
    // tag.
    EXPECT_EQ(Call("asset_add_tags", {"spr", V::Array({"red", "Red"})}).Real(), 1) << "case-sensitive";
    EXPECT_EQ(Call("asset_add_tags", {"ob", "red"}).Real(), 1);
    EXPECT_EQ(Call("asset_add_tags", {"nothing", "red"}).Real(), 0) << "a name matching nothing";
    EXPECT_EQ(Call("asset_add_tags", {100002, "red", kAssetScript}).Real(), 1) << "a script id";

    // The tags come back in the order they were added, and the refused second "red" leaves no
    // double.
    EXPECT_EQ(Call("asset_get_tags", {1, kAssetSprite}).Texts(), (std::vector<std::string>{"red", "big", "Red"}));
    EXPECT_EQ(Call("asset_has_tags", {spr, V::Array({"red", "big"})}).Real(), 1);
    EXPECT_EQ(Call("asset_has_tags", {spr, V::Array({"red", "never"})}).Real(), 0) << "a tag never used";
    EXPECT_EQ(Call("asset_has_any_tag", {spr, V::Array({"red", "never"})}).Real(), 1);
    EXPECT_EQ(Call("asset_has_any_tag", {spr, 5}).Real(), 0) << "a number is no tag list: the default";
    const std::vector<std::string> named = Call("tag_get_assets", {"red"}).Texts();
    // By now "red" is on the sprite "spr", the object "ob" and the script "jump", which makes
    // three.
    EXPECT_EQ(named.size(), 3u);
    EXPECT_NE(std::find(named.begin(), named.end(), "jump"), named.end())
        << "a script's tags name the script, not the built-in at its position";
    EXPECT_EQ(RefOf(V(Call("tag_get_asset_ids", {"red", kAssetScript}).v.pRefArray->m_Array[0])),
              std::make_pair(kAssetRefTag + kAssetScript, 100002));
    {
        // Every type at once: each reference keeps its asset's own type.
        const V all = Call("tag_get_asset_ids", {"red", -1});
        std::vector<std::pair<int, int>> refs;
        for (int i = 0; i < all.v.pRefArray->length; ++i) refs.push_back(RefOf(V(all.v.pRefArray->m_Array[i])));
        // Sorted so that the comparison does not depend on the order in which the kinds are
        // gathered.
        std::sort(refs.begin(), refs.end());
        EXPECT_EQ(refs, (std::vector<std::pair<int, int>>{{kAssetRefTag + kAssetObject, 1},
                                                          {kAssetRefTag + kAssetSprite, 1},
                                                          {kAssetRefTag + kAssetScript, 100002}}));
    }

    EXPECT_EQ(Call("asset_remove_tags", {spr, "big"}).Real(), 1);
    EXPECT_EQ(Call("asset_get_tags", {spr}).Texts(), (std::vector<std::string>{"red", "Red"}))
        << "the last tag moves into the freed place";
    EXPECT_EQ(Call("asset_clear_tags", {spr}).Real(), 1);
    EXPECT_TRUE(Call("asset_get_tags", {spr}).Texts().empty());

    // A bare number could be an asset of any kind, so without the type it is refused. A reference
    // brings its own type, and one that contradicts it is refused as well.
    EXPECT_EQ(ErrorOf([] { Call("asset_get_tags", {1}); }),
              "asset_get_tags() - asset type argument is required for numeric asset indexes");
    EXPECT_EQ(ErrorOf([&] { Call("asset_get_tags", {spr, kAssetObject}); }),
              "asset_get_tags() - asset 'spr' is a sprite, but optional asset type argument specified a object");
    EXPECT_EQ(ErrorOf([] { Call("asset_has_any_tag", {"spr"}); }), "asset_has_any_tag() - wrong number of arguments");
    EXPECT_EQ(ErrorOf([] { Call("tag_get_assets", {}); }), "tag_get_assets() - wrong number of arguments");
}

TEST_F(ResourceFns, FontArgumentsAndFlags) {
    EXPECT_EQ(Call("font_exists", {3}).Real(), 0);
    EXPECT_EQ(Call("font_exists", {Ref(kAssetRefTag + kAssetSprite, 1)}).Real(), 0) << "quiet";
    EXPECT_EQ(Call("font_get_name", {3}).Text(), "<undefined>");
    EXPECT_NE(ErrorOf([] { Call("font_get_size", {3}); }).find("invalid reference"), std::string::npos);
    // Slot 2 held the deleted sprite; the next check uses index 9, which is beyond the table, and
    // expects the same message.
    EXPECT_EQ(ErrorOf([] { Call("font_add_sprite", {2, 65, V::Bool(true), 1}); }),
              "Trying to create font from non-existing sprite.")
        << "an empty sprite slot";
    EXPECT_EQ(ErrorOf([] { Call("font_add_sprite_ext", {9, "abc", V::Bool(true), 1}); }),
              "Trying to create font from non-existing sprite.");

    // The setting is switched off and on again, so both answers are seen and it is left on.
    Call("font_add_enable_aa", {V::Bool(false)});
    EXPECT_EQ(Call("font_add_get_enable_aa", {}).Real(), 0);
    Call("font_add_enable_aa", {V::Bool(true)});
    EXPECT_EQ(Call("font_add_get_enable_aa", {}).Real(), 1);
}

// The speed can live in two places, in the sprite and in its sequence, and the test follows which
// one is read and which are written.
TEST_F(ResourceFns, SpriteSpeedsCopiesAndDeletion) {
    const V spr = Ref(kAssetRefTag + kAssetSprite, 1);
    Call("sprite_set_speed", {spr, 12.5, 0});
    EXPECT_EQ(Call("sprite_get_speed", {spr}).Real(), 12.5);
    EXPECT_EQ(Call("sprite_get_speed_type", {spr}).Real(), 0);
    testsprites::FrameKeys(*Sprite_Data(1), {});  // a sequence now carries the speed
    Sprite_Data(1)->m_pSequence->m_playbackSpeed = 7;
    // The sprite's own field was set to 12.5 above, so the 7 can only come from the sequence,
    // which goes first once it exists.
    EXPECT_EQ(Call("sprite_get_speed", {spr}).Real(), 7);
    Call("sprite_set_speed", {spr, 3, 1});
    EXPECT_EQ(Sprite_Data(1)->m_pSequence->m_playbackSpeedType, 1);
    EXPECT_EQ(Sprite_Data(1)->m_playbackSpeed, 3) << "both";

    const V copy = Call("sprite_duplicate", {spr});
    ASSERT_EQ(RefOf(copy).first, kAssetRefTag + kAssetSprite);
    EXPECT_EQ(Call("sprite_get_width", {copy}).Real(), 16);
    EXPECT_EQ(Call("sprite_delete", {copy}).Real(), 1);
    EXPECT_EQ(Call("sprite_exists", {copy}).Real(), 0);
    // The type is changed directly on the loaded sprite, just to reach the refusal; TearDown
    // clears the whole table.
    Sprite_Data(0)->m_type = SPRITE_TYPE_SKELETON;
    EXPECT_EQ(ErrorOf([] { Call("sprite_duplicate", {0}); }),
              "sprite_duplicate: not supported for skeleton based sprites");
    // With two original sprites, indices 0 and 1 count as game data, so deleting 1 is refused with
    // -1. The copy above could be deleted because the count was not set then.
    g_OriginalNumberOfSprites = 2;
    EXPECT_EQ(Call("sprite_delete", {1}).Real(), -1) << "game data sprites stay";
    // TearDown does not reset this count, so it is put back here; otherwise later tests could not
    // delete their sprites.
    g_OriginalNumberOfSprites = 0;
}

// Settings are written through the built-ins and partly read from the room record itself, so a
// setter and a getter that are wrong in the same way would still be noticed.
TEST_F(ResourceFns, RoomSettingsAndViews) {
    const V rm = Ref(kAssetRefTag + kAssetRoom, 0);
    // Asserted because the following checks read the same room and would only repeat the failure.
    ASSERT_EQ(ErrorOf([&] { Call("room_set_width", {rm, 800}); }), "");
    Call("room_set_persistent", {rm, V::Bool(true)});
    EXPECT_EQ(rooms::Room_Data(0)->m_width, 800);
    EXPECT_TRUE(rooms::Room_Data(0)->m_persistent);
    Call("room_set_viewport", {rm, 2, V::Bool(true), 10, 20, 300, 200});
    Call("room_set_camera", {rm, 2, 5});
    V port = Call("room_get_viewport", {rm, 2});
    std::vector<double> got;
    for (int i = 0; i < port.v.pRefArray->length; ++i) got.push_back(port.v.pRefArray->m_Array[i].val);
    // The five numbers are visible, x, y, width and height, in the order in which
    // room_set_viewport took them after the view's number.
    EXPECT_EQ(got, (std::vector<double>{1, 10, 20, 300, 200}));
    EXPECT_EQ(Call("room_get_camera", {rm, 2}).Real(), 5);
    EXPECT_EQ(Call("room_get_camera", {rm, 8}).Real(), -1) << "views are 0..7";
    // A view outside the range still gives an array of the usual length, with 0 in the width that
    // is checked, so a script may index it without looking first.
    port = Call("room_get_viewport", {rm, -1});
    EXPECT_EQ(port.v.pRefArray->length, 5);
    EXPECT_EQ(port.v.pRefArray->m_Array[3].val, 0);
    EXPECT_NE(ErrorOf([] { Call("room_set_width", {4, 1}); }).find("invalid reference"), std::string::npos);

    // The count before the call is also the index at which the new entry is stored, which is how
    // the lines below find it.
    const uint64_t stored = rooms::Room_Data(0)->StoredCount();
    const V placed = Call("room_instance_add", {rm, 32, 48, 1});
    EXPECT_EQ(RefOf(placed).first, 0x4000001);
    ASSERT_EQ(rooms::Room_Data(0)->StoredCount(), stored + 1);
    // The reference given back and the stored entry must carry the same id, or a script could not
    // reach the instance it has placed.
    EXPECT_EQ(rooms::Room_Data(0)->Stored(stored)->id, RefOf(placed).second);
    EXPECT_EQ(rooms::Room_Data(0)->Stored(stored)->objectIndex, 1);
    Call("room_instance_clear", {rm});
    EXPECT_EQ(rooms::Room_Data(0)->StoredCount(), 0u);

    const V added = Call("room_add", {});
    EXPECT_EQ(RefOf(added).first, kAssetRefTag + kAssetRoom);
    // The new room receives the width 800 set at the start, which shows that the settings were
    // copied into it.
    Call("room_assign", {added, rm});
    EXPECT_EQ(rooms::Room_Data(RefOf(added).second)->m_width, 800);
}

// Two instances of the same object differ only in their sprite. Changing the shape of sprite 1
// must mark the one that shows it and leave the other alone.
TEST_F(ResourceFns, SpriteShapeSettersMarkInstances) {
    CInstance* user = Make(1);
    CInstance* other = Make(1);
    user->i_spriteindex = 1;
    // With no mask of its own, an instance depends on its sprite alone, so the sprite index
    // decides who is marked.
    user->i_maskindex = -1;
    other->i_spriteindex = 0;
    other->i_maskindex = -1;
    // The bit is cleared on both first. If it were already set from their creation, the check for
    // the user would prove nothing and the one for the other would fail.
    user->m_Instflags &= ~0x8u;
    other->m_Instflags &= ~0x8u;
    const V spr = Ref(kAssetRefTag + kAssetSprite, 1);
    Call("sprite_set_offset", {spr, 8, 6});
    EXPECT_EQ(Call("sprite_get_xoffset", {spr}).Real(), 8);
    EXPECT_EQ(Call("sprite_get_yoffset", {spr}).Real(), 6);
    EXPECT_TRUE(user->m_Instflags & 0x8) << "its box needs recomputing";
    EXPECT_FALSE(other->m_Instflags & 0x8);

    Call("sprite_set_bbox_mode", {spr, 2});
    Call("sprite_set_bbox", {spr, 3, 4, 9, 10});
    EXPECT_EQ(Call("sprite_get_bbox_mode", {spr}).Real(), 2);
    EXPECT_EQ(Call("sprite_get_bbox_right", {spr}).Real(), 9);
    // Sprite 0 becomes a skeleton sprite only here, after the other checks, since the refusal of
    // mode 0 depends on the type.
    Sprite_Data(0)->m_type = SPRITE_TYPE_SKELETON;
    EXPECT_EQ(ErrorOf([] { Call("sprite_set_bbox_mode", {0, 0}); }),
              "sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
}

// One real assignment comes first, then the refusals for each combination of types.
TEST_F(ResourceFns, SpriteAssignAndMergeChecks) {
    Call("sprite_assign", {0, 1});
    EXPECT_EQ(Call("sprite_get_width", {0}).Real(), 16) << "a copy of spr";
    // The assignment copies the contents but not the name, so a lookup by name still finds the
    // slot it found before.
    EXPECT_STREQ(Sprite_Name(0), "shared") << "the name stays";
    struct Case {
        int destinationType, sourceType;
        const char* what;
    };
    // The order of the checks matters when both sprites are unsuitable: a skeleton destination
    // with a vector source is reported for the source, so the vector checks come before the
    // skeleton ones.
    const Case cases[] = {
        {SPRITE_TYPE_VECTOR, 0, "not supported for vector sprites - destination sprite is a vector sprite"},
        {0, SPRITE_TYPE_SWF, "not supported for vector sprites - source sprite is a vector sprite"},
        {SPRITE_TYPE_SKELETON, SPRITE_TYPE_SWF, "not supported for vector sprites - source sprite is a vector sprite"},
        {SPRITE_TYPE_SKELETON, 0, "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {0, SPRITE_TYPE_SKELETON, "not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    for (const Case& c : cases) {
        // Both types are written in every round, as the values of the row before would otherwise
        // still be in place.
        Sprite_Data(0)->m_type = c.destinationType;
        Sprite_Data(1)->m_type = c.sourceType;
        for (const char* verb : {"assign", "merge"}) {
            // Both built-ins share their messages and differ only in the prefix, for example
            // "sprite_merge: " in front of the text from the row.
            const std::string name = std::string("sprite_") + verb;
            EXPECT_EQ(ErrorOf([&] { Call(name.c_str(), {0, 1}); }), name + ": " + c.what);
        }
    }
}

}  // namespace
