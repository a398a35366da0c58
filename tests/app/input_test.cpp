// Keys and clicks made by xdotool in the X server reach the handlers of a
// game run by the program's own entry (tests/app/input_host.cpp over the
// game of tests/app/input_game.h), through the real window.
#include <gtest/gtest.h>

#include <signal.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/input_game.h"
#include "tests/support/xvfb_program.h"

using apptest::FindWindow;
using apptest::WindowInfo;
using apptest::XvfbProgram;
using namespace inputapp;

namespace {

// What a handler printed (P1).
struct Received {
    int type = -1, subtype = -1, x = -1, y = -1;
    std::string text;
};

std::optional<Received> WaitForEvent(XvfbProgram& program, int type, int subtype) {
    const std::string prefix = "kv-event " + std::to_string(type) + " " + std::to_string(subtype) + " ";
    const std::optional<std::string> line = program.WaitForLine(prefix);
    if (!line) return std::nullopt;
    Received r;
    std::istringstream fields(line->substr(9));
    fields >> r.type >> r.subtype >> r.x >> r.y;
    std::getline(fields >> std::ws, r.text);
    return r;
}

// One xdotool command and the events it must raise, in order; the pointer
// stays where the first command put it (window pixels).
struct Step {
    std::string command;  // after "xdotool ", "%w" the window
    std::vector<std::pair<int, int>> events;
    std::string text;  // typed text at the last of them
};
constexpr int kPointerX = 100, kPointerY = 80;

TEST(AppInput, XdotoolKeysAndClicksReachTheInstanceHandlers) {
    XvfbProgram program;
    ASSERT_TRUE(program.Start({KV_INPUT_HOST, "-runTest", "-game", apptest::WriteDataFile(Manifest(), "input")}))
        << program.Output();
    ASSERT_TRUE(program.WaitForLine("kv-running", apptest::kStartLimit)) << program.Output();
    const std::optional<WindowInfo> window = FindWindow(program);
    ASSERT_TRUE(window) << program.Output();
    EXPECT_EQ(window->width, kRoomWidth);
    EXPECT_EQ(window->height, kRoomHeight);
    const std::string w = window->id;
    const std::string pointer = std::to_string(kPointerX) + " " + std::to_string(kPointerY);

    // Buttons go down and up in separate commands, each seen before the
    // next: a press and release between two frames leaves no held button
    // and raises nothing, as designed.
    const std::vector<Step> steps = {
        {"mousemove --sync --window " + w + " " + pointer + " windowfocus --sync " + w, {}, ""},
        {"key a", {{kKeyPress, kKeyA}, {kKeyRelease, kKeyA}}, "a"},
        {"mousedown 1", {{kMouse, kGlobalLeftPressed}}, "a"},
        {"mouseup 1", {{kMouse, kGlobalLeftReleased}}, "a"},
        {"mousedown 3", {{kMouse, kGlobalRightPressed}}, "a"},
        {"mouseup 3", {}, "a"},
        {"click 4", {{kMouse, kWheelUp}}, "a"},
        {"key b a", {{kKeyPress, kKeyA}, {kKeyRelease, kKeyA}}, "aba"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const apptest::CommandResult done = program.X("xdotool " + step.command);
        ASSERT_EQ(done.status, 0) << done.out;
        for (size_t i = 0; i < step.events.size(); ++i) {
            const auto [type, subtype] = step.events[i];
            const std::optional<Received> got = WaitForEvent(program, type, subtype);
            ASSERT_TRUE(got) << "no event " << type << " " << subtype << "\n" << program.Output();
            EXPECT_EQ(got->x, kPointerX);
            EXPECT_EQ(got->y, kPointerY);
            if (i + 1 == step.events.size()) {
                EXPECT_EQ(got->text, step.text);
            }
        }
    }
    // Running freely, it ends on SIGTERM through the runtime's shutdown,
    // once.
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitExit(), std::optional<int>(0)) << program.Output();
    const std::string gameEnd = "kv-event " + std::to_string(kOther) + " " + std::to_string(kGameEnd) + " ";
    EXPECT_EQ(program.CountLines(gameEnd), 1) << program.Output();
}

}  // namespace
