// The `tavrin` program opens at the login room, where a teacher registers
// offline with real clicks and keys (xdotool): Tab moves between the fields,
// and the new account opens with its name in the caption and its file
// written without the password in clear.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/main_window.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

using kvtest::OwnedValue;

struct Spot {
    int x = 0, y = 0;
};

// The middles of the login room's controls as the program lays them out in
// a 1280 x 800 window.
std::map<std::string, Spot> Layout() {
    std::map<std::string, Spot> spots;
    apptest::TavrinHarness h;
    if (!h.Start()) return spots;
    SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
    if (!h.StepFrames(3)) return spots;
    const auto num = [&](const OwnedValue& id, const char* name) {
        return h.CallBuiltin("variable_instance_get", {id, name}).Real();
    };
    const OwnedValue login = h.CallBuiltin("instance_find", {h.CallBuiltin("asset_get_index", {"ob_login"}), 0});
    h.CallBuiltin("instance_activate_all");
    for (const char* c : {"username_id", "password_id", "new_id", "first_name_id", "last_name_id", "password_repeat_id",
                          "create_id", "finish_id"}) {
        const OwnedValue id = h.CallBuiltin("variable_instance_get", {login, c});
        spots[c] = {int(num(id, "x") + num(id, "w") / 2), int(num(id, "y") + num(id, "h") / 2)};
    }
    return spots;
}

bool WaitFor(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (access(path.c_str(), F_OK) == 0) return true;
        usleep(100000);
    }
    return false;
}

std::string Caption(apptest::TavrinXvfb& tavrin, const apptest::WindowInfo& w) {
    std::string out = tavrin.X("xdotool getwindowname " + w.id).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(TavrinLoginXvfb, ATeacherRegistersWithKeysAndClicks) {
    std::map<std::string, Spot> at = Layout();
    ASSERT_EQ(at.size(), 8u);
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.arguments = {"-runTest"};
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    std::optional<apptest::WindowInfo> window = tavrin.Window();
    ASSERT_TRUE(window) << tavrin.Output();
    ASSERT_EQ(window->width, 1280);
    const std::string type = "xdotool type --window " + window->id + " --delay 60 ";
    const std::string key = "xdotool key --window " + window->id + " --delay 120 ";
    const auto click = [&](const char* name) {
        ASSERT_TRUE(tavrin.Click(*window, at[name].x, at[name].y)) << name;
        usleep(300000);
    };
    click("username_id");
    ASSERT_EQ(tavrin.X(type + "ann@school.org").status, 0);
    ASSERT_EQ(tavrin.X(key + "Tab").status, 0);
    ASSERT_EQ(tavrin.X(type + "secret").status, 0);
    usleep(300000);
    click("new_id");
    ASSERT_EQ(tavrin.X(type + "Ann").status, 0);
    ASSERT_EQ(tavrin.X(key + "Tab Tab").status, 0);
    ASSERT_EQ(tavrin.X(type + "secret").status, 0);
    usleep(300000);
    click("create_id");
    click("finish_id");
    const std::string file = tavrin.SaveArea() + "ann@school.org/account.info";
    // (A loaded machine running the sanitizer build can take long over it.)
    ASSERT_TRUE(WaitFor(file, 90)) << tavrin.Output();
    usleep(500000);
    EXPECT_NE(Caption(tavrin, *window).find("Ann"), std::string::npos) << Caption(tavrin, *window);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("secret"), std::string::npos);
    EXPECT_NE(text.str().find("\"Ann\""), std::string::npos) << text.str();
    EXPECT_EQ(tavrin.Output().find("secret"), std::string::npos);

    tavrin.Kill();
}

}  // namespace
