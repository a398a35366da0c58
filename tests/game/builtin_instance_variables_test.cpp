// The per-instance built-in variables read and written by id on instances:
// fields and motion, flags, alarms, solidity, depth, the bounding box,
// sprite and frame rows, the path and timeline block, frame values, layers,
// and the physics rows of an instance without a body.
#include <cmath>
#include <string>

#include "runtime/async/async_request.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

namespace gd = gamedata;
using kvtest::ErrorOf;
// Stands for "no index given". It is the most negative int, as the message checked in the physics
// test shows, so a row that refuses negative indices refuses it too.
constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;

// Each test works on one instance, inst, through Get, Real and Set, which look a row up by name
// and then call the direct read or write by id. A test may point inst at another instance, and the
// helpers then act on that one.
class InstanceVariables : public insttest::Instances {
protected:
    void SetUp() override {
        Instances::SetUp();  // a loaded game: errors throw
        InstallRuntimeServices();
        m_ownerHooks = g_BuiltinOwnerHooks;  // tests that fake an owner put these back
        m_object = AddObject("thing");
        inst = Make(m_object, 10, 20);
    }
    void TearDown() override {
        // The hooks and the depth queue are globals, so both are reset here. The queue holds raw
        // instance pointers, and the depth test expects it to start out empty.
        g_BuiltinOwnerHooks = m_ownerHooks;
        g_InstanceChangeDepth.clear();
        Instances::TearDown();
    }

    SVXBuiltinOwnerHooks m_ownerHooks;
    // A refused read fails the test unless the caller passes ok, which then receives the outcome
    // instead. Either way v is returned, and it stays unset if the row wrote nothing.
    VXRValue Get(const char* name, int index = kNoIndex, bool* ok = nullptr) {
        VXRValue v;
        const bool done = Variable_GetBuiltIn_Direct(inst, Id(name), index, &v);
        if (ok != nullptr)
            *ok = done;
        else
            EXPECT_TRUE(done) << name;
        return v;
    }
    // Only the number is compared, not the kind of the value. Rows that give references are
    // checked with RefOf, which does look at the kind.
    double Real(const char* name, int index = kNoIndex) { return Get(name, index).AsReal(); }
    // Returns false for a row that refuses the write, so callers must check the result. A row that
    // raises an error throws instead, and those calls are wrapped in ErrorOf. The value is taken
    // by copy because the write routine needs an address.
    bool Set(const char* name, VXRValue value, int index = kNoIndex) {
        return Variable_SetBuiltIn_Direct(inst, Id(name), index, &value);
    }
    // Ids below g_nStartGlobalVariables are the range the direct read test walks. A misspelled
    // name gives a negative id and fails here with the name in the message, though the test still
    // goes on with that id.
    static int Id(const char* name) {
        const int id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        EXPECT_LT(id, g_nStartGlobalVariables) << name;
        return id;
    }
    // Splits a reference into the type in its high 32 bits and the index in its low 32. The
    // unsigned casts keep the halves apart when the index is negative: 0x01000004FFFFFFFF gives
    // {0x1000004, -1}.
    static std::pair<int, int> RefOf(const VXRValue& v) {
        EXPECT_EQ(v.Kind(), VALUE_REF);
        return {int(uint32_t(uint64_t(v.v64) >> 32)), int(uint32_t(v.v64))};
    }

    int m_object = -1;
    CInstance* inst = nullptr;
};

// ---------------------------------------------------------------------------
// Fields and motion
// ---------------------------------------------------------------------------

TEST_F(InstanceVariables, FloatFieldsReadWidenedAndWriteNarrowed) {
    struct Case {
        const char* name;
        // The pointer to member lets one loop compare the row with the very field behind it, so a
        // name wired to the wrong field fails.
        float CInstance::*field;
    };
    const Case cases[] = {{"xprevious", &CInstance::i_xprevious},
                          {"yprevious", &CInstance::i_yprevious},
                          {"xstart", &CInstance::i_xstart},
                          {"ystart", &CInstance::i_ystart},
                          {"friction", &CInstance::i_friction},
                          {"gravity", &CInstance::i_gravity},
                          {"gravity_direction", &CInstance::i_gravitydir},
                          {"image_speed", &CInstance::i_imagespeed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0.1 has no exact float form, so what comes back is 0.1f widened, about 0.1000000015, and
        // not the double that was written. The 2.5 used below is exact in both types.
        EXPECT_TRUE(Set(c.name, 0.1));
        EXPECT_EQ(inst->*c.field, 0.1f);
        EXPECT_EQ(Real(c.name), double(0.1f));
        EXPECT_TRUE(Set(c.name, "2.5")) << "a string is converted";
        EXPECT_EQ(inst->*c.field, 2.5f);
    }
}

// Rows whose direct read takes the float field itself give what their getter
// gives, into a result that held nothing or a string to release.
TEST_F(InstanceVariables, DirectFieldReadsAgreeWithTheirGetters) {
    int named = 0;
    for (int id = 0; id < g_nStartGlobalVariables; ++id) {
        const RVariableRoutine& e = builtin_variables[id];
        // A null f_floatField marks a row without a direct field read. Such rows are left to the
        // other tests.
        if (e.f_floatField == nullptr) continue;
        ++named;
        // Every id gets its own number, 0.1 for id 0 and 0.2 for id 1, so a row that reads another
        // row's field shows up. Even ids then start with a string in the result and odd ids with
        // an empty value.
        inst->*e.f_floatField = 0.1f * float(id + 1);
        VXRValue direct(id % 2 == 0 ? VXRValue("held") : VXRValue()), called;
        EXPECT_TRUE(Variable_GetBuiltIn_Direct(inst, id, kNoIndex, &direct));
        EXPECT_TRUE(e.f_getroutine(inst, kNoIndex, &called));
        EXPECT_EQ(direct.Kind(), called.Kind()) << e.f_name;
        EXPECT_EQ(direct.AsReal(), called.AsReal()) << e.f_name;
        EXPECT_EQ(direct.AsReal(), double(0.1f * float(id + 1))) << e.f_name;
    }
    // Keeps the loop from passing with no rows checked. Giving a row a direct field read, or
    // taking one away, means changing this count.
    EXPECT_EQ(named, 18);
}

TEST_F(InstanceVariables, PositionAndMotionGoThroughTheMotionOperations) {
    // Cleared first so that the flag found after the write must have been raised by it.
    inst->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    const int dirtyBefore = g_CollisionStandIn.markDirty;
    EXPECT_TRUE(Set("x", 30.0));
    EXPECT_EQ(Real("x"), 30);
    EXPECT_EQ(Real("y"), 20) << "y unchanged";
    EXPECT_NE(inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u) << "box out of date";
    EXPECT_GT(g_CollisionStandIn.markDirty, dirtyBefore);
    EXPECT_TRUE(Set("y", -4.0));
    EXPECT_EQ(inst->i_x, 30);
    EXPECT_EQ(inst->i_y, -4);
    // Velocity and polar motion follow each other.
    EXPECT_TRUE(Set("hspeed", -3.0));
    // With vspeed still 0, an hspeed of -3 is a speed of 3 to the left, hence direction 180.
    EXPECT_EQ(Real("speed"), 3);
    EXPECT_EQ(Real("direction"), 180);
    // Changing the direction keeps the speed of 3, so all of it moves into vspeed. The sine and
    // cosine leave tiny remainders, which is why the components are compared with a tolerance.
    EXPECT_TRUE(Set("direction", 90.0));
    EXPECT_NEAR(Real("vspeed"), -3, 1e-6) << "up is negative y";
    EXPECT_NEAR(Real("hspeed"), 0, 1e-6);
    EXPECT_TRUE(Set("speed", 5.0));
    EXPECT_NEAR(Real("vspeed"), -5, 1e-6);
    EXPECT_TRUE(Set("vspeed", 0.0));
    EXPECT_EQ(Real("speed"), 0);
}

// ---------------------------------------------------------------------------
// Identity, flags, alarms, solidity, depth, box
// ---------------------------------------------------------------------------

TEST_F(InstanceVariables, FlagRows) {
    struct Case {
        const char* name;
        uint32_t flag;
        bool writable;
    };
    // The first three rows are read-only, so the loop flips the bits in m_Instflags itself to test
    // the reads. The bit is clear again before Set, so for a refused write both the false result
    // and the untouched bit are checked.
    const Case cases[] = {{"in_collision_tree", INSTANCE_FLAG_IN_COLLISION_TREE, false},
                          {"managed", INSTANCE_FLAG_MANAGED, false},
                          {"in_sequence", INSTANCE_FLAG_IN_SEQUENCE, false},
                          {"visible", INSTANCE_FLAG_VISIBLE, true},
                          {"persistent", INSTANCE_FLAG_PERSISTENT, true},
                          {"timeline_running", INSTANCE_FLAG_TIMELINE_RUNNING, true},
                          {"timeline_loop", INSTANCE_FLAG_TIMELINE_LOOP, true},
                          {"drawn_by_sequence", INSTANCE_FLAG_DRAWN_BY_SEQUENCE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inst->m_Instflags |= c.flag;
        EXPECT_EQ(Real(c.name), 1);
        inst->m_Instflags &= ~c.flag;
        EXPECT_EQ(Real(c.name), 0);
        EXPECT_EQ(Set(c.name, 1.0), c.writable);
        EXPECT_EQ((inst->m_Instflags & c.flag) != 0, c.writable);
    }
    // Each writable flag's own rounding rule.
    struct Write {
        const char* name;
        double value;
        bool on;
    };
    // The negative values tell the rules apart: visible turns on at -0.6, while timeline_running
    // turns off at -2, so a plain nonzero test would be wrong for the latter. At exactly 0.5 both
    // visible and timeline_loop stay off.
    const Write writes[] = {{"visible", 0.5, false},           {"visible", -0.6, true},
                            {"persistent", 1.5, true},         {"timeline_running", -2, false},
                            {"timeline_loop", 0.6, true},      {"timeline_loop", 0.5, false},
                            {"drawn_by_sequence", 0.4, false}, {"drawn_by_sequence", 0.6, true}};
    for (const Write& w : writes) {
        EXPECT_TRUE(Set(w.name, w.value));
        EXPECT_EQ(Real(w.name), w.on ? 1 : 0) << w.name << " " << w.value;
    }
    // collision_space from the layer-space flags.
    for (auto [flags, space] : {std::pair{0u, 0},
                                {INSTANCE_FLAG_UI_LAYER, 1},
                                {INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI, 2},
                                {INSTANCE_FLAG_UI_LAYER_GUI, 2}}) {
        // Both bits are cleared before the new ones go in, so no case inherits from the one
        // before. The last case shows that the GUI bit alone is enough for space 2.
        inst->m_Instflags = (inst->m_Instflags & ~(INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI)) | flags;
        EXPECT_EQ(Real("collision_space"), space) << flags;
    }
}

TEST_F(InstanceVariables, IdentityReferences) {
    // The high half says what kind of thing is referred to and differs between instances and
    // objects. The low half is the plain id or index.
    EXPECT_EQ(RefOf(Get("id")), std::make_pair(0x4000001, inst->i_id));
    EXPECT_EQ(RefOf(Get("object_index")), std::make_pair(0x1000000, m_object));
}

// The script layer's seams (variable built-ins, deep copy) reach the same
// rows on an instance.
TEST_F(InstanceVariables, SeamsReadAndWriteTheRows) {
    VXRValue x(64.0);
    EXPECT_TRUE(g_ObjectModelServices.builtinSet(AsObject(inst), Id("x"), kNoIndex, &x));
    EXPECT_EQ(inst->i_x, 64);
    // The write must land in the field and not create a script variable called x beside it. An
    // instance that has no variable map at all passes as well.
    EXPECT_EQ(inst->m_vxvarsMap == nullptr ? 0 : inst->m_vxvarsMap->Count(), 0) << "no cell made";
    VXRValue alarm;
    inst->i_timer[5] = 9;
    EXPECT_TRUE(g_ObjectModelServices.builtinGet(AsObject(inst), Id("alarm"), 5, &alarm));
    EXPECT_EQ(alarm.AsReal(), 9);
    // A read-only row is reported by a false return through this path too, not by a thrown error.
    VXRValue readOnly(1.0);
    EXPECT_FALSE(g_ObjectModelServices.builtinSet(AsObject(inst), Id("bbox_left"), kNoIndex, &readOnly));
}

TEST_F(InstanceVariables, AlarmIndexOutside0To11MeansAlarm0) {
    EXPECT_TRUE(Set("alarm", 2.9, 2));
    EXPECT_EQ(inst->i_timer[2], 2);
    EXPECT_EQ(Real("alarm", 2), 2);
    EXPECT_TRUE(Set("alarm", -1.7, 11));
    EXPECT_EQ(inst->i_timer[11], -1) << "truncated toward zero";
    // The written values differ, so each index must really reach alarm 0: 12 % 3 is 0 and writes
    // 5, -1 % 3 is -1 and writes 4, and kNoIndex % 3 is -2 and writes 3.
    for (int index : {12, -1, kNoIndex}) {
        EXPECT_TRUE(Set("alarm", 5.0 + index % 3, index));
        EXPECT_EQ(inst->i_timer[0], int(5.0 + index % 3)) << index;
        EXPECT_EQ(Real("alarm", index), inst->i_timer[0]);
    }
    // Alarm 4 was not written above, so it still has the value of an alarm that is not set.
    EXPECT_EQ(Real("alarm", 4), -1) << "off";
}

TEST_F(InstanceVariables, SolidJoinsOrLeavesTheCollisionTree) {
    const int collides = AddObject("collides", gd::OBJECT_FLAG_COLLISION);
    CInstance* other = Make(collides);
    struct Case {
        CInstance* target;
        bool fastAll;
        int removes;  // CollisionRemove calls when made non-solid
    };
    // Losing solidity takes an instance out of the tree only if nothing else keeps it there. The
    // first case has no other reason to stay and is removed once. The second stays because all
    // objects are added, the third because its object has the collision flag.
    for (const Case& c : {Case{inst, false, 1}, Case{inst, true, 0}, Case{other, false, 0}}) {
        inst = c.target;
        // A global that the fixture's own TearDown does not reset. The last case sets it to false,
        // so keep a false case last when adding more.
        g_fast_collision_add_all_objects = c.fastAll;
        inst->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
        // A copy of the whole log, so the checks below count only the calls made by this case.
        const SCollisionStandInLog before = g_CollisionStandIn;
        // The value is rounded, so 0.6 makes the instance solid and 0.4 further down makes it
        // non-solid.
        EXPECT_TRUE(Set("solid", 0.6));
        EXPECT_EQ(inst->m_Instflags & (INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY),
                  INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY);
        EXPECT_EQ(g_CollisionStandIn.markDirty, before.markDirty + 1);
        EXPECT_EQ(Real("solid"), 1);
        EXPECT_TRUE(Set("solid", 0.4));
        EXPECT_EQ(Real("solid"), 0);
        EXPECT_EQ(g_CollisionStandIn.remove, before.remove + c.removes) << c.fastAll;
    }
}

TEST_F(InstanceVariables, DepthQueuesTheInstanceOnce) {
    // Set directly in the field, so the write of 0 that follows is certain to be no change.
    inst->i_depth = 0;
    EXPECT_TRUE(Set("depth", 0.0));
    EXPECT_TRUE(g_InstanceChangeDepth.empty()) << "unchanged: nothing queued";
    // Two changes in a row must leave one entry in the queue, while the field takes the later
    // value.
    EXPECT_TRUE(Set("depth", -10.0));
    EXPECT_TRUE(Set("depth", 25.5));
    EXPECT_EQ(g_InstanceChangeDepth, std::vector<CInstance*>{inst});
    EXPECT_EQ(Real("depth"), 25.5);
    inst->m_Instflags |= INSTANCE_FLAG_UI_LAYER;
    // The error has to come before the field is touched: the depth is still 25.5 afterwards.
    EXPECT_EQ(ErrorOf([&] { Set("depth", 3.0); }), "Can't set depth on instance on ui layers");
    EXPECT_EQ(inst->i_depth, 25.5f);
}

TEST_F(InstanceVariables, BoundingBoxIsRecomputedWhenOutOfDate) {
    gd::CObjectKV* o = gd::Object_Data(m_object);
    o->m_SpriteIndex = AddSprite(0, 0, 15, 7);
    inst->SetSpriteIndex(o->m_SpriteIndex);
    // Moving the instance after the sprite is set puts the box out of date. The assert below stops
    // the test if it did not, since the read would then prove nothing about recomputing.
    EXPECT_TRUE(Set("x", 100.0));
    ASSERT_NE(inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(Real("bbox_left"), 100);
    EXPECT_EQ(inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u) << "computed by the read";
    EXPECT_EQ(Real("bbox_top"), 20);
    // Right and bottom are compared with the stored box and not with fixed numbers, so this test
    // does not settle whether the far edge counts as inside.
    EXPECT_EQ(Real("bbox_right"), inst->i_bbox.right);
    EXPECT_EQ(Real("bbox_bottom"), inst->i_bbox.bottom);
    EXPECT_GT(inst->i_bbox.right, 100);
}

// ---------------------------------------------------------------------------
// Sprite and drawing
// ---------------------------------------------------------------------------

TEST_F(InstanceVariables, SpriteRowsAndMeasures) {
    // An instance without a sprite measures 0; the read is not an error.
    EXPECT_EQ(Real("sprite_width"), 0) << "no sprite";
    EXPECT_EQ(Real("sprite_xoffset"), 0);
    const int sprite = AddSprite(0, 0, 31, 15, 4, 6, 0, 5);  // 32 x 16, origin (4, 6), 5 frames
    VXRValue ref;
    VXSetRef(&ref, 0x1000001, sprite);
    EXPECT_TRUE(Set("sprite_index", ref));
    EXPECT_EQ(RefOf(Get("sprite_index")), std::make_pair(0x1000001, sprite));
    EXPECT_EQ(Real("image_number"), 5);
    // The measures are the sprite's own size and origin times the scale, sign included: 32 * -2 is
    // -64, 16 * 0.5 is 8, 4 * -2 is -8 and 6 * 0.5 is 3. A mirrored sprite therefore has a
    // negative width.
    EXPECT_TRUE(Set("image_xscale", -2.0));
    EXPECT_TRUE(Set("image_yscale", 0.5));
    struct Case {
        const char* name;
        double value;
    };
    for (const Case& c :
         {Case{"sprite_width", -64}, Case{"sprite_height", 8}, Case{"sprite_xoffset", -8}, Case{"sprite_yoffset", 3}})
        EXPECT_EQ(Real(c.name), c.value) << c.name;
    // Written as a plain number here, where sprite_index was given a reference. Both forms are
    // accepted and both rows read back as a reference.
    EXPECT_TRUE(Set("mask_index", double(sprite)));
    EXPECT_EQ(RefOf(Get("mask_index")), std::make_pair(0x1000001, sprite));
    EXPECT_TRUE(Set("image_angle", 45.0));
    EXPECT_EQ(inst->i_imageangle, 45);
}

TEST_F(InstanceVariables, ImageIndexAndImageSingle) {
    inst->SetSpriteIndex(AddSprite(0, 0, 7, 7, 0, 0, 0, 8));
    // Any nonzero value will do; it lets the check below see that writing image_index resets it.
    inst->i_frameWrapTotal = 3;
    EXPECT_TRUE(Set("image_index", 2.5));
    EXPECT_EQ(Real("image_index"), 2.5);
    EXPECT_EQ(inst->i_frameWrapTotal, 0) << "wrap total cleared";
    // image_single has a double meaning. While the image animates it reads -1, and with
    // image_speed 0 it reads the frame. Writing -1 starts the animation at speed 1 from the
    // current frame; writing a frame jumps to it and stops.
    EXPECT_EQ(Real("image_single"), -1) << "animating";
    EXPECT_TRUE(Set("image_single", -1.0));
    EXPECT_EQ(Real("image_speed"), 1);
    EXPECT_EQ(Real("image_index"), 2.5) << "left as it was";
    EXPECT_TRUE(Set("image_single", 3.0));
    EXPECT_EQ(Real("image_index"), 3);
    EXPECT_EQ(Real("image_speed"), 0);
    EXPECT_EQ(Real("image_single"), 3);
}

TEST_F(InstanceVariables, AlphaAndBlendKeepThePlainDrawFlag) {
    // Goes through the setter so that the flag is worked out from a known alpha. The flag stands
    // for alpha 1 together with a white blend, and the steps below break one of the two at a time.
    ASSERT_TRUE(Set("image_alpha", 1.0));
    EXPECT_NE(inst->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW, 0u);
    EXPECT_TRUE(Set("image_alpha", 0.5));
    EXPECT_EQ(inst->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW, 0u);
    EXPECT_TRUE(Set("image_alpha", 1.0));
    EXPECT_NE(inst->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW, 0u);
    EXPECT_TRUE(Set("image_blend", double(0x0000FF)));
    EXPECT_EQ(inst->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW, 0u);
    EXPECT_EQ(Real("image_blend"), 0xFF);
    EXPECT_TRUE(Set("image_blend", -1.0)) << "read as an unsigned 32-bit integer";
    // -1 wraps to all 32 bits set and then reads back as 4294967295, not as -1.
    EXPECT_EQ(inst->i_imageblend, 0xFFFFFFFFu);
    EXPECT_EQ(Real("image_blend"), 4294967295.0);
    EXPECT_TRUE(Set("image_blend", double(0xFFFFFF)));
    EXPECT_NE(inst->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW, 0u);
}

// ---------------------------------------------------------------------------
// Path and timeline block
// ---------------------------------------------------------------------------

TEST_F(InstanceVariables, PathAndTimelineRowsWithoutAndWithTheBlock) {
    struct Case {
        const char* name;
        double without;
    };
    // What the rows give while the instance has no block. Three of these differ from a new block's
    // own values: path_scale 1 against 0, timeline_position -1 against 0 and timeline_speed -1
    // against 1.
    const Case reads[] = {{"path_position", 0},      {"path_positionprevious", 0}, {"path_speed", 0},
                          {"path_scale", 1},         {"path_orientation", 0},      {"path_endaction", 0},
                          {"timeline_position", -1}, {"timeline_speed", -1}};
    for (const Case& c : reads) EXPECT_EQ(Real(c.name), c.without) << c.name;
    EXPECT_EQ(RefOf(Get("path_index")), std::make_pair(0x1000004, -1));
    EXPECT_EQ(RefOf(Get("timeline_index")), std::make_pair(0x1000007, -1));
    // All the reads above must leave the block unmade; only a write creates it.
    ASSERT_EQ(inst->pPath, nullptr);
    // Any setter makes the block; unset fields then read the block's values.
    EXPECT_TRUE(Set("path_speed", 4.0));
    ASSERT_NE(inst->pPath, nullptr);
    EXPECT_EQ(Real("path_scale"), 0) << "the new block's scale";
    EXPECT_EQ(Real("timeline_speed"), 1);
    EXPECT_EQ(Real("timeline_position"), 0);
    struct Write {
        const char* name;
        double written, read;
    };
    const Write writes[] = {{"path_position", 1.5, 1},  // clamped to 0..1
                            {"path_positionprevious", -0.5, 0}, {"path_scale", 2.25, 2.25},
                            {"path_orientation", 90, 90},       {"path_endaction", 2.5, 2},  // rounded, ties to even
                            {"timeline_position", 12.5, 12.5},  {"timeline_speed", 0.5, 0.5}};
    for (const Write& w : writes) {
        EXPECT_TRUE(Set(w.name, w.written)) << w.name;
        EXPECT_EQ(Real(w.name), w.read) << w.name;
    }
    // 3.5 goes up to 4 while 2.5 above went down to 2, which together fit rounding ties to even.
    EXPECT_TRUE(Set("timeline_index", 3.5));
    EXPECT_EQ(RefOf(Get("timeline_index")), std::make_pair(0x1000007, 4));
    EXPECT_TRUE(Set("timeline_index", 99.0)) << "not checked against the timelines";
    EXPECT_EQ(inst->pPath->i_timelineindex, 99);
    // The flag rows of the timeline make the block too.
    CInstance* fresh = Make(m_object);
    // The first instance already has its block, so a new one is needed to see the flag row create
    // it.
    inst = fresh;
    EXPECT_TRUE(Set("timeline_running", 1.0));
    EXPECT_NE(fresh->pPath, nullptr);
}

// ---------------------------------------------------------------------------
// Event data, frame values, layers, sequences
// ---------------------------------------------------------------------------

TEST_F(InstanceVariables, EventDataAndFrameValues) {
    EXPECT_EQ(RefOf(Get("async_load")), std::make_pair(0x2000002, -1));
    // This and the other globals set in this test are put back by hand, because the fixture
    // restores only the hooks and the depth queue. A failed EXPECT does not end the test, so the
    // resets still run.
    g_HTTP_AsyncLoad = 4;
    EXPECT_EQ(RefOf(Get("async_load")), std::make_pair(0x2000002, 4));
    g_HTTP_AsyncLoad = -1;
    g_EventDataMapIndex = 2;
    EXPECT_EQ(RefOf(Get("event_data")), std::make_pair(0x2000002, 2));
    g_EventDataMapIndex = -1;
    EXPECT_EQ(RefOf(Get("iap_data")), std::make_pair(0x2000002, -1));
    // Reads 0 until a hook supplies the levels, and from then on gives what the hook returns.
    EXPECT_EQ(Real("display_aa"), 0);
    g_BuiltinOwnerHooks.multisampleLevels = [] { return 6; };
    EXPECT_EQ(Real("display_aa"), 6);
    g_KVL_DeltaTime = 16667;
    EXPECT_EQ(Real("delta_time"), 16667);
    g_KVL_DeltaTime = 0;
    EXPECT_EQ(Real("webgl_enabled"), 1);
    // Undefined as long as no sequence owns the instance; with an owner, the row gives that very
    // object.
    EXPECT_TRUE(Get("sequence_instance").IsUndefined());
    VXObjectBase* owner = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    inst->m_pSequenceOwner = owner;
    VXRValue seq = Get("sequence_instance");
    EXPECT_EQ(seq.Kind(), VALUE_OBJECT);
    EXPECT_EQ(seq.pObj, owner);
    // Detached again so that the tear-down meets the instance without an owner.
    inst->m_pSequenceOwner = nullptr;
}

// One entry that the fake findLayer can report. A nonzero layout makes on_ui_layer read 1, and
// dynamic makes the layer row read -1.
struct FakeLayer {
    int id;
    bool dynamic;
    int layout;
};
// The hook lambdas below capture nothing, so the layers they search and the calls they record have
// to live outside the test.
std::vector<FakeLayer> g_layers;
std::vector<std::string> g_layerCalls;

TEST_F(InstanceVariables, LayerRows) {
    // Without a layer owner: on no layer.
    EXPECT_EQ(RefOf(Get("layer")), std::make_pair(0x8000006, -1));
    EXPECT_TRUE(Set("layer", 7.0));
    EXPECT_EQ(inst->m_nLayerID, 7) << "the id is kept; the instance is on no layer";
    EXPECT_EQ(Real("on_ui_layer"), 0);
    g_layers = {{7, false, 0}, {8, true, 0}, {9, false, 4}, {10, false, 2}};
    g_layerCalls.clear();
    SVXBuiltinOwnerHooks& h = g_BuiltinOwnerHooks;
    // For an unknown id it returns false and leaves dynamic and layout unwritten, so the caller
    // may use them only after a true result.
    h.findLayer = [](int id, bool* dynamic, int* layout) {
        for (const FakeLayer& l : g_layers)
            if (l.id == id) {
                *dynamic = l.dynamic;
                *layout = l.layout;
                return true;
            }
        return false;
    };
    h.removeFromLayer = [](CInstance*) { g_layerCalls.push_back("remove"); };
    // The fake has to raise the on-layer flag itself, because the layer row reads -1 for an
    // instance without it.
    h.addToLayer = [](CInstance* i, int id) {
        g_layerCalls.push_back("add " + std::to_string(id));
        i->m_Instflags |= INSTANCE_FLAG_ON_LAYER;
    };
    // Layer 7 can be found now and the instance still has that id, but it was written while there
    // was no owner to add it, so the flag is missing.
    EXPECT_EQ(RefOf(Get("layer")), std::make_pair(0x8000006, -1)) << "not held by a layer (0x400)";
    struct Case {
        int layer;
        int read;  // layer reads
        int onUi;
        std::vector<std::string> calls;
    };
    // The old layer is left before the new one is joined, and the recorded order checks that. For
    // id 11 only the removal happens, yet m_nLayerID still becomes 11, so the stored id alone does
    // not tell whether the instance is on a layer.
    const Case cases[] = {{7, 7, 0, {"remove", "add 7"}},
                          {8, -1, 0, {"remove", "add 8"}},  // a layer made for a depth reads -1
                          {9, 9, 1, {"remove", "add 9"}},
                          {10, 10, 1, {"remove", "add 10"}},
                          {11, -1, 0, {"remove"}}};  // no such layer: on none
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        g_layerCalls.clear();
        // The fake removal does not clear this flag. Clearing it here means that a layer read
        // after the write depends on this case's own add.
        inst->m_Instflags &= ~INSTANCE_FLAG_ON_LAYER;
        VXRValue ref;
        VXSetRef(&ref, 0x8000006, c.layer);
        EXPECT_TRUE(Set("layer", ref));
        EXPECT_EQ(g_layerCalls, c.calls);
        EXPECT_EQ(inst->m_nLayerID, c.layer);
        EXPECT_EQ(RefOf(Get("layer")), std::make_pair(0x8000006, c.read));
        EXPECT_EQ(Real("on_ui_layer"), c.onUi);
    }
}

// mouse_x and mouse_y of an instance on a GUI-space UI layer are in GUI
// coordinates; otherwise in room coordinates.
TEST_F(InstanceVariables, MouseInGuiSpaceForGuiLayerInstances) {
    // The four hooks return four different numbers, so each read shows which one it came from. The
    // GUI pair has fractions that must survive.
    g_BuiltinOwnerHooks.mouseRoomX = [] { return 300; };
    g_BuiltinOwnerHooks.mouseRoomY = [] { return 200; };
    g_BuiltinOwnerHooks.mouseGuiX = [] { return 12.5f; };
    g_BuiltinOwnerHooks.mouseGuiY = [] { return 7.25f; };
    // Looks the name up directly, without the range check that Id makes.
    auto mouse = [&](const char* name) {
        VXRValue v;
        EXPECT_TRUE(Variable_GetBuiltIn_Direct(inst, Variable_BuiltIn_Find(name), kNoIndex, &v));
        return v.AsReal();
    };
    EXPECT_EQ(mouse("mouse_x"), 300);
    EXPECT_EQ(mouse("mouse_y"), 200);
    inst->m_Instflags |= INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI;
    EXPECT_EQ(mouse("mouse_x"), 12.5);
    EXPECT_EQ(mouse("mouse_y"), 7.25);
}

// ---------------------------------------------------------------------------
// Physics without a body
// ---------------------------------------------------------------------------

TEST_F(InstanceVariables, PhysicsRowsOfAnInstanceWithoutABody) {
    // Relies on the physics rows lying side by side in the table, so a row added between these two
    // names is tested as well. Index 0 is passed because the contact rows refuse negative indices.
    for (int id = Id("phy_rotation"); id <= Id("phy_col_normal_y"); ++id) {
        SCOPED_TRACE(Variable_BuiltIn_Find_Name(id));
        // Starts as a number, so finding it undefined proves that the read wrote to it.
        VXRValue v(1.0);
        EXPECT_TRUE(Variable_GetBuiltIn_Direct(inst, id, 0, &v));
        EXPECT_TRUE(v.IsUndefined());
    }
    // The name in the text is that of the object added in SetUp.
    const std::string missingBody =
        "Can not set the physics property for object \"thing\", as physics have not been enabled for this object.";
    for (const char* name : {"phy_rotation", "phy_angular_velocity", "phy_angular_damping", "phy_linear_damping",
                             "phy_bullet", "phy_fixed_rotation", "phy_active"})
        EXPECT_EQ(ErrorOf([&] { Set(name, 1.0); }), missingBody) << name;
    // Rows that need the room's world: nothing without a room, an error in a
    // room without physics.
    const char* worldRows[] = {"phy_position_x",        "phy_position_y", "phy_linear_velocity_x",
                               "phy_linear_velocity_y", "phy_speed_x",    "phy_speed_y"};
    for (const char* name : worldRows)
        EXPECT_EQ(ErrorOf([&] { Set(name, 1.0); }),
                  "Can not set any physics properties as physics has not been in this room.")
            << name;
    // Contacts: a negative index is an error while a room runs.
    EXPECT_EQ(ErrorOf([&] { Get("phy_collision_x", -1); }), "Invalid index passed to phy_collision_x -1");
    // Leaving the index out counts as a negative index, and the message then prints kNoIndex
    // itself.
    EXPECT_EQ(ErrorOf([&] { Get("phy_col_normal_y", kNoIndex); }),
              "Invalid index passed to phy_col_normal_y -2147483648");
    // With no room running, the same calls no longer raise errors: the writes are accepted and the
    // contact read gives undefined.
    m_running.Stop();
    for (const char* name : worldRows) EXPECT_TRUE(Set(name, 1.0)) << name;
    EXPECT_TRUE(Get("phy_collision_y", -1).IsUndefined());
    // Started again so that the tear-down finds the room running, as it was when the test began.
    m_running.Start();
}

}  // namespace
