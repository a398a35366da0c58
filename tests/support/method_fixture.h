#pragma once
// A table of compiled scripts for the method-value tests: five compiled
// script functions entered as scripts 0 to 4 (100000 to 100004), script 0 a
// constructor, plus a compiled function that is no script's.
#include <gtest/gtest.h>

#include "runtime/game/game_scripts.h"
#include "runtime/game/game_standin.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/game_tables.h"
#include "tests/support/loaded_game.h"
#include "tests/support/rvalue_test_support.h"

namespace methodfx {

// Script 0, a constructor: self gets its static struct as prototype and
// x = argument 0.
inline VXRValue& Vec(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args) {
    VXKVL_SetStaticObject(self, VXKVL_GetStaticObject(VX_SCRIPT_INDEX_BASE + 0));
    VXKVL_SetObjectConstructorName(self, "Vec");
    AsObject(self)->Add("x", argc > 0 ? args[0]->val : 0.0, 7);
    return result;
}
// Script 1: argument 0 + argument 1.
inline VXRValue& Add(CInstance*, CInstance*, VXRValue& result, int argc, VXRValue** args) {
    double sum = 0;
    for (int i = 0; i < argc && i < 2; ++i) sum += args[i]->val;
    result = VXRValue(sum);
    return result;
}
// Script 2: self's variable "x" (undefined without one).
inline VXRValue& SelfX(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**) {
    const RValue* x = self ? AsObject(self)->FindValue("x") : nullptr;
    result = x ? VXRValue(*x) : VXRValue();
    return result;
}
// Script 3: the number of arguments times 1000 plus the arguments as digits.
inline VXRValue& Digits(CInstance*, CInstance*, VXRValue& result, int argc, VXRValue** args) {
    double v = argc * 1000.0;
    for (int i = 0; i < argc; ++i) v += args[i]->val * (i == 0 ? 100 : i == 1 ? 10 : 1);
    result = VXRValue(v);
    return result;
}
// Script 4: self and other as the object kinds (self * 10 + other), -1 for none.
inline VXRValue& Who(CInstance* self, CInstance* other, VXRValue& result, int, VXRValue**) {
    const double s = self ? AsObject(self)->m_kind : -1;
    const double o = other ? AsObject(other)->m_kind : -1;
    result = VXRValue(s * 10 + o);
    return result;
}
// Compiled but no script's.
inline VXRValue& Loose(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) { return result; }

inline SVXCodeEntry g_entries[5];

// Forgets the scripts and code blocks at exit.
struct ScriptTableCleanup {
    ~ScriptTableCleanup() {
        gamedata::Script_Free();
        Code_FreeEntries();
    }
};

// Enters the table (the script and code tables are global): once per
// process, and again after a test loaded another game in its place.
inline void InstallScripts() {
    static bool done = false;
    if (done && gamedata::Script_Data(4) != nullptr) {
        // The variable tables and the slot names of a game, as the loader makes them.
        ASSERT_TRUE(kvtest::EnsureGameLoaded()) << gamedata::g_GameData.loadError;
        return;
    }
    done = true;
    InstallRuntimeServices();
    const char* names[5] = {"kvl_Script_Vec", "kvl_GlobalScript_add", "kvl_GlobalScript_self_x",
                            "kvl_GlobalScript_digits", "kvl_GlobalScript_who"};
    PFUNC_KVL_SCRIPT fns[5] = {Vec, Add, SelfX, Digits, Who};
    for (int i = 0; i < 5; ++i) {
        g_entries[i].pName = names[i];
        g_entries[i].pScript = fns[i];
        g_entries[i].pScriptRecord = nullptr;
    }
    // An empty kvpack game loaded with the link steps, the compiled entries
    // given by the link record: the variable tables, the slot names and the
    // global object of a game with compiled code.
    kvtest::UnloadGameAtEnd();
    ASSERT_TRUE(kvtest::LoadLinkedGame(kvtest::kEmptyGame, [](SLLVMVars* vars) {
        vars->pKVLFuncs = g_entries;
        vars->nKVLCode = 5;
    })) << gamedata::g_GameData.loadError;
    for (int i = 0; i < 5; ++i) testtables::AddScript(i, i == 0);
    static ScriptTableCleanup cleanup;
}

using rvtest::NewStruct;
using rvtest::ObjValue;

inline CScriptRef* AsRef(const RValue& v) {
    return v.kind == VALUE_OBJECT && v.pObj && v.pObj->m_kind == OBJECT_KIND_SCRIPTREF
               ? static_cast<CScriptRef*>(v.pObj)
               : nullptr;
}

}  // namespace methodfx
