// A collection forced while bytecode runs keeps what only the interpreter's
// stacks hold: entries below a call, a caller's locals object and what it
// holds, a callee's arguments, with-block selves.
#include <vector>

#include "tests/support/gc_test_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/vm_fixture.h"

namespace vmtest {
namespace {

std::vector<VXObjectBase*> s_made;
int s_liveAfterCollection = -1;

void MakeStruct(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXObjectBase* obj = GCWorld::NewStruct(0);
    s_made.push_back(obj);
    result.pObj = obj;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

// A young collection, then a complete one; counts the made structs alive.
void Collect(RValue& result, CInstance*, CInstance*, int, RValue*) {
    DoGenerationalGC(0);
    DoFullGC();
    s_liveAfterCollection = 0;
    for (VXObjectBase* obj : s_made) s_liveAfterCollection += GCWorld::IsLive(obj) ? 1 : 0;
    result = RealRValue(0);
}

class VmRoots : public Vm {
public:
    void SetUp() override {
        Vm::SetUp();
        m_world.SetUp();
        int index = -1;
        if (!Code_Function_Find("vmtest_make", &index)) Function_Add("vmtest_make", MakeStruct, 0, false);
        if (!Code_Function_Find("vmtest_collect", &index)) Function_Add("vmtest_collect", Collect, 0, false);
        s_made.clear();
        s_liveAfterCollection = -1;
    }
    void TearDown() override {
        m_world.TearDown();  // what the runs made is garbage now
        Vm::TearDown();
    }

private:
    struct World : GCWorld {
        void TestBody() override {}
    } m_world;
};

TEST_F(VmRoots, ValuesOnlyTheStacksHoldSurviveACollection) {
    Load(R"(
.entry main locals=1
    call.i vmtest_make 0
    call.i vmtest_make 0
    pop.v.v local.keep
    call.i vmtest_make 0
    call.i deep 1
    popz.v
    pushloc keep
    popz.v
    ret.v
.entry deep args=1
    call.i vmtest_make 0
    pushenv.struct leave
body:
    call.i vmtest_collect 0
    popz.v
leave:
    popenv body
    push.v outer.0
    ret.v
)");
    // A: on main's stack below its call; B: in main's locals object;
    // C: deep's argument; D: the self of deep's with-block.
    RValue r = Run(Block("main"));
    EXPECT_EQ(s_liveAfterCollection, 4);
    ASSERT_EQ(KindOf(&r), VALUE_OBJECT);
    EXPECT_EQ(r.pObj, s_made[0]);
    EXPECT_TRUE(GCWorld::IsLive(r.pObj));
    EXPECT_EQ(VM_StackBlocksInUse(), 0);
}

}  // namespace
}  // namespace vmtest
