// Runs of the interpreter: entry, results, arguments, stack growth, calls
// and returns, and script exceptions across built-ins and nested runs.
#include "runtime/debug/profiler/profiler.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/vm_fixture.h"
#include "tests/support/vm_programs.h"

namespace vmtest {
namespace {

using VmRun = Vm;

TEST_F(VmRun, RawResultsBecomeWholeValues) {
    struct Case {
        const char* listing;
        uint32_t kind;
        double value;
    } cases[] = {
        {"push.i 40\npush.i 2\nadd.i.i\n", VALUE_REAL, 42},  // 32-bit integer: a real
        {"push.f 2.75\n", VALUE_REAL, 2.75},                 // float: the same real
        {"push.b 1\n", VALUE_BOOL, 1},
        {"push.d 1.5\nret.d\n", VALUE_REAL, 1.5},
    };
    for (const Case& c : cases) {
        RValue r = Run(Load(c.listing));
        EXPECT_EQ(KindOf(&r), c.kind) << c.listing;
        EXPECT_EQ(r.val, c.value) << c.listing;
    }
    RValue l = Run(Load("push.l 0x100000000\n"));
    EXPECT_EQ(KindOf(&l), VALUE_INT64);
    EXPECT_EQ(l.v64, int64_t(1) << 32);
}

TEST_F(VmRun, EmptyStackLeavesResultAlone) {
    RValue result = RealRValue(7);
    VM::Exec(Load("pushi 1\npopz.i\n"), nullptr, nullptr, &result, nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 7);
}

TEST_F(VmRun, ArgumentsMissingAreUndefinedAndCountIsTheLarger) {
    // argument 2 of three declared, one passed; then the count.
    CCode* c = Load(".entry f args=3\npush.v outer.2\nret.v\n");
    RValue r = Run(c, {RealRValue(5)});
    EXPECT_EQ(KindOf(&r), VALUE_UNDEFINED);
    EXPECT_EQ(g_ArgumentCount, 0);  // restored after the run
}

const char* const kScripts = R"(
.entry main
    push.i 4
    conv.i.v
    push.i 9
    conv.i.v
    call.i callee 2
    ret.v
.entry callee args=1
    ; argument 0 minus argument 1 (both passed, more than declared)
    push.v outer.0
    push.v outer.1
    sub.v.v
    ret.v
.entry exits
    push.i 3
    exit
.entry ident args=1
    push.v outer.0
    ret.v
.entry callfalls
    call.i falls 0
    ret.v
.entry callexits
    call.i exits 0
    ret.v
.entry callindirect
    pushi 100
    conv.i.v
    pushi 3
    call.i 499999 2
    ret.v
.entry falls
    push.i 1
    popz.i
)";

TEST_F(VmRun, CallsPassArgumentsAndReturnValues) {
    Load(kScripts);
    RValue r = Run(Block("main"));
    EXPECT_EQ(r.val, 5);
}

TEST_F(VmRun, FallingOffTheEndReturnsZeroAndExitReturnsUndefined) {
    Load(kScripts);
    RValue r = Run(Block("callfalls"));
    EXPECT_EQ(KindOf(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 0);
    r = Run(Block("callexits"));
    EXPECT_EQ(KindOf(&r), VALUE_UNDEFINED);
    // 499999 calls the script whose number is on the stack (ident, 3).
    r = Run(Block("callindirect"));
    EXPECT_EQ(r.val, 100);
}

const std::string kFib = ".entry fib args=1\n" + kFibBody;

TEST_F(VmRun, RecursionGrowsTheStack) {
    CCode* fib = Load(kFib);
    RValue r = Run(fib, {RealRValue(15)});
    EXPECT_EQ(r.val, 610);
    // A deep chain of calls moves the stack several times; every frame
    // and argument stays valid across the moves.
    CCode* deep = Load(R"(
.entry down args=1
    push.v outer.0
    push.i 0
    conv.i.v
    set.v.v le
    bf more
    push.i 0
    conv.i.v
    ret.v
more:
    push.v outer.0
    push.i 1
    conv.i.v
    sub.v.v
    call.i down 1
    push.i 1
    conv.i.v
    add.v.v
    ret.v
)");
    RValue d = Run(deep, {RealRValue(3000)});
    EXPECT_EQ(d.val, 3000);
    EXPECT_EQ(VM_StackBlocksInUse(), 0);
}

TEST_F(VmRun, ManyArgumentsTakeAStackOfTheirOwn) {
    CCode* c = Load(".entry many args=1\npush.v outer.0\nret.v\n");
    for (int n : {959, 960, 2000}) {
        std::vector<RValue> args(size_t(n), RealRValue(3));
        RValue r = Run(c, args);
        EXPECT_EQ(r.val, 3) << n;
    }
    EXPECT_EQ(VM_StackBlocksInUse(), 0);
}

// A built-in that throws, caught by a bytecode try-block: the handler gets
// the thrown value on the stack.
const char* const kTry = R"(
.entry main locals=1
    push.i -1
    conv.i.v
    push.i @catch
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    push.s "boom"
    conv.s.v
    call.i @@throw@@ 1
    popz.v
    call.i @@try_unhook@@ 0
    popz.v
    push.s "not thrown"
    conv.s.v
    ret.v
catch:
    pop.v.v local.e
    call.i @@finish_catch@@ 0
    popz.v
    pushloc e
    ret.v
)";

TEST_F(VmRun, TryBlockCatchesAThrowFromABuiltin) {
    RValue r = Run(Load(kTry));
    EXPECT_EQ(Text(r), "boom");
    EXPECT_FALSE(g_fDoExceptionUnwind);
}

// A built-in that runs bytecode (a nested run) whose error leaves it.
void RunNested(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    auto* code = static_cast<CCode*>(args[0].ptr);
    VM::Exec(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
}

TEST_F(VmRun, TryBlockCatchesAnErrorOfANestedRun) {
    int index = -1;
    if (!Code_Function_Find("vmtest_nested", &index)) Function_Add("vmtest_nested", RunNested, 1, false);
    CCode* failing = Load(".entry failing\npush.s \"x\"\npush.d 1\nsub.d.s\n");
    CCode* outer = Load(R"(
.entry outer locals=1
    push.i -1
    conv.i.v
    push.i @catch
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    push.v local.code
    call.i vmtest_nested 1
    popz.v
    push.i 0
    conv.i.v
    ret.v
catch:
    pop.v.v local.e
    call.i @@finish_catch@@ 0
    popz.v
    push.i 1
    conv.i.v
    ret.v
)");
    // The nested block goes in through a local holding a pointer value.
    VXObjectBase* locals = VXAllocLocalStackNew(1);
    RValue* cell = locals->InternalGetVXVar(0);
    cell->ptr = failing;
    cell->kind = VALUE_PTR;
    cell->flags = 0;
    RValue result;
    SetUndefined(&result);
    VM::Exec(outer, nullptr, nullptr, &result, locals, 0, nullptr);
    EXPECT_EQ(result.val, 1);
    VXObjectBase::Free(locals, true);
    EXPECT_EQ(g_pCurrentExec, nullptr);
}

// A method value holding a script enters it with at least as many arguments
// as the method's own length variable (the slot g_hashLength) says; a
// "length" it would only inherit counts for nothing.
int s_seenCount = -1;
void SeeCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
    s_seenCount = g_ArgumentCount;
    result = RealRValue(0);
}

TEST_F(VmRun, MethodCallTakesItsOwnLengthAsTheLeastArgumentCount) {
    int index = -1;
    if (!Code_Function_Find("vmtest_count", &index)) Function_Add("vmtest_count", SeeCount, 0, false);
    CCode* main = Load(R"(
.entry main args=1
    push.i 7
    conv.i.v
    push.i 0
    conv.i.v
    push.v outer.0
    call.v 1
    ret.v
.entry counted
    call.i vmtest_count 0
    ret.v
)");
    RValue mv;
    VXSetScriptRef(&mv);
    auto* method = static_cast<CScriptRef*>(mv.pObj);
    method->m_pScript = gamedata::Script_Data(gamedata::Script_Find("counted"));
    ASSERT_NE(method->m_pScript, nullptr);
    VXObjectBase* proto = VXObjectBase::Alloc(1, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    proto->Add(g_hashLength, 4.0, 0);
    method->m_pPrototype = proto;
    s_seenCount = -1;
    RValue r = Run(main, {mv});
    FREE_RValue(&r);
    EXPECT_EQ(s_seenCount, 1) << "an inherited length is not the method's";
    method->Add(g_hashLength, 3.0, 0);
    s_seenCount = -1;
    r = Run(main, {mv});
    FREE_RValue(&r);
    EXPECT_EQ(s_seenCount, 3);
    method->m_pPrototype = nullptr;
}

// The profiler's nodes: one for each built-in (kind 0) and each bytecode
// call (kind 1, the code index), left on every way out of the call.
int s_probeDepth = -1, s_probeKind = -1;
void ProfilerProbe(RValue& result, CInstance*, CInstance*, int, RValue*) {
    s_probeDepth = g_Profiler.StackDepth();
    s_probeKind = g_Profiler.TopType();
    result = RealRValue(1);
}

TEST_F(VmRun, ProfilerNodesAroundCallsAreLeftOnEveryPath) {
    int index = -1;
    if (!Code_Function_Find("vmtest_probe", &index)) Function_Add("vmtest_probe", ProfilerProbe, 0, false);
    Load(R"(
.entry main
    call.i inner 0
    ret.v
.entry inner
    call.i vmtest_probe 0
    ret.v
.entry fails
    call.i bad 0
    ret.v
.entry bad
    call.i inner 0
    popz.v
    push.s "x"
    push.d 1
    sub.d.s
)");
    struct Switch {
        Switch() {
            g_Profiler.Init(nullptr, 0, "t");
            g_Profiler.Enable(true);
            g_Profiler.BeginFrame();
        }
        ~Switch() { g_Profiler.Clean(); }
    } on;
    // Every call entered: the calls over the tree's nodes.
    const auto pushes = [] {
        uint64_t n = 0;
        for (const CProfiler::Node& node : g_Profiler.Nodes()) n += node.calls;
        return int(n);
    };
    RValue first = Run(Block("main"));
    FREE_RValue(&first);
    EXPECT_EQ(s_probeDepth, 3);  // the run's node, inner's, then the built-in's
    EXPECT_EQ(s_probeKind, 0);
    EXPECT_EQ(pushes(), 3);
    EXPECT_EQ(g_Profiler.StackDepth(), 0);
    // An error two calls deep; a throw from a built-in caught by bytecode.
    EXPECT_FALSE(ErrorOf(Block("fails")).empty());
    EXPECT_EQ(g_Profiler.StackDepth(), 0);
    RValue r = Run(Load(kTry));
    EXPECT_EQ(Text(r), "boom");
    FREE_RValue(&r);
    EXPECT_EQ(g_Profiler.StackDepth(), 0);
    // Nothing is entered while profiling is off.
    g_Profiler.EndFrame();
    g_Profiler.Pause(true);
    const int before = pushes();
    RValue last = Run(Block("main"));
    FREE_RValue(&last);
    EXPECT_EQ(pushes(), before);
}

TEST_F(VmRun, UncaughtErrorLeavesAndReleasesTheRun) {
    CCode* c = Load(".entry bad\npush.s \"x\"\npush.d 1\nsub.d.s\n");
    // The conversion's error is raised first.
    EXPECT_EQ(ErrorOf(c), "unable to convert string \"x\" to float");
    EXPECT_EQ(g_pCurrentExec, nullptr);
    EXPECT_EQ(VM_StackBlocksInUse(), 0);
}

// Walks the frame records of the current runs; with argument 0 true it first
// wipes the magic number of the innermost record.
void CheckFrames(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0 && VXGetBool(args, 0)) reinterpret_cast<VMFrame*>(g_pCurrentExec->pBP)->magic = 0;
    CheckAllVMCallStackFrames();
    result = RealRValue(1);
}

using VmRunDeathTest = Vm;

TEST_F(VmRunDeathTest, CheckingTheFramesStopsAtARecordWithoutItsMagic) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int index = -1;
    if (!Code_Function_Find("vmtest_check_frames", &index)) Function_Add("vmtest_check_frames", CheckFrames, 1, false);
    const char* const listing = R"(
.entry main
    push.v outer.0
    call.i vmtest_check_frames 1
    ret.v
)";
    RValue intact = Run(Load(listing), {RValue{{0.0}, 0, VALUE_BOOL}});
    EXPECT_EQ(intact.val, 1) << "intact records pass";
    EXPECT_DEATH(Run(Load(listing), {RValue{{1.0}, 0, VALUE_BOOL}}), "without its magic number");
}

}  // namespace
}  // namespace vmtest
