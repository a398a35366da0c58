// Variables by id on objects and targets: reads and writes by self, other,
// all, noone, global, object index and instance id over instances of objects
// from a data file, deactivated and destroyed instances, built-ins and their
// refusals, prototypes and properties, managed objects, and the variable
// built-ins and `with` reaching the same instances.
#include "runtime/game/variable_access.h"

#include <string>
#include <vector>

#include "runtime/game/builtin_variables.h"
#include "runtime/game/object_iterator.h"
#include "runtime/game/with_iterator.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/stdlib/variable_functions.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/rvalue_test_support.h"

using kvtest::OwnedValue;

namespace {

// Built-ins of the table: "x" (per-instance, writable), "id" (per-instance,
// read-only), "argument_count" (global, read-only), "lives" (global, writable).
int Builtin(const char* name) { return Variable_BuiltIn_Find(name); }

// Reads the global built-in with no object at all. The value is set to undefined first because a
// fresh RValue has no defined kind.
double Lives() {
    RValue v;
    SetUndefined(&v);
    Variable_GetBuiltIn_Direct(nullptr, Builtin("lives"), ARRAY_INDEX_NO_INDEX, &v);
    return v.val;
}

// The order of the objects fixes their indices, and the enum below must follow it. red_ball is a
// child of ball, so targeting ball reaches both.
constexpr const char* kGame = R"({
  "code_names": [],
  "objects": [{"name": "ball"}, {"name": "red_ball", "parent": "ball"}, {"name": "wall"}, {"name": "ghost"}]
})";
enum { BALL, RED_BALL, WALL, GHOST };

constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;

// Loads the four objects and looks up the variable ids the tests use. Instances are then made with
// Add, which marks each one so that a read shows who answered.
class VariableAccess : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        ASSERT_TRUE(Load(kGame)) << gamedata::g_GameData.loadError;
        InstallRuntimeServices();
        // Looking a name up allocates a slot the first time and gives the same slot afterwards, so
        // Score can repeat the lookup and still reach this variable.
        score = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "points");
        kX = Builtin("x");
        kId = Builtin("id");
        kArgumentCount = Builtin("argument_count");
        kLives = Builtin("lives");
    }
    void TearDown() override {
        // These switches are global and ManagedObjects ends with the guard raised, so without the
        // reset a later test's writes could be refused.
        g_enableManagedObjects = false;
        g_nManagedObjectGuard = 0;
        GameData::TearDown();
    }
    // An instance in the room with `score` set to its id.
    CInstance* Add(int object, uint32_t flags = 0x4) {
        CInstance* inst = Make(object, flags);
        // The position and the variable both derive from the id, so instances start out with
        // different values. An id of 100002, for example, gives an x of 2.
        inst->i_x = inst->i_id % 1000;
        OwnedValue v(double(inst->i_id));
        Variable_SetValue_Direct(inst, score, kNoIndex, &v.v);
        return inst;
    }
    // Returns the object's own number, or -1 when the variable holds something that is not a real.
    static double Score(VXObjectBase* obj) {
        OwnedValue v;
        EXPECT_TRUE(
            Variable_GetValue_Direct(obj, Code_Variable_FindAlloc_Slot_From_Name(nullptr, "points"), kNoIndex, &v.v));
        return KindOf(&v.v) == VALUE_REAL ? v.v.val : -1;
    }

    int score = 0;  // a user variable, "points"
    int kX = -1, kId = -1, kArgumentCount = -1, kLives = -1;
};

// What a read with errors gave: the value as text, and the error.
struct ReadResult {
    bool ok;
    std::string value;
    std::string error;
};

// Numbers are cut to whole ones, so -5.0 becomes "-5". Strings are quoted, which keeps the text
// "undefined" apart from the undefined value.
std::string Show(const RValue& v) {
    switch (KindOf(&v)) {
    case VALUE_REAL:
        return std::to_string(int64_t(v.val));
    case VALUE_UNDEFINED:
        return "undefined";
    case VALUE_UNSET:
        return "unset";
    case VALUE_STRING:
        return "\"" + rvtest::Text(v) + "\"";
    default:
        return "kind " + std::to_string(KindOf(&v));
    }
}

// The output starts as the text "untouched", so that text in the result proves the read wrote
// nothing. ok starts as false and stays so if an error leaves the read before it returns.
ReadResult ReadWithErrors(const std::function<bool(RValue*)>& read) {
    OwnedValue v("untouched");
    bool ok = false;
    const std::string error = kvtest::ErrorOf([&] { ok = read(&v.v); });
    return {ok, Show(v.v), error};
}

}  // namespace

TEST_F(VariableAccess, ReadByTarget) {
    // The order of creation matters. The deactivated red_ball comes before the active one, so a
    // read that failed to skip it would return its id and not b's.
    CInstance* a = Add(BALL);
    CInstance* off = Add(RED_BALL, 0x4 | 0x2);  // deactivated
    CInstance* b = Add(RED_BALL);
    CInstance* marked = Add(WALL, 0x4 | 0x1);  // destroyed this step
    CInstance* gone = Add(WALL);
    // The id is copied first, because the instance cannot be read after the delete.
    const int goneId = gone->i_id;
    delete gone;
    OwnedValue g(-5.0);
    Variable_SetValue_Direct(g_pGlobal, score, kNoIndex, &g.v);
    const std::string untouched = "\"untouched\"";
    const std::string unknown = std::to_string(kNoIndex);
    struct Case {
        const char* what;
        int target;
        ReadResult expected;
    };
    // A missed instance id and a missed object index differ: the id returns true, leaves the
    // output alone and is silent, while the object index returns false with an error. An id also
    // reaches a deactivated instance, which an object index skips. The targets -1 and -7 are
    // refused here, since this form is given no self to resolve them with.
    const std::vector<Case> cases = {
        {"instance id", a->i_id, {true, std::to_string(a->i_id), ""}},
        {"deactivated instance by id", off->i_id, {true, std::to_string(off->i_id), ""}},
        {"marked instance by id", marked->i_id, {true, untouched, ""}},
        {"destroyed instance id", goneId, {true, untouched, ""}},
        {"object: first active of it or a descendant", BALL, {true, std::to_string(a->i_id), ""}},
        {"child object skips its deactivated one", RED_BALL, {true, std::to_string(b->i_id), ""}},
        {"object with only a marked instance",
         WALL,
         {false, untouched, "Unable to find any instance for object index '2' name 'wall'"}},
        {"object without instances",
         GHOST,
         {false, untouched, "Unable to find any instance for object index '3' name 'ghost'"}},
        {"no such object",
         77,
         {false, untouched, "Unable to find any instance for object index '77' name '<undefined>'"}},
        {"all: the room's first active", -3, {true, std::to_string(a->i_id), ""}},
        {"noone", -4, {true, "undefined", ""}},
        {"global", -5, {true, "-5", ""}},
        {"self as a number",
         -1,
         {false, untouched, "Variable Get -1 (" + std::to_string(score) + ", " + unknown + ")"}},
        {"unknown special target",
         -7,
         {false, untouched, "Variable Get -7 (" + std::to_string(score) + ", " + unknown + ")"}},
    };
    for (const Case& c : cases) {
        const ReadResult r =
            ReadWithErrors([&](RValue* out) { return VXKVL_Variable_GetValue(c.target, score, kNoIndex, out); });
        EXPECT_EQ(r.ok, c.expected.ok) << c.what;
        EXPECT_EQ(r.value, c.expected.value) << c.what;
        EXPECT_EQ(r.error, c.expected.error) << c.what;
    }
    // Without a room, all reads nothing and says nothing.
    m_running.Stop();
    EXPECT_EQ(ReadWithErrors([&](RValue* out) { return VXKVL_Variable_GetValue(-3, score, kNoIndex, out); }).error, "");
}

TEST_F(VariableAccess, ReadByTargetValueSelfAndOther) {
    CInstance* self = Add(BALL);
    CInstance* other = Add(WALL);
    VXObjectBase* s = rvtest::NewStruct();
    OwnedValue seven(7.0);
    Variable_SetValue_Direct(s, score, kNoIndex, &seven.v);
    struct Case {
        const char* what;
        RValue target;
        std::string value;
    };
    // With self and other passed in, -1 and -2 do resolve, and they may come as a real or as a
    // 32-bit integer. A value that holds an instance or a struct is used directly, with no lookup
    // by index.
    const std::vector<Case> cases = {
        {"self", rvtest::Real(-1), std::to_string(self->i_id)},
        {"other", rvtest::Int32(-2), std::to_string(other->i_id)},
        {"instance value", rvtest::ObjValue(other), std::to_string(other->i_id)},
        {"struct value", rvtest::ObjValue(s), "7"},
        {"object index", rvtest::Real(WALL), std::to_string(other->i_id)},
        {"a string does nothing", OwnedValue("x").v, "\"untouched\""},
    };
    for (const Case& c : cases) {
        OwnedValue out("untouched");
        VXKVL_ErrCheck_Variable_GetValue(c.target, score, kNoIndex, &out.v, self, other);
        EXPECT_EQ(Show(out.v), c.value) << c.what;
    }
    // Struct self: read as an object.
    OwnedValue out;
    // Here self is the struct and not an instance, so -1 must give the struct's 7.
    VXKVL_ErrCheck_Variable_GetValue(rvtest::Real(-1), score, kNoIndex, &out.v, s, other);
    EXPECT_EQ(out.v.val, 7.0);
    // An object without the variable names it.
    OwnedValue missing;
    char expected[96];
    std::snprintf(expected, sizeof expected, "Unable to get variable missing_var from object %p\n",
                  static_cast<void*>(s));
    // Allocating the slot gives the name an id without giving any object a cell, so the read fails
    // on the object and the message can still name the variable.
    const int missingVar = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "missing_var");
    EXPECT_EQ(kvtest::ErrorOf([&] { VXKVL_Variable_GetValue(rvtest::ObjValue(s), missingVar, kNoIndex, &missing.v); }),
              expected);
}

TEST_F(VariableAccess, InterpreterReadSetsTheNotFoundFlag) {
    CInstance* a = Add(BALL);
    OwnedValue v;
    EXPECT_TRUE(Variable_GetValue(a->i_id, score, kNoIndex, &v.v));
    EXPECT_FALSE(g_fInstanceNotFound);
    // This form is stricter than the one above: noone and global fail here too, where the other
    // gives undefined and the global's value. Every one of these failures leaves the flag set.
    for (int target : {int(GHOST), -1, -2, -4, -5, 123456}) {
        EXPECT_FALSE(Variable_GetValue(target, score, kNoIndex, &v.v)) << target;
        EXPECT_TRUE(g_fInstanceNotFound) << target;
    }
    EXPECT_TRUE(Variable_GetValue(-3, score, kNoIndex, &v.v));
    // Pending lists: an object change and an activation of the object.
    CInstance* changing = testtables::CreateInstance(0, 0, m_nextId++, WALL, false);
    g_InstanceChangeArray.push_back(changing);
    OwnedValue one(1.0);
    Variable_SetValue_Direct(changing, score, kNoIndex, &one.v);
    EXPECT_TRUE(Variable_GetValue_OBJTYPE(WALL, score, kNoIndex, &v.v));
    EXPECT_EQ(v.v.val, 1.0);
}

TEST_F(VariableAccess, IndexOutOfRangeReportsTheIndex) {
    CInstance* a = Add(BALL);
    OwnedValue list = OwnedValue::Array({1.0, 2.0});
    Variable_SetValue_Direct(a, score, kNoIndex, &list.v);
    OwnedValue v;
    // The list has two entries and index 5 is asked for. The message gives the index, the length,
    // the target and the variable's slot number, not its name.
    EXPECT_EQ(kvtest::ErrorOf([&] { VXKVL_Variable_GetValue(a->i_id, score, 5, &v.v); }),
              "Variable Index [5] out of range [2] - " + std::to_string(a->i_id) + "." + std::to_string(score) + "(" +
                  std::to_string(score) + ",5)");
}

TEST_F(VariableAccess, WritesWithBuiltinsByTarget) {
    CInstance* a = Add(BALL);
    CInstance* b = Add(RED_BALL);
    CInstance* off = Add(BALL, 0x4 | 0x2);
    CInstance* w = Add(WALL);
    // Writes one number and returns the error text, which is empty when the write went through or
    // was silently ignored.
    auto write = [&](int target, int id, double value) {
        OwnedValue v(value);
        return kvtest::ErrorOf([&] { Variable_SetValue(target, id, kNoIndex, &v.v); });
    };
    // Object 0: the setter runs on the two active instances only.
    EXPECT_EQ(write(BALL, kX, 50), "");
    EXPECT_EQ(a->i_x, 50);
    EXPECT_EQ(b->i_x, 50);
    EXPECT_NE(off->i_x, 50);
    // All, and one id.
    EXPECT_EQ(write(-3, score, 9), "");
    // The three active instances hold 9 each, which makes 27. The sum would differ if one of them
    // had been missed.
    EXPECT_EQ(Score(a) + Score(b) + Score(w), 27);
    EXPECT_EQ(Score(off), off->i_id) << "deactivated: not in the room's active set";
    EXPECT_EQ(write(w->i_id, score, 4), "");
    EXPECT_EQ(Score(w), 4);
    // A deactivated instance counts as met: no error, nothing written.
    b->m_Instflags |= 0x2;
    a->m_Instflags |= 0x2;
    EXPECT_EQ(write(BALL, score, 1), "");
    EXPECT_EQ(Score(a), 9);
    // Nothing to write to.
    EXPECT_EQ(write(GHOST, score, 1), "Unable to find any instance for object index '3' name 'ghost'");
    // A write names an unknown object "(null)", where the read above says "<undefined>". For
    // 123456 the message has no name part at all.
    EXPECT_EQ(write(99, score, 1), "Unable to find any instance for object index '99' name '(null)'");
    EXPECT_EQ(write(123456, score, 1), "Unable to find any instance for object index '123456'");
    EXPECT_EQ(write(-2, score, 1), "") << "other negative targets: nothing";
    // The value form.
    OwnedValue v(11.0);
    // A target given as a value may hold the instance itself. A string is no target, and the write
    // returns false.
    EXPECT_TRUE(Variable_SetValue(rvtest::ObjValue(w), score, kNoIndex, &v.v));
    EXPECT_EQ(Score(w), 11);
    EXPECT_FALSE(Variable_SetValue(OwnedValue("w").v, score, kNoIndex, &v.v));
}

TEST_F(VariableAccess, CompiledWritesOfUserVariables) {
    CInstance* a = Add(BALL);
    CInstance* b = Add(RED_BALL);
    CInstance* off = Add(BALL, 0x4 | 0x2);
    // This red_ball is only in the change list, yet a write by object must reach it along with the
    // instances in the room.
    CInstance* changing = testtables::CreateInstance(0, 0, m_nextId++, RED_BALL, false);
    g_InstanceChangeArray.push_back(changing);
    // The variable is new, so no instance has a cell for it. A cell that exists after the write
    // proves the instance was reached, and a null one proves it was passed over.
    const int hits = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "hits");
    OwnedValue v(5.0);
    EXPECT_TRUE(VXKVL_Variable_SetValue(BALL, hits, kNoIndex, &v.v));
    for (CInstance* inst : {a, b, changing}) EXPECT_NE(inst->InternalReadVXVar(hits), nullptr);
    EXPECT_EQ(off->InternalReadVXVar(hits), nullptr);
    // The compiled form does not take -5 for the global object. It returns false and makes no cell
    // there.
    EXPECT_FALSE(VXKVL_Variable_SetValue(-5, hits, kNoIndex, &v.v));
    EXPECT_EQ(g_pGlobal->InternalReadVXVar(hits), nullptr);
    EXPECT_TRUE(VXKVL_Variable_SetValue(rvtest::ObjValue(a), score, kNoIndex, &v.v));
    EXPECT_EQ(Score(a), 5);
}

TEST_F(VariableAccess, BuiltinsOnInstancesAndCellsOnStructs) {
    CInstance* a = Add(BALL);
    OwnedValue v;
    ASSERT_TRUE(Variable_GetValue_Direct(a, kX, kNoIndex, &v.v));
    EXPECT_EQ(v.v.val, a->i_x) << "an instance's x is its built-in";
    // A struct's x is an ordinary cell.
    VXObjectBase* s = rvtest::NewStruct();
    // The id of "x" means the built-in on an instance, but a plain cell on a struct. The struct
    // has none yet, so the read fails and sets the output to unset.
    EXPECT_FALSE(Variable_GetValue_Direct(s, kX, kNoIndex, &v.v));
    EXPECT_EQ(KindOf(&v.v), VALUE_UNSET);
    OwnedValue four(4.0);
    const float x = a->i_x;
    EXPECT_TRUE(Variable_SetValue_Direct(s, kX, kNoIndex, &four.v));
    // The write to the struct must not go through the built-in's setter, so the instance's x keeps
    // its value.
    EXPECT_EQ(a->i_x, x);
    ASSERT_NE(s->InternalReadVXVar(kX), nullptr);
    EXPECT_EQ(s->InternalReadVXVar(kX)->val, 4.0);
    // Read-only built-ins refuse, per-instance and global alike.
    for (const char* name : {"id", "argument_count"}) {
        const int id = Builtin(name);
        // The refusal must also leave the instance without a cell of that id, because such a cell
        // could hide the built-in from later reads.
        EXPECT_EQ(kvtest::ErrorOf([&] { EXPECT_FALSE(Variable_SetValue_Direct(a, id, kNoIndex, &four.v)); }),
                  std::string("unable to set built in variable ") + name + "\n");
        EXPECT_EQ(a->InternalReadVXVar(id), nullptr) << "no shadowing cell";
    }
    // A writable global built-in's id on an instance is an ordinary cell.
    const double lives = Lives();
    // "lives" is writable, but it belongs to the global object. Written on an instance, it makes a
    // cell there and the global value stays as it was.
    EXPECT_TRUE(Variable_SetValue_Direct(a, kLives, kNoIndex, &four.v));
    EXPECT_EQ(Lives(), lives);
    ASSERT_NE(a->InternalReadVXVar(kLives), nullptr);
    EXPECT_FALSE(Variable_GetValue_Direct(a, 5000, kNoIndex, &v.v)) << "unregistered built-in id";
}

TEST_F(VariableAccess, PrototypesPropertiesAndPrepareArray) {
    VXObjectBase* proto = rvtest::NewStruct();
    VXObjectBase* s = rvtest::NewStruct();
    // Reads fall back to the prototype when the struct has no cell of its own. Writes do not,
    // unless the prototype's cell is a property.
    s->m_pPrototype = proto;
    OwnedValue one(1.0);
    Variable_SetValue_Direct(proto, score, kNoIndex, &one.v);
    OwnedValue v;
    ASSERT_TRUE(Variable_GetValue_Direct(s, score, kNoIndex, &v.v));
    EXPECT_EQ(v.v.val, 1.0) << "read through the prototype";
    OwnedValue two(2.0);
    Variable_SetValue_Direct(s, score, kNoIndex, &two.v);
    EXPECT_EQ(s->InternalReadVXVar(score)->val, 2.0) << "a write makes the struct's own cell";
    EXPECT_EQ(proto->InternalReadVXVar(score)->val, 1.0);
    // A property object in the prototype takes the write.
    static double written = 0;
    const int prop = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "prop");
    RValue* protoCell = proto->InternalGetVXVar(prop);
    protoCell->pObj = CreateProperty(nullptr, nullptr,
                                     [](RValue&, CInstance*, CInstance*, int, RValue* args) { written = args[0].val; });
    protoCell->kind = VALUE_OBJECT;
    OwnedValue nine(9.0);
    Variable_SetValue_Direct(s, prop, kNoIndex, &nine.v);
    EXPECT_EQ(written, 9.0);
    // The setter took the value, so the struct must have no cell of its own. Such a cell would
    // hide the property on the next access.
    EXPECT_EQ(s->InternalReadVXVar(prop), nullptr);
    // Prepare-array makes the missing cell an array in the object itself.
    const int fresh = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "fresh_list");
    OwnedValue arr;
    // The first of the two extra arguments asks for the array. A plain read of this missing
    // variable would fail, and this one succeeds because the cell is made during the read.
    ASSERT_TRUE(Variable_GetValue_Direct(s, fresh, kNoIndex, &arr.v, true, false));
    EXPECT_EQ(KindOf(&arr.v), VALUE_ARRAY);
    EXPECT_EQ(KindOf(s->InternalReadVXVar(fresh)), VALUE_ARRAY);
}

TEST_F(VariableAccess, ManagedObjects) {
    gamedata::Object_Data(BALL)->m_Flags |= gamedata::OBJECT_FLAG_MANAGED;
    CInstance* a = Add(BALL);
    CInstance* plain = Add(WALL);
    // Switched on only after both instances exist, because Add itself writes a variable and the
    // raised guard would refuse that on the managed ball.
    g_enableManagedObjects = true;
    g_nManagedObjectGuard = 1;
    g_managedObjectGuardError = "Inside a rollback step.";
    OwnedValue v(100.0);
    // The refused write still returns true, so a caller cannot tell from the result. The error and
    // the unchanged value show it.
    EXPECT_EQ(kvtest::ErrorOf([&] { EXPECT_TRUE(Variable_SetValue_Direct(a, score, kNoIndex, &v.v)); }),
              "Writing to variable 'points' in managed object 'ball' which is read-only. Inside a rollback step.");
    EXPECT_EQ(Score(a), a->i_id) << "unchanged";
    // With the guard down, writes to the managed object go through, but the value is still
    // checked. A reference to the unmanaged wall is refused, and the plain number 100 is accepted.
    g_nManagedObjectGuard = 0;
    OwnedValue ref;
    ref.v.v64 = plain->i_id;
    ref.v.kind = VALUE_REF;
    EXPECT_EQ(kvtest::ErrorOf([&] { Variable_SetValue_Direct(a, score, kNoIndex, &ref.v); }),
              "Writing reference to unmanaged object 'wall' to variable 'points' in managed object 'ball'.");
    EXPECT_EQ(Score(a), a->i_id);
    EXPECT_EQ(kvtest::ErrorOf([&] { Variable_SetValue_Direct(a, score, kNoIndex, &v.v); }), "");
    EXPECT_EQ(Score(a), 100);
    // With the guard raised again the wall can still be written, since the guard covers managed
    // objects only.
    g_nManagedObjectGuard = 1;
    EXPECT_EQ(kvtest::ErrorOf([&] { Variable_SetValue_Direct(plain, score, kNoIndex, &v.v); }), "")
        << "an unmanaged object is written";
}

TEST_F(VariableAccess, FindInstanceAndOwnerNames) {
    CInstance* a = Add(BALL);
    EXPECT_EQ(VXKVL_FindInstance(BALL), a);
    EXPECT_EQ(VXKVL_FindInstance(a->i_id), a);
    // Created after a and placed only in the pending list. It is a red_ball, so a search for ball
    // has to include descendants there too.
    CInstance* activating = testtables::CreateInstance(0, 0, m_nextId++, RED_BALL, false);
    g_InstanceActivateDeactive.push_back(activating);
    EXPECT_EQ(VXKVL_FindInstance(BALL), activating) << "a pending activation takes precedence";
    a->m_Instflags |= 0x1;
    EXPECT_EQ(VXKVL_FindInstance(a->i_id), a) << "by id, whatever its flags";
    EXPECT_EQ(kvtest::ErrorOf([&] { VXKVL_FindInstance(GHOST); }),
              "Unable to find any instance for object index '3' name 'ghost'");
    EXPECT_EQ(kvtest::ErrorOf([&] { VXKVL_FindInstance(-4); }),
              "Unable to find any instance for object index '-4' name '(null)'");
    // An error normally leaves the call, so the return value can be seen only while errors are
    // suppressed. Both flags are global and are reset, so the tests after this one start without
    // them.
    g_fSuppressErrors = true;  // -noerrors: the error returns
    EXPECT_EQ(VXKVL_FindInstance(GHOST), nullptr);
    g_fSuppressErrors = false;
    Code_Error_Occured = false;

    VXObjectBase* s = rvtest::NewStruct();
    // A struct's class name is shortened for messages: anything of the "___struct___" form is
    // shown as "struct", and "kvl_Script_Point" as "Point".
    s->m_pClass = "___struct___12";
    CInstance* w = Add(WALL);
    // Cleared so that the two checks on the flag below show that the named targets left it alone
    // and that the missing ghost set it.
    g_fInstanceNotFound = false;
    EXPECT_STREQ(Variable_GetObjectName(s, w, -1, score), "struct");
    EXPECT_STREQ(Variable_GetObjectName(s, w, -2, score), "wall");
    EXPECT_STREQ(Variable_GetObjectName(s, w, w->i_id, score), "wall");
    s->m_pClass = "kvl_Script_Point";
    EXPECT_STREQ(Variable_GetObjectName(s, w, -6, score), "Point") << "a user id in self's scope";
    EXPECT_FALSE(g_fInstanceNotFound);
    // Target -6 depends on the variable. A user id is named after self, while a global built-in
    // gives the same name as -5.
    EXPECT_STREQ(Variable_GetObjectName(s, w, -6, kLives), Variable_GetObjectName(s, w, -5, kLives))
        << "a global built-in: the global object";
    EXPECT_STREQ(Variable_GetObjectName(s, w, GHOST, score), "<unknown_object>");
    EXPECT_TRUE(g_fInstanceNotFound);
}

// The variable built-ins and `with` reach the same instances by object index.
TEST_F(VariableAccess, VariableBuiltinsAndWithReachInstancesOfTheFile) {
    CInstance* a = Add(BALL);
    CInstance* b = Add(RED_BALL);
    RValue result;
    SetUndefined(&result);
    // The built-ins read their arguments as an array, so the get below reuses the first two
    // entries of the set. The target is red_ball, which only b is.
    OwnedValue args[3] = {OwnedValue(double(RED_BALL)), OwnedValue("points"), OwnedValue(42.0)};
    F_VariableInstanceSet(result, nullptr, nullptr, 3, &args[0].v);
    EXPECT_EQ(Score(b), 42);
    F_VariableInstanceGet(result, nullptr, nullptr, 2, &args[0].v);
    EXPECT_EQ(result.val, 42.0);
    // Here the target is an instance id and the name is that of a built-in, so the write must
    // arrive in i_x and not in a new cell.
    OwnedValue xArgs[3] = {OwnedValue(double(a->i_id)), OwnedValue("x"), OwnedValue(8.0)};
    F_VariableInstanceSet(result, nullptr, nullptr, 3, &xArgs[0].v);
    EXPECT_EQ(a->i_x, 8.0) << "an instance's built-in through its setter";
    F_VariableInstanceExists(result, nullptr, nullptr, 2, &xArgs[0].v);
    EXPECT_EQ(result.val, 1.0);

    std::vector<VXObjectBase*> seen;
    VXObjectBase* self = g_pGlobal;
    VXObjectBase* other = g_pGlobal;
    SWithIterator it;
    // Starting the iterator already moves self to the first instance, so the loop records self
    // before it asks for the next. A result of 0 or less means there is nothing to visit.
    if (VXKVL_NewWithIterator(&it, &self, &other, VXRValue(BALL)) > 0) {
        do seen.push_back(self);
        while (VXKVL_WithIteratorNext(&it, &self, &other));
    }
    // Called outside the if, so the iterator is ended even when no instance was found.
    VXKVL_DeleteWithIterator(&it, &self, &other);
    // The loop visits the later instance first: a was added before b, and the result is b, then a.
    EXPECT_EQ(seen, (std::vector<VXObjectBase*>{b, a}));
}
