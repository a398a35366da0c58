// The debugger's state changes outside the packets' payloads: the game
// structure's pause, the interpreter's break-now flag in the paused and
// background loops, the watches' dummy instance across updates, and the
// byte forms of padded data, cut texts and paged structure counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/debug/debugger/debug_game_data.h"
#include "runtime/debug/debugger/debug_inspection.h"
#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/debug/debugger/debug_watches.h"
#include "runtime/debug/debugger/debug_wire.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/vm/vm.h"
#include "tests/support/game_data_fixture.h"

namespace {

TEST(DebuggerState, GameStructurePauseClearsTheStepAndLeavesTheProfiler) {
    g_Profiler.Pause(false);
    g_SingleStepCurrentLine = 12;
    g_SingleStepCurrentScript = "gml_Script_walk";
    Run_Paused = false;
    Debug_GetGameStructure(true);
    EXPECT_TRUE(Run_Paused);
    EXPECT_EQ(g_SingleStepCurrentLine, -1);
    EXPECT_EQ(g_SingleStepCurrentScript, nullptr);
    EXPECT_EQ(g_SingleStepSelf, nullptr);
    EXPECT_FALSE(g_Profiler.Paused());
    Debug_GetGameStructure(false);
    EXPECT_FALSE(Run_Paused);
}

TEST(DebuggerState, TheLoopsClearTheBreakNowFlag) {
    // The paused loop: a step already requested ends it at once.
    g_DoSingleStep = true;
    g_DebugStepType = 0;
    EXPECT_TRUE(DebuggerMessageLoop());
    EXPECT_FALSE(g_DoSingleStep);
    g_DebugStepType = -1;
    Run_Paused = false;

    // The background loop starts its thread with or without a listener.
    g_DoSingleStep = true;
    DebuggerRunBackgroundMessageLoop();
    EXPECT_FALSE(g_DoSingleStep);
    EXPECT_TRUE(g_Profiler.Paused());
    DebuggerStopBackgroundMessageLoop();
    EXPECT_FALSE(g_Profiler.Paused());
}

TEST(DebuggerWire, PaddedDataAndCutTexts) {
    struct Case {
        std::vector<uint8_t> data;
        size_t size;  // the whole field
    };
    for (const Case& c :
         {Case{{}, 4}, Case{{1}, 8}, Case{{1, 2, 3}, 8}, Case{{1, 2, 3, 4}, 8}, Case{{1, 2, 3, 4, 5}, 12}}) {
        DbgWriter w;
        w.WriteData(c.data.data(), uint32_t(c.data.size()));
        ASSERT_EQ(w.Size(), c.size) << c.data.size();
        DbgReader r(w.bytes.data(), w.Size());
        EXPECT_EQ(r.U32(), c.data.size());
        for (uint8_t b : c.data) EXPECT_EQ(*r.Bytes(1), b);
        while (r.Remaining() > 0) EXPECT_EQ(*r.Bytes(1), 0);
    }
    const std::string longText(300, 'x'), edge(255, 'y'), cut(256, 'z');
    for (const std::string* t : {&longText, &edge, &cut}) {
        DbgWriter w;
        w.WriteStringTruncated(t->c_str());
        DbgReader r(w.bytes.data(), w.Size());
        EXPECT_EQ(r.Text(), t->substr(0, 255));
        EXPECT_EQ(w.Size(), 4 + std::min<size_t>(t->size(), 255) + 1);
    }
}

TEST(DebuggerWire, StructureWindowCounts) {
    struct Case {
        int size, start, count, first;
    };
    for (const Case& c : {Case{51, -1, 0, 0}, Case{50, -1, 50, 0}, Case{51, 0, 50, 0}, Case{51, 50, 1, 50},
                          Case{51, 51, 0, 51}, Case{0, -3, 0, 0}}) {
        DbgWriter w;
        int start = c.start;
        VM::WriteDSSizeCount(w, c.size, start);
        DbgReader r(w.bytes.data(), w.Size());
        EXPECT_EQ(int(r.U32()), c.size);
        EXPECT_EQ(int(r.U32()), c.count) << c.size << " from " << c.start;
        EXPECT_EQ(start, c.first);
    }
    EXPECT_TRUE(DebuggerNeedsGlobalName(100003));
}

class DebuggerWatchDummy : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        ASSERT_TRUE(Load(R"({"code_names": [], "objects": [{"name": "ob"}]})")) << gamedata::g_GameData.loadError;
        InstallRuntimeServices();
    }
};

// One watch with no names to patch over one code word, while nothing runs.
std::vector<uint8_t> OneWatch() {
    DbgWriter w;
    w.U32(1);  // watches
    w.U32(7);  // its id
    w.Text("x");
    w.U32(4);
    w.U32(0);
    for (int part = 0; part < 4; ++part) w.U32(0);  // variables, functions, strings, string places
    return w.bytes;
}

TEST_F(DebuggerWatchDummy, TheDummyInstanceLastsAcrossUpdates) {
    ASSERT_NE(g_pGCObjectContainer, nullptr);
    g_pCurrentExec = nullptr;
    const std::vector<uint8_t> request = OneWatch();
    const auto watch = [&] {
        DbgReader r(request.data(), request.size());
        DbgWriter reply;
        Debug_GetWatches(r, reply);
        EXPECT_FALSE(r.Failed());
    };
    const auto objects = [] { return g_pGCObjectContainer->Count() + g_pGCObjectContainer->YoungMembers(); };
    watch();  // makes the dummy
    int last = objects();
    watch();
    const int perWatch = objects() - last;
    for (int update = 0; update < 3; ++update) {
        DbgWriter w;
        Debug_WriteErrorMessage(w);  // every paused update ends with it
        last = objects();
        watch();
        EXPECT_EQ(objects() - last, perWatch) << "a new dummy after update " << update;
    }
    Debug_FreeWatchState();
}

}  // namespace
