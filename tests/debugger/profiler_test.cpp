// The profiler's call tree, its debugger block (node ids, the frame rules,
// the reset after reading) and its text dump (merged rows, order, intervals).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/timing.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/registry.h"

namespace {

void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Holds the block in the order it is written: frame count, three times, node count, five words for
// each node, and an end word. The end starts as all ones so that a block without that word is not
// mistaken for one ending in 0.
struct Block {
    int32_t frames = 0;
    float total = 0, step = 0, between = 0;
    struct Node {
        uint32_t id, calls, total;
        int32_t child, sibling;
    };
    std::vector<Node> nodes;
    uint32_t end = 0xFFFFFFFF;
};

// Every field is 4 bytes wide. A block of four nodes takes 4 + 12 + 4 + 80 + 4 = 104 bytes, and
// the position must land exactly on the end.
Block Read(const std::vector<uint8_t>& bytes) {
    Block b;
    size_t at = 0;
    const auto take = [&](void* out) {
        std::memcpy(out, bytes.data() + at, 4);
        at += 4;
    };
    take(&b.frames);
    // With no frame to report, the count is the whole block, and the other members keep their
    // defaults.
    if (b.frames == 0) {
        EXPECT_EQ(bytes.size(), 4u);
        return b;
    }
    take(&b.total);
    take(&b.step);
    take(&b.between);
    int32_t n = 0;
    take(&n);
    for (int i = 0; i < n; ++i) {
        Block::Node node;
        take(&node.id);
        take(&node.calls);
        take(&node.total);
        take(&node.child);
        take(&node.sibling);
        b.nodes.push_back(node);
    }
    take(&b.end);
    EXPECT_EQ(at, bytes.size());
    return b;
}

class Profiler : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry keeps the names' texts: they live for the process.
        static std::deque<std::string> names;
        // The tests push built-in numbers up to 37, so the registry is filled to 40 entries. The
        // deque matters: adding to its end does not move the strings already there, so the
        // pointers handed over stay valid. Later tests find the registry full and add nothing.
        while (the_numb < 40) {
            names.push_back("prof_test_fn_" + std::to_string(the_numb));
            Function_Add(names.back().c_str(), Nothing, 0, false);
        }
        m_savedBlocks = g_TotalCodeBlocks;
        // The code block numbers pushed below go up to 5 and so stay under this count; TearDown
        // restores the old value.
        if (g_TotalCodeBlocks < 8) g_TotalCodeBlocks = 8;
        Timing_Init();
    }
    void TearDown() override {
        g_Profiler.Clean();
        g_TotalCodeBlocks = m_savedBlocks;
    }
    void Start(const char* dump = nullptr, int interval = 0) {
        g_Profiler.Init(dump, interval, "ProfGame");
        g_Profiler.Enable(true);
    }
    std::vector<uint8_t> Take() {
        std::vector<uint8_t> out;
        g_Profiler.WriteProfileData(out);
        return out;
    }
    int m_savedBlocks = 0;
};

TEST_F(Profiler, BlockReportsTheTreeWithTypedIdsAndResets) {
    Start();
    EXPECT_EQ(Take(), std::vector<uint8_t>(4, 0));  // no frame counted yet
    g_Profiler.BeginFrame();
    ASSERT_TRUE(g_bProfile);
    g_Profiler.BeginStep();
    // TYPE_FUNCTION stands for a code block, reported from 100000 up, and TYPE_SCRIPT for a
    // built-in, reported under its plain number.
    g_Profiler.Push(CProfiler::TYPE_FUNCTION, 5);
    g_Profiler.Push(CProfiler::TYPE_SCRIPT, 37);
    g_Profiler.Pop();
    g_Profiler.Pop();
    g_Profiler.Push(CProfiler::TYPE_FUNCTION, 5);  // the same child again
    g_Profiler.Pop();
    g_Profiler.EndStep();
    // During a frame the block is a single 0 and nothing is reset.
    EXPECT_EQ(Take(), std::vector<uint8_t>(4, 0));
    g_Profiler.EndFrame();
    const Block b = Read(Take());
    EXPECT_EQ(b.frames, 1);
    EXPECT_EQ(b.end, 0u);
    // The root, the step, block 5 and built-in 37. The second push of block 5 under the same
    // parent reuses node 2 and raises its calls to 2 instead of adding a node.
    ASSERT_EQ(b.nodes.size(), 4u);
    EXPECT_EQ(b.nodes[0].id, 0u);
    EXPECT_EQ(b.nodes[0].child, 1);
    EXPECT_EQ(b.nodes[1].id, 600021u);  // the step tag
    EXPECT_EQ(b.nodes[2].id, 100005u);  // code block 5, called twice
    EXPECT_EQ(b.nodes[2].calls, 2u);
    EXPECT_EQ(b.nodes[3].id, 37u);  // built-in 37 below it
    EXPECT_EQ(b.nodes[2].child, 3);
    EXPECT_EQ(b.nodes[3].sibling, -1);
    // Read and reset.
    EXPECT_EQ(Take(), std::vector<uint8_t>(4, 0));
    // The reset leaves the root alone in the tree.
    EXPECT_EQ(g_Profiler.Nodes().size(), 1u);
}

TEST_F(Profiler, PausedAndDisabledFramesAreNotCounted) {
    Start();
    g_Profiler.Pause(true);
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_bProfile);
    g_Profiler.EndFrame();
    // Lifting the pause first makes the next frame depend on the disabled state alone.
    g_Profiler.Pause(false);
    g_Profiler.Enable(false);
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_bProfile);
    g_Profiler.EndFrame();
    EXPECT_EQ(g_Profiler.FrameCount(), 0);
    g_Profiler.Enable(true);
    g_Profiler.BeginFrame();
    // Pausing takes effect inside the open frame: the flag drops at once, and EndFrame then leaves
    // the frame uncounted.
    g_Profiler.Pause(true);  // a breakpoint inside the frame
    EXPECT_FALSE(g_bProfile);
    g_Profiler.EndFrame();
    EXPECT_EQ(g_Profiler.FrameCount(), 0);
}

TEST_F(Profiler, InitStartsOutsideAnyFrame) {
    Start();
    g_Profiler.BeginFrame();
    ASSERT_TRUE(g_bProfile);
    // A second run starts while the first one's frame was open.
    Start();
    EXPECT_FALSE(g_bProfile);
    g_Profiler.BeginFrame();
    g_Profiler.EndFrame();
    std::vector<uint8_t> out;
    g_Profiler.WriteProfileData(out);
    // Exactly one: the frame left open before the second Init is not counted, and it does not make
    // the new run look as if it were still inside a frame, which would give 0.
    EXPECT_EQ(Read(out).frames, 1);
}

TEST_F(Profiler, SiblingsKeepTheirOrderAndRecursionNestsByDepth) {
    Start();
    g_Profiler.BeginFrame();
    // The ids are out of numeric order, so keeping the order of the first calls can be told from
    // sorting.
    for (int id : {3, 1, 2}) {
        g_Profiler.Push(CProfiler::TYPE_ENGINE, id);
        g_Profiler.Pop();
    }
    for (int depth = 0; depth < 3; ++depth) g_Profiler.Push(CProfiler::TYPE_FUNCTION, 4);
    for (int depth = 0; depth < 3; ++depth) g_Profiler.Pop();
    g_Profiler.EndFrame();
    const Block b = Read(Take());
    ASSERT_EQ(b.nodes.size(), 7u);
    std::vector<uint32_t> order;
    // Child and sibling are positions in the node list, and -1 ends the chain. The root is node 0,
    // the three engine entries are 1 to 3, and the recursion is 4 to 6.
    for (int c = b.nodes[0].child; c >= 0; c = b.nodes[size_t(c)].sibling) order.push_back(b.nodes[size_t(c)].id);
    EXPECT_EQ(order, (std::vector<uint32_t>{600003, 600001, 600002, 100004}));
    // The recursion: a chain of the same key.
    EXPECT_EQ(b.nodes[4].child, 5);
    EXPECT_EQ(b.nodes[5].child, 6);
    EXPECT_EQ(b.nodes[6].id, 100004u);
}

std::string ReadFile(const std::string& path) {
    std::stringstream s;
    // A file that cannot be opened gives an empty string, so the check for an empty dump also
    // holds when no file exists.
    s << std::ifstream(path).rdbuf();
    return s.str();
}

TEST_F(Profiler, DumpMergesRowsSortsThemAndKeepsTheFormat) {
    const std::string path = ::testing::TempDir() + "profile_dump_test.txt";
    // A dump left by an earlier run would otherwise be read as output written before game end.
    std::remove(path.c_str());
    Start(path.c_str(), 0);
    for (int frame = 0; frame < 2; ++frame) {
        g_Profiler.BeginFrame();
        // Built-in 7 under two parents (one row), a recursive block (one row).
        g_Profiler.Push(CProfiler::TYPE_ENGINE, ePRF_DrawRoom);
        g_Profiler.Push(CProfiler::TYPE_SCRIPT, 7);
        g_Profiler.Pop();
        g_Profiler.Pop();
        g_Profiler.Push(CProfiler::TYPE_FUNCTION, 2);
        g_Profiler.Push(CProfiler::TYPE_FUNCTION, 2);
        g_Profiler.Push(CProfiler::TYPE_SCRIPT, 7);
        g_Profiler.Pop();
        g_Profiler.Pop();
        g_Profiler.Pop();
        g_Profiler.EndFrame();
    }
    // An interval of 0: nothing until game end.
    EXPECT_TRUE(ReadFile(path).empty());
    g_Profiler.ProfileDump();
    std::istringstream text(ReadFile(path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    // Eight lines of heading, numbered 0 to 7, and at least three rows.
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], "ProfGame (Linux)");
    EXPECT_EQ(lines[1], "");
    char expect[128];
    std::snprintf(expect, sizeof expect, "%-30s %d", "Frame Count:", 2);
    EXPECT_EQ(lines[2], expect);
    EXPECT_EQ(lines[6], "");
    std::snprintf(expect, sizeof expect, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    EXPECT_EQ(lines[7], expect);
    std::vector<std::string> names;
    std::vector<double> perFrame;
    for (size_t i = 8; i < lines.size(); ++i) {
        char name[64];
        double ms = 0, msCall = 0, calls = 0;
        // Reading a name stops at white space, and the limit of 63 leaves room for the closing
        // zero in the 64 bytes.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%63s %lf %lf %lf", name, &ms, &msCall, &calls), 4) << lines[i];
        names.push_back(name);
        perFrame.push_back(ms);
        // Built-in 7 from two parents, block 2 (not on the code list) over
        // two depths: one row each, two calls a frame.
        if (names.back() == the_functions[7].f_name || names.back() == "<?>") {
            // Two calls in each of two frames make 4 calls, and 4 / 2 = 2.0. A row for each parent
            // or depth would show 1.0 instead.
            EXPECT_EQ(calls, 2.0) << lines[i];
        }
    }
    EXPECT_EQ(names.size(), 3u);  // [DrawRoom], built-in 7, block 2
    // Rows fall by time per frame. Equal neighbours are allowed, since such short calls can print
    // the same time.
    for (size_t i = 1; i < perFrame.size(); ++i) EXPECT_GE(perFrame[i - 1], perFrame[i]);
    EXPECT_NE(std::find(names.begin(), names.end(), "[DrawRoom]"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), std::string(the_functions[7].f_name)), names.end());
}

TEST_F(Profiler, UnopenableDumpFileIsReported) {
    Start("/nonexistent-folder/dump.txt", 0);
    g_Profiler.BeginFrame();
    g_Profiler.EndFrame();
    // The capture starts after the frame, so both messages must come from ProfileDump itself.
    testing::internal::CaptureStdout();
    g_Profiler.ProfileDump();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Dumping profile data to /nonexistent-folder/dump.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("...FAILED to open file"), std::string::npos) << out;
}

}  // namespace
