// The debugger's built-in variable block of an instance: its collision-space
// fields, the low flag (every UI-layer instance) and the space (2 on a GUI
// layer, else the low flag).
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/debug/debugger/debug_runtime_state.h"
#include "runtime/debug/debugger/debug_wire.h"
#include "runtime/game/instance.h"
#include "runtime/run/runtime_services.h"
#include "tests/support/game_data_fixture.h"

namespace {

constexpr const char* kGame = R"({"code_names": [], "objects": [{"name": "ob"}]})";

// Steps over one value record.
void SkipValue(DbgReader& r) {
    // The low 24 bits of the first word pick the payload to step over. Kinds without a case count
    // as having none, so the reader then stands right after the kind word.
    switch (r.U32() & 0x00FFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        r.U64();
        break;
    case VALUE_STRING:
        r.Text();
        break;
    case VALUE_OBJECT:
        r.U64();
        r.S32();
        break;
    case VALUE_INT32:
        r.S32();
        break;
    default:
        break;
    }
}

class DebuggerBuiltinBlock : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        // A fatal failure here keeps the test body from running, so Make is not reached without
        // the object at index 0.
        ASSERT_TRUE(Load(kGame)) << gamedata::g_GameData.loadError;
        InstallRuntimeServices();
    }
};

TEST_F(DebuggerBuiltinBlock, CollisionSpaceFieldsFollowTheUILayerFlags) {
    struct Case {
        uint32_t flags;
        uint32_t lowFlag, space;
    };
    const Case cases[] = {{0, 0, 0},
                          {INSTANCE_FLAG_UI_LAYER, 1, 1},
                          {INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI, 1, 2}};
    for (const Case& c : cases) {
        CInstance* inst = Make(0, 0x4 | c.flags);
        DbgWriter w;
        VM::WriteInstanceBuiltInVariables(w, reinterpret_cast<VXObjectBase*>(inst));
        DbgReader r(w.bytes.data(), w.Size());
        EXPECT_EQ(r.U32(), uint32_t(inst->i_id));
        // The id just read is field 1. Skipping 78 words of 4 bytes, 312 bytes, puts the reader on
        // field 80, the first one whose length depends on its kind.
        r.Skip(78 * 4);  // fields 2 to 79
        SkipValue(r);     // layer
        SkipValue(r);     // sequence_instance
        // These two words have no marker of their own: they are found only because both value
        // records before them were stepped over by their exact length.
        EXPECT_EQ(r.U32(), c.lowFlag) << "flags " << c.flags;
        EXPECT_EQ(r.U32(), c.space) << "flags " << c.flags;
        EXPECT_FALSE(r.Failed());
    }
}

}  // namespace
