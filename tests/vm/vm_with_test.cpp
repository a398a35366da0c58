// With-blocks over structs and instances (visiting order, early leave), the
// break family's references, index check and static markers.
#include "runtime/game/variable_access.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "tests/support/vm_fixture.h"

namespace vmtest {
namespace {

class VmWith : public Vm {
public:
    void TearDown() override {
        for (CInstance* i : m_instances) i->RemoveFromIDMap();
        Vm::TearDown();
    }
    // An object with instances tagged 1..n (variable vmtest_tag).
    int ObjectWith(int n) {
        const int object = testtables::AddObject(("vmtest_o" + std::to_string(m_objects++)).c_str(), -1);
        for (int k = 1; k <= n; ++k) {
            CInstance* i = testtables::CreateInstance(0, 0, 100001 + int(m_instances.size()), object, true);
            RValue tag = RealRValue(k);
            Variable_SetValue_Direct(AsObject(i), Code_Variable_Find("vmtest_tag"), ARRAY_INDEX_NO_INDEX, &tag);
            m_instances.push_back(i);
        }
        return object;
    }
    std::vector<CInstance*> m_instances;
    int m_objects = 0;
};

// acc = acc * 10 + self.vmtest_tag for every instance of the object given
// as argument 0; then the tag of self after the block (self restored).
const char* const kVisit = R"(
.entry visit args=1 locals=1
    push.i 0
    conv.i.v
    pop.v.v local.acc
    push.v outer.0
    conv.v.i
    pushenv leave
body:
    pushloc acc
    push.i 10
    conv.i.v
    mul.v.v
    push.v self.vmtest_tag
    add.v.v
    pop.v.v local.acc
leave:
    popenv body
    pushloc acc
    ret.v
)";

TEST_F(VmWith, VisitingOrder) {
    CCode* c = Load(kVisit);
    struct Case {
        int instances;
        double acc;
    } cases[] = {{0, 0}, {1, 1}, {2, 12}, {3, 321}, {4, 4321}};
    for (const Case& k : cases) {
        const int object = ObjectWith(k.instances);
        RValue r = Run(c, {RealRValue(object)});
        EXPECT_EQ(r.val, k.acc) << k.instances << " instances";
    }
}

TEST_F(VmWith, SelfAndOtherComeBack) {
    // Inside: self the struct, other the caller's self; after: as before.
    RValue outerSelf{}, inner{};
    VXSetInstance(&outerSelf);
    VXSetInstance(&inner);
    CCode* c = Load(R"(
.entry f args=1
    push.v outer.0
    pushenv.struct leave
body:
    call.i @@Other@@ 0
    pop.v.v self.vmtest_seen_other
leave:
    popenv body
    call.i @@This@@ 0
    ret.v
)");
    RValue r = Run(c, {inner}, outerSelf.pObj);
    EXPECT_EQ(r.pObj, outerSelf.pObj);
    const RValue* seen = inner.pObj->InternalReadVXVar(Code_Variable_Find("vmtest_seen_other"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->pObj, outerSelf.pObj);
}

TEST_F(VmWith, LeavingEarlyRestoresAndFrees) {
    // The first body run leaves the block of four; the list is freed (the
    // leak check sees it) and self is back.
    const int object = ObjectWith(4);
    RValue self{};
    VXSetInstance(&self);
    CCode* c = Load(R"(
.entry f args=1
    push.v outer.0
    conv.v.i
    pushenv leave
body:
    popenv.exit
    b out
leave:
    popenv body
out:
    call.i @@This@@ 0
    ret.v
)");
    RValue r = Run(c, {RealRValue(object)}, self.pObj);
    EXPECT_EQ(r.pObj, self.pObj);
}

TEST_F(VmWith, TargetsThatRefuse) {
    EXPECT_EQ(ErrorOf(Load("pushi -7\npushenv l\nl:\npopenv.exit\n")), "Cannot use local in with statement");
    EXPECT_EQ(ErrorOf(Load("pushi -5\npushenv l\nl:\npopenv.exit\n")), "Cannot use global in with statement");
}

TEST_F(VmWith, IndexCheckAndReferences) {
    CCode* check = Load(".entry f args=1\npush.v outer.0\nconv.v.i\nbrk 0xFFFF\npopz.i\n");
    EXPECT_EQ(ErrorOf(check, {RealRValue(31999)}), "");
    EXPECT_EQ(ErrorOf(check, {RealRValue(32000)}), "Array index must be < 32000");
    EXPECT_EQ(ErrorOf(check, {RealRValue(-1)}), "Array index must be positive");
    // Top byte 14 and index 100005: an instance reference.
    RValue r = Run(Load("brk.i 0xFFF5 0x0E0186A5\nret.v\n"));
    EXPECT_EQ(KindOf(&r), VALUE_REF);
    EXPECT_EQ(r.v64, int64_t(100005) | (int64_t(0x4000001) << 32));
}

TEST_F(VmWith, StaticMarkers) {
    // Not initialised, mark it, initialised.
    CCode* c = Load(R"(
    brk 0xFFFA
    conv.b.v
    brk 0xFFF9
    brk 0xFFFA
    conv.b.v
    add.v.v
    ret.v
)");
    RValue r = Run(c);
    EXPECT_EQ(r.val, 1);
}

}  // namespace
}  // namespace vmtest
