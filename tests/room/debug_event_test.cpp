// debug_event: the struct every command answers, resource counts (quiet and
// printed), the instance list, prefix matching and the switches.
#include "runtime/room/debug_event.h"

#include "runtime/core/console.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/object.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/room_fixture.h"

using V = kvtest::OwnedValue;

namespace {

// The position in the list is the object index: 0 is ob_ball and 1 is ob_wall.
constexpr const char* kGame = R"({"objects": [{"name": "ob_ball"}, {"name": "ob_wall"}]})";

// The commands write to the global console and flip global switches, so the fixture swaps in a
// capturing console and restores both afterwards.
class DebugEvent : public roomtest::RoomData {
protected:
    void SetUp() override {
        RoomData::SetUp();
        ASSERT_TRUE(Load(kGame)) << gamedata::g_GameData.loadError;
        // Comes after Load(), because the instances made by the tests refer to the loaded objects.
        m_running.Start();  // the instances counted and dumped are the running room's
        m_saved = dbg_csol;
        dbg_csol = &console;
    }
    void TearDown() override {
        dbg_csol = m_saved;
        g_fVMDebug = g_fJSIgnoreBadRefs = g_ForceBreakOnError = g_ForceErrorOnWarning = false;
        RoomData::TearDown();
    }
    // The call wants a contiguous array of plain values, so they are copied out of their owners;
    // args keeps owning them until the call has returned. Self and other are null, since the
    // commands need neither here.
    static V Run(std::vector<V> args) {
        std::vector<RValue> block;
        for (V& a : args) block.push_back(a.v);
        V result;
        F_DebugEvent(result.v, nullptr, nullptr, int(block.size()), block.data());
        return result;
    }
    static int Member(const V& s, const char* name) {
        const RValue* v = s.v.pObj->FindValue(name);
        // A missing member gives -999, which cannot be mistaken for the -1 that several members
        // legitimately hold.
        return v != nullptr ? v->v32 : -999;
    }
    kvtest::CaptureConsole console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(DebugEvent, ResourceCounts_QuietAndPrinted) {
    Make(0);
    Make(1);
    V quiet = Run({"ResourceCounts", true});
    ASSERT_EQ(quiet.v.kind, VALUE_OBJECT);
    EXPECT_EQ(console.text, "");
    EXPECT_EQ(Member(quiet, "listCount"), 0);
    // An empty table has no highest index, hence -1 instead of 0.
    EXPECT_EQ(Member(quiet, "listMaxIndex"), -1);
    EXPECT_EQ(Member(quiet, "vertexBufferMaxIndex"), -1);  // no such table yet
    EXPECT_EQ(Member(quiet, "instanceCount"), 2);
    EXPECT_EQ(Member(quiet, "timelineCount"), 0);
    EXPECT_NE(quiet.v.pObj->FindValue("partEmitterCount"), nullptr);

    Run({"ResourceCounts"});
    // Lines whose sizes may vary are matched only up to the varying figure.
    for (const char* line : {"Resource Counts\n", "DS Lists: 0 (Max Index -1 Allocated Size ", "MPGrids : 0 (",
                             "Buffers : ", "Audio Emitters : 0 (Max Index -1 Allocated Size 0)\n", "Surfaces: 0\n",
                             "Rooms: 0\n", "Instances: 2\n"})
        EXPECT_NE(console.text.find(line), std::string::npos) << line << "\n" << console.text;
}

TEST_F(DebugEvent, DumpInstances_NamesTheirObjects) {
    Make(1);
    // Only indices 0 and 1 are loaded. The dump must cope with 7 by printing an empty name.
    Make(0)->i_objectindex = 7;  // no such object
    Run({"DumpInstances"});
    EXPECT_EQ(console.text, "Instance 0 of type ob_wall\nInstance 1 of unknown type \n");
}

TEST_F(DebugEvent, PrefixesAndSwitches) {
    Run({"VMTraceOn"});
    EXPECT_TRUE(g_fVMDebug);
    Run({"VMTraceOff"});
    EXPECT_FALSE(g_fVMDebug);
    Run({"VMBadRefsIgnoreEverything"});  // the first 15 characters decide
    EXPECT_TRUE(g_fJSIgnoreBadRefs);
    // This switch is not reset by TearDown(), so the test saves and restores it.
    const bool multithreaded = g_TargetMultithreadedGC;
    Run({"MultithreadGCOn"});
    EXPECT_TRUE(g_TargetMultithreadedGC);
    Run({"MultithreadGCOff"});  // differs from the On command in its 15th character
    EXPECT_FALSE(g_TargetMultithreadedGC);
    g_TargetMultithreadedGC = multithreaded;
    Run({"BreakOnError"});
    Run({"ErrorOnWarning"});
    EXPECT_TRUE(g_ForceBreakOnError && g_ForceErrorOnWarning);

    // Here -1 is the answer itself; an absent member would read as -999.
    EXPECT_EQ(Member(Run({"GetUsedMem"}), "usedMem"), -1);
    // "DumpMe" is enough; only figures that are not 0 become members.
    V memory = Run({"DumpMem", true});
    // The member may be absent, which means its figure was 0; if present, it has to be positive.
    if (const RValue* peak = memory.v.pObj->FindValue("peakUsage")) {
        EXPECT_GT(peak->v64, 0);
    }
    // Unknown and empty commands, like the two GL ones, must still answer with a struct and print
    // nothing.
    for (const char* text : {"nothing", "", "CheckGLError", "glDebug"}) {
        V s = Run({text});
        EXPECT_EQ(s.v.kind, VALUE_OBJECT) << text;
    }
    EXPECT_EQ(console.text, "");
}

}  // namespace
