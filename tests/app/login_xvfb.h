#pragma once
// The login room of the `tavrin` program under Xvfb (tests/support/tavrin_xvfb.h):
// where its controls are drawn, a saved account to sign in to, and what the
// screen and the caption show.
#include <SDL2/SDL.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/main_window.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_xvfb.h"

namespace logintest {

using kvtest::OwnedValue;

struct Spot {
    int x = 0, y = 0;
    int w = 0, h = 0;  // the control's size
};

// The middles of the login room's controls as the program lays them out in
// a 1280 x 800 window (with the settings given), and "ok": the button of
// the message dialog of that title and text (by default the one that
// refuses a wrong password).
inline std::map<std::string, Spot> Layout(const std::string& settings = "", const std::string& title = "Login",
                                          const std::string& text = "The password is not correct.") {
    std::map<std::string, Spot> spots;
    apptest::TavrinHarness h;
    apptest::HarnessOptions options;
    options.settings = settings;
    if (!h.Start(options)) return spots;
    SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
    if (!h.StepFrames(3)) return spots;
    const auto num = [&](const OwnedValue& id, const char* name) {
        return h.CallBuiltin("variable_instance_get", {id, name}).Real();
    };
    const OwnedValue login = h.CallBuiltin("instance_find", {h.CallBuiltin("asset_get_index", {"ob_login"}), 0});
    h.CallBuiltin("instance_activate_all");
    const auto spot = [&](const OwnedValue& id) {
        return Spot{int(num(id, "x") + num(id, "w") / 2), int(num(id, "y") + num(id, "h") / 2), int(num(id, "w")),
                    int(num(id, "h"))};
    };
    for (const char* c : {"username_id", "password_id", "login_id", "new_id", "first_name_id", "last_name_id",
                          "password_repeat_id", "create_id", "finish_id"})
        spots[c] = spot(h.CallBuiltin("variable_instance_get", {login, c}));
    const OwnedValue dialog = h.CallBuiltin("instance_create_layer",
                                            {0, 0, "la_11", h.CallBuiltin("asset_get_index", {"ob_window_statement"})});
    h.CallBuiltin("variable_instance_set", {dialog, "title", title.c_str()});
    h.CallBuiltin("variable_instance_set", {dialog, "text", text.c_str()});
    if (!h.StepFrames(3)) return {};
    spots["ok"] = spot(h.CallBuiltin("variable_instance_get", {dialog, "button"}));
    return spots;
}

// The share of the pixels of the box around `at` (screen coordinates of the
// window `w`) that differ between two screenshots (a channel off by more
// than 8).
inline double ShareChanged(const std::string& a, const std::string& b, const apptest::WindowInfo& w, const Spot& at) {
    const std::string compare =
        "import sys\nfrom PIL import Image, ImageChops\n"
        "x, y, w, h = map(int, sys.argv[3:7])\n"
        "a, b = (Image.open(p).convert('RGB').crop((x, y, x + w, y + h)) for p in sys.argv[1:3])\n"
        "d = ImageChops.difference(a, b).convert('L').point(lambda v: 255 if v > 8 else 0)\n"
        "print(d.histogram()[255] / (w * h))\n";
    const std::string out =
        kvtest::Python(compare, "",
                       {a, b, std::to_string(w.x + at.x - at.w / 2), std::to_string(w.y + at.y - at.h / 2),
                        std::to_string(at.w), std::to_string(at.h)});
    return out.empty() ? 0 : std::stod(out);
}

inline bool WaitFor(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (access(path.c_str(), F_OK) == 0) return true;
        usleep(100000);
    }
    return false;
}

// The program started in its test mode with the options, once its main
// loop runs and its window shows.
inline std::optional<apptest::WindowInfo> Started(apptest::TavrinXvfb& tavrin, apptest::TavrinXvfbOptions options) {
    options.arguments = {"-runTest"};
    if (!tavrin.Start(options) || !tavrin.WaitForLine("Entering main loop.")) return std::nullopt;
    return tavrin.Window();
}

inline std::string Caption(apptest::TavrinXvfb& tavrin, const apptest::WindowInfo& w) {
    std::string out = tavrin.X("xdotool getwindowname " + w.id).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Teacher Ann (ann@school.org, password "secret") saved by the program
// itself into root + "/save", and the middles of the login room's user-name
// and password fields and login button in a 1280 x 800 window; empty when
// the program could not start.
inline std::map<std::string, Spot> SavedAnn(const std::string& root) {
    std::map<std::string, Spot> at;
    apptest::TavrinHarness h;
    if (!h.Start()) return at;
    SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
    h.CallBuiltin(
        "variable_global_set",
        {"accounts", OwnedValue::Array({OwnedValue::Array({OwnedValue::Bool(false), "Ann", OwnedValue::Bool(false),
                                                           "ann@school.org", "secret", OwnedValue::Bool(true)})})});
    h.CallScript("sc_save_account");
    std::filesystem::copy(h.SaveArea(), root + "/save", std::filesystem::copy_options::recursive);
    h.CallBuiltin("variable_global_set", {"accounts", OwnedValue::Array({})});
    h.CallScript("sc_load_accounts_from_file");
    h.CallBuiltin("room_goto", {h.CallBuiltin("asset_get_index", {"rm_login"})});
    if (!h.StepFrames(3)) return at;
    const OwnedValue login = h.CallBuiltin("instance_find", {h.CallBuiltin("asset_get_index", {"ob_login"}), 0});
    const auto num = [&](const OwnedValue& id, const char* name) {
        return h.CallBuiltin("variable_instance_get", {id, name}).Real();
    };
    for (const char* c : {"username_id", "password_id", "login_id"}) {
        const OwnedValue id = h.CallBuiltin("variable_instance_get", {login, c});
        at[c] = Spot{int(num(id, "x") + num(id, "w") / 2), int(num(id, "y") + num(id, "h") / 2), 0, 0};
    }
    return at;
}

}  // namespace logintest
