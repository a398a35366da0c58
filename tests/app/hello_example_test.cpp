// The example program of docs/writing-an-app.md (examples/hello), as the
// normal build makes it, in an X server of its own: its Create handler
// prints and colours the box, its Draw handler draws it over the room's
// background, and its space bar handler moves it and turns it green. The
// guide's listings are the example's files.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/png_file.h"
#include "tests/support/xvfb_program.h"

namespace {

using apptest::WindowInfo;
using apptest::XvfbProgram;

const std::string kHello = std::string(KV_BINARY_DIR) + "/examples/hello/hello";

// Colours as the screen holds them (red, green, blue): the background
// layer's 0xFF804020 (0xAABBGGRR) and the draw colours 0x0000FF and 0x00FF00
// (0xBBGGRR).
struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kBackground{0x20, 0x40, 0x80}, kRed{0xFF, 0, 0}, kGreen{0, 0xFF, 0};

// A window pixel and the colour it should show.
struct Sample {
    int x, y;
    Rgb want;
};

std::string Describe(const Rgb& c) {
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ")";
}

// Takes root screenshots until every sample shows its colour or the limit
// passes (a presented frame reaches the screen in its own time); "" when they
// all did, else what the last screenshot showed.
std::string WaitForSamples(const XvfbProgram& program, const WindowInfo& w, const std::vector<Sample>& samples) {
    const std::string shot = apptest::TempPath("hello") + ".png";
    const auto deadline = apptest::Clock::now() + apptest::Seconds(30);
    std::string seen;
    do {
        const apptest::CommandResult taken = program.X("import -window root " + apptest::ShellQuote(shot));
        kvplatform::SRgbaImage root;
        if (taken.status != 0 || !kvplatform::ReadPngFile(shot.c_str(), &root)) {
            seen = "no screenshot: " + taken.out;
            continue;
        }
        std::ostringstream misses;
        for (const Sample& s : samples) {
            const int x = w.x + s.x, y = w.y + s.y;
            if (x < 0 || y < 0 || x >= root.width || y >= root.height) {
                misses << " (" << s.x << ", " << s.y << ") off the screen";
                continue;
            }
            const uint8_t* p = &root.pixels[(size_t(y) * size_t(root.width) + size_t(x)) * 4];
            const Rgb got{p[0], p[1], p[2]};
            if (!(got == s.want))
                misses << " (" << s.x << ", " << s.y << ") is " << Describe(got) << ", not " << Describe(s.want);
        }
        seen = misses.str();
    } while (!seen.empty() && apptest::Clock::now() < deadline);
    std::remove(shot.c_str());
    return seen;
}

TEST(HelloExample, DrawsTheBoxAndMovesItOnTheSpaceBar) {
    XvfbProgram program;
    ASSERT_TRUE(program.Start({kHello, "-runTest"})) << program.Output();
    ASSERT_TRUE(program.WaitForLine("hello: created", apptest::kStartLimit)) << program.Output();
    const std::optional<WindowInfo> window = apptest::FindWindow(program);
    ASSERT_TRUE(window) << program.Output();
    EXPECT_EQ(window->width, 320);
    EXPECT_EQ(window->height, 240);

    // The box covers x 64-159, y 80-143 of the 320 x 240 room.
    EXPECT_EQ(WaitForSamples(program, *window, {{100, 100, kRed}, {200, 100, kBackground}, {10, 10, kBackground}}),
              "")
        << program.Output();

    const std::string focus = "xdotool mousemove --sync --window " + window->id + " 10 10 windowfocus --sync " +
                              window->id + " key space";
    const apptest::CommandResult pressed = program.X(focus);
    ASSERT_EQ(pressed.status, 0) << pressed.out;
    ASSERT_TRUE(program.WaitForLine("hello: moved")) << program.Output();
    // Moved right by 96: x 160-255, green.
    EXPECT_EQ(WaitForSamples(program, *window, {{100, 100, kBackground}, {200, 100, kGreen}}), "") << program.Output();

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitExit(), std::optional<int>(0)) << program.Output();
}

// The guide shows the example's files whole: each listing is the file's text.
TEST(HelloExample, TheGuideListsTheExampleFilesAsTheyAre) {
    const auto read = [](const std::string& path) {
        std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + path, std::ios::binary);
        EXPECT_TRUE(in) << path;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string guide = read("docs/writing-an-app.md");
    for (const auto& [file, fence] : {std::pair{"manifest.json", "```json\n"}, std::pair{"hello_code.h", "```cpp\n"},
                                      std::pair{"main.cpp", "```cpp\n"},
                                      std::pair{"CMakeLists.txt", "```cmake\n"}}) {
        const std::string listing = std::string(fence) + read(std::string("examples/hello/") + file) + "```\n";
        EXPECT_NE(guide.find(listing), std::string::npos) << "docs/writing-an-app.md does not list " << file;
    }
}

}  // namespace
