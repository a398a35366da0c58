// The `tavrin` program opens at the login room, where a teacher registers
// offline with real clicks and keys (xdotool): Tab moves between the fields,
// and the new account opens with its name in the caption and its file
// written without the password in clear. Against the protocol server, a
// sign-in with the wrong password shows the refusal and writes nothing; the
// right one opens the account. A local account whose events file was cut
// opens with the message dialog telling where the damaged copy is kept.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/main_window.h"
#include "tests/app/login_xvfb.h"
#include "tests/support/https_test_server.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

using logintest::Caption;
using logintest::Layout;
using logintest::SavedAnn;
using logintest::ShareChanged;
using logintest::Spot;
using logintest::Started;
using logintest::WaitFor;

TEST(TavrinLoginXvfb, ATeacherRegistersWithKeysAndClicks) {
    std::map<std::string, Spot> at = Layout();
    ASSERT_EQ(at.size(), 10u);
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    const std::optional<apptest::WindowInfo> window = Started(tavrin, options);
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
    usleep(300000);
    ASSERT_EQ(tavrin.X(type + "secret").status, 0);
    usleep(300000);
    click("new_id");
    ASSERT_EQ(tavrin.X(type + "Ann").status, 0);
    ASSERT_EQ(tavrin.X(key + "Tab Tab").status, 0);
    usleep(300000);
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

// The files found in `folder` whose names start with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error))
        if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path().filename().string());
    return found;
}

// Ann's account saved by the program itself, `damage` done to her folder,
// and her sign-in in the program: `told` waits for what the opening does and
// tells on standard output; then the message dialog veils the view until
// Enter closes it, and the view stays as it is; `after` checks her folder
// once the program is gone.
void SignInToAnAccountWithAFileDamaged(const std::function<void(const std::string& folder)>& damage,
                                       const std::function<void(apptest::TavrinXvfb&, const std::string&)>& told,
                                       const std::function<void(const std::string& folder)>& after) {
    char tmpl[] = "/tmp/kvdamagedXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    std::map<std::string, Spot> at = SavedAnn(root);
    ASSERT_EQ(at.size(), 3u);
    const std::string folder = root + "/save/ann@school.org/";
    damage(folder);

    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.root = root;
    options.fakeTime = "@2027-01-01 09:30:00";
    const std::optional<apptest::WindowInfo> window = Started(tavrin, options);
    ASSERT_TRUE(window) << tavrin.Output();
    const std::string type = "xdotool type --window " + window->id + " --delay 60 ";
    const std::string key = "xdotool key --window " + window->id + " --delay 120 ";
    ASSERT_TRUE(tavrin.Click(*window, at["username_id"].x, at["username_id"].y));
    usleep(300000);
    ASSERT_EQ(tavrin.X(type + "ann@school.org").status, 0);
    usleep(300000);
    // The password field by a click: a Tab pressed in the same frame as the
    // next letters (a frame of a loaded sanitizer build can outlast the keys'
    // delay) lets the letters reach the field the Tab leaves.
    ASSERT_TRUE(tavrin.Click(*window, at["password_id"].x, at["password_id"].y));
    usleep(300000);
    ASSERT_EQ(tavrin.X(type + "secret").status, 0);
    usleep(300000);
    ASSERT_TRUE(tavrin.Click(*window, at["login_id"].x, at["login_id"].y));
    told(tavrin, folder);
    if (::testing::Test::HasFatalFailure()) return;
    const Spot whole{window->width / 2, window->height / 2, window->width, window->height};
    const std::string shown = root + "/shown.png", closed = root + "/closed.png", later = root + "/later.png";
    sleep(2);
    ASSERT_TRUE(tavrin.Screenshot(shown));
    ASSERT_EQ(tavrin.X(key + "Return").status, 0);
    sleep(1);
    ASSERT_TRUE(tavrin.Screenshot(closed));
    sleep(1);
    ASSERT_TRUE(tavrin.Screenshot(later));
    EXPECT_GT(ShareChanged(shown, closed, *window, whole), 0.15);
    EXPECT_LT(ShareChanged(closed, later, *window, whole), 0.05);
    tavrin.Kill();
    after(folder);
    (void)std::system(("rm -rf " + apptest::ShellQuote(root)).c_str());
}

TEST(TavrinLoginXvfb, AnAccountWithADamagedFileOpensWithTheMessageDialogTellingIt) {
    const std::string cut = R"({"sync_time":[1.0],"share":[1.0,1.0],"impactful_events":{"0":[46000.0,46)";
    std::string aside;
    SignInToAnAccountWithAFileDamaged(
        [&](const std::string& folder) { std::ofstream(folder + "calendar.events", std::ios::binary) << cut; },
        [&](apptest::TavrinXvfb& tavrin, const std::string& folder) {
            // The opening keeps the cut file aside.
            std::vector<std::string> found;
            for (int i = 0; i < 900 && found.empty(); ++i) {
                found = FilesStartingWith(folder, "calendar.events.damaged-");
                if (found.empty()) usleep(100000);
            }
            ASSERT_EQ(found.size(), 1u) << tavrin.Output();
            aside = found[0];
            // Named with the local time of the finding.
            EXPECT_TRUE(aside.starts_with("calendar.events.damaged-20270101-093")) << aside;
            // Told on standard output, which may come a moment after the file
            // is renamed.
            EXPECT_TRUE(tavrin.WaitForLine(
                "Kept the damaged file ann@school.org/calendar.events aside as ann@school.org/" + aside))
                << tavrin.Output();
        },
        [&](const std::string& folder) {
            std::ifstream in(folder + aside, std::ios::binary);
            std::stringstream held;
            held << in.rdbuf();
            EXPECT_EQ(held.str(), cut);
        });
}

// A folder standing at the events file's name is no file the program can
// read: the opening tells it, and nothing is written there.
TEST(TavrinLoginXvfb, AnAccountWithAFileItCannotReadOpensWithTheMessageDialogTellingIt) {
    SignInToAnAccountWithAFileDamaged(
        [](const std::string& folder) { std::filesystem::create_directories(folder + "calendar.events/inside"); },
        [](apptest::TavrinXvfb& tavrin, const std::string&) {
            EXPECT_TRUE(tavrin.WaitForLine("Left ann@school.org/calendar.events as it is: it is a folder"))
                << tavrin.Output();
        },
        [](const std::string& folder) {
            EXPECT_TRUE(std::filesystem::is_directory(folder + "calendar.events/inside"));
            EXPECT_TRUE(FilesStartingWith(folder, "calendar.events.damaged-").empty());
        });
}

TEST(TavrinLoginXvfb, AServerSignInRefusesTheWrongPasswordAndOpensWithTheRightOne) {
    kvtest::ProtocolHttpsServer server;
    if (!server.Start()) GTEST_SKIP() << "openssl or the protocol server could not start";
    // The server holds eve's account, made by her teacher; this machine has none.
    std::filesystem::create_directories(server.Mirror() + "eve@school.org(rightpw)");
    std::map<std::string, Spot> at = Layout(server.Settings());
    ASSERT_EQ(at.size(), 10u);
    ASSERT_GT(at["ok"].w, 0);
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.settings = server.Settings();
    const std::optional<apptest::WindowInfo> window = Started(tavrin, options);
    ASSERT_TRUE(window) << tavrin.Output();
    const std::string type = "xdotool type --window " + window->id + " --delay 60 ";
    const std::string key = "xdotool key --window " + window->id + " --delay 120 ";
    const auto click = [&](const char* name) {
        ASSERT_TRUE(tavrin.Click(*window, at[name].x, at[name].y)) << name;
        usleep(300000);
    };
    const std::string folder = tavrin.SaveArea() + "eve@school.org/";
    click("username_id");
    ASSERT_EQ(tavrin.X(type + "eve@school.org").status, 0);
    ASSERT_EQ(tavrin.X(key + "Tab").status, 0);
    usleep(300000);
    ASSERT_EQ(tavrin.X(type + "wrongpw").status, 0);
    usleep(300000);
    const std::string before = tavrin.SaveArea() + "../before.png", shot = tavrin.SaveArea() + "../shot.png";
    ASSERT_TRUE(tavrin.Screenshot(before));
    click("login_id");
    // The server's no shows the message dialog over the room.
    bool shown = false;
    for (int i = 0; i < 120 && !shown; ++i) {
        ASSERT_TRUE(tavrin.Screenshot(shot));
        shown = ShareChanged(before, shot, *window, at["ok"]) > 0.3;
        if (!shown) usleep(500000);
    }
    ASSERT_TRUE(shown) << tavrin.Output();
    EXPECT_FALSE(std::filesystem::exists(folder + "account.info"));
    click("ok");
    click("password_id");
    ASSERT_EQ(tavrin.X(key + "End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace").status, 0);
    ASSERT_EQ(tavrin.X(type + "rightpw").status, 0);
    usleep(300000);
    click("login_id");
    // The server's yes, then its (no) files: the account opens and gets its file.
    ASSERT_TRUE(WaitFor(folder + "account.info", 90)) << tavrin.Output();
    usleep(500000);
    std::ifstream in(folder + "account.info");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"eve@school.org\""), std::string::npos) << text.str();
    for (const char* secret : {"rightpw", "wrongpw"}) {
        EXPECT_EQ(text.str().find(secret), std::string::npos) << secret;
        EXPECT_EQ(tavrin.Output().find(secret), std::string::npos) << secret;
    }
    tavrin.Kill();
}

}  // namespace
