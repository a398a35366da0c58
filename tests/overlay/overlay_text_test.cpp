// The overlay's plain text work: the captured console text's trimming, the
// console's words, commands and completion order, the timing blocks and
// frame statistics, and the key table of the platform back end.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/debug/overlay/debug_views.h"
#include "runtime/debug/overlay/overlay_backends.h"
#include "runtime/debug/overlay/overlay_frame.h"
#include "runtime/debug/overlay/overlay_windows.h"
#include "runtime/debug/overlay/resource_windows.h"
#include "runtime/debug/overlay/stat_windows.h"
#include "runtime/flex/flexbox/flexbox.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "tests/support/all_builtins.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

namespace {

// The excess is the size minus the limit, and the cut is made at the first line end that lies
// strictly beyond it. A limit of 8 on 12 characters gives an excess of 4; the first line ends at
// 4, which is not beyond, so the second line goes as well and 4 characters stay. With no line end
// to cut at, the text is kept whole, even above the limit.
TEST(OverlayCapture, TrimDropsWholeLeadingLinesOnly) {
    struct Case {
        std::string text;
        size_t limit;
        std::string kept;
    } cases[] = {
        {"abc\ndef\nghi\n", 100, "abc\ndef\nghi\n"},
        {"abc\ndef\nghi\n", 8, "ghi\n"},                            // excess 4: the end after "def\n" lies beyond it
        {"abc\ndef\nghi\n", 9, "def\nghi\n"},                       // excess 3: the end after "abc\n" lies beyond it
        {"ab\r\ncd\n\ref\n", 7, "ef\n"},                            // pairs count as one line end
        {"x\nyyyyyyyyyyyyyyyyyyyy", 5, "x\nyyyyyyyyyyyyyyyyyyyy"},  // the excess is inside the last line
    };
    for (const Case& c : cases) {
        // The trim works in place, so it gets a copy and the untouched text labels a failure.
        std::string text = c.text;
        TrimCapturedLines(text, c.limit);
        EXPECT_EQ(text, c.kept) << c.text;
    }
}

TEST(OverlayCapture, OutputHookAppendsAndKeepsTheLimit) {
    // The captured text is shared by the whole process; lines left by earlier tests would spoil
    // the length check below.
    ImGui_ClearCapturedText();
    const std::string line(100, 'a');
    for (int i = 0; i < 200; ++i) ImGui_OutputFunc(line.c_str(), line.size(), true);
    const std::string captured = ImGui_CapturedText();
    EXPECT_LE(captured.size(), size_t(g_ImGuiTextBuffLimit));
    // Each call adds 100 characters and a line end, 101 in all. A cut in the middle of a line
    // would leave a remainder.
    EXPECT_EQ(captured.size() % 101, 0u) << "whole lines only";
    ImGui_ClearCapturedText();
    EXPECT_TRUE(ImGui_CapturedText().empty());
}

TEST(OverlayConsoleWords, QuotesKeepWhiteSpaceAndStayInTheWord) {
    using overlay_console::SplitWords;
    EXPECT_TRUE(SplitWords("   \t ").empty());
    // The quotes are kept because Execute needs them to tell a quoted string from a bare word; it
    // takes them off itself.
    EXPECT_EQ(SplitWords("show_debug_message \"hello world\""),
              (std::vector<std::string>{"show_debug_message", "\"hello world\""}));
    EXPECT_EQ(SplitWords("a\tb\nc"), (std::vector<std::string>{"a", "b", "c"}));
}

using OverlayConsole = builtintest::Builtins<kvtest::InitAllBuiltinsQuiet>;

TEST_F(OverlayConsole, CommandsRunBuiltinsAndReportUnknownNames) {
    using overlay_console::Execute;
    EXPECT_EQ(Execute({"abs", "-4"}, false), "4");
    // The word is six characters long with its quotes, so an answer of 4 shows they were removed
    // before the call.
    EXPECT_EQ(Execute({"string_length", "\"abcd\""}, false), "4");
    EXPECT_EQ(Execute({"string_length", "hello"}, false), "5") << "a word that names nothing is a string";
    EXPECT_EQ(Execute({"no_such_thing_here"}, false), "ERROR : unknown command \"no_such_thing_here\"");
    // The same command answers "4" above; with the last argument true the result text is left
    // empty.
    EXPECT_EQ(Execute({"abs", "-4"}, true), "");
}

TEST_F(OverlayConsole, ErrorsOfTheCallAreReportedNotRaised) {
    const std::string text = overlay_console::Execute({"real", "\"not a number\""}, false);
    // rfind with position 0 can match only at the start, so this is a test for the prefix. The
    // wording after it is the built-in's own and is left open.
    EXPECT_EQ(text.rfind("ERROR : ", 0), 0u) << text;
}

TEST_F(OverlayConsole, CandidatesPutPrefixesFirstThenShorterNames) {
    const std::vector<std::string> names = overlay_console::Candidates("abs");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "abs");
    // Switches on once and stays on: after the first name that merely contains the word, a name
    // beginning with it is out of order.
    bool sawNonPrefix = false;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool prefix = names[i].rfind("abs", 0) == 0;
        if (!prefix) sawNonPrefix = true;
        EXPECT_FALSE(prefix && sawNonPrefix) << names[i] << " comes after a name not beginning with the word";
        EXPECT_NE(names[i].find("abs"), std::string::npos);
        // Lengths are compared only between neighbours of the same group, because the first name
        // of the second group may be shorter than the last of the first. Equal lengths are
        // allowed.
        if (i > 0 && (names[i - 1].rfind("abs", 0) == 0) == prefix) {
            EXPECT_LE(names[i - 1].size(), names[i].size());
        }
    }
}

// Compiled code's throw of a struct, as a callable the console can name.
void ThrowStruct(RValue&, CInstance*, CInstance*, int, RValue* args) {
    std::vector<kvtest::OwnedValue> text{kvtest::OwnedValue(args[0])};
    // The argument is JSON text, so each test line chooses what is thrown: an object gives a
    // struct, and a bare JSON string gives a plain text.
    const kvtest::OwnedValue thrown = kvtest::CallBuiltin("json_parse", text);
    throw VXKVLException(thrown.v);
}

TEST_F(OverlayConsole, AThrownStructPrintsItsMessageAndItsStackLines) {
    int index = -1;
    // The function table outlives the test, so the name is added only if it is not there yet, as
    // when the test is repeated in one process.
    if (!Code_Function_Find("console_test_throw", &index)) Function_Add("console_test_throw", ThrowStruct, 1, false);
    using overlay_console::Execute;
    // The outer quotes mark a console string and are taken off; the JSON quotes inside need no
    // escaping. The message comes first, then each stack entry, each on its own line, and the
    // member "x" is ignored.
    EXPECT_EQ(
        Execute({"console_test_throw", R"j("{"message":"boom","stacktrace":["sc_a (line 3)","sc_b"],"x":1}")j"}, false),
        "ERROR : boom\nsc_a (line 3)\nsc_b\n");
    // Members of other kinds are left out; a struct without them gives the bare line.
    EXPECT_EQ(Execute({"console_test_throw", R"j("{"message":5,"stacktrace":["one",7]}")j"}, false), "ERROR : \none\n");
    // With neither member present the message counts as empty, but the prefix and the line end are
    // still printed.
    EXPECT_EQ(Execute({"console_test_throw", R"j("{"other":"text"}")j"}, false), "ERROR : \n");
    // A thrown text is no struct: it has no message member.
    EXPECT_EQ(Execute({"console_test_throw", R"j(""boom"")j"}, false), "ERROR : \n");
}

// After the built-ins, variables and objects come the data file's strings:
// those with a space, CR, LF or "@" left out, a text listed already once.
TEST(OverlayConsoleStrings, CandidatesOfferTheDataFilesStrings) {
    ASSERT_TRUE(kvtest::LoadGame(R"({"objects": ["obj_zq1"],
        "tags": {"assets": [{"name": "obj_zq1", "tags": ["zq tag", "zq@x", "zq_tag2", "zq\rcr", "zq\nlf", "obj_zq1"]}]}})"))
        << gamedata::g_GameData.loadError;
    const std::vector<std::string> names = overlay_console::Candidates("zq");
    // Of the tags only "zq_tag2" and "obj_zq1" pass the filter, and the second is already listed
    // as an object. Both names are 7 long, so it is the prefix rule that puts "zq_tag2" first.
    EXPECT_EQ(names, (std::vector<std::string>{"zq_tag2", "obj_zq1"}));
    // Loads the default game again, so that the names above do not stay in the global game data
    // for later tests.
    ASSERT_TRUE(kvtest::LoadGame());
}

TEST(OverlayPointerChecks, InsideARectangleAndATapSequence) {
    g_PerfPosX = 10;
    g_PerfPosY = 20;
    // The rectangle runs from (9, 19) to (11, 21), with the point (10, 20) strictly inside.
    EXPECT_TRUE(CheckInRect(9, 19, 2, 2));
    EXPECT_FALSE(CheckInRect(10, 19, 5, 5)) << "the edge is not inside";
    // The far edge is excluded as well: 0 + 10 equals the point's x.
    EXPECT_FALSE(CheckInRect(0, 0, 10, 30));

    // The device size is global and other tests read it, so it is put back at the end. No ASSERT
    // in between can skip that.
    const int width = g_DeviceWidth, height = g_DeviceHeight;
    // The grid is ten by ten, so a cell here is 20 wide and 10 high: x 170 falls in column 8 and y
    // 95 in row 9.
    g_DeviceWidth = 200;
    g_DeviceHeight = 100;
    // Cells (row, column, tolerance): top left exactly, then bottom right
    // within one cell.
    const uint8_t sequence[] = {0, 0, 0, 9, 9, 1};
    int counter = 0;
    g_PerfDebugCount = 0;
    g_PerfPosX = 5;
    g_PerfPosY = 5;
    // A hit moves the counter on by one; the result is true only when the last step is hit, and
    // this is the first of two.
    EXPECT_FALSE(CheckSequence(counter, sequence, 2));
    EXPECT_EQ(counter, 1);
    g_PerfDebugCount = 1;
    g_PerfPosX = 170;  // column 8
    g_PerfPosY = 95;   // row 9
    // Column 8 is one away from the wanted 9, within the tolerance of 1. Finishing the sequence
    // also sets the counter back to 0, ready for another round.
    EXPECT_TRUE(CheckSequence(counter, sequence, 2));
    EXPECT_EQ(counter, 0);
    counter = 1;
    g_PerfPosX = 5;  // column 0: a miss
    EXPECT_FALSE(CheckSequence(counter, sequence, 2));
    EXPECT_EQ(counter, 0);
    counter = 1;
    g_PerfPosX = 250;  // off the grid: nothing changes
    // 250 / 20 is column 12. A tap outside the grid is neither a hit nor a miss, so progress is
    // kept, unlike the miss above.
    EXPECT_FALSE(CheckSequence(counter, sequence, 2));
    EXPECT_EQ(counter, 1);
    g_DeviceWidth = width;
    g_DeviceHeight = height;
    g_PerfDebugCount = g_PerfPosX = g_PerfPosY = 0;
}

TEST(OverlayTiming, NestedBlocksAndTheLimits) {
    // Opens "Total" as block 0, which is why "A" and "B" are blocks 1 and 2 and the count ends at
    // 3.
    GraphicsPerf::BeginFrame();
    GraphicsPerf::Push(0xff0000ffu, "A");
    GraphicsPerf::Push(0xff00ff00u, "B");
    GraphicsPerf::Pop();
    GraphicsPerf::Pop();
    GraphicsPerf::Pop();  // closes "Total"
    GraphicsPerf::Pop();  // nothing open: ignored
    EXPECT_EQ(GraphicsPerf::ms_blockCount, 3);
    EXPECT_STREQ(GraphicsPerf::ms_blocks[1].name, "A");
    EXPECT_STREQ(GraphicsPerf::ms_blocks[2].name, "B");
    EXPECT_LE(GraphicsPerf::ms_blocks[1].start, GraphicsPerf::ms_blocks[2].start);
    // "B" lies within "A" in time. The comparisons allow equality because two clock readings in a
    // row may be the same.
    EXPECT_GE(GraphicsPerf::ms_blocks[1].end, GraphicsPerf::ms_blocks[2].end);
    GraphicsPerf::EndFrame();
    // More than 20 open at once, and more than 1024 in a frame, are ignored.
    GraphicsPerf::BeginFrame();
    for (int i = 0; i < 30; ++i) GraphicsPerf::Push(0, "deep");
    EXPECT_EQ(GraphicsPerf::ms_openCount, GraphicsPerf::kMaxOpen);
    // More pops than open blocks: the first 20 close everything, "Total" included, and the other
    // 10 are ignored. A push that was refused therefore needs no special care from its caller.
    for (int i = 0; i < 30; ++i) GraphicsPerf::Pop();
    // Each block is closed before the next opens, so the limit on open blocks is not reached and
    // only the limit for the frame can stop the count.
    for (int i = 0; i < 2000; ++i) {
        GraphicsPerf::Push(0, "many");
        GraphicsPerf::Pop();
    }
    EXPECT_EQ(GraphicsPerf::ms_blockCount, GraphicsPerf::kMaxBlocks);
    GraphicsPerf::EndFrame();
}

TEST(OverlayTiming, StatisticsStartAfterOneHundredFrames) {
    // The counters are static and carry on from earlier tests, so they are put back to the start
    // first.
    GraphicsPerf::ms_frameCount = 0;
    // The largest signed 32-bit value stands for "nothing measured", since a measured rate comes
    // out below it.
    GraphicsPerf::ms_minFPS = 2147483647;
    for (int i = 0; i < 101; ++i) {
        GraphicsPerf::BeginFrame();
        GraphicsPerf::EndFrame();
    }
    EXPECT_EQ(GraphicsPerf::ms_minFPS, 2147483647) << "frames up to 101 do not count";
    // Frame 102 is the first to count.
    GraphicsPerf::BeginFrame();
    GraphicsPerf::EndFrame();
    EXPECT_LT(GraphicsPerf::ms_minFPS, 2147483647);
    EXPECT_GT(g_curRoomFPS, 0.0f);
}

// Dear ImGui's key names are its own numbering, so each has to be translated to the code the
// runtime uses. The two letters checked come out as their upper-case ASCII codes, 65 and 90.
TEST(OverlayKeys, NamedKeysReadTheRuntimeCodes) {
    const struct {
        int key, code;
    } cases[] = {{ImGuiKey_Tab, 9},     {ImGuiKey_LeftArrow, 37}, {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},
                 {ImGuiKey_End, 35},    {ImGuiKey_Delete, 46},    {ImGuiKey_Backspace, 8},  {ImGuiKey_KeyPadEnter, 13},
                 {ImGuiKey_Escape, 27}, {ImGuiKey_A, 65},         {ImGuiKey_Z, 90}};
    for (const auto& c : cases) EXPECT_EQ(OverlayKeyCodeOf(c.key), c.code) << c.key;
}

}  // namespace

namespace {

TEST_F(OverlayConsole, FlexPanelSourceConvertsOrShowsTheReadersError) {
    KVFlexPanelView view;
    // The conversion returns true when it fails, so false is the good result here. The view starts
    // with source text that converts as it stands.
    EXPECT_FALSE(view.ConvertJSONToFLEXPANEL()) << view.error;
    ASSERT_NE(view.root, nullptr);
    YGNodeCalculateLayout(view.root, 1920, 1080, YGDirectionLTR);
    EXPECT_EQ(YGNodeLayoutGetWidth(view.root), 250.0f);
    EXPECT_EQ(YGNodeGetChildCount(view.root), 1u);
    // Broken text: the reader's description, the tree kept as it was.
    std::strcpy(view.source.data(), "{\"width\": ");
    EXPECT_TRUE(view.ConvertJSONToFLEXPANEL());
    EXPECT_FALSE(view.error.empty());
    // The same single child as before: a failed conversion must not free or replace the tree that
    // the view still points to.
    EXPECT_EQ(YGNodeGetChildCount(view.root), 1u);
    // A key the flex panel does not know: its own error text.
    std::strcpy(view.source.data(), "{\"wdith\": 3}");
    EXPECT_TRUE(view.ConvertJSONToFLEXPANEL());
    EXPECT_FALSE(view.error.empty());
    std::strcpy(view.source.data(), "{\"width\": 40}");
    // A good text after two failures converts again, so an earlier error does not stick.
    EXPECT_FALSE(view.ConvertJSONToFLEXPANEL()) << view.error;
    FLEXPANEL_Delete_Node(view.root, true);
}

TEST(OverlayScrolling, TheBufferOverwritesItsOldestPointOnceFull) {
    ScrollingBuffer buffer;
    buffer.maxSize = 3;
    // Points 0, 1 and 2 fill the slots, then 3 replaces slot 0 and 4 replaces slot 1. Read from
    // the offset and round, the order is 2, 3, 4, oldest first.
    for (int i = 0; i < 5; ++i) buffer.AddPoint(float(i), float(i * 10));
    ASSERT_EQ(buffer.data.size(), 3u);
    EXPECT_EQ(buffer.offset, 2);  // the next point overwrites slot 2; the line starts there
    EXPECT_EQ(buffer.data[0].x, 3.0f);
    EXPECT_EQ(buffer.data[1].x, 4.0f);
    EXPECT_EQ(buffer.data[2].x, 2.0f);
}

}  // namespace

namespace {

TEST_F(OverlayConsole, DebugViewsMadeBeforeAnyFrameMakeTheWindowList) {
    // The window list is global to the process, so this holds only if nothing run earlier has
    // begun a frame or made a debug view.
    ASSERT_EQ(OverlayWindows(), nullptr) << "no frame has begun";
    const kvtest::OwnedValue view = builtintest::Call("dbg_view", {"early", true});
    ASSERT_NE(OverlayWindows(), nullptr);
    KVDebugViewControl* window = DebugViewWindow();
    ASSERT_NE(window, nullptr);
    // The window keeps the very object that the built-in returned, at the head of its list.
    EXPECT_EQ(window->first, view.v.ptr);
    EXPECT_EQ(window->name, "DebugView");
    // Masking and comparing with the same value asks for both bits; a plain test for non-zero
    // would pass with one.
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags & 0x40000100u, 0x40000100u);
    // Deleted so that the global window does not hold on to this view after the test.
    Debug_DeleteView(window->first);
}

}  // namespace
