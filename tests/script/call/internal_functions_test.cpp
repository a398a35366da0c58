// Internal built-ins: registration, special values, try/throw unwinding over
// interpreter runs, error objects and the unhandled-exception handler.
#include "tests/support/compiled_app_fixture.h"

#include "runtime/script/object/struct_model.h"
#include "tests/support/rvalue_test_support.h"

#include <deque>
#include "tests/support/game_tables.h"

using namespace app;

namespace {

using Internal = CompiledApp;

// Exercises the script engine's internal built-ins in two ways. The first tests look a built-in up
// by name and run it through the legacy call path, with no interpreter run set up, so a throw
// surfaces as a C++ error. The later ones install fake interpreter services and call the try,
// throw and finish functions directly, so a throw becomes a jump that can be read back from a fake
// run. Both share global unwinding flags and the unhandled-exception handler, which tests must
// clear or restore.
RValue Call(const char* name, std::vector<RValue> args = {}, CInstance* self = nullptr, CInstance* other = nullptr) {
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    RValue result;
    SetUndefined(&result);
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    VXKVL_CallLegacyFunction(self, other, result, int(args.size()), index, pointers.data());
    return result;
}

using rvtest::Real;

TEST_F(Internal, RegisteredWithTheirArgumentCounts) {
    const std::pair<const char*, int> table[] = {
        {"@@NewKVLObject@@", 0},
        {"@@NewKVLArray@@", 0},
        {"@@This@@", 0},
        {"@@Global@@", 0},
        {"@@try_hook@@", 2},
        {"@@try_unhook@@", 0},
        {"@@throw@@", 1},
        {"@@finish_catch@@", 0},
        {"@@finish_finally@@", 0},
        {"$PRINT", 1},
        {"$FAIL", 1},
        {"$ERROR", 1},
        {"ERROR", 1},
        {"testFailed", 1},
        {"@@typeof@@", 1},
        {"@@new@@", 1},
        {"@@delete@@", 1},
        {"exception_unhandled_handler", 1},
        {"@@instanceof@@", 2},
        {"@@Null@@", 0},
        {"@@NullObject@@", 0},
        {"@@Other@@", 0},
        {"@@GetInstance@@", 1},
        {"@@GlobalScope@@", 0},
        {"@@NewObject@@", 0},
        {"@@NewProperty@@", 0},
        {"@@CopyStatic@@", 1},
        {"@@SetStatic@@", 1},
    };
    // The lookup is an ASSERT because a failed one leaves index at -1, and asking for the argument
    // count of that would say nothing about the entry.
    for (const auto& [name, count] : table) {
        int index = -1;
        ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
        EXPECT_EQ(Function_GetArguments(index), count) << name;
    }
}

TEST_F(Internal, SpecialValues) {
    int ball = testtables::AddObject("obj_ball", -1);
    auto* inst = testtables::CreateInstance(0, 0, 100007, ball, true);
    CInstance* self = AsCInstance(inst);
    // The global object stands in as other, so a mix-up of self and other shows as a different
    // pointer.
    CInstance* other = AsCInstance(g_pGlobal);

    RValue v = Call("@@This@@", {}, self, other);
    EXPECT_EQ(v.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(v.pObj, AsObject(inst));
    EXPECT_EQ(Call("@@Other@@", {}, self, other).pObj, g_pGlobal);
    EXPECT_EQ(Call("@@Global@@").pObj, g_pGlobal);
    EXPECT_EQ(Call("@@GlobalScope@@").pObj, g_pGlobal);
    EXPECT_EQ(Call("@@Null@@").kind, uint32_t(VALUE_NULL));
    // Unlike @@Null@@, this is a value of object kind whose pointer is null, so kind and pointer
    // are checked separately.
    RValue none = Call("@@NullObject@@");
    EXPECT_EQ(none.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(none.pObj, nullptr);

    // The argument may be an instance id (100007), an object index, which finds the instance of
    // that object, or a negative special such as -2. An id that no instance has, 100099, gives a
    // null object pointer and no error.
    EXPECT_EQ(Call("@@GetInstance@@", {Real(100007)}, nullptr, nullptr).pObj, AsObject(inst));
    EXPECT_EQ(Call("@@GetInstance@@", {Real(ball)}, nullptr, nullptr).pObj, AsObject(inst));
    EXPECT_EQ(Call("@@GetInstance@@", {Real(-2)}, self, other).pObj, g_pGlobal) << "other";
    EXPECT_EQ(Call("@@GetInstance@@", {Real(100099)}, self, other).pObj, nullptr);
    EXPECT_EQ(VXKVL_GetObject(self, other, -1), AsObject(inst));
}

TEST_F(Internal, ThrowWithoutHandlerRaisesARuntimeError) {
    // No run is current here, so the search for a try finds nothing and the throw ends as a
    // runtime error carrying the value's text.
    RaisedError e = ErrorOf([] { Call("@@throw@@", {Real(5)}); });
    EXPECT_EQ(e.message, "Unable to find a handler for exception 5\n");
    EXPECT_FALSE(g_fThrownExceptionUnwinding) << "no stale throw is left behind";
    EXPECT_FALSE(g_fDoExceptionUnwind);

    // A runtime-error struct is thrown on as the script exception itself.
    VXObjectBase* thrown = nullptr;
    try {
        VXError("first");
    } catch (const VXKVLException& ex) {
        thrown = ex.GetValue().pObj;
    }
    RValue value;
    value.pObj = thrown;
    value.flags = 0;
    value.kind = VALUE_OBJECT;
    try {
        VXThrow(value);
        FAIL() << "no exception";
    } catch (const VXKVLException& ex) {
        // Pointer identity is the point: wrapping the struct in a new error object would keep the
        // text but fail here.
        EXPECT_EQ(ex.GetValue().pObj, thrown);
        EXPECT_EQ(ex.Message(), "first");
    }
}

TEST_F(Internal, ReferenceErrorObjects) {
    RaisedError e = ErrorOf([] { JSThrowReferenceError("no such thing"); });
    // rfind with position 0 is a prefix test. The brace after it opens the text of the thrown
    // struct, whereas the type error below arrives with its bare message.
    EXPECT_EQ(e.message.rfind("Unable to find a handler for exception {", 0), 0u) << e.message;
    EXPECT_NE(e.message.find("no such thing"), std::string::npos);
    EXPECT_NE(e.message.find("ReferenceError"), std::string::npos);

    RaisedError t = ErrorOf([] { JSThrowTypeError("bad type"); });
    EXPECT_EQ(t.message, "bad type");
    RaisedError u = ErrorOf([] { Call("$FAIL", {VXRValue("failed here")}); });
    EXPECT_EQ(u.message, "failed here");
}

TEST_F(Internal, ErrorObjectWithoutArguments) {
    RValue error;
    SetUndefined(&error);
    // With a count of 0 the argument array may be null. The message then becomes an empty string,
    // while name and callstack are still filled in.
    F_JSRangeErrorCall(error, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = error.pObj;
    ASSERT_NE(obj, nullptr);
    EXPECT_STREQ(obj->m_pClass, "Error");
    EXPECT_EQ(Text(*obj->FindValue("message")), "");
    EXPECT_EQ(Text(*obj->FindValue("name")), "RangeError");
    EXPECT_EQ(obj->FindValue("callstack")->kind, uint32_t(VALUE_STRING));
    // Slot 0 of the error object holds its prototype struct, whose constructor member points back
    // to the error object, so the two refer to each other.
    const RValue* proto = obj->InternalReadVXVar(0);
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->flags, 6u);
    ASSERT_EQ(proto->kind, uint32_t(VALUE_OBJECT));
    const RValue* back = proto->pObj->FindValue("constructor");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pObj, obj);
    EXPECT_EQ(proto->pObj->m_pPrototype, g_VXJSStandardBuiltInObjectPrototype);
}

TEST_F(Internal, UnhandledExceptionHandler) {
    // The built-in returns the handler it replaces, so one left by earlier code would break the
    // check that the first call returns undefined.
    FREE_RValue(&g_unhandledException);
    RValue first = Call("exception_unhandled_handler", {Real(VX_SCRIPT_INDEX_BASE + 1)});
    EXPECT_EQ(first.kind, uint32_t(VALUE_UNDEFINED)) << "no handler before";
    ASSERT_EQ(g_unhandledException.kind, uint32_t(VALUE_OBJECT));
    auto* method = static_cast<CScriptRef*>(g_unhandledException.pObj);
    EXPECT_EQ(method->m_pCompiledFunc, kvl_GlobalScript_sc_sum3);
    EXPECT_FALSE(method->IsBound());

    // Undefined is accepted and removes the handler; null, in the table below, is refused.
    RValue second = Call("exception_unhandled_handler", {RValue(g_undefinedRV)});
    EXPECT_EQ(second.pObj, method) << "returns the previous handler";
    EXPECT_EQ(g_unhandledException.kind, uint32_t(VALUE_UNDEFINED));
    FREE_RValue(&second);

    // A script's name as a string is not callable, even for a script that exists. Numbers get a
    // different message that quotes the index: 100000 + 500 gives 100500.
    const std::pair<RValue, const char*> refused[] = {
        {VXRValue::Const("sc_add"), "argument needs to be callable"},
        {VXRValue::Null(), "argument needs to be callable"},
        {Real(VX_SCRIPT_INDEX_BASE + 500), "attempting to call invalid function with script index 100500"},
        {Real(-1), "attempting to call invalid function with script index -1"},
    };
    for (const auto& [arg, message] : refused) {
        // A structured binding cannot be captured by a lambda in C++17, so the lambda takes this
        // named copy.
        RValue copy = arg;
        EXPECT_EQ(ErrorOf([&] { Call("exception_unhandled_handler", {copy}); }).message, message);
    }
    RValue plain;
    SetUndefined(&plain);
    // An ordinary struct has the same object kind as a method, so this shows that the kind alone
    // does not make a value callable.
    JS_StandardBuiltInObjectConstructor(plain, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(ErrorOf([&] { Call("exception_unhandled_handler", {plain}); }).message, "argument needs to be callable");
}

// ---- try blocks over a stand-in interpreter -----------------------------------

// One interpreter run: an exception block per open call level (the last is
// the current one), a stack block and the program counter.
struct FakeRun {
    // Starts with one block, the outermost level, so back() is valid from the start. Adding to the
    // end of a deque leaves references to existing blocks valid.
    std::deque<SVXExceptionBlock> levels{SVXExceptionBlock{}};
    // The run that started this one, where the search for a handler goes on once this run has
    // none; null ends the chain.
    FakeRun* caller = nullptr;
    int pc = 0;
    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
    int returns = 0;
    // Hook places RValue objects straight into these bytes, hence the alignment.
    alignas(16) uint8_t stack[512] = {};
};
// The run reported as current. Null means that no interpreter is running, and each test sets it
// before hooking or throwing.
FakeRun* s_current = nullptr;

// The VMExec pointer is only a disguised FakeRun. It must never be read as a real VMExec, so each
// service that receives one casts it back first.
FakeRun* AsRun(VMExec* exec) { return reinterpret_cast<FakeRun*>(exec); }
VMExec* Exec(FakeRun* run) { return reinterpret_cast<VMExec*>(run); }

// Unlinks each record before deleting it, which leaves the list empty, so a second call on the
// same block does nothing.
void FreeRecords(SVXExceptionBlock& block) {
    while (SVXTryRecord* rec = block.pTry) {
        block.pTry = rec->pNext;
        delete rec;
    }
}

// Replaces the interpreter services with ones that act on FakeRun, so the effects of a throw (jump
// address, closed levels, restored self and other) can be read from plain fields.
class TryBlocks : public CompiledApp {
protected:
    void SetUp() override {
        CompiledApp::SetUp();
        SVXInterpreterServices& vm = g_InterpreterServices;
        vm.current = [] { return s_current ? Exec(s_current) : nullptr; };
        vm.caller = [](VMExec* e) { return AsRun(e)->caller ? Exec(AsRun(e)->caller) : nullptr; };
        vm.exceptionBlock = [](VMExec* e) { return &AsRun(e)->levels.back(); };
        vm.stackBase = [](VMExec* e) { return AsRun(e)->stack; };
        // One block means depth 0, the outermost level, which a throw leaves by moving to the
        // caller run and not by a return.
        vm.callDepth = [](VMExec* e) { return int(AsRun(e)->levels.size()) - 1; };
        vm.performReturn = [](VMExec* e) {
            // The records hang off the block, so they must be freed before pop_back destroys the
            // only pointer to them.
            FreeRecords(AsRun(e)->levels.back());
            AsRun(e)->levels.pop_back();
            ++AsRun(e)->returns;
        };
        vm.jump = [](VMExec* e, int address) { AsRun(e)->pc = address; };
        vm.setSelfOther = [](VMExec* e, VXObjectBase* s, VXObjectBase* o) {
            AsRun(e)->self = s;
            AsRun(e)->other = o;
        };
        // A fixed depth, which a try record stores less one: 3 here becomes contextDepth 2 in the
        // first test.
        vm.contextStackDepth = [] { return 3; };
    }
    void TearDown() override {
        // Some tests end with a try still hooked, so the records left in either run are freed
        // here, before the services and the flags go back to their defaults for the next test.
        for (FakeRun* r : {&outer, &inner})
            for (SVXExceptionBlock& b : r->levels) FreeRecords(b);
        s_current = nullptr;
        g_InterpreterServices = SVXInterpreterServices{};
        g_fThrownExceptionUnwinding = g_fDoExceptionUnwind = false;
        CompiledApp::TearDown();
    }
    // "@@try_hook@@" as the run calls it: the arguments on its stack.
    void Hook(FakeRun& run, int catchAddr, int finallyAddr, int at = 256) {
        // The position of the arguments matters, since the try record derives its stack position
        // from their address. An address of -1 means the try has no catch, or no finally.
        auto* args = reinterpret_cast<RValue*>(run.stack + at);
        args[0] = Real(catchAddr);
        args[1] = Real(finallyAddr);
        RValue result;
        SetUndefined(&result);
        F_JSTryHook(result, AsCInstance(g_pGlobal), nullptr, 2, args);
    }
    void Throw(double value) {
        RValue v = Real(value);
        RValue result;
        SetUndefined(&result);
        // With a try in reach this returns normally, leaving only the flags and the new program
        // counter behind; without one it raises a C++ error.
        F_JSThrow(result, nullptr, nullptr, 1, &v);
    }

    FakeRun outer, inner;
};

TEST_F(TryBlocks, ThrowJumpsToTheCatchOfTheRun) {
    s_current = &outer;
    Hook(outer, 100, -1);
    const SVXTryRecord* rec = outer.levels.back().pTry;
    ASSERT_NE(rec, nullptr);
    // The saved position lies just past the two 16-byte arguments: 256 + 2 * 16 = 288, the stack
    // as it was before they were pushed.
    EXPECT_EQ(rec->stackPos, 256 + 32);
    EXPECT_EQ(rec->contextDepth, 2);
    EXPECT_EQ(rec->pSelf, g_pGlobal);

    Throw(5);
    EXPECT_TRUE(g_fDoExceptionUnwind);
    EXPECT_TRUE(g_fThrownExceptionUnwinding);
    EXPECT_EQ(outer.pc, 100);
    EXPECT_EQ(g_caughtExec, Exec(&outer));
    EXPECT_EQ(g_pExceptionSP, outer.stack + 256 + 32);
    EXPECT_EQ(g_exceptionVar.val, 5.0);

    RValue unused;
    F_JSFinishCatch(unused, nullptr, nullptr, 0, nullptr);
    EXPECT_FALSE(g_fThrownExceptionUnwinding);
    EXPECT_EQ(g_caughtExec, nullptr);

    // Cleared first, so the check below passes only if the unhook itself writes self back.
    outer.self = nullptr;
    F_JSTryUnHook(unused, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(outer.levels.back().pTry, nullptr);
    EXPECT_EQ(outer.self, g_pGlobal) << "self and other of the try restored";
}

TEST_F(TryBlocks, FinallyOnlyResumesTheThrowAtFinishFinally) {
    s_current = &outer;
    Hook(outer, -1, 200);
    Throw(5);
    EXPECT_EQ(outer.pc, 200);
    RValue unused;
    // The try is taken off before the finally ends, so the resumed throw cannot land in the same
    // finally again and, with no other try, becomes an error.
    F_JSTryUnHook(unused, nullptr, nullptr, 0, nullptr);
    RValue result;
    SetUndefined(&result);
    RaisedError e = ErrorOf([&] { F_JSFinishFinally(result, nullptr, nullptr, 0, nullptr); });
    EXPECT_EQ(e.message, "Unable to find a handler for exception 5\n");
    EXPECT_EQ(result.val, 5.0) << "the thrown value";
}

TEST_F(TryBlocks, UnwindReturnsFromCallLevelsAndCallerRuns) {
    // The outer run has a try at its outermost level; the inner run (started
    // from it) has one open call level and no try.
    s_current = &outer;
    Hook(outer, 300, -1);
    // The inner run now has two blocks, depth 1. The throw closes one by a return, reaches depth
    // 0, and passes on to the outer run.
    inner.levels.emplace_back();
    inner.caller = &outer;
    s_current = &inner;
    Throw(1);
    EXPECT_EQ(inner.returns, 1) << "the open call level was closed";
    EXPECT_EQ(outer.pc, 300);
    EXPECT_EQ(g_caughtExec, Exec(&outer));

    // A call level with a try of its own catches first.
    outer.levels.emplace_back();
    s_current = &outer;
    // Hooked at 128, below the outer try's arguments at 256, so both sets stay intact on the one
    // stack. The throw must pick 400, not the 300 of the level beneath.
    Hook(outer, 400, -1, 128);
    Throw(2);
    EXPECT_EQ(outer.pc, 400);
    EXPECT_EQ(outer.returns, 0);
}

TEST_F(TryBlocks, CorruptedExceptionBlockStops) {
    s_current = &outer;
    outer.levels.back().marker = 0;
    EXPECT_DEATH(Hook(outer, 1, -1), "corrupted exception block");
    // The death test runs its statement in a child process, so this process lives on with the
    // marker still 0 and has to put it back.
    outer.levels.back().marker = VX_EXCEPTION_BLOCK_MARKER;
}

}  // namespace
