// The compiled-code link: the record, name resolution, code blocks and
// running a block.
#include "tests/support/compiled_app_fixture.h"

#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"

#include <cstddef>
#include "tests/support/capture_console.h"
#include "tests/support/game_tables.h"

#include <algorithm>

using namespace app;

namespace {

using Link = CompiledApp;

TEST_F(Link, ResolvesVariablesBuiltinsAndScripts) {
    // Variables: a built-in variable's name takes the built-in's id; every
    // other record a distinct slot of 100000 and up, named by it.
    for (SVXVariableRecord** v = kvl_variables; *v; ++v) {
        EXPECT_EQ(Code_Variable_Find((*v)->pName), (*v)->id);
        EXPECT_STREQ(Code_Variable_Find_Name(-1, (*v)->id), (*v)->pName);
        if (g_NameServices.builtinVariableFind((*v)->pName) >= 0) continue;
        EXPECT_GE((*v)->id, VX_FIRST_VARIABLE_SLOT) << (*v)->pName;
        EXPECT_STREQ(Variable_GetName((*v)->id), (*v)->pName);
    }
    EXPECT_EQ(kvlv_x.id, 0) << "x is built-in variable 0";
    EXPECT_NE(kvlv_x.id, kvlv_y.id);

    // Built-ins by name; an unregistered name becomes -1 and is reported.
    int add3 = -1;
    ASSERT_TRUE(Code_Function_Find("test_add3", &add3));
    EXPECT_EQ(kvlf_test_add3.index, add3);
    EXPECT_EQ(kvlf_no_such_builtin.index, -1);
    EXPECT_EQ(report.unresolvedBuiltins, std::vector<std::string>{"no_such_builtin"});

    // Scripts: 100000 + the script number, scripts numbered in entry order.
    EXPECT_TRUE(report.unresolvedScripts.empty());
    EXPECT_EQ(KVL_SCRIPT_RECORD(sc_add).id, VX_SCRIPT_INDEX_BASE + 0);
    EXPECT_EQ(KVL_FUNCTION_RECORD(Point).id, VX_SCRIPT_INDEX_BASE + 8);
    EXPECT_EQ(gamedata::Script_Main_number, kvl_codeCount - 1);
    EXPECT_EQ(gamedata::Script_Find_Id("Point"), VX_SCRIPT_INDEX_BASE + 8);
    EXPECT_EQ(gamedata::Script_Find_Id("kvl_GlobalScript_sc_add"), VX_SCRIPT_INDEX_BASE);
    EXPECT_LT(Script_Data(8)->m_index, 0) << "constructor bit";

    // The internal built-in behind `new`.
    EXPECT_GE(g_KVLInternal.newObject.index, 0);
    EXPECT_EQ(g_pLLVMVars->ppStackTrace, &SVXStackTrace::s_pStart);
}

// Generated code that names its variables by slot: a record given
// 100000 + p keeps slot 100000 + p, also when the standard prototype (its
// "toString" and "length") and the global object's container exist before
// the link; a record of an inherited member is that member.
SVXVariableRecord g_givenZero{"given_zero", VX_FIRST_VARIABLE_SLOT};
SVXVariableRecord g_givenOne{"given_one", VX_FIRST_VARIABLE_SLOT + 1};
SVXVariableRecord g_givenTwo{"given_two", VX_FIRST_VARIABLE_SLOT + 2};
SVXVariableRecord g_givenMember{"toString", VX_FIRST_VARIABLE_SLOT + 3};
SVXVariableRecord* g_givenList[] = {&g_givenZero, &g_givenOne, &g_givenTwo, &g_givenMember, nullptr};
void InitGivenSlots(SLLVMVars* vars) {
    vars->nInstanceVariables = 4;
    vars->ppVars = g_givenList;
    vars->ppStackTrace = &SVXStackTrace::s_pStart;
}

TEST(LinkGivenSlots, ARecordKeepsTheSlotItsIdNames) {
    RegisterOnce();
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        g_givenMember.id = VX_FIRST_VARIABLE_SLOT + 3;
        Create_StandardBuiltInObjectPrototype();  // a struct made before the data
        EXPECT_TRUE(testtables::LoadCompiledApp(InitGivenSlots, nullptr).Complete());
        EXPECT_EQ(g_givenZero.id, VX_FIRST_VARIABLE_SLOT);
        EXPECT_EQ(g_givenOne.id, VX_FIRST_VARIABLE_SLOT + 1);
        EXPECT_EQ(g_givenTwo.id, VX_FIRST_VARIABLE_SLOT + 2);
        EXPECT_EQ(g_givenMember.id, VX_TOSTRING_SLOT);
        for (const SVXVariableRecord* r : {&g_givenZero, &g_givenOne, &g_givenTwo}) {
            EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, r->pName), r->id);
            EXPECT_STREQ(Code_Variable_Find_Name(-1, r->id), r->pName);
        }
        EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "toString"), VX_TOSTRING_SLOT);
        EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "length"), VX_LENGTH_SLOT);
        EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "@@ObjectContainer@@"), VX_OBJECT_CONTAINER_SLOT);
        ASSERT_NE(g_pGlobal, nullptr);
        EXPECT_NE(g_pGlobal->InternalReadVXVar(VX_OBJECT_CONTAINER_SLOT), nullptr);

        // What the code stores by slot is the variable its name reads, and
        // every struct still inherits its text method.
        RValue s;
        SetUndefined(&s);
        JS_StandardBuiltInObjectConstructor(s, nullptr, nullptr, 0, nullptr);
        kvl::Var(s.pObj, g_givenZero) = VXRValue(5.0);
        const RValue* cell = s.pObj->FindValue("given_zero");
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->val, 5.0);
        const RValue* method = g_VXJSStandardBuiltInObjectPrototype->InternalReadVXVar(VX_TOSTRING_SLOT);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(KindOf(method), uint32_t(VALUE_OBJECT));
        VXRValue text;
        F_KVL_Object_prototype_toString(text, AsCInstance(s.pObj), nullptr, 0, nullptr);
        EXPECT_EQ(Text(text), "{ given_zero : 5 }");
        FREE_RValue(&s);
        EndGame_StandIn();
    }
}

TEST(LinkRecord, LayoutIs56Bytes) {
    EXPECT_EQ(sizeof(SLLVMVars), 56u);
    EXPECT_EQ(offsetof(SLLVMVars, pKVLFuncs), 40u);
}

// A code entry whose script the data does not hold is not given the
// generated number (which would call another script).
TEST(LinkResolution, UnknownScriptIsReportedAndNeverNumbered) {
    RegisterOnce();
    InstallRuntimeServices();
    SLLVMVars* vars = LLVM_Create(kvl_InitLLVM);
    LLVM_ResolveVariables(vars);
    // Only the first two entries are scripts of the game.
    testtables::AddScript(0, false);
    testtables::AddScript(1, false);
    KVL_SCRIPT_RECORD(sc_twice).id = VX_SCRIPT_INDEX_BASE + 2;  // as generated
    // The link prints its one timing line and nothing for the names it
    // could not resolve (the calls report those).
    kvtest::CaptureConsole dbg, rel;
    tagIConsole* const oldDbg = dbg_csol;
    tagIConsole* const oldRel = rel_csol;
    dbg_csol = &dbg;
    rel_csol = &rel;
    SLinkReport r = LLVM_ResolveAfterLoad(vars);
    dbg_csol = oldDbg;
    rel_csol = oldRel;
    EXPECT_EQ(rel.text, "");
    EXPECT_EQ(dbg.text.rfind("VXC lookup took ", 0), 0u) << dbg.text;
    EXPECT_EQ(std::count(dbg.text.begin(), dbg.text.end(), '\n'), 1) << dbg.text;
    EXPECT_EQ(KVL_SCRIPT_RECORD(sc_sum3).id, VX_SCRIPT_INDEX_BASE + 1);
    EXPECT_EQ(KVL_SCRIPT_RECORD(sc_twice).id, -1);
    EXPECT_EQ(r.unresolvedScripts.size(), size_t(kvl_codeCount - 3)) << "all but two scripts and the event";
    EXPECT_FALSE(r.Complete());

    // Calling through the unresolved record raises a named error.
    VXRValue result;
    RaisedError e = ErrorOf([&] { ::kvl::CallScriptIndex(nullptr, nullptr, KVL_SCRIPT_RECORD(sc_twice), 1.0); });
    EXPECT_EQ(e.message, "unable to call script kvl_GlobalScript_sc_twice: it was not found when the code was linked");
    EndGame_StandIn();
}

TEST_F(Link, CallingAnUnresolvedBuiltinRaisesANamedError) {
    RaisedError e = ErrorOf([&] { Run(kvl_GlobalScript_sc_call_missing); });
    EXPECT_EQ(e.message, "unable to call built-in function no_such_builtin: it was not found when the code was linked");
    ASSERT_EQ(e.stack.size(), 1u);
    EXPECT_EQ(e.stack[0], "kvl_GlobalScript_sc_call_missing (line 1)");
}

TEST_F(Link, CodeBlocksOfCompiledEntries) {
    EXPECT_EQ(g_nCodeCurrEntry, kvl_codeCount);
    EXPECT_EQ(Code_GetEntry(-1), nullptr);
    EXPECT_EQ(Code_GetEntry(g_nCodeCurrEntry), nullptr);
    EXPECT_EQ(g_TotalCodeBlocks, kvl_codeCount);

    CCode* script = Script_Data(0)->GetCode();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->m_codeKind, 1);
    EXPECT_EQ(script->m_offset, 1);
    EXPECT_STREQ(script->m_pCodeName, "kvl_GlobalScript_sc_add");
    EXPECT_STREQ(script->GetText(), "");
    EXPECT_EQ(script->m_pFunc, &kvl_code[0]);

    CCode* event = nullptr;
    for (int i = 0; i < g_nCodeCurrEntry; ++i)
        if (std::strcmp(Code_GetEntry(i)->m_pCodeName, "kvl_Object_obj_ball_Step_0") == 0) event = Code_GetEntry(i);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_offset, 0);

    // A block made while neither compiled code nor bytecode is present is null.
    LLVM_Free();
    EXPECT_EQ(Code_GetEntry(Code_CreateEntry(3, false)), nullptr);
    EXPECT_EQ(Code_GetEntry(Code_CreateEntry(0xFFFFFFFFu, false)), nullptr);
}

TEST_F(Link, StaticStructOfABlockIsMadeOnce) {
    CCode* code = Script_Data(0)->GetCode();
    VXObjectBase* first = code->GetStatic();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(code->GetStatic(), first);
    EXPECT_STREQ(first->m_pClass, "[[Method]]");
    EXPECT_TRUE(first->IsExtensible());
    EXPECT_EQ(first->m_pPrototype, g_VXJSStandardBuiltInObjectPrototype);
}

TEST_F(Link, ExecuteRunsScriptsWithoutArgumentsAndEventsWithSelf) {
    // A script block runs with no arguments, into the caller's result.
    CCode* argcScript = Script_Data(gamedata::Script_Find("kvl_GlobalScript_sc_argc"))->GetCode();
    RValue result;
    SetUndefined(&result);
    CInstance* g = AsCInstance(g_pGlobal);
    g_ArgumentCount = 7;
    EXPECT_TRUE(Code_Execute(g, g, argcScript, &result, 0));
    EXPECT_EQ(INT32_RValue(&result), 0);
    EXPECT_EQ(g_ArgumentCount, 7) << "restored after the script";

    // The event handler runs with self only.
    int ball = testtables::AddObject("obj_ball", -1);
    auto* inst = testtables::CreateInstance(0, 0, 100001, ball, true);
    CCode* step = Code_GetEntry(kvl_codeCount - 1);
    EXPECT_TRUE(Code_Execute(AsCInstance(inst), g, step, nullptr, 0));
    EXPECT_TRUE(Code_Execute_Special(AsCInstance(inst), g, step, nullptr, 0));
    EXPECT_EQ(::kvl::Var(inst, kvlv_hits).AsReal(), 2.0);
    EXPECT_EQ(SVXStackTrace::s_pStart, nullptr);
}

TEST(CodeBlock, ListOfAllBlocksAndDetach) {
    const int before = g_TotalCodeBlocks;
    CCode* head = g_pFirstCode;
    auto* a = new CCode(0, false);
    auto* b = new CCode(1, true);
    EXPECT_EQ(g_pFirstCode, b);
    EXPECT_EQ(b->m_pNextCode, a);
    EXPECT_EQ(b->m_codeKind, 2);
    EXPECT_EQ(g_TotalCodeBlocks, before + 2);
    delete a;
    EXPECT_EQ(b->m_pNextCode, head);
    EXPECT_EQ(g_TotalCodeBlocks, before + 1);
    b->m_detached = true;
    delete b;
    EXPECT_EQ(g_TotalCodeBlocks, before + 1) << "a detached block leaves the count alone";
    g_TotalCodeBlocks = before;
    g_pFirstCode = head;

    auto* flagged = new CCode(int(0x80000005u), false);
    EXPECT_EQ(flagged->m_codeIndex, 5);
    delete flagged;
}

TEST(CodeBlock, ArgumentRelativeFlag) {
    Code_Main_SET_Argument_Relative(1);
    EXPECT_TRUE(Code_Main_GET_Argument_Relative());
    Code_Main_SET_Argument_Relative(2);
    EXPECT_FALSE(Code_Main_GET_Argument_Relative());
}

// A run that reserves blocks for the indices it is given and makes them in
// that order.
class IndexRun : public CCodeRun {
public:
    bool Add(int index) {
        const SVXCodeEntry* entry = nullptr;
        if (!Reserve(index, entry)) return false;
        indices.push_back(index);
        entries.push_back(entry);
        return true;
    }
    std::vector<int> indices;
    std::vector<const SVXCodeEntry*> entries;
    std::vector<CCode*> made;

private:
    void MakeBlocks() override {
        for (int i : indices) made.push_back(MakeNext(i));
    }
};

std::vector<CCode*> ListUntil(CCode* stop) {
    std::vector<CCode*> out;
    for (CCode* c = g_pFirstCode; c && c != stop; c = c->m_pNextCode) out.push_back(c);
    return out;
}

TEST(CodeBlock, ReservedBlocksCountAtOnceAndTakeTheirPlaceWhenMade) {
    SVXCodeEntry* const funcs = g_pKVLFuncs;
    const int nFuncs = g_nKVLFuncs;
    const bool vxc = g_fVXC;
    static SVXCodeEntry table[2] = {{"kvl_Object_o_Step_0", {}, nullptr}, {"kvl_Script_s", {}, nullptr}};
    g_pKVLFuncs = table;
    g_nKVLFuncs = 2;
    g_fVXC = true;
    const int before = g_TotalCodeBlocks;
    CCode* head = g_pFirstCode;
    {
        auto* below = new CCode(9, false);
        IndexRun run;
        ASSERT_TRUE(run.Add(0));
        ASSERT_TRUE(run.Add(int(0x80000001u)));
        ASSERT_TRUE(run.Add(5));
        EXPECT_EQ(run.entries, (std::vector<const SVXCodeEntry*>{&table[0], &table[1], nullptr}));
        EXPECT_EQ(g_TotalCodeBlocks, before + 4) << "reserved blocks count before they are made";
        auto* above = new CCode(7, false);
        EXPECT_FALSE(run.Add(6)) << "a block made since the run began: the next one cannot wait";
        delete below;  // the run's anchor goes: the run now sits on what followed it
        EXPECT_EQ(g_TotalCodeBlocks, before + 4);

        Code_MakeReserved();
        ASSERT_EQ(run.made.size(), 3u);
        EXPECT_EQ(ListUntil(head), (std::vector<CCode*>{above, run.made[2], run.made[1], run.made[0]}))
            << "the place each block would have had when reserved";
        EXPECT_EQ(g_TotalCodeBlocks, before + 4);
        Code_MakeReserved();
        EXPECT_EQ(run.made.size(), 3u) << "made once";
        EXPECT_FALSE(run.Add(8)) << "a made run takes no more";

        // A made block is the block CCode(index, false) makes.
        for (size_t i = 0; i < run.made.size(); ++i) {
            CCode eager(run.indices[i], false);
            const CCode* m = run.made[i];
            EXPECT_EQ(m->m_codeKind, eager.m_codeKind);
            EXPECT_EQ(m->m_flag, eager.m_flag);
            EXPECT_EQ(m->m_codeIndex, eager.m_codeIndex);
            EXPECT_EQ(m->m_pFunc, eager.m_pFunc);
            EXPECT_EQ(m->m_pCodeName, eager.m_pCodeName);
            EXPECT_EQ(m->m_offset, eager.m_offset);
            EXPECT_STREQ(m->m_pSource, eager.m_pSource);
            EXPECT_EQ(m->m_pText, m->m_pSource);
            EXPECT_EQ(m->m_value.kind, eager.m_value.kind);
        }
        for (CCode* m : run.made) m->~CCode();
        delete above;
        EXPECT_EQ(g_TotalCodeBlocks, before);
    }
    {
        // Unmade reservations given back; with bytecode present none is taken.
        IndexRun run;
        ASSERT_TRUE(run.Add(1));
        EXPECT_EQ(g_TotalCodeBlocks, before + 1);
        run.Release();
        run.Reset();
        EXPECT_EQ(g_TotalCodeBlocks, before);
        Code_MakeReserved();
        EXPECT_TRUE(run.made.empty()) << "a reset run is no longer pending";
        g_fVXC = false;
        g_CodeServices.bytecodeEntryCount = [] { return 0; };
        EXPECT_FALSE(IndexRun().Add(1));
        g_CodeServices.bytecodeEntryCount = nullptr;
    }
    EXPECT_EQ(g_pFirstCode, head);
    g_pKVLFuncs = funcs;
    g_nKVLFuncs = nFuncs;
    g_fVXC = vxc;
}

}  // namespace
