// Dotted access in compiled code on a number: an object index reaches the
// object's first instance, an instance id that instance; a number that
// finds nothing raises the lookup's error.
#include <gtest/gtest.h>

#include <string>

#include "runtime/game/game_standin.h"
#include "runtime/kvl/kvl.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/game_tables.h"

namespace {

// Two objects, of which ball has two instances and ghost has none, so a lookup can succeed, pick
// between instances or find nothing. The order of creation matters: ball is added before ghost,
// whose index the expected error text gives as 1.
class DottedTarget : public ::testing::Test {
protected:
    void SetUp() override {
        testtables::LoadCompiledApp(nullptr, nullptr);  // collector, global object
        InstallRuntimeServices();
        ball = testtables::AddObject("ball", -1);
        ghost = testtables::AddObject("ghost", -1);
        first = testtables::CreateInstance(0, 0, 100001, ball, true);
        second = testtables::CreateInstance(0, 0, 100002, ball, true);
        // The slot is looked up by hand and stays -1 until then. KVL_FIELD(..., points) reaches
        // this record through its kvlv_points name, so the member cannot be renamed freely.
        kvlv_points.id = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "points");
        ::kvl::Var(first, kvlv_points) = 0.0;
        ::kvl::Var(second, kvlv_points) = 0.0;
    }
    // Instances go before the objects they were made from, and the game state goes last.
    void TearDown() override {
        FINALIZE_Instance_Class();
        testtables::ClearObjects();
        EndGame_StandIn();
    }
    int ball = -1, ghost = -1;
    CInstance* first = nullptr;
    CInstance* second = nullptr;
    SVXVariableRecord kvlv_points{"points", -1};
};

TEST_F(DottedTarget, ObjectIndexAndInstanceIdReachTheInstance) {
    KVL_FIELD(double(ball), points) = 7.0;
    EXPECT_EQ(::kvl::Var(first, kvlv_points).AsReal(), 7.0) << "the object's first instance";
    EXPECT_EQ(::kvl::Var(second, kvlv_points).AsReal(), 0.0);

    KVL_FIELD(int32_t(second->i_id), points) = 9.0;
    EXPECT_EQ(::kvl::Var(second, kvlv_points).AsReal(), 9.0);
    // 100002.5 becomes 100002, the second instance's id.
    EXPECT_EQ(KVL_FIELD(double(second->i_id) + 0.5, points).AsReal(), 9.0) << "a real is truncated";
    EXPECT_EQ(KVL_FIELD(int64_t(ball), points).AsReal(), 7.0);
}

TEST_F(DottedTarget, NumbersThatFindNothingRaiseTheLookupError) {
    // Ghost is a known object, so its error carries a name; the other two numbers match no object
    // and print a null name.
    const struct {
        double target;
        const char* error;
    } cases[] = {
        {double(ghost), "Unable to find any instance for object index '1' name 'ghost'"},
        {-4, "Unable to find any instance for object index '-4' name '(null)'"},
        {100009, "Unable to find any instance for object index '100009' name '(null)'"},
    };
    for (const auto& c : cases) {
        // A store and a read must fail with the same text.
        EXPECT_EQ(kvtest::ErrorOf([&] { KVL_FIELD(c.target, points) = 1.0; }), c.error) << c.target;
        EXPECT_EQ(kvtest::ErrorOf([&] { (void)KVL_FIELD(c.target, points).AsReal(); }), c.error) << c.target;
    }
    // Text is not looked up as an object name, even though an object called ball exists; it gets a
    // different error.
    EXPECT_EQ(kvtest::ErrorOf([&] { (void)KVL_FIELD("ball", points).AsReal(); }),
              "unable to access variable points of a value that is not a struct or instance");
    EXPECT_EQ(::kvl::Var(first, kvlv_points).AsReal(), 0.0) << "nothing was written";
}

}  // namespace
