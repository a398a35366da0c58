// The instance, room and game, activation, movement and planning built-ins
// on a game written by kvpack, stepped as the frame loop steps it.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "runtime/core/console.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_options.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/running_room.h"
#include "runtime/kvl/kvl.h"
#include "runtime/run/motion/motion_planners.h"
#include "runtime/run/run_commands.h"
#include "runtime/script/call/error.h"
#include "tests/gamelib/game_functions_fixture.h"
#include "tests/support/capture_console.h"
#include "tests/support/rvalue_test_support.h"

namespace gamefntest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ---- Creating, copying, destroying ------------------------------------------------------

TEST_F(GameFns, CreateAtDepthAndOnLayersRunsPreCreateThenCreate) {
    // ob_plain has no events and StartWith clears the log, so the log below holds only what the
    // three creations add.
    StartWith({{100001, "ob_plain", 0, 0}});
    CInstance* self = I(100001);
    const int a = IdOf(CallAs(self, "instance_create_depth", {10, 20, -5, OB_A}));
    EXPECT_EQ(I(a)->i_x, 10);
    EXPECT_EQ(I(a)->i_depth, -5);
    const int byName = IdOf(CallAs(self, "instance_create_layer", {1, 2, "Instances", OB_A}));
    ASSERT_NE(I(byName), nullptr);
    // The layer route marks the instance as standing on a layer.
    EXPECT_NE(I(byName)->m_Instflags & INSTANCE_FLAG_ON_LAYER, 0u);
    // The id is looked up from the same layer, so the call below shows that a number as third
    // argument selects a layer as its name does.
    const int layerId = rooms::CLayerManager::GetLayerFromName(rooms::Run_Room, "Instances")->m_id;
    const int byId = IdOf(CallAs(self, "instance_create_layer", {1, 2, layerId, OB_B}));
    ASSERT_NE(I(byId), nullptr);
    // The whole log is compared, so order and count both matter: each creation runs PreCreate and
    // then Create before the next one starts. ob_b declares no events, and its entries come from
    // its parent ob_a.
    EXPECT_EQ(g_log, (Log{{0, kPreCreate, 0, a},
                          {0, kCreate, 0, a},
                          {0, kPreCreate, 0, byName},
                          {0, kCreate, 0, byName},
                          {0, kPreCreate, 0, byId},
                          {0, kCreate, 0, byId}}));
}

TEST_F(GameFns, CreationWithAStructCopiesItsVariablesBeforeCreate) {
    // The room starts empty and Call passes no self, so creation by depth works without a calling
    // instance.
    StartWith({});
    VXObjectBase* init = rvtest::NewStruct();
    init->Add("hp", 7.0, 0);
    V s;
    // The struct goes in as the optional fifth argument, after the object.
    s.v = rvtest::ObjValue(init);
    const int id = IdOf(Call("instance_create_depth", {0, 0, 0, OB_A, s}));
    const RValue* copied = I(id)->FindValue("hp");
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->val, 7);
}

// The same kinds of failure are tried in two modes: first as raised errors caught by ErrorOf, then
// with errors suppressed, when the result that the caller gets can be seen.
TEST_F(GameFns, CreationFailuresAndTheirResults) {
    StartWith({});
    EXPECT_EQ(ErrorOf([] {
                  // Registered with a count of -1, the built-in takes any number of arguments as
                  // far as the table goes. Three leave out the object, and the message names the
                  // built-in.
                  Call("instance_create_depth", {0, 0, 0});
              }),
              "Insufficient arguments for instance_create_depth");
    EXPECT_THAT(ErrorOf([] { Call("instance_create_layer", {0, 0, "nowhere", OB_A}); }), HasSubstr("\"nowhere\""));
    EXPECT_EQ(ErrorOf([] { Call("instance_create_depth", {0, 0, 0, OB_A, 3}); }), "argument 5 needs to be a struct");
    // From here a failure returns an instance reference instead of raising. TearDown clears the
    // flag, so it does not leak into the next test.
    g_fSuppressErrors = true;
    EXPECT_EQ(RefOf(Call("instance_create_layer", {0, 0, "nowhere", OB_A})), std::make_pair(kInstanceRefTag, kNoone));
    // The fixture's game has four objects, so 99 names none. This failure gives index -1, while an
    // unknown layer gives kNoone.
    EXPECT_EQ(RefOf(Call("instance_create_depth", {0, 0, 0, 99})), std::make_pair(kInstanceRefTag, -1));
}

TEST_F(GameFns, CopyWithAndWithoutCreateEvents) {
    StartWith({{100001, "ob_a", 5, 6}});
    CInstance* src = I(100001);
    // Set directly on the source, so that the speed found on the copy can only have come from
    // there.
    src->i_speed = 3;
    // The copied instance is self, and the argument says whether the events run. With false the
    // fields are copied and the log stays empty.
    const int quiet = IdOf(CallAs(src, "instance_copy", {false}));
    EXPECT_NE(quiet, 100001);
    EXPECT_EQ(I(quiet)->i_x, 5);
    EXPECT_EQ(I(quiet)->i_speed, 3);
    EXPECT_TRUE(g_log.empty());
    // With true PreCreate and Create run on the copy: the logged id is the new one, not the
    // source's.
    const int loud = IdOf(CallAs(src, "instance_copy", {true}));
    EXPECT_EQ(g_log, (Log{{0, kPreCreate, 0, loud}, {0, kCreate, 0, loud}}));
    // Call passes no self, so there is nothing to copy.
    EXPECT_EQ(ErrorOf([] { Call("instance_copy", {true}); }), "instance_copy : source is not an instance");
}

TEST_F(GameFns, DestroyRules) {
    StartWith({{100001, "ob_a", 0, 0}, {100002, "ob_a", 0, 0}, {100003, "ob_a", 0, 0}});
    CallAs(I(100001), "instance_destroy", {});  // self, with its events
    // The second argument false leaves out Destroy but not CleanUp, so 100002 adds one entry to
    // the log where 100001 adds two.
    Call("instance_destroy", {InstRef(100002), false});
    // The flag is set by hand, which leaves 100003 on the active list as a deactivation in this
    // step would. The destroy below then neither runs its events nor marks it.
    I(100003)->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    Call("instance_destroy", {100003});
    Call("instance_destroy", {100001});  // twice: once
    EXPECT_EQ(g_log, (Log{{0, kDestroy, 0, 100001}, {0, kCleanUp, 0, 100001}, {0, kCleanUp, 0, 100002}}));
    EXPECT_EQ(I(100003)->m_Instflags & INSTANCE_FLAG_MARKED, 0u);
    // Destroyed in this step: no longer live, still in the lists.
    EXPECT_FALSE(Call("instance_exists", {InstRef(100001)}).Real());
    // None of the three counts: two are marked as destroyed and the third is deactivated.
    EXPECT_EQ(Call("instance_number", {OB_A}).Real(), 0);
    EXPECT_EQ(IdOf(Call("instance_id_get", {0})), 100001);  // not live, still counted
}

TEST_F(GameFns, ChangeOnlyWhenTheGameAllowsIt) {
    StartWith({{100001, "ob_plain", 0, 0}, {100002, "ob_plain", 40, 0}});
    CInstance* self = I(100001);
    // The option is off here, and both change built-ins refuse before anything is changed.
    EXPECT_EQ(ErrorOf([self] {
                  CallAs(self, "instance_change", {OB_A, true});
              }),
              "Calling instance_change when it is marked as deprecated");
    EXPECT_EQ(ErrorOf([] {
                  Call("position_change", {45, 5, OB_A, false});
              }),
              "Calling position_change when it is marked as deprecated");
    // The option is global; TearDown turns it off again.
    gamedata::g_Options.allowInstanceChange = true;
    // Once the option is on, a missing self is the next thing refused.
    EXPECT_EQ(ErrorOf([] {
                  Call("instance_change", {OB_A, true});
              }),
              "instance_change() can only be called from an instance\n");
    CallAs(self, "instance_change", {OB_A, true});
    EXPECT_EQ(self->i_objectindex, OB_A);
    // The new object's PreCreate and Create run on the same instance, which keeps its id. The old
    // object ob_plain has no events, so nothing of it is logged.
    EXPECT_EQ(g_log, (Log{{0, kPreCreate, 0, 100001}, {0, kCreate, 0, 100001}}));
    // The point 45,5 lies in the box of 100002, which starts at x 40, and outside that of 100001,
    // which ends at 16. With false no events run, so the log keeps its two entries.
    Call("position_change", {45, 5, OB_A, false});
    EXPECT_EQ(I(100002)->i_objectindex, OB_A);
    EXPECT_EQ(g_log.size(), 2u);
}

// ---- The target rule ---------------------------------------------------------------------

TEST_F(GameFns, TargetsSelectInstances) {
    StartWith({{100001, "ob_a", 0, 0}, {100002, "ob_b", 0, 0}, {100003, "ob_b", 0, 0}, {100004, "ob_plain", 0, 0}});
    CInstance* self = I(100004);
    // One ob_a and two ob_b, whose parent is ob_a.
    EXPECT_EQ(Call("instance_number", {OB_A}).Real(), 3);  // with the children
    EXPECT_EQ(Call("instance_number", {Ref(kObjectRefTag, OB_B)}).Real(), 2);
    // The target -1 means self: one instance when there is a self, none when the call has none. In
    // the same way -2 selects other.
    EXPECT_EQ(CallAs(self, "instance_number", {-1}).Real(), 1);
    EXPECT_EQ(Call("instance_number", {-1}).Real(), 0);
    EXPECT_EQ(CallAs(self, "instance_number", {-2}, I(100001)).Real(), 1);
    EXPECT_EQ(IdOf(Call("instance_find", {OB_A, 0})), 100001);
    // The index counts through the matching instances, children included, so 0 to 2 are valid
    // here. An index of 3 or -1 gives kNoone and no error.
    EXPECT_EQ(IdOf(Call("instance_find", {OB_A, 2})), 100003);
    EXPECT_EQ(IdOf(Call("instance_find", {OB_A, 3})), kNoone);
    EXPECT_EQ(IdOf(Call("instance_find", {OB_A, -1})), kNoone);
    EXPECT_TRUE(Call("instance_exists", {100002}).Real());
    // An instance value itself is a target too, beside its id and its reference.
    V inst;
    inst.v = rvtest::ObjValue(I(100002));
    EXPECT_TRUE(Call("instance_exists", {inst}).Real());
    // A plain struct is an object value but not an instance, so the answer is false, not an error.
    V st;
    st.v = rvtest::ObjValue(rvtest::NewStruct());
    EXPECT_FALSE(Call("instance_exists", {st}).Real());
    EXPECT_FALSE(Call("instance_exists", {V()}).Real());
    // The array holds a live id, yet an array is not searched.
    EXPECT_FALSE(Call("instance_exists", {V::Array({100002})}).Real());
    // Room 0 has the same index as OB_A, which has live instances. The answer is false because the
    // tag counts as well as the index.
    EXPECT_FALSE(Call("instance_exists", {Ref(kRoomRefTag, 0)}).Real());
    // All three candidates stand at 0,0, so the distances tie and the first of them is returned.
    EXPECT_EQ(IdOf(Call("instance_nearest", {100, 0, OB_A})), 100001);
    EXPECT_EQ(IdOf(Call("instance_id_get", {4})), kNoone);
    // Destroys by object: both ob_b are marked, which brings the count for OB_A from 3 down to 1
    // at once.
    CallAs(self, "instance_destroy", {OB_B});
    EXPECT_EQ(Call("instance_number", {OB_A}).Real(), 1);
    Steps(1);
    rooms::Run_Room->RemoveMarked(false);  // the frame's removal of marked instances
    // Only after the marked instances are removed do they leave the active list; until then the
    // lists and the live count differ.
    EXPECT_EQ(ActiveIds(), (std::vector<int>{100001, 100004}));
}

// The compiled-code twins answer as their built-ins.
TEST_F(GameFns, TwinsRunTheBuiltinsBodies) {
    StartWith({{100001, "ob_plain", 0, 0}, {100002, "ob_b", 40, 0}});
    CInstance* self = I(100001);
    // Placed at y 40, clear of 100002, whose box ends at y 16. The position test at 45,45 below
    // can therefore only find this instance.
    const int id = VXKVL_instance_create(40, 40, OB_A);
    EXPECT_EQ(g_log, (Log{{0, kPreCreate, 0, id}, {0, kCreate, 0, id}}));
    // Both sides should count two: the placed ob_b through its parent, and the new ob_a.
    EXPECT_EQ(VXKVL_instance_number(self, nullptr, OB_A), Call("instance_number", {OB_A}).Real());
    EXPECT_TRUE(VXKVL_instance_exists(self, nullptr, InstRef(id).v));
    EXPECT_TRUE(VXKVL_place_free(self, 40, 0));  // ob_b is not solid
    EXPECT_TRUE(VXKVL_position_meeting(self, nullptr, 45, 45, V(OB_A).v));
    // The twin takes a plain array of RValue, so the values are laid out again in raw. args must
    // stay in scope until the call returns.
    V args[] = {InstRef(id), V::Bool(false)};
    RValue raw[] = {args[0].v, args[1].v};
    VXKVL_instance_destroy(self, nullptr, 2, raw);
    // The second argument false again leaves out Destroy, so the last entry is CleanUp.
    EXPECT_EQ(g_log.back(), (Entry{0, kCleanUp, 0, id}));
    VXKVL_motion_set(self, 0, 3);
    EXPECT_FLOAT_EQ(self->i_hspeed, 3);
    VXKVL_move_snap(self, 16, 16);
    EXPECT_EQ(self->i_x, 0);
    // The running room is 0, so the request is for 1.
    VXKVL_room_goto_next();
    EXPECT_EQ(New_Room, 1);
}

// ---- Activation --------------------------------------------------------------------------

TEST_F(GameFns, DeactivateAllKeepsSelfAndRegionsTestBoxesWithTheirEdges) {
    // The sprite box runs from 0 to 15, so an instance at x covers x to x + 16: 0..16, 84..100,
    // 101..117 and 300..316.
    StartWith(
        {{100001, "ob_plain", 0, 0}, {100002, "ob_a", 84, 0}, {100003, "ob_a", 101, 0}, {100004, "ob_a", 300, 300}});
    CInstance* self = I(100001);
    // The argument true spares the calling instance.
    CallAs(self, "instance_deactivate_all", {true});
    EXPECT_TRUE(Call("instance_exists", {100001}).Real());
    EXPECT_FALSE(Call("instance_exists", {100002}).Real());
    // Takes effect within the same step, without a list update between.
    Call("instance_activate_all", {});
    EXPECT_EQ(Call("instance_number", {OB_A}).Real(), 3);
    // The box of 100002 ends at x 100 (touching); 100003 starts at 101.
    CallAs(self, "instance_deactivate_region", {0, 0, 100, 100, true, true});
    EXPECT_TRUE(Call("instance_exists", {100001}).Real());  // notme
    EXPECT_FALSE(Call("instance_exists", {100002}).Real());
    EXPECT_TRUE(Call("instance_exists", {100003}).Real());
    Steps(1);  // moved to the deactivated list after the phase
    // 100002 has left the active list; its loss of live state was already visible before the step.
    EXPECT_EQ(ActiveIds(), (std::vector<int>{100001, 100003, 100004}));
    // Everything outside the rectangle off, then back only what overlaps.
    Call("instance_deactivate_region", {0, 0, 100, 100, false, false});
    // With the fifth argument false the region selects what lies outside it, so both 100003 and
    // 100004 go off.
    EXPECT_FALSE(Call("instance_exists", {100004}).Real());
    // The third and fourth arguments are width and height: the region covers x 80..110 and y
    // 0..30. It overlaps the boxes starting at 84 and 101, but not the one at 300.
    Call("instance_activate_region", {80, 0, 30, 30, true});
    EXPECT_TRUE(Call("instance_exists", {100002}).Real());
    EXPECT_TRUE(Call("instance_exists", {100003}).Real());
    EXPECT_FALSE(Call("instance_exists", {100004}).Real());
}

TEST_F(GameFns, ActivationByObjectSameStepAndDestroyedNeverComesBack) {
    StartWith({{100001, "ob_a", 0, 0}, {100002, "ob_b", 0, 0}, {100003, "ob_plain", 0, 0}});
    // Takes the child ob_b along, as its parent is ob_a.
    Call("instance_deactivate_object", {OB_A});
    EXPECT_EQ(Call("instance_number", {OB_A}).Real(), 0);
    // The instances were only deactivated, so none is waiting to come back.
    EXPECT_TRUE(VXKVL_instance_waiting_for_activation(OB_A) == false);
    // Naming the child leaves the parent's own instance 100001 off.
    Call("instance_activate_object", {OB_B});
    EXPECT_TRUE(Call("instance_exists", {100002}).Real());  // live again at once
    EXPECT_FALSE(Call("instance_exists", {100001}).Real());
    // Marked by hand as destroyed while deactivated. Neither activation by id nor activation of
    // all may clear its deactivated flag.
    I(100001)->m_Instflags |= INSTANCE_FLAG_MARKED;
    Call("instance_activate_object", {100001});
    Call("instance_activate_all", {});
    EXPECT_NE(I(100001)->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);
    Steps(1);
    // Deactivated again and then stepped, so that 100002 really stands on the deactivated list
    // before it is activated.
    Call("instance_deactivate_object", {OB_B});
    Steps(1);
    Call("instance_activate_object", {OB_B});
    // The query names the parent, and the waiting ob_b instance answers for it. The line below
    // shows that the instance already counts as live.
    EXPECT_TRUE(VXKVL_instance_waiting_for_activation(OB_A));  // still on the deactivated list
    EXPECT_EQ(Call("instance_number", {OB_B}).Real(), 1);
}

// The lists the activation built-ins walk, with a callback called on each
// instance as it joins: a deactivation in this step already counts there,
// while the instance still stands on the room's active list.
std::vector<int> g_joined;
// A plain function, so it reports through the global g_joined, which the test clears before each
// use.
void Joined(CInstance* inst) { g_joined.push_back(inst->i_id); }

TEST_F(GameFns, ActivationListsCallTheirCallbackOnEachEntry) {
    StartWith({{100001, "ob_a", 0, 0}, {100002, "ob_b", 0, 0}, {100003, "ob_plain", 0, 0}});
    Call("instance_deactivate_object", {100002});
    g_joined.clear();
    const std::vector<CInstance*>& live = GetActiveList(3, Joined);
    // 100002 is left out because of its flag, even though no step has moved it yet.
    EXPECT_EQ(g_joined, (std::vector<int>{100001, 100003}));
    EXPECT_EQ(live.size(), 2u);
    g_joined.clear();
    const std::vector<CInstance*>& dead = GetDeactiveList(3, Joined);
    // The same instance joins here instead, so the two lists together give each of the three
    // instances once.
    EXPECT_EQ(g_joined, std::vector<int>{100002});
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0]->i_id, 100002);
    EXPECT_EQ(GetActiveList(3).size(), 2u) << "no callback";
}

// An instance activated in this step is live at once, though it stands on
// the deactivated list until the next list update: the grid and the
// distance find it as every other target query does.
TEST_F(GameFns, GridAndDistanceFindInstancesActivatedThisStep) {
    StartWith({{100001, "ob_plain", 0, 0}, {100002, "ob_wall", 32, 0}});
    Call("instance_deactivate_object", {OB_WALL});
    // Moves the wall to the deactivated list. The activation that follows makes it live but leaves
    // it on that list, which is the state under test.
    Steps(1);
    Call("instance_activate_object", {OB_WALL});
    const int grid = int(Call("mp_grid_create", {0, 0, 4, 4, 16, 16}).Real());
    Call("mp_grid_add_instances", {grid, OB_WALL, false});
    // The wall covers x 32..48, which is column 2 of 16 pixel cells. A taken cell reads -1 and a
    // free one 0; cell 0,0 stays free because 100001 is not an OB_WALL.
    EXPECT_EQ(Call("mp_grid_get_cell", {grid, 2, 0}).Real(), -1);
    EXPECT_EQ(Call("mp_grid_get_cell", {grid, 0, 0}).Real(), 0);
    EXPECT_EQ(CallAs(I(100001), "distance_to_object", {OB_WALL}).Real(), 16);  // boxes 0..16 and 32..48
    Call("mp_grid_destroy", {grid});
}

// ---- Rooms and the game ------------------------------------------------------------------

TEST_F(GameFns, RoomRequestsAndNeighbours) {
    StartWith({});
    // The room order is rm, rm_two, rm_three, with indices 0, 1 and 2. Beyond either end the
    // neighbour's index is -1, without an error.
    EXPECT_EQ(RefOf(Call("room_next", {0})), std::make_pair(kRoomRefTag, 1));
    EXPECT_EQ(RefOf(Call("room_next", {2})).second, -1);
    EXPECT_EQ(RefOf(Call("room_previous", {0})).second, -1);
    EXPECT_EQ(RefOf(Call("room_previous", {Ref(kRoomRefTag, 2)})).second, 1);
    Call("room_goto", {2});
    EXPECT_EQ(New_Room, 2);
    // The neighbour is counted from the running room 0, not from the pending request for 2, so the
    // result is 1 and replaces that request.
    Call("room_goto_next", {});
    EXPECT_EQ(New_Room, 1);
    // Room 0 is still running although 1 is pending, so there is no previous room.
    EXPECT_EQ(ErrorOf([] { Call("room_goto_previous", {}); }), "Moving to previous room before the first room.");
    EXPECT_THAT(ErrorOf([] { Call("room_goto", {7}); }), HasSubstr("room_goto argument 1 invalid reference"));
    // Requests the running room again, replacing the pending 1.
    Call("room_restart", {});
    EXPECT_EQ(New_Room, 0);
    EXPECT_EQ(Call("scheduler_resolution_get", {}).Real(), -1);
    Steps(1);
    EXPECT_EQ(Current_Room, 0);
}

TEST_F(GameFns, GameEndSetsTheReturnCodeAndHoldsAgainstRoomRequests) {
    StartWith({});
    kvtest::CaptureConsole release, debug;
    // The two captures are locals, so the global console pointers must be put back before this
    // test returns.
    tagIConsole* savedRel = rel_csol;
    tagIConsole* savedDbg = dbg_csol;
    rel_csol = &release;
    dbg_csol = &debug;
    Call("game_end", {3});
    // An end already requested is not replaced: the room stays at -100 and the debug console says
    // why.
    Call("room_goto", {1});
    rel_csol = savedRel;
    dbg_csol = savedDbg;
    EXPECT_EQ(g_ReturnCode, 3);
    EXPECT_EQ(New_Room, -100);
    EXPECT_THAT(release.text, HasSubstr("###game_end###3\n"));
    EXPECT_THAT(debug.text, HasSubstr("Unable to change room when exiting the game"));
    // The return code is global and the fixture's own TearDown does not reset it.
    g_ReturnCode = 0;
    Call("game_restart", {});
    // Unlike room_goto, a restart does replace the pending end.
    EXPECT_EQ(New_Room, -200);
}

// ---- Movement ----------------------------------------------------------------------------

TEST_F(GameFns, MoveAndCollideSlidesAlongA45DegreeWallListingItOnce) {
    // A staircase of walls rising to the right at 45 degrees.
    std::vector<Placed> placed = {{100001, "ob_plain", 0, 100}};
    // Each wall is 16 further right and 16 higher than the last: 32,100, then 48,84, up to
    // 144,-12. The steps meet corner to corner.
    for (int i = 0; i < 8; ++i) placed.push_back({100002 + i, "ob_wall", 16.0f * i + 32, 100 - 16.0f * i});
    StartWith(placed);
    CInstance* self = I(100001);
    // Straight right into the first wall: it slides up along the stairs and
    // each wall it met is listed once however often it was met.
    const V hits = CallAs(self, "move_and_collide", {120, 0, OB_WALL, 16});
    std::vector<int> ids = Ids(hits);
    // Fatal, as the next check reads the first element.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], 100002);
    // Sorting brings equal ids together for adjacent_find. It must come after the check of ids[0],
    // since it loses the order in which the walls were met.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // Against the first wall's front the box, 16 wide, would stop at x 16. An x above 20 is only
    // reached by climbing, and a y below 84 puts the box's lower edge above 100, the wall's top.
    EXPECT_GT(self->i_x, 20);  // past the front of the first wall
    EXPECT_LT(self->i_y, 84);  // above it
    EXPECT_EQ(CallAs(self, "place_meeting", {self->i_x, self->i_y, OB_WALL}).Real(), 0);
}

TEST_F(GameFns, MoveAndCollideArgumentsAndStartCases) {
    StartWith({{100001, "ob_plain", 0, 0}, {100002, "ob_wall", 8, 8}, {100003, "ob_a", 200, 200}});
    CInstance* self = I(100001);
    EXPECT_EQ(Ids(CallAs(self, "move_and_collide", {0, 0, OB_A})), std::vector<int>{});
    // The boxes 0..16 and 8..24 overlap at the start, so even a zero move lists the wall. Against
    // the distant ob_a a zero move lists nothing.
    EXPECT_EQ(Ids(CallAs(self, "move_and_collide", {0, 0, OB_WALL})), std::vector<int>{100002});
    // With -4 as target nothing is listed, and the position stays as it was.
    EXPECT_EQ(Ids(CallAs(self, "move_and_collide", {5, 0, -4})), std::vector<int>{});
    EXPECT_EQ(self->i_x, 0);
    self->SetPosition(100, 100);
    // The last two arguments cap the move on x and y. Of the 10 asked for only 3 are made, from
    // 100 to 103.
    CallAs(self, "move_and_collide", {10, 0, OB_A, 4, V(), V(), 3, 3});  // limited to 3 pixels
    EXPECT_FLOAT_EQ(self->i_x, 103);
    // With the cap on y missing the one on x is not used, so the full 10 are made from 103.
    CallAs(self, "move_and_collide", {10, 0, OB_A, 4, 0, 0, 99});  // seven: the seventh ignored
    EXPECT_FLOAT_EQ(self->i_x, 113);
    EXPECT_EQ(ErrorOf([] {
                  Call("move_and_collide", {1, 1, OB_A});
              }),
              "Error:: move_and_collide::current self is not an instance");
}

TEST_F(GameFns, SimpleMovesAndDistances) {
    StartWith({{100001, "ob_plain", -1, 0}, {100002, "ob_a", 300, 0}});
    CInstance* self = I(100001);
    // Only x wraps, with no margin: the room is 640 wide, so -1 comes back as 639.
    CallAs(self, "move_wrap", {true, false, 0});
    EXPECT_EQ(self->i_x, 639);
    // A small tolerance is allowed: 0.0005 off the grid still counts as snapped, while 0.01 does
    // not.
    self->SetPosition(32.0005f, 48);
    EXPECT_EQ(CallAs(self, "place_snapped", {16, 16}).Real(), 1);
    self->SetPosition(32.01f, 48);
    EXPECT_EQ(CallAs(self, "place_snapped", {16, 16}).Real(), 0);
    // A spacing of 0 leaves that axis out. Here only x is tested and 32.01 fails; in the next call
    // only y is tested and 48 is a multiple of 16.
    EXPECT_EQ(CallAs(self, "place_snapped", {16, 0}).Real(), 0);
    EXPECT_EQ(CallAs(self, "place_snapped", {0, 16}).Real(), 1);
    // Each axis goes to its nearest multiple of 10: 32.01 down to 30, 48 up to 50.
    CallAs(self, "move_snap", {10, 10});
    EXPECT_EQ(self->i_x, 30);
    EXPECT_EQ(self->i_y, 50);
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_point", {46 + 3, 66 + 4}).Real(), 5);  // box 30..46, 50..66
    EXPECT_EQ(CallAs(self, "distance_to_point", {40, 60}).Real(), 0);
    // The caller is the one ob_plain and does not count as its own target; 1000000 is the answer
    // when nothing is found.
    EXPECT_EQ(CallAs(self, "distance_to_object", {OB_PLAIN}).Real(), 1000000);  // itself only
    // The distance runs between box edges: 300 - 46 = 254 across and 50 - 16 = 34 down.
    EXPECT_FLOAT_EQ(float(CallAs(self, "distance_to_object", {OB_A}).Real()), std::hypot(300.0f - 46, 50.0f - 16));
    self->SetPosition(290, 0);
    // The boxes 290..306 and 300..316 overlap, which gives 0.
    EXPECT_EQ(CallAs(self, "distance_to_object", {100002}).Real(), 0);
    CallAs(self, "motion_set", {90, 4});
    // Direction 90 points up the screen, and y grows downwards, so the vertical speed is negative.
    // The target of the next call lies straight below, which gives a positive one.
    EXPECT_FLOAT_EQ(self->i_vspeed, -4);
    CallAs(self, "move_towards_point", {290, 10, 2});
    EXPECT_FLOAT_EQ(self->i_vspeed, 2);
    EXPECT_EQ(ErrorOf([] { Call("motion_add", {0, 1}); }), "motion_add() can only be called from an instance\n");
}

TEST_F(GameFns, MoveRandomGivesUpWhenEveryPlaceIsTakenAndKeepsAZeroRange) {
    StartWith({{100001, "ob_plain", 5, 5}, {100002, "ob_wall", 0, 0}});
    CInstance* self = I(100001);
    rooms::Run_Room->m_width = 16;  // as wide as the box: x can only be 0
    rooms::Run_Room->m_height = 16;
    // With every try blocked the instance stays at 5,5 instead of being put into the wall.
    CallAs(self, "move_random", {1, 1});  // the wall covers the one place
    EXPECT_EQ(self->i_x, 5);
    // With the wall out of the way the same call succeeds, and the one place the room leaves is
    // 0,0.
    I(100002)->SetPosition(400, 400);
    CallAs(self, "move_random", {1, 1});
    EXPECT_EQ(self->i_x, 0);
    EXPECT_EQ(self->i_y, 0);
}

TEST_F(GameFns, ContactAndPaths) {
    StartWith({{100001, "ob_plain", 0, 0}, {100002, "ob_wall", 100, 0}});
    CInstance* self = I(100001);
    CallAs(self, "move_contact_solid", {0, 0});
    // Direction 0 is right, and a maximum of 0 does not hold the move back: it goes 84 pixels,
    // until the box 84..100 touches the wall at 100.
    EXPECT_EQ(self->i_x, 84);
    const int path = gamedata::Path_Add();
    CallAs(self, "path_start", {Ref(kPathRefTag, path), 2, 0, true});
    CallAs(self, "path_end", {});
    // An index of -1 means that the instance follows no path.
    EXPECT_EQ(self->PathBlock()->i_pathindex, -1);
    EXPECT_EQ(ErrorOf([] { Call("path_end", {}); }),
              "path_end :: function cannot be called from outside the scope of an instance");
}

// ---- Planning ----------------------------------------------------------------------------

TEST_F(GameFns, PlannersAndGrids) {
    StartWith({{100001, "ob_plain", 0, 0}, {100002, "ob_wall", 64, 0}});
    CInstance* self = I(100001);
    Call("mp_potential_settings", {0, 0, 0, false});
    // Zero rotation and look-ahead are both raised to 1, while the last argument is taken over as
    // false.
    EXPECT_EQ(Motion_Potential::Pot_Maxrot, 1);
    EXPECT_EQ(Motion_Potential::Pot_Ahead, 1);
    EXPECT_FALSE(Motion_Potential::Pot_OnSpot);
    // These settings are static and outlive the test, so they are put back.
    Motion_Potential_Reset();
    EXPECT_EQ(ErrorOf([self] {
                  CallAs(self, "mp_linear_path", {999, 10, 10, 1, false});
              }),
              "Trying to assign to a non-existing path.");

    const int grid = int(Call("mp_grid_create", {0, 0, 4, 4, 16, 16}).Real());
    const int path = gamedata::Path_Add();
    // Start 3,3 and goal 10,12 lie in the same cell 0,0, so the path found has just its two end
    // points.
    EXPECT_EQ(Call("mp_grid_path", {grid, path, 3, 3, 10, 12, false}).Real(), 1);
    EXPECT_EQ(gamedata::Path_Data(path)->GetCount(), 2);
    Call("mp_grid_add_instances", {grid, OB_WALL, false});
    EXPECT_EQ(Call("mp_grid_get_cell", {grid, 4, 0}).Real(), -1);  // outside the grid
    Call("mp_grid_add_cell", {grid, 2, 2});
    EXPECT_EQ(Call("mp_grid_get_cell", {grid, 2, 2}).Real(), -1);
    // The goal 40,40 falls in cell 2,2, as 40 / 16 is 2 whole cells, and that cell was taken
    // above. The call answers 0 and the path keeps its two points from the earlier success.
    EXPECT_EQ(Call("mp_grid_path", {grid, path, 3, 3, 40, 40, true}).Real(), 0);  // the goal is taken
    EXPECT_EQ(gamedata::Path_Data(path)->GetCount(), 2);
    // One argument, as registered: the missing data grid is refused.
    EXPECT_EQ(ErrorOf([grid] { Call("mp_grid_to_ds_grid", {grid}); }), "Invalid source or destination grid");
    // Three columns against the planning grid's four, with equal rows, so the mismatch lies in the
    // width alone.
    const V ds = Call("ds_grid_create", {3, 4});
    EXPECT_EQ(ErrorOf([&] {
                  Call("mp_grid_to_ds_grid", {grid, ds});
              }),
              "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    Call("mp_grid_destroy", {grid});
}

}  // namespace
}  // namespace gamefntest
