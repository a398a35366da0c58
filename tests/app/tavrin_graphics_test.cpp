// The program's graphics device in an X server of its own: its frames drawn
// (with -intel every frame's clear is a quad through the vertex batch) and,
// at the end, no GL object of the back end left behind.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/xvfb_program.h"

namespace {

using apptest::XvfbProgram;

const std::string kTavrin = std::string(KV_BINARY_DIR) + "/app/tavrin";

struct GraphicsReport {
    int frames = -1, objectsLeft = -1;
    long long drawCalls = -1;
};

// The device's closing line, when printed.
std::optional<GraphicsReport> FindReport(const std::string& output) {
    const size_t at = output.find("Graphics: ");
    if (at == std::string::npos) return std::nullopt;
    GraphicsReport r;
    if (std::sscanf(output.c_str() + at, "Graphics: %d frames, %lld batch draw calls, %d GL objects left",
                    &r.frames, &r.drawCalls, &r.objectsLeft) != 3)
        return std::nullopt;
    return r;
}

class TavrinGraphics : public ::testing::TestWithParam<bool> {};

TEST_P(TavrinGraphics, FramesDrawnAndNothingLeftAtTheEnd) {
    const bool manualClear = GetParam();
    std::vector<std::string> argv = {kTavrin, "-runTest", "--kv-hold", "4"};
    if (manualClear) argv.push_back("-intel");
    XvfbProgram program;
    ASSERT_TRUE(program.Start(argv)) << program.Output();
    ASSERT_TRUE(program.WaitForLine("kv-hold frame 4")) << program.Output();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitExit(), std::optional<int>(0)) << program.Output();
    const std::string output = program.Output();
    EXPECT_NE(output.find("OpenGL version - detected"), std::string::npos) << "the context was probed";
    const std::optional<GraphicsReport> report = FindReport(output);
    ASSERT_TRUE(report) << output;
    EXPECT_GE(report->frames, 4);
    if (manualClear) {
        EXPECT_GE(report->drawCalls, report->frames) << "one clear quad a frame at least";
    }
    EXPECT_EQ(report->objectsLeft, 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Clears, TavrinGraphics, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "ManualClear" : "GLClear"); });

// Without a window (-headless) no context is made and nothing is drawn.
TEST(TavrinHeadless, OpensNoContext) {
    XvfbProgram program;
    ASSERT_TRUE(program.Start({kTavrin, "-headless"})) << program.Output();
    program.WaitExit();
    EXPECT_EQ(program.Output().find("OpenGL version"), std::string::npos) << program.Output();
    EXPECT_FALSE(FindReport(program.Output())) << program.Output();
}

}  // namespace
