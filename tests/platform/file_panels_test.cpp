// The open and save panels: the filter grammar, the zenity file selection
// through a fake zenity (its arguments, OK, cancel, a failure falling back,
// the question before a replace), and the GL panel driven through the wait
// between its passes (entering a folder, selecting and choosing a file, the
// name line, Return, Escape, Cancel, the question before a replace).
#include "platform/file_panels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_window.h"
#include "runtime/core/console.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/run_commands.h"
#include "tests/support/capture_console.h"
#include "tests/support/fake_zenity.h"

namespace {

using namespace kvplatform;
using Args = std::vector<std::string>;
using List = std::optional<std::vector<std::string>>;

class FilePanels : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = dbg_csol;
        dbg_csol = &console_;
        IO_Init();
        char tmpl[] = "/tmp/kv_file_panels_XXXXXX";
        root_ = mkdtemp(tmpl);
        for (const char* folder : {"/docs", "/docs/inner", "/.hidden"})
            std::filesystem::create_directory(root_ + folder);
        for (const char* file : {"/b.png", "/a.txt", "/c.JPG", "/d.jpg", "/.secret.txt", "/docs/notes.txt"})
            std::ofstream(root_ + file) << "x";
    }
    void TearDown() override {
        MessageWindow_SetWait(nullptr);
        MessageWindow_ForceShowable(false);
        MessageWindow_SetRenderSize(0, 0);
        std::filesystem::remove_all(root_);
        dbg_csol = saved_;
    }
    static std::vector<std::string> Names(const std::vector<FilePanelEntry>& entries) {
        std::vector<std::string> names;
        for (const FilePanelEntry& e : entries) names.push_back(e.folder ? e.name + "/" : e.name);
        return names;
    }
    std::string root_;
    kvtest::CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(FilePanels, ParseFilterString) {
    struct Case {
        const char* filter;
        List want;
    } cases[] = {
        {"Text files|*.txt", Args{"txt"}},
        {"Images|*.png;*.jpg|All|*", Args{"png", "jpg", "*"}},
        {"*.*", std::nullopt},
        {"*", std::nullopt},
        {"*.", std::nullopt},
        {".*", std::nullopt},
        {"*.txt", Args{"txt"}},
        {"Word|*.doc|Other", Args{"doc"}},
        {"A|*.a;;*.b", Args{"a", "", "b"}},
        {"", Args{""}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseFilterString(c.filter), c.want) << c.filter;
    EXPECT_EQ(parseFilterString(nullptr), std::nullopt);
    EXPECT_NE(console_.text.find("filters - original Images|*.png;*.jpg|All|*"), std::string::npos);
    EXPECT_NE(console_.text.find("filter extension=jpg"), std::string::npos);
}

TEST_F(FilePanels, Entries_FoldersThenAllowedFiles_HiddenLeftOut) {
    EXPECT_EQ(Names(FilePanelEntries(root_, std::nullopt)), (Args{"../", "docs/", "a.txt", "b.png", "c.JPG", "d.jpg"}));
    EXPECT_EQ(Names(FilePanelEntries(root_, Args{"png", "jpg"})), (Args{"../", "docs/", "b.png", "d.jpg"}));
    // Only empty extensions: no usable pattern, every file.
    EXPECT_EQ(Names(FilePanelEntries(root_, Args{""})).size(), 6u);
    EXPECT_EQ(Names(FilePanelEntries(root_ + "/missing", std::nullopt)), (Args{"../"}));
    EXPECT_EQ(Names(FilePanelEntries("/", std::nullopt)).front() != "../", true);
}

// HOME names `folder` for the life of the object.
class HomeAt {
public:
    explicit HomeAt(const std::string& folder) {
        const char* home = std::getenv("HOME");
        saved_ = home ? home : "";
        setenv("HOME", folder.c_str(), 1);
    }
    ~HomeAt() { setenv("HOME", saved_.c_str(), 1); }
    HomeAt(const HomeAt&) = delete;
    HomeAt& operator=(const HomeAt&) = delete;

private:
    std::string saved_;
};

TEST_F(FilePanels, Zenity_ArgumentsAndAnswers) {
    kvtest::FakeZenity zenity;
    HomeAt home(root_ + "/docs");
    zenity.Answer("0", root_ + "/pic.png");
    zenity.Answer("1");
    zenity.Answer("0", root_ + "/docs/out.txt");
    EXPECT_EQ(OpenFilePanel("Images|*.png;*.jpg", "pic.png", (root_ + "/").c_str(), "Pick one"), root_ + "/pic.png");
    EXPECT_EQ(zenity.Args(1), (Args{"--file-selection", "--title=Pick one", "--filename=" + root_ + "/pic.png",
                                    "--file-filter=Allowed files | *.png *.jpg"}));
    // No folder: the folder of the last path chosen.
    EXPECT_EQ(OpenFilePanel(nullptr, nullptr, nullptr, nullptr), std::nullopt) << "cancel";
    EXPECT_EQ(zenity.Args(2), (Args{"--file-selection", "--filename=" + root_ + "/"}));
    EXPECT_EQ(SaveFilePanel("*.*", "out.txt", "/no/such/folder", nullptr), root_ + "/docs/out.txt");
    EXPECT_EQ(zenity.Args(3),
              (Args{"--file-selection", "--save", "--confirm-overwrite", "--filename=" + root_ + "/out.txt"}));
    EXPECT_NE(console_.text.find("VXGetOpenFileName return = " + root_ + "/pic.png"), std::string::npos);
    EXPECT_NE(console_.text.find("VXGetSaveFileName return = " + root_ + "/docs/out.txt"), std::string::npos);
}

// Before any path was chosen in this run (the last one's folder gone), a
// panel with no folder starts in the home folder, whatever the working
// folder is.
TEST_F(FilePanels, Zenity_StartsInTheHomeFolder) {
    kvtest::FakeZenity zenity;
    const std::string gone = root_ + "/gone";
    std::filesystem::create_directory(gone);
    zenity.Answer("0", gone + "/x.zip");
    ASSERT_EQ(OpenFilePanel("Zip|*.zip", "", nullptr, nullptr), gone + "/x.zip");
    std::filesystem::remove(gone);
    HomeAt home(root_ + "/docs");
    zenity.Answer("1");
    zenity.Answer("1");
    EXPECT_EQ(SaveFilePanel("Zip|*.zip", "Backup", nullptr, nullptr), std::nullopt);
    EXPECT_EQ(zenity.Args(2),
              (Args{"--file-selection", "--save", "--confirm-overwrite", "--filename=" + root_ + "/docs/Backup.zip",
                    "--file-filter=Allowed files | *.zip"}));
    EXPECT_EQ(OpenFilePanel("Zip|*.zip", "", "", nullptr), std::nullopt);
    EXPECT_EQ(zenity.Args(3),
              (Args{"--file-selection", "--filename=" + root_ + "/docs/", "--file-filter=Allowed files | *.zip"}));
}

// A save panel's answer ends in an extension its filter allows: a name that
// has none of them gets the first; an open panel's answer is as chosen.
TEST_F(FilePanels, Zenity_SaveAnswerTakesTheFiltersExtension) {
    kvtest::FakeZenity zenity;
    struct Case {
        const char* filter;
        const char* answer;
        const char* want;
    } cases[] = {
        {"Zip|*.zip", "Tavrin_Jan_2027_Ann_Lee", "Tavrin_Jan_2027_Ann_Lee.zip"},
        {"PNG|*.png", "Tavrin_Print", "Tavrin_Print.png"},
        {"Zip|*.zip", "mine.zip", "mine.zip"},
        {"Zip|*.zip", "MINE.ZIP", "MINE.ZIP"},
        {"Zip|*.zip", "J.Smith", "J.Smith.zip"},
        {"Zip|*.zip", "old.zip.txt", "old.zip.txt.zip"},
        {"Images|*.png;*.jpg", "a.jpg", "a.jpg"},
        {"Images|*.png;*.jpg", "a", "a.png"},
        {"Images|*.png|All|*", "a", "a"},
        {"*.*", "a", "a"},
        {nullptr, "a", "a"},
    };
    for (const Case& c : cases) {
        zenity.Answer("0", root_ + "/" + c.answer);
        EXPECT_EQ(SaveFilePanel(c.filter, nullptr, root_.c_str(), nullptr), root_ + "/" + c.want)
            << (c.filter ? c.filter : "(none)") << " " << c.answer;
    }
    zenity.Answer("0", root_ + "/a.txt");
    EXPECT_EQ(OpenFilePanel("Zip|*.zip", nullptr, root_.c_str(), nullptr), root_ + "/a.txt");
}

// Zenity asked about the name as typed; when the filter's extension makes it
// the name of an existing file, that is asked about before it is returned,
// and No goes back to the selection with that name.
TEST_F(FilePanels, Zenity_AsksBeforeTheAddedExtensionReplacesAFile) {
    kvtest::FakeZenity zenity;
    zenity.Answer("0", root_ + "/b");  // b.png exists
    zenity.Answer("1");                // do not replace
    zenity.Answer("0", root_ + "/b");
    zenity.Answer("0");  // replace
    EXPECT_EQ(SaveFilePanel("PNG|*.png", "x", root_.c_str(), "Export"), root_ + "/b.png");
    ASSERT_EQ(zenity.Runs(), 4);
    EXPECT_EQ(zenity.Args(2),
              (Args{"--question", "--no-markup",
                    "--text=A file named \"b.png\" already exists. Do you want to replace it?", "--title=Export"}));
    EXPECT_EQ(zenity.Args(3), (Args{"--file-selection", "--save", "--confirm-overwrite", "--title=Export",
                                    "--filename=" + root_ + "/b.png", "--file-filter=Allowed files | *.png"}));
    // A new name, or one zenity asked about itself, is not asked about again;
    // a question that cannot be shown replaces nothing.
    zenity.Answer("0", root_ + "/fresh");
    zenity.Answer("0", root_ + "/b.png");
    zenity.Answer("0", root_ + "/b");
    EXPECT_EQ(SaveFilePanel("PNG|*.png", nullptr, root_.c_str(), nullptr), root_ + "/fresh.png");
    EXPECT_EQ(SaveFilePanel("PNG|*.png", nullptr, root_.c_str(), nullptr), root_ + "/b.png");
    EXPECT_EQ(SaveFilePanel("PNG|*.png", nullptr, root_.c_str(), nullptr), std::nullopt);
    EXPECT_EQ(zenity.Runs(), 8);
}

TEST_F(FilePanels, ZenityFailsAndNoGLWindow_Cancelled) {
    kvtest::FakeZenity zenity;  // fails: nothing queued
    EXPECT_EQ(OpenFilePanel("*.txt", "", nullptr, nullptr), std::nullopt);
    zenity.Answer("0", "@big");
    EXPECT_EQ(OpenFilePanel("*.txt", "", nullptr, nullptr), std::nullopt) << "an overlong path is refused";
}

// ---- The GL panel ---------------------------------------------------------------------

constexpr int kW = 800, kH = 600;
std::vector<std::function<void()>> s_steps;
size_t s_step = 0;

bool Scripted() {
    g_DoMouseButton = 0;
    if (s_step < s_steps.size()) s_steps[s_step]();
    ++s_step;
    return s_step < 40;
}

// A press over row `index` (next wait releases it: a click).
std::function<void()> PressRow(int index) {
    return [index] {
        int x, y, w, h;
        FilePanelRowRect(kW, kH, index, &x, &y, &w, &h);
        g_MouseX = x + 5, g_MouseY = y + 5;
        g_DoMouseButton = 1;
    };
}

std::function<void()> PressButton(bool cancel) {
    return [cancel] {
        int x, y, w, h;
        FilePanelButtonRect(kW, kH, cancel, &x, &y, &w, &h);
        g_MouseX = x + 5, g_MouseY = y + 5;
        g_DoMouseButton = 1;
    };
}

const std::function<void()> kRelease = [] {};

void Tap(int code) {
    IO_PlatformKeyPress(code);
    IO_PlatformKeyRelease(code, true);
}

class GLFilePanel : public FilePanels {
protected:
    void SetUp() override {
        FilePanels::SetUp();
        MessageWindow_ForceShowable(true);
        MessageWindow_SetRenderSize(kW, kH);
        MessageWindow_SetWait(Scripted);
        s_step = 0;
        g_DoMouseButton = 0;
    }
    kvtest::NoZenity none_;
};

TEST_F(GLFilePanel, Open_EnterAFolderThenDoubleClickAFile) {
    // Rows: "..", "docs", "a.txt", ... ; in docs: "..", "inner", "notes.txt".
    s_steps = {PressRow(1), kRelease, PressRow(2), kRelease, PressRow(2), kRelease};
    EXPECT_EQ(OpenFilePanel("Text|*.txt", nullptr, root_.c_str(), nullptr), root_ + "/docs/notes.txt");
    EXPECT_EQ(s_step, 6u);
}

// One click on a file only selects it (its name on the name line); Open
// takes it. A click on another file moves the selection.
TEST_F(GLFilePanel, Open_AClickSelects_OpenOpens) {
    std::string typed;
    s_steps = {PressRow(2),        kRelease, PressRow(3), kRelease, kRelease, [&] { typed = IO_String_Get(); },
               PressButton(false), kRelease};
    EXPECT_EQ(OpenFilePanel(nullptr, nullptr, root_.c_str(), nullptr), root_ + "/b.png");
    EXPECT_EQ(typed, "b.png");
    EXPECT_EQ(s_step, 8u) << "a click opened the file";
}

TEST_F(GLFilePanel, Open_NameLineAndReturn_WantsAnExistingFile) {
    s_steps = {[] { IO_String_Set("nothere.txt"), Tap(13); }, [] { IO_String_Set("a.txt"), Tap(13); }};
    EXPECT_EQ(OpenFilePanel(nullptr, "", root_.c_str(), nullptr), root_ + "/a.txt");
    EXPECT_EQ(s_step, 2u) << "the missing file kept the panel open";
}

TEST_F(GLFilePanel, Save_ClickedFileFillsTheNameLine_SaveAsksThenReplaces) {
    std::string typedAfterClick;
    s_steps = {PressRow(2),        kRelease, [&] { typedAfterClick = IO_String_Get(); }, PressButton(false), kRelease,
               PressButton(false), kRelease};
    EXPECT_EQ(SaveFilePanel(nullptr, "new.txt", root_.c_str(), "Save as"), root_ + "/a.txt");
    EXPECT_EQ(typedAfterClick, "a.txt");
    EXPECT_EQ(s_step, 7u) << "replaced unasked";
}

// The name that will be written is asked about: "b" is saved as b.png, which
// exists. Escape (or Cancel) goes back to the panel; Return replaces.
TEST_F(GLFilePanel, Save_AsksAboutTheNameWithItsExtension) {
    s_steps = {[] { IO_String_Set("b"), Tap(13); },
               [] { Tap(27); },
               [] { Tap(13); },
               PressButton(true),
               kRelease,
               [] { Tap(13); },
               [] { Tap(13); }};
    EXPECT_EQ(SaveFilePanel("PNG|*.png", nullptr, root_.c_str(), nullptr), root_ + "/b.png");
    EXPECT_EQ(s_step, 7u);
}

TEST_F(GLFilePanel, Save_DefaultNameAndFolderNamedOnTheNameLine) {
    s_steps = {[] { IO_String_Set("docs"), Tap(13); }, [] { IO_String_Set("fresh.txt"), Tap(13); }};
    EXPECT_EQ(SaveFilePanel(nullptr, "x", root_.c_str(), nullptr), root_ + "/docs/fresh.txt");
}

TEST_F(GLFilePanel, Save_TheOfferedNameCarriesTheExtension_ReturnTakesIt) {
    std::string offered;
    s_steps = {[&] { offered = IO_String_Get(), Tap(13); }};
    EXPECT_EQ(SaveFilePanel("Zip|*.zip", "Tavrin_Mar_2026_Ann", root_.c_str(), nullptr),
              root_ + "/Tavrin_Mar_2026_Ann.zip");
    EXPECT_EQ(offered, "Tavrin_Mar_2026_Ann.zip");
}

TEST_F(GLFilePanel, EscapeCancelAndEndingProgram_Cancel) {
    s_steps = {[] { Tap(27); }};
    EXPECT_EQ(OpenFilePanel(nullptr, nullptr, root_.c_str(), nullptr), std::nullopt);
    s_step = 0;
    s_steps = {PressButton(true), kRelease};
    EXPECT_EQ(SaveFilePanel(nullptr, "n", root_.c_str(), nullptr), std::nullopt);
    MessageWindow_SetWait([] { return false; });
    EXPECT_EQ(SaveFilePanel(nullptr, "n", root_.c_str(), nullptr), std::nullopt);
    EXPECT_FALSE(Run_Paused);
}

TEST_F(GLFilePanel, ParentRowLeavesTheFolder_TypedTextRestoredAfter) {
    IO_String_Set("typed before");
    std::string folderSeen;
    s_steps = {PressRow(0), kRelease, [&] { folderSeen = FilePanelFolder(); }, [] { Tap(27); }};
    OpenFilePanel(nullptr, nullptr, (root_ + "/docs").c_str(), nullptr);
    EXPECT_EQ(folderSeen, root_);
    EXPECT_STREQ(IO_String_Get(), "typed before");
}

}  // namespace
