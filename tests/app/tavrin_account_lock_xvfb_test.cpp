// One program an account: two `tavrin` programs on one save area, each in
// an X server of its own. While the first has Ann's account open, the
// second's sign-in to it shows the message dialog, the login room stays,
// and nothing of her folder is written, not even when the second program
// ends. A first program killed outright leaves no lock behind: the next
// program opens the account.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "tests/app/login_xvfb.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

using logintest::Caption;
using logintest::ShareChanged;
using logintest::Spot;

// The files of a folder, by name, with their bytes.
std::map<std::string, std::string> FilesOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[e.path().filename().string()] = bytes.str();
    }
    return files;
}

class AccountLockXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kvaccountlockXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        at = logintest::SavedAnn(root);
        ASSERT_EQ(at.size(), 3u);
        const std::map<std::string, Spot> layout = logintest::Layout(
            "", "Account already open",
            "This account is open in another Tavrin window on this computer. Close it there first, then open it "
            "here.");
        ASSERT_TRUE(layout.count("ok"));
        at["ok"] = layout.at("ok");
    }
    void TearDown() override { (void)std::system(("rm -rf " + apptest::ShellQuote(root)).c_str()); }

    // A program on the save area, at its login room.
    std::optional<apptest::WindowInfo> Start(apptest::TavrinXvfb& tavrin) {
        apptest::TavrinXvfbOptions options;
        options.root = root;
        return logintest::Started(tavrin, options);
    }
    // Ann's user name and password typed and the login button clicked.
    void SignIn(apptest::TavrinXvfb& tavrin, const apptest::WindowInfo& w) {
        const std::string type = "xdotool type --window " + w.id + " --delay 60 ";
        ASSERT_TRUE(tavrin.Click(w, at["username_id"].x, at["username_id"].y));
        usleep(300000);
        ASSERT_EQ(tavrin.X(type + "ann@school.org").status, 0);
        usleep(300000);
        ASSERT_TRUE(tavrin.Click(w, at["password_id"].x, at["password_id"].y));
        usleep(300000);
        ASSERT_EQ(tavrin.X(type + "secret").status, 0);
        usleep(300000);
        ASSERT_TRUE(tavrin.Click(w, at["login_id"].x, at["login_id"].y));
    }
    // Whether the caption names Ann (her account is open) within `seconds`.
    bool Opened(apptest::TavrinXvfb& tavrin, const apptest::WindowInfo& w, int seconds) {
        for (int i = 0; i < seconds * 4; ++i) {
            if (Caption(tavrin, w).find("Ann") != std::string::npos) return true;
            usleep(250000);
        }
        return false;
    }

    std::string root;
    std::map<std::string, Spot> at;
};

TEST_F(AccountLockXvfb, ASecondProgramIsToldAndWritesNothingUntilTheFirstIsGone) {
    const std::string folder = root + "/save/ann@school.org/";
    apptest::TavrinXvfb first;
    const std::optional<apptest::WindowInfo> w1 = Start(first);
    ASSERT_TRUE(w1) << first.Output();
    SignIn(first, *w1);
    ASSERT_TRUE(Opened(first, *w1, 90)) << first.Output();
    // The first program settles in its calendar room.
    sleep(2);
    const std::map<std::string, std::string> files = FilesOf(folder);
    ASSERT_TRUE(files.count("account.info"));

    apptest::TavrinXvfb second;
    const std::optional<apptest::WindowInfo> w2 = Start(second);
    ASSERT_TRUE(w2) << second.Output();
    const std::string before = root + "/before.png", shot = root + "/shot.png", closed = root + "/closed.png";
    const Spot whole{w2->width / 2, w2->height / 2, w2->width, w2->height};
    sleep(1);
    ASSERT_TRUE(second.Screenshot(before));
    SignIn(second, *w2);
    // The message dialog's button is drawn over the room.
    bool shown = false;
    for (int i = 0; i < 120 && !shown; ++i) {
        ASSERT_TRUE(second.Screenshot(shot));
        shown = ShareChanged(before, shot, *w2, at["ok"]) > 0.3;
        if (!shown) usleep(500000);
    }
    ASSERT_TRUE(shown) << second.Output();
    EXPECT_FALSE(Opened(second, *w2, 3)) << Caption(second, *w2);
    // Its OK, clicked where it is drawn, leaves the login room as it was
    // (but for the typed fields).
    ASSERT_TRUE(second.Click(*w2, at["ok"].x, at["ok"].y));
    sleep(1);
    ASSERT_TRUE(second.Screenshot(closed));
    EXPECT_LT(ShareChanged(before, closed, *w2, whole), 0.05);
    // The second program ends as a user closes it: its end saves nothing of
    // Ann's.
    second.Signal(SIGTERM);
    EXPECT_EQ(second.WaitExit(), std::optional<int>(0)) << second.Output();
    EXPECT_EQ(FilesOf(folder), files);

    // Killed outright, the first program leaves no lock: the next one opens
    // the account.
    first.Kill();
    apptest::TavrinXvfb third;
    const std::optional<apptest::WindowInfo> w3 = Start(third);
    ASSERT_TRUE(w3) << third.Output();
    SignIn(third, *w3);
    EXPECT_TRUE(Opened(third, *w3, 90)) << third.Output();
    third.Kill();
}

}  // namespace
