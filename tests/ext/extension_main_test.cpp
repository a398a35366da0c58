// Extension packages of a data file with the test module: preparation
// (modules loaded, functions bound, the runner interface handed over), calls
// by id through every seam, start and end functions, the package queries,
// and every runner-interface entry reached from the module.
#include "runtime/ext/extension_main.h"

#include <string>
#include <vector>

#include "runtime/async/async_request.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/draw/sprite/sprite_add.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/ds/ds_value.h"
#include "runtime/ext/dll.h"
#include "runtime/ext/runner_table.h"
#include "runtime/game/extension_functions.h"
#include "runtime/net/http_request.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/dialogs/dialogs.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/call.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/ext_module_support.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/python_oracle.h"

namespace gd = gamedata;
using V = kvtest::OwnedValue;

namespace {

// Encodes with Python, so that expected texts do not come from the runtime's own base64 code.
std::string Base64(const std::string& text) {
    return kvtest::Python("import base64,sys; print(base64.b64encode(sys.argv[1].encode()).decode())", "", {text});
}

// Package "KvTest": a native include (start kvx_boot = id 7, end kvx_end =
// id 9) whose functions include ids 1 (echo2: text, number -> text) and 2
// (sum5); a kind-5 include (id 3); a script
// include (id 4) and an include without "."; package "Own" in the folder
// "VexoGames" (id 5); package "Later" defining echo2 again (id 6). The
// script kvx_script_boot has a native namesake (id 8).
std::string Manifest(const std::string& start = "kvx_boot") {
    // The raw string is broken to splice in start and the option values, which the data stores as
    // base64. Ids are unique across packages even where names repeat, as with echo2. The null is
    // an empty package slot that still counts: KvTest is 0, Own is 2 and Later is 3.
    return R"({"code_names": ["kvl_Script_kvx_script_boot"], "scripts": ["kvx_script_boot"],
      "extensions": [
        {"name": "KvTest", "folder": "kv", "version": "2.0", "class": "KvClass",
         "includes": [
           {"file": "kvexttest.dylib", "init": ")" +
           start + R"(", "final": "kvx_end", "kind": 1, "functions": [
              {"name": "echo2", "external": "kvx_2_td_t", "id": 1, "args": [1, 2], "return": 1},
              {"name": "sum5", "external": "kvx_n5_d", "id": 2, "args": [2, 2, 2, 2, 2], "return": 2},
              {"name": "kvx_boot", "external": "kvx_start", "id": 7, "args": [], "return": 2},
              {"name": "kvx_script_boot", "external": "kvx_start", "id": 8, "args": [], "return": 2},
              {"name": "kvx_end", "id": 9, "args": [], "return": 2}]},
           {"file": "libkvexttest.so", "kind": 5, "functions": [
              {"name": "recorded", "external": "kvx_1_d_d", "id": 3, "args": [2], "return": 2}]},
           {"file": "tools.kvl", "kind": 2, "functions": [{"name": "helper", "id": 4, "args": []}]},
           {"file": "module", "kind": 1, "functions": []}],
         "options": [
           {"name": "greeting", "value": ")" +
           Base64("hello") + R"(", "kind": 2},
           {"name": "rate", "value": ")" +
           Base64("0.1") + R"(", "kind": 1},
           {"name": "lower", "value": ")" +
           Base64("true") + R"(", "kind": 0},
           {"name": "upper", "value": ")" +
           Base64("True") + R"(", "kind": 0},
           {"name": "odd", "value": ")" +
           Base64("x") + R"(", "kind": 7}]},
        null,
        {"name": "Own", "folder": "VexoGames", "version": "1",
         "includes": [{"file": "x.dylib", "kind": 1, "functions": [{"name": "own", "id": 5, "args": []}]}]},
        {"name": "Later", "folder": "later", "version": "3",
         "includes": [{"file": "libkvexttest.so", "kind": 1, "functions": [
            {"name": "echo2", "external": "kvx_0__t", "id": 6, "args": [], "return": 1}]}]}]})";
}

// Fixture for prepared extension packages. A test begins with LoadPackages, then calls functions
// by id or straight from the module, or runs the start and end functions with Extension_Initialize
// and Extension_Finalize. SetCode supplies the one script, whose calls are recorded in
// gametest::g_calls.
class Extensions : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        InstallRuntimeServices();
        InitDataStructuresFunctions();
        InitBuffersFamily();
        InitBufferLocks();
        SetCode({"kvl_Script_kvx_script_boot"});
    }
    void TearDown() override {
        // The handler is a local of the test body and is gone by now, so the global must not keep
        // its address.
        g_pHttpRequestHandler = nullptr;
        {  // the records, before the module's clean-up routines go
            HTTP_AutoMutex lock;
            // The head is unlinked before it is cleaned up and deleted, so the list never leads to
            // a dead record. The lock covers the whole walk and is released at the closing brace,
            // before the modules close.
            while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
                g_pHttpHead = r->m_pNext;
                if (r->m_pCleanup) r->m_pCleanup(r);
                delete r;
            }
        }
        FINALIZATION_Support_DLL();
        FreeAllDataStructures();
        FreeAllBuffers();
        FINALIZE_Code_Function();
        GameData::TearDown();
    }
    bool LoadPackages(const std::string& start = "kvx_boot") {
        // Captures the lines of the load alone, for m_load; the capture ends on return, so a test
        // can then install its own.
        exttest::ConsoleCapture capture;
        const bool loaded = Load(Manifest(start));
        m_load = capture.text.text;
        return loaded;
    }
    // A refused id sets called to false and leaves an undefined result.
    static V CallId(int id, std::vector<V> args, bool* called = nullptr) {
        std::vector<RValue> block;
        for (V& a : args) block.push_back(a.v);
        V result;
        const bool ok = Extension_Call_DLL_Function(nullptr, nullptr, id, int(block.size()), block.data(), &result.v);
        if (called) *called = ok;
        return result;
    }
    static V CallModule(const char* name, int argc, std::vector<V> args) {
        // Defined anew at each use; a known name keeps its index. Declaring 0 arguments and still
        // passing some, or getting text back despite the false, works for runner-style functions,
        // whose count is not compared and whose answer carries its own kind.
        const int index = DLL_Define(exttest::kModule, name, 0, argc, nullptr, false);
        std::vector<RValue> block;
        for (V& a : args) block.push_back(a.v);
        V result;
        DLL_Call(nullptr, nullptr, index, int(block.size()), block.data(), &result.v);
        return result;
    }
    std::string m_load;
};

TEST_F(Extensions, PreparationLoadsNativeIncludesAndHandsOverTheTable) {
    ASSERT_TRUE(LoadPackages()) << gd::g_GameData.loadError;
    const gd::SExtensionCalls& calls = gd::g_GameData.extensionCalls;
    // One entry per id from 0 to 9. Id 0 is unused, 4 belongs to the script include and 5 to the
    // package in the "VexoGames" folder, so these stay at -1; 3 keeps the kind 5 of its include,
    // and the rest are 0.
    EXPECT_EQ(calls.callKind, (std::vector<int32_t>{-1, 0, 0, 5, -1, -1, 0, 0, 0, 0}));
    for (const int id : {1, 2, 3, 6}) EXPECT_GE(calls.callList[size_t(id)], 0) << id;
    // Only the two native file names were opened, each found once.
    EXPECT_EQ(m_load.find("dlopen("), std::string::npos) << m_load;

    EXPECT_EQ(CallModule("kvx_table_size", 0, {}).Num(), 800);
    EXPECT_EQ(CallModule("kvx_state", 0, {}).Text().rfind("size=800 map=", 0), 0u);
    const V state = CallModule("kvx_state", 0, {});
    // The text looks like "size=800 map=5". Skipping the four characters of "map=" lets stoi read
    // the index of the map that the module filled.
    const int map = std::stoi(state.Text().substr(state.Text().find("map=") + 4));
    std::vector<V> args = {V(map), V("base64")};
    EXPECT_EQ(kvtest::CallBuiltin<V>("ds_map_find_value", args).Text(), Base64("abc"));
    std::vector<V> fromStruct = {V(map), V("struct")};
    EXPECT_EQ(kvtest::CallBuiltin<V>("ds_map_find_value", fromStruct).Text(), "init");

    // Calls by id.
    bool called = false;
    EXPECT_EQ(CallId(1, {"a", 2.5}, &called).Text(), "ta,d2.5");
    EXPECT_TRUE(called);
    EXPECT_EQ(CallId(2, {1, 1, 1, 1, 1}).Num(), 15);
    // In turn: bound but refused for its kind, two ids without a native binding, one past the
    // highest id, a negative one, and the largest int, which would expose an overflow in the range
    // check.
    for (const int id : {3, 4, 5, 10, -1, 0x7FFFFFFF}) {
        const V none = CallId(id, {1}, &called);
        EXPECT_FALSE(called) << id;
        EXPECT_EQ(none.Kind(), uint32_t(VALUE_UNDEFINED)) << id;
    }
    // Through the call protocol, as compiled code and method values call.
    VXRValue text("b"), number(4.0);
    // This seam takes pointers to the arguments, Ext_Call below one contiguous block. Both expect
    // VX_EXTENSION_INDEX_BASE added to the id, where Extension_Call_DLL_Function takes the bare
    // id.
    VXRValue* pointers[] = {&text, &number};
    VXRValue result;
    VXKVL_CallExtensionFunction(nullptr, nullptr, result, 2, VX_EXTENSION_INDEX_BASE + 1, pointers);
    EXPECT_STREQ(RValueText(&result), "tb,d4");
    V viaExt;
    RValue block[] = {text, number};
    EXPECT_TRUE(Ext_Call(nullptr, nullptr, VX_EXTENSION_INDEX_BASE + 1, 2, block, &viaExt.v));
    EXPECT_EQ(viaExt.Text(), "tb,d4");
    EXPECT_FALSE(Ext_Call(nullptr, nullptr, VX_EXTENSION_INDEX_BASE + 3, 1, block, &viaExt.v));

    // The name lookup: the first package defining a name wins.
    int index = -1;
    // Ids 1 and 6 are both named echo2. The lookup by name gives the one in KvTest, while id 6
    // still answers its own name below.
    ASSERT_TRUE(Code_Function_Find("echo2", &index));
    EXPECT_EQ(index, VX_EXTENSION_INDEX_BASE + 1);
    EXPECT_EQ(Function_GetArguments(VX_EXTENSION_INDEX_BASE + 2), 5);
    // An unknown id answers -100, which cannot be mistaken for a function without arguments.
    EXPECT_EQ(Extension_Function_GetArguments(99), -100);
    EXPECT_STREQ(Extension_Function_GetName(6), "echo2");
    EXPECT_EQ(Extension_Function_GetName(99), nullptr);
    EXPECT_EQ(Extension_Function_GetKind(3), 5);
}

TEST_F(Extensions, StartAndEndFunctionsRunInPackageOrder) {
    ASSERT_TRUE(LoadPackages()) << gd::g_GameData.loadError;
    exttest::ConsoleCapture capture;
    // kvx_boot is bound to the native kvx_start, which prints this line. The parentheses would
    // hold the text of an earlier init call; none was made here, so they are empty.
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_EQ(capture.text.text, "kvexttest start 1 ()\n");
    EXPECT_TRUE(Extension_Finalize());
    EXPECT_EQ(capture.text.text, "kvexttest start 1 ()\nkvexttest end 2\n");
    EXPECT_TRUE(gametest::g_calls.empty()) << "no script named kvx_boot";
}

TEST_F(Extensions, AScriptOfTheStartFunctionsNameRunsInsteadOfTheNativeOne) {
    // The name has two owners, script 0 and the native function with id 8. The empty console shows
    // that the native one did not run, and the recorded pair is script index 0 with 0 arguments.
    ASSERT_TRUE(LoadPackages("kvx_script_boot")) << gd::g_GameData.loadError;
    exttest::ConsoleCapture capture;
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_EQ(capture.text.text, "");
    EXPECT_EQ(gametest::g_calls, (std::vector<std::pair<int, int>>{{0, 0}})) << "the script, no arguments";
}

TEST_F(Extensions, AMissingStartFunctionRaisesItsError) {
    // Loading accepts a start name that nothing defines; the error comes when Extension_Initialize
    // looks it up.
    ASSERT_TRUE(LoadPackages("kvx_missing")) << gd::g_GameData.loadError;
    bool ok = true;
    EXPECT_EQ(kvtest::ErrorOf([&] { ok = Extension_Initialize(); }),
              "Could not locate initialization function kvx_missing");
}

TEST_F(Extensions, OptionsByKind) {
    ASSERT_TRUE(LoadPackages()) << gd::g_GameData.loadError;
    auto option = [](const char* name) {
        V args[] = {V("KvTest"), V(name)};
        RValue block[] = {args[0].v, args[1].v};
        V result;
        F_ExtensionGetOptionValue(result.v, nullptr, nullptr, 2, block);
        return result;
    };
    EXPECT_EQ(option("greeting").Text(), "hello");
    // The value passes through a float: 0.1f widened to double is about 0.1000000015, so a
    // comparison with the plain literal 0.1 would fail.
    EXPECT_EQ(option("rate").Num(), double(0.1f)) << "single precision";
    EXPECT_EQ(option("lower").Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(option("lower").Num(), 0) << "only \"True\" is true";
    EXPECT_EQ(option("upper").Num(), 1);
    EXPECT_EQ(option("odd").Kind(), uint32_t(VALUE_UNDEFINED));
    // The empty slot counts, so the second named package has index 2, not 1.
    EXPECT_EQ(Extension_FindName("Own"), 2);
    EXPECT_EQ(Extension_FindName("nothing"), -1);
    // By index: the empty slot 1 and indices past the table give undefined.
    V names, count, version;
    Extension_Option_GetNames(0, &names.v);
    EXPECT_EQ(names.Texts(), (std::vector<std::string>{"greeting", "rate", "lower", "upper", "odd"}));
    for (const int package : {1, 4, -1}) {
        Extension_Option_GetCount(package, &count.v);
        Extension_GetVersion(package, &version.v);
        EXPECT_EQ(count.Kind(), uint32_t(VALUE_UNDEFINED)) << package;
        EXPECT_EQ(version.Kind(), uint32_t(VALUE_UNDEFINED)) << package;
    }
}

// Records the requests the module starts.
struct FakeHttp : IHttpRequestHandler {
    std::vector<std::string> seen;
    void HttpGet(const char* url, int32_t, int32_t) override { seen.push_back(std::string("GET ") + url); }
    void HttpPost(const char* url, const char* body, int32_t, int32_t) override {
        seen.push_back(std::string("POST ") + url + " " + body);
    }
    void HttpRequest(const char* url, const char* method, const std::vector<SHttpHeader>&, const void*, size_t length,
                     int32_t, int32_t) override {
        // Keeps the length of the body, not its bytes: a PUT of four bytes ends in " 4".
        seen.push_back(std::string(method) + " " + url + " " + std::to_string(length));
    }
};

TEST_F(Extensions, EveryRunnerEntryIsReachedFromTheModule) {
    ASSERT_TRUE(LoadPackages()) << gd::g_GameData.loadError;
    FakeHttp http;
    g_pHttpRequestHandler = &http;
    RValue st{};
    st.kind = VALUE_UNDEFINED;
    // These two calls turn the undefined value into a new struct. Once structArg holds it, st can
    // be freed and the struct lives on for the tour.
    VXSetInstance(&st);
    JS_GenericObjectConstructor(st, nullptr, nullptr, 0, nullptr);
    V structArg(st);
    FREE_RValue(&st);
    V int64;
    // 2^40 = 1099511627776 needs more than 32 bits, so a conversion that cut it would show in the
    // log.
    int64.v.v64 = int64_t(1) << 40;
    int64.v.kind = VALUE_INT64;
    RValue pointer{};
    pointer.ptr = &http;
    pointer.kind = VALUE_PTR;
    exttest::ConsoleCapture capture;
    // No window in tests: the dialogs' message box records what it is given
    // (the real one is put back below).
    static std::vector<std::string> shown;
    shown.clear();
    // Between here and the restore use EXPECT, not ASSERT: an early return would leave the
    // recording function installed for later tests.
    const auto messageBox = g_DialogPlatform.messageBox;
    g_DialogPlatform.messageBox = [](const char* text) { shown.push_back(text); };
    // Taken before the tour: the new sprite is expected at the next index, which equals the old
    // count, and the count must then grow by one.
    const int sprites = int(Sprite_Number());
    // Eight arguments of different kinds go to a function declared with 0. Keep their order: the
    // module can tell them apart by position alone.
    const V log = CallModule(
        "kvx_tour", 0,
        {structArg, V::Array({V(1)}), "txt", 2.5, V::Bool(true), int64, V(pointer), "http://127.0.0.1:9/kv"});
    const std::string expected[] = {
        "strdup=dup;",
        "bool=1 float=2.5 real=2.5 int32=2 uint32=2 int64=1099511627776;",
        "ptr=1 ptrorint=1 string=txt;",
        "BOOL=1 REAL=2.5 PTR=1 INT64=1099511627776 INT32=2 hash=1;",
        "array=3 cell=9 notarray=-1;",
        "kind=1 kindname=string;",
        "freed=5;",
        "script=-1 perform=0 found=1;",
        "http=3 live=0;",
        "sprite=" + std::to_string(sprites) + ";",
        "time=1;",
        "copy=1 size=3 data=abc;",
        "write=1 missing=-1;",
        "tell=0 address=1;",
        "bundle=0 save=0;",
        "bundlename=1 savename=1;",
        "base64=1:" + Base64("xyz") + " short=0;",
        "loaddir=1 savefile=1 other=1 dir=1;",
        "saveprepend=1;",
        "keys=7 stored=2 member=1.5;",
        "structarg=1;",
        "option=1 text=hello real=0.1 version=2.0 ide=0;",
        "size=3 text=three double=2.5;",
        "contents=1:8 resize=1;",
    };
    // The parts are searched for one by one, so their order in the log does not matter. The
    // closing semicolon does: "freed=5;" cannot match "freed=55;".
    for (const std::string& part : expected)
        EXPECT_NE(log.Text().find(part), std::string::npos) << part << "\n" << log.Text();
    EXPECT_NE(capture.text.text.find("kvx tour 0\n"), std::string::npos);
    EXPECT_NE(capture.text.text.find("kvx release ok\n"), std::string::npos);
    g_DialogPlatform.messageBox = messageBox;
    EXPECT_EQ(shown, std::vector<std::string>{"kvx message"});
    // The sprite made for the module is an empty one of the sprite table;
    // the load's completion and clean-up are the sprite loader's own.
    EXPECT_EQ(int(Sprite_Number()), sprites + 1);
    // A table filled here is compared by address, which checks the two sprite entries without
    // loading a picture.
    VXRunnerInterface table{};
    FillRunnerInterface(table);
    EXPECT_EQ(table.ASYNCFunc_SpriteAdd, &ASYNCFunc_SpriteAdd);
    EXPECT_EQ(table.ASYNCFunc_SpriteCleanup, &ASYNCFunc_SpriteCleanup);
    EXPECT_EQ(http.seen, (std::vector<std::string>{"GET http://127.0.0.1:9/kv", "POST http://127.0.0.1:9/kv a=1",
                                                   "PUT http://127.0.0.1:9/kv 4"}));
    // The error entry, and the struct argument's error.
    EXPECT_EQ(kvtest::ErrorOf([&] { CallModule("kvx_fail", 0, {}); }), "kvx_fail 7");
    EXPECT_EQ(kvtest::ErrorOf([&] { CallModule("kvx_struct_arg", 0, {V::Array({V(1)})}); }),
              "Unknown Function argument 1 incorrect type (array) expecting a struct (object)");
}

}  // namespace
