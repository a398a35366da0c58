// Compiled code reads and writes built-in variables of self by the ids the
// link step gave their names; a struct bound as self keeps built-in names in
// its own cells, and the variable built-ins see the same values.
#include <gtest/gtest.h>

#include "runtime/game/builtin_game_state.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/game_standin.h"
#include "runtime/kvl/kvl.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/stdlib/method_functions.h"
#include "tests/support/game_tables.h"

namespace builtinapp {

#define BUILTIN_APP_VARIABLES(X) X(score) X(lives) X(fps) X(alarm) X(x) X(id) X(points)
#define BUILTIN_APP_BUILTINS(X)
#define BUILTIN_APP_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_bump_score)                         \
    SCRIPT(sc_write_fps) SCRIPT(sc_points_as_builtin) SCRIPT(sc_move_self) FUNCTION(Spot)
KVL_APPLICATION(BUILTIN_APP_VARIABLES, BUILTIN_APP_BUILTINS, BUILTIN_APP_CODE);

// score += arg0; ++score; return score * 10 + lives
KVL_SCRIPT(sc_bump_score) {
    KVL_ENTER_SCRIPT();
    KVL_BUILTIN(score) += KVL_ARG(0);
    ++KVL_BUILTIN(score);
    KVL_RETURN(KVL_BUILTIN(score) * 10.0 + KVL_BUILTIN(lives));
}

// fps = 5 (read-only)
KVL_SCRIPT(sc_write_fps) {
    KVL_ENTER_SCRIPT();
    KVL_BUILTIN(fps) = 5.0;
    KVL_RETURN(0.0);
}

// points is no built-in
KVL_SCRIPT(sc_points_as_builtin) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_BUILTIN(points));
}

// x += arg0; alarm[3] = x; return id
KVL_SCRIPT(sc_move_self) {
    KVL_ENTER_SCRIPT();
    KVL_BUILTIN(x) += KVL_ARG(0);
    KVL_BUILTIN_AT(alarm, 3) = KVL_BUILTIN(x);
    KVL_RETURN(KVL_BUILTIN(id));
}

// constructor Spot(x): a struct whose member x is a built-in name
KVL_FUNCTION(Spot) {
    KVL_ENTER_CONSTRUCTOR(Spot);
    KVL_BUILTIN(x) = KVL_ARG(0);
    KVL_BUILTIN_AT(alarm, 1) = 7.0;
    KVL_RETURN(KVL_BUILTIN(x) + 1.0);
}

inline const char* const kConstructors[] = {"kvl_Script_Spot", nullptr};

class CompiledBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            registered = true;
            InstallRuntimeServices();
            InitJavaScriptFunctions();
            InitMethodFunctions();
        }
        InstallRuntimeServices();
        for (SVXVariableRecord** v = kvl_variables; *v; ++v) (*v)->id = -1;
        testtables::LoadCompiledApp(kvl_InitLLVM, kConstructors);
    }
    void TearDown() override {
        Score = Lives = 0;
        EndGame_StandIn();
    }
    // Runs a script with self and other the global object.
    template <typename... A>
    static VXRValue Run(PFUNC_KVL_SCRIPT fn, const A&... a) {
        CInstance* g = AsCInstance(g_pGlobal);
        return ::kvl::CallScript(fn, g, g, a...);
    }
};

TEST_F(CompiledBuiltins, LinkGivesBuiltinNamesTheirIds) {
    EXPECT_EQ(kvlv_x.id, 0);
    EXPECT_EQ(kvlv_alarm.id, Variable_BuiltIn_Find("alarm"));
    EXPECT_EQ(kvlv_score.id, Variable_BuiltIn_Find("score"));
    EXPECT_GE(kvlv_points.id, 100000);
}

TEST_F(CompiledBuiltins, GlobalBuiltinsThroughGetterAndSetter) {
    Score = 3;
    Lives = 2;
    EXPECT_EQ(Run(KVL_SCRIPT_NAME(sc_bump_score), 4.5).AsReal(), 92);  // round(7.5) = 8, then 9
    EXPECT_EQ(Score, 9);
}

TEST_F(CompiledBuiltins, InstanceBuiltinsOfSelf) {
    CInstance* inst = testtables::CreateInstance(10, 20, 100042, -1, false);
    VXRValue id = ::kvl::CallScript(KVL_SCRIPT_NAME(sc_move_self), inst, inst, 2.5);
    EXPECT_EQ(inst->i_x, 12.5f);
    EXPECT_EQ(inst->i_y, 20);
    EXPECT_EQ(inst->i_timer[3], 12);
    EXPECT_EQ(id.Kind(), VALUE_REF);
    EXPECT_EQ(int(uint32_t(id.v64)), 100042);
    EXPECT_EQ(inst->m_vxvarsMap == nullptr ? 0 : inst->m_vxvarsMap->Count(), 0) << "no variable cell was made";
    FINALIZE_Instance_Class();
}

TEST_F(CompiledBuiltins, ReadOnlyAndUnknownBuiltinsRaise) {
    try {
        Run(KVL_SCRIPT_NAME(sc_write_fps));
        ADD_FAILURE() << "no error";
    } catch (const VXKVLException& e) {
        EXPECT_EQ(e.Message(), "unable to set built in variable fps\n");
    }
    try {
        Run(KVL_SCRIPT_NAME(sc_points_as_builtin));
        ADD_FAILURE() << "no error";
    } catch (const VXKVLException& e) {
        EXPECT_EQ(e.Message(), "points is not a built-in variable");
    }
}

// A struct keeps built-in names in its own cells; the variable built-ins
// (through the table's seams) read the same cells.
TEST_F(CompiledBuiltins, StructSelfKeepsBuiltinNamesInItsCells) {
    CInstance* g = AsCInstance(g_pGlobal);
    VXRValue spot = ::kvl::New(g, g, ::kvl::ScriptIndex(KVL_FUNCTION_RECORD(Spot)), 4.0);
    ASSERT_EQ(spot.Kind(), VALUE_OBJECT);
    VXObjectBase* obj = spot.pObj;
    ASSERT_NE(obj->InternalReadVXVar(kvlv_x.id), nullptr);
    EXPECT_EQ(obj->InternalReadVXVar(kvlv_x.id)->val, 4);
    VXRValue x;
    EXPECT_TRUE(g_ObjectModelServices.builtinGet(obj, kvlv_x.id, ARRAY_INDEX_NO_INDEX, &x));
    EXPECT_EQ(x.AsReal(), 4);
    VXRValue alarm1;
    EXPECT_TRUE(g_ObjectModelServices.builtinGet(obj, kvlv_alarm.id, 1, &alarm1));
    EXPECT_EQ(alarm1.AsReal(), 7);
    // A member the struct lacks is not found; id of a struct is no instance.
    VXRValue id;
    EXPECT_FALSE(g_ObjectModelServices.builtinGet(obj, kvlv_id.id, ARRAY_INDEX_NO_INDEX, &id));
    // ... except a plain "Object", whose id reads -1.
    obj->m_pClass = "Object";
    EXPECT_TRUE(g_ObjectModelServices.builtinGet(obj, kvlv_id.id, ARRAY_INDEX_NO_INDEX, &id));
    EXPECT_EQ(id.Kind(), VALUE_REAL);
    EXPECT_EQ(id.AsReal(), -1);
}

}  // namespace builtinapp
