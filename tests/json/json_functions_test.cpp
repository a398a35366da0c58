// JSON built-ins: registration in the file area, argument handling, results
// and script errors.
#include "tests/json/json_test_support.h"
#include "tests/support/loaded_game.h"

#include <vector>

#include "runtime/io/file_functions.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/registry.h"

using namespace jsontest;

namespace {

// Calls a registered built-in by its script name.
Value Call(const char* name, std::vector<Value> args = {}) { return kvtest::CallBuiltin(name, args); }

int IndexOf(const char* name) {
    int index = -1;
    Code_Function_Find(name, &index);
    return index;
}

std::vector<std::string> g_keys;
void Recorder(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    g_keys.push_back(RValueText(&args[0]));
    COPY_RValue(&result, &args[1]);
}

class JsonBuiltins : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The variable tables and the slot names of a game, and the global
        // object the load's link steps make.
        ASSERT_TRUE(kvtest::LoadLinkedGame());
        InstallRuntimeServices();
        static bool registered = false;
        if (!registered) {
            InitFileFunctions();
            registered = true;
        }
    }
    static void TearDownTestSuite() { kvtest::UnloadGame(); }
    void SetUp() override { g_keys.clear(); }
};

TEST_F(JsonBuiltins, Registration_InTheFileAreaSlot) {
    const int first = IndexOf("json_encode");
    ASSERT_GE(first, 0);
    EXPECT_EQ(first, IndexOf("http_set_connect_timeout") + 1);
    EXPECT_EQ(IndexOf("json_decode"), first + 1);
    EXPECT_EQ(IndexOf("json_stringify"), first + 2);
    EXPECT_EQ(IndexOf("json_parse"), first + 3);
    EXPECT_EQ(IndexOf("zip_unzip"), first + 4);
    const int counts[] = {-1, 1, -1, 1};
    for (int i = 0; i < 4; ++i) {
        const char* name = nullptr;
        void* fn = nullptr;
        int argc = 0;
        Code_Function_GET_the_function(first + i, &name, &fn, &argc);
        EXPECT_EQ(argc, counts[i]) << name;
    }
}

TEST_F(JsonBuiltins, EncodeDecode_MapHandles) {
    Value map = Call("json_decode", {R"({"a":1,"list":[1,"x"]})"});
    ASSERT_EQ(map.Kind(), VALUE_REF);
    EXPECT_EQ(uint32_t(uint64_t(map.v.v64) >> 32), DS_TAG_MAP);
    const int index = int32_t(map.v.v64);
    EXPECT_TRUE(themaps.Live(index));

    const std::string text = Call("json_encode", {map}).Text();
    EXPECT_EQ(Python("import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))", text),
              "{\"a\": 1.0, \"list\": [1.0, \"x\"]}");
    EXPECT_EQ(Call("json_encode", {double(index)}).Text(), text) << "a plain number names the map too";
    EXPECT_NE(Call("json_encode", {map, 1.0}).Text().find("\n  "), std::string::npos) << "pretty";

    Value listRef;
    DS_SetHandle(&listRef.v, DS_TAG_LIST, index);
    EXPECT_EQ(Call("json_encode", {listRef}).Text(), "") << "a list reference names no map";
    EXPECT_EQ(Call("json_encode", {Value()}).Text(), "");
    EXPECT_EQ(Call("json_encode").Text(), "");
    DS_DestroyMap(index);
    EXPECT_EQ(Call("json_encode", {map}).Text(), "") << "destroyed";

    // json_decode never fails: bad text and non-texts give "default".
    for (Value arg : {Value("{bad"), Value(7.5), Value()}) {
        Value m = Call("json_decode", {arg});
        ASSERT_EQ(m.Kind(), VALUE_REF);
        const int i = int32_t(m.v.v64);
        const RValue* d = MapGet(i, "default");
        ASSERT_NE(d, nullptr);
        if (arg.Kind() == VALUE_STRING)
            EXPECT_STREQ(RValueText(d), "{bad");
        else
            EXPECT_EQ(d->val, arg.Kind() == VALUE_REAL ? 7.5 : 0.0);
        DS_DestroyMap(i);
    }
}

TEST_F(JsonBuiltins, Stringify_ArgumentsAndErrors) {
    EXPECT_EQ(ErrorOf([] { Call("json_stringify"); }), "json_stringify expects a parameter");
    EXPECT_EQ(Call("json_stringify", {2.0}).Text(), "2.0");
    Value arr = NewArray(1);
    SetElement(arr, 0, Value("a/b").v);
    EXPECT_EQ(Call("json_stringify", {arr}).Text(), R"(["a\/b"])");
    EXPECT_EQ(Call("json_stringify", {arr, 1.0}).Text(), "[\n  \"a\\/b\"\n]");

    Value filter = Method(Recorder);
    EXPECT_EQ(Call("json_stringify", {arr, 0.0, filter}).Text(), R"(["a\/b"])");
    EXPECT_EQ(g_keys, (std::vector<std::string>{"", "0"}));
    g_keys.clear();
    Call("json_stringify", {arr, 0.0, Value("not a function")});
    Call("json_stringify", {arr, filter});  // the filter is the third argument only
    EXPECT_TRUE(g_keys.empty());
}

TEST_F(JsonBuiltins, Parse_ArgumentsAndErrors) {
    EXPECT_EQ(ErrorOf([] { Call("json_parse", {5.0}); }), "json_parse : expects a string argument");
    EXPECT_EQ(ErrorOf([] { Call("json_parse"); }), "json_parse : expects a string argument");
    EXPECT_EQ(ErrorOf([] { Call("json_parse", {"[1,]x"}); }), "JSON parse error : extra characters at the end of JSON");
    EXPECT_EQ(ErrorOf([] { Call("json_parse", {"{\"a\":}"}); }), "JSON parse error : unexpected character");
    EXPECT_EQ(ErrorOf([] { Call("json_parse", {""}); }), "JSON parse error : unexpected end of data");

    Value reviver = Method(Recorder);
    Value v = Call("json_parse", {"[1,2,3]", reviver});
    ASSERT_EQ(v.Kind(), VALUE_ARRAY);
    EXPECT_EQ(v.v.pRefArray->length, 3);
    EXPECT_EQ(g_keys, (std::vector<std::string>{"2", "1", "0", ""}));

    EXPECT_EQ(Call("json_parse", {R"("@@nan$$")", Value(), 1.0}).Text(), "@@nan$$") << "markers kept";
    EXPECT_EQ(Call("json_parse", {R"("@@nan$$")", Value(), 0.0}).Kind(), VALUE_REAL);
    Value noText;
    noText.v.kind = VALUE_STRING;  // a string value without a holder
    EXPECT_EQ(Call("json_parse", {noText}).Kind(), VALUE_UNDEFINED);
}

TEST_F(JsonBuiltins, ErrorReport_PrettyJsonOfAThrownValue) {
    ASSERT_NE(g_ErrorServices.jsonEncode, nullptr);
    VXObjectBase* s = NewStruct();
    s->Add("message", "bad", 7);
    std::string text;
    g_ErrorServices.jsonEncode(Object(s), &text);
    EXPECT_EQ(text, "{\n  \"message\":\"bad\"\n}");
}

}  // namespace
