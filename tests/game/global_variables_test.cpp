// Global variables: access, the declared flags, the saved-game section (round
// trip, another game, damaged sections) and the readable value dump.
#include "runtime/game/global_variables.h"

#include <string>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/game/game_startup.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/stdlib/variable_functions.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/rvalue_test_support.h"

using kvtest::OwnedValue;

namespace {

// Empty on purpose: a test compares its address with the native pointer of the method that an
// unset global yields, so it never has to run.
void F_TestBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Each test gets a freshly loaded empty game and newly initialised globals. The helpers pass
// values through the runtime's own setter, getter and save functions, so a test sees what a script
// or a saved game would.
class Globals : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        InstallRuntimeServices();
        ASSERT_TRUE(Load(kvtest::kEmptyGame));  // a game's variable tables, its slots named by the name map
        Variable_Global_Init();
        // SetUp runs before each test, but the builtin needs registering once per process, hence
        // the static flag.
        static bool registered = false;
        if (!registered) Function_Add("test_global_builtin", F_TestBuiltin, 0, false);
        registered = true;
        score = Slot("points");
        name = Slot("name");
        list = Slot("list");
        point = Slot("point");
    }
    void TearDown() override {
        Variable_Global_Free();
        GameData::TearDown();
    }
    static int Slot(const char* n) { return Code_Variable_FindAlloc_Slot_From_Name(nullptr, n); }
    // The setter takes a non-const pointer, hence the cast. Its result is dropped here, so a
    // refused write shows up only when the value is read back.
    static void Set(int id, const OwnedValue& v) {
        Variable_Global_SetVar(id, ARRAY_INDEX_NO_INDEX, const_cast<RValue*>(&v.v));
    }
    // Reading an unset global also counts as success and gives VALUE_UNSET, so the expectation
    // inside holds for slots that were never written.
    static OwnedValue Get(int id) {
        OwnedValue v;
        EXPECT_TRUE(Variable_Global_GetVar(id, ARRAY_INDEX_NO_INDEX, &v.v, false, false));
        return v;
    }
    static std::string Text(int id) {
        OwnedValue v = Get(id);
        kvtest::CaptureConsole console;
        OutputValue(&console, &v.v);
        return console.text;
    }
    // The section as bytes.
    static std::vector<uint8_t> Saved() {
        // The buffer starts empty and grows with byte alignment, so no padding enters the section
        // and the offsets used by the damage tests can be added up from the field sizes. The bytes
        // are copied out before the buffer goes away.
        IBuffer buffer(0, eBuffer_Format_Grow, 1);
        Variable_Global_Serialise(&buffer);
        return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_usedSize);
    }
    // Reads bytes back; the error raised ("" when none).
    static std::string LoadSection(const std::vector<uint8_t>& bytes, bool full, bool* restored = nullptr) {
        // The buffer has exactly the size of the bytes and cannot grow, so a truncated section
        // really ends at its cut.
        IBuffer buffer(int(bytes.size()), eBuffer_Format_Fixed, 1);
        if (!bytes.empty()) std::memcpy(buffer.m_pData, bytes.data(), bytes.size());
        // Stays false when the load raises an error before returning, so such a load is reported
        // as not restored.
        bool ok = false;
        const std::string error = kvtest::ErrorOf([&] { ok = Variable_Global_DeSerialise(&buffer, full); });
        if (restored) *restored = ok;
        return error;
    }
    // Overwrites four bytes in place and never extends the vector, so at + 4 must not exceed its
    // size. Copying the bytes also makes any offset usable, aligned or not.
    static void PutS32(std::vector<uint8_t>& bytes, size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }

    int score = 0, name = 0, list = 0, point = 0;
};

}  // namespace

TEST_F(Globals, SetGetAndAttributes) {
    Set(score, 12.0);
    EXPECT_EQ(Get(score).v.val, 12.0);
    EXPECT_EQ(g_pGlobal->InternalReadVXVar(score)->flags, 7u) << "a new global is an ordinary member";
    // 5 differs from the default 7, so a setter that rewrote the attributes along with the value
    // would be noticed.
    g_pGlobal->InternalReadVXVar(score)->flags = 5;
    Set(score, 13.0);
    EXPECT_EQ(g_pGlobal->InternalReadVXVar(score)->flags, 5u) << "an existing cell keeps its attributes";
    // Elements, and prepare-array turning a scalar into an array.
    OwnedValue three(3.0);
    // The global holds no array yet: writing index 2 creates one and fills indices 0 and 1 with 0.
    Variable_Global_SetVar(list, 2, &three.v);
    EXPECT_EQ(Text(list), "{ 0 ,0 ,3 }");
    OwnedValue element;
    EXPECT_TRUE(Variable_Global_GetVar(list, 2, &element.v, false, false));
    EXPECT_EQ(element.v.val, 3.0);
    OwnedValue prepared;
    // The fourth argument asks for the array preparation. The global holds the scalar 13 at this
    // point, yet the read hands back an array.
    EXPECT_TRUE(Variable_Global_GetVar(score, ARRAY_INDEX_NO_INDEX, &prepared.v, true, false));
    EXPECT_EQ(KindOf(&prepared.v), VALUE_ARRAY);
    // The variable built-ins take the same path.
    OwnedValue args[2] = {OwnedValue("name"), OwnedValue("kvl")};
    RValue unused;
    SetUndefined(&unused);
    // The function gets a pointer to the first RValue and a count of 2, so it reaches the second
    // argument by stepping one RValue. That works only while OwnedValue has no members besides v.
    F_VariableGlobalSet(unused, nullptr, nullptr, 2, &args[0].v);
    EXPECT_EQ(Text(name), "\"kvl\"");
}

TEST_F(Globals, UnsetGlobalNamedLikeABuiltinReadsAsItsMethod) {
    // This allocates the slot without storing a value, so the read below has to fall back on the
    // builtin of the same name.
    const int id = Slot("test_global_builtin");
    OwnedValue v = Get(id);
    ASSERT_EQ(KindOf(&v.v), VALUE_OBJECT);
    // The kind must be known before the object is cast to CScriptRef below, so a mismatch ends the
    // test here.
    ASSERT_EQ(v.v.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(static_cast<CScriptRef*>(v.v.pObj)->m_pNativeFunc, &F_TestBuiltin);
    OwnedValue none = Get(Slot("no_builtin_has_this_name"));
    EXPECT_EQ(KindOf(&none.v), VALUE_UNSET);
    Set(id, 1.0);
    EXPECT_EQ(Get(id).v.val, 1.0) << "a set global is its value";
    EXPECT_FALSE([] {
        // The global object is put back before the lambda returns, because TearDown and later
        // tests still need it.
        VXObjectBase* keep = g_pGlobal;
        g_pGlobal = nullptr;
        RValue r;
        SetUndefined(&r);
        const bool read = Variable_Global_GetVar(100000, ARRAY_INDEX_NO_INDEX, &r, false, false);
        g_pGlobal = keep;
        return read;
    }()) << "no global object: nothing to read";
}

TEST_F(Globals, DeclaredFlags) {
    EXPECT_EQ(Variable_Global_DeclaredCount(), 10000);
    // Flag n belongs to id 100000 + n. With 10000 flags the table covers 100000 to 109999; 99999
    // and 110000 lie just outside it, and the far values check that the index is bounded on both
    // sides.
    for (int id : {-1, 0, 99999, 100000, 109999, 110000, 2000000000}) EXPECT_FALSE(Variable_Global_Declared(id)) << id;
    // A saved game is what sets them: flags 1 and 3 of 4.
    std::vector<uint8_t> bytes = Saved();
    const size_t flagsAt = 4;
    // A section starts with the count of global names, then the flag count, then four bytes per
    // flag, then the variables. The first word is kept so that the section still matches this
    // game.
    std::vector<uint8_t> section(bytes.begin(), bytes.begin() + 4);
    const int32_t flags[] = {4, 0, 1, 0, 1};
    section.insert(section.end(), reinterpret_cast<const uint8_t*>(flags), reinterpret_cast<const uint8_t*>(flags + 5));
    // Skips the saved flag count and its 10000 flags, 4 + 4 + 40000 = 40008 bytes in all, and
    // appends the variables unchanged behind the shorter table.
    section.insert(section.end(), bytes.begin() + flagsAt + 4 + 4 * 10000, bytes.end());
    EXPECT_EQ(LoadSection(section, true), "");
    EXPECT_EQ(Variable_Global_DeclaredCount(), 4);
    EXPECT_TRUE(Variable_Global_Declared(100001));
    EXPECT_TRUE(Variable_Global_Declared(100003));
    EXPECT_FALSE(Variable_Global_Declared(100002));
    EXPECT_FALSE(Variable_Global_Declared(100004)) << "beyond the table";
}

TEST_F(Globals, TheGameStartSizesTheFlags) {
    // With the count brought down to 0 first, the 10000 seen at the end can only come from
    // PrepareGame and not from the fixture's own initialisation.
    Variable_Global_Free();
    EXPECT_EQ(Variable_Global_DeclaredCount(), 0);
    ASSERT_TRUE(GameData::Load(R"({"code_names": [], "objects": [{"name": "ball"}]})"))
        << gamedata::g_GameData.loadError;
    ASSERT_TRUE(gamedata::PrepareGame());
    EXPECT_EQ(Variable_Global_DeclaredCount(), 10000);
}

TEST_F(Globals, SectionRoundTrip) {
    Set(score, 2.5);
    Set(name, "ada");
    Set(list, OwnedValue::Array({1.0, OwnedValue::Array({"x", OwnedValue::Bool(true)})}));
    Set(point, OwnedValue(rvtest::ObjValue(rvtest::NewStruct())));
    const std::vector<uint8_t> bytes = Saved();
    // The struct is left out because an object's text contains an address; it is compared by
    // pointer further down.
    const std::string before = Text(score) + Text(name) + Text(list);

    Set(score, 0.0);
    Set(name, "changed");
    // The array is replaced by a number, so the restore has to bring back the kind as well as the
    // contents.
    Set(list, 0.0);
    VXObjectBase* structNow = Get(point).v.pObj;
    bool restored = false;
    EXPECT_EQ(LoadSection(bytes, false, &restored), "");
    EXPECT_TRUE(restored);
    EXPECT_EQ(Text(score) + Text(name) + Text(list), before);
    EXPECT_EQ(Get(point).v.pObj, structNow) << "without full, stored objects are left as they are";
    EXPECT_EQ(Saved(), bytes) << "the restored globals save to the same bytes";

    // The same bytes are loaded again, now with full set, so that flag alone accounts for the
    // different treatment of the struct.
    EXPECT_EQ(LoadSection(bytes, true), "");
    OwnedValue restoredPoint = Get(point);
    EXPECT_EQ(KindOf(&restoredPoint.v), VALUE_UNDEFINED) << "with full, an object without its object is undefined";
}

TEST_F(Globals, AnotherGameIsRefused) {
    Set(score, 1.0);
    std::vector<uint8_t> bytes = Saved();
    Set(score, 2.0);
    // The first word is compared with the number of global names of the running game; one more is
    // enough for a mismatch.
    PutS32(bytes, 0, g_VarNamesGlobal.count + 1);
    // Starts as true, so the false expected below must have been written by the load.
    bool restored = true;
    EXPECT_EQ(LoadSection(bytes, true, &restored), "Save game format has changed");
    EXPECT_FALSE(restored);
    EXPECT_EQ(Get(score).v.val, 2.0) << "nothing restored";
}

TEST_F(Globals, AnotherVariableCountRestoresAllTheSame) {
    Set(score, 1.0);
    const std::vector<uint8_t> bytes = Saved();
    Set(score, 2.0);
    // Adds a variable after the save, so the live count is one above the stored one. The message
    // is the same as for another game, but here the values are restored; only the value of score
    // tells the two outcomes apart.
    Set(name, "one more");
    EXPECT_EQ(LoadSection(bytes, true), "Save game format has changed");
    EXPECT_EQ(Get(score).v.val, 1.0);
}

// Every cut of a good section, and sections with impossible fields, stop
// with a clear error and change nothing.
TEST_F(Globals, DamagedSectionsChangeNothing) {
    Set(score, 1.0);
    Set(list, OwnedValue::Array({"a", 2.0}));
    const std::vector<uint8_t> good = Saved();
    // The saved score is 1 and the live one is 5, so even a partly applied section would show.
    Set(score, 5.0);
    const size_t countAt = 4 + 4 + 4 * 10000;  // the variable count word
    // The first variable record starts with its id, followed by the kind word at firstId + 4.
    const size_t firstId = countAt + 4;
    // Works on a copy of the good section, so each case has exactly one wrong word.
    auto with = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        PutS32(b, at, v);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // The counts include negative ones and ones whose byte size does not fit in 32 bits:
    // 0x7FFFFFFF flags of four bytes need almost 8 GB.
    const std::vector<Case> cases = {
        {"empty", {}, "Saved game is damaged: the global variable section is empty"},
        {"flag count negative", with(4, -1),
         "Saved game is damaged: the declared-flag count exceeds the section in the global variable section"},
        {"flag count too large", with(4, 0x7FFFFFFF),
         "Saved game is damaged: the declared-flag count exceeds the section in the global variable section"},
        {"variable count too large", with(countAt, 1 << 28),
         "Saved game is damaged: the variable count exceeds the section in the global variable section"},
        {"variable count negative", with(countAt, -5),
         "Saved game is damaged: the variable count exceeds the section in the global variable section"},
        {"id of no global", with(firstId, 5),
         "Saved game is damaged: a variable id is not a global variable's in the global variable section"},
        {"negative id", with(firstId, -1),
         "Saved game is damaged: a variable id is not a global variable's in the global variable section"},
        {"id past the slots", with(firstId, VX_LAST_VARIABLE_SLOT + 1),
         "Saved game is damaged: a variable id is not a global variable's in the global variable section"},
        {"largest id", with(firstId, 0x7FFFFFFF),
         "Saved game is damaged: a variable id is not a global variable's in the global variable section"},
        {"unknown kind", with(firstId + 4, 0x26),
         "Saved game is damaged: a variable's value has an unknown kind in the global variable section"},
    };
    // The globals are not reset between cases; every case relies on the one before it having
    // changed nothing.
    for (const Case& c : cases) {
        EXPECT_EQ(LoadSection(c.bytes, true), c.error) << c.what;
        EXPECT_EQ(Get(score).v.val, 5.0) << c.what;
        EXPECT_EQ(Variable_Global_DeclaredCount(), 10000) << c.what;
    }
    // Every cut outside the run of 10000 flags, and some inside it.
    for (size_t cut = 1; cut<good.size(); cut += cut> 8 && cut + 8 < countAt ? 997 : 1) {
        const std::vector<uint8_t> part(good.begin(), good.begin() + cut);
        const std::string error = LoadSection(part, true);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the message begins with this text.
        EXPECT_EQ(error.rfind("Saved game is damaged: ", 0), 0u) << "cut at " << cut << ": " << error;
        EXPECT_EQ(Get(score).v.val, 5.0) << cut;
    }
}

TEST_F(Globals, AnIdWithNoCellIsNotWritten) {
    // The object's map has no cell for the largest id: the write fails
    // instead of going through a null cell, and the read finds nothing.
    OwnedValue one = 1.0;
    EXPECT_FALSE(Variable_Global_SetVar(0x7FFFFFFF, ARRAY_INDEX_NO_INDEX, &one.v));
    OwnedValue read;
    EXPECT_FALSE(Variable_Global_GetVar(0x7FFFFFFF, ARRAY_INDEX_NO_INDEX, &read.v, false, false));
    // A high id within the slots can still be written, so the refusal above is not a refusal of
    // every large or unused id.
    EXPECT_TRUE(Variable_Global_SetVar(VX_LAST_VARIABLE_SLOT - 3, ARRAY_INDEX_NO_INDEX, &one.v));
}

TEST_F(Globals, OutputValueTexts) {
    std::vector<OwnedValue> forty;
    OwnedValue big = OwnedValue::Array({});
    for (int i = 0; i < 40; ++i) {
        OwnedValue e{double(i)};
        SET_RValue_Array(&big.v, &e.v, nullptr, i);
    }
    // These kinds are set by writing the fields directly. The value needs more than 32 bits, so
    // printing it through a narrower type would give another number.
    OwnedValue int64;
    int64.v.v64 = -5000000000LL;
    int64.v.kind = VALUE_INT64;
    OwnedValue unset;
    unset.v.kind = VALUE_UNSET;
    OwnedValue vec;
    vec.v.kind = VALUE_VEC3;
    OwnedValue iterator;
    iterator.v.kind = VALUE_ITERATOR;
    // Only the first 30 of the 40 elements, 0 to 29, are printed; the dots stand for the rest.
    std::string bigText = "{ 0";
    for (int i = 1; i < 30; ++i) bigText += " ," + std::to_string(i);
    bigText += " ...  }";
    // Whole numbers print without decimals and others with six. An empty array shows two spaces
    // because the opening and the closing brace each bring their own.
    const std::vector<std::pair<OwnedValue, std::string>> cases = {
        {2.0, "2"},
        {2.5, "2.500000"},
        {-7.0, "-7"},
        {"text", "\"text\""},
        {OwnedValue(), "undefined"},
        {OwnedValue::Bool(true), "true"},
        {OwnedValue::Bool(false), "false"},
        {int64, "-5000000000"},
        {unset, "unset"},
        {vec, "UNKNOWN TYPE!!!"},
        {iterator, "iterator"},
        {OwnedValue::Array({}), "{  }"},
        {OwnedValue::Array({1.0, OwnedValue::Array({"a", 0.5})}), "{ 1 ,{ \"a\" ,0.500000 } }"},
        {big, bigText},
    };
    for (const auto& [value, text] : cases) {
        kvtest::CaptureConsole console;
        OutputValue(&console, &value.v);
        EXPECT_EQ(console.text, text);
    }
}

TEST_F(Globals, OutputValueWritesARecursiveArrayOnce) {
    OwnedValue outer = OwnedValue::Array({1.0});
    OwnedValue inner = OwnedValue::Array({2.0});
    // outer = [1, inner, outer]; inner = [2, outer]
    SET_RValue_Array(&inner.v, &outer.v, nullptr, 1);
    SET_RValue_Array(&outer.v, &inner.v, nullptr, 1);
    // Arrays are held by reference, so the outer array reached through inner is this same one,
    // including the elements added after inner was linked to it.
    SET_RValue_Array(&outer.v, &outer.v, nullptr, 2);
    kvtest::CaptureConsole console;
    OutputValue(&console, &outer.v);
    // The marker replaces an array that is already being written: once inside inner, where outer
    // is still open, and once for outer's own last element.
    EXPECT_EQ(console.text, "{ 1 ,{ 2 ,[[recursive array]] } ,[[recursive array]] }");
    // An object prints its class.
    OwnedValue s(rvtest::ObjValue(rvtest::NewStruct()));
    kvtest::CaptureConsole objectConsole;
    OutputValue(&objectConsole, &s.v);
    // The address differs between runs, so only the fixed start of the text is looked for.
    EXPECT_NE(objectConsole.text.find("[[Object 0x"), std::string::npos) << objectConsole.text;
}
